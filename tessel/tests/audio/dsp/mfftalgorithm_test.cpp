/*
 * Tests two real FFT classes and a Hartley transform through the interface they share. Two
 * yardsticks are used: a direct double-precision DFT, which fixes the sign, order and scale of the
 * results, and the older radix-2 loops in EarlierFft, which the classes must still match within
 * 1e-6. The FFTs work in place and the Hartley transform from one buffer into another, so the
 * tests pass their buffers differently. Further tests cover refused sizes, exact results for
 * simple signals, and access to single bins.
 */
#include "audio/dsp/mfftalgorithm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace
{

// A reproducible signal in [-1, 1).
std::vector<float> fftSignal(uint32 n)
{
    std::vector<float> x(n);
    uint32 state = 12345u;
    for (float& v : x)
    {
        // The state wraps modulo 2^32. Only its upper 24 bits are used, which a float holds
        // exactly: 0 maps to -1 and the largest, 16777215, to just under 1.
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
    return x;
}

// X[k] = sum x[t] e^(sign 2 pi i k t / n) in double, for k = 0 .. n/2.
void fftReference(const std::vector<float>& x, int sign, std::vector<double>& re, std::vector<double>& im)
{
    const std::size_t n = x.size();
    std::vector<double> c(n), s(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        c[i] = std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
        s[i] = std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
    }
    re.assign(n / 2 + 1, 0.0);
    im.assign(n / 2 + 1, 0.0);
    for (std::size_t k = 0; k <= n / 2; ++k)
        for (std::size_t t = 0; t < n; ++t)
        {
            // Angles repeat after n steps, so the remainder picks the same point of the circle:
            // with n = 8, k = 3 and t = 5 the product 15 becomes index 7.
            const std::size_t j = (k * t) % n;
            re[k] += x[t] * c[j];
            im[k] += sign * x[t] * s[j];
        }
}

// The RMS difference of two spectra over the RMS of the reference.
double fftRelativeRms(const std::vector<double>& got, const std::vector<double>& expected)
{
    // The element count cancels in the quotient, so plain sums are enough. The reference must be
    // at least as long as got and must not be all zero: 0/0 gives NaN, which fails an EXPECT_LT.
    double error = 0.0;
    double power = 0.0;
    for (std::size_t i = 0; i < got.size(); ++i)
    {
        error += (got[i] - expected[i]) * (got[i] - expected[i]);
        power += expected[i] * expected[i];
    }
    return std::sqrt(error / power);
}

// Twice the float epsilon per stage.
double fftBound(uint32 n)
{
    // The logarithm is the number of radix-2 stages, so for n = 256 the bound is 2 * 1.19e-7 * 8,
    // about 1.9e-6.
    return 2.0 * 1.1920929e-7 * std::log2(static_cast<double>(n));
}


// The radix-2 transforms the classes ran before their tables and vector
// passes, kept as they were to hold the classes to their earlier results.
namespace EarlierFft
{

// Puts complex points, each a pair of floats, into bit-reversed order. j is a counter whose carry
// moves from the top bit downwards; for 8 points it takes the values 0, 4, 2, 6, 1, 5, 3, 7.
void bitReverse(float* data, uint32 points)
{
    uint32 j = 0;
    for (uint32 i = 0; i < points; ++i)
    {
        // Both i and its mirror come up in the loop, so swapping on j > i alone does each pair
        // once; a second swap would undo the first.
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

// Twiddles by a recurrence in double (the half-complex class).
void complexRecurrence(float* data, uint32 points, int32 sign)
{
    bitReverse(data, points);
    for (uint32 span = 1; span < points; span <<= 1)
    {
        const double theta = sign * std::numbers::pi / static_cast<double>(span);
        // This is cos(theta) - 1 written through the half angle, which keeps its digits for small
        // theta where subtracting 1 from the cosine would lose them.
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
                // The point at j is written first because both results need the old value at i.
                data[2 * j] = static_cast<float>(data[2 * i] - tr);
                data[2 * j + 1] = static_cast<float>(data[2 * i + 1] - ti);
                data[2 * i] = static_cast<float>(data[2 * i] + tr);
                data[2 * i + 1] = static_cast<float>(data[2 * i + 1] + ti);
            }
            // Multiplies w by e^(i theta) for the next m; the old wr is kept since the line for wi
            // still needs it.
            const double t = wr;
            wr = wr * wpr - wi * wpi + wr;
            wi = wi * wpr + t * wpi + wi;
        }
    }
}

// Float twiddles cos and sin of 2 pi k / n (the table class).
void complexTable(float* data, uint32 points, int32 sign, const std::vector<float>& c, const std::vector<float>& s)
{
    const uint32 n = 2 * points;
    bitReverse(data, points);
    const float direction = sign < 0 ? -1.0f : 1.0f;
    for (uint32 span = 1; span < points; span <<= 1)
    {
        // The tables span the real length n, so the twiddle angle pi m / span is entry m * stride.
        // For n = 64 and span 4 the stride is 8, and m = 3 reads entry 24, which is 135 degrees.
        const uint32 stride = n / (2 * span);
        for (uint32 start = 0; start < points; start += 2 * span)
        {
            float* a = data + 2 * start;
            float* b = data + 2 * (start + span);
            for (uint32 m = 0; m < span; ++m)
            {
                const float wr = c[m * stride];
                const float wi = direction * s[m * stride];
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

// Converts in place between the half-length complex transform and the spectrum of the n real
// samples. Bins k and n/2 - k are split together into the spectra of the even and odd samples, h1
// and h2, and joined with the twiddle; the inverse flips the signs of c2 and wi. With null tables,
// cos and sin are computed in double.
void realSplit(float* data, uint32 n, bool forward, const std::vector<float>* c, const std::vector<float>* s)
{
    const double c2 = forward ? -0.5 : 0.5;
    // Bin n/4 is left out because its twiddle is exactly i (or -i for the inverse), which leaves
    // the stored value as it is. For n = 2 and n = 4 the loop does not run.
    for (uint32 k = 1; k < n / 4; ++k)
    {
        const uint32 i1 = 2 * k;
        const uint32 i3 = n - 2 * k;
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        const double wr = c ? (*c)[k] : std::cos(angle);
        const double wi = (s ? (*s)[k] : std::sin(angle)) * (forward ? 1.0 : -1.0);
        const double h1r = 0.5 * (data[i1] + data[i3]);
        const double h1i = 0.5 * (data[i1 + 1] - data[i3 + 1]);
        const double h2r = -c2 * (data[i1 + 1] + data[i3 + 1]);
        const double h2i = c2 * (data[i1] - data[i3]);
        data[i1] = static_cast<float>(h1r + wr * h2r - wi * h2i);
        data[i1 + 1] = static_cast<float>(h1i + wr * h2i + wi * h2r);
        data[i3] = static_cast<float>(h1r - wr * h2r + wi * h2i);
        data[i3 + 1] = static_cast<float>(-h1i + wr * h2i + wi * h2r);
    }
    // Bins 0 and n/2 are real, so they share the first pair. For n = 2, forward turns [a, b] into
    // [a + b, a - b], and the inverse halves the sum and difference to return to [a, b]. h keeps
    // the data[0] that the next line overwrites.
    const float h = data[0];
    data[0] = forward ? h + data[1] : static_cast<float>(0.5 * (h + data[1]));
    data[1] = forward ? h - data[1] : static_cast<float>(0.5 * (h - data[1]));
}

// The table class's cos and sin of 2 pi k / n, k < n/2, from its quarter wave.
void tables(uint32 n, std::vector<float>& c, std::vector<float>& s)
{
    std::vector<float> cosines(n / 4 + 1);
    for (uint32 i = 0; i <= n / 4; ++i)
        cosines[i] = static_cast<float>(std::cos(2.0 * std::numbers::pi * i / n));
    c.resize(n / 2);
    s.resize(n / 2);
    const uint32 quarter = n / 4;
    for (uint32 k = 0; k < n / 2; ++k)
    {
        // q is 0 or 1 as k stays below n/2. With n = 16, k = 5 gives q = 1 and r = 1, so the
        // cosine of 112.5 degrees is -cosines[3] and the sine is cosines[1]. n must be at least 4,
        // or quarter is 0 and divides here.
        const uint32 q = k / quarter;
        const uint32 r = k % quarter;
        c[k] = q == 0 ? cosines[r] : -cosines[quarter - r];
        s[k] = q == 0 ? cosines[quarter - r] : cosines[r];
    }
}

// kind 0: half complex, 1: table; in place, as the classes.
void fft(int kind, bool forward, std::vector<float>& data)
{
    const auto n = static_cast<uint32>(data.size());
    std::vector<float> c, s;
    if (kind == 1) tables(n, c, s);
    const int32 sign = forward ? +1 : -1;
    // The inverse undoes the split before the complex transform, the mirror of the forward order,
    // in which the split comes last.
    if (!forward) realSplit(data.data(), n, false, kind == 1 ? &c : nullptr, kind == 1 ? &s : nullptr);
    if (kind == 1)
        complexTable(data.data(), n / 2, sign, c, s);
    else
        complexRecurrence(data.data(), n / 2, sign);
    // The inverse is scaled by 2/n and not 1/n: the complex transform runs on n/2 points and the
    // split has already halved its sums.
    if (forward)
        realSplit(data.data(), n, true, kind == 1 ? &c : nullptr, kind == 1 ? &s : nullptr);
    else
        for (float& v : data)
            v *= 2.0f / static_cast<float>(n);
}

// Returns the sums of x[t] (cos + sin)(2 pi k t / n) in a new vector; n must be a power of two.
// The transform is its own inverse up to 1/n, so both directions run the same passes and only the
// scaling differs.
std::vector<float> hartley(bool forward, const std::vector<float>& input)
{
    const auto n = static_cast<uint32>(input.size());
    std::vector<float> output(n);
    uint32 bits = 0;
    while ((1u << bits) < n)
        ++bits;
    for (uint32 i = 0; i < n; ++i)
    {
        // r is i with its bits in reverse, so for n = 8 index 3 (011) lands in slot 6 (110).
        uint32 r = 0;
        for (uint32 b = 0; b < bits; ++b)
            r |= ((i >> b) & 1u) << (bits - 1 - b);
        output[r] = input[i];
    }
    for (uint32 h = 1; h < n; h <<= 1)
    {
        const double theta = std::numbers::pi / static_cast<double>(h);
        const double wpr = -2.0 * std::sin(0.5 * theta) * std::sin(0.5 * theta);
        const double wpi = std::sin(theta);
        for (uint32 s = 0; s < n; s += 2 * h)
        {
            float* x = output.data() + s;
            // At k = 0 the cosine is 1 and the sine 0, and at k = h/2 it is the other way round,
            // so these points need only sums and differences. A span of 1 has no middle point,
            // hence the test on h.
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
                // A Hartley butterfly mixes points k and h - k of the odd half, so four values
                // change at once. With h = 4 the loop runs for k = 1 only and handles 1, 3, 5 and
                // 7, the points the two steps above leave.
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
        for (float& v : output)
            v *= 1.0f / static_cast<float>(n);
    return output;
}

} // namespace EarlierFft

} // namespace

TEST(MFftAlgorithm, RequestsTheClassesCannotServeChangeNothing)
{
    PFfcAlgorithm fc;
    std::vector<float> in = fftSignal(16);
    std::vector<float> out(16, 7.0f);
    const std::vector<float> before = in;
    EXPECT_FALSE(fc.transform(true, in.data(), out.data(), 16)) << "out of place";
    EXPECT_EQ(in, before);
    EXPECT_EQ(out, std::vector<float>(16, 7.0f));

    struct Case
    {
        uint32 n;
        bool accepted;
    };
    for (const Case& c : {Case{8, true}, Case{524288, true}, Case{4, false}, Case{1048576, false},
                          Case{1000, false}, Case{0, false}})
    {
        PFftRiscAlgorithm risc(c.n);
        EXPECT_EQ(risc.isValid(), c.accepted) << c.n;
        EXPECT_EQ(risc.getSize(), c.accepted ? c.n : 0u) << c.n;
        // Only 4 and 1000 reach this: size 0 has no data to pass, and the largest is refused above
        // without needing a large buffer.
        if (!c.accepted && c.n > 0 && c.n <= 1000)
        {
            std::vector<float> data(c.n, 1.0f);
            EXPECT_FALSE(risc.transform(true, data.data(), data.data(), c.n)) << c.n;
            EXPECT_EQ(data, std::vector<float>(c.n, 1.0f));
        }
    }
    PFftRiscAlgorithm resized;
    EXPECT_EQ(resized.getSize(), 1024u);
    std::vector<float> data = fftSignal(64);
    EXPECT_TRUE(resized.transform(true, data.data(), data.data(), 64));
    EXPECT_EQ(resized.getSize(), 64u) << "another size resizes";
    EXPECT_FALSE(resized.transform(true, data.data(), out.data(), 16)) << "out of place";

    PFhtAlgorithm ht;
    EXPECT_FALSE(ht.transform(true, in.data(), in.data(), 16)) << "the Hartley transform is out of place";
    // The buffers differ here, so the length, which is not a power of two, is the ground for
    // refusal.
    EXPECT_FALSE(ht.transform(true, in.data(), out.data(), 12));
}

TEST(MFftAlgorithm, EachClassKeepsTheResultsOfItsEarlierTransform)
{
    // Forward from a signal and inverse from a spectrum, every size the
    // passes treat differently (radix 2 first or last, one to five radix-4
    // passes), reused objects included: a copy keeps its tables, a size
    // change makes new ones.
    PFfcAlgorithm fc;
    PFftRiscAlgorithm risc(8);
    PFhtAlgorithm ht;
    for (uint32 n = 2; n <= 16384; n *= 2)
    {
        const std::vector<float> x = fftSignal(n);
        for (bool forward : {true, false})
        {
            std::vector<float> input = x;
            // This half-complex spectrum feeds all the inverse runs, the Hartley one included.
            // That is enough, because old and new code are only compared on equal input.
            if (!forward) EarlierFft::fft(0, true, input);
            for (int kind = 0; kind < 2; ++kind)
            {
                if (kind == 1 && n < 8) continue;
                std::vector<float> earlier = input;
                EarlierFft::fft(kind, forward, earlier);
                std::vector<float> now = input;
                // Both objects live on through all sizes, so a new n reaches one last used at
                // another.
                MFftAlgorithm& algorithm = kind == 0 ? static_cast<MFftAlgorithm&>(fc) : risc;
                ASSERT_TRUE(algorithm.transform(forward, now.data(), now.data(), n));
                EXPECT_LT(fftRelativeRms(std::vector<double>(now.begin(), now.end()),
                                         std::vector<double>(earlier.begin(), earlier.end())),
                          1e-6)
                    << (kind == 0 ? "half complex" : "table") << " n=" << n << (forward ? " forward" : " inverse");
            }
            const std::vector<float> earlier = EarlierFft::hartley(forward, input);
            std::vector<float> now(n, 9.0f);
            PFhtAlgorithm copy = ht;
            ASSERT_TRUE(copy.transform(forward, input.data(), now.data(), n));
            EXPECT_LT(fftRelativeRms(std::vector<double>(now.begin(), now.end()),
                                     std::vector<double>(earlier.begin(), earlier.end())),
                      1e-6)
                << "Hartley n=" << n << (forward ? " forward" : " inverse");
            // Assigning back exercises copy assignment as well, and gives the inverse run an
            // object already used at this n.
            ht = copy;
        }
    }
}

TEST(MFftAlgorithm, TheHartleyTransformOfAnImpulseIsAllOnesAndComesBack)
{
    PFhtAlgorithm ht;
    std::vector<float> impulse(32, 0.0f);
    impulse[0] = 1.0f;
    std::vector<float> spectrum(32, 0.0f);
    ASSERT_TRUE(ht.transform(true, impulse.data(), spectrum.data(), 32));
    // An impulse at 0 meets cos(0) + sin(0) = 1 in each bin. The comparison is exact, and so is
    // the one below, where the inverse must give 32/32 = 1 at 0 and zeros elsewhere.
    EXPECT_EQ(spectrum, std::vector<float>(32, 1.0f));
    EXPECT_EQ(impulse[0], 1.0f) << "the input is kept";
    std::vector<float> back(32, 5.0f);
    ASSERT_TRUE(ht.transform(false, spectrum.data(), back.data(), 32));
    EXPECT_EQ(back, impulse);
}

TEST(MFftAlgorithm, ADcSignalHasNoOtherBinInAnyClass)
{
    constexpr uint32 n = 64;
    std::vector<float> dc(n, 0.25f);
    std::vector<std::unique_ptr<MFftAlgorithm>> classes;
    classes.push_back(std::make_unique<PFfcAlgorithm>());
    classes.push_back(std::make_unique<PFftRiscAlgorithm>(n));
    classes.push_back(std::make_unique<PFhtAlgorithm>());
    for (std::size_t c = 0; c < classes.size(); ++c)
    {
        std::vector<float> data = dc;
        std::vector<float> out(n);
        float* target = c == 2 ? out.data() : data.data();
        ASSERT_TRUE(classes[c]->transform(true, data.data(), target, n)) << c;
        std::vector<float> spectrum(n / 2, -1.0f);
        EXPECT_EQ(classes[c]->magnitudeSpectrum(target, spectrum.data(), n), 0.0f) << c;
        // 64 samples of 0.25 sum to 16. The bins are compared exactly, and the -1 fill shows up a
        // bin that was not written.
        EXPECT_EQ(spectrum[0], 16.0f) << c;
        for (uint32 k = 1; k < n / 2; ++k)
            EXPECT_EQ(spectrum[k], 0.0f) << c << " " << k;
        double first = 0.0;
        double second = 0.0;
        classes[c]->getBin(target, 0, first, second);
        EXPECT_EQ(first, 16.0) << c;
        EXPECT_EQ(second, 0.0) << c << ": X[n/2] for the FFTs, nothing for the Hartley transform";
    }
}

TEST(MFftAlgorithm, EachClassMatchesADoubleDftInItsOwnConvention)
{
    for (uint32 n : {8u, 256u, 4096u})
    {
        const std::vector<float> x = fftSignal(n);
        std::vector<double> plusRe, plusIm, minusRe, minusIm;
        fftReference(x, +1, plusRe, plusIm);
        fftReference(x, -1, minusRe, minusIm);

        // The FFTs: [0] X[0], [1] X[n/2], then the pairs of e^(+...).
        std::vector<double> expected(n);
        // Bins 0 and n/2 of a real signal have no imaginary part, so the latter takes slot 1. For
        // n = 8 the slots hold X0, X4, then the pairs of X1, X2 and X3.
        expected[0] = plusRe[0];
        expected[1] = plusRe[n / 2];
        for (uint32 k = 1; k < n / 2; ++k)
        {
            expected[2 * k] = plusRe[k];
            expected[2 * k + 1] = plusIm[k];
        }
        PFfcAlgorithm fc;
        PFftRiscAlgorithm risc(n);
        MFftAlgorithm* ffts[] = {&fc, &risc};
        const char* names[] = {"PFfcAlgorithm", "PFftRiscAlgorithm"};
        for (int c = 0; c < 2; ++c)
        {
            std::vector<float> data = x;
            ASSERT_TRUE(ffts[c]->transform(true, data.data(), data.data(), n));
            const double error = fftRelativeRms(std::vector<double>(data.begin(), data.end()), expected);
            std::cout << names[c] << " n=" << n << " relative RMS error " << error << "\n";
            EXPECT_LT(error, fftBound(n)) << names[c] << " " << n;
            ASSERT_TRUE(ffts[c]->transform(false, data.data(), data.data(), n));
            const double back = fftRelativeRms(std::vector<double>(data.begin(), data.end()),
                                               std::vector<double>(x.begin(), x.end()));
            EXPECT_LT(back, 2.0 * fftBound(n)) << names[c] << " " << n << " round trip";
        }

        // The Hartley transform: H[k] = R[k] - I[k] and H[n-k] = R[k] + I[k]
        // of the e^(-...) transform.
        std::vector<double> hartley(n);
        for (uint32 k = 0; k <= n / 2; ++k)
        {
            hartley[k] = minusRe[k] - minusIm[k];
            // k = 0 has no partner, since n - 0 is past the end. At k = n/2 both formulas write
            // the same slot, and they agree because the imaginary part there is zero but for
            // rounding.
            if (k > 0) hartley[n - k] = minusRe[k] + minusIm[k];
        }
        PFhtAlgorithm ht;
        std::vector<float> input = x;
        std::vector<float> out(n);
        ASSERT_TRUE(ht.transform(true, input.data(), out.data(), n));
        const double error = fftRelativeRms(std::vector<double>(out.begin(), out.end()), hartley);
        std::cout << "PFhtAlgorithm n=" << n << " relative RMS error " << error << "\n";
        EXPECT_LT(error, fftBound(n)) << n;
        std::vector<float> back(n);
        ASSERT_TRUE(ht.transform(false, out.data(), back.data(), n));
        EXPECT_LT(fftRelativeRms(std::vector<double>(back.begin(), back.end()),
                                 std::vector<double>(x.begin(), x.end())),
                  2.0 * fftBound(n));
        // Its magnitude is sqrt(2) |X[k]|.
        std::vector<float> spectrum(n / 2);
        ht.magnitudeSpectrum(out.data(), spectrum.data(), n);
        const double k3 = std::hypot(minusRe[3], minusIm[3]);
        EXPECT_NEAR(spectrum[3], std::sqrt(2.0) * k3, 1e-4 * k3 + 1e-5);
    }
}

TEST(MFftAlgorithm, BinsAndThePhaseHelper)
{
    PFhtAlgorithm ht;
    std::vector<float> in(16, 0.0f);
    std::vector<float> data(16, 0.0f);
    // setBin takes no length, so this transform of silence comes first to set the object to 16;
    // bin 3 then finds its partner at 16 - 3 = 13.
    ASSERT_TRUE(ht.transform(true, in.data(), data.data(), 16));
    ht.setBin(data.data(), 3, 1.5, -2.5);
    EXPECT_EQ(data[3], 1.5f);
    EXPECT_EQ(data[13], -2.5f);
    ht.setBin(data.data(), 0, 4.0, 9.0);
    EXPECT_EQ(data[0], 4.0f);
    EXPECT_EQ(data[15], 0.0f) << "bin 0 has one value";

    PFfcAlgorithm fc;
    std::vector<float> pairs(16, 0.0f);
    fc.setBin(pairs.data(), 2, 1.0, 1.0);
    EXPECT_EQ(pairs[4], 1.0f);
    EXPECT_EQ(pairs[5], 1.0f);
    double magnitude = 0.0;
    double phase = 0.0;
    magnitudeAndPhase(fc, pairs.data(), 0, 2, magnitude, phase);
    // The root of 1 + 1 times the factor lies about 3.6e-10 above 4, and the tolerance is 1e-12,
    // so even a change in the factor's last digit fails.
    EXPECT_NEAR(magnitude, std::sqrt(2.0) * 2.828427125, 1e-12);
    // a = b: atan(0) = 0, a + b >= 0 adds 360, which wraps to 0.
    EXPECT_EQ(phase, 0.0);
    fc.setBin(pairs.data(), 2, 1.0, -1.0);
    magnitudeAndPhase(fc, pairs.data(), 0, 2, magnitude, phase);
    // a + b = 0: the divisor is 1e-32, atan -> 90 degrees, plus 360, wraps to
    // 90, divided by k = 2.
    EXPECT_NEAR(phase, 45.0, 1e-9);
    magnitudeAndPhase(fc, pairs.data(), 0, 0, magnitude, phase);
    EXPECT_TRUE(std::isfinite(phase)) << "bin 0 is not divided by 0";
}
