#include "platform/threads/thread.h"

#include "platform/threads/monitor.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sched.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace Platform
{

static_assert(sizeof(pthread_t) <= sizeof(ThreadHandle), "thread handle too small");

namespace
{

// Shared by the creator and the new thread; the last one to let go frees it.
struct StartGate
{
    Monitor monitor;
    bool open = false;
    Thread::Entry entry = nullptr;
    void* argument = nullptr;
    std::atomic<int> references{2};

    void letGo()
    {
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
};

void* threadMain(void* data)
{
    auto* gate = static_cast<StartGate*>(data);
    // A cancel that arrives before the gate opens takes effect at the first
    // cancellation point of the entry function instead, so the gate is freed.
    int previous = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    {
        MonitorGuard guard(gate->monitor);
        while (!gate->open)
            gate->monitor.wait();
    }
    Thread::Entry entry = gate->entry;
    void* argument = gate->argument;
    gate->letGo();
    pthread_setcancelstate(previous, nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // Cancellation unwinds the stack without the throw hook the address
    // sanitizer relies on, leaving the abandoned frames marked as live; the
    // thread's teardown then trips over them. Clear everything below this frame
    // before the unwind goes on.
    void* stackLow = nullptr;
    std::size_t stackSize = 0;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0)
    {
        pthread_attr_getstack(&attributes, &stackLow, &stackSize);
        pthread_attr_destroy(&attributes);
    }
    try
    {
        return reinterpret_cast<void*>(static_cast<std::intptr_t>(entry(argument)));
    }
    catch (...)
    {
        // Only cancellation reaches here; nothing else may leave an entry.
        auto* low = static_cast<char*>(stackLow);
        auto* frame = static_cast<char*>(__builtin_frame_address(0));
        if (low != nullptr && frame > low)
            __asan_unpoison_memory_region(low, static_cast<std::size_t>(frame - low));
        throw;
    }
#else
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(entry(argument)));
#endif
}

pthread_t toPthread(ThreadHandle handle)
{
    return static_cast<pthread_t>(handle);
}

// The fixed priorities of the levels; the round-robin ones are clamped to the
// system's range when applied.
constexpr ThreadScheduling levelTable[] = {
    {false, 15}, {false, 27}, {false, 31}, {true, 35}, {true, 39}, {true, 48},
};

bool readScheduling(pthread_t thread, ThreadScheduling& scheduling)
{
    int policy = 0;
    sched_param parameters{};
    if (pthread_getschedparam(thread, &policy, &parameters) != 0) return false;
    scheduling.roundRobin = policy == SCHED_RR;
    scheduling.priority = parameters.sched_priority;
    return true;
}

} // namespace

bool Thread::create(Entry entry, void* argument, const char* name)
{
    if (handle != 0 || entry == nullptr) return false;
    auto* startGate = new StartGate;
    startGate->entry = entry;
    startGate->argument = argument;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attributes, SCHED_OTHER);
    sched_param parameters{};
    parameters.sched_priority = 0;
    pthread_attr_setschedparam(&attributes, &parameters);
    pthread_t thread{};
    int result = pthread_create(&thread, &attributes, threadMain, startGate);
    pthread_attr_destroy(&attributes);
    if (result != 0)
    {
        delete startGate;
        return false;
    }
    handle = static_cast<ThreadHandle>(thread);
    gate = startGate;
    joined = false;

    if (name != nullptr && name[0] != '\0')
    {
        char shortName[16] = {};
        std::size_t length = std::min<std::size_t>(std::strlen(name), sizeof(shortName) - 1);
        // Do not cut a UTF-8 sequence in half.
        if (std::strlen(name) > length)
            while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
                --length;
        std::memcpy(shortName, name, length);
        pthread_setname_np(thread, shortName);
    }
    return true;
}

ThreadScheduling Thread::schedulingForLevel(std::int32_t level)
{
    return levelTable[std::clamp(level, 0, 5)];
}

bool Thread::setPriority(std::int32_t level)
{
    // A joined thread's identity may already belong to another thread.
    if (handle == 0 || joined || adopted) return false;
    pthread_t thread = toPthread(handle);
    ThreadScheduling wanted = schedulingForLevel(level);
    int policy = wanted.roundRobin ? SCHED_RR : SCHED_OTHER;
    sched_param parameters{};
    // Normal scheduling on Linux has a single static priority, 0.
    parameters.sched_priority =
        wanted.roundRobin
            ? std::clamp(wanted.priority, sched_get_priority_min(SCHED_RR), sched_get_priority_max(SCHED_RR))
            : 0;

    ThreadScheduling current;
    if (readScheduling(thread, current) && (current.roundRobin ? SCHED_RR : SCHED_OTHER) == policy &&
        current.priority == parameters.sched_priority)
        return true;
    if (pthread_setschedparam(thread, policy, &parameters) != 0 && wanted.roundRobin)
    {
        // Not allowed to raise it: stay with (or go back to) normal scheduling.
        sched_param normal{};
        pthread_setschedparam(thread, SCHED_OTHER, &normal);
    }
    return true;
}

void Thread::release()
{
    auto* startGate = static_cast<StartGate*>(gate);
    if (startGate == nullptr) return;
    gate = nullptr;
    {
        MonitorGuard guard(startGate->monitor);
        startGate->open = true;
        startGate->monitor.notifyOne();
    }
    startGate->letGo();
}

bool Thread::join()
{
    if (handle == 0 || joined || adopted || isCurrent()) return false;
    // A thread never released would wait at its gate for ever.
    release();
    if (pthread_join(toPthread(handle), nullptr) != 0) return false;
    joined = true;
    return true;
}

bool Thread::detach()
{
    if (handle == 0 || joined || adopted) return false;
    release();
    if (pthread_detach(toPthread(handle)) != 0) return false;
    joined = true;
    return true;
}

void Thread::cancel()
{
    if (handle != 0 && !joined && !adopted) pthread_cancel(toPthread(handle));
}

bool Thread::adoptCurrent()
{
    if (handle != 0) return false;
    handle = currentHandle();
    adopted = true;
    return true;
}

bool Thread::isCurrent() const
{
    return handle != 0 && pthread_equal(toPthread(handle), pthread_self());
}

bool Thread::getScheduling(ThreadScheduling& scheduling) const
{
    if (handle == 0 || joined) return false;
    return readScheduling(toPthread(handle), scheduling);
}

ThreadHandle Thread::currentHandle()
{
    return static_cast<ThreadHandle>(pthread_self());
}

bool Thread::currentScheduling(ThreadScheduling& scheduling)
{
    return readScheduling(pthread_self(), scheduling);
}

void sleepMilliseconds(std::int32_t milliseconds)
{
    if (milliseconds < 0)
    {
        for (;;)
        {
            timespec day{86400, 0};
            nanosleep(&day, nullptr);
        }
    }
    // One absolute deadline: interruptions by signals do not lengthen the sleep.
    MonotonicDeadline deadline = MonotonicDeadline::after(milliseconds);
    timespec until{};
    until.tv_sec = static_cast<time_t>(deadline.getNanoseconds() / 1000000000);
    until.tv_nsec = static_cast<long>(deadline.getNanoseconds() % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR)
    {
    }
}

} // namespace Platform
