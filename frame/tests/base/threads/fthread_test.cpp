#include "base/threads/fthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using Veltraxon::FThread;

namespace
{

// Records how start applies the level: through the overridable setPriority,
// on an existing thread, before run begins.
class RecordingThread : public FThread
{
public:
    using FThread::FThread;

    struct Call
    {
        int32 level;
        bool threadExists;
        bool runHadStarted;
        bool answer;
    };

    bool setPriority(int32 level) override
    {
        bool answer = FThread::setPriority(level);
        calls.push_back({level, getHandle() != 0, runStarted.load(), answer});
        return answer;
    }

    int32 run() override
    {
        runStarted = true;
        levelSeen = priority;
        ++runs;
        return 5;
    }

    std::vector<Call> calls;
    std::atomic<bool> runStarted{false};
    std::atomic<int> runs{0};
    int32 levelSeen = -1;
};

} // namespace

TEST(FThread, FreshThreadHasDefaults)
{
    FThread thread;
    EXPECT_EQ(thread.getPriority(), 2);
    EXPECT_FALSE(thread.isStarted());
    EXPECT_EQ(thread.getHandle(), 0u);
    EXPECT_STREQ(thread.getName(), "");
    EXPECT_TRUE(thread.setTag(42));

    FThread named("Loader");
    EXPECT_STREQ(named.getName(), "Loader");
}

TEST(FThread, JoinOfANeverStartedThreadAnswersTrue)
{
    FThread thread("idle");
    EXPECT_TRUE(thread.join());
    EXPECT_TRUE(thread.join());
}

TEST(FThread, PriorityBeforeStartIsAppliedAtStart)
{
    RecordingThread thread("recorder");
    EXPECT_FALSE(thread.setPriority(1));
    EXPECT_EQ(thread.getPriority(), 1);
    thread.start();
    EXPECT_TRUE(thread.isStarted());
    EXPECT_NE(thread.getHandle(), 0u);
    EXPECT_TRUE(thread.join());

    ASSERT_EQ(thread.calls.size(), 2u);
    // The call made by start: same level, thread already there, run not begun.
    EXPECT_EQ(thread.calls[1].level, 1);
    EXPECT_TRUE(thread.calls[1].threadExists);
    EXPECT_FALSE(thread.calls[1].runHadStarted);
    EXPECT_TRUE(thread.calls[1].answer);
    EXPECT_EQ(thread.levelSeen, 1);
    EXPECT_EQ(thread.runs.load(), 1);
}

TEST(FThread, SetPriorityAfterStartAnswersTrue)
{
    struct Waiting : FThread
    {
        std::atomic<bool> go{false};
        int32 run() override
        {
            while (!go)
                FThread::sleep(1);
            return 0;
        }
    } thread;
    thread.start();
    EXPECT_TRUE(thread.setPriority(0));
    EXPECT_EQ(thread.getPriority(), 0);
    thread.go = true;
    EXPECT_TRUE(thread.join());
    // The thread is gone: nothing to apply a level to any more.
    EXPECT_FALSE(thread.setPriority(2));
}

TEST(FThread, StartTwiceRunsOnce)
{
    RecordingThread thread;
    thread.start();
    thread.start();
    EXPECT_TRUE(thread.join());
    EXPECT_EQ(thread.runs.load(), 1);
}

TEST(FThread, SeveralThreadsRunSideBySide)
{
    std::atomic<int> total{0};
    struct Adder : FThread
    {
        std::atomic<int>* total = nullptr;
        int32 run() override
        {
            for (int i = 0; i < 1000; ++i)
                ++*total;
            return 0;
        }
    };
    Adder threads[4];
    for (auto& thread : threads)
    {
        thread.total = &total;
        thread.start();
    }
    for (auto& thread : threads)
        EXPECT_TRUE(thread.join());
    EXPECT_EQ(total.load(), 4000);
}

TEST(FThread, CancelEndsAThreadSleepingForEver)
{
    struct Sleeper : FThread
    {
        int32 run() override
        {
            FThread::sleep(-1);
            return 0;
        }
    } thread;
    thread.start();
    thread.cancel();
    EXPECT_TRUE(thread.join());
}

TEST(FThread, SleepBlocksAtLeastItsTime)
{
    // Long times are converted to whole seconds plus the rest (checked on the
    // deadline itself in the platform tests); a short sleep keeps this quick.
    const auto start = std::chrono::steady_clock::now();
    FThread::sleep(50);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

namespace
{

// Stands for the thread that makes it, as the GUI thread's record does.
class AdoptingRecord : public FThread
{
public:
    AdoptingRecord() : FThread("Adopted") { adopted = adoptCurrentThread(); }
    bool adoptAgain() { return adoptCurrentThread(); }
    bool adopted = false;
};

// Asks for the current record from inside its run, then ends.
class AskingThread : public FThread
{
public:
    AskingThread() : FThread("Asking") {}
    int32 run() override
    {
        seen = FThread::getCurrent();
        return 0;
    }
    std::atomic<FThread*> seen{nullptr};
};

} // namespace

// Every thread that asks finds its own record: a started thread its object,
// the adopting thread the record that stands for it, any other thread none;
// a record that went is found no more.
TEST(FThread, EachThreadFindsItsOwnRecordAndAnAdoptedOneOnlyWhileItLives)
{
    EXPECT_EQ(FThread::getCurrent(), nullptr);
    auto* record = new AdoptingRecord;
    ASSERT_TRUE(record->adopted);
    EXPECT_FALSE(record->adoptAgain());
    EXPECT_TRUE(record->isStarted());
    EXPECT_STREQ(record->getName(), "Adopted");
    EXPECT_EQ(FThread::getCurrent(), record);

    AskingThread asking;
    asking.start();
    ASSERT_TRUE(asking.join());
    EXPECT_EQ(asking.seen.load(), &asking) << "a started thread is not taken for the adopting one";

    std::atomic<FThread*> elsewhere{record};
    std::thread other([&] { elsewhere = FThread::getCurrent(); });
    other.join();
    EXPECT_EQ(elsewhere.load(), nullptr);

    EXPECT_FALSE(record->join()) << "the adopted thread is never joined";
    EXPECT_EQ(FThread::getCurrent(), record) << "still running after the refused join";
    delete record;
    EXPECT_EQ(FThread::getCurrent(), nullptr);
}

// The record may go on another thread than the one it stands for.
TEST(FThread, AnAdoptedRecordMayGoOnAnotherThread)
{
    AdoptingRecord* record = nullptr;
    std::atomic<bool> made{false}, gone{false};
    std::atomic<FThread*> seenAfter{reinterpret_cast<FThread*>(1)};
    std::thread owner(
        [&]
        {
            record = new AdoptingRecord;
            made = true;
            while (!gone)
                std::this_thread::yield();
            seenAfter = FThread::getCurrent();
        });
    while (!made)
        std::this_thread::yield();
    delete record;
    gone = true;
    owner.join();
    EXPECT_EQ(seenAfter.load(), nullptr);
}
