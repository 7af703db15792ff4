#include "gui/guistubs/uvaluecontainer.h"

#include "base/values/uvalue.h"

#include <cstring>

UValueContainer::UValueContainer(const UValueContainer& other) : FController(other)
{
    for (const Entry& entry : other.entries)
        if (auto* copy = static_cast<UValue*>(entry.value->clone()))
            entries.push_back({copy, entry.tag, entry.name});
}

UValueContainer::~UValueContainer()
{
    for (Entry& entry : entries)
        entry.value->releaseRef();
}

bool UValueContainer::addValue(UValue* value, CmObject* owner, int32 tag, const char8* name)
{
    if (!value || !name || findValue(name)) return false;
    if (owner) value->setFormatter(owner, tag, false);
    entries.push_back({value, tag, name});
    return true;
}

UValue* UValueContainer::findValue(const char8* name)
{
    if (!name) return nullptr;
    for (const Entry& entry : entries)
        if (entry.name == name) return entry.value;
    return nullptr;
}

UValue* UValueContainer::getValueByTag(int32 tag) const
{
    for (const Entry& entry : entries)
        if (entry.tag == tag) return entry.value;
    return nullptr;
}

const char8* UValueContainer::getValueName(int32 index) const
{
    if (index < 0 || index >= countValues()) return nullptr;
    return entries[static_cast<size_t>(index)].name.c_str();
}

UValue* UValueContainer::getValueAt(int32 index) const
{
    if (index < 0 || index >= countValues()) return nullptr;
    return entries[static_cast<size_t>(index)].value;
}
