/*
 * Turns an attribute list, with the objects stored in it, into bytes on a stream and back. Writing
 * goes from writeList through writeEntry to writeObjectValue, which comes back to writeList for
 * nested lists and for the stored state of objects; the `written` set passed along decides between
 * a full record and a bare identifier. Reading mirrors this path and collects record wrappers in
 * `instances` and reference wrappers in `pending`. readListResolved joins the two after the last
 * entry, because a reference can be read before its target has joined the table. The two functions
 * at the end give each list a fresh archive and are installed as the binary format of FAttributes.
 */
#include "storage/archive/fbinarchive.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/archive/fattrlist.h"
#include "base/archive/fxmlobject.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmhashtable.h"
#include "base/memory/buffer.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "base/streams/fstream.h"
#include "base/strings/fstring.h"

#include <cstring>
#include <limits>
#include <vector>

using Veltraxon::String;

namespace
{

// The Windows code page number of UTF-8, passed to the String and FString conversions.
constexpr uint32 kUtf8 = 65001;
constexpr uint32 kSystemCodePage = 0;
// writeValueText puts these three bytes after the text, not in front of it.
constexpr uint8 kByteOrderMark[3] = {0xEF, 0xBB, 0xBF};

// The smallest records, which bound the counts a reader accepts: an entry is
// at least a key count and a type, a list record at least its count.
constexpr int64 kMinEntrySize = 6;
constexpr int64 kMinListSize = 4;

// Counts one nesting level for as long as it lives, so that every return path of writeList and
// readList gives the level back. It cannot be copied, since a second destructor would take off the
// same level twice.
class DepthGuard
{
public:
    // Inside the body `depth` names the parameter, but parameter and member refer to the same
    // counter, so the destructor undoes exactly this increment.
    explicit DepthGuard(int32& depth) : depth(depth) { ++depth; }
    ~DepthGuard() { --depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int32& depth;
};

// A reference with a target stands for its target.
CmObject* standIn(CmObject* object)
{
    // Null comes back as null, and a reference without a target comes back as itself;
    // writeObjectItem relies on both.
    if (object && object->isTypeOf("FXmlReference"))
        if (FXmlInstance* target = static_cast<FXmlReference*>(object)->getTarget()) return target;
    return object;
}

// The object must not be null. A wrapper carries the identifier it was read or made with, while a
// live object gets one from the static function.
uint64 identifierOf(CmObject* object)
{
    if (object->isA("FXmlObject")) return static_cast<FXmlObject*>(object)->getIdentifier();
    return FXmlObject::identifierOf(object);
}

// The persistent name of the object's own class record, or its class name
// when its class has no record of its own.
const char8* archiveName(CmObject* object)
{
    // The class record is used only when its name equals className(). Where the two differ, the
    // record does not describe this very class, and its persistent name would be the wrong one to
    // store.
    const FClass* record = object->classInfo();
    if (record && std::strcmp(record->getName(), object->className()) == 0)
        return record->getPersistentName();
    return object->className();
}

// Wrappers match by identifier, live objects by identity only: a class whose
// isEqual compares content must not pass for an object written before.
bool isWritten(CmHashTable& written, CmObject* object)
{
    if (object->isA("FXmlObject")) return written.find(object) != nullptr;
    return written.containsIdentical(object);
}

// The text up to its first zero byte, at most `size` bytes, converted to a
// 16-bit block of its own; null when it is empty or does not convert.
char16* widen(const char8* bytes, int32 size, uint32 codePage)
{
    // The copy gets a zero byte of its own, so that the conversion stops even when the stored
    // bytes hold no terminator. The bytes a, b, 0 and the bytes a, b give the same text.
    std::vector<char8> text(bytes, bytes + size);
    text.push_back(0);
    if (text[0] == 0) return nullptr;
    // The first call, without a target, asks for the size; the second fills the block. The block
    // comes from new[] and belongs to the caller, which hands it to FStringList::adopt.
    const int32 units = String::multiByteToWideString(nullptr, text.data(), 0, codePage);
    if (units <= 0) return nullptr;
    auto* block = new char16[static_cast<std::size_t>(units) + 1];
    if (String::multiByteToWideString(block, text.data(), units + 1, codePage) <= 0)
    {
        delete[] block;
        return nullptr;
    }
    return block;
}

} // namespace

FBinArchive::FBinArchive(FStream* stream, bool writing, FArchive* objectArchive)
    : stream(stream), writing(writing), objectArchive(objectArchive)
{
}

FBinArchive::~FBinArchive() = default;

// Used for the written set and for the instance table alike, since both look objects up through
// the same hash. Call it on a new table before anything is added.
void FBinArchive::setUpArchiveTable(CmHashTable& table)
{
    table.setHashFunction(archiveObjectHash);
    table.ownership = 2;
}

// ---------------------------------------------------------------------------
// Writing

bool FBinArchive::writeBytes(const void* data, int64 size)
{
    // A size of 0 succeeds without touching data or stream, so an empty block may come with a null
    // pointer. A short write counts as a failure.
    return size == 0 || (data && stream->writeRaw(data, size) == size);
}

// A null key is written like an empty one. The limit is strict here, while writeValueText accepts
// a length equal to the maximum.
bool FBinArchive::writeKeyText(const char8* text)
{
    const int32 length = text ? static_cast<int32>(std::strlen(text)) : 0;
    // Longer records are refused by every reader.
    if (length >= FString::kMaxRecordSize) return false;
    return FString::writeToStreamer(*stream, text, length, true);
}

// The stored size includes the closing zero byte: "ab" gives the size 3, then a, b, 0. An empty
// text gives the size 1 and one zero byte, and null gives the size 0 with nothing after it.
bool FBinArchive::writeCText(const char8* text, int32 length)
{
    if (!text) return stream->writeInt32(0);
    static const char8 zero = 0;
    return stream->writeInt32(length + 1) && writeBytes(text, length) && writeBytes(&zero, 1);
}

// An 8-bit text goes out as it is, a 16-bit one as UTF-8 followed by the byte order mark. An empty
// text still writes its size, because the key and the type are already in the stream and the
// reader expects a text record after them.
bool FBinArchive::writeValueText(FStringIDAttribute& entry)
{
    if (!entry.isWideText())
    {
        const char8* text = entry.getString8();
        const int32 length = text ? static_cast<int32>(std::strlen(text)) : 0;
        if (length > FString::kMaxRecordSize) return false;
        return FString::writeToStreamer(*stream, text, length, false);
    }

    const char16* text = entry.getString();
    if (!text || !*text) return stream->writeInt32(0);
    // The call without a target returns the size needed including the terminator, and workBuffer
    // is grown to one byte more. The buffer is shared by the text writers, so its content holds
    // only until the next text is converted.
    const int32 bound = String::wideStringToMultiByte(nullptr, text, 0, kUtf8);
    if (bound <= 0 || bound > FString::kMaxRecordSize || !workBuffer.grow(static_cast<uint32>(bound) + 1))
        return false;
    auto* utf8 = static_cast<char8*>(workBuffer.getData());
    const int32 written = String::wideStringToMultiByte(utf8, text, bound + 1, kUtf8);
    if (written <= 0) return false;
    const int32 length = written - 1; // without the terminator
    // The mark counts towards the record size. A 16-bit "abc" has length 3, so the size field says
    // 6, followed by a, b, c, EF, BB, BF.
    if (length + 3 > FString::kMaxRecordSize) return false;
    return stream->writeInt32(length + 3) && writeBytes(utf8, length) && writeBytes(kByteOrderMark, 3);
}

// The count goes out before the entries, so an entry that fails leaves a list shorter than its
// count, and the false return must reach the outermost caller. The depth counter is shared by
// everything nested below: with kMaxDepth at 256, 256 lists may be open at once and the next one
// is refused.
bool FBinArchive::writeList(FAttributes& list, CmHashTable& written)
{
    if (!stream || !writing || depth >= kMaxDepth) return false;
    DepthGuard guard(depth);
    const int32 count = list.countEntries();
    if (!stream->writeInt32(count)) return false;
    for (int32 i = 0; i < count; ++i)
    {
        FStringIDAttribute* entry = list.entryAt(i);
        if (!entry || !writeEntry(*entry, written)) return false;
    }
    return true;
}

bool FBinArchive::writeEntry(FStringIDAttribute& entry, CmHashTable& written)
{
    // Key, type and payload must stay in this order, which readList follows. An entry whose type
    // has no payload ends after the type word, and reading it sets nothing in the list.
    if (!writeKeyText(entry.getKey().text8())) return false;
    uint16 type = entry.getKind();
    CmObject* object = type == FAttributeValue::kObject ? entry.getObject() : nullptr;
    // A null object has no payload; written as an object its type would make a
    // reader take the next entry for an object kind.
    if (type == FAttributeValue::kObject && !object) type = 0;
    if (!stream->writeInt16(static_cast<int16>(type))) return false;
    switch (type)
    {
    case FAttributeValue::kInteger:
        return stream->writeInt64(entry.getInt());
    case FAttributeValue::kFloat:
        return stream->writeDouble(entry.getFloat());
    case FAttributeValue::kText:
        return writeValueText(entry);
    case FAttributeValue::kObject:
        return writeObjectValue(object, written);
    default:
        return true; // interfaces, raw pointers and empty values: the type alone
    }
}

// Attribute lists, queued lists and byte blocks are written by value, without a look at the
// written set: one that is stored under two keys is written twice. Only what reaches
// writeObjectItem keeps its identity. A list that contains itself therefore ends at the depth
// limit with false.
bool FBinArchive::writeObjectValue(CmObject* object, CmHashTable& written)
{
    if (object->isTypeOf("FAttributes"))
        return stream->writeInt16(kAttributes) && writeList(*static_cast<FAttributes*>(object), written);

    if (object->isTypeOf("FObjectList") || object->isTypeOf("FSubList") || object->isTypeOf("FIntList") ||
        object->isTypeOf("FFloatList") || object->isTypeOf("FStringList"))
        return writeQueuedList(object, written);

    const void* data = nullptr;
    // -1 means that the object is none of the three block types. An empty block has size 0 and is
    // still written as bytes, with a size field of 0.
    int64 size = -1;
    if (object->isTypeOf("CmBuffer"))
    {
        data = static_cast<CmBuffer*>(object)->getData();
        size = static_cast<CmBuffer*>(object)->getSize();
    }
    else if (object->isTypeOf("FAttrBuffer"))
    {
        data = static_cast<FAttrBuffer*>(object)->getData();
        size = static_cast<FAttrBuffer*>(object)->getSize();
    }
    else if (object->isTypeOf("FMemoryStream"))
    {
        data = static_cast<FMemoryStream*>(object)->getData();
        size = static_cast<FMemoryStream*>(object)->getSize();
    }
    if (size >= 0)
    {
        // The size field is 32 bits; a larger block cannot be written whole.
        if (size > std::numeric_limits<int32>::max() || (size > 0 && !data)) return false;
        // The type of the block is not stored: a CmBuffer, an FAttrBuffer and an FMemoryStream all
        // come back from readBytes as an FMemoryStream.
        return stream->writeInt16(kBytes) && stream->writeInt32(static_cast<int32>(size)) &&
               writeBytes(data, size);
    }

    return writeObjectItem(object, kObjectRecord, kObjectReference, written);
}

// Writes either a tag with a full record or a tag with an identifier of 8 bytes. The caller passes
// the tags, as an object directly under a key and an item of an object list have their own
// constants.
bool FBinArchive::writeObjectItem(CmObject* object, int16 recordTag, int16 referenceTag, CmHashTable& written)
{
    // Replaced first, so that the lookup below and the record both concern the target. What is
    // still a reference after this has no target and can only be written by its identifier. A null
    // object fails the write, and with it the list that holds it.
    object = standIn(object);
    if (!object) return false;
    if (object->isTypeOf("FXmlReference") || isWritten(written, object))
        return stream->writeInt16(referenceTag) && stream->writeInt64u(identifierOf(object));
    return stream->writeInt16(recordTag) && writeObjectRecord(object, written);
}

bool FBinArchive::writeQueuedList(CmObject* object, CmHashTable& written)
{
    // The branches below report failure through `ok` and do not return, so that the position is
    // set back to 0 at the end in every case.
    auto* list = static_cast<FAttrList*>(object);
    list->setPosition(0);
    const int32 count = list->count();
    bool ok = true;
    if (object->isTypeOf("FObjectList"))
    {
        auto* objects = static_cast<FObjectList*>(list);
        ok = stream->writeInt16(kObjectList) && stream->writeInt32(count);
        for (int32 i = 0; ok && i < count; ++i)
            ok = writeObjectItem(objects->at(i), kItemRecord, kItemReference, written);
    }
    else if (object->isTypeOf("FSubList"))
    {
        auto* lists = static_cast<FSubList*>(list);
        ok = stream->writeInt16(kSubList) && stream->writeInt32(count);
        for (int32 i = 0; ok && i < count; ++i)
        {
            FAttributes* item = lists->at(i);
            ok = item && writeList(*item, written);
        }
    }
    else if (object->isTypeOf("FIntList"))
    {
        auto* numbers = static_cast<FIntList*>(list);
        ok = stream->writeInt16(kIntList) && stream->writeInt32(count);
        for (int32 i = 0; ok && i < count; ++i)
            ok = stream->writeInt64(numbers->at(i));
    }
    else if (object->isTypeOf("FFloatList"))
    {
        auto* numbers = static_cast<FFloatList*>(list);
        ok = stream->writeInt16(kFloatList) && stream->writeInt32(count);
        for (int32 i = 0; ok && i < count; ++i)
            ok = stream->writeDouble(numbers->at(i));
    }
    else
    {
        auto* texts = static_cast<FStringList*>(list);
        // The count is fixed before the items, so each text must write something, even a null one;
        // leaving it out would make the reader take the bytes after the list for an item. On
        // reading, empty items are dropped: three texts with one empty come back as two.
        ok = stream->writeInt16(kStringList) && stream->writeInt32(count);
        for (int32 i = 0; ok && i < count; ++i)
        {
            const char16* text = texts->at(i);
            if (!text || !*text)
            {
                ok = writeCText("", 0);
                continue;
            }
            const int32 bound = String::wideStringToMultiByte(nullptr, text, 0, kUtf8);
            ok = bound > 0 && workBuffer.grow(static_cast<uint32>(bound) + 1);
            if (!ok) break;
            auto* utf8 = static_cast<char8*>(workBuffer.getData());
            const int32 converted = String::wideStringToMultiByte(utf8, text, bound + 1, kUtf8);
            ok = converted > 0 && writeCText(utf8, converted - 1);
        }
    }
    list->setPosition(0);
    return ok;
}

bool FBinArchive::writeObjectRecord(CmObject* object, CmHashTable& written)
{
    if (!object || !stream || !writing) return false;
    // Added before the state is written. If the state leads back to this object, writeObjectItem
    // finds it in the set and writes its identifier; added later, the object would be written
    // again inside itself until the depth limit.
    written.add(object);

    // An instance keeps its own identifier even once its object was made, so
    // that references to it elsewhere in the record still find it.
    const uint64 identifier = identifierOf(object);
    FAttributes* stored = nullptr;
    FString className;
    // An instance that still has its attribute list is written from that list and its archive
    // name, without making the object. Otherwise the object it has made takes its place and is
    // asked for its state like any live object; with neither, the write fails.
    if (object->isTypeOf("FXmlInstance"))
    {
        auto* instance = static_cast<FXmlInstance*>(object);
        if (FAttributes* list = instance->getAttributes())
        {
            // The extra reference lets both ways share the single releaseRef at the end: here it
            // gives back this retain, for a list made below it frees the new one.
            list->retain();
            stored = list;
            className = instance->getArchiveName();
        }
        else if (!(object = instance->getObject()))
            return false;
    }
    if (!stored)
    {
        stored = new FAttributes;
        if (!object->storeAttributes(*stored))
        {
            stored->releaseRef();
            return false;
        }
        className = archiveName(object);
    }

    const char8* name = className.text8();
    const int32 length = name ? static_cast<int32>(std::strlen(name)) : 0;
    // The size field holds length + 1, so a strict comparison keeps the stored size within
    // kMaxRecordSize. The record is the class name with its zero byte, the identifier, then the
    // list, in the order readObjectRecord expects.
    const bool ok = length < FString::kMaxRecordSize && writeCText(name ? name : "", length) &&
                    stream->writeInt64u(identifier) && writeList(*stored, written);
    stored->releaseRef();
    return ok;
}

// ---------------------------------------------------------------------------
// Reading

int64 FBinArchive::bytesLeft()
{
    const int64 here = stream->tell();
    // -2 means not measured yet. The end is found once by seeking there and back, and the result
    // is kept for the life of this archive object; a failure is kept as -1, so the seeks are not
    // tried again.
    if (streamEnd == -2)
    {
        const int64 end = stream->seek(0, 2);
        const bool back = stream->seek(here, 0) == here;
        streamEnd = here >= 0 && end >= here && back ? end : -1;
    }
    // With an unknown end the largest value is returned, so that readCount accepts any count that
    // is not negative and a damaged one shows up when the reads run out of data.
    if (streamEnd < 0 || here < 0) return std::numeric_limits<int64>::max();
    return streamEnd > here ? streamEnd - here : 0;
}

// Checks a count before anything is allocated or looped over. The bytes left are taken after the
// count itself was read: with 100 bytes left and 8 per item, 100 / 8 gives 12, so 12 is accepted
// and 13 refused.
bool FBinArchive::readCount(int32& count, int64 itemSize)
{
    if (!stream->readInt32(count) || count < 0) return false;
    return count <= bytesLeft() / itemSize;
}

bool FBinArchive::readKeyText(FString& text)
{
    if (!FString::readFromStreamer(text, *stream, true)) return false;
    // Keys are 8-bit; a 16-bit key comes back as its UTF-8 form.
    return !text.isWide() || text.toMultiByte(kUtf8);
}

// Values go into the list as they are read, so after a failure the list keeps the entries read so
// far; the caller has to act on the result. References found here have no target yet, which is
// left to readListResolved.
bool FBinArchive::readList(FAttributes& list, CmHashTable& instances, CmArray& pending)
{
    if (!stream || writing || depth >= kMaxDepth) return false;
    DepthGuard guard(depth);
    int32 count = 0;
    if (!readCount(count, kMinEntrySize)) return false;
    for (int32 i = 0; i < count; ++i)
    {
        FString key;
        int16 type = 0;
        if (!readKeyText(key) || !stream->readInt16(type)) return false;
        const char8* name = key.text8() ? key.text8() : "";
        switch (type)
        {
        case FAttributeValue::kInteger:
        {
            int64 value = 0;
            if (!stream->readInt64(value)) return false;
            list.setInt(name, value);
            break;
        }
        case FAttributeValue::kFloat:
        {
            double value = 0;
            if (!stream->readDouble(value)) return false;
            list.setFloat(name, value);
            break;
        }
        case FAttributeValue::kText:
        {
            FString text;
            if (!FString::readFromStreamer(text, *stream, false)) return false;
            // An empty text sets nothing: the key stays absent, or keeps the value it had before
            // the read.
            if (text.length() == 0) break;
            if (text.isWide())
                list.setWideString(name, text.text16(), true);
            else
                list.setString(name, text.text8(), true);
            break;
        }
        case FAttributeValue::kObject:
            if (!readObjectValue(list, name, instances, pending)) return false;
            break;
        default:
            break; // written without payload
        }
    }
    return true;
}

// Reads the payload that follows the kind. What is built here is released again when a read fails;
// when it is complete, it is handed to the list through setObject and not released here.
bool FBinArchive::readObjectValue(FAttributes& list, const char8* key, CmHashTable& instances,
                                  CmArray& pending)
{
    int16 kind = 0;
    if (!stream->readInt16(kind)) return false;
    switch (kind)
    {
    case kBytes:
        return readBytes(list, key);

    case kIntList:
    {
        int32 count = 0;
        if (!readCount(count, 8)) return false;
        // An empty number list stores nothing under the key, whereas the list kinds below store an
        // empty list.
        if (count == 0) return true;
        // A list of its own replaces whatever the key held, as every value read does.
        auto* numbers = new FIntList;
        for (int32 i = 0; i < count; ++i)
        {
            int64 value = 0;
            if (!stream->readInt64(value))
            {
                numbers->releaseRef();
                return false;
            }
            numbers->add(value);
        }
        return list.setObject(key, numbers, 1);
    }

    case kFloatList:
    {
        int32 count = 0;
        if (!readCount(count, 8)) return false;
        if (count == 0) return true;
        auto* numbers = new FFloatList;
        for (int32 i = 0; i < count; ++i)
        {
            double value = 0;
            if (!stream->readDouble(value))
            {
                numbers->releaseRef();
                return false;
            }
            numbers->add(value);
        }
        return list.setObject(key, numbers, 1);
    }

    case kSubList:
    {
        int32 count = 0;
        // An item can be as small as the count of an empty list, 4 bytes, which gives the bound
        // for the number of items.
        if (!readCount(count, kMinListSize)) return false;
        auto* lists = new FSubList;
        for (int32 i = 0; i < count; ++i)
        {
            auto* item = new FAttributes;
            if (!readList(*item, instances, pending))
            {
                item->releaseRef();
                lists->releaseRef();
                return false;
            }
            lists->add(item);
        }
        return list.setObject(key, lists, 1);
    }

    case kAttributes:
    {
        // A nested list that fails leaves the stream at an unknown place:
        // nothing after it can be read.
        auto* nested = new FAttributes;
        if (!readList(*nested, instances, pending))
        {
            nested->releaseRef();
            return false;
        }
        return list.setObject(key, nested, 1);
    }

    case kStringList:
        return readStringList(list, key, true);
    case kLegacyStringList:
        return readStringList(list, key, false);

    case kObjectList:
    {
        int32 count = 0;
        // The smallest possible item is its tag of 2 bytes.
        if (!readCount(count, 2)) return false;
        auto* objects = new FObjectList(true);
        for (int32 i = 0; i < count; ++i)
        {
            int16 tag = 0;
            bool ok = stream->readInt16(tag);
            if (ok && tag == kItemRecord)
            {
                FXmlInstance* instance = readObjectRecord(instances, pending);
                ok = instance != nullptr;
                if (ok) objects->add(instance);
            }
            else if (ok && tag == kItemReference)
            {
                uint64 identifier = 0;
                ok = stream->readInt64u(identifier);
                if (ok)
                {
                    auto* reference = new FXmlReference(identifier);
                    // The reference must be in `pending` before noteOwner records its address: the
                    // array holds it until the references are resolved, so the address cannot pass
                    // to another object and pick up a wrong owner.
                    pending.add(reference);
                    noteOwner(reference);
                    objects->add(reference);
                }
            }
            if (!ok)
            {
                objects->releaseRef();
                return false;
            }
        }
        return list.setObject(key, objects, 1);
    }

    case kObjectRecord:
    {
        // The record reads its own state through readList, so objects within objects come back
        // here, one level deeper each time.
        FXmlInstance* instance = readObjectRecord(instances, pending);
        return instance && list.setObject(key, instance, 1);
    }

    case kObjectReference:
    {
        uint64 identifier = 0;
        if (!stream->readInt64u(identifier)) return false;
        auto* reference = new FXmlReference(identifier);
        pending.add(reference);
        noteOwner(reference);
        return list.setObject(key, reference, 1);
    }

    case kLegacyObjectList:
        return readLegacyObjects(list, key, false);
    case kLegacyObject:
        return readLegacyObjects(list, key, true);
    case kLegacyState:
        return readLegacyState(list, key, false, instances, pending);
    case kLegacyStateList:
        return readLegacyState(list, key, true, instances, pending);

    default:
        return true;
    }
}

bool FBinArchive::readBytes(FAttributes& list, const char8* key)
{
    int32 size = 0;
    if (!readCount(size, 1)) return false;
    auto* memory = new FMemoryStream;
    // A size of 0 skips the copy and stores an empty stream.
    if (size > 0 && (!memory->copyFrom(*stream, static_cast<uint32>(size)) || !memory->isValid()))
    {
        memory->releaseRef();
        return false;
    }
    // Copying leaves the position behind the last byte; whoever takes the stream from the list
    // starts at the first.
    memory->rewind();
    return list.setObject(key, memory, 1);
}

// Both text list kinds share this layout and differ in the code page alone. Each item needs at
// least its 4-byte size, which bounds the count.
bool FBinArchive::readStringList(FAttributes& list, const char8* key, bool utf8)
{
    int32 count = 0;
    if (!readCount(count, 4)) return false;
    auto* texts = new FStringList(true);
    std::vector<char8> bytes;
    for (int32 i = 0; i < count; ++i)
    {
        int32 size = 0;
        if (!readCount(size, 1))
        {
            texts->releaseRef();
            return false;
        }
        // Size 0 is what writeCText stores for a null text; no bytes follow it.
        if (size == 0) continue;
        bytes.resize(static_cast<std::size_t>(size));
        if (stream->readRaw(bytes.data(), size) != size)
        {
            texts->releaseRef();
            return false;
        }
        // Empty items, and items that do not convert, are passed over.
        if (char16* block = widen(bytes.data(), size, utf8 ? kUtf8 : kSystemCodePage)) texts->adopt(block);
    }
    return list.setObject(key, texts, 1);
}

bool FBinArchive::readLegacyObjects(FAttributes& list, const char8* key, bool single)
{
    // These kinds hold objects in the format of the object archive, so without one their length is
    // unknown and the read must fail.
    if (!objectArchive) return false;

    // Objects the object archive could not make or load are passed over: it
    // has skipped their bytes already. Any other failure leaves the stream at
    // an unknown place.
    auto passedOver = [this]
    {
        const int32 error = objectArchive->getError();
        if (error != 0 && error != FArchive::kLoadFailed && error != FArchive::kBadData) return false;
        objectArchive->clearError();
        return true;
    };

    if (single)
    {
        if (CmObject* object = objectArchive->readObject(nullptr, true))
            return list.setObject(key, object, 1);
        // A single object that is passed over leaves the key unset, and the read still succeeds.
        return passedOver();
    }

    int32 count = 0;
    if (!readCount(count, 4)) return false;
    auto* objects = new FObjectList(true);
    // One object per stored record: one that is passed over does not make the
    // loop read beyond the records of this list.
    for (int32 i = 0; i < count; ++i)
    {
        if (CmObject* object = objectArchive->readObject(nullptr, true))
            objects->add(object);
        else if (!passedOver())
        {
            objects->releaseRef();
            return false;
        }
    }
    return list.setObject(key, objects, 1);
}

// Unlike readObjectRecord, this makes the object at once and restores it from its list. The format
// has no identifier here, so these objects do not join `instances` and no reference can name them.
bool FBinArchive::readLegacyState(FAttributes& list, const char8* key, bool many, CmHashTable& instances,
                                  CmArray& pending)
{
    int32 count = 1;
    // A single state has no count in the stream, so `count` stays 1. In a list each pair takes at
    // least 8 bytes: 4 for the size of the class name and 4 for the count of its list.
    if (many && !readCount(count, 8)) return false;
    FObjectList* objects = many ? new FObjectList(true) : nullptr;
    for (int32 i = 0; i < count; ++i)
    {
        FString className;
        auto* state = new FAttributes;
        if (!readKeyText(className) || !readList(*state, instances, pending))
        {
            state->releaseRef();
            if (objects) objects->releaseRef();
            return false;
        }
        CmObject* object =
            className.text8() ? FClassRegistry::instance()->createInstance(className.text8()) : nullptr;
        if (object && !object->restoreAttributes(*state))
        {
            object->releaseRef();
            object = nullptr;
        }
        // The list has served its purpose whether or not an object was made from it, so it is
        // released on both ways.
        state->releaseRef();
        if (!object) continue; // unknown classes store nothing
        if (objects)
            objects->add(object);
        else
            list.setObject(key, object, 1);
    }
    // For a single state `objects` is null and the result is true, even if the class was unknown
    // and the key was left unset.
    return !objects || list.setObject(key, objects, 1);
}

FXmlInstance* FBinArchive::readObjectRecord(CmHashTable& instances, CmArray& pending)
{
    if (!stream || writing) return nullptr;
    FString className;
    uint64 identifier = 0;
    if (!readKeyText(className) || !stream->readInt64u(identifier)) return nullptr;
    auto* state = new FAttributes;
    // The enclosing record must be taken before this one is pushed. At the outermost level there
    // is none, and back() may not be called on an empty vector.
    const bool nested = !openRecords.empty();
    const uint64 owner = nested ? openRecords.back() : 0;
    // While the state is read, noteOwner takes the last element as the owner of each new
    // reference. The identifier is popped before the result is checked, so a failed read leaves
    // the stack as it was.
    openRecords.push_back(identifier);
    const bool read = readList(*state, instances, pending);
    openRecords.pop_back();
    if (!read)
    {
        state->releaseRef();
        return nullptr;
    }
    auto* instance = new FXmlInstance(identifier, state, className.text8() ? className.text8() : "");
    // A record joins the table after its state, so inner records come first, and a reference
    // inside a record to that same record cannot be found yet. This is why targets are set after
    // the whole read.
    instances.add(instance);
    if (nested) recordOwners.emplace_back(owner, identifier);
    return instance;
}

// Use a new FBinArchive for each call, as loadAttributes does: recordOwners and referenceOwners
// are not cleared here and would carry entries over from an earlier list.
bool FBinArchive::readListResolved(FAttributes& list)
{
    CmHashTable instances(50);
    setUpArchiveTable(instances);
    // Held with a reference: a list that is dropped while reading (a legacy
    // object that does not restore) takes its references with it.
    CmArray pending(0, 10);
    pending.ownership = 2;
    if (!readList(list, instances, pending)) return false;
    // A reference that would close a cycle of records holding each other
    // stays unresolved (see FXmlReferenceGraph). The graph's 0 is the list
    // itself: records count from 1 there, so that a record of identifier 0
    // referring to itself is seen too.
    FXmlReferenceGraph graph;
    // Gives each identifier a graph number on first use, starting at 1 because the map is still
    // empty then.
    std::unordered_map<uint64, uint64> nodes;
    auto node = [&nodes](uint64 identifier)
    { return nodes.emplace(identifier, nodes.size() + 1).first->second; };
    // Example: the list holds record 7, which holds record 9, and 9 refers back to 7. Reading
    // noted the pair (7, 9) and 9 as the owner of the reference. Giving it a target would close
    // the circle 7, 9, 7, so it stays without one, and the read still succeeds.
    for (const auto& [owner, child] : recordOwners)
        graph.addHolding(node(owner), node(child));
    for (int32 i = 0; i < pending.count(); ++i)
    {
        auto* reference = static_cast<FXmlReference*>(pending.at(i));
        // The reference serves as the search key, since wrappers match by identifier. A missing
        // record fails the read, although the list is filled by then and earlier references may
        // have their targets.
        CmObject* found = instances.find(reference);
        if (!found) return false;
        const auto owner = referenceOwners.find(reference);
        const bool held = owner != referenceOwners.end() && owner->second.has_value();
        if (graph.allow(held ? node(*owner->second) : 0, node(reference->getIdentifier())))
            reference->setTarget(static_cast<FXmlInstance*>(found));
    }
    return true;
}

// ---------------------------------------------------------------------------
// The binary form of FAttributes

namespace
{

bool saveAttributes(FAttributes& list, FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // No object archive is needed for writing, as it serves the legacy kinds alone.
    FBinArchive binary(stream, true, nullptr);
    // The set lasts for this one list, so each list record stands by itself: an object stored in
    // two lists is written in full in both, and its references can be resolved within either.
    CmHashTable written(50);
    FBinArchive::setUpArchiveTable(written);
    return binary.writeList(list, written);
}

bool loadAttributes(FAttributes& list, FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    FBinArchive binary(stream, false, &archive);
    // The legacy kinds read objects through the object archive: none of them
    // may be this list (see FArchive::closeToReferences).
    const FArchive::ClosedTo closed(archive, &list);
    return binary.readListResolved(list);
}

// The initialiser runs for its effect, and the variable is not read anywhere. The format is
// installed during static initialisation, and only in programs that link this translation unit.
[[maybe_unused]] const bool gBinaryArchiveInstalled = []
{
    FAttributes::setBinaryFormat({&saveAttributes, &loadAttributes});
    return true;
}();

} // namespace
