#pragma once
// A fraction: time signatures and ratios. Numerator and denominator (1/1 at
// first) are put right by `normalize` before they are stored: a zero part
// becomes 1, and with the positive-only option a negative part becomes 1.
// Values with rules of their own (a time signature) replace `normalize`.
//
// Its integer is the packed pair (numerator << 16 | denominator), so the
// value base's persistence carries both; the denominator keeps its lower 15
// bits there.

#include "base/values/uvalue.h"

class URationalValue : public UValue
{
    CM_DECLARE_CLASS(URationalValue, UValue)

    // Bits of the options word.
    static constexpr uint16 kPositiveOnly = 1;

    URationalValue() : UValue(kNumeric | kEnabledBit) {}
    URationalValue(const URationalValue& other) = default;

    // Operations in slot order.
    virtual void setNumerator(int32 number) { setFraction(number, denominator); }
    virtual void setDenominator(int32 number) { setFraction(numerator, number); }
    virtual int32 getNumerator() const { return numerator; }
    virtual int32 getDenominator() const { return denominator; }
    // Normalises, stores, and tells the dependents when either part changed.
    virtual void setFraction(int32 newNumerator, int32 newDenominator);
    virtual void getFraction(int32& outNumerator, int32& outDenominator) const;
    // setFraction, then the edit is signalled.
    virtual void editFraction(int32 newNumerator, int32 newDenominator);
    virtual void normalize(int32& newNumerator, int32& newDenominator) const;

    uint16 getOptions() const { return options; }
    void setOptions(uint16 bits) { options = bits; }
    void setPositiveOnly(bool state)
    {
        options = static_cast<uint16>(state ? (options | kPositiveOnly) : (options & ~kPositiveOnly));
    }
    bool isPositiveOnly() const { return (options & kPositiveOnly) != 0; }

    // The packed pair: the numerator from the upper half (arithmetic shift),
    // the denominator from the lower 15 bits.
    void setValue(int32 packed) override;
    int32 getValue() const override;
    int32 getMin() const override { return 0; }
    int32 getMax() const override { return 100; }
    // The numerator one up or down, as an edit.
    void increment() override;
    void decrement() override;
    void copyValueFrom(const UValue& other) override;
    // "n/d" of the magnitudes, with a minus sign when the signs differ.
    void toString(Veltraxon::String& out) const override;
    // "n/d", "n" alone (over 1); a comma stands for the point, the parts are
    // truncated. Unreadable parts become 1.
    void fromString(const char16* text) override;

    // The earlier name of setFraction.
    void setRational(int32 newNumerator, int32 newDenominator) { setFraction(newNumerator, newDenominator); }

private:
    int32 numerator = 1;
    int32 denominator = 1;
    uint16 options = 0;
};
