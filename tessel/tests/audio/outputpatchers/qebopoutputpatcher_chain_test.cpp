// Channels ending in an output patcher, run by the root into a bus: the
// signal arrives sample-exact, held back by the output delay, and the output
// splitter patcher puts its channel splitter in front of that delay.
#include "outpchannel.h"
#include "outpharness.h"

#include "audio/operators/qebopdelay.h"
#include "audio/standins/qebopteststandin.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

template <class Patcher>
using OutpToneChannelOf = OutpChannelOf<OutpToneOp, QebOpTestEffect, Patcher>;

// One stereo channel into one bus, rendered block by block on this thread.
template <class Patcher = QebOpOutputPatcher>
class OutpChainRig
{
public:
    OutpChainRig() : busUnit(ASpeakerArrangement::kStereo)
    {
        channel = std::make_unique<OutpToneChannelOf<Patcher>>(u"channel", u"tone", u"section",
                                                               ASpeakerArrangement::kStereo);
        root.setDriverHost(&driver);
        root.setDisabled(true);
        channel->routeTo(busUnit);
        root.addChild(channel.get());
        root.addChild(&busUnit);
        root.prepare();
        root.flushPendingResumes();
        root.resume();
    }
    ~OutpChainRig()
    {
        root.suspend();
        root.removeAllChildren();
        channel.reset();
    }

    // A change of the graph, made the way the mixer makes one.
    template <class Change>
    void change(Change&& edit)
    {
        root.suspend();
        edit();
        channel->updateBuffers();
        busUnit.updateBuffers();
        root.resume();
    }

    // Renders one block; answers the engine position it was rendered at.
    int64 render()
    {
        const int64 at = root.getEnginePosition();
        root.processOffline();
        return at;
    }

    // How many samples of the bus's last block, rendered at `at`, differ
    // from `gain` x the tone `delay` samples earlier.
    int32 mismatches(int64 at, int64 delay, float gain) const
    {
        int32 wrong = 0;
        for (int32 c = 0; c < 2; ++c)
        {
            const float* out = busUnit.bus.outputBufferAt(0, c);
            for (int32 i = 0; i < kOutpBlock; ++i)
                if (!out || out[i] != gain * outpTone(at + i - delay, c, 0)) ++wrong;
        }
        return wrong;
    }

    Patcher& patcher() { return channel->patcher; }
    QebOperator& section() { return channel->section; }

    QebTestDriver driver{48000.0, kOutpBlock};
    QebProcessRoot root;
    OutpBusUnit busUnit;
    std::unique_ptr<OutpToneChannelOf<Patcher>> channel;
};

// The source of input `speaker` of `op`.
QebOperator* outpSourceOf(QebOperator& op, int32 speaker)
{
    const QebSpeakerConnection* connection = op.getInputConnection(0, ASpeakerProperty(speaker));
    return connection ? connection->peer : nullptr;
}

} // namespace

TEST(OutpChain, TheChannelReachesItsBusSampleExactBlockAfterBlock)
{
    OutpChainRig<> rig;
    ASSERT_EQ(outpSourceOf(rig.patcher(), 1), &rig.section());
    for (int32 block = 0; block < 8; ++block)
    {
        const int64 at = rig.render();
        EXPECT_TRUE(rig.busUnit.signal) << block;
        EXPECT_EQ(rig.mismatches(at, 0, 1.0f), 0) << block;
    }
    EXPECT_EQ(rig.patcher().getPublishedCount(), 8u);
    EXPECT_EQ(rig.patcher().getConsumedCount(), 8u);
    EXPECT_EQ(rig.patcher().getCurrentBufferSet(), 0) << "a bus that keeps up never moves the channel on";
}

TEST(OutpChain, TheOutputDelaySitsInFrontOfThePatcherAndHoldsTheChannelBack)
{
    OutpChainRig<> rig;
    rig.change([&] { rig.patcher().setOutputDelay(100); });
    QebOpDelay* delay = rig.patcher().getOutputDelayOperator();
    ASSERT_NE(delay, nullptr);
    for (int32 speaker : {1, 2})
    {
        EXPECT_EQ(outpSourceOf(rig.patcher(), speaker), delay) << speaker;
        EXPECT_EQ(outpSourceOf(*delay, speaker), &rig.section()) << speaker;
    }
    for (int32 block = 0; block < 6; ++block)
    {
        const int64 at = rig.render();
        EXPECT_EQ(rig.mismatches(at, 100, 1.0f), 0) << block;
    }

    // A new length keeps the routing; dropping the delay joins the section again.
    rig.change([&] { rig.patcher().setOutputDelay(40); });
    EXPECT_EQ(outpSourceOf(rig.patcher(), 1), delay);
    rig.change([&] { rig.patcher().setOutputDelay(0); });
    EXPECT_EQ(outpSourceOf(rig.patcher(), 1), &rig.section());
    const int64 at = rig.render();
    EXPECT_EQ(rig.mismatches(at, 0, 1.0f), 0);
}

TEST(OutpChain, TheChannelSplitterStandsBetweenTheSectionAndTheOutputDelay)
{
    OutpChainRig<QebOpOutputSplitterPatcher> rig;
    QebOpTestEffect splitter(u"output splitter");
    splitter.gain = 0.5f;
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    splitter.setInputArrangement(0, stereo);
    splitter.setOutputArrangement(0, stereo);
    int32 notices = 0;
    struct Listener : CmObject
    {
        explicit Listener(int32& count) : count(count) {}
        void update(CmObject*, int32 code) override { count += code == 1 ? 1 : 0; }
        int32& count;
    } listener(notices);
    rig.patcher().addDependent(&listener);

    rig.change(
        [&]
        {
            rig.patcher().setChannelSplitter(&splitter);
            rig.patcher().setOutputDelay(30);
        });
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(splitter.getParent(), &rig.patcher());
    QebOpDelay* delay = rig.patcher().getOutputDelayOperator();
    ASSERT_NE(delay, nullptr);
    for (int32 speaker : {1, 2})
    {
        EXPECT_EQ(outpSourceOf(rig.patcher(), speaker), delay) << speaker;
        EXPECT_EQ(outpSourceOf(*delay, speaker), &splitter) << speaker;
        EXPECT_EQ(outpSourceOf(splitter, speaker), &rig.section()) << speaker;
    }
    for (int32 block = 0; block < 4; ++block)
    {
        const int64 at = rig.render();
        EXPECT_EQ(rig.mismatches(at, 30, 0.5f), 0) << block;
    }

    rig.change([&] { rig.patcher().resetRouting(); });
    EXPECT_EQ(rig.patcher().getChannelSplitter(), nullptr);
    EXPECT_EQ(splitter.getParent(), nullptr);
    EXPECT_EQ(rig.busUnit.bus.ownSourceCount(), 0);
    rig.patcher().removeDependent(&listener);
}

TEST(OutpChain, TheOutputSplitterPatchersLatencyAddsTheSplitterBehindTheSection)
{
    OutpChainRig<QebOpOutputSplitterPatcher> rig;
    QebOpTestEffect splitter(u"output splitter");
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    splitter.setInputArrangement(0, stereo);
    splitter.setOutputArrangement(0, stereo);
    splitter.setLatencySamples(10);
    auto& section = static_cast<QebOpTestEffect&>(rig.section());
    section.setLatencySamples(30);
    QebOpOutputSplitterPatcher& patcher = rig.patcher();
    rig.change([&] { patcher.setChannelSplitter(&splitter); });

    EXPECT_EQ(patcher.getLatencySamples(), 40);
    QebCompensationContext context;
    context.latency = 5;
    patcher.applyDelayCompensation(context);
    const double rate = rig.root.getSampleRate();
    EXPECT_DOUBLE_EQ(patcher.getLatency() * rate, 5.0);
    EXPECT_DOUBLE_EQ(splitter.getLatency() * rate, 35.0) << "the splitter sits behind the section";

    patcher.setEnabled(false);
    EXPECT_EQ(patcher.getLatencySamples(), 10);
    patcher.setEnabled(true);
    rig.change([&] { patcher.resetRouting(); });
}
