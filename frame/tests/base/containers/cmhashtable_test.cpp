/*
 * Checks CmHashTable by filling it with small elements whose integer key decides both equality and
 * bucket, so expected orders can be worked out by hand: bucket by bucket, and by insertion within
 * a bucket. Two helpers turn a container into a list of keys, forwards and backwards, and most
 * order checks compare those lists. The fixture keeps one reference to what it makes until after
 * the test body, when the local tables are gone, so elements outlive their removal. Ownership
 * tests instead count references and destructions, using a global counter that they reset first.
 */
#include "base/containers/cmhashtable.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/containers/cmlinkedlist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace
{

// Counts the end of every HashProbe, including stack probes used only for searching. A test that
// reads it must set it to zero first and mind which local probes are still alive at the check.
int gHashProbesDestroyed = 0;

// An element equal to others of the same key, hashed by its key, so that a
// test decides which bucket it lands in.
class HashProbe : public CmObject
{
    CM_DECLARE_CLASS(HashProbe, CmObject)

    explicit HashProbe(int32 key = 0) : key(key) {}
    HashProbe(const HashProbe& other) : CmObject(other), key(other.key) {}
    ~HashProbe() override { ++gHashProbesDestroyed; }

    // Equality goes by key alone, so a stack probe can find or remove a stored element that is a
    // different object. The null and class checks come before the cast, which is itself unchecked.
    bool isEqual(const CmObject* other) const override
    {
        return other && other->isA("HashProbe") && static_cast<const HashProbe*>(other)->key == key;
    }
    // The cast makes a negative key wrap to a large unsigned value, so the remainder still falls
    // in 0 to tableSize - 1: key 23 with 10 buckets gives 3. A tableSize of 0 would divide by
    // zero, so a table without buckets must not ask for a hash.
    uint32 hash(uint32 tableSize) const override { return static_cast<uint32>(key) % tableSize; }
    // Reads exactly the one int32 that writeBinary puts out. The two must change together, or
    // whatever follows the element in the stream is read from the wrong place.
    bool readBinary(FArchive& archive) override { return archive.getStream()->readInt32(key); }
    bool writeBinary(FArchive& archive) override { return archive.getStream()->writeInt32(key); }

    int32 key;
};
CM_IMPLEMENT_CLASS(HashProbe, CmObject, 1);

// Keys of the elements in iteration order.
std::vector<int32> hashKeysOf(const CmContainer& container)
{
    std::vector<int32> keys;
    CmIterator* iterator = container.newIterator();
    // next() hands back the element the iterator stands on and then advances, so the first element
    // is included. The cast is unchecked: the container may hold only HashProbe objects. The
    // iterator belongs to the caller, hence the delete.
    while (!iterator->done())
        keys.push_back(static_cast<HashProbe*>(iterator->next())->key);
    delete iterator;
    return keys;
}

// The same walking backwards from the last element.
std::vector<int32> keysBackwards(const CmContainer& container)
{
    std::vector<int32> keys;
    CmIterator* iterator = container.newIterator();
    // A new iterator stands on the first element, so it has to be moved to the last before walking
    // back. previous() returns the current element and then steps towards the front.
    iterator->last();
    while (!iterator->done())
        keys.push_back(static_cast<HashProbe*>(iterator->previous())->key);
    delete iterator;
    return keys;
}

// Holds probes for a test and releases the test's own references at the end.
class HashTableTest : public ::testing::Test
{
protected:
    // Returns a probe with its creation reference still held by the fixture. Do not hand such a
    // probe to a table in ownership mode 1: the table would give back that same reference and
    // TearDown would release it again.
    HashProbe* make(int32 key)
    {
        auto* probe = new HashProbe(key);
        made.push_back(probe);
        return probe;
    }
    // Runs after the test body, so tables local to the body are already destroyed and have dropped
    // any references of their own.
    void TearDown() override
    {
        for (HashProbe* probe : made)
            probe->releaseRef();
    }
    // In order of creation, which tests rely on when they pick an element by index, such as
    // made[3] for the fourth probe made.
    std::vector<HashProbe*> made;
};

TEST_F(HashTableTest, RootHashPicksBucketFromAddress)
{
    // (address >> 4) mod bucket count: 0x1230 lands in bucket 291 mod 10 = 1.
    // With 10 buckets only the address mod 160 matters, so objects are placed
    // at addresses alike to 0x1230, 0x1220 (bucket 0) and 0x1240 (bucket 2).
    alignas(16) static unsigned char arena[4096];
    auto base = reinterpret_cast<std::uintptr_t>(arena);
    auto placeAt = [&](std::uintptr_t like)
    {
        std::uintptr_t address = base + 160 * 2;
        // Moves forward to the next address with the same remainder mod 160 as `like`. For 0x1230
        // that remainder is 16; from an address with remainder 48 the step is (16 + 160 - 48) %
        // 160 = 128, and 48 + 128 = 176 leaves 16 again. Adding 160 first keeps the unsigned
        // subtraction from wrapping.
        address += (like % 160 + 160 - address % 160) % 160;
        return new (reinterpret_cast<void*>(address)) CmObject;
    };
    CmObject* inBucket1 = placeAt(0x1230);
    CmObject* inBucket0 = placeAt(0x1220);
    CmObject* inBucket2 = placeAt(0x1240);
    EXPECT_EQ(inBucket1->hash(10), 1u);

    {
        CmHashTable table(10); // mode 0: the placed objects are never released
        // Added from the highest bucket to the lowest, so the ascending order seen through at()
        // can come only from the buckets and not from insertion.
        table.add(inBucket2);
        table.add(inBucket1);
        table.add(inBucket0);
        EXPECT_EQ(table.at(0), inBucket0);
        EXPECT_EQ(table.at(1), inBucket1);
        EXPECT_EQ(table.at(2), inBucket2);
        EXPECT_TRUE(table.containsIdentical(inBucket1));
    }
    // The objects sit in the static arena, so their destructors are called directly; delete would
    // try to free memory that never came from the heap. The table's scope has closed by then.
    for (CmObject* object : {inBucket0, inBucket1, inBucket2})
        object->~CmObject();
}

TEST_F(HashTableTest, SameObjectTwiceIsStoredTwice)
{
    CmHashTable table(10);
    HashProbe* a = make(1);
    HashProbe* equalToA = make(1);
    EXPECT_TRUE(table.add(a));
    EXPECT_TRUE(table.add(a));
    EXPECT_TRUE(table.add(equalToA));
    EXPECT_EQ(table.count(), 3);
    EXPECT_EQ(table.size(), 10);
    HashProbe probe(1);
    EXPECT_EQ(table.occurrencesOf(&probe), 3);

    // One remove takes out the first equal element only.
    EXPECT_TRUE(table.remove(&probe));
    EXPECT_EQ(table.count(), 2);
    // Bucket 1 held a, a, equalToA; dropping the first leaves a, equalToA. The count below is
    // still 2 for a, although it is stored once, because occurrences are counted by equality.
    EXPECT_EQ(table.at(0), a);
    EXPECT_EQ(table.at(1), equalToA);
    EXPECT_EQ(table.occurrencesOf(a), 2);
}

TEST_F(HashTableTest, TableWithoutBuckets)
{
    // A negative bucket count is taken as zero. Lookups and removals on such a table must answer
    // "not there" without computing a bucket.
    for (int32 buckets : {0, -3})
    {
        CmHashTable table(buckets);
        EXPECT_EQ(table.size(), 0);
        EXPECT_EQ(table.count(), 0);
        EXPECT_TRUE(table.isEmpty());
        CmIterator* iterator = table.newIterator();
        EXPECT_TRUE(iterator->done());
        iterator->last();
        EXPECT_TRUE(iterator->done());
        delete iterator;

        HashProbe* probe = make(7);
        EXPECT_EQ(table.find(probe), nullptr);
        EXPECT_FALSE(table.contains(probe));
        EXPECT_FALSE(table.containsIdentical(probe));
        EXPECT_FALSE(table.remove(probe));
        EXPECT_FALSE(table.removeAt(0));
        EXPECT_EQ(table.occurrencesOf(probe), 0);
        EXPECT_EQ(table.at(0), nullptr);

        // The first insertion gives the table one bucket instead of dividing by zero.
        EXPECT_TRUE(table.add(probe));
        EXPECT_EQ(table.size(), 1);
        EXPECT_EQ(table.count(), 1);
        EXPECT_EQ(table.find(probe), probe);
    }
}

TEST_F(HashTableTest, BucketKeepsInsertionOrderThroughRemovals)
{
    CmHashTable table(10);
    // 3, 13, 23 share bucket 3; 5 sits after it, 1 before it.
    for (int32 key : {13, 5, 3, 1, 23})
        table.add(make(key));
    EXPECT_EQ(hashKeysOf(table), (std::vector<int32>{1, 13, 3, 23, 5}));
    EXPECT_EQ(keysBackwards(table), (std::vector<int32>{5, 23, 3, 13, 1}));

    // Middle of the bucket, then its first: the last node stays reachable.
    HashProbe three(3), thirteen(13);
    EXPECT_TRUE(table.remove(&three));
    EXPECT_TRUE(table.remove(&thirteen));
    EXPECT_EQ(table.count(), 3);
    EXPECT_EQ(hashKeysOf(table), (std::vector<int32>{1, 23, 5}));
    EXPECT_EQ(keysBackwards(table), (std::vector<int32>{5, 23, 1}));

    // The bucket's tail is right: a new element goes behind 23.
    table.add(make(33));
    EXPECT_EQ(hashKeysOf(table), (std::vector<int32>{1, 23, 33, 5}));
    HashProbe twentyThree(23);
    EXPECT_TRUE(table.remove(&twentyThree));
    // With 23 gone the order is 1, 33, 5, so index 1 is 33, the last element left in bucket 3.
    // Removing it empties the bucket, and adding 43 then shows that no stale tail is left behind.
    EXPECT_TRUE(table.remove(table.at(1)));
    table.add(make(43));
    EXPECT_EQ(hashKeysOf(table), (std::vector<int32>{1, 43, 5}));

    // 53 also belongs to bucket 3, where 43 is stored, so the search has to compare and reject an
    // element rather than just meet an empty bucket.
    HashProbe absent(53);
    EXPECT_FALSE(table.remove(&absent));
    EXPECT_FALSE(table.remove(nullptr));
    EXPECT_EQ(table.count(), 3);
}

TEST_F(HashTableTest, RemoveAtTakesTheVeryObject)
{
    CmHashTable table(10);
    HashProbe* first = make(4);
    HashProbe* equal = make(4);
    HashProbe* other = make(6);
    table.add(first);
    table.add(equal);
    table.add(other);

    // The iterator stands on `equal`; the equal element before it stays.
    CmIterator* iterator = table.newIterator();
    iterator->next();
    ASSERT_EQ(iterator->current(), equal);
    // Removal goes by the iterator's position, not by equality; a search for an equal element
    // would have taken `first`, which precedes it in bucket 4.
    EXPECT_TRUE(table.removeAt(iterator));
    delete iterator;
    EXPECT_EQ(table.count(), 2);
    EXPECT_TRUE(table.containsIdentical(first));
    EXPECT_FALSE(table.containsIdentical(equal));

    // The order is now first, other, so index 1 is `other`. Once it is gone, index 1 equals the
    // count and is refused below.
    EXPECT_TRUE(table.removeAt(1));
    EXPECT_EQ(table.count(), 1);
    EXPECT_FALSE(table.containsIdentical(other));

    EXPECT_FALSE(table.removeAt(1));
    EXPECT_FALSE(table.removeAt(-1));
    EXPECT_FALSE(table.removeAt(static_cast<CmIterator*>(nullptr)));
    CmIterator* done = table.newIterator();
    // One step passes the only remaining element and leaves the iterator at its end, where there
    // is nothing to remove.
    done->next();
    EXPECT_TRUE(done->done());
    EXPECT_FALSE(table.removeAt(done));
    delete done;
    EXPECT_EQ(table.count(), 1);
}

TEST_F(HashTableTest, AtFollowsIterationOrder)
{
    CmHashTable table(10);
    // Adds 98, 91, down to 0. Fifteen elements in ten buckets leave five buckets with two
    // elements, the larger key first since it was added earlier: bucket 0 holds 70, 0. Index 12 is
    // 98, the first element of bucket 8.
    for (int32 key = 14; key >= 0; --key)
        table.add(make(key * 7));
    ASSERT_EQ(table.count(), 15);
    std::vector<int32> order = hashKeysOf(table);
    for (int32 i = 0; i < 15; ++i)
        EXPECT_EQ(static_cast<HashProbe*>(table.at(i))->key, order[i]);
    EXPECT_EQ(static_cast<HashProbe*>(table.at(12))->key, order[12]);
    EXPECT_EQ(table.at(15), nullptr);
    EXPECT_EQ(table.at(-1), nullptr);
    EXPECT_EQ(table.indexOf(table.at(12)), 12);
}

TEST_F(HashTableTest, RehashRebuildsBuckets)
{
    CmHashTable table(10);
    for (int32 key : {12, 3, 22, 1, 14})
        table.add(make(key));
    EXPECT_EQ(hashKeysOf(table), (std::vector<int32>{1, 12, 22, 3, 14}));

    EXPECT_TRUE(table.rehash(0));
    EXPECT_EQ(table.size(), 1);
    EXPECT_EQ(table.count(), 5);
    EXPECT_EQ(hashKeysOf(table), (std::vector<int32>{1, 12, 22, 3, 14}));

    // Elements are put back in iteration order, not in the order they were first added. That is
    // why 1 comes before 22 in bucket 1, although 22 was added earlier.
    EXPECT_TRUE(table.rehash(3));
    EXPECT_EQ(table.size(), 3);
    // Bucket 0: 12, 3; bucket 1: 1, 22; bucket 2: 14 — each in the former order.
    EXPECT_EQ(hashKeysOf(table), (std::vector<int32>{12, 3, 1, 22, 14}));
    // 22 has moved from bucket 2 (22 mod 10) to bucket 1 (22 mod 3), so finding it shows that
    // searches use the new bucket count.
    HashProbe probe(22);
    EXPECT_TRUE(table.contains(&probe));

    CmHashTable empty(0);
    // Rehashing raises zero or negative sizes to one bucket, unlike the constructor, which keeps a
    // table at zero.
    EXPECT_TRUE(empty.rehash(-4));
    EXPECT_EQ(empty.size(), 1);
    EXPECT_EQ(empty.count(), 0);
}

TEST_F(HashTableTest, IteratorCrossesEmptyBuckets)
{
    CmHashTable table(10);
    for (int32 key : {9, 0, 5, 15})
        table.add(make(key));
    CmIterator* iterator = table.newIterator();
    EXPECT_EQ(static_cast<HashProbe*>(iterator->current())->key, 0);
    // The order is 0, 5, 15, 9. Two steps from 0 cross the empty buckets 1 to 4 and end on 15,
    // which is returned without being passed.
    EXPECT_EQ(static_cast<HashProbe*>(iterator->skipForward(2))->key, 15);
    // previous from 15 goes back within its bucket, then to the lower bucket.
    EXPECT_EQ(static_cast<HashProbe*>(iterator->previous())->key, 15);
    EXPECT_EQ(static_cast<HashProbe*>(iterator->previous())->key, 5);
    EXPECT_EQ(static_cast<HashProbe*>(iterator->previous())->key, 0);
    EXPECT_TRUE(iterator->done());
    EXPECT_EQ(iterator->previous(), nullptr);
    EXPECT_EQ(iterator->next(), nullptr);
    // An iterator that has run off the front is not spent: last() puts it back on an element.
    iterator->last();
    EXPECT_EQ(static_cast<HashProbe*>(iterator->next())->key, 9);
    EXPECT_TRUE(iterator->done());
    delete iterator;
}

TEST_F(HashTableTest, SearchesRefuseNullAndAnswerStoredElement)
{
    CmHashTable table(5);
    HashProbe* stored = make(8);
    table.add(stored);
    HashProbe equal(8);
    EXPECT_EQ(table.find(&equal), stored);
    EXPECT_TRUE(table.contains(&equal));
    EXPECT_FALSE(table.containsIdentical(&equal));
    EXPECT_TRUE(table.containsIdentical(stored));
    EXPECT_EQ(table.find(nullptr), nullptr);
    EXPECT_FALSE(table.contains(nullptr));
    EXPECT_FALSE(table.containsIdentical(nullptr));
    EXPECT_EQ(table.occurrencesOf(nullptr), 0);
    EXPECT_FALSE(table.add(nullptr));
    EXPECT_EQ(table.count(), 1);
}

// Each case: ownership mode, then the element's count (besides the test's own
// reference) after add and after removal; 0 after removal means destroyed.
// Mode 0 holds (no count changes), 1 owns (removal gives back the creation
// reference), 2 shares (retain, then release).
struct OwnershipCase
{
    uint16 mode;
    int32 afterAdd;
    int32 afterRemove;
};

class HashTableOwnership : public ::testing::TestWithParam<OwnershipCase>
{
};

// The element starts with its creation reference plus the test's own, so each expected count is
// the case's value plus one. For mode 2 that gives 3 after add and 2 after removal.
TEST_P(HashTableOwnership, InsertionAndRemovalRules)
{
    const OwnershipCase c = GetParam();
    // Every way out of the table: remove, both removeAt, removeAll, destruction.
    for (int way = 0; way < 5; ++way)
    {
        gHashProbesDestroyed = 0;
        auto* element = new HashProbe(3);
        element->retain(); // the test's own reference keeps it observable
        auto* table = new CmHashTable(10);
        table->ownership = c.mode;
        table->add(element);
        EXPECT_EQ(element->getRefCount(), c.afterAdd + 1) << "mode " << c.mode;
        switch (way)
        {
        case 0:
            EXPECT_TRUE(table->remove(element));
            break;
        case 1:
        {
            CmIterator* iterator = table->newIterator();
            EXPECT_TRUE(table->removeAt(iterator));
            delete iterator;
            break;
        }
        case 2:
            EXPECT_TRUE(table->removeAt(0));
            break;
        case 3:
            table->removeAll();
            EXPECT_EQ(table->count(), 0);
            EXPECT_EQ(table->size(), 10);
            break;
        // Way 4 leaves the element in the table, so the releaseRef below, which destroys the
        // table, has to let go of it.
        default:
            break;
        }
        table->releaseRef();
        EXPECT_EQ(element->getRefCount(), c.afterRemove + 1) << "mode " << c.mode << " way " << way;
        EXPECT_EQ(gHashProbesDestroyed, 0);
        element->releaseRef();
        // In mode 1 the release above was the last one and destroyed the element, so a second
        // would touch freed memory. In modes 0 and 2 one reference is still left.
        if (c.mode != 1) element->releaseRef(); // the creation reference the table never took over
        EXPECT_EQ(gHashProbesDestroyed, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, HashTableOwnership,
                         ::testing::Values(OwnershipCase{0, 1, 1}, OwnershipCase{1, 1, 0},
                                           OwnershipCase{2, 2, 1}),
                         [](const ::testing::TestParamInfo<OwnershipCase>& info)
                         { return "Mode" + std::to_string(info.param.mode); });

// Elements are created directly and not through the fixture, because the table takes over their
// only reference. The local probe is still alive at both checks, so the counter shows stored
// elements only.
TEST(HashTableOwnershipMode1, RemovalDestroysElementAddedWithOneReference)
{
    gHashProbesDestroyed = 0;
    CmHashTable table(10);
    table.ownership = 1;
    table.add(new HashProbe(1));
    table.add(new HashProbe(2));
    table.add(new HashProbe(3));
    HashProbe probe(1);
    EXPECT_TRUE(table.remove(&probe));
    EXPECT_EQ(gHashProbesDestroyed, 1);
    table.removeAll();
    EXPECT_EQ(gHashProbesDestroyed, 3);
}

TEST_F(HashTableTest, CopiesKeepShapeAndMode)
{
    CmHashTable source(7);
    // Sends every element to bucket 2. Keys 1, 2, 3 would come out in the same order under their
    // own hash, so the copied function is compared separately below.
    source.setHashFunction([](const CmObject*, int32) -> int32 { return 2; });
    source.ownership = 2;
    for (int32 key : {1, 2, 3})
        source.add(make(key));

    CmHashTable copy(source);
    EXPECT_EQ(copy.size(), 7);
    EXPECT_EQ(copy.ownership, 2);
    EXPECT_EQ(copy.getHashFunction(), source.getHashFunction());
    EXPECT_EQ(hashKeysOf(copy), (std::vector<int32>{1, 2, 3}));
    EXPECT_EQ(copy.at(0), source.at(0));
    // One reference from the fixture, one from source and one from copy: a mode 2 copy shares the
    // elements instead of cloning them.
    EXPECT_EQ(made[0]->getRefCount(), 3);

    // Mode 1 copies hold clones.
    CmHashTable owning(4);
    owning.ownership = 1;
    owning.add(new HashProbe(5));
    CmObject* cloned = owning.clone();
    auto* clone = static_cast<CmHashTable*>(cloned);
    EXPECT_TRUE(clone->isA("CmHashTable"));
    EXPECT_EQ(clone->size(), 4);
    ASSERT_EQ(clone->count(), 1);
    EXPECT_NE(clone->at(0), owning.at(0));
    EXPECT_TRUE(clone->at(0)->isEqual(owning.at(0)));
    clone->releaseRef();

    // Assignment empties, takes the other's shape and elements.
    CmHashTable assigned(2);
    assigned.ownership = 2;
    assigned.add(make(9));
    assigned = source;
    EXPECT_EQ(assigned.size(), 7);
    EXPECT_EQ(hashKeysOf(assigned), (std::vector<int32>{1, 2, 3}));
    // made[3] is the probe with key 9. Only the fixture's reference is left, so assignment
    // released the old element.
    EXPECT_EQ(made[3]->getRefCount(), 1);
    const CmHashTable& self = assigned;
    // Self-assignment must leave the elements in place; emptying the target first would also empty
    // what is to be copied.
    assigned = self;
    EXPECT_EQ(assigned.count(), 3);
}

TEST_F(HashTableTest, CopyFromOtherContainerSizesBucketsByCount)
{
    CmLinkedList list;
    for (int32 key = 0; key < 5; ++key)
        list.add(make(key));
    // The cast selects the constructor for any container. It has no bucket count to copy, so it
    // takes the element count, and keys 0 to 4 each get a bucket of their own.
    CmHashTable table(static_cast<const CmContainer&>(list));
    EXPECT_EQ(table.size(), 5);
    EXPECT_EQ(table.count(), 5);
    EXPECT_EQ(table.getHashFunction(), nullptr);
    EXPECT_EQ(hashKeysOf(table), (std::vector<int32>{0, 1, 2, 3, 4}));

    // An empty list gives no buckets; the table still accepts elements.
    CmLinkedList empty;
    CmHashTable fromEmpty(static_cast<const CmContainer&>(empty));
    EXPECT_EQ(fromEmpty.size(), 0);
    EXPECT_TRUE(fromEmpty.add(made[2]));
    EXPECT_EQ(fromEmpty.find(made[2]), made[2]);
}

TEST_F(HashTableTest, HashFunctionAnswersAreKeptInRange)
{
    CmHashTable table(4);
    table.setHashFunction([](const CmObject* element, int32) -> int32
                          { return static_cast<const HashProbe*>(element)->key; });
    // -1 → bucket 3, 6 → bucket 2, 1 → bucket 1.
    for (int32 key : {-1, 6, 1})
        table.add(make(key));
    EXPECT_EQ(hashKeysOf(table), (std::vector<int32>{1, 6, -1}));
    HashProbe probe(6);
    // Searching and removing must bring the function's answer into range just as add does, or an
    // element stored in bucket 2 for answer 6 would not be found.
    EXPECT_EQ(table.find(&probe), made[1]);
    EXPECT_TRUE(table.remove(&probe));
    EXPECT_EQ(hashKeysOf(table), (std::vector<int32>{1, -1}));
}

TEST_F(HashTableTest, BinaryFormReadsBackAllItWrote)
{
    FMemoryStream stream;
    {
        CmHashTable table(10);
        table.ownership = 2;
        for (int32 key : {4, 11, 2})
            table.add(make(key));
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(table.writeBinary(archive));
        // Written straight to the stream behind the table. Reading it back intact shows that
        // readBinary consumed neither more nor less than writeBinary produced.
        stream.writeInt32(0x5EA1);
    }
    stream.rewind();
    {
        CmHashTable table(10);
        FNewArchive archive(&stream, false);
        ASSERT_TRUE(table.readBinary(archive));
        EXPECT_EQ(table.ownership, 2);
        // The bucket count is not restored: the table ends with one bucket although both writer
        // and reader were built with ten. A single bucket keeps arrival order, so 11, 2, 4 is the
        // order in which the writer's buckets were walked.
        EXPECT_EQ(table.size(), 1);
        EXPECT_EQ(hashKeysOf(table), (std::vector<int32>{11, 2, 4}));
        // What follows the table is where it was written.
        int32 sentinel = 0;
        EXPECT_TRUE(stream.readInt32(sentinel));
        EXPECT_EQ(sentinel, 0x5EA1);
    }

    // An empty table writes the mode and a zero count and reads back as such.
    FMemoryStream emptyStream;
    {
        CmHashTable table(3);
        table.ownership = 1;
        FNewArchive archive(&emptyStream, true);
        EXPECT_TRUE(table.writeBinary(archive));
    }
    // Six bytes fit a 16-bit mode and a 32-bit count, with no room for a bucket count.
    EXPECT_EQ(emptyStream.getSize(), 6);
    emptyStream.rewind();
    CmHashTable read(3);
    FNewArchive archive(&emptyStream, false);
    EXPECT_TRUE(read.readBinary(archive));
    EXPECT_EQ(read.ownership, 1);
    EXPECT_EQ(read.count(), 0);
}

TEST(HashTableClass, RecordMakesTenBuckets)
{
    // Creation by class name passes no bucket count, so the size of 10 checked below is the
    // registered default. The caller holds the new object's reference and must release it.
    CmObject* object = FClassRegistry::instance()->createInstance("CmHashTable");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->isA("CmHashTable"));
    EXPECT_TRUE(object->isA("CmContainer"));
    EXPECT_TRUE(object->isA("CmObject"));
    EXPECT_FALSE(object->isA("CmHashDictionary"));
    EXPECT_EQ(static_cast<CmHashTable*>(object)->size(), 10);
    object->releaseRef();
}

} // namespace
