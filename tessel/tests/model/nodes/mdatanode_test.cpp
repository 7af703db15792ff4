/*
 * Checks what nodes share through their common base: the name, the time domain, the owners, the
 * change bits and the next stacking number. Whether a change is announced at once or stays pending
 * depends on the root, so several tests set its queues and activated fields first. With both set,
 * the bits raised by a change can be read until drainQueue runs the update pass, which clears
 * them. The remaining tests cover what a copy, an attribute list or a binary archive carries over,
 * and how a plain base node behaves when it is made by class name.
 */
#include "model/nodes/mdatanode.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/marraynode.h"
#include "model/nodes/mlistnode.h"
#include "support/modeltesting.h"
#include "support/tempotesting.h"

#include <gtest/gtest.h>

using namespace ModelTesting;

namespace
{

// Counts the notices the node announces itself.
class CountingNode : public MListNode
{
public:
    int32 didChanges = 0;
    void didChange(int32 code) override
    {
        // Counts first and then hands the notice to the base, which still has to clear the change
        // bits.
        ++didChanges;
        MListNode::didChange(code);
    }
};

TimedEvent* withPriority(double start, int32 priority)
{
    auto* event = new TimedEvent(start, 1.0);
    event->priority = priority;
    return event;
}

} // namespace

TEST(MDataNode, NextZOrderIsOneAboveTheLargestPriorityAndCounts)
{
    MArrayNode node;
    ASSERT_TRUE(Tree::insert(&node, withPriority(0.0, -5)));
    ASSERT_TRUE(Tree::insert(&node, withPriority(1.0, 2)));
    ASSERT_TRUE(Tree::insert(&node, withPriority(2.0, 3)));
    // The sign of a priority is ignored: -5 has the largest magnitude, so the first number is 5 +
    // 1 = 6. The following calls count on from the cached value without looking at the events.
    EXPECT_EQ(node.nextZOrder(), 6);
    EXPECT_EQ(node.nextZOrder(), 7);
    EXPECT_EQ(node.nextZOrder(), 8);
    EXPECT_NE(node.getNodeFlags() & MDataNode::kNodeZCached, 0u);

    // An event entering makes the next call look at the priorities again.
    ASSERT_TRUE(Tree::insert(&node, withPriority(3.0, -9)));
    EXPECT_EQ(node.getNodeFlags() & MDataNode::kNodeZCached, 0u);
    // The new event has magnitude 9, which gives 10. Counting on from the old cached 8 would have
    // given 9.
    EXPECT_EQ(node.nextZOrder(), 10);

    // A lost cached value is computed anew.
    node.removeAttribute(MDataNode::kLastZ);
    // With the cached value still there the answer would be 11. The events are looked at again,
    // and 9 + 1 gives 10 once more.
    EXPECT_EQ(node.nextZOrder(), 10);

    MListNode empty;
    // Without events the largest magnitude counts as 0.
    EXPECT_EQ(empty.nextZOrder(), 1);
}

TEST(MDataNode, RenamingToTheSameNameSendsNothing)
{
    CountingNode node;
    // A new node already has the empty name, so this call is a rename to the same name and must
    // raise no bits.
    node.setName(u"");
    EXPECT_EQ(node.didChanges, 0);
    EXPECT_EQ(node.getFlags(), 0u);
    node.setName(u"Part");
    EXPECT_EQ(node.getName(), u"Part");
    // Without root the notice is told at once, which clears the bits again.
    EXPECT_EQ(node.didChanges, 1);
    node.setName(u"Part");
    EXPECT_EQ(node.didChanges, 1);
}

TEST(MDataNode, ChangeBitsOfMembershipAndEventChanges)
{
    Tree tree;
    tree.root->queues = true;
    // With both fields set the notices wait in the queue, which lets the test read the bits before
    // they are cleared.
    tree.root->activated = true;
    auto* node = new MListNode;
    ContainerEvent owner(0.0, 10.0, node);
    // The owner event is not in the tree, so the node gets its root by hand. Without a root each
    // change would be told at once and its bits would be gone.
    node->setRoot(tree.root);

    struct Case
    {
        const char* what;
        uint32 expected;
    };
    // Drains first so that bits of the previous case don't mix in, then makes the change and
    // returns the bits that it alone raised.
    auto pendingAfter = [&](auto&& change)
    {
        tree.root->drainQueue();
        change();
        return node->getFlags();
    };

    auto* recorded = new TimedEvent(1.0, 1.0);
    recorded->setRecording(true);
    recorded->retain(); // looked at after its removal
    auto* plain = new TimedEvent(2.0, 1.0);
    EXPECT_EQ(pendingAfter([&] { Tree::insert(node, plain); }),
              MDataNode::kChangeStructure | MDataNode::kChangeContent | MDataNode::kChangeMembers);
    // An event that is recording raises the member and content bits but not the structure bit. Its
    // removal further down follows the same rule.
    EXPECT_EQ(pendingAfter([&] { Tree::insert(node, recorded); }),
              MDataNode::kChangeContent | MDataNode::kChangeMembers);
    // The second argument decides about the structure bit: true adds it, false leaves the content
    // bit alone.
    EXPECT_EQ(pendingAfter([&] { node->notifyEventChanged(plain, true); }),
              MDataNode::kChangeStructure | MDataNode::kChangeContent);
    EXPECT_EQ(pendingAfter([&] { node->notifyEventChanged(plain, false); }), MDataNode::kChangeContent);
    EXPECT_EQ(pendingAfter([&] { node->setName(u"New"); }),
              MDataNode::kChangeName | MDataNode::kChangeContent);
    EXPECT_EQ(pendingAfter([&] { node->removeEvent(recorded); }),
              MDataNode::kChangeContent | MDataNode::kChangeMembers);
    EXPECT_EQ(recorded->getParentNode(), nullptr);
    recorded->release();

    // didChange clears every bit, those of other subsystems too.
    node->setFlags(1u << 20);
    node->didChange(1);
    EXPECT_EQ(node->getFlags(), 0u);
    node->setRoot(nullptr);
    node->release();
}

TEST(MDataNode, TrackContentTellsItsTrackAndWidensTheDirtyRange)
{
    Tree tree;
    tree.root->activated = true;
    tree.root->queues = true;
    auto* content = new MListNode;
    // The track is an owner of the content, and through it the content becomes part of the tree
    // and gets its root.
    auto* track = new TestTrack(content, 0.0);
    ASSERT_TRUE(Tree::insert(tree.top, track));

    auto* event = new TimedEvent(2.0, 3.0);
    ASSERT_TRUE(Tree::insert(content, event));
    // This bit is raised because the changed node is owned by a track.
    EXPECT_NE(content->getFlags() & MDataNode::kChangeTrackOwned, 0u);
    ASSERT_EQ(track->dirty.size(), 1u);
    // The range runs from the start of the event to its end: 2.0 to 2.0 + 3.0 = 5.0.
    EXPECT_EQ(track->dirty[0].first, 2.0);
    EXPECT_EQ(track->dirty[0].second, 5.0);

    // A point event widens by its start alone.
    auto* point = new PointEvent(4.0);
    ASSERT_TRUE(Tree::insert(content, point));
    ASSERT_EQ(track->dirty.size(), 2u);
    EXPECT_EQ(track->dirty[1].first, 4.0);
    EXPECT_EQ(track->dirty[1].second, 4.0);

    // The update pass tells the track which node changed, then clears.
    tree.root->drainQueue();
    ASSERT_FALSE(track->updates.empty());
    EXPECT_EQ(track->updates.back(), content);
    EXPECT_GE(track->clears, 1);
    EXPECT_EQ(content->getFlags(), 0u);
    // The update contexts gathered on the node are kept as an attribute, and the pass has to take
    // it away again.
    EXPECT_EQ(content->getObject(MDataNode::kUpdateContextList), nullptr);
    content->release();
}

TEST(MDataNode, NothingIsAnnouncedBeforeTheRootIsActivated)
{
    Tree tree;
    auto* content = new MListNode;
    auto* track = new TestTrack(content);
    ASSERT_TRUE(Tree::insert(tree.top, track));
    // The root stays as Tree made it, without activated being set. The insertion is the same kind
    // as in the test before, yet the track must receive no dirty range.
    ASSERT_TRUE(Tree::insert(content, new TimedEvent(1.0, 1.0)));
    EXPECT_TRUE(track->dirty.empty());
    content->release();
}

TEST(MDataNode, InstanceCountFollowsTheOwners)
{
    Tree tree;
    auto* node = new MListNode;
    EXPECT_EQ(node->instanceCount(), 0u);
    // An owner counts only once it is itself in the tree. The number goes from 0 with this
    // detached owner to 1 after its insertion, and to 2 when a second owner shares the node.
    auto* first = new ContainerEvent(0.0, 1.0, node);
    EXPECT_EQ(node->instanceCount(), 0u); // the owner is detached
    ASSERT_TRUE(Tree::insert(tree.top, first));
    EXPECT_EQ(node->instanceCount(), 1u);
    auto* shared = new ContainerEvent(5.0, 1.0, node);
    ASSERT_TRUE(Tree::insert(tree.top, shared));
    EXPECT_EQ(node->instanceCount(), 2u);
    // The root occurs once.
    EXPECT_EQ(tree.top->instanceCount(), 1u);
    node->release();
}

TEST(MDataNode, RootGivesAMusicalDomainItsTracksAndLeavesALinearOneAlone)
{
    TempoMap tempo;
    Tree tree;
    tree.root->tempo = tempo.tempoTrack();
    tree.root->signature = tempo.signatureTrack();

    // The musical node starts with tracks from another map, so that the switch to those of the
    // root can be seen.
    TempoMap other;
    auto* musical = new MListNode;
    musical->setDomain(TTimeDomain(other.tempoTrack(), other.signatureTrack()));
    auto* linear = new MListNode;
    linear->setDomain(TTimeDomain(10, 48000.0));
    // Entering the tree gives the node its root, and with it the tempo and signature tracks of
    // that root.
    ASSERT_TRUE(Tree::insert(tree.top, new ContainerEvent(0.0, 1.0, musical)));
    ASSERT_TRUE(Tree::insert(tree.top, new ContainerEvent(0.0, 1.0, linear)));
    EXPECT_EQ(musical->getRoot(), tree.root);
    EXPECT_EQ(musical->getDomain().getTempoTrack(), tempo.tempoTrack());
    EXPECT_EQ(musical->getDomain().getSignatureTrack(), tempo.signatureTrack());
    EXPECT_EQ(linear->getRoot(), tree.root);
    // The linear domain must come through the same step unchanged.
    EXPECT_TRUE(linear->getDomain() == TTimeDomain(10, 48000.0));
    musical->release();
    linear->release();
}

TEST(MDataNode, CopyKeepsNameRootDomainAndCopyableAttributesOnly)
{
    Tree tree;
    MListNode node(u"Source");
    node.setRoot(tree.root);
    node.setDomain(TTimeDomain(10, 44100.0));
    node.setNodeFlags(MDataNode::kNodeUniqueStarts | MDataNode::kNodeZCached);
    node.setFlags(MDataNode::kChangeContent);
    node.setInt("Kept", 3);
    node.setInt(MDataNode::kLastZ, 9, 3);
    // Gives the source an owner, so that the empty owner list of the copy means something.
    ContainerEvent owner(0.0, 1.0, &node);

    // Builds a base node from a list node, so only the part that both share is copied.
    MDataNode copy(node);
    EXPECT_EQ(copy.getName(), u"Source");
    EXPECT_EQ(copy.getRoot(), tree.root);
    EXPECT_TRUE(copy.getDomain() == node.getDomain());
    // The cached flag stays behind together with the kLastZ value, so the copy has to work out its
    // own number. The flag for unique starts is kept.
    EXPECT_EQ(copy.getNodeFlags(), MDataNode::kNodeUniqueStarts | MDataNode::kNodeAnnounce);
    EXPECT_EQ(copy.getFlags(), 0u);
    EXPECT_EQ(copy.getOwners().count(), 0);
    EXPECT_EQ(copy.getIntOrZero("Kept"), 3);
    EXPECT_EQ(copy.find(MDataNode::kLastZ), nullptr);
    // The node lives on the stack, so the owner and the root are detached by hand before the scope
    // ends.
    owner.setChildNode(nullptr);
    node.setRoot(nullptr);
}

TEST(MDataNode, NameAndDomainPersistInBothForms)
{
    MDataNode node(u"Named");
    node.setDomain(TTimeDomain(10, 48000.0));
    FAttributes list;
    ASSERT_TRUE(node.storeAttributes(list));
    MDataNode restored;
    ASSERT_TRUE(restored.restoreAttributes(list));
    EXPECT_EQ(restored.getName(), u"Named");
    EXPECT_TRUE(restored.getDomain() == node.getDomain());

    MDataNode unnamed;
    FAttributes bare;
    ASSERT_TRUE(unnamed.storeAttributes(bare));
    // An empty name is left out of the list instead of being stored as an empty string.
    EXPECT_FALSE(bare.hasAttribute("Name"));

    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeObject(&node, true));
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    auto* read = static_cast<MDataNode*>(archive.readObject("MDataNode", true));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getName(), u"Named");
    EXPECT_TRUE(read->getDomain() == node.getDomain());
    read->release();
}

TEST(MDataNode, DuplicatesCarryTheMusicalTracksAtFullWidth)
{
    TempoMap tempo;
    auto* node = new MDataNode(u"Musical");
    node->setDomain(TTimeDomain(tempo.tempoTrack(), tempo.signatureTrack()));
    auto* linear = new MDataNode(u"Samples");
    linear->setDomain(TTimeDomain(10, 96000.0));
    // Switches the archive mode for the rest of the test, so that writing and reading both run
    // under it. A record written in one mode and read in another might not match.
    ArchiveModeScope duplicate(kArchiveDuplicate);
    // The linear node takes the same path as the musical one, to show that the mode serves both
    // kinds of domain.
    for (MDataNode* source : {node, linear})
    {
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            ASSERT_TRUE(archive.writeObject(source, true));
        }
        stream.rewind();
        FNewArchive archive(&stream, false);
        auto* read = static_cast<MDataNode*>(archive.readObject("MDataNode", true));
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(read->getDomain() == source->getDomain());
        read->release();
    }
    node->release();
    linear->release();
}

TEST(MDataNode, MadeByClassNameItIsAnEmptyNodeWithoutOwnerAndItsCloneToo)
{
    FClass* record = FClassRegistry::instance()->find("MDataNode");
    ASSERT_NE(record, nullptr);
    CmObject* made = FClassRegistry::instance()->createInstance("MDataNode");
    ASSERT_NE(made, nullptr);
    // The class record reached through the object must be the registered one, not merely an equal
    // one.
    EXPECT_EQ(made->classInfo(), record);
    EXPECT_TRUE(made->isA("MDataNode"));
    EXPECT_FALSE(made->isA("MListNode"));

    auto* node = static_cast<MDataNode*>(made);
    node->setName(u"Base");
    auto* copy = static_cast<MDataNode*>(node->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->classInfo(), record);
    // The base has no storage for events, so it answers with zero or null where a derived node
    // would give events or an accessor. The clone must behave the same and have the same record.
    for (MDataNode* each : {node, copy})
    {
        EXPECT_EQ(each->count(), 0);
        EXPECT_EQ(each->eventAt(0), nullptr);
        EXPECT_EQ(each->createAccessor(0), nullptr);
        EXPECT_EQ(each->getFirstOwner(), nullptr);
        EXPECT_EQ(each->getName(), u"Base");
    }
    copy->releaseRef();
    node->releaseRef();
}
