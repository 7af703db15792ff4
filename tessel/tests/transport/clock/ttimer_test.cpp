#include "transport/clock/ttimer.h"

#include "base/messages/fmessage.h"
#include "base/threads/fthreadstop.h"
#include "transport/clock/tclock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{

// Counts its ticks and lets a test wait, with a limit, for a number of them.
class CountingClock : public TClock
{
public:
    void tick(int32 argument) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        EXPECT_EQ(argument, 0);
        ++ticks;
        lastThread = std::this_thread::get_id();
        reached.notify_all();
    }

    // True when at least `count` ticks happened within five seconds.
    bool waitForTicks(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return reached.wait_for(lock, std::chrono::seconds(5), [&] { return ticks >= count; });
    }

    int count()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return ticks;
    }

    std::thread::id lastTickThread()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return lastThread;
    }

private:
    std::mutex mutex;
    std::condition_variable reached;
    int ticks = 0;
    std::thread::id lastThread;
};

} // namespace

TEST(TTimer, TheThreadSleepsThePeriodInWholeMilliseconds)
{
    const struct
    {
        double period;
        int32 milliseconds;
    } cases[] = {{0.0005, 0}, {0.001, 1}, {0.02, 20}, {0.0219, 21}, {1.0, 1000}};
    for (const auto& test : cases)
    {
        TTimer timer(nullptr, test.period);
        TTimerThread thread(timer);
        EXPECT_EQ(thread.getSleepTime(), test.milliseconds) << test.period;
    }
}

TEST(TTimer, TicksItsClientFromItsThread)
{
    CountingClock client;
    TTimer timer(&client, 0.002);
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(timer.getSleepTime(), -1);
    EXPECT_TRUE(timer.start());
    EXPECT_TRUE(timer.isRunning());
    EXPECT_EQ(timer.getSleepTime(), 2);
    ASSERT_TRUE(client.waitForTicks(3));
    EXPECT_NE(client.lastTickThread(), std::this_thread::get_id());

    // A second start changes nothing.
    EXPECT_TRUE(timer.start());
    EXPECT_EQ(timer.getSleepTime(), 2);

    // A new period restarts the running thread.
    EXPECT_TRUE(timer.setPeriod(0.001));
    EXPECT_TRUE(timer.isRunning());
    EXPECT_EQ(timer.getSleepTime(), 1);
    const int before = client.count();
    EXPECT_TRUE(client.waitForTicks(before + 3));

    EXPECT_TRUE(timer.stop());
    EXPECT_FALSE(timer.isRunning());
    EXPECT_TRUE(timer.stop()); // stopping a stopped timer
    const int stopped = client.count();
    timer.tick(); // not running: no tick
    EXPECT_EQ(client.count(), stopped);

    // On a stopped timer setPeriod only stores the period.
    EXPECT_TRUE(timer.setPeriod(0.5));
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(timer.getPeriod(), 0.5);
}

TEST(TTimer, DestroyingARunningTimerJoinsItsThread)
{
    CountingClock first;
    auto* timer = new TTimer(&first, 0.001);
    timer->start();
    ASSERT_TRUE(first.waitForTicks(2));
    timer->releaseRef();
    const int afterDestruction = first.count();

    // Let another timer tick a few times: the first one's thread is gone.
    CountingClock second;
    TTimer other(&second, 0.001);
    other.start();
    ASSERT_TRUE(second.waitForTicks(5));
    other.stop();
    EXPECT_EQ(first.count(), afterDestruction);
}

// The end of the process's threads stops the current timer's thread before
// static destruction takes the clock it ticks.
TEST(TTimer, TheEndOfTheProcesssThreadsStopsTheCurrentTimer)
{
    CountingClock client;
    TTimer timer(&client, 0.001);
    timer.start();
    ASSERT_TRUE(client.waitForTicks(2));
    FThreadStop::runAll();
    EXPECT_FALSE(timer.isRunning()) << "the timer ticks on past the end of the process's threads";
    const int stopped = client.count();
    CountingClock other;
    TTimer later(&other, 0.001);
    later.start();
    ASSERT_TRUE(other.waitForTicks(5));
    later.stop();
    EXPECT_EQ(client.count(), stopped);
}

TEST(TTimer, IdleTicksTheCurrentTimerOnTheCallingThread)
{
    TTimer messenger;
    CountingClock client;
    TTimer current(&client, 0.05); // the last timer made is the current one
    ASSERT_EQ(TTimer::getCurrent(), &current);
    FMessage idle("Idle");
    EXPECT_TRUE(messenger.notify(idle));
    EXPECT_EQ(client.count(), 0); // a stopped timer does not tick

    current.start();
    bool tickedHere = false;
    for (int i = 0; i < 100 && !tickedHere; ++i)
    {
        EXPECT_TRUE(messenger.notify(idle));
        tickedHere = client.lastTickThread() == std::this_thread::get_id();
    }
    EXPECT_TRUE(tickedHere);
    FMessage unrelated("Something");
    EXPECT_TRUE(messenger.notify(unrelated));
    current.stop();
}

TEST(TTimer, DestroyingAnOlderTimerKeepsTheCurrentOne)
{
    {
        auto* older = new TTimer;
        TTimer newer;
        older->releaseRef();
        EXPECT_EQ(TTimer::getCurrent(), &newer);
    }
    EXPECT_EQ(TTimer::getCurrent(), nullptr);
}

TEST(TTimer, ACloneIsStoppedWithTheSamePeriodAndClient)
{
    CountingClock client;
    TTimer timer(&client, 0.25);
    timer.setTime(3.0);
    EXPECT_EQ(timer.getTime(), 3.0);
    CmObject* copy = timer.clone();
    auto* clone = static_cast<TTimer*>(copy);
    EXPECT_EQ(clone->getPeriod(), 0.25);
    EXPECT_EQ(clone->getTime(), 3.0);
    EXPECT_FALSE(clone->isRunning());
    copy->releaseRef();

    const double before = timer.getSystemTime();
    EXPECT_GT(before, 0.0);
    EXPECT_GE(timer.getSystemTime(), before);
}
