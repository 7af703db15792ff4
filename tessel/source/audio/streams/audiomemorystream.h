#pragma once
// Streams that need no file handler.
//
// AudioMemoryStream holds its frames in one memory block (four leading zero
// bytes, then the interleaved frames in host byte order); it grows as it is
// written and reads silence outside its frames. AudioManipStream lays a write
// overlay over another stream: frames written through it are kept in memory
// over one contiguous range of positions and read back there in place of the
// source's; nothing is ever written to the source.
//
// Each carries its access stream as a member: `openAccessStream` answers the
// member, whose operations forward to the stream's own, and whose `destroy`
// leaves it alone. One access stream is used by one thread at a time.

#include "audio/streams/audiostream.h"
#include "base/memory/buffer.h"

// The access stream that lives inside its stream and forwards to it.
template <class Owner>
class AudioMemberAccessStream : public AudioAccessStream
{
public:
    explicit AudioMemberAccessStream(Owner* owner) : AudioAccessStream(owner), owner(owner) {}

    int32 read(int32 frames, void* buffer) override { return owner->read(frames, buffer); }
    int32 write(int32 frames, const void* buffer) override { return owner->write(frames, buffer); }
    int64 setPosition(int64 position) override { return owner->setPosition(position); }
    int64 getPosition() override { return owner->getPosition(); }
    bool close() override { return owner->close(); }
    // A member: ended with its stream.
    void destroy() override {}

private:
    Owner* owner;
};

class AudioMemoryStream : public AudioStream
{
    CM_DECLARE_CLASS(AudioMemoryStream, AudioStream)

    AudioMemoryStream();
    AudioMemoryStream(const AudioMemoryStream& other);
    AudioMemoryStream& operator=(const AudioMemoryStream&) = delete;

    bool isEqual(const CmObject* other) const override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    // False without a "Data" block.
    bool restoreAttributes(FAttributes& list) override;

    // AudioStream
    AudioAccessStream* createAccessStream(int32) override { return nullptr; }
    // The member, in any mode.
    AudioAccessStream* openAccessStream(int32) override { return &access; }
    int32 getFrameFormat() override { return 0; }
    int32 getFrameSize() override { return (sampleSize / 8) * channels; }
    int32 getByteOrder() override { return 0; }
    int32 getChannels() override { return channels; }
    float getSampleRate() override { return sampleRate; }
    int64 getFrameCount() override { return frameCount; }
    int32 getSampleFormat() override { return sampleFormat; }
    int32 getSampleSize() override { return sampleSize; }

    // Own virtual operations in slot order.
    virtual bool close() { return true; }
    virtual void reserved() {}
    // Always answers `frames`: frames outside the stream read as silence.
    virtual int32 read(int32 frames, void* out);
    // 0 at a negative position; -1 when the block cannot hold the frames.
    virtual int32 write(int32 frames, const void* in);
    virtual int64 setPosition(int64 value) { return position = value; }
    virtual int64 getPosition() { return position; }
    // False when the block cannot hold that many frames.
    virtual bool setFrameCount(int64 frames);

    bool setChannels(int16 value);
    bool setSampleRate(float value);
    bool setSampleSize(int16 value);
    bool setSampleFormat(int32 value);

    uint8 silenceByte() const { return sampleFormat == AudioCoding::kUnsigned && sampleSize == 8 ? 128 : 0; }

private:
    static constexpr uint32 kLead = 4;
    // Grows the block to hold `frames` frames; new frames are silent.
    bool reserveFrames(int64 frames);
    // The frames the block really holds.
    int64 framesHeld() const;

    AudioMemberAccessStream<AudioMemoryStream> access{this};
    Veltraxon::Buffer block;
    int64 frameCount = 0;
    int64 position = 0;
    float sampleRate = 44100.0f;
    int16 sampleSize = 16;
    int32 sampleFormat = AudioCoding::kSigned;
    int16 channels = 1;
};

class AudioManipStream : public AudioStream
{
    CM_DECLARE_CLASS_NO_RECORD(AudioManipStream, AudioStream)

    // Takes a reference to the source.
    explicit AudioManipStream(AudioStream* source);
    // Its own reference to the source, the overlay copied; no shared access.
    AudioManipStream(const AudioManipStream& other);
    AudioManipStream& operator=(const AudioManipStream&) = delete;
    ~AudioManipStream() override;

    // AudioStream
    FPath* getPath() override { return source ? source->getPath() : nullptr; }
    bool setPath(FPath*) override { return false; }
    AudioAccessStream* createAccessStream(int32) override { return &access; }
    // The first open opens the source's access stream in the same mode;
    // later ones only count. Null when the source cannot be opened.
    AudioAccessStream* openAccessStream(int32 mode) override;
    bool isWriting() override { return false; }
    int32 getFrameFormat() override { return source ? source->getFrameFormat() : 0; }
    int32 getFrameSize() override { return source ? source->getFrameSize() : 0; }
    int32 getByteOrder() override { return source ? source->getByteOrder() : 0; }
    int32 getChannels() override { return source ? source->getChannels() : 1; }
    float getSampleRate() override { return source ? source->getSampleRate() : 1.0f; }
    int64 getFrameCount() override { return source ? source->getFrameCount() : 0; }
    int32 getSampleFormat() override { return source ? source->getSampleFormat() : 1; }
    int32 getSampleSize() override { return source ? source->getSampleSize() : 0; }

    // Own virtual operations in slot order.
    // Counts down; the last close ends the source's access stream.
    virtual bool close();
    virtual void reserved() {}
    // `frames`, or -1 when the source delivered fewer than asked.
    virtual int32 read(int32 frames, void* out);
    // Into the overlay, which widens over the new frames.
    virtual int32 write(int32 frames, const void* in);
    // The source access stream's position (one of its own before it opens).
    virtual int64 setPosition(int64 value);
    virtual int64 getPosition();

    AudioStream* getSource() const { return source; }
    // The overlay's first and last frame; -1 while empty.
    int64 getOverlayFirst() const { return first; }
    int64 getOverlayLast() const { return last; }

private:
    int32 readSource(int64 at, int32 frames, uint8* out);

    AudioMemberAccessStream<AudioManipStream> access{this};
    AudioStream* source;
    AudioAccessStream* sourceAccess = nullptr;
    int32 openCount = 0;
    int64 localPosition = 0;
    Veltraxon::Buffer overlay;
    int64 first = -1;
    int64 last = -1;
};
