/*
 * Reads and changes the scheduling of the calling thread alone, since each pthread call here gets
 * pthread_self(). A refusal by the system comes back as false or as default values, never as an
 * exception.
 */
#include "platform/threads/timeconstraint.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace Platform
{

bool applyTimeConstraint(std::int64_t periodNs, std::int64_t computationNs, std::int64_t constraintNs)
{
    if (periodNs <= 0 || computationNs <= 0 || constraintNs <= 0 || computationNs > constraintNs) return false;
    const int lowest = sched_get_priority_min(SCHED_FIFO);
    const int highest = sched_get_priority_max(SCHED_FIFO);
    if (lowest < 0 || highest < lowest) return false;
    // Above the round-robin levels of ordinary threads, below the top few
    // that the system's own threads use; a period of 2 ms or less is audio.
    const int wanted = periodNs <= 2000000 ? highest - 10 : highest - 20;
    sched_param parameters{};
    // With Linux's SCHED_FIFO range of 1 to 99, a 2 ms period gives 89 and a longer one 79. The
    // clamp matters on a narrow range, where the subtraction could fall below the lowest priority.
    parameters.sched_priority = std::clamp(wanted, lowest, highest);
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters) == 0;
}

bool releaseTimeConstraint()
{
    sched_param parameters{};
    // SCHED_OTHER accepts no static priority but 0.
    parameters.sched_priority = 0;
    return pthread_setschedparam(pthread_self(), SCHED_OTHER, &parameters) == 0;
}

SchedulingPolicy currentSchedulingPolicy()
{
    int policy = SCHED_OTHER;
    sched_param parameters{};
    // A failed query answers policy 0 and priority 0, which on Linux is normal scheduling.
    if (pthread_getschedparam(pthread_self(), &policy, &parameters) != 0) return {};
    return {policy, parameters.sched_priority};
}

bool applySchedulingPolicy(const SchedulingPolicy& policy)
{
    sched_param parameters{};
    parameters.sched_priority = policy.priority;
    return pthread_setschedparam(pthread_self(), policy.policy, &parameters) == 0;
}

} // namespace Platform
