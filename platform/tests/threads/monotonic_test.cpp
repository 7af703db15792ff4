/*
 * Checks how millisecond timeouts, from negative to huge, become deadlines on the monotonic clock.
 */
#include "platform/threads/monotonic.h"

#include <gtest/gtest.h>

#include <limits>

using Platform::MonotonicDeadline;

TEST(MonotonicDeadline, LongTimesAreWaitedInFull)
{
    // 1500 ms must become 1.5 s, not be cut to its whole seconds or its
    // sub-second rest.
    const std::int64_t before = Platform::monotonicNanoseconds();
    // The clock is read on both sides of this call, so the bounds hold however long the thread is
    // held up between the reads.
    const MonotonicDeadline deadline = MonotonicDeadline::after(1500);
    const std::int64_t after = Platform::monotonicNanoseconds();
    EXPECT_GE(deadline.getNanoseconds(), before + 1500000000LL);
    EXPECT_LE(deadline.getNanoseconds(), after + 1500000000LL);
    EXPECT_FALSE(deadline.isNever());
    EXPECT_FALSE(deadline.hasPassed());
}

TEST(MonotonicDeadline, NegativeMeansNeverAndHugeSaturates)
{
    EXPECT_TRUE(MonotonicDeadline::after(-1).isNever());
    EXPECT_FALSE(MonotonicDeadline::after(-1).hasPassed());
    EXPECT_TRUE(MonotonicDeadline::never().isNever());

    // This many milliseconds overflows 64 bits once counted in nanoseconds; the deadline must
    // still lie ahead and stay distinct from never.
    const MonotonicDeadline far = MonotonicDeadline::after(std::numeric_limits<std::int64_t>::max());
    EXPECT_FALSE(far.isNever());
    EXPECT_GT(far.getNanoseconds(), Platform::monotonicNanoseconds());
}

TEST(MonotonicDeadline, ZeroHasPassedAtOnce)
{
    EXPECT_TRUE(MonotonicDeadline::after(0).hasPassed());
}
