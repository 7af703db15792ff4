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

} // namespace Platform
