/*
 * Checks the splitter's plain, thru and thru-with-peak routines against a reference loop and
 * against small cases worked by hand. The random test draws a call, runs it through both on
 * separate copies of one arena, and compares samples, gains and peak by their bits. Source,
 * outputs and thru are offsets into that arena, so a wrong order of reads and writes on
 * overlapping buffers shows as a difference. The other tests fix the ramp rules: a step is added
 * before its sample, and the ramp ends at the ramp length or the block's end, whichever comes
 * first.
 */
#include "audio/dsp/optchannelsplitter.h"
#include "dsp/splitterreference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{

OptChannelSplitter& splitter()
{
    return OptChannelSplitter::instance();
}

// Outputs of a split, kept together with their pointer table.
struct SplitOutputs
{
    // The fill of -9 marks samples nobody wrote; tests look for it where the splitter must leave
    // memory alone.
    explicit SplitOutputs(int32 count, int32 n)
        : buffers(static_cast<std::size_t>(count), std::vector<float>(static_cast<std::size_t>(n), -9.0f))
    {
        // The table is taken once all buffers exist at their final size. Resizing a buffer later,
        // or copying the struct, would leave these pointers aimed at other storage.
        for (auto& b : buffers)
            pointers.push_back(b.data());
    }
    std::vector<std::vector<float>> buffers;
    std::vector<float*> pointers;
};

using SplitterReference::referenceSplit;

// randomCase casts a number from 0 to 2 to this type, so the values must run on from 0. A fourth
// routine needs a wider draw there and its own case in the switch that calls the splitter.
enum class Routine
{
    plain,
    thru,
    thruPeak
};

// One random call. Every buffer lives in one arena, so that the same call can
// run on two copies of it and any aliasing (an output that is the source, two
// outputs that are one buffer, an output shifted into the source) is the
// same in both.
struct SplitCase
{
    Routine routine = Routine::plain;
    int32 n = 0;
    // May be negative, zero or longer than n; the splitter and the reference have to agree on
    // each.
    int32 rampLength = 0;
    int32 count = 0;
    std::vector<float> arena;
    // Offsets count floats from the arena's start; runCase turns them into pointers into its own
    // copy.
    int32 sourceAt = 0;
    std::vector<int32> destinationsAt;
    int32 thruAt = -1; // -1: no thru
    std::vector<float> gains, steps;
    float thruGain = 0, thruStep = 0, peak = 0;
};

// One word of the generator a sample, which picks the kind and, for most
// samples, a value in [-4, 4) as finely spaced as -4 + 8u in float: the
// standard distributions cost a logarithm a value unoptimised, which was most
// of this test's time.
float randomSample(std::mt19937& random)
{
    const auto word = static_cast<std::uint32_t>(random());
    // Each special kind comes up about once in 200 samples, so a block of 300 holds seven or eight
    // of them on average.
    switch (word % 200)
    {
    case 0:
        return std::numeric_limits<float>::quiet_NaN();
    case 1:
        return -std::numeric_limits<float>::infinity();
    case 2:
        return -0.0f;
    case 3:
        // A denormal: code that flushes these to zero gives different bits from code that keeps
        // them.
        return std::numeric_limits<float>::denorm_min() * 3.0f;
    case 4:
        return 0.0f;
    default:
        // The top 24 bits fit a float exactly and the factor is 2^-21, so nothing is rounded and
        // the largest result, 4 - 2^-21, stays below 4. A word of 0x80000000 gives 2^23 * 2^-21 -
        // 4 = 0.
        return -4.0f + static_cast<float>(word >> 8) * (8.0f / 16777216.0f);
    }
}

SplitCase randomCase(std::mt19937& random)
{
    // Draws from 0 to limit - 1. The limit must be at least 1, which is why n, k and count are
    // tested before they are used as one.
    auto below = [&random](int32 limit)
    { return std::uniform_int_distribution<int32>(0, limit - 1)(random); };
    std::uniform_real_distribution<float> gain(-2.0f, 2.0f);
    SplitCase c;
    c.routine = static_cast<Routine>(below(3));
    // The lengths next to 8 and 16 sit where a loop over groups of samples would hand over to its
    // remainder.
    static const int32 sizes[] = {0, 1, 3, 7, 8, 9, 15, 16, 17, 31, 64, 100, 128, 255, 256, 1024, 1031};
    c.n = below(4) == 0 ? sizes[below(std::size(sizes))] : below(300);
    // 2000 is longer than the longest block, 1031, so some ramps outlast their block whatever its
    // length.
    static const int32 ramps[] = {-5, 0, 1, 7, 8, 9, 16, 33, 64, 2000};
    c.rampLength = below(3) == 0 ? c.n : ramps[below(std::size(ramps))];
    // One call in eight has 9 to 14 outputs, the range in which the gains are written back; the
    // others have 0 to 8.
    c.count = below(8) == 0 ? 9 + below(6) : below(9);

    // Room for the source, one block per output, and a margin for shifts.
    const int32 stride = c.n + 16;
    // With n = 100 the stride is 116: the source fills 8 to 107, output 0 starts at 124, and thru
    // gets the block after the last output, with one more block to spare. An output shifted by 5,
    // the most there is, ends at 112 and stays inside the source's block.
    c.arena.resize(static_cast<size_t>(stride) * static_cast<size_t>(c.count + 3));
    for (float& x : c.arena)
        x = randomSample(random);
    c.sourceAt = 8;
    auto anOutput = [&](int32 own)
    {
        switch (below(10))
        {
        case 0:
            return c.sourceAt; // in place
        case 1:                // shifted into the source
            // For n = 3 the limit is 2, a shift of 1 or 2. With n of 0 or 1 there is no valid
            // limit, so the output keeps its own block.
            return c.n > 1 ? c.sourceAt + 1 + below(std::min(c.n - 1, 5)) : own;
        default:
            return own;
        }
    };
    for (int32 k = 0; k < c.count; ++k)
    {
        int32 at = anOutput(stride * (k + 1) + 8);
        // Reaches just the outputs already placed; the offset copied may itself be the source or a
        // shift into it.
        if (k > 0 && below(10) == 0) at = c.destinationsAt[static_cast<size_t>(below(k))]; // a shared buffer
        c.destinationsAt.push_back(at);
    }
    if (c.routine != Routine::plain)
        c.thruAt = below(12) == 0 && c.count > 0 ? c.destinationsAt[static_cast<size_t>(below(c.count))]
                                                 : anOutput(stride * (c.count + 1) + 8);
    for (int32 k = 0; k < c.count; ++k)
    {
        c.gains.push_back(below(8) == 0 ? 0.0f : gain(random));
        c.steps.push_back(below(3) == 0 ? gain(random) * 0.01f : 0.0f);
    }
    // With eight outputs, all steps would be zero by chance in only about 4 cases in 100, (2/3)^8.
    // This keeps calls without any output ramp frequent at every count.
    if (below(4) == 0) std::fill(c.steps.begin(), c.steps.end(), 0.0f);
    c.thruGain = gain(random);
    c.thruStep = below(2) == 0 ? 0.0f : gain(random) * 0.01f;
    // NaN and -0.0 expose the order of the operands in a maximum, since max(a, b) and max(b, a)
    // can differ on them.
    static const float peaks[] = {0.0f, -0.0f, 0.5f, -1.0f, 100.0f, std::numeric_limits<float>::quiet_NaN()};
    c.peak = peaks[below(std::size(peaks))];
    return c;
}

// The arena, gains and peak after one call, with `routine` the splitter
// under test or the reference.
struct SplitResult
{
    std::vector<float> arena, gains;
    float peak = 0;
    // What the call returned; the random test requires true from the splitter.
    bool said = true;
};

template <class Split>
SplitResult runCase(const SplitCase& c, Split split)
{
    // Works on copies, so the case stays as drawn and the second run starts from the same samples,
    // gains and peak.
    SplitResult result{c.arena, c.gains, c.peak};
    float* base = result.arena.data();
    std::vector<float*> destinations;
    for (int32 at : c.destinationsAt)
        destinations.push_back(base + at);
    float* thru = c.thruAt < 0 ? nullptr : base + c.thruAt;
    result.said = split(c, base + c.sourceAt, destinations.data(), result.gains.data(), thru, &result.peak);
    return result;
}

// Compares bits because == would call a NaN different from itself and 0.0 equal to -0.0. The test
// for empty keeps memcmp away from the null that data() may return.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

} // namespace

TEST(OptChannelSplitter, MatchesThePerSampleLoopBitForBit)
{
    // The fixed seed lets a failing case number name the same call on the next run, as long as the
    // standard library is the same: the standard leaves the distributions' algorithms open.
    std::mt19937 random(20261219);
    auto ours = [](const SplitCase& c, const float* source, float* const* destinations, float* gains,
                   float* thru, float* peak)
    {
        switch (c.routine)
        {
        case Routine::plain:
            return splitter().splitChannels(c.n, c.rampLength, source, destinations, gains, c.steps.data(),
                                            c.count);
        case Routine::thru:
            return splitter().splitChannelsThru(c.n, c.rampLength, source, thru, destinations, gains,
                                                c.steps.data(), c.count, c.thruGain, c.thruStep);
        case Routine::thruPeak:
            return splitter().splitChannelsThruPeak(c.n, c.rampLength, source, thru, destinations, gains,
                                                    c.steps.data(), c.count, peak);
        }
        // Reached for a routine outside the enum; false then fails the case.
        return false;
    };
    auto reference = [](const SplitCase& c, const float* source, float* const* destinations, float* gains,
                        float* thru, float* peak)
    {
        const bool withPeak = c.routine == Routine::thruPeak;
        // The peak routine takes no thru gain, so the reference gets a gain of 1 without a step,
        // which makes its thru a copy of the source.
        referenceSplit(c.n, c.rampLength, source, destinations, gains, c.steps.data(), c.count, thru,
                       withPeak ? 1.0f : c.thruGain, withPeak ? 0.0f : c.thruStep, withPeak ? peak : nullptr);
        return true;
    };
    int failures = 0;
    // Five failures end the loop, so a broken routine does not print thousands of messages.
    for (int i = 0; i < 20000 && failures < 5; ++i)
    {
        const SplitCase c = randomCase(random);
        const SplitResult expected = runCase(c, reference);
        const SplitResult actual = runCase(c, ours);
        // In the plain and thru routines the peak is not handed on, so both sides still hold the
        // drawn value there.
        const bool same = actual.said && sameBits(actual.arena, expected.arena) &&
                          sameBits(actual.gains, expected.gains) &&
                          std::memcmp(&actual.peak, &expected.peak, sizeof(float)) == 0;
        if (!same) ++failures;
        EXPECT_TRUE(same) << "case " << i << ": routine " << static_cast<int>(c.routine) << ", n " << c.n
                          << ", ramp " << c.rampLength << ", " << c.count << " outputs";
    }
}

TEST(OptChannelSplitter, RampsOnlyOverTheSliceAndOnlyWhenAStepIsSet)
{
    const std::vector<float> source = {2, 2, 2, 2, 2, 2};
    SplitOutputs out(2, 6);
    float gains[] = {1.0f, 0.0f};
    const float steps[] = {0.0f, 0.25f};
    // Output 1 starts at gain 0 and gains 0.25 before each of the first four samples: 2 * 0.25 =
    // 0.5, then 1, 1.5 and 2. The last two samples hold the gain of 1.
    EXPECT_TRUE(splitter().splitChannels(6, 4, source.data(), out.pointers.data(), gains, steps, 2));
    EXPECT_EQ(out.buffers[0], source);
    EXPECT_EQ(out.buffers[1], (std::vector<float>{0.5f, 1.0f, 1.5f, 2.0f, 2.0f, 2.0f}));
    EXPECT_EQ(gains[1], 0.0f) << "up to 8 outputs the gains are only read";

    const float noSteps[] = {0.0f, 0.0f};
    float plain[] = {0.5f, 3.0f};
    // The ramp length is still 4, but without steps the gains stay constant: 2 * 0.5 = 1 and 2 * 3
    // = 6.
    EXPECT_TRUE(splitter().splitChannels(6, 4, source.data(), out.pointers.data(), plain, noSteps, 2));
    EXPECT_EQ(out.buffers[0], std::vector<float>(6, 1.0f));
    EXPECT_EQ(out.buffers[1], std::vector<float>(6, 6.0f));

    SplitOutputs untouched(1, 6);
    EXPECT_TRUE(splitter().splitChannels(6, 4, source.data(), untouched.pointers.data(), plain, noSteps, 0));
    EXPECT_EQ(untouched.buffers[0], std::vector<float>(6, -9.0f)) << "no outputs, nothing written";
}

TEST(OptChannelSplitter, MoreThanEightOutputsKeepTheGainsReached)
{
    const int32 count = 10;
    const std::vector<float> source = {1, 1, 1, 1};
    SplitOutputs out(count, 4);
    std::vector<float> gains(count, 0.0f);
    std::vector<float> steps(count, 0.0f);
    steps[9] = 0.5f;
    // Output 9 reaches 0.5 and then 1.0 within the ramp of two samples and holds it. That 1.0 is
    // stored in gains[9], so a following call can go on from it.
    EXPECT_TRUE(splitter().splitChannels(4, 2, source.data(), out.pointers.data(), gains.data(), steps.data(),
                                         count));
    EXPECT_EQ(out.buffers[9], (std::vector<float>{0.5f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(out.buffers[0], std::vector<float>(4, 0.0f));
    EXPECT_EQ(gains[9], 1.0f);
    EXPECT_EQ(gains[0], 0.0f);
}

TEST(OptChannelSplitter, ThruOutputs)
{
    const std::vector<float> source = {1.0f, -3.0f, 2.0f, 1.0f};
    SplitOutputs out(1, 4);
    float gains[] = {2.0f};
    const float steps[] = {0.0f};

    std::vector<float> thru(4);
    // The thru gain is 0.5 at the first sample and 1 at the second, then holds, while the output
    // stays at its constant gain of 2.
    EXPECT_TRUE(splitter().splitChannelsThru(4, 2, source.data(), thru.data(), out.pointers.data(), gains,
                                             steps, 1, 0.0f, 0.5f));
    EXPECT_EQ(thru, (std::vector<float>{0.5f, -3.0f, 2.0f, 1.0f})) << "the thru gain ramps on its own";
    EXPECT_EQ(out.buffers[0], (std::vector<float>{2.0f, -6.0f, 4.0f, 2.0f}));

    // Without outputs only the thru is written, still ramped.
    EXPECT_TRUE(splitter().splitChannelsThru(4, 4, source.data(), thru.data(), nullptr, nullptr, nullptr, 0,
                                             1.0f, -0.25f));
    // The gains are 0.75, 0.5, 0.25 and 0, so the second sample is 0.5 * -3 = -1.5.
    EXPECT_EQ(thru, (std::vector<float>{0.75f, -1.5f, 0.5f, 0.0f}));

    float peak = 0.5f;
    // The peak goes by magnitude: -3 replaces the 0.5 held before the call.
    EXPECT_TRUE(splitter().splitChannelsThruPeak(4, 0, source.data(), thru.data(), out.pointers.data(), gains,
                                                 steps, 1, &peak));
    EXPECT_EQ(thru, source);
    EXPECT_EQ(peak, 3.0f);
    EXPECT_EQ(out.buffers[0], (std::vector<float>{2.0f, -6.0f, 4.0f, 2.0f}));

    // The peak is that of the source even when an output overwrites it.
    std::vector<float> inPlace = source;
    // Source and output are one buffer. If it were scaled before the peak and thru were taken,
    // they would show 6 and doubled samples.
    float* self[] = {inPlace.data()};
    peak = 0.0f;
    EXPECT_TRUE(
        splitter().splitChannelsThruPeak(4, 0, inPlace.data(), thru.data(), self, gains, steps, 1, &peak));
    EXPECT_EQ(peak, 3.0f);
    EXPECT_EQ(thru, source);
    EXPECT_EQ(inPlace, (std::vector<float>{2.0f, -6.0f, 4.0f, 2.0f}));
}

TEST(OptChannelSplitter, ARampLongerThanTheBlockStopsAtTheBlocksEnd)
{
    // Nine outputs: the gains are worked on in place, so the gains reached
    // show how many ramp steps were taken.
    const std::vector<float> source = {4, 4, 4, 4};
    // One sample longer than the block, so a write past its end would replace the -9 there.
    SplitOutputs out(9, 5);
    std::vector<float> gains(9, 0.0f);
    const std::vector<float> steps(9, 0.25f);
    EXPECT_TRUE(
        splitter().splitChannels(4, 10, source.data(), out.pointers.data(), gains.data(), steps.data(), 9));
    for (int32 k = 0; k < 9; ++k)
    {
        EXPECT_EQ(out.buffers[static_cast<std::size_t>(k)], (std::vector<float>{1, 2, 3, 4, -9})) << k;
        // Ten steps would have left the gain at 2.5.
        EXPECT_EQ(gains[static_cast<std::size_t>(k)], 1.0f) << k << ": four steps, not ten";
    }
}
