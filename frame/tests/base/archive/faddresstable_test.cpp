#include "base/archive/faddresstable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{

const void* address(std::uintptr_t value)
{
    return reinterpret_cast<const void*>(value);
}

} // namespace

TEST(AddressTableTest, FindsWhatWasEnteredAndNothingElse)
{
    FAddressTable table(4);
    int32 value = -1;
    EXPECT_FALSE(table.find(address(0x1000), value));
    EXPECT_TRUE(table.add(address(0x1000), 7));
    EXPECT_TRUE(table.find(address(0x1000), value));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(table.find(address(0x1010), value));
    EXPECT_FALSE(table.find(nullptr, value));
    EXPECT_FALSE(table.add(nullptr, 1));
    EXPECT_EQ(table.getCount(), 1);
}

TEST(AddressTableTest, TheFirstNumberOfAnAddressStays)
{
    FAddressTable table(4);
    EXPECT_TRUE(table.add(address(0x2000), 1));
    EXPECT_TRUE(table.add(address(0x2000), 2));
    int32 value = 0;
    ASSERT_TRUE(table.find(address(0x2000), value));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(table.getCount(), 1);
}

// Far beyond the first size, in the layouts heaps produce: neighbours 16 bytes
// apart, blocks a page apart (equal low bits), and addresses a megabyte apart,
// which land on one first slot of any table smaller than that.
TEST(AddressTableTest, GrowsAndKeepsEveryEntryWhateverTheSpacing)
{
    for (std::uintptr_t spacing : {std::uintptr_t(16), std::uintptr_t(4096), std::uintptr_t(1) << 20})
    {
        FAddressTable table(10);
        const std::uintptr_t base = std::uintptr_t(1) << 32;
        const int32 count = 20000;
        for (int32 i = 0; i < count; ++i)
            ASSERT_TRUE(table.add(address(base + spacing * std::uintptr_t(i)), i)) << spacing;
        EXPECT_EQ(table.getCount(), count);
        for (int32 i = 0; i < count; ++i)
        {
            int32 value = -1;
            ASSERT_TRUE(table.find(address(base + spacing * std::uintptr_t(i)), value))
                << spacing << " " << i;
            EXPECT_EQ(value, i);
        }
        int32 value = -1;
        EXPECT_FALSE(table.find(address(base + spacing * std::uintptr_t(count)), value));
        EXPECT_FALSE(table.find(address(base - spacing), value));
        EXPECT_FALSE(table.find(address(base + 8), value));
    }
}

// Large blocks are kept for the next table on the thread: a table made after
// another of the same size, or while one is alive, knows none of its entries.
TEST(AddressTableTest, AKeptBlockComesBackEmpty)
{
    for (int32 expected : {3000, 20000, 200000})
    {
        SCOPED_TRACE(expected);
        {
            FAddressTable first(expected);
            for (int32 i = 1; i <= expected; ++i)
                ASSERT_TRUE(first.add(address(std::uintptr_t(i) * 16), i));
        }
        FAddressTable second(expected);
        FAddressTable third(expected);
        int32 value = 0;
        for (int32 i = 1; i <= expected; i += 97)
        {
            ASSERT_FALSE(second.find(address(std::uintptr_t(i) * 16), value));
            ASSERT_FALSE(third.find(address(std::uintptr_t(i) * 16), value));
        }
        EXPECT_TRUE(second.add(address(16), 5));
        EXPECT_FALSE(third.find(address(16), value));
        EXPECT_EQ(second.getCount(), 1);
        EXPECT_EQ(third.getCount(), 0);
    }
}
