#pragma once
// PpqOscillator, a low-frequency oscillator over musical time with fifteen
// shapes: AutoPan turns its value into controller curves, the phrase player
// drives velocity, pitch and position with it. Its period, grid step and
// fade width divide, so they are kept at 1 or more however they were set or
// read: an oscillator is never evaluated with less.

#include "base/object/cmobject.h"

class FArchive;
class FAttributes;

class PpqOscillator : public CmObject
{
    CM_DECLARE_CLASS(PpqOscillator, CmObject)

    enum Type : int32
    {
        kSine = 0,
        kRampUp = 1,
        kRampDown = 2,
        kTriangle = 3,
        kRandom = 4,
        kSineFadeIn = 5,
        kSineFadeOut = 6,
        kPulse = 7,
        kRampUpInPeriod = 8,
        kRampDownShort = 9,
        kTriangleShort = 10,
        kToCentre = 11,
        kFromCentre = 12,
        kPingPongUp = 13,
        kPingPongDown = 14,
    };

    // Direction +1, other fields zero (creation by class name).
    PpqOscillator() = default;
    PpqOscillator(int32 type, int32 length, int32 density, int32 min, int32 max, double start);
    PpqOscillator(const PpqOscillator& other) = default;
    // The stored fields, then the direction anew.
    PpqOscillator& operator=(const PpqOscillator& other);

    // 36 bytes: type, length, density, min, max, start, fade width.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // ----- Virtual operations, in slot order -----
    // The next grid position after a position (0.0001 below one counts as on it).
    virtual double getNextStep(double position);
    virtual void setStart(double position);

    int32 getValue(double position);
    void resetDirection();
    // At each period end: the ping-pong shapes turn and answer true every
    // second time; the others always answer true.
    bool nextCycle();

    int32 getType() const { return type; }
    int32 getLength() const { return length < 1 ? 1 : length; }
    int32 getDensity() const { return density < 1 ? 1 : density; }
    double getFadeWidth() const { return fadeWidth < 1.0 ? 1.0 : fadeWidth; }
    void setFadeWidth(double ticks) { fadeWidth = ticks; }
    double getStart() const { return start; }
    int32 getMin() const { return min; }
    int32 getMax() const { return max; }
    int32 getDirection() const { return direction; }
    double getFadeLevel() const { return fadeLevel; }

protected:
    void clampDividers();

    int32 type = 0;
    int32 length = 0;
    int32 density = 0;
    int32 min = 0;
    int32 max = 0;
    double start = 0.0;
    double fadeWidth = 0.0;
    double fadeLevel = 0.0;
    int32 direction = 1;
};

// The phrase player's oscillator: one flag more in both stored forms.
class PIpsPhraseOscillator : public PpqOscillator
{
    CM_DECLARE_CLASS(PIpsPhraseOscillator, PpqOscillator)

    PIpsPhraseOscillator() = default;
    PIpsPhraseOscillator(const PIpsPhraseOscillator& other) = default;
    PIpsPhraseOscillator& operator=(const PIpsPhraseOscillator& other) = default;

    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    bool isPhraseOscillator = false;
};
