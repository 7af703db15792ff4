#include "platform/threads/monotonic.h"

#include <ctime>
#include <limits>

// Reading CLOCK_MONOTONIC takes no lock and allocates nothing (the vDSO
// answers it), which the C library's declaration does not say.
extern "C" int clock_gettime(clockid_t clock, struct timespec* time) noexcept QUIVRA_NONBLOCKING;

namespace Platform
{

std::int64_t monotonicNanoseconds() QUIVRA_NONBLOCKING
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

MonotonicDeadline MonotonicDeadline::after(std::int64_t milliseconds)
{
    if (milliseconds < 0) return never();
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    std::int64_t now = monotonicNanoseconds();
    // Saturate rather than overflow: a wait that long is as good as never ending.
    if (milliseconds > (limit - now) / 1000000) return MonotonicDeadline(limit);
    return MonotonicDeadline(now + milliseconds * 1000000);
}

} // namespace Platform
