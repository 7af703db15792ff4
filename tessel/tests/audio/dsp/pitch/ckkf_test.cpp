#include "audio/dsp/pitch/ckkf.h"
#include "audio/dsp/pitch/pitchresult.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

struct KkfDeleter
{
    void operator()(CKKF* kkf) const { CKKF::DestroyInstance(kkf); }
};
using KkfPtr = std::unique_ptr<CKKF, KkfDeleter>;

std::vector<float> kkfSignal(int n, unsigned seed)
{
    std::vector<float> x(n);
    unsigned state = seed;
    for (float& v : x)
    {
        state = state * 1103515245u + 12345u;
        v = static_cast<float>((state >> 9) & 0xffff) / 32768.0f - 1.0f;
    }
    return x;
}

} // namespace

// The zero lag sits at N/2: result[N/2 + n] = N sum a[m + n] b[m], the same
// from the plain class and both product routines of the vector class.
TEST(PitchCrossCorrelation, LagsSitAroundTheMiddleInEveryVariant)
{
    const int w = 100;
    const std::vector<float> a = kkfSignal(w, 1u), b = kkfSignal(w, 2u);
    std::vector<KkfPtr> variants;
    CKKF* made = nullptr;
    ASSERT_EQ(PitchResult::kNoError, CKKF::CreateInstance(made, 2 * w));
    variants.emplace_back(made);
    for (uint32_t features : {Platform::kVectorUnit, 0u})
    {
        ASSERT_EQ(PitchResult::kNoError, CKKF_AltiVec::CreateInstance(made, 2 * w, features));
        variants.emplace_back(made);
    }
    for (const KkfPtr& kkf : variants)
    {
        ASSERT_EQ(256, kkf->getSize());
        kkf->correlate(a.data(), w, b.data(), w);
        float* result = nullptr;
        ASSERT_EQ(256, kkf->getResult(&result));
        for (int lag = -w + 1; lag < w; ++lag)
        {
            double sum = 0.0;
            for (int m = 0; m < w; ++m)
                if (m + lag >= 0 && m + lag < w) sum += a[m + lag] * b[m];
            ASSERT_NEAR(256.0 * sum, result[128 + lag], 2e-3 * 256) << lag;
        }
    }
}

TEST(PitchCrossCorrelation, FindPeakNearTheExpectedLag)
{
    CKKF* made = nullptr;
    ASSERT_EQ(PitchResult::kNoError, CKKF_AltiVec::CreateInstance(made, 64, Platform::kVectorUnit));
    KkfPtr kkf(made);
    ASSERT_EQ(64, kkf->getSize());
    // A pulse train: the block repeats itself 10 samples on.
    std::vector<float> x(64, 0.0f);
    for (int i = 3; i < 64; i += 10)
        x[i] = 1.0f;
    kkf->correlate(x.data(), 32, x.data() + 10, 32);
    struct Case
    {
        int32_t limit, expected, radius, lag;
    } cases[] = {
        {31, -8, 4, -10}, // the peak within the radius
        {31, 0, 3, 0},    // the zero lag's own peak, the pulses one after another
        {31, -20, 2, -20},
        {31, -20, 8, -20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.lag, kkf->findPeak(c.limit, c.expected, c.radius)) << c.expected;

    std::vector<float> negative(32, -1.0f), positive(32, 1.0f);
    kkf->correlate(negative.data(), 32, positive.data(), 32);
    for (int32_t e : {-5, 0, 7})
        EXPECT_EQ(e, kkf->findPeak(31, e, 4)) << e;
    // A search range that ends up empty gives the expected lag.
    EXPECT_EQ(3, kkf->findPeak(31, 3, -1));
}
