// The designs beyond the channel EQ's defaults (types 8 to 22) and the
// magnitude curve of the EQ display, checked against scipy's freqz of the
// same coefficients.
#include "audio/dsp/meqfilter.h"
#include "tessel/tests/audio/files/formats/formattesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Designs EQ bands and measures their response on the unit circle, either straight from the biquad
// coefficients or through evaluateCurve. The first two tests probe single frequencies against
// gains worked out by hand, and the third covers the identity and requests that must be ignored.
// The last two write files into a temporary folder, run an outside tool on them and compare
// magnitudes in decibels point by point. That comparison holds because both sides use the same
// sample rate and the same logarithmic frequency grid.
double eqcurveMagnitudeAt(const MEqFilter& band, double f, double fs)
{
    // This z is the one-sample delay, e^(-jw), so the coefficients multiply its rising powers
    // directly. With just three b terms read, the result describes a biquad and not the longer
    // windowed sinc.
    const std::complex<double> z = std::polar(1.0, -2.0 * 3.141592653589793 * f / fs);
    const std::complex<double> n = band.b0() + band.b1() * z + band.b2() * z * z;
    // The leading 1.0 stands in for a0, so the coefficients must already be normalised.
    const std::complex<double> d = 1.0 + band.a1() * z + band.a2() * z * z;
    return std::abs(n / d);
}

MEqFilter eqcurveBand(int32 type, float frequency, float gain, float width, double fs = 44100.0)
{
    MEqFilter band(2, 2);
    // The rate has to be set before the parameters: setParameters runs the design, and without a
    // rate the band stays at the identity.
    band.setSampleRate(fs);
    band.setParameters(type, frequency, gain, width);
    return band;
}

// A magnitude of 1 gives 0 dB and 0.5 gives about -6.02 dB. Zero would give minus infinity, which
// is why the notch below is checked as a plain magnitude.
double eqcurveDecibels(double magnitude)
{
    return 20.0 * std::log10(magnitude);
}

} // namespace

TEST(MEqFilterCurve, MatchedPeakAndSlopedShelvesReachTheirGains)
{
    // Must equal the default rate of eqcurveBand, which the calls in this test rely on; a
    // different value would shift each measured frequency.
    const double fs = 44100.0;
    // Type 8: its gain at the centre, the band-edge gain an octave below
    // with width 0, and 0 dB far away.
    for (float g : {9.0f, 4.0f, -4.0f, -12.0f})
    {
        MEqFilter peak = eqcurveBand(MEqFilter::kPeakMatched, 1000.0f, g, 0.0f);
        EXPECT_NEAR(eqcurveDecibels(eqcurveMagnitudeAt(peak, 1000.0, fs)), g, 0.05) << g;
        EXPECT_NEAR(eqcurveDecibels(eqcurveMagnitudeAt(peak, 20.0, fs)), 0.0, 0.2) << g;
        // Beyond 6 dB either way the edge lies 3 dB nearer to 0, otherwise at half the gain: 9
        // gives 6, 4 gives 2, -4 gives -2 and -12 gives -9.
        const double edge = g > 6.0 ? g - 3.0 : (g < -6.0 ? g + 3.0 : g / 2.0);
        EXPECT_NEAR(eqcurveDecibels(eqcurveMagnitudeAt(peak, 500.0, fs)), edge, 0.1) << g;
    }
    EXPECT_EQ(eqcurveBand(MEqFilter::kPeakMatched, 1000.0f, 0.0f, 0.3f).b0(), 1.0) << "0 dB is the identity";

    // Types 9 to 14: the shelf's side is lifted by the gain, the other side
    // is left alone, for every slope variant.
    for (int32 type = 9; type <= 14; ++type)
        for (float g : {12.0f, -6.0f})
        {
            MEqFilter shelf = eqcurveBand(type, 1000.0f, g, 0.5f);
            // Types 9 to 11 lift the top and 12 to 14 the bottom, so the two probe frequencies
            // swap roles. 20000 Hz is still below half the rate, 22050 Hz.
            const bool high = type <= 11;
            EXPECT_NEAR(eqcurveDecibels(eqcurveMagnitudeAt(shelf, high ? 20000.0 : 10.0, fs)), g, 0.1)
                << type << " " << g;
            EXPECT_NEAR(eqcurveDecibels(eqcurveMagnitudeAt(shelf, high ? 10.0 : 20000.0, fs)), 0.0, 0.1)
                << type << " " << g;
            EXPECT_FALSE(eqcurveBand(type, 1000.0f, 0.0f, 0.5f).isActive());
        }
}

TEST(MEqFilterCurve, TheGeneralConstructorDesignsFromBandEdgesOrAWindowedSinc)
{
    const double fs = 48000.0;
    MEqFilter notch(MEqFilter::kNotch, 900.0, 1100.0, fs, 0);
    // So tight a bound needs the zero at the arithmetic middle of the edges, 1000 Hz. The
    // geometric middle, about 995 Hz, would leave a clearly larger magnitude here.
    EXPECT_LT(eqcurveMagnitudeAt(notch, 1000.0, fs), 1e-6);
    EXPECT_NEAR(eqcurveMagnitudeAt(notch, 10.0, fs), 1.0, 1e-3);
    MEqFilter band(MEqFilter::kBandPassEdges, 900.0, 1100.0, fs, 0);
    EXPECT_NEAR(eqcurveMagnitudeAt(band, 1000.0, fs), 1.0, 1e-3);
    EXPECT_LT(eqcurveMagnitudeAt(band, 10.0, fs), 0.01);
    MEqFilter bilinear(MEqFilter::kBandPassBilinear, 900.0, 1100.0, fs, 0);
    EXPECT_NEAR(eqcurveMagnitudeAt(bilinear, 1000.0, fs), 1.0, 0.01);
    MEqFilter lowPass(MEqFilter::kBandLowPass, 500.0, 1500.0, fs, 0);
    EXPECT_NEAR(eqcurveMagnitudeAt(lowPass, 1.0, fs), 1.0, 1e-6);
    EXPECT_TRUE(lowPass.isRecursive());

    // The windowed sinc: symmetric taps summing to one, so 0 Hz passes at 1.
    for (int32 taps : {31, 32})
    {
        MEqFilter sinc(MEqFilter::kWindowedSinc, 0.0, 4000.0, fs, taps);
        // Stops the test on a wrong length, because the loop below reads taps up to index taps -
        // 1.
        ASSERT_EQ(sinc.getNumeratorLength(), taps);
        EXPECT_FALSE(sinc.isRecursive());
        EXPECT_EQ(sinc.getDenominatorOrder(), 0);
        double sum = 0.0;
        for (int32 i = 0; i < taps; ++i)
        {
            sum += sinc.numeratorAt(i);
            EXPECT_DOUBLE_EQ(sinc.numeratorAt(i), sinc.numeratorAt(taps - 1 - i)) << taps << " " << i;
        }
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
}

TEST(MEqFilterCurve, TheCurveOfTheIdentityIsFlatAndBadRequestsTouchNothing)
{
    MEqFilter flat = eqcurveBand(MEqFilter::kPeak, 1000.0f, 0.0f, 0.2f);
    std::vector<std::complex<double>> points(64);
    // Both start at 0 on purpose: a minimum merely folded into the old value would stay at 0, so
    // reading 1 afterwards shows that the call replaces what it was given.
    double low = 0.0;
    double high = 0.0;
    flat.evaluateCurve(points.data(), 20.0, 20000.0, 64, low, high);
    EXPECT_EQ(low, 1.0);
    EXPECT_EQ(high, 1.0);

    // Neither 5 nor 6 can come from a flat curve, whose values are 1, so a write by one of the
    // three rejected calls would show.
    double untouchedLow = 5.0;
    double untouchedHigh = 6.0;
    // A single point cannot span a range: the logarithmic step divides by the point count minus
    // one, here zero.
    flat.evaluateCurve(points.data(), 20.0, 20000.0, 1, untouchedLow, untouchedHigh);
    flat.evaluateCurve(nullptr, 20.0, 20000.0, 64, untouchedLow, untouchedHigh);
    // Without a sample rate a frequency in Hz has no angle on the unit circle, so there is nothing
    // to evaluate.
    MEqFilter noRate(2, 2);
    noRate.evaluateCurve(points.data(), 20.0, 20000.0, 64, untouchedLow, untouchedHigh);
    EXPECT_EQ(untouchedLow, 5.0);
    EXPECT_EQ(untouchedHigh, 6.0);
}

TEST(MEqFilterCurve, TheCurveAgreesWithScipyWithinAHundredthOfADecibel)
{
    QuivraTesting::TempFolder folder("eqcurve");
    ASSERT_FALSE(folder.path.empty());
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/python3", "python3"));

    struct Design
    {
        int32 type;
        float frequency;
        float gain;
        float width;
    };
    const Design designs[] = {
        {1, 800.0f, 9.0f, 0.2f},   {1, 2000.0f, -12.0f, 0.05f}, {2, 3000.0f, 6.0f, 0.0f},
        {3, 250.0f, -9.0f, 0.0f},  {4, 200.0f, 6.0f, 0.0f},     {5, 9000.0f, -3.0f, 0.0f},
        {6, 120.0f, 0.0f, 0.7f},   {7, 5000.0f, 0.0f, 0.3f},    {8, 1500.0f, 10.0f, 0.4f},
        {10, 4000.0f, 8.0f, 0.6f}, {13, 300.0f, -7.0f, 0.6f},   {0, 1000.0f, 0.0f, 0.5f}};
    // Also written into the script, so both sides step through the same 48 frequencies, with 20 Hz
    // and 20000 Hz included.
    constexpr int32 kPoints = 48;
    const double fs = 48000.0;
    std::ostringstream coefficients;
    // Seventeen significant digits bring a double back unchanged from text, so scipy works on the
    // very same coefficients.
    coefficients.precision(17);
    std::vector<std::vector<double>> ours;
    for (const Design& d : designs)
    {
        MEqFilter band = eqcurveBand(d.type, d.frequency, d.gain, d.width, fs);
        std::vector<std::complex<double>> points(kPoints);
        double low = 0.0;
        double high = 0.0;
        band.evaluateCurve(points.data(), 20.0, 20000.0, kPoints, low, high);
        std::vector<double> magnitudes;
        for (const auto& p : points)
            magnitudes.push_back(std::abs(p));
        ours.push_back(magnitudes);
        // The column order is a contract with the script, which takes columns 0 to 2 as the
        // numerator and 3 to 5 as the denominator.
        coefficients << band.b0() << ' ' << band.b1() << ' ' << band.b2() << ' ' << band.a0() << ' '
                     << band.a1() << ' ' << band.a2() << '\n';
    }
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Python opens the file.
    std::ofstream(folder.at("coefficients.txt")) << coefficients.str();
    // Prints one line per design in the order of the rows, which is how the results are matched to
    // ours further down. Passing fs makes freqz read the grid in Hz, and repr keeps the full
    // precision of each value.
    std::ofstream(folder.at("freqz.py"))
        << "import numpy, scipy.signal\n"
           "rows = numpy.loadtxt('"
        << folder.at("coefficients.txt")
        << "', ndmin=2)\n"
           "f = numpy.exp(numpy.linspace(numpy.log(20.0), numpy.log(20000.0), "
        << kPoints
        << "))\n"
           "for r in rows:\n"
           "    w, h = scipy.signal.freqz(r[0:3], r[3:6], worN=f, fs="
        << fs
        << ")\n"
           "    print(' '.join(repr(float(v)) for v in numpy.abs(h)))\n";
    const FormatTesting::RunResult result =
        FormatTesting::run({"/usr/bin/python3", folder.at("freqz.py")}, folder.path);
    ASSERT_EQ(result.status, 0) << result.err << " (install python3-scipy: ./dev deps)";
    std::istringstream lines(result.out);
    for (std::size_t row = 0; row < ours.size(); ++row)
    {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << row;
        std::istringstream values(line);
        for (int32 i = 0; i < kPoints; ++i)
        {
            double theirs = 0.0;
            // A short line ends the test here instead of comparing against a leftover 0.
            ASSERT_TRUE(values >> theirs) << row << " " << i;
            EXPECT_NEAR(eqcurveDecibels(ours[row][static_cast<std::size_t>(i)]), eqcurveDecibels(theirs),
                        0.01)
                << "design " << row << " point " << i;
        }
    }
}

TEST(MEqFilterCurve, UnslopedShelvesAgreeWithSoxsShelvesOfTheSameSlope)
{
    // Types 9 and 12 at width 0 are the textbook shelves whose band factor
    // is sin(w0), which sox's treble and bass give for the slope
    // S = 1 / (1 + 2 / (A + 1/A)). Their impulse responses, measured by a
    // double DFT, must match our curve.
    QuivraTesting::TempFolder folder("eqsox");
    ASSERT_FALSE(folder.path.empty());
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/sox", "sox"));
    constexpr int32 kLength = 16384;
    constexpr float kAmplitude = 0.1f; // no clipping in sox's integer path
    std::vector<float> impulse(kLength, 0.0f);
    impulse[0] = kAmplitude;
    // The floats go out in the machine's own byte order, which has to be little-endian to match
    // the -L given to sox.
    std::ofstream(folder.at("impulse.f32"), std::ios::binary)
        .write(reinterpret_cast<const char*>(impulse.data()), kLength * sizeof(float));

    struct Case
    {
        int32 type;
        float frequency;
        float gain;
    };
    const double fs = 48000.0;
    for (const Case& c :
         {Case{9, 3000.0f, 12.0f}, Case{9, 6000.0f, -6.0f}, Case{12, 200.0f, 9.0f}, Case{12, 400.0f, -12.0f}})
    {
        // This A is the square root of the linear gain. The cookbook alpha is sin(w0)/2 * sqrt((A
        // + 1/A)(1/S - 1) + 2); the slope below makes the product 2, so the root is 2 and alpha is
        // sin(w0). For 12 dB, A is about 1.995 and S about 0.555; -12 dB gives the same S, since A
        // and 1/A change places.
        const double a = std::pow(10.0, c.gain / 40.0);
        std::ostringstream slope;
        slope.precision(17);
        // The trailing s tells sox to read the width as a shelf slope.
        slope << 1.0 / (1.0 + 2.0 / (a + 1.0 / a)) << "s";
        std::ostringstream gain, frequency;
        gain.precision(9);
        gain << c.gain;
        frequency << c.frequency;
        const FormatTesting::RunResult result = FormatTesting::run({"/usr/bin/sox",
                                                                    "-D",
                                                                    "-t",
                                                                    "raw",
                                                                    "-e",
                                                                    "floating-point",
                                                                    "-b",
                                                                    "32",
                                                                    "-L",
                                                                    "-r",
                                                                    "48000",
                                                                    "-c",
                                                                    "1",
                                                                    folder.at("impulse.f32"),
                                                                    "-t",
                                                                    "raw",
                                                                    "-e",
                                                                    "floating-point",
                                                                    "-b",
                                                                    "32",
                                                                    "-L",
                                                                    folder.at("response.f32"),
                                                                    c.type == 9 ? "treble" : "bass",
                                                                    gain.str(),
                                                                    frequency.str(),
                                                                    slope.str()},
                                                                   folder.path);
        ASSERT_EQ(result.status, 0) << result.err;
        std::vector<float> response(kLength);
        std::ifstream(folder.at("response.f32"), std::ios::binary)
            .read(reinterpret_cast<char*>(response.data()), kLength * sizeof(float));

        // Uses the 48000 Hz rate also given to sox, since a shelf's corner depends on its ratio to
        // the rate.
        MEqFilter band = eqcurveBand(c.type, c.frequency, c.gain, 0.0f, fs);
        constexpr int32 kPoints = 24;
        std::vector<std::complex<double>> points(kPoints);
        double low = 0.0;
        double high = 0.0;
        band.evaluateCurve(points.data(), 30.0, 18000.0, kPoints, low, high);
        for (int32 i = 0; i < kPoints; ++i)
        {
            // Rebuilds the grid of evaluateCurve, 30 * 600^(i/23): point 0 is 30 Hz and point 23
            // is 18000 Hz. Another spacing would compare different frequencies.
            const double f = std::exp(std::log(30.0) + i * std::log(18000.0 / 30.0) / (kPoints - 1));
            std::complex<double> sum = 0.0;
            const std::complex<double> step = std::polar(1.0, -2.0 * 3.141592653589793 * f / fs);
            std::complex<double> z = 1.0;
            for (float h : response)
            {
                sum += static_cast<double>(h) * z;
                // Advancing after the sum gives sample 0 the weight 1 and sample n the weight
                // step^n, without a sine and cosine per sample.
                z *= step;
            }
            // Dividing by the impulse's height undoes its scaling; left in, 0.1 would put sox's
            // curve 20 dB too low. Phase plays no part in the comparison.
            EXPECT_NEAR(eqcurveDecibels(std::abs(points[static_cast<std::size_t>(i)])),
                        eqcurveDecibels(std::abs(sum) / kAmplitude), 0.01)
                << "type " << c.type << " " << c.gain << " dB, " << f << " Hz";
        }
    }
}
