#include "base/containers/cmtorderedarray.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Ordered by key alone; the tag tells equal keys apart.
struct OrderedKeyed
{
    int key = 0;
    int tag = 0;
    bool operator==(const OrderedKeyed& other) const { return key == other.key; }
    bool operator<(const OrderedKeyed& other) const { return key < other.key; }
    bool operator>(const OrderedKeyed& other) const { return key > other.key; }
};

std::vector<std::pair<int, int>> contents(const CmTOrderedArray<OrderedKeyed>& array)
{
    std::vector<std::pair<int, int>> values;
    for (int32 i = 0; i < array.count(); ++i)
        values.emplace_back(array.at(i)->key, array.at(i)->tag);
    return values;
}

} // namespace

TEST(CmTOrderedArray, KeepsEqualValuesInInsertionOrder)
{
    CmTOrderedArray<OrderedKeyed> array(0, 2);
    int tag = 0;
    for (int key : {5, 1, 5, 3, 5, 1, 9, 0, 3})
        ASSERT_TRUE(array.add({key, ++tag}));
    EXPECT_EQ(contents(array), (std::vector<std::pair<int, int>>{
                                   {0, 8}, {1, 2}, {1, 6}, {3, 4}, {3, 9}, {5, 1}, {5, 3}, {5, 5}, {9, 7}}));
}

TEST(CmTOrderedArray, FindInsertPositionGoesBehindEquals)
{
    CmTOrderedArray<int> array;
    EXPECT_EQ(array.findInsertPosition(3), 0);
    for (int v : {1, 3, 3, 3, 5, 7})
        array.add(v);
    struct Case
    {
        int value;
        int32 position;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 4}, Case{4, 4}, Case{5, 5}, Case{6, 5},
                          Case{7, 6}, Case{8, 6}})
        EXPECT_EQ(array.findInsertPosition(c.value), c.position) << c.value;
}

TEST(CmTOrderedArray, FindIndexAnswersTheFirstOfEqualValues)
{
    CmTOrderedArray<OrderedKeyed> array;
    int tag = 0;
    for (int key : {2, 2, 2, 2, 4, 6, 6})
        array.add({key, ++tag});
    EXPECT_EQ(array.findIndex({2, 0}), 0);
    EXPECT_EQ(array.findIndex({6, 0}), 5);
    EXPECT_EQ(array.findIndex({5, 0}), -1);
    EXPECT_EQ(array.find({6, 0})->tag, 6);
    EXPECT_EQ(array.find({5, 0}), array.getDefault());
    EXPECT_EQ(array.occurrencesOf({2, 0}), 4);
    EXPECT_EQ(array.occurrencesOf({3, 0}), 0);
    EXPECT_TRUE(array.contains({4, 0}));
    EXPECT_FALSE(array.contains({7, 0}));

    EXPECT_TRUE(array.remove({2, 0}));
    EXPECT_EQ(array.at(0)->tag, 2); // the first of the equal ones went
}

TEST(CmTOrderedArray, GrowthStepZeroRefusesWhenFull)
{
    CmTOrderedArray<int> array(2, 0);
    EXPECT_TRUE(array.add(2));
    EXPECT_TRUE(array.add(1));
    EXPECT_FALSE(array.add(3));
    EXPECT_EQ(array.count(), 2);
    EXPECT_EQ(*array.at(0), 1);
}

TEST(CmTOrderedArray, AddingAnOwnValueIsSafe)
{
    CmTOrderedArray<int> array(4, 0);
    for (int v : {1, 2, 3})
        array.add(v);
    EXPECT_TRUE(array.add(*array.at(0))); // shifting would move the value it reads
    EXPECT_EQ(*array.at(0), 1);
    EXPECT_EQ(*array.at(1), 1);
    EXPECT_EQ(*array.at(3), 3);
    EXPECT_TRUE(array.resize(4));
    EXPECT_FALSE(array.add(0));
}

namespace
{

// Refuses every value.
struct Refusing : CmTOrderedArray<int>
{
    int32 findInsertPosition(const int&) const override { return -1; }
};

} // namespace

TEST(CmTOrderedArray, AddAsksTheVirtualInsertPosition)
{
    Refusing array;
    EXPECT_FALSE(array.add(1));
    EXPECT_EQ(array.count(), 0);
}

TEST(CmTOrderedArray, CopiesAreIndependent)
{
    CmTOrderedArray<int> array;
    array.add(2);
    CmTOrderedArray<int> copy(array);
    copy.add(1);
    EXPECT_EQ(array.count(), 1);
    EXPECT_EQ(*copy.at(0), 1);
    array = copy;
    EXPECT_EQ(array.count(), 2);
}
