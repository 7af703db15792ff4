#include "platform/threads/wakeword.h"

#include "platform/threads/monotonic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(WakeWord, HandsValuesBackAndForthWithWhatWasWrittenBefore)
{
    // A ping-pong of numbered rounds: each side publishes the round to the
    // other and waits for the answer; the payload written before a publish
    // is what the waiter reads after its wait. Sleeping at once, spinning
    // long, spinning so briefly that many waits end asleep, and napping
    // first with the change due before, around or after the nap's end.
    struct Wait
    {
        std::int64_t spin;
        std::int64_t nap;
    };
    for (const Wait wait : {Wait{0, 0}, Wait{2000000, 0}, Wait{1000, 0}, Wait{1000, 20000}, Wait{0, 5000},
                            Wait{200000, 300}})
    {
        const std::int64_t spin = wait.spin;
        constexpr std::uint32_t kRounds = 2000;
        Platform::WakeWord toWorker;
        Platform::WakeWord toDriver;
        int payload = 0;
        std::atomic<int> wrong{0};
        std::thread worker(
            [&]
            {
                std::uint32_t seen = 0;
                for (std::uint32_t round = 1; round <= kRounds; ++round)
                {
                    const std::int64_t napUntil =
                        wait.nap > 0 ? Platform::monotonicNanoseconds() + wait.nap : 0;
                    seen = toWorker.waitWhile(seen, spin, napUntil);
                    if (seen != round || payload != static_cast<int>(round)) ++wrong;
                    payload = -static_cast<int>(round);
                    toDriver.publish(round);
                }
            });
        for (std::uint32_t round = 1; round <= kRounds; ++round)
        {
            payload = static_cast<int>(round);
            toWorker.publish(round);
            toDriver.waitFor(round, spin);
            if (payload != -static_cast<int>(round)) ++wrong;
        }
        worker.join();
        EXPECT_EQ(wrong.load(), 0) << spin << " " << wait.nap;
        EXPECT_EQ(toDriver.load(), kRounds);
    }
}

TEST(WakeWord, AWaitForAValueAlreadyThereReturnsAtOnce)
{
    Platform::WakeWord word;
    word.publish(7);
    word.waitFor(7, 0);
    EXPECT_EQ(word.waitWhile(3, 0), 7u);
    // A wait for a later value is not ended by another change.
    std::thread publisher(
        [&]
        {
            word.publish(8);
            word.publish(9);
        });
    word.waitFor(9, 0);
    publisher.join();
    EXPECT_EQ(word.load(), 9u);
}

TEST(WakeWord, AChangeEndsANapAndANapThatEndsWaitsOnForTheChange)
{
    // Woken in the nap: long before its end.
    {
        Platform::WakeWord word;
        const std::int64_t napUntil = Platform::monotonicNanoseconds() + std::int64_t{60} * 1000000000;
        std::thread publisher(
            [&]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                word.publish(5);
            });
        EXPECT_EQ(word.waitWhile(0, 0, napUntil), 5u);
        EXPECT_LT(Platform::monotonicNanoseconds(), napUntil);
        publisher.join();
    }
    // The nap ends first: the wait goes on, polling and then asleep.
    for (std::int64_t spin : {std::int64_t{0}, std::int64_t{1000000}})
    {
        Platform::WakeWord word;
        const std::int64_t napUntil = Platform::monotonicNanoseconds() + 2000000;
        std::thread publisher(
            [&]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                word.publish(6);
            });
        EXPECT_EQ(word.waitWhile(0, spin, napUntil), 6u) << spin;
        publisher.join();
    }
    // A nap already over, or a value already changed, costs no wait.
    Platform::WakeWord word;
    word.publish(2);
    EXPECT_EQ(word.waitWhile(1, 0, Platform::monotonicNanoseconds() + std::int64_t{60} * 1000000000), 2u);
}

TEST(WakeBell, IsHeardOnlyBelowItsReachAndOnlyForALaterValue)
{
    struct Case
    {
        std::uint32_t value;
        std::int32_t reach;
        std::uint32_t seen;
        std::int32_t place;
        std::uint32_t heard;
    };
    const Case cases[] = {
        // Within the reach and later: heard.
        {5, 3, 4, 1, 5},
        {5, 3, 4, 2, 5},
        {5, 1, 4, 0, 5},
        {9, 3, 2, 1, 9},
        // Past the reach, or no reach at all.
        {5, 3, 4, 3, 4},
        {5, 3, 4, 31, 4},
        {5, 0, 4, 0, 4},
        {9, 32, 8, -1, 8},
        // The value seen, or one before it (a waiter whose word ran ahead
        // of the ring), is not heard; counting wraps around.
        {5, 3, 5, 1, 5},
        {4, 3, 5, 1, 5},
        {0, 3, 0xffffffffu, 1, 0},
        {0xffffffffu, 3, 0, 1, 0},
    };
    for (const Case& c : cases)
    {
        Platform::WakeBell bell;
        bell.ring(c.value, c.reach);
        EXPECT_EQ(bell.heard(c.seen, c.place), c.heard)
            << c.value << " reach " << c.reach << " seen " << c.seen << " place " << c.place;
    }
}

TEST(WakeWord, AWaiterOnABellTakesItsOwnBlocksAndSleepsThroughTheOthers)
{
    // Two waiters at places 1 and 2 of one bell; every third round is handed
    // to place 1 only. Each waiter must see exactly its rounds, in order,
    // with the payload written before, whether it polls (long spin), gives
    // up polling at once (asleep on its word) or in between.
    for (const std::int64_t spin : {std::int64_t{2000000}, std::int64_t{0}, std::int64_t{2000}})
    {
        constexpr std::uint32_t kRounds = 3000;
        Platform::WakeBell bell;
        Platform::WakeWord words[2];
        Platform::WakeWord done[2];
        int payload = 0;
        std::atomic<int> wrong{0};
        // Set by a waiter that took a round not handed to it: the rounds are
        // then out of step, and both sides stop instead of waiting for ever.
        std::atomic<bool> lost{false};
        const auto bothTake = [](std::uint32_t round) { return round % 3 != 0; };
        std::thread waiters[2];
        for (int w = 0; w < 2; ++w)
            waiters[w] = std::thread(
                [&, w]
                {
                    std::uint32_t seen = 0;
                    for (std::uint32_t round = 1; round <= kRounds; ++round)
                    {
                        if (w == 1 && !bothTake(round)) continue;
                        seen = words[w].waitWhile(seen, spin, 0, bell, w + 1);
                        if (seen != round)
                        {
                            ++wrong;
                            lost.store(true);
                            return;
                        }
                        if (payload != static_cast<int>(round)) ++wrong;
                        done[w].publish(round);
                    }
                });
        for (std::uint32_t round = 1; round <= kRounds && !lost.load(); ++round)
        {
            payload = static_cast<int>(round);
            const std::int32_t count = bothTake(round) ? 2 : 1;
            Platform::WakeWord::publishAll(words, count, round, &bell);
            for (int w = 0; w < count; ++w)
                while (done[w].load() != round && !lost.load())
                    std::this_thread::yield();
        }
        // A waiter still waiting after the others stopped is let go.
        if (lost.load()) Platform::WakeWord::publishAll(words, 2, kRounds + 1, &bell);
        for (std::thread& waiter : waiters)
            waiter.join();
        EXPECT_EQ(wrong.load(), 0) << spin;
        EXPECT_FALSE(lost.load()) << spin;
        EXPECT_EQ(done[0].load(), kRounds);
        EXPECT_EQ(done[1].load(), kRounds - 1);
    }
}

TEST(WakeWord, AWaiterWhoseWordRanAheadOfTheBellWaitsForALaterRing)
{
    // A waiter that took its value from its word (asleep, or at once with no
    // spin) before the ring for it came must not take the older ring still
    // on the bell for a new value.
    Platform::WakeBell bell;
    Platform::WakeWord word;
    word.publish(1);
    bell.ring(1, 2);
    word.publish(2);
    EXPECT_EQ(word.waitWhile(1, 0, 0, bell, 1), 2u);
    std::thread publisher(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            word.publish(3);
            bell.ring(3, 2);
        });
    // Polling the bell, which still holds 1, then asleep on the word.
    EXPECT_EQ(word.waitWhile(2, 5000000, 0, bell, 1), 3u);
    publisher.join();
}
