#include "audio/engine/qebaudioprocessthread.h"

#include "audio/engine/qebmpblockwait.h"
#include "base/components/fsharedlibrary.h"
#include "base/threads/fbarrier.h"
#include "base/threads/fsemaphore.h"
#include "platform/threads/denormals.h"
#include "platform/threads/monotonic.h"
#include "platform/threads/timeconstraint.h"

#include <algorithm>
#include <cstdio>

namespace
{

std::atomic<int32> gStrayWorkers{0};
std::atomic<QebMpWorkers::StartFunction> gStartFunction{nullptr};

// The one place where a unit's exception is caught on a processing thread:
// the thread must go on drawing, or the others wait for it at a barrier for
// ever. Catching neither allocates nor blocks (throwing does, where it
// happens), so this handler is exempt from the effect analysis.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
void processUnit(QebMpShared& shared, QebProcessUnit* unit) QUIVRA_NONBLOCKING
{
    try
    {
        unit->process();
    }
    catch (...)
    {
        if (!shared.failed.exchange(true)) shared.failure = std::current_exception();
    }
}

// The driver's thread, once every worker has left the block.
void throwFailure(QebMpShared& shared) QUIVRA_NONBLOCKING
{
    std::exception_ptr failure = std::move(shared.failure);
    shared.failure = nullptr;
    shared.failed.store(false);
    if (failure) std::rethrow_exception(failure);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// Draws positions of the order until the order ends or a terminator copy is
// drawn; a barrier unit drawn blocks in its process until its threads met.
void drawUnits(QebMpShared& shared, int32 threadIndex) QUIVRA_NONBLOCKING
{
    QebProcessUnit* const* order = shared.order.load();
    const int32 count = shared.orderCount.load();
    for (;;)
    {
        const int32 position = shared.sharedIndex.fetch_add(1);
        if (position >= count) return;
        QebProcessUnit* unit = order[position];
        if (unit->isTerminator()) return;
        unit->setThreadIndex(threadIndex);
        processUnit(shared, unit);
    }
}

// Whether the worker's system thread exists (or may still come to exist).
bool hasThread(const QebAudioProcessThread& worker)
{
    return worker.isStarted() && worker.getHandle() != 0;
}

} // namespace

QebMpShared::QebMpShared() : admission(std::make_unique<FSemaphore>(0)) {}

QebMpShared::~QebMpShared() = default;

void QebMpShared::open(int32 workers)
{
    const int64 spin = QebMpBlockWait::spinNanoseconds(workers + 1);
    startBarrier = std::make_unique<FBarrier>(workers + 1, spin);
    end = std::make_unique<FSemaphore>(0, spin);
}

QebAudioProcessThread::QebAudioProcessThread(std::shared_ptr<QebMpShared> state, int32 workerIndex)
    : FThread(kThreadName), shared(std::move(state)), index(workerIndex)
{
}

QebAudioProcessThread::~QebAudioProcessThread() = default;

void QebAudioProcessThread::setHighPriority(bool state)
{
    highPriority.store(state);
    priorityRequests.fetch_add(1);
}

void QebAudioProcessThread::applyPriority()
{
    setPriority(highPriority.load() ? 5 : 4);
    appliedLevel.store(getPriority());
}

int32 QebAudioProcessThread::run()
{
    processorIndex.store(index);
    Platform::flushDenormalsToZero();
    running.store(true);
    applyPriority();
    Platform::applyTimeConstraint(kPeriodNs, kPeriodNs / 2, kPeriodNs);
    // Only the workers counted in the start barrier may meet there.
    shared->admission->wait(-1);
    if (!admitted.load())
    {
        running.store(false);
        ended.store(true);
        return 0;
    }
    // The worker leaves only after passing the start barrier: a worker that
    // left on its own could never be met there again.
    do
    {
        const int32 requests = priorityRequests.load();
        if (requests != priorityApplied)
        {
            applyPriority();
            priorityApplied = requests;
        }
    } while (processBlock());
    ended.store(true);
    return 0;
}

bool QebAudioProcessThread::processBlock() QUIVRA_NONBLOCKING
{
    QebMpShared& state = *shared;
    if (useStartBarrier.load()) QebMpBlockWait::meet(*state.startBarrier);
    done.store(false);
    state.start.store(false);
    if (!running.load()) return false;
    blocks.fetch_add(1);

    drawUnits(state, index);

    done.store(true);
    if (state.remainingWorkers.fetch_sub(1) == 1) QebMpBlockWait::signalEnd(*state.end);
    return true;
}

QebMpWorkers::~QebMpWorkers()
{
    switchOff();
}

bool QebMpWorkers::hasSeveralProcessors()
{
    return FProcessorInfo().processorCount > 1;
}

bool QebMpWorkers::switchOn()
{
    if (isOn()) return true;
    const int32 processors = FProcessorInfo().processorCount;
    threadCount = 1;
    workerCount = 0;
    if (processors < 2) return false;

    shared = std::make_shared<QebMpShared>();
    QebAudioProcessThread* started[kMaxThreads - 1] = {};
    int32 startedCount = 0;
    for (int32 i = 1; i < processors && startedCount < kMaxThreads - 1; ++i)
        started[startedCount++] = new QebAudioProcessThread(shared, i);
    const StartFunction startFunction = gStartFunction.load();
    for (int32 i = 0; i < startedCount; ++i)
    {
        if (startFunction)
            startFunction(*started[i]);
        else
            started[i]->start();
    }

    // Only the workers that came up are counted in the start barrier: one
    // counted that never arrives would hold every block for ever.
    for (int32 i = 0; i < startedCount; ++i)
    {
        QebAudioProcessThread* worker = started[i];
        const int64 begun = Platform::monotonicNanoseconds();
        while (hasThread(*worker) && !worker->isRunning() &&
               Platform::monotonicNanoseconds() - begun < int64{kStartTimeoutMs} * 1000000)
            Veltraxon::FThread::sleep(20);
        if (worker->isRunning())
        {
            worker->admit(true);
            workers[workerCount++] = worker;
            ++threadCount;
            continue;
        }
        if (!hasThread(*worker))
        {
            std::fprintf(stderr, "engine: worker %d could not be started\n",
                         static_cast<int>(worker->getIndex()));
            delete worker;
            continue;
        }
        // It may still come up: it then finds itself left out and ends. Until
        // then its object must live.
        gStrayWorkers.fetch_add(1);
        std::fprintf(stderr, "engine: worker %d did not come up within %d ms and is left out\n",
                     static_cast<int>(worker->getIndex()), static_cast<int>(kStartTimeoutMs));
    }
    shared->open(workerCount);
    shared->admission->signal(startedCount);
    if (workerCount > 0) return true;
    shared.reset();
    return false;
}

void QebMpWorkers::switchOff()
{
    if (!shared)
    {
        workerCount = 0;
        threadCount = 0;
        return;
    }
    for (int32 i = 0; i < workerCount; ++i)
        workers[i]->requestEnd();
    shared->remainingWorkers.store(workerCount);
    shared->start.store(true);
    // The workers wake, see that they must leave, and end their run.
    shared->startBarrier->wait();

    for (int32 i = 0; i < workerCount; ++i)
    {
        QebAudioProcessThread* worker = workers[i];
        workers[i] = nullptr;
        const int64 begun = Platform::monotonicNanoseconds();
        while (!worker->hasEnded() &&
               Platform::monotonicNanoseconds() - begun < int64{kJoinTimeoutMs} * 1000000)
            Veltraxon::FThread::sleep(1);
        if (worker->hasEnded() && worker->join())
        {
            delete worker;
            continue;
        }
        // Deleting it now would free an object its thread still runs on. It
        // keeps its own reference to the shared state, so it harms nothing.
        gStrayWorkers.fetch_add(1);
        std::fprintf(stderr, "engine: worker %d did not end within %d ms and is left running\n",
                     static_cast<int>(worker->getIndex()), static_cast<int>(kJoinTimeoutMs));
    }
    workerCount = 0;
    threadCount = 0;
    shared.reset();
}

QebAudioProcessThread* QebMpWorkers::getWorker(int32 index) const
{
    return index >= 0 && index < workerCount ? workers[index] : nullptr;
}

int32 QebMpWorkers::getStrayWorkerCount()
{
    return gStrayWorkers.load();
}

void QebMpWorkers::updatePriority(bool high)
{
    for (int32 i = 0; i < workerCount; ++i)
        workers[i]->setHighPriority(high);
}

bool QebMpWorkers::settled(const void* context) QUIVRA_NONBLOCKING
{
    const auto* self = static_cast<const QebMpWorkers*>(context);
    if (self->shared->start.load()) return false;
    for (int32 i = 0; i < self->workerCount; ++i)
        if (!self->workers[i]->isDone()) return false;
    return true;
}

void QebMpWorkers::processBlock(QebProcessUnit* const* order, int32 count) QUIVRA_NONBLOCKING
{
    if (workerCount < 1) return;
    QebMpShared& state = *shared;
    state.order.store(order);
    state.orderCount.store(count);
    state.sharedIndex.store(0);
    state.remainingWorkers.store(workerCount);
    state.start.store(true);
    QebMpBlockWait::meet(*state.startBarrier);
    drawUnits(state, 0);
    QebMpBlockWait::awaitEnd(*state.end, &QebMpWorkers::settled, this, kSettleMs);
    if (state.failed.load()) throwFailure(state);
}

void QebMpWorkers::setStartFunction(StartFunction function)
{
    gStartFunction.store(function);
}
