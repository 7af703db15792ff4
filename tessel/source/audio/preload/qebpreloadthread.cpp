#include "audio/preload/qebpreloadthread.h"

#include "audio/buffers/qebtimebuffer.h"
#include "audio/preload/qebpreloadenginehost.h"
#include "platform/threads/monotonic.h"
#include "platform/threads/spinwait.h"
#include "platform/threads/wakeword.h"

#include <algorithm>
#include <cmath>

CM_IMPLEMENT_CLASS(QebPreloadTask, CmObject, 0);

namespace
{

// Set while the calling thread works inside a pass, so that a pause it makes
// there cannot wait for its own pass.
thread_local int32 tPassDepth = 0;
// The preload thread whose load `loadAhead` left on the loaders, for the
// thread that began it.
thread_local const void* tLoadingAhead = nullptr;

void raiseToAtLeast(std::atomic<float>& value, float candidate)
{
    float seen = value.load(std::memory_order_relaxed);
    while (candidate > seen && !value.compare_exchange_weak(seen, candidate, std::memory_order_relaxed))
    {
    }
}

} // namespace

// ---------------------------------------------------------------------------
// QebPreloadTask

bool QebPreloadTask::isEqual(const CmObject* other) const
{
    const auto* task = dynamic_cast<const QebPreloadTask*>(other);
    return task && task->missing == missing;
}

int32 QebPreloadTask::compare(const CmObject* other) const
{
    const auto* task = dynamic_cast<const QebPreloadTask*>(other);
    if (!task) return CmObject::compare(other);
    return missing < task->missing ? -1 : (missing > task->missing ? 1 : 0);
}

// ---------------------------------------------------------------------------
// QebLoaderThread

QebLoaderThread::QebLoaderThread(QEBPreloadThread& owner, int32 index)
    : FThread("Qeb Loader"), owner(owner), index(index)
{
    priority = QEBPreloadThread::kPriority;
}

int32 QebLoaderThread::run()
{
    // A start that failed part way lets none of the loaders take part.
    if (!owner.waitForLoaderStart()) return 0;
    uint32 round = 0;
    for (;;)
    {
        round = owner.awaitRound(index, round);
        // Woken by the stop: no pass runs, so nobody waits for the round.
        if (terminate.load()) break;
        ++tPassDepth;
        owner.takeTasks(false, index);
        --tPassDepth;
        owner.endRound(round);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The preload thread's system thread, one per start.

class QEBPreloadThread::Runner : public Veltraxon::FThread
{
public:
    explicit Runner(QEBPreloadThread& owner) : FThread("Qeb Preloader"), owner(owner)
    {
        priority = QEBPreloadThread::kPriority;
    }

    int32 run() override { return owner.runLoop(*this); }

    QEBPreloadThread& owner;
    std::atomic<bool> terminate{false};
    // The last scrub position of the current scrub, and its direction.
    bool scrubKnown = false;
    int64 lastScrub = 0;
    bool scrubBackward = false;
};

// ---------------------------------------------------------------------------
// QEBPreloadThread

// The rounds of one start of the loaders. Round numbers count up; a loader
// left out of a round keeps an older number in its word and is not woken.
struct QEBPreloadThread::Rounds
{
    Platform::WakeWord starts[kLoaderCount];
    Platform::WakeWord end;
    // Loaders of the running round that have not handed it back.
    alignas(64) std::atomic<int32> remaining{0};
    // The pass's side only.
    uint32 round = 0;
    int32 loaders = 0;
};

QEBPreloadThread::QEBPreloadThread(IQebPreloadHost* host)
    : ownHost(host ? nullptr : new QebPreloadEngineHost), host(host ? host : ownHost.get())
{
}

QEBPreloadThread::~QEBPreloadThread()
{
    QEBPreloadThread* self = this;
    theInstance.compare_exchange_strong(self, nullptr);
    stopThreads();
    clearQueue();
}

QEBPreloadThread& QEBPreloadThread::instance()
{
    static QEBPreloadThread preloader;
    theInstance.store(&preloader);
    return preloader;
}

// ----- Threads -----

bool QEBPreloadThread::startThreads()
{
    stopThreads();
    decideLoaderStart(kLoadersWaiting);
    rounds = std::make_unique<Rounds>();
    bool made = true;
    for (int32 i = 0; i < kLoaderCount && made; ++i)
    {
        auto* loader = new QebLoaderThread(*this, i);
        if (startThread(*loader))
            loaders.push_back(loader);
        else
        {
            delete loader;
            made = false;
        }
    }
    if (!made)
    {
        // Short of loaders a pass could not count on them: the ones that
        // run leave at once.
        decideLoaderStart(kLoadersLeave);
        for (QebLoaderThread* loader : loaders)
        {
            loader->join();
            delete loader;
        }
        loaders.clear();
        rounds.reset();
        return false;
    }
    decideLoaderStart(kLoadersGo);
    runner = new Runner(*this);
    if (startThread(*runner))
    {
        Platform::MonitorGuard guard(monitor);
        loadersServe = true;
        return true;
    }
    // The loaders are woken by the stopper and leave.
    delete runner;
    runner = nullptr;
    stopThreads();
    return false;
}

bool QEBPreloadThread::startThread(Veltraxon::FThread& thread)
{
    thread.start();
    return thread.getHandle() != 0;
}

bool QEBPreloadThread::waitForLoaderStart()
{
    Platform::MonitorGuard guard(monitor);
    while (loaderStart == kLoadersWaiting)
        monitor.wait();
    return loaderStart == kLoadersGo;
}

void QEBPreloadThread::decideLoaderStart(LoaderStart decision)
{
    Platform::MonitorGuard guard(monitor);
    loaderStart = decision;
    monitor.notifyAll();
}

void QEBPreloadThread::stopThreads()
{
    // A load this thread left on the loaders ends first: the stopper would
    // otherwise wake them out of it.
    if (tLoadingAhead == this) finishLoadAhead();
    if (!runner && loaders.empty()) return;
    // Out of its passes first: the preload thread could otherwise hand the
    // loaders a round beside the stopper's wake-up. A
    // synchronous load that took the loaders is waited for; later ones run
    // alone.
    pause();
    {
        Platform::MonitorGuard guard(monitor);
        loadersServe = false;
        while (passRunning && passMayUseLoaders && tPassDepth == 0)
            monitor.wait();
    }
    for (QebLoaderThread* loader : loaders)
        loader->requestTerminate();
    // Every loader is woken, whatever round it saw last; none hands it back.
    if (!loaders.empty())
        Platform::WakeWord::publishAll(rounds->starts, static_cast<int32>(loaders.size()), ++rounds->round);
    for (QebLoaderThread* loader : loaders)
    {
        loader->join();
        delete loader;
    }
    loaders.clear();
    if (runner)
    {
        runner->terminate.store(true);
        wake();
        runner->join();
        delete runner;
        runner = nullptr;
    }
    rounds.reset();
    resume();
}

int32 QEBPreloadThread::runLoop(Runner& self)
{
    while (!self.terminate.load())
    {
        // Taken before the pass looks: a change the pass missed wakes the rest.
        const uint32 seen = restWake.load();
        int32 sleepMs = kIdleSleepMs;
        bool rest = false;
        const int32 state = host->getTransportState();
        if (state == kTransportIdle)
        {
            self.scrubKnown = false;
            sleepMs = pass(-1, kPlay, false);
            rest = lastPassAtRest.load(std::memory_order_relaxed);
        }
        else if (state == kTransportScrub)
        {
            double samples = 0.0;
            if (host->getScrubPosition(samples))
            {
                const auto position = static_cast<int64>(samples);
                if (self.scrubKnown && position != self.lastScrub)
                    self.scrubBackward = position < self.lastScrub;
                sleepMs = pass(position, kScrub, self.scrubBackward);
                self.lastScrub = position;
                self.scrubKnown = true;
            }
        }
        else
            self.scrubKnown = false;
        if (rest)
        {
            const int32 waitMs = restWaitMs.load();
            restWake.waitUntil(seen, waitMs < 0 ? -1 : Platform::monotonicNanoseconds() + waitMs * 1000000LL);
        }
        else if (sleepMs > 0)
            Veltraxon::FThread::sleep(sleepMs);
    }
    return 0;
}

void QEBPreloadThread::wake()
{
    restWake.publish(wakes.fetch_add(1) + 1);
}

void QEBPreloadThread::wakeInstance()
{
    // Never makes the instance, nor touches one that went at exit.
    if (QEBPreloadThread* preloader = theInstance.load()) preloader->wake();
}

// ----- Pauses -----

void QEBPreloadThread::pause()
{
    Platform::MonitorGuard guard(monitor);
    pauseCount.fetch_add(1);
    // A pause made from inside a pass cannot wait for that pass.
    if (tPassDepth > 0) return;
    while (passRunning)
        monitor.wait();
}

void QEBPreloadThread::resume()
{
    Platform::MonitorGuard guard(monitor);
    if (pauseCount.load() <= 0) return;
    if (pauseCount.fetch_sub(1) == 1)
    {
        monitor.notifyAll();
        // What a pause guarded (the channels, the recorder's buffers) changed.
        wake();
    }
}

bool QEBPreloadThread::beginPass(bool synchronous)
{
    Platform::MonitorGuard guard(monitor);
    for (;;)
    {
        if (!synchronous && (pauseCount.load() > 0 || abortPass.load())) return false;
        if (!passRunning) break;
        monitor.wait();
    }
    passRunning = true;
    passMayUseLoaders = synchronous ? loadersServe : true;
    ++tPassDepth;
    return true;
}

void QEBPreloadThread::endPass()
{
    Platform::MonitorGuard guard(monitor);
    --tPassDepth;
    passRunning = false;
    passMayUseLoaders = false;
    monitor.notifyAll();
}

// ----- Arithmetic -----

int64 QEBPreloadThread::preloadSamplesFor(double seconds, double rate)
{
    const double samples = seconds * rate;
    return samples > 0.0 ? static_cast<int64>(samples) : 0;
}

QEBPreloadThread::Window QEBPreloadThread::computeWindow(int64 base, int64 preloadSamples, bool backward)
{
    Window window;
    if (backward)
    {
        window.end = base + kWindowLead;
        window.start = std::max<int64>(window.end - preloadSamples, 0);
    }
    else
    {
        window.start = base - kWindowLead;
        window.end = window.start + preloadSamples;
    }
    return window;
}

int64 QEBPreloadThread::computeMissing(const Window& window, bool loaded, int64 loadedStart, int64 loadedEnd)
{
    int64 missing = 0;
    if (!loaded || loadedStart >= window.end || loadedEnd <= window.start)
        missing = window.end - window.start;
    else
    {
        if (loadedEnd < window.end) missing = window.end - loadedEnd;
        if (loadedStart > window.start) missing = std::max(missing, loadedStart - window.start);
    }
    return missing < kMinMissing ? 0 : missing;
}

float QEBPreloadThread::loadOfGap(int64 gap, int64 preloadSamples)
{
    // A window of kMeterReserve samples or less would divide by zero or by a
    // negative span.
    const double span = static_cast<double>(std::max<int64>(preloadSamples - kMeterReserve, 1));
    const double load = (static_cast<double>(gap) - 0.125 * span) / (0.75 * span);
    return static_cast<float>(std::clamp(load, 0.0, 1.0));
}

// ----- A pass -----

int64 QEBPreloadThread::windowBase(const QebPreloadTask& task)
{
    const int64 base = task.scrub && task.position >= 0 ? task.position : host->getEnginePosition();
    return base + task.timeBuffer->getPositionOffset();
}

void QEBPreloadThread::meter(int64 gap, bool overrun)
{
    if (!overloadNow.load(std::memory_order_relaxed))
    {
        if (overrun)
        {
            overloadNow.store(true, std::memory_order_relaxed);
            currentLoad.store(1.0f, std::memory_order_relaxed);
        }
        else
            raiseToAtLeast(currentLoad, loadOfGap(gap, passPreloadSamples));
    }
    if (overloadNow.load(std::memory_order_relaxed)) overload.store(true, std::memory_order_relaxed);
    raiseToAtLeast(peakLoad, currentLoad.load(std::memory_order_relaxed));
}

void QEBPreloadThread::runTask(QebPreloadTask& task)
{
    QEBTimeBuffer* buffer = task.timeBuffer;
    if (!buffer) return;
    if (task.wholeWindow)
    {
        loadWindowAt(*buffer, task.position);
        return;
    }
    const int64 chunk = static_cast<int64>(kLargeStepSeconds * passRate);
    const int64 half = passPreloadSamples / 2;
    Window window = computeWindow(windowBase(task), passPreloadSamples, task.scrub && task.backward);
    int64 ls = 0;
    int64 le = 0;
    const bool loaded = buffer->getRange(ls, le);
    if (!loaded || ls >= window.end || le <= window.start)
    {
        const int64 gap = window.end - window.start;
        const double lagNow = lag.load(std::memory_order_relaxed);
        if (passTransportRunning && lagNow > 0.0)
        {
            // Behind already: load where the engine will be once this is in.
            const auto shift = static_cast<int64>(lagNow * passRate);
            window.start += shift;
            window.end += shift;
        }
        buffer->fillRange(window.start, std::min(window.start + chunk, window.end));
        meter(gap, true);
    }
    else if (le < window.end && window.end - le > kMinMissing)
    {
        const int64 gap = window.end - le;
        buffer->fillRange(le, std::min(le + (gap <= half ? kSmallStep : chunk), window.end));
        meter(gap, false);
    }
    else if (ls > window.start && ls - window.start > kMinMissing)
    {
        const int64 gap = ls - window.start;
        buffer->fillRange(std::max(ls - (gap <= half ? kSmallStep : chunk), window.start), ls);
        meter(gap, false);
    }
    else
        meter(std::max<int64>({window.end - le, ls - window.start, 0}), false);
}

void QEBPreloadThread::takeTasks(bool preloadThread, int32 loader)
{
    if (loader >= passLoaders) return;
    const auto count = static_cast<int32>(queue.size());
    for (;;)
    {
        if (!passSynchronous)
        {
            if (preloadThread && recordingPass &&
                host->getHostTimeNanos() - passStartNanos > kRecordingPassLimitNanos)
                abortPass.store(true);
            if (isPaused() || abortPass.load()) return;
        }
        const int32 index = nextTask.fetch_add(1);
        if (index >= count) return;
        runTask(*queue[static_cast<size_t>(index)]);
        doneTasks.fetch_add(1, std::memory_order_release);
    }
}

void QEBPreloadThread::loadWindowAt(QEBTimeBuffer& buffer, int64 position)
{
    const int64 start = buffer.getPositionOffset() + position;
    const int64 end = start + passPreloadSamples;
    int64 ls = 0;
    int64 le = 0;
    if (buffer.getRange(ls, le) && ls < end && le > start)
    {
        if (le < end) buffer.fillRange(le, end);
        if (ls > start) buffer.fillRange(start, ls);
    }
    else
        buffer.fillRange(start, end);
}

void QEBPreloadThread::loadInParallel(const std::vector<QEBTimeBuffer*>& buffers, int64 position,
                                      int32 threads)
{
    for (QEBTimeBuffer* buffer : buffers)
        if (buffer && buffer->getChannelCount() > 0)
        {
            auto* task = new QebPreloadTask(buffer, position, false, false);
            task->wholeWindow = true;
            queue.push_back(task);
        }
    nextTask.store(0);
    doneTasks.store(0);
    passSynchronous = true;
    passLoaders = std::min(threads - 1, kLoaderCount);
    startRound(passLoaders);
    takeTasks(true);
    awaitRoundEnd();
    passSynchronous = false;
    passLoaders = kLoaderCount;
    clearQueue();
}

void QEBPreloadThread::startRound(int32 count)
{
    Rounds& state = *rounds;
    state.loaders = std::clamp(count, 0, static_cast<int32>(loaders.size()));
    if (state.loaders == 0) return;
    state.remaining.store(state.loaders, std::memory_order_relaxed);
    Platform::WakeWord::publishAll(state.starts, state.loaders, ++state.round);
}

void QEBPreloadThread::awaitRoundEnd()
{
    Rounds& state = *rounds;
    if (state.loaders == 0) return;
    state.end.waitFor(state.round, kRoundSpinNs);
    state.loaders = 0;
}

uint32 QEBPreloadThread::awaitRound(int32 loader, uint32 seen)
{
    // Rounds come seldom: a loader sleeps at once.
    return rounds->starts[loader].waitWhile(seen, 0);
}

void QEBPreloadThread::endRound(uint32 round)
{
    if (rounds->remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) rounds->end.publish(round);
}

void QEBPreloadThread::clearQueue()
{
    for (QebPreloadTask* task : queue)
        task->releaseRef();
    queue.clear();
}

int32 QEBPreloadThread::pass(int64 position, int32 mode, bool backward, int32 threads)
{
    // This thread's load on the loaders first: the pass would wait for it.
    if (tLoadingAhead == this) finishLoadAhead();
    if (mode == kPlay) lastPassAtRest.store(false, std::memory_order_relaxed);
    if (!host->hasEngine()) return kQuietSleepMs;
    const bool synchronous = mode == kLoadAt;
    const bool scrub = mode == kScrub;
    if (position < 0) position = host->getEnginePosition();
    double rate = host->getSampleRate();
    if (rate <= 0.0) rate = 44100.0;
    if (!beginPass(synchronous)) return kPausedSleepMs;
    // From here on this pass alone writes the pass's fields.
    passRate = rate;
    passCount.fetch_add(1, std::memory_order_relaxed);
    host->prefetchPlugins(static_cast<double>(position) / passRate);

    const int64 startMs = host->getMilliseconds();
    passPreloadSamples = preloadSamplesFor(host->getPreloadTime(), passRate);
    passTransportRunning = host->isTransportRunning();
    recordingPass = host->writeRecordedAudio(mode == kPlay);
    lastPassRecording.store(recordingPass, std::memory_order_relaxed);
    if (!synchronous && (isPaused() || abortPass.load()))
    {
        endPass();
        return kPausedSleepMs;
    }
    host->readAheadPreview();
    if (recordingPass) passStartNanos = host->getHostTimeNanos();

    std::vector<QEBTimeBuffer*> buffers;
    host->collectTimeBuffers(buffers);
    if (synchronous && threads > 1 && passMayUseLoaders)
    {
        loadInParallel(buffers, position, threads);
        endPass();
        return 0;
    }
    std::vector<QebPreloadTask*> tasks;
    int64 smallest = 0;
    int64 largest = 0;
    const bool punchOutPending = host->isPunchOutPending();
    bool walkedAll = true;
    for (QEBTimeBuffer* buffer : buffers)
    {
        if (!synchronous && (isPaused() || abortPass.load() || host->getTransportState() != mode))
        {
            walkedAll = false;
            break;
        }
        if (!buffer || buffer->getChannelCount() <= 0) continue;
        if (synchronous)
        {
            loadWindowAt(*buffer, position);
            continue;
        }
        const int64 base = (scrub ? position : host->getEnginePosition()) + buffer->getPositionOffset();
        const Window window = computeWindow(base, passPreloadSamples, scrub && backward);
        if (!punchOutPending && buffer->prefetch(window.start, window.end)) continue;
        int64 ls = 0;
        int64 le = 0;
        const bool loaded = buffer->getRange(ls, le);
        const int64 missing = computeMissing(window, loaded, ls, le);
        if (missing <= 0) continue;
        auto* task = new QebPreloadTask(buffer, scrub ? position : -1, scrub, backward);
        task->missing = static_cast<int32>(std::min<int64>(missing, 0x7fffffff));
        if (tasks.empty() || missing < smallest) smallest = missing;
        if (tasks.empty() || missing > largest) largest = missing;
        tasks.push_back(task);
    }
    if (synchronous)
    {
        endPass();
        return 0;
    }

    overloadNow.store(false, std::memory_order_relaxed);
    currentLoad.store(0.0f, std::memory_order_relaxed);
    int64 endMs = startMs;
    if (!tasks.empty())
    {
        // Tasks far from the worst shortfall wait for a later pass.
        const bool spread = largest - smallest > kSmallStep;
        for (QebPreloadTask* task : tasks)
        {
            if (spread && task->missing < largest - kSmallStep)
                task->releaseRef();
            else
                queue.push_back(task);
        }
        lastTaskCount.store(static_cast<int32>(queue.size()), std::memory_order_relaxed);
        nextTask.store(0);
        const bool parallel = rounds && !loaders.empty() && runner && runner->isStarted();
        if (parallel) startRound(static_cast<int32>(loaders.size()));
        takeTasks(true);
        if (parallel) awaitRoundEnd();
        endMs = host->getMilliseconds();
        const double seconds = static_cast<double>(endMs - startMs) / 1000.0;
        lag.store(!host->isTransportRunning() || seconds <= 1.0 ? 0.0 : std::min(seconds, kMaxLag),
                  std::memory_order_relaxed);
        clearQueue();
        abortPass.store(false);
    }
    else
    {
        lastTaskCount.store(0, std::memory_order_relaxed);
        endMs = host->getMilliseconds();
    }
    peakLoad.store(currentLoad.load(std::memory_order_relaxed), std::memory_order_relaxed);
    overload.store(overloadNow.load(std::memory_order_relaxed), std::memory_order_relaxed);
    // Read before the pass ends: the next pass may set them at once.
    const int32 sleepMs =
        isPaused() ? kPausedSleepMs : (recordingPass || endMs - startMs > 9 ? kBusySleepMs : kQuietSleepMs);
    // Nothing to fill at a position nothing moves: the next pass would find
    // the same until something changes, and that change wakes the thread.
    if (mode == kPlay && walkedAll && tasks.empty() && !recordingPass && !punchOutPending && !isPaused() &&
        !abortPass.load() && host->isTransportAtRest())
        lastPassAtRest.store(true, std::memory_order_relaxed);
    endPass();
    return sleepMs;
}

void QEBPreloadThread::loadAt(int64 position, int32 threads)
{
    pass(position, kLoadAt, false, threads);
}

bool QEBPreloadThread::loadWhenLow(int64 position, int32 threads)
{
    if (!host->hasEngine()) return false;
    double rate = host->getSampleRate();
    if (rate <= 0.0) rate = 44100.0;
    const int64 half = preloadSamplesFor(host->getPreloadTime(), rate) / 2;
    // Asked before every block of a render: the list keeps its room from one
    // block to the next, on each calling thread.
    thread_local std::vector<QEBTimeBuffer*> buffers;
    buffers.clear();
    host->collectTimeBuffers(buffers);
    bool low = false;
    for (QEBTimeBuffer* buffer : buffers)
    {
        if (!buffer || buffer->getChannelCount() <= 0) continue;
        const int64 start = buffer->getPositionOffset() + position;
        int64 ls = 0;
        int64 le = 0;
        if (!buffer->getRange(ls, le) || ls > start || le - start < half)
        {
            low = true;
            break;
        }
    }
    if (low) loadAt(position, threads);
    return low;
}

int64 QEBPreloadThread::smallestAhead(const std::vector<QEBTimeBuffer*>& buffers, int64 position) const
{
    int64 smallest = -1;
    for (QEBTimeBuffer* buffer : buffers)
    {
        if (!buffer || buffer->getChannelCount() <= 0) continue;
        const int64 start = buffer->getPositionOffset() + position;
        int64 ls = 0;
        int64 le = 0;
        const int64 ahead = buffer->getRange(ls, le) && ls <= start && le > start ? le - start : 0;
        if (smallest < 0 || ahead < smallest) smallest = ahead;
    }
    return smallest;
}

bool QEBPreloadThread::beginLoadAhead(int64 position, int32 threads)
{
    if (!beginPass(true)) return false;
    if (!passMayUseLoaders || !rounds || loaders.empty())
    {
        endPass();
        return false;
    }
    double rate = host->getSampleRate();
    if (rate <= 0.0) rate = 44100.0;
    passRate = rate;
    passCount.fetch_add(1, std::memory_order_relaxed);
    host->prefetchPlugins(static_cast<double>(position) / passRate);
    passPreloadSamples = preloadSamplesFor(host->getPreloadTime(), passRate);
    passTransportRunning = host->isTransportRunning();
    recordingPass = false;
    lastPassRecording.store(false, std::memory_order_relaxed);
    std::vector<QEBTimeBuffer*> buffers;
    host->collectTimeBuffers(buffers);
    for (QEBTimeBuffer* buffer : buffers)
        if (buffer && buffer->getChannelCount() > 0)
        {
            auto* task = new QebPreloadTask(buffer, position, false, false);
            task->wholeWindow = true;
            queue.push_back(task);
        }
    nextTask.store(0);
    doneTasks.store(0);
    passSynchronous = true;
    passLoaders = std::clamp(threads - 1, 1, kLoaderCount);
    // The loaders take every task; the caller goes back to its blocks.
    startRound(passLoaders);
    aheadPending.store(true);
    tLoadingAhead = this;
    return true;
}

void QEBPreloadThread::finishLoadAhead()
{
    if (tLoadingAhead != this || !aheadPending.load()) return;
    // The windows no loader has begun are filled here: waiting for a loader
    // that lost its processor before it took them would only stall the render.
    takeTasks(true);
    awaitRoundEnd();
    passSynchronous = false;
    passLoaders = kLoaderCount;
    clearQueue();
    aheadPending.store(false);
    tLoadingAhead = nullptr;
    endPass();
}

bool QEBPreloadThread::loadAhead(int64 position, int32 frames, int32 threads)
{
    if (!host->hasEngine()) return false;
    double rate = host->getSampleRate();
    if (rate <= 0.0) rate = 44100.0;
    const int64 window = preloadSamplesFor(host->getPreloadTime(), rate);
    const int64 soonest = 2 * static_cast<int64>(std::max(frames, 1));
    const int64 least = std::max<int64>(window / 4, soonest);
    const int64 refill = window - window / 4;
    // Loaders beside the blocks on a processor they share with the engine
    // only take turns with it.
    if (threads < 2 || Platform::usableProcessorCount() < 2 || least >= refill)
    {
        finishLoadAhead();
        return loadWhenLow(position, threads);
    }
    if (loadPace.getWay() == QebLoadPace::Way::kInTurn)
    {
        // On the render's thread alone: no loader is woken. A load the
        // loaders still run from before the way changed is no part of it.
        finishLoadAhead();
        const int64 from = Platform::monotonicNanoseconds();
        const bool loaded = loadWhenLow(position, 1);
        if (loaded) loadPace.loadStarting(position, from, window, QebLoadPace::Way::kInTurn);
        return loaded;
    }
    thread_local std::vector<QEBTimeBuffer*> buffers;
    buffers.clear();
    host->collectTimeBuffers(buffers);
    int64 ahead = smallestAhead(buffers, position);
    if (ahead < 0) return false;
    if (tLoadingAhead == this && aheadPending.load())
    {
        // The loaders are still at it: the blocks go on while every window
        // holds enough of what they read.
        const auto tasks = static_cast<int32>(queue.size());
        if (doneTasks.load(std::memory_order_acquire) < tasks)
        {
            if (ahead >= least) return false;
            // Short of it: the windows no loader has begun are filled here.
            // One that a loader is still filling (it may have lost its
            // processor inside it) is waited for only once a window holds
            // less than the next two blocks: until its fill is published the
            // window holds what it held before, which the blocks may read.
            takeTasks(true);
            if (doneTasks.load(std::memory_order_acquire) < tasks && ahead >= soonest) return false;
        }
        finishLoadAhead();
        ahead = smallestAhead(buffers, position);
    }
    if (ahead >= refill) return false;
    loadPace.loadStarting(position, Platform::monotonicNanoseconds(), window, QebLoadPace::Way::kBeside);
    if (ahead < least || !beginLoadAhead(position, threads)) loadAt(position, threads);
    return true;
}

bool QEBPreloadThread::waitForPreload(double seconds)
{
    double rate = host->getSampleRate();
    if (rate <= 0.0) rate = 44100.0;
    if (host->getTransportState() == kTransportOffline)
    {
        loadAt(static_cast<int64>(seconds * rate));
        return true;
    }
    const int64 deadline = host->getMilliseconds() + 1000;
    for (;;)
    {
        int64 end = 0;
        if (!host->getSmallestLoadedEnd(end)) return true;
        if (static_cast<double>(end) / rate >= seconds) return true;
        if (host->getMilliseconds() >= deadline) return false;
        Veltraxon::FThread::sleep(2);
    }
}
