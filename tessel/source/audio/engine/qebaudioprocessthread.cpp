#include "audio/engine/qebaudioprocessthread.h"

#include "audio/engine/qebmpblockwait.h"
#include "audio/engine/qebmpframesplit.h"
#include "base/components/fsharedlibrary.h"
#include "base/object/fseam.h"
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
std::atomic<QebMpWorkers::ArrivalHook> gArrivalHook{nullptr};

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

bool isBarrierUnit(const QebProcessUnit* unit)
{
    return unit->isA("QebMpBarrierProcess");
}

// Whether the worker's system thread exists (or may still come to exist).
bool hasThread(const QebAudioProcessThread& worker)
{
    return worker.isStarted() && worker.getHandle() != 0;
}

} // namespace

// Apart, so that a thread taking its own units does not disturb the others.
// `taken` holds the number of the block in its high half, and in its low
// half the first and one past the last unit not yet taken in that block: a
// slice not yet touched in a block is whole, so nobody has to set it back
// between the blocks. The owner takes from the front, a thread that helps a
// late owner from the back, so that the units taken over are the same ones
// from block to block while the owner stays as late.
struct QebMpSchedule::Slice
{
    static constexpr int32 kMaxUnits = 0xffff;

    alignas(64) std::atomic<uint64> taken{0};
    // Read-only while blocks run, so apart from `taken`: the threads that
    // look at a slice do not take its line from the owner.
    alignas(64) int32 count = 0;
    QebProcessUnit* const* units = nullptr;

    // The position of a unit not yet taken in `block`, from the front or the
    // back; -1 when all are.
    int32 take(uint32 block, bool fromBack) QUIVRA_NONBLOCKING
    {
        uint64 seen = taken.load(std::memory_order_relaxed);
        for (;;)
        {
            // A thread that comes after its block ended finds the slice
            // taken in a later block: nothing is left for it.
            const auto tag = static_cast<uint32>(seen >> 32);
            if (static_cast<int32>(tag - block) > 0) return -1;
            const bool current = tag == block;
            const auto front = current ? static_cast<int32>((seen >> 16) & 0xffffu) : 0;
            const auto back = current ? static_cast<int32>(seen & 0xffffu) : count;
            if (front >= back) return -1;
            const int32 position = fromBack ? back - 1 : front;
            const uint64 next = (static_cast<uint64>(block) << 32) |
                                (static_cast<uint64>(fromBack ? front : front + 1) << 16) |
                                static_cast<uint64>(fromBack ? back - 1 : back);
            if (taken.compare_exchange_weak(seen, next, std::memory_order_relaxed)) return position;
        }
    }
};

// A phase ends when its last unit is done, whichever thread did it.
struct QebMpSchedule::Phase
{
    // The block's number in the high half, its units done in the low half.
    alignas(64) std::atomic<uint64> done{0};
    int32 count = 0;
    // The number of the last block in which the phase ended.
    Platform::WakeWord ended;
};

QebMpSchedule::QebMpSchedule() = default;

QebMpSchedule::~QebMpSchedule() = default;

void QebMpSchedule::clear()
{
    threads = 0;
    phases = 0;
    units.clear();
    slices.reset();
    phaseStates.reset();
    polls = false;
    lastPhase.clear();
    splitUnits.clear();
    splitSlots.reset();
}

void QebMpSchedule::build(const QebUnitList& order, int32 threadCount)
{
    clear();
    if (threadCount < 1) return;
    // The phases, each a run of units between barrier groups.
    std::vector<std::vector<QebProcessUnit*>> parted;
    bool open = false;
    for (QebProcessUnit* unit : order)
    {
        if (isBarrierUnit(unit))
        {
            open = false;
            continue;
        }
        if (!open) parted.emplace_back();
        open = true;
        parted.back().push_back(unit);
    }
    threads = threadCount;
    phases = static_cast<int32>(parted.size());
    slices = std::make_unique<Slice[]>(static_cast<size_t>(phases) * static_cast<size_t>(threads));
    phaseStates = std::make_unique<Phase[]>(static_cast<size_t>(phases));
    lastPhase.assign(static_cast<size_t>(threads), -1);
    // Each thread's units of a phase lie side by side: unit i of a phase
    // goes to thread i modulo the threads.
    units.reserve(order.size());
    std::vector<size_t> starts;
    for (int32 p = 0; p < phases; ++p)
    {
        const std::vector<QebProcessUnit*>& phase = parted[static_cast<size_t>(p)];
        for (int32 t = 0; t < threads; ++t)
        {
            starts.push_back(units.size());
            for (size_t i = static_cast<size_t>(t); i < phase.size(); i += static_cast<size_t>(threads))
                units.push_back(phase[i]);
            Slice& own = slices[static_cast<size_t>(p * threads + t)];
            const size_t count = units.size() - starts.back();
            if (count > static_cast<size_t>(Slice::kMaxUnits))
            {
                // Far more than any graph holds (the counts are 16 bits
                // wide): no schedule, and the threads draw from the order.
                clear();
                return;
            }
            own.count = static_cast<int32>(count);
            phaseStates[static_cast<size_t>(p)].count += own.count;
            if (own.count > 0) lastPhase[static_cast<size_t>(t)] = p;
        }
    }
    for (size_t s = 0; s < starts.size(); ++s)
        slices[s].units = units.data() + starts[s];
    // A phase with one splitting unit: its threads help that unit once they
    // are done with their own.
    splitUnits.assign(static_cast<size_t>(phases), nullptr);
    splitSlots = std::make_unique<QebMpSplitSlot[]>(static_cast<size_t>(phases));
    for (int32 p = 0; p < phases && threads >= 2; ++p)
    {
        int32 splitting = 0;
        for (QebProcessUnit* unit : parted[static_cast<size_t>(p)])
            if (const void* splitter = unit->frameSplitter())
            {
                ++splitting;
                splitUnits[static_cast<size_t>(p)] = unit;
                splitSlots[static_cast<size_t>(p)].setOwner(splitter);
            }
        if (splitting != 1)
        {
            splitUnits[static_cast<size_t>(p)] = nullptr;
            splitSlots[static_cast<size_t>(p)].setOwner(nullptr);
        }
    }
    polls = QebMpBlockWait::spinNanoseconds(threads) > 0;
}

int32 QebMpSchedule::getUnitCount(int32 phase, int32 thread) const
{
    if (phase < 0 || phase >= phases || thread < 0 || thread >= threads) return 0;
    return slice(phase, thread).count;
}

QebProcessUnit* QebMpSchedule::getSplitUnit(int32 phase) const
{
    return phase >= 0 && phase < phases ? splitUnits[static_cast<size_t>(phase)] : nullptr;
}

QebMpSplitSlot* QebMpSchedule::findSplit(const void* owner) const QUIVRA_NONBLOCKING
{
    for (int32 p = 0; p < phases; ++p)
    {
        QebMpSplitSlot& slot = splitSlots[static_cast<size_t>(p)];
        if (slot.getOwner() == owner && slot.offeredParts() > 0) return &slot;
    }
    return nullptr;
}

QebProcessUnit* QebMpSchedule::getUnit(int32 phase, int32 thread, int32 index) const
{
    if (index < 0 || index >= getUnitCount(phase, thread)) return nullptr;
    return slice(phase, thread).units[index];
}

QebMpSchedule::Slice& QebMpSchedule::slice(int32 phase, int32 thread) const QUIVRA_NONBLOCKING
{
    return slices[static_cast<size_t>(phase * threads + thread)];
}

int32 QebMpSchedule::runSlice(QebMpShared& shared, Slice& from, int32 phase, int32 thread, uint32 block,
                              bool fromBack) const QUIVRA_NONBLOCKING
{
    QebProcessUnit* const split = splitUnits[static_cast<size_t>(phase)];
    int32 ran = 0;
    for (;; ++ran)
    {
        const int32 position = from.take(block, fromBack);
        if (position < 0)
        {
            // Counted once the slice has nothing left to take, right after
            // the last of them: a count a unit would have every thread of
            // the phase write one line in turn, each write waiting for it.
            if (ran > 0) unitsDone(phase, block, ran);
            return ran;
        }
        QebProcessUnit* unit = from.units[position];
        unit->setThreadIndex(thread);
        if (unit != split)
        {
            processUnit(shared, unit);
            continue;
        }
        QebMpSplitSlot& slot = splitSlots[static_cast<size_t>(phase)];
        slot.beginUnit(threads);
        processUnit(shared, unit);
        slot.endUnit(block);
    }
}

void QebMpSchedule::unitsDone(int32 phase, uint32 at, int32 ran) const QUIVRA_NONBLOCKING
{
    Phase& state = phaseStates[static_cast<size_t>(phase)];
    // Release: whoever sees the phase ended sees what its units wrote.
    uint64 seen = state.done.load(std::memory_order_relaxed);
    for (;;)
    {
        const bool current = static_cast<uint32>(seen >> 32) == at;
        const uint32 count =
            (current ? static_cast<uint32>(seen & 0xffffffffu) : 0u) + static_cast<uint32>(ran);
        if (state.done.compare_exchange_weak(seen, (static_cast<uint64>(at) << 32) | count,
                                             std::memory_order_acq_rel, std::memory_order_relaxed))
        {
            if (count == static_cast<uint32>(state.count)) QebMpBlockWait::signalEnd(state.ended, at);
            return;
        }
    }
}

bool QebMpSchedule::phaseEnded(int32 phase, uint32 at) const QUIVRA_NONBLOCKING
{
    const uint32 ended = phaseStates[static_cast<size_t>(phase)].ended.load();
    return static_cast<int32>(ended - at) >= 0;
}

void QebMpSchedule::beginBlock(uint32 at) const QUIVRA_NONBLOCKING
{
    block.store(at, std::memory_order_release);
}

uint32 QebMpSchedule::currentBlock() const QUIVRA_NONBLOCKING
{
    return block.load(std::memory_order_acquire);
}

void QebMpSchedule::run(QebMpShared& shared, int32 thread, uint32 at, bool toEnd,
                        int64 spinNs) const QUIVRA_NONBLOCKING
{
    if (thread < 0 || thread >= threads) return;
    const int32 last = lastPhase[static_cast<size_t>(thread)];
    const int32 helpPolls = polls ? QebMpSplitSlot::kHelpPolls : 0;
    int64 began = Platform::monotonicNanoseconds();
    int64 work = 0;
    // Waits for the units of `phase` that other threads run; its time is
    // no work.
    const auto awaitPhase = [&](int32 phase) QUIVRA_NONBLOCKING
    {
        if (phaseEnded(phase, at)) return;
        const int64 waitFrom = Platform::monotonicNanoseconds();
        work += waitFrom - began;
        Platform::WakeWord& ended = phaseStates[static_cast<size_t>(phase)].ended;
        for (uint32 seen = ended.load(); !phaseEnded(phase, at); seen = ended.load())
            QebMpBlockWait::awaitChange(ended, seen, spinNs);
        began = Platform::monotonicNanoseconds();
    };
    for (int32 p = 0; p < phases; ++p)
    {
        // A worker without units of its own in this phase or after it ends
        // its block rather than look at the others' slices, which would only
        // move their cache lines; but it helps a unit that splits its
        // frames. The driver's thread goes on to the end and takes over
        // what a late worker has not started.
        if (p > last && !toEnd)
        {
            if (p > 0 && splitUnits[static_cast<size_t>(p)])
            {
                awaitPhase(p - 1);
                splitSlots[static_cast<size_t>(p)].help(at, helpPolls);
            }
            continue;
        }
        if (p > 0) awaitPhase(p - 1);
        runSlice(shared, slice(p, thread), p, thread, at, false);
        // Then the units a late thread has not started yet.
        for (int32 other = 1; other < threads; ++other)
        {
            Slice& late = slice(p, (thread + other) % threads);
            if (late.count > 0) runSlice(shared, late, p, thread, at, true);
        }
        if (splitUnits[static_cast<size_t>(p)]) splitSlots[static_cast<size_t>(p)].help(at, helpPolls);
    }
    if (toEnd && phases > 0) awaitPhase(phases - 1);
    work += Platform::monotonicNanoseconds() - began;
    shared.workNs.fetch_add(work, std::memory_order_relaxed);
}

QebMpShared::QebMpShared() : admission(std::make_unique<FSemaphore>(0)) {}

QebMpShared::~QebMpShared() = default;

static_assert(sizeof(QebMpShared::starts) / sizeof(QebMpShared::starts[0]) == QebMpWorkers::kMaxThreads,
              "a start word per place");

QebAudioProcessThread::QebAudioProcessThread(std::shared_ptr<QebMpShared> state, int32 workerIndex)
    : FThread(kThreadName), shared(std::move(state)), index(workerIndex)
{
}

QebAudioProcessThread::~QebAudioProcessThread() = default;

void QebAudioProcessThread::setHighPriority(bool state)
{
    highPriority.store(state);
    followed.store(kOwnLevel);
    priorityRequests.fetch_add(1);
}

void QebAudioProcessThread::followPolicy(const Platform::SchedulingPolicy& policy)
{
    followed.store(static_cast<int64>(static_cast<uint64>(static_cast<uint32>(policy.policy)) << 32 |
                                      static_cast<uint32>(policy.priority)));
    priorityRequests.fetch_add(1);
}

void QebAudioProcessThread::applyPriority()
{
    const int32 level = highPriority.load() ? 5 : 4;
    if (const int64 packed = followed.load(); packed != kOwnLevel)
    {
        const Platform::SchedulingPolicy policy{static_cast<int32>(static_cast<uint64>(packed) >> 32),
                                                static_cast<int32>(static_cast<uint32>(packed))};
        if (Platform::applySchedulingPolicy(policy))
        {
            followApplied.store(true);
            return;
        }
    }
    followApplied.store(false);
    setPriority(level);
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
        Platform::releaseTimeConstraint();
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
    // Every worker ends at normal priority: one the schedule left out never
    // applied a priority change, and above the others it would starve them
    // in the clean-up at a thread's end.
    Platform::releaseTimeConstraint();
    ended.store(true);
    return 0;
}

bool QebAudioProcessThread::processBlock() QUIVRA_NONBLOCKING
{
    QebMpShared& state = *shared;
    const int32 place = slot.load(std::memory_order_relaxed);
    bool slept = false;
    startSeen =
        QebMpBlockWait::awaitStart(state.starts[place], startSeen,
                                   state.spinNs.load(std::memory_order_relaxed), state.bell, place, &slept);
    if (const QebMpWorkers::ArrivalHook hook = gArrivalHook.load(std::memory_order_relaxed)) hook(place);
    const int64 arrived = Platform::monotonicNanoseconds();
    // Relaxed: the start word published it. A later number says that the
    // block ended before this worker came and the driver's thread has begun
    // another: the worker joins that one once its own word holds it (the
    // words need not hold it yet), and otherwise takes no part in it.
    uint64 handed = state.handedOut.load(std::memory_order_relaxed);
    const bool onTime = static_cast<uint32>(handed >> 32) == startSeen;
    if (!onTime)
        if (const uint32 later = state.starts[place].load(); later != startSeen)
        {
            startSeen = later;
            handed = state.handedOut.load(std::memory_order_relaxed);
        }
    const bool current = static_cast<uint32>(handed >> 32) == startSeen;
    // The driver's thread woke only the first worker: each wakes two more.
    // Its word holds the block only once the words after it do (they are
    // written from the last), so those it wakes find the block there.
    const auto places = current ? static_cast<int32>(handed & QebMpShared::kPlaces) : 0;
    for (int32 next = 2 * place; next <= 2 * place + 1 && next <= places; ++next)
        QebMpBlockWait::wake(state.starts[next]);
    // Plain stores: a locked instruction here would wait for the line of
    // `done`, which the driver's thread read at the end of the last block.
    done.store(false, std::memory_order_release);
    if (place == 1 && current) state.start.store(false, std::memory_order_relaxed);
    if (!running.load()) return false;
    // What the starts took. One that came after its block ended, and one
    // handed its last block before it ends, say nothing.
    const int64 handedAt = state.blockStart.load(std::memory_order_relaxed);
    if (const int64 took = arrived - handedAt; onTime && handedAt > 0 && took > 0)
    {
        QebMpWorkers::averageCost(slept ? state.wakeNs : state.arrivalNs, took);
    }

    // Announced before the schedule is read: `QebMpWorkers::release` clears
    // the schedule and then waits for the workers that may have read it.
    inside.store(true, std::memory_order_seq_cst);
    if (const QebMpSchedule* schedule = state.schedule.load(std::memory_order_seq_cst))
    {
        // The schedule's latest block: a worker that comes late joins it or,
        // once it ended, finds nothing left. One late for an earlier block
        // may find a schedule for fewer threads that has no part for it.
        if (place < schedule->getThreadCount())
        {
            countBlock();
            schedule->run(state, place, schedule->currentBlock(), false,
                          state.spinNs.load(std::memory_order_relaxed));
        }
        inside.store(false, std::memory_order_release);
        done.store(true);
        return true;
    }
    inside.store(false, std::memory_order_release);
    // A block drawn from the order counts its workers: only one handed that
    // very block draws and hands it back. One late for a block on a schedule
    // finds the next, drawn, block here and joins it once its own word says so.
    if (!current || (handed & QebMpShared::kDrawn) == 0)
    {
        done.store(true);
        return true;
    }
    countBlock();
    drawUnits(state, index);
    done.store(true);
    if (state.remainingWorkers.fetch_sub(1) == 1) QebMpBlockWait::signalEnd(state.end, startSeen);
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
            worker->setSlot(workerCount);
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
    mayPoll = QebMpBlockWait::spinNanoseconds(threadCount) > 0;
    shared->spinNs.store(0);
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
    release();
    for (int32 i = 0; i < workerCount; ++i)
        workers[i]->requestEnd();
    shared->remainingWorkers.store(workerCount);
    shared->start.store(true);
    // Every worker is handed one more block, also those the last schedule
    // left out: they wake, see that they must leave, and end their run.
    const uint32 last = shared->generation.load() + 1;
    shared->generation.store(last);
    shared->handedOut.store(static_cast<uint64>(last) << 32);
    for (int32 i = 0; i < workerCount; ++i)
        shared->starts[workers[i]->getSlot()].publish(last);
    shared->bell.ring(last, kMaxThreads);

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

void QebMpWorkers::followPolicy(const Platform::SchedulingPolicy& policy)
{
    for (int32 i = 0; i < workerCount; ++i)
        workers[i]->followPolicy(policy);
}

void QebMpWorkers::release()
{
    if (!shared) return;
    shared->schedule.store(nullptr, std::memory_order_seq_cst);
    // A worker inside has found its block ended or ends it soon: it only
    // looks for units left, and none is.
    for (int32 i = 0; i < workerCount; ++i)
        while (workers[i]->isInside())
            Veltraxon::FThread::sleep(0);
}

void QebMpWorkers::averageCost(std::atomic<int64>& mean, int64 ns) QUIVRA_NONBLOCKING
{
    // The mean of the last samples, the last eight counting most. A thread
    // that lost its processor for long once (at the start, or on a busy
    // machine) counts as at most kMostCostNs, so that it holds the mean up
    // for a few samples only. Written by one thread at a time or by several
    // that may lose each other's samples, which only slows the mean.
    const int64 sample = std::min(ns, kMostCostNs);
    const int64 was = mean.load(std::memory_order_relaxed);
    mean.store(was > 0 ? was + (sample - was) / 8 : sample, std::memory_order_relaxed);
}

int64 QebMpWorkers::getWakeNanoseconds() const
{
    return shared ? shared->wakeNs.load(std::memory_order_relaxed) : 0;
}

int64 QebMpWorkers::pollNanoseconds() const QUIVRA_NONBLOCKING
{
    // Polling longer than a wake costs loses more than sleeping would.
    if (!mayPoll || !shared) return 0;
    return std::min(shared->wakeNs.load(std::memory_order_relaxed), kMostPollNs);
}

int32 QebMpWorkers::threadsWorthWaking(int32 threads, int64 workNs, bool poll) const QUIVRA_NONBLOCKING
{
    if (!shared) return 1;
    return threadsWorthWaking(threads, workNs,
                              startCost(poll, shared->arrivalNs.load(std::memory_order_relaxed),
                                        shared->wakeNs.load(std::memory_order_relaxed)),
                              shared->handOutNs.load(std::memory_order_relaxed));
}

int32 QebMpWorkers::threadsWorthWaking(int32 threads, int64 workNs, int64 startNs,
                                       int64 handOutNs) QUIVRA_NONBLOCKING
{
    if (threads <= 1) return 1;
    const int64 wake = startNs + handOutNs;
    // Not measured yet: the first blocks measure it.
    if (wake <= 0) return threads;
    // A thread that comes after the others have done the work only costs.
    const int64 worth = workNs / wake;
    return static_cast<int32>(std::clamp<int64>(worth, 1, threads));
}

void QebMpWorkers::probeWake() QUIVRA_NONBLOCKING
{
    if (workerCount < 1) return;
    QebMpShared& state = *shared;
    const uint32 block = state.generation.load(std::memory_order_relaxed) + 1;
    state.generation.store(block, std::memory_order_relaxed);
    // A block of no units for place 1 alone: no schedule, not drawn, so the
    // worker only measures its start and sleeps again at once.
    state.schedule.store(nullptr, std::memory_order_relaxed);
    state.spinNs.store(0, std::memory_order_relaxed);
    const int64 begun = Platform::monotonicNanoseconds();
    state.blockStart.store(begun, std::memory_order_relaxed);
    state.handedOut.store(static_cast<uint64>(block) << 32 | 1u, std::memory_order_relaxed);
    QebMpBlockWait::handOut(&state.starts[1], 1, block, state.bell, 1);
    averageCost(state.handOutNs, Platform::monotonicNanoseconds() - begun);
}

int64 QebMpWorkers::getWorkNanoseconds() const QUIVRA_NONBLOCKING
{
    return shared ? shared->workNs.load(std::memory_order_relaxed) : 0;
}

bool QebMpWorkers::settled(const void* context) QUIVRA_NONBLOCKING
{
    const auto* self = static_cast<const QebMpWorkers*>(context);
    if (self->shared->start.load()) return false;
    for (int32 i = 0; i < self->workerCount; ++i)
        if (!self->workers[i]->isDone()) return false;
    return true;
}

bool QebMpWorkers::outside(const void* context) QUIVRA_NONBLOCKING
{
    const auto* self = static_cast<const QebMpWorkers*>(context);
    for (int32 i = 0; i < self->workerCount; ++i)
        if (self->workers[i]->isInside()) return false;
    return true;
}

void QebMpWorkers::processBlock(QebProcessUnit* const* order, int32 count,
                                const QebMpSchedule* schedule) QUIVRA_NONBLOCKING
{
    if (workerCount < 1) return;
    QebMpShared& state = *shared;
    // A schedule for more threads than there are would wait for threads
    // that never come.
    int32 threads = threadCount;
    if (schedule && schedule->getThreadCount() >= 1 && schedule->getThreadCount() <= threadCount)
        threads = schedule->getThreadCount();
    else
        schedule = nullptr;
    const uint32 block = state.generation.load(std::memory_order_relaxed) + 1;
    state.generation.store(block, std::memory_order_relaxed);
    const int64 spin = pollNanoseconds();
    if (schedule)
    {
        schedule->beginBlock(block);
        state.schedule.store(schedule, std::memory_order_release);
        if (threads > 1)
        {
            const int64 begun = Platform::monotonicNanoseconds();
            state.spinNs.store(spin, std::memory_order_relaxed);
            state.blockStart.store(begun, std::memory_order_relaxed);
            state.handedOut.store(static_cast<uint64>(block) << 32 | static_cast<uint64>(threads - 1),
                                  std::memory_order_relaxed);
            // The words and the bell, but only the first sleeper is woken here.
            QebMpBlockWait::handOut(&state.starts[1], threads - 1, block, state.bell, 1);
            averageCost(state.handOutNs, Platform::monotonicNanoseconds() - begun);
        }
        // The driver's thread starts at once and ends the block when its
        // last unit is done, whoever ran it.
        schedule->run(state, 0, block, true, spin);
        if (state.failed.load()) throwFailure(state);
        return;
    }
    // Drawn from the order: every thread meets at the barrier units, so no
    // worker may still be inside a scheduled block.
    state.schedule.store(nullptr, std::memory_order_seq_cst);
    QebMpBlockWait::awaitOutside(&QebMpWorkers::outside, this);
    // Relaxed: the hand-out below publishes them to the workers, and a
    // sequentially consistent store here would wait for its line.
    state.order.store(order, std::memory_order_relaxed);
    state.orderCount.store(count, std::memory_order_relaxed);
    state.sharedIndex.store(0, std::memory_order_relaxed);
    const int64 barrierSpin = mayPoll ? QebMpBlockWait::kSpinNs : 0;
    state.spinNs.store(spin, std::memory_order_relaxed);
    state.blockStart.store(Platform::monotonicNanoseconds(), std::memory_order_relaxed);
    state.remainingWorkers.store(threads - 1, std::memory_order_relaxed);
    state.handedOut.store(static_cast<uint64>(block) << 32 | QebMpShared::kDrawn |
                              static_cast<uint64>(threads - 1),
                          std::memory_order_relaxed);
    state.start.store(true, std::memory_order_relaxed);
    QebMpBlockWait::handOut(&state.starts[1], threads - 1, block, state.bell, 1);
    drawUnits(state, 0);
    QebMpBlockWait::awaitEnd(state.end, block, barrierSpin, &QebMpWorkers::settled, this, kSettleMs);
    if (state.failed.load()) throwFailure(state);
}

QUIVRA_OPTIONAL_SEAM(qebMpWorkersSetStartFunctionSeam, "QebMpWorkers::setStartFunction", "tessel_audio");

void QebMpWorkers::setStartFunction(StartFunction function)
{
    qebMpWorkersSetStartFunctionSeam.setInstalled(function != nullptr);
    gStartFunction.store(function);
}

QUIVRA_OPTIONAL_SEAM(qebMpWorkersSetArrivalHookSeam, "QebMpWorkers::setArrivalHook", "tessel_audio");

void QebMpWorkers::setArrivalHook(ArrivalHook hook)
{
    qebMpWorkersSetArrivalHookSeam.setInstalled(hook != nullptr);
    gArrivalHook.store(hook);
}
