/*
 * Reads and writes single entries of an attribute set through a variant whose kind is checked
 * before its value is used. Getters return false, or null for objects, when the list is null, the
 * key is missing or the kind differs, and they leave the output untouched then. Setters share one
 * helper that stores the value and then its flags, and they do nothing on a null list.
 */
#include "audio/files/formats/mediainfo.h"

#include "base/notify/fhostclasses.h"
#include "base/notify/uhostlist.h"
#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"

using namespace Veltraxon;

namespace MediaInfo
{

namespace
{

// The value goes in first, so the flags are applied to the entry that now holds it.
void setWithFlags(IAttributes* list, const char* key, const Variant& value, uint32 flags)
{
    if (!list) return;
    list->setAttribute(key, value, flags);
    list->setAttributeFlags(key, flags);
}

} // namespace

bool has(IAttributes* list, const char* key)
{
    Variant value;
    return list && list->getAttribute(key, value) == kResultOk;
}

bool getInt(IAttributes* list, const char* key, int64& value)
{
    Variant found;
    if (!list || list->getAttribute(key, found) != kResultOk || found.getKind() != Variant::kInteger)
        return false;
    value = found.intValue;
    return true;
}

bool getFloat(IAttributes* list, const char* key, double& value)
{
    Variant found;
    if (!list || list->getAttribute(key, found) != kResultOk || found.getKind() != Variant::kFloat)
        return false;
    value = found.floatValue;
    return true;
}

// An integer entry of 48000 yields 48000.0; the float lookup runs only when the integer lookup
// fails. Integers beyond 2^53 may be rounded.
bool getNumber(IAttributes* list, const char* key, double& value)
{
    int64 whole = 0;
    if (getInt(list, key, whole))
    {
        value = static_cast<double>(whole);
        return true;
    }
    return getFloat(list, key, value);
}

// A text entry with a null pointer counts as present and gives an empty string with true, so
// callers can tell it from a missing key.
bool getText(IAttributes* list, const char* key, std::string& value)
{
    Variant found;
    if (!list || list->getAttribute(key, found) != kResultOk) return false;
    if (found.getKind() == Variant::kString8)
    {
        value = found.string8 ? found.string8 : "";
        return true;
    }
    if (found.getKind() == Variant::kString16)
    {
        value = found.string16 ? utf8Of(ConstString(found.string16)) : "";
        return true;
    }
    return false;
}

bool getNarrowText(IAttributes* list, const char* key, std::string& value)
{
    Variant found;
    if (!list || list->getAttribute(key, found) != kResultOk || found.getKind() != Variant::kString8)
        return false;
    value = found.string8 ? found.string8 : "";
    return true;
}

// The pointer is borrowed: a caller that keeps it longer than the entry lives must add a
// reference.
CmObject* getObject(IAttributes* list, const char* key)
{
    Variant found;
    if (!list || list->getAttribute(key, found) != kResultOk || found.getKind() != Variant::kObject)
        return nullptr;
    return CmObject::castFromUnknown(found.object, "CmObject");
}

void setInt(IAttributes* list, const char* key, int64 value, uint32 flags)
{
    setWithFlags(list, key, Variant(value), flags);
}

void setFloat(IAttributes* list, const char* key, double value, uint32 flags)
{
    setWithFlags(list, key, Variant(value), flags);
}

void setNarrowText(IAttributes* list, const char* key, const std::string& value, uint32 flags)
{
    setWithFlags(list, key, Variant(value.c_str()), flags);
}

void setWideText(IAttributes* list, const char* key, const std::string& utf8, uint32 flags)
{
    String wide;
    wide.fromUtf8(utf8.c_str());
    // An empty text stays an empty 16-bit text.
    static const char16 kEmpty[1] = {0};
    // The pointer may refer to the buffer of the local string, which therefore has to live until
    // the set call returns.
    const char16* text = utf8.empty() || !wide.text16() ? kEmpty : wide.text16();
    setWithFlags(list, key, Variant(text), flags);
}

void setObject(IAttributes* list, const char* key, FUnknown* object, uint32 flags)
{
    // Both checks come before the reference is added, so an early return leaks none. A null object
    // leaves the existing entry in place.
    if (!list || !object) return;
    // The set takes over the reference handed with the value.
    object->addRef();
    setWithFlags(list, key, Variant(object), flags);
}

void remove(IAttributes* list, const char* key)
{
    if (list) list->removeAttribute(key);
}

// Zero also comes back for a null list, so it does not prove that an entry exists.
uint32 flagsOf(IAttributes* list, const char* key)
{
    uint32 flags = 0;
    if (list) list->getAttributeFlags(key, flags);
    return flags;
}

IList* newObjectList()
{
    // The instance was requested by this interface's id, so the plain cast suffices, and its
    // reference passes to the caller.
    if (FUnknown* made = FHostClasses::getInstance(IList::iid)) return static_cast<IList*>(made);
    return new UHostList;
}

IAttributes* newAttributeSet()
{
    if (FUnknown* made = FHostClasses::getInstance(IAttributes::iid)) return static_cast<IAttributes*>(made);
    return new WzMedia::PAttributes;
}

} // namespace MediaInfo
