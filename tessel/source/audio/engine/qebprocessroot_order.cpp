// The parts of the root that walk its units: the processing order built at
// resume, the delay-compensation pass, and the worker threads that share the
// blocks.
#include "audio/buffers/abufferpool.h"
#include "audio/buses/qebopbus.h"
#include "audio/engine/qebaudioprocessthread.h"
#include "audio/engine/qebmpbarrierprocess.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocessunit.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "platform/threads/monotonic.h"
#include "platform/threads/spinwait.h"

#include <algorithm>
#include <unordered_map>

namespace
{

QebProcessUnit* enodeUnitOf(QebProcessNode* node)
{
    return node && node->isA("QebProcessUnit") ? static_cast<QebProcessUnit*>(node) : nullptr;
}

// Runs `units` one after the other on the driver's thread.
void runOnDriver(QebProcessUnit* const* units, int32 count) QUIVRA_NONBLOCKING
{
    for (int32 i = 0; i < count; ++i)
    {
        units[i]->setThreadIndex(0);
        units[i]->process();
    }
}

} // namespace

void QebProcessRoot::processUnits() QUIVRA_NONBLOCKING
{
    QebProcessUnit* const* units = order.data();
    const int32 count = orderCount;
    if (multiprocessing.load() && workers)
    {
        bool alone = !pace.sharing();
        auto rung = static_cast<size_t>(pace.getRung());
        const size_t asked = rung;
        const int64 from = Platform::monotonicNanoseconds();
        bool probe = false;
        // No more threads than the block's work pays for: each must get more
        // work than handing it the block costs. The work is the time the
        // threads spent on units in the blocks before. Workers poll for the
        // next block only so long: blocks one period apart find them asleep,
        // and each costs a wake; blocks back to back cost a polled start,
        // also after blocks kept alone once one heavy enough woke them
        // (`QebMpWorkers::startsPolled`).
        if (!alone && rung > 0 && pacing.load(std::memory_order_relaxed) == QebMpPace::Mode::kMeasured)
        {
            const bool poll = QebMpWorkers::startsPolled(
                sharedLast, from - (sharedLast ? sharedEndNs : aloneEndNs), workers->pollNanoseconds(),
                blockWorkNs, workers->getWakeNanoseconds());
            const int32 worth = workers->threadsWorthWaking(pace.getThreadsUsed(), blockWorkNs, poll);
            while (rung > 0 && rung < rungSchedules.size() && rungSchedules[rung] &&
                   rungSchedules[rung]->getThreadCount() > worth)
                --rung;
            // Held alone, the blocks measure no wake: now and then a worker
            // is woken after one, so that a wake measured slow on a busy
            // machine is measured again once the machine is free. After the
            // block, for nothing: a worker woken into it would come when the
            // block is nearly done and make this thread wait for the unit it
            // took. Now and then in time too: offline blocks of a few
            // microseconds would wake a worker a thousand times a second,
            // each wake a system call on this thread and, on a busy machine,
            // a worker that takes some thread's processor, maybe this one's.
            if (rung == 0 && heldAlone < kWakeProbeBlocks) ++heldAlone;
            if (rung == 0 && heldAlone >= kWakeProbeBlocks && aloneEndNs - probedNs >= kWakeProbeNs)
            {
                heldAlone = 0;
                probedNs = aloneEndNs;
                wakeProbes.fetch_add(1, std::memory_order_relaxed);
                probe = true;
            }
            alone = rung == 0;
        }
        if (alone)
        {
            blockSchedule.store(nullptr, std::memory_order_relaxed);
            runOnDriver(aloneOrder.data(), static_cast<int32>(aloneOrder.size()));
        }
        else
        {
            const QebMpSchedule* running = rung < rungSchedules.size() ? rungSchedules[rung] : schedule.get();
            blockSchedule.store(running, std::memory_order_relaxed);
            const int64 workBefore = workers->getWorkNanoseconds();
            workers->processBlock(units, count, running);
            noteWork(workers->getWorkNanoseconds() - workBefore);
        }
        const int64 to = Platform::monotonicNanoseconds();
        if (alone)
        {
            noteWork(to - from);
            aloneEndNs = to;
        }
        else
            sharedEndNs = to;
        sharedLast = !alone;
        if (probe) workers->probeWake();
        // The pace learns only from blocks run its way: a block the work's
        // measure kept back would tell it that its threads gain nothing.
        if (rung != asked) return;
        if (pace.timing())
            pace.record(to - from, to);
        else
            pace.count();
        return;
    }
    runOnDriver(units, count);
}

void QebProcessRoot::noteWork(int64 ns) QUIVRA_NONBLOCKING
{
    // The mean of the last blocks, the last eight counting most.
    if (ns <= 0) return;
    blockWorkNs = blockWorkNs > 0 ? blockWorkNs + (ns - blockWorkNs) / 8 : ns;
}

void QebProcessRoot::compensate()
{
    if (mixerHost) mixerHost->applyDelayConstraint();
    for (QebProcessNode* child : children)
        if (QebProcessUnit* unit = enodeUnitOf(child)) unit->resetDelayCompensation();
    if (mixerHost) mixerHost->refreshChannelCounts();
    compensation = QebCompensationContext();
    int64 largest = 0;
    // A copy of the children: compensating may not add units, but must not
    // trip over it either.
    const std::vector<QebProcessNode*> units = children;
    for (QebProcessNode* child : units)
    {
        QebProcessUnit* unit = enodeUnitOf(child);
        if (!unit || unit->outputUnitCount() > 0) continue;
        compensation.latency = 0;
        unit->applyDelayCompensation(compensation);
        largest = std::max(largest, unit->getTotalDelay());
    }
    compensation.latency = 0;
    compensation.totalDelay = largest;
    if (mixerHost) mixerHost->refreshInputUnits();
    if (mixerHost) mixerHost->refreshChannelCounts();
}

void QebProcessRoot::releaseUnitPools()
{
    for (QebProcessNode* child : children)
        if (QebProcessUnit* unit = enodeUnitOf(child)) unit->releasePoolBuffers();
}

void QebProcessRoot::releaseBarriers()
{
    for (QebMpBarrierProcess* barrier : barriers)
    {
        removeChild(barrier);
        barrier->releaseRef();
    }
    barriers.clear();
}

void QebProcessRoot::buildOrder()
{
    // No worker may still look at the schedules freed here.
    if (workers) workers->release();
    releaseBarriers();
    order.clear();
    orderCount = 0;
    schedule.reset();
    fewerSchedules.clear();
    rungSchedules.clear();
    blockSchedule.store(nullptr);
    aloneOrder.clear();

    std::vector<QebProcessUnit*> sinks;
    for (QebProcessNode* child : children)
        if (QebProcessUnit* unit = enodeUnitOf(child); unit && unit->outputUnitCount() == 0) sinks.push_back(unit);
    QebUnitList list;
    for (QebProcessUnit* unit : sinks)
        unit->insertInOrder(list);

    if (multiprocessing.load() && workers)
    {
        // From the full barrier groups, before finishing moves them; for no
        // more threads than the processors the engine may use now.
        schedule = std::make_unique<QebMpSchedule>();
        schedule->build(list, std::min(getThreadCount(), Platform::usableProcessorCount()));
        // A schedule for each rung of the pace's ladder below all threads,
        // from the same phases: the workers it leaves out sleep.
        int32 counts[QebMpPace::kMostRungs];
        const int32 rungs = QebMpPace::ladder(schedule->getThreadCount(), counts);
        rungSchedules.assign(static_cast<size_t>(rungs), nullptr);
        rungSchedules.back() = schedule.get();
        for (int32 r = 1; r + 1 < rungs; ++r)
        {
            fewerSchedules.push_back(std::make_unique<QebMpSchedule>());
            fewerSchedules.back()->build(list, counts[r]);
            rungSchedules[static_cast<size_t>(r)] = fewerSchedules.back().get();
        }
        // The same units in the same order without the barriers: what the
        // driver's thread runs when it takes a block alone.
        for (QebProcessUnit* unit : list)
            if (!unit->isA("QebMpBarrierProcess")) aloneOrder.push_back(unit);
        std::vector<QebMpBarrierProcess*> dropped;
        QebMpBarrierProcess::finishOrder(list, createTerminator(), getThreadCount(), dropped);
        for (QebMpBarrierProcess* barrier : dropped)
        {
            auto found = std::find(barriers.begin(), barriers.end(), barrier);
            if (found == barriers.end()) continue;
            barriers.erase(found);
            removeChild(barrier);
            barrier->releaseRef();
        }
    }
    order.assign(list.begin(), list.end());
    orderCount = static_cast<int32>(order.size());
    const double rate = getSampleRate();
    const auto periodNs = rate > 0.0 ? static_cast<int64>(blockSize * 1e9 / rate) : 0;
    const int32 sharing = schedule ? schedule->getThreadCount() : 0;
    pace.reset(periodNs, sharing, pacing.load(),
               schedule && schedule->mayPoll() ? QebMpWorkers::kMostPollNs : 0);
    blockWorkNs = 0;
    lendHandOverBuffers();
}

// A block of hundreds of channels writes each channel's buffers and reads
// them again only in the bus's unit at the end, by which time they have
// left the caches, and the next block writes them again from memory.
// Offline on one thread the order is the same every block: a bus whose
// sources run in the order of its list, all before its own unit, can take
// each source's block as soon as it is recorded and sum it in the order the
// mix-down does. A unit all of whose outputs go to such buses, and whose
// buffers nothing else reads, is done with its buffers when its block ends:
// all those units borrow the same buffers, which stay in the caches.
void QebProcessRoot::lendHandOverBuffers()
{
    std::vector<QebProcessUnit*> units;
    for (QebProcessNode* child : children)
        if (QebProcessUnit* unit = enodeUnitOf(child)) units.push_back(unit);
    const bool oneThread = disabled.load() && !(multiprocessing.load() && workers) && handOverAllowed.load();
    uint32 generation = 0;
    std::vector<QebProcessUnit*> borrowers;
    if (oneThread)
    {
        generation = ++lastHandOverGeneration;
        if (generation == 0) generation = ++lastHandOverGeneration;
        std::unordered_map<const QebProcessUnit*, size_t> place;
        for (size_t i = 0; i < order.size(); ++i)
            place.emplace(order[i], i);
        const auto placeOf = [&place](const QebProcessUnit* unit)
        {
            const auto found = place.find(unit);
            return found == place.end() ? std::size_t(-1) : found->second;
        };
        // Whether the bus may take early: its sources' units in the order of
        // its list, one each, all before its own unit.
        std::unordered_map<QebOpBus*, bool> early;
        const auto takesEarly = [&](QebOpBus* bus)
        {
            if (const auto known = early.find(bus); known != early.end()) return known->second;
            bool may = bus->mayTakeSourcesEarly();
            const size_t own = may ? placeOf(bus->findUnit()) : std::size_t(-1);
            may = may && own != std::size_t(-1);
            size_t last = 0;
            for (int32 i = 0; may && i < bus->ownSourceCount(); ++i)
            {
                QebOperator* source = bus->ownSourceAt(i);
                const size_t at = source ? placeOf(source->findUnit()) : std::size_t(-1);
                may = at != std::size_t(-1) && at < own && (i == 0 || at > last);
                last = at;
            }
            early.emplace(bus, may);
            return may;
        };
        std::vector<QebOpOutputPatcher*> outputs;
        std::vector<QebOpOutputPatcher*> handing;
        for (QebProcessUnit* unit : units)
        {
            outputs.clear();
            if (placeOf(unit) == std::size_t(-1) || !unit->handsBlocksOver(outputs) || outputs.empty())
                continue;
            bool all = true;
            for (QebOpOutputPatcher* output : outputs)
                all = all && output->getOutputBus() && takesEarly(output->getOutputBus());
            if (!all) continue;
            borrowers.push_back(unit);
            handing.insert(handing.end(), outputs.begin(), outputs.end());
        }
        // A bus's sums lie in its own unit's buffers, which must stay its own.
        for (const auto& [bus, may] : early)
            if (may)
                if (QebProcessUnit* unit = bus->findUnit())
                    borrowers.erase(std::remove(borrowers.begin(), borrowers.end(), unit), borrowers.end());
        for (const auto& [bus, may] : early)
            if (may) bus->takeSourcesEarly(generation);
        for (QebOpOutputPatcher* output : handing)
            if (QebProcessUnit* unit = output->findUnit();
                std::find(borrowers.begin(), borrowers.end(), unit) != borrowers.end())
                output->handOverEarly(generation);
    }
    if (!borrowers.empty() && !handOverBuffers) handOverBuffers = std::make_unique<ABufferPool>(this);
    for (QebProcessUnit* unit : units)
    {
        const bool borrows = std::find(borrowers.begin(), borrowers.end(), unit) != borrowers.end();
        unit->lendBuffersFrom(borrows ? handOverBuffers.get() : nullptr);
    }
    // The marks of earlier orders lapse with their generation.
    handOverGeneration.store(generation, std::memory_order_relaxed);
    if (borrowers.empty() && handOverBuffers) handOverBuffers->releaseAll();
}

void QebProcessRoot::setHandOver(bool on)
{
    if (on == handOverAllowed.load()) return;
    suspend();
    handOverAllowed.store(on);
    resumeLater();
}

int32 QebProcessRoot::getThreadCount() const
{
    return workers && workers->isOn() ? workers->getThreadCount() : 1;
}

void QebProcessRoot::setMultiprocessing(bool on)
{
    if (on == multiprocessing.load()) return;
    suspend();
    if (on)
    {
        if (!workers) workers = std::make_unique<QebMpWorkers>();
        if (!workers->switchOn()) workers.reset();
    }
    else if (workers)
    {
        workers->switchOff();
        workers.reset();
    }
    const bool running = workers && workers->isOn();
    driver()->setProcessorMask(running ? 0 : ~uint64{0});
    multiprocessing.store(running);
    updateWorkerPriority();
    resumeLater();
}

void QebProcessRoot::updateWorkerPriority()
{
    followingRender.store(false);
    if (workers) workers->updatePriority(driver()->getProcessLevel() >= 1);
}

void QebProcessRoot::followRenderThread()
{
    // Offline the blocks come from a thread of whatever policy the renderer
    // has, usually normal scheduling. Workers above it take its processor
    // whenever one wakes there, and then it cannot end the block it began.
    // Below a real-time one, one it preempts holds up the unit it was
    // running. So they run as it does.
    // Cheap: the C library answers from what it set last.
    const Platform::SchedulingPolicy policy = Platform::currentSchedulingPolicy();
    if (followingRender.load(std::memory_order_relaxed) && policy == renderPolicy) return;
    renderPolicy = policy;
    followingRender.store(true, std::memory_order_relaxed);
    workers->followPolicy(policy);
}

QebMpWorkers* QebProcessRoot::getWorkers() const
{
    return workers.get();
}

const QebMpSchedule* QebProcessRoot::getSchedule() const
{
    return schedule.get();
}

QebMpBarrierProcess* QebProcessRoot::createBarrier()
{
    auto* barrier = new QebMpBarrierProcess(getThreadCount());
    addChild(barrier);
    barriers.push_back(barrier);
    return barrier;
}

QebMpBarrierProcess* QebProcessRoot::createTerminator()
{
    auto* terminator = new QebMpTerminatorBarrierProcess(getThreadCount());
    addChild(terminator);
    barriers.push_back(terminator);
    return terminator;
}
