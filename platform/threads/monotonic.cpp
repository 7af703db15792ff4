#include "platform/threads/monotonic.h"

#include <ctime>
#include <limits>

namespace Platform
{

std::int64_t monotonicNanoseconds()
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
