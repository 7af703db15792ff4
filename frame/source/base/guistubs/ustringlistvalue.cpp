#include "base/guistubs/ustringlistvalue.h"

UStringListValue::UStringListValue(const char16* const* list)
{
    if (!list) return;
    for (; *list; ++list)
        appendString(*list);
}

void UStringListValue::appendString(const char16* text)
{
    strings.emplace_back(text ? text : u"");
    changed(1);
}

const char16* UStringListValue::getStringAt(int32 index) const
{
    if (index < 0 || index >= count()) return nullptr;
    return strings[static_cast<size_t>(index)].text16();
}
