/*
 * Checks the pitch detector's filters through their output: the two first-order filters on short
 * signals with known answers, and CEQ on sines. A CEQ is created for a rate, a channel count and a
 * type, then given its parameters, then run; some settings make it bypass itself, which must
 * return the input unchanged. Its interleaved and per-channel entry points share the filter state,
 * so they can be compared only with a reset between them.
 */
#include "audio/dsp/pitch/ceq.h"
#include "audio/dsp/pitch/pitchresult.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

std::vector<float> eqTestSine(double frequency, double rate, int n)
{
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * i / rate));
    return x;
}

// Skips the samples before `from`, where the filter is still settling; returns 0 if none are left.
float eqTestPeak(const std::vector<float>& x, int from)
{
    float peak = 0.0f;
    for (int i = from; i < static_cast<int>(x.size()); ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

} // namespace

TEST(PitchFilters, FirstOrderFilters)
{
    CSimpleFIRFilter* fir = nullptr;
    ASSERT_EQ(PitchResult::kNoError, CSimpleFIRFilter::CreateInstance(fir, -0.5f));
    std::vector<float> constant(16, 0.8f), alternating(16);
    for (int i = 0; i < 16; ++i)
        alternating[i] = i % 2 ? -1.0f : 1.0f;
    // The numbers fit y[i] = 0.5 x[i] - 0.5 x[i - 1]: a constant 0.8 gives 0.4 at the first
    // sample, with nothing before it, and 0 afterwards. Input and output are one buffer, so the
    // filter must hold on to x[i - 1] before overwriting it.
    fir->process(constant.data(), constant.data(), 16);
    EXPECT_FLOAT_EQ(0.4f, constant[0]);
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(0.0f, constant[i]) << i;
    // Alternating signs add up, 0.5 * 1 + 0.5 * 1 = 1. The check starts at index 1 because the
    // first output depends on the sample before the block.
    fir->process(alternating.data(), alternating.data(), 16);
    for (int i = 1; i < 16; ++i)
        EXPECT_FLOAT_EQ(1.0f, std::fabs(alternating[i])) << i;
    CSimpleFIRFilter::DestroyInstance(fir);
    CSimpleFIRFilter::DestroyInstance(nullptr);

    CSimpleIIRFilter* iir = nullptr;
    ASSERT_EQ(PitchResult::kNoError, CSimpleIIRFilter::CreateInstance(iir, -0.9f));
    std::vector<float> ones(200, 1.0f);
    // Follows y[i] = 0.1 x[i] + 0.9 y[i - 1]: 0.1, then 0.1 + 0.09 = 0.19. The distance from 1
    // shrinks by 0.9 a sample and is far below the tolerance after 200.
    iir->process(ones.data(), ones.data(), 200);
    EXPECT_FLOAT_EQ(0.1f, ones[0]);
    EXPECT_NEAR(0.19f, ones[1], 1e-6f);
    EXPECT_NEAR(1.0f, ones[199], 1e-6f);
    CSimpleIIRFilter::DestroyInstance(iir);
}

// Each band on a sine: unchanged (bypassed) or the expected gain after the
// transient.
TEST(PitchFilters, BandsPassOrFilterAsDesigned)
{
    // The tone is the sine's frequency, while frequency and gain set the band. A peak band
    // measured at its own centre shows its full gain: -6 dB is 10^(-6/20) = 0.501 and 6 dB is
    // 1.995.
    struct Case
    {
        int32_t type;
        int32_t rate;
        float frequency, gain;
        double tone;
        bool passesUnchanged;
        double expectedGain;
    } cases[] = {
        {CEQ::kHighPass, 11025, 45.0f, 0.0f, 30.0, true, 1.0},
        {CEQ::kHighPass, 44100, 45.0f, 0.0f, 30.0, true, 1.0},
        {CEQ::kHighPass, 11025, 2000.0f, 0.0f, 200.0, false,
         0.00792}, // (tan(pi 200 / fs) / tan(pi 2000 / fs))^2
        {CEQ::kLowPass, 11025, 5000.0f, 0.0f, 4900.0, true, 1.0},
        {CEQ::kLowPass, 11025, 4000.0f, 0.0f, 100.0, false, 1.0},
        {CEQ::kPeak, 11025, 1000.0f, -6.0f, 1000.0, false, 0.501},
        {CEQ::kPeak, 11025, 1000.0f, 6.0f, 1000.0, false, 1.995},
    };
    for (const Case& c : cases)
    {
        CEQ* eq = nullptr;
        ASSERT_EQ(PitchResult::kNoError, CEQ::CreateInstance(eq, c.rate, 1, c.type));
        eq->setParameters(c.frequency, c.gain, 1.0f);
        // 8192 samples leave 4096 for the transient and as many to measure.
        const std::vector<float> input = eqTestSine(c.tone, c.rate, 8192);
        std::vector<float> output(input.size());
        const float* in[] = {input.data()};
        float* out[] = {output.data()};
        eq->processChannels(in, out, static_cast<int32_t>(input.size()));
        const std::string what = std::to_string(c.type) + " at " + std::to_string(c.frequency);
        EXPECT_EQ(c.passesUnchanged, eq->isBypassed()) << what;
        // A bypassed band must copy exactly, so no tolerance is allowed. Otherwise both peaks come
        // from the same stretch of samples, and the tolerance is 1% of the expected gain, which
        // keeps it meaningful for the small 0.00792.
        if (c.passesUnchanged)
            EXPECT_EQ(input, output) << what;
        else
            EXPECT_NEAR(c.expectedGain, eqTestPeak(output, 4096) / eqTestPeak(input, 4096),
                        0.01 * c.expectedGain)
                << what;
        CEQ::DestroyInstance(eq);
    }
}

TEST(PitchFilters, ParametersInterleavingAndReset)
{
    CEQ* eq = nullptr;
    ASSERT_EQ(PitchResult::kNoError, CEQ::CreateInstance(eq, 11025, 2, CEQ::kLowPass));
    EXPECT_EQ(CEQ::kLowPass, eq->getType());
    float f = -1, g = -1, q = -1;
    eq->getParameters(&f, &g, &q);
    EXPECT_FLOAT_EQ(5512.5f, f); // bypassed low-pass: half the rate
    eq->setParameters(2000.0f, 0.0f, 1.0f);
    // One tone lies above the cutoff of 2000 Hz and one below, so swapped or mixed channels would
    // give clearly different outputs.
    std::vector<float> left = eqTestSine(3000.0, 11025, 512), right = eqTestSine(200.0, 11025, 512);
    std::vector<float> interleaved(1024), out(1024);
    for (int i = 0; i < 512; ++i)
    {
        interleaved[2 * i] = left[i];
        interleaved[2 * i + 1] = right[i];
    }
    // The length counts frames: 512 of them are 1024 floats.
    eq->processInterleaved(interleaved.data(), out.data(), 512);
    // Null is accepted for the values the caller does not want.
    eq->getParameters(&f, nullptr, nullptr);
    EXPECT_NEAR(2000.0f, f, 0.01f);
    // Channel by channel gives the same, from the same state.
    eq->reset();
    std::vector<float> outLeft(512), outRight(512);
    const float* in[] = {left.data(), right.data()};
    float* outs[] = {outLeft.data(), outRight.data()};
    eq->processChannels(in, outs, 512);
    for (int i = 0; i < 512; ++i)
    {
        ASSERT_NEAR(outLeft[i], out[2 * i], 1e-6f);
        ASSERT_NEAR(outRight[i], out[2 * i + 1], 1e-6f);
    }
    CEQ::DestroyInstance(eq);
    // No channels is refused, and the pointer must come back null so that the caller is not left
    // with an unusable one.
    EXPECT_EQ(PitchResult::kMemError, CEQ::CreateInstance(eq, 11025, 0, CEQ::kLowPass));
    EXPECT_EQ(nullptr, eq);

    // A new high-pass reports 0, the counterpart of the new low-pass's half rate: both lie at the
    // end of the spectrum where nothing is cut.
    ASSERT_EQ(PitchResult::kNoError, CEQ::CreateInstance(eq, 11025, 1, CEQ::kHighPass));
    eq->getParameters(&f, nullptr, nullptr);
    EXPECT_EQ(0.0f, f);
    CEQ::DestroyInstance(eq);
}
