#pragma once
// The access streams of audio files and the block cache behind the direct
// reading mode.
//
// AudioFileAccessStream moves frames between the caller and a file stream of
// its own at the handler's data offset; writing raises the file's frame count
// and closing after a write rewrites the header. AudioBlockAccessStream reads
// through the shared block cache instead: each audio file read this way gets a
// set of at most four large blocks loaded from the file in one piece, so the
// engine's reader threads, which open many streams on the same files, read the
// disk in big pieces. Block sizes differ from set to set (five sizes 10 KiB
// apart, in turn) so that the block borders of different files fall apart.
//
// Locks: one cache lock guards the list of sets, their use counts and the
// reader count; each set's own lock guards its blocks during one load and
// copy. The two are never held together. Sets stay after their last stream
// until trimming finds more than 2r + 4 sets (r readers) and removes the
// least recently used ones that no stream uses. Block memory comes from a
// pool of the cache's own.

#include "audio/files/audiofile.h"
#include "audio/streams/audiostream.h"

#include <vector>

class AudioFile;
class AudioBlockBuffers;
class FStream;

class AudioFileAccessStream : public AudioAccessStream
{
public:
    // Takes over the stream, which the file system opened.
    AudioFileAccessStream(AudioFile* file, FStream* stream);
    ~AudioFileAccessStream() override;

    int32 read(int32 frames, void* buffer) override;
    int32 write(int32 frames, const void* buffer) override;
    // A writer asks for the position its last write left before every
    // block: that seek is left out, as it would only flush the buffered
    // bytes early and ask the system where the stream stands (two system
    // calls a block).
    int64 setPosition(int64 frame) override;
    int64 getPosition() override;
    // Through entries of the file's attributes found once (AudioInfoSlot).
    bool getStreamFormat(AudioStreamFormat& format) override;
    bool getStreamFrameCount(int64& frames) override;
    // Rewrites the header when frames were written and closes the file
    // stream; false when either failed.
    bool close() override;
    // Close also syncs a written file's bytes to the disk, for a writer that
    // renames the file into place afterwards; a failed sync fails the close.
    void setSyncOnClose(bool on) { syncOnClose = on; }
    // Cuts the written samples back to `frames` (a take that ran past its
    // stop); the header follows at close. False when the file is shorter or
    // cannot be cut.
    bool truncateFrames(int64 frames);

    AudioFile* getFile() const;
    bool hasWritten() const { return (accessFlags & kWritten) != 0; }

protected:
    enum : uint16
    {
        kWritten = 1,
    };

    // The attributes as they are now, read on every call through entries
    // found once.
    int64 frameSize();
    int64 frameCount();
    int64 dataOffset();
    // Clamps a read at the frame count.
    int32 clampToLength(int32 frames, int64 position);

    FStream* fileStream;
    uint16 accessFlags = 0;
    // The file stream stands where this stream's last write left it.
    bool atWriteEnd = false;
    bool syncOnClose = false;
    AudioInfoSlot frameSizeSlot;
    AudioInfoSlot frameCountSlot;
    AudioFile::FormatSlots formatSlots;
};

class AudioBlockAccessStream : public AudioFileAccessStream
{
public:
    AudioBlockAccessStream(AudioFile* file, FStream* stream);
    // Gives the file's block set back.
    ~AudioBlockAccessStream() override;

    int32 read(int32 frames, void* buffer) override;
    // Straight from the cached blocks, under the set's lock; a frame that
    // spans two blocks is put together first.
    int32 readInPlace(int32 frames, AudioBytesSink& sink) override;
    // Block streams only read.
    int32 write(int32 frames, const void* buffer) override;
    int64 setPosition(int64 frame) override;
    int64 getPosition() override;

private:
    int64 bytePosition = 0;
    AudioBlockBuffers* blocks;
};

// Questions about the block cache, for the audio engine's statistics and for
// tests.
class AudioBlockCache
{
public:
    static constexpr int32 kBlockMemory = 327680;
    static constexpr int32 kBlocksPerFile = 4;
    static constexpr int32 kSizeStep = 10240;

    static int32 countSets();
    // The set of the file, or none.
    static bool hasSet(AudioFile* file);
    // The block size of the file's set; 0 without one.
    static int32 blockSizeOf(AudioFile* file);
    // The indices of the blocks the file's set holds, in list order; -1 for
    // a block whose load failed.
    static std::vector<int32> blockIndicesOf(AudioFile* file);
    static int32 getReaderCount();
    // Free buffers in the cache's pool.
    static int32 countPooledBuffers();
    // Sizes the pool for a number of playing channels: grows it by blocks of
    // kBlockMemory bytes to kBlocksPerFile blocks for each channel and one
    // more, and releases what lies beyond. A negative count counts as 0.
    static void sizePool(int32 channelCount);
};
