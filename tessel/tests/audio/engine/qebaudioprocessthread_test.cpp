#include "audio/engine/qebaudioprocessthread.h"
#include "audio/engine/qebmpbarrierprocess.h"

#include "platform/threads/denormals.h"
#include "base/components/fsharedlibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace
{

// Sets the processor count the engine sees for one test.
class ScopedProcessorCount
{
public:
    explicit ScopedProcessorCount(int32 count) { FProcessorInfo::setProcessorCountOverride(count); }
    ~ScopedProcessorCount() { FProcessorInfo::setProcessorCountOverride(0); }
};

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
        const int64 now = block.load();
        for (WorkerStampUnit* source : sources)
            if (source->stamp.load() != now) lateSources.fetch_add(1);
        if (stamp.load() == now) doubleRuns.fetch_add(1);
        // The driver's thread (index 0) is the driver's to set up.
        if (getThreadIndex() != 0 && !Platform::denormalsFlushed()) unflushedRuns.fetch_add(1);
        threadsSeen.fetch_or(uint64{1} << getThreadIndex());
        runs.fetch_add(1);
        stamp.store(now);
        return true;
    }

    const std::atomic<int64>& block;
    std::vector<WorkerStampUnit*> sources;
    std::atomic<int64> stamp{-1};
    std::atomic<int32> runs{0};
    std::atomic<int32> lateSources{0};
    std::atomic<int32> doubleRuns{0};
    std::atomic<int32> unflushedRuns{0};
    std::atomic<uint64> threadsSeen{0};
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
        std::vector<QebMpBarrierProcess*> dropped;
        QebMpBarrierProcess::finishOrder(order, terminator, threads, dropped);
    }

    std::atomic<int64> block{0};
    std::map<char, WorkerStampUnit*> units;
    std::map<char, QebMpBarrierProcess*> barriers;
    QebMpTerminatorBarrierProcess* terminator;
    QebUnitList order;
};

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
    for (const Case& c : cases)
    {
        ScopedProcessorCount processors(c.threads);
        WorkerOrderFixture fixture(c.threads, c.sources);
        fixture.build(c.built, c.threads);
        QebMpWorkers workers;
        ASSERT_TRUE(workers.switchOn());
        ASSERT_EQ(workers.getThreadCount(), c.threads);

        const int32 blocks = 1000;
        for (int32 b = 0; b < blocks; ++b)
        {
            fixture.block.store(b);
            workers.processBlock(fixture.order.data(), static_cast<int32>(fixture.order.size()));
            for (int32 i = 0; i < workers.getWorkerCount(); ++i)
                ASSERT_TRUE(workers.getWorker(i)->isDone()) << c.built;
        }
        uint64 threadsSeen = 0;
        for (auto& [letter, unit] : fixture.units)
        {
            EXPECT_EQ(unit->runs.load(), blocks) << c.built << " " << letter;
            EXPECT_EQ(unit->lateSources.load(), 0) << c.built << " " << letter;
            EXPECT_EQ(unit->doubleRuns.load(), 0) << c.built << " " << letter;
            EXPECT_EQ(unit->unflushedRuns.load(), 0) << c.built << " " << letter;
            threadsSeen |= unit->threadsSeen.load();
        }
        EXPECT_EQ(threadsSeen >> c.threads, 0u) << "thread indexes stay below the thread count";
        for (int32 i = 0; i < workers.getWorkerCount(); ++i)
            EXPECT_EQ(workers.getWorker(i)->getBlockCount(), blocks) << c.built;
    }
}

TEST(QebMpWorkers, PriorityRequestsTakeEffectAtTheNextBlock)
{
    ScopedProcessorCount processors(3);
    WorkerOrderFixture fixture(3, {});
    fixture.build("", 3);
    QebMpWorkers workers;
    ASSERT_TRUE(workers.switchOn());
    const auto block = [&] {
        workers.processBlock(fixture.order.data(), static_cast<int32>(fixture.order.size()));
    };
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
