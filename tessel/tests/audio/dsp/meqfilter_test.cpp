#include "audio/dsp/meqfilter.h"
#include "audio/dsp/tarnwick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace
{

constexpr double eeqPi = std::numbers::pi;

// The magnitude of the designed filter's frequency response at f, evaluated
// from its coefficients: an outside check on what the design promises.
double eeqMagnitude(const MEqFilter& filter, double f)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * eeqPi * f / filter.getSampleRate());
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> num = filter.b0() + filter.b1() * z1 + filter.b2() * z2;
    const std::complex<double> den = filter.a0() + filter.a1() * z1 + filter.a2() * z2;
    return std::abs(num / den);
}

double eeqDecibels(double linear)
{
    return 20.0 * std::log10(linear);
}

MEqFilter eeqDesigned(double rate, int32 type, float frequency, float gain, float width)
{
    MEqFilter filter(2, 2);
    filter.setSampleRate(rate);
    filter.setEnabled(true);
    filter.setParameters(type, frequency, gain, width);
    return filter;
}

bool eeqIsIdentity(const MEqFilter& filter)
{
    return filter.b0() == 1.0 && filter.b1() == 0.0 && filter.b2() == 0.0 && filter.a0() == 1.0 &&
           filter.a1() == 0.0 && filter.a2() == 0.0;
}

// The standard cookbook low- and high-pass sections, written out here on their
// own: b0, b1, b2, a1, a2 normalised by a0.
struct EeqCookbook
{
    double b0, b1, b2, a1, a2;
};

EeqCookbook eeqCookbookPass(bool lowPass, double w0, double alpha)
{
    const double c = std::cos(w0);
    const double a0 = 1.0 + alpha;
    const double side = lowPass ? (1.0 - c) / 2.0 : (1.0 + c) / 2.0;
    const double middle = lowPass ? 1.0 - c : -(1.0 + c);
    return {side / a0, middle / a0, side / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

void eeqExpectCookbook(const MEqFilter& filter, const EeqCookbook& expected)
{
    // The width's fourth power is taken through a rounded 1/9.5.
    EXPECT_NEAR(filter.b0(), expected.b0, 1e-9);
    EXPECT_NEAR(filter.b1(), expected.b1, 1e-9);
    EXPECT_NEAR(filter.b2(), expected.b2, 1e-9);
    EXPECT_EQ(filter.a0(), 1.0);
    EXPECT_NEAR(filter.a1(), expected.a1, 1e-9);
    EXPECT_NEAR(filter.a2(), expected.a2, 1e-9);
}

} // namespace

TEST(MEqFilter, StartsDirtyUnsetAndWithTheDefaultLimits)
{
    MEqFilter filter(2, 2);
    EXPECT_TRUE(filter.isDirty());
    EXPECT_FALSE(filter.isActive());
    EXPECT_FALSE(filter.isEnabled());
    EXPECT_EQ(filter.getType(), MEqFilter::kUnset);
    EXPECT_EQ(filter.getMinQ(), 0.33);
    EXPECT_EQ(filter.getQScale(), 36.0);
    EXPECT_EQ(filter.getMinGain(), -24.0);
    EXPECT_EQ(filter.getMaxGain(), 24.0);
    EXPECT_EQ(filter.getMinFrequency(), 50.0);
    EXPECT_EQ(filter.getMaxFrequency(), 18000.0);
    EXPECT_EQ(filter.getNumeratorOrder(), 2);
    EXPECT_EQ(filter.getDenominatorOrder(), 2);
    // Undesigned coefficients pass the signal, they are never garbage.
    EXPECT_TRUE(eeqIsIdentity(filter));
}

TEST(MEqFilter, ActiveFollowsEnabledTypeAndGain)
{
    struct Case
    {
        int32 type;
        bool enabled;
        float gain;
        bool active;
    };
    const Case cases[] = {
        {0, true, 0.0f, false},  {1, true, 0.0f, false},  {2, true, 0.0f, false},  {3, true, 0.0f, false},
        {4, true, 0.0f, true},   {5, true, 0.0f, true},   {6, true, 0.0f, true},   {7, true, 0.0f, true},
        {8, true, 0.0f, false},  {1, true, 3.0f, true},   {3, true, -0.1f, true},  {0, true, 1.0f, true},
        {1, false, 3.0f, false}, {6, false, 0.0f, false}, {-1, true, 0.0f, false}, {12, true, 2.0f, true},
    };
    for (const Case& c : cases)
    {
        // Whatever order the values arrive in, the flag ends the same.
        MEqFilter typeFirst(2, 2);
        typeFirst.setType(c.type);
        typeFirst.setGain(c.gain);
        typeFirst.setEnabled(c.enabled);
        EXPECT_EQ(typeFirst.isActive(), c.active) << c.type << " " << c.enabled << " " << c.gain;

        MEqFilter enabledFirst(2, 2);
        enabledFirst.setEnabled(c.enabled);
        enabledFirst.setGain(c.gain);
        enabledFirst.setType(c.type);
        EXPECT_EQ(enabledFirst.isActive(), c.active) << c.type << " " << c.enabled << " " << c.gain;
    }

    // The flag drops again when the gain returns to 0 or the band goes off.
    MEqFilter filter(2, 2);
    filter.setType(MEqFilter::kPeak);
    filter.setEnabled(true);
    filter.setGain(6.0);
    EXPECT_TRUE(filter.isActive());
    filter.setGain(0.0);
    EXPECT_FALSE(filter.isActive());
    filter.setType(MEqFilter::kLowPass);
    EXPECT_TRUE(filter.isActive());
    filter.setEnabled(false);
    EXPECT_FALSE(filter.isActive());
}

TEST(MEqFilter, OnlyAChangedValueMarksTheBandDirty)
{
    using Setter = void (*)(MEqFilter&, double);
    struct Case
    {
        const char* name;
        Setter set;
        double current;
        double other;
    };
    const Case cases[] = {
        {"frequency", [](MEqFilter& f, double v) { f.setFrequency(v); }, 1000.0, 1200.0},
        {"width", [](MEqFilter& f, double v) { f.setWidth(v); }, 0.25, 0.5},
        {"gain", [](MEqFilter& f, double v) { f.setGain(v); }, 6.0, -6.0},
        {"type", [](MEqFilter& f, double v) { f.setType(static_cast<int32>(v)); }, 1.0, 2.0},
        {"enabled", [](MEqFilter& f, double v) { f.setEnabled(v != 0.0); }, 1.0, 0.0},
        {"rate", [](MEqFilter& f, double v) { f.setSampleRate(v); }, 44100.0, 48000.0},
        {"min q", [](MEqFilter& f, double v) { f.setMinQ(v); }, 0.33, 0.5},
        {"q scale", [](MEqFilter& f, double v) { f.setQScale(v); }, 36.0, 20.0},
        {"min gain", [](MEqFilter& f, double v) { f.setMinGain(v); }, -24.0, -12.0},
        {"max gain", [](MEqFilter& f, double v) { f.setMaxGain(v); }, 24.0, 12.0},
    };
    for (const Case& c : cases)
    {
        MEqFilter filter = eeqDesigned(44100.0, MEqFilter::kPeak, 1000.0f, 6.0f, 0.25f);
        ASSERT_FALSE(filter.isDirty()) << c.name;
        c.set(filter, c.current);
        EXPECT_FALSE(filter.isDirty()) << c.name;
        c.set(filter, c.other);
        EXPECT_TRUE(filter.isDirty()) << c.name;
        filter.design();
        EXPECT_FALSE(filter.isDirty()) << c.name;
    }
}

TEST(MEqFilter, DesignRecomputesOnlyWhenDirty)
{
    MEqFilter filter = eeqDesigned(44100.0, MEqFilter::kPeak, 1000.0f, 6.0f, 0.25f);
    const double before = filter.b0();
    // A rate change is only taken up by the next design.
    filter.setSampleRate(96000.0);
    EXPECT_EQ(filter.b0(), before);
    filter.design();
    EXPECT_NE(filter.b0(), before);
    const double after = filter.b0();
    filter.design();
    EXPECT_EQ(filter.b0(), after);
}

TEST(MEqFilter, SmallBoostsAndCutsGiveTheIdentity)
{
    struct Case
    {
        int32 type;
        float gain;
        bool identity;
    };
    const Case cases[] = {
        {MEqFilter::kPeak, 0.5f, true},       {MEqFilter::kPeak, -0.5f, true},
        {MEqFilter::kPeak, 0.79f, true},      {MEqFilter::kPeak, 0.8f, false},
        {MEqFilter::kPeak, -0.8f, false},     {MEqFilter::kHighShelf, 0.2f, true},
        {MEqFilter::kHighShelf, -0.2f, true}, {MEqFilter::kLowShelf, 0.2f, true},
        {MEqFilter::kLowShelf, 0.3f, false},  {MEqFilter::kLowShelf, -0.3f, false},
    };
    for (const Case& c : cases)
    {
        const MEqFilter filter = eeqDesigned(44100.0, c.type, 1000.0f, c.gain, 0.1f);
        EXPECT_EQ(eeqIsIdentity(filter), c.identity) << c.type << " " << c.gain;
    }
}

TEST(MEqFilter, PeakReachesItsGainAtTheCentreAndNinetyFivePercentAtTheEdge)
{
    struct Case
    {
        double rate;
        float frequency;
        float gain;
        float width;
    };
    const Case cases[] = {
        {44100.0, 1000.0f, 6.0f, 0.018783291801810265f},
        {44100.0, 800.0f, 12.0f, 0.1f},
        {48000.0, 5000.0f, -9.0f, 0.5f},
        {96000.0, 120.0f, 24.0f, 0.2f},
        {44100.0, 2000.0f, -24.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        const MEqFilter filter = eeqDesigned(c.rate, MEqFilter::kPeak, c.frequency, c.gain, c.width);
        EXPECT_EQ(filter.a0(), 1.0);
        const double q = std::max(0.33, static_cast<double>(c.width) * 36.0);
        const double edge = c.frequency / std::sqrt(1.0 + 1.0 / q);
        EXPECT_NEAR(eeqDecibels(eeqMagnitude(filter, c.frequency)), c.gain, 1e-9) << c.frequency;
        // A boost has 0.95 G at its edge, a cut is its exact inverse.
        const double edgeGain =
            c.gain > 0 ? 0.95 * std::pow(10.0, c.gain / 20.0) : 1.0 / (0.95 * std::pow(10.0, -c.gain / 20.0));
        EXPECT_NEAR(eeqMagnitude(filter, edge), edgeGain, 1e-9) << c.frequency;
        // Far away the band leaves the signal alone.
        EXPECT_NEAR(eeqDecibels(eeqMagnitude(filter, c.frequency / 100.0)), 0.0, 0.1) << c.frequency;
    }
}

TEST(MEqFilter, PeakCutIsTheExactInverseOfTheBoost)
{
    const MEqFilter boost = eeqDesigned(44100.0, MEqFilter::kPeak, 1500.0f, 6.0f, 0.3f);
    const MEqFilter cut = eeqDesigned(44100.0, MEqFilter::kPeak, 1500.0f, -6.0f, 0.3f);
    for (double f : {20.0, 300.0, 1500.0, 4000.0, 19000.0})
        EXPECT_NEAR(eeqMagnitude(boost, f) * eeqMagnitude(cut, f), 1.0, 1e-12) << f;
    // The triples changed places: the cut's poles are the boost's zeros.
    EXPECT_NEAR(cut.b1() / cut.b0(), boost.a1() / boost.a0(), 1e-12);
    EXPECT_NEAR(cut.b2() / cut.b0(), boost.a2() / boost.a0(), 1e-12);
}

TEST(MEqFilter, ShelvesLiftTheirSideAndLeaveTheOther)
{
    struct Case
    {
        int32 type;
        float frequency;
        float gain;
        double atCorner; // dB at the corner frequency
        double cornerTolerance;
    };
    // Beyond 3 dB the corner sits at sqrt(1.965604); up to 3 dB at 0.98 G.
    const double steep = eeqDecibels(std::sqrt(1.9656039999999997));
    const Case cases[] = {
        {MEqFilter::kHighShelf, 3000.0f, 12.0f, steep, 1e-6},
        {MEqFilter::kHighShelf, 3000.0f, -6.0f, -steep, 1e-6},
        {MEqFilter::kHighShelf, 1000.0f, 2.0f, eeqDecibels(0.98 * std::pow(10.0, 0.1)), 1e-6},
        {MEqFilter::kLowShelf, 250.0f, 9.0f, steep, 0.1},
        {MEqFilter::kLowShelf, 250.0f, -18.0f, -steep, 0.1},
    };
    for (const Case& c : cases)
    {
        const MEqFilter filter = eeqDesigned(44100.0, c.type, c.frequency, c.gain, 0.0f);
        const bool high = c.type == MEqFilter::kHighShelf;
        const double lifted = eeqDecibels(eeqMagnitude(filter, high ? 21000.0 : 2.0));
        const double left = eeqDecibels(eeqMagnitude(filter, high ? 2.0 : 21000.0));
        EXPECT_NEAR(lifted, c.gain, 0.1) << c.type << " " << c.gain;
        EXPECT_NEAR(left, 0.0, 0.05) << c.type << " " << c.gain;
        EXPECT_NEAR(eeqDecibels(eeqMagnitude(filter, c.frequency)), c.atCorner, c.cornerTolerance)
            << c.type << " " << c.gain;
    }

    // A high shelf's corner is never designed below 50 Hz.
    const MEqFilter low = eeqDesigned(44100.0, MEqFilter::kHighShelf, 20.0f, 6.0f, 0.0f);
    const MEqFilter floor = eeqDesigned(44100.0, MEqFilter::kHighShelf, 50.0f, 6.0f, 0.0f);
    EXPECT_EQ(low.b0(), floor.b0());
    EXPECT_EQ(low.a1(), floor.a1());
    EXPECT_EQ(low.getFrequency(), 20.0f);
}

TEST(MEqFilter, PassFiltersWithQFromTheWidthAreTheCookbookSections)
{
    struct Case
    {
        int32 type;
        double rate;
        float frequency;
        float width;
    };
    const Case cases[] = {
        {MEqFilter::kLowPass, 44100.0, 1000.0f, 0.0f}, {MEqFilter::kLowPass, 48000.0, 8000.0f, 0.7f},
        {MEqFilter::kHighPass, 44100.0, 80.0f, 0.0f},  {MEqFilter::kHighPass, 96000.0, 300.0f, 1.0f},
        {MEqFilter::kLowPass, 44100.0, 150.0f, 0.33f},
    };
    for (const Case& c : cases)
    {
        // The gain plays no part in these two.
        const MEqFilter filter = eeqDesigned(c.rate, c.type, c.frequency, -7.0f, c.width);
        const double w = c.width;
        const double q = 9.5 * w * w * w * w + 0.5;
        const double w0 = 2.0 * eeqPi * c.frequency / c.rate;
        eeqExpectCookbook(filter,
                          eeqCookbookPass(c.type == MEqFilter::kLowPass, w0, std::sin(w0) / (2.0 * q)));
        // At width 0 (Q 0.5) the corner is 6 dB down.
        if (c.width == 0.0f)
        {
            EXPECT_NEAR(eeqDecibels(eeqMagnitude(filter, c.frequency)), -6.0206, 1e-3) << c.frequency;
        }
    }
}

TEST(MEqFilter, PassFiltersByGainTakeTheirWidthFromTheGainAndTheRate)
{
    struct Case
    {
        int32 type;
        double rate;
        float frequency;
        float gain;
        double designedAt;
        double halfWidth;
    };
    const Case cases[] = {
        // Gain in the middle of its range: 7600 Hz at 44100, 13680 Hz at 88200.
        {MEqFilter::kHighPassByGain, 44100.0, 1000.0f, 0.0f, 1000.0, 7600.0},
        {MEqFilter::kLowPassByGain, 88200.0, 1000.0f, 0.0f, 1000.0, 13680.0},
        // The ends of the gain range move it by 1500 Hz either way.
        {MEqFilter::kLowPassByGain, 44100.0, 2000.0f, 24.0f, 2000.0, 6100.0},
        {MEqFilter::kHighPassByGain, 44100.0, 2000.0f, -24.0f, 2000.0, 9100.0},
        // The low-pass ends at 12000 Hz, both start at 50 Hz and stay 50 Hz
        // below half the rate.
        {MEqFilter::kLowPassByGain, 44100.0, 15000.0f, 0.0f, 12000.0, 7600.0},
        {MEqFilter::kLowPassByGain, 44100.0, 30.0f, 0.0f, 50.0, 7600.0},
        {MEqFilter::kHighPassByGain, 44100.0, 30.0f, 0.0f, 50.0, 7600.0},
        {MEqFilter::kHighPassByGain, 22050.0, 8000.0f, 0.0f, 8000.0, 4560.0},
    };
    for (const Case& c : cases)
    {
        const MEqFilter filter = eeqDesigned(c.rate, c.type, c.frequency, c.gain, 0.0f);
        EXPECT_EQ(filter.getFrequency(), static_cast<float>(c.designedAt)) << c.frequency;
        // The band edges f -+ D give the cookbook section with its bandwidth form.
        const double w0 = 2.0 * eeqPi * c.designedAt / c.rate;
        const double bandwidth = 2.0 * eeqPi * 2.0 * c.halfWidth / c.rate;
        const double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2.0 * bandwidth * w0 / std::sin(w0));
        eeqExpectCookbook(filter, eeqCookbookPass(c.type == MEqFilter::kLowPassByGain, w0, alpha));
    }

    // Near half the rate the band's width makes the section degenerate; the
    // corner is still stored back as designed.
    const MEqFilter top = eeqDesigned(22050.0, MEqFilter::kHighPassByGain, 15000.0f, 0.0f, 0.0f);
    EXPECT_EQ(top.getFrequency(), 10975.0f);
    EXPECT_TRUE(std::isfinite(top.b0()) && std::isfinite(top.a1()) && std::isfinite(top.a2()));
}

TEST(MEqFilter, BandPassResonatorIsStableAndPeaksAtItsCentre)
{
    for (double width : {0.0, 0.5, 0.9, 1.0})
    {
        for (float f : {100.0f, 1000.0f, 8000.0f, 18000.0f})
        {
            const MEqFilter filter =
                eeqDesigned(44100.0, MEqFilter::kBandPass, f, 0.0f, static_cast<float>(width));
            ASSERT_FALSE(eeqIsIdentity(filter)) << width << " " << f;
            // Poles at radius sqrt(a2), inside the unit circle.
            EXPECT_GT(filter.a2(), 0.0);
            EXPECT_LT(filter.a2(), 1.0);
            EXPECT_LT(std::fabs(filter.a1()), 1.0 + filter.a2());
            // Zeros at 0 Hz and at half the rate.
            EXPECT_EQ(filter.b1(), 0.0);
            EXPECT_EQ(filter.b2(), -filter.b0());
            EXPECT_NEAR(eeqMagnitude(filter, 0.0), 0.0, 1e-12);
            if (width == 1.0 && f >= 1000.0f && f < 11025.0f)
            {
                // The narrowest band: the centre stands well above an octave off.
                const double centre = eeqMagnitude(filter, f);
                EXPECT_GT(centre, 2.0 * eeqMagnitude(filter, f / 2.0)) << f;
                EXPECT_GT(centre, 2.0 * eeqMagnitude(filter, f * 2.0)) << f;
            }
        }
    }
}

TEST(MEqFilter, EveryDesignedTypeDecaysWhenRunThroughTheBiquad)
{
    // An impulse through each band at the edges of its ranges dies away: a
    // pole on or outside the unit circle would keep it ringing or grow it.
    for (int32 type = 0; type <= 7; ++type)
        for (float f : {20.0f, 50.0f, 1000.0f, 12000.0f, 21000.0f})
            for (float gain : {-24.0f, 24.0f})
                for (float width : {0.0f, 1.0f})
                {
                    const MEqFilter filter = eeqDesigned(44100.0, type, f, gain, width);
                    std::vector<float> signal(44100, 0.0f);
                    signal[0] = 1.0f;
                    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
                    Tarnwick::instance().biquad(
                        static_cast<int32>(signal.size()), signal.data(), signal.data(),
                        static_cast<float>(filter.b0()), static_cast<float>(filter.b1()),
                        static_cast<float>(filter.b2()), static_cast<float>(filter.a1()),
                        static_cast<float>(filter.a2()), &x1, &x2, &y1, &y2);
                    float tail = 0.0f;
                    for (size_t i = signal.size() - 100; i < signal.size(); ++i)
                        tail = std::max(tail, std::fabs(signal[i]));
                    EXPECT_LT(tail, 1e-4f) << type << " " << f << " " << gain << " " << width;
                }
}

TEST(MEqFilter, ImpossibleParametersGiveTheIdentityInsteadOfNaN)
{
    struct Case
    {
        double rate;
        int32 type;
        float frequency;
    };
    const Case cases[] = {
        {44100.0, MEqFilter::kPeak, 0.0f},    // band edges meet: 0 / 0
        {0.0, MEqFilter::kPeak, 1000.0f},     // no rate
        {0.0, MEqFilter::kLowPass, 1000.0f},  // no rate
        {44100.0, MEqFilter::kLowPass, 0.0f}, // a pole on the unit circle
    };
    for (const Case& c : cases)
    {
        MEqFilter filter = eeqDesigned(c.rate, c.type, c.frequency, 12.0f, 0.5f);
        EXPECT_TRUE(eeqIsIdentity(filter)) << c.rate << " " << c.type << " " << c.frequency;
        // Without a rate nothing is designed yet: the band waits for one.
        EXPECT_EQ(filter.isDirty(), c.rate == 0.0) << c.rate << " " << c.type << " " << c.frequency;
    }

    // Nor is a frequency clamped against a rate that is not there.
    MEqFilter waiting = eeqDesigned(0.0, MEqFilter::kLowPassByGain, 1000.0f, 0.0f, 0.0f);
    EXPECT_EQ(waiting.getFrequency(), 1000.0f);
    waiting.setSampleRate(44100.0);
    waiting.design();
    EXPECT_FALSE(waiting.isDirty());
    EXPECT_FALSE(eeqIsIdentity(waiting));
    EXPECT_EQ(waiting.getFrequency(), 1000.0f);
}

TEST(MEqFilter, TypesWithoutADesignKeepTheLastCoefficients)
{
    MEqFilter filter = eeqDesigned(44100.0, MEqFilter::kPeak, 1000.0f, 6.0f, 0.2f);
    const double b0 = filter.b0();
    const double a1 = filter.a1();
    for (int32 type : {-1, 15, 40})
    {
        filter.setType(type);
        EXPECT_TRUE(filter.isDirty());
        filter.design();
        EXPECT_FALSE(filter.isDirty()) << type;
        EXPECT_EQ(filter.b0(), b0) << type;
        EXPECT_EQ(filter.a1(), a1) << type;
    }
}
