#include "audio/dsp/mfftalgorithm.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace
{

constexpr double kFftPi = std::numbers::pi;

bool isPowerOfTwo(uint32 n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

// Four floats at a time where the compiler has vector registers; loads and
// stores go through memcpy, so the rows need no alignment.
typedef float FftLanes __attribute__((vector_size(16)));
constexpr uint32 kFftLaneWidth = 4;
// Floats between the real and the imaginary row: rows a power of two apart
// put the loads of one on the addresses of the stores of the other modulo
// 4 KiB, which stalls the loads.
constexpr uint32 kFftRowGap = 16;

inline FftLanes fftLoad(const float* p, FftLanes)
{
    FftLanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void fftStore(float* p, FftLanes v)
{
    std::memcpy(p, &v, sizeof v);
}

uint32 fftLog2(uint32 n)
{
    uint32 bits = 0;
    while ((1u << bits) < n)
        ++bits;
    return bits;
}

// One radix-4 pass of the decimation in time over blocks of 4 x span points
// that hold four transforms of `span` points each in bit-reversed order:
// a, c, b, d of the textbook butterfly sit at offsets 0, span, 2 span and
// 3 span. `Forward` is the exponent e^(+...); the inverse conjugates the
// twiddles. The span is a multiple of the lane width.
template <bool Forward>
void fftRadix4Pass(float* re, float* im, uint32 points, uint32 span, const float* twiddles)
{
    using Lane = FftLanes;
    constexpr uint32 width = kFftLaneWidth;
    const Lane lane{};
    for (uint32 start = 0; start < points; start += 4 * span)
    {
        float* r0 = re + start;
        float* i0 = im + start;
        for (uint32 m = 0; m < span; m += width)
        {
            const float* w = twiddles + 6 * m;
            const float *w1r = w, *w1i = w + width, *w2r = w + 2 * width, *w2i = w + 3 * width;
            const float *w3r = w + 4 * width, *w3i = w + 5 * width;
            const Lane ar = fftLoad(r0 + m, lane), ai = fftLoad(i0 + m, lane);
            const Lane br0 = fftLoad(r0 + span + m, lane), bi0 = fftLoad(i0 + span + m, lane);
            const Lane cr0 = fftLoad(r0 + 2 * span + m, lane), ci0 = fftLoad(i0 + 2 * span + m, lane);
            const Lane dr0 = fftLoad(r0 + 3 * span + m, lane), di0 = fftLoad(i0 + 3 * span + m, lane);
            const Lane ur = fftLoad(w2r, lane), ui = fftLoad(w2i, lane);
            const Lane vr = fftLoad(w1r, lane), vi = fftLoad(w1i, lane);
            const Lane xr = fftLoad(w3r, lane), xi = fftLoad(w3i, lane);
            Lane br, bi, cr, ci, dr, di;
            if constexpr (Forward)
            {
                br = ur * br0 - ui * bi0, bi = ur * bi0 + ui * br0;
                cr = vr * cr0 - vi * ci0, ci = vr * ci0 + vi * cr0;
                dr = xr * dr0 - xi * di0, di = xr * di0 + xi * dr0;
            }
            else
            {
                br = ur * br0 + ui * bi0, bi = ur * bi0 - ui * br0;
                cr = vr * cr0 + vi * ci0, ci = vr * ci0 - vi * cr0;
                dr = xr * dr0 + xi * di0, di = xr * di0 - xi * dr0;
            }
            const Lane t0r = ar + br, t0i = ai + bi;
            const Lane t1r = ar - br, t1i = ai - bi;
            const Lane t2r = cr + dr, t2i = ci + di;
            // (c - d) times +i forward, -i inverse.
            const Lane t3r = Forward ? di - ci : ci - di;
            const Lane t3i = Forward ? cr - dr : dr - cr;
            fftStore(r0 + m, t0r + t2r), fftStore(i0 + m, t0i + t2i);
            fftStore(r0 + 2 * span + m, t0r - t2r), fftStore(i0 + 2 * span + m, t0i - t2i);
            fftStore(r0 + span + m, t1r + t3r), fftStore(i0 + span + m, t1i + t3i);
            fftStore(r0 + 3 * span + m, t1r - t3r), fftStore(i0 + 3 * span + m, t1i - t3i);
        }
    }
}

// The last pass when the point count is an odd power of two: radix 2 over
// the two halves, with w^m, w = e^(+i pi / span).
template <bool Forward>
void fftRadix2Pass(float* re, float* im, uint32 span, const float* twiddles)
{
    const FftLanes lane{};
    for (uint32 m = 0; m < span; m += kFftLaneWidth)
    {
        const FftLanes ar = fftLoad(re + m, lane), ai = fftLoad(im + m, lane);
        const FftLanes br0 = fftLoad(re + span + m, lane), bi0 = fftLoad(im + span + m, lane);
        const FftLanes ur = fftLoad(twiddles + 2 * m, lane), ui = fftLoad(twiddles + 2 * m + kFftLaneWidth, lane);
        FftLanes br, bi;
        if constexpr (Forward)
            br = ur * br0 - ui * bi0, bi = ur * bi0 + ui * br0;
        else
            br = ur * br0 + ui * bi0, bi = ur * bi0 - ui * br0;
        fftStore(re + m, ar + br), fftStore(im + m, ai + bi);
        fftStore(re + span + m, ar - br), fftStore(im + span + m, ai - bi);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The plan and the engine

class PFftPlan
{
public:
    explicit PFftPlan(uint32 n);

    struct Pass
    {
        uint32 span;
        // Into twiddles: for each lane group of m, the lanes of w^m, w^2m and
        // w^3m (real, imaginary), so that one stream feeds a pass.
        uint32 offset;
    };

    uint32 size = 0;   // real points
    uint32 points = 0; // complex points, size / 2
    // A first pass of radix 2 (2 and 4 points), else of radix 4; more than
    // 4 points of an odd power of two end with a radix-2 pass (lastOffset).
    bool radix2First = false;
    bool radix2Last = false;
    uint32 lastOffset = 0;
    std::vector<uint32> order; // the bit-reversed source of each point
    std::vector<Pass> passes;
    std::vector<float> twiddles;
    // cos and sin of 2 pi k / size for the split, k < size / 4.
    std::vector<float> splitCos;
    std::vector<float> splitSin;
};

PFftPlan::PFftPlan(uint32 n) : size(n), points(n / 2)
{
    const uint32 bits = fftLog2(points);
    order.resize(points);
    for (uint32 i = 0; i < points; ++i)
    {
        uint32 r = 0;
        for (uint32 b = 0; b < bits; ++b)
            r |= ((i >> b) & 1u) << (bits - 1 - b);
        order[i] = r;
    }
    radix2First = points <= 2;
    radix2Last = points > 4 && (bits & 1u) != 0;
    // w^m, w^2m and w^3m with w = e^(+i pi / 2 span), from angles in double.
    for (uint32 span = 4; span * 4 <= points; span *= 4)
    {
        passes.push_back({span, static_cast<uint32>(twiddles.size())});
        twiddles.resize(twiddles.size() + 6 * span);
        float* row = twiddles.data() + passes.back().offset;
        for (uint32 m = 0; m < span; ++m)
            for (uint32 p = 1; p <= 3; ++p)
            {
                const double angle = kFftPi * static_cast<double>(p * m) / (2.0 * static_cast<double>(span));
                float* group = row + 6 * (m - m % kFftLaneWidth) + m % kFftLaneWidth;
                group[(2 * (p - 1)) * kFftLaneWidth] = static_cast<float>(std::cos(angle));
                group[(2 * (p - 1) + 1) * kFftLaneWidth] = static_cast<float>(std::sin(angle));
            }
    }
    if (radix2Last)
    {
        const uint32 span = points / 2;
        lastOffset = static_cast<uint32>(twiddles.size());
        twiddles.resize(twiddles.size() + 2 * span);
        for (uint32 m = 0; m < span; ++m)
        {
            const double angle = kFftPi * static_cast<double>(m) / static_cast<double>(span);
            float* group = twiddles.data() + lastOffset + 2 * (m - m % kFftLaneWidth) + m % kFftLaneWidth;
            group[0] = static_cast<float>(std::cos(angle));
            group[kFftLaneWidth] = static_cast<float>(std::sin(angle));
        }
    }
    splitCos.resize(n / 4);
    splitSin.resize(n / 4);
    for (uint32 k = 0; k < n / 4; ++k)
    {
        const double angle = 2.0 * kFftPi * static_cast<double>(k) / static_cast<double>(n);
        splitCos[k] = static_cast<float>(std::cos(angle));
        splitSin[k] = static_cast<float>(std::sin(angle));
    }
}

void PFftEngine::prepare(uint32 n)
{
    if (plan && plan->size == n) return;
    plan = std::make_shared<const PFftPlan>(n);
    rows.assign(n + kFftRowGap, 0.0f);
}

// Gathers the interleaved input in bit-reversed order into the rows with the
// first pass (radix 2 or 4, no twiddles) on the way, then runs the others.
template <bool Forward>
void PFftEngine::complexTransform(const float* input)
{
    const PFftPlan& p = *plan;
    const uint32 points = p.points;
    float* re = rows.data();
    float* im = re + points + kFftRowGap;
    const uint32* order = p.order.data();
    if (points == 1)
    {
        re[0] = input[0];
        im[0] = input[1];
        return;
    }
    if (p.radix2First)
        for (uint32 j = 0; j < points; j += 2)
        {
            const float* a = input + 2 * order[j];
            const float* b = input + 2 * order[j + 1];
            re[j] = a[0] + b[0], im[j] = a[1] + b[1];
            re[j + 1] = a[0] - b[0], im[j + 1] = a[1] - b[1];
        }
    else
        for (uint32 j = 0; j < points; j += 4)
        {
            const float* a = input + 2 * order[j];
            const float* c = input + 2 * order[j + 1];
            const float* b = input + 2 * order[j + 2];
            const float* d = input + 2 * order[j + 3];
            const float t0r = a[0] + c[0], t0i = a[1] + c[1];
            const float t1r = a[0] - c[0], t1i = a[1] - c[1];
            const float t2r = b[0] + d[0], t2i = b[1] + d[1];
            const float t3r = Forward ? d[1] - b[1] : b[1] - d[1];
            const float t3i = Forward ? b[0] - d[0] : d[0] - b[0];
            re[j] = t0r + t2r, im[j] = t0i + t2i;
            re[j + 2] = t0r - t2r, im[j + 2] = t0i - t2i;
            re[j + 1] = t1r + t3r, im[j + 1] = t1i + t3i;
            re[j + 3] = t1r - t3r, im[j + 3] = t1i - t3i;
        }
    for (const PFftPlan::Pass& pass : p.passes)
        fftRadix4Pass<Forward>(re, im, points, pass.span, p.twiddles.data() + pass.offset);
    if (p.radix2Last) fftRadix2Pass<Forward>(re, im, points / 2, p.twiddles.data() + p.lastOffset);
}

void PFftEngine::forward(const float* input, float* output, uint32 n)
{
    prepare(n);
    complexTransform<true>(input);
    const uint32 points = n / 2;
    const float* re = rows.data();
    const float* im = re + points + kFftRowGap;
    const float* wr = plan->splitCos.data();
    const float* wi = plan->splitSin.data();
    output[0] = re[0] + im[0];
    output[1] = re[0] - im[0];
    for (uint32 k = 1; k < n / 4; ++k)
    {
        const float h1r = 0.5f * (re[k] + re[points - k]);
        const float h1i = 0.5f * (im[k] - im[points - k]);
        const float h2r = 0.5f * (im[k] + im[points - k]);
        const float h2i = 0.5f * (re[points - k] - re[k]);
        output[2 * k] = h1r + wr[k] * h2r - wi[k] * h2i;
        output[2 * k + 1] = h1i + wr[k] * h2i + wi[k] * h2r;
        output[n - 2 * k] = h1r - wr[k] * h2r + wi[k] * h2i;
        output[n - 2 * k + 1] = -h1i + wr[k] * h2i + wi[k] * h2r;
    }
    // Bin n/4 pairs with itself and is already right.
    if (points >= 2)
    {
        output[points] = re[points / 2];
        output[points + 1] = im[points / 2];
    }
}

void PFftEngine::forwardHartley(const float* input, float* output, uint32 n)
{
    prepare(n);
    complexTransform<true>(input);
    const uint32 points = n / 2;
    const float* re = rows.data();
    const float* im = re + points + kFftRowGap;
    const float* wr = plan->splitCos.data();
    const float* wi = plan->splitSin.data();
    output[0] = re[0] + im[0];
    output[points] = re[0] - im[0];
    // X[k] = (a, b) and X[n/2 - k] = (c, d) as in forward; H[k] = a + b and
    // H[n - k] = a - b.
    for (uint32 k = 1; k < n / 4; ++k)
    {
        const float h1r = 0.5f * (re[k] + re[points - k]);
        const float h1i = 0.5f * (im[k] - im[points - k]);
        const float h2r = 0.5f * (im[k] + im[points - k]);
        const float h2i = 0.5f * (re[points - k] - re[k]);
        const float a = h1r + wr[k] * h2r - wi[k] * h2i;
        const float b = h1i + wr[k] * h2i + wi[k] * h2r;
        const float c = h1r - wr[k] * h2r + wi[k] * h2i;
        const float d = -h1i + wr[k] * h2i + wi[k] * h2r;
        output[k] = a + b;
        output[n - k] = a - b;
        output[points - k] = c + d;
        output[points + k] = c - d;
    }
    if (points >= 2)
    {
        output[points / 2] = re[points / 2] + im[points / 2];
        output[points + points / 2] = re[points / 2] - im[points / 2];
    }
}

void PFftEngine::inverse(float* data, uint32 n)
{
    prepare(n);
    const float* wr = plan->splitCos.data();
    const float* wi = plan->splitSin.data();
    for (uint32 k = 1; k < n / 4; ++k)
    {
        const uint32 i1 = 2 * k;
        const uint32 i3 = n - 2 * k;
        const float h1r = 0.5f * (data[i1] + data[i3]);
        const float h1i = 0.5f * (data[i1 + 1] - data[i3 + 1]);
        const float h2r = -0.5f * (data[i1 + 1] + data[i3 + 1]);
        const float h2i = 0.5f * (data[i1] - data[i3]);
        data[i1] = h1r + wr[k] * h2r + wi[k] * h2i;
        data[i1 + 1] = h1i + wr[k] * h2i - wi[k] * h2r;
        data[i3] = h1r - wr[k] * h2r - wi[k] * h2i;
        data[i3 + 1] = -h1i + wr[k] * h2i - wi[k] * h2r;
    }
    const float h = data[0];
    data[0] = 0.5f * (h + data[1]);
    data[1] = 0.5f * (h - data[1]);
    complexTransform<false>(data);
    const uint32 points = n / 2;
    const float* re = rows.data();
    const float* im = re + points + kFftRowGap;
    const float scale = 2.0f / static_cast<float>(n);
    for (uint32 i = 0; i < points; ++i)
    {
        data[2 * i] = re[i] * scale;
        data[2 * i + 1] = im[i] * scale;
    }
}

namespace
{

} // namespace

// ---------------------------------------------------------------------------
// The FFT layout

float PFftLayout::magnitudeSpectrum(const float* data, float* spectrum, uint32 n)
{
    float largest = kNoBins;
    spectrum[0] = data[0];
    for (uint32 k = 1; k < n / 2; ++k)
    {
        const float m = std::sqrt(data[2 * k] * data[2 * k] + data[2 * k + 1] * data[2 * k + 1]);
        spectrum[k] = m;
        if (m > largest) largest = m;
    }
    return largest;
}

float PFftLayout::logSpectrum(const float* data, float* spectrum, uint32 n)
{
    float largest = kNoBins;
    spectrum[0] = 20.0f * std::log(data[0]);
    for (uint32 k = 1; k < n / 2; ++k)
    {
        const float v = 10.0f * std::log(data[2 * k] * data[2 * k] + data[2 * k + 1] * data[2 * k + 1]);
        spectrum[k] = v;
        if (v > largest) largest = v;
    }
    return largest;
}

void PFftLayout::getBin(const float* data, uint32 k, double& first, double& second)
{
    first = data[2 * k];
    second = data[2 * k + 1];
}

void PFftLayout::setBin(float* data, uint32 k, double first, double second)
{
    data[2 * k] = static_cast<float>(first);
    data[2 * k + 1] = static_cast<float>(second);
}

// ---------------------------------------------------------------------------
// PFfcAlgorithm

bool PFfcAlgorithm::transform(bool forward, float* input, float* output, uint32 n)
{
    if (input != output || !input || n < 2 || !isPowerOfTwo(n)) return false;
    if (forward)
        engine.forward(input, input, n);
    else
        engine.inverse(input, n);
    return true;
}

// ---------------------------------------------------------------------------
// PFftRiscAlgorithm

PFftRiscAlgorithm::PFftRiscAlgorithm(uint32 n)
{
    setSize(n);
}

bool PFftRiscAlgorithm::setSize(uint32 n)
{
    valid = false;
    if (n < 8 || n > 524288 || !isPowerOfTwo(n))
    {
        size = 0;
        return false;
    }
    size = n;
    engine.prepare(n);
    valid = true;
    return true;
}

bool PFftRiscAlgorithm::transform(bool forward, float* input, float* output, uint32 n)
{
    if (input != output || !input) return false;
    if (n != size) setSize(n);
    if (!valid) return false;
    if (forward)
        engine.forward(input, input, n);
    else
        engine.inverse(input, n);
    return true;
}

// ---------------------------------------------------------------------------
// PFhtAlgorithm

bool PFhtAlgorithm::transform(bool forward, float* input, float* output, uint32 n)
{
    if (!input || !output || input == output || !isPowerOfTwo(n)) return false;
    size = n;
    if (n == 1)
    {
        output[0] = input[0];
        return true;
    }
    engine.forwardHartley(input, output, n);
    if (!forward)
    {
        const float scale = 1.0f / static_cast<float>(n);
        for (uint32 i = 0; i < n; ++i)
            output[i] *= scale;
    }
    return true;
}

float PFhtAlgorithm::magnitudeSpectrum(const float* data, float* spectrum, uint32 n)
{
    float largest = kNoBins;
    spectrum[0] = data[0];
    for (uint32 k = 1; k < n / 2; ++k)
    {
        const float m = std::sqrt(data[k] * data[k] + data[n - k] * data[n - k]);
        spectrum[k] = m;
        if (m > largest) largest = m;
    }
    return largest;
}

float PFhtAlgorithm::logSpectrum(const float* data, float* spectrum, uint32 n)
{
    float largest = kNoBins;
    spectrum[0] = 20.0f * std::log(data[0]);
    for (uint32 k = 1; k < n / 2; ++k)
    {
        const float v = 10.0f * std::log(data[k] * data[k] + data[n - k] * data[n - k]);
        spectrum[k] = v;
        if (v > largest) largest = v;
    }
    return largest;
}

void PFhtAlgorithm::getBin(const float* data, uint32 k, double& first, double& second)
{
    first = data[k];
    second = k >= 1 ? data[size - k] : 0.0;
}

void PFhtAlgorithm::setBin(float* data, uint32 k, double first, double second)
{
    data[k] = static_cast<float>(first);
    if (k > 0) data[size - k] = static_cast<float>(second);
}

void magnitudeAndPhase(MFftAlgorithm& algorithm, const float* data, int32 /*unused*/, uint32 k,
                       double& magnitude, double& phase)
{
    double a = 0.0;
    double b = 0.0;
    algorithm.getBin(data, k, a, b);
    magnitude = std::sqrt(a * a + b * b) * 2.828427125;
    const double d = std::fabs(a + b) < 1e-32 ? 1e-32 : a + b;
    phase = std::atan((a - b) / d) * 180.0 / kFftPi + (a + b >= 0.0 ? 360.0 : 180.0);
    if (phase >= 360.0) phase -= 360.0;
    if (k > 0) phase /= static_cast<double>(k);
}
