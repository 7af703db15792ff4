#pragma once
// The library's own real-input fast transforms behind one interface, for
// analysis code (nothing on the audio thread uses them):
//   PFfcAlgorithm     a real FFT built on a complex radix-2 transform of half
//                     the length, with the exponent e^(+2 pi i k t / n);
//   PFftRiscAlgorithm the same transform and data layout with its tables
//                     prepared once per size (8 to 524288 points);
//   PFhtAlgorithm     a fast Hartley transform, out of place.
// The two FFTs leave [0] = X[0], [1] = X[n/2] and then the real and imaginary
// parts of X[1] .. X[n/2 - 1] in pairs; both run unscaled forward, and their
// inverse scales by 2 / n so that inverse(forward(x)) = x. The Hartley
// transform H[k] = sum x[t] (cos + sin)(2 pi k t / n) is its own inverse up to
// the division by n its inverse does. Data are n 32-bit floats, n a power of
// two; the method-table order below is the interface's.

#include "base/object/ftypes.h"

#include <memory>
#include <vector>

class MFftAlgorithm
{
public:
    // 0 and 1
    virtual ~MFftAlgorithm() = default;
    // 2: false when the call cannot be served (see each class).
    virtual bool transform(bool forward, float* input, float* output, uint32 n) = 0;
    // 3: spectrum[0] = the stored X[0] (signed), spectrum[k] = |X[k]| for
    // k = 1 .. n/2 - 1; answers the largest of those (k >= 1).
    virtual float magnitudeSpectrum(const float* data, float* spectrum, uint32 n) = 0;
    // 4: 20 ln of the stored X[0], 10 ln |X[k]|^2 (natural logarithms);
    // answers the largest for k >= 1.
    virtual float logSpectrum(const float* data, float* spectrum, uint32 n) = 0;
    // 5: the two stored values of bin k.
    virtual void getBin(const float* data, uint32 k, double& first, double& second) = 0;
    // 6
    virtual void setBin(float* data, uint32 k, double first, double second) = 0;

    uint32 getSize() const { return size; }
    void setSize(uint32 value) { size = value; }

    // What the spectra answer when they have no bin k >= 1.
    static constexpr float kNoBins = -3.4028235e38f;

protected:
    uint32 size = 0;
};

// The tables of one size, shared by copies of a class (mfftalgorithm.cpp).
class PFftPlan;

// What the three classes run on: a complex transform of n/2 points in
// radix-4 passes over separate real and imaginary rows, with every twiddle
// taken from the plan, followed by the split into the real spectrum. The
// rows are the scratch of one transform at a time.
class PFftEngine
{
public:
    // Prepares the plan for n (a power of two from 2 on) unless it has it.
    void prepare(uint32 n);
    // The real transform of n points from `input` into the FFT layout at
    // `output` (either may be the other): e^(+2 pi i k t / n), unscaled.
    void forward(const float* input, float* output, uint32 n);
    // The same, written as the Hartley transform H[k] = Re X[k] + Im X[k].
    void forwardHartley(const float* input, float* output, uint32 n);
    // From the FFT layout (overwritten) back to n samples, scaled by 2 / n.
    void inverse(float* data, uint32 n);

private:
    template <bool Forward>
    void complexTransform(const float* input);

    std::shared_ptr<const PFftPlan> plan;
    std::vector<float> rows;
};

// The layout of both FFTs: bin 0 holds X[0] and X[n/2], bin k the real and
// imaginary part of X[k].
class PFftLayout : public MFftAlgorithm
{
public:
    float magnitudeSpectrum(const float* data, float* spectrum, uint32 n) override;
    float logSpectrum(const float* data, float* spectrum, uint32 n) override;
    void getBin(const float* data, uint32 k, double& first, double& second) override;
    void setBin(float* data, uint32 k, double first, double second) override;

protected:
    PFftEngine engine;
};

class PFfcAlgorithm final : public PFftLayout
{
public:
    // In place only (input == output) and n a power of two from 2 on; else
    // false and nothing changed.
    bool transform(bool forward, float* input, float* output, uint32 n) override;
};

class PFftRiscAlgorithm final : public PFftLayout
{
public:
    explicit PFftRiscAlgorithm(uint32 n = 1024);

    // Prepares the table for n = 2^m, 3 <= m <= 19; otherwise size 0 and
    // false. Answers whether the size is valid.
    bool setSize(uint32 n);
    bool isValid() const { return valid; }
    // In place only; another n first resizes; false when not valid.
    bool transform(bool forward, float* input, float* output, uint32 n) override;

private:
    bool valid = false;
};

class PFhtAlgorithm final : public MFftAlgorithm
{
public:
    // Out of place (the input is kept); n a power of two. The size becomes n.
    bool transform(bool forward, float* input, float* output, uint32 n) override;
    // |X[k]| x sqrt(2) from H[k] and H[n-k].
    float magnitudeSpectrum(const float* data, float* spectrum, uint32 n) override;
    float logSpectrum(const float* data, float* spectrum, uint32 n) override;
    // first = H[k], second = H[n-k] (0 for k = 0), n being the last size.
    void getBin(const float* data, uint32 k, double& first, double& second) override;
    void setBin(float* data, uint32 k, double first, double second) override;

private:
    PFftEngine engine;
};

// Magnitude (x 2.828427125) and phase in degrees of bin k, the phase divided
// by k. For bin 0 the phase is left undivided.
void magnitudeAndPhase(MFftAlgorithm& algorithm, const float* data, int32 unused, uint32 k, double& magnitude,
                       double& phase);
