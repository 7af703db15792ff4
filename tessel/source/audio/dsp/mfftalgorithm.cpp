#include "audio/dsp/mfftalgorithm.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace
{

constexpr double kFftPi = std::numbers::pi;

bool isPowerOfTwo(uint32 n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

// Reorders n complex values (interleaved) into bit-reversed order.
void bitReverse(float* data, uint32 points)
{
    uint32 j = 0;
    for (uint32 i = 0; i < points; ++i)
    {
        if (j > i)
        {
            std::swap(data[2 * i], data[2 * j]);
            std::swap(data[2 * i + 1], data[2 * j + 1]);
        }
        uint32 bit = points >> 1;
        while (bit && (j & bit))
        {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
}

// The radix-2 complex transform with the exponent's sign given; the twiddle
// advances by a recurrence in double.
void complexFft(float* data, uint32 points, int32 sign)
{
    bitReverse(data, points);
    for (uint32 span = 1; span < points; span <<= 1)
    {
        const double theta = sign * kFftPi / static_cast<double>(span);
        const double wpr = -2.0 * std::sin(0.5 * theta) * std::sin(0.5 * theta);
        const double wpi = std::sin(theta);
        double wr = 1.0;
        double wi = 0.0;
        for (uint32 m = 0; m < span; ++m)
        {
            for (uint32 i = m; i < points; i += 2 * span)
            {
                const uint32 j = i + span;
                const double tr = wr * data[2 * j] - wi * data[2 * j + 1];
                const double ti = wr * data[2 * j + 1] + wi * data[2 * j];
                data[2 * j] = static_cast<float>(data[2 * i] - tr);
                data[2 * j + 1] = static_cast<float>(data[2 * i + 1] - ti);
                data[2 * i] = static_cast<float>(data[2 * i] + tr);
                data[2 * i + 1] = static_cast<float>(data[2 * i + 1] + ti);
            }
            const double t = wr;
            wr = wr * wpr - wi * wpi + wr;
            wi = wi * wpr + t * wpi + wi;
        }
    }
}

// The split of the half-length complex transform into the real spectrum and
// back, with the twiddles (cos, sin of 2 pi k / n) from `twiddleAt`.
template <class Twiddle>
void realSplit(float* data, uint32 n, bool forward, Twiddle twiddleAt)
{
    const double c1 = 0.5;
    const double c2 = forward ? -0.5 : 0.5;
    // Bin n/4 pairs with itself and is already right.
    for (uint32 k = 1; k < n / 4; ++k)
    {
        const uint32 i1 = 2 * k;
        const uint32 i3 = n - 2 * k;
        double wr = 0.0;
        double wi = 0.0;
        twiddleAt(k, wr, wi);
        if (!forward) wi = -wi;
        const double h1r = c1 * (data[i1] + data[i3]);
        const double h1i = c1 * (data[i1 + 1] - data[i3 + 1]);
        const double h2r = -c2 * (data[i1 + 1] + data[i3 + 1]);
        const double h2i = c2 * (data[i1] - data[i3]);
        data[i1] = static_cast<float>(h1r + wr * h2r - wi * h2i);
        data[i1 + 1] = static_cast<float>(h1i + wr * h2i + wi * h2r);
        data[i3] = static_cast<float>(h1r - wr * h2r + wi * h2i);
        data[i3 + 1] = static_cast<float>(-h1i + wr * h2i + wi * h2r);
    }
    const float h = data[0];
    if (forward)
    {
        data[0] = h + data[1];
        data[1] = h - data[1];
    }
    else
    {
        data[0] = static_cast<float>(c1 * (h + data[1]));
        data[1] = static_cast<float>(c1 * (h - data[1]));
    }
}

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
    float* data = input;
    const auto twiddle = [n](uint32 k, double& c, double& s)
    {
        const double angle = 2.0 * kFftPi * static_cast<double>(k) / static_cast<double>(n);
        c = std::cos(angle);
        s = std::sin(angle);
    };
    if (forward)
    {
        complexFft(data, n / 2, +1);
        realSplit(data, n, true, twiddle);
        return true;
    }
    realSplit(data, n, false, twiddle);
    complexFft(data, n / 2, -1);
    const float scale = 2.0f / static_cast<float>(n);
    for (uint32 i = 0; i < n; ++i)
        data[i] *= scale;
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
    cosines.clear();
    const double m = std::round(std::log2(static_cast<double>(n)));
    if (n == 0 || m < 3.0 || m > 19.0 || n != (1u << static_cast<uint32>(m)))
    {
        size = 0;
        log2Size = 0;
        return false;
    }
    log2Size = static_cast<uint32>(m);
    cosines.resize(n / 4 + 1);
    for (uint32 i = 0; i <= n / 4; ++i)
        cosines[i] = static_cast<float>(std::cos(2.0 * kFftPi * i / n));
    size = n;
    twiddleCos.resize(n / 2);
    twiddleSin.resize(n / 2);
    for (uint32 k = 0; k < n / 2; ++k)
        twiddle(k, twiddleCos[k], twiddleSin[k]);
    swaps.clear();
    const uint32 points = n / 2;
    for (uint32 i = 0, j = 0; i < points; ++i)
    {
        if (j > i)
        {
            swaps.push_back(i);
            swaps.push_back(j);
        }
        uint32 bit = points >> 1;
        while (bit && (j & bit))
        {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
    valid = true;
    return true;
}

void PFftRiscAlgorithm::twiddle(uint32 i, float& c, float& s) const
{
    const uint32 quarter = size / 4;
    i &= size - 1;
    const uint32 q = i / quarter;
    const uint32 r = i % quarter;
    // cos(2 pi r / n) and sin(2 pi r / n) = cos(2 pi (quarter - r) / n).
    const float cr = cosines[r];
    const float sr = cosines[quarter - r];
    switch (q)
    {
    case 0:
        c = cr, s = sr;
        break;
    case 1:
        c = -sr, s = cr;
        break;
    case 2:
        c = -cr, s = -sr;
        break;
    default:
        c = sr, s = -cr;
        break;
    }
}

void PFftRiscAlgorithm::complexTransform(float* data, uint32 points, int32 sign) const
{
    for (std::size_t p = 0; p < swaps.size(); p += 2)
    {
        const uint32 i = swaps[p];
        const uint32 j = swaps[p + 1];
        std::swap(data[2 * i], data[2 * j]);
        std::swap(data[2 * i + 1], data[2 * j + 1]);
    }
    const float direction = sign < 0 ? -1.0f : 1.0f;
    // Span 1 needs no twiddle.
    for (uint32 i = 0; i + 1 < points; i += 2)
    {
        const float ar = data[2 * i], ai = data[2 * i + 1];
        const float br = data[2 * i + 2], bi = data[2 * i + 3];
        data[2 * i] = ar + br;
        data[2 * i + 1] = ai + bi;
        data[2 * i + 2] = ar - br;
        data[2 * i + 3] = ai - bi;
    }
    // The twiddle of span s at m is e^(sign i pi m / s), entry m n / 2s.
    for (uint32 span = 2; span < points; span <<= 1)
    {
        const uint32 stride = size / (2 * span);
        for (uint32 start = 0; start < points; start += 2 * span)
        {
            float* a = data + 2 * start;
            float* b = data + 2 * (start + span);
            for (uint32 m = 0; m < span; ++m)
            {
                const float wr = twiddleCos[m * stride];
                const float wi = direction * twiddleSin[m * stride];
                const float tr = wr * b[2 * m] - wi * b[2 * m + 1];
                const float ti = wr * b[2 * m + 1] + wi * b[2 * m];
                b[2 * m] = a[2 * m] - tr;
                b[2 * m + 1] = a[2 * m + 1] - ti;
                a[2 * m] += tr;
                a[2 * m + 1] += ti;
            }
        }
    }
}

bool PFftRiscAlgorithm::transform(bool forward, float* input, float* output, uint32 n)
{
    if (input != output || !input) return false;
    if (n != size) setSize(n);
    if (!valid) return false;
    float* data = input;
    const auto twiddleAt = [this](uint32 k, double& c, double& s)
    {
        c = twiddleCos[k];
        s = twiddleSin[k];
    };
    if (forward)
    {
        complexTransform(data, n / 2, +1);
        realSplit(data, n, true, twiddleAt);
        return true;
    }
    realSplit(data, n, false, twiddleAt);
    complexTransform(data, n / 2, -1);
    const float scale = 2.0f / static_cast<float>(n);
    for (uint32 i = 0; i < n; ++i)
        data[i] *= scale;
    return true;
}

// ---------------------------------------------------------------------------
// PFhtAlgorithm

bool PFhtAlgorithm::transform(bool forward, float* input, float* output, uint32 n)
{
    if (!input || !output || input == output || !isPowerOfTwo(n)) return false;
    size = n;
    // Bit-reversed copy.
    uint32 bits = 0;
    while ((1u << bits) < n)
        ++bits;
    for (uint32 i = 0; i < n; ++i)
    {
        uint32 r = 0;
        for (uint32 b = 0; b < bits; ++b)
            r |= ((i >> b) & 1u) << (bits - 1 - b);
        output[r] = input[i];
    }
    // Stages of half-length h: H[k] = E[k] + cos Od[k] + sin Od[h - k] over
    // blocks of 2h, pairing k with h - k so that each pair is one butterfly.
    for (uint32 h = 1; h < n; h <<= 1)
    {
        const double theta = kFftPi / static_cast<double>(h);
        const double wpr = -2.0 * std::sin(0.5 * theta) * std::sin(0.5 * theta);
        const double wpi = std::sin(theta);
        for (uint32 s = 0; s < n; s += 2 * h)
        {
            float* x = output + s;
            const float a = x[0];
            const float b = x[h];
            x[0] = a + b;
            x[h] = a - b;
            if (h >= 2)
            {
                const float c = x[h / 2];
                const float d = x[h + h / 2];
                x[h / 2] = c + d;
                x[h + h / 2] = c - d;
            }
            double wr = 1.0 + wpr;
            double wi = wpi;
            for (uint32 k = 1; k < h / 2; ++k)
            {
                const double odd = x[h + k];
                const double mirror = x[2 * h - k];
                const double t1 = wr * odd + wi * mirror;
                const double t2 = wi * odd - wr * mirror;
                const double u = x[k];
                const double v = x[h - k];
                x[k] = static_cast<float>(u + t1);
                x[h + k] = static_cast<float>(u - t1);
                x[h - k] = static_cast<float>(v + t2);
                x[2 * h - k] = static_cast<float>(v - t2);
                const double t = wr;
                wr = wr * wpr - wi * wpi + wr;
                wi = wi * wpr + t * wpi + wi;
            }
        }
    }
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
