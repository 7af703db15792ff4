// Making and dissolving virtual groups by command: the same group on redo,
// which command holds the group in which state, members listed once, and
// commands that have nothing to do.

#include "commands/commandtesting.h"

#include "base/containers/cmlinkedlist.h"
#include "model/commands/mvgroupcommands.h"
#include "model/events/mvirtualgroup.h"

#include <gtest/gtest.h>

#include <vector>

using namespace CommandTesting;
using namespace ModelTesting;

namespace
{

struct GroupingTree
{
    GroupingTree()
    {
        first = add(0.0);
        second = add(2.0);
    }
    TimedEvent* add(double start)
    {
        auto* event = new TimedEvent(start, 1.0);
        // EXPECT and not ASSERT, because ASSERT returns without a value and will not compile in a
        // function that returns one.
        EXPECT_TRUE(Tree::insert(tree.top, event));
        return event;
    }
    bool listed(MVirtualGroupEvent* group) const { return tree.root->hasVirtualGroup(group); }

    CommandTree tree;
    TimedEvent* first;
    TimedEvent* second;
};

TEST(MVGroupCreateCommandRuns, UndoAndRedoMoveTheSameGroupOutOfAndIntoTheList)
{
    GroupingTree t;
    t.tree.root->queues = true;
    auto* command = new MVGroupCreateCommand(t.tree.root);
    command->addEvent(t.first);
    command->addEvent(t.second);
    // The first event comes in twice on purpose; a second entry would give the group three
    // members.
    command->addEvent(t.first);
    ASSERT_EQ(command->getMembers().count(), 2);

    ASSERT_TRUE(MCommand::execute(command, nullptr, t.tree.root));
    MVirtualGroupEvent* group = command->getGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(t.listed(group));
    EXPECT_EQ(group->getGroup()->count(), 2);
    // The members now live in the group and the command's own list is empty.
    EXPECT_TRUE(command->getMembers().isEmpty());
    EXPECT_NE(t.tree.top->getFlags() & MDataNode::kChangeContent, 0u);

    ASSERT_TRUE(t.tree.root->history->undo());
    EXPECT_FALSE(t.listed(group));
    EXPECT_FALSE(t.first->isInGroup());
    EXPECT_FALSE(t.second->isInGroup());

    ASSERT_TRUE(t.tree.root->history->redo());
    // A group made anew on redo would leave pointers such as group stale; the command keeps the
    // old one and lists it again.
    EXPECT_EQ(command->getGroup(), group);
    EXPECT_TRUE(t.listed(group));
    EXPECT_TRUE(t.first->isInGroup());
    EXPECT_TRUE(t.second->isInGroup());

    // With its own list empty, the command gathers the members from the group, in the order they
    // were added, and then the group itself.
    CmLinkedList events;
    command->collectObjects(nullptr, &events);
    ASSERT_EQ(events.count(), 3);
    EXPECT_EQ(events.at(0), t.first);
    EXPECT_EQ(events.at(1), t.second);
    EXPECT_EQ(events.at(2), group);
    command->releaseRef();
}

TEST(MVGroupCreateCommandRuns, TheCommandReleasesItsGroupOnlyWhenDestroyedOutOfTheList)
{
    for (bool undone : {false, true})
    {
        SCOPED_TRACE(undone);
        GroupingTree t;
        auto* command = new MVGroupCreateCommand(t.tree.root);
        command->addEvent(t.first);
        MCommand::perform(command);
        MVirtualGroupEvent* group = command->getGroup();
        // This reference keeps the group alive past the command, so that the count can still be
        // read.
        group->retain();
        if (undone) MCommand::performUndo(command);
        // Ours and the list's, or ours and the command's.
        EXPECT_EQ(group->getRefCount(), 2);
        command->releaseRef();
        // Undone, the command is an owner and its end takes the count from 2 to 1. Done, the list
        // is the owner and the count stays at 2.
        EXPECT_EQ(group->getRefCount(), undone ? 1 : 2);
        EXPECT_EQ(t.listed(group), !undone);
        group->releaseRef();
    }
}

TEST(MVGroupCommandsWithNothingToDo, AreNotRecorded)
{
    GroupingTree t;
    // With no members there is nothing to group, so execute refuses and no empty group appears.
    auto* empty = new MVGroupCreateCommand(t.tree.root);
    EXPECT_FALSE(MCommand::execute(empty, nullptr, t.tree.root));
    EXPECT_EQ(empty->getGroup(), nullptr);
    empty->releaseRef();

    auto* ungrouped = new MVGroupRemoveCommand(t.tree.root, t.first);
    EXPECT_EQ(ungrouped->getGroup(), nullptr);
    EXPECT_FALSE(MCommand::execute(ungrouped, nullptr, t.tree.root));
    ungrouped->releaseRef();
    EXPECT_EQ(t.tree.root->history->countUndo(), 0);
}

TEST(MVGroupRemoveCommandRuns, DissolvesTheGroupAndHoldsItWhileDone)
{
    GroupingTree t;
    MVirtualGroupEvent* group = t.tree.root->createVirtualGroup(u"set");
    group->getGroup()->insertEvent(t.first);
    group->getGroup()->insertEvent(t.second);
    group->retain();

    // The command gets an event, not the group, and finds the group through its membership.
    auto* command = new MVGroupRemoveCommand(t.tree.root, t.second);
    EXPECT_EQ(command->getGroup(), group);
    ASSERT_TRUE(MCommand::execute(command, nullptr, t.tree.root));
    EXPECT_FALSE(t.listed(group));
    EXPECT_FALSE(t.first->isInGroup());
    // The members stay with the group while it is out.
    EXPECT_EQ(group->getGroup()->count(), 2);

    ASSERT_TRUE(t.tree.root->history->undo());
    EXPECT_TRUE(t.listed(group));
    EXPECT_TRUE(t.first->isInGroup());
    ASSERT_TRUE(t.tree.root->history->redo());
    // Ours and the command's: while the removal is done the list holds no reference.
    EXPECT_EQ(group->getRefCount(), 2);

    // The history lets go of the done command, which gives the group back.
    t.tree.root->history->clear();
    // The history and the test both hold the command. The group drops to one reference when the
    // last of them lets go, so both steps have to come before the check.
    command->releaseRef();
    EXPECT_EQ(group->getRefCount(), 1);
    group->releaseRef();
}

} // namespace
