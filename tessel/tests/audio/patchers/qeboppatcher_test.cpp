/*
 * Lays out a junction of two patchers, called first and second, with an optional section operator
 * between them, and checks both the wiring and the samples that come out. The tests edit routing
 * records, let rebuildRouting or prepare turn these into splitters, mergers and a delay, then hand
 * out buffers with connectAll and compare what the sink receives with the source signal. A change
 * of records, latency or enabled state shows in the operators only after such a rebuild, and
 * buffers have to be connected again before the next block runs. Later tests cover a dying
 * neighbour, creation by class name, and the list of block steps that can run instead of process.
 */
#include "audio/operators/qebopchannelsplitter.h"
#include "audio/operators/qebopdelay.h"
#include "audio/patchers/qebopdownmixpatcher.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "epatchjunction.h"

#include <memory>

namespace
{

// The tests address its two speakers by the codes 1 for left and 2 for right, while sink channels
// count from 0, so speaker 2 arrives in received[1].
const ASpeakerArrangement epatchStereo(ASpeakerArrangement::kStereo);

// Speakers are added in the order given, and that order counts: one test passes {2, 1} to check
// what becomes of a chain that lists right first.
ASpeakerArrangement epatchSpeakers(std::initializer_list<int32> codes)
{
    ASpeakerArrangement arrangement;
    for (int32 code : codes)
        arrangement.addSpeaker(code);
    return arrangement;
}

// The operator feeding input `speaker` of `op`, or null.
QebOperator* epatchSourceOf(const QebOperator& op, int32 speaker)
{
    // Looks at bus 0 only. A speaker without a record and a record without a peer both give null,
    // so a null check in a test does not tell the two apart.
    const QebSpeakerConnection* connection = op.getInputConnection(0, ASpeakerProperty(speaker));
    return connection ? connection->peer : nullptr;
}

// The mirror of epatchSourceOf for outputs. It yields a single peer, so an output that feeds two
// places shows up here as its splitter and not as either destination.
QebOperator* epatchDestinationOf(const QebOperator& op, int32 speaker)
{
    const QebSpeakerConnection* connection = op.getOutputConnection(0, ASpeakerProperty(speaker));
    return connection ? connection->peer : nullptr;
}

} // namespace

// Expected names read as operator and speaker code: X is the section, P the first patcher and Q
// the second. "X:2" is therefore speaker 2 of the section.
TEST_F(EpatchJunction, DefaultRoutingSendsTheSectionsSpeakersThroughItAndTheRestAround)
{
    struct Case
    {
        const char* label;
        std::vector<int32> sectionIn; // empty: no section operator
        std::vector<int32> sectionOut;
        // left and right say where speakers 1 and 2 of the first patcher lead; intoLeft and
        // intoRight say what feeds speakers 1 and 2 of the second. A bypass has to appear on both
        // sides, as Q in the former and P in the latter.
        EpatchNames left, right, intoLeft, intoRight;
    };
    // Take the left-only row: speaker 1 is in the section, so it leaves for X:1 and comes back
    // from X:1. Speaker 2 is not, so the first patcher sends it to Q:2 and the second receives it
    // from P:2.
    const Case cases[] = {
        {"stereo section", {1, 2}, {1, 2}, {"X:1"}, {"X:2"}, {"X:1"}, {"X:2"}},
        {"left-only section", {1}, {1}, {"X:1"}, {"Q:2"}, {"X:1"}, {"P:2"}},
        // Mono is the same speaker as left.
        {"mono section", {0}, {0}, {"X:0"}, {"Q:2"}, {"X:0"}, {"P:2"}},
        // Right leaves the section and also bypasses it: it reaches Q twice.
        {"mono to stereo section", {1}, {1, 2}, {"X:1"}, {"Q:2"}, {"X:1"}, {"X:2", "P:2"}},
        {"no section", {}, {}, {"Q:1"}, {"Q:2"}, {"P:1"}, {"P:2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The test framework resets the fixture between tests, not between rows of a loop, so each
        // row does it by hand. Ending on SetUp leaves the pair balanced for the framework's own
        // TearDown.
        TearDown();
        SetUp();
        ASpeakerArrangement in;
        ASpeakerArrangement out;
        for (int32 code : c.sectionIn)
            in.addSpeaker(code);
        for (int32 code : c.sectionOut)
            out.addSpeaker(code);
        // A null input arrangement is how a row asks for no section; the out arrangement is passed
        // along regardless and is empty in that row.
        build(epatchStereo, c.sectionIn.empty() ? nullptr : &in, &out);
        EXPECT_EQ(outputsOfFirst(1), c.left);
        EXPECT_EQ(outputsOfFirst(2), c.right);
        EXPECT_EQ(inputsOfSecond(1), c.intoLeft);
        EXPECT_EQ(inputsOfSecond(2), c.intoRight);
    }
}

TEST_F(EpatchJunction, WithoutAPreviousPatcherNoRoutingIsLaidAndNoSectionKept)
{
    QebOpPatcher alone(u"alone");
    root.addChild(&alone);
    alone.applyArrangement(epatchStereo, false);
    // Defaults join a patcher to the one before it. With no previous patcher there is nothing to
    // join, so the input lists stay empty even though the speakers exist.
    alone.connectDefaults(ASpeakerArrangement(), ASpeakerArrangement(), true);
    EXPECT_TRUE(alone.getInputConnections(ASpeakerProperty(1))->empty());
    EXPECT_TRUE(alone.getInputConnections(ASpeakerProperty(2))->empty());

    section.setInputArrangement(0, epatchStereo);
    section.setOutputArrangement(0, epatchStereo);
    // The two calls differ only in the adopt flag and give different answers, yet afterwards there
    // is no section, no parent and no latency. The return value alone does not say that a section
    // was kept.
    EXPECT_TRUE(alone.setSectionOperator(&section, true, true));
    EXPECT_FALSE(alone.setSectionOperator(&section, false, true));
    EXPECT_EQ(alone.getSectionOperator(), nullptr);
    EXPECT_EQ(section.getParent(), nullptr);
    EXPECT_EQ(alone.getLatencySamples(), 0);
    // The patcher is a local while root belongs to the fixture and lives on, so root has to let go
    // of it before this scope ends.
    root.removeChild(&alone);
}

TEST_F(EpatchJunction, SpeakersMeetingAtOneInputShareOnePatcherMerger)
{
    build(epatchStereo, &epatchStereo);
    section.gain = 0.5f;
    // Both section outputs into Q's left: one merger of two.
    second.getInputConnections(ASpeakerProperty(1))->clear();
    // Right is cleared as well and gets nothing back, which is why it has no source below and the
    // sink receives silence on that channel.
    second.getInputConnections(ASpeakerProperty(2))->clear();
    second.addInputConnection(ASpeakerProperty(1), &section, 0, ASpeakerProperty(1));
    second.addInputConnection(ASpeakerProperty(1), &section, 0, ASpeakerProperty(2));
    // Until here only the records have changed. The rebuild reads them and finds two sources for
    // one input, so it puts a merger with two speakers in between.
    second.rebuildRouting();
    ASSERT_EQ(second.getMergerCount(), 1);
    QebOperator* merger = second.getMerger(0);
    EXPECT_TRUE(merger->getName() == u"patcher merger");
    EXPECT_EQ(merger->getParent(), &second);
    EXPECT_EQ(merger->getInputArrangement(0)->getSpeakerCount(), 2);
    EXPECT_EQ(epatchSourceOf(second, 1), merger);
    EXPECT_EQ(epatchSourceOf(second, 2), nullptr);

    // A third source, the bypass of left, joins the same merger.
    first.addOutputConnection(ASpeakerProperty(1), &second, 0, ASpeakerProperty(1));
    // A bypass runs from patcher to patcher and is recorded at both ends: as an output of the
    // first and as an input of the second. The section's own outputs above were recorded only on
    // the second.
    second.addInputConnection(ASpeakerProperty(1), &first, 0, ASpeakerProperty(1));
    second.rebuildRouting();
    ASSERT_EQ(second.getMergerCount(), 1);
    // Fetched again because the rebuild may have made a new merger, so the earlier pointer must
    // not be relied on.
    merger = second.getMerger(0);
    ASSERT_EQ(merger->getInputArrangement(0)->getSpeakerCount(), 3);
    // P's left feeds the section too, so the bypass leaves through P's splitter.
    ASSERT_EQ(first.getSplitterCount(), 1);
    // The merger's inputs are found by position, and the speaker code is read from its arrangement
    // instead of being assumed. Index 2 is the third source added, the bypass.
    EXPECT_EQ(epatchSourceOf(*merger, merger->getInputArrangement(0)->getSpeaker(2)->getType()),
              first.getSplitter(0));

    attachEnds();
    connectAll();
    runBlock();
    for (int32 i = 0; i < frames(); ++i)
    {
        // Section of left and right at half gain, plus left around it.
        const float expected = 0.5f * epatchSignal(0, i) + 0.5f * epatchSignal(1, i) + epatchSignal(0, i);
        // With left at 0.2 and right at 0.4 the merger adds 0.1 and 0.2 from the section and 0.2
        // from the bypass, giving 0.5.
        ASSERT_FLOAT_EQ(sink.received[0][static_cast<size_t>(i)], expected) << i;
        ASSERT_FLOAT_EQ(sink.received[1][static_cast<size_t>(i)], 0.0f) << i;
    }
}

TEST_F(EpatchJunction, OneOutputFeedingTwoDestinationsGetsASplitterOfThePreviousPatcher)
{
    build(epatchStereo, &epatchStereo);
    section.gain = 0.25f;
    // Left also around the section.
    first.addOutputConnection(ASpeakerProperty(1), &second, 0, ASpeakerProperty(1));
    second.addInputConnection(ASpeakerProperty(1), &first, 0, ASpeakerProperty(1));
    second.rebuildRouting();
    attachEnds();

    // The rebuild was called on the second patcher, yet the splitter is counted on the first,
    // since it is an output of the first that forks.
    ASSERT_EQ(first.getSplitterCount(), 1);
    EXPECT_EQ(second.getSplitterCount(), 0);
    QebOperator* splitter = first.getSplitter(0);
    EXPECT_TRUE(splitter->getName() == u"patcher splitter");
    EXPECT_EQ(splitter->getParent(), &first);
    EXPECT_EQ(epatchDestinationOf(first, 1), splitter);
    // Right has one destination, so it goes straight to the section with no splitter in between.
    EXPECT_EQ(epatchDestinationOf(first, 2), &section);
    // The two paths of left meet again in Q's merger.
    ASSERT_EQ(second.getMergerCount(), 1);
    EXPECT_EQ(epatchSourceOf(second, 1), second.getMerger(0));

    connectAll();
    // P runs nothing of its own: its splitter is run by Q, before the section.
    first.process();
    for (int block = 0; block < 2; ++block)
    {
        runBlock();
        for (int32 i = 0; i < frames(); ++i)
        {
            // Position in the whole run, not in the block: in block 1, i = 0 is sample frames().
            // Using it shows that the signal carries on over the block border without a gap or
            // repeat.
            const int64 at = block * frames() + i;
            // Left is 0.25 from the section plus 1.0 from the bypass, hence 1.25; right passes
            // only through the section and stays at 0.25.
            ASSERT_FLOAT_EQ(sink.received[0][static_cast<size_t>(i)], 1.25f * epatchSignal(0, at)) << at;
            ASSERT_FLOAT_EQ(sink.received[1][static_cast<size_t>(i)], 0.25f * epatchSignal(1, at)) << at;
        }
    }
}

TEST_F(EpatchJunction, BypassesWaitForTheSectionLatencyUntilItFallsToZero)
{
    // The section takes left alone out of three speakers, so 2 and 3 have to go around it and are
    // the ones to be delayed.
    const ASpeakerArrangement left = epatchSpeakers({1});
    build(epatchSpeakers({1, 2, 3}), &left);
    section.gain = 0.5f;
    section.setLatencySamples(10);
    // Setting a latency on the section does not by itself lay the delay; prepare picks up the new
    // value and rebuilds the junction for it.
    second.prepare();

    // Right and centre go around through one delay of two channels.
    auto* delay = dynamic_cast<QebOpDelay*>(second.getInputDelay());
    ASSERT_NE(delay, nullptr);
    EXPECT_TRUE(delay->getName() == u"patcher input delay ");
    EXPECT_EQ(delay->getParent(), &second);
    EXPECT_EQ(delay->getDelay(), 10);
    EXPECT_EQ(delay->getInputArrangement(0)->getSpeakerCount(), 2);
    EXPECT_EQ(epatchSourceOf(second, 2), delay);
    EXPECT_EQ(epatchSourceOf(second, 3), delay);
    EXPECT_EQ(second.getSectionLatency(), 10);

    // Preparing again with the same latency keeps the routing as it is.
    second.prepare();
    // The same pointer is expected because a needless rebuild would replace the delay and with it
    // the samples it holds.
    EXPECT_EQ(second.getInputDelay(), delay);

    attachEnds();
    connectAll();
    for (int block = 0; block < 3; ++block)
    {
        runBlock();
        for (int32 i = 0; i < frames(); ++i)
        {
            const int64 at = block * frames() + i;
            // The test section only reports a latency of 10 and does not hold its signal back, so
            // left is compared without an offset.
            ASSERT_FLOAT_EQ(sink.received[0][static_cast<size_t>(i)], 0.5f * epatchSignal(0, at)) << at;
            // These are sink channels, so 1 and 2 stand for speakers 2 and 3. Samples 0 to 9 are
            // silent, and sample 10 carries sample 0 of the source.
            for (int32 c : {1, 2})
                ASSERT_FLOAT_EQ(sink.received[static_cast<size_t>(c)][static_cast<size_t>(i)],
                                at < 10 ? 0.0f : epatchSignal(c, at - 10))
                    << c << " " << at;
        }
    }

    section.setLatencySamples(0);
    second.prepare();
    EXPECT_EQ(second.getInputDelay(), nullptr);
    EXPECT_EQ(epatchSourceOf(second, 2), &first);
    EXPECT_EQ(second.getSectionLatency(), 0);
    // Removing the delay changed the chain, so the ends are attached and the buffers connected
    // again before another block runs.
    attachEnds();
    connectAll();
    runBlock();
    // Three blocks have run, so the fourth starts at this position. Without the delay its first
    // sample is this very one and not the one 10 earlier.
    const int64 at = 3 * frames();
    EXPECT_FLOAT_EQ(sink.received[1][0], epatchSignal(1, at));
}

TEST_F(EpatchJunction, ABypassMeetingTheSectionOutputIsDelayedIntoTheMerger)
{
    const ASpeakerArrangement left = epatchSpeakers({1});
    // Only left enters the section but both speakers leave it. Right therefore also goes around,
    // as in the mono to stereo row of the default routing, and meets the section's output at one
    // input.
    build(epatchStereo, &left, &epatchStereo);
    section.setLatencySamples(4);
    second.prepare();
    // Right comes out of the section and around it, delayed, into one merger.
    ASSERT_EQ(second.getMergerCount(), 1);
    QebOperator* merger = second.getMerger(0);
    EXPECT_EQ(epatchSourceOf(second, 2), merger);
    ASSERT_NE(second.getInputDelay(), nullptr);
    // Index 0 is the section's output and index 1 the bypass. The bypass must reach the merger
    // through the delay, or it would be added ahead of the section by the latency.
    EXPECT_EQ(epatchSourceOf(*merger, merger->getInputArrangement(0)->getSpeaker(1)->getType()),
              second.getInputDelay());

    attachEnds();
    connectAll();
    runBlock();
    for (int32 i = 0; i < frames(); ++i)
    {
        // The test section plays input 0 on its extra output.
        const float around = i < 4 ? 0.0f : epatchSignal(1, i - 4);
        ASSERT_FLOAT_EQ(sink.received[1][static_cast<size_t>(i)], epatchSignal(0, i) + around) << i;
    }
}

TEST_F(EpatchJunction, ADisabledPatcherJoinsThePreviousOutputsStraightToItsInputs)
{
    build(epatchStereo, &epatchStereo);
    section.gain = 0.5f;
    section.setLatencySamples(8);
    second.setEnabled(false);
    // The section still reports 8, but no signal passes through it while the patcher is disabled,
    // so the patcher must not add that to the chain's latency.
    EXPECT_EQ(second.getLatencySamples(), 0);
    second.rebuildRouting();
    attachEnds();

    EXPECT_EQ(epatchDestinationOf(first, 1), &second);
    EXPECT_EQ(epatchDestinationOf(first, 2), &second);
    EXPECT_EQ(epatchSourceOf(second, 1), &first);
    EXPECT_EQ(epatchSourceOf(section, 1), nullptr);
    EXPECT_EQ(second.getInputDelay(), nullptr);
    EXPECT_EQ(second.getMergerCount(), 0);
    // The stored routing stays for when the patcher is enabled again.
    EXPECT_EQ(inputsOfSecond(1), (EpatchNames{"X:1"}));

    connectAll();
    runBlock();
    for (int32 c : {0, 1})
        for (int32 i = 0; i < frames(); ++i)
            ASSERT_FLOAT_EQ(sink.received[static_cast<size_t>(c)][static_cast<size_t>(i)],
                            epatchSignal(c, i));
    // Cut off from the signal, the section still had its block run once; disabling takes it out of
    // the path and does not stop it.
    EXPECT_EQ(section.processed.load(), 1);
    EXPECT_FALSE(section.isInputLive(0, ASpeakerProperty(1)));

    // Nothing is routed by hand here: the rebuild works from the records that were kept, and left
    // leads to the section again.
    second.setEnabled(true);
    EXPECT_EQ(second.getLatencySamples(), 8);
    second.rebuildRouting();
    EXPECT_EQ(epatchDestinationOf(first, 1), &section);
}

TEST_F(EpatchJunction, PatchedThroughSignalsUseTheBuffersOfTheNeighbours)
{
    build(epatchStereo);
    // Makes the sink hand out its own buffers. A request for a place to write then travels
    // backwards through both patchers until it reaches the source.
    sink.offers = true;
    connectAll();
    // Nothing between the source and the sink copies: the source writes the sink's buffers.
    EXPECT_EQ(first.getInputBuffer(0, ASpeakerProperty(1)), sink.own[0].data());
    EXPECT_EQ(source.outputBufferAt(0, 1), sink.own[1].data());
    EXPECT_EQ(sink.inputBufferAt(0, 0), sink.own[0].data());
    EXPECT_TRUE(second.isOutputActive(0, ASpeakerProperty(2)));
    EXPECT_TRUE(first.isInputUsed(0, ASpeakerProperty(2)));
    // The reading direction: the second patcher's output resolves back through the first to the
    // buffer the source writes.
    EXPECT_EQ(second.getOutputBuffer(0, ASpeakerProperty(1)), source.outputBufferAt(0, 0));

    // Without peers: no buffer to write into, silence to read, nothing used.
    second.disconnectAllOutputs(0);
    EXPECT_EQ(first.getInputBuffer(0, ASpeakerProperty(1)), nullptr);
    EXPECT_FALSE(first.isInputUsed(0, ASpeakerProperty(1)));
    first.disconnectAllInputs(0);
    EXPECT_EQ(second.getOutputBuffer(0, ASpeakerProperty(1)), root.getSilenceBuffer());
    EXPECT_FALSE(second.isOutputActive(0, ASpeakerProperty(1)));
    // A bus other than 0 is answered with silence too, not with null, so a reader has something to
    // read.
    EXPECT_EQ(second.getOutputBuffer(1, ASpeakerProperty(1)), root.getSilenceBuffer());
}

TEST_F(EpatchJunction, ApplyingTheSameArrangementChangesNothingAndSendsNoNotice)
{
    build(epatchStereo, &epatchStereo);
    EpatchListener listener;
    second.addDependent(&listener);
    first.addDependent(&listener);
    // The record's address is kept to show later that applying an equal arrangement did not make
    // the records anew. It must have a peer at this point, or the comparison at the end would
    // prove little.
    const QebSpeakerConnection* before = second.getInputConnection(0, ASpeakerProperty(1));
    ASSERT_NE(before->peer, nullptr);
    // A separate copy, so that the patchers have to find it equal by content and not by being the
    // same object.
    ASpeakerArrangement same(epatchStereo);
    EXPECT_TRUE(first.applyArrangement(same, true));
    EXPECT_TRUE(second.applyArrangement(same, true));
    EXPECT_TRUE(listener.codes.empty());
    EXPECT_EQ(second.getInputConnection(0, ASpeakerProperty(1)), before);
    EXPECT_EQ(before->peer, &section);
    // The listener is a local and the patchers outlive it, so it has to be taken off both before
    // the scope ends.
    first.removeDependent(&listener);
    second.removeDependent(&listener);
}

TEST_F(EpatchJunction, ANewArrangementPropagatesAndTheNextJunctionFallsBackToDefaults)
{
    const ASpeakerArrangement left = epatchSpeakers({1});
    build(epatchStereo, &left);
    // A routing of its own on the junction: right not bypassed.
    ASSERT_TRUE(second.toggleBypass(ASpeakerProperty(2)));
    EXPECT_TRUE(inputsOfSecond(2).empty());

    EpatchListener listener;
    first.addDependent(&listener);
    const ASpeakerArrangement surround(ASpeakerArrangement::k51);
    // Only the first patcher is told. The true passed here lets the change travel on to the
    // second, whose arrangements are checked below.
    ASSERT_TRUE(first.applyArrangement(surround, true));
    first.removeDependent(&listener);
    // Exactly one notice, although the change touched both the input and the output side of the
    // patcher.
    EXPECT_EQ(listener.codes, (std::vector<int32>{1}));

    EXPECT_TRUE(second.getInputArrangement(0)->isSameAs(surround));
    EXPECT_TRUE(second.getOutputArrangement(0)->isSameAs(surround));
    EXPECT_TRUE(first.getOutputArrangement(0)->isSameAs(surround));
    // Defaults again: left through the section, every other speaker around it.
    EXPECT_EQ(outputsOfFirst(1), (EpatchNames{"X:1"}));
    EXPECT_EQ(inputsOfSecond(1), (EpatchNames{"X:1"}));
    for (int32 i = 0; i < surround.getSpeakerCount(); ++i)
    {
        const int32 code = surround.getSpeaker(i)->getType();
        // Speaker 1 is the section's only one and was checked above; the others are expected to
        // lead straight from P to Q under their own code.
        if (code == 1) continue;
        EXPECT_EQ(outputsOfFirst(code), (EpatchNames{"Q:" + std::to_string(code)})) << code;
        EXPECT_EQ(inputsOfSecond(code), (EpatchNames{"P:" + std::to_string(code)})) << code;
        // And it is rebuilt, not only laid down.
        EXPECT_EQ(epatchSourceOf(second, code), &first) << code;
    }
    EXPECT_EQ(epatchDestinationOf(first, 1), &section);
}

TEST_F(EpatchJunction, AnAdoptedSectionBringsItsSpeakersIntoTheArrangement)
{
    // The chain in front lists right before left.
    build(epatchSpeakers({2, 1}));
    // The section brings a centre speaker the chain lacks.
    section.setInputArrangement(0, epatchStereo);
    section.setOutputArrangement(0, epatchSpeakers({3, 1, 2}));
    ASSERT_TRUE(second.setSectionOperator(&section, true, true));
    EXPECT_EQ(second.getSectionOperator(), &section);
    EXPECT_EQ(section.getParent(), &second);

    // The section's speakers, sorted, and nothing of the chain's order.
    const ASpeakerArrangement& fixed = second.getFixedArrangement();
    ASSERT_EQ(fixed.getSpeakerCount(), 3);
    EXPECT_EQ(fixed.getSpeaker(0)->getType(), 1);
    EXPECT_EQ(fixed.getSpeaker(2)->getType(), 3);
    const ASpeakerArrangement& own = *second.getInputArrangement(0);
    ASSERT_EQ(own.getSpeakerCount(), 3);
    // The chain gave {2, 1} and the section {1, 2} in and {3, 1, 2} out, and the result is 1, 2,
    // 3, so the speaker at index i has code i + 1.
    for (int32 i = 0; i < 3; ++i)
        EXPECT_EQ(own.getSpeaker(i)->getType(), i + 1) << i;
    EXPECT_EQ(inputsOfSecond(3), (EpatchNames{"X:3"}));

    // The chain changes: the centre stays, as the section needs it, behind
    // the chain's own speakers.
    ASSERT_TRUE(second.applyArrangement(epatchSpeakers({2}), false));
    const ASpeakerArrangement& narrowed = *second.getInputArrangement(0);
    ASSERT_EQ(narrowed.getSpeakerCount(), 3);
    EXPECT_EQ(narrowed.getSpeaker(0)->getType(), 2);
    EXPECT_EQ(narrowed.getSpeaker(1)->getType(), 1);
    EXPECT_EQ(narrowed.getSpeaker(2)->getType(), 3);
    // Each speaker kept its list, now at its new place.
    EXPECT_EQ(inputsOfSecond(3), (EpatchNames{"X:3"}));

    // Without adoption the fixed speakers go.
    ASSERT_TRUE(second.setSectionOperator(&section, false, true));
    EXPECT_EQ(second.getFixedArrangement().getSpeakerCount(), 0);
}

TEST_F(EpatchJunction, ReplacingTheSectionOperatorWithoutResetKeepsTheTableFreeOfTheOldOne)
{
    build(epatchStereo, &epatchStereo);
    QebOpTestEffect other(u"epatch other section");
    other.setInputArrangement(0, epatchStereo);
    other.setOutputArrangement(0, epatchStereo);
    root.addChild(&other);
    // The last argument is false, so no default routing through the new section is laid. What led
    // to the old section now goes straight to the second patcher.
    ASSERT_TRUE(second.setSectionOperator(&other, false, false));
    EXPECT_EQ(section.getParent(), nullptr);
    for (int32 speaker : {1, 2})
    {
        EXPECT_EQ(outputsOfFirst(speaker), (EpatchNames{"Q:" + std::to_string(speaker)}));
        EXPECT_FALSE(section.hasOutputPeer(0, ASpeakerProperty(speaker)));
        EXPECT_FALSE(section.hasInputPeer(0, ASpeakerProperty(speaker)));
    }
    // The replacement section is a local, so the patcher must drop it and root must release it
    // before it is destroyed.
    second.resetRouting();
    root.removeChild(&other);
}

TEST_F(EpatchJunction, ResetRoutingLeavesAPatcherWithNothing)
{
    build(epatchStereo, &epatchStereo);
    first.addOutputConnection(ASpeakerProperty(1), &second, 0, ASpeakerProperty(1));
    second.addInputConnection(ASpeakerProperty(1), &first, 0, ASpeakerProperty(1));
    second.rebuildRouting();
    // Disabling does not rebuild, so the merger from the line above is still there. That gives the
    // reset a merger, a section, both links and a disabled state to undo.
    second.setEnabled(false);
    ASSERT_EQ(second.getMergerCount(), 1);

    second.resetRouting();
    EXPECT_EQ(second.getSectionOperator(), nullptr);
    EXPECT_EQ(section.getParent(), nullptr);
    EXPECT_EQ(second.getPrevious(), nullptr);
    EXPECT_EQ(second.getNext(), nullptr);
    EXPECT_EQ(second.getMergerCount(), 0);
    EXPECT_EQ(second.getInputArrangement(0)->getSpeakerCount(), 0);
    EXPECT_EQ(second.getChildCount(), 0);
    EXPECT_TRUE(second.isEnabled());
    EXPECT_FALSE(section.hasInputPeer(0, ASpeakerProperty(1)));
    // The reset reaches beyond the patcher itself: its neighbours must lose their peers too, or
    // the sink would go on pointing at it.
    EXPECT_FALSE(sink.hasInputPeer(0, ASpeakerProperty(1)));
}

TEST_F(EpatchJunction, SectionQueriesReachTheSectionOperator)
{
    build(epatchStereo, &epatchStereo);
    section.setLatencySamples(33);
    EXPECT_EQ(second.getLatencySamples(), 33);
    EXPECT_FALSE(second.takeChanged());
    EXPECT_EQ(second.auxBusCount(), 0);
    EXPECT_EQ(second.auxBusAt(0), nullptr);
    // The first patcher holds no section, so it has no latency to pass on and answers 0.
    EXPECT_EQ(first.getLatencySamples(), 0);
}

// A patcher that goes first leaves its neighbour nothing that points at it:
// neither the link nor a routing record, so the survivor rebuilds and runs.
TEST(EpatchLifetime, APatcherThatDiesUnlinksItselfFromItsNeighbour)
{
    for (bool firstDies : {true, false})
    {
        SCOPED_TRACE(firstDies ? "the previous patcher dies" : "the next patcher dies");
        QebTestDriver driver{44100.0, 64};
        QebProcessRoot root;
        root.setDriverHost(&driver);
        root.prepare();
        // Declared before the patchers, so it is destroyed after them and they can still unlink
        // from it while they die.
        QebOpTestEffect section{u"epatch section"};
        auto first = std::make_unique<QebOpPatcher>(u"first patcher");
        auto second = std::make_unique<QebOpPatcher>(u"second patcher");
        root.addChild(first.get());
        root.addChild(second.get());
        first->applyArrangement(epatchStereo, false);
        second->applyArrangement(epatchStereo, false);
        // The link is kept on both sides and has to be set on each, so a dying patcher has to
        // clear the one its neighbour holds.
        first->setNext(second.get());
        second->setPrevious(first.get());
        section.setInputArrangement(0, epatchStereo);
        section.setOutputArrangement(0, epatchStereo);
        second->setSectionOperator(&section, false, true);
        // Left also around the section: the first patcher holds a splitter.
        first->addOutputConnection(ASpeakerProperty(1), second.get(), 0, ASpeakerProperty(1));
        second->addInputConnection(ASpeakerProperty(1), first.get(), 0, ASpeakerProperty(1));
        second->rebuildRouting();
        ASSERT_EQ(first->getSplitterCount(), 1);

        // A reference to the owning pointer, so that the reset below destroys the patcher itself
        // and leaves first or second empty.
        std::unique_ptr<QebOpPatcher>& dying = firstDies ? first : second;
        // Kept only as an address to compare with; after the reset it must not be dereferenced.
        const QebOperator* gone = dying.get();
        root.removeChild(dying.get());
        dying.reset();

        // The case where the first patcher survives says most about the splitter: it held one, as
        // asserted above, and has to give it up although it lives on itself.
        QebOpPatcher& survivor = firstDies ? *second : *first;
        EXPECT_EQ(survivor.getPrevious(), nullptr);
        EXPECT_EQ(survivor.getNext(), nullptr);
        for (int32 speaker : {1, 2})
        {
            for (const QebRoutingList* list : {survivor.getInputConnections(ASpeakerProperty(speaker)),
                                               survivor.getOutputConnections(ASpeakerProperty(speaker))})
                for (const auto& record : *list)
                {
                    EXPECT_NE(record->peer, gone) << speaker;
                    // The section belongs to the second patcher.
                    if (!firstDies)
                    {
                        EXPECT_NE(record->peer, &section) << speaker;
                    }
                }
        }
        // The junction's splitter went with the patcher that ran it.
        EXPECT_EQ(survivor.getSplitterCount(), 0);
        // With no neighbours left, a rebuild, a buffer assignment and a block still have to work.
        // The pool is told the block size before any buffer is asked of it.
        survivor.rebuildRouting();
        ABufferPool pool;
        pool.beginAssignment(root.getBlockSize());
        survivor.connectBuffers(&pool);
        EXPECT_TRUE(survivor.process());
        survivor.resetRouting();
        root.removeAllChildren();
    }
}

TEST(EpatchRegistry, PatchersAreMadeByName)
{
    for (const char* name : {"QebOpPatcher", "QebOpDownmixPatcher"})
    {
        FClass* record = FClassRegistry::instance()->find(name);
        ASSERT_NE(record, nullptr) << name;
        EXPECT_TRUE(record->isA("QebOperator")) << name;
        CmObject* made = record->createInstance();
        ASSERT_NE(made, nullptr) << name;
        // isA also accepts the name of a base class, which lets the downmix patcher pass here; the
        // next check asks for the name it was created under.
        EXPECT_TRUE(made->isA("QebOpPatcher")) << name;
        EXPECT_TRUE(made->isTypeOf(name)) << name;
        EXPECT_TRUE(static_cast<QebOpPatcher*>(made)->getName().isEmpty()) << name;
        // Objects are reference counted, so the test gives back the reference it got from
        // createInstance instead of deleting the object.
        made->releaseRef();
    }
}

// The steps a channel's block runs in place of `process`: in the order the
// walk runs them, the splitter in front before the section, the input delay
// and the merger after it, each sample as `process` gives it.
TEST_F(EpatchJunction, TheBlockStepsOfAPatcherPlayWhatItsProcessPlays)
{
    build(epatchStereo, &epatchStereo);
    section.gain = 0.25f;
    section.setLatencySamples(10);
    first.addOutputConnection(ASpeakerProperty(1), &second, 0, ASpeakerProperty(1));
    second.addInputConnection(ASpeakerProperty(1), &first, 0, ASpeakerProperty(1));
    // Left both enters the section and goes around it, and the latency of 10 adds a delay, so one
    // junction has a splitter, a section, a delay and a merger to list.
    second.prepare();
    ASSERT_EQ(first.getSplitterCount(), 1);
    ASSERT_EQ(second.getMergerCount(), 1);
    ASSERT_NE(second.getInputDelay(), nullptr);
    attachEnds();
    connectAll();

    QebOpPatcher::BlockStep steps[8] = {};
    // The arguments are the array, the number of steps already in it and its capacity; the result
    // is the new number, or -1 if they do not fit.
    const int32 count = second.appendBlockSteps(steps, 0, 8);
    ASSERT_EQ(count, 6);
    EXPECT_EQ(second.appendBlockSteps(steps, 0, 4), -1) << "a list too short is refused";
    // A count of -1 is handed through, so a caller can append several patchers in a row and check
    // once at the end.
    EXPECT_EQ(second.appendBlockSteps(steps, -1, 8), -1) << "and stays refused";
    // Filled again because the refused calls may have written into the array, and the steps run
    // below must be complete.
    ASSERT_EQ(second.appendBlockSteps(steps, 0, 8), count);

    for (int block = 0; block < 3; ++block)
    {
        source.process();
        first.process();
        // Takes the place of the second patcher's process, between the first patcher and the sink,
        // and runs on the buffers connected above.
        QebOpPatcher::runBlockSteps(steps, count, false);
        sink.process();
        for (int32 i = 0; i < frames(); ++i)
        {
            const int64 at = block * frames() + i;
            // At sample 10 left is a quarter of sample 10 from the section plus sample 0 in full
            // from the delayed bypass.
            const float bypass = at < 10 ? 0.0f : epatchSignal(0, at - 10);
            ASSERT_FLOAT_EQ(sink.received[0][static_cast<size_t>(i)], 0.25f * epatchSignal(0, at) + bypass) << at;
            ASSERT_FLOAT_EQ(sink.received[1][static_cast<size_t>(i)], 0.25f * epatchSignal(1, at)) << at;
        }
    }
}

TEST(EpatchBlockSteps, OnlyAPatcherWhoseBlockIsThePlainOneIsRunAsItsOperators)
{
    struct Case
    {
        const char* kind;
        std::unique_ptr<QebOpPatcher> patcher;
        bool plain;
    };
    Case cases[4];
    cases[0] = {"plain", std::make_unique<QebOpPatcher>(), true};
    cases[1] = {"downmix", std::make_unique<QebOpDownmixPatcher>(), true};
    cases[2] = {"output", std::make_unique<QebOpOutputPatcher>(), false};
    cases[3] = {"output splitter", std::make_unique<QebOpOutputSplitterPatcher>(), false};
    for (Case& c : cases)
    {
        EXPECT_EQ(c.patcher->hasPlainBlock(), c.plain) << c.kind;
        QebOpPatcher::BlockStep steps[2] = {};
        // Alone, a plain patcher runs nothing; any other runs itself.
        ASSERT_EQ(c.patcher->appendBlockSteps(steps, 0, 2), c.plain ? 0 : 1) << c.kind;
        if (!c.plain)
        {
            // A step is the operator's address with its kind set in extra bits. The cast to
            // QebOperator comes first because a base can lie at another address than the derived
            // object, and the numbers would then differ.
            EXPECT_EQ(steps[0], reinterpret_cast<QebOpPatcher::BlockStep>(static_cast<QebOperator*>(c.patcher.get())) |
                                    QebOpPatcher::kStepPatcher)
                << c.kind;
        }
    }
}

namespace
{

// A section that counts the blocks it is entered.
template <class Op>
class EpatchEntered : public Op
{
public:
    EpatchEntered() : Op(u"epatch entered", 0) {}
    bool process() QUIVRA_NONBLOCKING override
    {
        // Counted before the real work and inside the override, so a block that the step runner
        // skips leaves the number as it was.
        ++entered;
        return Op::process();
    }
    int32 entered = 0;
};

} // namespace

TEST_F(EpatchJunction, AnIdleSectionIsAskedBeforeItsBlockAndNotEntered)
{
    struct Case
    {
        const char* what;
        bool pre;
        bool metering;
        QebOpPatcher::BlockStepKind kind;
    };
    const Case cases[] = {
        {"pre splitter", true, false, QebOpPatcher::kStepIdleRun},
        {"post splitter", false, false, QebOpPatcher::kStepIdleRun},
        // A metering block is never idle, so its step does not ask.
        {"metering post splitter", false, true, QebOpPatcher::kStepRun},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        build(epatchStereo);
        EpatchEntered<QebOpChannelPreSplitter> pre;
        EpatchEntered<QebOpChannelPostSplitter> post;
        // Both branches need one common type, hence the cast on the first. The counter is in the
        // template and not in this base, so the lambda below has to pick the concrete object
        // again.
        QebOpChannelSplitter& split = test.pre ? static_cast<QebOpChannelSplitter&>(pre) : post;
        auto entered = [&] { return test.pre ? pre.entered : post.entered; };
        ASpeakerArrangement both(epatchStereo);
        ASpeakerArrangement out(epatchStereo);
        split.setArrangement(both, out);
        // A count shared by all patchers that tells when step lists are out of date. Setting
        // metering to the value it already has must leave it alone, so it moves only in the
        // metering row.
        const uint64 edits = QebOpPatcher::chainEdits();
        post.setMetering(test.metering);
        EXPECT_EQ(QebOpPatcher::chainEdits() != edits, test.metering) << "the steps are made again";
        ASSERT_TRUE(second.setSectionOperator(&split, false, true));
        attachEnds();
        connectAll();
        split.start();

        QebOpPatcher::BlockStep steps[4] = {};
        // Starts at a value the call is not expected to give, so that the 0 checked below is known
        // to have been written.
        int32 silenceEnd = -1;
        ASSERT_EQ(second.appendBlockSteps(steps, 0, 4, &silenceEnd), 1);
        EXPECT_EQ(steps[0], reinterpret_cast<QebOpPatcher::BlockStep>(static_cast<QebOperator*>(&split)) | test.kind);
        EXPECT_EQ(silenceEnd, 0) << "a splitter takes no part in the silence: it ends there";

        // Which blocks enter the section: the first, and then only blocks
        // after an edit until the gain holds still at unity again.
        auto run = [&](int32 blocks)
        {
            const int32 before = entered();
            for (int32 b = 0; b < blocks; ++b)
            {
                source.process();
                first.process();
                EXPECT_FALSE(QebOpPatcher::runBlockSteps(steps, 1, true, silenceEnd)) << "the splitter claims no silence";
                sink.process();
                bool same = true;
                // The source has already moved past this block, so going back by frames() gives
                // the block's first sample. This must hold for skipped blocks too: at unity the
                // buffer already contains the right signal.
                for (int32 i = 0; i < frames(); ++i)
                    same = same && sink.received[1][static_cast<size_t>(i)] ==
                                       epatchSignal(1, source.position - frames() + i);
                EXPECT_TRUE(same) << "in place at unity, block " << b;
            }
            return entered() - before;
        };
        const bool idles = test.kind == QebOpPatcher::kStepIdleRun;
        // Of four blocks an idle splitter is entered for the first only; a metering one is entered
        // for all four.
        EXPECT_EQ(run(4), idles ? 1 : 4);
        if (test.pre)
        {
            pre.setFaderGain(0.5f);
            pre.setFaderGain(1.0f);
            // The edit and its way back: one block ramps nowhere, the next is idle.
            EXPECT_EQ(run(4), 1);
        }
        else
        {
            // Flips the kind of step, so the list has to be made again: the post row goes from
            // asking first to plain running, and the metering row the other way.
            post.setMetering(!test.metering);
            ASSERT_EQ(second.appendBlockSteps(steps, 0, 4), 1);
            EXPECT_EQ(steps[0] & QebOpPatcher::kStepKindMask,
                      test.metering ? QebOpPatcher::kStepIdleRun : QebOpPatcher::kStepRun);
        }
        // The splitters are locals of this loop pass, so the patcher must let go of them before
        // the fixture is torn down and they are destroyed.
        second.setSectionOperator(nullptr, false, true);
        TearDown();
        SetUp();
    }
}
