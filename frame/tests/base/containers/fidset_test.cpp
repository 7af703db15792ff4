#include "base/containers/fidset.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace
{

TEST(FIDSet, HandsOutAscendingIdsFromTheBase)
{
    FIDSet ids(1000, 128);
    EXPECT_EQ(ids.newId(), 1000);
    EXPECT_EQ(ids.newId(), 1001);
    EXPECT_EQ(ids.newId(), 1002);
}

TEST(FIDSet, ReusesTheLowestFreedId)
{
    FIDSet ids(1000, 128);
    for (int i = 0; i < 5; ++i)
        ids.newId();
    ids.freeId(1003);
    ids.freeId(1001);
    EXPECT_EQ(ids.newId(), 1001);
    EXPECT_EQ(ids.newId(), 1003);
    EXPECT_EQ(ids.newId(), 1005);
}

// Capacities that do and do not fill whole words of the bit set: growth must
// neither skip nor repeat an id.
TEST(FIDSet, GrowsByItsCapacityWithoutGapsOrRepeats)
{
    for (int32 capacity : {1, 5, 32, 33, 128})
    {
        SCOPED_TRACE(capacity);
        FIDSet ids(10, capacity);
        std::set<int32> seen;
        for (int32 i = 0; i < 300; ++i)
        {
            const int32 id = ids.newId();
            ASSERT_EQ(id, 10 + i);
            seen.insert(id);
        }
        EXPECT_EQ(seen.size(), 300u);
        // A freed id below the grown part is found again first.
        ids.freeId(12);
        EXPECT_EQ(ids.newId(), 12);
        EXPECT_EQ(ids.newId(), 310);
    }
}

TEST(FIDSet, IgnoresIdsItNeverHandedOut)
{
    FIDSet ids(1000, 4);
    EXPECT_EQ(ids.newId(), 1000);
    ids.freeId(999);
    ids.freeId(1004);
    ids.freeId(5000);
    ids.freeId(-1);
    ids.freeId(1002); // inside the set, never used
    EXPECT_EQ(ids.newId(), 1001);
    EXPECT_EQ(ids.newId(), 1002);
}

TEST(FIDSet, DegenerateConstructionStillWorks)
{
    FIDSet zeroCapacity(1000, 0);
    EXPECT_EQ(zeroCapacity.newId(), 1000);
    EXPECT_EQ(zeroCapacity.newId(), 1001);

    FIDSet negativeBase(-5, 2);
    EXPECT_EQ(negativeBase.newId(), 0);
}

TEST(FIDSet, RefusesIdsBeyondTheIntegerRange)
{
    constexpr int32 top = std::numeric_limits<int32>::max();
    FIDSet ids(top - 1, 2);
    EXPECT_EQ(ids.newId(), top - 1);
    EXPECT_EQ(ids.newId(), top);
    // Growing by 2 more would pass the largest int32.
    EXPECT_EQ(ids.newId(), -1);
    ids.freeId(top - 1);
    EXPECT_EQ(ids.newId(), top - 1);
}

TEST(FIDSet, TheMenuSetsStartWhereTheMenusCountFrom)
{
    FIDSet menus(10, 256);
    EXPECT_EQ(menus.newId(), 10);
    EXPECT_EQ(menus.newId(), 11);
    EXPECT_EQ(menus.newId(), 12);
    menus.freeId(11);
    EXPECT_EQ(menus.newId(), 11);
    for (int32 i = 3; i < 256; ++i)
        menus.newId();
    EXPECT_EQ(menus.size(), 256);
    EXPECT_EQ(menus.newId(), 266) << "the 257th";
    EXPECT_EQ(menus.size(), 512);

    FIDSet commands(0x41303030, 256); // 'A000'
    EXPECT_EQ(commands.newId(), 0x41303030);
    EXPECT_EQ(commands.getFirstId(), 0x41303030);
    // Stray ids neither clear another bit nor grow the set.
    commands.freeId(0x41303030 - 1);
    commands.freeId(0x7FFFFFF0);
    EXPECT_EQ(commands.size(), 256);
    EXPECT_EQ(commands.newId(), 0x41303031);
}

} // namespace
