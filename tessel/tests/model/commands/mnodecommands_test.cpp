// Commands that exchange an event's child node or change a domain: which node
// the command holds in each state, joining a node of no project to the
// event's project, and swapping domains back on undo.

#include "commands/commandtesting.h"

#include "model/commands/mnodecommands.h"

#include <gtest/gtest.h>

using namespace CommandTesting;
using namespace ModelTesting;

namespace
{

struct SetNodeTree
{
    SetNodeTree()
    {
        holder->setRoot(tree.root);
        first->setRoot(tree.root);
        part->retain();
        EXPECT_TRUE(Tree::insert(holder, part));
    }
    ~SetNodeTree()
    {
        part->releaseRef();
        first->releaseRef();
        holder->releaseRef();
    }
    SetNodeTree(const SetNodeTree&) = delete;
    SetNodeTree& operator=(const SetNodeTree&) = delete;

    CommandTree tree;
    MListNode* holder = new MListNode(u"holder");
    MListNode* first = new MListNode(u"first");
    ContainerEvent* part = new ContainerEvent(0.0, 4.0, first);
};

TEST(MSetNodeCommandRuns, UndoGivesBackTheFirstNodeAndTheCommandHoldsTheOther)
{
    SetNodeTree t;
    auto* second = new MListNode(u"second");
    second->setRoot(t.tree.root);
    auto* command = new MSetNodeCommand(t.part, t.holder, second);
    // Ours, the command's.
    EXPECT_EQ(second->getRefCount(), 2);

    MCommand::perform(command);
    EXPECT_EQ(t.part->getChildNode(), second);
    EXPECT_EQ(command->getHeldNode(), t.first);
    EXPECT_TRUE(command->isUndoable());

    MCommand::performUndo(command);
    EXPECT_EQ(t.part->getChildNode(), t.first);
    EXPECT_EQ(command->getHeldNode(), second);
    // Ours and the command's; the event gave its own back.
    EXPECT_EQ(second->getRefCount(), 2);

    command->redoIt();
    EXPECT_EQ(t.part->getChildNode(), second);
    MCommand::performUndo(command);

    command->releaseRef();
    EXPECT_EQ(second->getRefCount(), 1);
    second->releaseRef();
}

TEST(MSetNodeCommandRuns, ANodeOfNoProjectJoinsTheEventsProjectOnTheFirstRunOnly)
{
    SetNodeTree t;
    auto* loose = new MListNode(u"loose");
    ASSERT_EQ(loose->getRoot(), nullptr);
    auto* command = new MSetNodeCommand(t.part, t.holder, loose);
    MCommand::perform(command);
    EXPECT_EQ(loose->getRoot(), t.tree.root);

    // Later runs leave roots alone.
    MCommand::performUndo(command);
    loose->setRoot(nullptr);
    command->redoIt();
    EXPECT_EQ(loose->getRoot(), nullptr);
    MCommand::performUndo(command);
    command->releaseRef();
    loose->releaseRef();
}

TEST(MSetNodeCommandRuns, TheHolderAndTheTreesAreMarkedChanged)
{
    SetNodeTree t;
    t.tree.root->queues = true;
    auto* second = new MListNode(u"second");
    second->setRoot(t.tree.root);
    auto* command = new MSetNodeCommand(t.part, t.holder, second);
    MCommand::perform(command);
    EXPECT_NE(t.holder->getFlags() & MDataNode::kChangeStructure, 0u);
    EXPECT_NE(t.first->getFlags() & 0x8u, 0u);
    EXPECT_NE(second->getFlags() & 0x8u, 0u);
    CmLinkedList collectedNodes;
    CmLinkedList collectedEvents;
    command->collectObjects(&collectedNodes, &collectedEvents);
    ASSERT_EQ(collectedNodes.count(), 2);
    EXPECT_EQ(collectedNodes.at(0), t.holder);
    EXPECT_EQ(collectedNodes.at(1), t.first);
    EXPECT_EQ(collectedEvents.at(0), t.part);
    MCommand::performUndo(command);
    command->releaseRef();
    second->releaseRef();
}

TEST(MDomainCommandRuns, EventAndNodeDomainsSwapAndComeBack)
{
    SetNodeTree t;
    const TTimeDomain samples(TTimeDomain::kSamples, 48000.0);
    const TTimeDomain frames(TTimeDomain::kFrames25, 0.0);
    t.first->setDomain(frames);

    auto* eventCommand = new MEventDomainCommand(t.part, samples);
    MCommand::perform(eventCommand);
    EXPECT_EQ(t.first->getDomain(), samples);
    EXPECT_EQ(eventCommand->getStoredDomain(), frames);
    MCommand::performUndo(eventCommand);
    EXPECT_EQ(t.first->getDomain(), frames);
    eventCommand->releaseRef();

    t.tree.root->queues = true;
    auto* nodeCommand = new MNodeDomainCommand(t.first, samples);
    MCommand::perform(nodeCommand);
    EXPECT_EQ(t.first->getDomain(), samples);
    EXPECT_NE(t.first->getFlags() & MNodeDomainCommand::kChangeDomain, 0u);
    MCommand::performUndo(nodeCommand);
    EXPECT_EQ(t.first->getDomain(), frames);
    nodeCommand->releaseRef();

    // Made by class name: the seconds domain.
    MNodeDomainCommand byName;
    EXPECT_EQ(byName.getStoredDomain(), TTimeDomain::secondsDomain);
}

} // namespace
