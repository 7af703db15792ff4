#include "base/guistubs/ufloatvalue.h"

#include <cmath>
#include <cstdio>

namespace
{
int32 toInt32Clamped(double number)
{
    if (number <= -2147483648.0) return INT32_MIN;
    if (number >= 2147483647.0) return INT32_MAX;
    return static_cast<int32>(number);
}
} // namespace

UFloatValue::UFloatValue(float minimum, float maximum)
    : UValue(0, 0), number(minimum), minimum(minimum), maximum(maximum < minimum ? minimum : maximum)
{
}

void UFloatValue::setFloat(float newNumber)
{
    if (std::isnan(newNumber)) return;
    if (newNumber < minimum) newNumber = minimum;
    if (newNumber > maximum) newNumber = maximum;
    if (newNumber == number) return;
    number = newNumber;
    if (isNotifyEnabled()) notifyChanged();
}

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
