#include "base/guistubs/uvalue.h"

int32 UValue::bound(int32 number) const
{
    if (number < minimum) return minimum;
    if (number > maximum) return maximum;
    return number;
}

void UValue::setValue(int32 number)
{
    number = bound(number);
    if (number == value) return;
    value = number;
    changed(kChanged);
}

void UValue::setValueAndUpdate(int32 number)
{
    value = bound(number);
    changed(kChanged);
}

void UStringValue::setString(const char16* newText)
{
    setString(Veltraxon::ConstString(newText ? newText : u""));
}

void UStringValue::setString(const Veltraxon::ConstString& newText)
{
    Veltraxon::String wide(newText);
    wide.toWideString();
    if (text == wide.text16()) return;
    text = wide;
    changed(kChanged);
}

void UStringValue::setCString(const char8* newText)
{
    setString(Veltraxon::ConstString(newText ? newText : ""));
}
