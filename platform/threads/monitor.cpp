/*
 * Builds a pthread mutex and condition variable inside the monitor's own byte storage, where every
 * method reaches them through one cast helper.
 */
#include "platform/threads/monitor.h"

#include <cerrno>
#include <ctime>
#include <new>
#include <pthread.h>

namespace Platform
{

namespace
{

struct MonitorState
{
    pthread_mutex_t mutex;
    pthread_cond_t condition;
};

MonitorState& state(unsigned char* storage)
{
    // The storage is declared as bytes, so launder is needed to reach the object placement new
    // made there.
    return *std::launder(reinterpret_cast<MonitorState*>(storage));
}

} // namespace

Monitor::Monitor()
{
    static_assert(sizeof(MonitorState) <= sizeof(storage), "monitor storage too small");
    static_assert(alignof(MonitorState) <= 16, "monitor storage misaligned");
    MonitorState* s = new (storage) MonitorState;
    pthread_mutex_init(&s->mutex, nullptr);
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // Condition variables default to the wall clock, against which the monotonic deadlines of
    // waitUntil would be meaningless.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&s->condition, &attributes);
    pthread_condattr_destroy(&attributes);
}

Monitor::~Monitor()
{
    MonitorState& s = state(storage);
    // No thread may still wait or hold the lock here; pthreads leaves that undefined.
    pthread_cond_destroy(&s.condition);
    pthread_mutex_destroy(&s.mutex);
    s.~MonitorState();
}

void Monitor::lock()
{
    pthread_mutex_lock(&state(storage).mutex);
}

void Monitor::unlock()
{
    pthread_mutex_unlock(&state(storage).mutex);
}

void Monitor::wait()
{
    MonitorState& s = state(storage);
    pthread_cond_wait(&s.condition, &s.mutex);
}

bool Monitor::waitUntil(const MonotonicDeadline& deadline)
{
    // Never is stored as -1, which would split into an invalid tv_nsec of -1.
    if (deadline.isNever())
    {
        wait();
        return true;
    }
    std::int64_t nanoseconds = deadline.getNanoseconds();
    timespec until{};
    // For example, 2500000000 becomes 2 s and 500000000 ns.
    until.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
    until.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    MonitorState& s = state(storage);
    return pthread_cond_timedwait(&s.condition, &s.mutex, &until) != ETIMEDOUT;
}

void Monitor::notifyOne()
{
    // A signal with nobody waiting is lost, so change the awaited state under the lock first.
    pthread_cond_signal(&state(storage).condition);
}

void Monitor::notifyAll()
{
    pthread_cond_broadcast(&state(storage).condition);
}

} // namespace Platform
