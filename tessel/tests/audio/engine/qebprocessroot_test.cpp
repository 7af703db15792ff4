/*
 * Drives a processing root from the test's own thread, so every block happens exactly where a test
 * calls process or processOffline. A root is constructed suspended; prepare reads the driver's
 * rate and block size, and once the suspend count falls to 0 the order is rebuilt, the mixer host
 * is told and the child operators are started. Suspends nest, and deferred resumes wait until
 * flushPendingResumes carries them out. The tests read the outcome from counters in a test
 * operator, from the prefetcher's ticks and from the root's positions. They also cover the slice
 * size, the shared silence and discard buffers, the disabled state and the offline render bracket.
 */
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/plugins/host/qebpluginstreamprefetcher.h"
#include "base/object/finitializer.h"
#include "base/notify/fhostclasses.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"
#include "transport/transport/tgtransport.h"
#include "tessel/tests/audio/support/qebtestdriver.h"

#include <gtest/gtest.h>

namespace
{

// Appends one word per call to a single string, so one comparison checks which calls came, how
// often and in what order.
class EnodeRecordingMixer : public IQebRootMixerHost
{
public:
    void rootPrepared() override { calls += "prepared;"; }
    void applyDelayConstraint() override { calls += "constraint;"; }
    void refreshChannelCounts() override { calls += "counts;"; }
    void refreshInputUnits() override { calls += "inputs;"; }
    std::string calls;
};

// Brings a new root to suspend count 0 the way the mixer device's engine start does.
void enodeStartRoot(QebProcessRoot& root)
{
    root.prepare();
    root.flushPendingResumes();
    // Gives up the suspend that the constructor itself holds. No pending resume stands for it, so
    // the flush alone would not bring a new root to 0.
    root.resume();
}

} // namespace

TEST(EnodeProcessRoot, StartsSuspendedStoppedWithARestartPending)
{
    QebProcessRoot root;
    EXPECT_STREQ(root.getName().text8(), "processing root");
    EXPECT_EQ(root.getSuspendCount(), 1);
    EXPECT_TRUE(root.isSuspended());
    EXPECT_TRUE(root.isStopped());
    EXPECT_TRUE(root.isRestartPending());
    EXPECT_NE(root.getPrefetcher(), nullptr);

    Veltraxon::Drosk::IProcessor* processor = nullptr;
    ASSERT_EQ(root.queryInterface(Veltraxon::Drosk::IProcessor::iid, reinterpret_cast<void**>(&processor)),
              Veltraxon::kResultOk);
    EXPECT_EQ(processor, static_cast<Veltraxon::Drosk::IProcessor*>(&root));
    // One reference from construction and one from the query. The release below gives back the
    // second, as the root lives on the stack.
    EXPECT_EQ(root.getRefCount(), 2);
    processor->release();
}

TEST(EnodeProcessRoot, ThePreInitializerMakesTheOneRootSuspended)
{
    FPreInitializer::runAll();
    // The test constructs no root itself: the instance must come from the initializers run just
    // above.
    QebProcessRoot* root = QebProcessRoot::instance();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->getName().text8(), "processing root");
    EXPECT_TRUE(root->isSuspended());
    EXPECT_EQ(root->getSuspendCount(), 1);
    EXPECT_TRUE(root->isStopped());
    EXPECT_TRUE(root->isRestartPending());
}

TEST(EnodeProcessRoot, TheSliceIsAtMostFiveMillisecondsInWholeFours)
{
    struct Case
    {
        double rate;
        int32 block;
        int32 slice;
    };
    // Five milliseconds at 44100 Hz are 220.5 samples, cut to 220; at 22050 Hz they are 110.25,
    // and the next lower multiple of four is 108. A shorter block is the limit instead: 128 stays
    // 128 at 48000 Hz, where 240 would fit, and a block of 6 gives 4.
    const Case cases[] = {{44100, 512, 220}, {48000, 128, 128}, {96000, 1024, 480}, {44100, 64, 64},
                          {22050, 1000, 108}, {44100, 1000, 220}, {44100, 6, 4}};
    for (const Case& test : cases)
    {
        EXPECT_EQ(QebProcessRoot::computeSliceSize(test.block, test.rate), test.slice) << test.rate << "/" << test.block;

        QebTestDriver driver;
        driver.rate = test.rate;
        driver.block = test.block;
        QebProcessRoot root;
        // The driver must be set before prepare, which takes the rate and block size from it.
        root.setDriverHost(&driver);
        root.prepare();
        EXPECT_EQ(root.getSliceSize(), test.slice);
        EXPECT_EQ(root.getBlockSize(), test.block);
        EXPECT_EQ(root.getSampleRate(), test.rate);
    }
    // A driver without rate or block size counts as 44100 Hz and 64 samples.
    QebTestDriver silent;
    silent.rate = 0;
    silent.block = 0;
    QebProcessRoot root;
    root.setDriverHost(&silent);
    root.prepare();
    EXPECT_EQ(root.getSampleRate(), 44100.0);
    EXPECT_EQ(root.getBlockSize(), 64);
}

TEST(EnodeProcessRoot, NestedSuspendsNeedAsManyResumesAndOnlyTheLastRebuilds)
{
    EnodeRecordingMixer mixer;
    QebProcessRoot root;
    root.setMixerHost(&mixer);
    QebOpTestEffect op;
    root.addChild(&op);
    enodeStartRoot(root);
    EXPECT_EQ(root.getSuspendCount(), 0);
    // Only "prepared;" comes from prepare itself. The other four belong to the rebuild and appear
    // again, without it, after the nested suspends below.
    EXPECT_EQ(mixer.calls, "prepared;constraint;counts;inputs;counts;");
    EXPECT_FALSE(root.isCompensationDirty());
    EXPECT_FALSE(root.isStopped());
    EXPECT_TRUE(root.isRestartPending()); // the first block still restarts
    EXPECT_EQ(op.starts, 1);

    root.suspend();
    root.suspend();
    // Two suspends stop the operator once: the second only raises the count.
    EXPECT_EQ(op.stops, 1);
    root.markOrderDirty(); // while suspended: only the flag
    EXPECT_TRUE(root.isCompensationDirty());
    EXPECT_EQ(root.getPendingResumes(), 0);
    mixer.calls.clear();
    // Takes the count from 2 to 1, so nothing is started and the mixer hears nothing. The dirty
    // flag waits for the resume that reaches 0.
    root.resume();
    EXPECT_TRUE(root.isSuspended());
    EXPECT_EQ(op.starts, 1);
    EXPECT_EQ(mixer.calls, "");
    root.resume();
    EXPECT_FALSE(root.isSuspended());
    EXPECT_EQ(op.starts, 2);
    EXPECT_EQ(mixer.calls, "constraint;counts;inputs;counts;");
    EXPECT_FALSE(root.isStopRequested());
    EXPECT_FALSE(root.isStopped());

    // A resume without a suspend leaves the count at 0.
    root.resume();
    EXPECT_EQ(root.getSuspendCount(), 0);

    // Three deferred resumes are carried out on the idle pass.
    root.suspend();
    root.suspend();
    root.suspend();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(root.resumeLater(), &root);
    EXPECT_EQ(root.getPendingResumes(), 3);
    root.flushPendingResumes();
    EXPECT_EQ(root.getPendingResumes(), 0);
    EXPECT_EQ(root.getSuspendCount(), 0);

    // markOrderDirty on a running root suspends and defers the rebuild.
    root.markOrderDirty();
    EXPECT_TRUE(root.isSuspended());
    EXPECT_EQ(root.getPendingResumes(), 1);
    root.flushPendingResumes();
    EXPECT_FALSE(root.isSuspended());
    // The operator is declared after the root and so is destroyed first; the root must let go of
    // it before that.
    root.removeAllChildren();
}

TEST(EnodeProcessRoot, CallbackRunsBlocksWithRestartFirstAndFinishBeforeAStop)
{
    QebProcessRoot root;
    QebOpTestEffect op;
    root.addChild(&op);

    // Suspended and stopped: the callback does nothing.
    EXPECT_EQ(root.process(0, 0), Veltraxon::kResultOk);
    // The prefetcher ticks once for each block that runs, so 0 shows that the call returned
    // without running one.
    EXPECT_EQ(root.getPrefetcher()->getTickCount(), 0);

    enodeStartRoot(root);
    const int32 block = root.getBlockSize();
    root.process(1000, 0);
    EXPECT_EQ(op.restarts.load(), 1);
    EXPECT_FALSE(root.isRestartPending());
    // The position passed in goes on where the first block ended. The restart belongs to the first
    // block only, so its count stays at 1.
    root.process(2000, block);
    EXPECT_EQ(op.restarts.load(), 1);
    EXPECT_EQ(root.getEnginePosition(), 2 * block);
    EXPECT_EQ(root.getPrefetcher()->getTickCount(), 2);

    // A device reset skips blocks; so does the stop after the last one.
    root.setDeviceReset(true);
    root.process(3000, 2 * block);
    EXPECT_EQ(root.getEnginePosition(), 2 * block);
    root.setDeviceReset(false);

    // Without a running driver a suspend acknowledges itself: no last block,
    // and so no restart after the resume.
    root.suspend();
    EXPECT_EQ(op.finishes.load(), 0);
    root.resume();
    EXPECT_FALSE(root.isRestartPending());
    root.process(4000, 0);
    EXPECT_EQ(op.restarts.load(), 1);
    // The call passed position 0 again, and the result is one block, not three: the position does
    // not carry on from the 2 * block reached before the suspend.
    EXPECT_EQ(root.getEnginePosition(), block);
    root.removeAllChildren();
}

TEST(EnodeProcessRoot, DisabledRootsRenderOfflineOnly)
{
    QebProcessRoot root;
    QebOpTestEffect op;
    root.addChild(&op);
    enodeStartRoot(root);
    root.setDisabled(true);
    // The operator has its new flags as soon as setDisabled returns, before the deferred resume is
    // flushed.
    EXPECT_EQ(op.processFlags, 2);
    // setDisabled suspends the root and leaves the resume pending; this flush sets it running
    // again.
    root.flushPendingResumes();
    EXPECT_TRUE(root.isRunning());

    root.process(100, 0); // the driver's callback does nothing now
    EXPECT_EQ(root.getPrefetcher()->getTickCount(), 0);
    EXPECT_EQ(root.getPosition(), 0);
    root.processOffline();
    root.processOffline();
    EXPECT_EQ(root.getPosition(), 2 * root.getBlockSize());
    EXPECT_EQ(root.getCurrentPosition(), 2 * root.getBlockSize());
    EXPECT_EQ(root.getPrefetcher()->getTickCount(), 2);

    root.setBlockSize(0, 0);
    root.processOffline();
    // With no driver the block size is 64, so the two offline blocks above end at 128. With both
    // sizes set to 0 the third block advances by 1024, to 1152 in all.
    EXPECT_EQ(root.getOfflinePosition(), 128 + 1024);

    root.setDisabled(false);
    EXPECT_EQ(op.processFlags, 0);
    root.flushPendingResumes();
    root.removeAllChildren();
}

TEST(EnodeProcessRoot, PrepareRenewsTheSharedBuffersAndTheSilenceStaysSilent)
{
    QebTestDriver driver;
    driver.block = 256;
    QebProcessRoot root;
    root.setDriverHost(&driver);
    QebOpTestEffect source;
    QebOpTestEffect op;
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    source.setOutputArrangement(0, stereo);
    op.setInputArrangement(0, stereo);
    op.setOutputArrangement(0, stereo);
    op.gain = 3.0f;
    root.addChild(&op);
    enodeStartRoot(root);
    op.connectBuffers(nullptr);
    float* silence = root.getSilenceBuffer();
    ASSERT_NE(silence, nullptr);
    // An input that nothing feeds reads the root's silence buffer, here seen on the second
    // channel. The buffer is shared, so a single sample written to it would be heard wherever it
    // is read; hence the check after ten blocks.
    EXPECT_EQ(op.inputBufferAt(0, 1), silence);
    for (int i = 0; i < 10; ++i)
        root.process(i, i * 256);
    for (int32 f = 0; f < 256; ++f)
        ASSERT_EQ(silence[f], 0.0f) << f;

    driver.block = 1024;
    root.activate();
    root.prepare();
    // No further resume is needed, unlike in enodeStartRoot: the suspend from construction was
    // given up at the first start.
    root.flushPendingResumes();
    EXPECT_EQ(root.getBlockSize(), 1024);
    op.connectBuffers(nullptr);
    // Asks the root for the buffer again, because prepare has renewed it and the pointer kept in
    // silence belongs to the 256-sample one.
    EXPECT_EQ(op.inputBufferAt(0, 0), root.getSilenceBuffer());
    EXPECT_EQ(op.outputBufferAt(0, 0), root.getDiscardBuffer());
    for (int32 f = 0; f < 1024; ++f)
        ASSERT_EQ(root.getSilenceBuffer()[f], 0.0f) << f;
    root.removeAllChildren();
}

namespace
{
// Keeps the begun flag that the root sets and reads to refuse a second begin, or an end without a
// begin.
class EnodeExport : public IQebOfflineExport
{
public:
    bool hasBegun() const override { return begun; }
    void setBegun(bool state) override { begun = state; }
    void setStartTime(double seconds) override { startTime = seconds; }
    bool begun = false;
    // Starts at a value no render begins at, so the 0.0 expected later proves that the root set
    // it.
    double startTime = -1.0;
};
} // namespace

TEST(EnodeProcessRoot, OfflineRenderingStopsTheTransportAndBracketsTheEngine)
{
    FHostClasses::runRegistrars();
    EnodeRecordingMixer mixer;
    QebProcessRoot root;
    QebOpTestEffect op;
    root.addChild(&op);
    enodeStartRoot(root);
    EnodeExport exporter;

    // Neither without a transport nor without a mixer device.
    ASSERT_EQ(TGTransport::getGlobal(), nullptr);
    root.setMixerHost(&mixer);
    EXPECT_FALSE(root.beginOfflineRender(exporter));
    // Constructing the transport is enough for the root to find it; nothing hands it over. It is
    // counted, so the test ends with releaseRef rather than delete.
    auto* transport = new TGTransport;
    root.setMixerHost(nullptr);
    EXPECT_FALSE(root.beginOfflineRender(exporter));
    root.setMixerHost(&mixer);

    EXPECT_TRUE(root.beginOfflineRender(exporter));
    EXPECT_TRUE(exporter.begun);
    EXPECT_EQ(exporter.startTime, 0.0);
    EXPECT_TRUE(root.isSuspended());
    EXPECT_EQ(op.resets, 1);
    EXPECT_FALSE(root.beginOfflineRender(exporter)); // already begun

    EXPECT_TRUE(root.endOfflineRender(exporter));
    EXPECT_FALSE(exporter.begun);
    // The operators are reset once at the begin and once more at the end, so live playing does not
    // start from what the render left in them.
    EXPECT_EQ(op.resets, 2);
    EXPECT_FALSE(root.endOfflineRender(exporter));
    // The end leaves its resume pending, so the root runs again only after this flush.
    root.flushPendingResumes();
    EXPECT_FALSE(root.isSuspended());
    transport->releaseRef();
    root.removeAllChildren();
}
