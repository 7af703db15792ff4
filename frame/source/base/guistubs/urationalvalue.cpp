#include "base/guistubs/urationalvalue.h"

#include <cstdint>

void URationalValue::setRational(int32 newNumerator, int32 newDenominator)
{
    normalize(newNumerator, newDenominator);
    if (newNumerator == numerator && newDenominator == denominator) return;
    numerator = newNumerator;
    denominator = newDenominator;
    if (isNotifyEnabled()) notifyChanged();
}

void URationalValue::normalize(int32& /*newNumerator*/, int32& newDenominator) const
{
    if (newDenominator == 0) newDenominator = 1;
}

void URationalValue::toString(Veltraxon::String& out) const
{
    out.printf("%d/%d", static_cast<int>(numerator), static_cast<int>(denominator));
}

void URationalValue::fromString(const char16* text)
{
    if (!text) return;
    Veltraxon::ConstString whole(text);
    int64 top = 0;
    if (!whole.scanInt64(0, top, false)) return;
    int64 bottom = denominator;
    const int32 slash = whole.findNext(0, u'/');
    if (slash >= 0 && !whole.scanInt64(slash + 1, bottom, false)) return;
    auto clamp = [](int64 number) {
        return static_cast<int32>(number < INT32_MIN ? INT32_MIN : (number > INT32_MAX ? INT32_MAX : number));
    };
    setRational(clamp(top), clamp(bottom));
}

void URationalValue::increment()
{
    if (numerator < INT32_MAX) setRational(numerator + 1, denominator);
}

void URationalValue::decrement()
{
    if (numerator > INT32_MIN) setRational(numerator - 1, denominator);
}
