#include "audio/engine/qebprocessroot.h"

#include "audio/buffers/abufferpool.h"
#include "audio/drosk/pdroskmanager.h"
#include "audio/dsp/brisolde.h"
#include "audio/engine/qebaudioprocessthread.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/plugins/host/qebpluginstreamprefetcher.h"
#include "base/memory/fallocator.h"
#include "base/object/finitializer.h"
#include "base/object/fuid.h"
#include "base/threads/fthread.h"
#include "platform/threads/denormals.h"
#include "platform/threads/monotonic.h"
#include "transport/scrub/tscrubclockprovider.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cstring>

CM_IMPLEMENT_ABSTRACT_CLASS(QebProcessRoot, QebProcessNode, 1);

namespace
{

std::atomic<QebProcessRoot*> gRoot{nullptr};

void makeRoot()
{
    if (!gRoot.load()) gRoot.store(new QebProcessRoot(u"processing root"));
}

void releaseRoot()
{
    if (QebProcessRoot* root = gRoot.exchange(nullptr)) root->releaseRef();
}

FPreInitializer gRootPreInitializer(&makeRoot, "QebProcessRoot", 0);
FTerminator gRootTerminator(&releaseRoot, "QebProcessRoot");

// The driver manager as the root's driver side, for a root not given another.
class QebManagerDriverHost : public IQebRootDriverHost
{
public:
    double getSampleRate() override
    {
        PDroskManager* manager = PDroskManager::instance();
        return manager ? manager->getEffectiveSampleRate() : 0.0;
    }
    int32 getBlockSize() override
    {
        PDroskManager* manager = PDroskManager::instance();
        return manager ? manager->getBlockSize() : 0;
    }
    bool isDriverRunning() override
    {
        PDroskManager* manager = PDroskManager::instance();
        return manager && manager->isStarted();
    }
    void setProcessorMask(uint64 mask) override
    {
        if (PDroskManager* manager = PDroskManager::instance()) manager->setProcessorMask(mask);
    }
    int32 getProcessLevel() override
    {
        PDroskManager* manager = PDroskManager::instance();
        return manager ? manager->getProcessLevel() : 0;
    }
};

QebManagerDriverHost gManagerDriverHost;

int64 elapsedMs(int64 startNs)
{
    return (Platform::monotonicNanoseconds() - startNs) / 1000000;
}

} // namespace

QebProcessRoot::QebProcessRoot(const char16* nodeName)
    : QebProcessNode(nodeName ? nodeName : u"processing root"),
      prefetcher(std::make_unique<QebPluginStreamPrefetcher>(this)), timer(&QebProcessTimer::instance())
{
    timer->addRef();
}

QebProcessRoot::~QebProcessRoot()
{
    setMultiprocessing(false);
    freeBuffers();
    order.clear();
    orderCount = 0;
    releaseBarriers();
    prefetcher.reset();
    timer->release();
    // The units outlive the root in their owners; they must not point back at it.
    removeAllChildren();
}

QebProcessRoot* QebProcessRoot::instance()
{
    return gRoot.load();
}

void QebProcessRoot::setInstance(QebProcessRoot* root)
{
    gRoot.store(root);
}

IQebRootDriverHost* QebProcessRoot::driver() const
{
    return driverHost ? driverHost : &gManagerDriverHost;
}

double QebProcessRoot::driverSampleRate() const
{
    const double rate = driver()->getSampleRate();
    return rate > 0.0 ? rate : kDefaultSampleRate;
}

int32 QebProcessRoot::driverBlockSize() const
{
    const int32 frames = driver()->getBlockSize();
    return frames > 0 ? frames : kDefaultBlockSize;
}

bool QebProcessRoot::driverRuns() const
{
    return driver()->isDriverRunning();
}

tresult QebProcessRoot::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::Drosk::IProcessor::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::Drosk::IProcessor*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

// The boundary to the driver: an exception must not leave into the driver's
// thread, which would end the program. Catching neither allocates nor blocks
// (throwing does, and the sanitizer reports that where it happens), so this
// one handler is exempt from the effect analysis; the block's own work in
// `processBlock` is checked in full.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
tresult QebProcessRoot::process(int64 hostTimeNs, int64 samplePosition) QUIVRA_NONBLOCKING
{
    try
    {
        processBlock(hostTimeNs, samplePosition);
    }
    catch (...)
    {
        failedBlocks.fetch_add(1, std::memory_order_relaxed);
        if (meterOpen) timer->endBlock(timerFrames.load(std::memory_order_relaxed), timerRate.load(std::memory_order_relaxed));
        meterOpen = false;
        inBlock.store(false);
        // The last block before a stop ended all the same: let the suspend go on.
        if (stopRequested.load() && !stopped.load())
        {
            restartPending.store(true);
            stopped.store(true);
        }
        inCallback.store(false);
    }
    return Veltraxon::kResultOk;
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

void QebProcessRoot::processBlock(int64 hostTimeNs, int64 samplePosition) QUIVRA_NONBLOCKING
{
    // Raised before stopped is read: a suspend that stopped waiting for an
    // acknowledgement sees it and keeps the graph until the callback is out.
    inCallback.store(true);
    // Whichever thread the driver calls from processes without denormals;
    // the thread is the driver's, so it gets its own modes back.
    const Platform::ScopedFlushDenormals flushed;
    if (disabled.load())
    {
        inCallback.store(false);
        return;
    }
    timer->update(hostTimeNs, samplePosition, timerFrames.load(std::memory_order_relaxed));
    if (stopped.load() || deviceReset.load())
    {
        inCallback.store(false);
        return;
    }
    timer->beginBlock();
    meterOpen = true;
    if (restartPending.load())
    {
        restartAfterStop();
        processAll();
        restartPending.store(false);
    }
    else if (stopRequested.load())
    {
        finishBeforeStop();
        processAll();
        restartPending.store(true);
        stopped.store(true);
    }
    else
    {
        processAll();
    }
    timer->endBlock(timerFrames.load(std::memory_order_relaxed), timerRate.load(std::memory_order_relaxed));
    meterOpen = false;
    inCallback.store(false);
}

bool QebProcessRoot::process() QUIVRA_NONBLOCKING
{
    inBlock.store(true);
    if (TScrubClockProvider* clock = scrubClock.load()) clock->stepBlock(blockSize);
    prefetcher->tick();
    processUnits();
    // Release: a waiter that sees the new position sees the block's reads done.
    enginePosition.fetch_add(blockSize, std::memory_order_release);
    inBlock.store(false);
    return true;
}

void QebProcessRoot::waitForRunningBlock() const
{
    // A block raises inBlock before it reads anything and advances the
    // position before it lowers it, so either test ends the wait for good.
    // The fence keeps the caller's letting go from passing the test.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const int64 position = enginePosition.load(std::memory_order_acquire);
    while (inBlock.load() && enginePosition.load(std::memory_order_acquire) == position)
        Veltraxon::FThread::sleep(1);
}

void QebProcessRoot::setBlockSize(int32 frames, int32 slice)
{
    QebProcessNode::setBlockSize(frames, slice);
    timerFrames.store(frames, std::memory_order_relaxed);
}

void QebProcessRoot::setSampleRate(double rate)
{
    QebProcessNode::setSampleRate(rate);
    timerRate.store(rate, std::memory_order_relaxed);
}

void QebProcessRoot::activate()
{
    suspend();
    if (++updateNesting == 1) QebProcessNode::activate();
    resumeLater();
}

void QebProcessRoot::prepare()
{
    suspend();
    if (--updateNesting > 0)
    {
        resumeLater();
        return;
    }
    updateNesting = 0;
    releaseUnitPools();

    const double rate = driverSampleRate();
    setSampleRate(rate);
    // The timer counts its samples at the engine's rate.
    timer->setSampleRate(rate);
    const int32 frames = driverBlockSize();
    setBlockSize(frames, computeSliceSize(frames, rate));

    reallocateBuffers();
    if (mixerHost) mixerHost->rootPrepared();
    QebProcessNode::prepare();
    markOrderDirty();
    resumeLater();
}

int32 QebProcessRoot::computeSliceSize(int32 frames, double rate)
{
    const auto fiveMs = static_cast<int64>(0.005 * rate);
    return static_cast<int32>(std::min<int64>(frames, fiveMs)) & ~3;
}

void QebProcessRoot::freeBuffers()
{
    FAllocator& allocator = FAllocator::instance();
    if (silence) allocator.free(silence);
    if (discard) allocator.free(discard);
    silence = discard = nullptr;
    bufferFrames = 0;
}

void QebProcessRoot::reallocateBuffers()
{
    freeBuffers();
    const int32 frames = std::max(blockSize, 1);
    FAllocator& allocator = FAllocator::instance();
    const auto bytes = static_cast<uint32>(frames) * 4u;
    discard = static_cast<float*>(allocator.allocate(bytes));
    silence = static_cast<float*>(allocator.allocate(bytes));
    if (silence) Brisolde::instance().fillAlternating(frames, silence, 0.0f);
    if (discard) std::memset(discard, 0, bytes);
    bufferFrames = frames;
}

void QebProcessRoot::suspend()
{
    if (suspendCount > 0)
    {
        ++suspendCount;
        return;
    }
    if (driverRuns() && !disabled.load() && !deviceReset.load())
    {
        stopRequested.store(true);
        const int64 start = Platform::monotonicNanoseconds();
        bool acknowledged = false;
        while (!(acknowledged = stopped.load()) && elapsedMs(start) <= stopTimeoutMs)
            Veltraxon::FThread::sleep(1);
        if (!acknowledged)
        {
            // No answer in time: stopped makes a late callback return at once,
            // but one already inside a block still owns the graph.
            stopped.store(true);
            while (inCallback.load())
                Veltraxon::FThread::sleep(1);
            // The stop counts as acknowledged, so the first block after the
            // resume restarts the operators as after any stop (set once the
            // callback is out, since a block may clear it on its way out).
            restartPending.store(true);
            stopRequested.store(false);
        }
    }
    else
    {
        // No block to wait for; but a callback that read the flags just
        // before they changed may still be inside one.
        stopped.store(true);
        stopRequested.store(false);
        while (inCallback.load())
            Veltraxon::FThread::sleep(1);
    }
    // The workers that came late to the last block leave it too: after a
    // suspend nobody looks at the graph's schedules.
    if (workers) workers->release();
    stop();
    suspended = true;
    suspendCount = 1;
}

void QebProcessRoot::resume()
{
    if (suspendCount != 1)
    {
        suspendCount = std::max(suspendCount - 1, 0);
        return;
    }
    rebuild();
}

void QebProcessRoot::rebuild()
{
    if (compensationDirty)
    {
        compensate();
        compensationDirty = false;
    }
    suspended = false;
    start();
    buildOrder();
    enginePosition.store(0);
    suspendCount = 0;
    stopRequested.store(false);
    deviceReset.store(false);
    // Last: from here the callback may run the new order.
    stopped.store(false);
}

QebProcessRoot* QebProcessRoot::resumeLater()
{
    ++pendingResumes;
    return this;
}

void QebProcessRoot::flushPendingResumes()
{
    const int32 count = pendingResumes;
    for (int32 i = 0; i < count; ++i)
        resume();
    pendingResumes -= count;
}

void QebProcessRoot::markOrderDirty()
{
    compensationDirty = true;
    if (!isSuspended())
    {
        suspend();
        resumeLater();
    }
}

void QebProcessRoot::setDisabled(bool state)
{
    if (state == disabled.load()) return;
    suspend();
    disabled.store(state);
    for (QebProcessNode* child : children)
        child->setProcessFlags(state ? 2 : 0);
    // Live again: the workers take their level back.
    if (!state) updateWorkerPriority();
    resumeLater();
}

void QebProcessRoot::processOffline()
{
    if (workers) followRenderThread();
    processAll();
    offlinePosition.fetch_add(getOfflineBlockSize());
}

bool QebProcessRoot::beginOfflineRender(IQebOfflineExport& exporter)
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport || !mixerHost || exporter.hasBegun()) return false;
    transport->stop();
    transport->waitForCommands();
    exporter.setStartTime(transport->getPosition().seconds());
    suspend();
    reset();
    exporter.setBegun(true);
    return true;
}

bool QebProcessRoot::endOfflineRender(IQebOfflineExport& exporter)
{
    if (!mixerHost || !exporter.hasBegun()) return false;
    reset();
    resumeLater();
    exporter.setBegun(false);
    return true;
}

int64 QebProcessRoot::timerPosition() const QUIVRA_NONBLOCKING
{
    return timer->getPosition();
}

int64 QebProcessRoot::timerCurrentPosition() const QUIVRA_NONBLOCKING
{
    return timer->isAnchored() ? timer->getPosition() : timer->getAnchorPosition();
}

bool QebProcessRoot::isRunning() const QUIVRA_NONBLOCKING
{
    return disabled.load() || timer->isRunning();
}
