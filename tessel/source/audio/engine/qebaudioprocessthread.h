#pragma once
// Multiprocessing: worker threads share each driver block's units with the
// driver's own thread. All threads draw positions of the one processing
// order through a shared index they increment atomically; barrier units
// between the phases keep the dependencies, and each thread ends its part of
// the block at a terminator copy. The driver's thread returns only after the
// last worker has signalled the end semaphore, so no worker touches the graph
// outside the root's block.
//
// QebMpWorkers is the engine-wide state kept beside the root: it starts one
// worker per further processor (at most 31, so 32 threads in all), runs the
// shared pass of a block, and ends the workers again. Start barrier, end
// semaphore and the block's order live in a block of shared state that every
// worker holds, so a worker that could not be joined in time is left running
// on state of its own instead of on freed memory. The order, the barriers and
// the workers change only while the root is suspended.

#include "audio/engine/qebprocessunit.h"
#include "base/threads/fthread.h"
#include "platform/threads/nonblocking.h"

#include <atomic>
#include <exception>
#include <memory>

class FBarrier;
class FSemaphore;
class QebAudioProcessThread;

// What the threads of one multiprocessing set-up share.
struct QebMpShared
{
    QebMpShared();
    ~QebMpShared();

    // Makes the start barrier and the end semaphore for the workers that came
    // up, before they are let in.
    void open(int32 workers);

    // The order of the running block, set by the driver's thread before the start barrier.
    std::atomic<QebProcessUnit* const*> order{nullptr};
    std::atomic<int32> orderCount{0};
    // Next position of the order to draw.
    std::atomic<int32> sharedIndex{0};
    // Workers that have not finished the running block.
    std::atomic<int32> remainingWorkers{0};
    // Set by the driver's thread before a block, cleared by the workers when they start it.
    std::atomic<bool> start{false};
    // Workers + 1 participants.
    std::unique_ptr<FBarrier> startBarrier;
    // Signalled once per block by the last worker.
    std::unique_ptr<FSemaphore> end;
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
    // Clears running: the worker leaves at its next pass of the start barrier.
    void requestEnd() { running.store(false); }
    // Switching on decides whether the worker takes part; one that is not
    // let in leaves without meeting the others.
    void admit(bool state) { admitted.store(state); }
    bool isAdmitted() const { return admitted.load(); }

    int32 getIndex() const { return index; }
    int32 getProcessorIndex() const { return processorIndex.load(); }
    bool isRunning() const { return running.load(); }
    bool isDone() const QUIVRA_NONBLOCKING { return done.load(); }
    // The run has returned; a join then cannot block.
    bool hasEnded() const { return ended.load(); }
    // Blocks the worker has started since it began.
    int64 getBlockCount() const { return blocks.load(); }

private:
    // One block: meet at the start barrier, draw units, report the end.
    // False when the worker must leave.
    bool processBlock() QUIVRA_NONBLOCKING;
    void applyPriority();

    std::shared_ptr<QebMpShared> shared;
    const int32 index;
    std::atomic<int32> processorIndex{-1};
    std::atomic<int32> priorityRequests{0};
    int32 priorityApplied = 0;
    std::atomic<bool> highPriority{false};
    std::atomic<bool> running{false};
    std::atomic<bool> done{true};
    std::atomic<bool> useStartBarrier{true};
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
    // GUI thread, root suspended. Wakes the workers through the start barrier
    // and joins each within 2000 ms; a worker that does not end in time is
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
    void processBlock(QebProcessUnit* const* order, int32 count) QUIVRA_NONBLOCKING;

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
};
