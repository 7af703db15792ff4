/*
 * Wraps FFTW's real transforms and adds element-wise loops over float arrays. The constructor
 * plans both directions on two buffers the object owns; forward and inverse copy the caller's data
 * in, run the plan and copy the result back, converting between FFTW's N/2 + 1 pairs and the
 * packed N floats. The two directions share those buffers, so one object serves one thread at a
 * time.
 */
#include "platform/vecmath/vecmath.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>

namespace Platform
{
namespace
{
std::mutex& plannerLock()
{
    // Built on first use, so a RealFft constructed during static initialisation finds it ready.
    static std::mutex lock;
    return lock;
}
} // namespace

RealFft::RealFft(int log2Length)
{
    if (log2Length < 1 || log2Length > 24) return;
    log2n = log2Length;
    n = 1 << log2Length;
    std::lock_guard<std::mutex> guard(plannerLock());
    real = static_cast<float*>(fftwf_malloc(sizeof(float) * n));
    complex = static_cast<float*>(fftwf_malloc(sizeof(fftwf_complex) * (n / 2 + 1)));
    // Leaves the plans null, so isValid() is false; the destructor frees whichever buffer was
    // obtained.
    if (!real || !complex) return;
    auto* c = reinterpret_cast<fftwf_complex*>(complex);
    // Estimated plans: measuring would overwrite the buffers and cost far
    // more than the transforms an analysis runs.
    forwardPlan = fftwf_plan_dft_r2c_1d(n, real, c, FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_c2r_1d(n, c, real, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
}

RealFft::~RealFft()
{
    // Destroying a plan touches the planner's shared state too, hence the same lock as for
    // planning.
    std::lock_guard<std::mutex> guard(plannerLock());
    if (forwardPlan) fftwf_destroy_plan(static_cast<fftwf_plan>(forwardPlan));
    if (inversePlan) fftwf_destroy_plan(static_cast<fftwf_plan>(inversePlan));
    if (real) fftwf_free(real);
    if (complex) fftwf_free(complex);
}

void RealFft::forward(float* data)
{
    if (!isValid()) return;
    std::memcpy(real, data, sizeof(float) * n);
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(forwardPlan), real,
                          reinterpret_cast<fftwf_complex*>(complex));
    data[0] = complex[0];
    // For N = 8 the buffer holds bins 0 to 4, and complex[8] is the real part of bin 4. The
    // imaginary parts of bins 0 and 4 are zero for real input, which frees the slot used here.
    data[1] = complex[n]; // bin N/2, real
    std::memcpy(data + 2, complex + 2, sizeof(float) * (n - 2));
}

void RealFft::inverse(float* data)
{
    if (!isValid()) return;
    complex[0] = data[0];
    // The buffer may still hold an earlier transform, so both imaginary parts that the packed form
    // omits are cleared.
    complex[1] = 0.0f;
    std::memcpy(complex + 2, data + 2, sizeof(float) * (n - 2));
    complex[n] = data[1];
    complex[n + 1] = 0.0f;
    fftwf_execute_dft_c2r(static_cast<fftwf_plan>(inversePlan), reinterpret_cast<fftwf_complex*>(complex),
                          real);
    std::memcpy(data, real, sizeof(float) * n);
}

void ctoz(const float* pairs, SplitComplex z, int n)
{
    for (int i = 0; i < n; ++i)
    {
        z.realp[i] = pairs[2 * i];
        z.imagp[i] = pairs[2 * i + 1];
    }
}

void ztoc(SplitComplex z, float* pairs, int n)
{
    for (int i = 0; i < n; ++i)
    {
        pairs[2 * i] = z.realp[i];
        pairs[2 * i + 1] = z.imagp[i];
    }
}

void vsmul(const float* a, float scalar, float* out, int n)
{
    // Each element is read before its own slot is written, so `out` may be `a` itself.
    for (int i = 0; i < n; ++i)
        out[i] = a[i] * scalar;
}

void vsq(const float* a, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] * a[i];
}

void vadd(const float* a, const float* b, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] + b[i];
}

void vmul(const float* a, const float* b, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] * b[i];
}

uint32_t processorFeatures()
{
    return kVectorUnit;
}

} // namespace Platform
