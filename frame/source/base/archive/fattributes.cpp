/*
 * Keeps a list of keyed values (numbers, texts, objects) and queues of them, and is the form in
 * which objects put down and take back their state. Values live as FStringIDAttribute entries in
 * one counted array; entryFor finds or makes an entry for storing, findEntry looks one up for
 * reading. Queues are FAttrList objects held as ordinary object entries, each with its own read
 * cursor. The Variant operations are a thin layer over the typed ones. Before a state can outlive
 * its sources, resolveObjects swaps live objects for FXmlObject wrappers; saving and loading go
 * through functions that must be installed first.
 */
#include "base/archive/fattributes.h"

#include "base/archive/farchive.h"
#include "base/archive/fattrlist.h"
#include "base/archive/fxmlobject.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmhashtable.h"
#include "base/containers/cmorderedarray.h"
#include "base/memory/buffer.h"
#include "base/notify/fhostclasses.h"
#include "base/object/cmuid.h"
#include "base/object/fseam.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/variant.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::IAttributes, "FA1E32F9CA6D46F5A982F956B1191B58");

CM_IMPLEMENT_CLASS(FAttributes, CmObject, 0);

namespace
{

// "Attributes" is the name the archives write and find for FAttributes.
FClass attributesAlias(FAttributes::classRecord, "Attributes");

// Creates through createInterface, so a host asking by interface identifier gets the IAttributes
// side of a new list.
void registerAttributes()
{
    FHostClasses::registerClass(IAttributes::iid, &FAttributes::createInterface);
}

// Evaluated during static initialisation for its side effect; the value itself is not needed. It
// hands over just a function pointer, so nothing here depends on IAttributes::iid being
// initialised already.
[[maybe_unused]] const bool gAttributesRegistered = []
{
    FHostClasses::addRegistrar(&registerAttributes);
    return true;
}();

constexpr uint16 kKindMask = FAttributeValue::kKindMask;

// Accepts null, so that the result of findEntry can be passed straight in and a missing key is
// treated like an entry of another kind.
bool isObjectEntry(const FAttributeValue* entry)
{
    return entry && entry->getKind() == FAttributeValue::kObject;
}

// Truncated toward zero; NaN and values beyond the range are clamped, as the
// plain conversion would be undefined for them.
int64 truncateToInt64(double value)
{
    if (std::isnan(value)) return 0;
    // The constant is 2^63 as a double. The largest int64, 2^63 - 1, has no exact double, so the
    // test must be "at least 2^63": 2^63 itself would already overflow the cast. The lower bound,
    // -2^63, is exact and equals the smallest int64, so clamping there gives the same answer as
    // the conversion. Inside the bounds 3.9 becomes 3 and -3.9 becomes -3.
    if (value >= 9.2233720368547758e18) return std::numeric_limits<int64>::max();
    if (value <= -9.2233720368547758e18) return std::numeric_limits<int64>::min();
    return static_cast<int64>(value);
}

// Mode 1 makes the entry take over the caller's reference, which is why freshly created objects
// are stored with it and not released afterwards. Mode 2 marks the entry as a sharer beside the
// caller. Any other mode gives no ownership bits, and the caller must then keep the object alive
// as long as the entry names it.
uint16 ownershipOf(int32 mode)
{
    return mode == 1 ? uint16(FAttributeValue::kOwned) : (mode == 2 ? uint16(FAttributeValue::kShared) : 0);
}

// Stores the object with new ownership bits even when the entry holds that
// very object already (the value's own setter would keep the old bits).
void setEntryObject(FAttributeValue* entry, CmObject* object, uint16 ownership)
{
    if (object && entry->getObject() == object)
    {
        // clear() may drop the last reference the entry held. The extra one taken here keeps the
        // object alive until it is stored again under the new bits, and is given back afterwards.
        object->retain();
        entry->clear();
        entry->setObject(object, ownership);
        object->releaseRef();
        return;
    }
    entry->setObject(object, ownership);
}

// The four characters of an identifier, least significant byte first.
void identifierToKey(uint32 identifier, char8 (&key)[5])
{
    // For 0x64636261 the shifts by 0, 8, 16 and 24 give 0x61, 0x62, 0x63 and 0x64, so the key
    // reads "abcd" on any byte order of the machine.
    for (int i = 0; i < 4; ++i)
        key[i] = static_cast<char8>((identifier >> (8 * i)) & 0xFF);
    key[4] = 0;
}

// The way back from identifierToKey: "abcd" gives 0x64636261. Reading ends at the terminator or
// after four characters, so "ab" gives 0x6261 with the upper bytes zero, and characters after the
// fourth have no influence. A null key gives 0.
uint32 keyToIdentifier(const char8* key)
{
    uint32 identifier = 0;
    // The cast through uint8 matters for characters above 0x7F. Where char8 is signed, 0xE4 would
    // otherwise widen to 0xFFFFFFE4 and the OR would set the bits of the characters above it.
    for (int i = 0; i < 4 && key && key[i]; ++i)
        identifier |= static_cast<uint32>(static_cast<uint8>(key[i])) << (8 * i);
    return identifier;
}

// A class written under its own record's archive name, or under its class
// name when it only inherits a record.
const char8* archiveNameOf(const CmObject* object)
{
    // The record's persistent name is used just when the record really is this class's own. A
    // class that inherits its record would otherwise be written under the base's name and come
    // back as the base.
    const FClass* record = object->classInfo();
    if (record && std::strcmp(record->getName(), object->className()) == 0)
        return record->getPersistentName();
    return object->className();
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and identity

FAttributes::FAttributes(const FAttributes& other) : CmObject(other), IAttributes()
{
    // Copies entry by entry, so the new list has its own array, unlike storeAttributes and
    // restoreAttributes, which share one. A source that never had an array leaves the copy without
    // one too.
    if (!other.entries) return;
    entries = new CmArray(0, 10);
    entries->ownership = 1;
    for (int32 i = 0; i < other.entries->count(); ++i)
    {
        auto* entry = static_cast<FStringIDAttribute*>(other.entries->at(i));
        // Entries marked with this flag stay behind: they belong to the source list alone and do
        // not appear in a copy.
        if (entry->getFlags() & FAttributeValue::kEntryFlag2) continue;
        CmObject* copy = entry->clone();
        // On success the array takes over the clone's reference; on failure nobody else holds it,
        // so it is released here.
        if (!entries->add(copy)) copy->releaseRef();
    }
}

FAttributes::~FAttributes()
{
    // A release and not a delete, because another list may share the same array through
    // adoptEntries.
    if (entries) entries->releaseRef();
}

CmObject* FAttributes::create()
{
    return new FAttributes;
}

// The object is handed out with its creation reference. The cast names IAttributes because
// CmObject leads to an FUnknown as well, and the receiver must get the one that belongs to
// IAttributes.
FUnknown* FAttributes::createInterface()
{
    return static_cast<IAttributes*>(new FAttributes);
}

tresult FAttributes::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IAttributes::iid))
    {
        // The reference counts for the caller, who must release it. Any other identifier is left
        // to CmObject.
        addRef();
        *obj = static_cast<IAttributes*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

// CmObject and IAttributes both bring in the counting methods; this override and release() send
// them to the single count in CmObject, so a reference taken through one side can be given back
// through the other.
uint32 FAttributes::addRef()
{
    return CmObject::addRef();
}

uint32 FAttributes::release()
{
    return CmObject::release();
}

void FAttributes::adoptEntries(CmArray* array)
{
    // The new array is retained before the old one is released, so adopting the array the list
    // already has does not destroy it in between. Null is accepted and leaves the list without an
    // array.
    if (array) array->retain();
    CmArray* old = entries;
    entries = array;
    if (old) old->releaseRef();
}

// Nothing is copied: both lists end up holding the same array, so an entry added or changed
// through one shows in the other. The copy constructor is the way to an independent list.
bool FAttributes::storeAttributes(FAttributes& target)
{
    // Called for its effect of creating the array. Without it an empty list would hand over null,
    // and later additions to either list would not reach the other.
    getList();
    target.adoptEntries(entries);
    return true;
}

bool FAttributes::restoreAttributes(FAttributes& source)
{
    source.getList();
    adoptEntries(source.entries);
    return true;
}

// ---------------------------------------------------------------------------
// Entries

CmArray& FAttributes::getList()
{
    // Made on first need, so a list that is never written to costs no array. The array owns its
    // entries, which is why entryFor does not release an entry once it has been added.
    if (!entries)
    {
        entries = new CmArray(0, 10);
        entries->ownership = 1;
    }
    return *entries;
}

int32 FAttributes::countEntries() const
{
    return entries ? entries->count() : 0;
}

FStringIDAttribute* FAttributes::entryAt(int32 index) const
{
    return entries ? static_cast<FStringIDAttribute*>(entries->at(index)) : nullptr;
}

// Answers the position of the first entry with this key, or -1 when the key is null, absent, or
// the list has no array. The search is linear and case-sensitive for 8-bit keys, so its cost grows
// with the number of entries.
int32 FAttributes::indexOf(const char8* key) const
{
    if (!entries || !key) return -1;
    const int32 count = entries->count();
    for (int32 i = 0; i < count; ++i)
    {
        // Keys are 8-bit text: compared as bytes without the general string
        // comparison, which every value an archive reads passes through, and
        // by their first byte before the rest.
        const FString& entryKey = static_cast<FStringIDAttribute*>(entries->at(i))->getKey();
        // strcmp cannot read a wide key, so that case goes through the general comparison.
        if (entryKey.isWide())
        {
            if (entryKey == key) return i;
            continue;
        }
        const char8* text = entryKey.text8();
        if (text[0] == key[0] && std::strcmp(text, key) == 0) return i;
    }
    return -1;
}

FStringIDAttribute* FAttributes::findEntry(const char8* key) const
{
    const int32 index = indexOf(key);
    return index < 0 ? nullptr : entryAt(index);
}

// The one place where entries are made for storing. An existing entry is reused in its position,
// so storing under the same key replaces the value and does not add a duplicate. Null means a null
// key or a failed add, which the setters answer with false.
FStringIDAttribute* FAttributes::entryFor(const char8* key)
{
    if (!key) return nullptr;
    if (FStringIDAttribute* entry = findEntry(key)) return entry;
    auto* entry = new FStringIDAttribute(key, 0);
    if (getList().add(entry)) return entry;
    entry->releaseRef();
    return nullptr;
}

// The result is borrowed; no reference is added. An entry that holds a foreign interface is of use
// here just when a CmObject stands behind it, and is otherwise answered with what the cast gives.
CmObject* FAttributes::objectOf(FStringIDAttribute* entry)
{
    if (!entry) return nullptr;
    if (entry->getKind() == FAttributeValue::kObject) return entry->getObject();
    if (entry->getKind() == FAttributeValue::kInterface)
        return CmObject::castFromUnknown(entry->getUnknown(), "CmObject");
    return nullptr;
}

CmObject* FAttributes::unwrap(CmObject* object)
{
    if (object && object->isA("FXmlObject")) return static_cast<FXmlObject*>(object)->getObject();
    return object;
}

// Gives the list under the key when it is an object entry of the class asked for, and null for a
// missing key or for a value of another kind. The adding methods treat both nulls alike and then
// store a new list, so a plain value under that key is replaced: after setInt("a", 5), addInt("a",
// 7) leaves a queue holding just 7.
FAttrList* FAttributes::listOf(const char8* key, const char8* listClass) const
{
    FStringIDAttribute* entry = findEntry(key);
    if (!isObjectEntry(entry)) return nullptr;
    CmObject* object = entry->getObject();
    return object && object->isA(listClass) ? static_cast<FAttrList*>(object) : nullptr;
}

// ---------------------------------------------------------------------------
// Storing

bool FAttributes::setInt(const char8* key, int64 value)
{
    FStringIDAttribute* entry = entryFor(key);
    if (!entry) return false;
    entry->setInt(value);
    return true;
}

bool FAttributes::setFloat(const char8* key, double value)
{
    FStringIDAttribute* entry = entryFor(key);
    if (!entry) return false;
    entry->setFloat(value);
    return true;
}

bool FAttributes::setString(const char8* key, const char8* text, bool copy)
{
    // Null text stands for "no value": an earlier value under the key is removed, and the answer
    // is false because nothing was stored.
    if (!text)
    {
        removeAttribute(key);
        return false;
    }
    FStringIDAttribute* entry = entryFor(key);
    if (!entry) return false;
    // The setter's flag has the opposite sense to copy: it is true when the text is merely
    // referred to. The caller must then keep the text in place until the entry changes or the
    // wrapping pass makes it owned.
    entry->setString8(text, !copy);
    return true;
}

bool FAttributes::setWideString(const char8* key, const char16* text, bool copy)
{
    if (!text)
    {
        removeAttribute(key);
        return false;
    }
    FStringIDAttribute* entry = entryFor(key);
    if (!entry) return false;
    entry->setString16(text, !copy);
    return true;
}

bool FAttributes::setStringObject(const char8* key, const ConstString& string, bool copy)
{
    if (string.isWide()) return setWideString(key, string.text16(), copy);
    return setString(key, string.text8(), copy);
}

// Null removes the entry and counts as success, even when the key was absent; setOptionalObject is
// the variant that leaves an existing entry alone. With mode 1 the caller gives up its reference
// on success.
bool FAttributes::setObject(const char8* key, CmObject* object, int32 mode)
{
    if (!key) return false;
    if (!object)
    {
        removeAttribute(key);
        return true;
    }
    FStringIDAttribute* entry = entryFor(key);
    if (!entry) return false;
    setEntryObject(entry, object, ownershipOf(mode));
    return true;
}

bool FAttributes::setOptionalObject(const char8* key, CmObject* object, int32 mode)
{
    return object ? setObject(key, object, mode) : true;
}

// Stores the object's state and not the object itself: the object fills a new list, which becomes
// the value. When the object is itself an FAttributes, its storeAttributes shares its array, so
// the stored state follows later changes to it.
bool FAttributes::storeObject(const char8* key, CmObject* object)
{
    if (!key || !object) return false;
    auto* state = new FAttributes;
    if (!object->storeAttributes(*state))
    {
        state->releaseRef();
        return false;
    }
    return setObject(key, state, 1);
}

bool FAttributes::setBinary(const char8* key, const void* data, uint32 size, bool copy)
{
    // No bytes to take for a non-zero size: refused rather than read from null.
    if (!key || (!data && size > 0)) return false;
    // A copy goes into a CmBuffer. Without one the FAttrBuffer stands for the caller's bytes, and
    // these must stay in place until the value is replaced or resolveEntries has written them into
    // a memory stream.
    CmObject* block = copy ? static_cast<CmObject*>(new CmBuffer(data, size))
                           : static_cast<CmObject*>(new FAttrBuffer(data, size));
    return setObject(key, block, 1);
}

bool FAttributes::removeAttribute(const char8* key)
{
    const int32 index = indexOf(key);
    // A non-negative index proves that the array exists, since indexOf answers -1 without one; the
    // order of the two operands is what protects the access.
    return index >= 0 && entries->removeAt(index);
}

// ---------------------------------------------------------------------------
// Reading

bool FAttributes::getInt64(const char8* key, int64& value) const
{
    FStringIDAttribute* entry = findEntry(key);
    if (!entry) return false;
    switch (entry->getKind())
    {
    case FAttributeValue::kInteger:
        value = entry->getInt();
        return true;
    case FAttributeValue::kFloat:
        value = truncateToInt64(entry->getFloat());
        return true;
    case FAttributeValue::kText:
    {
        int64 number = 0;
        const bool scanned = entry->isWideText() ? ConstString::scanInt64(entry->getString(), number, true)
                                                 : ConstString::scanInt64(entry->getString8(), number, true);
        if (!scanned) return false;
        value = number;
        return true;
    }
    default:
        return false;
    }
}

bool FAttributes::getInt(const char8* key, int32& value) const
{
    int64 wide = 0;
    if (!getInt64(key, wide)) return false;
    // Narrowing keeps the low bits and reports nothing: a stored 4294967297 (2^32 + 1) reads as 1.
    // The narrower readers below behave alike, so 65537 reads as 1 through getUInt16 and -1 as 255
    // through getInt8. Callers that must notice the range use getInt64.
    value = static_cast<int32>(wide);
    return true;
}

bool FAttributes::getInt(const char8* key, uint32& value) const
{
    int64 wide = 0;
    if (!getInt64(key, wide)) return false;
    value = static_cast<uint32>(wide);
    return true;
}

bool FAttributes::getInt16(const char8* key, int16& value) const
{
    int64 wide = 0;
    if (!getInt64(key, wide)) return false;
    value = static_cast<int16>(wide);
    return true;
}

bool FAttributes::getUInt16(const char8* key, uint16& value) const
{
    int64 wide = 0;
    if (!getInt64(key, wide)) return false;
    value = static_cast<uint16>(wide);
    return true;
}

bool FAttributes::getInt8(const char8* key, uint8& value) const
{
    int64 wide = 0;
    if (!getInt64(key, wide)) return false;
    value = static_cast<uint8>(wide);
    return true;
}

bool FAttributes::getBool(const char8* key, bool& value) const
{
    int64 wide = 0;
    if (!getInt64(key, wide)) return false;
    // Positive means true, so -1 reads as false. A float is truncated first, so 0.5 reads as false
    // and 1.5 as true.
    value = wide > 0;
    return true;
}

// A missing key, a value that is no number and a stored zero look the same here; getInt64 tells
// them apart.
int64 FAttributes::getInt64Value(const char8* key) const
{
    int64 value = 0;
    return getInt64(key, value) ? value : 0;
}

bool FAttributes::getFloat(const char8* key, double& value) const
{
    FStringIDAttribute* entry = findEntry(key);
    if (!entry) return false;
    switch (entry->getKind())
    {
    case FAttributeValue::kFloat:
        value = entry->getFloat();
        return true;
    case FAttributeValue::kInteger:
        // Integers beyond 2^53 in magnitude may be rounded here, as a double has 53 bits of
        // precision.
        value = static_cast<double>(entry->getInt());
        return true;
    case FAttributeValue::kText:
    {
        double number = 0;
        const bool scanned = entry->isWideText() ? ConstString::scanFloat(entry->getString(), number, true)
                                                 : ConstString::scanFloat(entry->getString8(), number, true);
        if (!scanned) return false;
        value = number;
        return true;
    }
    default:
        return false;
    }
}

bool FAttributes::getFloat(const char8* key, float& value) const
{
    double wide = 0;
    if (!getFloat(key, wide)) return false;
    value = static_cast<float>(wide);
    return true;
}

double FAttributes::getFloatValue(const char8* key) const
{
    double value = 0.0;
    return getFloat(key, value) ? value : 0.0;
}

// Takes texts and nothing else: a number is not formatted. The string receives the text in the
// width in which it is stored.
bool FAttributes::getString(const char8* key, String& string) const
{
    FStringIDAttribute* entry = findEntry(key);
    if (!entry || entry->getKind() != FAttributeValue::kText) return false;
    if (entry->isWideText())
    {
        const char16* text = entry->getString();
        if (!text) return false;
        string.assign(text);
    }
    else
    {
        const char8* text = entry->getString8();
        if (!text) return false;
        string.assign(text);
    }
    return true;
}

// The text is lent by the entry, so the pointer must not be used after the value has been replaced
// or removed.
const char8* FAttributes::getStringPtr(const char8* key) const
{
    FStringIDAttribute* entry = findEntry(key);
    return entry ? entry->getString8() : nullptr;
}

const char16* FAttributes::getWideStringPtr(const char8* key) const
{
    FStringIDAttribute* entry = findEntry(key);
    return entry ? entry->getString() : nullptr;
}

// Looks through a wrapper to the object inside it, so the class name is tested against the real
// object. A null class name accepts any object. The result is borrowed.
CmObject* FAttributes::getXmlObject(const char8* key, const char8* className) const
{
    CmObject* object = unwrap(objectOf(findEntry(key)));
    if (!object || (className && !object->isA(className))) return nullptr;
    return object;
}

FAttributes* FAttributes::getSubAttributes(const char8* key) const
{
    FStringIDAttribute* entry = findEntry(key);
    if (!isObjectEntry(entry)) return nullptr;
    CmObject* object = entry->getObject();
    return object && object->isA("FAttributes") ? static_cast<FAttributes*>(object) : nullptr;
}

FAttributes* FAttributes::getInstanceAttributes(const char8* key) const
{
    FStringIDAttribute* entry = findEntry(key);
    if (!isObjectEntry(entry)) return nullptr;
    CmObject* object = entry->getObject();
    return object && object->isA("FXmlObject") ? static_cast<FXmlObject*>(object)->getAttributes() : nullptr;
}

bool FAttributes::restoreObject(const char8* key, CmObject* object) const
{
    FAttributes* list = getSubAttributes(key);
    return list && object && object->restoreAttributes(*list);
}

// Knows the three holders a binary value can be in: the two that setBinary makes and the memory
// stream that the wrapping pass makes. getBinaryPtr has to recognise the same three, as getBinary
// relies on size and pointer describing one block. A zero can mean an empty block as well as no
// binary value.
uint32 FAttributes::getBinarySize(const char8* key) const
{
    FStringIDAttribute* entry = findEntry(key);
    if (!isObjectEntry(entry)) return 0;
    CmObject* object = entry->getObject();
    if (!object) return 0;
    if (object->isA("FMemoryStream"))
        return static_cast<uint32>(static_cast<FMemoryStream*>(object)->getSize());
    if (object->isA("CmBuffer")) return static_cast<CmBuffer*>(object)->getSize();
    if (object->isA("FAttrBuffer")) return static_cast<FAttrBuffer*>(object)->getSize();
    return 0;
}

const void* FAttributes::getBinaryPtr(const char8* key) const
{
    FStringIDAttribute* entry = findEntry(key);
    if (!isObjectEntry(entry)) return nullptr;
    CmObject* object = entry->getObject();
    if (!object) return nullptr;
    if (object->isA("FMemoryStream")) return static_cast<FMemoryStream*>(object)->getData();
    if (object->isA("CmBuffer")) return static_cast<CmBuffer*>(object)->getData();
    if (object->isA("FAttrBuffer")) return static_cast<FAttrBuffer*>(object)->getData();
    return nullptr;
}

bool FAttributes::getBinary(const char8* key, void* destination, uint32 size) const
{
    const void* data = getBinaryPtr(key);
    // A stored block may be longer than what is asked for, and its beginning is copied: from 16
    // bytes a request for 8 succeeds, while one for 20 fails and leaves the destination as it was.
    if (!data || !destination || getBinarySize(key) < size) return false;
    std::memcpy(destination, data, size);
    return true;
}

// ---------------------------------------------------------------------------
// Plug-in operations

tresult FAttributes::setValue(const char8* key, ::Variant& value)
{
    bool stored = false;
    switch (value.getKind())
    {
    case ::Variant::kInteger:
        stored = setInt(key, value.intValue);
        break;
    case ::Variant::kFloat:
        stored = setFloat(key, value.floatValue);
        break;
    case ::Variant::kString8:
        stored = setString(key, value.string8, true);
        break;
    case ::Variant::kString16:
        stored = setWideString(key, value.string16, true);
        break;
    case ::Variant::kObject:
    {
        if (!value.object || !key) break;
        // An object with a CmObject behind it is stored directly. Any other is put inside a
        // CmDelegatingUnknown, which the list owns, and the variant's owner bit is then left as it
        // is.
        if (CmObject* object = CmObject::castFromUnknown(value.object, "CmObject"))
        {
            stored = setObject(key, object, value.isOwner() ? 1 : 0);
            // The list now holds the variant's reference.
            if (stored) value.type = static_cast<uint16>(value.type & ~::Variant::kOwner);
        }
        else
            stored = setObject(key, new CmDelegatingUnknown(value.object), 1);
        break;
    }
    default:
        break;
    }
    return stored ? kResultOk : kResultFalse;
}

// A false answer comes before any clear(), so a refused value leaves the variant as it was. Texts
// and objects are lent without the owner bit: the variant may use them as long as the entry keeps
// them, and does not free them. With objects false, object entries are refused.
bool FAttributes::fillVariant(FStringIDAttribute* entry, ::Variant& value, bool objects) const
{
    switch (entry->getKind())
    {
    case FAttributeValue::kInteger:
        value.clear();
        value.type = ::Variant::kInteger;
        value.intValue = entry->getInt();
        return true;
    case FAttributeValue::kFloat:
        value.clear();
        value.type = ::Variant::kFloat;
        value.floatValue = entry->getFloat();
        return true;
    case FAttributeValue::kText:
        if (entry->isWideText())
        {
            const char16* text = entry->getString();
            value.clear();
            value.type = ::Variant::kString16;
            value.string16 = text;
        }
        else
        {
            const char8* text = entry->getString8();
            value.clear();
            value.type = ::Variant::kString8;
            value.string8 = text;
        }
        return true;
    case FAttributeValue::kObject:
    {
        if (!objects) return false;
        CmObject* object = unwrap(entry->getObject());
        if (!object) return false;
        value.clear();
        value.type = ::Variant::kObject;
        value.object = static_cast<FUnknown*>(object);
        return true;
    }
    default:
        return false;
    }
}

tresult FAttributes::getValue(const char8* key, ::Variant& value)
{
    FStringIDAttribute* entry = findEntry(key);
    return entry && fillVariant(entry, value, true) ? kResultOk : kResultFalse;
}

tresult FAttributes::queueValue(const char8* key, ::Variant& value)
{
    bool queued = false;
    switch (value.getKind())
    {
    case ::Variant::kInteger:
        queued = addInt(key, value.intValue);
        break;
    case ::Variant::kFloat:
        queued = addFloat(key, value.floatValue);
        break;
    case ::Variant::kString16:
        queued = addString(key, value.string16, true);
        break;
    case ::Variant::kString8:
        // Queued texts are kept wide, so an 8-bit text is converted first and comes back from
        // unqueueValue as kString16.
        queued = addStringAsWide(key, value.string8);
        break;
    case ::Variant::kObject:
    {
        if (!value.object || !key) break;
        CmObject* object = CmObject::castFromUnknown(value.object, "CmObject");
        if (!object)
        {
            // Foreign objects are not queued; the query only tells whether the
            // object could store itself.
            void* storable = nullptr;
            if (value.object->queryInterface(IStorable::iid, &storable) == kResultOk && storable)
                static_cast<FUnknown*>(storable)->release();
            break;
        }
        // Read before queueing, because it decides the kind of list and whose reference is handed
        // over. The variant's bit is cleared only after success; on failure the variant keeps its
        // reference and still has to give it back.
        const bool owned = value.isOwner();
        if (object->isA("FAttributes"))
        {
            // The sub-list holds one reference: the variant's when it owned one.
            if (!owned) object->retain();
            queued = queueObject(key, static_cast<FAttributes*>(object));
            if (!queued && !owned) object->releaseRef();
        }
        else
            queued = addListObject(key, object, owned);
        if (queued && owned) value.type = static_cast<uint16>(value.type & ~::Variant::kOwner);
        break;
    }
    default:
        break;
    }
    return queued ? kResultOk : kResultFalse;
}

// The type of the list under the key decides the type of the answer. Each call moves that list's
// cursor by one item, and kResultFalse at the end stays until the queue is reset. Texts from an
// FStringList are lent, whereas a sub-list is handed out with a reference of its own.
tresult FAttributes::unqueueValue(const char8* key, ::Variant& value)
{
    FAttrList* list = getAttrList(key);
    if (!list) return kResultFalse;
    if (list->isTypeOf("FIntList"))
    {
        int64 item = 0;
        if (!static_cast<FIntList*>(list)->next(item)) return kResultFalse;
        value.clear();
        value.type = ::Variant::kInteger;
        value.intValue = item;
        return kResultOk;
    }
    if (list->isTypeOf("FFloatList"))
    {
        double item = 0;
        if (!static_cast<FFloatList*>(list)->next(item)) return kResultFalse;
        value.clear();
        value.type = ::Variant::kFloat;
        value.floatValue = item;
        return kResultOk;
    }
    if (list->isTypeOf("FStringList"))
    {
        const char16* item = static_cast<FStringList*>(list)->next();
        if (!item) return kResultFalse;
        value.clear();
        value.type = ::Variant::kString16;
        value.string16 = item;
        return kResultOk;
    }
    if (list->isTypeOf("FSubList"))
    {
        FAttributes* item = static_cast<FSubList*>(list)->next();
        if (!item) return kResultFalse;
        item->retain();
        value.clear();
        value.type = ::Variant::kObject | ::Variant::kOwner;
        // The owner bit above matches the retain, so clearing the variant gives the reference
        // back. The cast picks the IAttributes side, as in createInterface.
        value.object = static_cast<IAttributes*>(item);
        return kResultOk;
    }
    if (list->isTypeOf("FObjectList"))
    {
        CmObject* object = nextListObject(key, "CmObject");
        if (!object) return kResultFalse;
        tresult result = kResultOk;
        if (object->isA("CmString"))
        {
            auto* string = static_cast<CmString*>(object);
            // The width is noted before the buffer is taken out of the string, because it decides
            // how the detached block is labelled. The block then belongs to the variant, and the
            // string that stays in the list has given up its text.
            const bool wide = string->isWide();
            if (void* block = string->detachBuffer())
            {
                value.clear();
                value.type = static_cast<uint16>((wide ? ::Variant::kString16 : ::Variant::kString8) |
                                                 ::Variant::kOwner);
                if (wide)
                    value.string16 = static_cast<const char16*>(block);
                else
                    value.string8 = static_cast<const char8*>(block);
            }
            else
                result = kResultFalse;
        }
        else
        {
            value.clear();
            value.type = ::Variant::kObject;
            value.object = static_cast<FUnknown*>(object);
        }
        // The list keeps the object alive; the variant does not own it.
        object->releaseRef();
        return result;
    }
    return kResultFalse;
}

int32 FAttributes::getQueueCount(const char8* key)
{
    return getListCount(key);
}

tresult FAttributes::resetQueue(const char8* key)
{
    return rewindList(key) ? kResultOk : kResultFalse;
}

tresult FAttributes::resetAllQueues()
{
    rewindLists();
    return kResultOk;
}

tresult FAttributes::setBinaryData(const char8* key, const void* data, uint32 size, bool copy)
{
    return setBinary(key, data, size, copy) ? kResultOk : kResultFalse;
}

tresult FAttributes::getBinaryData(const char8* key, void* data, uint32 size)
{
    return getBinary(key, data, size) ? kResultOk : kResultFalse;
}

uint32 FAttributes::getBinaryDataSize(const char8* key)
{
    return getBinarySize(key);
}

// ---------------------------------------------------------------------------
// Queued lists

FAttrList* FAttributes::getAttrList(const char8* key) const
{
    return listOf(key, "FAttrList");
}

// On success the queue takes over the caller's reference to the list; on false the caller still
// has it, which is why queueObjectState releases the state itself.
bool FAttributes::queueObject(const char8* key, FAttributes* list)
{
    if (!key || !list) return false;
    auto* items = static_cast<FSubList*>(listOf(key, "FSubList"));
    if (!items)
    {
        items = new FSubList;
        if (!setObject(key, items, 1)) return false;
    }
    return items->add(list);
}

bool FAttributes::queueObjectState(const char8* key, CmObject* object, bool detach)
{
    if (!key || !object) return false;
    auto* state = new FAttributes;
    if (!object->storeAttributes(*state))
    {
        state->releaseRef();
        return false;
    }
    // Resolving now replaces live objects by wrappers and gives borrowed texts and bytes copies of
    // their own, so the queued state no longer leans on what the object lent it.
    if (detach) resolveObjects(state);
    if (queueObject(key, state)) return true;
    state->releaseRef();
    return false;
}

// The item comes with a reference that the caller must release, so it survives even if the queue
// is replaced meanwhile. Null means the queue is absent or read to its end.
FAttributes* FAttributes::nextObject(const char8* key)
{
    auto* items = static_cast<FSubList*>(listOf(key, "FSubList"));
    FAttributes* item = items ? items->next() : nullptr;
    if (item) item->retain();
    return item;
}

bool FAttributes::restoreNextObject(const char8* key, CmObject* object)
{
    FAttributes* item = nextObject(key);
    if (!item) return false;
    // The item has been taken from the queue by now, so a null object or a failed restore still
    // uses it up, and the next call goes on with the item after it.
    const bool restored = object && object->restoreAttributes(*item);
    item->releaseRef();
    return restored;
}

// The first object fixes for the whole list whether it owns its items. A later object with the
// other setting is refused, since one list cannot release some items and leave others; it has to
// go under another key.
bool FAttributes::addListObject(const char8* key, CmObject* object, bool owning)
{
    if (!key || !object) return false;
    auto* list = static_cast<FObjectList*>(listOf(key, "FObjectList"));
    if (!list)
    {
        list = new FObjectList(owning);
        if (!setObject(key, list, 1)) return false;
    }
    else if (list->isOwning() != owning)
        return false;
    return list->add(object);
}

CmObject* FAttributes::nextListObject(const char8* key, const char8* className)
{
    auto* list = static_cast<FObjectList*>(listOf(key, "FObjectList"));
    if (!list) return nullptr;
    // The cursor moves before the class is tested, so an object of another class is passed over
    // and null does not always mean the end of the list. A result carries a reference for the
    // caller.
    CmObject* object = unwrap(list->next());
    if (!object || (className && !object->isA(className))) return nullptr;
    object->retain();
    return object;
}

bool FAttributes::addInt(const char8* key, int64 value)
{
    if (!key) return false;
    auto* list = static_cast<FIntList*>(listOf(key, "FIntList"));
    if (!list)
    {
        list = new FIntList;
        if (!setObject(key, list, 1)) return false;
    }
    return list->add(value);
}

bool FAttributes::nextInt(const char8* key, int64& value)
{
    auto* list = static_cast<FIntList*>(listOf(key, "FIntList"));
    return list && list->next(value);
}

bool FAttributes::nextInt32(const char8* key, int32& value)
{
    int64 item = 0;
    if (!nextInt(key, item)) return false;
    value = static_cast<int32>(item);
    return true;
}

bool FAttributes::nextInt16(const char8* key, int16& value)
{
    int64 item = 0;
    if (!nextInt(key, item)) return false;
    value = static_cast<int16>(item);
    return true;
}

bool FAttributes::addFloat(const char8* key, double value)
{
    if (!key) return false;
    auto* list = static_cast<FFloatList*>(listOf(key, "FFloatList"));
    if (!list)
    {
        list = new FFloatList;
        if (!setObject(key, list, 1)) return false;
    }
    return list->add(value);
}

bool FAttributes::nextFloat(const char8* key, double& value)
{
    auto* list = static_cast<FFloatList*>(listOf(key, "FFloatList"));
    return list && list->next(value);
}

bool FAttributes::addString(const char8* key, const char16* text, bool copy)
{
    if (!key || !text) return false;
    auto* list = static_cast<FStringList*>(listOf(key, "FStringList"));
    if (!list)
    {
        list = new FStringList(copy);
        if (!setObject(key, list, 1)) return false;
    }
    else if (list->isOwning() != copy)
        return false;
    return list->add(text);
}

bool FAttributes::addStringAsWide(const char8* key, const char8* text)
{
    if (!key || !text) return false;
    auto* list = static_cast<FStringList*>(listOf(key, "FStringList"));
    if (!list)
    {
        list = new FStringList(true);
        if (!setObject(key, list, 1)) return false;
    }
    else if (!list->isOwning())
        return false;
    String wide(text);
    if (wide.toWideString(0)) list->add(wide.text16());
    return true;
}

bool FAttributes::nextString(const char8* key, String& string)
{
    auto* list = static_cast<FStringList*>(listOf(key, "FStringList"));
    const char16* text = list ? list->next() : nullptr;
    if (!text) return false;
    string.assign(text);
    return true;
}

bool FAttributes::rewindList(const char8* key)
{
    FAttrList* list = getAttrList(key);
    if (!list) return false;
    list->rewind();
    return true;
}

int32 FAttributes::getListCount(const char8* key) const
{
    FAttrList* list = getAttrList(key);
    return list ? list->count() : 0;
}

// Goes down through nested lists, so one call makes every queue reachable through plain, unwrapped
// sub-lists readable from its start.
void FAttributes::rewindLists()
{
    for (int32 i = 0; i < countEntries(); ++i)
    {
        FStringIDAttribute* entry = entryAt(i);
        if (!isObjectEntry(entry)) continue;
        CmObject* object = entry->getObject();
        if (!object) continue;
        // The order of the tests matters: an FSubList is an FAttrList too, and the general case
        // would rewind its cursor but not the queues inside its items.
        if (object->isA("FAttributes"))
            static_cast<FAttributes*>(object)->rewindLists();
        else if (object->isA("FSubList"))
        {
            auto* items = static_cast<FSubList*>(object);
            items->rewind();
            for (int32 j = 0; j < items->count(); ++j)
                items->at(j)->rewindLists();
        }
        else if (object->isA("FAttrList"))
            static_cast<FAttrList*>(object)->rewind();
    }
}

// ---------------------------------------------------------------------------
// Additional attributes

namespace
{

// Stores one entry of a generic list into the nested list: numbers as they
// are, texts and objects referred to.
template <class TEntry>
void storeAdditional(FAttributes& nested, const char8* key, TEntry* entry, bool keepWidth)
{
    // Texts are not copied and objects get no ownership, so the nested list depends on the source
    // list until the wrapping pass has run. Without keepWidth a text is asked for in its wide form
    // whatever its stored width. Kinds not named here are left out.
    switch (entry->getKind())
    {
    case FAttributeValue::kInteger:
        nested.setInt(key, entry->getInt());
        break;
    case FAttributeValue::kFloat:
        nested.setFloat(key, entry->getFloat());
        break;
    case FAttributeValue::kText:
        if (keepWidth && !entry->isWideText())
            nested.setString(key, entry->getString8(), false);
        else
            nested.setWideString(key, entry->getString(), false);
        break;
    case FAttributeValue::kObject:
        if (CmObject* object = entry->getObject()) nested.setObject(key, object, 0);
        break;
    default:
        break;
    }
}

template <class TList, class TKey>
void restoreAdditional(TList& list, TKey key, FStringIDAttribute* entry)
{
    switch (entry->getKind())
    {
    case FAttributeValue::kInteger:
        list.setInt(key, entry->getInt());
        break;
    case FAttributeValue::kFloat:
        list.setFloat(key, entry->getFloat());
        break;
    case FAttributeValue::kText:
        if (entry->isWideText())
            list.setString16(key, entry->getString(), false);
        else
            list.setString8(key, entry->getString8(), false);
        break;
    case FAttributeValue::kObject:
    {
        CmObject* object = entry->getObject();
        // A list that was loaded holds wrappers; the target list is to receive the real object. A
        // wrapper without one is skipped.
        if (object && object->isA("FXmlObject")) object = static_cast<FXmlObject*>(object)->getObject();
        if (object) list.setObject(key, object, 2);
        break;
    }
    default:
        break;
    }
}

// Shared by the identifier and the name form, which differ in keyOf: it turns an entry into its
// key, using the five-byte buffer when the key has to be built. Entries with kEntryFlag1 and raw
// pointers are not stored, as a pointer means nothing once the state has left the process.
template <class TEntry, class TArray, class TKeyOf>
bool storeAdditionalList(FAttributes& target, TArray* source, const char8* key, bool keepWidth, TKeyOf keyOf)
{
    if (!source) return true;
    FAttributes* nested = nullptr;
    for (int32 i = 0; i < source->count(); ++i)
    {
        auto* entry = static_cast<TEntry*>(source->at(i));
        if ((entry->getFlags() & FAttributeValue::kEntryFlag1) ||
            entry->getKind() == FAttributeValue::kPointer)
            continue;
        // Made at the first entry that qualifies, so an empty source, or one with nothing but
        // skipped entries, leaves no key in the target.
        if (!nested) nested = new FAttributes;
        char8 buffer[5];
        storeAdditional(*nested, keyOf(entry, buffer), entry, keepWidth);
    }
    if (nested) target.setObject(key ? key : FAttributes::kAdditionalAttributes, nested, 1);
    return true;
}

} // namespace

template <class TArray>
bool FAttributes::storeAdditionalAttributes(const IDList<TArray>& list, const char8* key)
{
    return storeAdditionalList<FIntIDAttribute>(*this, list.getArray(), key, false,
                                                [](FIntIDAttribute* entry, char8(&buffer)[5]) -> const char8*
                                                {
                                                    identifierToKey(entry->getId(), buffer);
                                                    return buffer;
                                                });
}

template <class TArray>
bool FAttributes::storeAdditionalNamedAttributes(const NamedList<TArray>& list, const char8* key)
{
    return storeAdditionalList<FStringIDAttribute>(*this, list.getArray(), key, true,
                                                   [](FStringIDAttribute* entry, char8(&)[5]) -> const char8*
                                                   { return entry->getKey().text8(); });
}

template <class TArray>
bool FAttributes::restoreAdditionalAttributes(IDList<TArray>& list, const char8* key, bool onlyMissing)
{
    FAttributes* nested = getSubAttributes(key ? key : kAdditionalAttributes);
    if (!nested) return false;
    for (int32 i = 0; i < nested->countEntries(); ++i)
    {
        FStringIDAttribute* entry = nested->entryAt(i);
        const uint32 identifier = keyToIdentifier(entry->getKey().text8());
        // With onlyMissing a value the list already has wins over the stored one. The array is
        // checked first because a list that has never been filled has none to search.
        if (onlyMissing && list.getArray() && list.find(identifier)) continue;
        restoreAdditional(list, identifier, entry);
    }
    return true;
}

template <class TArray>
bool FAttributes::restoreAdditionalNamedAttributes(NamedList<TArray>& list, const char8* key,
                                                   bool onlyMissing)
{
    FAttributes* nested = getSubAttributes(key ? key : kAdditionalAttributes);
    if (!nested) return false;
    for (int32 i = 0; i < nested->countEntries(); ++i)
    {
        FStringIDAttribute* entry = nested->entryAt(i);
        const char8* name = entry->getKey().text8();
        if (onlyMissing && list.getArray() && list.find(name)) continue;
        restoreAdditional(list, name, entry);
    }
    return true;
}

// The templates are defined in this source file, so other units can link only to the combinations
// instantiated here. A list over another array type needs its own four lines.
template bool FAttributes::storeAdditionalAttributes<CmOrderedArray>(const IDList<CmOrderedArray>&,
                                                                     const char8*);
template bool FAttributes::storeAdditionalAttributes<CmArray>(const IDList<CmArray>&, const char8*);
template bool FAttributes::storeAdditionalNamedAttributes<CmOrderedArray>(const NamedList<CmOrderedArray>&,
                                                                          const char8*);
template bool FAttributes::storeAdditionalNamedAttributes<CmArray>(const NamedList<CmArray>&, const char8*);
template bool FAttributes::restoreAdditionalAttributes<CmOrderedArray>(IDList<CmOrderedArray>&, const char8*,
                                                                       bool);
template bool FAttributes::restoreAdditionalAttributes<CmArray>(IDList<CmArray>&, const char8*, bool);
template bool FAttributes::restoreAdditionalNamedAttributes<CmOrderedArray>(NamedList<CmOrderedArray>&,
                                                                            const char8*, bool);
template bool FAttributes::restoreAdditionalNamedAttributes<CmArray>(NamedList<CmArray>&, const char8*, bool);

// ---------------------------------------------------------------------------
// Paths

bool FAttributes::searchPath(const char8* path, FAttributes** found, FStringIDAttribute** foundEntry)
{
    const char8* bar = std::strchr(path, '|');
    const std::string head = bar ? std::string(path, bar) : std::string(path);
    const std::string rest = bar ? std::string(bar + 1) : std::string(path);
    std::string current = path;

    for (int32 i = 0; i < countEntries(); ++i)
    {
        FStringIDAttribute* entry = entryAt(i);
        const bool keyIsCurrent = entry->getKey() == current.c_str();
        // Plain values end a path and can match only when an entry is asked for; object entries
        // match only when a list is asked for. That is why getValueByPath does not yield objects.
        if (entry->getKind() != FAttributeValue::kObject)
        {
            if (foundEntry && keyIsCurrent)
            {
                *foundEntry = entry;
                return true;
            }
            continue;
        }
        CmObject* object = entry->getObject();
        FAttributes* candidate = nullptr;
        if (object && object->isA("FAttributes"))
            candidate = static_cast<FAttributes*>(object);
        else if (object && object->isA("FXmlObject"))
            candidate = static_cast<FXmlObject*>(object)->getAttributes();

        if (found && keyIsCurrent && candidate)
        {
            *found = candidate;
            return true;
        }
        if (entry->getKey() == head.c_str()) current = rest;

        if (candidate)
        {
            if (candidate->searchPath(current.c_str(), found, foundEntry)) return true;
        }
        else if (object && object->isA("FSubList"))
        {
            auto* items = static_cast<FSubList*>(object);
            // A search leaves the cursor of each queue it passes at the start, so a queue that was
            // half read begins again afterwards.
            items->rewind();
            for (int32 j = 0; j < items->count(); ++j)
                if (items->at(j)->searchPath(current.c_str(), found, foundEntry))
                {
                    items->rewind();
                    return true;
                }
            items->rewind();
        }
    }
    return false;
}

FAttributes* FAttributes::findSubAttributes(const char8* path)
{
    FAttributes* found = nullptr;
    if (!path || !searchPath(path, &found, nullptr)) return nullptr;
    return found;
}

bool FAttributes::getValueByPath(const char8* path, ::Variant& value)
{
    FStringIDAttribute* entry = nullptr;
    if (!path || !searchPath(path, nullptr, &entry)) return false;
    fillVariant(entry, value, false);
    return true;
}

// ---------------------------------------------------------------------------
// The wrapping pass

bool FAttributes::resolveObjects(FAttributes* list)
{
    if (!list) return false;
    CmHashTable table(50);
    table.setHashFunction(archiveObjectHash);
    // Holds the instances and the wrapped live objects until the pass is over.
    table.ownership = 2;
    return resolveEntries(list, table);
}

// Brings one queue into its lasting form. Number lists hold their values themselves and need
// nothing; an empty list is left alone whatever its type.
bool FAttributes::resolveList(FStringIDAttribute* entry, FAttrList* list, CmHashTable& table)
{
    if (list->count() == 0) return true;
    list->rewind();
    if (list->isTypeOf("FObjectList"))
    {
        auto* old = static_cast<FObjectList*>(list);
        // A new owning list is built instead of changing the old one, which may not own its items
        // and so could not hold the wrappers. If a wrapper cannot be made, the new list is
        // released with what it has gathered, and the entry keeps the old list.
        auto* fresh = new FObjectList(true);
        for (int32 i = 0; i < old->count(); ++i)
        {
            CmObject* item = old->at(i);
            if (item->isA("FXmlObject"))
            {
                // The new list gives back one reference for each item, so an item that moves over
                // from the old list needs one of its own. Fresh wrappers bring theirs along.
                item->retain();
                fresh->add(item);
                continue;
            }
            FXmlObject* wrapper = wrapObject(item, table);
            if (!wrapper)
            {
                fresh->releaseRef();
                return false;
            }
            fresh->add(wrapper);
        }
        // Done before the entry is changed, as replacing its value may destroy the old list.
        old->rewind();
        setEntryObject(entry, fresh, FAttributeValue::kOwned);
    }
    else if (list->isTypeOf("FSubList"))
    {
        auto* items = static_cast<FSubList*>(list);
        for (int32 i = 0; i < items->count(); ++i)
        {
            FAttributes* item = items->at(i);
            item->retain();
            resolveEntries(item, table);
            item->releaseRef();
        }
        items->rewind();
    }
    else if (list->isTypeOf("FStringList"))
        static_cast<FStringList*>(list)->makeOwned();
    return true;
}

// Gives every entry a value that no longer depends on others: texts become owned, referred bytes
// move into a stream, lists and queues are gone through in turn, and remaining objects are
// wrapped. Entries that hold an FXmlObject are left as they are, so a list resolved earlier, such
// as a detached queued state, can go through again.
bool FAttributes::resolveEntries(FAttributes* list, CmHashTable& table)
{
    if (!list) return false;
    for (int32 i = 0; i < list->countEntries(); ++i)
    {
        FStringIDAttribute* entry = list->entryAt(i);
        const uint16 kind = entry->getFlags() & kKindMask;
        if (kind == FAttributeValue::kText)
        {
            entry->makeOwned();
            continue;
        }
        if (kind != FAttributeValue::kObject) continue;
        CmObject* object = entry->getObject();
        if (!object) continue;

        if (object->isA("FAttrList"))
        {
            if (!resolveList(entry, static_cast<FAttrList*>(object), table)) return false;
        }
        else if (object->isTypeOf("CmBuffer") || object->isTypeOf("FMemoryStream"))
            setEntryObject(entry, object, FAttributeValue::kShared);
        else if (object->isTypeOf("FAttrBuffer"))
        {
            auto* buffer = static_cast<FAttrBuffer*>(object);
            auto* stream = new FMemoryStream;
            if (buffer->getSize() > 0) stream->writeRaw(buffer->getData(), buffer->getSize());
            // Writing leaves the position at the end of the data; whoever reads the stream next
            // has to start at its beginning.
            stream->rewind();
            setEntryObject(entry, stream, FAttributeValue::kOwned);
        }
        else if (object->isA("FAttributes"))
        {
            if (!resolveEntries(static_cast<FAttributes*>(object), table)) return false;
        }
        else if (!object->isA("FXmlObject"))
        {
            FXmlObject* wrapper = wrapObject(object, table);
            if (!wrapper) return false;
            setEntryObject(entry, wrapper, FAttributeValue::kOwned);
        }
    }
    return true;
}

// Answers an instance with the full state at the first meeting and a reference with the same
// identifier later. If A holds B and B holds A, wrapping A registers A, then wraps B, whose entry
// for A becomes a reference. The result carries a reference for the caller; null means the object
// is null or its state could not be stored or resolved.
FXmlObject* FAttributes::wrapObject(CmObject* object, CmHashTable& table)
{
    if (!object) return nullptr;
    const uint64 identifier = FXmlObject::identifierOf(object);
    FXmlReference probe(identifier);
    CmObject* found = table.find(&probe);
    // The class test is needed because the table holds the live objects as well as the instances,
    // and only an instance proves that the state is being written elsewhere.
    if (found && found->isA("FXmlInstance")) return new FXmlReference(identifier);

    // The instance is registered before the state is wrapped, so that a state
    // holding the object itself, at any depth, refers back to it instead of
    // wrapping it again without end. The object joins the table beside it: a
    // table that holds references keeps it, and its address, until the pass
    // is over.
    auto* instance = new FXmlInstance(identifier, nullptr, archiveNameOf(object));
    table.add(instance);
    table.add(object);

    auto* state = new FAttributes;
    if (!object->storeAttributes(*state) || !resolveEntries(state, table))
    {
        state->releaseRef();
        // Taken out again so that a later meeting with the object does not produce a reference to
        // an instance that was never stored. remove drops the instance from the table and
        // releaseRef gives back the creator's reference.
        table.remove(instance);
        instance->releaseRef();
        return nullptr;
    }
    instance->setAttributes(state);
    return instance;
}

// ---------------------------------------------------------------------------
// The binary form

namespace
{

// Set once by the storage layer's static initialiser; constant-initialised, so
// it is null, not garbage, for initialisers that run before it.
constinit FAttributes::BinaryFormat gBinaryFormat;

} // namespace

QUIVRA_SEAM(fAttributesSetBinaryFormatSeam, "FAttributes::setBinaryFormat", "frame_storage");

// Replaces both functions together, so saving and loading stay a matching pair. The seam counts as
// installed only when both are given.
void FAttributes::setBinaryFormat(const BinaryFormat& format)
{
    fAttributesSetBinaryFormatSeam.setInstalled(format.save && format.load);
    gBinaryFormat = format;
}

FAttributes::BinaryFormat FAttributes::getBinaryFormat()
{
    return gBinaryFormat;
}

// Answers false when no save function has been set, just as for a failed save; the archive is not
// touched in that case. loadFromStream follows the same rule.
bool FAttributes::saveToStream(FArchive& archive)
{
    return gBinaryFormat.save && gBinaryFormat.save(*this, archive);
}

bool FAttributes::loadFromStream(FArchive& archive)
{
    return gBinaryFormat.load && gBinaryFormat.load(*this, archive);
}
