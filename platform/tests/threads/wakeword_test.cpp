#include "platform/threads/wakeword.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(WakeWord, HandsValuesBackAndForthWithWhatWasWrittenBefore)
{
    // A ping-pong of numbered rounds: each side publishes the round to the
    // other and waits for the answer; the payload written before a publish
    // is what the waiter reads after its wait. Sleeping at once, spinning
    // long, and spinning so briefly that many waits end asleep.
    for (std::int64_t spin : {std::int64_t{0}, std::int64_t{2000000}, std::int64_t{1000}})
    {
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
                    seen = toWorker.waitWhile(seen, spin);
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
        EXPECT_EQ(wrong.load(), 0) << spin;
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
