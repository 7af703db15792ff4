#pragma once
// CmHashTable, the object container that finds an element by hashing.
//
// A fixed number of buckets, each a short singly linked list of nodes kept in
// insertion order. The container's count field holds the bucket count (what
// `size` answers); the table keeps its element count itself. An element's
// bucket comes from the table's hash function when one is set, else from the
// element's own `hash` of the bucket count. Nothing grows the table on
// insertion: the creator picks the bucket count for the expected number of
// elements, and only `rehash` (or assignment) changes it. Duplicates are
// allowed.
//
// Iteration runs bucket by bucket in increasing index, and within a bucket in
// insertion order. After any insertion or removal an iterator must be restarted
// with `first` or `last` (a removed current node is freed).
//
// A table made with fewer than one bucket has none (size 0) until the first
// `add`, which gives it one. A bucket index answered by a hash is reduced into
// the table's range, so a wayward hash can never reach outside the buckets.

#include "base/containers/cmcontainer.h"

class CmHashTableIterator;

class CmHashTable : public CmContainer
{
    CM_DECLARE_CLASS(CmHashTable, CmContainer)

    // Chooses the bucket of an element: (element, bucket count) → index.
    using HashFunction = int32 (*)(const CmObject* element, int32 bucketCount);

    // An empty table; below 1 bucket it has none and size 0.
    explicit CmHashTable(int32 bucketCount = 10);
    // Same bucket count and hash function, then `copyFrom(other)`.
    CmHashTable(const CmHashTable& other);
    // As many buckets as `other` has elements (none when it is empty), then
    // `copyFrom(other)`.
    explicit CmHashTable(const CmContainer& other);
    CmHashTable& operator=(const CmHashTable& other);
    ~CmHashTable() override;

    bool readBinary(FArchive& archive) override;

    // The bucket count.
    int32 size() const override { return countField; }
    // The number of elements in all buckets.
    int32 count() const override { return elementCount; }
    bool isEmpty() const override { return elementCount == 0; }
    bool add(CmObject* element) override;
    // Removes the first element of the object's bucket that is equal to it.
    bool remove(CmObject* element) override;
    // Both forms remove the very object (searched bucket by bucket, not through
    // its hash); the iterator is not moved.
    bool removeAt(CmIterator* iterator) override;
    bool removeAt(int32 index) override;
    void removeAll() override;
    // The element at a position of the iteration order; null outside 0..count() - 1.
    CmObject* at(int32 index) const override;
    // The searches test each element with `element->isEqual(object)`.
    CmObject* find(const CmObject* object) const override;
    bool contains(const CmObject* object) const override;
    bool containsIdentical(const CmObject* object) const override;
    int32 occurrencesOf(const CmObject* object) const override;
    CmIterator* newIterator() const override;

    // Rebuilds the buckets with a new count (1 when below 1), keeping every
    // element; the iteration order follows the new buckets. Answers true.
    bool rehash(int32 newBucketCount);

    // Null restores the elements' own `hash`. Takes effect for later
    // insertions and searches: call `rehash` when the table already has elements.
    void setHashFunction(HashFunction function) { hashFunction = function; }
    HashFunction getHashFunction() const { return hashFunction; }

protected:
    struct Node
    {
        Node* next;
        CmObject* element;
    };
    struct Bucket
    {
        int32 count;
        Node* first;
        Node* last;
    };

    // Frees the nodes and bucket array of an emptied table and makes
    // `bucketCount` empty buckets (none below 1).
    void resetBuckets(int32 bucketCount);

private:
    friend class CmHashTableIterator;

    int32 elementCount = 0;
    Bucket* buckets = nullptr;
    HashFunction hashFunction = nullptr;

    // The bucket of an object, always within 0..size() - 1; needs buckets.
    int32 bucketIndex(const CmObject* object) const;
    // Unlinks the node behind `before` (the first when null) from a bucket,
    // applies the removal rule to its element and frees the node.
    void unlinkNode(Bucket& bucket, Node* before, Node* node);
    // Removes the first node, over all buckets in order, holding the very object.
    bool removeIdentical(const CmObject* object);
    void freeBuckets();
};

// Walks a CmHashTable bucket by bucket; made by `CmHashTable::newIterator`.
class CmHashTableIterator : public CmIterator
{
public:
    explicit CmHashTableIterator(const CmHashTable& table);

    bool done() const override { return node == nullptr; }
    CmObject* next() override;
    CmObject* previous() override;
    CmObject* current() const override { return node ? node->element : nullptr; }
    // The first node of the first non-empty bucket.
    void first() override;
    // The last node of the last non-empty bucket.
    void last() override;

private:
    const CmHashTable* table;
    int32 bucket = 0;
    CmHashTable::Node* node = nullptr;

    void firstFrom(int32 index);
    void lastFrom(int32 index);
};
