#include "platform/threads/spinwait.h"

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#include <sanitizer/rtsan_interface.h>
#define FUTEX_WAKE_EXEMPT __rtsan::ScopedDisabler wakeExempt
#endif
#endif
#ifndef FUTEX_WAKE_EXEMPT
#define FUTEX_WAKE_EXEMPT
#endif

namespace Platform
{

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "a futex word is a plain 32-bit word");

std::int32_t usableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}

bool spinAllowed(std::int32_t threads)
{
    return threads > 1 && threads <= usableProcessorCount();
}

namespace
{

std::uint32_t* wordOf(std::atomic<std::uint32_t>& word)
{
    return reinterpret_cast<std::uint32_t*>(&word);
}

} // namespace

void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, std::int64_t deadlineNs)
{
    if (deadlineNs < 0)
    {
        syscall(SYS_futex, wordOf(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
        return;
    }
    // The bitset form takes an absolute time on the monotonic clock, so
    // repeated waits never stretch the deadline.
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(deadlineNs / 1000000000);
    deadline.tv_nsec = static_cast<long>(deadlineNs % 1000000000);
    syscall(SYS_futex, wordOf(word), FUTEX_WAIT_BITSET_PRIVATE, expected, &deadline, nullptr,
            FUTEX_BITSET_MATCH_ANY);
}

// FUTEX_WAKE only wakes others: the call never sleeps, which neither the C
// library's declaration of syscall nor the realtime sanitizer (which stops at
// every system call) can tell.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
void futexWake(std::atomic<std::uint32_t>& word, std::int32_t count) QUIVRA_NONBLOCKING
{
    FUTEX_WAKE_EXEMPT;
    syscall(SYS_futex, wordOf(word), FUTEX_WAKE_PRIVATE, count > 0 ? count : INT_MAX, nullptr, nullptr, 0);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

} // namespace Platform
