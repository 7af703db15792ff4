#include "audio/engine/qebaudioprocessthread.h"

#include "platform/threads/denormals.h"
#include "audio/engine/qebmpblockwait.h"
#include "base/components/fsharedlibrary.h"
#include "base/threads/fbarrier.h"
#include "base/threads/fsemaphore.h"
#include "platform/threads/monotonic.h"
#include "platform/threads/timeconstraint.h"

#include <algorithm>
#include <cstdio>

namespace
{

std::atomic<int32> gStrayWorkers{0};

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
        unit->process();
    }
}

} // namespace

QebMpShared::QebMpShared(int32 workers)
    : startBarrier(std::make_unique<FBarrier>(workers + 1)), end(std::make_unique<FSemaphore>(0))
{
}

QebMpShared::~QebMpShared() = default;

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

    shared = std::make_shared<QebMpShared>(std::min(processors - 1, kMaxThreads - 1));
    for (int32 i = 1; i < processors && threadCount < kMaxThreads; ++i)
    {
        workers[workerCount++] = new QebAudioProcessThread(shared, i);
        ++threadCount;
    }
    for (int32 i = 0; i < workerCount; ++i)
        workers[i]->start();
    for (int32 i = 0; i < workerCount; ++i)
    {
        const int64 begun = Platform::monotonicNanoseconds();
        while (!workers[i]->isRunning() &&
               Platform::monotonicNanoseconds() - begun < int64{kStartTimeoutMs} * 1000000)
            Veltraxon::FThread::sleep(20);
        if (!workers[i]->isRunning())
            std::fprintf(stderr, "engine: worker %d did not come up within %d ms\n", static_cast<int>(i + 1),
                         static_cast<int>(kStartTimeoutMs));
    }
    return true;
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
        while (!worker->hasEnded() && Platform::monotonicNanoseconds() - begun < int64{kJoinTimeoutMs} * 1000000)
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
}
