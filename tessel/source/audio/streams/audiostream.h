#pragma once
// AudioStream, the base of every source of audio frames (files, clusters,
// memory and processing streams, previews), and AudioAccessStream, the
// positioned reader and writer of one stream.
//
// A stream only answers questions about its coding (sample format and size,
// frame size and format, byte order, channels, rate) and its length, and hands
// out access streams: each carries its own position, so readers on different
// threads each use one of their own, and the stream itself needs no lock.
// Accessors (audio/streams/audioaccessor.h) sit on an access stream and
// convert to the caller's coding. Frames are interleaved unless a frame
// format says otherwise; positions and lengths are signed 64-bit frames.
//
// Outside code that holds only an FUnknown sees a stream as
// Veltraxon::IAudioStream, whose operations forward to the stream's own.

#include "base/object/cmobject.h"

class AudioAccessStream;
class AudioFile;
class ASpeakerArrangement;
class FPath;

namespace Veltraxon
{
class IPath2;
class IAudioStreamAccessor;

class IAudioStream : public FUnknown
{
public:
    virtual IPath2* getPathInterface() = 0;
    virtual int32 getFrameFormat() = 0;
    virtual int32 getFrameSize() = 0;
    virtual int32 getByteOrder() = 0;
    virtual int32 getChannels() = 0;
    virtual float getSampleRate() = 0;
    virtual int64 getFrameCount() = 0;
    virtual int32 getSampleFormat() = 0;
    virtual int32 getSampleSize() = 0;
    virtual float getBitRate() = 0;
    virtual IAudioStreamAccessor* createAccessor() = 0;

    static const FUID iid;

protected:
    ~IAudioStream() = default;
};

} // namespace Veltraxon

// Sample formats, frame formats and byte orders of stream codings.
namespace AudioCoding
{
enum SampleFormat : int32
{
    kUnsigned = 0,
    kSigned = 1,
    kFloat = 2,
};
enum FrameFormat : int32
{
    kInterleaved = 0,
    kPlanar = 1,        // one buffer: the channel blocks one after another
    kChannelBuffers = 2 // the buffer argument is an array of channel pointers
};
enum ByteOrder : int32
{
    kLittleEndian = 0,
    kBigEndian = 1,
};
// Access modes.
enum AccessMode : int32
{
    kRead = 1,
    kWrite = 2,
    kPassOn = 4,
    kWriteInPlace = 8,
    kDirect = 32, // block-cached, uncached file I/O for reading
};
// Result codes of reads and writes.
constexpr int32 kNoAccess = static_cast<int32>(0x80000000);
constexpr int32 kNeedsBuffer = static_cast<int32>(0x80000001);
constexpr int32 kSubStreamFailed = static_cast<int32>(0x80000002);
// The stream cannot hand its bytes where they lie (readInPlace).
constexpr int32 kNotInPlace = static_cast<int32>(0x80000003);
constexpr int64 kNoPosition = -2147483648LL;
} // namespace AudioCoding

class AudioStream : public CmObject, public Veltraxon::IAudioStream
{
    CM_DECLARE_ABSTRACT_CLASS(AudioStream, CmObject)

    enum Flags : uint32
    {
        kWriting = 1,
        kWriteProtected = 4,
    };

    AudioStream() = default;
    AudioStream(const AudioStream& other) = default;
    ~AudioStream() override = default;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Equal only when both streams have paths and the paths are equal.
    bool isEqual(const CmObject* other) const override;
    // By path when both have one; 0 otherwise.
    int32 compare(const CmObject* other) const override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive&) override { return true; }
    bool storeAttributes(FAttributes&) override { return true; }
    bool restoreAttributes(FAttributes&) override { return true; }

    // Virtual operations in slot order.
    virtual bool isValid() { return true; }
    // No reference added.
    virtual FPath* getPath() { return nullptr; }
    virtual bool setPath(FPath*) { return false; }
    // Owned by the caller; null when the stream cannot be accessed so.
    virtual AudioAccessStream* createAccessStream(int32 mode) = 0;
    virtual AudioAccessStream* openAccessStream(int32 mode) = 0;
    virtual void setWriting(bool writing);
    virtual bool isWriting() { return (flags & kWriting) != 0; }
    virtual bool deleteFiles() { return false; }
    virtual bool isWriteProtected() { return (flags & kWriteProtected) != 0; }
    int32 getFrameFormat() override { return 0; }
    int32 getFrameSize() override { return 0; }
    int32 getByteOrder() override { return 0; }
    int32 getChannels() override { return 1; }
    // The arrangement of the channel count (1 mono, 2 stereo, 6 5.1, 8 7.1
    // cine, else unnamed speakers); true.
    virtual bool getSpeakerArrangement(ASpeakerArrangement& out);
    float getSampleRate() override { return 1.0f; }
    int64 getFrameCount() override { return 0; }
    int32 getSampleFormat() override { return 1; }
    // Frame size / channels in bits; 0 without channels.
    int32 getSampleSize() override;
    float getBitRate() override;
    virtual AudioFile* getAudioFile() { return nullptr; }
    Veltraxon::IPath2* getPathInterface() override;
    // An accessor for reading (mode 5), also when it could not open the
    // stream; the caller owns the reference.
    Veltraxon::IAudioStreamAccessor* createAccessor() override;

    uint32 getFlags() const { return flags; }

protected:
    void setWriteProtected(bool on);

    uint32 flags = 0;
};

// What a stream that holds its frames in memory hands them to where they
// lie, piece by piece, so that a reader converts them without copying them
// first. False stops the read.
class AudioBytesSink
{
public:
    virtual bool take(const void* bytes, int32 frames) = 0;

protected:
    ~AudioBytesSink() = default;
};

// A stream's format as its getters answer it.
struct AudioStreamFormat
{
    float sampleRate = 0.0f;
    int32 sampleSize = 0;
    int32 frameSize = 0;
    int32 sampleFormat = 0;
    int32 frameFormat = 0;
    int32 channels = 0;
    int32 byteOrder = 0;
};

// The format through the stream's seven getters.
inline AudioStreamFormat formatFromGetters(AudioStream& stream)
{
    return {stream.getSampleRate(),  stream.getSampleSize(), stream.getFrameSize(), stream.getSampleFormat(),
            stream.getFrameFormat(), stream.getChannels(),   stream.getByteOrder()};
}

// The positioned access to one stream's frames in the stream's own coding.
// Not reference counted: owned by its maker and ended by `destroy`.
class AudioAccessStream
{
public:
    explicit AudioAccessStream(AudioStream* stream) : stream(stream) {}
    AudioAccessStream(const AudioAccessStream&) = delete;
    AudioAccessStream& operator=(const AudioAccessStream&) = delete;

    virtual ~AudioAccessStream() = default;
    // Frames read at the position, which advances by them; or a negative code.
    virtual int32 read(int32 frames, void* buffer) = 0;
    // The same frames as `read` would give, handed to `sink` in pieces of
    // whole frames; the position advances by those handed. The frames handed
    // (a piece the sink refused among them), a negative code, or
    // kNotInPlace, untouched, when this stream cannot: the caller reads a copy.
    virtual int32 readInPlace(int32 /*frames*/, AudioBytesSink& /*sink*/) { return AudioCoding::kNotInPlace; }
    virtual int32 write(int32 frames, const void* buffer) = 0;
    // The position now in force.
    virtual int64 setPosition(int64 position) = 0;
    virtual int64 getPosition() = 0;
    // The stream's format as its getters answer it now, in one call, for
    // callers that ask before every block: true, or false when this access
    // stream knows no quicker way than the getters.
    virtual bool getStreamFormat(AudioStreamFormat& /*format*/) { return false; }
    // The same for the stream's frame count.
    virtual bool getStreamFrameCount(int64& /*frames*/) { return false; }
    // Finishes pending work; false when that failed.
    virtual bool close() { return true; }
    virtual void destroy() { delete this; }

    AudioStream* getStream() const { return stream; }

protected:
    AudioStream* stream;
};
