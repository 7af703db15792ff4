#pragma once
// An indexed container of keyed items: in list order, by key through a hash
// (keys equal ignoring ASCII letter case are one key), and by key prefix
// through a name index sorted the same way. Media lists keep their items here,
// keyed by the native path of each medium's file.
//
// The hash starts with 10 buckets and grows with the items (prime bucket
// counts, since the hash multiplies by 64 and a count with many factors of
// two would keep only the last characters), so lookups stay short in lists
// of a hundred thousand media.

#include "base/object/cmobject.h"

#include <string>
#include <string_view>
#include <vector>

class PIndexItem : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PIndexItem, CmObject)
    CmObject* clone() const override { return new PIndexItem(*this); }

public:
    explicit PIndexItem(std::string key = {}) : key(std::move(key)) {}
    PIndexItem(const PIndexItem& other) : CmObject(other), key(other.key) {}

    // The position in the container that holds it (kept by the container).
    int32 getIndex() const { return index; }
    void setIndex(int32 position) { index = position; }
    const std::string& getKey() const { return key; }

    // Another PIndexItem whose key is equal ignoring case.
    bool isEqual(const CmObject* other) const override;
    uint32 hash(uint32 tableSize) const override { return hashKey(key, tableSize); }

    // (h * 64 + c) modulo the table size over the key's case-folded bytes.
    static uint32 hashKey(std::string_view key, uint32 tableSize);
    // Below 0, 0 or above 0, ignoring ASCII letter case.
    static int32 compareKeys(std::string_view a, std::string_view b);

protected:
    void setKey(std::string text) { key = std::move(text); }

private:
    int32 index = -1;
    std::string key;
};

class PIndexCont
{
public:
    PIndexCont();
    PIndexCont(const PIndexCont&) = delete;
    PIndexCont& operator=(const PIndexCont&) = delete;
    // Releases every item.
    ~PIndexCont();

    int32 count() const { return static_cast<int32>(items.size()); }
    // Null outside 0 .. count - 1.
    PIndexItem* at(int32 position) const;
    // The position of the first item whose key equals the item's (ignoring
    // case); -1 when there is none.
    int32 indexOf(const PIndexItem* item) const;
    // The first item keyed so; null when there is none.
    PIndexItem* find(std::string_view key) const;

    // The container takes over the caller's reference (null is ignored).
    void add(PIndexItem* item);
    void insertAt(int32 position, PIndexItem* item);
    // Sorted: at its place by the items' comparison (after those equal to
    // it); otherwise appended. The position, or -1 for no item.
    int32 add(PIndexItem* item, bool sorted);
    // The old item is released; false outside the list or for no item.
    bool replaceAt(int32 position, PIndexItem* item);
    bool removeAt(int32 position);
    bool remove(PIndexItem* item);
    void removeAll();
    // Appends the items in their order (taking over the caller's references),
    // entering them in the name index in one pass.
    void addAll(std::vector<PIndexItem*>& batch);
    // Merges the other container's items (both sorted by the items'
    // comparison) in one pass, with a reference of this container's own.
    void addAll(const PIndexCont& other);
    // Every item whose key begins with the text (ignoring case), in name order.
    void findAllByPrefix(std::string_view text, std::vector<PIndexItem*>& result) const;
    // By the items' comparison; then renumbers.
    void sort();

    int32 bucketCount() const { return static_cast<int32>(buckets.size()); }

private:
    void enter(PIndexItem* item);
    void leave(PIndexItem* item);
    void renumber(int32 from);
    void growHash();
    std::vector<PIndexItem*>& bucketOf(std::string_view key);
    const std::vector<PIndexItem*>& bucketOf(std::string_view key) const;

    std::vector<PIndexItem*> items;
    // Sorted by key ignoring case; equal keys in the order they came.
    std::vector<PIndexItem*> nameIndex;
    std::vector<std::vector<PIndexItem*>> buckets;
};
