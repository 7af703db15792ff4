/*
 * Correlates two blocks by transforming both, multiplying one spectrum by the conjugate of the
 * other and transforming back, then searches the result for a peak near an expected lag. correlate
 * drives these steps and calls the virtual multiplySpectra, which has to match the bin order of
 * the transform its class was created with. findPeak and getResult use the buffer filled by the
 * latest correlate call; before the first one it is all zeros.
 */
#include "audio/dsp/pitch/ckkf.h"

#include "audio/dsp/pitch/pitchresult.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace PitchResult;

int32_t CKKF::sizeFor(int32_t n, bool wide)
{
    // The limits keep the size within what the transforms accept. The lower one also makes N / 2
    // even, which the sign pattern of the spectrum product relies on.
    if (n < 4) n = 4;
    if (n > (1 << 22)) n = 1 << 22;
    if (wide)
        return static_cast<int32_t>(
            std::pow(2.0, std::ceil(std::log(static_cast<double>(n)) * 1.4426950216293335)) + 0.5);
    // For n = 1000 the scaled logarithm is about 9.97, rounds up to 10 and gives 1024. Adding 0.5
    // before the cast keeps a power computed just below 1024 from becoming 1023.
    return static_cast<int32_t>(
        std::pow(2.0f, std::ceil(std::log(static_cast<float>(n)) * 1.4426950216293335f)) + 0.5f);
}

// Takes ownership of the transform, which the destructor destroys. A failed allocation shows only
// through isValid, so creation has to check it.
CKKF::CKKF(int32_t n, CFFT* transform) : size(n), halfSize(n / 2), fft(transform)
{
    bufferA = static_cast<float*>(std::calloc(n, sizeof(float)));
    bufferB = static_cast<float*>(std::calloc(n, sizeof(float)));
    result = static_cast<float*>(std::calloc(n, sizeof(float)));
}

CKKF::~CKKF()
{
    CFFT::DestroyInstance(fft);
    std::free(bufferA);
    std::free(bufferB);
    std::free(result);
}

int32_t CKKF::CreateInstance(CKKF*& kkf, int32_t n)
{
    kkf = nullptr;
    const int32_t size = sizeFor(n, false);
    CFFT* transform = nullptr;
    if (CFFT::CreatePlainInstance(transform, size, 0) != kNoError) return kMemError;
    auto* made = new (std::nothrow) CKKF(size, transform);
    if (!made)
    {
        // No object owns the transform yet, so it is destroyed here. Once the object exists,
        // deleting it does that, and a second call would free it twice.
        CFFT::DestroyInstance(transform);
        return kMemError;
    }
    if (!made->isValid())
    {
        delete made;
        return kMemError;
    }
    kkf = made;
    return kNoError;
}

int32_t CKKF::correlate(const float* a, int32_t la, const float* b, int32_t lb)
{
    la = std::clamp(la, 0, size);
    lb = std::clamp(lb, 0, size);
    // The buffers still hold the spectra of the previous call; clearing them gives blocks shorter
    // than N their zero padding.
    std::memset(bufferA, 0, sizeof(float) * size);
    std::memset(bufferB, 0, sizeof(float) * size);
    if (la > 0) std::memcpy(bufferA, a, sizeof(float) * la);
    if (lb > 0) std::memcpy(bufferB, b, sizeof(float) * lb);
    fft->forward(bufferA);
    fft->forward(bufferB);
    multiplySpectra();
    // Runs in place on the product. With N = 8, a single 1 at a[3] and another at b[1] give 8 at
    // result[6]: lag 2 after the middle, times the factor N.
    fft->inverse(result);
    fft->scale(result, size);
    return kNoError;
}

int32_t CKKF::getResult(float** out)
{
    if (out) *out = result;
    return size;
}

// The half-complex order: [k] real, [N - k] imaginary.
void CKKF::multiplySpectra()
{
    // Bins 0 and N / 2 have no imaginary part. N / 2 is even, so the alternating sign is plus
    // there and can be left out.
    result[0] = bufferA[0] * bufferB[0];
    result[halfSize] = bufferA[halfSize] * bufferB[halfSize];
    float s = -1.0f;
    for (int32_t k = 1; k < halfSize; ++k, s = -s)
    {
        const float ar = bufferA[k], ai = bufferA[size - k], br = bufferB[k], bi = bufferB[size - k];
        result[k] = (ar * br + ai * bi) * s;
        result[size - k] = (ai * br - ar * bi) * s;
    }
}

int32_t CKKF::findPeak(int32_t h, int32_t e, int32_t r)
{
    const int32_t middle = halfSize;
    int32_t lo = middle + e - r;
    int32_t hi = middle + e + r;
    // At a limit the search range is shifted, not cut, and still spans 2 r + 1 lags. With N = 16,
    // h = 4, e = 3 and r = 2, the range 9 to 13 passes 12 and becomes 7 to 11.
    if (lo < middle - h)
    {
        lo = middle - h - 1;
        hi = lo + 2 * r;
    }
    else if (hi > middle + h)
    {
        hi = middle + h - 1;
        lo = hi - 2 * r;
    }
    lo = std::max(lo, 0);
    hi = std::min(hi, size - 1);
    if (hi < lo) return e;
    int32_t winner = -1;
    double best = 0.0;
    for (int32_t i = lo; i <= hi; ++i)
    {
        // Quantised, so that near-equal peaks go to the lower index.
        const double q = std::floor(static_cast<double>(result[i]) * 10000.0);
        // best starts at 0, so a value has to reach 0.0001 to count at all. 0.50001 and 0.50003
        // both quantise to 5000, and the strict comparison keeps the first.
        if (q > best)
        {
            best = q;
            winner = i;
        }
    }
    return winner < 0 ? e : winner - middle;
}

int32_t CKKF_AltiVec::CreateInstance(CKKF*& kkf, int32_t n, uint32_t features)
{
    kkf = nullptr;
    const int32_t size = sizeFor(n, true);
    CFFT* transform = nullptr;
    if (CFFT::CreateInstance(transform, size, 0) != kNoError) return kMemError;
    auto* made = new (std::nothrow) CKKF_AltiVec(size, transform, features);
    if (!made)
    {
        CFFT::DestroyInstance(transform);
        return kMemError;
    }
    // isValid covers the base class's buffers only, so the six split arrays are checked
    // separately.
    bool complete = made->isValid();
    for (float* buffer : made->split)
        complete = complete && buffer;
    if (!complete)
    {
        delete made;
        return kMemError;
    }
    kkf = made;
    return kNoError;
}

CKKF_AltiVec::CKKF_AltiVec(int32_t n, CFFT* transform, uint32_t features)
    : CKKF(n, transform), vectorProduct((features & Platform::kVectorUnit) != 0)
{
    for (float*& buffer : split)
        buffer = static_cast<float*>(std::calloc(n / 2, sizeof(float)));
}

CKKF_AltiVec::~CKKF_AltiVec()
{
    for (float* buffer : split)
        std::free(buffer);
}

// The packed order: DC and Nyquist in the first pair, then the bins.
void CKKF_AltiVec::multiplySpectra()
{
    float *ar = split[0], *ai = split[1], *br = split[2], *bi = split[3], *pr = split[4], *pi = split[5];
    Platform::ctoz(bufferA, {ar, ai}, halfSize);
    Platform::ctoz(bufferB, {br, bi}, halfSize);
    // The first pair holds two unrelated real values, so its halves are multiplied separately; a
    // complex product would mix bin 0 with bin N / 2.
    pr[0] = ar[0] * br[0];
    pi[0] = ai[0] * bi[0];
    if (vectorProduct)
    {
        // Two bins at a time: the odd one negated, the even one not.
        int32_t k = 1;
        // k stays odd because it starts at 1 and steps by 2, which fixes the signs. For halfSize =
        // 8 the pairs are 1-2, 3-4 and 5-6, and the loop below takes 7.
        for (; k + 1 < halfSize; k += 2)
        {
            pr[k] = -(ar[k] * br[k] + ai[k] * bi[k]);
            pi[k] = -(ai[k] * br[k] - ar[k] * bi[k]);
            pr[k + 1] = ar[k + 1] * br[k + 1] + ai[k + 1] * bi[k + 1];
            pi[k + 1] = ai[k + 1] * br[k + 1] - ar[k + 1] * bi[k + 1];
        }
        for (; k < halfSize; ++k)
        {
            const float s = (k & 1) ? -1.0f : 1.0f;
            pr[k] = (ar[k] * br[k] + ai[k] * bi[k]) * s;
            pi[k] = (ai[k] * br[k] - ar[k] * bi[k]) * s;
        }
    }
    else
    {
        float s = -1.0f;
        for (int32_t k = 1; k < halfSize; ++k, s = -s)
        {
            pr[k] = (ar[k] * br[k] + ai[k] * bi[k]) * s;
            pi[k] = (ai[k] * br[k] - ar[k] * bi[k]) * s;
        }
    }
    Platform::ztoc({pr, pi}, result, halfSize);
}
