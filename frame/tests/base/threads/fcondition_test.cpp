/*
 * Checks an event that clears itself as a waiter passes: a signal with nobody waiting is
 * remembered, but as one state and not as a count, and signalAll frees all threads waiting at that
 * moment. Cases without threads use waitTimed(0) to ask whether the event is set, which also takes
 * it. Those with threads use the probe to know that the waiters have arrived before they signal.
 */
#include "base/threads/fcondition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

constexpr uint32 kGuard = 10000; // failure guard only, never reached when correct

} // namespace

// Reads the event's internal waiter count, which lets a test wait for threads to block instead of
// sleeping and hoping.
class FConditionProbe
{
public:
    static int32 waiters(FCondition& event)
    {
        // The count belongs to the event's monitor, so it is read with that held. The guard lets
        // go on return, and the number may be old by the time the caller uses it.
        Platform::MonitorGuard guard(event.monitor);
        return event.waiterCount;
    }

    // Yields until `count` threads wait on the event; false after the guard time.
    static bool waitForWaiters(FCondition& event, int32 count)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuard);
        // The monitor is free between two looks, which lets the threads awaited get in and
        // register.
        while (waiters(event) < count)
        {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::yield();
        }
        return true;
    }
};

TEST(FCondition, SignalWithoutWaiterLetsExactlyTheNextWaitThrough)
{
    FCondition event;
    event.signal();
    EXPECT_TRUE(event.waitTimed(0));
    EXPECT_FALSE(event.waitTimed(0));
}

TEST(FCondition, TwoSignalsWithoutWaiterStillLetOnlyOneThrough)
{
    FCondition event;
    event.signal();
    event.signal();
    // This wait uses up the event although two signals came before it, so the timed wait after it
    // finds nothing.
    event.wait();
    EXPECT_FALSE(event.waitTimed(0));
}

TEST(FCondition, SignalAllWithoutWaiterLetsOneThrough)
{
    FCondition event;
    event.signalAll();
    // With nobody there to release, signalAll leaves no more behind than signal does.
    EXPECT_TRUE(event.waitTimed(0));
    EXPECT_FALSE(event.waitTimed(0));
}

TEST(FCondition, ResetClearsTheEvent)
{
    FCondition event;
    event.signal();
    event.reset();
    EXPECT_FALSE(event.waitTimed(0));
}

TEST(FCondition, TimedWaitRunsOutAndLeavesTheEventClear)
{
    FCondition event;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.waitTimed(30));
    // The steady clock cannot be set back, so the lower bound holds. No upper bound is checked, as
    // a busy machine may wake the thread late.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    // The time-out took nothing: a later signal still passes one waiter.
    event.signal();
    EXPECT_TRUE(event.waitTimed(0));
}

TEST(FCondition, WaitForeverReturnsOnlyWhenSignalled)
{
    FCondition event;
    std::atomic<bool> signalled{false};
    std::atomic<bool> result{false};
    std::thread waiter(
        [&]
        {
            result = event.waitTimed(FCondition::kWaitForever);
            // The event was set before anyone could pass.
            EXPECT_TRUE(signalled.load());
        });
    ASSERT_TRUE(FConditionProbe::waitForWaiters(event, 1));
    // The flag goes up before the signal; the other way round the waiter could pass and still read
    // false.
    signalled = true;
    event.signal();
    waiter.join();
    EXPECT_TRUE(result.load());
}

TEST(FCondition, SignalReleasesWaitersOneByOne)
{
    FCondition event;
    constexpr int kThreads = 4;
    std::atomic<int> passed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&]
            {
                // The time limit turns a lost signal into a failed count instead of a hang in
                // join.
                if (event.waitTimed(kGuard)) ++passed;
            });
    // Each signal lets one thread through, whether it already waits or not.
    for (int i = 1; i <= kThreads; ++i)
    {
        event.signal();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuard);
        // The next signal must wait until this one has been used. Two signals with no wait between
        // them would merge into one, and a thread would be left over.
        while (passed.load() < i && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        EXPECT_EQ(passed.load(), i);
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(event.waitTimed(0));
}

TEST(FCondition, SignalAllReleasesEveryWaiterThenClears)
{
    FCondition event;
    constexpr int kThreads = 4;
    std::atomic<int> passed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&]
            {
                if (event.waitTimed(kGuard)) ++passed;
            });
    // All four must be waiting first: a thread that came after the event cleared itself would have
    // missed signalAll and run into its time limit.
    ASSERT_TRUE(FConditionProbe::waitForWaiters(event, kThreads));
    event.signalAll();
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(passed.load(), kThreads);
    // The event cleared itself when the last of them left.
    EXPECT_FALSE(event.waitTimed(0));
}

TEST(FCondition, SignalWithWaitersLetsOneThrough)
{
    FCondition event;
    std::atomic<int> passed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back(
            [&]
            {
                if (event.waitTimed(kGuard)) ++passed;
            });
    ASSERT_TRUE(FConditionProbe::waitForWaiters(event, 3));
    event.signal();
    // One left; the other two still wait.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuard);
    // Waits for the count to fall from 3 to 2. A second thread let through would make it 1 and
    // fail the check below.
    while (FConditionProbe::waiters(event) > 2 && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    EXPECT_EQ(FConditionProbe::waiters(event), 2);
    // Frees the two that remain, so the joins do not have to sit out their time limit.
    event.signalAll();
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(passed.load(), 3);
}

TEST(FCondition, ProducerConsumerHandOffNeverLosesASignal)
{
    // Ping-pong between two threads: every wait must be matched by a signal.
    FCondition ping;
    FCondition pong;
    constexpr int kRounds = 2000;
    std::atomic<bool> failed{false};
    std::thread other(
        [&]
        {
            for (int i = 0; i < kRounds; ++i)
            {
                // A time-out is recorded but the loop goes on and still signals, so one lost
                // signal does not leave the partner waiting through every round.
                if (!ping.waitTimed(kGuard)) failed = true;
                pong.signal();
            }
        });
    for (int i = 0; i < kRounds; ++i)
    {
        // The ping is sent before waiting for the pong, so at most one signal is pending on each
        // event and none can merge.
        ping.signal();
        if (!pong.waitTimed(kGuard)) failed = true;
    }
    other.join();
    EXPECT_FALSE(failed.load());
}
