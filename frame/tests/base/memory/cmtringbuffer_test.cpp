/*
 * Checks a typed ring that holds one element less than its capacity, on storage of its own and on
 * a caller's array, then passes a counted sequence between two threads. A write to a full ring and
 * a read from an empty one return false, which the threads use as the signal to yield and retry.
 */
#include "base/memory/cmtringbuffer.h"

#include <gtest/gtest.h>

#include <thread>

using Veltraxon::CmTRingBuffer;

TEST(CmTRingBuffer, OneSlotStaysUnused)
{
    CmTRingBuffer<float> ring(4);
    EXPECT_EQ(ring.getCapacity(), 4);
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_TRUE(ring.write(1.f));
    EXPECT_TRUE(ring.write(2.f));
    EXPECT_TRUE(ring.write(3.f));
    EXPECT_FALSE(ring.write(4.f));
    EXPECT_EQ(ring.getUsed(), 3);
    EXPECT_EQ(ring.getFree(), 0);
    float value = 0;
    for (float expected : {1.f, 2.f, 3.f})
    {
        EXPECT_TRUE(ring.read(value));
        EXPECT_EQ(value, expected);
    }
    EXPECT_FALSE(ring.read(value));
    // The failed read left the variable alone, so it still holds the last element.
    EXPECT_EQ(value, 3.f);
}

TEST(CmTRingBuffer, ResizeOnlyWhenOwning)
{
    CmTRingBuffer<int> ring(3);
    ring.write(1);
    EXPECT_TRUE(ring.resize(8));
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_EQ(ring.getCapacity(), 8);
    EXPECT_FALSE(ring.resize(0));
    EXPECT_FALSE(ring.write(1));

    int slots[3];
    CmTRingBuffer<int> borrowed(slots, 3);
    EXPECT_FALSE(borrowed.isOwning());
    EXPECT_TRUE(borrowed.write(5));
    // On borrowed storage resize answers true but changes nothing: the capacity stays 3 and the
    // stored element stays.
    EXPECT_TRUE(borrowed.resize(10));
    EXPECT_EQ(borrowed.getCapacity(), 3);
    EXPECT_EQ(borrowed.getUsed(), 1);
    borrowed.reset();
    EXPECT_TRUE(borrowed.isEmpty());
}

TEST(CmTRingBuffer, OneWriterAndOneReaderThread)
{
    CmTRingBuffer<int> ring(16);
    constexpr int total = 100000;
    std::thread writer(
        [&]
        {
            // The counter moves only after an accepted write, so no number is skipped.
            for (int i = 0; i < total;)
                if (ring.write(i))
                    ++i;
                else
                    std::this_thread::yield();
        });
    int faults = 0;
    for (int expected = 0; expected < total;)
    {
        int value;
        if (ring.read(value))
        {
            if (value != expected) ++faults;
            ++expected;
        }
        else
            std::this_thread::yield();
    }
    writer.join();
    EXPECT_EQ(faults, 0);
}
