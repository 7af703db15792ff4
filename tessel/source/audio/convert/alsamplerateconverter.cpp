/*
 * Resamples one stream of interleaved frames, block after block, by linear interpolation or by a
 * windowed-sinc filter. The ratio, the filter table and the per-channel histories are settled
 * first; each process call then checks them and hands its block to processLinear or processSinc
 * for the sample type. Both carry a fractional read position and past samples into the next call,
 * so blocks must arrive in stream order, and a change of channels or quality starts the stream
 * anew. A ratio of 0 marks a converter that answers 0 frames.
 */
#include "audio/convert/alsamplerateconverter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace
{

// The modified Bessel function of the first kind, order 0, summed until a
// term falls below 1e-21 of the sum.
double besselI0(double y)
{
    // Each term is the one before times (y / 2 / k) squared, so no factorial is formed. For y = 2
    // the terms run 1, 1, 0.25, 0.0278 and the sum nears 2.2796.
    double sum = 1.0, term = 1.0;
    const double half = y / 2.0;
    for (int k = 1; k < 1000; ++k)
    {
        const double factor = half / k;
        term *= factor * factor;
        sum += term;
        if (term < 1e-21 * sum) break;
    }
    return sum;
}

template <class T>
double toDouble(T value)
{
    return static_cast<double>(value);
}

template <class T>
T fromLinear(double value);

template <>
float fromLinear<float>(double value)
{
    return static_cast<float>(value);
}

// Integer samples are truncated toward zero.
template <>
int16 fromLinear<int16>(double value)
{
    return static_cast<int16>(std::clamp(std::trunc(value), -32768.0, 32767.0));
}

template <>
uint8 fromLinear<uint8>(double value)
{
    return static_cast<uint8>(std::clamp(std::trunc(value), 0.0, 255.0));
}

template <class T>
T fromSinc(float sum);

template <>
float fromSinc<float>(float sum)
{
    return sum;
}

template <>
int16 fromSinc<int16>(float sum)
{
    return ALSampleRateConverter::toInt16(sum);
}

// The filter between its steps, linearly interpolated. Inlined even in an
// unoptimised build: the converter calls it for each tap of each sample.
[[gnu::always_inline]] inline float filterAt(const float* taps, const float* deltas, float position)
{
    // The position counts table steps and is never negative, so the cast rounds down. It can reach
    // the last entry, which is why both arrays hold one entry more than zeroCrossings *
    // kStepsPerSample.
    const auto index = static_cast<int32>(position);
    const float fraction = position - static_cast<float>(index);
    return taps[index] + fraction * deltas[index];
}

} // namespace

ALSampleRateConverter::ALSampleRateConverter(int32 channels, double sourceRate, double destinationRate,
                                             int32 quality)
    : sourceRate(sourceRate), destinationRate(destinationRate)
{
    // quality is still 0 here, so updateRatio builds no filter; setQuality does that last, once
    // the ratio and the channel count that it needs are known.
    updateRatio();
    setChannels(channels);
    setQuality(quality > 0 ? 3 : quality);
}

int16 ALSampleRateConverter::toInt16(float sum)
{
    if (sum > 32767.0f) return 32767;
    if (sum < -32768.0f) return -32768;
    return static_cast<int16>(sum > 0.0f ? sum + 0.5f : sum - 0.5f);
}

void ALSampleRateConverter::updateRatio()
{
    if (sourceRate == 0.0 || destinationRate == 0.0)
    {
        ratio = 0.0;
        return;
    }
    ratio = sourceRate / destinationRate;
    // Written as a negated range so that a NaN ratio, which fails every comparison, also ends up
    // as 0.
    if (!(ratio >= 0.01 && ratio <= 100.0)) ratio = 0.0;
    if (ratio != 0.0 && quality >= 1 && ratio != filterRatio)
    {
        // The increment is the input distance between two output frames in table steps: 48000 to
        // 24000 gives ratio 2, 1024 steps and a cutoff of 0.25 cycles per input sample, half the
        // destination rate.
        sincIncrement = kStepsPerSample * ratio;
        buildFilter(ratio > 1.0 ? 0.5 / ratio : 0.5);
    }
}

void ALSampleRateConverter::setChannels(int32 count)
{
    if (count != channels)
    {
        channels = count;
        lastSamples.assign(count > 0 ? count : 0, 0.0f);
        if (quality >= 1) allocateHistories(false);
        // A converter that had no channels was made inactive by its reset.
        if (ratio == 0.0 && count > 0) updateRatio();
    }
    reset();
}

void ALSampleRateConverter::setQuality(int32 value)
{
    quality = value;
    if (quality >= 1)
    {
        zeroCrossings = static_cast<int32>(std::floor(std::ldexp(16.0, quality - 1)));
        allocateHistories(false);
        sincIncrement = kStepsPerSample * ratio;
        // Clearing this makes the next updateRatio build the filter even if the ratio is unusable
        // now; zeroCrossings may have changed, and a table kept for the same ratio would then have
        // the wrong length.
        filterRatio = 0.0;
        if (ratio != 0.0) buildFilter(ratio > 1.0 ? 0.5 / ratio : 0.5);
    }
    else
        zeroCrossings = 16;
    reset();
}

void ALSampleRateConverter::reset()
{
    // With no channels there is nothing to convert, and the zero ratio makes the process calls
    // answer 0 until setChannels brings channels and computes it again.
    if (lastSamples.empty())
        ratio = 0.0;
    else
        std::fill(lastSamples.begin(), lastSamples.end(), 0.0f);
    carry = false;
    linearPosition = 1.0;
    linearFresh = true;
    inputTotal = 0;
    outputTotal = 0;
    if (quality >= 1)
    {
        sincPosition = 0.0;
        firstCall = true;
        historyLength = 0;
        historyCursor = 0;
    }
}

void ALSampleRateConverter::buildFilter(double cutoff)
{
    const int32 n = zeroCrossings * kStepsPerSample;
    std::vector<double> table(static_cast<std::size_t>(n) + 1);
    table[0] = 1.0;
    const double step = 2.0 * std::numbers::pi * cutoff / kStepsPerSample;
    for (int32 i = 1; i <= n; ++i)
    {
        const double x = i * step;
        table[i] = std::sin(x) / x;
    }
    const double i0Beta = besselI0(kaiserBeta);
    for (int32 i = 1; i <= n; ++i)
    {
        const double relative = static_cast<double>(i) / n;
        table[i] *= besselI0(kaiserBeta * std::sqrt(1.0 - relative * relative)) / i0Beta;
    }
    // Scales the taps that meet whole input samples to a sum of 1, so that a constant input keeps
    // its level: the centre counts once, the others on both sides.
    double sum = table[0];
    for (int32 i = kStepsPerSample; i <= n; i += kStepsPerSample)
        sum += 2.0 * table[i];
    filter.resize(table.size());
    filterDeltas.resize(table.size());
    for (int32 i = 0; i <= n; ++i)
        filter[i] = static_cast<float>(table[i] / sum);
    for (int32 i = 0; i < n; ++i)
        filterDeltas[i] = filter[i + 1] - filter[i];
    filterDeltas[n] = -filter[n];
    tapWeights.assign(2 * static_cast<std::size_t>(zeroCrossings), 0.0f);
    filterRatio = ratio;
}

void ALSampleRateConverter::allocateHistories(bool keepCarried)
{
    // Room for the carried samples, a whole block and the copies a final
    // call appends.
    const std::size_t size = static_cast<std::size_t>(historyCapacity) + 3 * zeroCrossings + 1;
    histories.resize(channels > 0 ? channels : 0);
    for (std::vector<float>& history : histories)
    {
        if (keepCarried)
            history.resize(size, 0.0f);
        else
            history.assign(size, 0.0f);
    }
    if (!keepCarried)
    {
        historyLength = 0;
        historyCursor = 0;
        firstCall = true;
    }
}

template <class T>
int32 ALSampleRateConverter::processLinear(const T* in, T* out, int32 frames)
{
    if (frames <= 0 || !in || !out) return 0;
    // Positions are in frames relative to this block, and -1 stands for the last frame of the
    // block before. A new stream starts at frame 0 when the rate rises and at frame 1 otherwise.
    double position = linearFresh ? (ratio >= 1.0 ? 1.0 : 0.0) : linearPosition;
    linearFresh = false;
    int32 produced = 0;
    for (;;)
    {
        const auto index = static_cast<int64>(std::floor(position));
        // The right neighbour must lie in this block. Four frames at ratio 0.5 give positions 0 to
        // 2.5, six outputs; position 3 has no right neighbour yet and is carried over as -1, where
        // lastSamples supplies the left one.
        if (index + 1 > frames - 1) break;
        const double fraction = position - static_cast<double>(index);
        for (int32 c = 0; c < channels; ++c)
        {
            const double a = index < 0 ? lastSamples[c] : toDouble(in[index * channels + c]);
            const double b = toDouble(in[(index + 1) * channels + c]);
            out[static_cast<int64>(produced) * channels + c] =
                fromLinear<T>((1.0 - fraction) * a + fraction * b);
        }
        ++produced;
        position += ratio;
    }
    linearPosition = position - frames;
    carry = linearPosition < 0.0;
    for (int32 c = 0; c < channels; ++c)
        lastSamples[c] = static_cast<float>(toDouble(in[static_cast<int64>(frames - 1) * channels + c]));
    return produced;
}

template <class T>
int32 ALSampleRateConverter::processSinc(const T* in, T* out, int32 frames, bool last)
{
    if (frames < 0 || (frames > 0 && !in) || !out) return 0;
    if (frames == 0 && !last) return 0;
    const int32 z = zeroCrossings;
    if (frames > historyCapacity)
    {
        // Grown with the carried samples kept, so the stream stays continuous.
        historyCapacity = frames + 1024;
        allocateHistories(true);
    }
    if (firstCall)
    {
        // Fills the z places before the stream with its first sample, so the filter's left half
        // does not see a step from silence. The cursor then stands on the first input sample.
        for (int32 c = 0; c < channels; ++c)
        {
            const float first = frames > 0 ? static_cast<float>(in[c]) : 0.0f;
            std::fill(histories[c].begin(), histories[c].begin() + z, first);
        }
        historyLength = z;
        historyCursor = z;
        sincPosition = 0.0;
        firstCall = false;
    }
    for (int32 c = 0; c < channels; ++c)
    {
        float* history = histories[c].data() + historyLength;
        for (int32 i = 0; i < frames; ++i)
            history[i] = static_cast<float>(in[static_cast<int64>(i) * channels + c]);
    }
    historyLength += frames;
    if (last)
    {
        for (int32 c = 0; c < channels; ++c)
        {
            const float end = historyLength > 0 ? histories[c][historyLength - 1] : 0.0f;
            std::fill(histories[c].begin() + historyLength, histories[c].begin() + historyLength + z, end);
        }
        historyLength += z;
    }
    inputTotal += frames;
    // With `last`, production stops at the stream's true length: the copies
    // appended above only serve as look-ahead.
    const int64 expected =
        last ? static_cast<int64>(destinationRate / sourceRate * static_cast<double>(inputTotal)) : INT64_MAX;

    // Turns whole sample distances of the position into cursor moves. If the history runs out
    // first, the rest stays in sincPosition and the next call's advance() takes it up; inside the
    // loop below the position is therefore under kStepsPerSample.
    auto advance = [this, z]()
    {
        while (sincPosition >= kStepsPerSample && historyCursor + z < historyLength)
        {
            sincPosition -= kStepsPerSample;
            ++historyCursor;
        }
    };
    advance();
    int32 produced = 0;
    const float* taps = filter.data();
    const float* deltas = filterDeltas.data();
    if (tapWeights.size() < 2 * static_cast<std::size_t>(z))
        tapWeights.assign(2 * static_cast<std::size_t>(z), 0.0f);
    float* behind = tapWeights.data();
    float* ahead = behind + z - 1; // ahead[k] for k = 1 .. z
    // An output needs z samples past the cursor, so with z = 64 a first block of 64 frames or
    // fewer yields nothing without `last`.
    while (historyCursor + z < historyLength && outputTotal + produced < expected)
    {
        // The weights depend on the position alone: once a frame, not once a channel.
        const auto position = static_cast<float>(sincPosition);
        for (int32 k = 0; k < z; ++k)
            behind[k] = filterAt(taps, deltas, position + static_cast<float>(kStepsPerSample * k));
        for (int32 k = 1; k <= z; ++k)
            ahead[k] = filterAt(taps, deltas,
                                static_cast<float>(kStepsPerSample) - position +
                                    static_cast<float>(kStepsPerSample * (k - 1)));
        for (int32 c = 0; c < channels; ++c)
        {
            const float* x = histories[c].data() + historyCursor;
            float sum = 0.0f;
            for (int32 k = 0; k < z; ++k)
                sum += behind[k] * x[-k];
            for (int32 k = 1; k <= z; ++k)
                sum += ahead[k] * x[k];
            out[static_cast<int64>(produced) * channels + c] = fromSinc<T>(sum);
        }
        ++produced;
        sincPosition += sincIncrement;
        advance();
    }
    // The samples around the cursor start the next call's history.
    const int32 keepFrom = historyCursor - z;
    // z samples stay behind the cursor and, when the input ran out, at most z from it on;
    // allocateHistories counts on that bound of 2 * z carried samples.
    if (keepFrom > 0)
    {
        for (std::vector<float>& history : histories)
            std::copy(history.begin() + keepFrom, history.begin() + historyLength, history.begin());
        historyLength -= keepFrom;
        historyCursor = z;
    }
    outputTotal += produced;
    return produced;
}

int32 ALSampleRateConverter::processFloat(const float* in, float* out, int32 frames, int32 count, bool last)
{
    // The channel count must match the one set, because it is the stride through the interleaved
    // data and the number of histories. In the linear mode `last` has no effect.
    if (ratio == 0.0 || channels < 1 || count != channels) return 0;
    if (quality >= 1) return processSinc(in, out, frames, last);
    return processLinear(in, out, frames);
}

int32 ALSampleRateConverter::processInt16(const int16* in, int16* out, int32 frames, int32 count, bool last)
{
    if (ratio == 0.0 || channels < 1 || count != channels) return 0;
    if (quality >= 1) return processSinc(in, out, frames, last);
    // processLinear itself takes any count, but this entry refuses more than two, so callers go
    // through processFloat for them.
    if (channels > 2) return 0;
    return processLinear(in, out, frames);
}

int32 ALSampleRateConverter::processUInt8(const uint8* in, uint8* out, int32 frames, int32 count)
{
    if (ratio == 0.0 || count != channels || channels < 1 || channels > 2) return 0;
    return processLinear(in, out, frames);
}

int64 ALSampleRateConverter::maxOutputFrames(int64 frames, double sourceRate, double destinationRate,
                                             int32 quality)
{
    if (sourceRate == 0.0) return 0;
    const double scale = destinationRate / sourceRate;
    if (quality == 0) return static_cast<int64>(static_cast<double>(frames + 10) * scale);
    // A call may release the 64 frames held back before it, so they count as input: 1024 frames
    // from 44100 to 48000 give 1088 * 1.0884 + 20, so 1204.
    const int64 margin = quality > 0 ? 64 : static_cast<int64>(std::floor(std::ldexp(16.0, quality - 1)));
    return static_cast<int64>(static_cast<double>(frames + margin) * scale + 20.0);
}

int64 ALSampleRateConverter::scaleFrames(int64 frames, double a, double b)
{
    if (b == 0.0) return 0;
    return static_cast<int64>(a / b * static_cast<double>(frames));
}
