#pragma once
// Whether the driver's thread runs the next block alone or shares it with
// the workers. Sharing pays the hand-over and, for every line one thread
// writes and another reads (a channel's output that a bus sums, the
// hand-over counts of its patcher), a transfer between cores. On a small
// graph that can cost more than the sharing gains, and by how much depends
// on the machine and on which cores the threads land: only measuring tells.
//
// So the pace measures the running graph and keeps what pays. The ways it
// chooses from form a ladder: the driver's thread alone, then schedules of
// 2, 4, ... threads up to all of them (`ladder`). It times a window of blocks
// in the way it runs (after a few blocks in which the lines settle, more for
// a new graph that warms up, and, on fewer threads, once the parked workers
// have stopped polling for the next block: their polling slows the cores
// beside them), then a window one rung away, and keeps the fewer threads
// unless the more threads' blocks came out faster by a clear margin
// (`kGainNeeded`): a helper that gains nothing is parked, and on a busy
// machine gives its processor back. Blocks a driver paces that take a small
// share of the period on fewer threads keep no more threads at all: the
// workers would wake and poll for every block to save the period nothing. The first measure after a reset compares
// all threads with the driver alone; later ones step one rung down or up. The
// window's mean counts, so the stalls of a helper that lost its processor
// count too. The way found is held for a stretch before the next measure; a
// stretch doubles (up to a limit) each time the measure confirms the way
// held. Fewer threads are tried only when their block, estimated from the
// quickest block of the current window, stays under a quarter of the period,
// so a try cannot overrun it; and blocks on fewer than all threads that take more than a quarter of
// the period, a few in a row, hand the blocks back to all of them at once. Every way runs
// the same units, so the output is the same sample for sample.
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
    // Blocks timed for one way; their mean counts.
    static constexpr int32 kWindowBlocks = 32;
    // The first stretch held between two measures, and the longest.
    static constexpr int32 kHoldBlocks = 2048;
    static constexpr int32 kMaxHoldBlocks = 65536;
    // More threads are kept only when the fewer threads' mean exceeds theirs
    // by more than 1/kGainNeeded: their hand-overs and the processors they
    // hold must pay.
    static constexpr int32 kGainNeeded = 8;
    // Blocks paced by a driver that take less than this share of the period
    // on fewer threads never keep more threads (see `record`).
    static constexpr int32 kSmallShare = 32;
    // Blocks in a row on fewer threads above a quarter of the period that
    // hand the blocks back to all threads: one such block is a preemption
    // on a busy machine (which more threads do not help), several in a row
    // a graph that grew heavy.
    static constexpr int32 kHeavyBlocks = 3;
    // Rungs of the ladder at most (1, 2, 4, ... 32 threads).
    static constexpr int32 kMostRungs = 8;

    enum class Mode : uint8
    {
        // Measured, as above.
        kMeasured,
        // Every block on all threads, or every block on the driver's thread
        // alone: for tests that must run one way.
        kShared,
        kAlone,
    };

    // The thread counts of the ladder for `threads` threads, ascending: 1,
    // then halves of `threads` rounded up, then `threads`; the number of
    // rungs (1 for fewer than two threads).
    static int32 ladder(int32 threads, int32 (&counts)[kMostRungs]);

    // A new graph: all threads first, measured once it warmed up. `periodNs`
    // is the block's length in time; with fewer than two threads (or no
    // period) the pace always shares. `pollNs` is how long a worker polls
    // for the next block before it sleeps (0: it does not poll); a worker
    // paced by a driver naps for most of a period before it polls.
    void reset(int64 periodNs, int32 threads, Mode mode = Mode::kMeasured, int64 pollNs = 0);

    // Whether the next block goes to the workers' side at all (always with
    // fewer than two threads), and on how many threads it runs (1: the
    // driver's thread alone). Its rung is the index in `ladder`: 0 alone,
    // the last one all threads.
    bool sharing() const QUIVRA_NONBLOCKING { return rung > 0 || top == 0; }
    int32 getRung() const QUIVRA_NONBLOCKING { return rung; }
    int32 getThreadsUsed() const QUIVRA_NONBLOCKING { return counts[rung]; }
    // Whether the next block needs timing (`record` wants its duration).
    bool timing() const QUIVRA_NONBLOCKING { return active && (stage != Stage::kHold || rung < top); }
    // The duration of the block just run the way `sharing` said, and the
    // clock when it ended.
    void record(int64 ns, int64 endNs) QUIVRA_NONBLOCKING;
    // A block run without timing.
    void count() QUIVRA_NONBLOCKING;

    // What the last measures found, for tests and the benchmark: the mean of
    // the last window timed on several threads and of the last one alone (0
    // before one was timed).
    int64 getSharedNs() const { return sharedNs; }
    int64 getAloneNs() const { return aloneNs; }
    int32 getHoldBlocks() const { return hold; }

private:
    enum class Stage : uint8
    {
        // Timing the way it runs.
        kFirst,
        // Timing the rung tried.
        kSecond,
        kHold,
    };

    // Moves to rung `to` for the next block.
    void switchTo(int32 to) QUIVRA_NONBLOCKING;
    // Begins timing a window the way it now runs.
    void beginWindow(Stage next) QUIVRA_NONBLOCKING;
    // All threads from the next block, measured from there with the first
    // stretch.
    void restartShared() QUIVRA_NONBLOCKING;
    // Whether a block of the window that began `ns` before `endNs` counts.
    bool settled(int64 ns, int64 endNs) const QUIVRA_NONBLOCKING;
    // The rung the measure that just timed the running one tries (its
    // quickest block took `leastNs`); -1 for none.
    int32 rungToTry(int64 leastNs) QUIVRA_NONBLOCKING;
    // Rung `to` cannot overrun the period if the running rung's blocks take `ns`.
    bool fits(int32 to, int64 ns) const QUIVRA_NONBLOCKING;
    // After a measure: the rung kept, and a stretch that grows while the
    // measures agree.
    void settle(int32 kept) QUIVRA_NONBLOCKING;

    int64 periodNs = 0;
    // How long after a block on more threads the parked workers may still poll.
    int64 quietNs = 0;
    int32 counts[kMostRungs] = {1};
    int32 top = 0;
    int32 rung = 0;
    // The rung of the last stretch held, and the one a measure tries.
    int32 held = 0;
    int32 tried = 0;
    // The rung the measure started on and its mean.
    int32 measured = 0;
    int64 measuredNs = 0;
    // Which way a measure from a middle rung tries next: on the way the
    // last one moved, the other way when it stayed.
    bool tryUp = false;
    // The first measure after a reset compares all threads with alone.
    bool first = true;
    // The pace measures at all (two threads or more and a period).
    bool active = false;
    Stage stage = Stage::kHold;
    // Blocks since the stage began, the blocks timed of its window and their
    // sum, and when the last block on more threads than now ended (valid
    // while `quieting`).
    int32 blocks = 0;
    int32 timed = 0;
    int64 windowSum = 0;
    int64 windowLeast = 0;
    // The time between the window's blocks, and when the block before ended.
    int64 windowGaps = 0;
    int64 previousEndNs = 0;
    int64 widerEndNs = 0;
    int64 lastEndNs = 0;
    bool quieting = false;
    // Blocks in a row on fewer threads above a quarter of the period.
    int32 heavy = 0;
    // Blocks of the running window that are not timed.
    int32 untimed = kSettleBlocks;
    int32 hold = kHoldBlocks;
    int64 sharedNs = 0;
    int64 aloneNs = 0;
};
