/*
 * Checks the hash table and the dictionary built on it with hash functions simple enough to work
 * out by hand. A table needs its hash function set before it accepts values, and the number the
 * function answers selects the bucket. Iteration goes through the buckets in ascending order and
 * through each bucket in order of addition, so expected sequences follow from the function. The
 * number of buckets does not change as values are added.
 */
#include "base/containers/cmthashtable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// The bucket is the value's tens digit, so tests choose buckets directly.
int32 byTens(const int& value, int32 buckets)
{
    // With 5 buckets, 31 goes to bucket 3 and 12 to bucket 1. A value of -10 or less can give a
    // negative bucket, so the tests use this with values from 0 up.
    return (value / 10) % buckets;
}

std::vector<int> iterate(const CmTHashTable<int>& table)
{
    std::vector<int> values;
    std::unique_ptr<CmTIterator<int>> iterator(table.newIterator());
    while (!iterator->done())
        values.push_back(*iterator->next());
    return values;
}

std::vector<int> iterateBackwards(const CmTHashTable<int>& table)
{
    std::vector<int> values;
    std::unique_ptr<CmTIterator<int>> iterator(table.newIterator());
    for (iterator->last(); !iterator->done();)
        values.push_back(*iterator->previous());
    return values;
}

} // namespace

TEST(CmTHashTable, RefusesEveryValueWithoutAHashFunction)
{
    CmTHashTable<int> table(10);
    EXPECT_FALSE(table.add(1));
    // Zero equals the default element's value, yet it is refused like any other.
    EXPECT_FALSE(table.add(0));
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.find(1), table.getDefault());
    EXPECT_FALSE(table.remove(1));
    EXPECT_EQ(table.occurrencesOf(1), 0);
}

TEST(CmTHashTable, RefusesABucketOutsideTheTable)
{
    CmTHashTable<int> table(3);
    // Answers the value itself as the bucket, so with 3 buckets only 0 to 2 are accepted. Lookups
    // pass through the same range check, which is why finding 3 is a plain miss.
    table.setHashFunction([](const int& value, int32) -> int32 { return value; });
    EXPECT_TRUE(table.add(2));
    EXPECT_FALSE(table.add(3));
    EXPECT_FALSE(table.add(-1));
    EXPECT_EQ(table.find(3), table.getDefault());
    EXPECT_EQ(table.count(), 1);
}

TEST(CmTHashTable, BucketCountIsFixedAndAtLeastOne)
{
    EXPECT_EQ(CmTHashTable<int>(0).size(), 1);
    EXPECT_EQ(CmTHashTable<int>(-4).size(), 1);
    CmTHashTable<int> table(3);
    table.setHashFunction(byTens);
    // The multiples of 7 from 0 to 98 are 15 values, five times the number of buckets, and the
    // table still keeps its 3.
    for (int v = 0; v < 100; v += 7)
        table.add(v);
    EXPECT_EQ(table.size(), 3);
    EXPECT_EQ(table.count(), 15);
    std::unique_ptr<CmTContainer<int>> fresh(table.newEmpty());
    // The new table has the default 10 buckets and not the 3 of its source.
    EXPECT_EQ(fresh->size(), 10);
}

TEST(CmTHashTable, IteratesBucketByBucketInOrderOfAddition)
{
    CmTHashTable<int> table(5);
    table.setHashFunction(byTens);
    for (int v : {31, 11, 35, 12, 33, 41})
        table.add(v);
    // Bucket 1 holds 11 and 12, bucket 3 holds 31, 35 and 33, and bucket 4 holds 41. Indexes count
    // along this same order, so at(3) is 35.
    EXPECT_EQ(iterate(table), (std::vector<int>{11, 12, 31, 35, 33, 41}));
    EXPECT_EQ(iterateBackwards(table), (std::vector<int>{41, 33, 35, 31, 12, 11}));
    EXPECT_EQ(*table.at(3), 35);
}

TEST(CmTHashTable, DuplicatesAreKeptAndRemovedOneAtATime)
{
    CmTHashTable<int> table(4);
    // All four values have tens digit 2 and share one bucket, so the removals below work on a
    // single chain.
    table.setHashFunction(byTens);
    for (int v : {21, 22, 21, 23})
        table.add(v);
    EXPECT_EQ(table.occurrencesOf(21), 2);
    EXPECT_TRUE(table.remove(21));
    EXPECT_EQ(iterate(table), (std::vector<int>{22, 21, 23}));
    // Middle, then first of the bucket: the last stays reachable.
    EXPECT_TRUE(table.remove(21));
    EXPECT_TRUE(table.remove(22));
    EXPECT_EQ(iterate(table), std::vector<int>{23});
    EXPECT_TRUE(table.add(24)); // appended behind the bucket's last
    EXPECT_EQ(iterate(table), (std::vector<int>{23, 24}));
    EXPECT_EQ(iterateBackwards(table), (std::vector<int>{24, 23}));
}

TEST(CmTHashTable, RemoveAtTakesTheVeryElement)
{
    CmTHashTable<int> table(4);
    table.setHashFunction(byTens);
    // Both fives land in bucket 0 and 15 in bucket 1, so iteration gives 5, 5, 15.
    for (int v : {5, 15, 5})
        table.add(v);
    std::unique_ptr<CmTIterator<int>> iterator(table.newIterator());
    iterator->next(); // now on the second 5, in bucket 0 behind the first
    EXPECT_TRUE(table.removeAt(iterator.get()));
    EXPECT_EQ(iterate(table), (std::vector<int>{5, 15}));
    EXPECT_TRUE(table.removeAt(1));
    EXPECT_EQ(iterate(table), std::vector<int>{5});
    EXPECT_FALSE(table.removeAt(1));
    EXPECT_EQ(table.count(), 1);
}

TEST(CmTHashTable, CopiesTakeBucketsAndFunction)
{
    CmTHashTable<int> table(4);
    table.setHashFunction(byTens);
    for (int v : {31, 1, 11})
        table.add(v);
    CmTHashTable<int> copy(table);
    EXPECT_EQ(copy.size(), 4);
    // The copy needs the same function as well as the same bucket count, or its lookups would
    // search other buckets than the values are in.
    EXPECT_EQ(copy.getHashFunction(), table.getHashFunction());
    EXPECT_EQ(iterate(copy), iterate(table));
    copy.add(21);
    EXPECT_EQ(table.count(), 3);

    CmTHashTable<int> other(9);
    other = copy;
    // Assignment drops the target's 9 buckets for the source's 4, and brings the hash function
    // that the target lacked.
    EXPECT_EQ(other.size(), 4);
    EXPECT_EQ(iterate(other), (std::vector<int>{1, 11, 21, 31}));
    auto& self = other; // through a reference: the assignment itself is what is tested
    other = self;
    EXPECT_EQ(other.count(), 4);
}

namespace
{

int32 byKeyLength(const CmTAssociation<std::string, int>& association, int32 buckets)
{
    // With 8 buckets "one" and "two" both land in bucket 3, so looking up "two" meets a stored key
    // and must tell them apart by comparison.
    return static_cast<int32>(association.key.size()) % buckets;
}

} // namespace

TEST(CmTHashDictionary, LooksUpByKey)
{
    CmTHashDictionary<std::string, int> dictionary(8);
    dictionary.setHashFunction(byKeyLength);
    EXPECT_TRUE(dictionary.add({"one", 1}));
    EXPECT_TRUE(dictionary.add({"three", 3}));
    EXPECT_EQ(*dictionary.get("three"), 3);
    EXPECT_EQ(dictionary.get("two"), &dictionary.getDefault()->value);
    EXPECT_TRUE(dictionary.contains({"one", 0}));
    // The value 0 differs from the stored 1, but associations match by key.
    EXPECT_TRUE(dictionary.remove({"one", 0}));
    EXPECT_EQ(dictionary.count(), 1);
}
