#pragma once
// AudioConverter turns a block of frames from one sample coding into another:
// sample size, integer or float, byte order, channel count, frame layout
// (interleaved, planar, one buffer per channel), sample rate and gain.
//
// The common cases, same rate with a native float on one side, take one pass
// of the integer/float routines. Everything else runs a fixed pipeline of
// steps through work blocks kept between calls: swap the source's bytes in
// place, interleave, change the rate (before the size step when the rate goes
// down, after it when it goes up), change the sample size, change the channel
// count, de-interleave, apply the gain, swap the destination's bytes. Work
// blocks come from the global buffer pool and go back to it when the converter
// dies; the rate converter keeps the history of a continuous stream between
// calls and starts afresh whenever the rates change.
//
// 32-bit integer samples are never taken for floats: the rate and channel
// steps see them converted to float and back (full scale 2^31), and the size
// step converts between 32-bit integers and floats. Integer results of the
// gain step saturate at their width. A buffer of frame format 2 is always read
// and written through its channel pointers. No dither is added anywhere.

#include "audio/buffers/audiobuffer.h"

class ALSampleRateConverter;
class AudioAccessor;
class AudioStream;
struct AudioStreamFormat;

// How samples are coded on one side of a conversion.
struct AudioSampleCoding
{
    float sampleRate = 0.0f;
    uint16 frameSize = 0;
    uint16 sampleSize = 0;
    uint32 sampleFormat = 0;
    uint16 byteOrder = 0; // 0 the machine's own (little-endian), else reversed
    uint16 channels = 0;
    uint32 frameFormat = 0;

    int32 bytesPerSample() const { return (sampleSize + 7) / 8; }
    bool isFloat() const { return sampleFormat == 2; }
};

class AudioConverter : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(AudioConverter, CmObject)

    explicit AudioConverter(uint8 converterMode = 1);
    // The codings, gain and mode; rate converter and work blocks of its own.
    AudioConverter(const AudioConverter& other);
    AudioConverter& operator=(const AudioConverter&) = delete;
    // Gives the work blocks back to the global pool.
    ~AudioConverter() override;

    void setSourceFormat(AudioStream* stream);
    void setDestinationFormat(AudioStream* stream);
    // A stream's format as its getters (or its access stream) answer it.
    void setSourceFormat(const AudioStreamFormat& format);
    void setDestinationFormat(const AudioStreamFormat& format);
    void setSourceFormat(AudioAccessor* accessor);
    void setDestinationFormat(AudioAccessor* accessor);
    void setSourceCoding(const AudioSampleCoding& coding) { source = coding; }
    void setDestinationCoding(const AudioSampleCoding& coding) { destination = coding; }
    const AudioSampleCoding& getSourceCoding() const { return source; }
    const AudioSampleCoding& getDestinationCoding() const { return destination; }

    float getGain() const { return gain; }
    void setGain(float value) { gain = value; }
    uint8 getConverterMode() const { return converterMode; }

    // Converts `frames` source frames; `frames` then holds the destination
    // frames made (different only when the rate changes). `endOfStream` makes
    // the rate converter give out what it holds back. The source's bytes are
    // swapped in place when its byte order is not the machine's. False when
    // a step cannot handle the codings; the destination is then undefined.
    bool convert(void* source, void* destination, int32& frames, bool endOfStream);
    // True when `convert` takes one pass of the integer/float routines into
    // a native float destination, from interleaved frames (or one channel):
    // that pass only reads the source.
    bool readsDirectly() const;
    // That pass, on a source it may not change: false, with nothing written,
    // when the codings do not allow it.
    bool convertReadOnly(const void* source, void* destination, int32 frames);

    // The destination frames a call can make of `frames` source frames at
    // most, for sizing the destination.
    int64 maxDestinationFrames(int64 frames) const;

private:
    struct Data;

    bool convertDirect(const void* from, void* to, int32 frames);
    bool runPipeline(void* from, void* to, int32& frames, bool endOfStream);
    bool rateStep(Data& data, const AudioSampleCoding& coding, void* to, bool endOfStream);
    bool sizeStep(Data& data, const AudioSampleCoding& target, void* to);
    bool channelStep(Data& data, const AudioSampleCoding& coding, int32 targetChannels, void* to);
    bool deinterleaveStep(Data& data, void* to);
    void applyGain(void* buffer, int32 frames);
    // A work block of at least `bytes`; null when it cannot be had.
    void* workBlock(AudioBuffer& block, uint64 bytes);

    AudioSampleCoding source;
    AudioSampleCoding destination;
    float gain = 1.0f;
    uint8 converterMode;
    ALSampleRateConverter* rateConverter = nullptr;
    AudioBuffer interleaveBlock;
    AudioBuffer rateBlock;
    AudioBuffer sizeBlock;
    AudioBuffer channelBlock;
    AudioBuffer deinterleaveBlock;
    AudioBuffer rateInputBlock;  // samples shifted or made float for the rate converter
    AudioBuffer rateOutputBlock; // its output before it is coded back
};
