/*
 * Checks the position and size that a counting stream reports while bytes are written to it and
 * its position is moved. The first test takes one heap-made stream through a chain of calls, so
 * each expected number depends on the calls before it; the second runs a table of seeks, each on a
 * fresh stream.
 */
#include "storage/streams/fstreamcounter.h"

#include <gtest/gtest.h>

TEST(FStreamCounterTest, CountsWritesAndKeepsTheLargestPosition)
{
    auto* counter = new FStreamCounter;
    char bytes[10] = {};
    EXPECT_EQ(counter->writeRaw(bytes, 10), 10);
    EXPECT_EQ(counter->seek(4, 0), 4);
    EXPECT_EQ(counter->writeRaw(bytes, 2), 2);
    EXPECT_EQ(counter->tell(), 6);
    EXPECT_EQ(counter->getSize(), 10);
    // Mode 2 subtracts the offset from the end: 10 - 3 = 7.
    EXPECT_EQ(counter->seek(3, 2), 7);
    EXPECT_EQ(counter->readRaw(bytes, 10), 0);
    EXPECT_EQ(counter->tell(), 7);

    // Writing past the end raises the size.
    EXPECT_EQ(counter->writeRaw(bytes, 8), 8);
    EXPECT_EQ(counter->getSize(), 15);
    // Negative counts count nothing.
    EXPECT_EQ(counter->writeRaw(bytes, -5), 0);
    EXPECT_EQ(counter->tell(), 15);

    counter->rewind();
    EXPECT_EQ(counter->tell(), 0);
    EXPECT_EQ(counter->getSize(), 0);
    counter->releaseRef();
}

TEST(FStreamCounterTest, SeekClampsBelowZeroAndGrowsBeyondTheSize)
{
    const struct
    {
        int64 offset;
        int32 mode;
        int64 result;
        int64 size;
    } cases[] = {
        {3, 0, 3, 10},  {-4, 0, 0, 10},  {25, 0, 25, 25}, {2, 1, 7, 10},  {-9, 1, 0, 10},  {8, 1, 13, 13},
        {0, 2, 10, 10}, {-6, 2, 16, 16}, {40, 2, 0, 10},  {1, 3, -1, 10}, {1, -1, -1, 10},
    };
    for (const auto& c : cases)
    {
        FStreamCounter counter;
        char bytes[10] = {};
        counter.writeRaw(bytes, 10);
        // Rows start from size 10 and position 5: {8, 1, 13, 13} is 5 + 8 and raises the size,
        // {-6, 2, 16, 16} is 10 - (-6).
        counter.seek(5, 0);
        EXPECT_EQ(counter.seek(c.offset, c.mode), c.result) << c.offset << " mode " << c.mode;
        EXPECT_EQ(counter.getSize(), c.size) << c.offset << " mode " << c.mode;
        // An unknown mode must leave the position alone.
        if (c.result == -1)
        {
            EXPECT_EQ(counter.tell(), 5);
        }
    }
}
