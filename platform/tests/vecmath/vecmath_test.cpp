/*
 * Checks a real FFT and a set of vector loops against results found another way. A generated
 * signal is transformed in place, then compared with a double-precision sum in the same packed
 * order, or with the input scaled by N after a round trip. Other cases use spectra and small
 * arrays that can be worked out by hand, refused sizes, and several threads making plans at once.
 */
#include "platform/vecmath/vecmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace
{

// A linear congruential generator, so a seed gives the same signal on each run. The top 24 bits of
// the state fit a float exactly and, divided by 2^23, lie in [0, 2), so samples fall in [-1, 1).
std::vector<float> vecmathSignal(int n, unsigned seed)
{
    std::vector<float> x(n);
    unsigned state = seed;
    for (float& v : x)
    {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
    return x;
}

// The packed spectrum of x by the double-precision DFT, for comparison.
std::vector<double> vecmathPackedDft(const std::vector<float>& x)
{
    const int n = static_cast<int>(x.size());
    std::vector<double> packed(n);
    for (int k = 0; k <= n / 2; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int t = 0; t < n; ++t)
        {
            // Reducing k * t modulo n drops whole turns, which keeps the angle small and cos and
            // sin accurate.
            const double angle =
                -2.0 * std::numbers::pi * static_cast<double>((static_cast<long>(k) * t) % n) / n;
            re += x[t] * std::cos(angle);
            im += x[t] * std::sin(angle);
        }
        // Real input gives bins 0 and n / 2 no imaginary part, so their real values share the
        // first pair. With n = 8, bin 3 lands in slots 6 and 7.
        if (k == 0)
            packed[0] = re;
        else if (k == n / 2)
            packed[1] = re;
        else
        {
            packed[2 * k] = re;
            packed[2 * k + 1] = im;
        }
    }
    return packed;
}

} // namespace

TEST(VecmathRealFft, ForwardIsThePlainSumInThePackedOrder)
{
    for (int log2n : {1, 2, 3, 6, 10})
    {
        const int n = 1 << log2n;
        Platform::RealFft fft(log2n);
        ASSERT_TRUE(fft.isValid());
        EXPECT_EQ(n, fft.size());
        std::vector<float> data = vecmathSignal(n, 7u + log2n);
        const std::vector<double> expected = vecmathPackedDft(data);
        fft.forward(data.data());
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(expected[i], data[i], 1e-5 * n) << "N " << n << " index " << i;
    }
}

TEST(VecmathRealFft, DcAndNyquistSitInTheFirstPair)
{
    const int n = 16;
    Platform::RealFft fft(4);
    std::vector<float> constant(n, 0.5f), alternating(n);
    for (int i = 0; i < n; ++i)
        alternating[i] = i % 2 ? -1.0f : 1.0f;
    // Sixteen samples of 0.5 sum to 8 in bin 0; the alternating signs sum to 16 in bin n / 2 and
    // cancel elsewhere.
    fft.forward(constant.data());
    fft.forward(alternating.data());
    EXPECT_FLOAT_EQ(8.0f, constant[0]);
    EXPECT_FLOAT_EQ(0.0f, constant[1]);
    EXPECT_FLOAT_EQ(0.0f, alternating[0]);
    EXPECT_FLOAT_EQ(16.0f, alternating[1]);
    for (int i = 2; i < n; ++i)
    {
        EXPECT_NEAR(0.0f, constant[i], 1e-6f);
        EXPECT_NEAR(0.0f, alternating[i], 1e-6f);
    }
}

TEST(VecmathRealFft, ForwardThenInverseGivesNTimesTheInput)
{
    for (int log2n : {1, 5, 13})
    {
        const int n = 1 << log2n;
        Platform::RealFft fft(log2n);
        const std::vector<float> input = vecmathSignal(n, 99u);
        std::vector<float> data = input;
        fft.forward(data.data());
        // Neither direction divides by n, so the round trip scales by it.
        fft.inverse(data.data());
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(n * input[i], data[i], 2e-5 * n * log2n) << n << " " << i;
    }
}

TEST(VecmathRealFft, SizesOutsideTheRangeMakeNoPlanAndLeaveTheData)
{
    for (int log2n : {0, -3, 25})
    {
        Platform::RealFft fft(log2n);
        EXPECT_FALSE(fft.isValid());
        float data[4] = {1, 2, 3, 4};
        fft.forward(data);
        fft.inverse(data);
        EXPECT_EQ(1.0f, data[0]);
        EXPECT_EQ(4.0f, data[3]);
    }
}

// Plans are made under the planner lock while other owners transform; each
// thread's results must match one made alone.
TEST(VecmathRealFft, OwnersOnSeveralThreadsTransformIndependently)
{
    const std::vector<float> input = vecmathSignal(1024, 5u);
    std::vector<float> expected = input;
    Platform::RealFft(10).forward(expected.data());
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    // Each thread writes its own slot of mismatches, which is read only after the joins, so no
    // lock is needed. t is captured by value because the loop changes it.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 20; ++round)
                {
                    Platform::RealFft fft(10);
                    std::vector<float> data = input;
                    fft.forward(data.data());
                    if (data != expected) ++mismatches[t];
                }
            });
    for (auto& thread : threads)
        thread.join();
    for (int count : mismatches)
        EXPECT_EQ(0, count);
}

TEST(VecmathLoops, SplitPairsRoundTripAndTheArithmetic)
{
    const float pairs[6] = {1, -2, 3, -4, 5, -6};
    float re[3], im[3], back[6];
    Platform::ctoz(pairs, {re, im}, 3);
    EXPECT_EQ(3.0f, re[1]);
    EXPECT_EQ(-6.0f, im[2]);
    Platform::ztoc({re, im}, back, 3);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(pairs[i], back[i]);

    // re is {1, 3, 5} and im is {-2, -4, -6}, so the checks are -4 squared = 16, 5 - 6 = -1, 1 *
    // -2 = -2 and 5 * 0.5 = 2.5.
    float out[3];
    Platform::vsq(im, out, 3);
    EXPECT_EQ(16.0f, out[1]);
    Platform::vadd(re, im, out, 3);
    EXPECT_EQ(-1.0f, out[2]);
    Platform::vmul(re, im, out, 3);
    EXPECT_EQ(-2.0f, out[0]);
    Platform::vsmul(re, 0.5f, out, 3);
    EXPECT_EQ(2.5f, out[2]);
    EXPECT_EQ(Platform::kVectorUnit, Platform::processorFeatures() & Platform::kVectorUnit);
}
