#pragma once
// Stands in for the value layer's floating-point value until it exists: a
// float limited to a range, shown with a number of digits after the point.
// The integer views of the value base read the float truncated and the range
// ends rounded outwards; setting an integer sets the float. A value with a
// default (`UFloatDefValue`) can go back to it.
//
// The values answer their interface identifier (`kIFloatValueIid`), and
// `installVariantSetters` lets a variant assign itself to a value, a float to
// a float value; the program's start-up calls it once.

#include "base/values/uvalue.h"

class UFloatValue : public UValue
{
    CM_DECLARE_CLASS(UFloatValue, UValue)

    // The record creates a value of 0 to 1.
    UFloatValue() : UFloatValue(0.0f, 1.0f) {}

    // A maximum below the minimum is taken as the minimum. The value starts
    // at the minimum, with 2 digits after the point.
    UFloatValue(float minimum, float maximum);
    UFloatValue(const UFloatValue& other) = default;

    // Limited to the range; tells the dependents when it changed. Not a number
    // is ignored.
    virtual void setFloat(float number);
    float getFloat() const { return number; }
    float getMinFloat() const { return minimum; }
    float getMaxFloat() const { return maximum; }
    void setFloatRange(float newMinimum, float newMaximum);

    void setDigits(int32 count) { digits = count < 0 ? 0 : (count > 9 ? 9 : count); }
    int32 getDigits() const { return digits; }

    void setValue(int32 integer) override { setFloat(static_cast<float>(integer)); }
    int32 getValue() const override;
    int32 getMin() const override;
    int32 getMax() const override;

    // "%.<digits>f" in the C locale.
    void toString(Veltraxon::String& out) const override;
    // A decimal number (a comma may stand for the point); other text is ignored.
    void fromString(const char16* text) override;
    // One unit up or down.
    void increment() override { setFloat(number + 1.0f); }
    void decrement() override { setFloat(number - 1.0f); }

    // (value - min) / (max - min); 0 for an empty range.
    float getNormalizedFloat() const;
    // Clamped to 0..1.
    void setNormalizedFloat(float normalized);

    // kIFloatValueIid answers the value itself, with a reference.
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;

    // Floats reach float values as floats, everything else as the value
    // base takes it.
    static void installVariantSetters();

private:
    float number;
    float minimum;
    float maximum;
    int32 digits = 2;
};

class UFloatDefValue : public UFloatValue
{
    CM_DECLARE_CLASS(UFloatDefValue, UFloatValue)

    UFloatDefValue() : UFloatValue(0.0f, 1.0f) {}
    // The default starts at the minimum.
    UFloatDefValue(float minimum, float maximum) : UFloatValue(minimum, maximum), defaultNumber(minimum) {}
    UFloatDefValue(const UFloatDefValue& other) = default;

    using UFloatValue::getDefault;
    using UFloatValue::setDefault;
    float getDefault() const { return defaultNumber; }
    // Limited to the range when it is set back.
    void setDefault(float number) { defaultNumber = number; }
    // Edits the value to the default, inside a gesture when the value
    // brackets its edits; true, also when it is there already.
    bool resetToDefault() override;

private:
    float defaultNumber = 0.0f;
};
