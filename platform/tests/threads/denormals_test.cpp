/*
 * Checks that flushing is a mode of the calling thread and that a scope object restores the mode
 * it found. Both tests run on short-lived threads, so the runner's own floating-point mode stays
 * untouched.
 */
#include "platform/threads/denormals.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

TEST(Denormals, FlushingIsPerThreadAndZeroesTinyResults)
{
    std::thread([] {
        // Volatile keeps the compiler from folding the product, which would bypass the thread's
        // mode.
        const volatile float tiny = std::numeric_limits<float>::min();
        Platform::flushDenormalsToZero();
        EXPECT_TRUE(Platform::denormalsFlushed());
        const float product = tiny * 0.5f;
        EXPECT_EQ(product, 0.0f);
        const volatile float denormal = std::numeric_limits<float>::denorm_min();
        EXPECT_EQ(denormal * 1.0f, 0.0f) << "denormal inputs read as zero";
    }).join();
}

TEST(Denormals, AScopeGivesTheThreadItsOwnModesBack)
{
    std::thread([] {
        ASSERT_FALSE(Platform::denormalsFlushed()) << "a new thread starts with denormals";
        {
            const Platform::ScopedFlushDenormals flushed;
            EXPECT_TRUE(Platform::denormalsFlushed());
            {
                const Platform::ScopedFlushDenormals nested;
                EXPECT_TRUE(Platform::denormalsFlushed());
            }
            EXPECT_TRUE(Platform::denormalsFlushed()) << "an inner scope keeps the outer one's modes";
        }
        EXPECT_FALSE(Platform::denormalsFlushed());
        // 1e-310 lies below the smallest normal double, about 2.2e-308, so it survives only as a
        // denormal.
        const volatile double tiny = 1e-300;
        EXPECT_GT(tiny * 1e-10, 0.0);
    }).join();
}
