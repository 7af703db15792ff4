#include "base/memory/frecyclepool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

TEST(FRecyclePool, KeepsAtMostTheMaximum)
{
    FRecyclePool pool(2, 92);
    void* a = pool.allocate();
    void* b = pool.allocate();
    void* c = pool.allocate();
    pool.free(a);
    pool.free(b);
    pool.free(c); // the third goes back to the heap
    EXPECT_EQ(pool.getFreeCount(), 2);

    // Newest first: two recycled blocks, then a new one.
    EXPECT_EQ(pool.allocate(), b);
    EXPECT_EQ(pool.allocate(), a);
    EXPECT_EQ(pool.getFreeCount(), 0);
    void* fresh = pool.allocate();
    EXPECT_NE(fresh, a);
    EXPECT_NE(fresh, b);
    pool.free(nullptr);
    EXPECT_EQ(pool.getFreeCount(), 0);
    for (void* block : {a, b, fresh})
        pool.free(block);
}

TEST(FRecyclePool, TinyBlocksStillHoldTheLink)
{
    // The free list is linked through each block's first word.
    FRecyclePool pool(4, 1);
    void* a = pool.allocate();
    void* b = pool.allocate();
    pool.free(a);
    pool.free(b);
    EXPECT_EQ(pool.allocate(), b);
    EXPECT_EQ(pool.allocate(), a);
    pool.free(a);
    pool.free(b);
}

TEST(FRecyclePool, SharedBetweenThreads)
{
    constexpr int threads = 8;
    constexpr int maximum = 16;
    FRecyclePool pool(maximum, 64);
    std::vector<std::thread> workers;
    std::atomic<int> faults{0};
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 3000; ++round)
                {
                    void* held[3];
                    for (int i = 0; i < 3; ++i)
                    {
                        held[i] = pool.allocate();
                        std::memset(held[i], t * 3 + i + 1, 64);
                    }
                    for (int i = 0; i < 3; ++i)
                    {
                        // A block handed to two threads at once shows the other's bytes.
                        auto* bytes = static_cast<unsigned char*>(held[i]);
                        for (int k = 0; k < 64; ++k)
                            if (bytes[k] != t * 3 + i + 1) ++faults;
                        pool.free(held[i]);
                    }
                }
            });
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(faults.load(), 0);
    // Threads freeing at once keep no more than the maximum.
    EXPECT_LE(pool.getFreeCount(), maximum);
}
