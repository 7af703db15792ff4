#pragma once
// AudioAccessor reads and writes one audio stream in a coding of the caller's
// choosing, from a position of its own.
//
// It sits on an access stream of the stream (its own, or one it borrows) and
// holds a reference to the stream for its whole life. A new accessor takes the
// stream's coding, so frames pass straight through until the caller changes a
// format field; from then on every read and write goes through an
// AudioConverter with a temporary block from the global buffer pool. When the
// caller's rate differs from the stream's, positions and counts are scaled:
// the accessor's position always counts the stream's frames, and reads ask
// the stream for as many frames as make the caller's count at its rate.
//
// A rate-converting read never writes more frames into the caller's buffer
// than it asked for: what the converter makes beyond them (its held-back
// frames at the end of the stream) is kept and handed out by the next read.
//
// One accessor is used by one thread at a time. Outside code sees it as
// Veltraxon::IAudioStreamAccessor.

#include "audio/buffers/audiobuffer.h"
#include "audio/streams/audiostream.h"

#include <cmath>

class AudioConverter;

namespace Veltraxon
{

class IAudioStreamAccessor : public FUnknown
{
public:
    virtual bool isValid() = 0;
    virtual bool initFormat() = 0;
    virtual bool copyFormat(FUnknown* other) = 0;
    virtual bool setFormatFromStream(FUnknown* stream, bool withByteOrder) = 0;
    virtual int64 getFrameCount() = 0;
    virtual float getSampleRate() = 0;
    virtual bool setSampleRate(float rate) = 0;
    virtual int32 getFrameFormat() = 0;
    virtual bool setFrameFormat(int32 format) = 0;
    virtual int16 getFrameSize() = 0;
    virtual bool setFrameSize(int16 bytes) = 0;
    virtual int16 getSampleSize() = 0;
    virtual bool setSampleSize(int16 bits) = 0;
    virtual int32 getSampleFormat() = 0;
    virtual bool setSampleFormat(int32 format) = 0;
    virtual int16 getChannels() = 0;
    virtual bool setChannels(int16 count) = 0;
    virtual int16 getByteOrder() = 0;
    virtual bool setByteOrder(int16 order) = 0;
    virtual float getVolume() = 0;
    virtual bool setVolume(float volume) = 0;
    virtual int32 readFrames(int32 frames, void* buffer) = 0;
    virtual int32 writeFrames(int32 frames, const void* buffer, bool final) = 0;
    virtual int64 setPosition(int64 position) = 0;
    virtual int64 getPosition() = 0;
    virtual bool needsConversion() = 0;

    static const FUID iid;

protected:
    ~IAudioStreamAccessor() = default;
};

} // namespace Veltraxon

class AudioAccessor : public CmObject, public Veltraxon::IAudioStreamAccessor
{
    CM_DECLARE_CLASS_NO_RECORD(AudioAccessor, CmObject)

    // Opens an access stream of the stream in `mode` (none for a null,
    // invalid, or, with mode 2, write-protected stream).
    AudioAccessor(AudioStream* stream, int32 mode, uint8 converterMode);
    // Works on the given access stream, closing and destroying it at the end
    // when `ownsAccess`.
    AudioAccessor(AudioAccessStream* access, uint8 converterMode, bool ownsAccess);
    // The position, flags, format and volume, on an access stream of its own
    // opened in the same mode; no shared converter.
    AudioAccessor(const AudioAccessor& other);
    AudioAccessor& operator=(const AudioAccessor&) = delete;
    ~AudioAccessor() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Virtual operations in slot order.
    bool isValid() override { return access != nullptr; }
    // The stream's coding, byte order 0 and volume 1.
    bool initFormat() override;
    int64 getFrameCount() override;
    float getSampleRate() override { return sampleRate; }
    bool setSampleRate(float rate) override;
    int32 getFrameFormat() override { return frameFormat; }
    bool setFrameFormat(int32 format) override;
    int16 getFrameSize() override { return frameSize; }
    bool setFrameSize(int16 bytes) override;
    int16 getSampleSize() override { return sampleSize; }
    bool setSampleSize(int16 bits) override;
    int32 getSampleFormat() override { return sampleFormat; }
    bool setSampleFormat(int32 format) override;
    int16 getChannels() override { return channels; }
    bool setChannels(int16 count) override;
    int16 getByteOrder() override { return byteOrder; }
    bool setByteOrder(int16 order) override;
    float getVolume() override { return volume; }
    bool setVolume(float value) override;
    // Frames in the caller's coding, or a negative code. A same-rate
    // conversion to floats reads from where the stream holds its bytes
    // (the block cache) when the stream can hand them so.
    int32 readFrames(int32 frames, void* buffer) override;
    // Stream frames written, or a negative code. `final` lets a rate
    // conversion give out what it holds back.
    int32 writeFrames(int32 frames, const void* buffer, bool final) override;
    // The position in force, at the caller's rate.
    int64 setPosition(int64 position) override;
    int64 getPosition() override;
    bool needsConversion() override;
    bool copyFormat(Veltraxon::FUnknown* other) override;
    bool setFormatFromStream(Veltraxon::FUnknown* stream, bool withByteOrder) override;

    void copyFormat(const AudioAccessor& other);
    // The stream's own frames, unconverted, handed where they lie
    // (AudioAccessStream::readInPlace); kNotInPlace when a conversion stands
    // between or the stream cannot.
    int32 readInPlace(int32 frames, AudioBytesSink& sink);
    // Made on first need; null when it cannot be made.
    AudioConverter* getConverter();

    AudioStream* getStream() const { return access ? access->getStream() : nullptr; }
    AudioAccessStream* getAccessStream() const { return access; }
    // The stream's frame the accessor stands at.
    int64 getStreamPosition() const { return position; }

private:
    enum Adjust
    {
        kAdjustFrameSize = 0,
        kAdjustSampleSize = 1,
    };
    void adjustFormat(Adjust mode);
    // A NaN on either side counts as different.
    bool rateDiffers(float rate) const
    {
        return rate != sampleRate || std::isnan(rate) || std::isnan(sampleRate);
    }
    // The stream's sample rate, through the access stream where it answers
    // the format.
    float streamRate(AudioStream* stream);
    // The stream's whole format, the same way.
    AudioStreamFormat streamFormat(AudioStream* stream);
    // Whether reading a stream of `format` goes through the converter.
    bool needsConversion(const AudioStreamFormat& format) const;
    int32 handOutPending(int32 frames, void* buffer);
    // A same-rate conversion of the stream's bytes where they lie into the
    // caller's buffer; kNotInPlace when the layout or the stream does not
    // allow it, with nothing read.
    int32 readConvertedInPlace(int32 frames, void* buffer, AudioConverter& conversion);

    AudioConverter* converter = nullptr;
    AudioAccessStream* access = nullptr;
    int64 position = 0;
    bool ownsAccess;
    uint8 converterMode;
    float sampleRate = 44100.0f;
    int16 sampleSize = 1;
    int16 frameSize = 1;
    int32 sampleFormat = 1;
    int32 frameFormat = 0;
    int16 channels = 1;
    int16 byteOrder = 0;
    float volume = 1.0f;
    // The mode the access stream was opened in, for copies.
    int32 accessMode = AudioCoding::kRead;
    // Converted frames made beyond what a read asked for.
    AudioBuffer pending;
    int32 pendingFrames = 0;
    int32 pendingOffset = 0;
};
