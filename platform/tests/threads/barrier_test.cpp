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
