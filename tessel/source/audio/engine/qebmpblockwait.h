#pragma once
// The one place where the engine's processing threads wait for each other
// inside a block: the start word on which a worker waits for the driver's
// thread to hand it a block, the barriers between the phases of the order,
// and the end word on which the last worker hands the block back. These waits are the block-sharing
// scheme itself, so they are exempt from the non-blocking contract; every
// other call on the audio and worker threads keeps it, and RealtimeSanitizer
// checks that it does.

#include "base/object/ftypes.h"
#include "platform/threads/nonblocking.h"

class FBarrier;
namespace Platform
{
class Barrier;
class WakeBell;
class WakeWord;
} // namespace Platform

class QebMpBlockWait
{
public:
    // How long a wait spins before it sleeps. It covers the hand-overs inside
    // a block and the gap between blocks that follow each other closely
    // (offline, or buffers of a few dozen samples), and stays well below the
    // period a worker is scheduled for, so a stray or an idle engine soon
    // sleeps. Between paced blocks a worker naps first (below).
    static constexpr int64 kSpinNs = 500000;
    // The spin time for the waits of `threads` processing threads in all: 0
    // when they do not fit the processors this process may run on.
    static int64 spinNanoseconds(int32 threads);

    // Blocks until every thread of the barrier's round has arrived.
    static void meet(FBarrier& barrier) QUIVRA_NONBLOCKING;
    static void meet(Platform::Barrier& barrier) QUIVRA_NONBLOCKING;
    // Counts the thread in the barrier's round without waiting; the last
    // arrival may have to wake sleepers.
    static void arrive(Platform::Barrier& barrier) QUIVRA_NONBLOCKING;
    // The driver's thread hands `count` workers block number `block`, each
    // through its own word of `starts`, and rings `bell` for them (places 1
    // to `count`).
    static void handOut(Platform::WakeWord* starts, int32 count, uint32 block,
                        Platform::WakeBell& bell) QUIVRA_NONBLOCKING;
    // A worker waits for a block after the one numbered `seen`; returns its
    // number. With `napUntil` ahead it sleeps until then first (see below).
    // While it polls it listens to `bell` at its `place`, not to its word.
    static uint32 awaitStart(Platform::WakeWord& start, uint32 seen, int64 spinNs, int64 napUntil,
                             const Platform::WakeBell& bell, int32 place) QUIVRA_NONBLOCKING;

    // A driver hands out its blocks one period apart, longer than the spin
    // at small buffers: a worker that slept through the gap would cost every
    // block its wake-up. So a worker that saw its last blocks start a period
    // apart sleeps until shortly before the next one is due and polls from
    // then on (its spin then counts from there). The shorter of the last two
    // intervals counts, so a driver that asks for two blocks at a time finds
    // the workers polling for the second. Blocks that follow each other
    // closely (offline) or rarely are waited for as before.
    static constexpr int64 kWakeAheadNs = 200000;
    static constexpr int64 kLongestPacedIntervalNs = 100000000;
    // Until when a worker sleeps after the block that started at `start`,
    // `interval` after the one before, which started `previousInterval` after
    // its own predecessor (0: no such block); 0 for no nap.
    static int64 napUntil(int64 start, int64 interval, int64 previousInterval) QUIVRA_NONBLOCKING;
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
