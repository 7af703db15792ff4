#pragma once
// Whether the driver's thread runs the next block alone or shares it with
// the workers. Sharing pays the hand-over and, for every line one thread
// writes and another reads (a channel's output that a bus sums, the
// hand-over counts of its patcher), a transfer between cores. On a small
// graph that can cost more than the sharing gains, and by how much depends
// on the machine and on which cores the threads land: only measuring tells.
//
// So the pace measures the running graph both ways and keeps the faster. It
// times a window of blocks in the way it runs (after a few blocks in which
// the lines settle, more for a new graph that warms up, and, on the driver
// alone, once the workers have stopped polling for the next block: their
// polling slows the cores beside them),
// then a window the other way, keeps the faster, and holds it for a stretch
// before it measures again; a stretch doubles (up to a limit) each time the
// measure confirms the way held. The driver alone is
// tried only when the shared block, times the threads, stays under a quarter
// of the period, so a try cannot overrun it; and a block run alone that
// takes more than a quarter of the period hands the blocks back to the
// workers at once. Either way runs the same units, so the output is the same
// sample for sample.
//
// Audio thread only, apart from `reset`, which the root calls while it is
// suspended.

#include "base/object/ftypes.h"
#include "platform/threads/nonblocking.h"

class QebMpPace
{
public:
    // Blocks after a switch that are not timed: the lines they touch move to
    // the cores that now run them.
    static constexpr int32 kSettleBlocks = 4;
    // Blocks after a reset that are not timed: a new graph's first blocks
    // touch its buffers for the first time and wake workers that slept
    // through the suspension, so the first shared window would time the
    // warm-up (several times a settled block, offline) and hold the driver
    // alone for a stretch.
    static constexpr int32 kWarmUpBlocks = 64;
    // Blocks timed for one way; the median counts.
    static constexpr int32 kWindowBlocks = 32;
    // The first stretch held between two measures, and the longest.
    static constexpr int32 kHoldBlocks = 2048;
    static constexpr int32 kMaxHoldBlocks = 65536;

    enum class Mode : uint8
    {
        // Measured, as above.
        kMeasured,
        // Every block shared, or every block on the driver's thread alone:
        // for tests that must run one way.
        kShared,
        kAlone,
    };

    // A new graph: shared first, measured once it warmed up. `periodNs` is
    // the block's length in time; with fewer than two threads (or no
    // period) the pace always shares. `pollNs` is how long a worker polls
    // for the next block before it sleeps (0: it does not poll); a worker
    // paced by a driver naps for most of a period before it polls.
    void reset(int64 periodNs, int32 threads, Mode mode = Mode::kMeasured, int64 pollNs = 0);

    // Whether the next block is shared with the workers.
    bool sharing() const QUIVRA_NONBLOCKING { return share; }
    // Whether the next block needs timing (`record` wants its duration).
    bool timing() const QUIVRA_NONBLOCKING { return active && (stage != Stage::kHold || !share); }
    // The duration of the block just run the way `sharing` said, and the
    // clock when it ended.
    void record(int64 ns, int64 endNs) QUIVRA_NONBLOCKING;
    // A block run without timing.
    void count() QUIVRA_NONBLOCKING;

    // What the last measure found, for tests and the benchmark: the median
    // of the shared and of the lone window (0 before one was timed).
    int64 getSharedNs() const { return sharedNs; }
    int64 getAloneNs() const { return aloneNs; }
    int32 getHoldBlocks() const { return hold; }

private:
    enum class Stage : uint8
    {
        // Timing the way it runs.
        kFirst,
        // Timing the other way.
        kSecond,
        kHold,
    };

    // Begins timing a window the way it now runs.
    void beginWindow(Stage next) QUIVRA_NONBLOCKING;
    // Shares from the next block and measures from there, with the first
    // stretch.
    void restartShared() QUIVRA_NONBLOCKING;
    // Whether a block of the window that began `ns` before `endNs` counts.
    bool settled(int64 ns, int64 endNs) const QUIVRA_NONBLOCKING;
    // The window's median.
    int64 windowMedian() QUIVRA_NONBLOCKING;
    // The driver alone cannot overrun the period if `shared` holds.
    bool aloneFits(int64 shared) const QUIVRA_NONBLOCKING;
    // After a measure: the faster way, and a stretch that grows while the
    // measures agree.
    void settle(bool shared) QUIVRA_NONBLOCKING;

    int64 periodNs = 0;
    // How long after a shared block the workers may still poll.
    int64 quietNs = 0;
    int32 threads = 1;
    bool share = true;
    // The way of the last stretch held.
    bool held = true;
    // The pace measures at all (two threads or more and a period).
    bool active = false;
    Stage stage = Stage::kHold;
    // Blocks since the stage began, the blocks timed of its window, and
    // when the last block shared ended.
    int32 blocks = 0;
    int32 timed = 0;
    int64 sharedEndNs = 0;
    // Blocks of the running window that are not timed.
    int32 untimed = kSettleBlocks;
    int32 hold = kHoldBlocks;
    int64 sharedNs = 0;
    int64 aloneNs = 0;
    int64 window[kWindowBlocks] = {};
};
