// Replacing and splitting events: the same objects on redo, who holds what in
// each state, split times, selection of the pieces, failed splits, and the
// regrouping of virtual groups that the end of a change cycle completes.

#include "commands/commandtesting.h"

#include "base/containers/cmlinkedlist.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mreplacecommand.h"
#include "model/contexts/mcontext.h"
#include "model/events/mvirtualgroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace CommandTesting;
using namespace ModelTesting;

namespace
{

// A project whose list node holds the events to split, with a context of it.
// The batch is finished before and after, so that no test sees another's.
struct SplitTree
{
    SplitTree()
    {
        MReplaceCommand::finishBatch();
        context = new MContext(tree.root);
    }
    // The context goes first, then the batch is finished, and only after this body is the member
    // tree destroyed; whatever finishing still does to groups finds the root alive.
    ~SplitTree()
    {
        context->releaseRef();
        MReplaceCommand::finishBatch();
    }
    SplitTree(const SplitTree&) = delete;
    SplitTree& operator=(const SplitTree&) = delete;

    // The node takes over the reference from new. A test that reads the event's count after a
    // command has replaced it has to retain it first.
    TimedEvent* add(double start, double length)
    {
        auto* event = new TimedEvent(start, length);
        EXPECT_TRUE(Tree::insert(tree.top, event));
        return event;
    }
    std::vector<MEvent*> events() const
    {
        std::vector<MEvent*> list;
        for (int32 i = 0; i < tree.top->count(); ++i)
            list.push_back(tree.top->eventAt(i));
        return list;
    }
    // A virtual group of the root with these members.
    MVirtualGroupEvent* group(std::initializer_list<MEvent*> members)
    {
        // The root creates the group and keeps it in its own list. Joining a group does not take
        // an event out of its list node, so a member is found in both places.
        MVirtualGroupEvent* made = tree.root->createVirtualGroup(u"group");
        for (MEvent* member : members)
            EXPECT_TRUE(made->getGroup()->insertEvent(member));
        return made;
    }
    std::vector<MVirtualGroupEvent*> groups() const
    {
        std::vector<MVirtualGroupEvent*> list;
        // The groups are chained links: the first comes from the list, the others through getNext.
        // An empty list gives null here, so the loop does not run and the result is empty.
        for (CmIDLink* link = static_cast<CmIDLink*>(tree.root->getVirtualGroups().at(0)); link;
             link = link->getNext())
            list.push_back(static_cast<MVirtualGroupEvent*>(link));
        return list;
    }

    CommandTree tree;
    MContext* context;
};

// Pairs of start and end, sorted by start and then by end, so a comparison does not depend on the
// order in which pieces or members were inserted.
std::vector<std::pair<double, double>> spansOf(const std::vector<MEvent*>& events)
{
    std::vector<std::pair<double, double>> spans;
    for (MEvent* event : events)
        spans.push_back({event->getStart(), event->getStart() + event->getLength()});
    std::sort(spans.begin(), spans.end());
    return spans;
}

std::vector<MEvent*> membersOf(MVirtualGroupEvent* group)
{
    std::vector<MEvent*> list;
    for (int32 i = 0; i < group->getGroup()->count(); ++i)
        list.push_back(group->getGroup()->eventAt(i));
    return list;
}

TEST(MSplitCommandRuns, TwoTimesGiveThreePiecesAndRedoBringsBackTheSameObjects)
{
    SplitTree t;
    TimedEvent* event = t.add(1.0, 4.0);
    // Without this reference the event's count could not be read after the command is gone, as the
    // command gives up the replaced event when it dies done.
    event->retain();
    auto* command = new MSplitCommand(event, t.context, 2.0);
    // The event spans 1 to 5. The cuts at 2 and 4 lie inside it and give 1 to 2, 2 to 4 and 4 to
    // 5.
    command->addSplitTime(4.0);

    MCommand::perform(command);
    ASSERT_TRUE(command->isUndoable());
    // Kept as pointers, so the check after the redo can tell the same objects from equal new ones.
    const std::vector<MEvent*> pieces = t.events();
    EXPECT_EQ(spansOf(pieces), (std::vector<std::pair<double, double>>{{1.0, 2.0}, {2.0, 4.0}, {4.0, 5.0}}));
    EXPECT_EQ(event->getParentNode(), nullptr);

    MCommand::performUndo(command);
    EXPECT_EQ(t.events(), std::vector<MEvent*>{event});

    command->redoIt();
    // The state has to match what redoIt did, because at destruction it decides which side the
    // command gives back: the old event when done, the new ones when undone.
    command->setState(MCommand::kCommandDone);
    EXPECT_EQ(t.events(), pieces);

    // Ours and the command's, which it gives back when destroyed while done.
    EXPECT_EQ(event->getRefCount(), 2);
    command->releaseRef();
    EXPECT_EQ(event->getRefCount(), 1);
    event->releaseRef();
}

TEST(MSplitCommandRuns, PiecesMadeBeforeAreReleasedWhenTheCommandDiesUndone)
{
    SplitTree t;
    TimedEvent* event = t.add(0.0, 3.0);
    auto* command = new MSplitCommand(event, t.context, 1.0);
    MCommand::perform(command);
    std::vector<MEvent*> pieces = t.events();
    // The pieces would be destroyed together with the command; these references keep them alive so
    // that their counts can be read.
    for (MEvent* piece : pieces)
        piece->retain();
    // Undo takes the pieces out of the node and leaves them with the command, while the original
    // event returns to the node.
    MCommand::performUndo(command);
    command->releaseRef();
    for (MEvent* piece : pieces)
    {
        // A count of 1 is the test's own reference. A higher one would mean that the command had
        // leaked a piece.
        EXPECT_EQ(piece->getRefCount(), 1);
        piece->releaseRef();
    }
    EXPECT_EQ(t.events(), std::vector<MEvent*>{event});
}

TEST(MSplitCommandTimes, TimesStayAscendingWithoutRepeats)
{
    SplitTree t;
    TimedEvent* event = t.add(0.0, 10.0);
    auto* command = new MSplitCommand(event, t.context, 5.0);
    // With 5.0 already in the list, 1.0 and 3.0 go in ahead of it in order, and the second 3.0 is
    // dropped as a repeat, which gives 1, 3, 5.
    for (double time : {1.0, 3.0, 3.0})
        command->addSplitTime(time);
    std::vector<double> times;
    for (auto* n = command->getSplitTimes()->getHead(); n; n = n->next)
        times.push_back(n->value);
    EXPECT_EQ(times, (std::vector<double>{1.0, 3.0, 5.0}));
    MReplaceCommand plain;
    // The base command has no split times and answers null, so a caller holding an MReplaceCommand
    // has to test the pointer before walking the list.
    EXPECT_EQ(plain.getSplitTimes(), nullptr);
    command->releaseRef();
}

TEST(MSplitCommandTimes, OnlyASingleSplitKeepsTheRightPieceSelected)
{
    struct Case
    {
        const char* label;
        std::vector<double> times;
        bool selected;
        std::vector<bool> piecesSelected;
    };
    // A single cut at 2 passes the selection on to the piece from 2 to 5 only. With two cuts no
    // piece takes it over, though the original was selected.
    const Case cases[] = {
        {"one time, selected", {2.0}, true, {false, true}},
        {"one time, not selected", {2.0}, false, {false, false}},
        {"two times, selected", {2.0, 3.0}, true, {false, false, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        SplitTree t;
        TimedEvent* event = t.add(1.0, 4.0);
        event->setSelected(c.selected);
        auto* command = new MSplitCommand(event, t.context, c.times[0]);
        // The first time is added a second time here and dropped as a repeat, so the cases with
        // one time do remain single splits.
        for (double time : c.times)
            command->addSplitTime(time);
        MCommand::perform(command);
        std::vector<MEvent*> pieces = t.events();
        // Sorted by start so that the flags line up with piecesSelected from left to right.
        std::sort(pieces.begin(), pieces.end(),
                  [](MEvent* a, MEvent* b) { return a->getStart() < b->getStart(); });
        std::vector<bool> selected;
        for (MEvent* piece : pieces)
            selected.push_back(piece->isSelected());
        EXPECT_EQ(selected, c.piecesSelected);
        command->releaseRef();
    }
}

TEST(MSplitCommandFailures, ATimeOutsideAnUngroupedEventChangesNothing)
{
    SplitTree t;
    TimedEvent* event = t.add(1.0, 2.0);
    // The event spans 1 to 3. In the second list 2.0 would be a valid cut, but 7.0 lies outside,
    // and one such time makes the whole split fail instead of cutting at the good one.
    for (std::vector<double> times : {std::vector<double>{5.0}, std::vector<double>{2.0, 7.0}})
    {
        auto* command = new MSplitCommand(event, t.context, times[0]);
        for (double time : times)
            command->addSplitTime(time);
        // The macro makes the failure visible: a command that fails is not kept in it, so it is
        // empty afterwards. It takes over the command, which is why only the macro is released.
        auto* macro = new MMacroCommand;
        macro->add(command);
        EXPECT_FALSE(MCommand::execute(macro, nullptr, t.tree.root));
        EXPECT_TRUE(macro->isEmpty());
        EXPECT_EQ(t.events(), std::vector<MEvent*>{event});
        // A failed split must not answer for the event either, or later code would look for pieces
        // that were never made. The null list asks for the yes or no alone.
        EXPECT_FALSE(MReplaceCommand::findReplacement(event, nullptr));
        macro->releaseRef();
    }
}

TEST(MReplaceCommandRuns, TheStructureBitStaysOnlyForStructuralExchanges)
{
    enum Kind
    {
        kStructuralReplace,
        kPlainReplace,
        kSplitByCaller,
    };
    for (Kind kind : {kStructuralReplace, kPlainReplace, kSplitByCaller})
    {
        SCOPED_TRACE(kind);
        SplitTree t;
        t.tree.root->queues = true;
        TimedEvent* event = t.add(0.0, 1.0);
        // Adding the event marks the node's structure as changed too. Draining the queue clears
        // that mark, so a bit seen after the run can only come from the command.
        t.tree.root->drainQueue();
        MReplaceCommand* command = nullptr;
        if (kind == kSplitByCaller)
        {
            // This constructor takes finished pieces instead of split times, 0 to 0.5 and 0.5 to
            // 1, so the new events are known before the run.
            command =
                new MSplitCommand(t.tree.top, event, new TimedEvent(0.0, 0.5), new TimedEvent(0.5, 0.5));
            EXPECT_EQ(command->getNewEvents().count(), 2);
        }
        else
        {
            command = new MReplaceCommand(t.tree.top, event, new TimedEvent(0.0, 2.0));
            if (kind == kPlainReplace) command->setStructural(false);
        }
        MCommand::perform(command);
        // A plain MReplaceCommand is structural unless told otherwise. The split does not leave
        // the bit although it changes the number of events from one to two.
        EXPECT_EQ((t.tree.top->getFlags() & MDataNode::kChangeStructure) != 0, kind == kStructuralReplace);
        EXPECT_EQ(t.tree.top->count(), kind == kSplitByCaller ? 2 : 1);
        command->releaseRef();
    }
}

// A node whose write access can be refused, as while it is locked elsewhere.
class RefusingListNode : public MListNode
{
    CM_DECLARE_CLASS_NO_RECORD(RefusingListNode, MListNode)

    RefusingListNode() : MListNode(u"refusing") {}
    RefusingListNode(const RefusingListNode& other) = default;

    // Only write access is refused, and it is refused by returning null; other modes still reach
    // the base class, so the node can be read as usual.
    MAccessor* createAccessor(int32 mode) override
    {
        return refuse && mode == MAccessor::kWrite ? nullptr : MListNode::createAccessor(mode);
    }

    // Off at the start, so that the test can insert the old event before it closes the node.
    bool refuse = false;
};

TEST(MReplaceCommandRuns, ARefusedExchangeLeavesEveryEventWithItsHolder)
{
    SplitTree t;
    auto* node = new RefusingListNode;
    node->setRoot(t.tree.root);
    auto* old = new TimedEvent(0.0, 1.0);
    ASSERT_TRUE(Tree::insert(node, old));
    old->retain();
    auto* replacement = new TimedEvent(0.0, 2.0);
    // Each event now has two references: one kept by the test, and one that belongs to the node
    // for the old event and goes to the command for the replacement.
    replacement->retain();

    node->refuse = true;
    auto* command = new MReplaceCommand(node, old, replacement);
    MCommand::perform(command);
    // The exchange is all or nothing: the old event is not taken out when the new one cannot go
    // in, so neither is left without a holder.
    EXPECT_EQ(old->getParentNode(), node);
    EXPECT_EQ(replacement->getParentNode(), nullptr);
    command->releaseRef();
    // The node keeps the old event; the command gave the new one back.
    EXPECT_EQ(old->getRefCount(), 2);
    EXPECT_EQ(replacement->getRefCount(), 1);
    replacement->releaseRef();
    old->releaseRef();
    node->releaseRef();
}

TEST(MReplaceCommandRuns, FindReplacementAnswersBothWays)
{
    SplitTree t;
    TimedEvent* event = t.add(0.0, 4.0);
    auto* replacement = new TimedEvent(0.0, 2.0);
    auto* command = new MReplaceCommand(t.tree.top, event, replacement);

    CmLinkedList found;
    // Making the command is not enough; it answers for the event only once it has run.
    EXPECT_FALSE(MReplaceCommand::findReplacement(event, &found));
    MCommand::perform(command);
    EXPECT_TRUE(MReplaceCommand::findReplacement(event, &found));
    ASSERT_EQ(found.count(), 1);
    EXPECT_EQ(found.at(0), replacement);
    // Emptied so that the later count of 1 covers the next answer alone.
    found.removeAll();
    // A done command does not answer for its new events.
    EXPECT_FALSE(MReplaceCommand::findReplacement(replacement, &found));

    // Done and undone, the command is in the batch twice and answers once.
    MCommand::performUndo(command);
    // After the undo the direction turns round: the replacement is now the event that left the
    // node, and the original is what stands in its place.
    EXPECT_TRUE(MReplaceCommand::findReplacement(replacement, &found));
    ASSERT_EQ(found.count(), 1);
    EXPECT_EQ(found.at(0), event);

    // A destroyed command leaves the batch.
    command->releaseRef();
    // The batch does not keep its commands alive, so a destroyed one has to take itself out or the
    // search would reach a dead object.
    EXPECT_FALSE(MReplaceCommand::findReplacement(replacement, nullptr));
}

TEST(MReplaceCommandGroups, SplittingAGroupAtOneTimeGivesALeftAndARightGroup)
{
    SplitTree t;
    TimedEvent* first = t.add(0.0, 4.0);
    TimedEvent* second = t.add(1.0, 4.0);
    MVirtualGroupEvent* old = t.group({first, second});
    // The old group leaves the root when the batch is finished; this reference lets the test
    // compare the group and read its count to the end.
    old->retain();

    auto* macro = new MMacroCommand;
    // The members span 0 to 4 and 1 to 5 and are cut at the same time, 2.0. Commands with the same
    // cut share one left and one right group, so two splits make two new groups and not four.
    macro->add(new MSplitCommand(first, t.context, 2.0));
    macro->add(new MSplitCommand(second, t.context, 2.0));
    MCommand::perform(macro);
    // Until the cycle ends the old group is still the root's.
    EXPECT_EQ(t.groups().size(), 3u);

    // The end of the root's change cycle finishes the batch.
    t.tree.root->didChange(1);
    const std::vector<MVirtualGroupEvent*> groups = t.groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(std::count(groups.begin(), groups.end(), old), 0);
    // Left of the cut lie 0 to 2 and 1 to 2, right of it 2 to 4 and 2 to 5. The left group comes
    // first in the root's list.
    EXPECT_EQ(spansOf(membersOf(groups[0])),
              (std::vector<std::pair<double, double>>{{0.0, 2.0}, {1.0, 2.0}}));
    EXPECT_EQ(spansOf(membersOf(groups[1])),
              (std::vector<std::pair<double, double>>{{2.0, 4.0}, {2.0, 5.0}}));
    for (MVirtualGroupEvent* group : groups)
    {
        // Neither id may stay on a group once the batch is finished.
        EXPECT_EQ(group->find(MReplaceCommand::kGroupBeginId), nullptr);
        EXPECT_EQ(group->find(MReplaceCommand::kGroupEndId), nullptr);
        for (MEvent* member : membersOf(group))
            EXPECT_TRUE(member->isInGroup());
    }

    MCommand::performUndo(macro);
    EXPECT_EQ(t.groups(), std::vector<MVirtualGroupEvent*>{old});
    EXPECT_TRUE(first->isInGroup());
    EXPECT_TRUE(second->isInGroup());
    EXPECT_EQ(t.tree.root->findVirtualGroupOf(first), old);
    // The macro's commands are undone by now, so finishing must neither take the old group away
    // nor bring the new ones back.
    MReplaceCommand::finishBatch();
    EXPECT_EQ(t.groups(), std::vector<MVirtualGroupEvent*>{old});

    macro->redoIt();
    macro->setState(MCommand::kCommandDone);
    // The same group objects return, in the same order, just as redo brings back the same pieces.
    EXPECT_EQ(t.groups(), groups);
    MReplaceCommand::finishBatch();
    EXPECT_EQ(t.groups(), groups);

    macro->releaseRef();
    // Destroyed while done, the macro's commands give up the old group, which leaves the test's
    // reference alone.
    EXPECT_EQ(old->getRefCount(), 1);
    old->releaseRef();
}

TEST(MReplaceCommandGroups, AGroupedEventOutsideTheSplitTimeJoinsTheGroupOfItsRangeAsACopy)
{
    SplitTree t;
    TimedEvent* first = t.add(0.0, 4.0);
    TimedEvent* late = t.add(6.0, 2.0);
    t.group({first, late});

    auto* macro = new MMacroCommand;
    macro->add(new MSplitCommand(first, t.context, 2.0));
    // The second event spans 6 to 8, so 2.0 does not cut it. An ungrouped event would make the
    // split fail; a grouped one is instead replaced by a whole copy, which joins the group on its
    // side of the cut.
    macro->add(new MSplitCommand(late, t.context, 2.0));
    MCommand::perform(macro);
    MReplaceCommand::finishBatch();

    const std::vector<MVirtualGroupEvent*> groups = t.groups();
    // The left group would have the piece from 0 to 2 as its only member and is dropped, so only
    // the right one is left, with 2 to 4 and the copy of 6 to 8.
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(spansOf(membersOf(groups[0])),
              (std::vector<std::pair<double, double>>{{2.0, 4.0}, {6.0, 8.0}}));
    const std::vector<MEvent*> events = t.events();
    EXPECT_EQ(events.size(), 3u);
    // Three events remain: two pieces and the copy. The original is not among them, though the
    // copy has its span.
    EXPECT_EQ(std::count(events.begin(), events.end(), late), 0);
    macro->releaseRef();
}

TEST(MReplaceCommandGroups, ANewGroupWithOneMemberIsDropped)
{
    SplitTree t;
    TimedEvent* first = t.add(0.0, 4.0);
    TimedEvent* second = t.add(8.0, 1.0);
    t.group({first, second});
    auto* replacement = new TimedEvent(0.0, 3.0);
    auto* command = new MReplaceCommand(t.tree.top, first, replacement);
    MCommand::perform(command);
    // Before the batch is finished the new group exists with the replacement in it, and its single
    // member is still tolerated because other commands of the batch could add more.
    EXPECT_EQ(command->getCreatedGroups().count(), 1);
    EXPECT_TRUE(replacement->isInGroup());

    MReplaceCommand::finishBatch();
    EXPECT_TRUE(t.groups().empty());
    // The command forgets the dropped group too, so a later undo does not try to take it out
    // again.
    EXPECT_EQ(command->getCreatedGroups().count(), 0);
    EXPECT_FALSE(replacement->isInGroup());
    // The untouched event loses its membership along with the old group, since one event alone
    // makes no group.
    EXPECT_FALSE(second->isInGroup());

    // Undone, the old group is back; nothing is given back twice on the way.
    MCommand::performUndo(command);
    EXPECT_EQ(t.groups().size(), 1u);
    EXPECT_TRUE(second->isInGroup());
    command->releaseRef();
}

TEST(MReplaceCommandGroups, UndoBeforeTheCycleEndsKeepsTheOldGroup)
{
    SplitTree t;
    TimedEvent* first = t.add(0.0, 4.0);
    TimedEvent* second = t.add(0.0, 4.0);
    MVirtualGroupEvent* old = t.group({first, second});
    auto* command = new MSplitCommand(first, t.context, 2.0);
    MCommand::perform(command);
    // Undone before the batch is finished, the split is in the batch but no longer in force, so
    // finishing must leave the old group and its members as they were.
    MCommand::performUndo(command);
    MReplaceCommand::finishBatch();
    EXPECT_EQ(t.groups(), std::vector<MVirtualGroupEvent*>{old});
    EXPECT_TRUE(first->isInGroup());
    command->releaseRef();
}

} // namespace
