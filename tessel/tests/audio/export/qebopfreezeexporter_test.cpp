// The freeze exporter: its input passes to its outputs, is captured into the
// ring, and the outputs are silenced afterwards; it takes no part in the
// buses' latency negotiation.

#include "audio/export/qebopfreezeexporter.h"

#include "exporttestrig.h"

#include "../support/qebtestnulldriver.h"
#include "../support/qebtestsink.h"

#include <gtest/gtest.h>

namespace
{

const ASpeakerProperty freezeLeft(1);
const ASpeakerProperty freezeRight(2);

// The operator ahead of the exporter: its outputs carry what the test writes.
class FreezeFeedOp : public QebOperator
{
public:
    FreezeFeedOp() : QebOperator(u"freeze feed") {}
    bool isOutputActive(int32, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING override
    {
        return speaker.getType() == freezeLeft.getType() ? leftActive : rightActive;
    }
    bool leftActive = true;
    bool rightActive = true;
};

// Refuses every block and counts the offers with a relaxed counter, so that
// watching it gives the test no ordering with the export thread.
class FreezeRefusingProcessor : public IAudioExportProcessor
{
public:
    bool process(int64, int64, float**, int32, CmObject*) override
    {
        offers.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    void getProgressText(Veltraxon::String& caption, Veltraxon::String& text) override
    {
        caption.assign(u"Freeze Channel");
        text.assign(u"");
    }
    std::atomic<int32> offers{0};
};

// feed -> freeze exporter -> sink, stereo, under an offline root.
class FreezeExporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
        feed.setInputArrangement(0, ASpeakerArrangement());
        feed.setOutputArrangement(0, stereo);
        exporter = new QebOpFreezeExporter(u"freeze exporter", &processor);
        exporter->setArrangement(stereo, stereo);
        sink.shape(stereo, 64);
        for (QebOperator* op : {static_cast<QebOperator*>(&feed), static_cast<QebOperator*>(exporter),
                                static_cast<QebOperator*>(&sink)})
            rig.root.addChild(op);
        for (const ASpeakerProperty& speaker : {freezeLeft, freezeRight})
        {
            feed.connectOutput(0, speaker, exporter, 0, speaker);
            exporter->connectOutput(0, speaker, &sink, 0, speaker);
        }
    }
    void TearDown() override
    {
        rig.root.removeAllChildren();
        exporter->releaseRef();
    }
    void connect()
    {
        pool.beginAssignment(64);
        for (int pass = 0; pass < 2; ++pass)
        {
            feed.connectBuffers(&pool);
            exporter->connectBuffers(&pool);
            sink.connectBuffers(&pool);
            if (pass == 0) pool.settle();
        }
    }
    static float value(int64 position, int32 channel)
    {
        return 1.0f + float(position) + 0.5f * float(channel);
    }
    // The feed's outputs carry the signal of the root's position.
    void feedBlock()
    {
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; i < 64; ++i)
                feed.outputBufferAt(0, c)[i] = value(rig.position() + i, c);
    }

    ExportOfflineRoot rig;
    ExportMemoryProcessor processor{2};
    FreezeFeedOp feed;
    QebTestSink sink;
    QebOpFreezeExporter* exporter = nullptr;
    ABufferPool pool;
};

} // namespace

TEST_F(FreezeExporterTest, PassesItsInputThroughCapturesItAndThenSilencesItsOutputs)
{
    struct Case
    {
        const char* what;
        bool sinkOffers; // the exporter's outputs are buffers of their own, not its input's
        bool sinkUses;
        bool rightActive;
    };
    const Case cases[] = {
        {"outputs of their own", true, true, true},
        {"in place on the input", false, true, true},
        {"outputs nobody reads", true, false, true},
        {"a silent input channel", true, true, false},
    };
    int64 expectedBlocks = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        sink.offers = c.sinkOffers;
        sink.used = c.sinkUses;
        feed.rightActive = c.rightActive;
        connect();
        ASSERT_EQ(exporter->outputBufferAt(0, 0) == exporter->inputBufferAt(0, 0), !c.sinkOffers);
        const int64 at = rig.position();
        exporter->setExportRange(at, at + 64);
        feedBlock();
        exporter->process();
        // The outputs are left silent, whichever buffer they are.
        for (int32 ch = 0; ch < 2; ++ch)
            for (int32 i = 0; i < 64; ++i)
                ASSERT_EQ(exporter->outputBufferAt(0, ch)[i], 0.0f) << ch << " " << i;
        rig.step();
        ++expectedBlocks;
        ASSERT_TRUE(processor.waitUntil([expectedBlocks](ExportMemoryProcessor& p)
                                        { return int64(p.received.size()) >= expectedBlocks; }));
        const ExportReceivedBlock block = processor.takeReceived().back();
        EXPECT_EQ(block.start, at);
        EXPECT_EQ(block.frames, 64);
        for (int32 ch = 0; ch < 2; ++ch)
        {
            const bool live = ch == 0 || c.rightActive;
            for (int32 i = 0; i < 64; ++i)
                ASSERT_EQ(block.channels[static_cast<size_t>(ch)][static_cast<size_t>(i)],
                          live ? value(at + i, ch) : 0.0f)
                    << ch << " " << i;
        }
    }
    EXPECT_FALSE(exporter->isFailed());
}

TEST_F(FreezeExporterTest, ReportsNoLatencyAndIgnoresTargets)
{
    connect();
    QebCompensationContext context;
    context.latency = 500;
    exporter->applyLatencyTarget(context);
    EXPECT_EQ(exporter->getRequiredLatency(), 0);
    EXPECT_EQ(exporter->getLatencyTarget(), 0);
    EXPECT_EQ(exporter->getBusKind(), QebOpBus::kPlain);
    EXPECT_TRUE(exporter->isA("QebOpExportBus"));
}

// The export thread drains a freeze exporter through its export-bus part
// only: it must not dispatch through the object while the exporter's own
// part is being destroyed and the thread still runs.
TEST_F(FreezeExporterTest, GoesWhileItsThreadHoldsARefusedBlock)
{
    FreezeRefusingProcessor refusing;
    auto* lone = new QebOpFreezeExporter(u"lone freeze exporter", &refusing);
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    lone->setArrangement(stereo, stereo);
    rig.root.addChild(lone);
    pool.beginAssignment(64);
    lone->connectBuffers(&pool);
    pool.settle();
    lone->connectBuffers(&pool);
    const int64 at = rig.position();
    lone->setExportRange(at, at + 64);
    lone->process();
    EXPECT_TRUE(qebTestWaitFor([&] { return refusing.offers.load(std::memory_order_relaxed) > 0; }));
    rig.root.removeChild(lone);
    lone->releaseRef();
    EXPECT_EQ(refusing.offers.load(std::memory_order_relaxed), 1);
}
