#pragma once
// Gains shown in decibels. PDbValue holds a level in dB (two decimals,
// "-∞" at a minimum below -100 dB) and converts to and from a linear gain;
// PDbDisplayValue is a fader position 0..128 standing for the gain p/128,
// shown as a dB text from a table built at start-up.

#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"

class PDbValue : public UFloatValue
{
    CM_DECLARE_CLASS(PDbValue, UFloatValue)

    // The registry's instance: -47..0 dB.
    PDbValue() : PDbValue(-47.0f, 0.0f) {}
    // The value starts at the minimum; the range must not be empty.
    PDbValue(float minimum, float maximum);
    PDbValue(const PDbValue& other) = default;

    // Linear in dB.
    float getNormalized() const override;
    void setNormalized(float normalized) override;
    // By 1 dB, or 0.05 dB while a modifier key is held.
    void increment() override;
    void decrement() override;
    void toString(Veltraxon::String& out) const override;
    // 0 dB when the range holds it, else the maximum.
    bool getDefaultFloat(float& out) const override;

    float getGain() const;
    // A gain of 0 or below stores the minimum.
    void setGain(float gain);

    static float step();
};

class PDbDisplayValue : public UIntValue
{
    CM_DECLARE_CLASS(PDbDisplayValue, UIntValue)

    static constexpr int32 kPositions = 128;

    PDbDisplayValue() : UIntValue(0, kPositions) {}
    PDbDisplayValue(const PDbDisplayValue& other) = default;

    // The table's text of the position.
    void toString(Veltraxon::String& out) const override;
    // The text of a position 0..128; null outside.
    static const char16* textAt(int32 position);
    // Builds the table; the start-up runs it.
    static bool buildTexts();
};
