/*
 * Checks scalar maths helpers, a running peak, a window filter and a mean buffer, mostly at edge
 * values. Expected results are exact where floating point allows it, with a tiny tolerance for
 * cosine-based weights. The window and mean buffer tests keep changing the same objects, so their
 * later expectations depend on the calls before them.
 */
#include "audio/dsp/dspmath.h"
#include "audio/dsp/meanbuffer.h"
#include "audio/dsp/mwindowfilter.h"
#include "base/utilities/fapprox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

TEST(DspMath, TheHelpersAnswerTheirEdgeValues)
{
    struct Case
    {
        const char* what;
        double got;
        double expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"silence", gainToDecibels(0.0), -1000.0},
        {"a negative gain is silence", gainToDecibels(-1.0), -1000.0},
        {"unity", gainToDecibels(1.0), 0.0},
        {"half", gainToDecibels(0.5), 20.0 * std::log10(0.5)},
        {"-0.5 rounds up", roundToNearest(-0.5), 0.0},
        {"-0.51 rounds down", roundToNearest(-0.51), -1.0},
        {"0.49999 rounds down", roundToNearest(0.49999), 0.0},
        {"2.5 rounds up", roundToNearest(2.5), 3.0},
        {"-2.5 rounds up", roundToNearest(-2.5), -2.0},
        {"the nearer", nearerToTarget(2.0, 4.0, 3.0), 2.0},
        {"b when nearer", nearerToTarget(2.0, 4.0, 3.5), 4.0},
        {"+6 dB", decibelsToGain(20.0), 10.0},
        {"log2 of 8", logBase2(8.0f), 3.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    // Kept out of the table because EXPECT_EQ fails for NaN even when both sides are NaN.
    EXPECT_TRUE(std::isnan(gainToDecibels(nan)));

    // The gain is 10^(-1000 / 20) = 1e-50: tiny but not zero, so turning silence into decibels and
    // back doesn't give exactly 0.
    const double floor = decibelsToGain(-1000.0);
    EXPECT_GT(floor, 0.0);
    EXPECT_LT(floor, 1e-49);

    EXPECT_FALSE(isApproxEqual(1.0, 1.5, 0.5)) << "the difference must be strictly below";
    // A strict comparison alone would fail here: 0 < 0 is false, and infinity minus infinity is
    // NaN. Equal values have to count as equal whatever the tolerance.
    for (double x : {0.0, -3.25, 1e300, std::numeric_limits<double>::infinity()})
        EXPECT_TRUE(isApproxEqual(x, x, 0.0)) << x;

    // Both candidates are 1 away; a tie goes to the first.
    EXPECT_EQ(nearerToTarget64(2, 4, 3), 2);
    // Far-apart candidates: the distances must not overflow.
    const int64 low = std::numeric_limits<int64>::min();
    const int64 high = std::numeric_limits<int64>::max();
    // The distance from high - 1 to low is 2^64 - 2, too large for int64 but within the unsigned
    // 64-bit range.
    EXPECT_EQ(nearerToTarget64(low, high, high - 1), high);
    EXPECT_EQ(nearerToTarget64(high, low, low + 1), low);

    double slope = 0.0;
    double intercept = 0.0;
    // The slope is (7 - 3) / (3 - 1) = 2 and the intercept 3 - 2 * 1 = 1.
    lineThroughPoints(1.0, 3.0, 3.0, 7.0, slope, intercept);
    EXPECT_EQ(slope, 2.0);
    EXPECT_EQ(intercept, 1.0);
}

TEST(DspMath, TheRunningPeakGivesTheBitsOfTheOneByOneLoop)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Samples whose peak sits anywhere, the last one included, with NaNs to
    // pass over and signed zeros that must not turn a start of -0 into +0.
    const float pool[] = {0.25f, -0.0f, nan, -3.0f, 0.0f, 1.0e-40f, 2.5f, -inf, -0.5f, 7.0f};
    for (const float start : {0.0f, -0.0f, -1.0f, 0.5f, 100.0f, nan})
        for (int32 n = 0; n <= 27; ++n)
            for (int32 shift = 0; shift < 10; ++shift)
            {
                std::vector<float> x(static_cast<size_t>(n));
                // Because 7 and 10 share no factor, ten samples in a row visit the whole pool
                // once; the shift moves which value comes last.
                for (int32 i = 0; i < n; ++i)
                    x[static_cast<size_t>(i)] = pool[(i * 7 + shift) % 10];
                // A sample replaces the peak only when strictly larger. A NaN start therefore
                // stays, since no comparison with it is true, and an empty block returns the start
                // unchanged, even -1.
                float expected = start;
                for (float v : x)
                    expected = expected < std::fabs(v) ? std::fabs(v) : expected;
                const float got = runningPeak(x.data(), n, start);
                EXPECT_EQ(std::memcmp(&got, &expected, sizeof(float)), 0)
                    << "start " << start << ", " << n << " samples, shift " << shift << ": " << got;
            }
}

TEST(DspMath, WindowWeightsFollowTheirType)
{
    // Five samples put the centre at index 2, and the weight falls by 0.5 per step to zero at both
    // ends.
    MWindowFilter triangle(MWindowFilter::kTriangular, 5);
    const double expected[] = {0.0, 0.5, 1.0, 0.5, 0.0};
    ASSERT_EQ(triangle.getSize(), 5u);
    for (uint32 i = 0; i < 5; ++i)
        EXPECT_EQ(triangle.weightAt(i), expected[i]) << i;

    // Hann ends at zero and peaks at one; Hamming keeps 0.08 at the ends.
    MWindowFilter hann(MWindowFilter::kHann, 9);
    EXPECT_NEAR(hann.weightAt(0), 0.0, 1e-15);
    EXPECT_NEAR(hann.weightAt(4), 1.0, 1e-15);
    MWindowFilter hamming;
    EXPECT_EQ(hamming.getType(), MWindowFilter::kHamming);
    EXPECT_EQ(hamming.getSize(), 2048u);
    EXPECT_NEAR(hamming.weightAt(0), 0.08, 1e-15);

    // An unknown type and a one-sample window pass samples unchanged.
    for (auto [type, size] : {std::pair<uint32, uint32>{9, 4}, {MWindowFilter::kHann, 1}})
    {
        // The usual Hann formula divides by size - 1, which is zero for a single sample, so that
        // size needs its own answer.
        MWindowFilter window(type, size);
        for (uint32 i = 0; i < size; ++i)
            EXPECT_EQ(window.weightAt(i), 1.0) << type << " " << size;
    }

    // apply resizes to the block, in place; setType answers whether it changed.
    float block[5] = {2.0f, 2.0f, 2.0f, 2.0f, 2.0f};
    EXPECT_TRUE(hamming.setType(MWindowFilter::kTriangular));
    EXPECT_FALSE(hamming.setType(MWindowFilter::kTriangular));
    // The window shrinks from 2048 to 5 before weighting; otherwise the block would meet only the
    // first few weights of the long window. Twos times 0, 0.5, 1, 0.5, 0 give the values below.
    EXPECT_TRUE(hamming.apply(block, block, 5));
    EXPECT_EQ(hamming.getSize(), 5u);
    const float weighted[] = {0.0f, 1.0f, 2.0f, 1.0f, 0.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(block[i], weighted[i]) << i;

    CmObject* copy = hamming.clone();
    EXPECT_TRUE(copy->isA("CmObject"));
    EXPECT_STREQ(copy->className(), "MWindowFilter");
    // Index 2 is the centre only in a window of five, so a weight of 1 shows that the clone took
    // over the current size.
    EXPECT_EQ(static_cast<MWindowFilter*>(copy)->weightAt(2), 1.0);
    copy->releaseRef();
}

TEST(DspMath, AMeanBufferKeepsItsMeanThroughResizesAndDrops)
{
    meanBuffer plain(4, 0.0f);
    for (float v : {1.0f, 2.0f, 3.0f, 6.0f})
        plain.add(v);
    EXPECT_EQ(plain.mean(), 3.0f);
    // The sum goes from 12 to 12 - 1 + 10 = 21, and the position moves past the slot just
    // replaced.
    plain.add(10.0f); // replaces the 1
    EXPECT_EQ(plain.getSum(), 21.0f);
    EXPECT_EQ(plain.getPosition(), 1u);

    // Resizing fills every slot with the mean and keeps at most n values.
    plain.resize(2);
    EXPECT_EQ(plain.getCapacity(), 2u);
    EXPECT_EQ(plain.getCount(), 2u);
    EXPECT_EQ(plain.getPosition(), 0u) << "full: the next write wraps to the start";
    EXPECT_EQ(plain.mean(), 5.25f);
    plain.resize(0);
    EXPECT_EQ(plain.getCapacity(), 1u) << "a size of 0 is taken as 1";
    EXPECT_EQ(plain.getCount(), 1u);

    // Dropping removes values and keeps sum and position in step.
    meanBuffer partial(8, 0.0f);
    for (float v : {1.0f, 2.0f, 4.0f})
        partial.add(v);
    // The oldest value goes first: 7 - 1 leaves 2 + 4 = 6.
    partial.drop(1);
    EXPECT_EQ(partial.getCount(), 2u);
    EXPECT_EQ(partial.getPosition(), 2u);
    EXPECT_EQ(partial.getSum(), 6.0f);
    // Asking for more than the two values left empties the buffer instead of driving the count
    // below zero.
    partial.drop(5);
    EXPECT_EQ(partial.getCount(), 0u);
    EXPECT_EQ(partial.getSum(), 0.0f);

    // Weighted: the weight is the geometric sum over the slots.
    meanBuffer weighted(3, 0.5f);
    // Three slots at a factor of 0.5 weigh 1 + 0.5 + 0.25 = 1.75, and the clone must report the
    // same weight.
    weighted.resize(3);
    EXPECT_EQ(weighted.getWeight(), 1.75f);
    CmObject* copy = weighted.clone();
    EXPECT_STREQ(copy->className(), "meanBuffer");
    EXPECT_EQ(static_cast<meanBuffer*>(copy)->getWeight(), 1.75f);
    copy->releaseRef();
}
