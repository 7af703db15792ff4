#pragma once
// Gains shown in decibels. `PDbValue` holds a level in dB (two decimals) and
// converts to and from the linear gain the events store; its steps are whole
// decibels, or twentieths while a modifier key is held, so a volume can be
// set coarsely or finely from the keyboard and the wheel. `PDbDisplayValue`
// is a fader position 0..128 standing for the gain position/128, shown as the
// dB text of a table built once.

#include "base/values/ufloatvalue.h"

class PDbValue : public UFloatValue
{
    CM_DECLARE_CLASS(PDbValue, UFloatValue)

    // The record's instance: −47 to 0 dB.
    PDbValue() : PDbValue(-47.0f, 0.0f) {}
    // The value starts at the minimum; the range must not be empty.
    PDbValue(float minimum, float maximum);
    PDbValue(const PDbValue& other) = default;

    // 0 dB when the range holds it, else the maximum.
    bool getDefaultFloat(float& out) const override;
    void increment() override;
    void decrement() override;
    // The minus and infinity signs at a minimum below −100 dB, else the
    // number with its decimals.
    void toString(Veltraxon::String& out) const override;

    float getGain() const;
    // A gain of 0 or below stores the minimum.
    void setGain(float gain);

    // 1 dB, 0.05 dB while a modifier key is held.
    static float stepNow();
};

class PDbDisplayValue : public UIntValue
{
    CM_DECLARE_CLASS(PDbDisplayValue, UIntValue)

    static constexpr int32 kPositions = 128;

    PDbDisplayValue() : UIntValue(0, kPositions) {}
    PDbDisplayValue(const PDbDisplayValue& other) = default;

    void toString(Veltraxon::String& out) const override;

    // The text of a position (0..128; others are clamped), from the table.
    static const Veltraxon::String& textOf(int32 position);
    // Builds the table (start-up runs it; the first text asks for it too).
    static void buildTexts();
};
