#pragma once
// CmTHashTable, a chained hash table of values with a fixed number of buckets,
// and CmTHashDictionary, the hash table of associations looked up by key.
//
// The count field is the bucket count; it never changes after construction.
// The hash function belongs to the table's user: until one is set the table
// refuses every value and finds nothing. A bucket keeps its values in the order
// of addition; iteration runs bucket by bucket.

#include "base/containers/cmtcontainer.h"

template <class T>
class CmTHashTableIterator;

template <class T>
class CmTHashTable : public CmTContainer<T>
{
public:
    // Answers the bucket of a value, in 0..bucketCount - 1.
    using HashFunction = int32 (*)(const T& value, int32 bucketCount);

    struct Node
    {
        Node* next;
        T value;
    };
    struct Bucket
    {
        int32 chainLength;
        Node* first;
        Node* last;
    };

    // At least one bucket.
    explicit CmTHashTable(int32 bucketCount = 10);
    CmTHashTable(const CmTHashTable& other);
    CmTHashTable& operator=(const CmTHashTable& other);
    ~CmTHashTable() override
    {
        clear();
        delete[] buckets;
    }

    CmTContainer<T>* newEmpty() const override { return new CmTHashTable<T>(10); }
    int32 count() const override { return elementCount; }
    // Appends to the value's bucket; no test for duplicates.
    bool add(const T& value) override;
    bool remove(const T& value) override;
    // Removes the very element the iterator stands on.
    bool removeAt(CmTIterator<T>* iterator) override;
    // Removes the element at that position of the iteration order.
    bool removeAt(int32 index) override;
    void removeAll() override { clear(); }
    T* find(const T& value) const override;
    int32 occurrencesOf(const T& value) const override;
    CmTIterator<T>* newIterator() const override { return new CmTHashTableIterator<T>(this); }

    void setHashFunction(HashFunction function) { hashFunction = function; }
    HashFunction getHashFunction() const { return hashFunction; }

protected:
    // The value's bucket, -1 without a hash function or for an index out of
    // range (a faulty hash function must not reach outside the buckets).
    int32 bucketOf(const T& value) const;
    void unlink(Bucket& bucket, Node* node);
    bool removeIdentical(const T* element);
    void clear();
    void appendAll(const CmTHashTable& other);

    HashFunction hashFunction = nullptr;
    int32 elementCount = 0;
    Bucket* buckets = nullptr;

    friend class CmTHashTableIterator<T>;
};

template <class T>
class CmTHashTableIterator : public CmTIterator<T>
{
public:
    explicit CmTHashTableIterator(const CmTHashTable<T>* table) : table(table) { first(); }

    bool done() const override { return node == nullptr; }
    T* next() override;
    T* previous() override;
    T* current() const override { return node ? &node->value : table->getDefault(); }
    void first() override;
    void last() override;

private:
    using Node = typename CmTHashTable<T>::Node;

    // The first node of the first non-empty bucket from `from` upwards.
    void standOnFirstFrom(int32 from);
    // The last node of the last non-empty bucket from `from` downwards.
    void standOnLastFrom(int32 from);

    const CmTHashTable<T>* table;
    int32 bucket = 0;
    Node* node = nullptr;
};

template <class T>
CmTHashTable<T>::CmTHashTable(int32 bucketCount)
{
    const int32 n = bucketCount < 1 ? 1 : bucketCount;
    buckets = new (std::nothrow) Bucket[static_cast<std::size_t>(n)]();
    if (buckets) this->countField = n;
}

template <class T>
CmTHashTable<T>::CmTHashTable(const CmTHashTable& other)
    : CmTContainer<T>(other), hashFunction(other.hashFunction)
{
    buckets =
        new (std::nothrow) Bucket[static_cast<std::size_t>(other.countField > 0 ? other.countField : 1)]();
    if (!buckets) return;
    this->countField = other.countField > 0 ? other.countField : 1;
    appendAll(other);
}

template <class T>
CmTHashTable<T>& CmTHashTable<T>::operator=(const CmTHashTable& other)
{
    if (&other == this) return *this;
    clear();
    if (other.countField != this->countField)
    {
        Bucket* fresh = new (std::nothrow) Bucket[static_cast<std::size_t>(other.countField)]();
        if (!fresh) return *this;
        delete[] buckets;
        buckets = fresh;
        this->countField = other.countField;
    }
    hashFunction = other.hashFunction;
    appendAll(other);
    return *this;
}

template <class T>
void CmTHashTable<T>::appendAll(const CmTHashTable& other)
{
    // The same bucket count and function put each value into the same bucket.
    for (int32 b = 0; b < other.countField && b < this->countField; ++b)
        for (Node* n = other.buckets[b].first; n; n = n->next)
        {
            Node* node = new (std::nothrow) Node{nullptr, n->value};
            if (!node) return;
            Bucket& bucket = buckets[b];
            if (bucket.last)
                bucket.last->next = node;
            else
                bucket.first = node;
            bucket.last = node;
            ++bucket.chainLength;
            ++elementCount;
        }
}

template <class T>
void CmTHashTable<T>::clear()
{
    for (int32 b = 0; b < this->countField; ++b)
    {
        Bucket& bucket = buckets[b];
        while (bucket.first)
        {
            Node* next = bucket.first->next;
            delete bucket.first;
            bucket.first = next;
        }
        bucket.last = nullptr;
        bucket.chainLength = 0;
    }
    elementCount = 0;
}

template <class T>
int32 CmTHashTable<T>::bucketOf(const T& value) const
{
    if (!hashFunction || this->countField < 1) return -1;
    const int32 b = hashFunction(value, this->countField);
    return (b < 0 || b >= this->countField) ? -1 : b;
}

template <class T>
bool CmTHashTable<T>::add(const T& value)
{
    const int32 b = bucketOf(value);
    if (b < 0) return false;
    Node* node = new (std::nothrow) Node{nullptr, value};
    if (!node) return false;
    Bucket& bucket = buckets[b];
    if (bucket.last)
        bucket.last->next = node;
    else
        bucket.first = node;
    bucket.last = node;
    ++bucket.chainLength;
    ++elementCount;
    return true;
}

template <class T>
void CmTHashTable<T>::unlink(Bucket& bucket, Node* node)
{
    if (bucket.first == node)
    {
        bucket.first = node->next;
        if (bucket.last == node) bucket.last = nullptr;
    }
    else
    {
        Node* previous = bucket.first;
        while (previous->next != node)
            previous = previous->next;
        previous->next = node->next;
        if (bucket.last == node) bucket.last = previous;
    }
    delete node;
    --bucket.chainLength;
    --elementCount;
}

template <class T>
bool CmTHashTable<T>::remove(const T& value)
{
    const int32 b = bucketOf(value);
    if (b < 0) return false;
    for (Node* n = buckets[b].first; n; n = n->next)
        if (n->value == value)
        {
            unlink(buckets[b], n);
            return true;
        }
    return false;
}

template <class T>
bool CmTHashTable<T>::removeIdentical(const T* element)
{
    if (element == this->defaultElement) return false;
    for (int32 b = 0; b < this->countField; ++b)
        for (Node* n = buckets[b].first; n; n = n->next)
            if (&n->value == element)
            {
                unlink(buckets[b], n);
                return true;
            }
    return false;
}

template <class T>
bool CmTHashTable<T>::removeAt(CmTIterator<T>* iterator)
{
    if (!iterator || iterator->done()) return false;
    return removeIdentical(iterator->current());
}

template <class T>
bool CmTHashTable<T>::removeAt(int32 index)
{
    if (index < 0 || index >= elementCount) return false;
    return removeIdentical(this->at(index));
}

template <class T>
T* CmTHashTable<T>::find(const T& value) const
{
    const int32 b = bucketOf(value);
    if (b < 0) return this->defaultElement;
    for (Node* n = buckets[b].first; n; n = n->next)
        if (n->value == value) return &n->value;
    return this->defaultElement;
}

template <class T>
int32 CmTHashTable<T>::occurrencesOf(const T& value) const
{
    const int32 b = bucketOf(value);
    if (b < 0) return 0;
    int32 count = 0;
    for (Node* n = buckets[b].first; n; n = n->next)
        if (n->value == value) ++count;
    return count;
}

template <class T>
void CmTHashTableIterator<T>::standOnFirstFrom(int32 from)
{
    node = nullptr;
    for (bucket = from; bucket < table->countField; ++bucket)
        if (table->buckets[bucket].first)
        {
            node = table->buckets[bucket].first;
            return;
        }
}

template <class T>
void CmTHashTableIterator<T>::standOnLastFrom(int32 from)
{
    node = nullptr;
    for (bucket = from; bucket >= 0; --bucket)
        if (table->buckets[bucket].last)
        {
            node = table->buckets[bucket].last;
            return;
        }
}

template <class T>
void CmTHashTableIterator<T>::first()
{
    standOnFirstFrom(0);
}

template <class T>
void CmTHashTableIterator<T>::last()
{
    standOnLastFrom(table->countField - 1);
}

template <class T>
T* CmTHashTableIterator<T>::next()
{
    if (!node) return table->getDefault();
    T* value = &node->value;
    if (node->next)
        node = node->next;
    else
        standOnFirstFrom(bucket + 1);
    return value;
}

template <class T>
T* CmTHashTableIterator<T>::previous()
{
    if (!node) return table->getDefault();
    T* value = &node->value;
    Node* before = nullptr;
    for (Node* n = table->buckets[bucket].first; n && n != node; n = n->next)
        before = n;
    if (before)
        node = before;
    else
        standOnLastFrom(bucket - 1);
    return value;
}

// A hash table of associations, looked up by key. The hash function is given
// the association; it hashes the key.
template <class K, class V>
class CmTHashDictionary : public CmTHashTable<CmTAssociation<K, V>>
{
public:
    using Association = CmTAssociation<K, V>;

    explicit CmTHashDictionary(int32 bucketCount = 10) : CmTHashTable<Association>(bucketCount) {}

    CmTContainer<Association>* newEmpty() const override { return new CmTHashDictionary<K, V>(10); }

    // The value stored for the key, else the default association's value.
    V* get(const K& key) const { return &this->find(Association(key, V()))->value; }
};
