/*
 * Filters float audio with two one-coefficient filters and a multi-channel second-order equaliser.
 * The equaliser's setParameters() only records targets and sets dirty; the next process call runs
 * design(), which turns them into coefficients shared by all channels, while each channel keeps
 * its own last two inputs and outputs. That history carries over between blocks and across
 * parameter changes until reset() clears it.
 */
#include "audio/dsp/pitch/ceq.h"

#include "audio/dsp/pitch/pitchresult.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace PitchResult;

// For |a| up to 1 the magnitudes of the two weights add up to 1, so the output cannot exceed the
// input's peak: a = -0.95 gives 0.05 and -0.95.
CSimpleFIRFilter::CSimpleFIRFilter(float a) : coefficient(a), gain(1.0f - std::fabs(a)) {}

int32_t CSimpleFIRFilter::CreateInstance(CSimpleFIRFilter*& filter, float a)
{
    filter = new (std::nothrow) CSimpleFIRFilter(a);
    return filter ? kNoError : kMemError;
}

void CSimpleFIRFilter::process(const float* input, float* output, int32_t n)
{
    float previous = previousInput;
    for (int32_t i = 0; i < n; ++i)
    {
        const float x = input[i];
        output[i] = gain * x + coefficient * previous;
        previous = x;
    }
    previousInput = previous;
}

// The gain offsets the pole's build-up on a constant input: a = -0.9 gives pole 0.9 and gain 0.1,
// and 0.1 / (1 - 0.9) = 1. Stable only for |a| below 1.
CSimpleIIRFilter::CSimpleIIRFilter(float a) : pole(-a), gain(1.0f + a) {}

int32_t CSimpleIIRFilter::CreateInstance(CSimpleIIRFilter*& filter, float a)
{
    filter = new (std::nothrow) CSimpleIIRFilter(a);
    return filter ? kNoError : kMemError;
}

void CSimpleIIRFilter::process(const float* input, float* output, int32_t n)
{
    float previous = previousOutput;
    for (int32_t i = 0; i < n; ++i)
    {
        // The tiny offset keeps a decaying tail out of the denormal floats, which are slow on many
        // processors.
        previous = gain * input[i] + pole * previous + 1e-24f;
        output[i] = previous;
    }
    previousOutput = previous;
}

int32_t CEQ::CreateInstance(CEQ*& eq, int32_t sampleRate, int32_t channels, int32_t type)
{
    eq = nullptr;
    if (channels < 1 || sampleRate < 1) return kMemError;
    // One zeroed block holds four rows of one float per channel. The new object takes it over and
    // frees it through x1; it is freed here only when that object cannot be made.
    auto* state = static_cast<float*>(std::calloc(4 * static_cast<size_t>(channels), sizeof(float)));
    if (!state) return kMemError;
    eq = new (std::nothrow) CEQ(sampleRate, channels, type, state);
    if (!eq)
    {
        std::free(state);
        return kMemError;
    }
    return kNoError;
}

CEQ::CEQ(int32_t rate, int32_t channelCount, int32_t bandType, float* state)
    : channels(channelCount), type(bandType), sampleRate(static_cast<float>(rate)), x1(state),
      x2(state + channelCount), y1(state + 2 * channelCount), y2(state + 3 * channelCount),
      frequency(bandType == kHighPass ? 0.0f : 0.5f), targetFrequency(frequency),
      dirty((bandType >= 0 && bandType <= 4) || bandType == 6 ? 1 : 0)
{
}

CEQ::~CEQ()
{
    std::free(x1);
}

int32_t CEQ::setParameters(float frequencyHz, float gainDb, float quality)
{
    targetFrequency = frequencyHz / sampleRate;
    targetGain = gainDb;
    targetQ = quality;
    dirty = 1;
    return kNoError;
}

int32_t CEQ::getParameters(float* frequencyHz, float* gainDb, float* quality)
{
    // These are the values of the last design(), so new targets do not show until a process call.
    // A bypassed low-pass or high-pass reports its band edge instead.
    float f = frequency * sampleRate;
    if (bypass && type == kLowPass) f = 0.5f * sampleRate;
    if (bypass && type == kHighPass) f = 0.0f;
    if (frequencyHz) *frequencyHz = f;
    if (gainDb) *gainDb = gain;
    if (quality) *quality = q;
    return kNoError;
}

void CEQ::reset()
{
    std::memset(x1, 0, sizeof(float) * 4 * channels);
}

void CEQ::design()
{
    const float fn = targetFrequency;
    const float k = std::tan(3.14159265f * fn);
    const float k2 = k * k;
    const float g = targetGain;
    const float v = std::exp(g * 0.05f * 2.3025851249694824f);
    const float qq = targetQ;
    const float sqrt2 = 1.41421356f;
    switch (type)
    {
    case kLowPass:
    case kHighPass:
    {
        const float d = 1.0f + sqrt2 * k + k2;
        if (type == kLowPass)
        {
            b0 = k2 / d;
            b1 = 2.0f * k2 / d;
            b2 = k2 / d;
        }
        else
        {
            b0 = 1.0f / d;
            b1 = -2.0f / d;
            b2 = 1.0f / d;
        }
        a1 = 2.0f * (k2 - 1.0f) / d;
        a2 = (1.0f - sqrt2 * k + k2) / d;
        // At 48000 Hz this bypasses a low-pass above 21600 Hz and a high-pass below 480 Hz. The
        // constructor's starting frequencies, 0.5 and 0, fall in these ranges, so either type
        // passes the signal until it is given a frequency.
        bypass = type == kLowPass ? (fn > 0.45f) : (fn < 0.01f);
        break;
    }
    case kPeak:
    case kPeakWithoutDirect:
    {
        if (g > 0.0f)
        {
            const float d = 1.0f + k / qq + k2;
            b0 = (1.0f + v * k / qq + k2) / d;
            b1 = 2.0f * (k2 - 1.0f) / d;
            b2 = (1.0f - v * k / qq + k2) / d;
            a1 = b1;
            a2 = (1.0f - k / qq + k2) / d;
        }
        else
        {
            // A cut puts the amplitude into the denominator, which makes it the inverse of the
            // equal boost: for kPeak, -6 dB gives w = 1.995 and a centre gain of 1 / w = 0.501. At
            // 0 dB w is 1, numerator and denominator match and kPeak changes nothing.
            const float w = std::exp(-g * 0.05f * 2.3025851249694824f);
            const float d = 1.0f + w * k / qq + k2;
            b0 = (1.0f + k / qq + k2) / d;
            b1 = 2.0f * (k2 - 1.0f) / d;
            a1 = b1;
            b2 = (1.0f - k / qq + k2) / d;
            a2 = (1.0f - w * k / qq + k2) / d;
        }
        if (type == kPeakWithoutDirect) b0 = 0.0f;
        bypass = 0;
        break;
    }
    default:
        // Shelves and the one-pole band keep their bypass: they pass the
        // signal unchanged, as they always have.
        break;
    }
    frequency = targetFrequency;
    gain = targetGain;
    q = targetQ;
    dirty = 0;
}

void CEQ::processChannels(const float* const* input, float* const* output, int32_t frames)
{
    if (dirty) design();
    for (int32_t c = 0; c < channels; ++c)
    {
        const float* in = input[c];
        float* out = output[c];
        if (bypass)
        {
            if (in != out) std::memmove(out, in, sizeof(float) * frames);
            continue;
        }
        float s1 = x1[c], s2 = x2[c], t1 = y1[c], t2 = y2[c];
        for (int32_t i = 0; i < frames; ++i)
        {
            const float x = in[i];
            const float y = b0 * x + b1 * s1 + b2 * s2 - a1 * t1 - a2 * t2;
            s2 = s1;
            s1 = x;
            t2 = t1;
            t1 = y;
            out[i] = y;
        }
        x1[c] = s1;
        x2[c] = s2;
        y1[c] = t1;
        y2[c] = t2;
    }
}

void CEQ::processInterleaved(const float* input, float* output, int32_t frames)
{
    if (dirty) design();
    if (bypass)
    {
        if (input != output) std::memmove(output, input, sizeof(float) * frames * channels);
        return;
    }
    for (int32_t c = 0; c < channels; ++c)
    {
        float s1 = x1[c], s2 = x2[c], t1 = y1[c], t2 = y2[c];
        for (int32_t i = 0; i < frames; ++i)
        {
            // With 2 channels, frame 3 of channel 1 is at index 7. The sample is read before its
            // place is written, so input and output may be the same buffer.
            const float x = input[i * channels + c];
            const float y = b0 * x + b1 * s1 + b2 * s2 - a1 * t1 - a2 * t2 + 1e-24f;
            s2 = s1;
            s1 = x;
            t2 = t1;
            t1 = y;
            output[i * channels + c] = y;
        }
        x1[c] = s1;
        x2[c] = s2;
        y1[c] = t1;
        y2[c] = t2;
    }
}
