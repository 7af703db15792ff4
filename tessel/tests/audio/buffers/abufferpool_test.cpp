#include "audio/buffers/abufferpool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

TEST(ABufferPool, TheCountingPassSizesTheSecondWhoseBuffersAreDistinctAndStay)
{
    ABufferPool pool;
    pool.beginAssignment(128);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pool.request(nullptr), nullptr);
    pool.settle();
    EXPECT_EQ(pool.getBufferCount(), 3);

    std::set<float*> handed;
    for (int i = 0; i < 4; ++i) // one more than counted still gets its own
    {
        float* buffer = pool.request(nullptr);
        ASSERT_NE(buffer, nullptr);
        for (int f = 0; f < 128; ++f)
            ASSERT_EQ(buffer[f], 0.0f);
        buffer[127] = 1.0f;
        handed.insert(buffer);
    }
    EXPECT_EQ(handed.size(), 4u);

    // The same block size hands the same addresses out again, cleared.
    pool.beginAssignment(128);
    pool.request(nullptr);
    pool.settle();
    float* again = pool.request(nullptr);
    EXPECT_TRUE(handed.count(again));
    EXPECT_EQ(again[127], 0.0f);

    pool.releaseAll();
    EXPECT_EQ(pool.getBufferCount(), 0);
    pool.beginAssignment(0);
    pool.request(nullptr);
    pool.settle();
    EXPECT_EQ(pool.request(nullptr), nullptr);
}

// The buffers of a settle lie in one block of memory, each on cache lines of
// its own, whatever the block size; buffers made for a later, larger pass
// leave the earlier ones where they are and overlap none of them.
TEST(ABufferPool, BuffersStartOnCacheLinesOfTheirOwnAndNeverOverlap)
{
    for (int32 frames : {1, 15, 16, 17, 64, 100, 1024, 4096})
    {
        SCOPED_TRACE(frames);
        ABufferPool pool;
        pool.beginAssignment(frames);
        for (int i = 0; i < 5; ++i)
            pool.request(nullptr);
        pool.settle();
        std::vector<float*> first;
        for (int i = 0; i < 5; ++i)
            first.push_back(pool.request(nullptr));

        pool.beginAssignment(frames);
        for (int i = 0; i < 8; ++i)
            pool.request(nullptr);
        pool.settle();
        EXPECT_EQ(pool.getBufferCount(), 8);
        std::vector<float*> second;
        for (int i = 0; i < 9; ++i) // one past the count: a slab of its own
            second.push_back(pool.request(nullptr));
        for (size_t i = 0; i < first.size(); ++i)
            EXPECT_EQ(second[i], first[i]) << "kept at " << i;

        // Neighbours of one settle never lie a multiple of 4 KiB apart.
        for (size_t i = 1; i < first.size(); ++i)
            EXPECT_NE((reinterpret_cast<std::uintptr_t>(first[i]) - reinterpret_cast<std::uintptr_t>(first[i - 1])) %
                          4096,
                      0u)
                << i;
        for (size_t i = 0; i < second.size(); ++i)
        {
            ASSERT_NE(second[i], nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second[i]) % 64, 0u) << i;
            std::fill(second[i], second[i] + frames, static_cast<float>(i + 1));
        }
        for (size_t i = 0; i < second.size(); ++i)
            for (int32 f = 0; f < frames; ++f)
                ASSERT_EQ(second[i][f], static_cast<float>(i + 1)) << "buffer " << i << " overlapped at " << f;
    }
}
