#pragma once
// The root processor is the one top node of the processing graph and the
// engine's answer to the audio driver: the driver's thread calls `process`
// once per block, and the root runs every enabled unit once, in dependency
// order, alone or with the worker threads.
//
// Every change of the graph happens on the GUI thread between `suspend` and
// `resume`. The two sides meet only in atomic flags: the suspending thread
// raises stop requested and waits for the callback to answer with stopped
// after one last block. The callback raises its in-callback flag before it
// reads stopped, so a suspend that gave up waiting for an acknowledgement
// still never frees the graph under a callback that is inside a block.
// Resumes are deferred to the next idle pass (`resumeLater`), so a burst of
// edits costs one rebuild of the processing order.

#include "audio/drosk/idrosk.h"
#include "audio/engine/qebmppace.h"
#include "audio/engine/qebprocessnode.h"
#include "platform/threads/nonblocking.h"
#include "platform/threads/timeconstraint.h"

#include <atomic>
#include <memory>
#include <vector>

class ABufferPool;
class QebProcessUnit;
class QebMpBarrierProcess;
class QebMpSchedule;
class QebMpWorkers;
class QebPluginStreamPrefetcher;
class QebProcessTimer;
class TScrubClockProvider;

// What the root asks of the mixer device. Absent until the mixer device exists.
class IQebRootMixerHost
{
public:
    // Buffers were rebuilt for a new rate or block size.
    virtual void rootPrepared() = 0;
    // The steps of a delay-compensation pass, in the order the root calls them.
    virtual void applyDelayConstraint() = 0;
    virtual void refreshChannelCounts() = 0;
    virtual void refreshInputUnits() = 0;

protected:
    ~IQebRootMixerHost() = default;
};

// What the root asks of the driver side. By default the root asks the driver
// manager; without one the engine runs at the conventional 44100 Hz and 64
// samples, with no driver running.
class IQebRootDriverHost
{
public:
    // The effective rate; 0 or less when the driver has none.
    virtual double getSampleRate() = 0;
    // 0 or less when the driver has none.
    virtual int32 getBlockSize() = 0;
    // Whether the driver's callback comes.
    virtual bool isDriverRunning() = 0;
    // The processors the driver's thread may use: 0 while workers run.
    virtual void setProcessorMask(uint64 mask) = 0;
    // 1 or more asks the workers for the highest priority.
    virtual int32 getProcessLevel() = 0;

protected:
    ~IQebRootDriverHost() = default;
};

// What the root needs of a mixdown export that renders offline.
class IQebOfflineExport
{
public:
    virtual bool hasBegun() const = 0;
    virtual void setBegun(bool state) = 0;
    // The transport's time when the rendering began, in seconds.
    virtual void setStartTime(double seconds) = 0;

protected:
    ~IQebOfflineExport() = default;
};

class QebProcessRoot : public QebProcessNode, public Veltraxon::Drosk::IProcessor
{
    CM_DECLARE_CLASS_IDENTITY(QebProcessRoot, QebProcessNode)
    FClass* classInfo() const override { return &QebProcessRoot::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    static constexpr double kDefaultSampleRate = 44100.0;
    static constexpr int32 kDefaultBlockSize = 64;
    static constexpr int32 kOfflineFallbackBlock = 1024;
    // How long a suspend waits for the callback to acknowledge.
    static constexpr int64 kStopTimeoutMs = 5000;

    explicit QebProcessRoot(const char16* name = nullptr);
    QebProcessRoot(const QebProcessRoot&) = delete;
    QebProcessRoot& operator=(const QebProcessRoot&) = delete;
    ~QebProcessRoot() override;

    // The process-wide root, made by its pre-initializer; null before and after.
    static QebProcessRoot* instance();
    static void setInstance(QebProcessRoot* root);

    // Answers the driver's processor interface, and CmObject's.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // The driver callback, once per block on the driver's thread. Answers 0 in
    // every case: failures inside a block are counted, never thrown.
    tresult process(int64 hostTimeNs, int64 samplePosition) QUIVRA_NONBLOCKING override;

    // min(block, 5 ms of samples) with the two low bits cleared.
    static int32 computeSliceSize(int32 blockSize, double sampleRate);

    // Node behaviour.
    void setBlockSize(int32 blockSize, int32 sliceSize) override;
    void setSampleRate(double rate) override;
    void activate() override;
    void prepare() override;
    // The per-block work: every unit of the order once.
    bool process() QUIVRA_NONBLOCKING override;
    bool processAll() QUIVRA_NONBLOCKING { return process(); }

    void suspend();
    void resume();
    QebProcessRoot* resumeLater();
    void flushPendingResumes();
    void markOrderDirty();
    void setDisabled(bool state);
    bool isDisabled() const { return disabled.load(); }
    void processOffline();
    // The frames one offline block moves on.
    int32 getOfflineBlockSize() const { return blockSize < 1 ? kOfflineFallbackBlock : blockSize; }
    // Brackets an export's offline rendering: stops the transport, suspends
    // and resets the engine; the end resets it again and resumes on the next
    // idle pass. Each answers whether it acted: not without a global
    // transport and a mixer device, nor twice.
    bool beginOfflineRender(IQebOfflineExport& exporter);
    bool endOfflineRender(IQebOfflineExport& exporter);

    // Inline: every unit asks in every block, and offline they are one load.
    int64 getPosition() const QUIVRA_NONBLOCKING
    {
        return disabled.load() ? offlinePosition.load() : timerPosition();
    }
    int64 getCurrentPosition() const QUIVRA_NONBLOCKING
    {
        return disabled.load() ? offlinePosition.load() : timerCurrentPosition();
    }
    bool isRunning() const QUIVRA_NONBLOCKING;
    bool isSuspended() const { return suspendCount > 0; }
    int32 getSuspendCount() const { return suspendCount; }
    int32 getPendingResumes() const { return pendingResumes; }
    // The samples processed since the last resume.
    int64 getEnginePosition() const { return enginePosition.load(std::memory_order_relaxed); }
    // The rate for threads outside the engine's blocks (the preload thread):
    // the node's own field changes under them when the root is prepared.
    double getSharedSampleRate() const { return timerRate.load(std::memory_order_relaxed); }
    int64 getOfflinePosition() const { return offlinePosition.load(std::memory_order_relaxed); }
    // Where the next offline block starts: a render of a range begins there.
    void setOfflinePosition(int64 position) { offlinePosition.store(position, std::memory_order_relaxed); }
    bool isInBlock() const { return inBlock.load(); }
    // Offline on one thread, the units that hand their blocks over at once
    // share one set of buffers, and the buses they feed take their sources
    // as they record (see `lendHandOverBuffers`). The hand-over's marks on
    // buses and patchers hold while they carry this generation, which every
    // built order renews (0 while none holds).
    uint32 getHandOverGeneration() const QUIVRA_NONBLOCKING
    {
        return handOverGeneration.load(std::memory_order_relaxed);
    }
    // Off, every unit keeps buffers of its own and every bus sums in its own
    // block: the reference a render with the hand-over must equal. On by
    // default; takes effect with the next order.
    void setHandOver(bool on);
    // The buffers the units share; null until an order shared them.
    const ABufferPool* getHandOverBuffers() const { return handOverBuffers.get(); }
    // Returns once the block running at the call, if any, has ended: what a
    // unit let go of before the call is then read by no block any more. Not
    // for the block thread.
    void waitForRunningBlock() const;
    bool isStopped() const { return stopped.load(); }
    bool isStopRequested() const { return stopRequested.load(); }
    bool isRestartPending() const { return restartPending.load(); }
    bool isCompensationDirty() const { return compensationDirty; }
    // Set by the audio device when the driver reports a reset: blocks are skipped.
    void setDeviceReset(bool state) { deviceReset.store(state); }
    bool isDeviceReset() const { return deviceReset.load(); }

    // Multiprocessing (the workers share the blocks with the driver's thread).
    int32 getThreadCount() const;
    // How often a worker was woken after a block that the work's measure
    // kept on the driver's thread, to measure its wake again.
    int64 getWakeProbeCount() const { return wakeProbes.load(std::memory_order_relaxed); }
    void setMultiprocessing(bool on);
    bool isMultiprocessing() const { return multiprocessing.load(); }
    // Each worker asks for the highest priority while the driver's process
    // level is 1 or more. Offline the workers run at the render thread's
    // policy instead, taken up again at its next block (`processOffline`).
    void updateWorkerPriority();
    QebMpWorkers* getWorkers() const;
    QebMpBarrierProcess* createBarrier();
    QebMpBarrierProcess* createTerminator();
    // The sticky schedule the workers run the order on, for all threads;
    // null without workers.
    const QebMpSchedule* getSchedule() const;
    // The schedule the running block runs on (the pace may park workers and
    // run it on a schedule for fewer threads); null while the driver's
    // thread runs it alone or without workers.
    const QebMpSchedule* getBlockSchedule() const QUIVRA_NONBLOCKING
    {
        return blockSchedule.load(std::memory_order_relaxed);
    }
    // Measured (the default): the driver's thread runs a block alone
    // whenever that measured faster than sharing it. Tests fix one way.
    // Takes effect at the next resume.
    void setPacing(QebMpPace::Mode mode) { pacing.store(mode); }
    const QebMpPace& getPace() const { return pace; }

    // The processing order built at the last resume.
    int32 getOrderCount() const { return orderCount; }
    QebProcessUnit* getOrderAt(int32 index) const
    {
        return index >= 0 && index < orderCount ? order[static_cast<size_t>(index)] : nullptr;
    }

    float* getSilenceBuffer() const { return silence; }
    float* getDiscardBuffer() const { return discard; }
    QebCompensationContext& getCompensationContext() { return compensation; }
    QebPluginStreamPrefetcher* getPrefetcher() const { return prefetcher.get(); }

    void setMixerHost(IQebRootMixerHost* host) { mixerHost = host; }
    IQebRootMixerHost* getMixerHost() const { return mixerHost; }
    void setDriverHost(IQebRootDriverHost* host) { driverHost = host; }
    IQebRootDriverHost* getDriverHost() const { return driverHost; }
    void setScrubClock(TScrubClockProvider* clock) { scrubClock.store(clock); }
    TScrubClockProvider* getScrubClock() const { return scrubClock.load(); }

    // How long a suspend waits for the callback; tests shorten it.
    void setStopTimeoutMs(int64 milliseconds) { stopTimeoutMs = milliseconds; }

    // Blocks whose work ended by an exception since the last call; the idle
    // pass reports them.
    int32 takeFailedBlocks() { return failedBlocks.exchange(0); }

private:
    void rebuild();
    void buildOrder();
    // After the order: which units share buffers, and which buses take
    // their sources as they record.
    void lendHandOverBuffers();
    void releaseBarriers();
    void reallocateBuffers();
    void freeBuffers();
    IQebRootDriverHost* driver() const;
    double driverSampleRate() const;
    int32 driverBlockSize() const;
    bool driverRuns() const;
    void processBlock(int64 hostTimeNs, int64 samplePosition) QUIVRA_NONBLOCKING;
    void processUnits() QUIVRA_NONBLOCKING;
    // The work of the block just run (all threads' time on units).
    void noteWork(int64 ns) QUIVRA_NONBLOCKING;
    // The positions while a driver runs the graph.
    int64 timerPosition() const QUIVRA_NONBLOCKING;
    int64 timerCurrentPosition() const QUIVRA_NONBLOCKING;
    void compensate();
    void releaseUnitPools();
    // The render thread: the workers follow its policy.
    void followRenderThread();

    std::atomic<int64> enginePosition{0};
    std::atomic<int64> offlinePosition{0};
    int32 updateNesting = 0;
    int32 pendingResumes = 0;
    int32 suspendCount = 1;
    std::vector<QebMpBarrierProcess*> barriers;
    std::unique_ptr<QebMpWorkers> workers;
    std::unique_ptr<QebMpSchedule> schedule;
    // The schedules for the pace's rungs below all threads, and each rung's
    // schedule (null for the driver alone; the last is `schedule`).
    std::vector<std::unique_ptr<QebMpSchedule>> fewerSchedules;
    std::vector<const QebMpSchedule*> rungSchedules;
    // Written by the driver's thread before it hands a block out, read in it.
    std::atomic<const QebMpSchedule*> blockSchedule{nullptr};
    std::vector<QebProcessUnit*> order;
    int32 orderCount = 0;
    std::atomic<uint32> handOverGeneration{0};
    uint32 lastHandOverGeneration = 0;
    std::unique_ptr<ABufferPool> handOverBuffers;
    // The order's units without its barriers, and whether the next block
    // runs on them alone or is shared (see QebMpPace).
    std::vector<QebProcessUnit*> aloneOrder;
    QebMpPace pace;
    // Audio thread: the mean work of the last blocks (see `noteWork`).
    int64 blockWorkNs = 0;
    // Audio thread: the last block went to the workers, and when it ended
    // (on the monotonic clock).
    bool sharedLast = false;
    int64 sharedEndNs = 0;
    // Audio thread: blocks the work's measure kept on the driver's thread
    // since a worker was woken after one to measure its wake (at most
    // kWakeProbeBlocks); when the block alone before that one ended, and when
    // the last block alone ended (on the monotonic clock).
    int32 heldAlone = 0;
    int64 probedNs = 0;
    int64 aloneEndNs = 0;
    std::atomic<int64> wakeProbes{0};
    static constexpr int32 kWakeProbeBlocks = 256;
    static constexpr int64 kWakeProbeNs = 100000000;
    // The policy the workers were asked to follow, valid while
    // `followingRender` (cleared whenever they go back to their level).
    Platform::SchedulingPolicy renderPolicy;
    std::atomic<bool> followingRender{false};
    QebCompensationContext compensation;
    std::unique_ptr<QebPluginStreamPrefetcher> prefetcher;
    // The process timer, taken at construction and held: the callback must
    // not look it up.
    QebProcessTimer* timer = nullptr;
    float* silence = nullptr;
    float* discard = nullptr;
    int32 bufferFrames = 0;
    IQebRootMixerHost* mixerHost = nullptr;
    IQebRootDriverHost* driverHost = nullptr;
    std::atomic<TScrubClockProvider*> scrubClock{nullptr};
    std::atomic<int32> failedBlocks{0};
    int64 stopTimeoutMs = kStopTimeoutMs;
    // What the callback hands the timer before it knows whether the graph
    // may be touched: copies that a prepare may change meanwhile.
    std::atomic<int32> timerFrames{0};
    std::atomic<double> timerRate{0.0};
    // Audio thread only: the load meter was stamped for the running block.
    bool meterOpen = false;

    bool suspended = true;
    bool compensationDirty = false;
    std::atomic<bool> inBlock{false};
    std::atomic<bool> multiprocessing{false};
    std::atomic<QebMpPace::Mode> pacing{QebMpPace::Mode::kMeasured};
    std::atomic<bool> disabled{false};
    std::atomic<bool> handOverAllowed{true};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> stopped{true};
    std::atomic<bool> restartPending{true};
    std::atomic<bool> deviceReset{false};
    // Raised by the callback before it reads stopped, lowered when it returns.
    std::atomic<bool> inCallback{false};
};

// Suspends a root for one change of the graph; the resume waits for the next
// idle pass, so a burst of changes costs one rebuild. A null root (a unit
// outside any root) has nobody running it and is left alone.
class QebRootSuspension
{
public:
    explicit QebRootSuspension(QebProcessRoot* root) : root(root)
    {
        if (root) root->suspend();
    }
    ~QebRootSuspension()
    {
        if (root) root->resumeLater();
    }
    QebRootSuspension(const QebRootSuspension&) = delete;
    QebRootSuspension& operator=(const QebRootSuspension&) = delete;

private:
    QebProcessRoot* root;
};
