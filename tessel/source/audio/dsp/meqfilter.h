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
// Types 0 to 7 are designed: 0 a band-pass resonator, 1 a peak, 2 a high
// shelf, 3 a low shelf, 4 and 5 high- and low-pass filters whose width comes
// from the gain control, 6 and 7 high- and low-pass filters with their Q from
// the width. A design that would not be finite or stable gives the identity
// filter, so a bad parameter can never feed NaN or runaway feedback into a
// mix. The object neither locks nor allocates after construction; its owner
// keeps it on one thread.

#include "base/object/ftypes.h"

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
    };

    // The orders of numerator and denominator; the channel EQ passes 2 and 2.
    MEqFilter(int32 numeratorOrder, int32 denominatorOrder);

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
    // outside 0 to 7 leaves them as they were.
    void design();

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

    // b0, b1, b2 and a0 (1 after a design), a1, a2.
    double b0() const { return numerator[0]; }
    double b1() const { return numerator[1]; }
    double b2() const { return numerator[2]; }
    double a0() const { return denominator[0]; }
    double a1() const { return denominator[1]; }
    double a2() const { return denominator[2]; }

private:
    void updateActive();
    void setCoefficients(double nb0, double nb1, double nb2, double na0, double na1, double na2);
    void setIdentity();
    void designBandPass();
    void designPeak();
    void designShelf();
    void designPassByGain();
    void designPassByWidth();
    void designBandEdges(double lowFrequency, double highFrequency);

    // Three entries each, whatever the orders: every design here is a biquad.
    double numerator[3] = {1.0, 0.0, 0.0};
    double denominator[3] = {1.0, 0.0, 0.0};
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
};
