#include "base/guistubs/ustringlistvalue.h"

UStringListValue::UStringListValue(const char16* const* list) : UIntDefValue(0, 0, 0)
{
    setKind(kStringListKind);
    if (!list) return;
    for (; *list; ++list)
        appendString(*list);
}

void UStringListValue::appendString(const char16* text)
{
    strings.emplace_back(text ? text : u"");
    fitRange();
    changed(1);
}

void UStringListValue::removeAll()
{
    strings.clear();
    fitRange();
    changed(1);
}

void UStringListValue::fitRange()
{
    setRange(0, strings.empty() ? 0 : count() - 1);
}

const char16* UStringListValue::getStringAt(int32 index) const
{
    if (index < 0 || index >= count()) return nullptr;
    return strings[static_cast<size_t>(index)].text16();
}

int32 UStringListValue::indexOf(const char16* text) const
{
    if (!text) return -1;
    for (size_t i = 0; i < strings.size(); ++i)
        if (strings[i] == text) return static_cast<int32>(i);
    return -1;
}

void UStringListValue::toString(Veltraxon::String& out) const
{
    const char16* chosen = getStringAt(getValue());
    out.assign(chosen ? chosen : u"");
}

void UStringListValue::fromString(const char16* text)
{
    const int32 index = indexOf(text);
    if (index >= 0) setValue(index);
}
