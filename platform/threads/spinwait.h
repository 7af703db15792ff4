#pragma once
// Waiting without the kernel first. A thread that expects a word to change
// within microseconds (the engine's processing threads meeting inside a
// block) polls it with the processor's pause instruction for a bounded time,
// and only then sleeps on a futex; whoever changes the word wakes the kernel
// only when a sleeper announced itself. Spinning pays only while every
// spinning thread has a processor of its own: one more and it takes the
// processor from the very thread it waits for. `spinAllowed` says whether a
// set of threads fits the processors this process may run on.

#include "platform/threads/monotonic.h"

#include <atomic>
#include <cstdint>

namespace Platform
{

// Tells the processor that this is a spin loop (x86 pause, Arm yield): it
// saves power and lets a sibling hardware thread run.
inline void cpuRelax() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield" ::: "memory");
#else
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

// Processors this process may run on now (its affinity mask), at least 1.
std::int32_t usableProcessorCount();
// Whether `threads` threads that wait for each other may spin: true when
// each of them has a processor of its own.
bool spinAllowed(std::int32_t threads);

// Polls `done` with the pause instruction for at most `spinNanoseconds`.
// True as soon as `done` holds; false when the time ran out (at once for 0).
template <class Done>
bool spinUntil(std::int64_t spinNanoseconds, Done done)
{
    if (spinNanoseconds <= 0) return false;
    const std::int64_t until = monotonicNanoseconds() + spinNanoseconds;
    for (;;)
    {
        // The clock is read once per batch of polls: a poll costs nanoseconds,
        // a clock read some tens of them.
        for (int i = 0; i < 64; ++i)
        {
            if (done()) return true;
            cpuRelax();
        }
        if (monotonicNanoseconds() >= until) return done();
    }
}

// Sleeps while `word` holds `expected`, until woken or until `deadlineNs`
// (absolute on the monotonic clock; negative for never). Returns on a wake-up,
// a spurious wake-up, a changed word or the deadline alike: callers check.
void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, std::int64_t deadlineNs = -1);
// Wakes up to `count` threads sleeping on `word`; 0 or less wakes them all.
// Never sleeps itself: safe on the audio thread.
void futexWake(std::atomic<std::uint32_t>& word, std::int32_t count) QUIVRA_NONBLOCKING;

} // namespace Platform
