/*
 * Checks that a barrier for four threads opens at the fourth arrival and can be used again at once
 * for the next round. The threads count faults in atomics, which are judged after the joins.
 */
#include "base/threads/fbarrier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(FBarrier, FourThreadsLeaveOnlyAtTheFourthArrivalRoundAfterRound)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    FBarrier barrier(kThreads);
    std::atomic<int> arrivals[kRounds] = {};
    std::atomic<int> leftEarly{0};
    std::atomic<int> lateForRound{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&]
            {
                for (int round = 0; round < kRounds; ++round)
                {
                    // Nobody may reach round r + 1 while someone of round r is still
                    // missing, or the barrier was passed early.
                    if (round + 1 < kRounds && arrivals[round + 1].load() != 0) ++lateForRound;
                    // Counting before the wait is what makes the check after it valid: whoever
                    // gets through must find all four arrivals, and each thread adds one per
                    // round.
                    ++arrivals[round];
                    barrier.wait();
                    if (arrivals[round].load() != kThreads) ++leftEarly;
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(leftEarly.load(), 0);
    EXPECT_EQ(lateForRound.load(), 0);
}

TEST(FBarrier, HoldsThreeUntilTheFourthComes)
{
    FBarrier barrier(4);
    std::atomic<int> left{0};
    std::atomic<bool> fourthArrived{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back(
            [&]
            {
                barrier.wait();
                if (!fourthArrived) ++wrong;
                ++left;
            });
    std::this_thread::yield();
    EXPECT_EQ(left.load(), 0);
    // The flag must be set before the fourth wait. A released thread that finds it false was let
    // go too early.
    fourthArrived = true;
    barrier.wait();
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(left.load(), 3);
    EXPECT_EQ(wrong.load(), 0);
}
