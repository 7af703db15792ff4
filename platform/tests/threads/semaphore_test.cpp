/*
 * Exercises the counting semaphore from one thread and from several: counts taken without
 * blocking, timed waits, waking all waiters, and waits that spin before they sleep. The threaded
 * tests give each wait a ten second limit and count the successful ones, so a lost wake shows up
 * as a low total instead of a hang. After the threads are joined, the count left over must be
 * zero.
 */
#include "platform/threads/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using Platform::Semaphore;

namespace
{

// Spins (yielding) until `done` holds; false after a generous guard time.
template <class Predicate>
bool eventually(Predicate done)
{
    // The guard turns a condition that never comes true into a failed check instead of an endless
    // loop.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST(Semaphore, CountsAreTakenOneByOne)
{
    Semaphore semaphore(2);
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_FALSE(semaphore.wait(0));
    semaphore.signal();
    EXPECT_EQ(semaphore.available(), 1);
    // The single count left by the signal above is there to take, so this wait has no need to
    // block.
    EXPECT_TRUE(semaphore.wait(-1));
    EXPECT_EQ(semaphore.available(), 0);
}

TEST(Semaphore, NegativeInitialCountIsEmpty)
{
    Semaphore semaphore(-5);
    EXPECT_EQ(semaphore.available(), 0);
    EXPECT_FALSE(semaphore.wait(0));
}

TEST(Semaphore, TimedWaitRunsToItsDeadline)
{
    Semaphore semaphore;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore.wait(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    // A waiter that timed out must have taken itself off the waiting number again.
    EXPECT_EQ(semaphore.waiting(), 0);
}

TEST(Semaphore, SignalAllWakesEveryWaiterAndLeavesNoCount)
{
    Semaphore semaphore;
    constexpr int kThreads = 5;
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&]
            {
                if (semaphore.wait(10000)) ++woken;
            });
    // signalAll leaves no count behind, so a thread that began waiting after it would run into its
    // timeout. All five must be registered first.
    ASSERT_TRUE(eventually([&] { return semaphore.waiting() == kThreads; }));
    semaphore.signalAll();
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(woken.load(), kThreads);
    EXPECT_EQ(semaphore.available(), 0);
    EXPECT_FALSE(semaphore.wait(0));
}

TEST(Semaphore, SignalAllWithoutWaitersDoesNothing)
{
    Semaphore semaphore;
    semaphore.signalAll();
    EXPECT_FALSE(semaphore.wait(0));
}

TEST(Semaphore, ProducersAndConsumersBalance)
{
    Semaphore semaphore;
    constexpr int kPerThread = 500;
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back(
            [&]
            {
                for (int n = 0; n < kPerThread; ++n)
                    semaphore.signal();
            });
    for (int i = 0; i < 3; ++i)
        threads.emplace_back(
            [&]
            {
                for (int n = 0; n < kPerThread; ++n)
                    if (semaphore.wait(10000)) ++taken;
            });
    for (auto& thread : threads)
        thread.join();
    // Three producers signal 500 times each and three consumers wait as often, so 1500 counts must
    // be taken with none left over.
    EXPECT_EQ(taken.load(), 3 * kPerThread);
    EXPECT_EQ(semaphore.available(), 0);
}

TEST(Semaphore, SpinningWaitersTakeCountsWhetherTheyStillSpinOrSleepAlready)
{
    // A long spin hands most counts over while spinning, a short one while
    // asleep; no count is lost or taken twice either way.
    for (std::int64_t spin : {std::int64_t{2000000}, std::int64_t{1000}})
    {
        Semaphore semaphore(0, spin);
        EXPECT_EQ(semaphore.getSpinNanoseconds(), spin);
        constexpr int kCounts = 2000;
        std::atomic<int> taken{0};
        std::thread consumer(
            [&]
            {
                for (int n = 0; n < kCounts; ++n)
                    if (semaphore.wait(10000)) ++taken;
            });
        for (int n = 0; n < kCounts; ++n)
        {
            semaphore.signal();
            // The pause of 200 microseconds, made at every hundredth signal, is longer than the
            // 1000 ns spin and shorter than the 2000000 ns one. A consumer that has drained the
            // count can thus fall asleep in the short case and still be spinning in the long one.
            if (n % 100 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        consumer.join();
        EXPECT_EQ(taken.load(), kCounts) << spin;
        EXPECT_EQ(semaphore.available(), 0) << spin;
        EXPECT_EQ(semaphore.waiting(), 0) << spin;
    }
}

TEST(Semaphore, ASpinningTimedWaitStillRunsToItsDeadline)
{
    // The spin of 2 ms ends well before the 30 ms timeout, so giving up the spin must not be
    // mistaken for the deadline.
    Semaphore semaphore(0, 2000000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore.wait(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_EQ(semaphore.waiting(), 0);
}
