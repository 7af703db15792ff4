#include "app/processlimits.h"

#include <sys/resource.h>

namespace
{
constexpr rlim_t kProcessLimitsOpenFiles = 10240;
} // namespace

void raiseProcessLimits()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < kProcessLimitsOpenFiles)
    {
        // Refused when the hard limit is lower: the limit then stays.
        files.rlim_cur = kProcessLimitsOpenFiles;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    rlimit stack{};
    if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != stack.rlim_max)
    {
        stack.rlim_cur = stack.rlim_max;
        setrlimit(RLIMIT_STACK, &stack);
    }
}
