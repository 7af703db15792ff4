#include "platform/threads/wakeword.h"

#include "platform/threads/spinwait.h"

namespace Platform
{

void WakeWord::publish(std::uint32_t value)
{
    // Sequentially consistent with the sleeper's announcement: either the
    // publisher sees the sleeper, or the sleeper sees the new value.
    word.store(value, std::memory_order_seq_cst);
    if (sleepers.load(std::memory_order_seq_cst) > 0) futexWake(word, 0);
}

void WakeWord::publishAll(WakeWord* words, std::int32_t count, std::uint32_t value)
{
    for (std::int32_t i = 0; i < count; ++i)
        words[i].word.store(value, std::memory_order_release);
    // One fence for all: the stores ahead of it reach the other processors
    // side by side, and each sleeper is then seen as in `publish`.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (std::int32_t i = 0; i < count; ++i)
        if (words[i].sleepers.load(std::memory_order_seq_cst) > 0) futexWake(words[i].word, 0);
}

std::uint32_t WakeWord::sleepWhile(std::uint32_t seen, std::int64_t deadline)
{
    // Announced before the check, so a publisher either sees the sleeper or
    // the sleeper sees the new value.
    sleepers.fetch_add(1, std::memory_order_seq_cst);
    std::uint32_t now;
    while ((now = word.load(std::memory_order_seq_cst)) == seen &&
           (deadline < 0 || monotonicNanoseconds() < deadline))
        futexWait(word, seen, deadline);
    sleepers.fetch_sub(1, std::memory_order_relaxed);
    return now;
}

std::uint32_t WakeWord::waitWhile(std::uint32_t seen, std::int64_t spinNanoseconds, std::int64_t napUntil)
{
    std::uint32_t now = seen;
    if (napUntil > 0 && monotonicNanoseconds() < napUntil && (now = sleepWhile(seen, napUntil)) != seen)
        return now;
    if (spinUntil(spinNanoseconds, [&] { return (now = word.load(std::memory_order_acquire)) != seen; }))
        return now;
    return sleepWhile(seen, -1);
}

void WakeWord::waitFor(std::uint32_t target, std::int64_t spinNanoseconds)
{
    if (spinUntil(spinNanoseconds, [&] { return word.load(std::memory_order_acquire) == target; })) return;
    sleepers.fetch_add(1, std::memory_order_seq_cst);
    for (;;)
    {
        const std::uint32_t now = word.load(std::memory_order_seq_cst);
        if (now == target) break;
        futexWait(word, now);
    }
    sleepers.fetch_sub(1, std::memory_order_relaxed);
}

} // namespace Platform
