// The single-event edits of the default edit methods: muting, moving and
// sizing an edge, trimming, removing, gluing and giving an event a content of
// its own. Prepared commands are run and the events read back.

#include "commands/commandtesting.h"

#include "base/containers/cmlinkedlist.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace CommandTesting;
using namespace ModelTesting;

namespace
{

// Joins with any following event of its class unless that one refuses.
class GluingEvent : public TimedEvent
{
    CM_DECLARE_CLASS_NO_RECORD(GluingEvent, TimedEvent)

    using TimedEvent::TimedEvent;
    GluingEvent(const GluingEvent& other) = default;

    // The joined event runs from this start to the end of the other, covering a gap between them:
    // 0 to 1 glued with 3 to 4 would give start 0 and length 4. Both inputs stay unchanged, and
    // null means that they do not join.
    MEvent* glue(MContext* /*context*/, MEvent* other) override
    {
        // The class check has to come before the cast, since refuses exists in GluingEvent alone.
        if (!other || !other->isA("GluingEvent") || static_cast<GluingEvent*>(other)->refuses) return nullptr;
        return new GluingEvent(getStart(), other->getStart() + other->getLength() - getStart());
    }

    bool refuses = false;
};

// One linear track with a context of it.
struct EditTrack
{
    EditTrack()
    {
        // The track is in the tree before the contexts are built, and the track's context is made
        // from the root one.
        EXPECT_TRUE(Tree::insert(tree.top, track));
        rootContext = new MContext(tree.root);
        context = new MContext(*rootContext, track);
    }
    ~EditTrack()
    {
        // Released in the reverse order of their making: the track's context, then the root
        // context it was made from, then the reference trackNode was created with.
        context->releaseRef();
        rootContext->releaseRef();
        trackNode->releaseRef();
    }
    // The destructor releases raw pointers, so a copied fixture would release them a second time.
    EditTrack(const EditTrack&) = delete;
    EditTrack& operator=(const EditTrack&) = delete;

    // The event is returned for the test to change and compare; the tests do not release it
    // themselves.
    template <class Event = TimedEvent>
    Event* add(double start, double length)
    {
        auto* event = new Event(start, length);
        EXPECT_TRUE(Tree::insert(trackNode, event));
        return event;
    }
    // Pairs of start and end, not start and length, in the order of the node: an event at 1.0 with
    // length 2.0 reads {1.0, 3.0}.
    std::vector<std::pair<double, double>> spans() const
    {
        std::vector<std::pair<double, double>> all;
        for (int32 i = 0; i < trackNode->count(); ++i)
        {
            MEvent* event = trackNode->eventAt(i);
            all.push_back({event->getStart(), event->getStart() + event->getLength()});
        }
        return all;
    }

    CommandTree tree;
    MListNode* trackNode = new MListNode(u"Track");
    TestTrack* track = new TestTrack(trackNode);
    MContext* rootContext;
    MContext* context;
};

MEditMethods& editMethods()
{
    return MEditMethods::getDefault();
}

} // namespace

TEST(MEditMethodsEdits, MuteIsRefusedForALockedEvent)
{
    EditTrack t;
    TimedEvent* event = t.add(0.0, 1.0);
    MCommandPreparer preparer(t.tree.root, nullptr, false);
    event->setLockFlag(MEvent::kLocked, true);
    EXPECT_FALSE(editMethods().mute(&preparer, t.context, event, true));
    // The refused call must leave nothing behind, because the same preparer is used again for the
    // call that succeeds.
    EXPECT_TRUE(preparer.isEmpty());
    event->setLockFlag(MEvent::kLocked, false);
    ASSERT_TRUE(editMethods().mute(&preparer, t.context, event, true));
    // Preparing alone changes nothing that the test reads; the event is looked at after the
    // commands have run.
    ASSERT_TRUE(preparer.performNow());
    EXPECT_TRUE(event->isMuted());
}

TEST(MEditMethodsEdits, SetEventTimeMovesOrSizesTheEdgeTheModeNames)
{
    struct Case
    {
        const char* label;
        int32 mode;
        double time;
        bool prepared;
        std::pair<double, double> span;
        // Moving an edge takes the content along, sizing leaves it in place.
        double offset;
    };
    using M = MEditMethods;
    // The event spans 1 to 3 with offset 0. Setting the start to 2 gives the span 2 to 3 in both
    // modes, and the offset tells them apart: 0 when moved, 1 when sized, as one unit of content
    // is cut off. Moving the end from 3 to 2 pulls the content one unit earlier, which also gives
    // offset 1.
    const Case cases[] = {
        {"move start", 0, 2.0, true, {2.0, 3.0}, 0.0},
        {"size start", M::kEditSize, 2.0, true, {2.0, 3.0}, 1.0},
        {"move end", M::kEditEnd, 2.0, true, {1.0, 2.0}, 1.0},
        {"size end", M::kEditEnd | M::kEditSize, 2.5, true, {1.0, 2.5}, 0.0},
        {"start already there", M::kEditSize, 1.0, false, {1.0, 3.0}, 0.0},
        {"end already there", M::kEditEnd, 3.0, false, {1.0, 3.0}, 0.0},
        {"stretch, which the default cannot", M::kEditStretch | M::kEditSize, 2.0, false, {1.0, 3.0}, 0.0},
    };
    for (const Case& c : cases)
    {
        EditTrack t;
        TimedEvent* event = t.add(1.0, 2.0);
        MCommandPreparer preparer(t.tree.root, nullptr, false);
        EXPECT_EQ(editMethods().setEventTime(c.mode, event, t.context, &preparer, c.time), c.prepared)
            << c.label;
        EXPECT_EQ(preparer.isEmpty(), !c.prepared) << c.label;
        // Runs for the refused cases too: an empty preparer is expected to answer true and leave
        // the span as it was.
        ASSERT_TRUE(preparer.performNow());
        // The outer parentheses keep the comma in the pair type from splitting the macro's
        // arguments.
        EXPECT_EQ(t.spans(), (std::vector<std::pair<double, double>>{c.span})) << c.label;
        EXPECT_EQ(t.trackNode->eventAt(0)->getOffset(), c.offset) << c.label;
    }
}

TEST(MEditMethodsEdits, TrimEdgeOnlyMovesAnEdgeInwards)
{
    struct Case
    {
        const char* label;
        bool atStart;
        double time;
        bool answer;
        std::pair<double, double> span;
    };
    // An edge's present place does not count as inwards, so 1.0 for the start and 3.0 for the end
    // are refused just like 0.5, which would lengthen the event.
    const Case cases[] = {
        {"start inwards", true, 2.0, true, {2.0, 3.0}},
        {"start on the start", true, 1.0, false, {1.0, 3.0}},
        {"start outwards", true, 0.5, false, {1.0, 3.0}},
        {"end inwards", false, 2.0, true, {1.0, 2.0}},
        {"end on the end", false, 3.0, false, {1.0, 3.0}},
    };
    for (const Case& c : cases)
    {
        EditTrack t;
        TimedEvent* event = t.add(1.0, 2.0);
        MCommandPreparer preparer(t.tree.root, nullptr, false);
        // With the last argument true the call is a test: it gives the same answer as the real one
        // but prepares nothing, even when the trim is possible.
        EXPECT_EQ(editMethods().trimEdge(&preparer, c.atStart, event, t.context, c.time, true), c.answer)
            << c.label;
        EXPECT_TRUE(preparer.isEmpty()) << c.label;
        EXPECT_EQ(editMethods().trimEdge(&preparer, c.atStart, event, t.context, c.time, false), c.answer)
            << c.label;
        ASSERT_TRUE(preparer.performNow());
        EXPECT_EQ(t.spans(), (std::vector<std::pair<double, double>>{c.span})) << c.label;
    }
}

TEST(MEditMethodsEdits, RemoveEventPreparesTheRemovalOfARemovableEvent)
{
    EditTrack t;
    TimedEvent* kept = t.add(0.0, 1.0);
    kept->setRemovable(false);
    TimedEvent* gone = t.add(2.0, 1.0);
    MCommandPreparer preparer(t.tree.root, nullptr, false);
    // Both calls share one preparer, so the run below also shows that the refused removal added no
    // command.
    EXPECT_FALSE(editMethods().removeEvent(&preparer, t.context, kept));
    EXPECT_TRUE(editMethods().removeEvent(&preparer, t.context, gone));
    ASSERT_TRUE(preparer.performNow());
    EXPECT_EQ(t.spans(), (std::vector<std::pair<double, double>>{{0.0, 1.0}}));
}

TEST(MEditMethodsGlue, JoinsUntilAnEventRefusesAndLeavesTheRest)
{
    EditTrack t;
    auto* first = t.add<GluingEvent>(0.0, 1.0);
    auto* second = t.add<GluingEvent>(1.0, 1.0);
    auto* third = t.add<GluingEvent>(3.0, 1.0);
    // The refusal is read from the event being joined on, so it stops the gluing at the third
    // event after the first two have joined.
    third->refuses = true;
    CmLinkedList events;
    for (MEvent* event :
         {static_cast<MEvent*>(first), static_cast<MEvent*>(second), static_cast<MEvent*>(third)})
        events.add(event);
    MCommandPreparer preparer(t.tree.root, nullptr, false);
    // One successful join is enough for true: 0 to 1 and 1 to 2 become 0 to 2, while 3 to 4 stays.
    ASSERT_TRUE(editMethods().glue(&preparer, events, t.context));
    ASSERT_TRUE(preparer.performNow());
    EXPECT_EQ(t.spans(), (std::vector<std::pair<double, double>>{{0.0, 2.0}, {3.0, 4.0}}));
    // Equal spans would not reveal a replaced event, so the original object is checked to be still
    // in the track.
    EXPECT_EQ(third->getParentNode(), t.trackNode);
}

TEST(MEditMethodsGlue, NothingToJoinIsRefused)
{
    EditTrack t;
    auto* first = t.add<GluingEvent>(0.0, 1.0);
    auto* second = t.add<GluingEvent>(1.0, 1.0);
    MCommandPreparer preparer(t.tree.root, nullptr, false);
    CmLinkedList single;
    single.add(first);
    EXPECT_FALSE(editMethods().glue(&preparer, single, t.context));

    CmLinkedList refused;
    refused.add(first);
    refused.add(second);
    // Here the refusal comes at the very first join, so nothing is glued and the whole call is
    // refused.
    second->refuses = true;
    EXPECT_FALSE(editMethods().glue(&preparer, refused, t.context));
    // Taken back so that the missing context, and after it the locked track, is the one reason
    // left for refusing.
    second->refuses = false;
    EXPECT_FALSE(editMethods().glue(&preparer, refused, nullptr));
    // A locked track takes no glue.
    t.track->setLockFlag(MEvent::kLocked, true);
    EXPECT_FALSE(editMethods().glue(&preparer, refused, t.context));
    // One preparer went through all four refusals, so this covers each of them.
    EXPECT_TRUE(preparer.isEmpty());
}

TEST(MEditMethodsEdits, ReplaceChildNodeGivesTheEventAContentOfItsOwn)
{
    EditTrack t;
    // Two events use this node, so giving one of them its own content must leave the other on the
    // old node.
    auto* shared = new MListNode(u"shared");
    auto* one = new ContainerEvent(0.0, 1.0, shared);
    auto* other = new ContainerEvent(2.0, 1.0, shared);
    ASSERT_TRUE(Tree::insert(t.trackNode, one));
    ASSERT_TRUE(Tree::insert(t.trackNode, other));
    MCommandPreparer preparer(t.tree.root, nullptr, false);
    TimedEvent plain(0.0, 1.0);
    // An event without a child node has nothing to replace.
    EXPECT_FALSE(editMethods().replaceChildNode(&preparer, t.context, &plain));
    ASSERT_TRUE(editMethods().replaceChildNode(&preparer, t.context, one));
    ASSERT_TRUE(preparer.performNow());
    ASSERT_NE(one->getChildNode(), nullptr);
    EXPECT_NE(one->getChildNode(), shared);
    // The new node takes over the name, so the pointer comparison above is what proves that it is
    // another node.
    EXPECT_EQ(one->getChildNode()->getName(), u"shared");
    EXPECT_EQ(other->getChildNode(), shared);
    shared->releaseRef();
}
