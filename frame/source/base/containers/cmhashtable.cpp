/*
 * Stores object pointers in hashed buckets of singly linked nodes. add, remove and the hashed
 * searches go through bucketIndex, which picks one bucket, while removal by identity, access by
 * position and occurrencesOf walk the buckets in index order. countField is the length of the
 * bucket array and elementCount the number of nodes; both must stay in step with the lists,
 * because at and the iterator rely on them. Elements are retained after linking and released only
 * after their node is gone. The iterator keeps a bucket index and a node pointer into the live
 * table.
 */
#include "base/containers/cmhashtable.h"

CM_IMPLEMENT_CLASS(CmHashTable, CmContainer, 1);

CmHashTable::CmHashTable(int32 bucketCount)
{
    resetBuckets(bucketCount);
}

CmHashTable::CmHashTable(const CmHashTable& other) : CmContainer(other), hashFunction(other.hashFunction)
{
    // resetBuckets sets countField from scratch, and the hash function is already in place from
    // the initializer list, so copied elements are spread by the same rule as in the source.
    resetBuckets(other.countField);
    copyFrom(other);
}

CmHashTable::CmHashTable(const CmContainer& other)
{
    resetBuckets(other.count());
    copyFrom(other);
}

CmHashTable& CmHashTable::operator=(const CmHashTable& other)
{
    // Assigning a table to itself would empty the source before it could be copied.
    if (&other == this) return *this;
    // The elements must go first, since resetBuckets frees only the bucket array and would lose
    // the nodes. The hash function is then replaced while the table is empty, so no element sits
    // in a bucket chosen by the old one.
    removeAll();
    hashFunction = other.hashFunction;
    resetBuckets(other.countField);
    copyFrom(other);
    return *this;
}

CmHashTable::~CmHashTable()
{
    // freeBuckets deletes the array alone, so nodes and elements have to be given up before it.
    removeAll();
    freeBuckets();
}

void CmHashTable::freeBuckets()
{
    delete[] buckets;
    buckets = nullptr;
    countField = 0;
}

void CmHashTable::resetBuckets(int32 bucketCount)
{
    // Only ever called on an empty table: no node is left to free.
    freeBuckets();
    elementCount = 0;
    if (bucketCount < 1) return;
    // The trailing parentheses zero the new buckets: count 0 and null first and last. countField
    // is set only after the allocation, so it never claims buckets that do not exist.
    buckets = new Bucket[bucketCount]();
    countField = bucketCount;
}

// Callers check that buckets exist before coming here, because n is a divisor and must not be 0.
int32 CmHashTable::bucketIndex(const CmObject* object) const
{
    const int32 n = countField;
    if (hashFunction)
    {
        // A foreign hash may answer anything; never let it index outside the buckets.
        int32 index = hashFunction(object, n) % n;
        // The remainder keeps the sign of the dividend. With 10 buckets an answer of -23 leaves
        // -3, which becomes 7.
        return index < 0 ? index + n : index;
    }
    return static_cast<int32>(object->hash(static_cast<uint32>(n)) % static_cast<uint32>(n));
}

bool CmHashTable::add(CmObject* element)
{
    if (!element) return false;
    // A table made without buckets gets one rather than dividing by zero.
    if (!buckets) resetBuckets(1);
    // This reference is taken after the possible resetBuckets call, which replaces the array. The
    // node goes to the end of the list, which gives insertion order within the bucket.
    Bucket& bucket = buckets[bucketIndex(element)];
    Node* node = new Node{nullptr, element};
    if (bucket.last)
        bucket.last->next = node;
    else
        bucket.first = node;
    bucket.last = node;
    ++bucket.count;
    ++elementCount;
    retainElement(element);
    return true;
}

void CmHashTable::unlinkNode(Bucket& bucket, Node* before, Node* node)
{
    if (before)
        before->next = node->next;
    else
        bucket.first = node->next;
    // When the last node goes, its predecessor becomes the last one. For a single node that is
    // null, which leaves both first and last null, the state add expects of an empty bucket.
    if (bucket.last == node) bucket.last = before;
    --bucket.count;
    --elementCount;
    // The pointer is saved because the node is deleted before the element is released. By the time
    // the release runs, the list and both counts already describe the table without it.
    CmObject* element = node->element;
    delete node;
    releaseElement(element);
}

bool CmHashTable::remove(CmObject* element)
{
    if (!element || !buckets) return false;
    Bucket& bucket = buckets[bucketIndex(element)];
    Node* before = nullptr;
    // Only the bucket the argument hashes to is searched, so an equal element is found only if it
    // was placed by the same hash value.
    for (Node* node = bucket.first; node; before = node, node = node->next)
    {
        if (node->element->isEqual(element))
        {
            unlinkNode(bucket, before, node);
            return true;
        }
    }
    return false;
}

// Going through all buckets costs more than hashing but finds the object even when its hash has
// changed since it was added.
bool CmHashTable::removeIdentical(const CmObject* object)
{
    if (!object || !buckets) return false;
    for (int32 i = 0; i < countField; ++i)
    {
        Node* before = nullptr;
        for (Node* node = buckets[i].first; node; before = node, node = node->next)
        {
            if (node->element == object)
            {
                unlinkNode(buckets[i], before, node);
                return true;
            }
        }
    }
    return false;
}

bool CmHashTable::removeAt(CmIterator* iterator)
{
    return iterator && removeIdentical(iterator->current());
}

bool CmHashTable::removeAt(int32 index)
{
    // An index out of range gives null from at, which removeIdentical answers with false.
    return removeIdentical(at(index));
}

void CmHashTable::removeAll()
{
    for (int32 i = 0; i < countField; ++i)
    {
        Bucket& bucket = buckets[i];
        Node* node = bucket.first;
        // Detach the bucket first: a released element may look at the table.
        bucket = Bucket{0, nullptr, nullptr};
        while (node)
        {
            // The successor and the element are read before the node is deleted. The count drops
            // with each node, so it never includes an element that is already being released.
            Node* next = node->next;
            CmObject* element = node->element;
            delete node;
            --elementCount;
            releaseElement(element);
            node = next;
        }
    }
    elementCount = 0;
}

CmObject* CmHashTable::at(int32 index) const
{
    if (index < 0 || index >= elementCount) return nullptr;
    for (int32 i = 0; i < countField; ++i)
    {
        // Whole buckets are skipped by their counts. With counts 2, 0, 3 and index 3, the first
        // bucket leaves 1, the empty one leaves 1, and the third holds it as its second node.
        if (index >= buckets[i].count)
        {
            index -= buckets[i].count;
            continue;
        }
        Node* node = buckets[i].first;
        while (index-- > 0)
            node = node->next;
        return node->element;
    }
    return nullptr;
}

CmObject* CmHashTable::find(const CmObject* object) const
{
    if (!object || !buckets) return nullptr;
    for (Node* node = buckets[bucketIndex(object)].first; node; node = node->next)
        if (node->element->isEqual(object)) return node->element;
    return nullptr;
}

bool CmHashTable::contains(const CmObject* object) const
{
    return CmHashTable::find(object) != nullptr;
}

bool CmHashTable::containsIdentical(const CmObject* object) const
{
    if (!object || !buckets) return false;
    for (Node* node = buckets[bucketIndex(object)].first; node; node = node->next)
        if (node->element == object) return true;
    return false;
}

int32 CmHashTable::occurrencesOf(const CmObject* object) const
{
    if (!object) return 0;
    int32 found = 0;
    // All buckets are visited, so equal elements are counted even where their hashes differ, which
    // find would not see.
    for (int32 i = 0; i < countField; ++i)
        for (Node* node = buckets[i].first; node; node = node->next)
            if (node->element->isEqual(object)) ++found;
    return found;
}

CmIterator* CmHashTable::newIterator() const
{
    // The iterator belongs to the caller, who deletes it, and it must not outlive the table it
    // points to.
    return new CmHashTableIterator(*this);
}

bool CmHashTable::rehash(int32 newBucketCount)
{
    const int32 n = newBucketCount < 1 ? 1 : newBucketCount;
    // Nodes are relinked, not recreated, so elements are neither retained nor released. The old
    // array is kept aside until its last node has moved; for a table without buckets it is null
    // with count 0, and the loop does nothing.
    Bucket* oldBuckets = buckets;
    const int32 oldCount = countField;

    // The new index is computed against the new bucket count.
    buckets = new Bucket[n]();
    countField = n;
    int32 moved = 0;
    for (int32 i = 0; i < oldCount; ++i)
    {
        Node* node = oldBuckets[i].first;
        while (node)
        {
            // The link must be saved before the node is cut loose, or the rest of the old list
            // would be lost.
            Node* next = node->next;
            Bucket& bucket = buckets[bucketIndex(node->element)];
            // The old node is reused as the new one: same element, appended last.
            node->next = nullptr;
            if (bucket.last)
                bucket.last->next = node;
            else
                bucket.first = node;
            bucket.last = node;
            ++bucket.count;
            ++moved;
            node = next;
        }
    }
    delete[] oldBuckets;
    elementCount = moved;
    return true;
}

bool CmHashTable::readBinary(FArchive& archive)
{
    // The binary form stores no bucket count: a table read back has one bucket.
    // The whole container block is read, so that what follows it is not misread.
    rehash(1);
    return CmContainer::readBinary(archive);
}

// ---------------------------------------------------------------------------
// CmHashTableIterator

CmHashTableIterator::CmHashTableIterator(const CmHashTable& table) : table(&table)
{
    first();
}

void CmHashTableIterator::firstFrom(int32 index)
{
    node = nullptr;
    // The member bucket is itself the loop variable, so it always names the bucket that node lies
    // in. When nothing is found it ends at countField and node stays null, which is what done
    // tests.
    for (bucket = index; bucket < table->countField; ++bucket)
    {
        if (table->buckets[bucket].first)
        {
            node = table->buckets[bucket].first;
            return;
        }
    }
}

void CmHashTableIterator::lastFrom(int32 index)
{
    node = nullptr;
    for (bucket = index; bucket >= 0; --bucket)
    {
        if (table->buckets[bucket].last)
        {
            node = table->buckets[bucket].last;
            return;
        }
    }
}

void CmHashTableIterator::first()
{
    firstFrom(0);
}

void CmHashTableIterator::last()
{
    // A table without buckets starts at -1, so the loop in lastFrom never runs and the iterator is
    // done at once.
    lastFrom(table->countField - 1);
}

CmObject* CmHashTableIterator::next()
{
    if (!node) return nullptr;
    CmObject* element = node->element;
    // The step is taken before the element is handed out. With A and B in bucket 0 and C in bucket
    // 2, the calls answer A, B, C and then null.
    if (node->next)
        node = node->next;
    else
        firstFrom(bucket + 1);
    return element;
}

CmObject* CmHashTableIterator::previous()
{
    if (!node) return nullptr;
    CmObject* element = node->element;
    CmHashTable::Node* first = table->buckets[bucket].first;
    // A bucket's first node has no predecessor, so the walk goes on at the end of the nearest
    // earlier bucket that is not empty. From bucket 0 that search starts at -1 and the iterator is
    // done.
    if (node == first)
    {
        lastFrom(bucket - 1);
        return element;
    }
    CmHashTable::Node* before = first;
    // Nodes have no back link, so the predecessor is looked for from the start of the bucket.
    while (before && before->next != node)
        before = before->next;
    node = before;
    return element;
}
