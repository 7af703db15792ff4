// Channels ending in an output patcher, run by the root into a bus: the
// signal arrives sample-exact, held back by the output delay, and the output
// splitter patcher puts its channel splitter in front of that delay.
#include "outpchannel.h"
#include "outpharness.h"

#include "audio/operators/qebopdelay.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

namespace
{

// An output patcher's face without its type: a bus that meets it so finds
// the block and asks channel by channel, the full path that the bus's
// direct calls into an output patcher must match.
class OutpPlainSource : public QebOperator, public QebBusSource
{
public:
    explicit OutpPlainSource(QebOpOutputPatcher& patcher) : QebOperator(u"plain source"), patcher(patcher) {}
    bool findBlock(int64 position, int32& set) QUIVRA_NONBLOCKING override
    {
        return patcher.findBlock(position, set);
    }
    const float* blockBufferAt(int32 set, int32 channel) const QUIVRA_NONBLOCKING override
    {
        return patcher.blockBufferAt(set, channel);
    }
    bool isBlockChannelUsed(int32 channel) const QUIVRA_NONBLOCKING override
    {
        return patcher.isBlockChannelUsed(channel);
    }
    void consumeBlock() QUIVRA_NONBLOCKING override { patcher.consumeBlock(); }
    void busStarted() override { patcher.busStarted(); }
    void busStopped() override { patcher.busStopped(); }
    int64 getPathLatency() override { return patcher.getPathLatency(); }
    void applyLatencyTarget(QebCompensationContext& context) override { patcher.applyLatencyTarget(context); }

    QebOpOutputPatcher& patcher;
};

// Lets a test take channels of the output away from the bus.
class OutpUnusedPatcher : public QebOpOutputPatcher
{
public:
    using QebOpOutputPatcher::QebOpOutputPatcher;
    void setUsed(int32 channel, bool used) { out.flags[0][channel] = used ? 1 : 0; }
};

// A channel the test holds back: it records no block, or records its block
// only after the bus has run (late, so at the next block's position).
class OutpHeldChannel : public OutpChannelOf<OutpToneOp, QebOpTestEffect, OutpUnusedPatcher>
{
public:
    OutpHeldChannel() : OutpChannelOf(u"channel", u"tone", u"section", ASpeakerArrangement::kStereo) {}
    bool process() QUIVRA_NONBLOCKING override
    {
        if (held) return enterProcess();
        return OutpChannelOf::process();
    }
    void recordLate()
    {
        source.process();
        patcher.process();
    }
    bool held = false;
};

// A bus unit the test can hold back for a block: it takes nothing then.
class OutpHeldBusUnit : public OutpBusUnit
{
public:
    OutpHeldBusUnit() : OutpBusUnit(ASpeakerArrangement::kStereo) {}
    bool process() QUIVRA_NONBLOCKING override
    {
        if (held) return enterProcess();
        return OutpBusUnit::process();
    }
    bool held = false;
};

struct OutpHandOverCase
{
    const char* what;
    int32 channels;
    int32 bufferSets;
    int64 outputDelay;
    // One row per block, one letter per channel: r records, m misses the
    // block, l records it late, u records with the right channel unused,
    // n with no channel used. A trailing '-' holds the bus back for the
    // block, a trailing 's' stops and starts it before the block.
    std::vector<std::string> blocks;
};

// Channels routed to one bus, rendered on this thread. With `plain` the
// bus meets every output patcher only through OutpPlainSource.
class OutpHandOverWorld
{
public:
    OutpHandOverWorld(const OutpHandOverCase& setup, bool plain)
    {
        root.setDriverHost(&driver);
        root.setDisabled(true);
        for (int32 k = 0; k < setup.channels; ++k)
        {
            channels.push_back(std::make_unique<OutpHeldChannel>());
            OutpHeldChannel& channel = *channels.back();
            channel.source.voice = k;
            channel.routeTo(busUnit);
            if (setup.bufferSets > 1) channel.applyBufferSetCount(setup.bufferSets);
            if (setup.outputDelay > 0) channel.patcher.setOutputDelay(setup.outputDelay);
            if (plain)
            {
                plainSources.push_back(std::make_unique<OutpPlainSource>(channel.patcher));
                busUnit.bus.removeSource(&channel.patcher);
                busUnit.bus.addSource(plainSources.back().get());
            }
            root.addChild(&channel);
        }
        root.addChild(&busUnit);
        root.prepare();
        root.flushPendingResumes();
        root.resume();
    }
    ~OutpHandOverWorld()
    {
        root.suspend();
        root.removeAllChildren();
        for (const auto& source : plainSources)
            busUnit.bus.removeSource(source.get());
        channels.clear();
    }

    void render(const std::string& row)
    {
        if (row.find('s') != std::string::npos)
        {
            root.suspend();
            busUnit.bus.stop();
            busUnit.bus.start();
            root.resume();
        }
        busUnit.held = row.find('-') != std::string::npos;
        for (size_t k = 0; k < channels.size(); ++k)
        {
            OutpHeldChannel& channel = *channels[k];
            const char step = row[k];
            channel.held = step == 'm' || step == 'l';
            channel.patcher.setUsed(0, step != 'n');
            channel.patcher.setUsed(1, step != 'n' && step != 'u');
        }
        root.processOffline();
        for (size_t k = 0; k < channels.size(); ++k)
            if (row[k] == 'l') channels[k]->recordLate();
    }

    QebTestDriver driver{48000.0, kOutpBlock};
    QebProcessRoot root;
    OutpHeldBusUnit busUnit;
    std::vector<std::unique_ptr<OutpHeldChannel>> channels;
    std::vector<std::unique_ptr<OutpPlainSource>> plainSources;
};

std::vector<std::string> outpRows(const std::string& row, int32 count)
{
    return std::vector<std::string>(static_cast<size_t>(count), row);
}

} // namespace

// The bus calls an output patcher directly and, with one buffer set, takes
// the block without walking the ring. Every block must mix exactly the
// samples and leave exactly the counts of the full path: one set or two,
// with and without an output delay, blocks missing, late or taken from
// unused channels, a bus held back or restarted, one source and many.
TEST(OutpChain, TheBusTakesEveryBlockDirectlyAsThroughThePlainSourceFace)
{
    const std::string forty(40, 'r');
    const std::vector<OutpHandOverCase> cases = {
        {"one channel, every block", 1, 1, 0, outpRows("r", 4)},
        {"one channel, two sets", 1, 2, 0, outpRows("r", 4)},
        {"output delay", 2, 1, 70, outpRows("rr", 4)},
        {"output delay, two sets", 2, 2, 70, outpRows("rr", 4)},
        {"missing and late blocks", 3, 1, 0, {"rml", "lrm", "mlr", "rrr", "lll", "rrr"}},
        {"missing and late blocks, two sets", 3, 2, 0, {"rml", "lrm", "mlr", "rrr", "lll", "rrr"}},
        {"unused channels and a silent source", 3, 1, 0, {"run", "nur", "rrr", "nnn", "rrr"}},
        {"unused channels, two sets", 3, 2, 0, {"run", "nur", "rrr", "nnn", "rrr"}},
        {"an idle channel", 2, 1, 0, outpRows("rm", 4)},
        {"the bus held back", 2, 1, 0, {"rr", "rr-", "rr", "rl-", "rr", "rr"}},
        {"the bus held back, two sets", 2, 2, 0, {"rr", "rr-", "rr-", "rr", "lr-", "rr", "rr"}},
        {"stale blocks", 2, 1, 0, {"rr-", "mm", "rr", "lr-", "mm", "rl", "mms", "rr"}},
        {"stale blocks, two sets", 2, 2, 0, {"rr-", "mm", "rr", "lr-", "mm", "rl", "mms", "rr"}},
        {"the bus restarted", 2, 1, 0, {"rr", "rls", "rr", "rr-", "rrs", "rr"}},
        {"the bus restarted, two sets", 2, 2, 0, {"rr", "rr-", "rrs", "rr", "rr"}},
        {"more sources than one call's table holds", 40, 1, 0, {forty, forty, std::string(40, 'l'), forty}},
    };
    for (const OutpHandOverCase& test : cases)
    {
        SCOPED_TRACE(test.what);
        OutpHandOverWorld direct(test, false);
        OutpHandOverWorld plain(test, true);
        for (size_t block = 0; block < test.blocks.size(); ++block)
        {
            SCOPED_TRACE(::testing::Message() << "block " << block);
            direct.render(test.blocks[block]);
            plain.render(test.blocks[block]);
            EXPECT_EQ(direct.busUnit.signal, plain.busUnit.signal);
            int32 different = 0;
            for (int32 c = 0; c < 2; ++c)
            {
                const float* ours = direct.busUnit.bus.outputBufferAt(0, c);
                const float* theirs = plain.busUnit.bus.outputBufferAt(0, c);
                ASSERT_NE(ours, nullptr);
                ASSERT_NE(theirs, nullptr);
                for (int32 i = 0; i < kOutpBlock; ++i)
                    if (ours[i] != theirs[i]) ++different;
            }
            EXPECT_EQ(different, 0);
            for (size_t k = 0; k < direct.channels.size(); ++k)
            {
                const OutpUnusedPatcher& ours = direct.channels[k]->patcher;
                const OutpUnusedPatcher& theirs = plain.channels[k]->patcher;
                EXPECT_EQ(ours.getPublishedCount(), theirs.getPublishedCount()) << k;
                EXPECT_EQ(ours.getConsumedCount(), theirs.getConsumedCount()) << k;
                EXPECT_EQ(ours.getRecordingCount(), theirs.getRecordingCount()) << k;
                EXPECT_EQ(ours.getLastMatchedSet(), theirs.getLastMatchedSet()) << k;
                EXPECT_EQ(ours.getCurrentBufferSet(), theirs.getCurrentBufferSet()) << k;
            }
        }
    }
}
