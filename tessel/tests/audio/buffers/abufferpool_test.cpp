#include "audio/buffers/abufferpool.h"

#include <gtest/gtest.h>

#include <set>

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
