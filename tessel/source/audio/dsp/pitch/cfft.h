#pragma once
// The real FFT of the pitch analysis. CFFT_AltiVec, the one the analysis
// makes, runs on the platform's vector library and keeps the packed order
//   data[0] = X[0], data[1] = X[N/2], data[2k], data[2k + 1] = Re, Im of X[k];
// CFFT computes the same transforms in plain code (Sorensen's split-radix
// real FFT) in half-complex order instead:
//   data[0] = X[0], data[k] = Re X[k], data[N - k] = Im X[k], data[N/2] = X[N/2].
// Both give the plain sum X[k] = sum x[n] e^(-2 pi i k n / N) forward and the
// plain sum with e^(+...) inverse, not divided by N. Everything is allocated
// at creation; N is a power of two (other sizes are refused).

#include "platform/vecmath/vecmath.h"

#include <cstdint>

class CFFT
{
public:
    virtual ~CFFT();
    virtual int32_t forward(float* data);
    virtual int32_t inverse(float* data);
    // data[k] = |X[k]| for 0 <= k < N/2 (bin 0 counted real only).
    virtual int32_t magnitudes(float* data);
    // The squared magnitudes: data[0, N/2), the imaginary slots zeroed.
    virtual int32_t powers(float* data);
    virtual int32_t scale(float* data, int32_t n);
    // Window 0: none, 1: sin^2, 2: Blackman; other values keep the window.
    virtual int32_t init(int32_t windowType);
    virtual int32_t applyWindow(float* data);

    // CFFT_AltiVec of size n with the window; 5000003 for a size that is not
    // a power of two from 2 to 2^24, 1000001 when the tables cannot be made.
    static int32_t CreateInstance(CFFT*& fft, int32_t n, int32_t windowType);
    // The plain-code transform, with the same checks.
    static int32_t CreatePlainInstance(CFFT*& fft, int32_t n, int32_t windowType);
    static void DestroyInstance(CFFT* fft) { delete fft; }

    int32_t getSize() const { return size; }

protected:
    explicit CFFT(int32_t n);
    static bool validSize(int32_t n) { return n >= 2 && n <= (1 << 24) && (n & (n - 1)) == 0; }

    int32_t size;
    int32_t halfSize;
    float* window = nullptr;

private:
    void transformReal(float* data);

    float* cosTable = nullptr; // N / 8 values, made by init
    float* sinTable = nullptr;
    float* work = nullptr; // N values for the inverse
};

class CFFT_AltiVec final : public CFFT
{
public:
    ~CFFT_AltiVec() override;
    int32_t forward(float* data) override;
    int32_t inverse(float* data) override;
    int32_t magnitudes(float* data) override;
    // The squared magnitudes at the even positions, 0 between.
    int32_t powers(float* data) override;
    int32_t init(int32_t windowType) override;

    // features: the processor feature word; with the vector unit the square
    // roots run four at a time. Both routines compute the same values.
    CFFT_AltiVec(int32_t n, uint32_t features);
    bool isValid() const { return fft.isValid() && splitReal && splitImag; }

private:
    int32_t log2n;
    Platform::RealFft fft;
    float* splitReal = nullptr;
    float* splitImag = nullptr;
    void (*squareRoots)(float* data, int32_t n);
};
