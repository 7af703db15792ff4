#pragma once
// Streams computed on the fly.
//
// AudioProcessingStreamBase always answers interleaved 32-bit floats and
// carries its access stream as a member. AudioProcessingStream reads a window
// of a source stream through one accessor that converts to floats at the
// source's rate, and hands every block to `process` before the caller gets
// it; subclasses supply the hook (gain curves, crossfades, time maps). Each
// reading open gets an accessor and a read position of its own, so that two
// readers of one stream (a player and a loader) never take each other's
// frames: the first open reads through the stream's member access stream, a
// later one while it is open through an access stream of its own, ended by
// its destroy. These streams are never written.

#include "audio/streams/audiomemorystream.h"

class AudioAccessor;

class AudioProcessingStreamBase : public AudioStream
{
    CM_DECLARE_ABSTRACT_CLASS(AudioProcessingStreamBase, AudioStream)

    AudioProcessingStreamBase() = default;
    AudioProcessingStreamBase(const AudioProcessingStreamBase& other) : AudioStream(other) {}

    FPath* getPath() override { return nullptr; }
    bool setPath(FPath*) override { return false; }
    AudioAccessStream* createAccessStream(int32) override { return nullptr; }
    int32 getFrameFormat() override { return 0; }
    int32 getFrameSize() override { return getChannels() * 4; }
    int32 getByteOrder() override { return 0; }
    int32 getSampleFormat() override { return AudioCoding::kFloat; }
    int32 getSampleSize() override { return 32; }

    // Own virtual operations in slot order.
    virtual int32 write(int32 frames, const void* in);
    virtual void reserved() {}
    virtual AudioStream* getSource() { return nullptr; }
    virtual bool close() { return true; }
    virtual int32 read(int32 frames, void* out) = 0;
    virtual int64 setPosition(int64 position) = 0;
    virtual int64 getPosition() = 0;

protected:
    AudioMemberAccessStream<AudioProcessingStreamBase> access{this};
};

class AudioProcessingStream : public AudioProcessingStreamBase
{
    CM_DECLARE_ABSTRACT_CLASS(AudioProcessingStream, AudioProcessingStreamBase)

    // Takes a reference to the source; frame 0 is the source's `windowStart`.
    AudioProcessingStream(AudioStream* source, int64 windowStart, int64 windowLength);
    // The same source and window; an accessor of its own when opened.
    AudioProcessingStream(const AudioProcessingStream& other);
    AudioProcessingStream& operator=(const AudioProcessingStream&) = delete;
    ~AudioProcessingStream() override;

    bool isValid() override { return source && windowStart >= 0; }
    // Null for a mode with the write bit; a new accessor on the source for
    // each open.
    AudioAccessStream* openAccessStream(int32 mode) override;
    int32 getChannels() override { return source ? source->getChannels() : 1; }
    bool getSpeakerArrangement(ASpeakerArrangement& out) override;
    float getSampleRate() override { return source ? source->getSampleRate() : 1.0f; }
    int64 getFrameCount() override { return windowLength; }
    AudioStream* getSource() override { return source; }

    // Own virtual operations in slot order.
    // Changes `count` frames in place; `position` is the stream frame of the
    // first. False turns the read into 0x80000000.
    virtual bool process(float* frames, int32 count, int16 channels, int64 position) = 0;
    bool close() override;
    int32 read(int32 frames, void* out) override;
    int64 setPosition(int64 position) override;
    int64 getPosition() override;

    int64 getWindowStart() const { return windowStart; }
    // The accessor of the member access stream, null while it is closed.
    AudioAccessor* getAccessor() const { return accessor; }

private:
    class OwnAccess;

    // Interleaved floats of the source at its rate.
    AudioAccessor* openAccessor(int32 mode);
    // The read of one opener: its accessor's frames through the hook.
    int32 readThrough(AudioAccessor* reader, int32 frames, void* out);
    int64 positionOf(AudioAccessor* reader);

    AudioStream* source;
    int64 windowStart;
    int64 windowLength;
    AudioAccessor* accessor = nullptr;
};
