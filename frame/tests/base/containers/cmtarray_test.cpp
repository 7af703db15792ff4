/*
 * Drives the growable array template and its key and value variant through their public calls and
 * checks the results after each stage. Two numbers matter throughout: size() is the number of
 * slots allocated, while count() is the number in use. An add that finds the slots full enlarges
 * the block by the growth step, or is refused when that step is 0. Whole sequences are compared by
 * copying the elements out in index order.
 */
#include "base/containers/cmtarray.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

template <class T>
std::vector<T> contents(const CmTArray<T>& array)
{
    // Reads through at() below count(), so unused slots of the block stay out of the result.
    std::vector<T> values;
    for (int32 i = 0; i < array.count(); ++i)
        values.push_back(*array.at(i));
    return values;
}

} // namespace

TEST(CmTArray, NewEmptyGrowsByTenAtATime)
{
    // The prototype's 3 slots and step 0 are chosen to differ from what newEmpty() gives: no slots
    // and a step of 10.
    CmTArray<int> prototype(3, 0);
    std::unique_ptr<CmTContainer<int>> made(prototype.newEmpty());
    auto& array = static_cast<CmTArray<int>&>(*made);
    EXPECT_EQ(array.size(), 0);
    EXPECT_EQ(array.getGrowthStep(), 10);
    array.add(0);
    EXPECT_EQ(array.size(), 10);
    for (int v = 1; v < 10; ++v)
        array.add(v);
    EXPECT_EQ(array.size(), 10);
    // The eleventh value finds 10 of 10 slots used, so one more step makes 20.
    array.add(10);
    EXPECT_EQ(array.size(), 20);
    EXPECT_EQ(array.count(), 11);
    for (int v = 0; v <= 10; ++v)
        EXPECT_EQ(*array.at(v), v);
}

TEST(CmTArray, GrowthStepZeroRefusesBeyondTheInitialSize)
{
    CmTArray<int> array(3, 0);
    EXPECT_EQ(array.size(), 3);
    EXPECT_EQ(array.count(), 0);
    for (int v : {1, 2, 3})
        EXPECT_TRUE(array.add(v));
    // A refused add leaves count and contents as they were.
    EXPECT_FALSE(array.add(4));
    EXPECT_EQ(array.count(), 3);
    EXPECT_EQ(contents(array), (std::vector<int>{1, 2, 3}));
}

TEST(CmTArray, RemoveTakesOnlyTheFirstEqualValue)
{
    CmTArray<int> array;
    for (int v : {1, 2, 3, 2, 4})
        array.add(v);
    EXPECT_TRUE(array.remove(2));
    EXPECT_EQ(contents(array), (std::vector<int>{1, 3, 2, 4}));
    EXPECT_EQ(array.occurrencesOf(2), 1);
    // Indexes shift down after each removal: {1, 3, 2, 4} becomes {3, 2, 4}, and index 2 is then
    // the 4.
    EXPECT_TRUE(array.removeAt(0));
    EXPECT_TRUE(array.removeAt(2));
    EXPECT_EQ(contents(array), (std::vector<int>{3, 2}));
}

TEST(CmTArray, ResizeKeepsDropsAndFrees)
{
    CmTArray<std::string> array(0, 0);
    EXPECT_FALSE(array.add("x")); // no block, no growth
    EXPECT_TRUE(array.resize(4));
    for (const char* s : {"a", "b", "c"})
        array.add(s);
    // Shrinking below the count cuts from the end, so "c" is dropped.
    EXPECT_TRUE(array.resize(2));
    EXPECT_EQ(array.size(), 2);
    EXPECT_EQ(contents(array), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(array.resize(-1));
    EXPECT_EQ(array.size(), 2);
    EXPECT_TRUE(array.resize(0));
    EXPECT_EQ(array.size(), 0);
    EXPECT_EQ(array.count(), 0);
    // With the block freed, index 0 is out of range and at() answers the default element, which
    // can still be dereferenced.
    EXPECT_EQ(*array.at(0), "");
}

TEST(CmTArray, AddingAnOwnValueWhileGrowingCopiesItSafely)
{
    // The value lives in the block that growing replaces.
    CmTArray<std::string> array(2, 1);
    // Forty characters exceed the in-place buffer of the common string implementations, so the
    // text is on the heap and a read after the block is replaced would show up.
    array.add(std::string(40, 'a'));
    array.add(std::string(40, 'b'));
    EXPECT_TRUE(array.add(*array.at(0)));
    EXPECT_EQ(contents(array),
              (std::vector<std::string>{std::string(40, 'a'), std::string(40, 'b'), std::string(40, 'a')}));
}

TEST(CmTArray, CopiesAreIndependent)
{
    CmTArray<int> array(2, 5);
    array.add(1);
    array.add(2);
    CmTArray<int> copy(array);
    // Both slots are taken, so this add also makes the copy grow by its own step.
    copy.add(3);
    EXPECT_EQ(contents(array), (std::vector<int>{1, 2}));
    EXPECT_EQ(contents(copy), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(copy.getGrowthStep(), 5);
    array = copy;
    EXPECT_EQ(contents(array), (std::vector<int>{1, 2, 3}));
    auto& self = array; // through a reference: the assignment itself is what is tested
    array = self;
    EXPECT_EQ(array.count(), 3);
}

TEST(CmAssociationArray, LooksUpByKeyAndInserts)
{
    using Pairs = CmAssociationArray<int, std::string>;
    Pairs pairs(0, 2);
    EXPECT_TRUE(pairs.add(1, "one"));
    EXPECT_TRUE(pairs.add(3, "three"));
    EXPECT_TRUE(pairs.insertAt(1, 2, "two")); // grows past the step
    // An index equal to the count appends; with four pairs stored, 5 and -1 are refused below.
    EXPECT_TRUE(pairs.insertAt(3, 4, "four"));
    EXPECT_FALSE(pairs.insertAt(5, 9, "x"));
    EXPECT_FALSE(pairs.insertAt(-1, 9, "x"));
    ASSERT_EQ(pairs.count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pairs.at(i)->key, i + 1);

    // Pairs compare by key whatever their values.
    EXPECT_EQ(pairs.find(Pairs::Pair(2, ""))->value, "two");
    EXPECT_TRUE(pairs.contains(Pairs::Pair(4, "other")));
    EXPECT_EQ(pairs.find(Pairs::Pair(7, ""))->value, "");
    EXPECT_TRUE(pairs.remove(Pairs::Pair(1, "")));
    EXPECT_EQ(pairs.at(0)->key, 2);

    // A pair whose key and value live in the array itself.
    const Pairs::Pair& first = *pairs.at(0);
    // Making room at index 0 moves the pair that both arguments refer to, so they must be secured
    // before the shift.
    EXPECT_TRUE(pairs.insertAt(0, first.key, first.value));
    EXPECT_EQ(pairs.at(0)->value, "two");
    EXPECT_EQ(pairs.at(1)->value, "two");
}
