/*
 * Keeps a float inside a range and presents it as integers, text or a 0 to 1 fraction. Text,
 * integer and normalized input all end in setFloat, which limits the number and sends the change
 * notice. The start-up record at the end installs setters that let variants reach setFloat without
 * going through an integer.
 */
#include "base/guistubs/ufloatvalue.h"

#include "base/object/finitializer.h"
#include "base/object/iids.h"
#include "base/values/cmvariant.h"

#include <cmath>
#include <cstdio>

CM_IMPLEMENT_CLASS(UFloatValue, UValue, 1);
CM_IMPLEMENT_CLASS(UFloatDefValue, UFloatValue, 1);

namespace
{
// Limits before casting, because converting a double outside the int32 range is undefined; 3e9
// gives 2147483647.
int32 toInt32Clamped(double number)
{
    if (number <= -2147483648.0) return INT32_MIN;
    if (number >= 2147483647.0) return INT32_MAX;
    return static_cast<int32>(number);
}
} // namespace

UFloatValue::UFloatValue(float minimum, float maximum)
    : UValue(kNumeric | kEnabledBit), number(minimum), minimum(minimum),
      maximum(maximum < minimum ? minimum : maximum)
{
}

void UFloatValue::setFloat(float newNumber)
{
    // NaN compares false with both limits, so it would slip past them into the number.
    if (std::isnan(newNumber)) return;
    if (newNumber < minimum) newNumber = minimum;
    if (newNumber > maximum) newNumber = maximum;
    if (newNumber == number) return;
    number = newNumber;
    if (isNotifyEnabled()) notifyChanged();
}

// Writes the number directly instead of through setFloat, so moving it into the new range sends no
// change notice here.
void UFloatValue::setFloatRange(float newMinimum, float newMaximum)
{
    minimum = newMinimum;
    maximum = newMaximum < newMinimum ? newMinimum : newMaximum;
    if (number < minimum) number = minimum;
    if (number > maximum) number = maximum;
}

int32 UFloatValue::getValue() const
{
    return toInt32Clamped(number);
}

// Rounds down, and getMax rounds up, so a range of 0.5 to 2.5 reads as 0 to 3.
int32 UFloatValue::getMin() const
{
    return toInt32Clamped(std::floor(minimum));
}

int32 UFloatValue::getMax() const
{
    return toInt32Clamped(std::ceil(maximum));
}

void UFloatValue::toString(Veltraxon::String& out) const
{
    // snprintf follows the C locale here: the program never sets another one.
    char text[64];
    // The largest float has 39 digits before the point; with sign, point, 9 decimals and
    // terminator that is 51 characters, so 64 suffice.
    std::snprintf(text, sizeof(text), "%.*f", static_cast<int>(digits), static_cast<double>(number));
    out.assign(text);
}

void UFloatValue::fromString(const char16* text)
{
    if (!text) return;
    double parsed = 0.0;
    if (!Veltraxon::ConstString(text).scanFloat(0, parsed)) return;
    setFloat(static_cast<float>(parsed));
}

float UFloatValue::getNormalizedFloat() const
{
    return maximum > minimum ? (number - minimum) / (maximum - minimum) : 0.0f;
}

void UFloatValue::setNormalizedFloat(float normalized)
{
    if (std::isnan(normalized)) return;
    const float clamped = normalized < 0.0f ? 0.0f : (normalized > 1.0f ? 1.0f : normalized);
    // In a range of 10 to 20, 0.25 sets 12.5.
    setFloat(minimum + clamped * (maximum - minimum));
}

bool UFloatDefValue::resetToDefault()
{
    if (getFloat() == defaultNumber) return true;
    const bool bracket = hasEditBracketing();
    if (bracket) beginEdit();
    // Must be read before setFloat, so that signalEditSince can tell what the change sent.
    const uint32 before = noticesSent();
    setFloat(defaultNumber);
    signalEditSince(before);
    if (bracket) endEdit();
    return true;
}

Veltraxon::tresult UFloatValue::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::kIFloatValueIid == iid)
    {
        addRef();
        *obj = static_cast<Veltraxon::FUnknown*>(this);
        return Veltraxon::kResultOk;
    }
    return UValue::queryInterface(iid, obj);
}

namespace
{

// The first entry picks the values this table handles; the cast in the float entry is valid only
// for those.
const CmVariant::ValueSetters kFloatAwareSetters = {
    [](UValue& value) { return value.isA("UFloatValue"); },
    [](UValue& value, int32 number) { value.setValue(number); },
    [](UValue& value, float number) { static_cast<UFloatValue&>(value).setFloat(number); },
    [](UValue& value, const char16* text) { value.fromString(text); },
};

} // namespace

void UFloatValue::installVariantSetters()
{
    CmVariant::installValueSetters(&kFloatAwareSetters);
}

namespace
{
// The values' start-up record: variants assign themselves to float values.
FInitializer variantSettersRecord(&UFloatValue::installVariantSetters, "UFloatValue");
} // namespace
