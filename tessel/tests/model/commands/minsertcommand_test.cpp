// Inserting and removing events by command: who holds the event in which
// state, renaming once, attaching to the engine, refusals, and the class
// records of the commands.

#include "commands/commandtesting.h"

#include "base/containers/cmlinkedlist.h"
#include "base/object/fclass.h"
#include "model/access/maccessor.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace CommandTesting;
using namespace ModelTesting;

namespace
{

// The node is not inserted in the tree; only its root is set. That is enough for commands on it to
// find the project's history, naming and active state.
struct InsertTree
{
    InsertTree() { node->setRoot(tree.root); }
    ~InsertTree() { node->releaseRef(); }
    CommandTree tree;
    MListNode* node = new MListNode(u"part");
};

// A cheap test that trusts the event's parent pointer and checks that the node is not empty; it
// does not search the node for the event.
bool holds(MDataNode* node, MEvent* event)
{
    return event->getParentNode() == node && node->count() > 0;
}

// An event outside the document belongs to the command if the ownership flag is set, and an event
// inside belongs to the node. Inserting hands the reference to the node and removing hands it to
// the command, so releasing a command must drop it in the first situation and not in the second.
TEST(MInsertCommandOwnership, TheCommandReleasesTheEventOnlyWhileItIsOutside)
{
    enum Kind
    {
        kInsert,
        kRemove,
    };
    struct Case
    {
        const char* label;
        Kind kind;
        // 0 never run, 1 done, 2 done and undone.
        int steps;
        bool owns;
        bool releases;
    };
    const Case cases[] = {
        {"insert never run", kInsert, 0, true, true},
        {"insert done", kInsert, 1, true, false},
        {"insert undone", kInsert, 2, true, true},
        {"insert never run, kept by another", kInsert, 0, false, false},
        {"insert undone, kept by another", kInsert, 2, false, false},
        {"remove done", kRemove, 1, true, true},
        {"remove undone", kRemove, 2, true, false},
        {"remove never run", kRemove, 0, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        InsertTree t;
        // The count starts at 1 and the extra retain makes it 2. For "insert never run" the
        // command's release takes it to 1; for "insert done" it stays at 2 until the node is
        // emptied.
        auto* event = new NamedEvent(u"e");
        // The test's own reference, to watch the count.
        event->retain();
        MCommand* command = nullptr;
        if (c.kind == kInsert)
        {
            command = new MInsertCommand(event, t.node);
        }
        else
        {
            // The node takes the first reference.
            ASSERT_TRUE(Tree::insert(t.node, event));
            command = new MRemoveCommand(event, t.node);
        }
        // Without ownership the first reference stays with whoever keeps the event.
        if (!c.owns) command->clearFlags(MCommand::kCommandOwnsObjects);
        // The steps add up: 0 skips both calls, 1 performs, and 2 performs and then undoes.
        if (c.steps >= 1) MCommand::perform(command);
        if (c.steps >= 2) MCommand::undoIfDone(command);
        const bool inside = holds(t.node, event);
        const int32 before = event->getRefCount();
        command->releaseRef();
        EXPECT_EQ(event->getRefCount(), c.releases ? before - 1 : before);
        // When the event ended inside, the node still holds the first reference. Emptying the node
        // drops it, so that each case ends with the same expected count.
        if (inside)
        {
            MAccessor* accessor = t.node->createAccessor(MAccessor::kWrite);
            accessor->removeAll();
            accessor->releaseRef();
        }
        // Without ownership nobody has dropped the first reference yet, so the count is 2 and the
        // test releases it in place of the event's other keeper.
        EXPECT_EQ(event->getRefCount(), c.owns ? 1 : 2);
        if (!c.owns) event->releaseRef();
        event->releaseRef();
    }
}

// The caller lets go of each command right after execute(), so the history's action is what keeps
// it alive for undo and redo.
TEST(MInsertCommandRun, InsertsUndoesAndRedoesThroughTheHistory)
{
    InsertTree t;
    auto* event = new NamedEvent(u"e", 2.0);
    auto* command = new MInsertCommand(event, t.node);
    ASSERT_TRUE(MCommand::execute(command, nullptr, t.tree.root));
    command->releaseRef();
    EXPECT_EQ(event->getParentNode(), t.node);
    EXPECT_EQ(t.node->count(), 1);
    t.tree.root->history->undo();
    EXPECT_EQ(event->getParentNode(), nullptr);
    EXPECT_EQ(t.node->count(), 0);
    t.tree.root->history->redo();
    EXPECT_EQ(event->getParentNode(), t.node);

    auto* removal = new MRemoveCommand(event, t.node);
    ASSERT_TRUE(MCommand::execute(removal, nullptr, t.tree.root));
    removal->releaseRef();
    EXPECT_EQ(t.node->count(), 0);
    // This takes back the removal alone, not the insertion before it, so the event is in the node
    // again.
    t.tree.root->history->undo();
    EXPECT_EQ(t.node->count(), 1);
    EXPECT_EQ(event->getParentNode(), t.node);
}

// The first run renames the event and clears the flag. The second run finds the flag gone and
// keeps "Audio 02"; otherwise each redo would search for another name and the event would change
// under the user.
TEST(MInsertCommandRun, AUniqueNameIsMadeOnceAcrossUndoAndRedo)
{
    InsertTree t;
    auto* event = new NamedEvent(u"Audio");
    auto* command = new MInsertCommand(event, t.node);
    command->setFlags(MInsertCommand::kUniqueName);
    MCommand::perform(command);
    MCommand::undoIfDone(command);
    MCommand::perform(command);
    EXPECT_EQ(t.tree.root->renamed, 1);
    EXPECT_EQ(event->text, u"Audio 02");
    EXPECT_FALSE(command->getFlags() & MInsertCommand::kUniqueName);
    command->releaseRef();
}

// Attaching follows the direction of the change, not the kind of command: an undone insertion
// detaches and an undone removal attaches. Both the project's active state and the command's own
// flag can suppress it.
TEST(MInsertCommandRun, EventsEnteringOrLeavingTheActiveProjectAreAttachedAndDetached)
{
    struct Case
    {
        const char* label;
        bool active;
        bool noAttach;
        int calls;
    };
    const Case cases[] = {
        {"active", true, false, 1},
        {"inactive", false, false, 0},
        {"active without attaching", true, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        InsertTree t;
        t.tree.root->active = c.active;
        auto* event = new AttachedEvent(u"e");
        event->retain();
        auto* insert = new MInsertCommand(event, t.node);
        if (c.noAttach) insert->setFlags(MInsertCommand::kNoAttach);
        MCommand::perform(insert);
        EXPECT_EQ(event->attached, c.calls);
        MCommand::undoIfDone(insert);
        EXPECT_EQ(event->detached, c.calls);
        MCommand::perform(insert);

        auto* remove = new MRemoveCommand(event, t.node);
        if (c.noAttach) remove->setFlags(MRemoveCommand::kNoAttach);
        MCommand::perform(remove);
        // One detachment came from undoing the insertion and one from this removal, hence twice
        // the calls of a single step.
        EXPECT_EQ(event->detached, 2 * c.calls);
        MCommand::undoIfDone(remove);
        // The insertion ran twice and the undone removal put the event back once more, which makes
        // three attachments.
        EXPECT_EQ(event->attached, 3 * c.calls);
        remove->releaseRef();
        insert->releaseRef();
        event->releaseRef();
    }
}

TEST(MInsertCommandRun, RefusalsLeaveTheDocumentAloneAndTheCommandNotUndoable)
{
    InsertTree t;
    // A node without events gives no write access.
    auto* bare = new MDataNode(u"bare");
    auto* event = new NamedEvent(u"e");
    // The count is 2 from here. The refused insertion still owns its event, so releasing that
    // command brings the count to 1 and the test's reference stays valid.
    event->retain();
    auto* insert = new MInsertCommand(event, bare);
    MCommand::perform(insert);
    EXPECT_FALSE(insert->isUndoable());
    EXPECT_EQ(event->getParentNode(), nullptr);
    insert->releaseRef();
    EXPECT_EQ(event->getRefCount(), 1);

    // A removal of an event the node does not hold.
    auto* remove = new MRemoveCommand(event, t.node);
    MCommand::perform(remove);
    EXPECT_FALSE(remove->isUndoable());
    // The command never received a reference, so it clears its ownership flag. Had it kept the
    // flag and released the event, the count of 1 would have dropped to 0 while the test still
    // uses the event.
    EXPECT_FALSE(remove->getFlags() & MCommand::kCommandOwnsObjects);
    remove->releaseRef();
    EXPECT_EQ(event->getRefCount(), 1);

    auto* noNode = new MRemoveCommand(event, bare);
    MCommand::perform(noNode);
    EXPECT_FALSE(noNode->isUndoable());
    noNode->releaseRef();

    // Made by name: nothing to do, nothing kept.
    CmObject* byName = FClassRegistry::instance()->createInstance("MInsertCommand");
    ASSERT_NE(byName, nullptr);
    MCommand::perform(static_cast<MCommand*>(byName));
    EXPECT_FALSE(static_cast<MCommand*>(byName)->isUndoable());
    byName->releaseRef();
    event->releaseRef();
    bare->releaseRef();
}

// The objects can be asked for before the command has run. Nodes and events go into separate
// lists, and a null list is skipped without affecting the other.
TEST(MInsertCommandObjects, ReportTheNodeAndTheEventEachIntoItsOwnContainer)
{
    InsertTree t;
    auto* event = new NamedEvent(u"e");
    auto* insert = new MInsertCommand(event, t.node);
    auto* remove = new MRemoveCommand(event, t.node);
    for (MCommand* command : {static_cast<MCommand*>(insert), static_cast<MCommand*>(remove)})
    {
        CmLinkedList nodes;
        CmLinkedList events;
        command->collectObjects(&nodes, &events);
        EXPECT_EQ(nodes.count(), 1);
        EXPECT_EQ(nodes.at(0), t.node);
        ASSERT_EQ(events.count(), 1);
        EXPECT_EQ(events.at(0), event);
        CmLinkedList only;
        command->collectObjects(nullptr, &only);
        EXPECT_EQ(only.count(), 1);
    }
    remove->releaseRef();
    insert->releaseRef();
}

// The container is in no tree itself; its content node has the root, and the history is reached
// through that. One entry is recorded, and undoing it empties the node again.
TEST(MInsertCommandChild, AContainerInsertsAChildThroughItsRootsHistory)
{
    InsertTree t;
    auto* part = new ContainerEvent(0.0, 4.0, t.node);
    auto* child = new NamedEvent(u"child");
    ASSERT_TRUE(part->insertChildByCommand(child, nullptr));
    EXPECT_EQ(child->getParentNode(), t.node);
    EXPECT_EQ(t.tree.root->history->countUndo(), 1);
    t.tree.root->history->undo();
    EXPECT_EQ(t.node->count(), 0);
    part->releaseRef();
}

// The record of the base class exists but creates no instance, so that case ends after the parent
// check. The others are made without arguments, and performing them with no objects must be
// harmless.
TEST(MCommandClasses, RegisteredWithTheirParentsAndClonedWithStateAndFlags)
{
    struct Case
    {
        const char* name;
        const char* parent;
        bool creatable;
    };
    const Case cases[] = {
        {"MCommand", "CmObject", false},
        {"MMacroCommand", "MCommand", true},
        {"MInsertCommand", "MCommand", true},
        {"MRemoveCommand", "MCommand", true},
        {"MInsertTrackCommand", "MCommand", true},
        {"MRemoveTrackCommand", "MCommand", true},
        {"MMoveTrackCommand", "MCommand", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FClass* record = FClassRegistry::instance()->find(c.name);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->getParent(), nullptr);
        EXPECT_STREQ(record->getParent()->getName(), c.parent);
        CmObject* made = record->createInstance();
        EXPECT_EQ(made != nullptr, c.creatable);
        if (!made) continue;
        EXPECT_STREQ(made->className(), c.name);
        auto* command = static_cast<MCommand*>(made);
        MCommand::perform(command);
        // An extra bit is set so that the comparison of flags covers more than the values each new
        // command starts with.
        command->setFlags(0x20);
        // With two references on the original, a count of 1 on the copy shows that cloning starts
        // a new count and does not copy the old one. This is also why the original is released
        // twice.
        command->retain();
        auto* copy = static_cast<MCommand*>(command->clone());
        EXPECT_STREQ(copy->className(), c.name);
        EXPECT_EQ(copy->getRefCount(), 1);
        EXPECT_EQ(copy->getState(), command->getState());
        EXPECT_EQ(copy->getFlags(), command->getFlags());
        copy->releaseRef();
        command->releaseRef();
        command->releaseRef();
    }
}

// The count is 2 with the command and the test, and cloning makes it 3. Without the copy's own
// reference, releasing both commands would drop one reference twice.
TEST(MInsertCommandClone, ACopyOfACommandHoldingItsEventHoldsItsOwnReference)
{
    InsertTree t;
    auto* event = new NamedEvent(u"e");
    event->retain();
    auto* insert = new MInsertCommand(event, t.node);
    auto* copy = static_cast<MInsertCommand*>(insert->clone());
    EXPECT_EQ(copy->getEvent(), event);
    EXPECT_EQ(copy->getNode(), t.node);
    EXPECT_EQ(event->getRefCount(), 3);
    insert->releaseRef();
    copy->releaseRef();
    EXPECT_EQ(event->getRefCount(), 1);
    event->releaseRef();
}

} // namespace
