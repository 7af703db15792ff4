#include "platform/threads/wakeword.h"

#include "platform/threads/spinwait.h"

namespace Platform
{

void WakeBell::ring(std::uint32_t value, std::int32_t reach)
{
    const auto width = static_cast<std::uint32_t>(reach > 0 ? reach : 0);
    rung.store((static_cast<std::uint64_t>(value) << 32) | width, std::memory_order_release);
}

std::uint32_t WakeBell::heard(std::uint32_t seen, std::int32_t place) const
{
    const std::uint64_t now = rung.load(std::memory_order_acquire);
    const auto value = static_cast<std::uint32_t>(now >> 32);
    const auto reach = static_cast<std::uint32_t>(now & 0xffffffffu);
    // Only a later value counts: a waiter that took a value from its word
    // (asleep, or in its nap) may be ahead of a ring not yet seen here.
    const bool later = static_cast<std::int32_t>(value - seen) > 0;
    return later && place >= 0 && static_cast<std::uint32_t>(place) < reach ? value : seen;
}

void WakeWord::publish(std::uint32_t value)
{
    // Sequentially consistent with the sleeper's announcement: either the
    // publisher sees the sleeper, or the sleeper sees the new value.
    word.store(value, std::memory_order_seq_cst);
    if (sleepers.load(std::memory_order_seq_cst) > 0) futexWake(word, 0);
}

void WakeWord::publishAll(WakeWord* words, std::int32_t count, std::uint32_t value, WakeBell* bell,
                          std::int32_t wakeCount)
{
    // From the last word to the first: a waiter that sees the value in its
    // word sees it in every word after its own, so the wakes it passes on
    // (`wake`) never find an older value there, even when the publisher
    // loses its processor between two of these stores.
    for (std::int32_t i = count - 1; i >= 0; --i)
        words[i].word.store(value, std::memory_order_release);
    if (bell) bell->ring(value, count + 1);
    // One fence for all: the stores ahead of it reach the other processors
    // side by side, and each sleeper is then seen as in `publish`.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const std::int32_t woken = wakeCount < 0 || wakeCount > count ? count : wakeCount;
    for (std::int32_t i = 0; i < woken; ++i)
        if (words[i].sleepers.load(std::memory_order_seq_cst) > 0) futexWake(words[i].word, 0);
}

void WakeWord::wake()
{
    // The value was stored before the publisher's fence; a sleeper that
    // announced itself after it sees the value, one before is seen here.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (sleepers.load(std::memory_order_seq_cst) > 0) futexWake(word, 0);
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

// The nap, the poll of `heard` (which answers `seen` until a change), then the sleep.
template <class Heard>
std::uint32_t WakeWord::waitPolling(std::uint32_t seen, std::int64_t spinNanoseconds, std::int64_t napUntil,
                                    Heard heard, bool* slept)
{
    std::uint32_t now = seen;
    if (slept) *slept = false;
    if (napUntil > 0 && monotonicNanoseconds() < napUntil && (now = sleepWhile(seen, napUntil)) != seen)
    {
        if (slept) *slept = true;
        return now;
    }
    if (spinUntil(spinNanoseconds, [&] { return (now = heard()) != seen; })) return now;
    // Once more before the kernel: the change may have come with the last poll.
    if ((now = word.load(std::memory_order_acquire)) != seen) return now;
    if (slept) *slept = true;
    return sleepWhile(seen, -1);
}

std::uint32_t WakeWord::waitWhile(std::uint32_t seen, std::int64_t spinNanoseconds, std::int64_t napUntil)
{
    return waitPolling(
        seen, spinNanoseconds, napUntil, [&] { return word.load(std::memory_order_acquire); }, nullptr);
}

std::uint32_t WakeWord::waitWhile(std::uint32_t seen, std::int64_t spinNanoseconds, std::int64_t napUntil,
                                  const WakeBell& bell, std::int32_t place, bool* slept)
{
    return waitPolling(
        seen, spinNanoseconds, napUntil, [&] { return bell.heard(seen, place); }, slept);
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
