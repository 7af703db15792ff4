#pragma once
// The one place where the engine's processing threads wait for each other
// inside a block: the start barrier where the workers join the driver's
// thread, the barrier units between the phases of the order, and the end
// semaphore the last worker signals. These waits are the block-sharing
// scheme itself, so they are exempt from the non-blocking contract; every
// other call on the audio and worker threads keeps it, and RealtimeSanitizer
// checks that it does.

#include "base/object/ftypes.h"
#include "platform/threads/nonblocking.h"

class FBarrier;
class FSemaphore;

class QebMpBlockWait
{
public:
    // How long a wait spins before it sleeps. It covers the hand-overs inside
    // a block and the gap between the blocks of small buffers, and stays well
    // below the period a worker is scheduled for, so a stray or an idle engine
    // soon sleeps.
    static constexpr int64 kSpinNs = 500000;
    // The spin time for the waits of `threads` processing threads in all: 0
    // when they do not fit the processors this process may run on.
    static int64 spinNanoseconds(int32 threads);

    // Blocks until every thread of the barrier's round has arrived.
    static void meet(FBarrier& barrier) QUIVRA_NONBLOCKING;
    // The last worker of a block tells the driver's thread.
    static void signalEnd(FSemaphore& end) QUIVRA_NONBLOCKING;
    // The driver's thread waits for the last worker's signal, then yields for
    // at most `settleMs` until `settled` (given `context`) answers true.
    static void awaitEnd(FSemaphore& end, bool (*settled)(const void* context) QUIVRA_NONBLOCKING,
                         const void* context, int32 settleMs) QUIVRA_NONBLOCKING;
};
