// The transport with real threads: its own timer thread ticks while other
// threads queue commands, move the locators, add and remove tasks and
// wakeups, punch, and read the time. Meant for the thread sanitizer as much as
// for the assertions; every wait is bounded.

#include "transport/transport/tgtransport.h"

#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "transport/clock/ttimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <thread>
#include <vector>

namespace
{

TTime secondsTime(double value)
{
    return TTime(TTimeDomain::secondsDomain, value);
}

// Counts what it hears; broadcasts come from the timer thread and from the
// threads that set the locators.
class CountingListener : public ITransport
{
public:
    bool start() override { return ++starts, true; }
    bool stop() override { return ++stops, true; }
    bool locate(const TTime& position) override
    {
        lastLocate.store(position.seconds());
        ++locates;
        return true;
    }
    bool setLocators(const TTime&, const TTime&) override { return ++locators, true; }
    bool cycleJump() override { return ++jumps, true; }

    std::atomic<int> starts{0}, stops{0}, locates{0}, locators{0}, jumps{0};
    std::atomic<double> lastLocate{0.0};
};

// Queues a command from inside a broadcast, as listeners may.
class RequeueingListener : public ITransport
{
public:
    explicit RequeueingListener(TGTransport& transport) : transport(transport) {}
    bool start() override
    {
        if (++starts % 7 == 0) transport.stop();
        return true;
    }
    bool stop() override { return true; }
    bool locate(const TTime&) override { return true; }
    bool setLocators(const TTime&, const TTime&) override { return true; }
    TGTransport& transport;
    std::atomic<int> starts{0};
};

class CountingWakeup : public IWakeup
{
public:
    void wakeup(int32, double) override { ++calls; }
    std::atomic<int> calls{0};
};

class CountingRecorder : public IRecord
{
public:
    void punchIn(double) override { ++ins; }
    void punchOut(double) override { ++outs; }
    std::atomic<int> ins{0}, outs{0};
};

} // namespace

TEST(TGTransportThreads, TicksAgainstCommandsFromOtherThreads)
{
    FHostClasses::runRegistrars();
    FLock idle;
    TGTransport::setIdleLock(&idle);
    auto* transport = new TGTransport;
    CountingListener listener;
    RequeueingListener requeueing(*transport);
    CountingWakeup periodic;
    CountingRecorder recorder;
    transport->addListener(&listener);
    transport->addListener(&requeueing);
    transport->addRecordListener(&recorder);
    TTask* standing = transport->addTask(&periodic, 1, 0.01, 1, false);
    TTask* clocked = transport->addTask(&periodic, 2, 0.01, 1, true);
    transport->setPunchInTime(secondsTime(0.5));
    transport->setPunchInEnabled(true);
    ASSERT_TRUE(transport->startClock());

    std::atomic<bool> done{false};
    auto worker = [&](unsigned seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> place(0.0, 4.0);
        for (int i = 0; i < 300; ++i)
        {
            switch (random() % 10)
            {
            case 0:
                transport->start();
                break;
            case 1:
                transport->stop();
                break;
            case 2:
                transport->locate(secondsTime(place(random)));
                break;
            case 3:
                transport->setLocators(secondsTime(place(random)), secondsTime(place(random)));
                break;
            case 4:
            {
                TTask* task = transport->addTask(&periodic, 3, 0.005, int32(random() % 2), false);
                std::this_thread::yield();
                transport->removeTask(task);
                break;
            }
            case 5:
            {
                TWakeup* wakeup = transport->addWakeup(&periodic, 4, place(random), false);
                std::this_thread::yield();
                transport->removeWakeup(wakeup);
                break;
            }
            case 6:
                transport->addWakeup(&periodic, 5, place(random), true);
                break;
            case 7:
                transport->queuePunchIn();
                transport->queuePunchOut();
                break;
            case 8:
                transport->startAt(transport->getPlayPosition() + 0.05, secondsTime(place(random)));
                break;
            default:
                (void)transport->getPosition().value;
                (void)transport->getCursorTime();
                (void)transport->getPositionPpq();
                (void)transport->getLeftLocator();
                (void)transport->runningToProjectTime(transport->getCursorTime());
                break;
            }
            if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    // Stands in for the GUI: holds the idle lock now and then, and sends
    // "Idle", which ticks the current timer on this thread too.
    std::thread gui(
        [&]
        {
            FMessage message("Idle");
            while (!done.load())
            {
                {
                    FGuard guard(idle);
                    std::this_thread::yield();
                }
                if (TTimer* timer = TTimer::getCurrent()) timer->notify(message);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });

    std::vector<std::thread> workers;
    for (unsigned seed = 1; seed <= 3; ++seed)
        workers.emplace_back(worker, seed);
    for (std::thread& thread : workers)
        thread.join();

    // Let it play a little, then stop; the ticks empty the queue.
    transport->setCycleOn(false);
    transport->locate(secondsTime(0.0));
    transport->start();
    transport->waitForCommands();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (transport->getRunPhase() != TGTransport::kRunning && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    transport->stop();
    transport->waitForCommands();
    done.store(true);
    gui.join();

    EXPECT_FALSE(transport->hasPendingCommands());
    EXPECT_NE(transport->getRunPhase(), TGTransport::kRunning);
    EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestStop);
    EXPECT_GT(listener.starts.load(), 0);
    EXPECT_GT(listener.locates.load(), 0);
    EXPECT_GT(periodic.calls.load(), 0);

    transport->stopClock();
    transport->removeTask(standing);
    transport->removeTask(clocked);
    transport->removeRecordListener(&recorder);
    transport->removeListener(&requeueing);
    transport->removeListener(&listener);
    transport->releaseRef();
    TGTransport::setIdleLock(nullptr);
}

TEST(TGTransportThreads, TheTimeIsReadWhilePlaying)
{
    FHostClasses::runRegistrars();
    auto* transport = new TGTransport;
    ASSERT_TRUE(transport->startClock());
    transport->start();
    std::atomic<bool> done{false};
    std::atomic<bool> ordered{true};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i)
        readers.emplace_back(
            [&]
            {
                double last = 0.0;
                while (!done.load())
                {
                    const double running = transport->getCursorTime();
                    if (running < last) ordered.store(false); // the running time never goes back
                    last = running;
                    (void)transport->getPosition().seconds();
                    (void)transport->getMusicalDomain();
                    (void)transport->secondsToPpq(running);
                    std::this_thread::yield();
                }
            });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (transport->getCursorTime() < 0.1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(transport->getCursorTime(), 0.1);
    done.store(true);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_TRUE(ordered.load());
    transport->stopClock();
    transport->releaseRef();
}

TEST(TGTransportThreads, IdleTicksUnderTheIdleLockNeverWaitForTheTick)
{
    // The GUI holds the idle lock while its idle clients run and then sends
    // "Idle", which ticks the transport; the timer thread's tick punches,
    // which takes the idle lock under the tick lock. Neither may wait for the
    // other.
    FHostClasses::runRegistrars();
    FLock idle;
    TGTransport::setIdleLock(&idle);
    auto* transport = new TGTransport;
    CountingRecorder recorder;
    transport->addRecordListener(&recorder);
    ASSERT_TRUE(transport->startClock());
    transport->start();

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    std::promise<void> guiDone;
    std::promise<void> puncherDone;
    std::thread gui(
        [&]
        {
            FMessage message("Idle");
            // At least one turn, however late a loaded machine starts the thread.
            do
            {
                FGuard guard(idle);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                if (TTimer* timer = TTimer::getCurrent()) timer->notify(message);
            } while (std::chrono::steady_clock::now() < end);
            guiDone.set_value();
        });
    std::thread puncher(
        [&]
        {
            do
            {
                transport->queuePunchIn();
                transport->queuePunchOut();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } while (std::chrono::steady_clock::now() < end);
            puncherDone.set_value();
        });
    const bool finished =
        guiDone.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready &&
        puncherDone.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!finished)
    {
        // Deadlocked: leave the threads and the transport behind.
        gui.detach();
        puncher.detach();
        FAIL() << "the GUI and the timer thread wait for each other";
    }
    gui.join();
    puncher.join();
    // While the GUI turns, the timer thread's tick may wait for the idle lock
    // it keeps taking again; the punch that tick carries out may come only now.
    const auto punchLimit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (recorder.ins.load() == 0 && std::chrono::steady_clock::now() < punchLimit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(recorder.ins.load(), 0);

    transport->stopClock();
    transport->removeRecordListener(&recorder);
    transport->releaseRef();
    TGTransport::setIdleLock(nullptr);
}

namespace
{

// Counts its wake-ups; asleep until the test wakes it.
class RestingWakeup : public IWakeup
{
public:
    void wakeup(int32, double) override { ++calls; }
    bool isAsleep() override { return asleep.load(); }
    std::atomic<int> calls{0};
    std::atomic<bool> asleep{true};
};

template <class Condition>
bool restWaitFor(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

// A stopped transport with nothing due rests its timer thread without a
// limit, so only a wake can bring the next tick: each way work arrives must
// wake it, or the test waits for its deadline.
TEST(TGTransportThreads, AStoppedTransportsClockRestsUntilWorkArrives)
{
    FHostClasses::runRegistrars();
    auto* transport = new TGTransport;
    ASSERT_TRUE(transport->startClock());
    TTimer* timer = TTimer::getCurrent();
    ASSERT_NE(timer, nullptr);
    auto ticks = [&] { return timer->getTickCount(); };
    auto expectResting = [&]
    {
        const int64 before = ticks();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_LE(ticks(), before + 1) << "the clock ticks at rest";
    };
    expectResting();

    // A command: the locate is carried out.
    transport->locate(secondsTime(4.0));
    ASSERT_TRUE(restWaitFor([&] { return transport->getRunPhase() == TGTransport::kLocated; }));
    EXPECT_EQ(transport->getPositionSeconds(), 4.0);
    expectResting();

    // A task that sleeps leaves the rest alone; once it wakes it is called.
    RestingWakeup target;
    TTask* task = transport->addTask(&target, 0, 0.01, 1, true);
    ASSERT_TRUE(restWaitFor([&] { return target.calls.load() > 0; })); // due at once when added
    expectResting();
    const int calls = target.calls.load();
    target.asleep = false;
    transport->wakeClock();
    ASSERT_TRUE(restWaitFor([&] { return target.calls.load() > calls + 3; }));
    target.asleep = true;
    expectResting();
    transport->removeTask(task);

    // A start: the clock ticks on while the transport runs.
    transport->start();
    ASSERT_TRUE(restWaitFor([&] { return transport->getRunPhase() == TGTransport::kRunning; }));
    const int64 running = ticks();
    ASSERT_TRUE(restWaitFor([&] { return ticks() > running + 3; }));
    transport->stop();
    ASSERT_TRUE(restWaitFor([&] { return transport->getRunPhase() == TGTransport::kStopped; }));
    expectResting();

    // Stopping the clock ends a rest.
    transport->stopClock();
    transport->releaseRef();
}
