#pragma once
// Float values: a 32-bit float between a minimum and a maximum, shown with a
// number of decimals (the precision). They serve gains, frequencies, tempi
// and every continuous parameter. The integer operations of the value base
// keep working by conversion (truncated towards zero), so any control can
// show them. `UFloatDefValue` adds a default; `UFloatTransformValue` adds a
// transform between the stored (plain) number and the normalized 0..1
// position controls use, so that a knob can move along a curve while the
// value keeps the plain number.
//
// Plug-in and script code reach the precision through `IFloatValue` and the
// transform through `IValueTransformTarget`; `installVariantSetters` lets a
// variant assign itself to a value, a float to a float value (the program's
// start-up installs it).

#include "base/values/uvalue.h"

namespace Veltraxon
{

// Slot order is fixed: plug-ins call by position.
class IFloatValue : public FUnknown
{
public:
    virtual tresult setPrecision(int32 precision) = 0;
    virtual int32 getPrecision() = 0;

    static const FUID iid;

protected:
    ~IFloatValue() = default;
};

// Maps between a plain setting and its normalized 0..1 position; supplied by
// the code that creates the value.
class IValueTransform : public FUnknown
{
public:
    virtual float toNormalized(float plain) = 0;
    virtual float toPlain(float normalized) = 0;

protected:
    ~IValueTransform() = default;
};

class IValueTransformTarget : public FUnknown
{
public:
    // No reference is added.
    virtual IValueTransform* getTransform() = 0;
    // The value takes its own reference; null removes the transform.
    virtual tresult setTransform(IValueTransform* transform) = 0;

    static const FUID iid;

protected:
    ~IValueTransformTarget() = default;
};

} // namespace Veltraxon

class UFloatValue : public UValue
{
    CM_DECLARE_CLASS(UFloatValue, UValue)

    // The record creates a value of 0 to 1.
    UFloatValue() : UFloatValue(0.0f, 1.0f) {}
    // Min and max as given; the value starts at the minimum, precision 4.
    UFloatValue(float minimum, float maximum);
    UFloatValue(const UFloatValue& other);

    // Float operations, in slot order.
    virtual float getFloat() const { return number; }
    // Bounded; a change is told. Not a number changes nothing.
    virtual void setFloat(float newNumber);
    // Raised to the minimum, then lowered to the maximum.
    virtual float boundFloat(float candidate) const;
    // setFloat, then the edit is signalled, changed or not.
    virtual void editFloat(float newNumber);
    virtual bool getDefaultFloat(float& /*out*/) const { return false; }
    virtual bool setDefaultFloat(float /*newDefault*/) { return false; }
    // Decimals of the text; negative selects the short form. Nothing is told.
    virtual void setPrecision(int32 digits) { precision = digits; }
    virtual int32 getPrecision() const { return precision; }

    // The value base's operations on the float.
    void setValue(int32 integer) override { setFloat(static_cast<float>(integer)); }
    int32 getValue() const override;
    int32 getMin() const override;
    int32 getMax() const override;
    void setMin(int32 integer) override { setFloatMin(static_cast<float>(integer)); }
    void setMax(int32 integer) override { setFloatMax(static_cast<float>(integer)); }
    float getFloatValue() const override { return number; }
    float getFloatMin() const override { return minimum; }
    float getFloatMax() const override { return maximum; }
    void setFloatValue(float newNumber, bool signal) override;
    // A minimum above the maximum moves it along; the value follows.
    void setFloatMin(float newMinimum) override;
    // The minimum stays, even above the new maximum.
    void setFloatMax(float newMaximum) override;
    // 0 for an empty range.
    float getNormalized() const override;
    // Not rounded to steps and not clamped first: setFloat bounds.
    void setNormalized(float normalized) override;
    // 10^-precision a step (1 when the precision is 0 or less), as an edit.
    void increment() override;
    void decrement() override;
    // Floats as floats, rationals as their integer quotient, others by the
    // integer.
    void copyValueFrom(const UValue& other) override;
    bool resetToDefault() override;
    bool getDefault(int32& out) const override;
    bool setDefault(int32 integer) override { return setDefaultFloat(static_cast<float>(integer)); }
    bool setDefaultValue(float newDefault) override { return setDefaultFloat(newDefault); }
    bool getDefaultValue(float& out) const override { return getDefaultFloat(out); }
    // The float formatter with the precision.
    void toString(Veltraxon::String& out) const override;
    // Arithmetic entry: "0,5+" adds, "2-" subtracts, "3*" multiplies, "2/"
    // divides (by 0 keeps), anything else sets; unreadable text is 0, "nan"
    // keeps the value. The edit is always signalled.
    void fromString(const char16* text) override;
    int32 getValueType() const override { return 2; }
    // One 32-bit float; load applies it as an edit.
    bool save(Veltraxon::FStreamer& stream) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    // "Value" as a double; the range is not stored.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;

    // Earlier names, kept for the layers written against them.
    float getMinFloat() const { return minimum; }
    float getMaxFloat() const { return maximum; }
    // Both ends at once, a maximum below the minimum taken as the minimum;
    // the value follows into the range. Nothing is told.
    void setFloatRange(float newMinimum, float newMaximum);
    // The precision limited to 0..9.
    void setDigits(int32 count) { setPrecision(count < 0 ? 0 : (count > 9 ? 9 : count)); }
    int32 getDigits() const { return getPrecision(); }
    float getNormalizedFloat() const { return getNormalized(); }
    // Clamped to 0..1 first; not a number changes nothing.
    void setNormalizedFloat(float normalized);

    // Floats reach float values as floats, everything else as the value
    // base takes it.
    static void installVariantSetters();

protected:
    // Stores without bounding or telling anybody.
    void storeFloat(float newNumber) { number = newNumber; }

private:
    class FloatFace : public Veltraxon::IFloatValue
    {
    public:
        explicit FloatFace(UFloatValue& owner) : owner(owner) {}
        FloatFace(const FloatFace&) = delete;
        Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
        uint32 addRef() override;
        uint32 release() override;
        Veltraxon::tresult setPrecision(int32 digits) override;
        int32 getPrecision() override;

    private:
        UFloatValue& owner;
    };

    float number;
    float minimum;
    float maximum;
    int32 precision = 4;
    FloatFace floatFace{*this};
};

class UFloatDefValue : public UFloatValue
{
    CM_DECLARE_CLASS(UFloatDefValue, UFloatValue)

    UFloatDefValue() : UFloatDefValue(0.0f, 1.0f, 0.0f) {}
    // The default is kept as given.
    UFloatDefValue(float minimum, float maximum, float defaultNumber)
        : UFloatValue(minimum, maximum), defaultNumber(defaultNumber)
    {
    }
    // The default starts at the minimum.
    UFloatDefValue(float minimum, float maximum) : UFloatDefValue(minimum, maximum, minimum) {}
    UFloatDefValue(const UFloatDefValue& other) = default;

    bool getDefaultFloat(float& out) const override
    {
        out = defaultNumber;
        return true;
    }
    // Nothing is told.
    bool setDefaultFloat(float newDefault) override
    {
        defaultNumber = newDefault;
        return true;
    }

    // Earlier names, kept for the layers written against them.
    using UFloatValue::getDefault;
    using UFloatValue::setDefault;
    float getDefault() const { return defaultNumber; }
    void setDefault(float newDefault) { defaultNumber = newDefault; }

private:
    float defaultNumber;
};

class UFloatTransformValue : public UFloatDefValue
{
    CM_DECLARE_CLASS(UFloatTransformValue, UFloatDefValue)

    // 0 to 1 at 0, default 0; then the transform, which sets the range.
    explicit UFloatTransformValue(Veltraxon::IValueTransform* transform = nullptr);
    // The copy holds its own reference to the same transform.
    UFloatTransformValue(const UFloatTransformValue& other);
    ~UFloatTransformValue() override;

    // Replaces the transform (a reference of its own); one that is not null
    // sets the range to its plain values of 0 and 1.
    virtual Veltraxon::IValueTransform* getTransform() const { return transform; }
    virtual void setTransform(Veltraxon::IValueTransform* newTransform);

    // Through the transform when there is one, else linear.
    float getNormalized() const override;
    void setNormalized(float normalized) override;

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;

private:
    class TargetFace : public Veltraxon::IValueTransformTarget
    {
    public:
        explicit TargetFace(UFloatTransformValue& owner) : owner(owner) {}
        TargetFace(const TargetFace&) = delete;
        Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
        uint32 addRef() override;
        uint32 release() override;
        Veltraxon::IValueTransform* getTransform() override;
        Veltraxon::tresult setTransform(Veltraxon::IValueTransform* transform) override;

    private:
        UFloatTransformValue& owner;
    };

    Veltraxon::IValueTransform* transform = nullptr;
    TargetFace targetFace{*this};
};
