#pragma once
// The attribute list: keyed values (integers, doubles, 8-bit and 16-bit text,
// objects and object lists) in the order they were first set. This is the
// minimal form that containers and the object model need for their attribute
// forms; the full attribute list with its XML and binary archives replaces it
// later.
//
// Objects are stored with an ownership mode: 0 plain (no reference counting),
// 1 owned (the list takes over the caller's reference and gives it back when
// the entry goes), 2 shared (the list adds a reference and gives it back).
// Text is always copied.

#include "base/object/cmobject.h"

#include <string>
#include <vector>

class CmArray;

// The object list kept under one key: a CmArray (initial size 0, growth step
// 10) that owns its objects when asked, and a read position for
// `FAttributes::nextListObject`.
class FObjectList : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(FObjectList, CmObject)

    explicit FObjectList(bool owning = false);
    ~FObjectList() override;
    FObjectList(const FObjectList&) = delete;
    FObjectList& operator=(const FObjectList&) = delete;
    CmObject* clone() const override { return nullptr; }

    bool isOwning() const { return owning; }
    // Appends; an owning list takes over the caller's reference.
    bool add(CmObject* object);
    // The next object (no reference added), advancing the read position; at
    // the end the position returns to the start and the answer is null.
    CmObject* next();
    int32 count() const;
    CmArray& getArray() { return *array; }

private:
    bool owning;
    CmArray* array;
    int32 readPosition = 0;
};

class FAttributes : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(FAttributes, CmObject)

    FAttributes() = default;
    // Releases the objects that entries own or share.
    ~FAttributes() override;
    FAttributes(const FAttributes&) = delete;
    FAttributes& operator=(const FAttributes&) = delete;
    // The minimal form is not copied.
    CmObject* clone() const override { return nullptr; }

    // Integers. The getters answer false and leave the out value as it was when
    // the key is missing or holds no number or text; a double is truncated,
    // text is read as a decimal integer (0 when it is none) in any locale.
    bool setInt64(const char* key, int64 value);
    bool getInt64(const char* key, int64& value) const;
    bool getInt(const char* key, int32& value) const;
    bool getInt(const char* key, uint32& value) const;
    bool getInt16(const char* key, int16& value) const;
    bool getUInt16(const char* key, uint16& value) const;

    // Doubles; integers and text are converted.
    bool setFloat(const char* key, double value);
    bool getFloat(const char* key, double& value) const;

    // Text, always copied (`copy` is kept for callers of the full form).
    bool setString(const char* key, const char* text, bool copy = true);
    bool setString16(const char* key, const char16* text, bool copy = true);
    // The 8-bit text under the key, null when absent or not 8-bit text.
    const char* getString8Ptr(const char* key) const;
    // The 16-bit text under the key, null when absent or not 16-bit text.
    const char16* getString16Ptr(const char* key) const;

    // Blocks of bytes, always copied (`copy` is kept for callers of the full
    // form). A block of size 0 is refused.
    bool setBinary(const char* key, const void* data, uint32 size, bool copy = true);
    // The size of the block under the key, 0 when there is none.
    uint32 getBinarySize(const char* key) const;
    // Copies the block when `size` holds it; false otherwise.
    bool getBinary(const char* key, void* buffer, uint32 size) const;

    // Objects; mode 0 plain, 1 owned, 2 shared. A null object removes the key.
    bool setObject(const char* key, CmObject* object, int32 mode);
    // The object under the key (no reference added), null when absent or when
    // `className` is given and the object's isA rejects it.
    CmObject* getObject(const char* key, const char* className = nullptr) const;

    // Appends to the object list under the key, making an FObjectList (owning
    // when `owned`) on first use. False, adding nothing, when the key holds
    // something else or a list whose owning state differs from `owned`.
    bool addListObject(const char* key, CmObject* object, bool owned);
    // The next object of the list under the key with one reference added for
    // the caller; null at the end (the read position then returns to the
    // start), when there is no list, or when `className` is given and the
    // object's isA rejects it.
    CmObject* nextListObject(const char* key, const char* className = nullptr);

    // The list in a binary form of its own: entry count, then per entry the
    // key record, a kind word and the value; objects as object records of the
    // archive, nested lists inline. Writing fails on an object whose class has
    // no record of its own (it could not be made again). Reading appends to
    // this list; objects read are owned by it.
    bool saveToStream(FArchive& archive);
    bool loadFromStream(FArchive& archive);

    // True when the key holds a value.
    bool contains(const char* key) const { return findEntry(key) != nullptr; }
    int32 countEntries() const { return static_cast<int32>(entries.size()); }

private:
    enum class Kind
    {
        Integer,
        Float,
        Text8,
        Text16,
        Object,
        Binary // bytes kept in text8
    };
    struct Entry
    {
        std::string key;
        Kind kind = Kind::Integer;
        int64 integer = 0;
        double number = 0;
        std::string text8;
        std::u16string text16;
        CmObject* object = nullptr;
        int32 mode = 0;
    };

    Entry* findEntry(const char* key);
    const Entry* findEntry(const char* key) const;
    // The entry for the key with its old value cleared, appended when new.
    Entry& entryFor(const char* key);
    static void clearValue(Entry& entry);

    std::vector<Entry> entries;
};
