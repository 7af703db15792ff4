/*
 * Converts blocks of audio from the source coding to the destination coding: rate, sample size,
 * channel count, frame layout, gain and byte order. convert first tries convertDirect, a single
 * pass to or from native floats at an unchanged rate, and otherwise runs the pipeline, whose steps
 * hand a Data record on and write into work blocks until the last one writes to the caller's
 * buffer. Both codings must be set before a call. The rate converter is kept between calls and
 * carries stream state, so one object serves one stream, its blocks given in order.
 */
#include "audio/convert/audioconverter.h"

#include "audio/convert/alsamplerateconverter.h"
#include "audio/dsp/intfloatconverter.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiostream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

IntFloatConverter& routines()
{
    return IntFloatConverter::instance();
}

bool validSize(int32 size)
{
    return size == 8 || size == 16 || size == 24 || size == 32;
}

// Where channel c of a buffer in a frame format lies, and the step between
// its samples.
struct ChannelView
{
    uint8* base;
    std::size_t stride;
};

ChannelView channelView(void* buffer, uint32 frameFormat, int32 channel, int32 channels, int32 frames,
                        int32 bytes)
{
    auto* data = static_cast<uint8*>(buffer);
    // Frame format 1 stores whole channel blocks one after another, 2 is an array of channel
    // pointers, and the rest is interleaved. For channel 1 of 100 stereo frames at 16 bits, format
    // 1 gives byte 200 with stride 2, and format 0 gives byte 2 with stride 4.
    switch (frameFormat)
    {
    case 1:
        return {data + static_cast<std::size_t>(channel) * frames * bytes, static_cast<std::size_t>(bytes)};
    case 2:
        return {static_cast<uint8**>(buffer)[channel], static_cast<std::size_t>(bytes)};
    default:
        return {data + static_cast<std::size_t>(channel) * bytes, static_cast<std::size_t>(channels) * bytes};
    }
}

void swapSample(uint8* p, int32 bytes)
{
    std::reverse(p, p + bytes);
}

// Swaps every sample of a buffer in place; false for sizes other than 8,
// 16, 24 and 32 bits.
bool swapBuffer(void* buffer, const AudioSampleCoding& coding, int32 frames)
{
    if (!validSize(coding.sampleSize)) return false;
    const int32 bytes = coding.bytesPerSample();
    if (bytes == 1) return true;
    for (int32 c = 0; c < coding.channels; ++c)
    {
        const ChannelView view = channelView(buffer, coding.frameFormat, c, coding.channels, frames, bytes);
        for (int32 i = 0; i < frames; ++i)
            swapSample(view.base + i * view.stride, bytes);
    }
    return true;
}

int32 read24(const uint8* p)
{
    // Builds the value from the lowest byte up, moves its sign bit to bit 31 and shifts back,
    // which spreads the sign: FF FF FF becomes -1 and not 16777215.
    return static_cast<int32>((static_cast<uint32>(p[0]) | (static_cast<uint32>(p[1]) << 8) |
                               (static_cast<uint32>(p[2]) << 16))
                              << 8) >>
           8;
}

void write24(uint8* p, int32 value)
{
    // Drops the top byte, so a value outside 24 bits would wrap; storeSample clamps before it
    // calls this.
    p[0] = static_cast<uint8>(value);
    p[1] = static_cast<uint8>(value >> 8);
    p[2] = static_cast<uint8>(value >> 16);
}

// Native-order samples of one coding, as a double for arithmetic.
double loadSample(const uint8* p, int32 size, bool unsignedSamples, bool floatSamples)
{
    // Values keep their own scale, so a 16-bit 16384 loads as 16384.0 and a float as itself; a
    // double holds each 32-bit integer exactly. memcpy is used because a sample's address need not
    // be aligned. unsignedSamples matters only at 8 bits.
    switch (size)
    {
    case 8:
        return unsignedSamples ? static_cast<double>(p[0]) : static_cast<double>(static_cast<int8>(p[0]));
    case 16:
    {
        int16 value;
        std::memcpy(&value, p, 2);
        return value;
    }
    case 24:
        return read24(p);
    default:
        if (floatSamples)
        {
            float value;
            std::memcpy(&value, p, 4);
            return value;
        }
        int32 value;
        std::memcpy(&value, p, 4);
        return value;
    }
}

template <class T>
T saturate(double value, double low, double high)
{
    return static_cast<T>(value < low ? low : (value > high ? high : value));
}

// Integer samples truncated toward zero and held at their width.
void storeSample(uint8* p, double value, int32 size, bool unsignedSamples, bool floatSamples)
{
    // Float samples are stored as they come, unclamped. For integers -1.7 becomes -1, and 40000 at
    // 16 bits becomes 32767.
    switch (size)
    {
    case 8:
        if (unsignedSamples)
            p[0] = saturate<uint8>(std::trunc(value), 0.0, 255.0);
        else
            p[0] = static_cast<uint8>(saturate<int8>(std::trunc(value), -128.0, 127.0));
        break;
    case 16:
    {
        const int16 sample = saturate<int16>(std::trunc(value), -32768.0, 32767.0);
        std::memcpy(p, &sample, 2);
        break;
    }
    case 24:
        write24(p, saturate<int32>(std::trunc(value), -8388608.0, 8388607.0));
        break;
    default:
        if (floatSamples)
        {
            const auto sample = static_cast<float>(value);
            std::memcpy(p, &sample, 4);
        }
        else
        {
            const int32 sample = saturate<int32>(std::trunc(value), -2147483648.0, 2147483647.0);
            std::memcpy(p, &sample, 4);
        }
        break;
    }
}

// Samples of a native-order coding to float, no gain.
bool toFloat(const AudioSampleCoding& coding, const void* from, float* to, int32 count)
{
    // The byte order is not looked at: the pipeline swaps the source to native order before its
    // first step. At 8 bits a sampleFormat of 0 means unsigned, and any other is read as signed.
    switch (coding.sampleSize)
    {
    case 8:
        coding.sampleFormat == 0 ? routines().uint8ToFloat(from, to, count, 1.0f)
                                 : routines().int8ToFloat(from, to, count, 1.0f);
        return true;
    case 16:
        routines().int16ToFloat(from, to, count, 1.0f);
        return true;
    case 24:
        routines().int24ToFloat(from, to, count, 1.0f);
        return true;
    case 32:
        coding.isFloat() ? routines().floatToFloat(from, to, count, 1.0f)
                         : routines().int32ToFloat(from, to, count, 1.0f, 0);
        return true;
    default:
        return false;
    }
}

// Floats to a native-order coding, no gain.
bool fromFloat(const AudioSampleCoding& coding, const float* from, void* to, int32 count)
{
    switch (coding.sampleSize)
    {
    case 8:
        coding.sampleFormat == 0 ? routines().floatToUint8(from, to, count, 1.0f, 0.0f, 0.0f, false)
                                 : routines().floatToInt8(from, to, count, 1.0f, 0.0f, 0.0f, false);
        return true;
    case 16:
        routines().floatToInt16(from, to, count, 1.0f, 0.0f, 0.0f, false);
        return true;
    case 24:
        routines().floatToInt24(from, to, count, 1.0f, 0.0f, 0.0f, false);
        return true;
    case 32:
        // The casts to void let both arms of ?: share a type, though the routines' return types
        // need not agree.
        coding.isFloat()
            ? static_cast<void>(routines().floatToFloatUnclipped(from, to, count, 1.0f, 0.0f, 0.0f, false))
            : static_cast<void>(routines().floatToInt32(from, to, count, 1.0f, 0.0f, 0.0f, false, 0));
        return true;
    default:
        return false;
    }
}

using MonoRead = void (IntFloatConverter::*)(const void*, float*, int32, float);
using StereoRead = void (IntFloatConverter::*)(const void*, float*, float*, int32, float, float);
using MonoWrite = float (IntFloatConverter::*)(const float*, void*, int32, float, float, float, bool);
using StereoWrite = void (IntFloatConverter::*)(const float*, const float*, void*, int32, float, float, float,
                                                float, float*, float*, bool);

// The one-pass reading routine of a source coding (32-bit integers apart).
MonoRead monoReadOf(const AudioSampleCoding& c)
{
    // A null answer tells convertDirect to leave the coding to the pipeline. It comes for unsigned
    // samples wider than 8 bits and for 32-bit integers, whose routine takes an extra argument and
    // so does not fit MonoRead.
    const bool swapped = c.byteOrder != 0;
    switch (c.sampleSize)
    {
    case 8:
        return c.sampleFormat == 0 ? &IntFloatConverter::uint8ToFloat
                                   : (c.sampleFormat == 1 ? &IntFloatConverter::int8ToFloat : nullptr);
    case 16:
        if (c.sampleFormat != 1) return nullptr;
        return swapped ? &IntFloatConverter::int16SwappedToFloat : &IntFloatConverter::int16ToFloat;
    case 24:
        if (c.sampleFormat != 1) return nullptr;
        return swapped ? &IntFloatConverter::int24SwappedToFloat : &IntFloatConverter::int24ToFloat;
    case 32:
        if (c.sampleFormat != 2) return nullptr;
        return swapped ? &IntFloatConverter::floatSwappedToFloat : &IntFloatConverter::floatToFloat;
    default:
        return nullptr;
    }
}

StereoRead stereoReadOf(const AudioSampleCoding& c)
{
    // Same choice as monoReadOf, for routines that split interleaved pairs into two channel arrays
    // in one pass.
    const bool swapped = c.byteOrder != 0;
    switch (c.sampleSize)
    {
    case 8:
        return c.sampleFormat == 0 ? &IntFloatConverter::uint8StereoToFloat
                                   : (c.sampleFormat == 1 ? &IntFloatConverter::int8StereoToFloat : nullptr);
    case 16:
        if (c.sampleFormat != 1) return nullptr;
        return swapped ? &IntFloatConverter::int16SwappedStereoToFloat
                       : &IntFloatConverter::int16StereoToFloat;
    case 24:
        if (c.sampleFormat != 1) return nullptr;
        return swapped ? &IntFloatConverter::int24SwappedStereoToFloat
                       : &IntFloatConverter::int24StereoToFloat;
    case 32:
        if (c.sampleFormat != 2) return nullptr;
        return swapped ? &IntFloatConverter::floatSwappedStereoToFloat
                       : &IntFloatConverter::floatStereoToFloat;
    default:
        return nullptr;
    }
}

MonoWrite monoWriteOf(const AudioSampleCoding& c)
{
    // The mirror of monoReadOf. 32-bit integers are refused here too, because convertDirect calls
    // floatToInt32 itself, with its extra argument.
    const bool swapped = c.byteOrder != 0;
    switch (c.sampleSize)
    {
    case 8:
        return c.sampleFormat == 0 ? &IntFloatConverter::floatToUint8
                                   : (c.sampleFormat == 1 ? &IntFloatConverter::floatToInt8 : nullptr);
    case 16:
        if (c.sampleFormat != 1) return nullptr;
        return swapped ? &IntFloatConverter::floatToInt16Swapped : &IntFloatConverter::floatToInt16;
    case 24:
        if (c.sampleFormat != 1) return nullptr;
        return swapped ? &IntFloatConverter::floatToInt24Swapped : &IntFloatConverter::floatToInt24;
    case 32:
        if (c.sampleFormat != 2) return nullptr;
        return swapped ? &IntFloatConverter::floatToFloatSwappedUnclipped
                       : &IntFloatConverter::floatToFloatUnclipped;
    default:
        return nullptr;
    }
}

StereoWrite stereoWriteOf(const AudioSampleCoding& c)
{
    // Picks the routine that joins two channel arrays into interleaved pairs, with the same
    // refusals as monoWriteOf.
    const bool swapped = c.byteOrder != 0;
    switch (c.sampleSize)
    {
    case 8:
        return c.sampleFormat == 0 ? &IntFloatConverter::floatToUint8Stereo
                                   : (c.sampleFormat == 1 ? &IntFloatConverter::floatToInt8Stereo : nullptr);
    case 16:
        if (c.sampleFormat != 1) return nullptr;
        return swapped ? &IntFloatConverter::floatToInt16SwappedStereo
                       : &IntFloatConverter::floatToInt16Stereo;
    case 24:
        if (c.sampleFormat != 1) return nullptr;
        return swapped ? &IntFloatConverter::floatToInt24SwappedStereo
                       : &IntFloatConverter::floatToInt24Stereo;
    case 32:
        if (c.sampleFormat != 2) return nullptr;
        return swapped ? &IntFloatConverter::floatToFloatSwappedStereo
                       : &IntFloatConverter::floatToFloatStereo;
    default:
        return nullptr;
    }
}

bool isNativeFloat(const AudioSampleCoding& c)
{
    return c.sampleFormat == 2 && c.sampleSize == 32 && c.byteOrder == 0;
}

bool isInt32(const AudioSampleCoding& c)
{
    return c.sampleSize == 32 && !c.isFloat();
}

// The two channel blocks of a planar or channel-pointer stereo buffer.
template <class T>
void stereoHalves(T* buffer, uint32 frameFormat, int32 frames, T*& left, T*& right)
{
    // Format 2 holds the two addresses itself, so the buffer is reread as a pointer array.
    // Otherwise the second channel starts `frames` samples after the first: at buffer + 256 for
    // 256 frames.
    if (frameFormat == 2)
    {
        T* const* pointers = reinterpret_cast<T* const*>(buffer);
        left = pointers[0];
        right = pointers[1];
    }
    else
    {
        left = buffer;
        right = buffer + frames;
    }
}

} // namespace

// The data between two pipeline steps: interleaved frames in native byte
// order of one coding.
struct AudioConverter::Data
{
    // Points at the caller's buffer or at a work block and owns neither. Each step moves it to its
    // own output and updates the coding or the frame count it changed.
    const void* samples;
    AudioSampleCoding coding;
    int32 frames;
};

AudioConverter::AudioConverter(uint8 converterMode) : converterMode(converterMode) {}

// Copies the settings alone. The work blocks and the rate converter stay behind, so the copy does
// not take over the other's position in its stream or its reference.
AudioConverter::AudioConverter(const AudioConverter& other)
    : CmObject(other), source(other.source), destination(other.destination), gain(other.gain),
      converterMode(other.converterMode)
{
}

AudioConverter::~AudioConverter()
{
    for (AudioBuffer* block : {&interleaveBlock, &rateBlock, &sizeBlock, &channelBlock, &deinterleaveBlock,
                               &rateInputBlock, &rateOutputBlock})
        AudioBufferPool::recycleGlobal(*block);
    if (rateConverter) rateConverter->releaseRef();
}

namespace
{

void fillFromFormat(AudioSampleCoding& coding, const AudioStreamFormat& format)
{
    coding.sampleRate = format.sampleRate;
    coding.frameSize = static_cast<uint16>(format.frameSize);
    coding.sampleSize = static_cast<uint16>(format.sampleSize);
    coding.sampleFormat = static_cast<uint32>(format.sampleFormat);
    coding.byteOrder = static_cast<uint16>(format.byteOrder);
    coding.channels = static_cast<uint16>(format.channels);
    coding.frameFormat = static_cast<uint32>(format.frameFormat);
}

void fillFromStream(AudioSampleCoding& coding, AudioStream* stream)
{
    // A null stream leaves the coding as it was.
    if (!stream) return;
    fillFromFormat(coding, formatFromGetters(*stream));
}

void fillFromAccessor(AudioSampleCoding& coding, AudioAccessor* accessor)
{
    if (!accessor) return;
    coding.sampleRate = accessor->getSampleRate();
    coding.frameSize = static_cast<uint16>(accessor->getFrameSize());
    coding.sampleSize = static_cast<uint16>(accessor->getSampleSize());
    coding.sampleFormat = static_cast<uint32>(accessor->getSampleFormat());
    coding.byteOrder = static_cast<uint16>(accessor->getByteOrder());
    coding.channels = static_cast<uint16>(accessor->getChannels());
    coding.frameFormat = static_cast<uint32>(accessor->getFrameFormat());
}

} // namespace

// Replaces the coding only. rateStep compares the rates and the channel count with its converter
// on the next block, so a change of either restarts the stream there, while a change of sample
// size alone does not.
void AudioConverter::setSourceFormat(AudioStream* stream)
{
    fillFromStream(source, stream);
}

void AudioConverter::setDestinationFormat(AudioStream* stream)
{
    fillFromStream(destination, stream);
}

void AudioConverter::setSourceFormat(const AudioStreamFormat& format)
{
    fillFromFormat(source, format);
}

void AudioConverter::setDestinationFormat(const AudioStreamFormat& format)
{
    fillFromFormat(destination, format);
}

void AudioConverter::setSourceFormat(AudioAccessor* accessor)
{
    fillFromAccessor(source, accessor);
}

void AudioConverter::setDestinationFormat(AudioAccessor* accessor)
{
    fillFromAccessor(destination, accessor);
}

int64 AudioConverter::maxDestinationFrames(int64 frames) const
{
    const bool rateChanges = source.sampleRate != destination.sampleRate || std::isnan(source.sampleRate) ||
                             std::isnan(destination.sampleRate);
    // At equal rates the pipeline never changes the frame count. Otherwise a mode of 0 from 44100
    // to 48000 gives 1024 frames a bound of 1125 + 2 = 1127.
    if (!rateChanges) return frames;
    // Two frames beyond the converter's own bound, for ratios it rounds down.
    return ALSampleRateConverter::maxOutputFrames(frames, source.sampleRate, destination.sampleRate,
                                                  converterMode) +
           2;
}

void* AudioConverter::workBlock(AudioBuffer& block, uint64 bytes)
{
    // An empty block still needs a non-null address, since the callers take null for failure.
    if (bytes == 0) bytes = 1;
    // Without this test the cast below would cut a larger size down to 32 bits and ask for a block
    // that is too small.
    if (bytes > std::numeric_limits<uint32>::max()) return nullptr;
    AudioBufferPool::obtainGlobal(block, static_cast<uint32>(bytes));
    // The capacity tells whether the pool met the request; a smaller block is answered as null,
    // and the step that asked fails.
    return block.getCapacity() >= bytes ? block.getData() : nullptr;
}

bool AudioConverter::convert(void* from, void* to, int32& frames, bool endOfStream)
{
    // A null `from` is accepted with 0 frames, which lets a final call with endOfStream flush the
    // rate converter. `frames` is the input count on entry and the output count on success, and
    // `to` must hold maxDestinationFrames of it.
    if (frames < 0 || !to || (frames > 0 && !from)) return false;
    if (source.channels < 1 || destination.channels < 1) return false;
    if (!validSize(source.sampleSize) || !validSize(destination.sampleSize)) return false;
    const bool rateChanges = source.sampleRate != destination.sampleRate || std::isnan(source.sampleRate) ||
                             std::isnan(destination.sampleRate);
    // convertDirect refuses before it writes anything, so the pipeline can still start from an
    // untouched source. The pipeline may swap bytes in `from` itself, which is why that pointer is
    // not const.
    if (!rateChanges && convertDirect(from, to, frames)) return true;
    return runPipeline(from, to, frames, endOfStream);
}

bool AudioConverter::readsDirectly() const
{
    const AudioSampleCoding& s = source;
    const AudioSampleCoding& d = destination;
    // Must accept no more than the native-float branch of convertDirect does: convertReadOnly
    // relies on it to keep a const source away from the pipeline, which swaps bytes in place.
    if (s.channels < 1 || d.channels < 1 || !validSize(s.sampleSize) || !validSize(d.sampleSize))
        return false;
    if (s.sampleRate != d.sampleRate || std::isnan(s.sampleRate) || std::isnan(d.sampleRate)) return false;
    // Channel pointers, or channel blocks one after another, are no run of frames.
    if (!isNativeFloat(d) || s.frameFormat == 2 || (s.frameFormat == 1 && s.channels > 1)) return false;
    if (s.channels == d.channels && s.frameFormat == d.frameFormat) return monoReadOf(s) != nullptr;
    return s.channels == 2 && d.channels == 2 && s.frameFormat == 0 &&
           (d.frameFormat == 1 || d.frameFormat == 2) && stereoReadOf(s) != nullptr;
}

bool AudioConverter::convertReadOnly(const void* from, void* to, int32 frames)
{
    if (frames < 0 || !to || (frames > 0 && !from) || !readsDirectly()) return false;
    return convertDirect(from, to, frames);
}

bool AudioConverter::convertDirect(const void* from, void* to, int32 frames)
{
    const AudioSampleCoding& s = source;
    const AudioSampleCoding& d = destination;
    // With equal channel counts and formats the samples' order does not change, so channel blocks
    // or interleaved frames go through as one run: 512 stereo frames are 1024 samples. Channel
    // pointers need a call for each channel.
    const bool sameLayout = s.channels == d.channels && s.frameFormat == d.frameFormat;
    if (isNativeFloat(d))
    {
        if (sameLayout)
        {
            MonoRead read = monoReadOf(s);
            if (!read) return false;
            if (s.frameFormat == 2)
                for (int32 c = 0; c < s.channels; ++c)
                    (routines().*read)(static_cast<void* const*>(from)[c], static_cast<float**>(to)[c],
                                       frames, gain);
            else
                (routines().*read)(from, static_cast<float*>(to), s.channels * frames, gain);
            return true;
        }
        if (s.channels == 2 && d.channels == 2 && s.frameFormat == 0 &&
            (d.frameFormat == 1 || d.frameFormat == 2))
        {
            StereoRead read = stereoReadOf(s);
            if (!read) return false;
            float *left, *right;
            stereoHalves(static_cast<float*>(to), d.frameFormat, frames, left, right);
            (routines().*read)(from, left, right, frames, gain, gain);
            return true;
        }
        return false;
    }
    if (isNativeFloat(s))
    {
        if (sameLayout)
        {
            if (isInt32(d))
            {
                auto write = d.byteOrder != 0 ? &IntFloatConverter::floatToInt32Swapped
                                              : &IntFloatConverter::floatToInt32;
                if (s.frameFormat == 2)
                    for (int32 c = 0; c < s.channels; ++c)
                        (routines().*write)(static_cast<const float* const*>(from)[c],
                                            static_cast<void**>(to)[c], frames, gain, 0.0f, 0.0f, false, 0);
                else
                    (routines().*write)(static_cast<const float*>(from), to, s.channels * frames, gain, 0.0f,
                                        0.0f, false, 0);
                return true;
            }
            MonoWrite write = monoWriteOf(d);
            if (!write) return false;
            if (s.frameFormat == 2)
                for (int32 c = 0; c < s.channels; ++c)
                    (routines().*write)(static_cast<const float* const*>(from)[c], static_cast<void**>(to)[c],
                                        frames, gain, 0.0f, 0.0f, false);
            else
                (routines().*write)(static_cast<const float*>(from), to, s.channels * frames, gain, 0.0f,
                                    0.0f, false);
            return true;
        }
        if (s.channels == 2 && d.channels == 2 && (s.frameFormat == 1 || s.frameFormat == 2) &&
            d.frameFormat == 0)
        {
            StereoWrite write = stereoWriteOf(d);
            if (!write) return false;
            const float *left, *right;
            stereoHalves(static_cast<const float*>(from), s.frameFormat, frames, left, right);
            (routines().*write)(left, right, to, frames, gain, gain, 0.0f, 0.0f, nullptr, nullptr, false);
            return true;
        }
    }
    // Neither side is native float, or the layouts differ in a way no single routine covers; the
    // pipeline takes over.
    return false;
}

bool AudioConverter::runPipeline(void* from, void* to, int32& frames, bool endOfStream)
{
    const AudioSampleCoding& s = source;
    const AudioSampleCoding& d = destination;
    const bool rateChanges =
        s.sampleRate != d.sampleRate || std::isnan(s.sampleRate) || std::isnan(d.sampleRate);
    // The sample format counts only where it changes the bytes sizeStep must rewrite: signed
    // against unsigned at 8 bits, integer against float at 32.
    const bool sizeChanges = s.sampleSize != d.sampleSize ||
                             (s.sampleSize == 8 && s.sampleFormat != d.sampleFormat) ||
                             (s.sampleSize == 32 && s.isFloat() != d.isFloat());
    const bool channelsChange = s.channels != d.channels;
    // A mono channel block is already a run of samples, but a single channel pointer still has to
    // be followed, so format 2 asks for the step at any channel count.
    bool interleave = (s.frameFormat == 1 && s.channels >= 2) || s.frameFormat == 2;
    bool deinterleave = (d.frameFormat == 1 && d.channels >= 2) || d.frameFormat == 2;
    // Nothing here needs whole frames: sizeStep works sample by sample, so equal channel blocks
    // can stay in blocks. Format 2 is excluded because the steps read one run of memory, not
    // pointers.
    if (s.channels == d.channels && s.channels > 1 && !rateChanges && s.frameFormat == d.frameFormat &&
        s.frameFormat != 2)
        interleave = deinterleave = false;
    // A falling rate is converted first, which leaves fewer frames for the later steps. A 24-bit
    // destination also gets it early, since rateStep would take 24-bit data through floats and
    // back. 16-bit 44100 to 24-bit 48000 is early; the same to float is late.
    const bool rateEarly =
        rateChanges && (s.sampleRate > d.sampleRate || (d.sampleSize == 24 && s.sampleSize != 24));
    const bool rateLate = rateChanges && !rateEarly;

    // 1. The source's bytes, in place.
    if (s.byteOrder != 0 && !swapBuffer(from, s, frames)) return false;

    // Which step comes last and so writes into the destination.
    const int32 steps = interleave + rateEarly + sizeChanges + channelsChange + rateLate + deinterleave;
    // Each step counted in `steps` must raise `done` exactly once and in order, because the count
    // decides who gets `to`. 16-bit planar stereo at 48000 to interleaved float at 44100 has three
    // steps, which write to interleaveBlock, rateBlock and then `to`.
    int32 done = 0;
    auto target = [&](AudioBuffer& block, uint64 bytes) -> void*
    { return ++done == steps ? to : workBlock(block, bytes); };

    Data data{from, s, frames};
    // The samples are in native order from here on, whether they were swapped above or not.
    data.coding.byteOrder = 0;
    const int32 sourceBytes = s.bytesPerSample();

    // 2. Interleave.
    if (interleave)
    {
        if (s.sampleSize == 24 && s.channels >= 2) return false;
        void* out = target(interleaveBlock, uint64(frames) * s.channels * sourceBytes);
        if (!out) return false;
        for (int32 c = 0; c < s.channels; ++c)
        {
            const ChannelView view = channelView(from, s.frameFormat, c, s.channels, frames, sourceBytes);
            auto* o = static_cast<uint8*>(out) + c * sourceBytes;
            for (int32 i = 0; i < frames; ++i)
                std::memcpy(o + static_cast<std::size_t>(i) * s.channels * sourceBytes,
                            view.base + i * view.stride, sourceBytes);
        }
        data.samples = out;
        data.coding.frameFormat = 0;
    }

    // 3. The rate, early: in the source's coding.
    if (rateEarly)
    {
        // Sized for the most frames the converter may yield, as the true number is known only
        // afterwards. rateBlock serves this step and the late one, of which at most one runs.
        void* out = target(rateBlock, uint64(maxDestinationFrames(data.frames)) * s.channels * sourceBytes);
        if (!out || !rateStep(data, data.coding, out, endOfStream)) return false;
    }

    // 4. The sample size.
    if (sizeChanges)
    {
        // A copy with the new size and format, because sizeStep still reads the old ones from
        // data.
        AudioSampleCoding coding = data.coding;
        coding.sampleSize = d.sampleSize;
        coding.sampleFormat = d.sampleFormat;
        void* out = target(sizeBlock, uint64(data.frames) * data.coding.channels * d.bytesPerSample());
        if (!out || !sizeStep(data, coding, out)) return false;
    }

    // 5. The channels, in the destination's size and format.
    if (channelsChange)
    {
        void* out = target(channelBlock, uint64(data.frames) * d.channels * d.bytesPerSample());
        if (!out || !channelStep(data, data.coding, d.channels, out)) return false;
    }

    // 6. The rate, late: in the destination's coding.
    if (rateLate)
    {
        void* out =
            target(rateBlock, uint64(maxDestinationFrames(data.frames)) * d.channels * d.bytesPerSample());
        if (!out || !rateStep(data, data.coding, out, endOfStream)) return false;
    }

    // 7. De-interleave into the destination's layout.
    if (deinterleave)
    {
        ++done;
        if (!deinterleaveStep(data, to)) return false;
    }

    // 8. Nothing to change but bytes and gain: a plain copy.
    if (steps == 0 && frames > 0)
        std::memmove(to, data.samples, static_cast<std::size_t>(frames) * d.channels * d.bytesPerSample());

    // From here the count is the produced one. It also sets where the channel blocks of format 1
    // lie in `to`: 100 stereo frames of 16 bits put the second channel at byte 200, however large
    // the buffer is.
    frames = data.frames;
    // 9. The gain, then 10. the destination's bytes.
    if (gain != 1.0f) applyGain(to, frames);
    // Swapped last, because applyGain does its arithmetic on native samples.
    if (d.byteOrder != 0 && !swapBuffer(to, d, frames)) return false;
    return true;
}

bool AudioConverter::rateStep(Data& data, const AudioSampleCoding& coding, void* to, bool endOfStream)
{
    const int32 channels = coding.channels;
    // Created at the first rate change with passing settings that the two tests below replace
    // where they differ. It then stays for the life of this object, as it holds the samples and
    // the position that join one block to the next.
    if (!rateConverter) rateConverter = new ALSampleRateConverter(1, 44100.0, 48000.0, converterMode);
    if (rateConverter->getChannels() != channels) rateConverter->setChannels(channels);
    if (rateConverter->getSourceRate() != source.sampleRate ||
        rateConverter->getDestinationRate() != destination.sampleRate)
    {
        // setRates only stores the numbers; updateRatio derives the ratio and the filter from
        // them, and reset drops the samples of the old rates.
        rateConverter->setRates(source.sampleRate, destination.sampleRate);
        rateConverter->updateRatio();
        rateConverter->reset();
    }
    const int32 in = data.frames;
    const int64 outFrames = maxDestinationFrames(in);
    const uint64 samplesIn = uint64(in) * channels;
    const uint64 samplesOut = uint64(outFrames) * channels;
    int32 produced = 0;
    const bool quality = rateConverter->getQuality() >= 1;
    auto viaFloat = [&]() -> bool
    {
        auto* floats = static_cast<float*>(workBlock(rateInputBlock, samplesIn * 4));
        auto* converted = static_cast<float*>(workBlock(rateOutputBlock, samplesOut * 4 + 64 * channels));
        if (!floats || !converted || !toFloat(coding, data.samples, floats, static_cast<int32>(samplesIn)))
            return false;
        produced = rateConverter->processFloat(floats, converted, in, channels, endOfStream);
        // Only the frames that came out are coded back; 0 of them is a success, as when the
        // quality mode still holds a short first block as look-ahead.
        return fromFloat(coding, converted, to, produced * channels);
    };
    switch (coding.sampleSize)
    {
    case 8:
        if (channels > 2)
        {
            // The 8-bit operation serves one or two channels only.
            if (!viaFloat()) return false;
            break;
        }
        // With one or two channels 8-bit data is interpolated linearly whatever the mode, so
        // endOfStream is not passed on.
        if (coding.sampleFormat == 0)
            produced = rateConverter->processUInt8(static_cast<const uint8*>(data.samples),
                                                   static_cast<uint8*>(to), in, channels);
        else
        {
            // processUInt8 wants unsigned samples, so signed ones are moved by 128 modulo 256 and
            // moved back after: -128 goes in as 0, 0 as 128 and 127 as 255.
            auto* shifted = static_cast<uint8*>(workBlock(rateInputBlock, samplesIn));
            if (!shifted) return false;
            for (uint64 i = 0; i < samplesIn; ++i)
                shifted[i] = static_cast<uint8>(static_cast<const uint8*>(data.samples)[i] + 128);
            produced = rateConverter->processUInt8(shifted, static_cast<uint8*>(to), in, channels);
            for (int64 i = 0; i < int64(produced) * channels; ++i)
                static_cast<uint8*>(to)[i] = static_cast<uint8>(static_cast<uint8*>(to)[i] + 128);
        }
        break;
    case 16:
        // processInt16 answers 0 for more than two channels in the linear mode, which would lose
        // the block.
        if (!quality && channels > 2)
        {
            if (!viaFloat()) return false;
            break;
        }
        produced = rateConverter->processInt16(static_cast<const int16*>(data.samples),
                                               static_cast<int16*>(to), in, channels, endOfStream);
        break;
    case 24:
        if (!viaFloat()) return false;
        break;
    case 32:
        if (!coding.isFloat())
        {
            // 32-bit integers are never taken for floats.
            if (!viaFloat()) return false;
            break;
        }
        produced = rateConverter->processFloat(static_cast<const float*>(data.samples),
                                               static_cast<float*>(to), in, channels, endOfStream);
        break;
    default:
        return false;
    }
    data.samples = to;
    data.frames = produced;
    return true;
}

bool AudioConverter::sizeStep(Data& data, const AudioSampleCoding& target, void* to)
{
    const AudioSampleCoding& c = data.coding;
    const int64 count = int64(data.frames) * c.channels;
    const auto* in = static_cast<const uint8*>(data.samples);
    auto* out = static_cast<uint8*>(to);
    const int32 from = c.sampleSize, into = target.sampleSize;
    const bool fromUnsigned = c.sampleFormat == 0, intoUnsigned = target.sampleFormat == 0;
    const bool sourceIsFloat = c.isFloat(), intoFloat = target.isFloat();
    // Unsigned codings wider than 8 bits have no step.
    if ((fromUnsigned && from > 8) || (intoUnsigned && into > 8)) return false;
    if ((sourceIsFloat && from != 32) || (intoFloat && into != 32)) return false;

    auto each = [&](auto function)
    {
        for (int64 i = 0; i < count; ++i)
            function(i);
    };
    auto int16At = [&](int64 i)
    {
        int16 value;
        std::memcpy(&value, in + i * 2, 2);
        return static_cast<int32>(value);
    };
    auto int32At = [&](int64 i)
    {
        int32 value;
        std::memcpy(&value, in + i * 4, 4);
        return value;
    };
    auto put16 = [&](int64 i, int32 value)
    {
        const auto sample = static_cast<int16>(value);
        std::memcpy(out + i * 2, &sample, 2);
    };
    const auto samples = static_cast<int32>(count);

    if (from == 8)
    {
        // Centres unsigned samples on 0, so both kinds share the scaling below: unsigned 200 is
        // 72, which becomes 18432 at 16 bits and 4718592 at 24.
        auto value = [&](int64 i)
        { return fromUnsigned ? int32(in[i]) - 128 : int32(static_cast<int8>(in[i])); };
        // runPipeline asks for 8 to 8 only when the sample formats differ, and adding 128 modulo
        // 256 turns signed into unsigned and back alike.
        if (into == 8)
            each([&](int64 i) { out[i] = static_cast<uint8>(in[i] + 128); });
        else if (into == 16)
            each([&](int64 i) { put16(i, value(i) * 256); });
        else if (into == 24)
            each([&](int64 i) { write24(out + i * 3, value(i) * 65536); });
        else if (intoFloat)
            toFloat(c, in, static_cast<float*>(to), samples);
        else
            return false;
    }
    else if (from == 16)
    {
        // Narrowing to 8 bits drops the low bits by a shift, which rounds down: 18432 gives 72
        // signed, or (18432 + 32768) >> 8 = 200 unsigned, and -1 stays -1.
        if (into == 24)
            each([&](int64 i) { write24(out + i * 3, int16At(i) * 256); });
        else if (intoFloat)
            toFloat(c, in, static_cast<float*>(to), samples);
        else if (into == 8)
            each(
                [&](int64 i)
                { out[i] = static_cast<uint8>(intoUnsigned ? (int16At(i) + 32768) >> 8 : int16At(i) >> 8); });
        else
            return false;
    }
    else if (from == 24)
    {
        if (into == 16)
            each([&](int64 i) { put16(i, read24(in + i * 3) >> 8); });
        else if (intoFloat)
            toFloat(c, in, static_cast<float*>(to), samples);
        else if (into == 8)
            each(
                [&](int64 i)
                {
                    const int32 x = read24(in + i * 3);
                    // For unsigned output the 16-bit value is moved up by half its range first:
                    // 4718592 >> 8 is 18432, and with 32768 added and shifted again it is 200.
                    out[i] = static_cast<uint8>(intoUnsigned ? ((x >> 8) + 32768) >> 8 : x >> 16);
                });
        else
            return false;
    }
    else if (!sourceIsFloat)
    {
        // 32-bit integers.
        if (into == 8)
            each(
                [&](int64 i)
                {
                    const int32 x = int32At(i);
                    // Adding 2^31 in unsigned arithmetic flips the sign bit without signed
                    // overflow, so 0 lands on 128 in the top byte.
                    out[i] = static_cast<uint8>(intoUnsigned ? (static_cast<uint32>(x) + 2147483648u) >> 24
                                                             : static_cast<uint32>(x >> 24));
                });
        else if (into == 16)
            each([&](int64 i) { put16(i, int32At(i) >> 16); });
        else if (into == 24)
            each([&](int64 i) { write24(out + i * 3, int32At(i) >> 8); });
        else if (intoFloat)
            routines().int32ToFloat(in, static_cast<float*>(to), samples, 1.0f, 0);
        else
            return false;
    }
    else
    {
        // Floats.
        if (into == 32 && !intoFloat)
            routines().floatToInt32(static_cast<const float*>(data.samples), to, samples, 1.0f, 0.0f, 0.0f,
                                    false, 0);
        else if (into == 32 || !fromFloat(target, static_cast<const float*>(data.samples), to, samples))
            return false;
    }
    // c refers to data.coding, so the record may change only after the last sample has been read.
    data.samples = to;
    data.coding.sampleSize = target.sampleSize;
    data.coding.sampleFormat = target.sampleFormat;
    return true;
}

bool AudioConverter::channelStep(Data& data, const AudioSampleCoding& coding, int32 targetChannels, void* to)
{
    const int32 s = coding.channels, d = targetChannels;
    const int32 frames = data.frames;
    if (isInt32(coding))
    {
        // Mixed as floats, full scale 2^31, and coded back.
        AudioSampleCoding floats = coding;
        floats.sampleFormat = 2;
        // The rate step's blocks can be reused here, as they hold data only within one call of it;
        // its result lies in rateBlock or in the caller's buffer.
        auto* in = static_cast<float*>(workBlock(rateInputBlock, uint64(frames) * s * 4));
        auto* out = static_cast<float*>(workBlock(rateOutputBlock, uint64(frames) * d * 4));
        if (!in || !out || !toFloat(coding, data.samples, in, frames * s)) return false;
        Data floatData{in, floats, frames};
        // The record is now float, so this nested call takes the ordinary path and cannot nest
        // again. It changes floatData alone; data is updated below.
        if (!channelStep(floatData, floats, d, out)) return false;
        if (!fromFloat(coding, out, to, frames * d)) return false;
        data.samples = to;
        data.coding.channels = static_cast<uint16>(d);
        return true;
    }
    const int32 bytes = coding.bytesPerSample();
    const bool unsignedSamples = coding.sampleFormat == 0;
    const bool floatSamples = coding.isFloat();
    // Exactly one of the four cases holds. 2 to 4 repeats each channel (L L R R), 2 to 3 extends
    // with the last one (L R R), 3 to 2 keeps the first two, and 4 to 2 takes the mean of each
    // neighbouring pair.
    const bool repeat = s <= d && d % s == 0;
    const bool extend = s < d && d % s != 0;
    const bool keepFirst = s > d && s % d != 0 && s >= 3;
    const bool mean = s > d && !keepFirst;
    if (coding.sampleSize == 24 && !repeat && !(mean && s % d == 0)) return false;
    const auto* in = static_cast<const uint8*>(data.samples);
    auto* out = static_cast<uint8*>(to);
    for (int32 f = 0; f < frames; ++f)
    {
        const uint8* frameIn = in + static_cast<std::size_t>(f) * s * bytes;
        uint8* frameOut = out + static_cast<std::size_t>(f) * d * bytes;
        if (repeat)
        {
            const int32 times = d / s;
            for (int32 c = 0; c < s; ++c)
                for (int32 t = 0; t < times; ++t)
                    std::memcpy(frameOut + (c * times + t) * bytes, frameIn + c * bytes, bytes);
        }
        else if (extend)
        {
            std::memcpy(frameOut, frameIn, static_cast<std::size_t>(s) * bytes);
            for (int32 c = s; c < d; ++c)
                std::memcpy(frameOut + c * bytes, frameIn + (s - 1) * bytes, bytes);
        }
        else if (keepFirst)
            std::memcpy(frameOut, frameIn, static_cast<std::size_t>(d) * bytes);
        else if (mean)
        {
            // Divides exactly, since a count that d does not divide has gone to keepFirst.
            const int32 k = s / d;
            for (int32 j = 0; j < d; ++j)
            {
                if (coding.sampleSize == 24)
                {
                    float sum = 0.0f;
                    for (int32 m = 0; m < k; ++m)
                        sum += static_cast<float>(read24(frameIn + (j * k + m) * bytes)) / 8388608.0f;
                    // The mean is scaled to 2^31 so that it is rounded with 8 bits to spare and
                    // then shifted down to 24. For 100 and 201 that is 38528, and 150 after the
                    // shift; for -100 and -201 the shift rounds down to -151.
                    const float x = sum * (1.0f / static_cast<float>(k)) * 2147483648.0f;
                    int64 value;
                    // A mean that float rounding lifts to full scale would not fit int32 below;
                    // 0x7FFFFF00 >> 8 is the highest 24-bit value.
                    if (x >= 2147483648.0f)
                        value = 0x7FFFFF00;
                    else if (x < -2147483648.0f)
                        value = -2147483648LL;
                    else
                        value = static_cast<int64>(x > 0.0f ? static_cast<double>(x) + 0.5
                                                            : static_cast<double>(x) - 0.5);
                    write24(frameOut + j * bytes, static_cast<int32>(value) >> 8);
                }
                else if (floatSamples)
                {
                    float sum = 0.0f;
                    for (int32 m = 0; m < k; ++m)
                        sum += static_cast<float>(loadSample(frameIn + (j * k + m) * bytes, 32, false, true));
                    storeSample(frameOut + j * bytes, sum * (1.0f / static_cast<float>(k)), 32, false, true);
                }
                else
                {
                    // Unsigned bytes are averaged as they are, since the mean keeps their offset
                    // of 128. storeSample truncates toward zero, so -100 and -201 at 16 bits give
                    // -150.
                    double sum = 0.0;
                    for (int32 m = 0; m < k; ++m)
                        sum += loadSample(frameIn + (j * k + m) * bytes, coding.sampleSize, unsignedSamples,
                                          false);
                    storeSample(frameOut + j * bytes, sum / k, coding.sampleSize, unsignedSamples, false);
                }
            }
        }
    }
    data.samples = to;
    // coding may refer to data.coding, so this must come after its last use.
    data.coding.channels = static_cast<uint16>(d);
    return true;
}

bool AudioConverter::deinterleaveStep(Data& data, void* to)
{
    const AudioSampleCoding& c = data.coding;
    // Matches the refusal in the interleave step; a single 24-bit channel still passes, for
    // instance into a channel pointer.
    if (c.sampleSize == 24 && c.channels >= 2) return false;
    const int32 bytes = c.bytesPerSample();
    const auto* in = static_cast<const uint8*>(data.samples);
    for (int32 ch = 0; ch < c.channels; ++ch)
    {
        // The layout comes from destination, while data still says interleaved. Channel blocks are
        // spaced by the frames at hand.
        const ChannelView view = channelView(to, destination.frameFormat, ch, c.channels, data.frames, bytes);
        for (int32 i = 0; i < data.frames; ++i)
            std::memcpy(view.base + i * view.stride,
                        in + (static_cast<std::size_t>(i) * c.channels + ch) * bytes, bytes);
    }
    data.samples = to;
    data.coding.frameFormat = destination.frameFormat;
    return true;
}

void AudioConverter::applyGain(void* buffer, int32 frames)
{
    const AudioSampleCoding& d = destination;
    const int32 bytes = d.bytesPerSample();
    const bool unsignedSamples = d.sampleFormat == 0;
    const bool floatSamples = d.isFloat();
    // Runs on the finished buffer in the destination's layout and only for the pipeline;
    // convertDirect hands the gain to its routines instead.
    for (int32 c = 0; c < d.channels; ++c)
    {
        const ChannelView view = channelView(buffer, d.frameFormat, c, d.channels, frames, bytes);
        for (int32 i = 0; i < frames; ++i)
        {
            uint8* p = view.base + i * view.stride;
            // Integers are scaled in double and clamped by storeSample: 20000 at 16 bits with gain
            // 2 is held at 32767. Unsigned 192 with gain 0.5 is 64 above zero, so it becomes 32
            // above, 160.
            double x = loadSample(p, d.sampleSize, unsignedSamples, floatSamples);
            // Unsigned 8-bit samples scale around their zero value.
            if (unsignedSamples && d.sampleSize == 8)
                x = std::trunc((x - 128.0) * gain) + 128.0;
            else
                x *= gain;
            storeSample(p, x, d.sampleSize, unsignedSamples, floatSamples);
        }
    }
}
