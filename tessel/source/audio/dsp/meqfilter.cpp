/*
 * Turns a filter type, frequency, gain and width into digital filter coefficients, and measures
 * the response they give. The setters store a value and mark the filter dirty; the coefficients
 * follow when design runs, which clears the mark and picks one designer by type. The second-order
 * designers hand raw terms to setCoefficients, which divides by the leading denominator term and
 * stores a pass-through for an unstable set. The windowed sinc writes its taps straight into the
 * numerator. evaluateCurve reads whatever coefficients are stored, so a pending change has to be
 * designed first.
 */
#include "audio/dsp/meqfilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

constexpr double kPi = std::numbers::pi;

// The squared band-edge gain of the shelves beyond 3 dB of boost or cut.
constexpr double kShelfEdgeSquared = 1.9656039999999997;

} // namespace

MEqFilter::MEqFilter(int32 numeratorOrderValue, int32 denominatorOrderValue)
    : numeratorOrder(numeratorOrderValue), denominatorOrder(denominatorOrderValue)
{
}

MEqFilter::MEqFilter(int32 type, double lowFrequency, double highFrequency, double rate, int32 taps)
    : sampleRate(rate), numeratorOrder(2), denominatorOrder(2)
{
    // The type goes in first because designBandEdges switches on it. The dirty mark it may leave
    // is cleared, since the coefficients are made here from band edges that are not stored and
    // that design could not work from later.
    setType(type);
    dirty = false;
    if (type == kWindowedSinc)
    {
        const int32 n = std::max(taps, 1);
        numeratorOrder = n - 1;
        denominatorOrder = 0;
        recursive = false;
        numerator.assign(static_cast<std::size_t>(n), 0.0);
        denominator.assign({1.0});
        // Without a rate the cutoff is 0, which makes each tap equal: four taps become 0.25 each,
        // a plain moving average.
        designWindowedSinc(rate > 0.0 ? highFrequency / rate : 0.0);
        return;
    }
    if (rate > 0.0) designBandEdges(lowFrequency, highFrequency);
}

void MEqFilter::updateActive()
{
    // Pass filters shape the sound even at a gain of 0, while the other types count as idle there.
    // The range test needs the pass types to stay together in the enum, from kHighPassByGain to
    // kLowPass.
    const bool passFilter = filterType >= kHighPassByGain && filterType <= kLowPass;
    active = enabled && (passFilter || gain != 0.0f);
}

void MEqFilter::setFrequency(double value)
{
    // Compared in double with the stored float, so a value that came from a float matches when it
    // is repeated and costs no redesign.
    if (static_cast<double>(frequency) == value) return;
    frequency = static_cast<float>(value);
    dirty = true;
}

void MEqFilter::setWidth(double value)
{
    if (static_cast<double>(width) == value) return;
    width = static_cast<float>(value);
    dirty = true;
}

void MEqFilter::setGain(double value)
{
    if (static_cast<double>(gain) == value) return;
    gain = static_cast<float>(value);
    dirty = true;
    updateActive();
}

void MEqFilter::setType(int32 value)
{
    if (filterType == value) return;
    filterType = value;
    dirty = true;
    updateActive();
}

void MEqFilter::setEnabled(bool value)
{
    if (enabled != value) dirty = true;
    enabled = value;
    updateActive();
}

void MEqFilter::setParameters(int32 type, float frequencyValue, float gainValue, float widthValue)
{
    setType(type);
    setFrequency(frequencyValue);
    setGain(gainValue);
    setWidth(widthValue);
    // Runs once after the four setters, so no design sees a mix of old and new values. If none of
    // them changed anything, it returns at once.
    design();
}

void MEqFilter::setSampleRate(double value)
{
    if (sampleRate == value) return;
    sampleRate = value;
    dirty = true;
}

// Here this limit and qScale matter to designPeak, which takes its Q from the width.
void MEqFilter::setMinQ(double value)
{
    if (minQ == value) return;
    minQ = value;
    dirty = true;
}

void MEqFilter::setQScale(double value)
{
    if (qScale == value) return;
    qScale = value;
    dirty = true;
}

// The gain limits do not clamp the gain; designPassByGain uses them to place it within its range.
void MEqFilter::setMinGain(double value)
{
    if (minGain == value) return;
    minGain = value;
    dirty = true;
}

void MEqFilter::setMaxGain(double value)
{
    if (maxGain == value) return;
    maxGain = value;
    dirty = true;
}

void MEqFilter::setIdentity()
{
    setCoefficients(1.0, 0.0, 0.0, 1.0, 0.0, 0.0);
}

// The denominator is 1 + a1 z^-1 + a2 z^-2, so feedback is subtracted. With a2 = 0.81, a1 has to
// lie between -1.81 and 1.81. An na0 of 0 gives infinities or NaN, which the finite test catches.
// The normal path writes in place, so both vectors must already hold three elements.
void MEqFilter::setCoefficients(double nb0, double nb1, double nb2, double na0, double na1, double na2)
{
    const double b[3] = {nb0 / na0, nb1 / na0, nb2 / na0};
    const double a1v = na1 / na0;
    const double a2v = na2 / na0;
    // A pole pair inside the unit circle needs |a2| < 1 and |a1| < 1 + a2;
    // anything else (or a parameter that made the arithmetic fail) would
    // ring forever or turn the whole mix into NaN.
    const bool finite = std::isfinite(b[0]) && std::isfinite(b[1]) && std::isfinite(b[2]) &&
                        std::isfinite(a1v) && std::isfinite(a2v);
    const bool stable = finite && std::fabs(a2v) < 1.0 && std::fabs(a1v) < 1.0 + a2v;
    if (!stable)
    {
        numerator.assign({1.0, 0.0, 0.0});
        denominator.assign({1.0, 0.0, 0.0});
        return;
    }
    std::copy(b, b + 3, numerator.begin());
    denominator[0] = 1.0;
    denominator[1] = a1v;
    denominator[2] = a2v;
}

void MEqFilter::design()
{
    // Without a rate there is nothing to design for; the band stays dirty
    // until its owner gives it one.
    if (!dirty || !(sampleRate > 0.0)) return;
    // Cleared before the designers run. They write fields directly and not through the setters, so
    // the mark stays clear afterwards.
    dirty = false;
    switch (filterType)
    {
    case kBandPass:
        designBandPass();
        break;
    case kPeak:
        designPeak();
        break;
    case kHighShelf:
    case kLowShelf:
        designShelf();
        break;
    case kHighPassByGain:
    case kLowPassByGain:
        designPassByGain();
        break;
    case kHighPass:
    case kLowPass:
        designPassByWidth();
        break;
    case kPeakMatched:
        designPeakMatched();
        break;
    case kHighShelfSlope:
    case kHighShelfSlope + 1:
    case kHighShelfSlopeBoth:
    case kLowShelfSlope:
    case kLowShelfSlope + 1:
    case kLowShelfSlopeBoth:
        designShelfSlope();
        break;
    // Types without a case here keep the coefficients they already have.
    default:
        break;
    }
}

void MEqFilter::designBandPass()
{
    const double fs = sampleRate;
    const double w = width;
    const double w0 = 2.0 * kPi * frequency / fs;
    // Pole radius squared: the width narrows the band from most of the
    // audible range down to about a hundred hertz.
    const double r = std::exp(-2.0 * kPi * (maxFrequency - minFrequency) * (1.0 - (0.4925 * w + 0.5)) / fs);
    // With a1 = k and a2 = r the denominator is smallest exactly at w0: its squared magnitude is a
    // parabola in cos(w) with its lowest point at -k (1 + r) / (4 r), which is cos(w0). The zeros
    // of the numerator sit at 0 Hz and half the rate.
    const double k = std::cos(w0) * (-4.0 * r / (r + 1.0));
    const double b0v = std::sqrt(k * k / (-4.0 * r) + 1.0) * (1.0 - r);
    // With the feedback subtracted, the poles at radius sqrt(r) and the
    // centre w0 need a1 = k and a2 = r; the opposite signs would put a pole
    // outside the unit circle.
    setCoefficients(b0v, 0.0, -b0v, 1.0, k, r);
}

void MEqFilter::designPeak()
{
    const double g = gain;
    // The edge gain below is 0.95 of the peak and must stay above 1, or the root of edgeG * edgeG
    // - 1 fails. That needs more than about 0.45 dB; at 0.8 dB the edge is 0.95 * 1.0965 = 1.042.
    if (g > -0.8 && g < 0.8)
    {
        setIdentity();
        return;
    }
    const double fs = sampleRate;
    const double t = 1.0 / fs;
    const double q = std::max(minQ, static_cast<double>(width) * qScale);
    const double bigG = std::pow(10.0, std::fabs(g) / 20.0);
    const double edgeG = 0.95 * bigG;
    // wl and wc are the lower edge and the centre, prewarped so that the bilinear transform puts
    // them back at the wanted frequencies. A q of 1 sets the edge at the centre divided by 1.414.
    const double wl = 2.0 * fs * std::tan(kPi * frequency * t / std::sqrt(1.0 + 1.0 / q));
    const double wc = 2.0 * fs * std::tan(kPi * frequency * t);
    // p is the Q of the poles and pd that of the zeros. Their ratio gives the centre a gain of
    // bigG, and this p makes the gain at wl equal edgeG.
    const double p = wl * wc * std::sqrt(bigG * bigG - edgeG * edgeG) /
                     ((wc * wc - wl * wl) * std::sqrt(edgeG * edgeG - 1.0));
    const double pd = p / bigG;
    const double m = t * t * wc * wc;
    const double e = 2.0 * wc * t;
    double n[3] = {(e + pd * (m + 4.0)) * p, (m - 4.0) * 2.0 * p * pd, (pd * (m + 4.0) - e) * p};
    double d[3] = {(e + p * (m + 4.0)) * pd, n[1], pd * (p * (m + 4.0) - e)};
    // A cut is the exact inverse of the boost.
    if (g < 0.0) std::swap(n, d);
    setCoefficients(n[0], n[1], n[2], d[0], d[1], d[2]);
}

void MEqFilter::designShelf()
{
    const double g = gain;
    if (g > -0.3 && g < 0.3)
    {
        setIdentity();
        return;
    }
    const bool high = filterType == kHighShelf;
    const double fs = sampleRate;
    const double t = 1.0 / fs;
    // The floor of 50 Hz applies to this calculation and leaves the frequency field as it was,
    // unlike the limits in designPassByGain.
    const double f = high ? std::max(static_cast<double>(frequency), 50.0) : static_cast<double>(frequency);
    const double bigG = std::pow(10.0, std::fabs(g) / 20.0);
    const double g2 = bigG * bigG;
    // h is the squared edge gain and has to lie between 1 and g2; at g2 itself v would be 0 and 1
    // / v infinite. At 0.3 dB the edge is 0.98 * 1.035 = 1.014, and just past 3 dB the fixed value
    // is still below g2 = 1.995.
    const double h = (g < -3.0 || g > 3.0) ? kShelfEdgeSquared : (0.98 * bigG) * (0.98 * bigG);
    const double wc = 2.0 * fs * std::tan(kPi * f * t);
    const double u = high ? 30.0 * wc : 0.1 * wc;
    const double u2 = u * u;
    const double wc2 = wc * wc;
    const double v =
        high ? (h - g2) * u2 * wc2 /
                   ((g2 - h) * g2 * wc2 * wc2 + ((g2 + 2.0 * bigG - 1.0) * h - 2.0 * g2 * bigG) * u2 * wc2 -
                    (h - 1.0) * g2 * u2 * u2)
             : (h - g2) * u2 * wc2 /
                   ((1.0 - h) * g2 * wc2 * wc2 + ((g2 - 2.0 * bigG - 1.0) * h - 2.0 * g2 * bigG) * u2 * wc2 +
                    (g2 - h) * g2 * u2 * u2);
    // Makes the gain at u equal bigG: there, in units of u^4, the squared numerator is (bigG -
    // 1)^2 + 1 / v and the squared denominator is 1 / k^2.
    const double k = std::sqrt(g2 / ((bigG - 1.0) * (bigG - 1.0) + 1.0 / v));
    const double r = std::sqrt(v);
    const double m = t * t * u2;
    const double e = 2.0 * u * t;
    double n[3];
    // The high form has a gain of 1 at 0 Hz and bigG at half the rate, and the low form the
    // reverse. Which term bigG multiplies, 4 or m, decides this.
    if (high)
    {
        n[0] = (e + (4.0 * bigG + m) * r) * k;
        n[1] = 2.0 * k * r * (m - 4.0 * bigG);
        n[2] = ((4.0 * bigG + m) * r - e) * k;
    }
    else
    {
        n[0] = (e + (bigG * m + 4.0) * r) * k;
        n[1] = 2.0 * k * r * (bigG * m - 4.0);
        n[2] = ((bigG * m + 4.0) * r - e) * k;
    }
    double d[3] = {(e + (m + 4.0) * k) * r, 2.0 * k * r * (m - 4.0), r * ((m + 4.0) * k - e)};
    if (g < 0.0) std::swap(n, d);
    setCoefficients(n[0], n[1], n[2], d[0], d[1], d[2]);
}

void MEqFilter::designPassByGain()
{
    const double fs = sampleRate;
    double f = frequency;
    if (filterType == kLowPassByGain) f = std::min(f, 12000.0);
    f = std::max(f, 50.0);
    if (f > fs / 2.0 - 50.0) f = fs / 2.0 - 50.0;
    // The limited value is written back, so the field then holds the frequency in use. The upper
    // limit is applied last and wins over the floor of 50 Hz at very low rates.
    frequency = static_cast<float>(f);
    // Wider at higher rates; the gain control narrows the band towards its
    // top, which makes the corner resonate.
    const double halfWidth = ((fs - 44100.0) * 0.8 / 44100.0 + 1.0) * 7600.0 +
                             ((gain - minGain) / (maxGain - minGain) - 0.5) * -3000.0;
    // The lower edge may be negative. At 44100 Hz with the gain midway, 1000 Hz gives -6600 and
    // 8600, but these two types use just the mean, 1000, and the distance, 15200. The gain limits
    // must differ: equal ones make the width non-finite and end in the pass-through.
    designBandEdges(f - halfWidth, f + halfWidth);
}

void MEqFilter::designBandEdges(double lowFrequency, double highFrequency)
{
    const double fs = sampleRate;
    const double centre = 2.0 * kPi * (lowFrequency + highFrequency) / 2.0 / fs;
    const double span = 2.0 * kPi * (highFrequency - lowFrequency) / fs;
    // Positive when the edges are in rising order and their centre lies between 0 and half the
    // rate. In the forms that use it, an alpha of 0 or less puts a2 outside its range, and a
    // centre of 0 gives NaN; setCoefficients then stores the pass-through.
    const double alpha =
        std::sin(centre) * std::sinh(std::log(2.0) * span * centre / (2.0 * std::sin(centre)));
    const double cc = std::cos(centre);
    switch (filterType)
    {
    case kHighPassByGain:
    case kBandHighPass:
        setCoefficients((1.0 + cc) / 2.0, -(1.0 + cc), (1.0 + cc) / 2.0, 1.0 + alpha, -2.0 * cc, 1.0 - alpha);
        break;
    case kLowPassByGain:
    case kBandLowPass:
        setCoefficients((1.0 - cc) / 2.0, 1.0 - cc, (1.0 - cc) / 2.0, 1.0 + alpha, -2.0 * cc, 1.0 - alpha);
        break;
    case kBandPassEdges:
        setCoefficients(alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * cc, 1.0 - alpha);
        break;
    case kNotch:
        setCoefficients(1.0, -2.0 * cc, 1.0, 1.0 + alpha, -2.0 * cc, 1.0 - alpha);
        break;
    case kBandPassBilinear:
    {
        // The same form as kBandPassEdges with t in place of alpha, which sets the -3 dB points
        // exactly span apart.
        const double t = std::tan(span / 2.0);
        setCoefficients(t / (1.0 + t), 0.0, -t / (1.0 + t), 1.0, -2.0 * cc / (1.0 + t),
                        (1.0 - t) / (1.0 + t));
        break;
    }
    case kFirstOrderLowPass:
    {
        const double t = std::tan(kPi * highFrequency / fs);
        setCoefficients(1.0, 0.0, 0.0, 1.0, (1.0 - t) / (1.0 + t), 0.0);
        break;
    }
    case kBandPassCascade:
    {
        const double t1 = std::tan(kPi * lowFrequency / fs);
        const double t2 = std::tan(kPi * highFrequency / fs);
        const double d = (1.0 + t1) * (1.0 + t2);
        setCoefficients(t2 / d, 0.0, -t2 / d, 1.0, ((1.0 + t1) * (1.0 - t2) + (1.0 + t2) * (1.0 - t1)) / d,
                        -(1.0 - t1) * (1.0 - t2) / d);
        break;
    }
    default:
        // No band-edge form for the other types.
        setIdentity();
        break;
    }
}

void MEqFilter::designWindowedSinc(double cutoff)
{
    const int32 n = static_cast<int32>(numerator.size());
    const auto window = [](double x)
    {
        const double divisor = 1.0 - x * x / (kPi * kPi);
        // At x = pi the cosine and the divisor both reach 0, and their quotient tends to pi / 4.
        return divisor == 0.0 ? kPi / 4.0 : std::cos(x / 2.0) / divisor;
    };
    // Each value goes to both ends, so the taps are symmetric and the phase is linear. Five taps
    // take distances 2 and 1 from the centre, and the middle tap is set after the loop.
    for (int32 i = 0; i < n / 2; ++i)
    {
        const double x = (i - n / 2) * 2.0 * kPi * cutoff;
        const double sinc = x == 0.0 ? 1.0 : std::sin(x) / x;
        numerator[static_cast<std::size_t>(i)] = numerator[static_cast<std::size_t>(n - 1 - i)] =
            sinc * window(x);
    }
    if (n % 2 == 1) numerator[static_cast<std::size_t>(n / 2)] = 1.0;
    double sum = 0.0;
    for (double h : numerator)
        sum += h;
    // Unity gain at 0 Hz; a sum of 0 (no taps that pass) keeps the taps.
    if (sum != 0.0 && std::isfinite(sum))
        for (double& h : numerator)
            h /= sum;
}

// Designs a peak whose gain at half the sample rate matches that of the analogue peak, so the
// upper side is not squeezed to a gain of 1 there as in designPeak. A negative gain goes through
// the same formulas, without a swap.
void MEqFilter::designPeakMatched()
{
    const double fs = sampleRate;
    const double g = gain;
    const double w = width;
    const float bigGf = static_cast<float>(std::pow(10.0, g / 20.0));
    float edgeGf;
    // The edges lie 3 dB short of the peak beyond 6 dB either way, and at half the gain in dB
    // within that. A gain of 12 gives 9 and a gain of 4 gives 2; both rules give 3 at 6 dB.
    if (g > 6.0)
        edgeGf = static_cast<float>(std::pow(10.0, (g - 3.0) / 20.0));
    else if (g >= -6.0)
        edgeGf = std::sqrt(bigGf);
    else
        edgeGf = static_cast<float>(std::pow(10.0, (g + 3.0) / 20.0));
    // A flat band would make f00 and g2 - gb2 both 0 and the ratios below 0 / 0.
    if (edgeGf == 1.0f)
    {
        setIdentity();
        return;
    }
    const double bigG = bigGf;
    const double gb = edgeGf;
    const double g2 = bigG * bigG;
    const double gb2 = gb * gb;
    const double w0 = 2.0 * kPi * frequency / fs;
    const double t = std::tan(w0 / 2.0);
    // Ratio of the lower edge to the centre, half of 1 / Q octaves down, with Q running from 0.5
    // to 10. A width of 0 gives 0.5, one octave, and a width of 1 gives 0.966.
    const double r = std::pow(2.0, -0.5 / (0.5 + 9.5 * w));
    const double w1 = w0 * r;
    const double t1 = std::tan(w1 / 2.0);
    double f = std::fabs(g2 - gb2);
    if (f == 0.0) f = 1e-10;
    const double g00 = std::fabs(g2 - 1.0);
    const double f00 = std::fabs(gb2 - 1.0);
    const double wc = w0 * fs;
    const double p = kPi * fs;
    const double wl = r * wc;
    const double dp = (wc * wc / wl - wl) * std::sqrt((gb2 - 1.0) / (g2 - gb2));
    const double p2 = p * p;
    const double pw = p2 - wc * wc;
    // The analogue gain at p, the angular frequency of half the rate; dp is the bandwidth of the
    // analogue poles.
    const double g1 = std::sqrt(((bigG * dp) * (bigG * dp) * p2 + pw * pw) / (pw * pw + p2 * dp * dp));
    const double g01 = std::fabs(g2 - g1);
    const double g11 = std::fabs(g2 - g1 * g1);
    const double f01 = std::fabs(gb2 - g1);
    const double f11 = std::fabs(gb2 - g1 * g1);
    const double w2 = std::sqrt(std::max(0.0, g11 / g00)) * t * t;
    // x is the product of the tangents of half the lower and half the upper edge, so atan(x / t1)
    // is half the upper edge and the tangent below is that of half the bandwidth.
    const double x = std::sqrt(f00 / f11) * w2;
    const double dw = (1.0 + x) * std::tan(std::atan(x / t1) - w1 / 2.0);
    const double c = f11 * dw * dw - 2.0 * w2 * (f01 - std::sqrt(f00 * f11));
    const double d = 2.0 * w2 * (g01 - std::sqrt(g00 * g11));
    // Clamped because rounding can take a term that should be near 0 below it, and the root would
    // be NaN.
    const double a = std::sqrt(std::max(0.0, (c + d) / f));
    const double b = std::sqrt(std::max(0.0, (g2 * c + gb2 * d) / f));
    const double sum = 1.0 + w2 + a;
    const double k = sum == 0.0 ? 1e10 : 1.0 / sum;
    // Rounds to float before the call, so the stability test sees the values that are kept.
    const auto single = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    setCoefficients(single((g1 + w2 + b) * k), single(-2.0 * (g1 - w2) * k), single((g1 - b + w2) * k), 1.0,
                    single(-2.0 * (1.0 - w2) * k), single((1.0 + w2 - a) * k));
}

void MEqFilter::designShelfSlope()
{
    const double g = gain;
    const double w = width;
    const double a = std::pow(10.0, g / 40.0);
    const double w0 = 2.0 * kPi * frequency / sampleRate;
    const double s = std::sin(w0);
    const double c = std::cos(w0);
    // Scales the damping terms, so a smaller value means a steeper, more resonant corner. A gain
    // of 6 and a width of 0.5 give 1 - 0.57 * 0.5 = 0.715; a gain of 24 and a width of 1 would go
    // below 0 and stop at 0.1.
    const double slope = std::max(0.1, 1.0 - 0.12 * 9.5 * w * std::sqrt(std::fabs(g) / 24.0));
    // Needs the three types of each shelf in a row, and the low ones a multiple of three after the
    // high ones.
    const int32 variant = (filterType - kHighShelfSlope) % 3; // 0: numerator, 1: denominator, 2: both
    double p = 1.0;
    double q = 1.0;
    if (variant == 0 && w > 0.0) p = slope;
    if (variant == 1 && w >= 0.0) q = slope;
    if (variant == 2 && w > 0.0) p = q = slope;
    if (std::fabs(g) < 0.01) p = q = 1.0;
    // Changing the sign of the gain turns a into 1 / a, which exchanges the two polynomials up to
    // a common factor. With p and q exchanged too, a cut is the exact inverse of the boost.
    if (g < 0.0) std::swap(p, q);
    const double s2 = 2.0 * std::sqrt(a) * s;
    const auto single = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    if (filterType <= kHighShelfSlopeBoth)
        setCoefficients(
            single(a * ((a + 1.0) + (a - 1.0) * c + s2 * p)), single(-2.0 * a * ((a - 1.0) + (a + 1.0) * c)),
            single(a * ((a + 1.0) + (a - 1.0) * c - s2 * p)), single((a + 1.0) - (a - 1.0) * c + s2 * q),
            single(2.0 * ((a - 1.0) - (a + 1.0) * c)), single((a + 1.0) - (a - 1.0) * c - s2 * q));
    else
        setCoefficients(
            single(a * ((a + 1.0) - (a - 1.0) * c + s2 * p)), single(2.0 * a * ((a - 1.0) - (a + 1.0) * c)),
            single(a * ((a + 1.0) - (a - 1.0) * c - s2 * p)), single((a + 1.0) + (a - 1.0) * c + s2 * q),
            single(-2.0 * ((a - 1.0) + (a + 1.0) * c)), single((a + 1.0) + (a - 1.0) * c - s2 * q));
}

void MEqFilter::evaluateCurve(std::complex<double>* points, double lowFrequency, double highFrequency,
                              int32 count, double& minimum, double& maximum)
{
    // On this return the points, minimum and maximum are left untouched. Two points are the least
    // for which the step below has a divisor.
    if (count < 2 || !(sampleRate > 0.0) || !points) return;
    constexpr double kLargest = 3.4028234663852886e38;
    minimum = kLargest;
    maximum = -kLargest;
    // The curve buffers are members and keep their storage between calls, so calls on one object
    // must not overlap.
    curveNumerator.assign(numerator.begin(), numerator.end());
    curveDenominator.resize(denominator.size());
    for (std::size_t k = 0; k < denominator.size(); ++k)
        curveDenominator[k] = -denominator[k];
    const double logLow = std::log(lowFrequency);
    // Equal steps in the logarithm: three points from 100 to 10000 Hz fall on 100, 1000 and 10000.
    // Both limits have to be above 0.
    const double logStep = std::log(highFrequency / lowFrequency) / (count - 1);
    const auto horner = [](const std::vector<std::complex<double>>& c, std::complex<double> z)
    {
        std::complex<double> sum = 0.0;
        for (std::size_t k = c.size(); k-- > 0;)
            sum = sum * z + c[k];
        return sum;
    };
    for (int32 i = 0; i < count; ++i)
    {
        const double fi = std::exp(logLow + i * logStep);
        const double angle = 2.0 * kPi * fi / sampleRate;
        // z stands for one sample of delay here. The coefficients are real, so the positive angle
        // gives the same magnitude as the negative one.
        const std::complex<double> z(std::cos(angle), std::sin(angle));
        const std::complex<double> n = horner(curveNumerator, z);
        const std::complex<double> m = horner(curveDenominator, z);
        // A pole exactly on this frequency gets a huge finite point instead of a division by zero.
        const std::complex<double> point = m == 0.0 ? std::complex<double>(kLargest, kLargest) : n / m;
        points[i] = point;
        const double magnitude = std::sqrt(point.real() * point.real() + point.imag() * point.imag());
        minimum = std::min(minimum, magnitude);
        maximum = std::max(maximum, magnitude);
    }
}

void MEqFilter::designPassByWidth()
{
    const double w0 = 2.0 * kPi * frequency / sampleRate;
    const double s = std::sin(w0);
    const double c = std::cos(w0);
    // Practically width to the fourth power, which gives fine control at low Q: a width of 0 makes
    // q 0.5, 0.5 about 1.09, and 1 makes it 10.
    const double w4 = std::pow((9.5 * width + 0.5 - 0.5) * 0.10526315789, 4.0);
    const double q = 9.5 * w4 + 0.5;
    const double alpha = s / (2.0 * q);
    if (filterType == kLowPass)
        setCoefficients((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    else
        setCoefficients((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}
