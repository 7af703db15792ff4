/*
 * Checks how contexts place events in global time and how edit contexts follow changes. A context
 * is built on a parent and an owner event; its start is the owner's start less the offset, and
 * local times count from there in the context's domain. Tests build a tree, then a root context,
 * then the inner ones, and compare against values worked out by hand, some with a tempo map of 120
 * bpm up to 2 s and 60 after it. Edit contexts can also be found while they live, and signal
 * changes when updated.
 */
#include "model/contexts/mcontext.h"

#include "base/containers/cmlinkedlist.h"
#include "model/access/maccessor.h"
#include "model/editing/meditmethods.h"
#include "model/nodes/marraynode.h"
#include "model/nodes/mlistnode.h"
#include "support/modeltesting.h"
#include "support/tempotesting.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ModelTesting;
using namespace Veltraxon;

namespace
{

constexpr double kTolerance = 1e-9;

// An edit context that counts the changes it signals.
class CountingEditContext : public MEditContext
{
public:
    CountingEditContext(MEditContext& parent, MEvent* owner) : MEditContext(parent, owner) {}
    // Counts instead of passing the signal on, so the base class reaction does not run in these
    // tests.
    void didChange(int32) override { ++changes; }
    int32 changes = 0;
};

// A part at a start with an offset, holding a list node, inside a tree.
struct PartTree
{
    PartTree(double partStart = 10.0, double partOffset = 2.0) : node(new MListNode(u"Part"))
    {
        part = new ContainerEvent(partStart, 20.0, node);
        part->setOffset(partOffset);
        Tree::insert(tree.top, part);
    }
    ~PartTree() { node->release(); }

    TimedEvent* add(double start, double length, MDataNode* into = nullptr)
    {
        auto* event = new TimedEvent(start, length);
        Tree::insert(into ? into : node, event);
        return event;
    }

    Tree tree;
    MListNode* node;
    ContainerEvent* part;
};

} // namespace

TEST(MContext, TheRootContextKeepsSecondsAndSpansTheRoot)
{
    Tree tree;
    tree.root->start = 1.0;
    tree.root->length = 99.0;
    MContext context(tree.root);
    EXPECT_TRUE(context.getDomain() == TTimeDomain::secondsDomain);
    EXPECT_EQ(context.getStart().value, 1.0);
    EXPECT_EQ(context.getEnd().value, 100.0);
    EXPECT_EQ(context.getContentNode(), tree.top);
    EXPECT_EQ(context.getOwner(), tree.root);
    EXPECT_EQ(context.getRoot(), tree.root);

    // Made from the root and a node, the node's domain is adopted.
    tree.top->setDomain(TTimeDomain(TTimeDomain::kSamples, 1000.0));
    MContext overNode(tree.root, tree.top);
    EXPECT_TRUE(overNode.getDomain() == tree.top->getDomain());
    // The root's 1 s and 100 s turn into 1000 and 100000, since the adopted domain counts 1000 per
    // second.
    EXPECT_EQ(overNode.getStart().value, 1000.0);
    EXPECT_EQ(overNode.getEnd().value, 100000.0);
}

TEST(MContext, APartsContextStartsWhereItsContentBegins)
{
    PartTree tree(10.0, 2.0);
    TimedEvent* event = tree.add(0.0, 1.0);
    MContext root(tree.tree.root);
    MContext inside(root, tree.part);
    // The offset moves the content start before the part, 10 - 2 = 8, and leaves the end at 10 +
    // 20 = 30. Local times count from 8, so 9.5 is 1.5.
    EXPECT_EQ(inside.getStart().value, 8.0);
    EXPECT_EQ(inside.getEnd().value, 30.0);
    EXPECT_EQ(inside.getPart(), tree.part);
    EXPECT_EQ(inside.getEventStart(event), 8.0);
    EXPECT_EQ(inside.toLocalTime(9.5), 1.5);
    EXPECT_EQ(inside.toGlobalTime(1.5), 9.5);
    EXPECT_EQ(root.getEventContentStart(tree.part), 8.0);
    // The owner is held while the context lives.
    const int32 held = tree.part->getRefCount();
    {
        MContext copy(inside);
        EXPECT_EQ(tree.part->getRefCount(), held + 1);
        EXPECT_EQ(copy.getStart().value, 8.0);
    }
    EXPECT_EQ(tree.part->getRefCount(), held);
}

// Setting a context up again for another owner (as a filter does with a
// root context) gives the old owner its reference back and holds the new one,
// for as long as the context lives; the same owner again changes nothing.
TEST(MContext, SettingUpAgainHoldsTheNewOwnerAndGivesTheOldOneBack)
{
    PartTree tree(10.0, 2.0);
    const int32 rootHeld = tree.tree.root->getRefCount();
    const int32 partHeld = tree.part->getRefCount();
    {
        auto* context = new MContext(tree.tree.root);
        EXPECT_EQ(tree.tree.root->getRefCount(), rootHeld + 1);
        MContext parent(tree.tree.root);
        // Two contexts hold the root at this moment. setup has to give one of these references
        // back, or the count below would be 2 above the baseline.
        context->setup(&parent, tree.part, nullptr);
        EXPECT_EQ(context->getOwner(), tree.part);
        EXPECT_EQ(context->getStart().value, 8.0);
        EXPECT_EQ(tree.tree.root->getRefCount(), rootHeld + 1) << "only the parent's";
        EXPECT_EQ(tree.part->getRefCount(), partHeld + 1);
        // The owner is the same and just the node is given, so a second reference on the part
        // would never be returned.
        context->setup(&parent, tree.part, tree.node);
        EXPECT_EQ(tree.part->getRefCount(), partHeld + 1);
        context->releaseRef();
    }
    EXPECT_EQ(tree.tree.root->getRefCount(), rootHeld);
    EXPECT_EQ(tree.part->getRefCount(), partHeld);
}

TEST(MContext, TracksOnTheWayAddTheirTimeOffsetOnce)
{
    Tree tree;
    auto* trackNode = new MListNode(u"Track");
    auto* track = new TestTrack(trackNode, 1.5);
    ASSERT_TRUE(Tree::insert(tree.top, track));
    auto* partNode = new MListNode(u"Part");
    auto* part = new ContainerEvent(4.0, 2.0, partNode);
    ASSERT_TRUE(Tree::insert(trackNode, part));

    MEditContext root(tree.root);
    MEditContext inTrack(root, track);
    MEditContext inPart(inTrack, part);
    EXPECT_EQ(inTrack.getTimeOffset(), 1.5);
    EXPECT_EQ(inPart.getTimeOffset(), 1.5);
    EXPECT_EQ(inPart.getTrack(), track);
    EXPECT_EQ(inPart.getTrackData(), track->data);
    EXPECT_EQ(inPart.getTrackNode(), trackNode);
    EXPECT_EQ(inPart.getPart(), part);
    // refresh works the offset out again; if it added to the old value, two calls would leave 4.5
    // instead of 1.5.
    inPart.refresh();
    inPart.refresh();
    EXPECT_EQ(inPart.getTimeOffset(), 1.5);

    // The call goes from the part's context to the data of the track above it, which is told the
    // part and the new state.
    inPart.setCurrent(true, true);
    ASSERT_EQ(track->data->calls.size(), 1u);
    EXPECT_EQ(track->data->calls[0].part, part);
    EXPECT_TRUE(track->data->calls[0].current);
    partNode->release();
    trackNode->release();
}

TEST(MContext, ZeroLengthsAreZeroInEveryDirection)
{
    TempoMap tempo;
    PartTree tree(0.0, 0.0);
    tree.tree.root->tempo = tempo.tempoTrack();
    tree.tree.root->signature = tempo.signatureTrack();
    tree.node->setDomain(tempo.musical());
    auto* inner = new MListNode;
    inner->setDomain(TTimeDomain(TTimeDomain::kSamples, 48000.0));
    auto* event = new ContainerEvent(960.0, 480.0, inner);
    ASSERT_TRUE(Tree::insert(tree.node, event));
    MContext root(tree.tree.root);
    MContext inside(root, tree.part);
    ASSERT_TRUE(inside.getDomain().isMusical());
    // Compared exactly: a zero length turned into two positions and subtracted again could leave a
    // tiny remainder, which would make an empty event look filled.
    EXPECT_EQ(inside.lengthToContext(event, 0.0), 0.0);
    EXPECT_EQ(inside.lengthToEvent(event, 0.0), 0.0);
    EXPECT_EQ(inside.secondsToEventLength(event, 0.0), 0.0);
    EXPECT_EQ(inside.eventLengthToSeconds(event, 0.0), 0.0);
    EXPECT_EQ(inside.localOffsetToEvent(event, 0.0), 0.0);
    EXPECT_EQ(inside.secondsToEventOffset(event, 0.0), 0.0);
    EXPECT_EQ(inside.tailLengthToSeconds(event, 0.0), 0.0);
    inner->release();
}

TEST(MContext, MusicalLengthsConvertAtTheirPosition)
{
    TempoMap tempo;
    PartTree tree(0.0, 0.0);
    tree.tree.root->tempo = tempo.tempoTrack();
    tree.tree.root->signature = tempo.signatureTrack();
    tree.node->setDomain(tempo.musical());
    // Two events of equal ticks on either side of the tempo change, so a conversion that ignores
    // the position would give them equal seconds.
    TimedEvent* early = tree.add(0.0, 480.0);
    TimedEvent* late = tree.add(TempoMap::kChangeTicks, 480.0);
    MContext root(tree.tree.root);
    MContext inside(root, tree.part);

    // One quarter note: half a second at 120, one second at 60.
    EXPECT_NEAR(inside.getEventLength(early), 0.5, kTolerance);
    EXPECT_NEAR(inside.getEventLength(late), 1.0, kTolerance);
    EXPECT_NEAR(inside.getEventStart(late), 2.0, kTolerance);
    EXPECT_NEAR(inside.getEventEnd(late), 3.0, kTolerance);
    // Half a second is 480 ticks at 120 bpm and 240 at 60.
    EXPECT_NEAR(inside.secondsToEventLength(early, 0.5), 480.0, 1e-3);
    EXPECT_NEAR(inside.secondsToEventLength(late, 0.5), 240.0, 1e-3);
    // An offset ends at the event's start: before the change it counts at 120.
    EXPECT_NEAR(inside.secondsToEventOffset(late, 0.5), 480.0, 1e-3);

    // A content of its own in seconds: lengths into the musical context.
    auto* secondsNode = new MListNode;
    auto* holder = new ContainerEvent(TempoMap::kChangeTicks, 480.0, secondsNode);
    ASSERT_TRUE(Tree::insert(tree.node, holder));
    auto* holderEarly = new ContainerEvent(0.0, 1.0, secondsNode);
    ASSERT_TRUE(Tree::insert(tree.node, holderEarly));
    // One second after the change is 480 ticks, before it 960, so the same length of content gives
    // two lengths in the context.
    EXPECT_NEAR(inside.lengthToContext(holder, 1.0), 480.0, 1e-3);
    EXPECT_NEAR(inside.lengthToContext(holderEarly, 1.0), 960.0, 1e-3);
    EXPECT_NEAR(inside.lengthToEvent(holder, 480.0), 1.0, kTolerance);
    EXPECT_NEAR(inside.getEventLocalLength(holderEarly), 960.0, 1e-3);
    // 480 ticks after the change would last 1 s. As an offset they lie before the event's start,
    // where 120 bpm counts, and come to 0.5 s.
    EXPECT_NEAR(inside.localOffsetToEvent(holder, 480.0), 0.5, kTolerance);

    // Global and musical positions.
    EXPECT_NEAR(inside.secondsToPpq(3.0), 2400.0, 1e-3);
    EXPECT_NEAR(inside.ppqToSeconds(2400.0), 3.0, kTolerance);
    EXPECT_NEAR(inside.localToMusical(960.0), 960.0, kTolerance);
    EXPECT_NEAR(inside.musicalToLocal(960.0), 960.0, kTolerance);
    secondsNode->release();
}

TEST(MContext, LinearContentLengthsScaleByTheirRate)
{
    PartTree tree(0.0, 0.0);
    auto* samples = new MListNode;
    samples->setDomain(TTimeDomain(TTimeDomain::kSamples, 1000.0));
    // The start counts in the part's seconds, the length in the content's samples: 500 at 1000 per
    // second is 0.5 s, so the event ends at 2.5.
    auto* event = new ContainerEvent(2.0, 500.0, samples);
    ASSERT_TRUE(Tree::insert(tree.node, event));
    MContext root(tree.tree.root);
    MContext inside(root, tree.part);
    EXPECT_EQ(inside.getEventLength(event), 0.5);
    EXPECT_EQ(inside.getEventLocalLength(event), 0.5);
    EXPECT_EQ(inside.lengthToEvent(event, 2.0), 2000.0);
    EXPECT_EQ(inside.getEventLocalEnd(event), 2.5);
    samples->release();
}

TEST(MContext, OffsetsAndContentStarts)
{
    PartTree tree(0.0, 0.0);
    TimedEvent* event = tree.add(4.0, 2.0);
    event->setOffset(0.5);
    MContext root(tree.tree.root);
    MContext inside(root, tree.part);
    EXPECT_EQ(inside.getEventOffset(event), 0.5);
    EXPECT_EQ(inside.getEventContentStart(event), 3.5);
    EXPECT_EQ(inside.getEventLocalOffset(event), 0.5);
    EXPECT_EQ(inside.getEventOffsetInEventDomain(event), 0.5);
    // Equal domains: the local content start, like the other case.
    EXPECT_EQ(inside.getEventContentStartLocal(event), 3.5);
    // Three ways to measure: content from 3.5, head from the start at 4, tail back from the end at
    // 6. So 5.0 is head 1 and tail 1, and tail 0.5 lies at 5.5.
    EXPECT_EQ(inside.contentPositionOf(event, 4.0), 0.5);
    EXPECT_EQ(inside.contentPositionToSeconds(event, 0.5), 4.0);
    EXPECT_EQ(inside.headLengthTo(event, 5.0), 1.0);
    EXPECT_EQ(inside.headPositionToSeconds(event, 1.0), 5.0);
    EXPECT_EQ(inside.tailLengthFrom(event, 5.0), 1.0);
    EXPECT_EQ(inside.tailPositionToSeconds(event, 0.5), 5.5);
    EXPECT_EQ(inside.tailLengthToSeconds(event, 0.5), 0.5);

    // Another domain: the content start converted to a local position.
    auto* samples = new MListNode;
    samples->setDomain(TTimeDomain(TTimeDomain::kSamples, 1000.0));
    auto* holder = new ContainerEvent(4.0, 2000.0, samples);
    holder->setOffset(500.0);
    ASSERT_TRUE(Tree::insert(tree.node, holder));
    EXPECT_EQ(inside.getEventOffset(holder), 0.5);
    EXPECT_EQ(inside.getEventContentStartLocal(holder), 3.5);
    EXPECT_EQ(inside.getEventOffsetInEventDomain(holder), 500.0);
    EXPECT_EQ(inside.getEventLocalOffset(holder), 0.5);
    EXPECT_EQ(inside.contentPositionToSeconds(holder, 1000.0), 4.5);
    samples->release();
}

TEST(MContext, OverlapsOfSpans)
{
    PartTree tree(0.0, 0.0);
    TimedEvent* a = tree.add(0.0, 1.0);
    TimedEvent* touching = tree.add(1.0, 1.0);
    TimedEvent* apart = tree.add(2.5, 1.0);
    TimedEvent* inside = tree.add(0.25, 0.5);
    MContext root(tree.tree.root);
    MContext context(root, tree.part);
    // Events that touch share an overlap of 0, which satisfies a minimum of 0; the minimum itself
    // counts as reached, as the 0.5 case below shows.
    EXPECT_TRUE(context.overlapsBy(a, touching, 0.0));
    EXPECT_FALSE(context.overlapsBy(a, touching, 0.1));
    EXPECT_FALSE(context.overlapsBy(a, apart, 0.0));
    EXPECT_TRUE(context.overlapsBy(a, inside, 0.5));
    // getOverlap stops at 0 for separate events, while overlapLength goes negative and gives the
    // gap.
    EXPECT_EQ(context.getOverlap(a, apart), 0.0);
    EXPECT_EQ(context.getOverlap(a, inside), 0.5);

    struct Case
    {
        // The result is the smaller end less the larger start: 0 to 1 against 2 to 3 gives 1 - 2 =
        // -1, the gap, and 0 to 4 against 1 to 2 gives 2 - 1 = 1.
        double s1, e1, s2, e2, expected;
    } cases[] = {
        {0, 1, 1, 2, 0.0}, {0, 1, 2, 3, -1.0}, {2, 3, 0, 1, -1.0}, {0, 4, 1, 2, 1.0}, {0, 2, 1, 3, 1.0}};
    for (const Case& c : cases)
        EXPECT_EQ(MContext::overlapLength(c.s1, c.e1, c.s2, c.e2), c.expected);
}

TEST(MContext, EditsThroughTheContext)
{
    TempoMap tempo;
    // In the musical round the event runs from 1.5 s to 3.5 s across the tempo change, so stored
    // ticks are not proportional to seconds and each edit has to convert at the right place.
    for (bool musical : {false, true})
    {
        PartTree tree(0.0, 0.0);
        tree.tree.root->tempo = tempo.tempoTrack();
        tree.tree.root->signature = tempo.signatureTrack();
        if (musical) tree.node->setDomain(tempo.musical());
        MContext root(tree.tree.root);
        MContext context(root, tree.part);
        TimedEvent* event = tree.add(context.toLocalTime(1.5), 0.0);
        context.setEventLength(event, 2.0);
        context.setEventOffset(event, 0.25);
        ASSERT_NEAR(context.getEventEnd(event), 3.5, 1e-6) << musical;

        // The length never goes below zero.
        TimedEvent* shortEvent = tree.add(context.toLocalTime(0.5), 0.0);
        context.setEventLength(shortEvent, 0.5);
        context.trimEventEnd(shortEvent, 5.0);
        EXPECT_EQ(shortEvent->getLength(), 0.0);

        // A new start keeps the end and the content in place.
        const double contentStart = context.getEventContentStart(event);
        // sizeEventStart takes a position, the trim calls take a distance: here the start goes to
        // 1.0, and trimming by 0.5 then brings it to 1.5.
        context.sizeEventStart(event, 1.0);
        EXPECT_NEAR(context.getEventStart(event), 1.0, 1e-6) << musical;
        EXPECT_NEAR(context.getEventEnd(event), 3.5, 1e-6) << musical;
        EXPECT_NEAR(context.getEventContentStart(event), contentStart, 1e-6) << musical;

        // Trimming the start moves start and offset together.
        context.trimEventStart(event, 0.5);
        EXPECT_NEAR(context.getEventStart(event), 1.5, 1e-6) << musical;
        EXPECT_NEAR(context.getEventEnd(event), 3.5, 1e-6) << musical;
        EXPECT_NEAR(context.getEventContentStart(event), contentStart, 1e-6) << musical;

        context.setEventEnd(event, 3.0);
        EXPECT_NEAR(context.getEventEnd(event), 3.0, 1e-6) << musical;
        // The end moves back by a local length, wherever the tempo changes.
        const double localEnd = context.getEventLocalEnd(event);
        // Half of the event's local length, so the cut fits in both rounds: 0.75 s in seconds, 480
        // of 960 ticks in musical.
        const double cut = (localEnd - event->getStart()) / 2.0;
        context.trimEventEndLocal(event, cut);
        EXPECT_NEAR(context.getEventLocalEnd(event), localEnd - cut, 1e-3) << musical;
    }

    // Moving keeps the extra value only when asked.
    PartTree tree(0.0, 0.0);
    MContext root(tree.tree.root);
    MContext context(root, tree.part);
    TimedEvent* note = tree.add(1.0, 1.0);
    note->extra = 7.0;
    context.moveEventTo(note, 2.0, true);
    EXPECT_EQ(note->getStart(), 2.0);
    EXPECT_EQ(note->extra, 7.0);
}

TEST(MContext, AnEqualDomainLeavesStartAndEndAlone)
{
    PartTree tree(10.0, 0.0);
    MContext root(tree.tree.root);
    MContext context(root, tree.part);
    context.setDomain(TTimeDomain());
    EXPECT_EQ(context.getStart().value, 10.0);
    EXPECT_EQ(context.getEnd().value, 30.0);
    context.setDomain(TTimeDomain(TTimeDomain::kSamples, 100.0));
    EXPECT_EQ(context.getStart().value, 1000.0);
    EXPECT_EQ(context.getEnd().value, 3000.0);
    EXPECT_EQ(context.toLocalTime(10.5), 50.0);

    TTime start(TTimeDomain(), 12.0);
    // setStart converts into the context's domain instead of taking over that of the given time:
    // 12 s become 1200.
    context.setStart(start);
    EXPECT_EQ(context.getStart().value, 1200.0);
}

TEST(MContext, TimeValuesThroughTheContext)
{
    PartTree tree(10.0, 0.0);
    MContext root(tree.tree.root);
    MContext context(root, tree.part);
    TTime local(TTimeDomain(TTimeDomain::kSamples, 100.0), 50.0);
    TTime global;
    // 50 at 100 per second is 0.5 s, and the context starts at 10 s, so the global time is 10.5.
    context.toGlobalTTime(local, global);
    EXPECT_EQ(global.value, 10.5);
    // The domain of the output argument is an input: it picks the unit the result is written in,
    // and its value of 0 is overwritten.
    TTime back(TTimeDomain(TTimeDomain::kSamples, 100.0), 0.0);
    context.toContextTime(global, back);
    EXPECT_EQ(back.value, 50.0);
    EXPECT_EQ(context.toLocalValue(local), 0.5);
    TTime converted(TTimeDomain(TTimeDomain::kSamples, 10.0), 0.0);
    // Both times are local, so the context's start stays out of it: 0.5 s at 10 per second is 5.
    // localToTime below adds the start: (10 + 1) x 10 = 110.
    context.convertLocalTime(local, converted);
    EXPECT_EQ(converted.value, 5.0);
    TTime out(TTimeDomain(TTimeDomain::kSamples, 10.0), 0.0);
    context.localToTime(1.0, out);
    EXPECT_EQ(out.value, 110.0);
}

TEST(MContext, ContextsOfASharedNode)
{
    Tree tree;
    auto* node = new MListNode;
    ASSERT_TRUE(Tree::insert(tree.top, new ContainerEvent(0.0, 5.0, node)));
    ASSERT_TRUE(Tree::insert(tree.top, new ContainerEvent(10.0, 5.0, node)));
    CmLinkedList contexts;
    ASSERT_TRUE(MContext::collectContexts(node, contexts));
    // The test releases none of these contexts itself, so the list has to own them.
    EXPECT_EQ(contexts.ownership, 1);
    ASSERT_EQ(contexts.count(), 2);
    EXPECT_EQ(static_cast<MContext*>(contexts.at(0))->getStart().value, 0.0);
    EXPECT_EQ(static_cast<MContext*>(contexts.at(1))->getStart().value, 10.0);

    // For a shared node one context is made, that of the event at 0; the caller owns it and
    // releases it.
    MContext* one = MContext::createContext(node);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->getStart().value, 0.0);
    EXPECT_EQ(one->getContentNode(), node);
    one->release();

    // The root's own node, and a node the root does not reach.
    MContext* top = MContext::createContext(tree.top);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->getOwner(), tree.root);
    top->release();
    auto* loose = new MListNode;
    ContainerEvent detached(0.0, 1.0, loose);
    CmLinkedList none;
    EXPECT_FALSE(MContext::collectContexts(loose, none));
    EXPECT_EQ(MContext::createContext(loose), nullptr);
    EXPECT_EQ(MContext::createContext(nullptr), nullptr);
    // The event is on the stack and dies at the end of the test; the node is taken out of it
    // first, then released.
    detached.setChildNode(nullptr);
    loose->release();
    node->release();
}

// ---------------------------------------------------------------------------
// Edit contexts

TEST(MEditContext, AnUnchangedContextSignalsNothing)
{
    PartTree tree(10.0, 0.0);
    MEditContext root(tree.tree.root);
    CountingEditContext context(root, tree.part);
    // An update compares with the last state and stays quiet when nothing moved; true signals
    // regardless.
    context.update(false);
    EXPECT_EQ(context.changes, 0);
    context.update(true);
    EXPECT_EQ(context.changes, 1);

    // A new owner offset alone is a change.
    tree.part->setOffset(1.0);
    context.update(false);
    EXPECT_EQ(context.changes, 2);
    context.update(false);
    EXPECT_EQ(context.changes, 2);

    // A moved end counts unless the options say otherwise.
    tree.part->setLength(25.0);
    context.options = MEditContext::kIgnoreEndChanges;
    context.update(true);
    // With end changes ignored the end is still brought up to date: 10 + 25 = 35.
    EXPECT_EQ(context.getEnd().value, 35.0);
}

TEST(MEditContext, MovingTheOwnerReparentsItsContexts)
{
    Tree tree;
    tree.root->queues = true;
    auto* nodeA = new MListNode(u"A");
    auto* nodeB = new MListNode(u"B");
    auto* a = new ContainerEvent(0.0, 40.0, nodeA);
    auto* b = new ContainerEvent(50.0, 40.0, nodeB);
    ASSERT_TRUE(Tree::insert(tree.top, a));
    ASSERT_TRUE(Tree::insert(tree.top, b));
    auto* partNode = new MListNode(u"P");
    auto* part = new ContainerEvent(5.0, 10.0, partNode);
    ASSERT_TRUE(Tree::insert(nodeA, part));
    tree.root->drainQueue();

    MEditContext root(tree.root);
    MEditContext inA(root, a);
    // Made beforehand because the update is to find this very object as the new parent.
    MEditContext inB(root, b);
    CountingEditContext inPart(inA, part);
    EXPECT_EQ(inPart.getStart().value, 5.0);

    // An extra reference carries the part over the gap between the two nodes, when no node holds
    // it.
    part->retain();
    ASSERT_TRUE(nodeA->removeEvent(part));
    ASSERT_TRUE(Tree::insert(nodeB, part));
    // The part keeps its start of 5 but sits in b now, so its context starts at 50 + 5 = 55.
    inPart.update(false);
    EXPECT_EQ(inPart.getParent(), &inB);
    EXPECT_EQ(inPart.getParentContext(), static_cast<IProjectContext*>(&inB));
    EXPECT_EQ(inPart.getStart().value, 55.0);
    EXPECT_EQ(inPart.changes, 1);
    tree.root->drainQueue();
    partNode->release();
    nodeA->release();
    nodeB->release();
}

TEST(MEditContext, ClonesAreLiveWhileTheyLive)
{
    PartTree tree;
    MEditContext root(tree.tree.root);
    auto* context = new MEditContext(root, tree.part);
    EXPECT_EQ(MEditContext::findEditContext(tree.node), context);
    const int32 parentHeld = root.getRefCount();

    auto* clone = static_cast<MEditContext*>(context->clone());
    // The clone holds the parent itself, so it can outlive the context it was made from.
    EXPECT_EQ(root.getRefCount(), parentHeld + 1);
    EXPECT_EQ(clone->getParent(), &root);
    context->release();
    // Lookup covers living contexts: with the original gone the clone is found, with both gone
    // nothing.
    EXPECT_EQ(MEditContext::findEditContext(tree.node), clone);
    EXPECT_EQ(clone->getStart().value, 8.0);
    clone->release();
    EXPECT_EQ(MEditContext::findEditContext(tree.node), nullptr);
    // parentHeld was read while the original held the root, so with both gone the count is one
    // lower.
    EXPECT_EQ(root.getRefCount(), parentHeld - 1);

    CmLinkedList found;
    EXPECT_TRUE(MEditContext::findByOwner(tree.tree.root, found));
    EXPECT_EQ(found.at(0), &root);
}

TEST(MEditContext, ServesIProjectContext)
{
    TempoMap tempo;
    PartTree tree;
    tree.tree.root->tempo = tempo.tempoTrack();
    tree.tree.root->signature = tempo.signatureTrack();
    auto* root = new MEditContext(tree.tree.root);
    TimedEvent* plain = tree.add(0.0, 1.0);

    IProjectContext* face = nullptr;
    ASSERT_EQ(root->queryInterface(IProjectContext::iid, reinterpret_cast<void**>(&face)), kResultOk);
    EXPECT_EQ(root->getRefCount(), 2);
    EXPECT_EQ(face->getParentContext(), nullptr);
    EXPECT_EQ(face->getOwnerObject(), tree.tree.root->getObjectPart());
    EXPECT_NEAR(face->secondsToPpq(1.0), 960.0, 1e-3);
    EXPECT_NEAR(face->ppqToSeconds(TempoMap::kChangeTicks), 2.0, 1e-9);

    // Only an event with content of its own gets a child context.
    EXPECT_EQ(face->createChildContext(nullptr), nullptr);
    EXPECT_EQ(face->createChildContext(plain->getObjectPart()), nullptr);
    IProjectContext* child = face->createChildContext(tree.part->getObjectPart());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getParentContext(), face);
    EXPECT_EQ(child->getOwnerObject(), tree.part->getObjectPart());
    // The caller holds the one reference and releases the child before the root context it was
    // built on.
    EXPECT_EQ(CmObject::castFromUnknown(child, "MEditContext")->getRefCount(), 1);
    child->release();
    face->release();
    root->release();
}

TEST(MEditContext, DefaultEditMethodsPlaceEventsAndMakeNone)
{
    PartTree tree(10.0, 2.0);
    MEditContext root(tree.tree.root);
    MEditContext inside(root, tree.part);
    TimedEvent event(0.0, 1.0);
    EXPECT_FALSE(inside.canAccept(event.getObjectPart()));
    // The context starts at 8, so the global 9.0 becomes a local start of 1.0. Placing works on
    // the event itself, even though canAccept said no and the event is in no node.
    EXPECT_EQ(inside.placeObject(event.getObjectPart(), 9.0), &event);
    EXPECT_EQ(event.getStart(), 1.0);
    EXPECT_EQ(inside.placeObject(nullptr, 9.0), nullptr);
    EXPECT_EQ(inside.createEvent(true), nullptr);
    EXPECT_EQ(inside.getEditMethods()->getLengthInContext(&inside, &event), 1.0);

    // Without an owner there are no edit methods, and no answers.
    MContext ownerless(static_cast<MRoot*>(nullptr));
    EXPECT_EQ(ownerless.getEditMethods(), nullptr);
    EXPECT_TRUE(ownerless.getEventDomain(&event) == TTimeDomain::secondsDomain);
}

TEST(MEditContext, LockedPathsFollowPendingChanges)
{
    PartTree tree;
    tree.tree.root->queues = true;
    // Drained first so that changes queued while the tree was built cannot count as pending.
    tree.tree.root->drainQueue();
    MEditContext root(tree.tree.root);
    MEditContext context(root, tree.part);
    EXPECT_FALSE(MEditContext::isLockedPath(&context));
    // The flag sits on the top node and not on the part's own, so the path above has to be looked
    // at too. A content change locks it, a name change does not.
    tree.tree.top->setFlags(MDataNode::kChangeContent);
    EXPECT_TRUE(MEditContext::isLockedPath(&context));
    tree.tree.top->clearFlags(MDataNode::kChangeContent);
    tree.node->setFlags(MDataNode::kChangeName);
    EXPECT_FALSE(MEditContext::isLockedPath(&context));
}
