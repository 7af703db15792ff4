#include "audio/dsp/pitch/cresample.h"

#include "audio/dsp/pitch/pitchresult.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

using namespace PitchResult;

namespace
{

// The modified Bessel function of order 0, term by term until a term falls
// below 1e-21 of the sum.
float besselI0(float z)
{
    float sum = 1.0f, term = 1.0f;
    const float half = z / 2.0f;
    for (int k = 1; k < 1000; ++k)
    {
        const float ratio = half / static_cast<float>(k);
        term *= ratio * ratio;
        sum += term;
        if (static_cast<double>(term) < 1e-21 * static_cast<double>(sum)) break;
    }
    return sum;
}

} // namespace

CResampleBase::CResampleBase(int32_t quality, int32_t largest, int32_t channels)
    : tableLength(quality * 256), halfTaps(quality + 1),
      cutoff(0.9f + static_cast<float>(quality) * 0.00078125f), historyFrames(2 * (quality + 1)),
      readPos(2 * (quality + 1)), procPos(2 * (quality + 1)), time(2 * (quality + 1)),
      builtChannels(channels), largestBlock(largest), reserveFrames((quality + 1) * 1000 + 1)
{
    // The reserve in front, the starting history and a block, and room behind
    // for a history that grew into the reserve.
    bufferSamples =
        static_cast<int64_t>(channels) * (2 * static_cast<int64_t>(reserveFrames) + 2 * halfTaps + largest);
}

int32_t CResampleBase::getInputCount(int32_t n, float inputRate, float outputRate) const
{
    const double r = static_cast<double>(inputRate) / outputRate;
    if (!firstCall) return static_cast<int32_t>(std::ceil(r * n - pending));
    const double x = std::max(static_cast<double>(historyFrames), std::max(r, 1.0) * halfTaps + 1.0);
    return static_cast<int32_t>(std::ceil(x + n * r));
}

int32_t CResampleBase::CreateInstance(CResampleBase*& resampler, int32_t variant, int32_t quality,
                                      int32_t largest, int32_t channels, int32_t)
{
    resampler = nullptr;
    if (quality < 1 || quality > 120) return kInvalidArgumentError;
    if (largest < 1 || channels < 1) return kInvalidArgumentError;
    if (variant == 0)
    {
        auto* made = new (std::nothrow) CResampleFloat(quality, largest, channels);
        if (!made || !made->isValid())
        {
            delete made;
            return kMemError;
        }
        resampler = made;
        return kNoError;
    }
    if (variant == 1)
    {
        auto* made = new (std::nothrow) CResampleInt(quality, largest, channels);
        if (!made || !made->isValid())
        {
            delete made;
            return kMemError;
        }
        resampler = made;
        return kNoError;
    }
    return kMemError;
}

int32_t CResampleBase::DestroyInstance(CResampleBase* resampler)
{
    if (!resampler) return kInvalidArgumentError;
    delete resampler;
    return kNoError;
}

template <typename Sample>
CResampleCommon<Sample>::CResampleCommon(int32_t quality, int32_t largest, int32_t channels)
    : CResampleBase(quality, largest, channels)
{
    table = static_cast<Sample*>(std::calloc(tableLength, sizeof(Sample)));
    deltas = static_cast<Sample*>(std::calloc(tableLength, sizeof(Sample)));
    buffer = static_cast<Sample*>(std::calloc(bufferSamples, sizeof(Sample)));
    if (isValid())
    {
        buildFilterTable(tableLength);
        reset();
    }
}

template <typename Sample>
CResampleCommon<Sample>::~CResampleCommon()
{
    std::free(table);
    std::free(deltas);
    std::free(buffer);
}

template <typename Sample>
int32_t CResampleCommon<Sample>::buildFilterTable(int32_t length)
{
    if (length < 2 || length > tableLength) return kInvalidArgumentError;
    const float pi = 3.14159265358979f;
    const float i0Beta = besselI0(beta);
    auto value = [&](int32_t i)
    {
        if (i == 0) return cutoff;
        const float x = static_cast<float>(i) / static_cast<float>(valuesPerCrossing);
        const float sinc = std::sin(pi * x * cutoff) / (pi * x);
        const float ratio = static_cast<float>(i) / static_cast<float>(length - 1);
        const float kaiser = besselI0(beta * std::sqrt(std::max(0.0f, 1.0f - ratio * ratio))) / i0Beta;
        return sinc * kaiser;
    };
    for (int32_t i = 0; i < length; ++i)
    {
        const float v = value(i);
        if constexpr (std::is_same_v<Sample, float>)
            table[i] = v;
        else
            table[i] = static_cast<int16_t>(i == 0 ? static_cast<int32_t>(32767.0f * cutoff)
                                                   : static_cast<int32_t>(std::floor(v * 32767.0f + 0.5f)));
    }
    for (int32_t i = 0; i + 1 < length; ++i)
        deltas[i] = static_cast<Sample>(table[i + 1] - table[i]);
    deltas[length - 1] = 0;
    tableLength = length;
    return kNoError;
}

template <typename Sample>
void CResampleCommon<Sample>::reset()
{
    std::memset(buffer, 0, sizeof(Sample) * bufferSamples);
    bufferStart = static_cast<int64_t>(reserveFrames) * builtChannels;
    historyFrames = readPos = procPos = 2 * halfTaps;
    time = 2 * halfTaps;
    pending = 0;
    firstCall = 1;
}

template <typename Sample>
int32_t CResampleCommon<Sample>::process(const void* input, void* output, float inputRate, float outputRate,
                                         int32_t channels, int32_t frames)
{
    if (channels < 1 || channels > builtChannels || !(inputRate > 0.0f) || !(outputRate > 0.0f) ||
        !std::isfinite(inputRate) || !std::isfinite(outputRate) || frames < 0 || (frames > 0 && !input))
        return 0;
    const float factor = (1.0f / inputRate) * outputRate;
    float needed;
    if constexpr (std::is_same_v<Sample, float>)
        needed = std::trunc(static_cast<float>(halfTaps) * std::max(1.0f, 1.0f / factor) + 1.0f);
    else
        needed = static_cast<float>(std::trunc(halfTaps * std::max(1.0, 1.0 / factor) + 1.0));
    // A history beyond the reserve would read outside the buffer.
    if (!(needed <= static_cast<float>(reserveFrames))) return 0;
    const int32_t history = static_cast<int32_t>(needed);
    if (history > historyFrames)
    {
        const int32_t d = history - historyFrames;
        historyFrames = history;
        readPos += d;
        procPos += d;
        time += d;
        bufferStart -= static_cast<int64_t>(d) * channels;
    }
    const auto* in = static_cast<const Sample*>(input);
    auto* out = static_cast<Sample*>(output);
    int32_t written = 0;
    do
    {
        const int64_t room = (bufferSamples - bufferStart) / channels - readPos;
        const int32_t chunk = static_cast<int32_t>(std::min<int64_t>({frames, largestBlock, room}));
        const int32_t made = processChunk(in, out ? out + static_cast<int64_t>(written) * channels : nullptr,
                                          factor, channels, chunk);
        written += made;
        in += static_cast<int64_t>(chunk) * channels;
        frames -= chunk;
    } while (frames > 0);
    return written;
}

// The frames to process are those with a full right wing behind them: all
// but historyFrames - 1 of the frames after the next output's centre. Counting
// from the next output's own position (not from the call's frame count) keeps
// that lookahead whatever the ratio, so that the stream never runs ahead of
// its input.
template <typename Sample>
int32_t CResampleCommon<Sample>::processChunk(const Sample* input, Sample* output, float factor,
                                              int32_t channels, int32_t frames)
{
    Sample* base = buffer + bufferStart;
    if (frames > 0)
    {
        std::memcpy(base + static_cast<int64_t>(readPos) * channels, input,
                    sizeof(Sample) * frames * channels);
        readPos += frames;
    }
    firstCall = 0;
    const int32_t nx = readPos - procPos - (historyFrames - 1);
    const float scale = factor >= 1.0f ? 0.99f : 0.99f * factor;
    int32_t made = 0;
    if (nx > 0)
    {
        for (int32_t c = 0; c < channels; ++c)
            made = filterChannel(base + c, output ? output + c : nullptr, time, nx, factor, scale, channels);
        time += made / static_cast<double>(factor);
    }
    // Keep historyFrames before the next output's centre.
    const int32_t next = std::max(procPos, static_cast<int32_t>(std::floor(time)));
    const int32_t from = next - historyFrames;
    if (from > 0)
    {
        std::memmove(base, base + static_cast<int64_t>(from) * channels,
                     sizeof(Sample) * (readPos - from) * channels);
        readPos -= from;
        time -= from;
    }
    procPos = next - std::max(from, 0);
    pending = readPos - procPos - (historyFrames - 1);
    return made;
}

template <typename Sample>
int32_t CResampleCommon<Sample>::filterChannel(const Sample* x, Sample* y, double t, int32_t nx, float factor,
                                               float scale, int32_t channels)
{
    const double step = 1.0 / static_cast<double>(factor);
    const double offset = t - procPos; // of the next output from the first frame to process
    filterStep = static_cast<int32_t>(std::min(256.0f, factor * 256.0f) * 128.0f + 0.5f);
    int64_t outputs;
    if (factor < 1.0f)
    {
        outputs = 0;
        while (std::floor((offset + outputs * step) * 100.0 + 0.5) < static_cast<double>(nx) * 100.0)
            ++outputs;
    }
    else
        outputs = std::max<int64_t>(
            0, static_cast<int64_t>(
                   std::ceil(std::floor(static_cast<double>(factor) * (nx - offset) * 100.0 + 0.5) / 100.0)));
    const int64_t leftEnd = static_cast<int64_t>(tableLength) * 128;
    const int64_t rightEnd = static_cast<int64_t>(tableLength - 1) * 128;
    const int32_t scaleFixed = static_cast<int32_t>(32768.0f * scale);
    for (int64_t k = 0; k < outputs; ++k)
    {
        const int64_t p = static_cast<int64_t>(t * 32768.0);
        const int64_t centre = p >> 15;
        const int64_t frac = p & 32767;
        const int64_t back = (-p) & 32767;
        int64_t h = (filterStep * frac) >> 15;
        int64_t hr = ((filterStep * back) >> 15) + (back == 0 ? filterStep : 0);
        if constexpr (std::is_same_v<Sample, float>)
        {
            float left = 0.0f, right = 0.0f;
            for (int64_t j = 0; h < leftEnd; ++j, h += filterStep)
            {
                const int64_t i = h >> 7;
                left += (table[i] + deltas[i] * static_cast<float>(h & 127) / 128.0f) *
                        x[(centre - j) * channels];
            }
            for (int64_t j = 0; hr < rightEnd; ++j, hr += filterStep)
            {
                const int64_t i = hr >> 7;
                right += (table[i] + deltas[i] * static_cast<float>(hr & 127) / 128.0f) *
                         x[(centre + 1 + j) * channels];
            }
            if (y) y[k * channels] = (left + right) * scale;
        }
        else
        {
            int64_t left = 0, right = 0;
            for (int64_t j = 0; h < leftEnd; ++j, h += filterStep)
            {
                const int64_t i = h >> 7;
                left += ((table[i] + ((deltas[i] * (h & 127)) >> 7)) *
                         static_cast<int64_t>(x[(centre - j) * channels])) >>
                        8;
            }
            for (int64_t j = 0; hr < rightEnd; ++j, hr += filterStep)
            {
                const int64_t i = hr >> 7;
                right += ((table[i] + ((deltas[i] * (hr & 127)) >> 7)) *
                          static_cast<int64_t>(x[(centre + 1 + j) * channels])) >>
                         8;
            }
            const int64_t v = (((left + right) >> 7) * scaleFixed) >> 15;
            if (y) y[k * channels] = static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
        }
        t += step;
    }
    return static_cast<int32_t>(outputs);
}

template class CResampleCommon<float>;
template class CResampleCommon<int16_t>;
