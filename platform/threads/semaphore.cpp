#include "platform/threads/semaphore.h"

namespace Platform
{

namespace
{

// Keeps the waiter count right when the waiting thread is cancelled.
struct WaiterCount
{
    explicit WaiterCount(std::int32_t& waiters) : waiters(waiters) { ++waiters; }
    ~WaiterCount() { --waiters; }
    std::int32_t& waiters;
};

} // namespace

Semaphore::Semaphore(std::int32_t initialCount) : count(initialCount > 0 ? initialCount : 0) {}

bool Semaphore::wait(std::int32_t milliseconds)
{
    return waitUntil(MonotonicDeadline::after(milliseconds));
}

bool Semaphore::waitUntil(const MonotonicDeadline& deadline)
{
    MonitorGuard guard(monitor);
    WaiterCount waiter(waiters);
    const std::uint32_t started = generation;
    for (;;)
    {
        if (count > 0)
        {
            --count;
            return true;
        }
        if (generation != started) return true;
        if (!monitor.waitUntil(deadline))
        {
            // A signal that came with the time-out still counts.
            if (count > 0)
            {
                --count;
                return true;
            }
            return generation != started;
        }
    }
}

void Semaphore::signal()
{
    MonitorGuard guard(monitor);
    ++count;
    monitor.notifyOne();
}

void Semaphore::signalAll()
{
    MonitorGuard guard(monitor);
    if (waiters == 0) return;
    ++generation;
    monitor.notifyAll();
}

std::int32_t Semaphore::waiting() const
{
    MonitorGuard guard(monitor);
    return waiters;
}

std::int32_t Semaphore::available() const
{
    MonitorGuard guard(monitor);
    return count;
}

} // namespace Platform
