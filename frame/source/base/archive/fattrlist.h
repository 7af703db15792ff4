#pragma once
// Queued lists: repeated items stored under one key of an attribute list.
//
// A queued list is the value of its key and keeps a read position: writers
// append, readers take the items back in order with "next" operations that
// advance the position and wrap to 0 after the last item, so a second loop
// over the same key starts again at the first. One class per item kind, told
// apart by exact class name: nested attribute lists (FSubList), objects
// (FObjectList), 64-bit integers (FIntList), doubles (FFloatList) and 16-bit
// texts (FStringList). The position is shared by every reader of the list.

#include "base/containers/cmtarray.h"
#include "base/object/cmobject.h"

class CmArray;
class FAttributes;

namespace FAttrListDetail
{
// A full list doubles its capacity rather than growing by the arrays' step of
// 10: a list read item by item would otherwise be copied once per 10 items.
template <class Array>
inline void makeRoom(Array& items)
{
    const int32 capacity = items.size();
    if (items.count() < capacity || capacity >= (1 << 28)) return;
    items.resize(capacity < 10 ? 10 : capacity * 2);
}
} // namespace FAttrListDetail

class FAttrList : public CmObject
{
    CM_DECLARE_CLASS(FAttrList, CmObject)

    FAttrList() = default;
    FAttrList(const FAttrList& other) = default;
    ~FAttrList() override = default;

    // The number of items; a plain FAttrList holds none.
    virtual int32 count() const { return 0; }

    int32 getPosition() const { return position; }
    void setPosition(int32 index) { position = index; }
    void rewind() { position = 0; }
    // True while an item waits at the read position.
    bool hasNext() const { return position >= 0 && position < count(); }

protected:
    // The item index to hand out next, advancing; -1 (and the position back at
    // 0) when the end is reached.
    int32 takeNextIndex();

    int32 position = 0;
};

// Items held in a CmArray (capacity 0, growth step 10) with a given ownership:
// 1 holds one reference per item, 0 refers to them.
class FObjectList : public FAttrList
{
    CM_DECLARE_CLASS(FObjectList, FAttrList)

    explicit FObjectList(bool owning = true);
    // Owning: clones of the items; referring: the same items.
    FObjectList(const FObjectList& other);
    FObjectList& operator=(const FObjectList&) = delete;
    ~FObjectList() override;

    int32 count() const override;

    bool isOwning() const;
    // Appends without adding a reference: an owning list takes over the
    // caller's. False for null.
    bool add(CmObject* object);
    // The item at an index (no reference added), null outside the list.
    CmObject* at(int32 index) const;
    // The item at the read position (no reference added), advancing; null at
    // the end, where the position returns to 0.
    CmObject* next();
    CmArray& getArray() const { return *items; }

protected:
    CmArray* items;
};

// Nested attribute lists in a CmArray (capacity 0, growth step 10) that holds
// one reference per item.
class FSubList : public FAttrList
{
    CM_DECLARE_CLASS(FSubList, FAttrList)

    FSubList();
    // Clones of the items.
    FSubList(const FSubList& other);
    FSubList& operator=(const FSubList&) = delete;
    ~FSubList() override;

    int32 count() const override;
    // Appends, taking over the caller's reference. False for null.
    bool add(FAttributes* list);
    FAttributes* at(int32 index) const;
    // The item at the read position (no reference added), advancing; null at
    // the end, where the position returns to 0.
    FAttributes* next();
    CmArray& getArray() const { return *items; }

private:
    CmArray* items;
};

class FIntList : public FAttrList
{
    CM_DECLARE_CLASS(FIntList, FAttrList)

    FIntList() : items(0, 10) {}
    FIntList(const FIntList& other) = default;
    ~FIntList() override = default;

    int32 count() const override { return items.count(); }
    bool add(int64 value)
    {
        FAttrListDetail::makeRoom(items);
        return items.add(value);
    }
    // The item at an index; 0 outside the list.
    int64 at(int32 index) const;
    // The item at the read position, advancing; false at the end (position 0,
    // value untouched).
    bool next(int64& value);

private:
    CmTArray<int64> items;
};

class FFloatList : public FAttrList
{
    CM_DECLARE_CLASS(FFloatList, FAttrList)

    FFloatList() : items(0, 10) {}
    FFloatList(const FFloatList& other) = default;
    ~FFloatList() override = default;

    int32 count() const override { return items.count(); }
    bool add(double value)
    {
        FAttrListDetail::makeRoom(items);
        return items.add(value);
    }
    double at(int32 index) const;
    bool next(double& value);

private:
    CmTArray<double> items;
};

// 16-bit texts. An owning list holds its own copies (blocks from new[]) and
// frees them; a referring list keeps the callers' addresses, which must stay
// valid as long as the list is used.
class FStringList : public FAttrList
{
    CM_DECLARE_CLASS(FStringList, FAttrList)

    explicit FStringList(bool owning = true) : items(0, 10), owning(owning) {}
    // Same owning flag; an owning copy copies the texts.
    FStringList(const FStringList& other);
    FStringList& operator=(const FStringList&) = delete;
    ~FStringList() override;

    int32 count() const override { return items.count(); }
    bool isOwning() const { return owning; }
    // Appends the text: a copy when the list owns its texts, else the address.
    // False for null.
    bool add(const char16* text);
    // Appends a block made by `copyText` (or new[]) that the owning list takes
    // over; false, the block freed, for a referring list.
    bool adopt(char16* block);
    const char16* at(int32 index) const;
    // The item at the read position (null at the end, position back at 0).
    const char16* next();
    // Replaces referred texts by owned copies and sets the owning flag.
    bool makeOwned();

    // A copy of a terminated text in a block from new[]; null for null.
    static char16* copyText(const char16* text);

private:
    CmTArray<const char16*> items;
    bool owning;
};
