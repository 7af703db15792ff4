#pragma once
// Time on CLOCK_MONOTONIC, which never jumps with the wall clock. Timed waits
// compute one absolute deadline up front, so a spurious or empty wake-up never
// extends the total time waited.

#include "platform/threads/nonblocking.h"

#include <cstdint>

namespace Platform
{

// Nanoseconds on the monotonic clock since an unspecified start: the host time
// base of audio, MIDI and timer stamps, so stamps from every source compare.
std::int64_t monotonicNanoseconds() QUIVRA_NONBLOCKING;

class MonotonicDeadline
{
public:
    // A deadline `milliseconds` from now; negative values mean never.
    static MonotonicDeadline after(std::int64_t milliseconds);
    static MonotonicDeadline never() { return MonotonicDeadline(-1); }

    bool isNever() const { return nanoseconds < 0; }
    bool hasPassed() const { return !isNever() && monotonicNanoseconds() >= nanoseconds; }
    // Absolute time on the monotonic clock; -1 for never.
    std::int64_t getNanoseconds() const { return nanoseconds; }

private:
    explicit MonotonicDeadline(std::int64_t nanoseconds) : nanoseconds(nanoseconds) {}
    std::int64_t nanoseconds;
};

} // namespace Platform
