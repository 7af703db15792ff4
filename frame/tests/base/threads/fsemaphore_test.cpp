/*
 * Checks how a counting semaphore stores counts, times out and wakes waiting threads. `wait` takes
 * milliseconds, where 0 only tries and a negative value sets no limit; a positive `signal` adds
 * that many counts. `signal(0)` instead releases the threads waiting at that moment and stores
 * nothing, so its test first uses the probe to see that they are all waiting.
 */
#include "base/threads/fsemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

class FSemaphoreProbe
{
public:
    // Yields until `count` threads wait; false after a generous guard time.
    static bool waitForWaiters(const FSemaphore& semaphore, int32 count)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (semaphore.semaphore.waiting() < count)
        {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::yield();
        }
        return true;
    }
};

TEST(FSemaphore, SignalThreeAddsThreeCounts)
{
    FSemaphore semaphore(0);
    EXPECT_EQ(semaphore.signal(3), 3);
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_TRUE(semaphore.wait(0));
    // Takes the last of the three counts and so returns at once; with none left, a wait without
    // limit would hang the test.
    EXPECT_TRUE(semaphore.wait(-1));
    EXPECT_FALSE(semaphore.wait(0));
}

TEST(FSemaphore, InitialCountIsAvailable)
{
    FSemaphore semaphore(1);
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_FALSE(semaphore.wait(0));
}

TEST(FSemaphore, WaitTimesOut)
{
    FSemaphore semaphore(0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore.wait(25));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
}

TEST(FSemaphore, SignalZeroWakesEveryWaiter)
{
    FSemaphore semaphore(0);
    constexpr int kThreads = 4;
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&]
            {
                if (semaphore.wait(10000)) ++woken;
            });
    // A thread that began waiting only after `signal(0)` would find no count and time out after
    // ten seconds.
    ASSERT_TRUE(FSemaphoreProbe::waitForWaiters(semaphore, kThreads));
    EXPECT_EQ(semaphore.signal(0), 0);
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(woken.load(), kThreads);
    // Waking all leaves no count behind, and so does a negative count.
    EXPECT_FALSE(semaphore.wait(0));
    EXPECT_EQ(semaphore.signal(-2), 0);
    EXPECT_FALSE(semaphore.wait(0));
}

TEST(FSemaphore, CountsPassBetweenThreads)
{
    FSemaphore semaphore(0);
    constexpr int kItems = 1000;
    std::atomic<int> taken{0};
    std::thread consumer(
        [&]
        {
            for (int i = 0; i < kItems; ++i)
                if (semaphore.wait(10000)) ++taken;
        });
    std::thread producer(
        [&]
        {
            // 500 signals of 2 give exactly the 1000 counts the consumer takes one by one, so a
            // lost count shows as a timed-out wait.
            for (int i = 0; i < kItems / 2; ++i)
                semaphore.signal(2);
        });
    producer.join();
    consumer.join();
    EXPECT_EQ(taken.load(), kItems);
}
