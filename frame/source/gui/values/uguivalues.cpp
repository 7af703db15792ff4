/*
 * Creates values from descriptor strings and hands out the same value for the same descriptor
 * text, per owner or for the whole program. A lookup searches the list of its scope first and
 * builds a new entry only when none matches. The two lists differ in ownership: the registry keeps
 * a reference to each global value, but only watches controller values as a dependent. Controller
 * entries therefore have to go when either the value or the owner is destroyed, which update and
 * ownerDestroyed take care of.
 */
#include "gui/values/uguivalues.h"

#include "base/values/uvalue.h"

#include <cstdlib>
#include <cstring>

namespace
{

// Set while the registry exists, so that a controller dying after it (at
// exit) does not build it again.
UGuiValues* liveRegistry = nullptr;

std::vector<std::string> splitDescriptor(const char8* descriptor)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char8* c = descriptor; *c; ++c)
    {
        if (*c == ':')
        {
            parts.push_back(part);
            part.clear();
        }
        else
            part.push_back(*c);
    }
    // The last part has no colon after it and is added here, so there is at least one part:
    // "ctrl:int:0:10" gives four, and "ctrl:" gives "ctrl" and an empty one.
    parts.push_back(part);
    return parts;
}

// The string's 64-bit integer scan: leading blanks and a sign, then digits;
// no number gives 0. Used as 32 bits.
int32 number(const std::string& text)
{
    // Text beyond 32 bits keeps only its low half: "4294967297" becomes 1.
    return static_cast<int32>(std::strtoll(text.c_str(), nullptr, 10));
}

} // namespace

GuiValueEntry::GuiValueEntry(const char8* descriptor, const void* owner)
    : descriptor(descriptor ? descriptor : ""), owner(owner), value(UGuiValues::createValue(descriptor))
{
}

UGuiValues& UGuiValues::instance()
{
    // Destroyed by the exit handlers, after every value user is gone.
    static UGuiValues registry;
    liveRegistry = &registry;
    return registry;
}

UGuiValues::~UGuiValues()
{
    // Cleared first, because releasing values below may destroy controllers, and their
    // ownerDestroyed calls must not reach lists that are being emptied.
    liveRegistry = nullptr;
    for (GuiValueEntry* entry : controllerValues)
    {
        // The value may outlive the registry, so it must not keep this object as a dependent.
        if (entry->value) entry->value->removeDependent(this);
        delete entry;
    }
    controllerValues.clear();
    for (GuiValueEntry* entry : globalValues)
    {
        if (entry->value) entry->value->releaseRef();
        delete entry;
    }
    globalValues.clear();
}

UValue* UGuiValues::getValue(const char8* descriptor, const void* owner)
{
    return instance().lookup(descriptor, owner);
}

void UGuiValues::ownerDestroyed(const void* owner)
{
    // Tests the pointer instead of calling instance(), which would create a registry just to find
    // nothing in it.
    if (liveRegistry && owner) liveRegistry->forgetOwner(owner);
}

void UGuiValues::forgetOwner(const void* owner)
{
    // The index moves on only when an entry stays, since erasing shifts the next one into the same
    // place.
    for (size_t index = 0; index < controllerValues.size();)
    {
        GuiValueEntry* entry = controllerValues[index];
        if (entry->owner != owner)
        {
            ++index;
            continue;
        }
        if (entry->value) entry->value->removeDependent(this);
        controllerValues.erase(controllerValues.begin() + static_cast<std::ptrdiff_t>(index));
        delete entry;
    }
}

GuiValueEntry* UGuiValues::findEntry(const char8* descriptor, const void* owner,
                                     const std::vector<GuiValueEntry*>& list)
{
    if (!descriptor) return nullptr;
    // Descriptors are compared as text, so "ctrl:int:0:10" and "ctrl:int:0:010" are separate
    // entries although they describe the same range.
    for (GuiValueEntry* entry : list)
        if (entry->owner == owner && entry->descriptor == descriptor) return entry;
    return nullptr;
}

UValue* UGuiValues::lookup(const char8* descriptor, const void* owner)
{
    if (!descriptor) return nullptr;
    if (std::strncmp(descriptor, "ctrl:", 5) == 0)
    {
        if (GuiValueEntry* entry = findEntry(descriptor, owner, controllerValues)) return entry->value;
        auto* entry = new GuiValueEntry(descriptor, owner);
        // The entry is kept even when its value is null, so an unknown type is parsed once per
        // owner and later lookups find the null.
        controllerValues.push_back(entry);
        if (entry->value) entry->value->addDependent(this);
        return entry->value;
    }
    if (std::strncmp(descriptor, "glob:", 5) == 0)
    {
        // The caller's owner is ignored for this scope; a null owner makes all callers share one
        // entry.
        GuiValueEntry* entry = findEntry(descriptor, nullptr, globalValues);
        if (!entry)
        {
            entry = new GuiValueEntry(descriptor, nullptr);
            globalValues.push_back(entry);
        }
        // This reference is for the caller; the one from creation stays with the registry until
        // its destructor.
        if (entry->value) entry->value->retain();
        return entry->value;
    }
    return nullptr;
}

UValue* UGuiValues::createValue(const char8* descriptor)
{
    if (!descriptor) return nullptr;
    const std::vector<std::string> parts = splitDescriptor(descriptor);
    if (parts.size() < 2 || (parts[0] != "ctrl" && parts[0] != "glob")) return nullptr;
    if (parts[1] == "bool")
    {
        auto* value = new UValue;
        if (parts.size() > 2) value->setValue(parts[2] == "true" ? 1 : 0);
        return value;
    }
    if (parts[1] == "int")
    {
        // The limits are set before the value. "ctrl:int:1:8:4" gives minimum 1, maximum 8 and
        // value 4; parts left out keep the zeros given here.
        auto* value = new UIntValue(0, 0);
        if (parts.size() > 2) value->setMin(number(parts[2]));
        if (parts.size() > 3) value->setMax(number(parts[3]));
        if (parts.size() > 4) value->setValue(number(parts[4]));
        return value;
    }
    return nullptr;
}

void UGuiValues::update(CmObject* sender, int32 code)
{
    if (code != UValue::kDestroyed || !sender) return;
    for (size_t index = 0; index < controllerValues.size(); ++index)
    {
        GuiValueEntry* entry = controllerValues[index];
        // Only the address is compared, since the sender is already being destroyed.
        if (entry->value != sender) continue;
        entry->value->removeDependent(this);
        controllerValues.erase(controllerValues.begin() + static_cast<std::ptrdiff_t>(index));
        delete entry;
        // One entry at most can match, because every entry makes a value of its own; returning
        // also avoids using the index after the erase.
        return;
    }
}
