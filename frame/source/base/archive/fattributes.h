#pragma once
// FAttributes, the attribute list: the keyed list of typed values into which
// objects store their state (CmObject::storeAttributes) and from which they
// restore it. Every archive of the program writes and reads these lists, and
// plug-ins reach them through Veltraxon::IAttributes.
//
// The entries are FStringIDAttribute values (8-bit keys compared exactly) in a
// reference-counted CmArray, kept in the order keys were first set and found
// by a linear search: lists hold tens of entries. Setting a key again replaces
// the value in place, keeping the entry's position and its entry flags (0x040
// not archived, 0x080 not copied). The array is made on the first store and
// may be shared by several lists: the store and restore hooks of a list hand
// its array over instead of copying it.
//
// Objects are stored with a mode: 0 refer (no reference counting; the caller
// keeps the object alive), 1 hand over (the list takes over the caller's
// reference), 2 share (the list adds a reference). Texts and byte blocks are
// copied, or referred to when the caller guarantees their lifetime (FAttrBuffer
// for bytes).
//
// Repeated items live in queued lists (base/archive/fattrlist.h) under one key,
// and archived objects appear as FXmlObject wrappers (base/archive/fxmlobject.h),
// which the getters look through. The wrapping pass (resolveObjects) turns a
// tree that refers to live objects and borrowed texts into one that refers to
// neither.

#include "base/values/fattributelist.h"

class CmArray;
class CmHashTable;
class FAttrList;
class FXmlObject;
class Variant;

namespace Veltraxon
{

class ConstString;
class String;

// The plug-in face of an attribute list. Result codes: 0 success, 1 failure.
class IAttributes : public FUnknown
{
public:
    virtual tresult set(const char8* key, ::Variant& value) = 0;
    virtual tresult queue(const char8* key, ::Variant& value) = 0;
    virtual tresult setBinaryBlock(const char8* key, const void* data, uint32 size, bool copy) = 0;
    virtual tresult get(const char8* key, ::Variant& value) = 0;
    virtual tresult unqueue(const char8* key, ::Variant& value) = 0;
    // The item count, not a result code.
    virtual int32 queueCount(const char8* key) = 0;
    virtual tresult rewindQueue(const char8* key) = 0;
    virtual tresult rewindAllQueues() = 0;
    virtual tresult getBinaryBlock(const char8* key, void* data, uint32 size) = 0;
    // The size, not a result code.
    virtual uint32 binaryBlockSize(const char8* key) = 0;

    // FA1E32F9-CA6D46F5-A982F956-B1191B58
    static const FUID iid;

protected:
    ~IAttributes() = default;
};

} // namespace Veltraxon

// A byte block that belongs to the caller, referred to by an attribute list
// (which owns this small record, not the bytes).
class FAttrBuffer : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(FAttrBuffer, CmObject)

    FAttrBuffer(const void* data = nullptr, uint32 size = 0) : data(data), size(size) {}
    FAttrBuffer(const FAttrBuffer& other) = default;
    ~FAttrBuffer() override = default;

    // Refers to the same bytes.
    CmObject* clone() const override { return new FAttrBuffer(*this); }

    const void* getData() const { return data; }
    uint32 getSize() const { return size; }

private:
    const void* data;
    uint32 size;
};

class FAttributes : public CmObject, public Veltraxon::IAttributes
{
    CM_DECLARE_CLASS(FAttributes, CmObject)

    // The generic lists of other classes that the "Additional Attributes"
    // operations transfer.
    template <class TArray>
    using IDList = FAttributeList<FIntIDAttribute, uint32, TArray>;
    template <class TArray>
    using NamedList = FAttributeList<FStringIDAttribute, const char8*, TArray>;

    static constexpr const char8* kAdditionalAttributes = "Additional Attributes";

    FAttributes() = default;
    // A copy with an array of its own, leaving out entries flagged 0x080.
    FAttributes(const FAttributes& other);
    FAttributes& operator=(const FAttributes&) = delete;
    ~FAttributes() override;

    static CmObject* create();
    // A new empty list's plug-in part, with one reference.
    static Veltraxon::FUnknown* createInterface();

    // The plug-in part answers IAttributes; the count is the object's.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    // The hooks share the entry array: after either call both lists see the
    // same entries.
    bool storeAttributes(FAttributes& target) override;
    bool restoreAttributes(FAttributes& source) override;

    // Slots after CmObject's; the plug-in operations forward to these.
    virtual tresult setValue(const char8* key, ::Variant& value);
    virtual tresult getValue(const char8* key, ::Variant& value);
    virtual tresult queueValue(const char8* key, ::Variant& value);
    virtual tresult unqueueValue(const char8* key, ::Variant& value);
    virtual int32 getQueueCount(const char8* key);
    virtual tresult resetQueue(const char8* key);
    virtual tresult resetAllQueues();
    virtual tresult setBinaryData(const char8* key, const void* data, uint32 size, bool copy);
    virtual tresult getBinaryData(const char8* key, void* data, uint32 size);
    virtual uint32 getBinaryDataSize(const char8* key);

    // IAttributes
    tresult set(const char8* key, ::Variant& value) override { return setValue(key, value); }
    tresult queue(const char8* key, ::Variant& value) override { return queueValue(key, value); }
    tresult setBinaryBlock(const char8* key, const void* data, uint32 size, bool copy) override
    {
        return setBinaryData(key, data, size, copy);
    }
    tresult get(const char8* key, ::Variant& value) override { return getValue(key, value); }
    tresult unqueue(const char8* key, ::Variant& value) override { return unqueueValue(key, value); }
    int32 queueCount(const char8* key) override { return getQueueCount(key); }
    tresult rewindQueue(const char8* key) override { return resetQueue(key); }
    tresult rewindAllQueues() override { return resetAllQueues(); }
    tresult getBinaryBlock(const char8* key, void* data, uint32 size) override
    {
        return getBinaryData(key, data, size);
    }
    uint32 binaryBlockSize(const char8* key) override { return getBinaryDataSize(key); }

    // ----- Storing (a null key stores nothing and answers false) -----
    bool setInt(const char8* key, int64 value);
    bool setInt64(const char8* key, int64 value) { return setInt(key, value); }
    bool setFloat(const char8* key, double value);
    // A null text removes the key's entry and answers false. Without `copy`
    // the entry refers to the caller's text, which must stay valid.
    bool setString(const char8* key, const char8* text, bool copy = true);
    bool setWideString(const char8* key, const char16* text, bool copy = true);
    bool setString16(const char8* key, const char16* text, bool copy = true)
    {
        return setWideString(key, text, copy);
    }
    // The string's text in the width it holds.
    bool setStringObject(const char8* key, const Veltraxon::ConstString& string, bool copy = true);
    // Mode 0 refer, 1 hand over, 2 share. A null object removes the key.
    bool setObject(const char8* key, CmObject* object, int32 mode);
    // As setObject, but a null object changes nothing.
    bool setOptionalObject(const char8* key, CmObject* object, int32 mode);
    // The object's stored state as a nested list under the key; false (nothing
    // stored) when the object's storeAttributes answers false.
    bool storeObject(const char8* key, CmObject* object);
    // With `copy` an owned CmBuffer copy, else an FAttrBuffer referring to the
    // caller's bytes.
    bool setBinary(const char8* key, const void* data, uint32 size, bool copy = true);

    bool hasAttribute(const char8* key) const { return findEntry(key) != nullptr; }
    bool removeAttribute(const char8* key);

    // ----- Reading (false, 0 or null for a missing key or a kind that does not
    // convert; out values are then left untouched) -----
    // Floats are truncated toward zero; texts are scanned for the first number.
    bool getInt64(const char8* key, int64& value) const;
    // These keep the low bits.
    bool getInt(const char8* key, int32& value) const;
    bool getInt(const char8* key, uint32& value) const;
    bool getInt16(const char8* key, int16& value) const;
    bool getUInt16(const char8* key, uint16& value) const;
    bool getInt8(const char8* key, uint8& value) const;
    // True when the number is greater than 0.
    bool getBool(const char8* key, bool& value) const;
    int64 getInt64Value(const char8* key) const;
    bool getFloat(const char8* key, double& value) const;
    bool getFloat(const char8* key, float& value) const;
    double getFloatValue(const char8* key) const;
    // Text values only, in the width stored.
    bool getString(const char8* key, Veltraxon::String& string) const;
    // The text of a text value or of a CmString object, converted to the asked
    // width when needed (the entry keeps the converted text). The text belongs
    // to the list and stays valid until the entry changes or a text of the
    // other width is asked of it.
    const char8* getStringPtr(const char8* key) const;
    const char16* getWideStringPtr(const char8* key) const;
    const char8* getString8Ptr(const char8* key) const { return getStringPtr(key); }
    const char16* getString16Ptr(const char8* key) const { return getWideStringPtr(key); }

    // The object under the key (the framework object behind an interface value;
    // an FXmlObject's object, made on first use), accepted by `isA(className)`
    // when a name is given. No reference added: the list keeps it, and a
    // caller that keeps it longer takes a reference of its own.
    CmObject* getXmlObject(const char8* key, const char8* className = nullptr) const;
    // The nested list under the key; no reference added.
    FAttributes* getSubAttributes(const char8* key) const;
    // The stored state of an archived object under the key; no reference added.
    FAttributes* getInstanceAttributes(const char8* key) const;
    // Hands the nested list under the key to the object's restoreAttributes.
    bool restoreObject(const char8* key, CmObject* object) const;

    // Byte blocks: CmBuffer, FAttrBuffer or FMemoryStream values.
    uint32 getBinarySize(const char8* key) const;
    const void* getBinaryPtr(const char8* key) const;
    // Copies exactly `size` bytes when the block holds at least that many.
    bool getBinary(const char8* key, void* destination, uint32 size) const;

    // ----- Queued lists (a list is found only when the key holds one of the
    // asked kind; "add" makes it on first use, "next" answers false or null at
    // the end and rewinds) -----
    // Takes over the caller's reference.
    bool queueObject(const char8* key, FAttributes* list);
    // The object's stored state as the next item; with `detach` the state is
    // passed through resolveObjects first.
    bool queueObjectState(const char8* key, CmObject* object, bool detach);
    // With a new reference for the caller.
    FAttributes* nextObject(const char8* key);
    bool restoreNextObject(const char8* key, CmObject* object);
    // False when the key holds a list of the other ownership.
    bool addListObject(const char8* key, CmObject* object, bool owning);
    // With a new reference for the caller; an FXmlObject item answers its
    // object. An item that `isA(className)` rejects answers null, and the read
    // position stays advanced past it.
    CmObject* nextListObject(const char8* key, const char8* className = nullptr);
    bool addInt(const char8* key, int64 value);
    bool nextInt(const char8* key, int64& value);
    bool nextInt32(const char8* key, int32& value);
    bool nextInt16(const char8* key, int16& value);
    bool addFloat(const char8* key, double value);
    bool nextFloat(const char8* key, double& value);
    // False for null text or when the key holds a list of the other kind
    // (owning copies or referring to the callers' texts).
    bool addString(const char8* key, const char16* text, bool copy = true);
    // Converted with the system character set into a copy the list owns.
    bool addStringAsWide(const char8* key, const char8* text);
    bool nextString(const char8* key, Veltraxon::String& string);
    bool rewindList(const char8* key);
    int32 getListCount(const char8* key) const;
    // Every queued list of the tree back at its first item.
    void rewindLists();
    // The queued list under the key, or null; no reference added.
    FAttrList* getAttrList(const char8* key) const;

    // ----- "Additional Attributes": the generic lists of other classes,
    // nested under a key ("Additional Attributes" when null). Entries flagged
    // 0x040, raw pointers and interfaces are left out; texts and objects are
    // referred to, so the nested list is valid only while the source list is
    // unchanged. -----
    template <class TArray>
    bool storeAdditionalAttributes(const IDList<TArray>& list, const char8* key = nullptr);
    template <class TArray>
    bool storeAdditionalNamedAttributes(const NamedList<TArray>& list, const char8* key = nullptr);
    // False when the key holds no nested list. With `onlyMissing` keys that
    // the target has already are left alone.
    template <class TArray>
    bool restoreAdditionalAttributes(IDList<TArray>& list, const char8* key = nullptr,
                                     bool onlyMissing = false);
    template <class TArray>
    bool restoreAdditionalNamedAttributes(NamedList<TArray>& list, const char8* key = nullptr,
                                          bool onlyMissing = false);

    // ----- Paths ("|" separates levels) -----
    FAttributes* findSubAttributes(const char8* path);
    // Fills the variant for an integer, float or text value found by the path.
    bool getValueByPath(const char8* path, ::Variant& value);

    // ----- The wrapping pass -----
    // Replaces, through the whole tree, live objects by archived wrappers,
    // referred texts by copies and FAttrBuffer blocks by FMemoryStream copies.
    // False when an object's state cannot be stored (what was converted stays
    // converted).
    static bool resolveObjects(FAttributes* list);
    // The pass over one list with an archive table (CmHashTable, 50 buckets,
    // archiveObjectHash). The table should hold references (ownership 2): the
    // pass adds each wrapped live object beside its instance, so that no
    // object is freed, and its address reused, while the pass runs.
    static bool resolveEntries(FAttributes* list, CmHashTable& table);
    // The wrapper of one live object with one reference for the caller: an
    // FXmlInstance the first time, an FXmlReference (no target) once the object
    // is in the table. Null when the object's state cannot be stored.
    static FXmlObject* wrapObject(CmObject* object, CmHashTable& table);

    // ----- Entries -----
    // The entry array, null until the first store.
    CmArray* getEntries() const { return entries; }
    // The entry array, made on first use.
    CmArray& getList();
    int32 countEntries() const;
    FStringIDAttribute* entryAt(int32 index) const;
    FStringIDAttribute* findEntry(const char8* key) const;

    // ----- The binary form (the list inside a binary object archive) -----
    // The record is written and read by the storage layer, which installs its
    // two functions here at start-up; until then both operations answer false.
    struct BinaryFormat
    {
        bool (*save)(FAttributes& list, FArchive& archive) = nullptr;
        bool (*load)(FAttributes& list, FArchive& archive) = nullptr;
    };
    static void setBinaryFormat(const BinaryFormat& format);
    static BinaryFormat getBinaryFormat();

    bool readBinary(FArchive& archive) override { return loadFromStream(archive); }
    bool writeBinary(FArchive& archive) override { return saveToStream(archive); }
    // The record of this list on the archive's stream. Loading joins the
    // values read to the list: a key read replaces its value, other keys stay.
    bool saveToStream(FArchive& archive);
    bool loadFromStream(FArchive& archive);

private:
    int32 indexOf(const char8* key) const;
    // The key's entry, appended when new.
    FStringIDAttribute* entryFor(const char8* key);
    // The list of the named class under the key, or null.
    FAttrList* listOf(const char8* key, const char8* listClass) const;
    // The entry's object, the framework object behind an interface value, or null.
    static CmObject* objectOf(FStringIDAttribute* entry);
    bool fillVariant(FStringIDAttribute* entry, ::Variant& value, bool objects) const;
    static CmObject* unwrap(CmObject* object);
    bool searchPath(const char8* path, FAttributes** found, FStringIDAttribute** foundEntry);
    static bool resolveList(FStringIDAttribute* entry, FAttrList* list, CmHashTable& table);
    void adoptEntries(CmArray* array);

    CmArray* entries = nullptr;
};
