#pragma once
// FBinArchive, the binary attribute record: an attribute tree, with the objects
// stored in it, as a compact byte record inside a binary object archive. It is
// the binary form of FAttributes (its readBinary/writeBinary), so any object
// that keeps an attribute list in its binary state gets the list written by
// this class.
//
// A list record is the entry count, then per entry the key, the value's kind
// (flags masked with 0x30F) and the payload; objects carry an object kind
// first (nested lists, queued lists, byte blocks, object records and object
// references). Numbers go through the stream's streamer in its byte order.
// Object identity follows the XML archive: each object is written once as an
// object record (class name, identifier, the list of its stored state) and by
// identifier afterwards. Reading builds FXmlInstance wrappers for the records
// and FXmlReference wrappers for the identifiers, resolves the references
// once the whole record is read, and leaves making the objects to the first
// request, as the XML reader does.
//
// The record is read from data that may be damaged: every failed read fails
// the whole read (reading on would be misaligned), stored counts and sizes
// must fit into the bytes the stream still holds, and nesting is bounded by
// kMaxDepth, which the writer keeps to as well so that what it writes can be
// read back.

#include "base/memory/buffer.h"
#include "storage/xml/fxmlarchive.h"

#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class CmArray;
class CmHashTable;
class FArchive;
class FString;
class FStringIDAttribute;
class FXmlInstance;

class FBinArchive : public FAttributeArchiveBase
{
public:
    // Object kinds, after the type word of an object entry. The legacy kinds
    // are read, never written.
    enum ObjectKind : int16
    {
        kLegacyObjectList = 1, // objects in the object archive's own format
        kIntList = 2,
        kFloatList = 3,
        kLegacyStringList = 4, // items in the system code page
        kSubList = 5,
        kAttributes = 6,
        kBytes = 7,
        kLegacyObject = 8, // one object in the object archive's own format
        kObjectRecord = 20,
        kObjectReference = 21,
        kStringList = 41,
        kLegacyStateList = 101, // pairs of class name and list record
        kObjectList = 201,
        kLegacyState = 108, // class name and list record
    };

    // Tags of object list items.
    static constexpr int16 kItemRecord = 20;
    static constexpr int16 kItemReference = 21;

    // Nested lists and objects deeper than this are refused in both directions.
    static constexpr int32 kMaxDepth = 256;

    // The stream stays the caller's. The object archive is needed only to read
    // the legacy kinds 1 and 8.
    FBinArchive(FStream* stream, bool writing, FArchive* objectArchive = nullptr);
    ~FBinArchive() override;

    // An archive table as the written set and the instance table need it: 50
    // buckets, archiveObjectHash, one reference held on each element (so that
    // no object is freed, and its address reused, while a record is written).
    static void setUpArchiveTable(CmHashTable& table);

    // Writes the list record. False when an object's state cannot be stored,
    // a value does not fit the format, nesting is too deep or the stream
    // fails; what was written stays in the stream.
    bool writeList(FAttributes& list, CmHashTable& written);
    // Adds the object to the written set and writes its object record.
    bool writeObjectRecord(CmObject* object, CmHashTable& written);

    // Reads a list record into the list (a key read replaces its value, other
    // keys stay). New instances join `instances`, new references `pending`
    // (a CmArray that holds a reference on each).
    bool readList(FAttributes& list, CmHashTable& instances, CmArray& pending);
    // An instance with one reference for the caller (the table holds its
    // own), or null when the record cannot be read.
    FXmlInstance* readObjectRecord(CmHashTable& instances, CmArray& pending);
    // Reads a list record and resolves its references; false when one names
    // no object record of the same record.
    bool readListResolved(FAttributes& list);

    FStream* getStream() const { return stream; }

private:
    bool writeEntry(FStringIDAttribute& entry, CmHashTable& written);
    bool writeObjectValue(CmObject* object, CmHashTable& written);
    bool writeQueuedList(CmObject* object, CmHashTable& written);
    bool writeObjectItem(CmObject* object, int16 recordTag, int16 referenceTag, CmHashTable& written);
    bool writeKeyText(const char8* text);
    bool writeValueText(FStringIDAttribute& entry);
    bool writeCText(const char8* text, int32 length);
    bool writeBytes(const void* data, int64 size);

    bool readObjectValue(FAttributes& list, const char8* key, CmHashTable& instances, CmArray& pending);
    bool readLegacyObjects(FAttributes& list, const char8* key, bool single);
    bool readLegacyState(FAttributes& list, const char8* key, bool many, CmHashTable& instances,
                         CmArray& pending);
    bool readStringList(FAttributes& list, const char8* key, bool utf8);
    bool readBytes(FAttributes& list, const char8* key);
    // Remembers the record whose state holds the new pending reference.
    void noteOwner(const CmObject* reference)
    {
        referenceOwners[reference] = openRecords.empty() ? std::optional<uint64>() : openRecords.back();
    }
    // A count that the bytes left can hold at `itemSize` bytes per item.
    bool readCount(int32& count, int64 itemSize);
    // A key text as 8-bit text (16-bit keys as UTF-8).
    bool readKeyText(FString& text);
    int64 bytesLeft();

    FStream* stream;
    bool writing;
    FArchive* objectArchive;
    // The UTF-8 form of a text while it is written.
    Veltraxon::Buffer workBuffer;
    int32 depth = 0;
    // Where the stream ends, found on the first read of a count; -1 while
    // unknown, and for streams that cannot tell.
    int64 streamEnd = -2;
    // The object records being read, the record holding each nested record,
    // and the record holding each pending reference (none: the list itself).
    // Identifier 0 is a record like any other.
    std::vector<uint64> openRecords;
    std::vector<std::pair<uint64, uint64>> recordOwners;
    std::unordered_map<const CmObject*, std::optional<uint64>> referenceOwners;
};
