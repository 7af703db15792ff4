// Commands that exchange an event's child node or change a domain: which node
// the command holds in each state, joining a node of no project to the
// event's project, and swapping domains back on undo.

#include "commands/commandtesting.h"

#include "base/messages/fmessage.h"
#include "model/automation/mautomationnode.h"
#include "model/commands/mnodecommands.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"

#include <gtest/gtest.h>

using namespace CommandTesting;
using namespace ModelTesting;

namespace
{

// Holder and first node get the same root, and the part that plays the first node lies in the
// holder, so each test starts from an event already inside a project. The fixture keeps one
// reference of its own to the holder, the first node and the part. Copying is deleted because a
// copy would release the same three pointers again.
struct SetNodeTree
{
    SetNodeTree()
    {
        holder->setRoot(tree.root);
        first->setRoot(tree.root);
        // The reference from new passes to the holder with the insert; this extra one belongs to
        // the fixture and keeps the part readable until the destructor.
        part->retain();
        EXPECT_TRUE(Tree::insert(holder, part));
    }
    ~SetNodeTree()
    {
        // Only the fixture's own reference goes here; the holder still has the part until its own
        // release two lines down.
        part->releaseRef();
        first->releaseRef();
        holder->releaseRef();
    }
    SetNodeTree(const SetNodeTree&) = delete;
    SetNodeTree& operator=(const SetNodeTree&) = delete;

    CommandTree tree;
    MListNode* holder = new MListNode(u"holder");
    MListNode* first = new MListNode(u"first");
    // Members are initialised in the order they are declared, so first has to stand above part,
    // whose constructor takes it. Both exist before the constructor body runs.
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

    // The run is an exchange: the event takes the second node and the command takes the first in
    // its place, so the command holds exactly the node that is not in the event.
    MCommand::perform(command);
    EXPECT_EQ(t.part->getChildNode(), second);
    EXPECT_EQ(command->getHeldNode(), t.first);
    EXPECT_TRUE(command->isUndoable());

    MCommand::performUndo(command);
    EXPECT_EQ(t.part->getChildNode(), t.first);
    EXPECT_EQ(command->getHeldNode(), second);
    // Ours and the command's; the event gave its own back.
    EXPECT_EQ(second->getRefCount(), 2);

    // Called directly on the command, so only the exchange itself is repeated.
    command->redoIt();
    EXPECT_EQ(t.part->getChildNode(), second);
    MCommand::performUndo(command);

    // After the last undo the command holds the second node again, so destroying it has to bring
    // the count from 2 down to 1.
    command->releaseRef();
    EXPECT_EQ(second->getRefCount(), 1);
    second->releaseRef();
}

TEST(MSetNodeCommandRuns, ANodeOfNoProjectJoinsTheEventsProjectOnTheFirstRunOnly)
{
    SetNodeTree t;
    auto* loose = new MListNode(u"loose");
    ASSERT_EQ(loose->getRoot(), nullptr);
    // The part belongs to the tree through its holder while the loose node has no root, so there
    // is exactly one project the node can join.
    auto* command = new MSetNodeCommand(t.part, t.holder, loose);
    MCommand::perform(command);
    EXPECT_EQ(loose->getRoot(), t.tree.root);

    // Later runs leave roots alone.
    MCommand::performUndo(command);
    // The root is cleared by hand to make a difference visible: a redo that set roots again would
    // put the tree's root back, and the check for null would fail.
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
    // Set before the command runs, because the test reads the change marks from the flags only
    // after the run.
    t.tree.root->queues = true;
    auto* second = new MListNode(u"second");
    second->setRoot(t.tree.root);
    auto* command = new MSetNodeCommand(t.part, t.holder, second);
    MCommand::perform(command);
    EXPECT_NE(t.holder->getFlags() & MDataNode::kChangeStructure, 0u);
    // The node that left the event and the node that came in both carry this bit, since both trees
    // are touched by the exchange.
    EXPECT_NE(t.first->getFlags() & 0x8u, 0u);
    EXPECT_NE(second->getFlags() & 0x8u, 0u);
    CmLinkedList collectedNodes;
    CmLinkedList collectedEvents;
    // Collected while the command is done, so the second entry is the node it holds at that
    // moment, the first node, and not the one now in the event.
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
    // The node needs a known domain other than the command's before the run, or the swap could not
    // be told from no change.
    t.first->setDomain(frames);

    // The command is given the event, but the domain it changes is that of the event's child node,
    // which is why the checks look at first.
    auto* eventCommand = new MEventDomainCommand(t.part, samples);
    MCommand::perform(eventCommand);
    EXPECT_EQ(t.first->getDomain(), samples);
    // After the run the stored domain is the node's former one, so undo can be the same swap in
    // the other direction.
    EXPECT_EQ(eventCommand->getStoredDomain(), frames);
    MCommand::performUndo(eventCommand);
    EXPECT_EQ(t.first->getDomain(), frames);
    eventCommand->releaseRef();

    t.tree.root->queues = true;
    // The same swap aimed at the node directly. It starts from the frames domain again because the
    // event command was undone before its release.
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

// A track data object that is connected or not, and notes the domain of the
// node it watches at each "Domain Changed".
class DomainWatchingTrack : public MTrack
{
    CM_DECLARE_CLASS_NO_RECORD(DomainWatchingTrack, MTrack)

    DomainWatchingTrack(bool connected, MDataNode* watched) : connected(connected), watched(watched) {}
    DomainWatchingTrack(const DomainWatchingTrack& other) = default;

    bool isConnected() const override { return connected; }
    // The domain is read at the moment the message arrives, so an entry in seen also proves that
    // the node had already changed when the notice was sent. Every message is answered with true,
    // watched or not.
    bool notify(FMessage& message) override
    {
        if (message.isMessage(MNodeDomainCommand::kDomainChanged))
            seen.push_back(watched->getDomain().getType());
        return true;
    }

    bool connected;
    // Not retained, so the node has to outlive the track; the test releases the content last for
    // this reason.
    MDataNode* watched;
    std::vector<int32> seen;
};

TEST(MNodeDomainCommandNotice, OnlyConnectedTrackDataObjectsHearOfTheNewDomain)
{
    Tree tree;
    auto* content = new MListNode(u"shared");
    content->setRoot(tree.root);
    auto* connected = new DomainWatchingTrack(true, content);
    auto* unconnected = new DomainWatchingTrack(false, content);
    auto* heard = new MTrackEvent(content, connected);
    auto* deaf = new MTrackEvent(content, unconnected);
    // This owner is no track event and brings no track data object, so the notice has to cope with
    // an owner that has nobody to tell.
    auto* part = new ContainerEvent(0.0, 1.0, content);
    // None of the three events was inserted anywhere: being constructed with the content is enough
    // to count as its owner.
    ASSERT_EQ(content->getOwners().count(), 3);

    auto* command = new MNodeDomainCommand(content, TTimeDomain(TTimeDomain::kSamples, 44100.0));
    MCommand::perform(command);
    EXPECT_EQ(connected->seen, std::vector<int32>{TTimeDomain::kSamples});
    EXPECT_TRUE(unconnected->seen.empty());
    MCommand::performUndo(command);
    // Undo sends the notice as well. The second entry is the seconds domain, which the new list
    // node had before the command.
    EXPECT_EQ(connected->seen, (std::vector<int32>{TTimeDomain::kSamples, TTimeDomain::kSeconds}));
    EXPECT_TRUE(unconnected->seen.empty());

    command->releaseRef();
    part->releaseRef();
    deaf->releaseRef();
    heard->releaseRef();
    unconnected->releaseRef();
    connected->releaseRef();
    content->releaseRef();
}

struct LaneTree
{
    // The lanes hang from an automation node that has the project's root but is not inserted in
    // its tree. Each insert hands the lane over to that node, so the destructor releases the node
    // alone.
    LaneTree()
    {
        lanes->setRoot(tree.root);
        // The loop variable is a reference to the array element, so the assignment fills
        // shownLanes itself.
        for (MAutomationTrackEvent*& lane : shownLanes)
        {
            lane = new MAutomationTrackEvent;
            EXPECT_TRUE(Tree::insert(lanes, lane));
        }
        lanes->setLanesOpen(true);
    }
    ~LaneTree() { lanes->releaseRef(); }
    LaneTree(const LaneTree&) = delete;
    LaneTree& operator=(const LaneTree&) = delete;

    Tree tree;
    MAutomationNode* lanes = new MAutomationNode(u"automation");
    MAutomationTrackEvent* shownLanes[2] = {};
};

TEST(MHideAutoTrackCommandRuns, HidingTheLastShownLaneClosesTheLanesAndUndoReopensThem)
{
    struct Case
    {
        const char* label;
        bool otherShown;
        bool openAfterHiding;
    };
    const Case cases[] = {
        {"the only shown lane", false, false},
        {"another lane still shown", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        LaneTree t;
        MAutomationTrackEvent* lane = t.shownLanes[0];
        lane->setLaneShown(true);
        // This lane decides the outcome. With it hidden, hiding the first leaves no lane shown and
        // the node closes; with it shown, the node stays open.
        t.shownLanes[1]->setLaneShown(c.otherShown);

        auto* command = new MHideAutoTrackCommand(lane);
        // The automation node is already known before the first run.
        EXPECT_EQ(command->getAutomationNode(), t.lanes);
        MCommand::perform(command);
        EXPECT_FALSE(lane->isLaneShown());
        EXPECT_EQ(t.lanes->areLanesOpen(), c.openAfterHiding);
        // The kept value is the lane's state from before the run, 1 for shown, although the lane
        // is hidden by now; undo needs it to show the lane again.
        EXPECT_EQ(command->getShown(), 1);

        // Closed lanes open again, open ones stay open.
        MCommand::performUndo(command);
        EXPECT_TRUE(lane->isLaneShown());
        EXPECT_TRUE(t.lanes->areLanesOpen());
        // Undo brings back only the lane that the command hid; the other keeps the state it had.
        EXPECT_EQ(t.shownLanes[1]->isLaneShown(), c.otherShown);
        command->releaseRef();
    }
}

TEST(MHideAutoTrackCommandRuns, ALaneOutsideAnAutomationNodeIsLeftAlone)
{
    Tree tree;
    auto* lane = new MAutomationTrackEvent;
    lane->setLaneShown(true);
    // The parent is a plain list node, so the command finds no automation node to work on.
    ASSERT_TRUE(Tree::insert(tree.top, lane));
    auto* command = new MHideAutoTrackCommand(lane);
    EXPECT_EQ(command->getAutomationNode(), nullptr);
    MCommand::perform(command);
    EXPECT_TRUE(lane->isLaneShown());
    // A run that changed nothing still counts as undoable here, so the answer does not tell
    // whether a lane was hidden.
    EXPECT_TRUE(command->isUndoable());
    command->releaseRef();
}

} // namespace
