#pragma once
// Stands in for the value layer's rational value until it exists: two
// integers, a numerator and a denominator (both 1 at first), written "n/d".
// Values with rules of their own (a time signature) put the two numbers
// right in `normalize`, which every setter runs before it stores.

#include "base/values/uvalue.h"

class URationalValue : public UValue
{
    CM_DECLARE_CLASS_NO_RECORD(URationalValue, UValue)

    URationalValue() : UValue(kNumeric | kEnabledBit) {}
    URationalValue(const URationalValue& other) = default;

    int32 getNumerator() const { return numerator; }
    int32 getDenominator() const { return denominator; }
    // Normalises, stores, and tells the dependents when either number changed.
    void setRational(int32 newNumerator, int32 newDenominator);
    void setNumerator(int32 number) { setRational(number, denominator); }
    void setDenominator(int32 number) { setRational(numerator, number); }

    // The integer view is the numerator.
    int32 getValue() const override { return numerator; }
    void setValue(int32 number) override { setNumerator(number); }
    int32 getMin() const override { return INT32_MIN; }
    int32 getMax() const override { return INT32_MAX; }

    // "n/d".
    void toString(Veltraxon::String& out) const override;
    // "n/d", or "n" alone for the numerator; other text is ignored.
    void fromString(const char16* text) override;
    void increment() override;
    void decrement() override;

protected:
    // Puts a pair right before it is stored; the base keeps the denominator
    // from being 0.
    virtual void normalize(int32& newNumerator, int32& newDenominator) const;

private:
    int32 numerator = 1;
    int32 denominator = 1;
};
