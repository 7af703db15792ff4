#pragma once
// FSemaphore: a counting semaphore with timed waits, and a signal-all that
// wakes every thread waiting at that moment without leaving a count behind.

#include "base/object/ftypes.h"
#include "platform/threads/semaphore.h"

class FSemaphore
{
public:
    // With a spin time a waiter polls that long for a count before it sleeps.
    explicit FSemaphore(int32 initialCount = 0, int64 spinNanoseconds = 0);

    FSemaphore(const FSemaphore&) = delete;
    FSemaphore& operator=(const FSemaphore&) = delete;

    // True when a count was taken (or a signal-all woke this thread); false on
    // time-out. Negative milliseconds wait for ever.
    bool wait(int32 milliseconds);
    // A count below 1 wakes every waiter and answers 0 (success); otherwise
    // adds `count` counts and answers `count`.
    int32 signal(int32 count);

private:
    Platform::Semaphore semaphore;

    friend class FSemaphoreProbe; // lets tests see how many threads wait
};
