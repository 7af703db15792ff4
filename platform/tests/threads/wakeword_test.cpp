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
