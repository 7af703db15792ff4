#pragma once
// Semaphore: a counting semaphore on a monitor. Besides taking and adding
// counts it can wake every thread waiting at that moment without adding a
// count (signal-all), which POSIX semaphores cannot do. Each waiter remembers
// the wake-all generation it started in, so threads arriving after a signal-all
// are not let through by it.

#include "platform/threads/monitor.h"

#include <cstdint>

namespace Platform
{

class Semaphore
{
public:
    explicit Semaphore(std::int32_t initialCount = 0);

    // Takes a count, or returns when woken by signalAll. Negative milliseconds
    // wait for ever. False on time-out.
    bool wait(std::int32_t milliseconds = -1);
    bool waitUntil(const MonotonicDeadline& deadline);
    // Adds one count and wakes a waiter.
    void signal();
    // Wakes every thread waiting now; adds no count.
    void signalAll();

    // Threads blocked in wait now.
    std::int32_t waiting() const;
    // Counts not yet taken.
    std::int32_t available() const;

private:
    mutable Monitor monitor;
    std::int32_t count;
    std::int32_t waiters = 0;
    std::uint32_t generation = 0;
};

} // namespace Platform
