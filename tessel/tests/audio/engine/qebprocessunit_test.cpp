#include "audio/engine/qebprocessunit.h"

#include "audio/buffers/abufferpool.h"
#include "audio/engine/qebaudioprocessthread.h"
#include "audio/engine/qebmpbarrierprocess.h"
#include "audio/engine/qebprocessroot.h"
#include "base/components/fsharedlibrary.h"
#include "base/threads/fthread.h"
#include "platform/threads/monotonic.h"
#include "platform/threads/spinwait.h"
#include "platform/threads/timeconstraint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <string>
#include <thread>

namespace
{

// A unit with sources and readers set by the test. Its block stamps the
// root's block counter and counts sources that had not run in this block.
class OrderTestUnit : public QebProcessUnit
{
public:
    explicit OrderTestUnit(const char16* name, const std::atomic<int64>* block = nullptr)
        : QebProcessUnit(name), block(block)
    {
    }

    int32 inputUnitCount() const override { return static_cast<int32>(inputs.size()); }
    QebProcessUnit* inputUnitAt(int32 index) const override { return inputs[static_cast<std::size_t>(index)]; }
    int32 outputUnitCount() const override { return static_cast<int32>(outputs.size()); }
    QebProcessUnit* outputUnitAt(int32 index) const override { return outputs[static_cast<std::size_t>(index)]; }
    int64 getLatency() override { return latency; }
    bool destinationsIdle() const override { return idle.load(); }

    bool assignBuffers(ABufferPool* pool) override
    {
        ++assignCalls;
        lastBuffer = pool->request(this);
        return true;
    }

    bool process() QUIVRA_NONBLOCKING override
    {
        if (!enterProcess()) return false;
        const int64 now = block ? block->load() : 0;
        for (OrderTestUnit* input : inputs)
            if (input->isEnabled() && input->stamp.load() != now) lateSources.fetch_add(1);
        if (stamp.load() == now) doubleRuns.fetch_add(1);
        stamp.store(now);
        works.fetch_add(1);
        if (getThreadIndex() != 0) offDriver.fetch_add(1);
        // Work of a set length, where a case asks for it.
        for (const int64 until = Platform::monotonicNanoseconds() + busyNs;
             busyNs > 0 && Platform::monotonicNanoseconds() < until;)
        {
        }
        return true;
    }

    // Makes `this` read from `source`.
    void reads(OrderTestUnit* source)
    {
        inputs.push_back(source);
        source->outputs.push_back(this);
    }

    const std::atomic<int64>* block;
    std::vector<OrderTestUnit*> inputs;
    std::vector<OrderTestUnit*> outputs;
    int64 latency = 0;
    int64 busyNs = 0;
    std::atomic<bool> idle{true};
    int32 assignCalls = 0;
    float* lastBuffer = nullptr;
    std::atomic<int64> stamp{-1};
    std::atomic<int32> works{0};
    // Runs on another thread than the driver's.
    std::atomic<int32> offDriver{0};
    std::atomic<int32> lateSources{0};
    std::atomic<int32> doubleRuns{0};
};

// Units by letter under one root; the root is brought to running the way
// the mixer device's engine start does.
class OrderGraph
{
public:
    explicit OrderGraph(int32 processors = 0, QebMpPace::Mode pacing = QebMpPace::Mode::kShared)
    {
        FProcessorInfo::setProcessorCountOverride(processors);
        if (processors > 1)
        {
            root.setPacing(pacing);
            root.setMultiprocessing(true);
            FProcessorInfo::setProcessorCountOverride(0);
        }
        root.prepare();
        root.flushPendingResumes();
        root.resume();
    }
    ~OrderGraph()
    {
        root.setMultiprocessing(false);
        FProcessorInfo::setProcessorCountOverride(0);
        for (auto& [letter, unit] : units)
            unit->releaseRef();
    }

    OrderTestUnit* operator[](char letter)
    {
        auto found = units.find(letter);
        if (found != units.end()) return found->second;
        auto* unit = new OrderTestUnit(std::u16string(1, static_cast<char16>(letter)).c_str(), &block);
        units[letter] = unit;
        root.addChild(unit);
        return unit;
    }

    // The letters of an order, barriers as their group's letter (X, Y, Z, ...
    // in the order they first appear) and terminators as T.
    std::string lettersOf(const QebUnitList& list) const
    {
        std::string letters;
        std::map<const QebProcessUnit*, char> barriers;
        for (const QebProcessUnit* member : list)
        {
            if (member->isTerminator())
            {
                letters += 'T';
                continue;
            }
            if (member->isA("QebMpBarrierProcess"))
            {
                auto found = barriers.find(member);
                if (found == barriers.end())
                    found = barriers.emplace(member, static_cast<char>('X' + barriers.size())).first;
                letters += found->second;
                continue;
            }
            for (const auto& [letter, unit] : units)
                if (unit == member) letters += letter;
        }
        return letters;
    }

    std::string orderLetters() const
    {
        QebUnitList list;
        for (int32 i = 0; i < root.getOrderCount(); ++i)
            list.push_back(root.getOrderAt(i));
        return lettersOf(list);
    }

    // Rebuilds the order as the next idle pass after a change does.
    void rebuild()
    {
        root.suspend();
        root.markOrderDirty();
        root.resume();
    }

    QebProcessRoot root;
    std::atomic<int64> block{0};
    std::map<char, OrderTestUnit*> units;
};

} // namespace

TEST(QebProcessUnit, OrderPutsSourcesFirstAndLeavesDisabledUnitsOut)
{
    OrderGraph graph;
    OrderTestUnit* a = graph['A'];
    OrderTestUnit* b = graph['B'];
    OrderTestUnit* c = graph['C'];
    OrderTestUnit* d = graph['D'];
    c->reads(b);
    b->reads(a);
    d->reads(a);

    QebUnitList order;
    c->insertInOrder(order);
    d->insertInOrder(order);
    c->insertInOrder(order);
    EXPECT_EQ(graph.lettersOf(order), "ABCD") << "sources first, each unit once";

    // A disabled unit is left out, but what it reads is still placed.
    b->setEnabled(false);
    order.clear();
    c->insertInOrder(order);
    EXPECT_EQ(graph.lettersOf(order), "AC");

    // A unit outside the root is never placed.
    OrderTestUnit loose(u"loose");
    order.clear();
    loose.insertInOrder(order);
    EXPECT_TRUE(order.empty());

    // The root's own order, built at resume from the units nobody reads.
    b->setEnabled(true);
    graph.rebuild();
    EXPECT_EQ(graph.orderLetters(), "ABCD");
}

TEST(QebProcessUnit, OrderWithWorkersSeparatesPhasesByBarrierGroups)
{
    struct Case
    {
        int32 threads;
        std::vector<std::string> reads; // "BA": B reads A
        std::string sinks;              // placed in this order
        std::string disabled;
        std::string built;
        std::string finished;
    };
    const Case cases[] = {
        {2, {"BA", "CB"}, "C", "", "AXXBYYC", "ATBCT"},
        {2, {"CA", "CD"}, "C", "", "DAXXC", "DATCT"},
        {3, {"DA", "DB", "DC", "EA", "EB", "EC"}, "DE", "", "CBAXXXED", "CBATXXEDTT"},
        // Two readers of A share the phase after A's barrier.
        {2, {"BA", "CA"}, "BC", "", "AXXCB", "AXXCB" "TT"},
        // The only source is disabled: placed as if it read nothing.
        {2, {"BA"}, "B", "A", "B", "BTT"},
    };
    for (const Case& c : cases)
    {
        OrderGraph graph(c.threads);
        ASSERT_TRUE(graph.root.isMultiprocessing());
        ASSERT_EQ(graph.root.getThreadCount(), c.threads);
        for (const std::string& edge : c.reads)
            graph[edge[0]]->reads(graph[edge[1]]);
        for (char letter : c.disabled)
            graph[letter]->setEnabled(false);

        QebUnitList order;
        for (char sink : c.sinks)
            graph[sink]->insertInOrder(order);
        EXPECT_EQ(graph.lettersOf(order), c.built) << c.built;

        graph.rebuild();
        EXPECT_EQ(graph.orderLetters(), c.finished) << c.built;
    }
}

TEST(QebProcessUnit, RandomGraphsOnEightThreadsRunEveryUnitOnceAfterItsSources)
{
    std::mt19937 random(20261218);
    for (int32 round = 0; round < 4; ++round)
    {
        OrderGraph graph(8);
        ASSERT_EQ(graph.root.getThreadCount(), 8);
        const int32 count = 6 + static_cast<int32>(random() % 14);
        for (int32 i = 0; i < count; ++i)
        {
            OrderTestUnit* unit = graph[static_cast<char>('a' + i)];
            for (int32 j = 0; j < i; ++j)
                if (random() % 4 == 0) unit->reads(graph[static_cast<char>('a' + j)]);
            if (random() % 9 == 0) unit->setEnabled(false);
        }
        graph.rebuild();

        int32 terminators = 0;
        for (int32 i = 0; i < graph.root.getOrderCount(); ++i)
            terminators += graph.root.getOrderAt(i)->isTerminator();
        EXPECT_EQ(terminators, 8) << "one terminator for every thread";

        const int32 blocks = 300;
        for (int32 b = 0; b < blocks; ++b)
        {
            graph.block.store(b);
            graph.root.processAll();
        }
        for (auto& [letter, unit] : graph.units)
        {
            EXPECT_EQ(unit->works.load(), unit->isEnabled() ? blocks : 0) << round << letter;
            EXPECT_EQ(unit->lateSources.load(), 0) << round << letter;
            EXPECT_EQ(unit->doubleRuns.load(), 0) << round << letter;
        }
    }
}

TEST(QebProcessUnit, ABlockGoesToNoMoreThreadsThanItsWorkPays)
{
    // Eight units side by side, the engine pacing its blocks as it measures
    // them. Units that do next to nothing hold less work than waking a
    // worker costs, and the driver's thread keeps the blocks; units of a
    // tenth of a millisecond each pay for the workers, also where a busy
    // machine's slow wakes kept them on the driver's thread at first. The
    // test's thread runs the blocks as a driver's does, at the workers'
    // policy: below it, the worker it wakes could take its processor and the
    // hand-out would seem to cost a whole block.
    struct DriverPolicy
    {
        DriverPolicy() { Platform::applyTimeConstraint(2000000, 1000000, 2000000); }
        ~DriverPolicy() { Platform::releaseTimeConstraint(); }
    } driverPolicy;
    struct Case
    {
        int64 unitNs;
        bool shared;
    };
    for (const Case c : {Case{0, false}, Case{100000, true}})
    {
        OrderGraph graph(8, QebMpPace::Mode::kMeasured);
        for (int32 i = 0; i < 8; ++i)
            graph[static_cast<char>('a' + i)]->busyNs = c.unitNs;
        graph.rebuild();
        QebMpWorkers* workers = graph.root.getWorkers();
        ASSERT_NE(workers, nullptr);
        ASSERT_GE(workers->getWorkerCount(), 1);
        int32 b = 0;
        const auto run = [&](int32 blocks)
        {
            for (const int32 end = b + blocks; b < end; ++b)
            {
                graph.block.store(b);
                graph.root.processAll();
            }
        };
        const auto workersRan = [&]
        {
            int32 runs = 0;
            for (auto& [letter, unit] : graph.units)
                runs += unit->offDriver.load();
            return runs;
        };
        // The first blocks measure what a hand-out costs and what a block holds.
        run(200);
        const int32 before = workersRan();
        constexpr int32 kBlocks = 1200;
        run(kBlocks);
        // Of the 8 units of each block, how many the workers ran.
        const int32 ran = workersRan() - before;
        if (c.shared)
            EXPECT_GT(ran, kBlocks) << "the heavy blocks stayed on the driver's thread";
        else
            EXPECT_LT(ran, kBlocks / 10) << "the light blocks woke the workers";
        for (auto& [letter, unit] : graph.units)
        {
            EXPECT_EQ(unit->works.load(), b) << letter;
            EXPECT_EQ(unit->doubleRuns.load(), 0) << letter;
        }
    }
}

namespace
{
// Holds the first worker start after it is armed, once, as long as a cold
// wake on a virtual machine may take: more than half the block of the test
// below, and short enough that the worker comes before that block ends (a
// start that comes after it measures nothing).
std::atomic<bool> gColdStartArmed{false};

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
void holdFirstStartCold(int32) QUIVRA_NONBLOCKING
{
    if (!gColdStartArmed.exchange(false)) return;
    // Polling, not asleep: the worker's thread is a real-time context.
    for (const int64 until = Platform::monotonicNanoseconds() + 230000; Platform::monotonicNanoseconds() < until;)
        Platform::cpuRelax();
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
} // namespace

TEST(QebProcessUnit, HeavyBlocksBackToBackGoBackToTheWorkerAfterAColdFirstWake)
{
    // Two units of 0.2 ms side by side on two threads, back to back as an
    // offline render runs them. The worker's first start comes late, as
    // the first wake after a start-up does: that start measures more than
    // half the block's work. The blocks after it still go to the worker,
    // since blocks back to back find it polling once one woke it; they were
    // kept on the driver's thread for good when that one wake stood for the
    // cost of every block.
    struct DriverPolicy
    {
        DriverPolicy() { Platform::applyTimeConstraint(2000000, 1000000, 2000000); }
        ~DriverPolicy() { Platform::releaseTimeConstraint(); }
    } driverPolicy;
    OrderGraph graph(2, QebMpPace::Mode::kMeasured);
    for (const char letter : {'a', 'b'})
        graph[letter]->busyNs = 200000;
    graph.rebuild();
    QebMpWorkers* workers = graph.root.getWorkers();
    ASSERT_NE(workers, nullptr);
    ASSERT_EQ(workers->getWorkerCount(), 1);
    struct ScopedHook
    {
        ScopedHook() { QebMpWorkers::setArrivalHook(&holdFirstStartCold); }
        ~ScopedHook() { QebMpWorkers::setArrivalHook(nullptr); }
    } hook;
    gColdStartArmed.store(true);
    const auto workerRuns = [&] { return graph['a']->offDriver.load() + graph['b']->offDriver.load(); };
    // Until the worker ran a unit of 50 blocks, or 400 blocks passed (0.16 s
    // on the driver's thread alone, in which a wake probe or two could not
    // bring the wake measured down enough).
    int32 b = 0;
    for (; b < 400 && workerRuns() < 50; ++b)
    {
        graph.block.store(b);
        graph.root.processAll();
    }
    EXPECT_GE(workerRuns(), 50) << "the worker ran " << workerRuns() << " units of " << b << " blocks";
    for (auto& [letter, unit] : graph.units)
    {
        EXPECT_EQ(unit->works.load(), b) << letter;
        EXPECT_EQ(unit->doubleRuns.load(), 0) << letter;
    }
}

TEST(QebProcessUnit, LightBlocksKeptOnTheDriversThreadWakeAWorkerOnlyNowAndThenInTime)
{
    // Units that do next to nothing, back to back as an offline render runs
    // them: the driver's thread keeps the blocks, and one goes to a worker
    // now and then to measure its wake again, but not every few hundred
    // blocks of a few microseconds each (a wake a millisecond).
    struct DriverPolicy
    {
        DriverPolicy() { Platform::applyTimeConstraint(2000000, 1000000, 2000000); }
        ~DriverPolicy() { Platform::releaseTimeConstraint(); }
    } driverPolicy;
    OrderGraph graph(8, QebMpPace::Mode::kMeasured);
    for (int32 i = 0; i < 8; ++i)
        graph[static_cast<char>('a' + i)];
    graph.rebuild();
    QebMpWorkers* workers = graph.root.getWorkers();
    ASSERT_NE(workers, nullptr);
    ASSERT_GE(workers->getWorkerCount(), 1);
    int32 b = 0;
    const auto run = [&](int32 blocks)
    {
        for (const int32 end = b + blocks; b < end; ++b)
        {
            graph.block.store(b);
            graph.root.processAll();
        }
    };
    // The first blocks measure what a hand-out costs and what a block holds.
    run(200);
    const int64 before = graph.root.getWakeProbeCount();
    const int64 from = Platform::monotonicNanoseconds();
    constexpr int32 kBlocks = 20000;
    run(kBlocks);
    const int64 took = Platform::monotonicNanoseconds() - from;
    // At most one a tenth of a second, and one at the start. (On a busy
    // machine a block preempted midway measures heavy, and the blocks after
    // it are shared for their work: those are no probes.)
    EXPECT_LE(graph.root.getWakeProbeCount() - before, took / 100000000 + 2)
        << kBlocks << " blocks in " << took / 1000000 << " ms";
    // A worker is still woken once a tenth of a second passed.
    const int64 seen = graph.root.getWakeProbeCount();
    const int64 deadline = Platform::monotonicNanoseconds() + 20000000000LL;
    while (graph.root.getWakeProbeCount() == seen && Platform::monotonicNanoseconds() < deadline)
        run(64);
    EXPECT_GT(graph.root.getWakeProbeCount(), seen) << "no worker was woken again";
    for (auto& [letter, unit] : graph.units)
    {
        EXPECT_EQ(unit->works.load(), b) << letter;
        EXPECT_EQ(unit->doubleRuns.load(), 0) << letter;
    }
}

TEST(QebProcessUnit, BuffersAreRebuiltInTwoPassesAndDeferredWhileTheRootIsSuspended)
{
    OrderGraph graph;
    OrderTestUnit* unit = graph['A'];

    // Running root: the rebuild happens at once, counting pass then handing out.
    unit->updateBuffers();
    EXPECT_FALSE(unit->isBufferUpdatePending());
    EXPECT_EQ(unit->assignCalls, 2);
    EXPECT_NE(unit->lastBuffer, nullptr);

    graph.root.suspend();
    unit->assignCalls = 0;
    unit->updateBuffers();
    EXPECT_TRUE(unit->isBufferUpdatePending());
    EXPECT_EQ(unit->assignCalls, 0);
    // The resume starts the unit, which finishes the update first.
    graph.root.resume();
    EXPECT_FALSE(unit->isStopped());
    EXPECT_FALSE(unit->isBufferUpdatePending());
    EXPECT_EQ(unit->assignCalls, 2);

    // A latency that changes marks the order dirty.
    graph.root.suspend();
    graph.root.resume();
    ASSERT_FALSE(graph.root.isCompensationDirty());
    graph.root.suspend();
    unit->latency = 64;
    unit->prepare();
    EXPECT_TRUE(graph.root.isCompensationDirty());
    EXPECT_EQ(unit->getLastLatency(), 64);
    graph.root.resume();
    EXPECT_FALSE(graph.root.isCompensationDirty());
    graph.root.suspend();
    unit->prepare();
    EXPECT_FALSE(graph.root.isCompensationDirty()) << "the same latency again";
    graph.root.resume();
}

TEST(QebProcessUnit, LabelsAndClosures)
{
    OrderTestUnit unnamed(nullptr);
    EXPECT_EQ(std::u16string(unnamed.getLabel().text), u"NO LABEL");
    unnamed.setName(Veltraxon::String(u"A channel with a name far longer than thirty-one"));
    EXPECT_EQ(std::u16string(unnamed.getLabel().text), u"A channel with a name far longe") << "31 characters";
    unnamed.setName(Veltraxon::String(u""));
    EXPECT_EQ(std::u16string(unnamed.getLabel().text), u"NO LABEL");

    OrderTestUnit a(u"A"), b(u"B"), c(u"C"), d(u"D");
    c.reads(&b);
    b.reads(&a);
    d.reads(&a);
    EXPECT_TRUE(c.dependsOn(&a));
    EXPECT_TRUE(c.dependsOn(&c));
    EXPECT_FALSE(c.dependsOn(&d));
    EXPECT_FALSE(a.dependsOn(&c));

    QebUnitList inputs;
    c.collectInputClosure(inputs);
    EXPECT_EQ(inputs, (QebUnitList{&c, &b, &a}));
    QebUnitList outputs;
    a.collectOutputClosure(outputs);
    EXPECT_EQ(outputs, (QebUnitList{&a, &b, &c, &d}));

    // A cycle (never built on purpose) neither hangs the search nor the order.
    a.reads(&c);
    EXPECT_FALSE(a.dependsOn(&d));
    EXPECT_TRUE(a.dependsOn(&b));
}

TEST(QebProcessUnit, BeginChangeWaitsForTheUnitsThreadToGoQuiet)
{
    // Outside the root the unit is stopped at once.
    {
        OrderTestUnit loose(u"loose");
        loose.start();
        loose.setInProcess(true);
        EXPECT_TRUE(loose.beginChange());
        EXPECT_TRUE(loose.isStopped());
        loose.endChange();
        EXPECT_TRUE(loose.isStopped()) << "only a running root starts it again";
        EXPECT_FALSE(loose.isWaiting());
    }

    OrderGraph graph;
    OrderTestUnit* unit = graph['A'];
    EXPECT_TRUE(unit->isStopped()) << "a unit added to a running root starts at the next resume";
    graph.rebuild();
    ASSERT_FALSE(unit->isStopped());

    // Not in process: at once.
    EXPECT_TRUE(unit->beginChange());
    EXPECT_TRUE(unit->isStopped());
    EXPECT_TRUE(unit->isWaiting());
    unit->endChange();
    EXPECT_FALSE(unit->isStopped());
    EXPECT_FALSE(unit->isWaiting());

    // A mark that never clears while the outputs stay busy: false after about
    // a second, the unit still started and no longer waiting.
    unit->setInProcess(true);
    unit->idle.store(false);
    const int64 begun = Platform::monotonicNanoseconds();
    EXPECT_FALSE(unit->beginChange());
    const int64 waitedMs = (Platform::monotonicNanoseconds() - begun) / 1000000;
    EXPECT_GE(waitedMs, QebProcessUnit::kChangeTimeoutMs);
    EXPECT_FALSE(unit->isWaiting());
    EXPECT_FALSE(unit->isStopped());

    // The outputs go quiet between blocks: the wait ends at the next look.
    std::thread quieter([&] {
        Veltraxon::FThread::sleep(120);
        unit->idle.store(true);
    });
    EXPECT_TRUE(unit->beginChange());
    quieter.join();
    EXPECT_TRUE(unit->isStopped());
    unit->endChange();
    EXPECT_FALSE(unit->isStopped());
}

TEST(QebProcessUnit, NoBlockWorksBetweenBeginChangeAndEndChange)
{
    OrderGraph graph;
    OrderTestUnit* unit = graph['A'];
    graph.rebuild();
    ASSERT_EQ(graph.root.getOrderCount(), 1);

    std::atomic<bool> driving{true};
    std::thread audio([&] {
        int64 b = 0;
        while (driving.load())
        {
            graph.block.store(++b);
            graph.root.processAll();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    int32 changes = 0;
    int32 worksDuringChanges = 0;
    for (int32 cycle = 0; cycle < 60; ++cycle)
    {
        if (!unit->beginChange()) continue;
        ++changes;
        const int32 before = unit->works.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        worksDuringChanges += unit->works.load() - before;
        unit->endChange();
        // Let a few blocks work again.
        const int32 after = unit->works.load();
        const int64 limit = Platform::monotonicNanoseconds() + 2000 * int64{1000000};
        while (unit->works.load() < after + 3 && Platform::monotonicNanoseconds() < limit)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    driving.store(false);
    audio.join();
    EXPECT_EQ(changes, 60);
    EXPECT_EQ(worksDuringChanges, 0);
}
