#include "base/memory/fmemoryzone.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(FMemoryZone, ResizeKeepsTheContentAndANullBlockAllocates)
{
    FMemoryZone& zone = FMemoryZone::audio();
    EXPECT_EQ(&zone, &FMemoryZone::audio());
    auto* block = static_cast<unsigned char*>(zone.resize(nullptr, 16));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 16; ++i)
        block[i] = static_cast<unsigned char>(i);
    block = static_cast<unsigned char*>(zone.resize(block, 1 << 20));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(block[i], i);
    block = static_cast<unsigned char*>(zone.resize(block, 4));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[3], 3);
    zone.free(block);
    zone.free(nullptr);
}

TEST(FMemoryZone, ResizingToNothingNeverFreesBehindTheCallersBack)
{
    FMemoryZone zone("test");
    auto* block = static_cast<unsigned char*>(zone.allocate(8));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 8);
    // The C heap may free the block here and answer null, which a caller
    // would take for a failure that kept the block.
    auto* kept = static_cast<unsigned char*>(zone.resize(block, 0));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept[0], 0x5A);
    zone.free(kept);
}
