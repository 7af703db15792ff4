#pragma once
// Semaphore: a counting semaphore. Besides taking and adding counts it can
// wake every thread waiting at that moment without adding a count
// (signal-all), which POSIX semaphores cannot do. Each waiter remembers the
// wake-all generation it started in, so threads arriving after a signal-all
// are not let through by it.
//
// It takes no lock: counts are taken by compare-and-swap, and waiters sleep
// on a futex word that a signal bumps only when somebody sleeps on it. A
// semaphore made with a spin time lets a waiter poll for a count that long
// before it sleeps (for a count expected within microseconds).

#include "platform/threads/monotonic.h"
#include "platform/threads/nonblocking.h"

#include <atomic>
#include <cstdint>

namespace Platform
{

class Semaphore
{
public:
    explicit Semaphore(std::int32_t initialCount = 0, std::int64_t spinNanoseconds = 0);

    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Takes a count, or returns when woken by signalAll. Negative milliseconds
    // wait for ever. False on time-out.
    bool wait(std::int32_t milliseconds = -1);
    bool waitUntil(const MonotonicDeadline& deadline);
    // Adds one count and wakes a waiter: a compare-and-swap and, when a
    // waiter sleeps, a futex wake, which never sleeps itself. Safe on the
    // audio thread.
    void signal() QUIVRA_NONBLOCKING;
    // Wakes every thread waiting now; adds no count.
    void signalAll();

    // Threads blocked in wait now.
    std::int32_t waiting() const;
    // Counts not yet taken.
    std::int32_t available() const;

    std::int64_t getSpinNanoseconds() const { return spinNanoseconds; }

private:
    bool tryTake();
    // The wait's outcome once this waiter started in `started`: a count taken
    // or a signal-all since then.
    bool passed(std::uint32_t started);
    // Wakes `count` sleepers (0: all) when any sleeps.
    void wakeSleepers(std::int32_t count) QUIVRA_NONBLOCKING;

    const std::int64_t spinNanoseconds;
    std::atomic<std::int32_t> count;
    std::atomic<std::int32_t> waiters{0};
    std::atomic<std::int32_t> sleepers{0};
    std::atomic<std::uint32_t> generation{0};
    // What sleepers sleep on: changed by every wake-up.
    std::atomic<std::uint32_t> wakeWord{0};
};

} // namespace Platform
