/*
 * Checks that a new allocator for 24-byte objects starts with one block, whose index table and
 * data area can be written up to the last entry.
 */
#include "base/memory/fobjectblock.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(FObjectAllocator, StartsWithOneBlockForItsObjectSize)
{
    FObjectAllocator allocator(24);
    EXPECT_EQ(allocator.getObjectSize(), 24);
    ASSERT_EQ(allocator.countBlocks(), 1);
    FObjectBlock* block = allocator.getBlock(0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(allocator.getBlock(1), nullptr);
    EXPECT_EQ(block->objectSize, 24);
    EXPECT_EQ(block->counters[0], 0);
    EXPECT_EQ(block->counters[1], 0);
    ASSERT_NE(block->indexTable, nullptr);
    ASSERT_NE(block->data, nullptr);
    // Both arrays hold 65535 entries.
    block->indexTable[FObjectBlock::kObjectCount - 1] = 7;
    // The last object starts at byte 65534 * 24 = 1572816.
    std::memset(static_cast<char*>(block->data) + (FObjectBlock::kObjectCount - 1) * 24, 1, 24);
}
