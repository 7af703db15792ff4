#include "base/containers/fidset.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace
{

TEST(FIDSet, HandsOutAscendingIdsFromTheBase)
{
    FIDSet ids(1000, 128);
    EXPECT_EQ(ids.allocate(), 1000);
    EXPECT_EQ(ids.allocate(), 1001);
    EXPECT_EQ(ids.allocate(), 1002);
}

TEST(FIDSet, ReusesTheLowestFreedId)
{
    FIDSet ids(1000, 128);
    for (int i = 0; i < 5; ++i)
        ids.allocate();
    ids.free(1003);
    ids.free(1001);
    EXPECT_EQ(ids.allocate(), 1001);
    EXPECT_EQ(ids.allocate(), 1003);
    EXPECT_EQ(ids.allocate(), 1005);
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
            const int32 id = ids.allocate();
            ASSERT_EQ(id, 10 + i);
            seen.insert(id);
        }
        EXPECT_EQ(seen.size(), 300u);
        // A freed id below the grown part is found again first.
        ids.free(12);
        EXPECT_EQ(ids.allocate(), 12);
        EXPECT_EQ(ids.allocate(), 310);
    }
}

TEST(FIDSet, IgnoresIdsItNeverHandedOut)
{
    FIDSet ids(1000, 4);
    EXPECT_EQ(ids.allocate(), 1000);
    ids.free(999);
    ids.free(1004);
    ids.free(5000);
    ids.free(-1);
    ids.free(1002); // inside the set, never used
    EXPECT_EQ(ids.allocate(), 1001);
    EXPECT_EQ(ids.allocate(), 1002);
}

TEST(FIDSet, DegenerateConstructionStillWorks)
{
    FIDSet zeroCapacity(1000, 0);
    EXPECT_EQ(zeroCapacity.allocate(), 1000);
    EXPECT_EQ(zeroCapacity.allocate(), 1001);

    FIDSet negativeBase(-5, 2);
    EXPECT_EQ(negativeBase.allocate(), 0);
}

TEST(FIDSet, RefusesIdsBeyondTheIntegerRange)
{
    constexpr int32 top = std::numeric_limits<int32>::max();
    FIDSet ids(top - 1, 2);
    EXPECT_EQ(ids.allocate(), top - 1);
    EXPECT_EQ(ids.allocate(), top);
    // Growing by 2 more would pass the largest int32.
    EXPECT_EQ(ids.allocate(), -1);
    ids.free(top - 1);
    EXPECT_EQ(ids.allocate(), top - 1);
}

} // namespace
