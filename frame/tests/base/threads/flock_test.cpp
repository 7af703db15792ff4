/*
 * Checks that one thread can take the lock repeatedly, that it is free only after as many unlocks,
 * and that it excludes other threads. Exclusion has to be tried from a second thread, since the
 * owner would get in again.
 */
#include "base/threads/flock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(FLock, IsRecursiveAndMustBeUnlockedAsOften)
{
    FLock lock("recursive");
    lock.lock();
    lock.lock();
    // A successful tryLock adds a level like lock does, so three unlocks are due. After two of
    // them the lock is still held.
    EXPECT_TRUE(lock.tryLock());

    auto tryFromOtherThread = [&]
    {
        bool taken = true;
        std::thread other(
            [&]
            {
                taken = lock.tryLock();
                // The helper must release what it took, on the thread that took it.
                if (taken) lock.unlock();
            });
        other.join();
        return taken;
    };
    lock.unlock();
    lock.unlock();
    EXPECT_FALSE(tryFromOtherThread());
    lock.unlock();
    EXPECT_TRUE(tryFromOtherThread());
}

TEST(FLock, GuardHoldsForItsScope)
{
    FLock lock;
    {
        FGuard guard(lock);
        FGuard again(lock);
        bool taken = true;
        std::thread other([&] { taken = lock.tryLock(); });
        other.join();
        EXPECT_FALSE(taken);
    }
    bool taken = false;
    std::thread other(
        [&]
        {
            taken = lock.tryLock();
            if (taken) lock.unlock();
        });
    other.join();
    EXPECT_TRUE(taken);
}

TEST(FLock, SerialisesThreads)
{
    FLock lock;
    long counter = 0;
    constexpr int kThreads = 4;
    constexpr int kSteps = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < kSteps; ++i)
                {
                    FGuard guard(lock);
                    FGuard nested(lock);
                    // A plain long on purpose: just the lock keeps the additions of four threads
                    // from getting lost.
                    ++counter;
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, long(kThreads) * kSteps);
}
