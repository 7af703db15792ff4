// Post commands: what their first run finds and cuts, and that undo and redo
// replay exactly what that run made.

#include "commands/commandtesting.h"

#include "base/messages/fmessage.h"
#include "model/commands/mpostcommands.h"
#include "model/commands/mreplacecommand.h"
#include "model/contexts/mcontext.h"

#include <gtest/gtest.h>

#include <vector>

using namespace CommandTesting;
using namespace ModelTesting;

namespace
{

using PostSpans = std::vector<std::pair<double, double>>;

// Answers the overlap question with 1: it keeps its overlaps.
class PostKeepingEvent : public TimedEvent
{
    CM_DECLARE_CLASS_NO_RECORD(PostKeepingEvent, TimedEvent)

    PostKeepingEvent(double start, double length) : TimedEvent(start, length) {}
    PostKeepingEvent(const PostKeepingEvent& other) = default;

    // Only the overlap question gets true; for other messages the answer is false. The flag notes
    // whether the question came with an object under "Others", and a later question overwrites it.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Should Keep Overlaps")) return false;
        askedWithOthers = message.getObject("Others") != nullptr;
        return true;
    }

    bool askedWithOthers = false;
};

// A project whose list node holds the events, with the root context over it.
struct PostTree
{
    PostTree()
    {
        // The batch is reached through a static method and outlives a single test, so anything an
        // earlier test left in it is finished before this project is used.
        MReplaceCommand::finishBatch();
        context = new MContext(tree.root);
    }
    // The body runs before the member tree is destroyed, so the batch is finished while the root
    // and its nodes still exist.
    ~PostTree()
    {
        context->releaseRef();
        MReplaceCommand::finishBatch();
    }
    PostTree(const PostTree&) = delete;
    PostTree& operator=(const PostTree&) = delete;

    // Start and length are used only when no event is passed; a given event keeps its own. The
    // node takes over the reference, so the returned pointer is the caller's to use but not to
    // release.
    TimedEvent* add(double start, double length, TimedEvent* event = nullptr)
    {
        if (!event) event = new TimedEvent(start, length);
        EXPECT_TRUE(Tree::insert(tree.top, event));
        return event;
    }
    // Pairs are start and end, not start and length, in the node's own order. That order follows
    // the start times and not the order of insertion.
    PostSpans spans() const
    {
        PostSpans list;
        for (int32 i = 0; i < tree.top->count(); ++i)
        {
            MEvent* event = tree.top->eventAt(i);
            list.push_back({event->getStart(), event->getStart() + event->getLength()});
        }
        return list;
    }
    // Pointers instead of spans, for tests that must tell the same object from an equal one.
    std::vector<MEvent*> events() const
    {
        std::vector<MEvent*> list;
        for (int32 i = 0; i < tree.top->count(); ++i)
            list.push_back(tree.top->eventAt(i));
        return list;
    }

    CommandTree tree;
    MContext* context;
};

} // namespace

TEST(MShuffleMoveCommand, MovesWhatFollowsTheReference)
{
    for (bool include : {false, true})
    {
        SCOPED_TRACE(include);
        PostTree tree;
        // This event ends before the reference starts and has to stay at 0 to 2 in both passes.
        tree.add(0.0, 2.0);
        TimedEvent* reference = tree.add(5.0, 5.0);
        tree.add(10.0, 5.0);
        tree.add(15.0, 5.0);
        // By 3.0, the events at 10 and 15 go to 13 and 18. With include set, the reference goes
        // along from 5 to 8.
        auto* command = new MShuffleMoveCommand(tree.tree.top, reference, 3.0, include);
        MCommand::perform(command);
        const PostSpans moved = include ? PostSpans{{0.0, 2.0}, {8.0, 13.0}, {13.0, 18.0}, {18.0, 23.0}}
                                        : PostSpans{{0.0, 2.0}, {5.0, 10.0}, {13.0, 18.0}, {18.0, 23.0}};
        EXPECT_EQ(tree.spans(), moved);
        // There is one inner command for each moved event: the two followers, and the reference as
        // a third when it is included.
        EXPECT_EQ(command->countCommands(), include ? 3 : 2);

        MCommand::performUndo(command);
        EXPECT_EQ(tree.spans(), (PostSpans{{0.0, 2.0}, {5.0, 10.0}, {10.0, 15.0}, {15.0, 20.0}}));
        // A later event in the way is not picked up again: the first run's moves replay.
        tree.add(30.0, 1.0);
        command->redoIt();
        // redoIt was called directly, so the state is set by hand and the command is released as a
        // done one.
        command->setState(MCommand::kCommandDone);
        EXPECT_EQ(command->countCommands(), include ? 3 : 2);
        // Had the redo searched again, this event would follow the reference too and stand at 33.
        EXPECT_EQ(tree.spans().back(), (std::pair<double, double>{30.0, 31.0}));
        command->releaseRef();
    }
}

TEST(MShuffleMoveCommand, WithNothingToMoveItIsNotUndoable)
{
    PostTree tree;
    TimedEvent* last = tree.add(5.0, 5.0);
    // The reference is the only event and is itself excluded, so the search finds nothing and the
    // command ends up without inner commands.
    auto* command = new MShuffleMoveCommand(tree.tree.top, last, 3.0, false);
    MCommand::perform(command);
    EXPECT_FALSE(command->isUndoable());
    EXPECT_EQ(tree.spans(), (PostSpans{{5.0, 10.0}}));
    command->releaseRef();
}

TEST(MShuffleMoveVCommand, MovesFromATimeExceptTheListed)
{
    PostTree tree;
    tree.add(0.0, 2.0);
    TimedEvent* kept = tree.add(6.0, 1.0);
    tree.add(8.0, 1.0);
    tree.add(5.0, 1.0);
    // Events from 5.0 on move by 10.0. The one starting exactly at 5.0 is included and goes to 15,
    // the one at 8 goes to 18, and the kept one stays at 6 although it lies in the range.
    auto* command = new MShuffleMoveVCommand(tree.tree.top, 5.0, 10.0, kept);
    MCommand::perform(command);
    EXPECT_EQ(tree.spans(), (PostSpans{{0.0, 2.0}, {6.0, 7.0}, {15.0, 16.0}, {18.0, 19.0}}));
    MCommand::performUndo(command);
    // The event at 5 was added last yet comes second, because the node orders by start.
    EXPECT_EQ(tree.spans(), (PostSpans{{0.0, 2.0}, {5.0, 6.0}, {6.0, 7.0}, {8.0, 9.0}}));
    command->releaseRef();
}

TEST(MRemoveOverlapsPostCommand, CutsNeighboursAroundTheEditedEvents)
{
    // Spans are given as start and end. An empty neighbourAfter means that nothing but the edited
    // events is left in the node.
    struct Case
    {
        const char* name;
        PostSpans edited;
        std::pair<double, double> neighbour;
        PostSpans neighbourAfter;
    };
    const std::vector<Case> cases{
        {"edited ends inside: the head goes", {{5.0, 12.0}}, {10.0, 20.0}, {{12.0, 20.0}}},
        {"edited starts inside: the tail goes", {{15.0, 25.0}}, {10.0, 20.0}, {{10.0, 15.0}}},
        {"edited inside: two pieces", {{12.0, 15.0}}, {10.0, 20.0}, {{10.0, 12.0}, {15.0, 20.0}}},
        {"neighbour inside: removed", {{5.0, 12.0}}, {6.0, 8.0}, {}},
        {"neighbour covered exactly: removed", {{6.0, 8.0}}, {6.0, 8.0}, {}},
        {"touching spans cut as one", {{5.0, 10.0}, {10.0, 15.0}}, {0.0, 20.0}, {{0.0, 5.0}, {15.0, 20.0}}},
        {"two spans inside: three pieces",
         {{2.0, 4.0}, {6.0, 8.0}},
         {0.0, 10.0},
         {{0.0, 2.0}, {4.0, 6.0}, {8.0, 10.0}}},
        {"merely touching: untouched", {{0.0, 10.0}}, {10.0, 20.0}, {{10.0, 20.0}}},
        {"after every span: untouched", {{0.0, 5.0}}, {30.0, 40.0}, {{30.0, 40.0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PostTree tree;
        std::vector<TimedEvent*> edited;
        // The table holds ends but add wants lengths, so 5 to 12 becomes a start of 5 and a length
        // of 7.
        for (const auto& span : c.edited)
            edited.push_back(tree.add(span.first, span.second - span.first));
        TimedEvent* neighbour = tree.add(c.neighbour.first, c.neighbour.second - c.neighbour.first);
        const PostSpans before = tree.spans();

        auto* command = new MRemoveOverlapsPostCommand(tree.context, edited[0]);
        // The first edited event went to the constructor. The rest have to be added before the
        // run, which empties the list of edited events.
        for (size_t i = 1; i < edited.size(); ++i)
            command->addEvent(edited[i]);
        MCommand::perform(command);

        PostSpans others;
        // Edited events are left out by pointer and not by span: in the exactly covered case the
        // edited event and the neighbour both span 6 to 8, and comparing spans would hide a
        // neighbour that wrongly stayed.
        for (MEvent* event : tree.events())
            if (std::find(edited.begin(), edited.end(), event) == edited.end())
                others.push_back({event->getStart(), event->getStart() + event->getLength()});
        EXPECT_EQ(others, c.neighbourAfter);
        // The parameters served the first run only.
        EXPECT_EQ(command->getContext(), nullptr);
        EXPECT_EQ(command->getEditedEvents().count(), 0);

        MCommand::performUndo(command);
        EXPECT_EQ(tree.spans(), before);
        // Equal spans could also come from a copy. This asks for the original neighbour itself to
        // be back in the node.
        EXPECT_TRUE(tree.tree.top->count() > 0 && (neighbour->getParentNode() == tree.tree.top));
        command->releaseRef();
    }
}

TEST(MRemoveOverlapsPostCommand, NeighboursThatKeepTheirOverlapsStay)
{
    PostTree tree;
    TimedEvent* edited = tree.add(5.0, 10.0);
    // The two zeros are ignored because an event is passed; it spans 0 to 20. add returns the very
    // pointer it was given, so the cast back to the derived class holds.
    auto* keeper = static_cast<PostKeepingEvent*>(tree.add(0.0, 0.0, new PostKeepingEvent(0.0, 20.0)));
    TimedEvent* locked = tree.add(8.0, 10.0);
    // Spanning 8 to 18 against the edited 5 to 15, this event would lose its head up to 15 if its
    // size were not locked.
    locked->raise(MEvent::kSizeLocked);
    auto* command = new MRemoveOverlapsPostCommand(tree.context, edited);
    MCommand::perform(command);
    EXPECT_TRUE(keeper->askedWithOthers);
    EXPECT_EQ(tree.spans(), (PostSpans{{0.0, 20.0}, {5.0, 15.0}, {8.0, 18.0}}));
    // Both neighbours were left out, so the run made no cuts and there is nothing to undo.
    EXPECT_FALSE(command->isUndoable());
    command->releaseRef();
}

TEST(MRemoveOverlapsPostCommand, TrimEditedCutsTheEditedEventsAgainstEachOther)
{
    PostTree tree;
    TimedEvent* first = tree.add(0.0, 10.0);
    TimedEvent* second = tree.add(5.0, 10.0);
    TimedEvent* inside = tree.add(6.0, 2.0);
    // Given in another order: they are cut in the order of their starts.
    auto* command = new MRemoveOverlapsPostCommand(tree.context, inside);
    command->addEvent(second);
    command->addEvent(first);
    command->setTrimEdited(true);
    MCommand::perform(command);
    EXPECT_EQ(tree.spans(), (PostSpans{{0.0, 10.0}, {10.0, 15.0}}));
    EXPECT_EQ(first->getParentNode(), tree.tree.top);
    // The trimmed remainder from 10 to 15 is a new event, so the original second has no parent
    // now. It can still be read because the command keeps it for undo.
    EXPECT_EQ(second->getParentNode(), nullptr);
    EXPECT_EQ(inside->getParentNode(), nullptr);

    MCommand::performUndo(command);
    EXPECT_EQ(tree.spans(), (PostSpans{{0.0, 10.0}, {5.0, 15.0}, {6.0, 8.0}}));
    command->releaseRef();
}

TEST(MRemoveOverlapsPostCommand, UndoRestoresAndRedoReplaysTheSamePieces)
{
    PostTree tree;
    TimedEvent* edited = tree.add(12.0, 3.0);
    TimedEvent* neighbour = tree.add(10.0, 10.0);
    TimedEvent* other = tree.add(14.0, 10.0);
    auto* command = new MRemoveOverlapsPostCommand(tree.context, edited);
    MCommand::perform(command);
    // The edited event spans 12 to 15. It cuts the neighbour, 10 to 20, into 10 to 12 and 15 to
    // 20, and takes the head of the other, leaving 15 to 24. With the edited event itself that
    // makes four.
    const std::vector<MEvent*> pieces = tree.events();
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(tree.spans(), (PostSpans{{10.0, 12.0}, {12.0, 15.0}, {15.0, 20.0}, {15.0, 24.0}}));

    MCommand::performUndo(command);
    EXPECT_EQ(tree.events(), (std::vector<MEvent*>{neighbour, edited, other}));
    command->redoIt();
    command->setState(MCommand::kCommandDone);
    // Compared as pointers: redo has to put back the objects of the first run, since later
    // commands may refer to them, and not cut anew.
    EXPECT_EQ(tree.events(), pieces);
    command->releaseRef();
}

TEST(MRemoveRangePostCommand, RemovesThroughTheOwnersEditMethodsOnItsFirstRun)
{
    PostTree tree;
    tree.add(0.0, 5.0);
    TimedEvent* inside = tree.add(6.0, 2.0);
    tree.add(10.0, 2.0);
    // The last two arguments are start and length, so the range runs from 5.5 to 8.5 and the
    // events at 0 to 5 and 10 to 12 lie outside it.
    auto* command = new MRemoveRangePostCommand(tree.context, 5.5, 3.0);
    // What lies in the range is decided when the command first runs.
    TimedEvent* later = tree.add(7.0, 1.0);
    MCommand::perform(command);
    EXPECT_EQ(command->getContext(), nullptr);
    EXPECT_EQ(tree.spans(), (PostSpans{{0.0, 5.0}, {10.0, 12.0}}));
    EXPECT_EQ(inside->getParentNode(), nullptr);
    EXPECT_EQ(later->getParentNode(), nullptr);

    MCommand::performUndo(command);
    // The event added after the command was made comes back as well, since the removals were
    // recorded at the first run.
    EXPECT_EQ(tree.spans(), (PostSpans{{0.0, 5.0}, {6.0, 8.0}, {7.0, 8.0}, {10.0, 12.0}}));
    command->releaseRef();

    // Without a context there is nothing to do.
    auto* empty = new MRemoveRangePostCommand(nullptr, 0.0, 100.0);
    MCommand::perform(empty);
    EXPECT_FALSE(empty->isUndoable());
    // The range from 0 to 100 would cover all four events, so the unchanged count shows that the
    // null context alone stops the command.
    EXPECT_EQ(tree.tree.top->count(), 4);
    empty->releaseRef();
}
