#include "audio/engine/qebaudioprocessthread.h"
#include "audio/engine/qebmpbarrierprocess.h"
#include "audio/engine/qebmpblockwait.h"
#include "audio/engine/qebmpframesplit.h"

#include "base/components/fsharedlibrary.h"
#include "platform/threads/denormals.h"
#include "platform/threads/monotonic.h"
#include "platform/threads/spinwait.h"
#include "platform/threads/timeconstraint.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#define WORKER_REALTIME_SANITIZER 1
#endif
#endif

namespace
{

// Sets the processor count the engine sees for one test.
class ScopedProcessorCount
{
public:
    explicit ScopedProcessorCount(int32 count) { FProcessorInfo::setProcessorCountOverride(count); }
    ~ScopedProcessorCount() { FProcessorInfo::setProcessorCountOverride(0); }
};

// Counts the runs of all units, so that a unit knows when it ran.
std::atomic<int64> gRunSequence{0};

// A unit that stamps the block it ran in and checks that its sources ran
// in that block before it.
class WorkerStampUnit : public QebProcessUnit
{
public:
    WorkerStampUnit(const std::atomic<int64>& block, std::vector<WorkerStampUnit*> sources)
        : block(block), sources(std::move(sources))
    {
    }

    bool process() QUIVRA_NONBLOCKING override
    {
        if (failure) failure(*this);
        const int64 now = block.load();
        for (WorkerStampUnit* source : sources)
            if (source->stamp.load() != now) lateSources.fetch_add(1);
        if (stamp.load() == now) doubleRuns.fetch_add(1);
        // The driver's thread (index 0) is the driver's to set up.
        if (getThreadIndex() != 0 && !Platform::denormalsFlushed()) unflushedRuns.fetch_add(1);
        threadsSeen.fetch_or(uint64{1} << getThreadIndex());
        ranAt.store(gRunSequence.fetch_add(1));
        runs.fetch_add(1);
        stamp.store(now);
        return true;
    }

    const void* frameSplitter() const override { return splits ? this : nullptr; }

    const std::atomic<int64>& block;
    std::vector<WorkerStampUnit*> sources;
    bool splits = false;
    // Called first in every run; it may throw.
    void (*failure)(WorkerStampUnit& unit) QUIVRA_NONBLOCKING = nullptr;
    std::atomic<int64> stamp{-1};
    std::atomic<int32> runs{0};
    std::atomic<int32> lateSources{0};
    std::atomic<int32> doubleRuns{0};
    std::atomic<int32> unflushedRuns{0};
    std::atomic<uint64> threadsSeen{0};
    // When it ran last, on a count shared by all units.
    std::atomic<int64> ranAt{0};
};

// Units by letter over an order written as letters (X, Y barriers, T the
// terminator); `sources` names what each unit reads.
class WorkerOrderFixture
{
public:
    WorkerOrderFixture(int32 threads, const std::map<char, std::string>& sources)
        : terminator(new QebMpTerminatorBarrierProcess(threads))
    {
        for (const auto& [letter, reads] : sources)
            units[letter] = new WorkerStampUnit(block, {});
        for (const auto& [letter, reads] : sources)
            for (char source : reads)
                units[letter]->sources.push_back(units.at(source));
    }
    ~WorkerOrderFixture()
    {
        for (auto& [letter, unit] : units)
            unit->releaseRef();
        for (auto& [letter, barrier] : barriers)
            barrier->releaseRef();
        terminator->releaseRef();
    }

    // Builds the order from its letters and finishes it for `threads`.
    void build(const std::string& letters, int32 threads)
    {
        for (char letter : letters)
        {
            if (letter >= 'X')
            {
                if (!barriers.count(letter)) barriers[letter] = new QebMpBarrierProcess(threads);
                order.push_back(barriers[letter]);
            }
            else
                order.push_back(units.at(letter));
        }
        unfinished = order;
        schedule.build(order, threads);
        std::vector<QebMpBarrierProcess*> dropped;
        QebMpBarrierProcess::finishOrder(order, terminator, threads, dropped);
    }

    // One block, drawn from the order or on the schedule.
    void process(QebMpWorkers& workers, bool scheduled)
    {
        workers.processBlock(order.data(), static_cast<int32>(order.size()), scheduled ? &schedule : nullptr);
    }

    std::atomic<int64> block{0};
    QebMpSchedule schedule;
    std::map<char, WorkerStampUnit*> units;
    std::map<char, QebMpBarrierProcess*> barriers;
    QebMpTerminatorBarrierProcess* terminator;
    QebUnitList order;
    // The order as built, before finishing.
    QebUnitList unfinished;
};

} // namespace

namespace
{

// Runs `work` on a thread of its own and waits at most 20 s for it. A hung
// engine fails the test instead of hanging it; what the hung thread uses is
// then leaked on purpose, since freeing it under the thread would be worse.
// The thread runs the blocks as a driver's does, at the workers' real-time
// policy where the system grants it: below them, a worker woken onto its
// processor takes it, and one that then waits inside a unit for the driver
// (as these tests' units do) keeps it from the driver for as long as the
// machine has no other processor free.
template <class Work>
bool endsInTime(Work work)
{
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(work));
    std::future<void> done = task->get_future();
    std::thread thread(
        [task]
        {
            Platform::applyTimeConstraint(2000000, 1000000, 2000000);
            (*task)();
            Platform::releaseTimeConstraint();
        });
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    {
        thread.detach();
        return false;
    }
    thread.join();
    done.get();
    return true;
}

// Whether `worker` ran a block of a schedule once `QebMpWorkers::release`
// returned. A worker woken for the last block that comes only after the
// release raises `inside` before it finds the schedule cleared and lowers it
// again without counting a block: that is waited for, not taken as a fault.
bool ranAfterRelease(const QebAudioProcessThread& worker)
{
    const int64 counted = worker.getBlockCount();
    while (worker.isInside())
        std::this_thread::yield();
    return worker.getBlockCount() != counted;
}

} // namespace

TEST(QebMpWorkers, OneProcessorStartsNoWorker)
{
    ScopedProcessorCount one(1);
    EXPECT_FALSE(QebMpWorkers::hasSeveralProcessors());
    QebMpWorkers workers;
    EXPECT_FALSE(workers.switchOn());
    EXPECT_FALSE(workers.isOn());
    EXPECT_EQ(workers.getWorkerCount(), 0);
    EXPECT_EQ(workers.getThreadCount(), 1);
    EXPECT_EQ(workers.getProcessorMask(), ~uint64{0});
    workers.switchOff();
    EXPECT_EQ(workers.getThreadCount(), 0);
}

TEST(QebMpWorkers, SixtyFourProcessorsGiveThirtyOneWorkers)
{
    ScopedProcessorCount many(64);
    EXPECT_TRUE(QebMpWorkers::hasSeveralProcessors());
    const int32 strays = QebMpWorkers::getStrayWorkerCount();
    QebMpWorkers workers;
    ASSERT_TRUE(workers.switchOn());
    EXPECT_EQ(workers.getWorkerCount(), 31);
    EXPECT_EQ(workers.getThreadCount(), 32);
    EXPECT_EQ(workers.getProcessorMask(), 0u);
    for (int32 i = 0; i < workers.getWorkerCount(); ++i)
    {
        QebAudioProcessThread* worker = workers.getWorker(i);
        ASSERT_NE(worker, nullptr);
        EXPECT_STREQ(worker->getName(), "Qeb Audio Process Thread");
        EXPECT_EQ(worker->getIndex(), i + 1);
        EXPECT_TRUE(worker->isRunning());
        EXPECT_EQ(worker->getProcessorIndex(), i + 1);
    }
    EXPECT_EQ(workers.getWorker(31), nullptr);

    // Switching off wakes them at the start barrier; every one is joined.
    workers.switchOff();
    EXPECT_EQ(workers.getWorkerCount(), 0);
    EXPECT_EQ(workers.getThreadCount(), 0);
    EXPECT_EQ(workers.getProcessorMask(), ~uint64{0});
    EXPECT_EQ(QebMpWorkers::getStrayWorkerCount(), strays);
    // On again, and off by the destructor.
    EXPECT_TRUE(workers.switchOn());
    EXPECT_EQ(workers.getWorkerCount(), 31);
}

TEST(QebMpWorkers, SharedBlocksRunEveryUnitOnceAfterItsSources)
{
    struct Case
    {
        int32 threads;
        std::map<char, std::string> sources;
        std::string built;
    };
    const Case cases[] = {
        {2, {{'A', ""}, {'B', "A"}, {'C', "B"}}, "AXXBYYC"},
        {2, {{'A', ""}, {'D', ""}, {'C', "AD"}}, "DAXXC"},
        {3, {{'A', ""}, {'B', ""}, {'C', ""}, {'D', "ABC"}, {'E', "ABC"}}, "CBAXXXED"},
        {4, {{'A', ""}, {'B', "A"}, {'C', "A"}, {'D', "A"}, {'E', "A"}, {'F', "BCDE"}}, "AXXXXEDCBYYYYF"},
    };
    // Back to back, and paced as a driver calls: blocks a period apart (the
    // workers sleep until shortly before the next is due), some sooner than
    // that, some later.
    const int64 pauses[] = {1300000, 1300000, 1300000, 0, 0, 2600000, 1300000, 200000, 1300000, 5000000};
    for (const Case& c : cases)
        for (bool scheduled : {false, true})
            for (bool paced : {false, true})
        {
            ScopedProcessorCount processors(c.threads);
            WorkerOrderFixture fixture(c.threads, c.sources);
            fixture.build(c.built, c.threads);
            QebMpWorkers workers;
            ASSERT_TRUE(workers.switchOn());
            ASSERT_EQ(workers.getThreadCount(), c.threads);

            const int32 blocks = paced ? 100 : 1000;
            for (int32 b = 0; b < blocks; ++b)
            {
                if (paced) std::this_thread::sleep_for(std::chrono::nanoseconds(pauses[b % std::size(pauses)]));
                fixture.block.store(b);
                fixture.process(workers, scheduled);
                // Drawn from the order, the driver's thread waits for every
                // worker; on a schedule only for the units.
                for (int32 i = 0; i < workers.getWorkerCount() && !scheduled; ++i)
                    ASSERT_TRUE(workers.getWorker(i)->isDone()) << c.built;
            }
            uint64 threadsSeen = 0;
            for (auto& [letter, unit] : fixture.units)
            {
                EXPECT_EQ(unit->runs.load(), blocks) << c.built << " " << letter << " " << scheduled;
                EXPECT_EQ(unit->lateSources.load(), 0) << c.built << " " << letter << " " << scheduled;
                EXPECT_EQ(unit->doubleRuns.load(), 0) << c.built << " " << letter << " " << scheduled;
                EXPECT_EQ(unit->unflushedRuns.load(), 0) << c.built << " " << letter << " " << scheduled;
                threadsSeen |= unit->threadsSeen.load();
            }
            EXPECT_EQ(threadsSeen >> c.threads, 0u) << "thread indexes stay below the thread count";
            // A worker that comes late to a scheduled block finds the next
            // one already handed out and takes part in that one only.
            for (int32 i = 0; i < workers.getWorkerCount(); ++i)
                if (scheduled)
                    EXPECT_LE(workers.getWorker(i)->getBlockCount(), blocks) << c.built;
                else
                    EXPECT_EQ(workers.getWorker(i)->getBlockCount(), blocks) << c.built;
        }
}

TEST(QebMpSchedule, PhasesAreTheRunsBetweenBarrierGroupsAndEachUnitHasOneThread)
{
    struct Case
    {
        int32 threads;
        std::string built;
        // Per phase, per thread, the units it runs ('.' parts the threads).
        std::vector<std::string> phases;
    };
    const Case cases[] = {
        {2, "AXXBYYC", {"A.", "B.", "C."}},
        {2, "DAXXC", {"D.A", "C."}},
        {3, "CBAXXXED", {"C.B.A", "E.D."}},
        // Unit i of a phase goes to thread i modulo the threads; groups
        // side by side part the phases once.
        {2, "ABCDEXXYYF", {"ACE.BD", "F."}},
        {4, "AXXXXEDCBYYYYF", {"A...", "E.D.C.B", "F..."}},
        {2, "", {}},
    };
    for (const Case& c : cases)
    {
        std::map<char, std::string> sources;
        for (char letter : c.built)
            if (letter < 'X') sources[letter] = "";
        WorkerOrderFixture fixture(c.threads, sources);
        fixture.build(c.built, c.threads);
        const QebMpSchedule& schedule = fixture.schedule;
        EXPECT_EQ(schedule.getThreadCount(), c.threads) << c.built;
        ASSERT_EQ(schedule.getPhaseCount(), static_cast<int32>(c.phases.size())) << c.built;
        for (int32 p = 0; p < schedule.getPhaseCount(); ++p)
        {
            std::string written;
            for (int32 t = 0; t < c.threads; ++t)
            {
                if (t > 0) written += '.';
                for (int32 i = 0; i < schedule.getUnitCount(p, t); ++i)
                    for (const auto& [letter, unit] : fixture.units)
                        if (unit == schedule.getUnit(p, t, i)) written += letter;
                EXPECT_EQ(schedule.getUnit(p, t, schedule.getUnitCount(p, t)), nullptr);
            }
            EXPECT_EQ(written, c.phases[static_cast<size_t>(p)]) << c.built << " phase " << p;
        }
        EXPECT_EQ(schedule.getUnitCount(-1, 0), 0);
        EXPECT_EQ(schedule.getUnitCount(0, c.threads), 0);
    }
}

namespace
{
// The first unit of a phase holds its thread until the units given to that
// same thread after it have run: only another thread that takes them over
// lets it go. Gives up after 10 s so that a missing take-over fails instead
// of hanging.
std::atomic<WorkerStampUnit*> gWaitedFor[2] = {};
std::atomic<int32> gHeldTooLong{0};

void holdUntilTheOthersRan(WorkerStampUnit& unit) QUIVRA_NONBLOCKING
{
    if (gHeldTooLong.load() > 0) return;
    const int64 block = unit.block.load();
    const int64 until = Platform::monotonicNanoseconds() + 10000000000LL;
    for (;;)
    {
        bool all = true;
        for (auto& waited : gWaitedFor)
            all = all && waited.load()->stamp.load() == block;
        if (all) return;
        if (Platform::monotonicNanoseconds() > until)
        {
            gHeldTooLong.fetch_add(1);
            return;
        }
    }
}
} // namespace

TEST(QebMpSchedule, AThreadDoneWithItsUnitsTakesOverALateThreadsUnits)
{
    ScopedProcessorCount processors(2);
    WorkerOrderFixture fixture(
        2, {{'A', ""}, {'B', ""}, {'C', ""}, {'D', ""}, {'E', ""}, {'F', ""}, {'G', "ABCDEF"}});
    fixture.build("ABCDEFXXG", 2);
    ASSERT_EQ(fixture.schedule.getUnit(0, 0, 0), fixture.units.at('A'));
    // A waits for C and E, given to the same thread after it.
    fixture.units.at('A')->failure = &holdUntilTheOthersRan;
    gWaitedFor[0].store(fixture.units.at('C'));
    gWaitedFor[1].store(fixture.units.at('E'));
    gHeldTooLong.store(0);
    QebMpWorkers workers;
    ASSERT_TRUE(workers.switchOn());
    constexpr int32 kBlocks = 50;
    int32 frontFirst = 0;
    const bool ended = endsInTime(
        [&]
        {
            for (int32 b = 0; b < kBlocks; ++b)
            {
                fixture.block.store(b);
                fixture.process(workers, true);
                // Taken over from the back: E, the late thread's last unit, first.
                if (fixture.units.at('C')->ranAt.load() < fixture.units.at('E')->ranAt.load()) ++frontFirst;
            }
        });
    ASSERT_TRUE(ended);
    EXPECT_EQ(gHeldTooLong.load(), 0) << "nobody took over the held thread's units";
    EXPECT_EQ(frontFirst, 0);
    for (auto& [letter, unit] : fixture.units)
    {
        EXPECT_EQ(unit->runs.load(), kBlocks) << letter;
        EXPECT_EQ(unit->doubleRuns.load(), 0) << letter;
        EXPECT_EQ(unit->lateSources.load(), 0) << letter;
    }
}

TEST(QebMpSchedule, OnlyTheSchedulesThreadsAreHandedTheBlocks)
{
    // Four threads in all; a schedule for two hands the blocks to the first
    // worker only, one for a single thread to none (the driver's thread runs
    // them alone), and one for more threads than there are is not run: the
    // threads draw from the order instead.
    ScopedProcessorCount processors(4);
    WorkerOrderFixture fixture(4, {{'A', ""}, {'B', ""}, {'C', ""}, {'D', "ABC"}, {'E', "ABC"}});
    fixture.build("CBAXXXXED", 4);
    QebMpWorkers workers;
    ASSERT_TRUE(workers.switchOn());
    ASSERT_EQ(workers.getWorkerCount(), 3);
    struct Case
    {
        int32 threads;
        int64 handedTo[3];
        uint64 threadsSeen;
    };
    const Case cases[] = {
        {2, {1, 0, 0}, 0b11},
        {1, {0, 0, 0}, 0b1},
        {5, {1, 1, 1}, 0b1111},
    };
    int32 blocks = 0;
    for (const Case& c : cases)
    {
        QebMpSchedule schedule;
        schedule.build(fixture.unfinished, c.threads);
        int64 before[3];
        for (int32 i = 0; i < 3; ++i)
            before[i] = workers.getWorker(i)->getBlockCount();
        for (auto& [letter, unit] : fixture.units)
            unit->threadsSeen.store(0);
        constexpr int32 kBlocks = 200;
        for (int32 b = 0; b < kBlocks; ++b, ++blocks)
        {
            fixture.block.store(blocks);
            workers.processBlock(fixture.order.data(), static_cast<int32>(fixture.order.size()), &schedule);
        }
        // The schedule goes: no worker may look at it any more.
        workers.release();
        for (int32 i = 0; i < workers.getWorkerCount(); ++i)
            EXPECT_FALSE(ranAfterRelease(*workers.getWorker(i))) << c.threads;
        // A worker handed the blocks takes part in each it wakes for (a late
        // one skips to the latest); one left out is never woken.
        for (int32 i = 0; i < 3; ++i)
            if (c.handedTo[i] == 0 || c.threads > 4)
                EXPECT_EQ(workers.getWorker(i)->getBlockCount() - before[i], c.handedTo[i] * kBlocks)
                    << c.threads << " threads, worker " << i;
            else
                EXPECT_LE(workers.getWorker(i)->getBlockCount() - before[i], kBlocks)
                    << c.threads << " threads, worker " << i;
        uint64 threadsSeen = 0;
        for (auto& [letter, unit] : fixture.units)
        {
            EXPECT_EQ(unit->runs.load(), blocks) << c.threads << " " << letter;
            EXPECT_EQ(unit->lateSources.load(), 0) << c.threads << " " << letter;
            EXPECT_EQ(unit->doubleRuns.load(), 0) << c.threads << " " << letter;
            threadsSeen |= unit->threadsSeen.load();
        }
        EXPECT_EQ(threadsSeen & ~c.threadsSeen, 0u) << c.threads;
    }
    // Switching off ends every worker, also those never handed a block.
    const int32 strays = QebMpWorkers::getStrayWorkerCount();
    workers.switchOff();
    EXPECT_EQ(QebMpWorkers::getStrayWorkerCount(), strays);
}

namespace
{
// Holds the worker at place 1 as it wakes, as the kernel holds one that lost
// its processor, until the test lets it go (or 20 s passed, so that a block
// that waits for it fails instead of hanging).
std::atomic<bool> gHoldWorker{false};
std::atomic<int32> gWorkerHeld{0};

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
void holdFirstWorker(int32 place) QUIVRA_NONBLOCKING
{
    if (place != 1 || !gHoldWorker.load()) return;
    gWorkerHeld.fetch_add(1);
    const int64 until = Platform::monotonicNanoseconds() + 20000000000LL;
    // Polling, not asleep: the worker's thread is a real-time context.
    while (gHoldWorker.load() && Platform::monotonicNanoseconds() < until)
        Platform::cpuRelax();
}

// Each unit of the block waits until every thread of the schedule has begun
// one (or 2 s passed), so a block counts which threads came to it. The
// block and its count share one word: threads that come at the same moment
// (polling workers do) must not lose each other's counts.
std::atomic<int64> gGathered{-1};
std::atomic<int32> gGatherTimeouts{0};
std::atomic<int32> gGatherThreads{0};
constexpr int64 kGatherCounts = 256;

void gatherAllThreads(WorkerStampUnit& unit) QUIVRA_NONBLOCKING
{
    const int64 block = unit.block.load();
    int64 seen = gGathered.load();
    while (!gGathered.compare_exchange_weak(
        seen, seen >= 0 && seen / kGatherCounts == block ? seen + 1 : block * kGatherCounts + 1))
    {
    }
    const int64 until = Platform::monotonicNanoseconds() + 2000000000LL;
    while (gGathered.load() < block * kGatherCounts + gGatherThreads.load())
        if (Platform::monotonicNanoseconds() > until)
        {
            gGatherTimeouts.fetch_add(1);
            return;
        }
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

struct ScopedArrivalHook
{
    explicit ScopedArrivalHook(QebMpWorkers::ArrivalHook hook) { QebMpWorkers::setArrivalHook(hook); }
    ~ScopedArrivalHook() { QebMpWorkers::setArrivalHook(nullptr); }
};
} // namespace

TEST(QebMpSchedule, AWorkerThatDoesNotComeHoldsUpNoBlock)
{
    // A and B side by side, C and D after both, on a schedule for two
    // threads. While the worker is held at its wake-up, the driver's thread
    // runs every block alone, its part and the worker's; let go, the worker
    // finds its block ended and takes nothing of the later ones it is late for.
    ScopedProcessorCount processors(2);
    WorkerOrderFixture fixture(2, {{'A', ""}, {'B', ""}, {'C', "AB"}, {'D', "AB"}});
    fixture.build("BAXXDC", 2);
    ASSERT_EQ(fixture.schedule.getUnitCount(0, 1), 1);
    ScopedArrivalHook hook(&holdFirstWorker);
    QebMpWorkers workers;
    ASSERT_TRUE(workers.switchOn());
    gHoldWorker.store(true);
    gWorkerHeld.store(0);
    constexpr int32 kBlocks = 50;
    uint64 threadsSeen = 0;
    int32 blocks = 0;
    const bool ended = endsInTime(
        [&]
        {
            // Until the worker came to its hold, however late a busy
            // machine lets its thread start.
            int32 b = 0;
            const int64 until = Platform::monotonicNanoseconds() + 10000000000LL;
            for (; b < kBlocks || (gWorkerHeld.load() == 0 && Platform::monotonicNanoseconds() < until); ++b)
            {
                fixture.block.store(b);
                fixture.process(workers, true);
            }
            for (auto& [letter, unit] : fixture.units)
                threadsSeen |= unit->threadsSeen.exchange(0);
            gHoldWorker.store(false);
            for (const int32 held = b; b < held + kBlocks; ++b)
            {
                fixture.block.store(b);
                fixture.process(workers, true);
            }
            blocks = b;
            workers.release();
        });
    gHoldWorker.store(false);
    ASSERT_TRUE(ended) << "a block waited for the held worker";
    EXPECT_EQ(gWorkerHeld.load(), 1);
    EXPECT_EQ(threadsSeen, 0b1u) << "only the driver's thread ran units while the worker was held";
    for (auto& [letter, unit] : fixture.units)
    {
        EXPECT_EQ(unit->runs.load(), blocks) << letter;
        EXPECT_EQ(unit->doubleRuns.load(), 0) << letter;
        EXPECT_EQ(unit->lateSources.load(), 0) << letter;
    }
}

TEST(QebMpWorkers, AWorkerLateForTheLastBlockEndsAtTheSwitchOffAndTheNextWorkersShareEveryBlock)
{
    // Two threads, blocks on a schedule for two. The worker is held as it
    // wakes for the first block, which the driver's thread runs alone with the
    // ones after it; let go only once the switch-off asked it to end, it comes
    // to the switch-off's block after the others' blocks ended: it must end
    // there rather than take a stale block for its own and run on. Switched
    // on again, the new worker takes part in every drawn block once.
    ScopedProcessorCount processors(2);
    WorkerOrderFixture fixture(2, {{'A', ""}, {'B', ""}, {'C', "AB"}, {'D', "AB"}});
    fixture.build("BAXXDC", 2);
    ScopedArrivalHook hook(&holdFirstWorker);
    const int32 strays = QebMpWorkers::getStrayWorkerCount();
    constexpr int32 kBlocks = 10;
    std::thread letGo;
    const bool ended = endsInTime(
        [&]
        {
            QebMpWorkers workers;
            if (!workers.switchOn() || workers.getWorkerCount() != 1) return;
            const QebAudioProcessThread* late = workers.getWorker(0);
            gWorkerHeld.store(0);
            gHoldWorker.store(true);
            for (int32 b = 0; b < kBlocks; ++b)
            {
                fixture.block.store(b);
                fixture.process(workers, true);
                if (b == 0)
                    while (gWorkerHeld.load() == 0)
                        std::this_thread::yield();
            }
            // The switch-off clears the worker's running flag before it hands
            // out its last block; the worker cannot end before it is let go.
            letGo = std::thread(
                [late]
                {
                    while (late->isRunning() && gHoldWorker.load())
                        std::this_thread::yield();
                    gHoldWorker.store(false);
                });
            workers.switchOff();
            letGo.join();

            ASSERT_TRUE(workers.switchOn());
            ASSERT_EQ(workers.getWorkerCount(), 1);
            for (int32 b = kBlocks; b < 3 * kBlocks; ++b)
            {
                fixture.block.store(b);
                fixture.process(workers, false);
            }
            EXPECT_EQ(workers.getWorker(0)->getBlockCount(), 2 * kBlocks)
                << "the new worker in every drawn block";
        });
    gHoldWorker.store(false);
    if (letGo.joinable()) letGo.join();
    ASSERT_TRUE(ended) << "the switch-off or a later block waited for a worker";
    EXPECT_EQ(gWorkerHeld.load(), 1);
    EXPECT_EQ(QebMpWorkers::getStrayWorkerCount(), strays) << "the late worker did not end at the switch-off";
    for (auto& [letter, unit] : fixture.units)
    {
        EXPECT_EQ(unit->runs.load(), 3 * kBlocks) << letter;
        EXPECT_EQ(unit->doubleRuns.load(), 0) << letter;
        EXPECT_EQ(unit->lateSources.load(), 0) << letter;
    }
}

TEST(QebMpWorkers, AWorkerLateForAScheduledBlockJoinsTheDrawnBlockAfterItOnce)
{
    // Four threads. A block on a schedule for two is handed to the first
    // worker only, which is held as it wakes: the driver's thread runs that
    // block alone and goes on to blocks drawn from the order, which need
    // every thread at every barrier. Let go while the driver's thread waits
    // at the first barrier, the worker takes part in the drawn block once,
    // on that block's number, and wakes the two others for it.
    ScopedProcessorCount processors(4);
    WorkerOrderFixture fixture(4, {{'A', ""}, {'B', "A"}, {'C', "A"}, {'D', "A"}, {'E', "A"}, {'F', "BCDE"}});
    fixture.build("AXXXXEDCBYYYYF", 4);
    QebMpSchedule two;
    two.build(fixture.unfinished, 2);
    ASSERT_EQ(two.getThreadCount(), 2);
    ScopedArrivalHook hook(&holdFirstWorker);
    QebMpWorkers workers;
    ASSERT_TRUE(workers.switchOn());
    ASSERT_EQ(workers.getWorkerCount(), 3);
    gWorkerHeld.store(0);
    gHoldWorker.store(true);
    WorkerStampUnit* first = fixture.units.at('A');
    // Lets the worker go once the first drawn block ran its first unit: the
    // driver's thread handed that block out and waits at the barrier after it.
    std::thread letGo(
        [&]
        {
            const int64 until = Platform::monotonicNanoseconds() + 20000000000LL;
            while (first->stamp.load() != 1 && Platform::monotonicNanoseconds() < until)
                std::this_thread::yield();
            gHoldWorker.store(false);
        });
    constexpr int32 kDrawn = 20;
    std::atomic<int32> notDone{0};
    const bool ended = endsInTime(
        [&]
        {
            fixture.block.store(0);
            workers.processBlock(fixture.order.data(), static_cast<int32>(fixture.order.size()), &two);
            while (gWorkerHeld.load() == 0)
                std::this_thread::yield();
            for (int32 b = 1; b <= kDrawn; ++b)
            {
                fixture.block.store(b);
                fixture.process(workers, false);
                for (int32 i = 0; i < workers.getWorkerCount(); ++i)
                    if (!workers.getWorker(i)->isDone()) notDone.fetch_add(1);
            }
        });
    gHoldWorker.store(false);
    letGo.join();
    ASSERT_TRUE(ended) << "a drawn block waited for a worker that never learned of it";
    EXPECT_EQ(gWorkerHeld.load(), 1);
    EXPECT_EQ(notDone.load(), 0) << "a drawn block ended before its workers";
    for (auto& [letter, unit] : fixture.units)
    {
        EXPECT_EQ(unit->runs.load(), kDrawn + 1) << letter;
        EXPECT_EQ(unit->doubleRuns.load(), 0) << letter;
        EXPECT_EQ(unit->lateSources.load(), 0) << letter;
    }
    // The held worker came after its scheduled block ended and took part in
    // each drawn block once; the others were never handed the scheduled one.
    for (int32 i = 0; i < workers.getWorkerCount(); ++i)
        EXPECT_EQ(workers.getWorker(i)->getBlockCount(), kDrawn) << "worker " << i;
}

TEST(QebMpSchedule, EveryWorkerWakesForABlockThoughTheDriverWakesOnlyTheFirst)
{
    // Eight threads, one unit each, the blocks far enough apart that the
    // workers sleep in between: the driver's thread wakes the first worker,
    // and the woken wake the others, so each block gathers all eight.
    constexpr int32 kThreads = 8;
    ScopedProcessorCount processors(kThreads);
    std::map<char, std::string> sources;
    std::string built;
    for (int32 i = 0; i < kThreads; ++i)
    {
        sources[static_cast<char>('A' + i)] = "";
        built += static_cast<char>('A' + i);
    }
    WorkerOrderFixture fixture(kThreads, sources);
    fixture.build(built, kThreads);
    std::vector<WorkerStampUnit*> all;
    for (auto& [letter, unit] : fixture.units)
        all.push_back(unit);
    for (WorkerStampUnit* unit : all)
        unit->failure = &gatherAllThreads;
    gGatherThreads.store(kThreads);
    for (int32 t = 0; t < kThreads; ++t)
        ASSERT_EQ(fixture.schedule.getUnitCount(0, t), 1);
    QebMpWorkers workers;
    ASSERT_TRUE(workers.switchOn());
    ASSERT_EQ(workers.getThreadCount(), kThreads);
    gGathered.store(-1);
    gGatherTimeouts.store(0);
    constexpr int32 kBlocks = 20;
    const bool ended = endsInTime(
        [&]
        {
            for (int32 b = 0; b < kBlocks; ++b)
            {
                // Longer than a worker polls before it sleeps.
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                fixture.block.store(b);
                fixture.process(workers, true);
            }
        });
    ASSERT_TRUE(ended);
    EXPECT_EQ(gGatherTimeouts.load(), 0) << "a worker slept through a block it was handed";
    uint64 threadsSeen = 0;
    for (WorkerStampUnit* unit : all)
    {
        // Gathered: nobody took another thread's unit.
        EXPECT_EQ(unit->runs.load(), kBlocks);
        threadsSeen |= unit->threadsSeen.load();
    }
    EXPECT_EQ(threadsSeen, (uint64{1} << kThreads) - 1);
}

namespace
{
// The split unit's block: 4096 frames in parts, each frame counted as it is
// done. The first part waits (at most 5 ms) until a part ran on another
// thread than the unit's, so that helpers that poll get to take part.
constexpr int32 kSplitFrames = 4096;
std::atomic<int32> gSplitWrites[kSplitFrames];
std::atomic<std::thread::id> gSplitRunner{};
std::atomic<int32> gSplitHelped{0};
std::atomic<int32> gSplitParts{0};
std::atomic<bool> gSplitWaits{true};
std::atomic<const QebMpSchedule*> gSplitSchedule{nullptr};

// Which thread runs a part is asked through std::this_thread::get_id, which
// only reads the thread's handle but carries no effect annotation.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
void splitPart(void*, int32 from, int32 to) QUIVRA_NONBLOCKING
{
    if (std::this_thread::get_id() != gSplitRunner.load()) gSplitHelped.fetch_add(1);
    gSplitParts.fetch_add(1);
    if (from == 0 && gSplitWaits.load())
    {
        const int64 until = Platform::monotonicNanoseconds() + 5000000;
        while (gSplitHelped.load() == 0 && Platform::monotonicNanoseconds() < until)
        {
        }
    }
    for (int32 i = from; i < to; ++i)
        gSplitWrites[i].fetch_add(1, std::memory_order_relaxed);
}

void splitTheBlock(WorkerStampUnit& unit) QUIVRA_NONBLOCKING
{
    gSplitRunner.store(std::this_thread::get_id());
    gSplitHelped.store(0);
    QebMpFrameSplit::run(gSplitSchedule.load(), &unit, kSplitFrames, &splitPart, nullptr);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
} // namespace

TEST(QebMpSchedule, ThreadsDoneWithTheirUnitsHelpAPhasesOneSplittingUnitWithItsFrames)
{
    ScopedProcessorCount processors(4);
    WorkerOrderFixture fixture(4, {{'A', ""}, {'B', ""}, {'C', ""}, {'D', "ABC"}});
    fixture.units.at('D')->splits = true;
    fixture.units.at('D')->failure = &splitTheBlock;
    fixture.build("CBAXXXXD", 4);
    gSplitSchedule.store(&fixture.schedule);
    EXPECT_EQ(fixture.schedule.getSplitUnit(0), nullptr);
    ASSERT_EQ(fixture.schedule.getSplitUnit(1), fixture.units.at('D'));
    {
        // Two splitting units in a phase: neither is split.
        WorkerOrderFixture two(4, {{'A', ""}, {'D', "A"}, {'E', "A"}});
        two.units.at('D')->splits = true;
        two.units.at('E')->splits = true;
        two.build("AXXXXED", 4);
        EXPECT_EQ(two.schedule.getSplitUnit(1), nullptr);
        // Nor on one thread.
        QebMpSchedule alone;
        alone.build(fixture.unfinished, 1);
        EXPECT_EQ(alone.getSplitUnit(1), nullptr);
    }
    QebMpWorkers workers;
    ASSERT_TRUE(workers.switchOn());
    constexpr int32 kBlocks = 100;
    gSplitWaits.store(true);
    int64 wrongFrames = 0;
    int32 wrongParts = 0;
    int32 helpedBlocks = 0;
    const bool ended = endsInTime(
        [&]
        {
            for (int32 b = 0; b < kBlocks; ++b)
            {
                for (std::atomic<int32>& writes : gSplitWrites)
                    writes.store(0);
                gSplitParts.store(0);
                fixture.block.store(b);
                fixture.process(workers, true);
                // Every frame once, in as many parts as threads, before the block ended.
                for (const std::atomic<int32>& writes : gSplitWrites)
                    if (writes.load() != 1) ++wrongFrames;
                if (gSplitParts.load() != 4) ++wrongParts;
                if (gSplitHelped.load() > 0) ++helpedBlocks;
            }
        });
    ASSERT_TRUE(ended);
    // Helpers poll for the parts only while the threads fit the processors;
    // a helper that does not come costs only its parts, which the unit's
    // thread then does itself.
    if (Platform::usableProcessorCount() >= 4)
    {
        EXPECT_GT(helpedBlocks, 0) << "no thread helped the splitting unit";
    }
    EXPECT_EQ(wrongFrames, 0);
    EXPECT_EQ(wrongParts, 0);
    for (auto& [letter, unit] : fixture.units)
    {
        EXPECT_EQ(unit->runs.load(), kBlocks) << letter;
        EXPECT_EQ(unit->lateSources.load(), 0) << letter;
    }

    // Drawn from the order instead of the schedule, or run alone, the unit's
    // frames are one part on its own thread.
    gSplitWaits.store(false);
    for (std::atomic<int32>& writes : gSplitWrites)
        writes.store(0);
    gSplitParts.store(0);
    fixture.process(workers, false);
    EXPECT_EQ(gSplitParts.load(), 1);
    EXPECT_EQ(gSplitHelped.load(), 0);
    gSplitSchedule.store(nullptr);
}

TEST(QebMpWorkers, ABlockIsWorthTheThreadsThatEachGetMoreWorkThanTheirStartCosts)
{
    // The start a block pays: what the workers' polled starts took while
    // they still poll for it, a wake once they sleep (blocks a driver asks
    // for one period apart come long after the poll gave up). A polled start
    // costs no more than a wake, and one not measured yet (the first blocks
    // woke every worker) costs nothing, so that blocks back to back go to
    // the workers that then poll for them and measure it.
    struct Case
    {
        int32 threads;
        int64 workNs;
        int64 gapNs;
        int64 polledNs;
        int64 wakeNs;
        int32 worth;
    };
    constexpr int64 kPollNs = 20000;
    constexpr int64 kPolledNs = 2000;
    constexpr int64 kWakeNs = 20000;
    constexpr int64 kHandOutNs = 5000;
    const Case cases[] = {
        // Polling: 35 us of work pays for 5 threads of 7 us each.
        {8, 35000, 0, kPolledNs, kWakeNs, 5},
        {8, 35000, kPollNs - 1, kPolledNs, kWakeNs, 5},
        // The same block one period later pays for one thread only.
        {8, 35000, kPollNs, kPolledNs, kWakeNs, 1},
        {8, 35000, 1333333, kPolledNs, kWakeNs, 1},
        // Heavy enough for two wakes, and capped at the threads there are.
        {8, 50000, 5333333, kPolledNs, kWakeNs, 2},
        {2, 500000, 5333333, kPolledNs, kWakeNs, 2},
        // A block a clock step puts before the last one's end is no poll.
        {8, 35000, -1, kPolledNs, kWakeNs, 1},
        {1, 500000, 0, kPolledNs, kWakeNs, 1},
        // Only cold wakes measured: polled starts cost nothing yet, and
        // every thread's hand-out is paid for; asleep, the wake counts.
        {8, 150000, 0, 0, 126000, 8},
        {8, 150000, 1333333, 0, 126000, 1},
        // Polls a busy machine held up cost a wake at most.
        {8, 50000, 0, 60000, kWakeNs, 2},
        // No wake measured yet: the polled starts count.
        {8, 35000, 0, kPolledNs, 0, 5},
    };
    for (const Case& c : cases)
    {
        const bool poll = QebMpWorkers::stillPolling(c.gapNs, kPollNs);
        EXPECT_EQ(QebMpWorkers::threadsWorthWaking(c.threads, c.workNs,
                                                   QebMpWorkers::startCost(poll, c.polledNs, c.wakeNs),
                                                   kHandOutNs),
                  c.worth)
            << c.threads << " threads, " << c.workNs << " ns of work, " << c.gapNs << " ns after the last, "
            << c.polledNs << " ns polled, " << c.wakeNs << " ns a wake";
    }
    // Nothing measured yet: every thread, so that the first blocks measure it.
    EXPECT_EQ(QebMpWorkers::threadsWorthWaking(8, 1000, 0, 0), 8);
    // Nobody polls without a poll.
    EXPECT_FALSE(QebMpWorkers::stillPolling(0, 0));
}

TEST(QebMpWorkers, BlocksBackToBackAfterBlocksKeptAloneCostAPolledStartOnceOneIsWorthAWake)
{
    // After a shared block the workers poll for the next; after blocks the
    // driver's thread kept alone they sleep, and a block back to back wakes
    // them for the blocks after it only where its work pays for that wake.
    struct Case
    {
        bool shared;
        int64 gapNs;
        int64 workNs;
        bool polled;
    };
    constexpr int64 kPollNs = 20000;
    constexpr int64 kWakeNs = 100000;
    const Case cases[] = {
        {true, 0, 1000, true},
        {true, kPollNs, 1000000, false},
        {false, 0, 150000, true},
        {false, kPollNs - 1, kWakeNs + 1, true},
        {false, 0, kWakeNs, false},
        {false, 0, 3500, false},
        // One period apart, however heavy: asleep.
        {false, 1333333, 1000000, false},
        {false, -1, 1000000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QebMpWorkers::startsPolled(c.shared, c.gapNs, kPollNs, c.workNs, kWakeNs), c.polled)
            << (c.shared ? "shared, " : "alone, ") << c.gapNs << " ns after it, " << c.workNs << " ns of work";
}

namespace
{
std::atomic<int32> gArrivals[QebMpWorkers::kMaxThreads];

void countArrival(int32 place) QUIVRA_NONBLOCKING
{
    gArrivals[place].fetch_add(1);
}
} // namespace

TEST(QebMpWorkers, AWakeProbeWakesOneWorkerForNoUnitAndTheBlocksAfterItShareAsBefore)
{
    // Four threads, one unit each, and two: a single worker is woken all the
    // same. A probe after a block the driver's thread ran alone wakes the
    // first worker only, and it takes part in no block; the blocks after it
    // still gather all threads.
    for (const int32 threads : {4, 2})
    {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        ScopedProcessorCount processors(threads);
        std::map<char, std::string> sources;
        std::string letters;
        for (int32 i = 0; i < threads; ++i)
        {
            letters += static_cast<char>('A' + i);
            sources[letters.back()] = "";
        }
        WorkerOrderFixture fixture(threads, sources);
        fixture.build(letters, threads);
        for (auto& [letter, unit] : fixture.units)
            unit->failure = &gatherAllThreads;
        gGatherThreads.store(threads);
        QebMpWorkers workers;
        ASSERT_TRUE(workers.switchOn());
        ASSERT_EQ(workers.getThreadCount(), threads);
        ScopedArrivalHook hook(&countArrival);
        gGathered.store(-1);
        gGatherTimeouts.store(0);
        int32 b = 0;
        int64 blocksBefore[QebMpWorkers::kMaxThreads - 1] = {};
        int32 arrivals[QebMpWorkers::kMaxThreads] = {};
        const bool ended = endsInTime(
            [&]
            {
                const auto run = [&](int32 blocks)
                {
                    for (const int32 end = b + blocks; b < end; ++b)
                    {
                        fixture.block.store(b);
                        fixture.process(workers, true);
                    }
                };
                run(10);
                // Every worker back asleep or polling: none is inside a block.
                workers.release();
                for (int32 w = 0; w < threads - 1; ++w)
                    blocksBefore[w] = workers.getWorker(w)->getBlockCount();
                for (std::atomic<int32>& count : gArrivals)
                    count.store(0);
                workers.probeWake();
                const int64 until = Platform::monotonicNanoseconds() + 10000000000LL;
                while (gArrivals[1].load() == 0 && Platform::monotonicNanoseconds() < until)
                    std::this_thread::yield();
                // What a worker woken by mistake would have shown by now.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                for (int32 place = 0; place < threads; ++place)
                    arrivals[place] = gArrivals[place].load();
                for (int32 w = 0; w < threads - 1; ++w)
                    blocksBefore[w] = workers.getWorker(w)->getBlockCount() - blocksBefore[w];
                run(20);
            });
        ASSERT_TRUE(ended);
        EXPECT_EQ(arrivals[1], 1) << "the probe did not wake the first worker";
        int32 others = 0;
        for (int32 place = 2; place < threads; ++place)
            others += arrivals[place];
        EXPECT_EQ(others, 0) << "the probe woke more than one worker";
        for (int32 w = 0; w < threads - 1; ++w)
            EXPECT_EQ(blocksBefore[w], 0) << "worker " << w << " took part in a block for the probe";
        EXPECT_GT(workers.getWakeNanoseconds(), 0);
        EXPECT_EQ(gGatherTimeouts.load(), 0) << "a block after the probe did not gather every thread";
        for (auto& [letter, unit] : fixture.units)
        {
            EXPECT_EQ(unit->runs.load(), b) << letter;
            EXPECT_EQ(unit->doubleRuns.load(), 0) << letter;
        }
    }
}

TEST(QebMpWorkers, PriorityRequestsTakeEffectAtTheNextBlock)
{
    ScopedProcessorCount processors(3);
    WorkerOrderFixture fixture(3, {});
    fixture.build("", 3);
    QebMpWorkers workers;
    ASSERT_TRUE(workers.switchOn());
    const auto block = [&]
    { workers.processBlock(fixture.order.data(), static_cast<int32>(fixture.order.size())); };
    block();
    for (int32 i = 0; i < workers.getWorkerCount(); ++i)
        EXPECT_EQ(workers.getWorker(i)->getAppliedPriority(), 4);

    // A worker applies a request before it meets the others for a block, so
    // the request made now shows once the block after the next one began.
    workers.updatePriority(true);
    block();
    block();
    for (int32 i = 0; i < workers.getWorkerCount(); ++i)
    {
        EXPECT_TRUE(workers.getWorker(i)->isHighPriority());
        EXPECT_EQ(workers.getWorker(i)->getAppliedPriority(), 5);
    }
    workers.updatePriority(false);
    block();
    block();
    for (int32 i = 0; i < workers.getWorkerCount(); ++i)
        EXPECT_EQ(workers.getWorker(i)->getAppliedPriority(), 4);
}

#ifndef WORKER_REALTIME_SANITIZER
namespace
{
// Breaks the block's contract on purpose: throwing allocates.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
std::atomic<int32> gThrowingThread{-1};
std::atomic<bool> gThrown{false};

// From block 5 on, the first of the units that runs on the chosen thread throws, once.
// Whichever thread is free takes the units another has not started, so the
// other thread holds its unit (for at most 5 ms) until the chosen one took
// the second.
void throwOnceOnChosenThread(WorkerStampUnit& unit) QUIVRA_NONBLOCKING
{
    if (unit.block.load() >= 5 && unit.getThreadIndex() != gThrowingThread.load())
    {
        const int64 until = Platform::monotonicNanoseconds() + 5000000;
        while (!gThrown.load() && Platform::monotonicNanoseconds() < until)
        {
        }
    }
    if (unit.block.load() >= 5 && unit.getThreadIndex() == gThrowingThread.load() && !gThrown.exchange(true))
        throw std::runtime_error("unit failed");
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
} // namespace

TEST(QebMpWorkers, AUnitThatThrowsOnAnyThreadFailsOnlyItsBlockAndNoWorkerStaysInside)
{
    // A and B run side by side, C and D after both: the thread that throws
    // in A or B is awaited at the barrier in front of C and D.
    for (bool scheduled : {false, true})
        for (int32 thread : {0, 1})
        {
            ScopedProcessorCount processors(2);
            gThrowingThread.store(thread);
            gThrown.store(false);
            auto* fixture = new WorkerOrderFixture(2, {{'A', ""}, {'B', ""}, {'C', "AB"}, {'D', "AB"}});
            fixture->build("BAXXDC", 2);
            fixture->units.at('A')->failure = &throwOnceOnChosenThread;
            fixture->units.at('B')->failure = &throwOnceOnChosenThread;
            auto* workers = new QebMpWorkers;
            ASSERT_TRUE(workers->switchOn());

            // Which thread draws A or B is up to the scheduler, so the blocks run
            // until the chosen thread has thrown, and a few more after it.
            constexpr int32 kMaxBlocks = 20000;
            constexpr int32 kBlocksAfterTheThrow = 20;
            int32 blocks = 0;
            std::atomic<int32> failed{0};
            std::atomic<int32> leftInside{0};
            const bool ended = endsInTime(
                [&]
                {
                    for (int32 after = 0; blocks < kMaxBlocks && after < kBlocksAfterTheThrow; ++blocks)
                    {
                        const int32 b = blocks;
                        if (gThrown.load()) ++after;
                        fixture->block.store(b);
                        try
                        {
                            fixture->process(*workers, scheduled);
                        }
                        catch (const std::runtime_error&)
                        {
                            failed.fetch_add(1);
                        }
                        // Whether it failed or not, no worker is inside the block any
                        // more: drawn from the order once the block returned, on a
                        // schedule once the workers were released.
                        if (scheduled) workers->release();
                        for (int32 i = 0; i < workers->getWorkerCount(); ++i)
                            if (scheduled ? ranAfterRelease(*workers->getWorker(i))
                                          : !workers->getWorker(i)->isDone())
                                leftInside.fetch_add(1);
                    }
                });
            ASSERT_TRUE(ended) << "the engine hung after a unit threw on thread " << thread;
            EXPECT_TRUE(gThrown.load()) << thread;
            EXPECT_EQ(failed.load(), 1) << thread;
            EXPECT_EQ(leftInside.load(), 0) << thread;
            // Only the unit that threw missed its run.
            EXPECT_EQ(fixture->units.at('A')->runs.load() + fixture->units.at('B')->runs.load(),
                      2 * blocks - 1);
            for (char later : {'C', 'D'})
            {
                EXPECT_EQ(fixture->units.at(later)->runs.load(), blocks) << thread;
                EXPECT_EQ(fixture->units.at(later)->doubleRuns.load(), 0) << thread;
            }
            delete workers;
            delete fixture;
        }
}
#endif

namespace
{
std::atomic<int32> gUnstartedIndex{0};

// Lets the start of one worker (0: of every worker) fail: its thread is never made.
void failOneStart(QebAudioProcessThread& worker)
{
    const int32 failing = gUnstartedIndex.load();
    if (failing == 0 || worker.getIndex() == failing) return;
    worker.start();
}

struct ScopedStartFunction
{
    explicit ScopedStartFunction(QebMpWorkers::StartFunction function)
    {
        QebMpWorkers::setStartFunction(function);
    }
    ~ScopedStartFunction() { QebMpWorkers::setStartFunction(nullptr); }
};
} // namespace

TEST(QebMpWorkers, AWorkerThatCannotStartIsLeftOutAndTheOthersShareTheBlocks)
{
    ScopedProcessorCount processors(4);
    ScopedStartFunction failing(&failOneStart);
    gUnstartedIndex.store(2);
    auto* workers = new QebMpWorkers;
    ASSERT_TRUE(workers->switchOn());
    EXPECT_EQ(workers->getWorkerCount(), 2);
    EXPECT_EQ(workers->getThreadCount(), 3);
    EXPECT_EQ(workers->getWorker(0)->getIndex(), 1);
    EXPECT_EQ(workers->getWorker(1)->getIndex(), 3);

    // The order is built for the threads that run.
    auto* fixture = new WorkerOrderFixture(3, {{'A', ""}, {'B', ""}, {'C', ""}, {'D', "ABC"}, {'E', "ABC"}});
    fixture->build("CBAXXXED", 3);
    constexpr int32 kBlocks = 200;
    const bool ended = endsInTime(
        [&]
        {
            for (int32 b = 0; b < kBlocks; ++b)
            {
                fixture->block.store(b);
                workers->processBlock(fixture->order.data(), static_cast<int32>(fixture->order.size()));
            }
            workers->switchOff();
        });
    ASSERT_TRUE(ended) << "the start barrier waited for the worker that never started";
    for (auto& [letter, unit] : fixture->units)
    {
        EXPECT_EQ(unit->runs.load(), kBlocks) << letter;
        EXPECT_EQ(unit->lateSources.load(), 0) << letter;
    }
    EXPECT_EQ(workers->getThreadCount(), 0);
    delete workers;
    delete fixture;

    // With no worker at all, multiprocessing stays off.
    gUnstartedIndex.store(0);
    QebMpWorkers none;
    EXPECT_FALSE(none.switchOn());
    EXPECT_FALSE(none.isOn());
    EXPECT_EQ(none.getWorkerCount(), 0);
    EXPECT_EQ(none.getProcessorMask(), ~uint64{0});
}
