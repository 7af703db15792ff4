/*
 * Tests a pool that carves fixed-size chunks out of arrays and hands a freed chunk out again
 * before it makes another array. Addresses show the layout, and countArrays shows when the pool
 * has grown. The threaded test fills each chunk with its thread's number to reveal one that was
 * handed out twice.
 */
#include "base/memory/fchunkpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

TEST(FChunkPool, CarvesArraysInAddressOrder)
{
    FChunkPool pool(3, 68);
    // The 68 bytes asked for are rounded up to the strictest alignment, for example to 80 where
    // that is 16, so that each chunk in an array starts aligned.
    EXPECT_EQ(pool.getChunkSize() % alignof(std::max_align_t), 0u);
    EXPECT_GE(pool.getChunkSize(), 68u);
    auto* a = static_cast<char*>(pool.allocate());
    auto* b = static_cast<char*>(pool.allocate());
    auto* c = static_cast<char*>(pool.allocate());
    EXPECT_EQ(pool.countArrays(), 1);
    EXPECT_EQ(b, a + pool.getChunkSize());
    EXPECT_EQ(c, b + pool.getChunkSize());
    for (char* chunk : {a, b, c})
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(chunk) % alignof(std::max_align_t), 0u);

    // The array holds three chunks, so the fourth needs a second array.
    void* d = pool.allocate();
    EXPECT_EQ(pool.countArrays(), 2);
    pool.free(b);
    pool.free(nullptr);
    EXPECT_EQ(pool.allocate(), b);
    EXPECT_EQ(pool.countArrays(), 2);
    pool.free(d);
}

TEST(FChunkPool, DegenerateSizesAreRaised)
{
    // A count of zero becomes one chunk per array, so two chunks take two arrays.
    FChunkPool pool(0, 0);
    EXPECT_EQ(pool.getChunksPerArray(), 1u);
    EXPECT_GE(pool.getChunkSize(), sizeof(void*));
    void* a = pool.allocate();
    void* b = pool.allocate();
    EXPECT_NE(a, b);
    EXPECT_EQ(pool.countArrays(), 2);
    pool.free(a);
    pool.free(b);
    // The chunk freed last is handed out first.
    EXPECT_EQ(pool.allocate(), b);
}

TEST(FChunkPool, SharedBetweenThreads)
{
    constexpr int threads = 8;
    // At most 8 * 20 = 160 chunks are held at once, so one array of 500 can serve them all.
    FChunkPool pool(500, 68);
    std::vector<std::thread> workers;
    std::atomic<int> faults{0};
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(
            [&, t]
            {
                std::vector<unsigned char*> held;
                for (int round = 0; round < 2000; ++round)
                {
                    auto* chunk = static_cast<unsigned char*>(pool.allocate());
                    std::memset(chunk, t + 1, 68);
                    held.push_back(chunk);
                    if (held.size() == 20)
                    {
                        for (unsigned char* c : held)
                        {
                            for (int k = 0; k < 68; ++k)
                                if (c[k] != t + 1) ++faults;
                            pool.free(c);
                        }
                        held.clear();
                    }
                }
                for (unsigned char* c : held)
                    pool.free(c);
            });
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(faults.load(), 0);
    // At most 20 chunks per thread are out at once.
    EXPECT_LE(pool.countArrays(), 1 + threads * 20 / 500 + 1);
}
