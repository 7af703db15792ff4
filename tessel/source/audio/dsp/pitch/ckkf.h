#pragma once
// Cross-correlation of two blocks through the FFT. The spectrum product
// alternates its sign from bin to bin, which moves the zero lag to the middle
// of the result: result[N/2 + n] = sum a[m + n] b[m], unnormalised. The base
// class runs on the plain FFT's half-complex order, CKKF_AltiVec (the one the
// analysis makes) on the vector FFT's packed order with a scalar or a vector
// product routine; all compute the same values.

#include "audio/dsp/pitch/cfft.h"

#include <cstdint>

class CKKF
{
public:
    virtual ~CKKF();
    virtual void multiplySpectra();

    // N is the smallest power of two >= n (at least 4).
    static int32_t CreateInstance(CKKF*& kkf, int32_t n);
    static void DestroyInstance(CKKF* kkf) { delete kkf; }

    // Correlates a[0, la) with b[0, lb) (each cut to N). Needs N >= 2 W for
    // blocks of W to stay free of wrap-around.
    int32_t correlate(const float* a, int32_t la, const float* b, int32_t lb);
    int32_t getResult(float** result);
    // The lag of the largest correlation within radius r of the expected lag
    // e, kept inside the limit h; e when nothing is above 0.
    int32_t findPeak(int32_t h, int32_t e, int32_t r);

    int32_t getSize() const { return size; }
    bool isValid() const { return fft && bufferA && bufferB && result; }

protected:
    CKKF(int32_t n, CFFT* transform);
    static int32_t sizeFor(int32_t n, bool wide);

    int32_t size;
    int32_t halfSize;
    CFFT* fft;
    float* bufferA = nullptr;
    float* bufferB = nullptr;
    float* result = nullptr;
};

class CKKF_AltiVec final : public CKKF
{
public:
    ~CKKF_AltiVec() override;
    void multiplySpectra() override;

    // features: the processor feature word; without the vector unit the
    // scalar product runs.
    static int32_t CreateInstance(CKKF*& kkf, int32_t n, uint32_t features);

private:
    CKKF_AltiVec(int32_t n, CFFT* transform, uint32_t features);

    float* split[6] = {};
    bool vectorProduct;
};
