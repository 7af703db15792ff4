#pragma once
// FBarrier: the fixed set of threads that meet here each round (the engine's
// processing threads) all leave together when the last one arrives. It is
// reusable at once: a thread that hurries into the next round waits for that
// round's arrivals, never slipping through on the previous round's release.

#include "base/object/ftypes.h"
#include "platform/threads/barrier.h"

class FBarrier
{
public:
    // With a spin time the threads poll that long before they sleep (for
    // threads that meet within microseconds, each on a processor of its own).
    explicit FBarrier(int32 threads, int64 spinNanoseconds = 0);

    FBarrier(const FBarrier&) = delete;
    FBarrier& operator=(const FBarrier&) = delete;

    // Exactly the given number of threads must call this per round.
    void wait();

private:
    Platform::Barrier barrier;
};
