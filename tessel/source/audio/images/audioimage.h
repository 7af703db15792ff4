#pragma once
// AudioImage: the waveform image of one audio stream.
//
// For every channel and every step of `framesPerEntry` frames (256) the image
// holds the largest positive sample and the largest magnitude of a negative
// one, two 32-bit floats (1.0 full scale), interleaved by channel: entry
// s × channels + c. Displays draw from these instead of reading the audio.
//
// Entries live in a list of blocks of at most 512 KiB, so a long file never
// needs one huge allocation and the list grows and shrinks at its end. An
// image is built from the stream, kept in a waveform image file (".peak": a
// 96-byte big-endian header, then the entries as little-endian floats) and
// loaded from it next time, when the header matches the stream and the file
// is not older than the audio. An image file that lies apart from its audio
// (not in "Images" beside the project's "Audio") carries a hash of the audio
// path in its name and header.
//
// No lock: the clips build, load and save on a worker thread while other
// threads read only the flags and the entry count, which are atomic. A build
// may be cancelled through a flag another thread sets.

#include "audio/streams/audiostream.h"
#include "base/containers/cmlinkedlist.h"

#include <atomic>
#include <string>

class CmBuffer;
class FFileType;
class FNPath;
class FStream;
class AudioImageWriter;

// The first 96 bytes of a waveform image file, in host order once read.
struct AudioImageHeader
{
    static constexpr int32 kSize = 96;
    static constexpr int16 kFormat = 200;

    char tag[4] = {'P', 'I', 'F', 'F'};
    uint16 version = 1;
    int16 format = kFormat;
    uint32 dataOffset = kSize;
    uint32 channels = 0;
    uint32 frameCount = 0;
    uint32 framesPerEntry = 256;
    uint32 reserved = 0xFFFFFFFF;
    uint32 pathHash = 0;
    char name[64] = {};

    // The tag, version 1, format at most 200, a channel and a frame per entry.
    bool isValid() const;
    // Tag, format, channels and frame count; with `apart` also hash and name
    // (ASCII case ignored).
    bool matches(const AudioImageHeader& other, bool apart) const;
    // The 96 big-endian bytes, and back; false for too few bytes.
    void toBytes(uint8* out) const;
    bool fromBytes(const uint8* in, int64 size);
    // The header of `stream`, named after `audioPath` (else the stream's path).
    static AudioImageHeader fromStream(AudioStream* stream, FPath* audioPath);
};

class AudioImage : public CmObject
{
    CM_DECLARE_CLASS(AudioImage, CmObject)

    enum Flags : uint32
    {
        kHasFile = 1,
        kModified = 4,
        kFromArchive = 8,
        kReadError = 16,
        kBuilding = 32,
    };
    static constexpr uint32 kMaxBlock = 524288;
    static constexpr int32 kReadFrames = 16384;

    AudioImage();
    // References to both; with `loadNow` and both given, marks the file as
    // the image's and loads it.
    AudioImage(AudioStream* stream, FNPath* path, bool loadNow);
    // The entries of another image from `startFrame` on, for `frameCount`
    // frames of `stream`.
    AudioImage(AudioStream* stream, AudioImage& source, int32 startFrame, int64 frameCount);
    AudioImage(const AudioImage& other);
    AudioImage& operator=(const AudioImage&) = delete;
    ~AudioImage() override;

    // The image file's path object.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    void setStream(AudioStream* value);
    void setPath(FNPath* value);
    AudioStream* getStream() const { return stream; }
    FNPath* getPath() const { return path; }

    uint32 getEntryCount() const { return entryCount.load(std::memory_order_acquire); }
    int32 getFramesPerEntry() const { return framesPerEntry; }
    int32 getFramesCovered() const;
    bool needsRebuild() const;
    // Counts the changes of the entries' source: every build, edit, load and
    // reset and a new stream, so that what was read from the samples beside
    // the image can tell it is out of date.
    uint32 getGeneration() const { return generation.load(std::memory_order_acquire); }
    uint32 getFlags() const { return flags.load(std::memory_order_acquire); }
    bool hasFlag(uint32 bit) const { return (getFlags() & bit) != 0; }
    void clearFlags(uint32 bits) { flags.fetch_and(~bits, std::memory_order_acq_rel); }
    static FFileType& getFileType();

    // Bytes the entries of `frames` frames take (all frames for -1).
    uint32 bytesNeeded(int64 frames) const;
    // Makes the blocks hold at least that; the byte count, 0 when memory ran out.
    uint32 reserve(int64 frames);
    // Two floats, or null where no block holds the index.
    float* getEntry(uint32 index) const;
    void setEntry(uint32 index, float positive, float negative);
    int32 countBlocks() const { return blocks.count(); }
    uint32 blockCapacity(int32 index) const;

    // Entries from the stream; `cancel` may be set by another thread.
    bool build(bool showProgress, int64 start, int64 length, const std::atomic<bool>* cancel);
    bool updateAfterEdit(int64 start, int64 delta);
    bool load();
    bool save(bool withEntries);
    bool ensure(bool showProgress, const std::atomic<bool>* cancel);
    void reset(bool deleteFile);
    void followRename();
    bool renameFileTo(FNPath* imagePath);
    bool writeData(FArchive& archive);
    bool readData(FArchive& archive);

    // A new path (the caller's) of the image file of `stream` in `folder`.
    static FNPath* makeImagePath(AudioStream* stream, FNPath* folder, FPath* audioPath = nullptr);
    static bool isValidImageFile(FNPath* imagePath, AudioStream* stream, FPath* otherAudioPath = nullptr);
    static AudioImage* findImage(AudioStream* stream, FNPath* folder, FPath* otherAudioPath = nullptr);
    static uint32 hashPath(const char16* text);
    // Whether an image in `folder` lies apart from the audio file.
    static bool isKeptApart(FPath* folder, FPath* audioPath);
    // Reads and checks the header at the start of an image file.
    static bool readHeader(FNPath* imagePath, AudioImageHeader& header);

private:
    friend class AudioImageWriter;
    friend class AudioImageEntryCursor;

    int32 channelCount() const;
    void setFlags(uint32 bits) { flags.fetch_or(bits, std::memory_order_acq_rel); }
    void copyEntry(uint32 from, uint32 to);
    void setEntryCount(uint32 count) { entryCount.store(count, std::memory_order_release); }
    void changedSource() { generation.fetch_add(1, std::memory_order_acq_rel); }
    bool writeEntries(FStream* out);

    AudioStream* stream = nullptr;
    CmLinkedList blocks;
    std::atomic<uint32> entryCount{0};
    FNPath* path = nullptr;
    int32 framesPerEntry = 256;
    std::atomic<uint32> flags{0};
    std::atomic<uint32> generation{0};
};

// Runs of entries without walking the block list each time.
class AudioImageEntryCursor
{
public:
    explicit AudioImageEntryCursor(AudioImage& image) : image(&image) {}

    float* get(uint32 index);
    void set(uint32 index, float positive, float negative);

private:
    AudioImage* image;
    CmBuffer* block = nullptr;
    uint32 first = 0;
    uint32 behind = 0;
};
