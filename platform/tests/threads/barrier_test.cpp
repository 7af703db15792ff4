#include "platform/threads/barrier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(Barrier, ReleasesTogetherRoundAfterRound)
{
    // Sleeping at once, spinning first, and spinning so briefly that most
    // waits end asleep.
    for (std::int64_t spin : {std::int64_t{0}, std::int64_t{2000000}, std::int64_t{1000}})
    {
        constexpr int kThreads = 4;
        constexpr int kRounds = 200;
        Platform::Barrier barrier(kThreads, spin);
        std::atomic<int> arrivals[kRounds] = {};
        std::atomic<int> early{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(
                [&]
                {
                    for (int round = 0; round < kRounds; ++round)
                    {
                        ++arrivals[round];
                        barrier.wait();
                        // Nobody leaves a round before all have arrived in it.
                        if (arrivals[round].load() != kThreads) ++early;
                    }
                });
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(early.load(), 0) << spin;
    }
}

TEST(Barrier, CountBelowOneNeverBlocks)
{
    Platform::Barrier barrier(0);
    barrier.wait();
    barrier.wait();
    Platform::Barrier single(1);
    single.wait();
    SUCCEED();
}

TEST(Barrier, AnArrivalCountsInTheRoundWithoutWaiting)
{
    // One thread only arrives each round, the others wait: nobody leaves a
    // round before the arriving thread has counted itself, and whichever
    // thread arrives last (waiting or not) releases the round.
    for (std::int64_t spin : {std::int64_t{0}, std::int64_t{2000000}})
    {
        constexpr int kWaiting = 3;
        constexpr int kRounds = 300;
        Platform::Barrier barrier(kWaiting + 1, spin);
        std::atomic<int> arrivals[kRounds] = {};
        std::atomic<int> early{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kWaiting; ++t)
            threads.emplace_back(
                [&]
                {
                    for (int round = 0; round < kRounds; ++round)
                    {
                        ++arrivals[round];
                        barrier.wait();
                        if (arrivals[round].load() != kWaiting + 1) ++early;
                    }
                });
        // The arriving thread must not count itself twice in one round: it
        // arrives again once the others have left the round before.
        for (int round = 0; round < kRounds; ++round)
        {
            ++arrivals[round];
            barrier.arrive();
            if (round + 1 < kRounds)
                while (arrivals[round + 1].load() != kWaiting)
                    std::this_thread::yield();
        }
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(early.load(), 0) << spin;
    }
}
