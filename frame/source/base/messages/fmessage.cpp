#include "base/messages/fmessage.h"

#include "base/archive/farchive.h"
#include "base/containers/cmorderedarray.h"
#include "base/streams/fstream.h"
#include "base/values/fattributelist.h"

#include <cstring>

using namespace Veltraxon;

CM_IMPLEMENT_CLASS(FMessage, CmObject, 0);

QUIVRA_DEFINE_IID(Veltraxon::IMessage, "9B3554AA04E944499034D05B61F454F0");
QUIVRA_DEFINE_IID(Veltraxon::IMessage2, "BA8586DEFC4A47379BAD0542C8E6B953");

namespace
{

// Archive codes after which one failed entry is skipped and reading goes on.
constexpr int32 kObjectNotWritten = -98;
constexpr int32 kObjectNotRead = -97;

// Transient values and raw pointers stay out of the binary form.
bool isPersistent(const FAttributeValue& value)
{
    return !(value.getFlags() & FAttributeValue::kEntryFlag1) && value.getKind() != FAttributeValue::kPointer;
}

int32 entryArgumentOf(const FAttributeValue& value)
{
    const uint16 flags = value.getFlags();
    return ((flags & FAttributeValue::kEntryFlag1) ? 1 : 0) |
           ((flags & FAttributeValue::kEntryFlag2) ? 2 : 0);
}

} // namespace

FMessage::FMessage() = default;

FMessage::FMessage(const char8* name) : name(name ? name : "") {}

FMessage::FMessage(const FMessage& other) : CmObject(other), IMessage2(), name(other.name)
{
    CmOrderedArray* source = other.attributes ? other.attributes->getArray() : nullptr;
    if (!source) return;
    for (int32 i = 0; i < source->count(); ++i)
    {
        auto* copy = static_cast<FStringIDAttribute*>(source->at(i)->clone());
        if (!attributes) attributes = new AttributeList;
        if (!attributes->list().add(copy)) copy->releaseRef();
    }
}

FMessage::~FMessage()
{
    delete attributes;
}

tresult FMessage::queryInterface(const TUID queried, void** obj)
{
    if (iidEqual(queried, IMessage2::iid) || iidEqual(queried, IMessage::iid))
    {
        addRef();
        *obj = static_cast<IMessage2*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

// ---------------------------------------------------------------------------
// Entries

// A walk over the few entries, comparing the texts in place: the list's own
// search builds a probe entry, and messages are read on threads that must
// not allocate (the MIDI player's slice protocol).
FStringIDAttribute* FMessage::findEntry(const char8* key) const
{
    if (!key || !attributes || !attributes->getArray()) return nullptr;
    const CmOrderedArray& entries = *attributes->getArray();
    for (int32 i = 0, n = entries.count(); i < n; ++i)
    {
        auto* entry = static_cast<FStringIDAttribute*>(entries.at(i));
        const char8* text = entry ? entry->getKey().text8() : nullptr;
        if (text && std::strcmp(text, key) == 0) return entry;
    }
    return nullptr;
}

FStringIDAttribute* FMessage::entryFor(const char8* key)
{
    if (!key) return nullptr;
    if (FStringIDAttribute* entry = findEntry(key)) return entry;
    auto* entry = new FStringIDAttribute(key);
    if (!attributes) attributes = new AttributeList;
    if (attributes->list().add(entry)) return entry;
    entry->releaseRef();
    return nullptr;
}

void FMessage::addEntry(FStringIDAttribute* entry)
{
    if (!attributes) attributes = new AttributeList;
    const int32 index = attributes->indexOfKey(entry->getKey().text8());
    if (index >= 0) attributes->list().removeAt(index);
    if (!attributes->list().add(entry)) entry->releaseRef();
}

bool FMessage::hasAttribute(const char8* key) const
{
    return findEntry(key) != nullptr;
}

bool FMessage::removeAttribute(const char8* key)
{
    if (!key || !attributes) return false;
    const int32 index = attributes->indexOfKey(key);
    return index >= 0 && attributes->list().removeAt(index);
}

// ---------------------------------------------------------------------------
// Values

tresult FMessage::setString8(const char8* key, const char8* text)
{
    FStringIDAttribute* entry = entryFor(key);
    if (!entry) return kResultFalse;
    entry->setString8(text, false);
    return kResultOk;
}

const char8* FMessage::getString8(const char8* key)
{
    FStringIDAttribute* entry = findEntry(key);
    return entry ? entry->getString8() : nullptr;
}

tresult FMessage::setString16(const char8* key, const char16* text)
{
    FStringIDAttribute* entry = entryFor(key);
    if (!entry) return kResultFalse;
    entry->setString16(text, false);
    return kResultOk;
}

const char16* FMessage::getString16(const char8* key)
{
    FStringIDAttribute* entry = findEntry(key);
    return entry ? entry->getString() : nullptr;
}

tresult FMessage::setUnknown(const char8* key, FUnknown* unknown)
{
    FStringIDAttribute* entry = entryFor(key);
    if (!entry) return kResultFalse;
    entry->setUnknown(unknown, FAttributeValue::kShared);
    return kResultOk;
}

FUnknown* FMessage::getUnknown(const char8* key)
{
    FStringIDAttribute* entry = findEntry(key);
    if (!entry) return nullptr;
    if (entry->getKind() == FAttributeValue::kInterface) return entry->getUnknown();
    if (entry->getKind() == FAttributeValue::kObject) return entry->getObject();
    return nullptr;
}

bool FMessage::isMessage(const char8* other)
{
    return other && std::strcmp(getName(), other) == 0;
}

const char8* FMessage::getName()
{
    const char8* text = name.text8();
    return text ? text : "";
}

tresult FMessage::setName(const char8* newName)
{
    name.assign(newName ? newName : "");
    return kResultOk;
}

tresult FMessage::setInt(const char8* key, int64 value)
{
    FStringIDAttribute* entry = entryFor(key);
    if (!entry) return kResultFalse;
    entry->setInt(value);
    return kResultOk;
}

tresult FMessage::getInt(const char8* key, int64& value)
{
    FStringIDAttribute* entry = findEntry(key);
    value = entry ? entry->getInt() : 0;
    return entry ? kResultOk : kResultFalse;
}

tresult FMessage::setFloat(const char8* key, double value)
{
    FStringIDAttribute* entry = entryFor(key);
    if (!entry) return kResultFalse;
    entry->setFloat(value);
    return kResultOk;
}

tresult FMessage::getFloat(const char8* key, double& value)
{
    FStringIDAttribute* entry = findEntry(key);
    value = entry ? entry->getFloat() : 0.0;
    return entry ? kResultOk : kResultFalse;
}

int64 FMessage::getInt(const char8* key)
{
    int64 value = 0;
    getInt(key, value);
    return value;
}

double FMessage::getFloat(const char8* key)
{
    double value = 0.0;
    getFloat(key, value);
    return value;
}

bool FMessage::setObject(const char8* key, CmObject* object, int32 mode)
{
    if (!key) return false;
    if (!attributes) attributes = new AttributeList;
    return attributes->setObject(key, object, mode);
}

CmObject* FMessage::getObject(const char8* key) const
{
    return (key && attributes) ? attributes->getObject(key) : nullptr;
}

void* FMessage::getPointer(const char8* key) const
{
    FStringIDAttribute* entry = findEntry(key);
    return entry ? entry->getPointer() : nullptr;
}

bool FMessage::setValue(const char8* key, const FAttributeValue& value)
{
    if (!key) return false;
    // The value's own copy follows the copying rules (owned objects cloned,
    // interfaces duplicated, borrowed text still borrowed); its content then
    // moves into a keyed entry with the same bits.
    auto* copy = static_cast<FAttributeValue*>(value.clone());
    if (!copy) return false;
    auto* entry = new FStringIDAttribute(key, entryArgumentOf(*copy));
    const uint16 ownership = copy->getFlags() & FAttributeValue::kOwnershipMask;
    switch (copy->getKind())
    {
    case FAttributeValue::kInteger:
        entry->setInt(copy->getInt());
        break;
    case FAttributeValue::kFloat:
        entry->setFloat(copy->getFloat());
        break;
    case FAttributeValue::kPointer:
        entry->setPointer(copy->getPointer());
        break;
    case FAttributeValue::kText:
        // Text in a message is always the message's own.
        if (copy->isWideText())
            entry->setString16(copy->getString(), false);
        else
            entry->setString8(copy->getString8(), false);
        break;
    case FAttributeValue::kObject:
    {
        // An owned object: the entry takes over a reference of its own, the
        // copy's goes with the copy. A shared one is retained by the entry.
        CmObject* object = copy->getObject();
        if (ownership == FAttributeValue::kOwned && object) object->retain();
        entry->setObject(object, ownership);
        break;
    }
    case FAttributeValue::kInterface:
    {
        FUnknown* unknown = copy->getUnknown();
        if (ownership == FAttributeValue::kOwned && unknown) unknown->addRef();
        entry->setUnknown(unknown, ownership);
        break;
    }
    default:
        break;
    }
    copy->releaseRef();
    addEntry(entry);
    return true;
}

// ---------------------------------------------------------------------------
// Binary form

bool FMessage::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !name.writeBinary(archive)) return false;
    CmOrderedArray* array = attributes ? attributes->getArray() : nullptr;
    const int32 total = array ? array->count() : 0;
    int32 count = 0;
    for (int32 i = 0; i < total; ++i)
        if (isPersistent(*static_cast<FAttributeValue*>(array->at(i)))) ++count;
    if (!stream->writeInt32(count)) return false;
    for (int32 i = 0; i < total; ++i)
    {
        auto* entry = static_cast<FStringIDAttribute*>(array->at(i));
        if (isPersistent(*entry) && !entry->writeBinary(archive)) return false;
    }
    return true;
}

bool FMessage::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !name.readBinary(archive)) return false;
    int32 count = 0;
    if (!stream->readInt32(count)) return false;
    if (count < 1) return true;
    if (attributes) attributes->list().removeAll();
    // The count is data: reading ends at the first entry that cannot be read
    // and so at the end of the data. Only an entry whose object the archive
    // passed over (its class unknown, its data refused, or a reference back
    // to this message, which would then hold itself) is skipped, and only
    // when it moved the stream on, so a damaged count cannot spin here.
    const FArchive::ClosedTo closed(archive, this);
    for (int32 i = 0; i < count; ++i)
    {
        const int64 before = stream->tell();
        auto* entry = new FStringIDAttribute;
        if (entry->readBinary(archive))
        {
            addEntry(entry);
            continue;
        }
        entry->releaseRef();
        const bool refused = archive.takeRefusedReference();
        const int32 error = archive.getError();
        if ((!refused && error != kObjectNotWritten && error != kObjectNotRead) || stream->tell() <= before)
            return false;
        archive.clearError();
    }
    return true;
}
