#pragma once
// Barrier: a fixed number of threads meet here each round. Rounds are counted
// as generations, so a thread that hurries into the next round can never be
// released by the previous round's wake-up, and the barrier is reusable at once.

#include "platform/threads/monitor.h"

#include <cstdint>

namespace Platform
{

class Barrier
{
public:
    // A count below 1 lets every wait pass at once.
    explicit Barrier(std::int32_t threads);

    // Blocks until `threads` threads have arrived in this round.
    void wait();

private:
    Monitor monitor;
    std::int32_t threads;
    std::int32_t arrived = 0;
    std::uint32_t generation = 0;
};

} // namespace Platform
