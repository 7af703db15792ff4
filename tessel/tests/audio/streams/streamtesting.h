#pragma once
// Float sources with known samples, and reading a stream back as floats.

#include "audio/streams/audioaccessor.h"

#include "../audiotesting.h"

#include <vector>

namespace StreamTesting
{

// Frame k of channel c holds (k + 1) * (c + 1), channel 1 negated.
inline AudioTesting::MemoryStream* floatRamp(int64 frames, int32 channels = 1, float scale = 1.0f)
{
    AudioTesting::MemoryStream::Coding coding;
    coding.channels = channels;
    coding.sampleSize = 32;
    coding.sampleFormat = AudioCoding::kFloat;
    auto* stream = new AudioTesting::MemoryStream(coding, frames);
    auto* samples = reinterpret_cast<float*>(stream->bytes.data());
    for (int64 k = 0; k < frames; ++k)
        for (int32 c = 0; c < channels; ++c)
            samples[k * channels + c] = scale * static_cast<float>((k + 1) * (c + 1)) * (c == 1 ? -1.0f : 1.0f);
    return stream;
}

inline float rampValue(int64 frame, int32 channel = 0, float scale = 1.0f)
{
    return scale * static_cast<float>((frame + 1) * (channel + 1)) * (channel == 1 ? -1.0f : 1.0f);
}

// `count` interleaved float frames from `from`; fewer when the stream ends.
inline std::vector<float> readFloats(AudioStream* stream, int64 from, int32 count)
{
    auto* accessor = new AudioAccessor(stream, AudioCoding::kRead, 1);
    accessor->setSampleFormat(AudioCoding::kFloat);
    accessor->setSampleSize(32);
    std::vector<float> out;
    if (accessor->isValid() && accessor->setPosition(from) >= 0)
    {
        const int32 channels = accessor->getChannels();
        out.resize(static_cast<size_t>(count) * static_cast<size_t>(channels));
        const int32 got = accessor->readFrames(count, out.data());
        out.resize(static_cast<size_t>(got > 0 ? got : 0) * static_cast<size_t>(channels));
    }
    accessor->releaseRef();
    return out;
}

} // namespace StreamTesting
