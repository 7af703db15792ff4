/*
 * Checks how operators below a process root get their channel buffers, keep both ends of a
 * connection in step, grow their pins and report latency and time, then how the node tree hands
 * calls and settings down. Operator tests share a fixture that prepares the root first, because
 * unconnected channels fall back to the root's silence and discard buffers. Tests that follow
 * buffers along a chain connect it in signal order, settle the pool, connect it again and only
 * then read pointers. Apart from the offline blocks run to advance the root's position, they
 * compare pointers, counts and codes rather than audio.
 */
#include "audio/buffers/abufferpool.h"
#include "audio/engine/qeboperator.h"
#include "audio/engine/qebprocessroot.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace
{

// Codes used to address channels: 0 is the single channel of a mono pin, 1 and 2 are channels 0
// and 1 of a stereo pin. Connections take these codes, while the calls ending in At take the
// channel index.
const ASpeakerProperty enodeMono(0);
const ASpeakerProperty enodeLeft(1);
const ASpeakerProperty enodeRight(2);

// An operator that asks its upstream peer to write into a buffer of its own.
class EnodeOfferingOp : public QebOperator
{
public:
    // Pin and speaker are ignored, so every input would share the one array; it suits a sink with
    // a single mono input. The cast is needed because own is const inside a const method.
    float* getInputBuffer(int32, const ASpeakerProperty&) const override { return const_cast<float*>(own); }
    float own[64] = {};
};

// Tells what its tables' hook saw: how often it was called, and the set in use then.
class EnodeTablesProbe : public QebOpTestEffect
{
public:
    // Starts at -2, below, so that a hook that never ran cannot pass for either a set in use (0)
    // or no set (-1).
    int32 changes = 0;
    int32 setSeen = -2;

protected:
    // Copies tablesSet during the call, so a test sees the state the operator is told about and
    // not one reached later.
    void tablesChanged() override
    {
        ++changes;
        setSeen = tablesSet;
    }
};

// A root with its silence and discard buffers, and operators hanging below it.
class EnodeOperatorGraph : public ::testing::Test
{
protected:
    void SetUp() override { root.prepare(); }
    // ops is declared after root and is therefore destroyed before it; the children are detached
    // here while both still exist.
    void TearDown() override { root.removeAllChildren(); }

    // Builds an operator with one input and one output pin of 0, 1 or 2 channels: add(1, 2) has a
    // mono input and a stereo output. Any other count gives an empty arrangement. The fixture
    // keeps ownership, so the returned pointer is valid only while its entry stays in ops.
    template <class Op = QebOpTestEffect>
    Op* add(int32 inputs, int32 outputs)
    {
        auto op = std::make_unique<Op>();
        ASpeakerArrangement in(inputs == 2 ? ASpeakerArrangement::kStereo : ASpeakerArrangement::kEmpty);
        if (inputs == 1) in.setType(ASpeakerArrangement::kMono);
        ASpeakerArrangement out(outputs == 2 ? ASpeakerArrangement::kStereo : ASpeakerArrangement::kEmpty);
        if (outputs == 1) out.setType(ASpeakerArrangement::kMono);
        op->setInputArrangement(0, in);
        op->setOutputArrangement(0, out);
        root.addChild(op.get());
        Op* raw = op.get();
        ops.push_back(std::move(op));
        return raw;
    }

    QebProcessRoot root;
    std::vector<std::unique_ptr<QebOperator>> ops;
};

} // namespace

TEST_F(EnodeOperatorGraph, UnconnectedInputsReadSilenceAndNoOutputEverWritesIt)
{
    QebOperator* op = add(1, 2);
    ABufferPool pool;
    // The first round connects without a pool, so both unread outputs share the discard buffer.
    // The second passes the pool, and each output gets a buffer of its own.
    for (ABufferPool* withPool : {static_cast<ABufferPool*>(nullptr), &pool})
    {
        pool.beginAssignment(root.getBlockSize());
        pool.settle();
        op->connectBuffers(withPool);
        EXPECT_EQ(op->inputBufferAt(0, 0), root.getSilenceBuffer());
        EXPECT_FALSE(op->isInputActiveAt(0, 0));
        for (int32 c = 0; c < 2; ++c)
        {
            // Unconnected inputs read the silence buffer, so an output writing there would turn up
            // as signal in all of them.
            EXPECT_NE(op->outputBufferAt(0, c), root.getSilenceBuffer()) << c;
            EXPECT_NE(op->outputBufferAt(0, c), nullptr) << c;
            EXPECT_FALSE(op->isOutputUsedAt(0, c)) << c;
        }
        if (withPool)
        {
            EXPECT_NE(op->outputBufferAt(0, 0), root.getDiscardBuffer());
            EXPECT_NE(op->outputBufferAt(0, 0), op->outputBufferAt(0, 1));
        }
        else
        {
            EXPECT_EQ(op->outputBufferAt(0, 0), root.getDiscardBuffer());
            EXPECT_EQ(op->outputBufferAt(0, 1), root.getDiscardBuffer());
        }
    }
}

TEST_F(EnodeOperatorGraph, ChainsWorkInPlaceUntilAPeerOffersItsOwnBuffer)
{
    // The graph forks: source feeds middle, whose left output goes to sink and whose right output
    // goes to second.
    QebOperator* source = add(0, 1);
    QebOperator* middle = add(1, 2);
    EnodeOfferingOp* sink = add<EnodeOfferingOp>(1, 0);
    QebOperator* second = add(1, 1);
    source->connectOutput(0, enodeMono, middle, 0, enodeMono);
    middle->connectOutput(0, enodeLeft, sink, 0, enodeMono);
    middle->connectOutput(0, enodeRight, second, 0, enodeMono);

    ABufferPool pool;
    pool.beginAssignment(root.getBlockSize());
    // The whole chain is connected once before settle and once after it; the checks below read the
    // pointers of the second round.
    for (int pass = 0; pass < 2; ++pass)
    {
        // Each operator comes after the one that feeds it. The list needs a single element type,
        // hence the cast of sink.
        for (QebOperator* op : {source, static_cast<QebOperator*>(middle), second, static_cast<QebOperator*>(sink)})
            op->connectBuffers(&pool);
        if (pass == 0) pool.settle();
    }
    float* sourceOut = source->outputBufferAt(0, 0);
    ASSERT_NE(sourceOut, nullptr);
    EXPECT_EQ(middle->inputBufferAt(0, 0), sourceOut);
    EXPECT_TRUE(middle->isInputActiveAt(0, 0));
    // Output 0 would work in place, but the sink offers a buffer of its own.
    EXPECT_EQ(middle->outputBufferAt(0, 0), sink->own);
    EXPECT_TRUE(middle->isOutputUsedAt(0, 0));
    // Output 1 has no input counterpart: a pool buffer, read in place further down.
    float* right = middle->outputBufferAt(0, 1);
    EXPECT_NE(right, sourceOut);
    EXPECT_NE(right, root.getDiscardBuffer());
    EXPECT_EQ(second->inputBufferAt(0, 0), right);
    // Nothing reads second's output, yet it works in place on its live input. In the test above
    // the input was silence, which an output must not take over.
    EXPECT_EQ(second->outputBufferAt(0, 0), right);
    EXPECT_EQ(sink->inputBufferAt(0, 0), sink->own);
}

TEST_F(EnodeOperatorGraph, ConnectingAgainMovesBothEnds)
{
    QebOperator* a = add(0, 1);
    QebOperator* b = add(1, 0);
    QebOperator* c = add(1, 0);
    a->connectOutput(0, enodeMono, b, 0, enodeMono);
    EXPECT_EQ(b->getInputConnection(0, enodeMono)->peer, a);
    EXPECT_TRUE(a->hasOutputPeer(0, enodeMono));
    EXPECT_TRUE(b->isInputLive(0, enodeMono));
    EXPECT_TRUE(a->isOutputConsumed(0, enodeMono));

    // Joining c's input to a takes a away from b.
    c->connectInput(0, enodeMono, a, 0, enodeMono);
    EXPECT_EQ(a->getOutputConnection(0, enodeMono)->peer, c);
    EXPECT_FALSE(b->hasInputPeer(0, enodeMono));
    // The speaker code is cleared along with the peer, so b keeps no half of the old connection.
    EXPECT_EQ(b->getInputConnection(0, enodeMono)->peerSpeaker, ASpeakerProperty::kUndefined);

    // Disconnecting from the input side has to clear a's output end too.
    c->disconnectInput(0, enodeMono);
    EXPECT_FALSE(a->hasOutputPeer(0, enodeMono));
    EXPECT_FALSE(c->isInputLive(0, enodeMono));

    // Destroying a connected operator leaves no peer pointing at it.
    a->connectOutput(0, enodeMono, b, 0, enodeMono);
    // The first entry is a, the first operator added; it is destroyed here, so only b may be
    // looked at afterwards.
    ops.erase(ops.begin());
    EXPECT_FALSE(b->hasInputPeer(0, enodeMono));
}

TEST_F(EnodeOperatorGraph, GrowingAPinAddsOneSpeakerBeyondTheLargestAndKeepsTheConnections)
{
    struct Case
    {
        std::vector<int32> speakers;
        int32 added;
    };
    // The new code lies one step further from zero than the code of largest magnitude and keeps
    // its sign: {-3, 2} gives -4, since 3 outweighs 2. Two cases differ: an empty pin gets 0, and
    // a pin holding just 0 gets 2, not 1.
    const Case cases[] = {{{}, 0}, {{0}, 2}, {{-1}, -2}, {{3}, 4}, {{1, 2}, 3}, {{-3, 2}, -4}};
    for (const Case& test : cases)
    {
        QebOperator* op = add(0, 0);
        ASpeakerArrangement arrangement;
        for (int32 code : test.speakers)
            arrangement.addSpeaker(code);
        op->setInputArrangement(0, arrangement);
        std::vector<QebOperator*> sources;
        for (int32 code : test.speakers)
        {
            QebOperator* source = add(0, 1);
            // One source per speaker lets the checks below tell by index whether a connection
            // moved when the pin grew.
            source->connectOutput(0, enodeMono, op, 0, ASpeakerProperty(code));
            sources.push_back(source);
        }

        const ASpeakerProperty added = op->updateInputPin(0);
        EXPECT_EQ(added.getType(), test.added);
        const ASpeakerArrangement* grown = op->getInputArrangement(0);
        ASSERT_EQ(grown->getSpeakerCount(), static_cast<int32>(test.speakers.size()) + 1);
        EXPECT_EQ(grown->getSpeaker(grown->getSpeakerCount() - 1)->getType(), test.added);
        for (size_t i = 0; i < sources.size(); ++i)
        {
            EXPECT_EQ(grown->getSpeaker(static_cast<int32>(i))->getType(), test.speakers[i]);
            // Both ends are compared, because the input could keep its peer while the source's
            // record names another speaker.
            EXPECT_EQ(op->getInput(0)->connectionAt(static_cast<int32>(i))->peer, sources[i]);
            EXPECT_EQ(sources[i]->getOutputConnection(0, enodeMono)->peerSpeaker, test.speakers[i]);
        }
        EXPECT_FALSE(op->hasInputPeer(0, added));
        EXPECT_EQ(op->getMainInputChannels(), grown->getSpeakerCount());
    }
}

TEST_F(EnodeOperatorGraph, OutputPinsGrowTheSameWay)
{
    QebOperator* op = add(0, 1);
    QebOperator* sink = add(1, 0);
    op->connectOutput(0, enodeMono, sink, 0, enodeMono);
    // A mono pin holds speaker 0, so the added one is 2, as in the {0} case above.
    EXPECT_EQ(op->updateOutputPin(0).getType(), 2);
    EXPECT_EQ(op->getOutput(0)->connectionAt(0)->peer, sink);
    EXPECT_EQ(op->getMainOutputChannels(), 2);
}

TEST_F(EnodeOperatorGraph, LatencyStaysTheSameInSamplesAcrossRateChanges)
{
    QebOperator* op = add(1, 1);
    op->setSampleRate(44100.0);
    QebCompensationContext context;
    context.latency = 64;
    op->applyDelayCompensation(context);
    // Latency is reported in seconds: 64 samples are about 1.45 ms at 44100 Hz and about 0.67 ms
    // at 96000 Hz, so a rate change must convert it.
    EXPECT_DOUBLE_EQ(op->getLatency(), 64.0 / 44100.0);
    op->setSampleRate(96000.0);
    EXPECT_NEAR(op->getLatency() * 96000.0, 64.0, 1e-9);
    op->setSampleRate(0.0);
    // With no rate there is nothing to divide by, and the latency reads 0.
    EXPECT_EQ(op->getLatency(), 0.0);
}

TEST_F(EnodeOperatorGraph, TimeIsTheLatencyPlusTheRootsPosition)
{
    QebOperator* op = add(1, 1);
    QebCompensationContext context;
    context.latency = 64;
    op->applyDelayCompensation(context);
    root.flushPendingResumes();
    root.resume();
    root.setDisabled(true); // offline: the position is the root's own count
    root.flushPendingResumes();
    root.processOffline();
    root.processOffline();
    // With blocks of 256 at 48000 Hz, for example, this would be (64 + 512) / 48000 = 0.012 s.
    const double expected = (64.0 + 2.0 * root.getBlockSize()) / root.getSampleRate();
    EXPECT_DOUBLE_EQ(op->getTime(), expected);
    EXPECT_DOUBLE_EQ(op->getTimeNow(), expected);
}

TEST_F(EnodeOperatorGraph, BufferSetsKeepTablesOfTheirOwn)
{
    QebOperator* source = add(0, 1);
    QebOperator* op = add(1, 1);
    source->connectOutput(0, enodeMono, op, 0, enodeMono);
    for (QebOperator* each : {source, op})
        each->applyBufferSetCount(2);
    ABufferPool pool;
    pool.beginAssignment(root.getBlockSize());
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int32 set = 0; set < 2; ++set)
        {
            // Both operators switch to the same set before either connects, so that op's input in
            // a set points at source's output of that same set.
            source->selectBufferSet(set);
            op->selectBufferSet(set);
            source->connectBuffers(&pool);
            op->connectBuffers(&pool);
        }
        if (pass == 0) pool.settle();
    }
    source->selectBufferSet(0);
    op->selectBufferSet(0);
    float* first = op->outputBufferAt(0, 0);
    source->selectBufferSet(1);
    op->selectBufferSet(1);
    // The index works out to channel 0, the channel first was read from, so only the set differs.
    float* second = op->outputBufferAt(0, 1 - 1);
    EXPECT_NE(first, second);
    EXPECT_EQ(op->inputBufferAt(0, 0), source->outputBufferAt(0, 0));
    EXPECT_EQ(op->getOutputBuffer(0, enodeMono), second);
    // Without tables an output reads as silence.
    op->releaseBufferSets();
    EXPECT_EQ(op->getOutputBuffer(0, enodeMono), root.getSilenceBuffer());
}

TEST(EnodeProcessNode, StartAndStopStayAboveDisabledNodesWhileBufferSetsReachEveryone)
{
    QebProcessRoot root;
    QebOpTestEffect parent;
    QebOpTestEffect child;
    root.addChild(&parent);
    parent.addChild(&child);
    EXPECT_EQ(child.getRoot(), &root);
    parent.setEnabled(false);
    parent.start();
    parent.stop();
    parent.restartAfterStop();
    parent.finishBeforeStop();
    EXPECT_EQ(child.starts, 0);
    EXPECT_EQ(child.stops, 0);
    EXPECT_EQ(child.restarts.load(), 0);
    EXPECT_EQ(child.finishes.load(), 0);
    // Unlike the four calls above, the selection passes through the disabled parent.
    parent.selectBufferSet(3);
    EXPECT_EQ(child.getCurrentBufferSet(), 3);
    parent.setEnabled(true);
    parent.start();
    parent.restartAfterStop();
    EXPECT_EQ(child.starts, 1);
    EXPECT_EQ(child.restarts.load(), 1);
    root.removeAllChildren();
    // The child still hangs below parent; it loses its root because its parent was detached.
    EXPECT_EQ(child.getRoot(), nullptr);
}

TEST(EnodeProcessNode, TheTreeKeepsOneEntryPerChildAndPassesSettingsDown)
{
    QebProcessNode top(u"top");
    top.setSampleRate(48000.0);
    top.setBlockSize(256, 240);
    auto* child = new QebProcessNode(u"child");
    top.addChild(child);
    // Adding the same child again or adding null changes nothing, so the count stays 1.
    top.addChild(child);
    top.addChild(nullptr);
    EXPECT_EQ(top.getChildCount(), 1);
    EXPECT_EQ(child->getParent(), &top);
    EXPECT_EQ(child->getTop(), &top);
    EXPECT_EQ(child->getBlockSize(), 256);
    EXPECT_EQ(child->getSliceSize(), 240);
    EXPECT_DOUBLE_EQ(child->getInverseSliceSize(), 1.0 / 240);
    EXPECT_DOUBLE_EQ(child->getInverseSampleRate(), 1.0 / 48000.0);
    top.setBlockSize(64, 0);
    // A zero slice size gives an inverse of 0 instead of a division by zero; the sample rate below
    // behaves alike.
    EXPECT_EQ(child->getInverseSliceSize(), 0.0);
    top.setSampleRate(0.0);
    EXPECT_EQ(child->getInverseSampleRate(), 0.0);

    QebProcessNode stranger;
    top.removeChild(&stranger);
    EXPECT_EQ(top.getChildCount(), 1);
    EXPECT_EQ(stranger.getTop(), &stranger);

    // A dying child leaves its parent.
    child->releaseRef();
    EXPECT_EQ(top.getChildCount(), 0);
    EXPECT_STREQ(top.getName().text8(), "top");
}

// A side given a new pin count loses its tables: an operator that keeps
// something derived from them hears of it, and no set's tables are in use.
TEST_F(EnodeOperatorGraph, ResizingASideTellsTheOperatorItsTablesWent)
{
    QebOperator* source = add(0, 1);
    auto* probe = add<EnodeTablesProbe>(1, 1);
    source->connectOutput(0, enodeMono, probe, 0, enodeMono);
    ABufferPool pool;
    pool.beginAssignment(root.getBlockSize());
    source->connectBuffers(&pool);
    probe->connectBuffers(&pool);
    pool.settle();
    source->connectBuffers(&pool);
    probe->connectBuffers(&pool);
    ASSERT_EQ(probe->setSeen, 0);
    for (const bool output : {true, false})
    {
        SCOPED_TRACE(output ? "outputs" : "inputs");
        // Nothing reconnects between the two rounds, so setSeen is already -1 when the inputs are
        // resized; there the rise in changes is what proves the hook ran again.
        const int32 before = probe->changes;
        if (output)
            probe->setOutputCount(2);
        else
            probe->setInputCount(2);
        EXPECT_GT(probe->changes, before);
        EXPECT_EQ(probe->setSeen, -1);
    }
}
