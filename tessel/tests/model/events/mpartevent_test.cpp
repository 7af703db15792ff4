/*
 * Checks how part events share, copy, store, split and glue their contents. A part holds a child
 * node of events in local time, and a clone shares that node, while splitting and gluing build new
 * nodes and leave the originals as they were. The helper makePart builds the input, and
 * expectSpans compares a node's events by start, length and offset. Small event classes that
 * refuse to be split or copied drive the failure paths, where an operation must give nothing
 * rather than an incomplete result. Tests that need a context use the fixture's tree, which takes
 * over the parts placed in it.
 */
#include "model/events/mpartevent.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/messages/fmessage.h"
#include "base/streams/fmemorystream.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/events/meventfilter.h"
#include "model/nodes/mlistnode.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ModelTesting;

namespace
{

// A part from `start` to `start + length` with its own node of timed events
// (start, length) in the part's local time.
MPartEvent* makePart(double start, double length, const std::vector<std::pair<double, double>>& events,
                     const char16* name = u"Part")
{
    // The caller receives the only reference: it either releases the part or hands it to a tree.
    auto* part = new MPartEvent;
    part->setStart(start);
    part->setLength(length);
    auto* node = new MPartNode(name);
    part->setChildNode(node);
    // The part keeps the node alive from here on, so a new part's node has a reference count of 1.
    node->releaseRef();
    for (const auto& [at, span] : events)
        Tree::insert(node, new TimedEvent(at, span));
    return part;
}

// What is compared of one event. The offset tells how far into its own content the event begins:
// cutting an event of length 1 in the middle gives a second half with length 0.5 and offset 0.5.
struct Span
{
    double start;
    double length;
    double offset;
};

// Lists the events in the order in which a read accessor meets them, so the expectations check the
// order too. The accessor has to be released once the walk is done.
std::vector<Span> spansOf(MDataNode* node)
{
    std::vector<Span> spans;
    MAccessor* accessor = node->createAccessor(MAccessor::kRead);
    while (MEvent* event = accessor->next())
        spans.push_back({event->getStart(), event->getLength(), event->getOffset()});
    accessor->release();
    return spans;
}

void expectSpans(MDataNode* node, const std::vector<Span>& expected, const char* what)
{
    const std::vector<Span> actual = spansOf(node);
    // Ends just this helper when the counts differ, which keeps the loop from reading past the
    // shorter vector. The calling test carries on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // The tolerance is a thousand times finer than the 0.000001 that the split test places
        // before its cut, so an event snapped to the cut would be noticed.
        EXPECT_NEAR(actual[i].start, expected[i].start, 1e-9) << what << " #" << i;
        EXPECT_NEAR(actual[i].length, expected[i].length, 1e-9) << what << " #" << i;
        EXPECT_NEAR(actual[i].offset, expected[i].offset, 1e-9) << what << " #" << i;
    }
}

// Refuses every event.
class PartRefusingFilter : public MEventFilter
{
public:
    bool accepts(MEvent*) override { return false; }
};

// An event that cannot be split.
class UnsplittableEvent : public TimedEvent
{
    CM_DECLARE_CLASS(UnsplittableEvent, TimedEvent)

    explicit UnsplittableEvent(double start = 0.0, double length = 0.0) : TimedEvent(start, length) {}
    UnsplittableEvent(const UnsplittableEvent& other) = default;
    // Reports failure without touching the two results, so whoever splits a part must clean up its
    // own.
    bool splitAt(MContext*, double, MEvent*&, MEvent*&) override { return false; }
};
CM_IMPLEMENT_CLASS(UnsplittableEvent, TimedEvent, 1);

// An event that cannot be copied.
class UncopiedEvent : public TimedEvent
{
    CM_DECLARE_CLASS(UncopiedEvent, TimedEvent)

    explicit UncopiedEvent(double start = 0.0, double length = 0.0) : TimedEvent(start, length) {}
    UncopiedEvent(const UncopiedEvent& other) = default;
    // Fails for every level, which stops both an event copied whole and one copied into a glued
    // part.
    MEvent* duplicate(int32) override { return nullptr; }
};
CM_IMPLEMENT_CLASS(UncopiedEvent, TimedEvent, 1);

// A track that keeps events whole when parts are glued, and hears messages.
class KeepWholeTrack : public TestTrack
{
    CM_DECLARE_CLASS(KeepWholeTrack, TestTrack)

    explicit KeepWholeTrack(MDataNode* node = nullptr) : TestTrack(node) { setTrackFlags(kTrackKeepEventsWhole, true); }
    KeepWholeTrack(const KeepWholeTrack& other) = default;

    bool notify(FMessage& message) override
    {
        // The name is noted before the base class handles the message, so it is recorded whatever
        // the base class answers.
        heard.emplace_back(message.getName());
        return TestTrack::notify(message);
    }

    // Names in order of arrival. The test empties it before each round.
    std::vector<std::string> heard;
};
CM_IMPLEMENT_CLASS(KeepWholeTrack, TestTrack, 1);

class PartEventTest : public ::testing::Test
{
protected:
    // A part in the project's top node, so that it lies in the root context.
    MPartEvent* place(MPartEvent* part)
    {
        // The node takes over the part's reference, so a placed part is not released by the test.
        Tree::insert(tree.top, part);
        return part;
    }

    // New for each test. As a fixture member it outlives the contexts, which are locals of the
    // test body.
    Tree tree;
};

} // namespace

TEST(MPartEvent, CopiesShareTheChildNodeAndLeaveItWhenDestroyed)
{
    MPartEvent* part = makePart(1.0, 2.0, {{0.0, 1.0}});
    part->setVertical(3);
    part->setSelected(true);
    part->setMuted(true);
    part->setInGroup(true);
    part->setLane(5);
    MDataNode* node = part->getChildNode();
    EXPECT_EQ(node->getRefCount(), 1);

    // A clone is a second event on the same content: the node gains an owner and a reference, and
    // no event inside it is copied.
    auto* copy = static_cast<MPartEvent*>(part->clone());
    EXPECT_EQ(copy->getChildNode(), node);
    EXPECT_EQ(node->getRefCount(), 2);
    EXPECT_TRUE(node->hasOwner(part));
    EXPECT_TRUE(node->hasOwner(copy));
    EXPECT_EQ(copy->getStart(), 1.0);
    EXPECT_EQ(copy->getLength(), 2.0);
    EXPECT_EQ(copy->getVertical(), 3);
    EXPECT_EQ(copy->getLane(), 5);
    EXPECT_EQ(copy->getFlags(), MEvent::kMuted) << "selection and group membership are not copied";

    copy->release();
    // Destroying the copy takes it off the node's owners and returns its reference, so the count
    // falls from 2 to 1 and the content remains for the first part.
    EXPECT_EQ(node->getRefCount(), 1);
    EXPECT_FALSE(node->hasOwner(copy));
    part->release();
}

TEST(MPartEvent, AssignKeepsItsOwnChildNode)
{
    MPartEvent* source = makePart(2.0, 3.0, {});
    source->setVertical(7);
    source->setSelected(true);
    source->setMuted(true);
    source->setLane(2);
    MPartEvent* target = makePart(0.0, 1.0, {{0.0, 1.0}});
    target->setLane(9);
    MDataNode* kept = target->getChildNode();

    // Takes over times, vertical position, lane and the muted flag, but neither the selection nor
    // the source's node. The target keeps the content it had.
    target->assign(*source);
    EXPECT_EQ(target->getChildNode(), kept);
    EXPECT_EQ(target->getStart(), 2.0);
    EXPECT_EQ(target->getLength(), 3.0);
    EXPECT_EQ(target->getVertical(), 7);
    EXPECT_EQ(target->getLane(), 2);
    EXPECT_EQ(target->getFlags(), MEvent::kMuted);
    source->release();
    target->release();
}

TEST(MPartEvent, DuplicateLevelsGiveAnEmptyCopyOrOneThatShares)
{
    MPartEvent* part = makePart(0.0, 4.0, {{0.0, 1.0}});
    // The level decides what happens to the content: 1 gives a part with no child node, 2 a part
    // sharing the node, and 3 is not supported and gives null.
    MEvent* empty = part->duplicate(1);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isTypeOf("MPartEvent"));
    EXPECT_EQ(empty->getChildNode(), nullptr);
    MEvent* sharing = part->duplicate(2);
    ASSERT_NE(sharing, nullptr);
    EXPECT_EQ(sharing->getChildNode(), part->getChildNode());
    // The part and the sharing copy account for the 2; the empty copy adds nothing.
    EXPECT_EQ(part->getChildNode()->getRefCount(), 2);
    EXPECT_EQ(part->duplicate(3), nullptr);
    empty->release();
    sharing->release();
    part->release();
}

TEST(MPartEvent, VerticalIsStoredOnlyWhenSetAndNeverLeftAmongTheExtraValues)
{
    MPartEvent part;
    part.setLength(2.0);
    FAttributes plain;
    ASSERT_TRUE(part.storeAttributes(plain));
    EXPECT_FALSE(plain.hasAttribute("Vertical"));
    MPartEvent restored;
    // A value other than the default on purpose: a missing attribute must set the position back to
    // 0, not leave the old 4 standing.
    restored.setVertical(4);
    ASSERT_TRUE(restored.restoreAttributes(plain));
    EXPECT_EQ(restored.getVertical(), 0);

    part.setVertical(-3);
    FAttributes lane;
    ASSERT_TRUE(part.storeAttributes(lane));
    ASSERT_TRUE(restored.restoreAttributes(lane));
    EXPECT_EQ(restored.getVertical(), -3);

    // The binary form carries it among the extra values for the write only.
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeObject(&part, true));
    }
    EXPECT_EQ(part.find(MPartEvent::kVerticalId), nullptr);
    stream.rewind();
    FNewArchive archive(&stream, false);
    auto* read = static_cast<MPartEvent*>(archive.readObject("MPartEvent", true));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getVertical(), -3);
    EXPECT_EQ(read->getLength(), 2.0);
    // The reader moves the value into the part's own field and clears it from the extra values,
    // just as the writer did after writing.
    EXPECT_EQ(read->find(MPartEvent::kVerticalId), nullptr);
    read->release();
}

TEST(MPartEvent, IsAContentHoldingPartRegisteredByName)
{
    CmObject* made = FClassRegistry::instance()->createInstance("MPartEvent");
    ASSERT_NE(made, nullptr);
    auto* part = static_cast<MPartEvent*>(made);
    EXPECT_TRUE(part->isA("MEvent"));
    EXPECT_TRUE(part->isPart());
    EXPECT_TRUE(part->isContentEvent());
    // Unlike a group made by name, a part made this way has no content until a node is set.
    EXPECT_EQ(part->getChildNode(), nullptr);
    EXPECT_EQ(part->classInfo()->getVersion(), 1);
    part->release();
}

TEST_F(PartEventTest, EveryCopyInTheTreeIsOneMorePlaceOfTheContent)
{
    MPartEvent* part = place(makePart(0.0, 2.0, {{0.0, 1.0}}));
    MDataNode* node = part->getChildNode();
    EXPECT_EQ(node->instanceCount(), 1u);
    auto* copy = static_cast<MPartEvent*>(part->clone());
    // Moved to 4 so that it lies clear of the first part, which covers 0 to 2.
    copy->setStart(4.0);
    place(copy);
    EXPECT_EQ(node->instanceCount(), 2u);
    // The place that came first stays the first owner when another is added.
    EXPECT_EQ(node->getFirstOwner(), part);
}

TEST_F(PartEventTest, SplittingDistributesTheContentOverTwoNewNodes)
{
    // One event for each way of meeting a cut at 2: ending before it, crossing it, starting a hair
    // before it, and starting after it.
    MPartEvent* part = place(makePart(0.0, 4.0, {{0.0, 1.0}, {1.5, 1.0}, {1.999999, 1.0}, {3.0, 1.0}}));
    MContext context(tree.root);
    MEvent* left = nullptr;
    MEvent* right = nullptr;
    ASSERT_TRUE(part->splitAt(&context, 2.0, left, right));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);

    EXPECT_EQ(left->getStart(), 0.0);
    EXPECT_EQ(left->getLength(), 2.0);
    EXPECT_EQ(right->getStart(), 2.0);
    EXPECT_EQ(right->getLength(), 2.0);
    // Neither half shares the old node. Both get nodes of their own, so editing a half cannot
    // change the part that was split.
    ASSERT_NE(left->getChildNode(), part->getChildNode());
    ASSERT_NE(right->getChildNode(), part->getChildNode());
    EXPECT_TRUE(left->getChildNode()->isTypeOf("MPartNode"));
    EXPECT_EQ(left->getChildNode()->getName(), u"Part");
    // The halves are not in the tree yet, but their content already knows the root.
    EXPECT_EQ(left->getChildRoot(), tree.root);

    // The event from 1.5 to 2.5 is cut at 2 and leaves 0.5 here. Its other half opens the right
    // part at local time 0 with offset 0.5, and the event at 3 becomes 3 - 2 = 1 there.
    expectSpans(left->getChildNode(), {{0.0, 1.0, 0.0}, {1.5, 0.5, 0.0}}, "left");
    // The event 1e-6 before the split starts within the tolerance: it moves
    // over whole.
    expectSpans(right->getChildNode(), {{-0.000001, 1.0, 0.0}, {0.0, 0.5, 0.5}, {1.0, 1.0, 0.0}}, "right");
    // The split part keeps its four events uncut and can stay in place or be put back.
    expectSpans(part->getChildNode(),
                {{0.0, 1.0, 0.0}, {1.5, 1.0, 0.0}, {1.999999, 1.0, 0.0}, {3.0, 1.0, 0.0}}, "original");
    // The halves were never inserted, so the test holds their only references.
    left->release();
    right->release();
}

TEST_F(PartEventTest, SplittingKeepsEventsThatBarelyCrossOrThatTheFilterRefusesWhole)
{
    // The first event ends at 2.000005, just 0.000005 past the cut, which is too little to be
    // worth cutting. The second crosses by 0.5 and would be cut if the filter let it.
    MPartEvent* part = place(makePart(0.0, 4.0, {{1.0, 1.000005}, {1.5, 1.0}}));
    MContext context(tree.root);
    PartRefusingFilter refuse;
    MEvent* left = nullptr;
    MEvent* right = nullptr;
    ASSERT_TRUE(part->splitAt(&context, 2.0, &refuse, left, right));
    expectSpans(left->getChildNode(), {{1.0, 1.000005, 0.0}, {1.5, 1.0, 0.0}}, "left");
    // The right part still has a node, just an empty one, as both events stayed whole on the left
    // where they start.
    EXPECT_EQ(right->getChildNode()->count(), 0);
    left->release();
    right->release();
}

TEST_F(PartEventTest, SplittingRefusesTheEdgesAndFailsWholeWhenAnEventCannotSplit)
{
    MPartEvent* part = place(makePart(1.0, 3.0, {{0.5, 2.0}}));
    MContext context(tree.root);
    // Any non-null value does. It lets the checks tell results left untouched from results set to
    // null.
    MEvent* sentinel = part;
    // The part covers 1 to 4. The first two positions are its exact edges, where one half would
    // have no length, and the other two lie outside it.
    for (double at : {1.0, 4.0, 0.5, 5.0})
    {
        MEvent* left = sentinel;
        MEvent* right = sentinel;
        EXPECT_FALSE(part->splitAt(&context, at, left, right)) << at;
        // A position that is refused from the start leaves the results as they were. A split that
        // fails on its content, further down, sets both to null.
        EXPECT_EQ(left, sentinel) << at;
        EXPECT_EQ(right, sentinel) << at;
    }

    // An event that cannot be split, or copied to either side, fails the
    // whole split rather than go missing from it.
    struct Case
    {
        const char* name;
        MEvent* (*make)();
    };
    // Each part is cut at local time 2. The first event, 1 to 3, crosses the cut; the second, 0.5
    // to 1.5, belongs wholly to the left; the third, 3 to 4, wholly to the right.
    const Case cases[] = {
        {"unsplittable", []() -> MEvent* { return new UnsplittableEvent(1.0, 2.0); }},
        {"uncopied left", []() -> MEvent* { return new UncopiedEvent(0.5, 1.0); }},
        {"uncopied right", []() -> MEvent* { return new UncopiedEvent(3.0, 1.0); }},
    };
    double start = 10.0;
    for (const Case& item : cases)
    {
        MPartEvent* stubborn = place(makePart(start, 4.0, {}));
        Tree::insert(stubborn->getChildNode(), item.make());
        MEvent* left = sentinel;
        MEvent* right = sentinel;
        EXPECT_FALSE(stubborn->splitAt(&context, start + 2.0, left, right)) << item.name;
        EXPECT_EQ(left, nullptr) << item.name;
        EXPECT_EQ(right, nullptr) << item.name;
        // The failed split has not taken the event out of the original.
        EXPECT_EQ(stubborn->getChildNode()->count(), 1) << item.name;
        // Steps of 10 keep the parts, each 4 long, from overlapping in the top node.
        start += 10.0;
    }
}

TEST_F(PartEventTest, GluingMakesOnePartWithContentOfItsOwn)
{
    // First part 0-4: an event at 0, one across its end, one at its end.
    MPartEvent* first = place(makePart(0.0, 4.0, {{0.0, 1.0}, {3.0, 2.0}, {4.0, 1.0}}));
    // Second part 3-6: an event reaching in from before its start, one at its
    // start and one later (local times).
    MPartEvent* second = place(makePart(3.0, 3.0, {{-1.0, 2.0}, {0.0, 1.0}, {2.0, 1.0}}));
    MDataNode* firstNode = first->getChildNode();
    MDataNode* secondNode = second->getChildNode();
    MContext context(tree.root);

    // Gluing must not depend on which part is asked: the earlier start decides the order, so both
    // directions give the same result.
    for (MPartEvent* from : {first, second})
    {
        MPartEvent* other = from == first ? second : first;
        MEvent* glued = from->glue(&context, other);
        ASSERT_NE(glued, nullptr);
        EXPECT_TRUE(glued->isTypeOf("MPartEvent"));
        EXPECT_EQ(glued->getStart(), 0.0);
        // The result runs from the earlier start, 0, to the later end, 3 + 3 = 6, with the overlap
        // from 3 to 4 counted once.
        EXPECT_EQ(glued->getLength(), 6.0);
        ASSERT_NE(glued->getChildNode(), firstNode);
        EXPECT_TRUE(glued->getChildNode()->isTypeOf("MPartNode"));
        // From the first part, the event from 3 to 5 is cut at the part's end, 4, and the one
        // starting at 4 is dropped. From the second, the event from -1 to 1 loses its first half,
        // giving length 1 and offset 1 at 3; local 0 becomes 3 and local 2 becomes 5.
        expectSpans(glued->getChildNode(),
                    {{0.0, 1.0, 0.0}, {3.0, 1.0, 0.0}, {3.0, 1.0, 1.0}, {3.0, 1.0, 0.0}, {5.0, 1.0, 0.0}},
                    "glued");
        glued->release();
    }

    // The parts being glued are untouched, so undoing can put them back.
    expectSpans(firstNode, {{0.0, 1.0, 0.0}, {3.0, 2.0, 0.0}, {4.0, 1.0, 0.0}}, "first");
    expectSpans(secondNode, {{-1.0, 2.0, 0.0}, {0.0, 1.0, 0.0}, {2.0, 1.0, 0.0}}, "second");
    // The glued part was built on a node of its own and is gone again, so the first part's content
    // is back to, or never left, a single place.
    EXPECT_EQ(firstNode->instanceCount(), 1u);
    EXPECT_EQ(firstNode->getRoot(), tree.root);
}

TEST_F(PartEventTest, GluingOnATrackThatKeepsEventsWholeCutsNothing)
{
    auto* trackNode = new MPartNode(u"Track");
    auto* track = new KeepWholeTrack(trackNode);
    trackNode->releaseRef();
    Tree::insert(tree.top, track);
    MPartEvent* first = makePart(0.0, 4.0, {{3.0, 2.0}});
    MPartEvent* second = makePart(3.0, 3.0, {{-1.0, 2.0}, {0.0, 1.0}});
    Tree::insert(trackNode, first);
    Tree::insert(trackNode, second);
    MContext rootContext(tree.root);
    // The parts lie in the track's node here, so the context is opened for the track on top of the
    // root context, where the other tests use the root context alone.
    MContext context(rootContext, track);

    MEvent* glued = first->glue(&context, second);
    ASSERT_NE(glued, nullptr);
    // The first part's event stays 2 long, and the second's event from before
    // its start is left out rather than cut.
    expectSpans(glued->getChildNode(), {{3.0, 2.0, 0.0}, {3.0, 1.0, 0.0}}, "glued");
    glued->release();
}

TEST_F(PartEventTest, GluingRefusesOtherClassesAndPartsWithoutContent)
{
    MPartEvent* part = place(makePart(0.0, 2.0, {}));
    MContext context(tree.root);
    // Has a child node and a place in time like a part, but is of another class, which is enough
    // to be refused.
    auto* container = new ContainerEvent(2.0, 2.0, new MPartNode);
    container->getChildNode()->releaseRef();
    auto* bare = new MPartEvent;
    bare->setStart(2.0);
    bare->setLength(1.0);
    EXPECT_EQ(part->glue(&context, container), nullptr);
    EXPECT_EQ(part->glue(&context, bare), nullptr);
    // A part without a child node is refused from either side, as the one asked and as the one to
    // be added.
    EXPECT_EQ(bare->glue(&context, part), nullptr);
    EXPECT_EQ(part->glue(&context, nullptr), nullptr);

    // The second part's events must come along: a glue that cannot copy them
    // makes nothing.
    MPartEvent* later = place(makePart(1.0, 2.0, {}));
    Tree::insert(later->getChildNode(), new UncopiedEvent(0.5, 1.0));
    EXPECT_EQ(part->glue(&context, later), nullptr);
    // Asked the other way round, it fails just the same, since later's event has to be copied in
    // both cases.
    EXPECT_EQ(later->glue(&context, part), nullptr);
    // Lies from -3 to -1, ahead of part, so this time the event that cannot be copied is in the
    // first of the two.
    MPartEvent* earlier = place(makePart(-3.0, 2.0, {}));
    Tree::insert(earlier->getChildNode(), new UncopiedEvent(0.0, 1.0));
    EXPECT_EQ(earlier->glue(&context, part), nullptr) << "the first part's events must come along too";
    // These two were never inserted into the tree, so the test gives back their references itself.
    container->release();
    bare->release();
}

TEST_F(PartEventTest, WritingIntoAPartBeingRecordedTellsItsTrack)
{
    auto* trackNode = new MPartNode(u"Track");
    auto* track = new KeepWholeTrack(trackNode);
    trackNode->releaseRef();
    Tree::insert(tree.top, track);
    MPartEvent* part = makePart(0.0, 4.0, {});
    Tree::insert(trackNode, part);

    // The round without recording comes first and shows that a write accessor alone sends nothing.
    for (bool recording : {false, true})
    {
        part->setRecording(recording);
        // Clears what building the tree, the flag change or the round before may have sent, so
        // that only the accessors below count.
        track->heard.clear();
        // Opening and closing at once is enough; nothing has to be read or written for the check.
        part->getChildNode()->createAccessor(MAccessor::kRead)->release();
        EXPECT_TRUE(track->heard.empty()) << recording;
        part->getChildNode()->createAccessor(MAccessor::kWrite)->release();
        // Compares the whole list, so a second message or one of another name would fail as well.
        EXPECT_EQ(track->heard,
                  recording ? std::vector<std::string>{"WriteAccessInRecord"} : std::vector<std::string>{})
            << recording;
    }
}
