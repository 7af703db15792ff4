#pragma once
// The one place where the engine's processing threads wait for each other
// inside a block: the start word on which a worker waits for the driver's
// thread to hand it a block, the words on which a thread waits for the last
// units of a phase that others run, the barrier units of an order drawn
// without a schedule, and the end word on which the last worker hands such a
// block back. These waits are the block-sharing
// scheme itself, so they are exempt from the non-blocking contract; every
// other call on the audio and worker threads keeps it, and RealtimeSanitizer
// checks that it does.

#include "base/object/ftypes.h"
#include "platform/threads/nonblocking.h"

class FBarrier;
namespace Platform
{
class WakeBell;
class WakeWord;
} // namespace Platform

class QebMpBlockWait
{
public:
    // How long a wait at a barrier unit spins before it sleeps (blocks drawn
    // from the order, where every thread meets at every barrier).
    static constexpr int64 kSpinNs = 500000;
    // The spin time for the waits of `threads` processing threads in all: 0
    // when they do not fit the processors this process may run on.
    static int64 spinNanoseconds(int32 threads);

    // Blocks until every thread of the barrier's round has arrived.
    static void meet(FBarrier& barrier) QUIVRA_NONBLOCKING;
    // The driver's thread hands `count` workers block number `block`, each
    // through its own word of `starts`, and rings `bell` for them (places 1
    // to `count`); of the sleepers it wakes only those among the first
    // `wakeCount` (the woken wake the others, `wake`).
    static void handOut(Platform::WakeWord* starts, int32 count, uint32 block, Platform::WakeBell& bell,
                        int32 wakeCount) QUIVRA_NONBLOCKING;
    // Wakes a worker asleep on its start word that was handed a block.
    static void wake(Platform::WakeWord& start) QUIVRA_NONBLOCKING;
    // A worker waits for a block after the one numbered `seen`, polling for
    // `spinNs` and then asleep; returns its number, and in `slept` whether it
    // slept. While it polls it listens to `bell` at its `place`, not to its word.
    static uint32 awaitStart(Platform::WakeWord& start, uint32 seen, int64 spinNs,
                             const Platform::WakeBell& bell, int32 place, bool* slept) QUIVRA_NONBLOCKING;
    // Waits while `word` holds `seen`, polling for `spinNs` first.
    static void awaitChange(Platform::WakeWord& word, uint32 seen, int64 spinNs) QUIVRA_NONBLOCKING;
    // Yields until `outside` (given `context`) answers true.
    static void awaitOutside(bool (*outside)(const void* context) QUIVRA_NONBLOCKING,
                             const void* context) QUIVRA_NONBLOCKING;
    // The last worker of a block hands it back to the driver's thread.
    static void signalEnd(Platform::WakeWord& end, uint32 block) QUIVRA_NONBLOCKING;
    // Waits until `word` holds `value`, polling for `spinNs` first.
    static void awaitValue(Platform::WakeWord& word, uint32 value, int64 spinNs) QUIVRA_NONBLOCKING;
    // The driver's thread waits until `block` was handed back, then yields for
    // at most `settleMs` until `settled` (given `context`) answers true.
    static void awaitEnd(Platform::WakeWord& end, uint32 block, int64 spinNs,
                         bool (*settled)(const void* context) QUIVRA_NONBLOCKING, const void* context,
                         int32 settleMs) QUIVRA_NONBLOCKING;
};
