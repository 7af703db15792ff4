#pragma once
// MEqFilter: one band of an equaliser as numbers. It holds the band's
// parameters (type, frequency, width, gain, on switch) and designs from them
// the coefficients of a biquad in the form
//     y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2      (a0 = 1)
// which is the form Tarnwick::biquad runs.
//
// Every setter compares the new value with the stored one and marks the band
// dirty only when it differs, so `design` recomputes only what changed. The
// active flag says whether the band changes the sound at all: a boost or cut
// type at 0 dB does not, a pass filter does whatever its gain.
//
// Types 0 to 14 are designed: 0 a band-pass resonator, 1 a peak, 2 a high
// shelf, 3 a low shelf, 4 and 5 high- and low-pass filters whose width comes
// from the gain control, 6 and 7 high- and low-pass filters with their Q from
// the width, 8 a peak with a matched gain at the Nyquist frequency, 9 to 11
// high and 12 to 14 low shelves with a resonant slope. The general
// constructor designs from two band edges (types 4, 5 and 16 to 22) or a
// windowed sinc of any number of taps (type 15). A design that would not be finite or stable gives the
// identity filter, so a bad parameter can never feed NaN or runaway feedback into a mix. The object neither
// locks nor allocates after construction; its owner keeps it on one thread.

#include "base/object/ftypes.h"

#include <complex>
#include <vector>

class MEqFilter
{
public:
    enum Type : int32
    {
        kUnset = -1,
        kBandPass = 0,
        kPeak = 1,
        kHighShelf = 2,
        kLowShelf = 3,
        kHighPassByGain = 4,
        kLowPassByGain = 5,
        kHighPass = 6,
        kLowPass = 7,
        kPeakMatched = 8,
        kHighShelfSlope = 9,
        kHighShelfSlopeBoth = 11,
        kLowShelfSlope = 12,
        kLowShelfSlopeBoth = 14,
        kWindowedSinc = 15,
        kFirstOrderLowPass = 16,
        kBandLowPass = 17,
        kBandHighPass = 18,
        kBandPassEdges = 19,
        kBandPassCascade = 20,
        kNotch = 21,
        kBandPassBilinear = 22,
    };

    // The orders of numerator and denominator; the channel EQ passes 2 and 2.
    MEqFilter(int32 numeratorOrder, int32 denominatorOrder);
    // A band between two edges (Hz), designed at once: a biquad for every
    // type but 15, which is a windowed sinc of `taps` coefficients with its
    // cutoff at highFrequency. Nothing of the channel EQ uses it.
    MEqFilter(int32 type, double lowFrequency, double highFrequency, double sampleRate, int32 taps);

    void setFrequency(double value);
    void setWidth(double value);
    void setGain(double value);
    void setType(int32 value);
    void setEnabled(bool value);
    // The four setters in that order, then `design`.
    void setParameters(int32 type, float frequency, float gain, float width);

    // Design limits; each change marks the band dirty.
    void setSampleRate(double value);
    void setMinQ(double value);
    void setQScale(double value);
    void setMinGain(double value);
    void setMaxGain(double value);

    // Recomputes the coefficients when dirty and a rate is set. A type
    // outside 0 to 14 leaves them as they were.
    void design();

    // The response at `count` frequencies spaced logarithmically from low to
    // high (both included), with the smallest and largest magnitude. The
    // points are N / M with N the numerator and M the negated denominator
    // polynomial at z = e^(j 2 pi f / fs): their magnitude is the filter's.
    // Nothing is done for fewer than 2 points, no rate or no array. Allocates
    // on first use: for the GUI thread.
    void evaluateCurve(std::complex<double>* points, double lowFrequency, double highFrequency, int32 count,
                       double& minimum, double& maximum);

    int32 getType() const { return filterType; }
    float getFrequency() const { return frequency; }
    float getWidth() const { return width; }
    float getGain() const { return gain; }
    bool isEnabled() const { return enabled; }
    bool isDirty() const { return dirty; }
    bool isActive() const { return active; }
    double getSampleRate() const { return sampleRate; }
    double getMinQ() const { return minQ; }
    double getQScale() const { return qScale; }
    double getMinGain() const { return minGain; }
    double getMaxGain() const { return maxGain; }
    double getMinFrequency() const { return minFrequency; }
    double getMaxFrequency() const { return maxFrequency; }
    int32 getNumeratorOrder() const { return numeratorOrder; }
    int32 getDenominatorOrder() const { return denominatorOrder; }

    int32 getNumeratorLength() const { return static_cast<int32>(numerator.size()); }
    bool isRecursive() const { return recursive; }
    double numeratorAt(int32 i) const { return numerator[static_cast<std::size_t>(i)]; }

    // b0, b1, b2 and a0 (1 after a design), a1, a2.
    double b0() const { return numerator[0]; }
    double b1() const { return numerator.size() > 1 ? numerator[1] : 0.0; }
    double b2() const { return numerator.size() > 2 ? numerator[2] : 0.0; }
    double a0() const { return denominator[0]; }
    double a1() const { return denominator.size() > 1 ? denominator[1] : 0.0; }
    double a2() const { return denominator.size() > 2 ? denominator[2] : 0.0; }

private:
    void updateActive();
    void setCoefficients(double nb0, double nb1, double nb2, double na0, double na1, double na2);
    void setIdentity();
    void designBandPass();
    void designPeak();
    void designShelf();
    void designPassByGain();
    void designPassByWidth();
    void designPeakMatched();
    void designShelfSlope();
    void designBandEdges(double lowFrequency, double highFrequency);
    void designWindowedSinc(double cutoff);

    // b0.. and a0..: three entries each for the biquads, the taps and (1) for
    // the windowed sinc.
    std::vector<double> numerator = {1.0, 0.0, 0.0};
    std::vector<double> denominator = {1.0, 0.0, 0.0};
    std::vector<std::complex<double>> curveNumerator;
    std::vector<std::complex<double>> curveDenominator;
    double sampleRate = 0.0;
    double maxFrequency = 18000.0;
    double minFrequency = 50.0;
    double minQ = 0.33;
    double qScale = 36.0;
    double minGain = -24.0;
    double maxGain = 24.0;
    float frequency = 0.0f;
    float width = 0.0f;
    float gain = 0.0f;
    int32 numeratorOrder;
    int32 denominatorOrder;
    int32 filterType = kUnset;
    bool enabled = false;
    bool dirty = true;
    bool active = false;
    bool recursive = true;
};
