#include "platform/threads/barrier.h"

#include "platform/threads/spinwait.h"

namespace Platform
{

Barrier::Barrier(std::int32_t threads, std::int64_t spinNanoseconds)
    : threads(threads), spinNanoseconds(spinNanoseconds > 0 ? spinNanoseconds : 0)
{
}

bool Barrier::arriveIn(std::uint32_t round)
{
    if (arrived.fetch_add(1, std::memory_order_acq_rel) + 1 < threads) return false;
    // Reset before the release: whoever sees the new generation may arrive
    // for the next round at once.
    arrived.store(0, std::memory_order_relaxed);
    generation.store(round + 1, std::memory_order_seq_cst);
    if (sleepers.load(std::memory_order_seq_cst) > 0) futexWake(generation, 0);
    return true;
}

void Barrier::arrive()
{
    if (threads <= 1) return;
    arriveIn(generation.load(std::memory_order_acquire));
}

void Barrier::wait()
{
    if (threads <= 1) return;
    // Read before arriving: the round cannot end without this thread.
    const std::uint32_t round = generation.load(std::memory_order_acquire);
    if (arriveIn(round)) return;
    const auto released = [&] { return generation.load(std::memory_order_acquire) != round; };
    if (spinUntil(spinNanoseconds, released)) return;
    // Announced before the last check, so the last arrival either sees a
    // sleeper or this thread sees the new generation.
    sleepers.fetch_add(1, std::memory_order_seq_cst);
    while (generation.load(std::memory_order_seq_cst) == round)
        futexWait(generation, round);
    sleepers.fetch_sub(1, std::memory_order_relaxed);
}

} // namespace Platform
