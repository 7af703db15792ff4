#pragma once
// FCondition: an event, not a bare condition variable. `signal` sets it for one
// waiter (or the next caller of `wait` when nobody waits), `signalAll` for every
// thread waiting at that moment, and it clears itself when the last of those
// leaves. A signal that comes before the waiter starts waiting therefore still
// counts, which is what the worker threads and the read-write lock rely on.

#include "base/object/ftypes.h"
#include "platform/threads/monitor.h"

class FCondition
{
public:
    // The value of `waitTimed` that waits for ever.
    static constexpr uint32 kWaitForever = 0xFFFFFFFFu;

    FCondition() = default;

    FCondition(const FCondition&) = delete;
    FCondition& operator=(const FCondition&) = delete;

    void signal();
    void signalAll();
    void wait();
    // True when the event was set, false when the time ran out first.
    bool waitTimed(uint32 milliseconds);
    void reset();

private:
    void leave();

    Platform::Monitor monitor;
    int32 signalCount = 0; // waiters that may still pass; 0 when not set
    int32 waiterCount = 0;

    friend class FConditionProbe; // lets tests see how many threads wait
};
