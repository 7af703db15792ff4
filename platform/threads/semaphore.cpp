#include "platform/threads/semaphore.h"

#include "platform/threads/spinwait.h"

namespace Platform
{

namespace
{

// Keeps the waiter count right on every way out of a wait.
struct WaiterCount
{
    explicit WaiterCount(std::atomic<std::int32_t>& waiters) : waiters(waiters)
    {
        waiters.fetch_add(1, std::memory_order_seq_cst);
    }
    ~WaiterCount() { waiters.fetch_sub(1, std::memory_order_seq_cst); }
    std::atomic<std::int32_t>& waiters;
};

} // namespace

Semaphore::Semaphore(std::int32_t initialCount, std::int64_t spinNanoseconds)
    : spinNanoseconds(spinNanoseconds > 0 ? spinNanoseconds : 0), count(initialCount > 0 ? initialCount : 0)
{
}

bool Semaphore::tryTake()
{
    // Sequentially consistent: a sleeper's last check must see a count that a
    // signaller added before it looked for sleepers.
    std::int32_t seen = count.load(std::memory_order_seq_cst);
    while (seen > 0)
        if (count.compare_exchange_weak(seen, seen - 1, std::memory_order_seq_cst)) return true;
    return false;
}

bool Semaphore::passed(std::uint32_t started)
{
    return tryTake() || generation.load(std::memory_order_seq_cst) != started;
}

bool Semaphore::wait(std::int32_t milliseconds)
{
    if (milliseconds == 0) return tryTake();
    return waitUntil(MonotonicDeadline::after(milliseconds));
}

bool Semaphore::waitUntil(const MonotonicDeadline& deadline)
{
    if (tryTake()) return true;
    // The generation is read before the waiter counts itself: a signal-all
    // that sees this waiter is then one it started before.
    const std::uint32_t started = generation.load(std::memory_order_seq_cst);
    WaiterCount waiter(waiters);
    if (spinUntil(spinNanoseconds, [&] { return passed(started); })) return true;
    for (;;)
    {
        const std::uint32_t seen = wakeWord.load(std::memory_order_seq_cst);
        // Announced before the check: a signal after it sees the sleeper.
        sleepers.fetch_add(1, std::memory_order_seq_cst);
        if (passed(started))
        {
            sleepers.fetch_sub(1, std::memory_order_relaxed);
            return true;
        }
        if (deadline.hasPassed())
        {
            sleepers.fetch_sub(1, std::memory_order_relaxed);
            // A signal that came with the time-out still counts.
            return passed(started);
        }
        futexWait(wakeWord, seen, deadline.getNanoseconds());
        sleepers.fetch_sub(1, std::memory_order_relaxed);
    }
}

void Semaphore::wakeSleepers(std::int32_t wake) QUIVRA_NONBLOCKING
{
    if (sleepers.load(std::memory_order_seq_cst) == 0) return;
    wakeWord.fetch_add(1, std::memory_order_seq_cst);
    futexWake(wakeWord, wake);
}

void Semaphore::signal() QUIVRA_NONBLOCKING
{
    count.fetch_add(1, std::memory_order_seq_cst);
    wakeSleepers(1);
}

void Semaphore::signalAll()
{
    if (waiters.load(std::memory_order_seq_cst) == 0) return;
    generation.fetch_add(1, std::memory_order_seq_cst);
    wakeSleepers(0);
}

std::int32_t Semaphore::waiting() const
{
    return waiters.load(std::memory_order_seq_cst);
}

std::int32_t Semaphore::available() const
{
    return count.load(std::memory_order_seq_cst);
}

} // namespace Platform
