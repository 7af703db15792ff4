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
// a thread done with its own units takes the not yet started ones of a late
// thread from the back of its list (so the same ones while it stays late),
// and the threads meet between the phases at one barrier each. A
// thread with no units left in the block counts itself at the remaining
// barriers without waiting and ends its block. The root builds the schedule
// for no more threads than the processors the engine may use: workers beyond it are not
// handed the blocks, since threads that take turns on a processor pay a
// sleep and a wake-up at every meeting.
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
#include "platform/threads/wakeword.h"

#include <atomic>
#include <exception>
#include <memory>
#include <vector>

class FSemaphore;
class QebAudioProcessThread;
class QebMpSplitSlot;
struct QebMpShared;
namespace Platform
{
class Barrier;
}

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
    // How long its threads poll before they sleep: 0 when they do not fit
    // the processors.
    int64 getSpinNanoseconds() const QUIVRA_NONBLOCKING { return spinNs; }
    // The one unit of a phase whose block splits by frames across its
    // threads (QebMpFrameSplit); null when the phase has none or several.
    QebProcessUnit* getSplitUnit(int32 phase) const;
    // The slot of the splitting unit whose splitter is `owner` while that
    // unit runs on this schedule; null otherwise.
    QebMpSplitSlot* findSplit(const void* owner) const QUIVRA_NONBLOCKING;
    // The units given to `thread` in `phase`, in the order it runs them.
    int32 getUnitCount(int32 phase, int32 thread) const;
    QebProcessUnit* getUnit(int32 phase, int32 thread, int32 index) const;

    // The part of `thread` in block number `block` (numbers that follow each
    // other differ); a unit's exception is kept in `shared`.
    void run(QebMpShared& shared, int32 thread, uint32 block) const QUIVRA_NONBLOCKING;

private:
    struct Slice;
    // The thread's units in the phase and how many of them were taken.
    Slice& slice(int32 phase, int32 thread) const QUIVRA_NONBLOCKING;
    void runSlice(QebMpShared& shared, Slice& from, int32 phase, int32 thread, uint32 block,
                  bool fromBack) const QUIVRA_NONBLOCKING;

    int32 threads = 0;
    int32 phases = 0;
    int64 spinNs = 0;
    std::vector<QebProcessUnit*> units;
    std::unique_ptr<Slice[]> slices;
    // Between phase p and p + 1.
    std::vector<std::unique_ptr<Platform::Barrier>> boundaries;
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
    // Set instead when the block runs on a schedule.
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
    // The first exception a unit of the running block threw, on any thread;
    // the driver's thread throws it on once every thread has left the block.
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

    // Applied by the worker itself before its next block: level 5 when high, else 4.
    void setHighPriority(bool state);
    bool isHighPriority() const { return highPriority.load(); }
    // The level the worker applied last; 0 before it ran.
    int32 getAppliedPriority() const { return appliedLevel.load(); }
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
    // The run has returned; a join then cannot block.
    bool hasEnded() const { return ended.load(); }
    // Blocks the worker has started since it began.
    int64 getBlockCount() const { return blocks.load(); }

private:
    // One block: wait to be handed it, draw units, report the end.
    // False when the worker must leave.
    bool processBlock() QUIVRA_NONBLOCKING;
    void applyPriority();

    std::shared_ptr<QebMpShared> shared;
    const int32 index;
    std::atomic<int32> processorIndex{-1};
    std::atomic<int32> slot{0};
    std::atomic<int32> priorityRequests{0};
    int32 priorityApplied = 0;
    std::atomic<bool> highPriority{false};
    std::atomic<bool> running{false};
    std::atomic<bool> done{true};
    // The number of the last block it was handed, when that block started
    // and how long after the one before, and until when the worker sleeps
    // before it polls for the next.
    uint32 startSeen = 0;
    int64 lastStart = 0;
    int64 lastInterval = 0;
    int64 napUntil = 0;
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

private:
    static bool settled(const void* workers) QUIVRA_NONBLOCKING;

    std::shared_ptr<QebMpShared> shared;
    QebAudioProcessThread* workers[kMaxThreads - 1] = {};
    int32 workerCount = 0;
    int32 threadCount = 0;
    // The poll time of a block that every thread takes part in.
    int64 spinNs = 0;
};
