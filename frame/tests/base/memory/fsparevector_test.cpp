#include "base/memory/fsparevector.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// A type of its own, so that no other user of the spare shares this thread's block.
struct SpareTestEntry
{
    int value = 0;
};
using SpareTestList = std::vector<SpareTestEntry>;
} // namespace

// The block comes back empty to the next taker on the same thread, only when
// it is larger than the taker's own, and never to another thread; blocks
// above the bound are not kept.
TEST(SpareVectorTest, KeepsTheLargestBoundedBlockForTheSameThread)
{
    SpareTestList first(1000, SpareTestEntry{7});
    const SpareTestEntry* block = first.data();
    FSpareVector<SpareTestEntry>::keep(first, 4096);
    EXPECT_TRUE(first.empty());

    bool otherThreadGotIt = true;
    std::thread([&] {
        SpareTestList other;
        FSpareVector<SpareTestEntry>::take(other);
        otherThreadGotIt = other.capacity() >= 1000;
    }).join();
    EXPECT_FALSE(otherThreadGotIt);

    SpareTestList larger;
    larger.reserve(2000);
    FSpareVector<SpareTestEntry>::take(larger); // its own block is larger: kept as it is
    EXPECT_EQ(larger.capacity(), 2000u);

    SpareTestList second;
    second.push_back(SpareTestEntry{1});
    FSpareVector<SpareTestEntry>::take(second);
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(second.data(), block);
    EXPECT_GE(second.capacity(), 1000u);

    SpareTestList huge(10000);
    FSpareVector<SpareTestEntry>::keep(huge, 4096);
    SpareTestList third;
    FSpareVector<SpareTestEntry>::take(third);
    EXPECT_LT(third.capacity(), 10000u);
}
