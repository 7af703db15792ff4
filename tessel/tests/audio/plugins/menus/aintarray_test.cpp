#include "audio/plugins/menus/aintarray.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

std::vector<int32> contents(const AIntArray& array)
{
    return std::vector<int32>(array.data(), array.data() + array.count());
}

TEST(SlotIntArray, ResizeKeepsTheValuesThatFit)
{
    const int32 five[] = {10, 20, 30, 40, 50};
    AIntArray array;
    array.assign(five, 5);
    ASSERT_TRUE(array.resize(3));
    EXPECT_EQ(contents(array), (std::vector<int32>{10, 20, 30}));
    ASSERT_TRUE(array.resize(5));
    EXPECT_EQ(contents(array), (std::vector<int32>{10, 20, 30, 0, 0}));
    ASSERT_TRUE(array.resize(0));
    EXPECT_EQ(array.count(), 0);
    EXPECT_EQ(array.data(), nullptr);
}

TEST(SlotIntArray, EmptyAndInvalidSizes)
{
    AIntArray array;
    EXPECT_TRUE(array.resize(0));
    EXPECT_EQ(array.count(), 0);
    const int32 two[] = {7, 8};
    array.assign(two, 2);
    EXPECT_FALSE(array.resize(-1));
    EXPECT_EQ(contents(array), (std::vector<int32>{7, 8}));
    // No values or none to copy leave the array as it is.
    array.assign(nullptr, 4);
    array.assign(two, 0);
    EXPECT_EQ(contents(array), (std::vector<int32>{7, 8}));
}

TEST(SlotIntArray, CopiesOwnTheirBlock)
{
    const int32 three[] = {1, 2, 3};
    AIntArray original;
    original.assign(three, 3);
    AIntArray copy(original);
    copy[0] = 99;
    EXPECT_EQ(original[0], 1);
    AIntArray assigned;
    assigned = original;
    EXPECT_EQ(contents(assigned), contents(original));
    EXPECT_NE(assigned.data(), original.data());
    assigned = AIntArray();
    EXPECT_EQ(assigned.count(), 0);
}

} // namespace
