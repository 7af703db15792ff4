#pragma once
// Barrier: a fixed number of threads meet here each round. Rounds are counted
// as generations, so a thread that hurries into the next round can never be
// released by the previous round's wake-up, and the barrier is reusable at once.
//
// It takes no lock: arrivals are counted atomically, the last arrival starts
// the next generation, and waiters watch the generation word. A barrier made
// with a spin time polls that word for so long before it sleeps on it (for
// threads that meet within microseconds, each on a processor of its own);
// the last arrival calls the kernel only when somebody sleeps.

#include <atomic>
#include <cstdint>

namespace Platform
{

class Barrier
{
public:
    // A count below 1 lets every wait pass at once.
    explicit Barrier(std::int32_t threads, std::int64_t spinNanoseconds = 0);

    Barrier(const Barrier&) = delete;
    Barrier& operator=(const Barrier&) = delete;

    // Blocks until `threads` threads have arrived in this round.
    void wait();
    // Counts this thread in the round without waiting for it to end: for a
    // thread that has nothing to do after the others meet here.
    void arrive();

    std::int64_t getSpinNanoseconds() const { return spinNanoseconds; }

private:
    // True when this arrival ended the round (and released it); `round` is
    // the generation seen before arriving.
    bool arriveIn(std::uint32_t round);

    const std::int32_t threads;
    const std::int64_t spinNanoseconds;
    // Apart, so that arrivals do not disturb the waiters' polls.
    alignas(64) std::atomic<std::int32_t> arrived{0};
    alignas(64) std::atomic<std::uint32_t> generation{0};
    std::atomic<std::int32_t> sleepers{0};
};

} // namespace Platform
