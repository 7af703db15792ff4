/*
 * Transforms real blocks of N samples in place, either with plain split-radix code or through the
 * platform's vector library. The two creation functions check the size, build one object and run
 * init on it, which has to succeed before a transform is used because it prepares the tables and
 * the window. forward weights the block with the window and then transforms it; magnitudes and
 * powers expect the spectrum left by forward of the same class, since the two classes order their
 * bins differently. The work arrays belong to the object, so calls that use them must not overlap.
 */
#include "audio/dsp/pitch/cfft.h"

#include "audio/dsp/pitch/pitchresult.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>

using namespace PitchResult;

namespace
{

void scalarSquareRoots(float* data, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        data[i] = std::sqrt(data[i]);
}

void vectorSquareRoots(float* data, int32_t n)
{
    int32_t i = 0;
    // A round needs four values left: with n = 10, two rounds cover 0 to 7 and the loop below
    // takes 8 and 9.
    for (; i + 4 <= n; i += 4)
    {
        const float a = std::sqrt(data[i]), b = std::sqrt(data[i + 1]), c = std::sqrt(data[i + 2]),
                    d = std::sqrt(data[i + 3]);
        data[i] = a;
        data[i + 1] = b;
        data[i + 2] = c;
        data[i + 3] = d;
    }
    for (; i < n; ++i)
        data[i] = std::sqrt(data[i]);
}

// Rounds the base-2 logarithm down: 16 gives 4, and 12 gives 3 because 12 >> 3 is 1. Both 0 and 1
// give 0.
int32_t highestBit(int32_t n)
{
    int32_t bits = 0;
    while ((n >> bits) > 1)
        ++bits;
    return bits;
}

} // namespace

CFFT::CFFT(int32_t n) : size(n), halfSize(n / 2) {}

// free accepts null, so an object whose init stopped halfway is released correctly. In the vector
// class the two tables and the work array stay null.
CFFT::~CFFT()
{
    std::free(window);
    std::free(cosTable);
    std::free(sinTable);
    std::free(work);
}

// The caller's pointer is cleared first and set only after every step succeeded, so it is null on
// each error return.
int32_t CFFT::CreateInstance(CFFT*& fft, int32_t n, int32_t windowType)
{
    fft = nullptr;
    if (!validSize(n)) return kInvalidArgumentError;
    auto* made = new (std::nothrow) CFFT_AltiVec(n, Platform::processorFeatures());
    if (!made) return kMemError;
    if (!made->isValid() || made->init(windowType) != kNoError)
    {
        delete made;
        return kMemError;
    }
    fft = made;
    return kNoError;
}

int32_t CFFT::CreatePlainInstance(CFFT*& fft, int32_t n, int32_t windowType)
{
    fft = nullptr;
    if (!validSize(n)) return kInvalidArgumentError;
    auto* made = new (std::nothrow) CFFT(n);
    if (!made) return kMemError;
    if (made->init(windowType) != kNoError)
    {
        delete made;
        return kMemError;
    }
    fft = made;
    return kNoError;
}

// May be called again to change the window: the tables depend on the size alone and are made once,
// while the window is refilled in place.
int32_t CFFT::init(int32_t windowType)
{
    if (!cosTable)
    {
        // cos and sin of 2 pi m / N for the angles and triple angles of
        // every stage.
        const int32_t entries = 3 * (size / 8) + 2;
        // The highest entry read is the triple angle of the last stage, 3 * (N / 8 - 1). For N =
        // 16 that is entry 3, out of 8 made.
        cosTable = static_cast<float*>(std::malloc(sizeof(float) * entries));
        sinTable = static_cast<float*>(std::malloc(sizeof(float) * entries));
        work = static_cast<float*>(std::malloc(sizeof(float) * size));
        if (!cosTable || !sinTable || !work) return kMemError;
        for (int32_t m = 0; m < entries; ++m)
        {
            cosTable[m] = static_cast<float>(std::cos(2.0 * std::numbers::pi * m / size));
            sinTable[m] = static_cast<float>(std::sin(2.0 * std::numbers::pi * m / size));
        }
    }
    if (windowType == 0)
    {
        std::free(window);
        window = nullptr;
    }
    else if (windowType == 1 || windowType == 2)
    {
        if (!window) window = static_cast<float*>(std::malloc(sizeof(float) * size));
        if (!window) return kMemError;
        const double pi = std::numbers::pi;
        for (int32_t i = 0; i < size; ++i)
        {
            // Dividing by size, not size - 1, makes the window periodic: apart from rounding both
            // shapes are 0 at i = 0 and 1 at i = N / 2, and the closing 0 would fall on i = N.
            const double s = std::sin(pi * i / size);
            window[i] = windowType == 1 ? static_cast<float>(s * s)
                                        : static_cast<float>(0.42 - 0.5 * std::cos(2 * pi * i / size) +
                                                             0.08 * std::cos(4 * pi * i / size));
        }
    }
    return kNoError;
}

int32_t CFFT::applyWindow(float* data)
{
    if (window) Platform::vmul(data, window, data, size);
    return kNoError;
}

// Does nothing, and the vector class does not override it, so the result of inverse keeps its
// factor N even after a call to scale.
int32_t CFFT::scale(float*, int32_t)
{
    return kNoError;
}

// Sorensen's split-radix real FFT: the bit-reversal permutation, then the
// L-shaped butterflies, leaving the half-complex order.
void CFFT::transformReal(float* x)
{
    const int32_t n = size;
    if (n == 2)
    {
        const float a = x[0];
        x[0] = a + x[1];
        x[1] = a - x[1];
        return;
    }
    // j counts along with its bits reversed; the inner loop carries from the top bit downwards.
    // For N = 8 this swaps 1 with 4 and 3 with 6, and i < j keeps a pair from being swapped back.
    // The last index has to stay out: with j = N - 1 the carry loop would bring both j and k to 0
    // and never end.
    for (int32_t i = 0, j = 0; i < n - 1; ++i)
    {
        if (i < j)
        {
            const float t = x[j];
            x[j] = x[i];
            x[i] = t;
        }
        int32_t k = n / 2;
        while (k <= j)
        {
            j -= k;
            k >>= 1;
        }
        j += k;
    }
    // Length-two butterflies.
    for (int32_t i0 = 0, id = 4; i0 < n - 1;)
    {
        // Not every pair is due here. For N = 8 the steps visit 0 and 4, then 6; values 2 and 3
        // enter the length-four butterfly at 0 uncombined.
        for (; i0 < n - 1; i0 += id)
        {
            const float t = x[i0];
            x[i0] = t + x[i0 + 1];
            x[i0 + 1] = t - x[i0 + 1];
        }
        id <<= 1;
        i0 = id - 2;
        id <<= 1;
    }
    const float rootHalf = 0.7071067690849304f;
    int32_t n2 = 2;
    // n2 is the butterfly length and k only counts the stages: N = 16 runs lengths 4, 8 and 16.
    for (int32_t k = n; k > 2; k >>= 1)
    {
        n2 <<= 1;
        const int32_t n4 = n2 >> 2;
        const int32_t n8 = n2 >> 3;
        // Start and step grow in the same pattern as in the length-two pass. For N = 8 the
        // length-four stage therefore works on the block at 0 alone.
        for (int32_t i1 = 0, id = n2 << 1; i1 < n;)
        {
            for (; i1 < n; i1 += id)
            {
                int32_t i2 = i1 + n4, i3 = i2 + n4, i4 = i3 + n4;
                float t1 = x[i4] + x[i3];
                x[i4] -= x[i3];
                x[i3] = x[i1] - t1;
                x[i1] += t1;
                // Length four has n8 = 0 and so no element at an eighth of a turn. From length
                // eight on, that element needs only the factor rootHalf, because sine and cosine
                // are equal there.
                if (n4 != 1)
                {
                    const int32_t i0 = i1 + n8;
                    i2 += n8;
                    i3 += n8;
                    i4 += n8;
                    t1 = (x[i3] + x[i4]) * rootHalf;
                    const float t2 = (x[i3] - x[i4]) * rootHalf;
                    x[i4] = x[i2] - t1;
                    x[i3] = -x[i2] - t1;
                    x[i2] = x[i0] - t2;
                    x[i0] += t2;
                }
            }
            id <<= 1;
            i1 = id - n2;
            id <<= 1;
        }
        const int32_t stride = n / n2;
        // Has work from length 16 on. The stride converts the stage's angle to the table's unit of
        // one turn over N: with N = 32 and n2 = 16 it is 2, so j = 2 reads entry 2 and, for the
        // triple angle, entry 6.
        for (int32_t j = 2; j <= n8; ++j)
        {
            const int32_t m = (j - 1) * stride;
            const float cc1 = cosTable[m], ss1 = sinTable[m];
            const float cc3 = cosTable[3 * m], ss3 = sinTable[3 * m];
            for (int32_t i = 0, id = n2 << 1; i < n;)
            {
                for (; i < n; i += id)
                {
                    // i1 to i4 move up from the start of each quarter while i5 to i8 move down
                    // from its end, so one step handles an element and its mirror image.
                    const int32_t i1 = i + j - 1, i2 = i1 + n4, i3 = i2 + n4, i4 = i3 + n4;
                    const int32_t i5 = i + n4 - j + 1, i6 = i5 + n4, i7 = i6 + n4, i8 = i7 + n4;
                    // The results land in the same eight places, so the order of these lines
                    // matters: the four rotated inputs are taken first, and x[i6], x[i2] and x[i5]
                    // are overwritten only after their last use.
                    float t1 = x[i3] * cc1 + x[i7] * ss1;
                    float t2 = x[i7] * cc1 - x[i3] * ss1;
                    float t3 = x[i4] * cc3 + x[i8] * ss3;
                    float t4 = x[i8] * cc3 - x[i4] * ss3;
                    const float t5 = t1 + t3;
                    const float t6 = t2 + t4;
                    t3 = t1 - t3;
                    t4 = t2 - t4;
                    t2 = x[i6] + t6;
                    x[i3] = t6 - x[i6];
                    x[i8] = t2;
                    t2 = x[i2] - t3;
                    x[i7] = -x[i2] - t3;
                    x[i4] = t2;
                    t1 = x[i1] + t5;
                    x[i6] = x[i1] - t5;
                    x[i1] = t1;
                    t1 = x[i5] + t4;
                    x[i5] -= t4;
                    x[i2] = t1;
                }
                id <<= 1;
                i = id - n2;
                id <<= 1;
            }
        }
    }
}

int32_t CFFT::forward(float* data)
{
    applyWindow(data);
    transformReal(data);
    return kNoError;
}

// Through the Hartley transform: for a real signal H[k] = Re X[k] - Im X[k],
// the Hartley transform is its own inverse, and it is read off a forward real
// FFT of H. So the inverse costs one forward transform.
int32_t CFFT::inverse(float* data)
{
    const int32_t n = size;
    // Bins 0 and N / 2 are real and copy straight over; N - k takes the Hartley value of the
    // mirrored bin, whose imaginary part has the opposite sign. For N = 2 without a window,
    // forward turns {3, 1} into {4, 2} and this returns {6, 2}, N times the input.
    work[0] = data[0];
    work[halfSize] = data[halfSize];
    for (int32_t k = 1; k < halfSize; ++k)
    {
        work[k] = data[k] - data[n - k];
        work[n - k] = data[k] + data[n - k];
    }
    transformReal(work);
    data[0] = work[0];
    data[halfSize] = work[halfSize];
    for (int32_t k = 1; k < halfSize; ++k)
    {
        data[k] = work[k] - work[n - k];
        data[n - k] = work[k] + work[n - k];
    }
    return kNoError;
}

// Only slots below N / 2 are written, so each imaginary part at N - k is still intact when it is
// read, and the upper half keeps its spectrum values.
int32_t CFFT::magnitudes(float* data)
{
    data[0] = std::fabs(data[0]);
    for (int32_t k = 1; k < halfSize; ++k)
        data[k] = std::sqrt(data[k] * data[k] + data[size - k] * data[size - k]);
    return kNoError;
}

int32_t CFFT::powers(float* data)
{
    data[0] = data[0] * data[0];
    for (int32_t k = 1; k < halfSize; ++k)
        data[k] = data[k] * data[k] + data[size - k] * data[size - k];
    // Starts one past the middle, so data[N / 2] is not touched.
    for (int32_t k = halfSize + 1; k < size; ++k)
        data[k] = 0.0f;
    return kNoError;
}

// fft is built from log2n, so log2n has to stay declared before it in the class. A size between
// powers would round up, 12 to 4 bits, but the creation functions refuse such sizes.
CFFT_AltiVec::CFFT_AltiVec(int32_t n, uint32_t features)
    : CFFT(n), log2n(highestBit(n) + ((n & (n - 1)) ? 1 : 0)), fft(log2n),
      squareRoots(features & Platform::kVectorUnit ? vectorSquareRoots : scalarSquareRoots)
{
    // At least one element is requested because calloc of zero bytes may return null, which
    // isValid would take for a failure.
    splitReal = static_cast<float*>(std::calloc(halfSize > 0 ? halfSize : 1, sizeof(float)));
    splitImag = static_cast<float*>(std::calloc(halfSize > 0 ? halfSize : 1, sizeof(float)));
}

CFFT_AltiVec::~CFFT_AltiVec()
{
    std::free(splitReal);
    std::free(splitImag);
}

int32_t CFFT_AltiVec::init(int32_t windowType)
{
    // The vector class needs no tables of its own, only the window.
    const int32_t keep = windowType;
    if (keep == 0)
    {
        std::free(window);
        window = nullptr;
        return kNoError;
    }
    if (keep != 1 && keep != 2) return kNoError;
    // An existing window has the right length already, so switching between types 1 and 2 only
    // refills it.
    if (!window) window = static_cast<float*>(std::malloc(sizeof(float) * size));
    if (!window) return kMemError;
    const double pi = std::numbers::pi;
    for (int32_t i = 0; i < size; ++i)
    {
        const double s = std::sin(pi * i / size);
        window[i] = keep == 1 ? static_cast<float>(s * s)
                              : static_cast<float>(0.42 - 0.5 * std::cos(2 * pi * i / size) +
                                                   0.08 * std::cos(4 * pi * i / size));
    }
    return kNoError;
}

int32_t CFFT_AltiVec::forward(float* data)
{
    applyWindow(data);
    fft.forward(data);
    return 1;
}

int32_t CFFT_AltiVec::inverse(float* data)
{
    fft.inverse(data);
    return kNoError;
}

int32_t CFFT_AltiVec::magnitudes(float* data)
{
    Platform::SplitComplex z{splitReal, splitImag};
    Platform::ctoz(data, z, halfSize);
    // In the packed order this slot holds X[N / 2], not an imaginary part. Left in place, it would
    // be added to the magnitude of bin 0.
    splitImag[0] = 0.0f;
    Platform::vsq(splitReal, splitReal, halfSize);
    Platform::vsq(splitImag, splitImag, halfSize);
    // Writes the first N / 2 values of data; the upper half still holds packed spectrum values
    // afterwards.
    Platform::vadd(splitReal, splitImag, data, halfSize);
    squareRoots(data, halfSize);
    return kNoError;
}

int32_t CFFT_AltiVec::powers(float* data)
{
    Platform::SplitComplex z{splitReal, splitImag};
    Platform::ctoz(data, z, halfSize);
    splitImag[0] = 0.0f;
    Platform::vsq(splitReal, splitReal, halfSize);
    Platform::vsq(splitImag, splitImag, halfSize);
    Platform::vadd(splitReal, splitImag, splitReal, halfSize);
    std::memset(splitImag, 0, sizeof(float) * halfSize);
    // Interleaving with the zeros puts the power of bin k at data[2k], so the block is again a
    // packed spectrum that inverse can take. The plain class stores it at data[k] instead, so
    // callers cannot swap the classes blindly.
    Platform::ztoc(z, data, halfSize);
    return kNoError;
}
