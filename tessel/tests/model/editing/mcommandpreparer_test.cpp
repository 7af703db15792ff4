// The command preparer: what each prepare operation puts into the macro and in
// which order, shuffle mode, virtual groups, locks, parts crossing domains,
// the part-name preference, and what commit, attach and perform hand on.

#include "commands/commandtesting.h"

#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mmovecommand.h"
#include "model/commands/mpostcommands.h"
#include "model/commands/mreplacecommand.h"
#include "model/commands/msizecommand.h"
#include "model/commands/mvgroupcommands.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/events/mvirtualgroup.h"
#include "model/nodes/mlistnode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CommandTesting;
using namespace ModelTesting;

namespace
{

// A project whose list node holds the events, with the root context over it.
struct PrepTree
{
    PrepTree()
    {
        // The batch is static state of the command class, so it is closed before the tree is used
        // and again once the context is gone. A batch left open by one test would otherwise run on
        // into the next.
        MReplaceCommand::finishBatch();
        context = new MContext(tree.root);
    }
    ~PrepTree()
    {
        // Split commands keep a context, and with it the root, alive.
        tree.root->history->clear();
        // The destructor body runs before the members are destroyed, so the context lets go of the
        // root while the tree still exists.
        context->releaseRef();
        MReplaceCommand::finishBatch();
    }
    // A copy would release the same context a second time.
    PrepTree(const PrepTree&) = delete;
    PrepTree& operator=(const PrepTree&) = delete;

    // Inserts straight into the node, past the history, so undoCount still reads 0 after any
    // number of these. Without a node the event goes into the tree's top list.
    TimedEvent* add(double start, double length, MDataNode* node = nullptr)
    {
        auto* event = new TimedEvent(start, length);
        EXPECT_TRUE(Tree::insert(node ? node : tree.top, event));
        return event;
    }
    // Pairs of start and end, not start and length, in the node's own order: an event at 10 with
    // length 5 reads {10, 15}. Comparing whole lists therefore also checks the sorting and the
    // number of events.
    std::vector<std::pair<double, double>> spans(MDataNode* node = nullptr) const
    {
        std::vector<std::pair<double, double>> list;
        MDataNode* from = node ? node : tree.top;
        for (int32 i = 0; i < from->count(); ++i)
            list.push_back(
                {from->eventAt(i)->getStart(), from->eventAt(i)->getStart() + from->eventAt(i)->getLength()});
        return list;
    }
    int32 undoCount() const { return tree.root->history->countUndo(); }

    CommandTree tree;
    MContext* context;
};

// The class names of the macro's sub-commands, nested macros in brackets.
std::string prepShapeOf(MMacroCommand* macro)
{
    std::string shape;
    for (int32 i = 0; i < macro->countCommands(); ++i)
    {
        MCommand* command = macro->commandAt(i);
        if (!shape.empty()) shape += " ";
        // The name is compared before the static_cast, and nested macros are walked by recursion.
        // A macro with one resize and a post macro holding one shuffle move reads "MSizeEndCommand
        // [MShuffleMoveCommand]".
        if (std::string(command->className()) == "MMacroCommand")
            shape += "[" + prepShapeOf(static_cast<MMacroCommand*>(command)) + "]";
        else
            shape += command->className();
    }
    return shape;
}

// Binds the part-name preference to a byte of the test's for its scope.
class PrepPartNameScope
{
public:
    explicit PrepPartNameScope(bool on) : value(on ? 1 : 0) { MEditMethods::bindPartNameToTrack(&value); }
    ~PrepPartNameScope() { MEditMethods::bindPartNameToTrack(nullptr); }
    PrepPartNameScope(const PrepPartNameScope&) = delete;
    PrepPartNameScope& operator=(const PrepPartNameScope&) = delete;

private:
    uint8 value;
};

} // namespace

// Both ends are given in the layout before any shuffling: 15 makes the first event 5 longer, 25
// does the same for the second. The second is then pushed from 10 to 15 and ends at 30, and the
// third is pushed by both resizes, from 20 to 30. The shuffle moves wait in the post macro until
// both resizes have run.
TEST(MCommandPreparer, ResizesInShuffleModeRunBeforeTheirShuffleMoves)
{
    PrepTree tree;
    TimedEvent* a = tree.add(0.0, 10.0);
    TimedEvent* b = tree.add(10.0, 10.0);
    tree.add(20.0, 10.0);
    MCommandPreparer preparer(tree.tree.root, nullptr, true);
    preparer.prepareSizeEnd(a, tree.context, 15.0, nullptr);
    preparer.prepareSizeEnd(b, tree.context, 25.0, nullptr);
    // The test takes its own reference so that the macro can still be inspected after commit has
    // handed it on. It is given back once the checks are done.
    preparer.getMacro()->retain();
    MMacroCommand* macro = preparer.getMacro();

    EXPECT_TRUE(preparer.commit(u"Size"));
    EXPECT_EQ(prepShapeOf(macro),
              "MSizeEndCommand MSizeEndCommand [MShuffleMoveCommand MShuffleMoveCommand]");
    // Each shuffle move made its moves when it ran: the events stay packed.
    const std::vector<std::pair<double, double>> packed{{0.0, 15.0}, {15.0, 30.0}, {30.0, 40.0}};
    EXPECT_EQ(tree.spans(), packed);
    ASSERT_EQ(macro->countCommands(), 3);
    EXPECT_TRUE(macro->commandAt(2)->isA("MMacroCommand"));
    macro->releaseRef();

    // A single undo takes back the resizes and the shuffle moves together, because commit puts
    // them into the history as one action.
    ASSERT_TRUE(tree.tree.root->history->undo());
    const std::vector<std::pair<double, double>> before{{0.0, 10.0}, {10.0, 20.0}, {20.0, 30.0}};
    EXPECT_EQ(tree.spans(), before);
    ASSERT_TRUE(tree.tree.root->history->redo());
    EXPECT_EQ(tree.spans(), packed);
}

// Without shuffle mode the four operations become four commands in the order of the calls, with no
// bracketed macro behind them.
TEST(MCommandPreparer, SizeOperationsOutsideShuffleModeMakeNoPostMacro)
{
    PrepTree tree;
    TimedEvent* a = tree.add(0.0, 10.0);
    MCommandPreparer preparer(tree.tree.root, nullptr, false);
    preparer.prepareSizeStart(a, tree.context, 2.0);
    preparer.prepareMoveStart(a, tree.context, 2.0);
    preparer.prepareSizeEnd(a, tree.context, 8.0, nullptr);
    preparer.prepareMoveEnd(a, tree.context, 8.0);
    // The argument false asks for the post macro without making one, so nullptr shows that none of
    // the calls above needed it.
    EXPECT_EQ(preparer.getPostMacro(false), nullptr);
    EXPECT_EQ(prepShapeOf(preparer.getMacro()),
              "MSizeStartCommand MMoveStartCommand MSizeEndCommand MMoveEndCommand");
}

TEST(MCommandPreparer, RemovingAGroupMemberRemovesTheGroup)
{
    struct Case
    {
        const char* name;
        // Set, only the named event is to go; clear, a grouped event takes the other members with
        // it.
        bool single;
        // The spans that remain after the commit.
        std::vector<std::pair<double, double>> left;
        const char* shape;
    };
    const std::vector<Case> cases{
        // The group goes as one: every member and the group.
        {"grouped", false, {}, "MRemoveCommand MRemoveCommand MVGroupRemoveCommand"},
        // The event alone leaves its group, which one member cannot keep.
        {"single", true, {{20.0, 25.0}}, "MRemoveCommand MVGroupRemoveCommand MRemoveCommand"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PrepTree tree;
        TimedEvent* a = tree.add(0.0, 5.0);
        TimedEvent* b = tree.add(20.0, 5.0);
        MVirtualGroupEvent* group = tree.tree.root->createVirtualGroup(u"group");
        ASSERT_TRUE(group->getGroup()->insertEvent(a));
        ASSERT_TRUE(group->getGroup()->insertEvent(b));

        MCommandPreparer preparer(tree.tree.root, nullptr, false);
        EXPECT_TRUE(preparer.prepareRemove(a, tree.context, false, c.single));
        EXPECT_EQ(prepShapeOf(preparer.getMacro()), c.shape);
        EXPECT_TRUE(preparer.commit(u"Remove"));
        EXPECT_EQ(tree.spans(), c.left);
        EXPECT_EQ(tree.tree.root->findVirtualGroupOf(b), nullptr);

        ASSERT_TRUE(tree.tree.root->history->undo());
        EXPECT_EQ(tree.spans(), (std::vector<std::pair<double, double>>{{0.0, 5.0}, {20.0, 25.0}}));
        // The pointer itself is compared: undo brings back the same group object with its members,
        // not a new group of the same name.
        EXPECT_EQ(tree.tree.root->findVirtualGroupOf(a), group);
    }
}

// Force gets past kNotRemovable but not past kPositionLocked, and single gets past kNotRemovable
// without force. The two switches are separate ways round the check, so each has its own row.
TEST(MCommandPreparer, RemovalRefusesWhatMayNotGo)
{
    struct Case
    {
        const char* name;
        uint32 flags;
        bool force;
        bool single;
        bool expected;
    };
    const std::vector<Case> cases{
        {"not removable", MEvent::kNotRemovable, false, false, false},
        {"locked", MEvent::kLocked, false, false, false},
        {"forced past not removable", MEvent::kNotRemovable, true, false, true},
        {"forced but position locked", MEvent::kPositionLocked, true, false, false},
        {"single skips the checks", MEvent::kNotRemovable, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PrepTree tree;
        TimedEvent* event = tree.add(0.0, 5.0);
        event->raise(c.flags);
        MCommandPreparer preparer(tree.tree.root, nullptr, false);
        EXPECT_EQ(preparer.prepareRemove(event, tree.context, c.force, c.single), c.expected);
        // A refusal must leave nothing half prepared, so the macro is empty exactly when the
        // result is false.
        EXPECT_EQ(preparer.isEmpty(), !c.expected);
    }
}

// The other events cover 10 to 15 and 15 to 20, so the edges are 0, 10, 15 and 20. The moved event
// at 40 is in the list and gives no edge of its own, which is why a target of 30 lands on 20. A
// target of 3 is 3 away from 0 and 7 away from 10, so it goes to 0.
TEST(MCommandPreparer, ShuffleSnapLandsOnTheNearestEdge)
{
    PrepTree tree;
    tree.add(10.0, 5.0);
    tree.add(15.0, 5.0);
    TimedEvent* moved = tree.add(40.0, 5.0);
    MCommandPreparer preparer(tree.tree.root, nullptr, true);
    CmLinkedList list;
    list.add(moved);

    struct Case
    {
        double target;
        // Makes no difference to an event that comes from behind the target, as the last two rows
        // show; it counts when the event starts out before the target.
        bool keepGap;
        double expected;
    };
    const std::vector<Case> cases{
        {3.0, true, 0.0},   // nearer the node's start than the first event's
        {8.0, true, 10.0},  // nearer the first event's start
        {11.0, true, 10.0}, // inside, nearer the start
        {14.0, true, 15.0}, // nearer the next event's start
        {19.0, true, 20.0}, // inside the last event, nearer its end
        {30.0, true, 20.0}, // after everything: the last end
        {30.0, false, 20.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        EXPECT_DOUBLE_EQ(preparer.shuffleSnap(c.target, tree.context, list, c.keepGap, true), c.expected);
    }
    // Moving an earlier event behind a later one leaves room for its own length.
    CmLinkedList first;
    first.add(tree.tree.top->eventAt(0));
    // The nearest edge to 19 is 20. With keepGap false the 5 that the event leaves behind at its
    // old place are taken off, which gives 15.
    EXPECT_DOUBLE_EQ(preparer.shuffleSnap(19.0, tree.context, first, false, true), 15.0);
    // An event kept out of shuffling does not snap.
    moved->raise(MCommandPreparer::kNoShuffle);
    EXPECT_DOUBLE_EQ(preparer.shuffleSnap(3.0, tree.context, list, true, true), 3.0);
    // Snapping is a pure calculation: none of the calls above left a command in the preparer.
    EXPECT_TRUE(preparer.isEmpty());
}

// The target 3 snaps to 0, and the event needs a gap of 5 there. The others go from 10 to 15 and
// from 15 to 20, so the empty space that was before them stays between the moved event and them.
TEST(MCommandPreparer, ShuffleMoveNearTheNodeStartLandsAtZero)
{
    PrepTree tree;
    tree.add(10.0, 5.0);
    tree.add(15.0, 5.0);
    TimedEvent* moved = tree.add(40.0, 5.0);
    MCommandPreparer preparer(tree.tree.root, nullptr, true);
    preparer.prepareMoveInside(moved, tree.context, 3.0, false, -1);
    // A shuffle move stands on either side of the actual move, and all three sit in the main macro
    // rather than in the post macro that resizes use.
    EXPECT_EQ(prepShapeOf(preparer.getMacro()), "MShuffleMoveCommand MMoveInsideCommand MShuffleMoveCommand");
    EXPECT_TRUE(preparer.commit(u"Move"));
    EXPECT_EQ(moved->getStart(), 0.0);
    // The gap the move opened pushed the others on by its length.
    EXPECT_EQ(tree.spans(), (std::vector<std::pair<double, double>>{{0.0, 5.0}, {15.0, 20.0}, {20.0, 25.0}}));
}

// Outside shuffle mode the start is taken as given. The priority comes from the event itself and
// the lane from the last argument.
TEST(MCommandPreparer, MoveInsideWithoutShuffleAndLocks)
{
    PrepTree tree;
    TimedEvent* event = tree.add(10.0, 5.0);
    event->priority = 3;
    MCommandPreparer preparer(tree.tree.root, nullptr, false);
    preparer.prepareMoveInside(event, tree.context, 30.0, false, 2);
    ASSERT_EQ(preparer.getMacro()->countCommands(), 1);
    // The cast is unchecked and relies on the single command counted above being the move.
    auto* move = static_cast<MMoveInsideCommand*>(preparer.getMacro()->commandAt(0));
    EXPECT_EQ(move->getStart(), 30.0);
    EXPECT_EQ(move->getPriority(), 3);
    EXPECT_EQ(move->getVertical(), 2);

    TimedEvent* locked = tree.add(50.0, 5.0);
    locked->raise(MEvent::kPositionLocked);
    preparer.prepareMoveInside(locked, tree.context, 0.0, false, -1);
    preparer.prepareMove(locked, tree.context, tree.context, 0.0, 0);
    // Still the one command from before: neither kind of move prepares anything for an event whose
    // position is locked, and neither reports it through a result.
    EXPECT_EQ(preparer.getMacro()->countCommands(), 1);
}

// The start 9 is 1 away from the edge at 10 and 9 away from the one at 0, so the event goes to 10.
// The gap is its length of 4, which pushes the second event from 10 to 14.
TEST(MCommandPreparer, InsertInShuffleModeOpensAGapFirst)
{
    PrepTree tree;
    tree.add(0.0, 10.0);
    tree.add(10.0, 10.0);
    auto* inserted = new TimedEvent(9.0, 4.0);
    MCommandPreparer preparer(tree.tree.root, nullptr, true);
    preparer.prepareInsert(inserted, tree.context, false);
    // Snapped to the nearest edge before any command ran.
    EXPECT_EQ(inserted->getStart(), 10.0);
    // The gap has to come first. A shuffle move picks its events when it runs, so with the
    // insertion ahead of it the new event at 10 would already lie among those to be pushed.
    EXPECT_EQ(prepShapeOf(preparer.getMacro()), "MShuffleMoveCommand MInsertCommand");
    EXPECT_TRUE(preparer.commit(u"Insert"));
    EXPECT_EQ(tree.spans(),
              (std::vector<std::pair<double, double>>{{0.0, 10.0}, {10.0, 14.0}, {14.0, 24.0}}));

    ASSERT_TRUE(tree.tree.root->history->undo());
    EXPECT_EQ(tree.spans(), (std::vector<std::pair<double, double>>{{0.0, 10.0}, {10.0, 20.0}}));
}

TEST(MCommandPreparer, InsertWithNewPriorityTakesTheNodesNextOrder)
{
    PrepTree tree;
    tree.add(0.0, 10.0);
    auto* inserted = new TimedEvent(20.0, 4.0);
    // Read before the preparation, this is a lower bound. The event must end up strictly above it,
    // not merely level with it.
    const int64 next = tree.tree.top->nextZOrder();
    MCommandPreparer preparer(tree.tree.root, nullptr, false);
    preparer.prepareInsert(inserted, tree.context, true);
    EXPECT_GT(inserted->getPriority(), next);
    // The new priority was written to the event during the preparation, so the macro needs no
    // extra command for it.
    EXPECT_EQ(prepShapeOf(preparer.getMacro()), "MInsertCommand");
}

// The removed event is 5 long, so the one behind it moves from 15 to 10 and keeps its length of
// 10.
TEST(MCommandPreparer, RemoveInShuffleModeClosesTheGap)
{
    PrepTree tree;
    tree.add(0.0, 10.0);
    TimedEvent* middle = tree.add(10.0, 5.0);
    tree.add(15.0, 10.0);
    MCommandPreparer preparer(tree.tree.root, nullptr, true);
    EXPECT_TRUE(preparer.prepareRemove(middle, tree.context, false, false));
    EXPECT_TRUE(preparer.commit(u"Remove"));
    EXPECT_EQ(tree.spans(), (std::vector<std::pair<double, double>>{{0.0, 10.0}, {10.0, 20.0}}));
}

TEST(MCommandPreparer, SplitOfALockedEventIsRefused)
{
    PrepTree tree;
    TimedEvent* locked = tree.add(0.0, 10.0);
    locked->raise(MEvent::kLocked);
    TimedEvent* free = tree.add(20.0, 10.0);
    MCommandPreparer preparer(tree.tree.root, nullptr, false);
    // The refusal shows as a null command, which callers must check for before they add further
    // split times to it.
    EXPECT_EQ(preparer.prepareSplit(locked, tree.context, 5.0), nullptr);
    EXPECT_TRUE(preparer.isEmpty());

    MSplitCommand* split = preparer.prepareSplit(free, tree.context, 22.0);
    ASSERT_NE(split, nullptr);
    // The second time goes into the same command and is a position in the node, not an offset from
    // the first cut. It falls into the right-hand piece, 22 to 30, and divides that into 22 to 25
    // and 25 to 30.
    EXPECT_TRUE(preparer.addSplitTime(split, 25.0));
    EXPECT_TRUE(preparer.commit(u"Split"));
    EXPECT_EQ(tree.spans(), (std::vector<std::pair<double, double>>{
                                {0.0, 10.0}, {20.0, 22.0}, {22.0, 25.0}, {25.0, 30.0}}));
}

// A direct insertion must not take over the reference the caller got from creating the event. The
// flags show this before the commit, the reference count after it.
TEST(MCommandPreparer, DirectInsertionKeepsTheCallersEvent)
{
    PrepTree tree;
    auto* event = new TimedEvent(5.0, 1.0);
    {
        MCommandPreparer preparer(tree.tree.root, nullptr, true);
        preparer.insertDirect(event, tree.tree.top);
        MCommand* command = preparer.getMacro()->commandAt(0);
        // Without this flag the command does not treat the caller's reference as its own, so
        // clearing the history later leaves the event's count alone.
        EXPECT_FALSE(command->getFlags() & MCommand::kCommandOwnsObjects);
        EXPECT_TRUE(command->getFlags() & MInsertCommand::kNoAttach);
        // No shuffle move for a direct insertion.
        EXPECT_EQ(preparer.getMacro()->countCommands(), 1);
        EXPECT_TRUE(preparer.commit(u"Insert"));
    }
    EXPECT_EQ(tree.tree.top->count(), 1);
    // Clearing the history first destroys the command, so that a reference held or dropped by it
    // would show in the count below.
    tree.tree.root->history->clear();
    // The node's reference and the test's own: neither went with the command.
    EXPECT_EQ(event->retain(), 3);
    // The first release undoes the retain that was made to read the count, the second gives up the
    // test's own reference. The node's reference remains and keeps the event alive.
    event->releaseRef();
    event->releaseRef();
}

// False from commit means that nothing was handed on, not that something failed. The root must
// also have received no message, so listeners hear nothing of an empty preparation.
TEST(MCommandPreparer, CommitOfNothingLeavesTheHistoryAlone)
{
    PrepTree tree;
    MCommandPreparer preparer(tree.tree.root, nullptr, true);
    EXPECT_TRUE(preparer.isEmpty());
    EXPECT_FALSE(preparer.commit(u"Nothing"));
    // A macro that was made but stayed empty is no action either.
    preparer.getMacro();
    // With true the post macro is made if there is none. Emptiness therefore has to be judged by
    // the commands inside, not by whether the macros exist.
    preparer.getPostMacro(true);
    EXPECT_FALSE(preparer.commit(u"Nothing"));
    EXPECT_EQ(tree.undoCount(), 0);
    EXPECT_TRUE(tree.tree.root->messages.empty());
}

// The post macro alone makes the preparer count as filled. The gap opens at 5 and is 10 wide, so
// the event at 10 moves to 20.
TEST(MCommandPreparer, APostCommandAloneStillReachesTheHistory)
{
    PrepTree tree;
    tree.add(10.0, 5.0);
    MCommandPreparer preparer(tree.tree.root, nullptr, false);
    preparer.addShuffleGapPost(tree.tree.top, 5.0, 10.0);
    EXPECT_FALSE(preparer.isEmpty());
    EXPECT_TRUE(preparer.commit(u"Gap"));
    EXPECT_EQ(tree.spans(), (std::vector<std::pair<double, double>>{{20.0, 25.0}}));
    // The one action is the gap; the event was added past the history.
    EXPECT_EQ(tree.undoCount(), 1);
}

TEST(MCommandPreparer, AGivenMacroCollectsAndStaysTheCallers)
{
    PrepTree tree;
    TimedEvent* event = tree.add(0.0, 10.0);
    // The creation reference belongs to the test, which has to release it at the end.
    auto* macro = new MMacroCommand;
    {
        // The block ends the preparer's life before the checks, because its destructor is what
        // moves the post macro into the given one.
        MCommandPreparer preparer(tree.tree.root, macro, true);
        preparer.prepareSizeEnd(event, tree.context, 5.0, nullptr);
        EXPECT_EQ(preparer.getMacro(), macro);
    }
    // The destructor put the post macro behind the main commands and executed nothing.
    EXPECT_EQ(prepShapeOf(macro), "MSizeEndCommand [MShuffleMoveCommand]");
    EXPECT_EQ(event->getLength(), 10.0);
    EXPECT_EQ(tree.undoCount(), 0);
    // Retaining returns the new count. Two means that only the test held the macro before, so the
    // preparer has left no reference behind.
    EXPECT_EQ(macro->retain(), 2);
    macro->releaseRef();
    // The second release gives up the creation reference and, with it, the macro.
    macro->releaseRef();
}

TEST(MCommandPreparer, AttachAndPerformWithoutTheHistory)
{
    PrepTree tree;
    TimedEvent* event = tree.add(0.0, 10.0);

    auto* parent = new GAction("Edit", "Parent");
    {
        MCommandPreparer preparer(tree.tree.root, nullptr, false);
        // With nothing prepared no sub-action is made, which is why the parent counts just one
        // further down.
        EXPECT_FALSE(preparer.attachAsSubAction(parent, u"Nothing"));
        preparer.prepareMoveInside(event, tree.context, 4.0, false, -1);
        EXPECT_TRUE(preparer.attachAsSubAction(parent, u"Move"));
        // Attaching hands the commands over and leaves the preparer empty, so its destructor has
        // nothing left to pass on.
        EXPECT_TRUE(preparer.isEmpty());
    }
    ASSERT_EQ(parent->countSubActions(), 1);
    // The sub-action carries the command under kCommandKey. It has not run, so the event is still
    // at 0.
    EXPECT_NE(parent->getSubAction(0)->getObject(MCommand::kCommandKey), nullptr);
    EXPECT_EQ(event->getStart(), 0.0);
    parent->releaseRef();

    MCommandPreparer performer(tree.tree.root, nullptr, false);
    performer.prepareMoveInside(event, tree.context, 6.0, false, -1);
    EXPECT_TRUE(performer.performNow());
    EXPECT_EQ(event->getStart(), 6.0);
    // Unlike attaching, performing keeps the commands in the preparer. They can be performed
    // again, as the last line does, and the history sees neither run.
    EXPECT_FALSE(performer.isEmpty());
    EXPECT_EQ(tree.undoCount(), 0);
    EXPECT_TRUE(performer.performNow());
}

TEST(MCommandPreparer, TargetsAndAffectedObjects)
{
    PrepTree tree;
    TimedEvent* event = tree.add(0.0, 10.0);
    MCommandPreparer preparer(tree.tree.root, nullptr, false);
    EXPECT_EQ(preparer.targetCount(), 0);
    // An index past the end gives nullptr, here with an empty list.
    EXPECT_EQ(preparer.targetAt(0), nullptr);
    preparer.addTarget(tree.tree.top);
    EXPECT_EQ(preparer.targetCount(), 1);
    EXPECT_EQ(preparer.targetAt(0), tree.tree.top);

    // Being a target does not make a node affected. That takes a prepared command that touches it,
    // such as the move below.
    EXPECT_FALSE(preparer.isContainerAffected(tree.tree.top));
    preparer.prepareMoveInside(event, tree.context, 3.0, false, -1);
    EXPECT_TRUE(preparer.isContainerAffected(tree.tree.top));
}

// The two events take up 5 together. With their place closed the others move to 0 and 5, while the
// group starts at 15 and its second event at 15 + 2 = 17. The target is not snapped, so 10 to 15
// stays empty.
TEST(MCommandPreparer, GroupMovesPackTheEventsAtTheTarget)
{
    PrepTree tree;
    TimedEvent* a = tree.add(0.0, 2.0);
    TimedEvent* b = tree.add(2.0, 3.0);
    tree.add(5.0, 5.0);
    tree.add(10.0, 5.0);
    CmLinkedList group;
    group.add(a);
    group.add(b);
    MCommandPreparer preparer(tree.tree.root, nullptr, true);
    EXPECT_TRUE(preparer.prepareShuffleMoveGroup(group, tree.context, 15.0, false, 0));
    EXPECT_TRUE(preparer.commit(u"Move"));
    // The gap at the origin closed, the one at the target opened, the group packed in list order.
    EXPECT_EQ(a->getStart(), 15.0);
    EXPECT_EQ(b->getStart(), 17.0);
    EXPECT_EQ(tree.spans(),
              (std::vector<std::pair<double, double>>{{0.0, 5.0}, {5.0, 10.0}, {15.0, 17.0}, {17.0, 20.0}}));

    b->raise(MEvent::kPositionLocked);
    MCommandPreparer refused(tree.tree.root, nullptr, true);
    // One locked member refuses the whole group, although the first event could still move, and
    // nothing is prepared for either of them.
    EXPECT_FALSE(refused.prepareShuffleMoveGroup(group, tree.context, 0.0, false, 0));
    EXPECT_TRUE(refused.isEmpty());
}

// The group fills 0 to 5, so its room is 5. A target of 8 is nearest to the edge at 10, and once
// the group's old place has closed that edge lies at 10 - 5 = 5. The context's answer and the real
// move must agree, since one announces where the other will land.
TEST(MCommandPreparer, AContextSnapsATimeToWhereTheShuffledGroupLands)
{
    struct Case
    {
        double target;
        bool snap;
        double expected;
    };
    const std::vector<Case> cases{
        {1.0, true, 0.0},    // nearer the node's start than the next event's
        {8.0, true, 5.0},    // the next event's start, less the group's room
        {14.0, true, 10.0},  // inside the last event, nearer its end
        {30.0, true, 10.0},  // after everything: the last end, less the room
        {12.0, false, 12.0}, // not snapping: where it was asked
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        PrepTree tree;
        TimedEvent* a = tree.add(0.0, 2.0);
        TimedEvent* b = tree.add(2.0, 3.0);
        tree.add(5.0, 5.0);
        tree.add(10.0, 5.0);
        CmLinkedList group;
        group.add(a);
        group.add(b);
        const double snapped = tree.context->snapTimeToEvents(c.target, group, c.snap);
        EXPECT_DOUBLE_EQ(snapped, c.expected);
        EXPECT_EQ(tree.undoCount(), 0);
        // The group moved by a shuffle to the time starts where the context
        // snapped it.
        MCommandPreparer preparer(tree.tree.root, nullptr, true);
        ASSERT_TRUE(preparer.prepareShuffleMoveGroup(group, tree.context, c.target, c.snap, 0));
        // The result goes unchecked because the target 1 snaps to 0, where the group already is.
        // Nothing is prepared then, and commit returns false.
        preparer.commit(u"Move");
        EXPECT_DOUBLE_EQ(a->getStart(), snapped);
    }
}

// True means that the move is allowed, not that there is something to do: at the same time and in
// the same lane the macro stays empty. A change of lane alone takes a plain move, with no gaps to
// open or close.
TEST(MCommandPreparer, GroupMoveAtItsOwnPlaceOnlyChangesLanes)
{
    PrepTree tree;
    TimedEvent* a = tree.add(0.0, 2.0);
    CmLinkedList group;
    group.add(a);
    MCommandPreparer preparer(tree.tree.root, nullptr, true);
    EXPECT_TRUE(preparer.prepareShuffleMoveGroup(group, tree.context, 0.0, false, 0));
    EXPECT_TRUE(preparer.isEmpty());
    EXPECT_TRUE(preparer.prepareShuffleMoveGroup(group, tree.context, 0.0, false, 2));
    EXPECT_EQ(prepShapeOf(preparer.getMacro()), "MMoveInsideCommand");
    EXPECT_TRUE(preparer.commit(u"Lane"));
    EXPECT_EQ(a->getVertical(), 2);
}
