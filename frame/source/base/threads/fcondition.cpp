#include "base/threads/fcondition.h"

namespace
{

// Counts a waiter in and out; the count stays right when the thread is
// cancelled while it waits.
struct WaiterScope
{
    explicit WaiterScope(int32& waiters) : waiters(waiters) { ++waiters; }
    ~WaiterScope() { --waiters; }
    int32& waiters;
};

} // namespace

void FCondition::signal()
{
    Platform::MonitorGuard guard(monitor);
    signalCount = 1;
    monitor.notifyOne();
}

void FCondition::signalAll()
{
    Platform::MonitorGuard guard(monitor);
    signalCount = waiterCount + 1;
    monitor.notifyAll();
}

// With the monitor held, after a waiter has passed: the event clears itself
// once the last waiter of this signal has gone through.
void FCondition::leave()
{
    if (waiterCount > 0)
        --signalCount;
    else
        signalCount = 0;
}

void FCondition::wait()
{
    Platform::MonitorGuard guard(monitor);
    {
        WaiterScope waiter(waiterCount);
        while (signalCount == 0)
            monitor.wait();
    }
    leave();
}

bool FCondition::waitTimed(uint32 milliseconds)
{
    if (milliseconds == kWaitForever)
    {
        wait();
        return true;
    }
    // One deadline for the whole wait: empty wake-ups do not restart the time.
    const Platform::MonotonicDeadline deadline = Platform::MonotonicDeadline::after(milliseconds);
    Platform::MonitorGuard guard(monitor);
    bool set = false;
    {
        WaiterScope waiter(waiterCount);
        for (;;)
        {
            if (signalCount != 0)
            {
                set = true;
                break;
            }
            if (!monitor.waitUntil(deadline))
            {
                set = signalCount != 0;
                break;
            }
        }
    }
    // A waiter that timed out took nothing, so it leaves the count alone.
    if (set) leave();
    return set;
}

void FCondition::reset()
{
    Platform::MonitorGuard guard(monitor);
    signalCount = 0;
}
