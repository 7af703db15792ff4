/*
 * Runs a thread that alternates between waiting and ticking a client clock. Before each wait the
 * thread asks the client how long it may rest, then sleeps either the fixed period or on a wake
 * counter that wake raises. Starting makes a new thread object and stopping joins and deletes it,
 * so a changed period goes through both. The most recently built timer is also reachable through a
 * static pointer, which "Idle" messages and the stop function registered at the end of the file
 * use.
 */
#include "transport/clock/ttimer.h"

#include "base/messages/fmessage.h"
#include "base/threads/fthreadstop.h"
#include "platform/threads/monotonic.h"
#include "transport/clock/tclock.h"

#include <cmath>

CM_IMPLEMENT_CLASS(TTimer, CmObject, 0);

namespace
{

constexpr int32 kTimerPriority = 3;

} // namespace

TTimerThread::TTimerThread(TTimer& timer)
    : FThread("Timer"), timer(timer), sleepTime(static_cast<int32>(timer.getPeriod() * 1000.0))
{
}

int32 TTimerThread::run()
{
    while (!stopRequest.load())
    {
        // Taken before the clock is asked: a change after it wakes the rest.
        waitForTick(timer.restWake.load());
        // A stop asked for during the sleep is not followed by one more tick.
        if (stopRequest.load()) break;
        timer.tick();
    }
    return 0;
}

void TTimerThread::waitForTick(uint32 seen)
{
    const double now = timer.getSystemTime();
    const double rest = timer.getRestUntil(now) - now;
    // A rest no longer than the period gets the ordinary sleep. With a 20 ms sleep, a rest of
    // 0.015 s still sleeps 20 ms, while 0.5 s waits for a deadline 500,000,000 ns ahead.
    if (!(rest > sleepTime / 1000.0))
    {
        sleep(sleepTime);
        return;
    }
    // An infinite rest has no int64 value, so it is passed as -1 instead of being converted.
    const int64 deadline = std::isinf(rest) ? -1 : Platform::monotonicNanoseconds() + static_cast<int64>(rest * 1e9);
    timer.restWake.waitUntil(seen, deadline);
}

TTimer::TTimer(TClock* client, double period) : period(period), client(client)
{
    current.store(this);
}

// The copy also takes over as current timer. It starts with no thread, and with its tick and wake
// counts at 0.
TTimer::TTimer(const TTimer& other)
    : CmObject(other), time(other.time), period(other.period.load()), firstTime(other.firstTime),
      secondTime(other.secondTime), client(other.client.load())
{
    current.store(this);
}

TTimer::~TTimer()
{
    // The thread holds a reference to this timer, so it has to be joined before the members go.
    stop();
    // A local copy is needed because a failed exchange overwrites the expected value. When a newer
    // timer is current, the exchange fails and leaves that one in place.
    TTimer* self = this;
    current.compare_exchange_strong(self, nullptr);
}

bool TTimer::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        if (TTimer* timer = current.load()) timer->tick();
    }
    return true;
}

void TTimer::tick()
{
    // "Idle" can arrive at a stopped timer; such a tick is neither counted nor passed on.
    if (!running.load()) return;
    ticks.fetch_add(1);
    if (TClock* target = client.load()) target->tick(0);
}

bool TTimer::setClient(TClock* newClient)
{
    client.store(newClient);
    return true;
}

bool TTimer::start()
{
    if (running.load()) return true;
    time = 0.0;
    firstTime = 0.0;
    // Set before the thread exists, because tick drops whatever arrives while this is false.
    running.store(true);
    thread = new TTimerThread(*this);
    thread->setPriority(kTimerPriority);
    thread->start();
    return true;
}

bool TTimer::stop()
{
    if (!thread) return true;
    thread->requestStop();
    wake();
    thread->join();
    // Deleted only after the join, since run uses the members of the thread object until it
    // returns.
    delete thread;
    thread = nullptr;
    running.store(false);
    return true;
}

void TTimer::wake()
{
    // fetch_add answers the old count, so 1 is added to publish the new one, which differs from
    // the count a resting thread took as seen.
    restWake.publish(wakes.fetch_add(1) + 1);
}

double TTimer::getRestUntil(double now)
{
    TClock* target = client.load();
    // Without a client the rest is zero, so the thread keeps to its plain period.
    return target ? target->getRestUntil(now) : now;
}

int32 TTimer::setTime(double newTime)
{
    time = newTime;
    return 0;
}

bool TTimer::setPeriod(double newPeriod)
{
    // Asked before stop, which clears the pointer. The period is stored between stop and start
    // because the new thread works out its sleep time when it is constructed.
    const bool wasRunning = thread != nullptr;
    stop();
    period.store(newPeriod);
    if (wasRunning) start();
    return true;
}

double TTimer::getPeriod()
{
    return period.load();
}

double TTimer::getSecondTime()
{
    return secondTime;
}

double TTimer::getTime()
{
    return time;
}

double TTimer::getSystemTime()
{
    return static_cast<double>(Platform::monotonicNanoseconds()) / 1e9;
}

int32 TTimer::getSleepTime() const
{
    return thread ? thread->getSleepTime() : -1;
}

namespace
{

// The tick thread ends with the process's threads, before static destruction
// takes the clocks it ticks: a test program, or an end that skips the
// transport's shut-down, stops the current timer here.
void stopCurrentTimer()
{
    if (TTimer* timer = TTimer::getCurrent()) timer->stop();
}
FThreadStop timerThreadStop(&stopCurrentTimer, "TTimer");

} // namespace
