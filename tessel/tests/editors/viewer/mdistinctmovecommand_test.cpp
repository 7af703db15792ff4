// The distinct move command on its own: moves and removals through the
// root's history (do, undo, redo), the node's order when moved events pass
// each other, the vertical position left alone, the references of removed
// events, and a node that gives no write access.

#include "tessel/tests/editors/timeview/eventviewtesting.h"

#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "base/object/fclass.h"
#include "editors/viewer/mdistinctmovecommand.h"
#include "model/nodes/mlistnode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using EventViewTesting::ViewEvent;
using EventViewTesting::ViewRoot;

// A controller-like event: a start and a value.
class MoveLaneEvent : public ViewEvent
{
    CM_DECLARE_CLASS_NO_RECORD(MoveLaneEvent, ViewEvent)

    MoveLaneEvent(double start, int32 value) : ViewEvent(start, 0.0), value(value) {}
    MoveLaneEvent(const MoveLaneEvent& other) = default;
    int32 getVertical() const override { return value; }
    void setVertical(int32 v) override
    {
        value = v;
        ++verticalWrites;
    }
    int32 value;
    int32 verticalWrites = 0;
};

// The smallest document a recorded command needs: a root with one list node. Both objects are made
// with new, so the fixture owns one reference of each and gives both back in its destructor; a
// test therefore must not release lane.node or lane.root itself.
struct Lane
{
    Lane()
    {
        root->setChildNode(node);
        node->setRoot(root);
    }
    ~Lane()
    {
        node->releaseRef();
        root->releaseRef();
    }
    // The returned pointer is borrowed. The insertion goes through a write accessor, so the node
    // decides the event's place, and the caller releases nothing unless it has retained the event
    // itself.
    MoveLaneEvent* add(double start, int32 value)
    {
        auto* event = new MoveLaneEvent(start, value);
        MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
        accessor->insert(event);
        accessor->release();
        return event;
    }
    // "start:value" of every event in the node's order.
    std::vector<std::string> contents() const
    {
        // Starts are written in whole thousandths: an event at 0.5 with value 2 reads "500:2". The
        // texts follow the accessor's order, so comparing two lists checks the sorting of the node
        // as well as the positions.
        std::vector<std::string> out;
        MAccessor* accessor = node->createAccessor(MAccessor::kRead);
        while (MEvent* event = accessor->next())
            out.push_back(std::to_string(int(event->getStart() * 1000)) + ":" +
                          std::to_string(event->getVertical()));
        accessor->release();
        return out;
    }
    // Uses up the caller's reference whether or not the command was recorded. After a false return
    // the command may already be gone, so a test must not touch it again.
    bool execute(MDistinctMoveCommand* command)
    {
        const bool recorded = MCommand::execute(command, u"Move", root);
        command->releaseRef();
        return recorded;
    }
    GActionProcessor* history() const { return root->getActionHistory(); }

    ViewRoot* root = new ViewRoot;
    MListNode* node = new MListNode(u"Lane");
};

TEST(MDistinctMoveCommand, RemovesTheEventAtTheDestinationAndGivesItBackOnUndo)
{
    Lane lane;
    MoveLaneEvent* a = lane.add(1.0, 10);
    MoveLaneEvent* b = lane.add(2.0, 20);
    lane.add(3.0, 30);
    auto* command = new MDistinctMoveCommand(lane.node);
    EXPECT_TRUE(command->isEmpty());
    command->addRemovedEvent(b);
    // The destination is exactly where b starts. With b on the removal list, "2000:15" takes the
    // place of "2000:20" instead of standing beside it.
    EXPECT_TRUE(command->addMoveItem(a, 2.0, 15));
    EXPECT_FALSE(command->isEmpty());
    ASSERT_TRUE(lane.execute(command));

    const std::vector<std::string> moved{"2000:15", "3000:30"};
    const std::vector<std::string> original{"1000:10", "2000:20", "3000:30"};
    EXPECT_EQ(lane.contents(), moved);
    // b can still be asked for its parent although it has left the node, because the command in
    // the history keeps a reference to it.
    EXPECT_EQ(b->getParentNode(), nullptr);
    ASSERT_EQ(lane.history()->countUndo(), 1);
    EXPECT_EQ(std::u16string(lane.history()->getUndoAction()->getTitle().text16()), u"Move");

    // A second round shows that redo leaves a state undo can start from again. The parent checks
    // on b also prove that the same object returns, not a copy of it.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(lane.history()->undo());
        EXPECT_EQ(lane.contents(), original) << round;
        EXPECT_EQ(b->getParentNode(), lane.node);
        ASSERT_TRUE(lane.history()->redo());
        EXPECT_EQ(lane.contents(), moved) << round;
        EXPECT_EQ(b->getParentNode(), nullptr);
    }
}

TEST(MDistinctMoveCommand, MovedEventsPassingEachOtherStayOrdered)
{
    struct Case
    {
        const char* name;
        // Targets pair with events by index, and each event's value is its number, so the text
        // shows who landed where. In "rotate", event 1 goes to 3.5, event 2 to 0.5 and event 3 to
        // 2.0, which reads 500:2, 2000:3, 3500:1.
        std::vector<double> targets; // new starts of the events at 1, 2, 3
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"swap first two", {2.0, 1.0, 3.0}, {"1000:2", "2000:1", "3000:3"}},
        {"rotate", {3.5, 0.5, 2.0}, {"500:2", "2000:3", "3500:1"}},
        {"reverse", {3.0, 2.0, 1.0}, {"1000:3", "2000:2", "3000:1"}},
    };
    for (const Case& c : cases)
    {
        Lane lane;
        std::vector<MoveLaneEvent*> events{lane.add(1.0, 1), lane.add(2.0, 2), lane.add(3.0, 3)};
        auto* command = new MDistinctMoveCommand(lane.node);
        for (size_t i = 0; i < events.size(); ++i)
            command->addMoveItem(events[i], c.targets[i], -1);
        ASSERT_TRUE(lane.execute(command)) << c.name;
        EXPECT_EQ(lane.contents(), c.after) << c.name;
        ASSERT_TRUE(lane.history()->undo());
        EXPECT_EQ(lane.contents(), (std::vector<std::string>{"1000:1", "2000:2", "3000:3"})) << c.name;
        ASSERT_TRUE(lane.history()->redo());
        EXPECT_EQ(lane.contents(), c.after) << c.name;
        // Value -1: the vertical position is never written.
        for (MoveLaneEvent* event : events)
            EXPECT_EQ(event->verticalWrites, 0) << c.name;
    }
}

TEST(MDistinctMoveCommand, CollectsTheNodeThenRemovedThenMovedEvents)
{
    Lane lane;
    MoveLaneEvent* a = lane.add(1.0, 1);
    MoveLaneEvent* b = lane.add(2.0, 2);
    auto* command = new MDistinctMoveCommand(lane.node);
    command->addMoveItem(a, 2.0, -1);
    command->addRemovedEvent(b);
    // The move was added before the removal, yet b is expected ahead of a: the order comes from
    // the kind of entry, not from the order of the calls.
    CmLinkedList nodes, events;
    command->collectObjects(&nodes, &events);
    ASSERT_EQ(nodes.count(), 1);
    EXPECT_EQ(nodes.at(0), lane.node);
    ASSERT_EQ(events.count(), 2);
    EXPECT_EQ(events.at(0), b);
    EXPECT_EQ(events.at(1), a);
    command->collectObjects(nullptr, nullptr);

    // The registry makes an empty command over no node; the copy names the same.
    FClass* record = FClassRegistry::instance()->find("MDistinctMoveCommand");
    ASSERT_NE(record, nullptr);
    CmObject* made = record->createInstance();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("MCommand"));
    EXPECT_EQ(static_cast<MDistinctMoveCommand*>(made)->getNode(), nullptr);
    EXPECT_TRUE(static_cast<MDistinctMoveCommand*>(made)->isEmpty());
    made->releaseRef();
    // A clone refers to the same node and the same events by pointer, but it is a separate object
    // with its own reference to release.
    auto* copy = static_cast<MDistinctMoveCommand*>(command->clone());
    EXPECT_EQ(copy->getNode(), lane.node);
    EXPECT_EQ(copy->getRemovedEvents().at(0), b);
    ASSERT_NE(copy->getMoveItems().getHead(), nullptr);
    EXPECT_EQ(copy->getMoveItems().getHead()->value.event, a);
    copy->releaseRef();
    command->releaseRef();
}

TEST(MDistinctMoveCommand, ADoneCommandReleasesItsRemovedEventsAnUndoneOneDoesNot)
{
    for (const bool undone : {false, true})
    {
        Lane lane;
        MoveLaneEvent* a = lane.add(1.0, 1);
        MoveLaneEvent* b = lane.add(2.0, 2);
        b->retain(); // the test's own, to watch the count
        // Counts the node's reference and the test's own. Performing swaps the node's reference
        // for the command's, so the number stays; releasing the done command then takes one away,
        // while after an undo the node holds b again and nothing changes.
        const int32 inNode = b->getRefCount();
        auto* command = new MDistinctMoveCommand(lane.node);
        command->addMoveItem(a, 2.0, -1);
        command->addRemovedEvent(b);
        MCommand::perform(command);
        // Out of the node, held by the command instead.
        EXPECT_EQ(b->getRefCount(), inNode);
        if (undone) MCommand::performUndo(command);
        command->releaseRef();
        EXPECT_EQ(b->getRefCount(), undone ? inNode : inNode - 1) << undone;
        EXPECT_EQ(b->getParentNode(), undone ? lane.node : nullptr);
        b->releaseRef();
    }
}

TEST(MDistinctMoveCommand, ANodeWithoutWriteAccessChangesNothing)
{
    Lane lane;
    MoveLaneEvent* a = lane.add(1.0, 1);
    MDataNode* closed = new MDataNode(u"closed");
    auto* command = new MDistinctMoveCommand(closed);
    // Both the start and the value differ from the event's present ones (1.0 and 1), so a write of
    // either kind would show in the checks below.
    command->addMoveItem(a, 5.0, 9);
    MCommand::perform(command);
    // The command turns out not undoable only once it has been performed without access. That
    // answer is what keeps it out of the history in the second half of the test.
    EXPECT_FALSE(command->isUndoable());
    EXPECT_EQ(a->getStart(), 1.0);
    EXPECT_EQ(a->value, 1);
    command->releaseRef();

    // Through the history: the action is dropped as not undoable.
    auto* recorded = new MDistinctMoveCommand(closed);
    recorded->addMoveItem(a, 5.0, 9);
    EXPECT_FALSE(lane.execute(recorded));
    EXPECT_EQ(lane.history()->countUndo(), 0);
    EXPECT_EQ(lane.contents(), (std::vector<std::string>{"1000:1"}));
    closed->releaseRef();
}

} // namespace
