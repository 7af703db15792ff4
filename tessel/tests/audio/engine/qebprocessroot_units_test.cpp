// The root running units: buffers renewed at prepare, failures inside a
// block, and blocks on the driver's and the workers' threads that allocate
// nothing once warmed up.
#include "audio/buffers/abufferpool.h"
#include "audio/engine/qebaudioprocessthread.h"
#include "audio/engine/qebprocessroot.h"
#include "base/components/fsharedlibrary.h"
#include "platform/audiodriver/nulldevice.h"
#include "platform/threads/monotonic.h"
#include "platform/threads/spinwait.h"
#include "platform/threads/thread.h"
#include "platform/threads/timeconstraint.h"

#include "enodetestunit.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestnulldriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#define ENODE_REALTIME_SANITIZER 1
#endif
#endif

// Allocation counting: every allocation on the null device's block thread or
// on a worker (known by their thread names) counts while the test has armed
// the counter. The sanitizers
// of the debug and thread trees call the hook on every malloc; the realtime
// tree's sanitizer fails the test on such an allocation by itself.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                          void (*)(const volatile void*))
    __attribute__((weak));

namespace
{
std::atomic<bool> gEnodeArmed{false};
std::atomic<int64> gEnodeAllocations{0};

#ifndef ENODE_REALTIME_SANITIZER
bool enodeIsProcessingThread()
{
    char name[16] = {};
    if (prctl(PR_GET_NAME, name) != 0) return false;
    return std::strncmp(name, "Null Device", 11) == 0 || std::strncmp(name, "Qeb Audio Proc", 14) == 0;
}

void enodeMallocHook(const volatile void*, std::size_t)
{
    if (gEnodeArmed.load(std::memory_order_relaxed) && enodeIsProcessingThread())
        gEnodeAllocations.fetch_add(1, std::memory_order_relaxed);
}

void enodeFreeHook(const volatile void*) {}
#endif

bool enodeHooksInstalled()
{
#ifdef ENODE_REALTIME_SANITIZER
    // Its own checks fail any allocation inside a block.
    return false;
#else
    static const bool installed = __sanitizer_install_malloc_and_free_hooks &&
                                  __sanitizer_install_malloc_and_free_hooks(&enodeMallocHook, &enodeFreeHook) != 0;
    return installed;
#endif
}
} // namespace

namespace
{

// Units a to f: b reads a, c reads a and b, e reads d, f reads c and e.
struct EnodeGraph
{
    explicit EnodeGraph(QebProcessRoot& root)
    {
        units[1].readFrom(units[0]);
        units[2].readFrom(units[0]);
        units[2].readFrom(units[1]);
        units[4].readFrom(units[3]);
        units[5].readFrom(units[2]);
        units[5].readFrom(units[4]);
        for (EnodeChainUnit& unit : units)
            root.addChild(&unit);
    }
    EnodeChainUnit units[6];
};

void enodeStartWith(QebProcessRoot& root, IQebRootDriverHost& driver)
{
    root.setDriverHost(&driver);
    root.prepare();
    root.flushPendingResumes();
    root.resume();
}

} // namespace

TEST(EnodeProcessRootUnits, BlocksAllocateNothingOnTheDriverAndWorkerThreadsAfterWarmUp)
{
    const bool counting = enodeHooksInstalled();
    if (counting)
    {
        // The counter sees an allocation on a thread of that name.
        gEnodeArmed.store(true);
        std::atomic<void*> kept{nullptr};
        std::thread probe([&kept] {
            pthread_setname_np(pthread_self(), "Null Device");
            kept.store(std::malloc(16)); // kept, so the compiler cannot elide it
        });
        probe.join();
        std::free(kept.load());
        gEnodeArmed.store(false);
        ASSERT_GT(gEnodeAllocations.load(), 0);
    }
    // Every way a block may run, with and without workers: shared, measured
    // (timed, the faster way chosen) and on the driver's thread alone.
    using Mode = QebMpPace::Mode;
    const std::pair<int32, Mode> ways[] = {{1, Mode::kShared}, {1, Mode::kMeasured}, {1, Mode::kAlone},
                                           {4, Mode::kShared}, {4, Mode::kMeasured}, {4, Mode::kAlone}};
    for (const auto& [processors, mode] : ways)
    {
        FProcessorInfo::setProcessorCountOverride(processors);
        QebProcessRoot root;
        QebTestNullDriver driver(root, 128);
        EnodeGraph graph(root);
        enodeStartWith(root, driver);
        root.setPacing(mode);
        root.setMultiprocessing(true);
        root.flushPendingResumes();
        EXPECT_EQ(root.isMultiprocessing(), processors > 1);
        EXPECT_EQ(root.getThreadCount(), processors);
        EXPECT_EQ(driver.mask, processors > 1 ? 0 : ~uint64{0});
        ASSERT_TRUE(driver.device.start(&driver));

        ASSERT_TRUE(qebTestWaitFor([&] { return graph.units[5].blocks.load() > 50; }));
        gEnodeAllocations.store(0);
        gEnodeArmed.store(true);
        const int64 from = graph.units[5].blocks.load();
        ASSERT_TRUE(qebTestWaitFor([&] { return graph.units[5].blocks.load() > from + 500; }));
        gEnodeArmed.store(false);
        if (counting)
        {
            EXPECT_EQ(gEnodeAllocations.load(), 0)
                << processors << " processors, way " << static_cast<int>(mode);
        }

        // Every unit ran in every block.
        root.suspend();
        for (EnodeChainUnit& unit : graph.units)
            EXPECT_EQ(unit.blocks.load(), graph.units[5].blocks.load());
        root.resume();
        driver.device.stop();
        root.setMultiprocessing(false);
        root.flushPendingResumes();
        EXPECT_EQ(root.getThreadCount(), 1);
        root.removeAllChildren();
    }
    FProcessorInfo::setProcessorCountOverride(0);
}

TEST(EnodeProcessRootUnits, PrepareLeavesNoOperatorOnTheOldSharedBuffers)
{
    QebTestDriver driver{48000.0, 128};
    QebProcessRoot root;
    EnodeChainUnit first;
    EnodeChainUnit second;
    second.readFrom(first);
    root.addChild(&first);
    root.addChild(&second);
    enodeStartWith(root, driver);
    EXPECT_EQ(first.source.inputBufferAt(0, 0), nullptr); // the source has no input channel
    EXPECT_EQ(first.gain.getInput(0)->getChannelCount(), 1);
    ASSERT_NE(first.gain.outputBufferAt(0, 0), nullptr);
    ASSERT_EQ(root.getOrderCount(), 2);
    EXPECT_EQ(root.getOrderAt(0), &first);
    EXPECT_EQ(root.getOrderAt(1), &second);

    for (int32 block : {1024, 32})
    {
        driver.block = block;
        root.activate();
        root.prepare();
        root.flushPendingResumes();
        ASSERT_FALSE(root.isSuspended());
        for (EnodeChainUnit* unit : {&first, &second})
        {
            for (QebOpTestEffect* op : {&unit->source, &unit->gain})
            {
                float* out = op->outputBufferAt(0, 0);
                EXPECT_NE(out, root.getSilenceBuffer());
                EXPECT_TRUE(out == root.getDiscardBuffer() || unit->getBufferPool()->getBlockSize() == block);
            }
            EXPECT_EQ(unit->getBufferPool()->getBlockSize(), block);
        }
        // Running blocks leaves the silence buffer silent.
        for (int i = 0; i < 4; ++i)
            root.process(i, int64{i} * block);
        for (int32 f = 0; f < block; ++f)
            ASSERT_EQ(root.getSilenceBuffer()[f], 0.0f);
    }
    root.removeAllChildren();
}

#ifndef ENODE_REALTIME_SANITIZER
namespace
{
// Breaks the block's contract on purpose: throwing allocates.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
std::atomic<bool> gEnodeThrown{false};

void enodeThrowOnce(EnodeChainUnit& unit) QUIVRA_NONBLOCKING
{
    if (unit.blocks.load() == 2 && !gEnodeThrown.exchange(true)) throw std::runtime_error("unit failed");
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
} // namespace

TEST(EnodeProcessRootUnits, AnExceptionInsideABlockIsCountedAndNeverLeavesTheCallback)
{
    gEnodeThrown.store(false);
    QebProcessRoot root;
    EnodeChainUnit unit;
    unit.onThread = &enodeThrowOnce;
    root.addChild(&unit);
    root.prepare();
    root.flushPendingResumes();
    root.resume();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(root.process(i, int64{i} * 64), Veltraxon::kResultOk);
    EXPECT_EQ(root.takeFailedBlocks(), 1);
    EXPECT_EQ(root.takeFailedBlocks(), 0);
    EXPECT_FALSE(root.isInBlock());
    EXPECT_EQ(unit.blocks.load(), 4);
    root.removeAllChildren();
}
#endif

TEST(EnodeProcessRootUnits, MultiprocessingStartsAWorkerPerFurtherProcessorUpToThirtyOne)
{
    struct Case
    {
        int32 processors;
        int32 workers;
        int32 threads;
        uint64 mask;
    };
    const Case cases[] = {{1, 0, 1, ~uint64{0}}, {2, 1, 2, 0}, {64, 31, 32, 0}};
    for (const Case& test : cases)
    {
        FProcessorInfo::setProcessorCountOverride(test.processors);
        QebProcessRoot root;
        QebTestNullDriver driver(root, 128);
        EnodeGraph graph(root);
        enodeStartWith(root, driver);
        root.setPacing(QebMpPace::Mode::kShared);
        root.setMultiprocessing(true);
        EXPECT_EQ(root.getPendingResumes(), 1);
        root.flushPendingResumes();
        EXPECT_EQ(root.isMultiprocessing(), test.workers > 0) << test.processors;
        EXPECT_EQ(root.getThreadCount(), test.threads) << test.processors;
        EXPECT_EQ(driver.mask, test.mask) << test.processors;
        if (test.workers > 0)
        {
            ASSERT_NE(root.getWorkers(), nullptr);
            EXPECT_EQ(root.getWorkers()->getWorkerCount(), test.workers);
            EXPECT_STREQ(root.getWorkers()->getWorker(0)->getName(), "Qeb Audio Process Thread");
            // The blocks run on a schedule for no more threads than the
            // processors the engine may use.
            ASSERT_NE(root.getSchedule(), nullptr);
            EXPECT_EQ(root.getSchedule()->getThreadCount(),
                      std::min(test.threads, Platform::usableProcessorCount()));
            // Offline blocks share the units too; every unit runs once per block.
            root.setDisabled(true);
            root.flushPendingResumes();
            for (int i = 0; i < 20; ++i)
                root.processOffline();
            for (EnodeChainUnit& unit : graph.units)
                EXPECT_EQ(unit.blocks.load(), 20);
            root.setDisabled(false);
            root.flushPendingResumes();
        }
        root.setMultiprocessing(false);
        root.flushPendingResumes();
        EXPECT_FALSE(root.isMultiprocessing());
        EXPECT_EQ(root.getWorkers(), nullptr);
        EXPECT_EQ(driver.mask, ~uint64{0});
        root.removeAllChildren();
    }
    FProcessorInfo::setProcessorCountOverride(0);
}

namespace
{

// What the system reports for a worker's thread.
Platform::SchedulingPolicy enodeWorkerPolicy(const QebAudioProcessThread& worker)
{
    int policy = -1;
    sched_param parameters{};
    if (pthread_getschedparam(reinterpret_cast<pthread_t>(worker.getHandle()), &policy, &parameters) != 0)
        return {-1, -1};
    return {policy, parameters.sched_priority};
}

// Sets the calling thread's policy for a scope and puts back what it found.
class EnodeScopedPolicy
{
public:
    EnodeScopedPolicy() : found(Platform::currentSchedulingPolicy()) {}
    ~EnodeScopedPolicy() { Platform::applySchedulingPolicy(found); }
    EnodeScopedPolicy(const EnodeScopedPolicy&) = delete;
    EnodeScopedPolicy& operator=(const EnodeScopedPolicy&) = delete;

private:
    Platform::SchedulingPolicy found;
};

} // namespace

// Offline the blocks come from the render thread, of whatever policy; a
// worker above it takes its processor whenever one wakes there. The workers
// take on the render thread's policy, below their level and above it, again
// whenever it changes, and their level again once the engine is live.
TEST(EnodeProcessRootUnits, OfflineTheWorkersRunAtTheRenderThreadsPolicyAndLiveAtTheirLevel)
{
    FProcessorInfo::setProcessorCountOverride(3);
    QebProcessRoot root;
    QebTestNullDriver driver(root, 64);
    EnodeGraph graph(root);
    enodeStartWith(root, driver);
    // Every block goes to the workers, so each comes round to its requests.
    root.setPacing(QebMpPace::Mode::kShared);
    root.setMultiprocessing(true);
    root.flushPendingResumes();
    FProcessorInfo::setProcessorCountOverride(0);
    ASSERT_TRUE(root.isMultiprocessing());
    QebMpWorkers* workers = root.getWorkers();
    ASSERT_EQ(workers->getWorkerCount(), 2);
    const Platform::ThreadScheduling level = Platform::Thread::schedulingForLevel(4);
    const Platform::SchedulingPolicy atLevel{SCHED_RR, level.priority};
    const auto workersAt = [&](const Platform::SchedulingPolicy& policy)
    {
        for (int32 i = 0; i < workers->getWorkerCount(); ++i)
            if (!workers->getWorker(i)->isFollowingPolicy() || !(enodeWorkerPolicy(*workers->getWorker(i)) == policy))
                return false;
        return true;
    };

    root.setDisabled(true);
    root.flushPendingResumes();
    const EnodeScopedPolicy restore;
    // Batch and normal scheduling need no right; the real-time ones (on
    // either side of the workers' level) only where the system grants them.
    std::vector<Platform::SchedulingPolicy> policies = {{SCHED_BATCH, 0}};
    const bool realTime = level.roundRobin && Platform::applySchedulingPolicy({SCHED_FIFO, level.priority + 1});
    if (realTime)
    {
        policies.push_back({SCHED_FIFO, level.priority + 1});
        policies.push_back({SCHED_FIFO, level.priority - 1});
    }
    policies.push_back({SCHED_OTHER, 0});
    for (const Platform::SchedulingPolicy& policy : policies)
    {
        SCOPED_TRACE(testing::Message() << policy.policy << " " << policy.priority);
        ASSERT_TRUE(Platform::applySchedulingPolicy(policy));
        // A worker takes a request up once it is done with the block it
        // was handed.
        root.processOffline();
        EXPECT_TRUE(qebTestWaitFor([&] { return workersAt(policy); }));
        for (int i = 0; i < 5; ++i)
            root.processOffline();
        EXPECT_TRUE(workersAt(policy));
    }
    for (EnodeChainUnit& unit : graph.units)
        EXPECT_EQ(unit.blocks.load(), 6 * static_cast<int64>(policies.size()));

    // Live again, on the driver's thread: the level, whichever policy the
    // render thread had last.
    root.setDisabled(false);
    root.flushPendingResumes();
    ASSERT_TRUE(driver.device.start(&driver));
    EXPECT_TRUE(qebTestWaitFor(
        [&]
        {
            for (int32 i = 0; i < workers->getWorkerCount(); ++i)
                if (workers->getWorker(i)->isFollowingPolicy()) return false;
            return true;
        }));
    driver.device.stop();
    for (int32 i = 0; i < workers->getWorkerCount(); ++i)
    {
        EXPECT_EQ(workers->getWorker(i)->getAppliedPriority(), 4);
        if (realTime) EXPECT_EQ(enodeWorkerPolicy(*workers->getWorker(i)), atLevel);
    }
    root.setMultiprocessing(false);
    root.flushPendingResumes();
    root.removeAllChildren();
}
