/*
 * Checks the sample-rate converter against an independent formula and against sines whose result
 * is known. makeResampler wraps the factory in an owning pointer, and resampleInBlocks drives one
 * instance through a whole signal, which tests the history it keeps from call to call. That
 * history makes the first call return fewer frames, so the expected counts allow for it. Expected
 * levels carry a factor of 0.99, the gain of the converter. Variant 0 works on float samples and
 * variant 1 on 16-bit integers.
 */
#include "audio/dsp/pitch/cresample.h"
#include "audio/dsp/pitch/pitchresult.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{

struct ResampleDeleter
{
    // unique_ptr does not call its deleter for null, so the error that DestroyInstance returns for
    // null cannot arise here.
    void operator()(CResampleBase* r) const { CResampleBase::DestroyInstance(r); }
};
using ResamplePtr = std::unique_ptr<CResampleBase, ResampleDeleter>;

// A failed creation is reported but still returns, with whatever pointer the factory left, so
// callers must pass valid arguments.
ResamplePtr makeResampler(int variant, int quality, int largest, int channels)
{
    CResampleBase* made = nullptr;
    EXPECT_EQ(PitchResult::kNoError,
              CResampleBase::CreateInstance(made, variant, quality, largest, channels, 0));
    return ResamplePtr(made);
}

std::vector<float> resampleSine(double frequency, double rate, int n, double amplitude = 0.5)
{
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / rate));
    return x;
}

std::vector<float> resampleInBlocks(CResampleBase& r, const std::vector<float>& input, int block, float in,
                                    float out, std::vector<int>* counts = nullptr)
{
    std::vector<float> result;
    // Output overwrites the input in this buffer, so it must hold the larger of the two. At 44100
    // to 48000 Hz a block of 4096 yields about 4458 frames, and 8208 fit.
    std::vector<float> buffer(2 * block + 16); // room for upsampling in place
    for (size_t at = 0; at < input.size(); at += block)
    {
        // The last block is passed at its true length without padding, so the output count can be
        // compared with the input size.
        const int n = static_cast<int>(std::min<size_t>(block, input.size() - at));
        std::copy(input.begin() + at, input.begin() + at + n, buffer.begin());
        const int made = r.process(buffer.data(), buffer.data(), in, out, 1, n); // in place
        if (counts) counts->push_back(made);
        result.insert(result.end(), buffer.begin(), buffer.begin() + made);
    }
    return result;
}

// The wing by its formula, in double.
double resampleWing(int i, int length, double cutoff)
{
    // The limit of sin(pi x c) / (pi x) at x = 0 is c and the window is 1 there; computing it
    // would divide zero by zero.
    if (i == 0) return cutoff;
    // The modified Bessel function I0 as a power series, each term made from the one before. For z
    // = 9 the terms shrink once k passes 4.5, so 200 are ample.
    auto i0 = [](double z)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 200; ++k)
        {
            term *= (z / 2 / k) * (z / 2 / k);
            sum += term;
        }
        return sum;
    };
    const double x = i / 256.0;
    // The ratio runs from 0 to exactly 1 at the last entry, so the root below stays real for i up
    // to length - 1.
    const double ratio = static_cast<double>(i) / (length - 1);
    // A sinc under a Kaiser window with parameter 9; dividing by i0(9) makes the window 1 in the
    // middle and 1 / i0(9) at the edge.
    return std::sin(std::numbers::pi * x * cutoff) / (std::numbers::pi * x) *
           i0(9.0 * std::sqrt(1.0 - ratio * ratio)) / i0(9.0);
}

} // namespace

TEST(PitchResample, CreationChecksQualityAndVariant)
{
    struct Case
    {
        int variant, quality, largest, channels;
        int32_t result;
    } cases[] = {
        {0, 0, 512, 1, PitchResult::kInvalidArgumentError},
        {0, 121, 512, 1, PitchResult::kInvalidArgumentError},
        {2, 3, 512, 1, PitchResult::kMemError},
        {-1, 3, 512, 1, PitchResult::kMemError},
        {0, 1, 512, 1, PitchResult::kNoError},
        {1, 120, 512, 2, PitchResult::kNoError},
        {0, 3, 0, 1, PitchResult::kInvalidArgumentError},
        {0, 3, 512, 0, PitchResult::kInvalidArgumentError},
    };
    for (const Case& c : cases)
    {
        // Starting from a non-null value shows that a failed creation sets the pointer to null,
        // not merely that it leaves it alone.
        CResampleBase* made = reinterpret_cast<CResampleBase*>(1);
        EXPECT_EQ(c.result,
                  CResampleBase::CreateInstance(made, c.variant, c.quality, c.largest, c.channels, 0))
            << c.variant << " " << c.quality;
        EXPECT_EQ(c.result == PitchResult::kNoError, made != nullptr);
        CResampleBase::DestroyInstance(made);
    }
    EXPECT_EQ(PitchResult::kInvalidArgumentError, CResampleBase::DestroyInstance(nullptr));
}

TEST(PitchResample, TablesFollowTheFormula)
{
    for (int quality : {1, 3, 30})
    {
        ResamplePtr r = makeResampler(0, quality, 512, 1);
        // Quality 3 gives 768 entries, 4 half taps, 8 history frames and a cutoff of 0.9 + 3 /
        // 1280 = 0.90234375.
        const int length = quality * 256;
        EXPECT_EQ(length, r->getTableLength());
        EXPECT_EQ(quality + 1, r->getHalfTaps());
        const double cutoff = 0.9 + quality / 1280.0;
        EXPECT_FLOAT_EQ(static_cast<float>(cutoff), r->getCutoff());
        EXPECT_EQ(2 * (quality + 1), r->getHistoryFrames());
        auto* table = static_cast<CResampleFloat*>(r.get());
        for (int i = 0; i < length; i += 7)
            ASSERT_NEAR(resampleWing(i, length, cutoff), table->tableValue(i), 2e-6) << quality << " " << i;
        ResamplePtr integer = makeResampler(1, quality, 512, 1);
        auto* fixed = static_cast<CResampleInt*>(integer.get());
        // Entry 0 is truncated while the others are rounded. At quality 1 the product is about
        // 29515.9, so 29515 is expected, not 29516.
        EXPECT_EQ(static_cast<int>(32767 * static_cast<float>(cutoff)), fixed->tableValue(0));
        for (int i = 1; i < length; i += 7)
            ASSERT_NEAR(std::floor(resampleWing(i, length, cutoff) * 32767 + 0.5), fixed->tableValue(i), 1.0)
                << i;
    }
    ResamplePtr r = makeResampler(0, 3, 512, 1);
    EXPECT_FLOAT_EQ(0.90234375f, r->getCutoff());
}

TEST(PitchResample, TrackerFrontEndCountsAndContinuity)
{
    ResamplePtr r = makeResampler(0, 3, 16384, 1);
    // Before any input, 512 output frames need 512 * 4 = 2048 frames plus 17 to fill the history.
    // Once that is filled, the same question gives 2048.
    EXPECT_EQ(2065, r->getInputCount(512, 44100.0f, 11025.0f));
    const std::vector<float> input = resampleSine(440.0, 44100.0, 2048 * 16);
    std::vector<int> counts;
    const std::vector<float> blocks = resampleInBlocks(*r, input, 2048, 44100.0f, 11025.0f, &counts);
    EXPECT_EQ(17, r->getHistoryFrames());
    EXPECT_EQ(2048, r->getInputCount(512, 44100.0f, 11025.0f));
    // The first count is left out because that call also fills the history; later ones may differ
    // from 512 by a rounded frame.
    for (size_t i = 1; i < counts.size(); ++i)
        EXPECT_NEAR(512, counts[i], 1) << i;

    ResamplePtr whole = makeResampler(0, 3, 16384, 1);
    std::vector<float> one(input.size());
    const int made =
        whole->process(input.data(), one.data(), 44100.0f, 11025.0f, 1, static_cast<int>(input.size()));
    ASSERT_EQ(blocks.size(), static_cast<size_t>(made)); // longer than built: split inside
    for (int i = 0; i < made; ++i)
        ASSERT_NEAR(one[i], blocks[i], 1e-6f) << i;

    // The tone comes out at the new rate with the 0.99 headroom, delayed by
    // the history; past the start it is a clean sine.
    double best = 0.0;
    // The delay is not known in advance, so eight are tried, in steps of a quarter output frame,
    // which is one input frame at this 4:1 ratio.
    for (int lag = 0; lag < 8; ++lag)
    {
        double dot = 0.0, norm = 0.0;
        for (int i = 100; i < made - 100; ++i)
        {
            const double ref = 0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * (i - lag * 0.25) / 11025.0);
            dot += ref * blocks[i];
            norm += ref * ref;
        }
        // The projection on the reference equals the gain only when the two are in phase and is
        // smaller otherwise, so the largest one is the gain.
        best = std::max(best, dot / norm);
    }
    EXPECT_NEAR(0.99, best, 0.02);
}

TEST(PitchResample, RefusedCallsWriteNothing)
{
    ResamplePtr r = makeResampler(0, 3, 1024, 1);
    // The value 7 marks the output, so any write to its first frame would show.
    std::vector<float> stereo(2048, 0.25f), out(2048, 7.0f);
    // Two channels exceed the one the instance was built for; the next two calls fail on a zero
    // and a NaN rate.
    EXPECT_EQ(0, r->process(stereo.data(), out.data(), 44100.0f, 11025.0f, 2, 1024));
    EXPECT_EQ(0, r->process(stereo.data(), out.data(), 0.0f, 11025.0f, 1, 1024));
    EXPECT_EQ(0, r->process(stereo.data(), out.data(), 44100.0f, NAN, 1, 1024));
    EXPECT_EQ(7.0f, out[0]);
    EXPECT_EQ(8, r->getHistoryFrames()); // state untouched
    EXPECT_EQ(2065, r->getInputCount(512, 44100.0f, 11025.0f));
}

TEST(PitchResample, UpsamplingAndTheIntegerVariant)
{
    ResamplePtr up = makeResampler(0, 30, 4096, 1);
    const std::vector<float> input = resampleSine(1000.0, 44100.0, 4096 * 4);
    const std::vector<float> out = resampleInBlocks(*up, input, 4096, 44100.0f, 48000.0f);
    // Short by the history the first call holds back (each call may round
    // its count by one frame).
    EXPECT_NEAR(48000.0 / 44100.0 * (input.size() - up->getHistoryFrames()), static_cast<double>(out.size()),
                4.0);
    float peak = 0.0f;
    // The ends are skipped because the filter settles there. At 48 output frames per cycle, the
    // largest sample is within about 0.2 percent of the true peak.
    for (size_t i = 1000; i < out.size() - 1000; ++i)
        peak = std::max(peak, std::fabs(out[i]));
    EXPECT_NEAR(0.5f * 0.99f, peak, 0.01f);

    ResamplePtr fixed = makeResampler(1, 3, 4096, 1);
    std::vector<int16_t> samples(4096), result(4096);
    for (int i = 0; i < 4096; ++i)
        samples[i] = static_cast<int16_t>(16000 * std::sin(2 * std::numbers::pi * 440.0 * i / 44100.0));
    int16_t best = 0;
    for (int round = 0; round < 3; ++round)
    {
        const int made = fixed->process(samples.data(), result.data(), 44100.0f, 11025.0f, 1, 4096);
        // The same block is fed three times, and 4096 frames hold about 40.9 cycles, so the phase
        // jumps at each join. Skipping 50 output frames, or 200 input frames, leaves the jump out
        // of the peak.
        for (int i = 50; i < made; ++i)
            best = std::max<int16_t>(best, static_cast<int16_t>(std::abs(result[i])));
    }
    EXPECT_NEAR(16000 * 0.99, best, 300);
}
// At any ratio the stream keeps its time: the tone comes out at its own
// frequency and the frame count follows the ratio, block after block.
TEST(PitchResample, RatiosKeepTheirTime)
{
    struct Case
    {
        float in, out;
        int quality;
    } cases[] = {{44100, 11025, 3}, {48000, 11025, 3},  {96000, 11025, 3},   {192000, 11025, 3},
                 {22050, 11025, 3}, {44100, 48000, 30}, {48000, 44100, 120}, {11025, 11025, 3}};
    for (const Case& c : cases)
    {
        ResamplePtr r = makeResampler(0, c.quality, 4096, 1);
        const std::vector<float> input = resampleSine(1000.0, c.in, static_cast<int>(c.in) * 3, 0.5);
        const std::vector<float> out = resampleInBlocks(*r, input, 4096, c.in, c.out);
        const double ratio = static_cast<double>(c.out) / c.in;
        // From 44100 to 11025 Hz, 132300 frames should give 33075; with 17 history frames the
        // count may miss by 17 / 4 + 2 = 6.25.
        EXPECT_NEAR(input.size() * ratio, static_cast<double>(out.size()), r->getHistoryFrames() * ratio + 2)
            << c.in << " to " << c.out;
        // The frequency from the first and the last upward zero crossing.
        double first = -1.0, last = -1.0;
        int cycles = 0;
        for (size_t i = static_cast<size_t>(c.out / 10); i < out.size(); ++i)
            if (out[i - 1] < 0.0f && out[i] >= 0.0f)
            {
                // Linear interpolation between the two samples: with -0.1 before and 0.3 after,
                // the crossing lies 0.25 frames past i - 1. The denominator cannot be zero, as the
                // first is negative and the second is not.
                const double t = i - 1 + out[i - 1] / (out[i - 1] - out[i]);
                if (first < 0.0)
                    first = t;
                else
                    ++cycles;
                last = t;
            }
        // Over about 2.9 seconds, 0.01 Hz is a drift of 0.03 cycles, so even a small error in the
        // step between blocks would add up and fail.
        EXPECT_NEAR(1000.0, cycles * c.out / (last - first), 0.01) << c.in << " to " << c.out;
    }
}
