/*
 * Runs one set of typed tests over a list, a hash table and a B-tree dictionary, then checks what
 * differs between them and the association objects they store. Probes made by the fixture keep one
 * reference of the test's own, so their counts can still be read after a dictionary has let go.
 * Probes made with plain `new` are handed over, and a global destruction counter shows whether
 * they were freed. The binary tests write with one archive, rewind the stream and read with
 * another.
 */
#include "base/containers/cmdictionary.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/containers/cmlinkedlist.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Global, so a test must reset it before measuring. Probes on the stack are counted too when they
// go out of scope.
int gDictProbesDestroyed = 0;

// A key or value object: equal, ordered and hashed by its number.
class DictProbe : public CmObject
{
    CM_DECLARE_CLASS(DictProbe, CmObject)

    explicit DictProbe(int32 id = 0) : id(id) {}
    DictProbe(const DictProbe& other) : CmObject(other), id(other.id) {}
    ~DictProbe() override { ++gDictProbesDestroyed; }

    bool isEqual(const CmObject* other) const override
    {
        return other && other->isA("DictProbe") && static_cast<const DictProbe*>(other)->id == id;
    }
    // Answers exactly -1, 0 or 1, and the association tests compare against these values. Null
    // sorts first; any other argument must be a DictProbe, as the cast does not ask.
    int32 compare(const CmObject* other) const override
    {
        if (!other) return 1;
        const int32 otherId = static_cast<const DictProbe*>(other)->id;
        return id < otherId ? -1 : (id > otherId ? 1 : 0);
    }
    // The remainder makes bucket order predictable: with 10 buckets, 12 and 22 both land in bucket
    // 2. `tableSize` must not be 0.
    uint32 hash(uint32 tableSize) const override { return static_cast<uint32>(id) % tableSize; }
    bool readBinary(FArchive& archive) override { return archive.getStream()->readInt32(id); }
    bool writeBinary(FArchive& archive) override { return archive.getStream()->writeInt32(id); }

    int32 id;
};
CM_IMPLEMENT_CLASS(DictProbe, CmObject, 1);

// -1 stands for a null object, so the tests keep to non-negative numbers for real probes.
int32 idOf(const CmObject* object)
{
    return object ? static_cast<const DictProbe*>(object)->id : -1;
}

// Key numbers in iteration order.
std::vector<int32> dictionaryKeysOf(const CmContainer& container)
{
    std::vector<int32> keys;
    CmIterator* iterator = container.newIterator();
    // `next` answers the element and moves on. The cast holds because a dictionary accepts only
    // associations as elements.
    while (!iterator->done())
        keys.push_back(idOf(static_cast<CmAssociation*>(iterator->next())->getKey()));
    delete iterator;
    return keys;
}

// The same operations must hold over the list, the hash table and the tree.
template <class Dictionary>
class DictionaryTest : public ::testing::Test
{
protected:
    // A new probe whose one reference is the test's; a test that hands a
    // reference to a dictionary retains it first, so that counts stay observable.
    DictProbe* probe(int32 id)
    {
        auto* object = new DictProbe(id);
        held.push_back(object);
        return object;
    }
    // The dictionaries of the test body are gone by now. If they balanced their references, the
    // one released here is the last and frees the probe.
    void TearDown() override
    {
        for (DictProbe* object : held)
            object->releaseRef();
    }
    std::vector<DictProbe*> held;
};

using DictionaryTypes = ::testing::Types<CmDictionary, CmHashDictionary, CmBTreeDictionary>;
TYPED_TEST_SUITE(DictionaryTest, DictionaryTypes);

TYPED_TEST(DictionaryTest, AddAssociationKeepsFirstOfEqualKeys)
{
    TypeParam dictionary;
    DictProbe* k1 = this->probe(1);
    DictProbe* k1again = this->probe(1);
    DictProbe* first = this->probe(10);
    DictProbe* second = this->probe(20);
    EXPECT_TRUE(dictionary.addAssociation(k1, first));
    // The refused association is destroyed (the leak checker watches it).
    EXPECT_FALSE(dictionary.addAssociation(k1again, second));
    EXPECT_EQ(dictionary.count(), 1);
    // Looks up with an equal but different object: the first value has stayed, so a refused add
    // does not overwrite.
    EXPECT_EQ(dictionary.valueFor(k1again), first);
    // find answers the stored key, not the argument.
    EXPECT_EQ(dictionary.find(k1again), k1);
    EXPECT_TRUE(dictionary.contains(k1again));
    EXPECT_EQ(dictionary.occurrencesOf(k1again), 1);
    EXPECT_EQ(dictionary.findAssociation(k1again)->getKey(), k1);
    // Mode 0 touched no count.
    for (DictProbe* object : {k1, k1again, first, second})
        EXPECT_EQ(object->getRefCount(), 1);
}

TYPED_TEST(DictionaryTest, AddTakesOnlyAssociationsWithNewKeys)
{
    TypeParam dictionary;
    DictProbe* plain = this->probe(5);
    EXPECT_FALSE(dictionary.add(plain));
    EXPECT_FALSE(dictionary.add(nullptr));
    EXPECT_EQ(dictionary.count(), 0);

    // Not released by the test: once accepted, an association made by the caller is released by
    // the dictionary, even in mode 0.
    auto* association = new CmAssociation(this->probe(2), nullptr);
    EXPECT_TRUE(dictionary.add(association));
    auto* duplicate = new CmAssociation(this->probe(2), this->probe(3));
    EXPECT_FALSE(dictionary.add(duplicate));
    // A refused association stays the caller's to release. `addAssociation` differs: there the
    // dictionary made the association and destroys it itself.
    duplicate->releaseRef();
    EXPECT_EQ(dictionary.count(), 1);
    // A stored null value reads as null, like an absent key.
    EXPECT_EQ(dictionary.valueFor(this->probe(2)), nullptr);
    EXPECT_TRUE(dictionary.contains(this->probe(2)));
}

TYPED_TEST(DictionaryTest, MissingAndNullKeysFindNothing)
{
    TypeParam dictionary;
    dictionary.addAssociation(this->probe(1), this->probe(2));
    DictProbe* absent = this->probe(9);
    EXPECT_EQ(dictionary.find(absent), nullptr);
    EXPECT_EQ(dictionary.findAssociation(absent), nullptr);
    EXPECT_EQ(dictionary.valueFor(absent), nullptr);
    EXPECT_FALSE(dictionary.contains(absent));
    EXPECT_EQ(dictionary.occurrencesOf(absent), 0);
    EXPECT_FALSE(dictionary.remove(absent));
    // Replacing needs an existing key: an absent one is refused and not added, as the unchanged
    // count at the end confirms.
    EXPECT_FALSE(dictionary.replaceValue(absent, this->probe(3)));
    EXPECT_EQ(dictionary.find(nullptr), nullptr);
    EXPECT_FALSE(dictionary.contains(nullptr));
    EXPECT_EQ(dictionary.occurrencesOf(nullptr), 0);
    EXPECT_FALSE(dictionary.remove(nullptr));
    EXPECT_EQ(dictionary.count(), 1);
}

TYPED_TEST(DictionaryTest, Mode1RemoveReleasesKeyValueAndAssociation)
{
    TypeParam dictionary;
    dictionary.ownership = 1;
    DictProbe* key = this->probe(1);
    DictProbe* value = this->probe(2);
    key->retain(); // the references handed to the dictionary
    value->retain();
    ASSERT_TRUE(dictionary.addAssociation(key, value));
    CmAssociation* association = dictionary.findAssociation(key);
    // The second reference keeps the association alive after removal, so that its count can be
    // read. It should fall from 2 to 1, not to 0.
    association->retain();
    EXPECT_EQ(association->getRefCount(), 2);

    // Serves only to find the entry. The dictionary releases the stored key and not this argument,
    // which lives on the stack.
    DictProbe equalKey(1);
    EXPECT_TRUE(dictionary.remove(&equalKey));
    EXPECT_EQ(dictionary.count(), 0);
    EXPECT_EQ(key->getRefCount(), 1);
    EXPECT_EQ(value->getRefCount(), 1);
    EXPECT_EQ(association->getRefCount(), 1);
    association->releaseRef();
}

TYPED_TEST(DictionaryTest, Mode0RemoveReleasesAssociationOnly)
{
    TypeParam dictionary;
    DictProbe* key = this->probe(1);
    DictProbe* value = this->probe(2);
    ASSERT_TRUE(dictionary.addAssociation(key, value));
    CmAssociation* association = dictionary.findAssociation(key);
    // Same arrangement as for mode 1, but no references were handed over for key and value, so
    // their counts must stay at 1.
    association->retain();

    EXPECT_TRUE(dictionary.remove(key));
    EXPECT_EQ(association->getRefCount(), 1);
    EXPECT_EQ(key->getRefCount(), 1);
    EXPECT_EQ(value->getRefCount(), 1);
    association->releaseRef();
}

TYPED_TEST(DictionaryTest, Mode2SharesKeysValuesAndAssociations)
{
    TypeParam dictionary;
    dictionary.ownership = 2;
    DictProbe* key = this->probe(1);
    DictProbe* value = this->probe(2);
    ASSERT_TRUE(dictionary.addAssociation(key, value));
    EXPECT_EQ(key->getRefCount(), 2);
    EXPECT_EQ(value->getRefCount(), 2);
    // One reference only, so that the one release on removal frees it.
    CmAssociation* made = dictionary.findAssociation(key);
    EXPECT_EQ(made->getRefCount(), 1);

    // An association of the caller's: retained, and given back on removal.
    DictProbe* otherKey = this->probe(4);
    DictProbe* otherValue = this->probe(5);
    auto* association = new CmAssociation(otherKey, otherValue);
    ASSERT_TRUE(dictionary.add(association));
    // One reference is the caller's and one the dictionary's. For an association the dictionary
    // made itself, the count above was 1, since nobody else holds it.
    EXPECT_EQ(association->getRefCount(), 2);
    EXPECT_EQ(otherKey->getRefCount(), 2);
    EXPECT_EQ(otherValue->getRefCount(), 2);

    // replaceValue: the old value goes, the new one is retained.
    DictProbe* newValue = this->probe(6);
    EXPECT_TRUE(dictionary.replaceValue(key, newValue));
    // The replaced value is back to the fixture's reference alone, while the association itself
    // stays in place with its key.
    EXPECT_EQ(value->getRefCount(), 1);
    EXPECT_EQ(newValue->getRefCount(), 2);
    EXPECT_EQ(dictionary.valueFor(key), newValue);
    // The same value again must survive the swap.
    EXPECT_TRUE(dictionary.replaceValue(key, newValue));
    EXPECT_EQ(newValue->getRefCount(), 2);

    DictProbe equalOtherKey(4);
    EXPECT_TRUE(dictionary.remove(&equalOtherKey));
    EXPECT_EQ(association->getRefCount(), 1);
    EXPECT_EQ(otherKey->getRefCount(), 1);
    EXPECT_EQ(otherValue->getRefCount(), 1);
    association->releaseRef();

    // Held across `removeAll` so its count can be read afterwards: 2 before, 1 after.
    made->retain();
    dictionary.removeAll();
    EXPECT_EQ(dictionary.ownership, 2);
    EXPECT_EQ(made->getRefCount(), 1);
    EXPECT_EQ(key->getRefCount(), 1);
    EXPECT_EQ(newValue->getRefCount(), 1);
    made->releaseRef();
}

TYPED_TEST(DictionaryTest, RemoveAllKeepsModeAndReleasesByIt)
{
    for (uint16 mode : {0, 1, 2})
    {
        gDictProbesDestroyed = 0;
        {
            TypeParam dictionary;
            dictionary.ownership = mode;
            DictProbe* key = this->probe(1);
            DictProbe* value = this->probe(2);
            // Mode 1 takes over a reference, so the test first takes a second one for the
            // dictionary to consume. Mode 0 takes none, and mode 2 retains for itself.
            if (mode == 1)
            {
                key->retain();
                value->retain();
            }
            DictProbe* keyWithoutValue = this->probe(3);
            if (mode == 1) keyWithoutValue->retain();
            dictionary.addAssociation(key, value);
            // An entry without a value is included because the release rule must pass over the
            // null part and still release the key.
            dictionary.addAssociation(keyWithoutValue, nullptr);
            dictionary.removeAll();
            EXPECT_EQ(dictionary.ownership, mode);
            EXPECT_EQ(dictionary.count(), 0);
            EXPECT_TRUE(dictionary.isEmpty());
            EXPECT_EQ(key->getRefCount(), 1) << "mode " << mode;
            EXPECT_EQ(value->getRefCount(), 1) << "mode " << mode;
            EXPECT_EQ(keyWithoutValue->getRefCount(), 1) << "mode " << mode;
        }
        // The fixture still holds all nine probes of the three rounds, so a destruction here would
        // mean one release too many.
        EXPECT_EQ(gDictProbesDestroyed, 0);
    }
}

TYPED_TEST(DictionaryTest, Mode1DestructionFreesEverything)
{
    gDictProbesDestroyed = 0;
    {
        TypeParam dictionary;
        dictionary.ownership = 1;
        // The numbers 0 to 5 are distinct, so no entry is refused, and six keys plus six values
        // make the 12 destructions expected below.
        for (int32 id = 0; id < 6; ++id)
            dictionary.addAssociation(new DictProbe(id), new DictProbe(100 + id));
        EXPECT_EQ(dictionary.count(), 6);
    }
    EXPECT_EQ(gDictProbesDestroyed, 12);
}

TYPED_TEST(DictionaryTest, RemoveAtReleasesAssociationOnly)
{
    TypeParam dictionary;
    dictionary.ownership = 1;
    DictProbe* key = this->probe(1);
    DictProbe* value = this->probe(2);
    ASSERT_TRUE(dictionary.addAssociation(key, value));
    CmAssociation* association = dictionary.findAssociation(key);
    association->retain();

    CmIterator* iterator = dictionary.newIterator();
    // Unlike `remove`, this gives up only the association, even in mode 1. No extra references
    // were taken for key and value here, so releasing them would have destroyed them. A caller
    // using it on an owning dictionary must release both parts.
    EXPECT_TRUE(dictionary.removeAt(iterator));
    delete iterator;
    EXPECT_EQ(dictionary.count(), 0);
    EXPECT_EQ(association->getRefCount(), 1);
    // The key and value are left alone.
    EXPECT_EQ(key->getRefCount(), 1);
    EXPECT_EQ(value->getRefCount(), 1);
    association->releaseRef();
}

TYPED_TEST(DictionaryTest, CopiesByMode)
{
    // Mode 1: deep copies.
    TypeParam owning;
    owning.ownership = 1;
    owning.addAssociation(new DictProbe(1), new DictProbe(11));
    owning.addAssociation(new DictProbe(2), nullptr);
    CmObject* cloned = owning.clone();
    auto* clone = static_cast<TypeParam*>(cloned);
    EXPECT_TRUE(clone->isTypeOf(owning.className()));
    EXPECT_EQ(clone->ownership, 1);
    ASSERT_EQ(clone->count(), 2);
    DictProbe one(1);
    // In mode 1 key and value are both cloned, so the two dictionaries can free their contents
    // independently.
    EXPECT_NE(clone->find(&one), owning.find(&one));
    EXPECT_EQ(idOf(clone->valueFor(&one)), 11);
    EXPECT_NE(clone->valueFor(&one), owning.valueFor(&one));
    clone->releaseRef();

    // Mode 0: the same associations, each dictionary releasing only its own reference.
    TypeParam holding;
    DictProbe* heldKey = this->probe(3);
    holding.addAssociation(heldKey, this->probe(33));
    CmAssociation* shared = holding.findAssociation(heldKey);
    {
        TypeParam copy(holding);
        EXPECT_EQ(copy.ownership, 0);
        EXPECT_EQ(copy.findAssociation(heldKey), shared);
        // One reference per dictionary on the same association, so destroying the copy leaves it
        // to the original. The key was not retained, as mode 0 asks.
        EXPECT_EQ(shared->getRefCount(), 2);
    }
    EXPECT_EQ(shared->getRefCount(), 1);
    EXPECT_EQ(heldKey->getRefCount(), 1);

    // Mode 2: the copy shares keys and values too.
    TypeParam sharing;
    sharing.ownership = 2;
    DictProbe* sharedKey = this->probe(4);
    DictProbe* sharedValue = this->probe(44);
    sharing.addAssociation(sharedKey, sharedValue);
    {
        // With a declaration this is copy construction, not assignment. The counts of 3 are the
        // fixture's, the original's and the copy's references.
        TypeParam copy = sharing;
        EXPECT_EQ(copy.ownership, 2);
        EXPECT_EQ(sharedKey->getRefCount(), 3);
        EXPECT_EQ(sharedValue->getRefCount(), 3);
    }
    EXPECT_EQ(sharedKey->getRefCount(), 2);
    EXPECT_EQ(sharedValue->getRefCount(), 2);

    // Assignment replaces the contents.
    TypeParam assigned;
    assigned.ownership = 1;
    assigned.addAssociation(new DictProbe(7), new DictProbe(77));
    // The old entry with key 7 must be released under the old contents' mode before the clones of
    // the other dictionary take its place.
    assigned = owning;
    EXPECT_EQ(assigned.count(), 2);
    EXPECT_EQ(assigned.ownership, 1);
    DictProbe seven(7);
    EXPECT_FALSE(assigned.contains(&seven));
    EXPECT_TRUE(assigned.contains(&one));
}

TYPED_TEST(DictionaryTest, BinaryFormRoundTrip)
{
    FMemoryStream stream;
    {
        TypeParam dictionary;
        dictionary.ownership = 1;
        for (int32 id : {3, 1, 2})
            dictionary.addAssociation(new DictProbe(id), new DictProbe(10 * id));
        dictionary.addAssociation(new DictProbe(4), nullptr);
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(dictionary.writeBinary(archive));
        // Written right behind the dictionary. Reading it back intact below proves that
        // `readBinary` consumed exactly the bytes `writeBinary` produced.
        stream.writeInt32(0x5EA1);
    }
    stream.rewind();
    // Reset only after the written dictionary has gone, so its seven probes are not counted.
    gDictProbesDestroyed = 0;
    {
        TypeParam dictionary;
        FNewArchive archive(&stream, false);
        ASSERT_TRUE(dictionary.readBinary(archive));
        EXPECT_EQ(dictionary.ownership, 1);
        EXPECT_EQ(dictionary.count(), 4);
        for (int32 id : {1, 2, 3})
        {
            DictProbe key(id);
            EXPECT_EQ(idOf(dictionary.valueFor(&key)), 10 * id);
        }
        DictProbe four(4);
        EXPECT_TRUE(dictionary.contains(&four));
        // The key without a value survives the round trip: it is found, but its value reads as
        // null.
        EXPECT_EQ(dictionary.valueFor(&four), nullptr);
        int32 sentinel = 0;
        EXPECT_TRUE(stream.readInt32(sentinel));
        EXPECT_EQ(sentinel, 0x5EA1);
    }
    // The 7 keys and values read back belonged to the dictionary in mode 1
    // (the other 4 are the lookup keys).
    EXPECT_EQ(gDictProbesDestroyed, 7 + 4);
}

TYPED_TEST(DictionaryTest, ReadingDropsRepeatedKeysAndOtherObjects)
{
    // A container form holding a repeated key and a plain object.
    FMemoryStream stream;
    {
        // A plain list writes the same container form but accepts what a dictionary would refuse,
        // which is how the repeated key and the foreign object get into the stream.
        CmLinkedList list;
        list.ownership = 1;
        list.add(new CmAssociation(new DictProbe(1), new DictProbe(10)));
        list.add(new DictProbe(99));
        list.add(new CmAssociation(new DictProbe(1), new DictProbe(11)));
        list.add(new CmAssociation(new DictProbe(2), new DictProbe(20)));
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(list.writeBinary(archive));
        // The list owns the associations, not their keys and values.
        CmIterator* iterator = list.newIterator();
        // Must come after writing, which needs the keys and values, and before the list goes,
        // which destroys the associations that lead to them. The plain probe is skipped because it
        // has no key.
        while (!iterator->done())
        {
            CmObject* element = iterator->next();
            if (!element->isA("CmAssociation")) continue;
            auto* association = static_cast<CmAssociation*>(element);
            association->getKey()->releaseRef();
            association->getValue()->releaseRef();
        }
        delete iterator;
    }
    stream.rewind();
    TypeParam dictionary;
    FNewArchive archive(&stream, false);
    // Dropped entries are not errors. Of the four objects read, 99 is no association and the
    // second key 1 is a repeat, leaving 1 with 10 and 2 with 20.
    EXPECT_TRUE(dictionary.readBinary(archive));
    EXPECT_EQ(dictionary.ownership, 1);
    EXPECT_EQ(dictionary.count(), 2);
    DictProbe one(1), two(2);
    EXPECT_EQ(idOf(dictionary.valueFor(&one)), 10);
    EXPECT_EQ(idOf(dictionary.valueFor(&two)), 20);
}

// One association stored in two dictionaries of one archive is read once and
// met again as a shared record: each dictionary must hold its own references
// to the key and value, so that both can go without freeing them twice.
TYPED_TEST(DictionaryTest, AnAssociationSharedByTwoDictionariesIsReadIntoBoth)
{
    FMemoryStream stream;
    {
        auto* shared = new CmAssociation(new DictProbe(1), new DictProbe(10));
        CmLinkedList first, second;
        first.ownership = second.ownership = 1;
        first.add(shared);
        // Both lists are in mode 1 and will release the association once each, so it needs a
        // second reference besides the one from `new`.
        shared->retain();
        second.add(shared);
        // One archive for both lists: only then is the second occurrence written as a reference to
        // the first.
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(first.writeBinary(archive));
        ASSERT_TRUE(second.writeBinary(archive));
        shared->getKey()->releaseRef();
        shared->getValue()->releaseRef();
    }
    stream.rewind();
    DictProbe one(1);
    // On the heap so that it can outlive the block with the second dictionary and the archive. Had
    // the two shared one set of references, the lookup after the block would meet freed objects.
    auto* first = new TypeParam;
    {
        TypeParam second;
        FNewArchive archive(&stream, false);
        ASSERT_TRUE(first->readBinary(archive));
        ASSERT_TRUE(second.readBinary(archive));
        EXPECT_EQ(idOf(first->valueFor(&one)), 10);
        EXPECT_EQ(idOf(second.valueFor(&one)), 10);
    }
    // The first outlives the second and the archive with its key and value.
    EXPECT_EQ(idOf(first->valueFor(&one)), 10);
    delete first;
}

TEST(DictionaryOrder, EachContainerIteratesItsOwnWay)
{
    const std::vector<int32> ids = {12, 3, 7, 1, 22};
    CmDictionary list;
    CmHashDictionary hash(10);
    CmBTreeDictionary tree;
    list.ownership = hash.ownership = tree.ownership = 1;
    for (int32 id : ids)
    {
        // Each dictionary owns what it holds, so it needs a key object of its own.
        list.addAssociation(new DictProbe(id), nullptr);
        hash.addAssociation(new DictProbe(id), nullptr);
        tree.addAssociation(new DictProbe(id), nullptr);
    }
    EXPECT_EQ(dictionaryKeysOf(list), ids);
    // With 10 buckets the keys fall into 2, 3, 7, 1 and 2. Buckets are visited in rising order and
    // entries within one in the order added: 1, then 12 and 22, then 3 and 7.
    EXPECT_EQ(dictionaryKeysOf(hash), (std::vector<int32>{1, 12, 22, 3, 7}));
    EXPECT_EQ(dictionaryKeysOf(tree), (std::vector<int32>{1, 3, 7, 12, 22}));
}

TEST(DictionaryKeyForValue, SkipsNullValuesAndAnswersFirstInOrder)
{
    CmDictionary dictionary;
    dictionary.ownership = 1;
    dictionary.addAssociation(new DictProbe(1), nullptr);
    dictionary.addAssociation(new DictProbe(2), new DictProbe(50));
    dictionary.addAssociation(new DictProbe(3), new DictProbe(50));
    DictProbe fifty(50), none(51);
    // Keys 2 and 3 have equal values, and the earlier entry wins.
    EXPECT_EQ(idOf(dictionary.keyForValue(&fifty)), 2);
    EXPECT_EQ(dictionary.keyForValue(&none), nullptr);
    // Null finds nothing even though key 1 has a null value, so this call cannot be used to look
    // for entries without one.
    EXPECT_EQ(dictionary.keyForValue(nullptr), nullptr);
}

TEST(DictionaryClasses, RecordsAndIdentity)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> isA;
    };
    const Case cases[] = {
        {"CmDictionary", {"CmDictionary", "CmDLinkedList", "CmContainer", "CmObject"}},
        {"CmHashDictionary", {"CmHashDictionary", "CmHashTable", "CmContainer", "CmObject"}},
        {"CmBTreeDictionary", {"CmBTreeDictionary", "CmBTree", "CmContainer", "CmObject"}},
        {"CmAssociation", {"CmAssociation", "CmObject"}},
    };
    for (const Case& c : cases)
    {
        CmObject* object = FClassRegistry::instance()->createInstance(c.name);
        ASSERT_NE(object, nullptr) << c.name;
        EXPECT_STREQ(object->className(), c.name);
        for (const char* name : c.isA)
            EXPECT_TRUE(object->isA(name)) << c.name << " isA " << name;
        EXPECT_FALSE(object->isA("CmArray"));
        object->releaseRef();
    }
    auto* hash =
        static_cast<CmHashDictionary*>(FClassRegistry::instance()->createInstance("CmHashDictionary"));
    // For the hash dictionary `size` is the number of buckets, not of entries. A dictionary
    // created by class name gets 10 of them, and the tree below gets order 3.
    EXPECT_EQ(hash->size(), 10);
    hash->releaseRef();
    auto* tree =
        static_cast<CmBTreeDictionary*>(FClassRegistry::instance()->createInstance("CmBTreeDictionary"));
    EXPECT_EQ(tree->getOrder(), 3);
    tree->releaseRef();
    auto* association =
        static_cast<CmAssociation*>(FClassRegistry::instance()->createInstance("CmAssociation"));
    EXPECT_EQ(association->getKey(), nullptr);
    EXPECT_EQ(association->getValue(), nullptr);
    association->releaseRef();
}

TEST(HashDictionary, CopyKeepsBucketCountAndZeroBucketsWork)
{
    CmHashDictionary source(7);
    source.ownership = 1;
    source.addAssociation(new DictProbe(1), new DictProbe(2));
    CmHashDictionary copy(source);
    EXPECT_EQ(copy.size(), 7);
    EXPECT_EQ(copy.count(), 1);

    CmHashDictionary empty(0);
    empty.ownership = 1;
    EXPECT_EQ(empty.size(), 0);
    DictProbe key(1);
    // With no bucket there is no remainder to take, so the lookup must answer before hashing.
    EXPECT_FALSE(empty.contains(&key));
    EXPECT_TRUE(empty.addAssociation(new DictProbe(1), nullptr));
    EXPECT_TRUE(empty.contains(&key));
    CmHashDictionary assigned(3);
    assigned = empty;
    // The assigned dictionary gave up its 3 buckets for the source's one, which shows that adding
    // to a table without buckets creates a single bucket.
    EXPECT_EQ(assigned.size(), 1);
    EXPECT_TRUE(assigned.contains(&key));
}

// ---------------------------------------------------------------------------
// CmAssociation

TEST(Association, IdentityComesFromTheKey)
{
    // The parts live on the stack, so these associations must not release them; the ones here are
    // used alone and join no dictionary.
    DictProbe k1(1), k1again(1), k2(2), value(5);
    CmAssociation a(&k1, &value), b(&k1again, nullptr), c(&k2, nullptr), keyless(nullptr, &value);

    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_FALSE(a.isEqual(&c));
    EXPECT_FALSE(a.isEqual(nullptr));
    EXPECT_FALSE(a.isEqual(&k1)); // not an association
    // Without a key there is nothing to compare, so such an association is not even equal to
    // itself.
    EXPECT_FALSE(keyless.isEqual(&keyless));
    EXPECT_FALSE(a.isEqual(&keyless));

    EXPECT_EQ(a.compare(&b), 0);
    EXPECT_EQ(a.compare(&c), -1);
    EXPECT_EQ(c.compare(&a), 1);
    // Null, an object of another class and a missing own key all give -1. That is a fallback and
    // no true order: `a` against `k1` says nothing about `k1` against `a`.
    EXPECT_EQ(a.compare(nullptr), -1);
    EXPECT_EQ(a.compare(&k1), -1);
    EXPECT_EQ(keyless.compare(&a), -1);

    EXPECT_EQ(a.hash(10), k1.hash(10));
    EXPECT_EQ(c.hash(10), 2u);
    // Without a key the hash falls back to the base class version, called here by its qualified
    // name to get the expected number.
    EXPECT_EQ(keyless.hash(10), keyless.CmObject::hash(10));
}

TEST(Association, CopiesAreDeep)
{
    gDictProbesDestroyed = 0;
    DictProbe key(1), value(2);
    CmAssociation original(&key, &value);
    CmAssociation copy(original);
    EXPECT_NE(copy.getKey(), &key);
    EXPECT_NE(copy.getValue(), &value);
    EXPECT_TRUE(copy.getKey()->isEqual(&key));
    EXPECT_TRUE(copy.getValue()->isEqual(&value));
    // The association does not release the clones it made when it was copied by hand, so the test
    // returns both.
    copy.getKey()->releaseRef();
    copy.getValue()->releaseRef();

    CmAssociation halfEmpty(&key, nullptr);
    CmAssociation assigned;
    assigned = halfEmpty;
    EXPECT_NE(assigned.getKey(), &key);
    EXPECT_EQ(assigned.getValue(), nullptr);
    const CmAssociation& self = assigned;
    CmObject* before = assigned.getKey();
    // Assignment to itself through a reference must leave the key in place; cloning it again would
    // lose the only pointer to the first clone.
    assigned = self;
    EXPECT_EQ(assigned.getKey(), before);
    before->releaseRef();
    // The two clones of the copy and the one key clone of the assignment; the two probes on the
    // stack are still alive.
    EXPECT_EQ(gDictProbesDestroyed, 3);
}

TEST(Association, BinaryFormKeepsNullParts)
{
    struct Case
    {
        bool withKey;
        bool withValue;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}})
    {
        FMemoryStream stream;
        {
            CmAssociation written(c.withKey ? new DictProbe(1) : nullptr,
                                  c.withValue ? new DictProbe(2) : nullptr);
            FNewArchive archive(&stream, true);
            EXPECT_TRUE(written.writeBinary(archive));
            // Done after writing and by hand, since an association that was simply constructed
            // does not give back its parts. The one read below behaves differently.
            if (written.getKey()) written.getKey()->releaseRef();
            if (written.getValue()) written.getValue()->releaseRef();
        }
        stream.rewind();
        CmAssociation read;
        FNewArchive archive(&stream, false);
        EXPECT_TRUE(read.readBinary(archive)) << c.withKey << c.withValue;
        EXPECT_EQ(idOf(read.getKey()), c.withKey ? 1 : -1);
        EXPECT_EQ(idOf(read.getValue()), c.withValue ? 2 : -1);
        // Read and taken by no dictionary, the association gives back the
        // references the reader handed it when it goes.
    }
}

TEST(Association, TruncatedBinaryFormFails)
{
    FMemoryStream stream;
    {
        DictProbe key(1), value(2);
        CmAssociation written(&key, &value);
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(written.writeBinary(archive));
    }
    // Keep the key record and half of the value's.
    const int64 cut = stream.getSize() - 3;
    FMemoryStream truncated(stream.getData(), cut);
    CmAssociation read;
    FNewArchive archive(&truncated, false);
    EXPECT_FALSE(read.readBinary(archive));
    // The key could be read in full, but a failed read leaves neither part set, so a caller does
    // not find a half-filled association.
    EXPECT_EQ(read.getKey(), nullptr);
    EXPECT_EQ(read.getValue(), nullptr);
}

} // namespace
