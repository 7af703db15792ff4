#pragma once
// AudioFile: the audio stream of one audio file on disk.
//
// Everything known about the file lives in its attribute set (the media
// library's `WzMedia::PAttributes`): rate, channels, sample coding, length,
// metadata. The file parses its header lazily, on the first question about
// its format, through a format handler chosen from one global registry by the
// file type of the path (its extension first, its content only when the
// extension names no registered type). Flags record what the attributes
// reflect: read (1), changed against the header (2), unusable (4), read error
// (16), loading (32, which keeps a parse from marking the file changed).
//
// New files are made by setting their format and opening an access stream
// with `createAccessStream`; closing that stream after frames were written
// rewrites the header. Existing files are read through `openAccessStream`:
// plain file access streams, or block streams of the shared block cache for
// the direct mode (audio/files/audiofileaccessstream.h).
//
// An audio file is not internally synchronised: its users serialise their
// calls. Readers on other threads use access streams of their own, which read
// the attributes but never change them.
//
// The same object is the media item of the file (`WzMedia::IMedium`) and the
// object behind `Veltraxon::IAudioFileReader` and `Veltraxon::IAudioFileCreator`,
// which the host classes make for code that does not know the class.

#include "audio/media/pattributes.h"
#include "audio/streams/audiostream.h"
#include "base/containers/cmtarray.h"

class AudioFileHandler;
class AudioFormat;
class FFileType;
class CmContainer;

namespace WzMedia
{

class IMedium : public Veltraxon::FUnknown
{
public:
    // No reference added.
    virtual IAttributes* getInfo() = 0;
    virtual bool saveInfo() = 0;
    virtual bool setChunkEnabled(const char* id, bool on) = 0;
    virtual bool canWrite() = 0;
    // True when the medium's file can be reached (a lost or unmounted file
    // cannot be previewed or edited).
    virtual bool isAvailable() = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IMedium() = default;
};

} // namespace WzMedia

namespace Veltraxon
{

class IAudioFileCreator : public FUnknown
{
public:
    virtual int32 getHandlerCount() = 0;
    virtual bool getHandlerFileType(int32 index, FFileType& out) = 0;
    virtual bool setPathFrom(FUnknown* path) = 0;
    virtual bool setSampleFormat(int32 format) = 0;
    virtual bool setSampleSize(int32 bits) = 0;
    virtual bool setChannels(int32 channels) = 0;
    virtual bool setSampleRate(float rate) = 0;
    // An accessor that writes the new file; the caller owns the reference.
    virtual IAudioStreamAccessor* createWriter() = 0;

    static const FUID iid;

protected:
    ~IAudioFileCreator() = default;
};

class IAudioFileReader : public FUnknown
{
public:
    virtual bool setPathFrom(FUnknown* path) = 0;
    virtual int32 getStatus() = 0;

    static const FUID iid;

protected:
    ~IAudioFileReader() = default;
};

} // namespace Veltraxon

// One entry of the handler registry.
class AMetaHandler : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(AMetaHandler, CmObject)

    using CreateFunction = AudioFileHandler* (*)(AudioFile* file);
    using DetectFunction = bool (*)(FPath* path);

    enum Flags : int32
    {
        kFront = 1,      // searched before the entries registered earlier
        kReadable = 2,   // listed among the readable types
        kWritable = 4,   // a file of this format accepts write access
        kCompressed = 8, // left out where plain writable types are asked for
    };

    AMetaHandler(int32 flags, FFileType* fileType, CreateFunction create, DetectFunction detect)
        : flags(flags), fileType(fileType), create(create), detect(detect)
    {
    }
    AMetaHandler(const AMetaHandler& other) = default;

    int32 getHandlerFlags() const { return flags; }
    FFileType* getFileType() const { return fileType; }
    CreateFunction getCreateFunction() const { return create; }
    DetectFunction getDetectFunction() const { return detect; }

private:
    int32 flags;
    FFileType* fileType;
    CreateFunction create;
    DetectFunction detect;
};

// One attribute entry an audio file found for a caller that asks for the
// same key again and again, kept with the layout stamp it was found under
// (WzMedia::PAttributes::getLayoutStamp); empty at first. A slot belongs to
// one caller and one file, and is used by one thread at a time.
struct AudioInfoSlot
{
    uint64 layout = 0;
    WzMedia::PStringIDMediaAttribute* entry = nullptr;
};

class AudioFile : public AudioStream,
                  public WzMedia::IMedium,
                  public Veltraxon::IAudioFileCreator,
                  public Veltraxon::IAudioFileReader
{
    CM_DECLARE_CLASS(AudioFile, AudioStream)

    enum Flags : uint16
    {
        kInfoRead = 1,
        kChanged = 2,
        kUnusable = 4,
        kTemporary = 8,
        kReadError = 16,
        kLoading = 32,
        kSameLoops = 64,
        kNeedsCodec = 128,
        kKept = 512,
    };

    enum Status : int32
    {
        kStatusOk = 0,
        kStatusNoHandler = 1,
        kStatusParseError = 2,
        kStatusUnusable = 4,
        kStatusSequential = 8,
    };

    // Attribute flags of the media library, as the keys below are stored.
    static constexpr uint32 kFormatKey = 1;
    static constexpr uint32 kInfoKey = 2;
    static constexpr uint32 kPathKey = 10;
    // The most channels a file may have: more is damage, and makes frames
    // that every reader would allocate.
    static constexpr int32 kMaxChannels = 1024;

    // Takes a reference to the path; `newFile` marks a file about to be
    // written. Chooses the handler when there is a path.
    explicit AudioFile(FPath* path = nullptr, bool newFile = false);
    // Flags, regions and a deep copy of the attributes; a copy of the path
    // and a handler of its own.
    AudioFile(const AudioFile& other);
    AudioFile& operator=(const AudioFile&) = delete;
    // Deletes a temporary file unless it was archived or is unusable.
    ~AudioFile() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Persistence: the binary record and the project-file attributes.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // AudioStream
    bool isValid() override;
    FPath* getPath() override { return path; }
    bool setPath(FPath* newPath) override;
    AudioAccessStream* createAccessStream(int32 mode) override;
    AudioAccessStream* openAccessStream(int32 mode) override;
    bool deleteFiles() override;
    int32 getFrameFormat() final;
    int32 getFrameSize() final;
    int32 getByteOrder() final;
    int32 getChannels() final;
    bool getSpeakerArrangement(ASpeakerArrangement& out) override;
    float getSampleRate() final;
    int64 getFrameCount() final;
    int32 getSampleFormat() final;
    int32 getSampleSize() final;
    float getBitRate() override;
    AudioFile* getAudioFile() override { return this; }

    // Own virtual operations in slot order.
    bool setSampleRate(float rate) override;
    bool setSampleFormat(int32 format) override;
    bool setSampleSize(int32 bits) override;
    // Counts below 1 change nothing but the frame size.
    bool setChannels(int32 channels) override;
    WzMedia::IAttributes* getInfo() override;
    bool saveInfo() override;
    // "BWF" or "IXML".
    bool setChunkEnabled(const char* id, bool on) override;
    bool canWrite() override;
    // The file exists at its path.
    bool isAvailable() override;
    virtual int32 reservedQuery() { return 0; }
    virtual void markFormatKeys();
    int32 getHandlerCount() override { return getRegisteredHandlerCount(); }
    bool getHandlerFileType(int32 index, FFileType& out) override
    {
        return getRegisteredFileType(index, out);
    }
    // Takes the path of a path object behind the interface.
    bool setPathFrom(Veltraxon::FUnknown* object) override;
    Veltraxon::IAudioStreamAccessor* createWriter() override;
    int32 getStatus() override;

    // Typed attribute access. Getters treat a missing, unset or differently
    // typed entry as absent. Setters answer false, storing nothing, when an
    // equal value of the same type is there; otherwise they mark the file
    // changed unless it is loading.
    bool hasInfo(const char* key);
    bool getIntInfo(const char* key, int64& value);
    bool getFloatInfo(const char* key, double& value);
    // Any text, converted.
    bool getStringInfo(const char* key, Veltraxon::String& value);
    const char* getNarrowStringInfo(const char* key);
    const char16* getWideStringInfo(const char* key);
    // No reference added.
    CmObject* getObjectInfo(const char* key);
    bool setIntInfo(const char* key, int64 value, uint32 flags);
    bool setFloatInfo(const char* key, double value, uint32 flags);
    bool setNarrowStringInfo(const char* key, const char* value, uint32 flags);
    bool setWideStringInfo(const char* key, const char16* value, uint32 flags);
    // The list keeps a reference of its own; null removes the key.
    bool setObjectInfo(const char* key, CmObject* object, uint32 flags);
    bool removeInfo(const char* key);
    // getIntInfo through the entry the slot keeps, looked up again only when
    // the attributes' entries were added or taken out since.
    bool getIntInfo(const char* key, int64& value, AudioInfoSlot& slot);
    // The format getters in one call, through the slots, which the caller
    // keeps for its next call. The getters are final so that this stays what
    // they answer.
    struct FormatSlots
    {
        AudioInfoSlot sampleRate, sampleSize, frameSize, sampleFormat, frameFormat, channels, byteOrder;
    };
    void readFormat(AudioStreamFormat& format, FormatSlots& slots);

    double getOriginTime();
    void setOriginTime(double seconds);
    const char* getMUID() { return getNarrowStringInfo("AudioMUID"); }
    void setMUID(const char* id);
    void setBitRate(float bitsPerSecond);
    void setFrameCount(int64 frames);
    // The same through the slot of "MediaFrameCount".
    void setFrameCount(int64 frames, AudioInfoSlot& slot);

    void setFormat(const AudioFormat& format);
    // Stores the speakers as the channel count and channel list; does not
    // mark the file changed by itself.
    void setSpeakerArrangement(const ASpeakerArrangement& arrangement);
    // Stores the arrangement when it differs from the current one.
    void updateSpeakerArrangement(const ASpeakerArrangement& arrangement);
    void takeOverFormat(AudioStream* source, bool allInfo);
    // Every entry of an FAttributes list, by type; marks the file changed.
    void copyInfoFrom(FAttributes& list);
    void copyInfoTo(FAttributes& list);

    // Regions: pairs of start and end frames.
    int32 getRegionCount() const { return regions.count() / 2; }
    bool getRegion(int32 index, int64& start, int64& end);
    bool addRegion(int64 start, int64 end);
    bool setRegion(int32 index, int64 start, int64 end);
    bool removeRegionAt(int32 index);
    bool removeRegion(int64 start, int64 end);
    bool supportsRegions() const { return regionLimit > 0; }
    int16 getRegionLimit() const { return regionLimit; }
    void setRegionLimit(int16 limit) { regionLimit = limit; }

    // Empties the attributes and sets the media type and path, and unless
    // `keepNothingElse` the defaults of a new file.
    void resetInfo(bool keepNothingElse);
    // For handlers at the start of a parse.
    void resetInfoChanged();
    bool isNativeFormat();
    // Rewrites the header when the attributes changed (or with `force`).
    bool flushInfo(bool force);
    // Parses the header on the first question; true unless there is no
    // handler or the file is unusable.
    bool ensureInfo();

    // Handlers mark formats and files that must not be written (a REX
    // application chunk, say) and clear it for files they are to write.
    void setWriteProtection(bool on) { setWriteProtected(on); }

    uint16 getFileFlags() const { return fileFlags; }
    void setFileFlags(uint16 bits) { fileFlags = static_cast<uint16>(fileFlags | bits); }
    void clearFileFlags(uint16 bits) { fileFlags = static_cast<uint16>(fileFlags & ~bits); }
    AudioFileHandler* getHandler() const { return handler; }
    WzMedia::PAttributes& getAttributes() { return attributes; }

    // The handler registry.
    static bool registerHandler(FFileType* type, AMetaHandler::CreateFunction create,
                                AMetaHandler::DetectFunction detect, int32 flags);
    static bool canHandle(FPath* path, bool useDetectors);
    // Appends, in registry order, the types whose flags hold a bit of
    // `include` (every type for 0) and none of `exclude`.
    static bool addFileTypes(CmContainer& list, int32 include, int32 exclude);
    static int32 getRegisteredHandlerCount();
    static bool getRegisteredFileType(int32 index, FFileType& out);
    static FFileType* getHandlerFileTypeAt(int32 index);
    // Handlers call it at the end of a parse: origin and duration from the
    // frames and the rate.
    static bool finishInfo(WzMedia::IAttributes* attributes);

    // The block cache of the direct reading mode, told by the audio engine.
    static void reserveBlockBuffers(int32 readers);
    static void setBlockReaderCount(int32 readers);
    static void releaseBlockBuffers(AudioFile* file);

protected:
    // Chooses the handler from the registry; false when none serves the path.
    bool selectHandler();
    void destroyHandler();
    void updateFrameSize();
    void markChanged();
    int64 rawInt(const char* key, int64 fallback);
    WzMedia::PStringIDMediaAttribute* slotEntry(const char* key, AudioInfoSlot& slot);
    int32 mapRegionIndex(int32 index) const;

private:
    void writeDefaults();
    void setStoredPath(FPath* newPath);
    void restoreOffline(int64 frameCount, float rate, int32 sampleSize, int32 frameSize);

    AudioFileHandler* handler = nullptr;
    uint16 fileFlags = 0;
    WzMedia::PAttributes attributes;
    FPath* path = nullptr;
    int16 regionLimit = 0;
    CmTArray<int64> regions{0, 10};
};
