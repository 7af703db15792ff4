#pragma once
// Multiprocessing: worker threads share each driver block's units with the
// driver's own thread. All threads draw positions of the one processing
// order through a shared index they increment atomically; barrier units
// between the phases keep the dependencies, and each thread ends its part of
// the block at a terminator copy. The driver's thread hands each worker the
// block through a word of that worker's own and returns only after the last
// worker has handed the block back, so no worker touches the graph outside
// the root's block.
//
// The root runs its blocks on a sticky schedule of the same order instead
// (QebMpSchedule): drawing from one counter hands a unit to another thread in
// nearly every block, and the cache lines of its buffers and state follow it
// from core to core, which on small blocks costs more than the sharing
// gains. The schedule gives every unit of a phase to one thread for good;
// a thread done with its own units takes the not yet started ones of the
// others from the back of their lists (so the same ones while they stay
// late). A phase ends when its last unit is done, not when its threads
// have met: the threads count the units they finish, and a thread with
// nothing left to take waits only for units that others are running. So a
// helper that is woken late, or loses its processor before it took a unit,
// holds up nothing (its units are taken over), and one preempted inside a
// unit delays only that unit. The driver's thread starts on the block at
// once and ends it when the last unit of the last phase is done; it does
// not wait for the workers to come or to leave, so a worker may still look
// at a schedule after its block: every take is marked with the block's
// number, and a late worker finds nothing left to take. Whoever frees a
// schedule first waits until no worker looks at one (`QebMpWorkers::release`).
// The root builds the schedule for no more threads than the processors the
// engine may use: workers beyond it are not handed the blocks, since threads
// that take turns on a processor pay a sleep and a wake-up at every meeting.
//
// Waking a sleeping worker costs the kernel's wake-up and the time until the
// worker runs. The workers measure it (`getWakeNanoseconds`) and poll for the
// next block no longer than a wake costs before they sleep on their words; the
// driver's thread wakes only the first of them, and each worker that wakes
// wakes two more, so that the system calls do not delay the block's own work.
// The root hands a block to no more threads than its work pays for: each
// thread must get more work than a wake costs (`threadsWorthWaking`).
//
// QebMpWorkers is the engine-wide state kept beside the root: it starts one
// worker per further processor (at most 31, so 32 threads in all), runs the
// shared pass of a block, and ends the workers again. The start and end
// words and the block's order live in a block of shared state that every
// worker holds, so a worker that could not be joined in time is left running
// on state of its own instead of on freed memory. The order, the barriers and
// the workers change only while the root is suspended.

#include "audio/engine/qebprocessunit.h"
#include "base/threads/fthread.h"
#include "platform/threads/nonblocking.h"
#include "platform/threads/timeconstraint.h"
#include "platform/threads/wakeword.h"

#include <atomic>
#include <exception>
#include <memory>
#include <vector>

class FSemaphore;
class QebAudioProcessThread;
class QebMpSplitSlot;
struct QebMpShared;

// The order as phases of units that may run side by side, each unit given to
// one thread. Built while the root is suspended, from an order that
// `insertInOrder` made for the thread count (before `finishOrder`): its
// barrier groups part the phases.
class QebMpSchedule
{
public:
    QebMpSchedule();
    ~QebMpSchedule();
    QebMpSchedule(const QebMpSchedule&) = delete;
    QebMpSchedule& operator=(const QebMpSchedule&) = delete;

    // Without threads (and so not run) when a thread would get more than
    // 65535 units of one phase.
    void build(const QebUnitList& order, int32 threads);
    void clear();

    int32 getThreadCount() const QUIVRA_NONBLOCKING { return threads; }
    int32 getPhaseCount() const QUIVRA_NONBLOCKING { return phases; }
    // Whether its threads may poll before they sleep: false when they do
    // not fit the processors.
    bool mayPoll() const QUIVRA_NONBLOCKING { return polls; }
    // The one unit of a phase whose block splits by frames across its
    // threads (QebMpFrameSplit); null when the phase has none or several.
    QebProcessUnit* getSplitUnit(int32 phase) const;
    // The slot of the splitting unit whose splitter is `owner` while that
    // unit runs on this schedule; null otherwise.
    QebMpSplitSlot* findSplit(const void* owner) const QUIVRA_NONBLOCKING;
    // The units given to `thread` in `phase`, in the order it runs them.
    int32 getUnitCount(int32 phase, int32 thread) const;
    QebProcessUnit* getUnit(int32 phase, int32 thread, int32 index) const;

    // The driver's thread, before it hands out block number `block` (numbers
    // that follow each other count up) on this schedule.
    void beginBlock(uint32 block) const QUIVRA_NONBLOCKING;
    // The block a thread that comes now joins: the one begun last.
    uint32 currentBlock() const QUIVRA_NONBLOCKING;
    // The part of `thread` in block number `block`; a unit's exception is
    // kept in `shared`. With `toEnd` (the driver's thread) it returns once
    // every unit of the block is done, otherwise once the thread has nothing
    // left to take. Waits poll for at most `spinNs`, then sleep. Adds the
    // time it spent on units to `shared.workNs`.
    void run(QebMpShared& shared, int32 thread, uint32 block, bool toEnd,
             int64 spinNs) const QUIVRA_NONBLOCKING;

private:
    struct Slice;
    struct Phase;
    // The thread's units in the phase and how many of them were taken.
    Slice& slice(int32 phase, int32 thread) const QUIVRA_NONBLOCKING;
    // Takes and runs units of `from`; the number run.
    int32 runSlice(QebMpShared& shared, Slice& from, int32 phase, int32 thread, uint32 block,
                   bool fromBack) const QUIVRA_NONBLOCKING;
    // `ran` units of `phase` are done in `block`; the last ones end the phase.
    void unitsDone(int32 phase, uint32 block, int32 ran) const QUIVRA_NONBLOCKING;
    bool phaseEnded(int32 phase, uint32 block) const QUIVRA_NONBLOCKING;

    int32 threads = 0;
    int32 phases = 0;
    bool polls = false;
    std::vector<QebProcessUnit*> units;
    std::unique_ptr<Slice[]> slices;
    // Per phase, its unit count and how many are done in the running block.
    std::unique_ptr<Phase[]> phaseStates;
    alignas(64) mutable std::atomic<uint32> block{0};
    // Per thread, its last phase with units; -1 for none.
    std::vector<int32> lastPhase;
    // Per phase, its splitting unit (or null) and the slot its threads share.
    std::vector<QebProcessUnit*> splitUnits;
    std::unique_ptr<QebMpSplitSlot[]> splitSlots;
};

// What the threads of one multiprocessing set-up share. The fields are
// grouped by who writes them when: a line that one thread writes while
// another polls or reads it costs a transfer between their cores, and at
// the start of a block every such transfer delays the workers.
struct QebMpShared
{
    QebMpShared();
    ~QebMpShared();

    // Written by the driver's thread before it hands the block out, only
    // read by the workers in it.
    // The order of the running block.
    alignas(64) std::atomic<QebProcessUnit* const*> order{nullptr};
    // Set instead when the block runs on a schedule; cleared by `release`.
    std::atomic<const QebMpSchedule*> schedule{nullptr};
    std::atomic<int32> orderCount{0};
    // How long the threads of the running block poll before they sleep.
    std::atomic<int64> spinNs{0};
    // When the driver's thread handed out the running block, on the
    // monotonic clock: the workers learn the driver's pace from it.
    std::atomic<int64> blockStart{0};
    // Next position of the order to draw (blocks without a schedule).
    alignas(64) std::atomic<int32> sharedIndex{0};
    // Workers that have not finished the running block.
    alignas(64) std::atomic<int32> remainingWorkers{0};
    // Set by the driver's thread before a block, cleared by the first
    // worker (place 1) when it starts it.
    alignas(64) std::atomic<bool> start{false};
    // Per worker, by its place (1 on): the driver's thread publishes the
    // number of each block the worker takes part in, so a worker left out of
    // the blocks (on a schedule for fewer threads) is never woken.
    Platform::WakeWord starts[32];
    // Rung for the workers of each block once their words hold it: the
    // polling workers listen to it, so handing out a block waits for one
    // line rather than for the line of every worker in turn.
    Platform::WakeBell bell;
    // The number of the last block; the last worker of a block publishes it
    // back in `end`.
    alignas(64) std::atomic<uint32> generation{0};
    Platform::WakeWord end;
    // A worker that came up waits here until switching on has counted the
    // workers that did; one count per worker started.
    std::unique_ptr<FSemaphore> admission;
    // The last block handed out: its number in the high half, in the low
    // half kDrawn when it is drawn from the order and the count of places
    // (1 to that many) it was handed to. Each worker that wakes for it wakes
    // those at twice its place and the one after. A worker that finds a later
    // number here came after its block ended (a block on a schedule ends
    // without waiting for it) and takes no part in the later block on the
    // earlier block's number.
    static constexpr uint64 kDrawn = uint64{1} << 31;
    static constexpr uint64 kPlaces = kDrawn - 1;
    std::atomic<uint64> handedOut{0};
    // What handing a block out costs, measured (`QebMpWorkers::averageCost`):
    // the time from the hand-out to a sleeping worker's start of the block,
    // the same for a worker that was still polling, and the driver's time to
    // hand the block out (each 0 before one was seen). Apart, so that the
    // wakes of the first blocks, cold, do not stand for the polled starts
    // that blocks back to back pay.
    alignas(64) std::atomic<int64> wakeNs{0};
    std::atomic<int64> arrivalNs{0};
    alignas(64) std::atomic<int64> handOutNs{0};
    // The time all threads spent on units, summed since the start.
    alignas(64) std::atomic<int64> workNs{0};
    // The first exception a unit of the running block threw, on any thread;
    // the driver's thread throws it on once every unit of the block is done.
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
};

class QebAudioProcessThread : public Veltraxon::FThread
{
public:
    static constexpr const char* kThreadName = "Qeb Audio Process Thread";
    // The worker's scheduling period, of which it may compute half.
    static constexpr int64 kPeriodNs = 2000000;

    QebAudioProcessThread(std::shared_ptr<QebMpShared> shared, int32 index);
    ~QebAudioProcessThread() override;

    int32 run() override;

    // Applied by the worker itself before its next block: level 5 when high,
    // else 4. Also ends following a policy.
    void setHighPriority(bool state);
    bool isHighPriority() const { return highPriority.load(); }
    // Applied the same way: the worker takes on `policy`, the scheduling of
    // the thread whose blocks it shares, in place of its level (where the
    // system refuses it, the level holds). Above that thread a worker woken
    // on its processor takes it; below it, one that thread preempts holds
    // up the unit it was running.
    void followPolicy(const Platform::SchedulingPolicy& policy);
    // The level the worker applied last; 0 before it ran.
    int32 getAppliedPriority() const { return appliedLevel.load(); }
    // Whether the worker runs at a followed policy now rather than its level.
    bool isFollowingPolicy() const { return followApplied.load(); }
    // Clears running: the worker leaves when it is handed the next block.
    void requestEnd() { running.store(false); }
    // Switching on decides whether the worker takes part; one that is not
    // let in leaves without meeting the others.
    void admit(bool state) { admitted.store(state); }
    bool isAdmitted() const { return admitted.load(); }

    int32 getIndex() const { return index; }
    // Its place among the threads of a block (1 to the worker count), given
    // when it is let in; the driver's thread is 0.
    int32 getSlot() const { return slot.load(); }
    void setSlot(int32 place) { slot.store(place); }
    int32 getProcessorIndex() const { return processorIndex.load(); }
    bool isRunning() const { return running.load(); }
    bool isDone() const QUIVRA_NONBLOCKING { return done.load(); }
    // Whether it is inside a block now (it may look at the block's schedule).
    bool isInside() const { return inside.load(); }
    // The run has returned; a join then cannot block.
    bool hasEnded() const { return ended.load(); }
    // Blocks the worker has started since it began.
    int64 getBlockCount() const { return blocks.load(); }

private:
    // One block: wait to be handed it, draw units, report the end.
    // False when the worker must leave.
    bool processBlock() QUIVRA_NONBLOCKING;
    void applyPriority();
    // Only this worker writes the count.
    void countBlock() QUIVRA_NONBLOCKING
    {
        blocks.store(blocks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    std::shared_ptr<QebMpShared> shared;
    const int32 index;
    std::atomic<int32> processorIndex{-1};
    std::atomic<int32> slot{0};
    std::atomic<int32> priorityRequests{0};
    int32 priorityApplied = 0;
    std::atomic<bool> highPriority{false};
    // The policy to follow (policy in the high half, priority in the low
    // half), or kOwnLevel; and whether the last one applied was followed.
    static constexpr int64 kOwnLevel = -1;
    std::atomic<int64> followed{kOwnLevel};
    std::atomic<bool> followApplied{false};
    std::atomic<bool> running{false};
    std::atomic<bool> done{true};
    // The number of the last block it was handed.
    uint32 startSeen = 0;
    // Raised before it reads the block's schedule, lowered once it is done
    // with it (`QebMpWorkers::release` waits for that).
    std::atomic<bool> inside{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> admitted{false};
    std::atomic<int64> blocks{0};
    std::atomic<int32> appliedLevel{0};
};

class QebMpWorkers
{
public:
    static constexpr int32 kMaxThreads = 32;
    // How long switching off waits for each worker to end.
    static constexpr int32 kJoinTimeoutMs = 2000;
    // How long switching on waits for each worker to come up.
    static constexpr int32 kStartTimeoutMs = 2000;
    // How long the driver's thread yields after the end signal for the
    // workers' flags to settle.
    static constexpr int32 kSettleMs = 20;
    // The longest a thread polls for a block or a unit before it sleeps,
    // however much a wake costs.
    static constexpr int64 kMostPollNs = 50000;
    // The most one measured start counts for in the means of what handing a
    // block out costs.
    static constexpr int64 kMostCostNs = 500000;

    QebMpWorkers() = default;
    // Switches off.
    ~QebMpWorkers();
    QebMpWorkers(const QebMpWorkers&) = delete;
    QebMpWorkers& operator=(const QebMpWorkers&) = delete;

    // Whether the machine (or a test's count) has more than one processor.
    static bool hasSeveralProcessors();

    // GUI thread, root suspended. Starts a worker for every processor but the
    // first, at most 31; false, with no worker, on a single processor. A
    // worker whose thread could not be made, or that does not come up within
    // 2000 ms, is left out (and one that comes up later leaves at once), so
    // the others run on; false when none came up.
    bool switchOn();
    // GUI thread, root suspended. Hands every worker a last block and joins
    // each within 2000 ms; a worker that does not end in time is
    // kept, never deleted while it may run.
    void switchOff();
    bool isOn() const { return workerCount > 0; }

    // Threads taking part in a block: 1 while switching on, the driver's
    // thread plus the workers once on, 0 after switching off.
    int32 getThreadCount() const { return threadCount; }
    int32 getWorkerCount() const { return workerCount; }
    QebAudioProcessThread* getWorker(int32 index) const;
    // For the driver's thread: no processor of its own while workers run.
    uint64 getProcessorMask() const { return isOn() ? 0 : ~uint64{0}; }
    // Workers left running because they did not end in time (kept, never deleted).
    static int32 getStrayWorkerCount();

    // Every worker takes level 5 when `high`, else 4, at its next block.
    void updatePriority(bool high);
    // Every worker takes on `policy` at its next block (see
    // `QebAudioProcessThread::followPolicy`) until the next `updatePriority`.
    void followPolicy(const Platform::SchedulingPolicy& policy);

    // Not the driver's thread: waits until no worker looks at a schedule, so
    // that the caller may free or rebuild the schedules it handed out.
    void release();
    // What waking a worker costs, as measured; 0 before a worker woke.
    int64 getWakeNanoseconds() const;
    // How long the threads poll before they sleep: about a wake's cost.
    int64 pollNanoseconds() const QUIVRA_NONBLOCKING;
    // The driver's thread: of `threads`, how many a block of `workNs` work
    // pays for (each must get more work than handing it the block costs); at
    // least 1. While the workers still `poll` for the next block a start
    // costs what polled starts took (`startCost`); once they sleep, a wake.
    int32 threadsWorthWaking(int32 threads, int64 workNs, bool poll) const QUIVRA_NONBLOCKING;
    // What a worker's start costs a block, from the means of polled starts
    // and of wakes (0: not measured): a wake once the workers sleep; while
    // they `poll`, a polled start, but never more than a wake, since a worker
    // whose poll takes that long is no better than one asleep. So neither
    // the cold wakes of the first blocks nor a few polls that a busy machine
    // held up keep blocks back to back from the workers for good.
    static int64 startCost(bool poll, int64 polledNs, int64 wakeNs) QUIVRA_NONBLOCKING
    {
        if (!poll) return wakeNs;
        return wakeNs > 0 && wakeNs < polledNs ? wakeNs : polledNs;
    }
    // The same from measured costs: a start that takes `startNs` once the
    // block is handed out, and the driver's `handOutNs` to hand it out (0
    // for both: not measured yet, every thread).
    static int32 threadsWorthWaking(int32 threads, int64 workNs, int64 startNs,
                                    int64 handOutNs) QUIVRA_NONBLOCKING;
    // Whether the workers of a shared block that ended `gapNs` before the
    // next one begins, and that poll for `pollNs`, still poll for it: blocks
    // a driver asks for one period apart find them asleep.
    static bool stillPolling(int64 gapNs, int64 pollNs) QUIVRA_NONBLOCKING
    {
        return gapNs >= 0 && gapNs < pollNs;
    }
    // Whether the next block, `gapNs` after the last one ended, costs its
    // workers a polled start: those that `shared` the last block poll for
    // it (`stillPolling`). After blocks the driver's thread kept alone they
    // sleep, but blocks that still come back to back (offline) find them
    // polling once one woke them: a run of such blocks pays one wake, not
    // one a block, and a block of `workNs` more work than a wake (`wakeNs`)
    // pays for that one.
    static bool startsPolled(bool shared, int64 gapNs, int64 pollNs, int64 workNs,
                             int64 wakeNs) QUIVRA_NONBLOCKING
    {
        return stillPolling(gapNs, pollNs) && (shared || workNs > wakeNs);
    }
    // The driver's thread, after a block it ran alone: wakes one sleeping
    // worker for nothing but to measure again what its wake costs. The
    // driver's thread pays the system call and no worker holds a unit of
    // any block for it.
    void probeWake() QUIVRA_NONBLOCKING;
    // The time all threads spent on units since the start (see QebMpShared).
    int64 getWorkNanoseconds() const QUIVRA_NONBLOCKING;
    // Takes a measured cost of `ns` into `mean`, a cost of QebMpShared.
    static void averageCost(std::atomic<int64>& mean, int64 ns) QUIVRA_NONBLOCKING;

    // The driver's thread: one block of `order` shared with every worker.
    // The order's barrier units must have been built for getThreadCount().
    // A unit that throws, on any thread, costs only itself: every thread
    // finishes its part of the block, and the first exception is thrown on
    // here once the workers are done, so the block counts as failed while
    // no worker is left inside it.
    // With a schedule built from the same order for getThreadCount() threads
    // or fewer, every thread of the schedule runs its own units of it
    // instead of drawing, and the workers beyond it are not woken (on one
    // thread the driver's runs the block alone).
    void processBlock(QebProcessUnit* const* order, int32 count,
                      const QebMpSchedule* schedule = nullptr) QUIVRA_NONBLOCKING;

    // For tests: starts a worker's thread in place of its `start` (null
    // restores that), so that a test can let a start fail.
    using StartFunction = void (*)(QebAudioProcessThread& worker);
    static void setStartFunction(StartFunction function);
    // For tests: called by each worker (with its place) as it wakes for a
    // block, before it looks at it, so that a test can hold a worker back
    // as the kernel does one that lost its processor (null: none). The time
    // it holds the worker counts in the worker's start, as the kernel's would.
    using ArrivalHook = void (*)(int32 place) QUIVRA_NONBLOCKING;
    static void setArrivalHook(ArrivalHook hook);

private:
    static bool settled(const void* workers) QUIVRA_NONBLOCKING;
    // No worker is inside a block.
    static bool outside(const void* workers) QUIVRA_NONBLOCKING;

    std::shared_ptr<QebMpShared> shared;
    QebAudioProcessThread* workers[kMaxThreads - 1] = {};
    int32 workerCount = 0;
    int32 threadCount = 0;
    // Whether the threads may poll (they fit the processors).
    bool mayPoll = false;
};
