/*
 * Keeps a set of attributes, each an id with a value and flags, and copies or synchronises such
 * sets through the IAttributes interface. Values are written through setAttribute, which takes
 * over the reference of an object value, and read back as variants that only borrow from the
 * entry. The copying functions therefore make a second variant with a reference of its own before
 * they hand a value on. A removed attribute stays in the list as an entry marked kUnset, so counts
 * and indexes include it. Changes to the list itself renew layoutStamp, while changes to a value
 * or to flags do not.
 */
#include "audio/media/pattributes.h"

#include "base/archive/fattributes.h"
#include "base/notify/fhostclasses.h"

#include <atomic>
#include <cstring>

using namespace Veltraxon;

namespace WzMedia
{

QUIVRA_DEFINE_IID(IAttributes, "6F2B8E4C1A9D4E57B3C20D8F5A7E6B91");

FClass PStringIDMediaAttribute::classRecord(
    "WzMedia::PStringIDMediaAttribute", &FStringIDAttribute::classRecord,
    []() -> CmObject* { return new PStringIDMediaAttribute; }, sizeof(PStringIDMediaAttribute), 0);

FClass PAttributes::classRecord(
    "WzMedia::PAttributes", &CmObject::classRecord, []() -> CmObject* { return new PAttributes; },
    sizeof(PAttributes), 0);

namespace
{

// Exists for its initialiser, which runs during static initialisation. That only hands over the
// inner lambda; the class is registered under the interface id when FHostClasses runs it.
const bool gMediaAttributesRegistered = []
{
    FHostClasses::addRegistrar(
        []() { FHostClasses::registerClass(IAttributes::iid, &PAttributes::createInstance); });
    return true;
}();

// A null name matches nothing; strcmp must not be given one.
bool nameIs(const char* name, const char* text)
{
    return name && std::strcmp(name, text) == 0;
}

// The value of an entry as a variant that refers to the entry's storage.
bool toVariant(PStringIDMediaAttribute& entry, Variant& value)
{
    // The fields are set directly below, so whatever the variant held has to go first. An entry
    // without a value leaves it empty and gives false.
    value.clear();
    switch (entry.getKind())
    {
    case FAttributeValue::kInteger:
        value.type = Variant::kInteger;
        value.intValue = entry.getInt();
        return true;
    case FAttributeValue::kFloat:
        value.type = Variant::kFloat;
        value.floatValue = entry.getFloat();
        return true;
    case FAttributeValue::kText:
        if (entry.isWideText())
        {
            value.type = Variant::kString16;
            value.string16 = entry.getString();
        }
        else
        {
            value.type = Variant::kString8;
            value.string8 = entry.getString8();
        }
        return true;
    case FAttributeValue::kObject:
        value.type = Variant::kObject;
        value.object = entry.getObject();
        return true;
    // Both object kinds come out as kObject; storeValue tells them apart again by casting.
    case FAttributeValue::kInterface:
        value.type = Variant::kObject;
        value.object = entry.getUnknown();
        return true;
    default:
        return false;
    }
}

// Stores the value by type; an object value hands its reference to the entry.
void storeValue(PStringIDMediaAttribute& entry, const Variant& value)
{
    switch (value.getKind())
    {
    case Variant::kInteger:
        entry.setInt(value.intValue);
        break;
    case Variant::kFloat:
        entry.setFloat(value.floatValue);
        break;
    case Variant::kString8:
        entry.setString8(value.string8, false);
        break;
    case Variant::kString16:
        entry.setString16(value.string16, false);
        break;
    // What casts to CmObject is kept as an object, anything else as a bare interface. The pointer
    // is not null here, because setAttribute treats a null object as a removal.
    case Variant::kObject:
        // The entry keeps the caller's reference; one it holds already makes
        // the handed one surplus.
        if (CmObject* object = CmObject::castFromUnknown(value.object, "CmObject"))
        {
            if (entry.getObject() == object)
                object->releaseRef();
            else
                entry.setObject(object, FAttributeValue::kOwned);
        }
        else if (entry.getUnknown() == value.object)
            value.object->release();
        else
            entry.setUnknown(value.object, FAttributeValue::kOwned);
        break;
    default:
        break;
    }
}

// Fills `out` with the value, not owning anything itself, but with a
// reference of its own to an object (a new instance when asked), for a set
// that takes the reference over. Variants are filled field by field: their
// copies own what they hold.
void referenced(Variant& out, const Variant& value, bool newInstance)
{
    out.type = value.getKind();
    // This one assignment also carries reals, text pointers and the object pointer, so it relies
    // on the payload fields sharing storage. Text still points into the source's memory, so `out`
    // must not be used after that is gone.
    out.intValue = value.intValue;
    if (out.type != Variant::kObject || !value.object) return;
    // Without a CmObject to clone, or when the clone fails, the same object is shared and gets one
    // more reference, even if a new instance was asked for.
    CmObject* object = newInstance ? CmObject::castFromUnknown(value.object, "CmObject") : nullptr;
    if (CmObject* instance = object ? object->clone() : nullptr)
        out.object = static_cast<FUnknown*>(instance);
    else
        value.object->addRef();
}

} // namespace

bool PStringIDMediaAttribute::isTypeOf(const char* name) const
{
    return nameIs(name, "WzMedia::PStringIDMediaAttribute");
}

// Accepts the class itself or an ancestor by passing the name up to the base class, whereas
// isTypeOf accepts the exact class only.
bool PStringIDMediaAttribute::isA(const char* name) const
{
    return nameIs(name, "WzMedia::PStringIDMediaAttribute") || FStringIDAttribute::isA(name);
}

bool PAttributes::isTypeOf(const char* name) const
{
    return nameIs(name, "WzMedia::PAttributes");
}

bool PAttributes::isA(const char* name) const
{
    return nameIs(name, "WzMedia::PAttributes") || CmObject::isA(name);
}

PAttributes::PAttributes(const PAttributes& other) : IAttributes(), CmObject(other)
{
    copyEntriesFrom(other);
}

PAttributes& PAttributes::operator=(const PAttributes& other)
{
    // Without this test, clear would empty the source before it is copied.
    if (&other == this) return *this;
    clear();
    copyEntriesFrom(other);
    return *this;
}

// One counter serves all sets, so two sets, or two states of one set, never draw the same stamp.
// It starts at 1, so 0 is never drawn. Relaxed order is enough because only the uniqueness of the
// number matters.
uint64 PAttributes::newStamp()
{
    static std::atomic<uint64> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Adds to the entries already there; assignment clears them first. A source without a list changes
// nothing, not even the stamp.
void PAttributes::copyEntriesFrom(const PAttributes& other)
{
    CmOrderedArray* array = other.entries.getArray();
    if (!array) return;
    for (int32 i = 0; i < array->count(); ++i)
        if (auto* entry = static_cast<PStringIDMediaAttribute*>(array->at(i)))
        {
            // Cloned so that later changes to one set do not reach the other. The list takes over
            // the clone's reference, so a refused clone is released here.
            CmObject* copy = entry->clone();
            if (!entries.list().add(copy)) copy->releaseRef();
        }
    layoutStamp = newStamp();
}

tresult PAttributes::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IAttributes::iid))
    {
        // The caller receives a reference of its own. The cast matters because the class has two
        // bases, and the address of the IAttributes part can differ from that of the object.
        addRef();
        *obj = static_cast<IAttributes*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

FUnknown* PAttributes::createInstance()
{
    // CmObject leads to FUnknown as well, so the cast names the path through IAttributes. The new
    // object's reference goes to the caller.
    return static_cast<IAttributes*>(new PAttributes);
}

// Drops the entries outright, their flags included, unlike removeAttribute, which keeps a marked
// entry.
void PAttributes::clear()
{
    if (CmOrderedArray* array = entries.getArray()) array->removeAll();
    layoutStamp = newStamp();
}

PStringIDMediaAttribute* PAttributes::entryAt(int32 index) const
{
    CmOrderedArray* array = entries.getArray();
    if (!array || index < 0 || index >= array->count()) return nullptr;
    return static_cast<PStringIDMediaAttribute*>(array->at(index));
}

// A removed attribute still counts as present. syncAttributes depends on this to carry a removal
// over from the source.
bool PAttributes::hasAttribute(const char* id)
{
    return findEntry(id) != nullptr;
}

// The value borrows from the entry and adds no reference to an object. Missing and removed
// attributes both give kResultFalse and leave `value` as it was.
tresult PAttributes::getAttribute(const char* id, Variant& value)
{
    PStringIDMediaAttribute* entry = findEntry(id);
    if (!entry || entry->isUnset()) return kResultFalse;
    return toVariant(*entry, value) ? kResultOk : kResultFalse;
}

// The flags apply only when an entry is created; a live entry keeps the ones it has. Each path
// returns kResultOk, so the result does not tell whether something was stored.
tresult PAttributes::setAttribute(const char* id, const Variant& value, uint32 flags)
{
    if (!id) return kResultOk;
    const uint16 kind = value.getKind();
    // An empty value or a null object means removal, so storeValue meets neither.
    if (kind == Variant::kEmpty || (kind == Variant::kObject && !value.object))
    {
        removeAttribute(id);
        return kResultOk;
    }
    PStringIDMediaAttribute* entry = findEntry(id);
    if (entry && entry->isUnset())
    {
        // A removed attribute comes back as a new entry with the new flags.
        entries.list().removeIdentical(entry);
        layoutStamp = newStamp();
        entry = nullptr;
    }
    if (!entry)
    {
        entry = new PStringIDMediaAttribute(id, 0, flags);
        const bool added = entries.list().add(entry);
        layoutStamp = newStamp();
        if (!added)
        {
            // The list did not take the new entry, so its only reference is dropped here.
            entry->releaseRef();
            return kResultOk;
        }
    }
    storeValue(*entry, value);
    return kResultOk;
}

// Marks the entry and drops its value but leaves it in the list: a set of three still counts three
// afterwards, and no index moves. That is why the stamp is not renewed.
tresult PAttributes::removeAttribute(const char* id)
{
    PStringIDMediaAttribute* entry = findEntry(id);
    if (!entry) return kResultFalse;
    entry->setMediaFlags(entry->getMediaFlags() | kUnset);
    entry->clear();
    return kResultOk;
}

int32 PAttributes::countAttributes()
{
    CmOrderedArray* array = entries.getArray();
    return array ? array->count() : 0;
}

const char* PAttributes::getAttributeID(int32 index)
{
    PStringIDMediaAttribute* entry = entryAt(index);
    return entry ? entry->getKey().text8() : nullptr;
}

// The flags are written before the value is converted, so they are set even when an entry without
// a value gives null. Without a `value` argument such an entry still gives its id.
const char* PAttributes::getAttributeAt(int32 index, uint32& flags, Variant* value)
{
    PStringIDMediaAttribute* entry = entryAt(index);
    if (!entry) return nullptr;
    flags = entry->getMediaFlags();
    if (value && !toVariant(*entry, *value)) return nullptr;
    return entry->getKey().text8();
}

tresult PAttributes::getAttributeFlags(const char* id, uint32& flags)
{
    PStringIDMediaAttribute* entry = findEntry(id);
    if (!entry) return kResultFalse;
    flags = entry->getMediaFlags();
    return kResultOk;
}

// Replaces the whole mask. To add one bit, read the flags first and combine them, as
// removeAttribute does.
tresult PAttributes::setAttributeFlags(const char* id, uint32 flags)
{
    PStringIDMediaAttribute* entry = findEntry(id);
    if (!entry) return kResultFalse;
    entry->setMediaFlags(flags);
    return kResultOk;
}

// Writes the values into a nested list named "List", which is made even for an empty set. The
// media flags are not written, so restored attributes start with flags 0.
bool PAttributes::storeList(FAttributes& attributes)
{
    auto* list = new FAttributes;
    for (int32 i = 0; i < countAttributes(); ++i)
    {
        PStringIDMediaAttribute* entry = entryAt(i);
        if (entry->getFlags() & (FAttributeValue::kEntryFlag1 | FAttributeValue::kPointer)) continue;
        const char* key = entry->getKey().text8();
        switch (entry->getKind())
        {
        case FAttributeValue::kInteger:
            list->setInt(key, entry->getInt());
            break;
        case FAttributeValue::kFloat:
            list->setFloat(key, entry->getFloat());
            break;
        case FAttributeValue::kText:
            if (entry->isWideText())
                list->setWideString(key, entry->getString());
            else
                list->setString(key, entry->getString8());
            break;
        case FAttributeValue::kObject:
            list->setObject(key, entry->getObject(), 2);
            break;
        case FAttributeValue::kInterface:
            // An interface that is no CmObject cannot be stored and is left out.
            if (CmObject* object = CmObject::castFromUnknown(entry->getUnknown(), "CmObject"))
                list->setObject(key, object, 2);
            break;
        default:
            break;
        }
    }
    return attributes.setObject("List", list, 1);
}

// Merges into the set without clearing it: an id in both takes the stored value. A missing "List"
// counts as success and changes nothing.
bool PAttributes::restoreList(FAttributes& attributes)
{
    FAttributes* list = attributes.getSubAttributes("List");
    if (!list) return true;
    for (int32 i = 0; i < list->countEntries(); ++i)
    {
        FStringIDAttribute* entry = list->entryAt(i);
        if (!entry) continue;
        const char* key = entry->getKey().text8();
        Variant value;
        switch (entry->getKind())
        {
        case FAttributeValue::kInteger:
            value.type = Variant::kInteger;
            value.intValue = entry->getInt();
            break;
        case FAttributeValue::kFloat:
            value.type = Variant::kFloat;
            value.floatValue = entry->getFloat();
            break;
        case FAttributeValue::kText:
            if (entry->isWideText())
            {
                value.type = Variant::kString16;
                value.string16 = entry->getString();
            }
            else
            {
                value.type = Variant::kString8;
                value.string8 = entry->getString8();
            }
            break;
        case FAttributeValue::kObject:
            // A reference of its own, which the set takes over.
            if (CmObject* object = list->getXmlObject(key))
            {
                // The list keeps its own reference and setAttribute uses up one, so a second is
                // needed.
                object->retain();
                value.type = Variant::kObject;
                value.object = static_cast<FUnknown*>(object);
            }
            break;
        default:
            break;
        }
        // An entry that gave no value must be skipped, because setAttribute would take the empty
        // variant as a removal.
        if (value.type != Variant::kEmpty) setAttribute(key, value, 0);
    }
    return true;
}

// False when the source has no value for the id; the target is then untouched. An object is cloned
// where possible, so the two sets do not share it.
bool copyAttribute(IAttributes* target, const char* id, IAttributes* source)
{
    if (!target || !source) return false;
    Variant value;
    uint32 flags = 0;
    if (source->getAttribute(id, value) != kResultOk) return false;
    source->getAttributeFlags(id, flags);
    // `value` only borrows from the source. Handing it over directly would give away a reference
    // that the source still counts on.
    Variant handed;
    referenced(handed, value, true);
    target->setAttribute(id, handed, flags);
    return true;
}

// Attributes that only the target has are kept. The result is true even when either set is null.
bool copyAttributes(IAttributes* target, IAttributes* source, bool includeFileAttributes)
{
    if (!target || !source) return true;
    const int32 count = source->countAttributes();
    for (int32 i = 0; i < count; ++i)
    {
        Variant value;
        uint32 flags = 0;
        const char* id = source->getAttributeAt(i, flags, &value);
        // An unset entry has nothing to copy, as copyAttribute finds.
        if (!id || (flags & kUnset)) continue;
        if ((flags & kFileAttribute) && !includeFileAttributes) continue;
        Variant handed;
        referenced(handed, value, true);
        target->setAttribute(id, handed, flags);
    }
    return true;
}

// Takes the source first, the reverse of the copy functions. With source A=1, B=2 and target B=5,
// C=3, kSyncUpdate sets B to 2, kSyncRemove removes C and kSyncAdd brings in A.
void syncAttributes(IAttributes* source, IAttributes* target, int32 mode)
{
    if (!source || !target) return;
    // Runs from the end, so that an entry leaving the target's list does not shift the ones still
    // to be visited.
    for (int32 i = target->countAttributes() - 1; i >= 0; --i)
    {
        const char* id = target->getAttributeID(i);
        if (!id) continue;
        if (source->hasAttribute(id))
        {
            if (!(mode & kSyncUpdate)) continue;
            Variant value;
            uint32 flags = 0;
            source->getAttributeFlags(id, flags);
            Variant handed;
            if (source->getAttribute(id, value) == kResultOk)
            {
                // No new instance is asked for, so both sets then share the object, unlike after a
                // copy.
                referenced(handed, value, false);
                target->setAttribute(id, handed, flags);
            }
            else
                target->removeAttribute(id);
        }
        else if (mode & kSyncRemove)
            target->removeAttribute(id);
    }
    if (!(mode & kSyncAdd)) return;
    // This pass writes each source value without looking at the target, so attributes that the
    // target already has are written as well.
    const int32 count = source->countAttributes();
    for (int32 i = 0; i < count; ++i)
    {
        Variant value;
        uint32 flags = 0;
        const char* id = source->getAttributeAt(i, flags, &value);
        if (!id) continue;
        if (flags & kUnset)
        {
            target->removeAttribute(id);
            continue;
        }
        Variant handed;
        referenced(handed, value, false);
        target->setAttribute(id, handed, flags);
    }
}

} // namespace WzMedia
