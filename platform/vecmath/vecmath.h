#pragma once
// The vector library the pitch analysis stands on, over FFTW3 single
// precision and plain loops.
//
// A RealFft makes its FFTW plans once, at construction, under one
// process-wide lock (FFTW's planner is not thread-safe); forward and inverse
// then run lock-free on the object's own aligned buffers, so that each owner
// may transform on its own thread. The spectrum is packed in place as
//   data[0] = X[0], data[1] = X[N/2], data[2k], data[2k + 1] = Re, Im of X[k]
// with X[k] = sum x[n] e^(-2 pi i k n / N) (the plain sum, no scaling);
// inverse takes the same order and returns the plain sum with e^(+...), not
// divided by N, so forward then inverse multiplies by N.

#include <cstdint>

namespace Platform
{

struct SplitComplex
{
    float* realp;
    float* imagp;
};

class RealFft
{
public:
    // log2 N from 1 to 24; isValid() tells whether the plans exist.
    explicit RealFft(int log2n);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    bool isValid() const { return forwardPlan != nullptr && inversePlan != nullptr; }
    int size() const { return n; }
    int log2Size() const { return log2n; }

    // In place, N floats in the packed order above. Nothing when not valid.
    void forward(float* data);
    void inverse(float* data);

private:
    int log2n = 0;
    int n = 0;
    float* real = nullptr;    // N floats
    float* complex = nullptr; // N / 2 + 1 interleaved pairs
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};

// Interleaved pairs to split form and back (n pairs, unit strides).
void ctoz(const float* pairs, SplitComplex z, int n);
void ztoc(SplitComplex z, float* pairs, int n);

void vsmul(const float* a, float scalar, float* out, int n);
void vsq(const float* a, float* out, int n);
void vadd(const float* a, const float* b, float* out, int n);
void vmul(const float* a, const float* b, float* out, int n);

// The processor feature word: kVectorUnit is set where the machine has a
// vector unit (every x86-64 has SSE2).
constexpr uint32_t kVectorUnit = 0x10;
uint32_t processorFeatures();

} // namespace Platform
