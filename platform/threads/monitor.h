#pragma once
// Monitor: a plain mutex with one condition variable whose timed waits run on
// CLOCK_MONOTONIC. It is the one place the platform's condition variables are
// set up, and the semaphore, barrier, start gate and framework events build
// on it. The system objects live in opaque storage so no Linux header leaks.

#include "platform/threads/monotonic.h"

namespace Platform
{

class Monitor
{
public:
    Monitor();
    ~Monitor();

    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    void lock();
    void unlock();

    // Both waits need the lock held; they give it up while blocked and hold it
    // again on return. Wake-ups may be spurious: callers re-check their state.
    void wait();
    // False once the deadline has passed; a never-deadline waits like wait().
    bool waitUntil(const MonotonicDeadline& deadline);

    void notifyOne();
    void notifyAll();

private:
    alignas(16) unsigned char storage[128];
};

// Holds a monitor's lock for a scope. Its destructor also runs when a thread
// is cancelled inside a wait, so the lock is never left held.
class MonitorGuard
{
public:
    explicit MonitorGuard(Monitor& monitor) : monitor(monitor) { monitor.lock(); }
    ~MonitorGuard() { monitor.unlock(); }

    MonitorGuard(const MonitorGuard&) = delete;
    MonitorGuard& operator=(const MonitorGuard&) = delete;

private:
    Monitor& monitor;
};

} // namespace Platform
