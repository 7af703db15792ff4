/*
 * Exercises clocks alone, chained by priority, and driven by a timer, with no transport behind
 * them. Most checks call the clock directly and are deterministic; one starts a clock on its own
 * timer and waits for real ticks. A hand-set timer then shows that the clock's time comes from
 * whichever timer it was started with.
 */
#include "transport/clock/tclock.h"

#include "base/messages/fmessage.h"
#include "transport/clock/ttimer.h"
#include "transportfixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using TransportTesting::ManualTimer;

TEST(TClock, WithoutATimerTheClockTimeIsZero)
{
    TClock clock(0.02, false);
    EXPECT_EQ(clock.now(), 0.0);
    EXPECT_EQ(clock.getKind(), 105);
    EXPECT_EQ(clock.getStatus(), 0);
    EXPECT_EQ(clock.getPeriod(), 0.02);
    EXPECT_FALSE(clock.isRunning());
}

TEST(TClock, ChainsOrderByDescendingPriority)
{
    TClock five;
    TClock three;
    TClock four;
    TClock alsoFour;
    five.setPriority(5);
    three.setPriority(3);
    four.setPriority(4);
    alsoFour.setPriority(4);
    five.addToChain(&three);
    five.addToChain(&four);
    // The chain grows from 5, 3 to 5, 4, 3, and this call puts the second 4 behind the first,
    // giving 5, 4, 4, 3.
    five.addToChain(&alsoFour); // equal priority: after the existing one
    std::vector<TClock*> order;
    for (TClock* clock = &five; clock; clock = clock->getNext())
        order.push_back(clock);
    EXPECT_EQ(order, (std::vector<TClock*>{&five, &four, &alsoFour, &three}));
    EXPECT_EQ(three.getPrevious(), &alsoFour);
    EXPECT_EQ(five.getPrevious(), nullptr);
}

TEST(TClock, ThePeriodAsATime)
{
    // One frame at 25 frames per second lasts 1/25 = 0.04 seconds.
    TClock clock(TTime(TTimeDomain::kFrames25, 0.0, 1.0), false);
    EXPECT_DOUBLE_EQ(clock.getPeriod(), 0.04);
    // The domain and rate set here choose the unit of the answer: at 1000 samples per second, 0.04
    // seconds is 40 samples, one per millisecond.
    TTime inMilliseconds(TTimeDomain::kSamples, 1000.0, 0.0);
    clock.getPeriodTime(inMilliseconds);
    EXPECT_DOUBLE_EQ(inMilliseconds.value, 40.0);
}

TEST(TClock, StartsOnItsOwnTimerOrOnOneItIsGiven)
{
    struct Counting : public TClock
    {
        Counting() : TClock(0.001, false) {}
        void tick(int32) override { ++ticks; }
        // Atomic because the ticks arrive on another thread while the test thread reads the count.
        std::atomic<int> ticks{0};
    } clock;
    EXPECT_TRUE(clock.start());
    ASSERT_NE(clock.getTimer(), nullptr);
    EXPECT_TRUE(clock.isRunning());
    EXPECT_GT(clock.now(), 0.0);
    // Bounds the wait, so a timer that never ticks fails the count check below after five seconds
    // instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (clock.ticks.load() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_GE(clock.ticks.load(), 3);
    EXPECT_TRUE(clock.stop());
    EXPECT_FALSE(clock.isRunning());

    // A given timer is borrowed: the clock answers its time.
    ManualTimer timer;
    timer.now = 42.0;
    // Declared after the timer it borrows, so it is destroyed first and its timer outlives it.
    TClock borrowing(0.02, false);
    borrowing.start(&timer);
    EXPECT_EQ(borrowing.getTimer(), &timer);
    EXPECT_EQ(borrowing.now(), 42.0);
}

TEST(TClock, TheTransportClockWithoutATransportTicksWithoutEffect)
{
    TGTransportClock clock(nullptr, 0.02);
    // Called by hand, with no timer started; the null transport must be tolerated.
    clock.tick(0);
    EXPECT_EQ(clock.getPeriod(), 0.02);
    EXPECT_TRUE(clock.isA("TClock"));
    FMessage message("Anything");
    EXPECT_TRUE(clock.notify(message));
}
