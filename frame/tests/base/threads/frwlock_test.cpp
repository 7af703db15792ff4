/*
 * Checks who may hold a read-write lock together, who has to wait, and how holds nest within one
 * thread. Threads note their progress in atomics just before giving a hold back, so whoever is let
 * in next has to see the new value. Each lock call needs an unlock of the same kind. Where a hold
 * is lost or a wake-up is missed, the test shows it by not returning from a join rather than by a
 * failed expectation.
 */
#include "base/threads/frwlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

// Gives another thread a moment to reach its blocking call; correctness never
// depends on it, it only makes a wrong early pass show up.
void settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace

TEST(FRwLock, WriterMayLockAgainAndRead)
{
    FRwLock lock("nested");
    lock.lockWrite();
    lock.lockWrite();
    lock.lockRead();
    lock.lockRead();
    // Holding reads inside its write hold, the owner may still lock for writing.
    lock.lockWrite();
    // Holds are given back from the inside out: three write holds become two, then both reads go,
    // then the last two writes.
    lock.unlockWrite();
    lock.unlockRead();
    lock.unlockRead();
    lock.unlockWrite();
    lock.unlockWrite();

    // All given back: another thread gets a write hold.
    std::thread other(
        [&]
        {
            // Would block for good if one of the holds above were still counted, so reaching the
            // join's end is the actual check.
            lock.lockWrite();
            lock.unlockWrite();
        });
    other.join();
}

TEST(FRwLock, ReadersShareTheLock)
{
    FRwLock lock;
    lock.lockRead();
    std::atomic<bool> read{false};
    std::thread other(
        [&]
        {
            lock.lockRead();
            read = true;
            lock.unlockRead();
        });
    // This thread keeps its own read hold across the join, so the other can finish only if both
    // may read at once.
    other.join();
    EXPECT_TRUE(read.load());
    lock.unlockRead();
}

TEST(FRwLock, ReadWaitsUntilAllWriteHoldsAreGivenBack)
{
    FRwLock lock;
    std::atomic<int> writeHolds{0};
    lock.lockWrite();
    lock.lockWrite();
    writeHolds = 2;
    // Starts at -1 so that a reader that did not get in cannot be mistaken for one that saw 0
    // holds.
    std::atomic<int> holdsSeenByReader{-1};
    std::thread reader(
        [&]
        {
            lock.lockRead();
            holdsSeenByReader = writeHolds.load();
            lock.unlockRead();
        });
    settle();
    // Lowered before the unlock it belongs to. A reader let in after the first unlock would find
    // 1, while one let in after the last is sure to find 0.
    writeHolds = 1;
    lock.unlockWrite();
    settle();
    writeHolds = 0;
    lock.unlockWrite();
    reader.join();
    EXPECT_EQ(holdsSeenByReader.load(), 0);
}

TEST(FRwLock, AReaderIsNeverUpgraded)
{
    FRwLock lock;
    std::atomic<bool> readerDone{false};
    std::atomic<bool> readHeld{false};
    std::atomic<bool> writerSawReaderDone{false};
    std::thread reader(
        [&]
        {
            lock.lockRead();
            readHeld = true;
            settle();
            // Noted before the unlock: a writer that gets in only after the reader has left must
            // find it true.
            readerDone = true;
            lock.unlockRead();
        });
    // Without this wait the writer could lock first and find `readerDone` still false, although
    // the lock did nothing wrong.
    while (!readHeld)
        std::this_thread::yield();
    lock.lockWrite();
    writerSawReaderDone = readerDone.load();
    lock.unlockWrite();
    reader.join();
    EXPECT_TRUE(writerSawReaderDone.load());
}

TEST(FRwLock, EveryWaitingReaderGetsInWhenTheWriterLeaves)
{
    // Several readers blocked behind one writer; a single wake-up may reach
    // them before any of them waits, and none may be left behind.
    for (int round = 0; round < 20; ++round)
    {
        FRwLock lock;
        lock.lockWrite();
        std::atomic<int> readers{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back(
                [&]
                {
                    lock.lockRead();
                    ++readers;
                    lock.unlockRead();
                });
        // Yielding in every other round varies whether the readers are already waiting or only
        // arriving when the writer leaves.
        if (round % 2 == 0) std::this_thread::yield();
        lock.unlockWrite();
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(readers.load(), 4);
    }
}

TEST(FRwLock, WritersAreExclusiveUnderLoad)
{
    FRwLock lock;
    std::atomic<int> activeReaders{0};
    std::atomic<int> activeWriters{0};
    std::atomic<int> violations{0};
    // Deliberately not atomic: the write hold alone protects it, so overlapping writers could lose
    // an increment.
    long shared = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    // Each thread writes in one of four steps, shifted by its number: thread 0 at
                    // i = 0, thread 1 at i = 3. That makes 500 writes per thread and 2000 in all.
                    if ((i + t) % 4 == 0)
                    {
                        lock.lockWrite();
                        if (++activeWriters != 1 || activeReaders.load() != 0) ++violations;
                        ++shared;
                        --activeWriters;
                        lock.unlockWrite();
                    }
                    else
                    {
                        lock.lockRead();
                        ++activeReaders;
                        if (activeWriters.load() != 0) ++violations;
                        --activeReaders;
                        lock.unlockRead();
                    }
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(violations.load(), 0);
    EXPECT_EQ(shared, 2000);
}
