// Moving events by command: what each of the four move commands changes and
// gives back, the node's order afterwards, uniting a drag into one undo,
// attaching to the engine, and refusals without write access.

#include "commands/commandtesting.h"

#include "base/containers/cmlinkedlist.h"
#include "base/object/fclass.h"
#include "model/access/maccessor.h"
#include "model/commands/mmovecommand.h"
#include "model/nodes/marraynode.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace CommandTesting;
using namespace ModelTesting;

namespace
{

// A part node inside a command tree.
struct MoveTree
{
    // Both nodes exist before this body runs. They are given the root but not inserted into the
    // tree, which is enough for commands to reach the project's history and its active state.
    MoveTree()
    {
        node->setRoot(tree.root);
        other->setRoot(tree.root);
    }
    ~MoveTree()
    {
        node->releaseRef();
        other->releaseRef();
    }
    // A timed event at `start`, put into `target` (the node by default).
    AttachedEvent* add(double start, MDataNode* target = nullptr)
    {
        auto* event = new AttachedEvent(u"e", start);
        // The node takes over the reference from new, so tests use the returned pointer without
        // releasing it.
        Tree::insert(target ? target : node, event);
        return event;
    }

    CommandTree tree;
    MListNode* node = new MListNode(u"part");
    MListNode* other = new MListNode(u"other");
};

// The history unites every action with the one before.
int64 moveSameInstant()
{
    // With a clock that stands still no time passes between two commands, so only the commands'
    // own uniteWith decides whether they become one entry.
    return 1000;
}

// Lists the events in the order the node holds them, which need not be the order of their start
// times. The pointers are borrowed from the node, and the node must be one that gives a read
// accessor.
std::vector<MEvent*> moveOrderOf(MDataNode* node)
{
    std::vector<MEvent*> order;
    MAccessor* accessor = node->createAccessor(MAccessor::kRead);
    while (MEvent* event = accessor->next())
        order.push_back(event);
    // The accessor has to be given back before the test goes on to change the node.
    accessor->release();
    return order;
}

} // namespace

// The command exchanges its stored values with the event's on every run, so the same step serves
// do, undo and redo. With vertical 3 the event goes from 1.0, 7, 2 to 5.0, 3, 9 and back again.
TEST(MMoveInsideCommand, SwapsStartVerticalAndPriorityAndLeavesVerticalAloneForMinusOne)
{
    struct Case
    {
        const char* label;
        int32 vertical;
        int32 verticalAfterDo;
    };
    // Zero is an ordinary vertical and must be written; only a negative value means that the event
    // keeps its own. The last row catches a test for zero in place of one for the sign.
    const Case cases[] = {
        {"vertical -1 is left alone", -1, 7},
        {"vertical 3 is set", 3, 3},
        {"vertical 0 is set", 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        MoveTree t;
        AttachedEvent* event = t.add(1.0);
        event->vertical = 7;
        event->priority = 2;
        auto* command = new MMoveInsideCommand(event, t.node, 5.0, 9, c.vertical);

        MCommand::perform(command);
        EXPECT_TRUE(command->isUndoable());
        EXPECT_DOUBLE_EQ(event->start, 5.0);
        EXPECT_EQ(event->vertical, c.verticalAfterDo);
        EXPECT_EQ(event->priority, 9);
        EXPECT_EQ(event->getParentNode(), t.node);

        MCommand::performUndo(command);
        EXPECT_DOUBLE_EQ(event->start, 1.0);
        EXPECT_EQ(event->vertical, 7);
        EXPECT_EQ(event->priority, 2);
        // The vertical stored for the next run still says "leave it".
        EXPECT_EQ(command->getVertical() < 0, c.vertical < 0);

        // The second run shows that undo put the new values back into the command. If undo only
        // restored the event, this run would have nothing to apply.
        MCommand::perform(command);
        EXPECT_DOUBLE_EQ(event->start, 5.0);
        EXPECT_EQ(event->vertical, c.verticalAfterDo);
        command->releaseRef();
    }
}

// Moving the first event from 1.0 to 3.0 takes it past the second at 2.0, so the node's order has
// to change along with the start, and undo has to change it back. Taking the event out and putting
// it in again must leave its reference count as it was.
TEST(MMoveInsideCommand, ReSortsTheEventAndKeepsTheNodesReference)
{
    MoveTree t;
    AttachedEvent* first = t.add(1.0);
    AttachedEvent* second = t.add(2.0);
    const int32 count = first->getRefCount();
    auto* command = new MMoveInsideCommand(first, t.node, 3.0, 0, -1);
    MCommand::perform(command);
    EXPECT_EQ(moveOrderOf(t.node), (std::vector<MEvent*>{second, first}));
    EXPECT_EQ(first->getRefCount(), count);
    MCommand::performUndo(command);
    EXPECT_EQ(moveOrderOf(t.node), (std::vector<MEvent*>{first, second}));
    EXPECT_EQ(first->getRefCount(), count);
    command->releaseRef();
}

// The moves go from 1.0 to 2.0 and on to 4.0. The united entry keeps the oldest start and the
// newest target, so one undo goes straight to 1.0 and one redo straight to 4.0, without stopping
// at 2.0.
TEST(MMoveInsideCommand, TwoMovesOfOneEventInOneNodeUndoInOneStep)
{
    MoveTree t;
    t.tree.root->history->setClock(&moveSameInstant);
    AttachedEvent* event = t.add(1.0);
    AttachedEvent* another = t.add(10.0);

    auto* first = new MMoveInsideCommand(event, t.node, 2.0, 0, -1);
    auto* second = new MMoveInsideCommand(event, t.node, 4.0, 0, -1);
    EXPECT_TRUE(MCommand::execute(first, nullptr, t.tree.root));
    EXPECT_TRUE(MCommand::execute(second, nullptr, t.tree.root));
    EXPECT_DOUBLE_EQ(event->start, 4.0);
    EXPECT_EQ(t.tree.root->history->countUndo(), 1);

    EXPECT_TRUE(t.tree.root->history->undo());
    EXPECT_DOUBLE_EQ(event->start, 1.0);
    EXPECT_TRUE(t.tree.root->history->redo());
    EXPECT_DOUBLE_EQ(event->start, 4.0);

    // Another event, or the same event in another node, is another edit.
    auto* third = new MMoveInsideCommand(another, t.node, 11.0, 0, -1);
    auto* elsewhere = new MMoveInsideCommand(another, t.other, 12.0, 0, -1);
    // Both refusals are asked for directly, without running anything. The first pair differs in
    // the event, the second only in the node.
    EXPECT_FALSE(second->uniteWith(third));
    EXPECT_FALSE(third->uniteWith(elsewhere));
    EXPECT_TRUE(MCommand::execute(third, nullptr, t.tree.root));
    // Even with the clock standing still the move of the other event becomes an entry of its own,
    // because the commands refuse to unite.
    EXPECT_EQ(t.tree.root->history->countUndo(), 2);

    first->releaseRef();
    second->releaseRef();
    third->releaseRef();
    elsewhere->releaseRef();
}

// While the project is active, the event is detached before its values change and attached again
// once it is back in its node, so one move adds one to each counter.
TEST(MMoveInsideCommand, AnActiveProjectDetachesAndAttachesTheEventAroundTheMove)
{
    MoveTree t;
    t.tree.root->active = true;
    AttachedEvent* event = t.add(1.0);
    auto* command = new MMoveInsideCommand(event, t.node, 2.0, 0, -1);
    MCommand::perform(command);
    EXPECT_EQ(event->detached, 1);
    EXPECT_EQ(event->attached, 1);

    // An event the node does not hold gets its values but no place, and
    // stays detached.
    auto* stray = new AttachedEvent(u"stray", 3.0);
    auto* strayMove = new MMoveInsideCommand(stray, t.node, 6.0, 4, 2);
    MCommand::perform(strayMove);
    EXPECT_DOUBLE_EQ(stray->start, 6.0);
    EXPECT_EQ(stray->vertical, 2);
    EXPECT_EQ(stray->priority, 4);
    EXPECT_EQ(stray->getParentNode(), nullptr);
    EXPECT_EQ(stray->detached, 1);
    EXPECT_EQ(stray->attached, 0);
    // The stray event was not added to the node, which still holds only the event from the first
    // part.
    EXPECT_EQ(t.node->count(), 1);

    strayMove->releaseRef();
    stray->releaseRef();
    command->releaseRef();
}

// The cases share one event and one set of nodes, which works only because each command leaves
// them exactly as they were. The commands are all built first and then run one after the other.
TEST(MoveCommandsWithoutWriteAccess, ChangeNothingAndAreNotUndoable)
{
    // A node that gives no accessor.
    auto* bare = new MDataNode(u"bare");
    MoveTree t;
    t.tree.root->active = true;
    AttachedEvent* event = t.add(1.0);
    event->priority = 3;
    // The bare node shares the active root, so a refusal for lack of an accessor is met while
    // events are being detached and attached.
    bare->setRoot(t.tree.root);

    struct Case
    {
        const char* label;
        MCommand* command;
    };
    const Case cases[] = {
        {"move inside", new MMoveInsideCommand(event, bare, 5.0, 1, 1)},
        {"move from a bare node", new MMoveCommand(event, bare, t.other, 5.0, 1)},
        {"move into a bare node", new MMoveCommand(event, t.node, bare, 5.0, 1)},
        {"simple move", new MSimpleMoveCommand(event, bare, 5.0)},
        {"simple move without node", new MSimpleMoveCommand(event, nullptr, 5.0)},
        {"shift", new MShiftCommand(event, bare, 5.0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The counters keep growing from case to case, so the check compares what this one command
        // added to each.
        const int detachedBefore = event->detached;
        const int attachedBefore = event->attached;
        MCommand::perform(c.command);
        EXPECT_FALSE(c.command->isUndoable());
        EXPECT_DOUBLE_EQ(event->start, 1.0);
        EXPECT_EQ(event->priority, 3);
        // This matters most for the move into the bare node: its source can be written, so the
        // event could be taken out and then have nowhere to go. It has to end up in its source.
        EXPECT_EQ(event->getParentNode(), t.node);
        // Whatever was detached is attached again.
        EXPECT_EQ(event->detached - detachedBefore, event->attached - attachedBefore);
        c.command->releaseRef();
    }
    bare->releaseRef();
}

// The target already holds an event at 4.0, so the moved one, now at 6.0, must be sorted in behind
// it. The nodes' references balance out: the count is the same before the move, after it and after
// the undo.
TEST(MMoveCommand, UndoPutsTheEventBackInItsSourceWithItsOldStartAndPriority)
{
    MoveTree t;
    AttachedEvent* event = t.add(1.0);
    event->priority = 2;
    AttachedEvent* resident = t.add(4.0, t.other);
    const int32 count = event->getRefCount();

    auto* command = new MMoveCommand(event, t.node, t.other, 6.0, 8);
    MCommand::perform(command);
    EXPECT_TRUE(command->isUndoable());
    EXPECT_EQ(event->getParentNode(), t.other);
    EXPECT_EQ(moveOrderOf(t.other), (std::vector<MEvent*>{resident, event}));
    EXPECT_EQ(t.node->count(), 0);
    EXPECT_DOUBLE_EQ(event->start, 6.0);
    EXPECT_EQ(event->priority, 8);
    EXPECT_EQ(event->getRefCount(), count);

    MCommand::performUndo(command);
    EXPECT_EQ(event->getParentNode(), t.node);
    EXPECT_EQ(t.other->count(), 1);
    EXPECT_DOUBLE_EQ(event->start, 1.0);
    EXPECT_EQ(event->priority, 2);
    EXPECT_EQ(event->getRefCount(), count);

    MCommand::perform(command);
    EXPECT_EQ(event->getParentNode(), t.other);
    EXPECT_DOUBLE_EQ(event->start, 6.0);

    CmLinkedList nodes;
    CmLinkedList events;
    command->collectObjects(&nodes, &events);
    ASSERT_EQ(nodes.count(), 2);
    // The target is reported before the source, and that order stays the same however often the
    // command has run.
    EXPECT_EQ(nodes.at(0), t.other);
    EXPECT_EQ(nodes.at(1), t.node);
    ASSERT_EQ(events.count(), 1);
    EXPECT_EQ(events.at(0), event);
    // The copy names the same event and the same nodes, so the refusal comes from the kind of
    // command and not from any difference between the two.
    MMoveCommand same(*command);
    EXPECT_FALSE(command->uniteWith(&same));
    command->releaseRef();
}

// Taking the event out of the named source fails, and the command must stop there. If it went on,
// an event that already lies in the target would be inserted a second time, and the count would be
// 2.
TEST(MMoveCommand, AnEventTheSourceDoesNotHoldIsNotPutIntoTheTarget)
{
    MoveTree t;
    // The event lies in the other node, not in the source named.
    AttachedEvent* event = t.add(1.0, t.other);
    auto* command = new MMoveCommand(event, t.node, t.other, 6.0, 8);
    MCommand::perform(command);
    EXPECT_FALSE(command->isUndoable());
    EXPECT_EQ(event->getParentNode(), t.other);
    EXPECT_EQ(t.other->count(), 1);
    EXPECT_DOUBLE_EQ(event->start, 1.0);
    command->releaseRef();
}

// Both commands change only the start, here from 1.0 to 3.0 past a neighbour at 2.0. The shift
// leaves the event at its place, so the order no longer follows the starts; the simple move sorts
// it in behind the neighbour. List and array nodes must agree on this.
TEST(MShiftAndSimpleMove, ShiftKeepsTheOrderSimpleMoveReSorts)
{
    struct Case
    {
        const char* label;
        bool shift;
        bool arrayNode;
        bool firstStaysFirst;
    };
    const Case cases[] = {
        {"shift in a list node", true, false, true},
        {"simple move in a list node", false, false, false},
        {"shift in an array node", true, true, true},
        {"simple move in an array node", false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        MoveTree t;
        // The two branches have unrelated pointer types, so one is cast to the common base to let
        // the conditional compile. The choice of command below needs the same.
        MDataNode* node = c.arrayNode ? static_cast<MDataNode*>(new MArrayNode(u"array")) : t.node;
        if (c.arrayNode) node->setRoot(t.tree.root);
        AttachedEvent* first = t.add(1.0, node);
        AttachedEvent* second = t.add(2.0, node);
        const int32 count = first->getRefCount();
        MCommand* command = c.shift ? static_cast<MCommand*>(new MShiftCommand(first, node, 3.0))
                                    : static_cast<MCommand*>(new MSimpleMoveCommand(first, node, 3.0));
        MCommand::perform(command);
        EXPECT_TRUE(command->isUndoable());
        EXPECT_DOUBLE_EQ(first->start, 3.0);
        EXPECT_EQ(first->getRefCount(), count);
        const std::vector<MEvent*> expected =
            c.firstStaysFirst ? std::vector<MEvent*>{first, second} : std::vector<MEvent*>{second, first};
        EXPECT_EQ(moveOrderOf(node), expected);

        MCommand::performUndo(command);
        EXPECT_DOUBLE_EQ(first->start, 1.0);
        // After undo both commands must arrive at the same order: the shift never left it, and the
        // simple move has to sort the event back.
        EXPECT_EQ(moveOrderOf(node), (std::vector<MEvent*>{first, second}));
        EXPECT_EQ(first->getRefCount(), count);
        command->releaseRef();
        // Only the array node was created by this test; the list node belongs to the tree fixture,
        // which releases it.
        if (c.arrayNode) node->releaseRef();
    }
}

// The commands live on the stack and are never run, so uniteWith alone is tested. Simple moves
// need the same event and the same node, a shift is refused as a partner, and two shifts do not
// unite even when event and node agree.
TEST(MShiftAndSimpleMove, OnlySimpleMovesOfOneEventInOneNodeUnite)
{
    MoveTree t;
    AttachedEvent* event = t.add(1.0);
    AttachedEvent* another = t.add(2.0);
    MSimpleMoveCommand simple(event, t.node, 3.0);
    MSimpleMoveCommand sameEvent(event, t.node, 4.0);
    MSimpleMoveCommand otherEvent(another, t.node, 4.0);
    MSimpleMoveCommand otherNode(event, t.other, 4.0);
    MShiftCommand shift(event, t.node, 3.0);
    MShiftCommand sameShift(event, t.node, 4.0);
    EXPECT_TRUE(simple.uniteWith(&sameEvent));
    EXPECT_FALSE(simple.uniteWith(&otherEvent));
    EXPECT_FALSE(simple.uniteWith(&otherNode));
    EXPECT_FALSE(simple.uniteWith(&shift));
    EXPECT_FALSE(shift.uniteWith(&sameShift));
}

// Each command can be found by its class name, names MCommand as its parent and can be created
// without arguments. An instance made that way has no event, so running it must do nothing and
// leave it not undoable.
TEST(MoveCommandRecords, AreRegisteredUnderTheirNamesAndCloneTheirValues)
{
    const char* const names[] = {"MMoveInsideCommand", "MMoveCommand", "MSimpleMoveCommand", "MShiftCommand"};
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        FClass* record = FClassRegistry::instance()->find(name);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->getParent(), nullptr);
        EXPECT_STREQ(record->getParent()->getName(), "MCommand");
        CmObject* made = record->createInstance();
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->className(), name);
        // Made by name it has nothing to move and records nothing.
        MCommand::perform(static_cast<MCommand*>(made));
        EXPECT_FALSE(static_cast<MCommand*>(made)->isUndoable());
        made->releaseRef();
    }
    MoveTree t;
    AttachedEvent* event = t.add(1.0);
    // The original has not run, so its stored values are still the targets given here: start 2.0,
    // priority 5, vertical 6. After a run it would hold the event's old values instead.
    MMoveInsideCommand original(event, t.node, 2.0, 5, 6);
    CmObject* copy = original.clone();
    auto* inside = static_cast<MMoveInsideCommand*>(copy);
    // The clone refers to the same event and does not copy it.
    EXPECT_EQ(inside->getEvent(), event);
    EXPECT_DOUBLE_EQ(inside->getStart(), 2.0);
    EXPECT_EQ(inside->getPriority(), 5);
    EXPECT_EQ(inside->getVertical(), 6);
    copy->releaseRef();
}
