/*
 * Checks the two transform classes, plain and vector, against a directly summed DFT and against
 * each other. Both work in place on N floats but store the bins in different orders, so the
 * comparisons read each spectrum through its own layout. Neither direction scales, which is why a
 * forward and an inverse transform together multiply by N. Magnitudes, powers and windows also
 * overwrite their buffer, so the tests copy a spectrum or refill the input before using it again.
 */
#include "audio/dsp/pitch/cfft.h"
#include "audio/dsp/pitch/pitchresult.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{

std::vector<float> fftTestSignal(int n, unsigned seed)
{
    std::vector<float> x(n);
    unsigned state = seed;
    for (float& v : x)
    {
        // The unsigned product wraps, which gives the same sequence for a seed on every run. The
        // top 24 bits divided by 2^23 lie in [0, 2), so the samples lie in [-1, 1).
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
    return x;
}

// Bin k of x by the double DFT with e^(-2 pi i k n / N).
void fftTestBin(const std::vector<float>& x, int k, double& re, double& im)
{
    const int n = static_cast<int>(x.size());
    re = im = 0.0;
    for (int t = 0; t < n; ++t)
    {
        // Reducing k * t modulo n in integers keeps the angle within one turn, where sine and
        // cosine lose no precision. For n = 8, k = 3, t = 7 the product 21 becomes 5, the same
        // point on the circle.
        const double angle =
            -2.0 * std::numbers::pi * static_cast<double>((static_cast<long>(k) * t) % n) / n;
        re += x[t] * std::cos(angle);
        im += x[t] * std::sin(angle);
    }
}

struct FftDeleter
{
    void operator()(CFFT* fft) const { CFFT::DestroyInstance(fft); }
};
using FftPtr = std::unique_ptr<CFFT, FftDeleter>;

FftPtr makeFft(bool vector, int n, uint32_t features = Platform::kVectorUnit)
{
    // The vector class is constructed directly so that the caller's features reach it; they choose
    // between its routines. Both kinds are released through the same deleter.
    if (vector) return FftPtr(new CFFT_AltiVec(n, features));
    CFFT* fft = nullptr;
    EXPECT_EQ(PitchResult::kNoError, CFFT::CreatePlainInstance(fft, n, 0));
    return FftPtr(fft);
}

// Re and Im of bin k as each class lays them out.
void fftTestRead(bool vector, const std::vector<float>& data, int k, float& re, float& im)
{
    const int n = static_cast<int>(data.size());
    // Bins 0 and N/2 of a real signal have no imaginary part, so N floats hold everything. For N =
    // 8 the vector order is R0 R4 R1 I1 R2 I2 R3 I3 and the plain order is R0 R1 R2 R3 R4 I3 I2
    // I1.
    if (k == 0 || k == n / 2)
    {
        re = vector ? data[k == 0 ? 0 : 1] : data[k];
        im = 0.0f;
    }
    else if (vector)
    {
        re = data[2 * k];
        im = data[2 * k + 1];
    }
    else
    {
        re = data[k];
        im = data[n - k];
    }
}

} // namespace

TEST(PitchFft, BothClassesGiveThePlainSumInTheirLayout)
{
    for (bool vector : {true, false})
        for (int n : {2, 4, 8, 16, 64, 512, 2048})
        {
            FftPtr fft = makeFft(vector, n);
            // The transform overwrites its data, so the input is kept separately for the direct
            // sum.
            std::vector<float> data = fftTestSignal(n, 3u + n);
            const std::vector<float> input = data;
            fft->forward(data.data());
            for (int k = 0; k <= n / 2; ++k)
            {
                double re, im;
                fftTestBin(input, k, re, im);
                float gotRe, gotIm;
                fftTestRead(vector, data, k, gotRe, gotIm);
                // The allowance grows with N as the sums do: 2.6e-5 at N = 8, about 0.004 at N =
                // 2048.
                ASSERT_NEAR(re, gotRe, 2e-6 * n + 1e-5)
                    << (vector ? "vector" : "plain") << " N " << n << " k " << k;
                ASSERT_NEAR(im, gotIm, 2e-6 * n + 1e-5)
                    << (vector ? "vector" : "plain") << " N " << n << " k " << k;
            }
        }
}

TEST(PitchFft, ForwardThenInverseGivesNTimesTheInput)
{
    for (bool vector : {true, false})
        for (int n : {2, 8, 1024, 8192})
        {
            // Size 2 has just the two real bins and no complex pair, the smallest case for either
            // class.
            FftPtr fft = makeFft(vector, n);
            const std::vector<float> input = fftTestSignal(n, 11u);
            std::vector<float> data = input;
            fft->forward(data.data());
            fft->inverse(data.data());
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(n * input[i], data[i], 1e-5 * n * std::log2(n)) << vector << " " << n << " " << i;
        }
}

TEST(PitchFft, DcAndNyquistOfTheVectorClass)
{
    FftPtr fft = makeFft(true, 8);
    float data[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    float alternating[8] = {1, -1, 1, -1, 1, -1, 1, -1};
    // A constant sums to 8 in bin 0, and the alternating signal puts its 8 into bin N/2, which
    // this layout keeps in data[1].
    EXPECT_EQ(1, fft->forward(data));
    fft->forward(alternating);
    EXPECT_FLOAT_EQ(8.0f, data[0]);
    EXPECT_FLOAT_EQ(0.0f, data[1]);
    EXPECT_FLOAT_EQ(0.0f, alternating[0]);
    EXPECT_FLOAT_EQ(8.0f, alternating[1]);
}

// Magnitudes and powers agree between the classes and between the vector
// class's two square-root routines, each read in its own layout.
TEST(PitchFft, MagnitudesAndPowersAgreeAcrossClassesAndRoutines)
{
    const int n = 1024;
    const std::vector<float> input = fftTestSignal(n, 21u);
    std::vector<float> plainMag = input, plainPow = input;
    FftPtr plain = makeFft(false, n);
    plain->forward(plainMag.data());
    // The spectrum is copied before magnitudes replaces it, so powers starts from the same bins.
    plainPow = plainMag;
    plain->magnitudes(plainMag.data());
    plain->powers(plainPow.data());
    for (uint32_t features : {Platform::kVectorUnit, 0u})
    {
        FftPtr vec = makeFft(true, n, features);
        std::vector<float> mag = input;
        vec->forward(mag.data());
        std::vector<float> pow = mag;
        vec->magnitudes(mag.data());
        vec->powers(pow.data());
        for (int k = 0; k < n / 2; ++k)
        {
            // Both classes pack the magnitudes as one float a bin. The vector class's powers keep
            // the complex spacing instead: the value at 2k and a zero at 2k + 1, which for bin 0
            // also clears the packed Nyquist value.
            ASSERT_NEAR(plainMag[k], mag[k], 1e-4f * (1.0f + plainMag[k])) << k;
            ASSERT_NEAR(plainPow[k], pow[2 * k], 1e-4f * (1.0f + plainPow[k])) << k;
            ASSERT_EQ(0.0f, pow[2 * k + 1]) << k;
        }
        for (int k = n / 2 + 1; k < n; ++k)
            ASSERT_EQ(0.0f, plainPow[k]);
    }
    // Bin 0 counts as real only: a constant has magnitude N at 0 and none at the
    // packed Nyquist value's place.
    FftPtr vec = makeFft(true, 8);
    // The samples sum to 2, and with alternating signs to 6, so the transform leaves 2 and 6 in
    // the first two floats. Read as one complex number they would give sqrt(4 + 36) = 6.32 rather
    // than 2.
    float constant[8] = {1, -1, 1, -1, 1, -1, 1, 1};
    vec->forward(constant);
    vec->magnitudes(constant);
    EXPECT_FLOAT_EQ(2.0f, constant[0]);
}

TEST(PitchFft, WindowsAndSizes)
{
    CFFT* fft = nullptr;
    // None of these is a power of two from 2 upwards; each is refused and the pointer left null.
    for (int n : {0, 1, 3, 1000, -8})
    {
        EXPECT_EQ(PitchResult::kInvalidArgumentError, CFFT::CreateInstance(fft, n, 0)) << n;
        EXPECT_EQ(nullptr, fft);
    }
    ASSERT_EQ(PitchResult::kNoError, CFFT::CreateInstance(fft, 8, 1));
    std::vector<float> ones(8, 1.0f);
    // The window is 0 at the start and reaches 1 at index N/2 = 4, so it is symmetric about that
    // sample and not about 3.5.
    fft->applyWindow(ones.data());
    EXPECT_FLOAT_EQ(0.0f, ones[0]);
    EXPECT_FLOAT_EQ(0.5f, ones[2]);
    EXPECT_FLOAT_EQ(1.0f, ones[4]);
    fft->init(7); // keeps the window
    // applyWindow multiplies in place, so the buffer is refilled with ones before each check;
    // otherwise the earlier window would still be in it.
    std::fill(ones.begin(), ones.end(), 1.0f);
    fft->applyWindow(ones.data());
    EXPECT_FLOAT_EQ(0.5f, ones[2]);
    fft->init(2);
    std::fill(ones.begin(), ones.end(), 1.0f);
    fft->applyWindow(ones.data());
    EXPECT_NEAR(0.0f, ones[0], 1e-7f);
    EXPECT_NEAR(1.0f, ones[4], 1e-6f);
    // Type 0 applies no window: the first sample, which the other two types bring to 0, stays 1.
    fft->init(0);
    std::fill(ones.begin(), ones.end(), 1.0f);
    fft->applyWindow(ones.data());
    EXPECT_FLOAT_EQ(1.0f, ones[0]);
    CFFT::DestroyInstance(fft);
    CFFT::DestroyInstance(nullptr);
}
