// The thread stops: every record runs, in registration order, each time the
// list runs (the program's end and a test program's may both run it), also
// through the platform layer's step; a record that runs the list again is
// not re-entered. And the point of it: a process that exits while a
// subsystem's thread runs has the thread joined before a static object it
// uses is destroyed.

#include "base/threads/fthreadstop.h"

#include "platform/threads/threadsend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{

// What the records did since the test cleared it, in order.
std::mutex threadStopTraceLock;
std::string threadStopTrace;

void threadStopNote(char what)
{
    std::lock_guard<std::mutex> guard(threadStopTraceLock);
    threadStopTrace += what;
}

std::string threadStopTaken()
{
    std::lock_guard<std::mutex> guard(threadStopTraceLock);
    std::string taken;
    taken.swap(threadStopTrace);
    return taken;
}

// Records stay registered for good: they live as the program's do, and run
// again at its end, where they only note what they did.
const FThreadStop threadStopFirst([] { threadStopNote('A'); }, "FThreadStopTest");
const FThreadStop threadStopAgain(
    []
    {
        threadStopNote('B');
        FThreadStop::runAll();
    },
    "FThreadStopTest");
const FThreadStop threadStopLast([] { threadStopNote('C'); }, "FThreadStopTest last");

// A subsystem's long-lived thread and the static object it uses; the object
// was made before main, so static destruction takes it after the handlers
// registered at exit ran. Its end with the thread still running ends the
// process with status 3.
std::atomic<bool> threadStopWorkerRunning{false};
std::atomic<bool> threadStopWorkerAsked{false};
std::thread* threadStopWorker = nullptr;

struct ThreadStopGuarded
{
    ~ThreadStopGuarded()
    {
        if (threadStopWorkerRunning) _exit(3);
    }
    std::atomic<int> uses{0};
} threadStopGuarded;

void stopThreadStopWorker()
{
    if (!threadStopWorker) return;
    threadStopWorkerAsked = true;
    threadStopWorker->join();
    delete threadStopWorker;
    threadStopWorker = nullptr;
}

const FThreadStop threadStopWorkerStop(&stopThreadStopWorker, "FThreadStopTest worker");

} // namespace

TEST(FThreadStop, EveryRecordRunsInOrderEachTimeTheListRunsAndARecordRunningItAgainIsNotReentered)
{
    threadStopTaken();
    FThreadStop::runAll();
    EXPECT_EQ(threadStopTaken(), "ABC");
    FThreadStop::runAll();
    EXPECT_EQ(threadStopTaken(), "ABC") << "a second end runs every record again";
    Platform::endThreads();
    EXPECT_EQ(threadStopTaken(), "ABC") << "the platform layer's step is the list";
    EXPECT_EQ(FThreadStop::countNamed("FThreadStopTest"), 2);
    EXPECT_EQ(FThreadStop::countNamed("FThreadStopTest last"), 1);
    EXPECT_EQ(FThreadStop::countNamed("FThreadStop"), 0);
    EXPECT_EQ(FThreadStop::countNamed(nullptr), 0);
}

TEST(FThreadStopDeathTest, AProcessExitingWhileAThreadRunsJoinsItBeforeTheStaticsItUsesGo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            threadStopWorker = new std::thread(
                []
                {
                    threadStopWorkerRunning = true;
                    while (!threadStopWorkerAsked) ++threadStopGuarded.uses;
                    threadStopWorkerRunning = false;
                });
            while (!threadStopWorkerRunning) std::this_thread::yield();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
