#pragma once
// Periodic real-time work (the engine's worker threads): the calling thread
// asks for first-in first-out real-time scheduling, which on Linux stands in
// for a policy of period, computation and constraint. Where the system denies
// it (containers, CI, users without the right), the thread keeps its normal
// scheduling and the call quietly answers false.

#include <cstdint>

namespace Platform
{

// `periodNs`: the interval of the work; `computationNs`: the time it needs
// per period; `constraintNs`: by when it must be done. Linux has no such
// policy, so only whether the work is periodic real-time work is used; the
// values pick the priority within the real-time range (shorter periods
// higher). True when the scheduling was granted.
bool applyTimeConstraint(std::int64_t periodNs, std::int64_t computationNs, std::int64_t constraintNs);

// The calling thread goes back to normal scheduling, whatever real-time
// policy it had. A real-time thread that is about to end calls it: what runs
// on its way out (the C library's and a sanitizer's thread clean-up) may spin
// on locks that a thread of lower priority holds, and with as many real-time
// threads as processors that holder would never run again.
bool releaseTimeConstraint();

// A thread's scheduling as the system names it (SCHED_OTHER, SCHED_FIFO, ...)
// and its static priority: what a helper takes on to run as the thread whose
// work it shares, neither above it nor below.
struct SchedulingPolicy
{
    std::int32_t policy = 0;
    std::int32_t priority = 0;
    bool operator==(const SchedulingPolicy&) const = default;
};

// The calling thread's. Cheap: the C library keeps what it last set.
SchedulingPolicy currentSchedulingPolicy();
// Gives the calling thread `policy`; false when the system refuses, and the
// thread then keeps what it had.
bool applySchedulingPolicy(const SchedulingPolicy& policy);

} // namespace Platform
