// The command preparer across places: moves between nodes and domains, parts
// taking their track's name, and the insertion and removal of tracks.

#include "commands/commandtesting.h"

#include "base/containers/cmlinkedlist.h"
#include "model/automation/mautomationnode.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mreplacecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/events/mvirtualgroup.h"
#include "model/nodes/mlistnode.h"
#include "model/tracks/mtracklist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CommandTesting;
using namespace ModelTesting;

namespace
{

using PlaceSpans = std::vector<std::pair<double, double>>;

// Start and end of each event in node order, so a comparison covers positions, lengths and sorting
// in one go.
PlaceSpans placeSpansOf(MDataNode* node)
{
    PlaceSpans spans;
    for (int32 i = 0; i < node->count(); ++i)
        spans.push_back(
            {node->eventAt(i)->getStart(), node->eventAt(i)->getStart() + node->eventAt(i)->getLength()});
    return spans;
}

TimedEvent* placeAdd(MDataNode* node, double start, double length)
{
    auto* event = new TimedEvent(start, length);
    EXPECT_TRUE(Tree::insert(node, event));
    return event;
}

// A project whose list node holds two tracks, with a context for each.
struct PlaceTree
{
    PlaceTree()
    {
        MReplaceCommand::finishBatch();
        rootContext = new MContext(tree.root);
        // Both vectors are filled in this order, so index 0 is "Bass" and index 1 is "Drums" for
        // tracks, contexts and node() alike.
        for (const char16* name : {u"Bass", u"Drums"})
        {
            auto* track = new TestTrack(new MListNode(name));
            // The track keeps its list node, so the reference from creating the node is released
            // here. Without this the node would outlive the tree.
            track->getChildNode()->releaseRef();
            EXPECT_TRUE(Tree::insert(tree.top, track));
            tracks.push_back(track);
            // Starts from the root context and narrows it to the track. It is made before a test
            // changes anything on the node, so later changes to the domain have to be repeated on
            // the context.
            contexts.push_back(new MContext(*rootContext, track));
        }
    }
    ~PlaceTree()
    {
        // Commands may hold contexts and the root, so the history is emptied before the references
        // below are given up.
        tree.root->history->clear();
        for (MContext* context : contexts)
            context->releaseRef();
        rootContext->releaseRef();
        MReplaceCommand::finishBatch();
    }
    PlaceTree(const PlaceTree&) = delete;
    PlaceTree& operator=(const PlaceTree&) = delete;

    MDataNode* node(int32 index) const { return tracks[static_cast<size_t>(index)]->getChildNode(); }

    CommandTree tree;
    MContext* rootContext;
    std::vector<TestTrack*> tracks;
    std::vector<MContext*> contexts;
};

// Binds the part-name preference to a byte of the test's for its scope.
class PlacePartNameScope
{
public:
    // The preference is bound by address, so the object must stay in place while it is bound. The
    // destructor takes the binding back before the byte disappears, and copying is forbidden
    // because the binding would still point to the first object.
    explicit PlacePartNameScope(bool on) : value(on ? 1 : 0) { MEditMethods::bindPartNameToTrack(&value); }
    ~PlacePartNameScope() { MEditMethods::bindPartNameToTrack(nullptr); }
    PlacePartNameScope(const PlacePartNameScope&) = delete;
    PlacePartNameScope& operator=(const PlacePartNameScope&) = delete;

private:
    uint8 value;
};

} // namespace

// In the target node 3 is nearest to the edge at 4, so the event lands there and pushes the one
// from 4 to 9, by its length of 5. In the source node the event behind it closes up from 5 to 0.
TEST(MCommandPreparerPlaces, MoveInShuffleModeClosesAndOpensGaps)
{
    PlaceTree tree;
    TimedEvent* moved = placeAdd(tree.node(0), 0.0, 5.0);
    placeAdd(tree.node(0), 5.0, 5.0);
    placeAdd(tree.node(1), 0.0, 4.0);
    placeAdd(tree.node(1), 4.0, 4.0);

    MCommandPreparer preparer(tree.tree.root, nullptr, true);
    preparer.prepareMove(moved, tree.contexts[0], tree.contexts[1], 3.0, 0);
    EXPECT_TRUE(preparer.commit(u"Move"));
    EXPECT_EQ(moved->getParentNode(), tree.node(1));
    EXPECT_EQ(placeSpansOf(tree.node(0)), (PlaceSpans{{0.0, 5.0}}));
    EXPECT_EQ(placeSpansOf(tree.node(1)), (PlaceSpans{{0.0, 4.0}, {4.0, 9.0}, {9.0, 13.0}}));

    // One undo restores both nodes, since the gaps on either side and the move itself form a
    // single action.
    ASSERT_TRUE(tree.tree.root->history->undo());
    EXPECT_EQ(placeSpansOf(tree.node(0)), (PlaceSpans{{0.0, 5.0}, {5.0, 10.0}}));
    EXPECT_EQ(placeSpansOf(tree.node(1)), (PlaceSpans{{0.0, 4.0}, {4.0, 8.0}}));
}

// The last argument is added to the event's own priority, 4 + 3 = 7. The start, also 7, is simply
// the one that was asked for.
TEST(MCommandPreparerPlaces, MoveKeepsPriorityPlusTheDelta)
{
    PlaceTree tree;
    TimedEvent* moved = placeAdd(tree.node(0), 2.0, 1.0);
    moved->priority = 4;
    MCommandPreparer preparer(tree.tree.root, nullptr, false);
    preparer.prepareMove(moved, tree.contexts[0], tree.contexts[1], 7.0, 3);
    EXPECT_TRUE(preparer.commit(u"Move"));
    EXPECT_EQ(moved->getParentNode(), tree.node(1));
    EXPECT_EQ(moved->getStart(), 7.0);
    EXPECT_EQ(moved->getPriority(), 7);
}

// A part that moves to a track with another time domain needs its content converted. Content that
// a second part also shows cannot be converted for one of them alone, so that move is not prepared
// at all.
TEST(MCommandPreparerPlaces, PartsCrossingDomainsUnlessShared)
{
    for (bool shared : {false, true})
    {
        SCOPED_TRACE(shared);
        PlaceTree tree;
        // The second track counts in frames.
        tree.node(1)->setDomain(TTimeDomain(TTimeDomain::kFrames25, 0.0));
        // The context was made before the node's domain changed, so it has to be told as well;
        // otherwise it would still describe the track in the old domain.
        tree.contexts[1]->setDomain(tree.node(1)->getDomain());
        auto* content = new MListNode(u"Riff");
        placeAdd(content, 1.0, 1.0);
        auto* part = new ContainerEvent(2.0, 4.0, content);
        ASSERT_TRUE(Tree::insert(tree.node(0), part));
        if (shared)
        {
            // A second part over the same content node is what makes the content shared.
            ASSERT_TRUE(Tree::insert(tree.node(0), new ContainerEvent(20.0, 4.0, content)));
        }
        // The parts hold the content by now, so the creation reference can go.
        content->releaseRef();

        MCommandPreparer preparer(tree.tree.root, nullptr, false);
        preparer.prepareMove(part, tree.contexts[0], tree.contexts[1], 100.0, 0);
        if (shared)
        {
            // prepareMove gives no result to check, so the empty preparer is the sign that the
            // move was refused.
            EXPECT_TRUE(preparer.isEmpty());
            continue;
        }
        // The content is re-expressed before the move, and the part is where it was meanwhile.
        MMacroCommand* macro = preparer.getMacro();
        // More than one command means that the conversion of the content was prepared too. The
        // move must be the last of them.
        ASSERT_GT(macro->countCommands(), 1);
        EXPECT_TRUE(macro->commandAt(macro->countCommands() - 1)->isA("MMoveCommand"));
        EXPECT_EQ(part->getStart(), 2.0);
        EXPECT_TRUE(preparer.commit(u"Move"));
        EXPECT_EQ(part->getParentNode(), tree.node(1));
        EXPECT_EQ(content->getDomain().getType(), TTimeDomain::kFrames25);
    }
}

TEST(MCommandPreparerPlaces, PartNameToTrackRenamesInsertedAndMovedParts)
{
    for (bool on : {false, true})
    {
        SCOPED_TRACE(on);
        // Declared before the tree and so destroyed after it: the preference is still bound while
        // the tree clears its history.
        PlacePartNameScope preference(on);
        PlaceTree tree;
        auto* inserted = new ContainerEvent(0.0, 4.0, new MListNode(u"Riff"));
        inserted->getChildNode()->releaseRef();
        // An event that is no part goes through the same insertion with the preference on and off,
        // and must not disturb it.
        auto* plain = new TimedEvent(8.0, 1.0);
        MCommandPreparer preparer(tree.tree.root, nullptr, false);
        preparer.prepareInsert(inserted, tree.contexts[0], false);
        preparer.prepareInsert(plain, tree.contexts[0], false);
        EXPECT_TRUE(preparer.commit(u"Insert"));
        // The name follows the track the part is put into, and changes again with the move to the
        // second track below.
        EXPECT_EQ(std::u16string(inserted->getName()), on ? u"Bass" : u"Riff");

        MCommandPreparer mover(tree.tree.root, nullptr, false);
        mover.prepareMove(inserted, tree.contexts[0], tree.contexts[1], 0.0, 0);
        EXPECT_TRUE(mover.commit(u"Move"));
        EXPECT_EQ(std::u16string(inserted->getName()), on ? u"Drums" : u"Riff");
        ASSERT_TRUE(tree.tree.root->history->undo());
        ASSERT_TRUE(tree.tree.root->history->undo());
        // The two undos take back the move and then the insertion. The old name returns with them,
        // so the renaming belongs to the undoable commands and is not a lasting change to the
        // part.
        EXPECT_EQ(std::u16string(inserted->getName()), u"Riff");
    }
}

// The group takes 2 + 3 = 5 at the edge at 4, so the event there goes to 9, and the members lie at
// 4 and 6 in list order. In the source the remaining event moves from 5 to 0.
TEST(MCommandPreparerPlaces, GroupMoveAcrossLandsPackedInTheTarget)
{
    PlaceTree tree;
    TimedEvent* a = placeAdd(tree.node(0), 0.0, 2.0);
    TimedEvent* b = placeAdd(tree.node(0), 2.0, 3.0);
    placeAdd(tree.node(0), 5.0, 1.0);
    placeAdd(tree.node(1), 0.0, 4.0);
    placeAdd(tree.node(1), 4.0, 4.0);
    CmLinkedList group;
    group.add(a);
    group.add(b);
    MCommandPreparer preparer(tree.tree.root, nullptr, true);
    EXPECT_TRUE(
        preparer.prepareShuffleMoveGroupAcross(group, tree.contexts[0], tree.contexts[1], 4.0, false));
    EXPECT_TRUE(preparer.commit(u"Move"));
    EXPECT_EQ(placeSpansOf(tree.node(0)), (PlaceSpans{{0.0, 1.0}}));
    EXPECT_EQ(placeSpansOf(tree.node(1)), (PlaceSpans{{0.0, 4.0}, {4.0, 6.0}, {6.0, 9.0}, {9.0, 13.0}}));

    a->raise(MCommandPreparer::kNoShuffle);
    MCommandPreparer refused(tree.tree.root, nullptr, true);
    // The contexts are swapped because both events are in the second node by now. One member kept
    // out of shuffling is enough to refuse the whole group.
    EXPECT_FALSE(
        refused.prepareShuffleMoveGroupAcross(group, tree.contexts[1], tree.contexts[0], 0.0, false));
    EXPECT_TRUE(refused.isEmpty());
}

TEST(MCommandPreparerPlaces, TracksGoIntoTrackListsOnly)
{
    PlaceTree tree;
    auto* list = new MTrackList(u"Tracks");
    // The list hangs outside the project's tree, so it gets the root by hand and is released by
    // hand at the end.
    list->setRoot(tree.tree.root);
    // The order matters: the first pass leaves a track named "Keys" in the list, so the second one
    // finds the name taken and gets "Keys 02".
    for (bool unique : {false, true})
    {
        auto* track = new TestTrack(new MListNode(u"Keys"));
        track->getChildNode()->releaseRef();
        MCommandPreparer preparer(tree.tree.root, nullptr, false);
        preparer.prepareInsertTrack(track, tree.tree.top, 0, unique);
        // The refused call leaves the track as it was, so the same track can go into the real list
        // next.
        EXPECT_TRUE(preparer.isEmpty()) << "a plain list node is no track list";
        preparer.prepareInsertTrack(track, list, -1, unique);
        EXPECT_TRUE(preparer.commit(u"Insert"));
        EXPECT_EQ(track->getParentNode(), list);
        EXPECT_EQ(std::u16string(track->getName()), unique ? u"Keys 02" : u"Keys");
    }
    // Counts over both passes: the insertion that does not ask for a unique name reports no
    // renaming.
    EXPECT_EQ(tree.tree.root->renamed, 1);
    // The insert commands refer to the list, so they go before the list is released.
    tree.tree.root->history->clear();
    list->releaseRef();
}

// Removing the track takes its event out of a group that also reaches into another track. That
// leaves the group with one member, and such a group is dissolved, so the event outside is
// ungrouped as well.
TEST(MCommandPreparerPlaces, RemovingATrackTakesItsEventsOutOfOtherGroups)
{
    PlaceTree tree;
    TimedEvent* inside = placeAdd(tree.node(0), 0.0, 1.0);
    TimedEvent* outside = placeAdd(tree.node(1), 0.0, 1.0);
    MVirtualGroupEvent* group = tree.tree.root->createVirtualGroup(u"group");
    ASSERT_TRUE(group->getGroup()->insertEvent(inside));
    ASSERT_TRUE(group->getGroup()->insertEvent(outside));

    MCommandPreparer preparer(tree.tree.root, nullptr, false);
    preparer.prepareRemoveTrack(tree.tracks[0]);
    EXPECT_TRUE(preparer.commit(u"Remove"));
    EXPECT_EQ(tree.tracks[0]->getParentNode(), nullptr);
    EXPECT_FALSE(inside->isInGroup());
    EXPECT_EQ(tree.tree.root->findVirtualGroupOf(outside), nullptr);

    ASSERT_TRUE(tree.tree.root->history->undo());
    EXPECT_EQ(tree.tracks[0]->getParentNode(), tree.tree.top);
    // Undo puts back the same group object, not only the track.
    EXPECT_EQ(tree.tree.root->findVirtualGroupOf(inside), group);

    tree.tracks[1]->setRemovable(false);
    MCommandPreparer refused(tree.tree.root, nullptr, false);
    refused.prepareRemoveTrack(tree.tracks[1]);
    // A track that may not be removed yields no command, again without a result that says so.
    EXPECT_TRUE(refused.isEmpty());
}

// The lane itself stays in its node. Removing it means hiding it, if it is shown, and taking out
// its events one by one, so a hidden lane gets just the two remove commands.
TEST(MCommandPreparerPlaces, AnAutomationTrackIsHiddenAndEmptiedNeverRemoved)
{
    for (bool shown : {false, true})
    {
        SCOPED_TRACE(shown);
        PlaceTree tree;
        auto* lanes = new MAutomationNode(u"Automation");
        lanes->setRoot(tree.tree.root);
        auto* content = new MListNode(u"Volume");
        auto* lane = new MAutomationTrackEvent(content, nullptr);
        // The lane holds the content from here on; the pointer stays usable for as long as the
        // lane lives.
        content->releaseRef();
        lane->setLaneShown(shown);
        ASSERT_TRUE(Tree::insert(lanes, lane));
        placeAdd(content, 0.0, 1.0);
        placeAdd(content, 2.0, 1.0);

        MCommandPreparer preparer(tree.tree.root, nullptr, false);
        preparer.prepareRemoveTrack(lane);
        std::string shape;
        for (int32 i = 0; i < preparer.getMacro()->countCommands(); ++i)
            shape += std::string(i ? " " : "") + preparer.getMacro()->commandAt(i)->className();
        // Read before the commit, while the preparer still has its macro. Hiding comes ahead of
        // the removals.
        EXPECT_EQ(shape, shown ? "MHideAutoTrackCommand MRemoveCommand MRemoveCommand"
                               : "MRemoveCommand MRemoveCommand");
        EXPECT_TRUE(preparer.commit(u"Remove"));
        EXPECT_EQ(lane->getParentNode(), lanes);
        EXPECT_EQ(content->count(), 0);
        EXPECT_FALSE(lane->isLaneShown());
        // The commands refer to the lane and its events, so the history is emptied before the node
        // that holds the lane is released.
        tree.tree.root->history->clear();
        lanes->releaseRef();
    }
}
