/*
 * Pins down the atomic helpers on std::atomic words and on plain int32 variables. Increment,
 * decrement and add return the value before the change, while compare-and-swap tells whether it
 * stored the new one. The last test runs them from eight threads and expects exact totals.
 */
#include "base/memory/fatomic.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(Atomic, OperationsAnswerTheValueBefore)
{
    std::atomic<int32> word{0};
    EXPECT_EQ(atomicIncrement(word), 0);
    EXPECT_EQ(word.load(), 1);
    EXPECT_EQ(atomicDecrement(word), 1);
    EXPECT_EQ(word.load(), 0);
    EXPECT_EQ(atomicAdd(word, -5), 0);
    EXPECT_EQ(word.load(), -5);

    int32 plain = 0;
    EXPECT_EQ(atomicIncrement(plain), 0);
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(atomicAdd(plain, 10), 1);
    EXPECT_EQ(atomicDecrement(plain), 11);
    EXPECT_EQ(plain, 10);
}

TEST(Atomic, CompareAndSwapChangesOnlyOnAMatch)
{
    std::atomic<int32> word{7};
    EXPECT_FALSE(atomicCompareAndSwap(word, 8, 100));
    EXPECT_EQ(word.load(), 7);
    EXPECT_TRUE(atomicCompareAndSwap(word, 7, 100));
    EXPECT_EQ(word.load(), 100);

    int32 plain = 3;
    EXPECT_FALSE(atomicCompareAndSwap(plain, 4, 9));
    EXPECT_EQ(plain, 3);
    EXPECT_TRUE(atomicCompareAndSwap(plain, 3, 9));
    EXPECT_EQ(plain, 9);
}

TEST(Atomic, CountersLoseNoStepUnderContention)
{
    constexpr int threads = 8;
    constexpr int rounds = 20000;
    std::atomic<int32> counter{0};
    int32 plain = 0;
    std::atomic<int32> casCounter{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(
            [&]
            {
                for (int i = 0; i < rounds; ++i)
                {
                    atomicIncrement(counter);
                    // Adding 2 and taking 1 away nets one per round, so this word must also end at
                    // 8 * 20000 = 160000.
                    atomicAdd(plain, 2);
                    atomicDecrement(plain);
                    // A compare-and-swap loop is the lock-free update every other one builds on.
                    int32 seen;
                    // The value is loaded again on each try, because a failed swap means that
                    // another thread has changed it.
                    do
                        seen = casCounter.load();
                    while (!atomicCompareAndSwap(casCounter, seen, seen + 1));
                }
            });
    for (auto& worker : workers)
        worker.join();
    // The totals are read after the joins, when no worker can still change them.
    EXPECT_EQ(counter.load(), threads * rounds);
    EXPECT_EQ(std::atomic_ref<int32>(plain).load(), threads * rounds);
    EXPECT_EQ(casCounter.load(), threads * rounds);
}
