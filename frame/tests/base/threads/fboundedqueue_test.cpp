/*
 * Checks a queue of fixed capacity that refuses a put when full and a take when empty, instead of
 * blocking. One case walks it through fills and drains on a single thread; the other lets
 * producers and takers retry against each other and counts each item.
 */
#include "base/threads/fboundedqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(FBoundedQueue, HoldsItsCapacityInOrderRoundAndRound)
{
    struct Case
    {
        // The capacity is the wanted size rounded up to a power of two, and at least 2: 5 gives 8,
        // while 64 stays 64.
        uint32 wanted, capacity;
    };
    for (const Case c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{3, 4}, Case{5, 8}, Case{64, 64}})
    {
        SCOPED_TRACE(c.wanted);
        FBoundedQueue<int32> queue(c.wanted);
        ASSERT_EQ(queue.getCapacity(), c.capacity);
        int32 out = -1;
        EXPECT_FALSE(queue.take(out));
        EXPECT_EQ(out, -1) << "an empty take leaves the target alone";
        // Several fills and drains, so the positions wrap past the cells.
        int32 next = 0, expected = 0;
        for (int32 round = 0; round < 5; ++round)
        {
            for (uint32 i = 0; i < c.capacity; ++i)
                ASSERT_TRUE(queue.put(next++));
            // The refused 999 must leave no trace; the takes that follow would meet it out of
            // sequence.
            EXPECT_FALSE(queue.put(999)) << "a full queue refuses at once";
            EXPECT_EQ(queue.count(), static_cast<int32>(c.capacity));
            // Half out, half in again: the cells are reused mid-ring.
            for (uint32 i = 0; i < c.capacity / 2; ++i)
            {
                ASSERT_TRUE(queue.take(out));
                EXPECT_EQ(out, expected++);
            }
            for (uint32 i = 0; i < c.capacity / 2; ++i)
                ASSERT_TRUE(queue.put(next++));
            while (queue.take(out))
                EXPECT_EQ(out, expected++);
            EXPECT_EQ(queue.count(), 0);
        }
        // Equal counters mean that each item accepted was also handed out.
        EXPECT_EQ(expected, next);
    }
}

// Four threads put and four take through a small queue at once: every item
// comes out exactly once, and each producer's items in the order it put them.
TEST(FBoundedQueue, ManyThreadsPutAndTakeEachItemOnce)
{
    constexpr int32 kThreads = 4;
    constexpr int32 kEach = 20000;
    FBoundedQueue<int32> queue(16);
    // One counter per item value, so a lost item shows as 0 and a doubled one as 2.
    std::vector<std::atomic<int32>> seen(kThreads * kEach);
    std::atomic<int32> taken{0};
    std::atomic<bool> outOfOrder{false};
    std::vector<std::thread> threads;
    for (int32 p = 0; p < kThreads; ++p)
        threads.emplace_back(
            [&queue, p]
            {
                for (int32 i = 0; i < kEach; ++i)
                    while (!queue.put(p * kEach + i))
                        std::this_thread::yield();
            });
    for (int32 c = 0; c < kThreads; ++c)
        threads.emplace_back(
            [&]
            {
                // The order is checked per taker, since two takers may record their items in
                // another order than they took them. Starting at -1 lets item 0 pass.
                std::vector<int32> last(kThreads, -1);
                int32 item = 0;
                while (taken.load() < kThreads * kEach)
                {
                    if (!queue.take(item))
                    {
                        std::this_thread::yield();
                        continue;
                    }
                    // The total decides when the takers stop, so it must rise once per successful
                    // take; a taker that finds the queue empty yields and looks at the total
                    // again.
                    taken.fetch_add(1);
                    seen[item].fetch_add(1);
                    // Items are p * kEach + i, so division recovers the producer: 45000 / 20000
                    // gives 2.
                    const int32 producer = item / kEach;
                    if (item <= last[producer]) outOfOrder.store(true);
                    last[producer] = item;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(taken.load(), kThreads * kEach);
    int32 wrong = 0;
    for (const std::atomic<int32>& count : seen)
        wrong += count.load() != 1;
    EXPECT_EQ(wrong, 0) << "items lost or taken twice";
    EXPECT_FALSE(outOfOrder.load()) << "one taker saw a producer's items out of their order";
    EXPECT_EQ(queue.count(), 0);
}
