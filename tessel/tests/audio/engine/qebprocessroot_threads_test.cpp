// The root's suspend bracket against the null device's own block thread.
#include "audio/engine/qebprocessroot.h"
#include "platform/audiodriver/nulldevice.h"
#include "platform/threads/denormals.h"
#include "platform/threads/monotonic.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"
#include "tessel/tests/audio/support/qebtestnulldriver.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

// An operator that the test can hold inside a block's restart.
class EnodeHoldingOp : public QebOpTestEffect
{
public:
    void restartAfterStop() QUIVRA_NONBLOCKING override
    {
        inside.store(true);
        for (int64 spins = 0; hold.load() && spins < 4000000000LL; ++spins)
        {
        }
        inside.store(false);
        QebOpTestEffect::restartAfterStop();
    }
    std::atomic<bool> hold{false};
    std::atomic<bool> inside{false};
};

// Records whether the block's thread flushes denormals while the block runs.
class EnodeFlushProbe : public QebOpTestEffect
{
public:
    void restartAfterStop() QUIVRA_NONBLOCKING override
    {
        flushedInBlock.store(Platform::denormalsFlushed());
        QebOpTestEffect::restartAfterStop();
    }
    std::atomic<bool> flushedInBlock{false};
};

void enodeStart(QebProcessRoot& root, IQebRootDriverHost& driver, QebOperator& op)
{
    root.setDriverHost(&driver);
    root.addChild(&op);
    root.prepare();
    root.flushPendingResumes();
    root.resume();
}

} // namespace

TEST(EnodeProcessRootThreads, EverySuspendWaitsForOneLastBlockAndTheResumeRestarts)
{
    QebProcessRoot root;
    QebTestNullDriver driver(root, 64);
    QebOpTestEffect op;
    // A loaded machine may keep the block thread from its processor for
    // seconds; the test wants the block that acknowledges, not the give-up.
    root.setStopTimeoutMs(120000);
    enodeStart(root, driver, op);
    ASSERT_TRUE(driver.device.start(&driver));

    constexpr int kCycles = 2000;
    for (int cycle = 0; cycle < kCycles; ++cycle)
    {
        root.suspend();
        ASSERT_TRUE(root.isStopped());
        ASSERT_FALSE(root.isInBlock());
        // The block that acknowledged was the last: it finished, and had
        // restarted after the previous resume.
        ASSERT_EQ(op.finishes.load(), cycle + 1);
        ASSERT_EQ(op.restarts.load(), cycle + 1);
        const int64 processed = op.processed.load();
        // Nested brackets inside stay without blocks too.
        root.suspend();
        root.resume();
        ASSERT_EQ(op.processed.load(), processed);
        root.resumeLater();
        root.flushPendingResumes();
        ASSERT_TRUE(qebTestWaitFor([&] { return op.restarts.load() == cycle + 2; })) << cycle;
    }
    driver.device.stop();
    root.removeAllChildren();
}

TEST(EnodeProcessRootThreads, TheDriversThreadFlushesDenormalsToZero)
{
    QebProcessRoot root;
    QebTestNullDriver driver(root, 64);
    EnodeFlushProbe op;
    enodeStart(root, driver, op);
    std::atomic<bool> flushedAfter{true};
    std::thread callback([&] {
        root.process(0, 0);
        flushedAfter.store(Platform::denormalsFlushed());
    });
    callback.join();
    EXPECT_TRUE(op.flushedInBlock.load());
    EXPECT_FALSE(flushedAfter.load()) << "the driver's thread gets its own modes back";
    root.removeAllChildren();
}

TEST(EnodeProcessRootThreads, SuspendDoesNotWaitForAStoppedDriverADisabledRootOrAResetDevice)
{
    QebProcessRoot root;
    QebTestNullDriver driver(root, 64);
    QebOpTestEffect op;
    enodeStart(root, driver, op);

    root.suspend(); // driver not started
    EXPECT_EQ(op.finishes.load(), 0);
    root.resume();

    ASSERT_TRUE(driver.device.start(&driver));
    ASSERT_TRUE(qebTestWaitFor([&] { return root.getEnginePosition() > 128; }));
    root.setDeviceReset(true);
    root.suspend();
    EXPECT_EQ(op.finishes.load(), 0);
    root.resume(); // clears the reset
    EXPECT_FALSE(root.isDeviceReset());

    root.setDisabled(true);
    root.flushPendingResumes();
    root.suspend();
    EXPECT_EQ(op.finishes.load(), 1); // only setDisabled's own suspend waited
    root.resume();
    driver.device.stop();
    root.removeAllChildren();
}

TEST(EnodeProcessRootThreads, AnUnansweredSuspendGoesOnOnlyOnceTheCallbackHasLeftItsBlock)
{
    QebProcessRoot root;
    QebTestNullDriver driver(root, 64);
    EnodeHoldingOp op;
    enodeStart(root, driver, op);
    ASSERT_TRUE(driver.device.start(&driver));
    ASSERT_TRUE(qebTestWaitFor([&] { return root.getEnginePosition() > 128; }));

    // Hold the first block after a stop open, then suspend: no
    // acknowledgement comes in time. The short limit is set only now, so
    // that the first suspend is answered even on a loaded machine.
    root.suspend();
    op.hold.store(true);
    root.resume();
    ASSERT_TRUE(qebTestWaitFor([&] { return op.inside.load(); }));
    root.setStopTimeoutMs(20);
    std::thread releaser([&] {
        // The timed-out suspend marks the root stopped but keeps waiting.
        qebTestWaitFor([&] { return root.isStopped(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        op.hold.store(false);
    });
    root.suspend();
    EXPECT_FALSE(op.inside.load());
    EXPECT_FALSE(root.isInBlock());
    releaser.join();

    // Late callbacks return at once.
    const int64 position = root.getEnginePosition();
    const int64 blocks = driver.blocks.load();
    ASSERT_TRUE(qebTestWaitFor([&] { return driver.blocks.load() > blocks + 5; }));
    EXPECT_EQ(root.getEnginePosition(), position);
    // The timed-out stop counts as acknowledged: the operators restart.
    const auto restarts = op.restarts.load();
    root.resume();
    EXPECT_TRUE(qebTestWaitFor([&] { return op.restarts.load() > restarts; }));
    driver.device.stop();
    root.removeAllChildren();
}
