/*
 * Exercises a group event's track list, its length, and its list of virtual groups, both in memory
 * and through a binary write and read. The track tests share one small hierarchy in which a
 * non-track event deliberately cuts the list short, so that collecting and resizing can be checked
 * against the same boundary. Virtual groups are followed through adding, removing, writing and
 * reading, where the in-group marks on the members and the reference counts have to stay in step.
 * The last test feeds a hand-written record to the reader and then checks the links between the
 * tracks.
 */
#include "model/events/mgroupevent.h"

#include "base/archive/fnewarchive.h"
#include "base/containers/cmlinkedlist.h"
#include "base/streams/fmemorystream.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/contexts/mcontext.h"
#include "model/events/mvirtualgroup.h"
#include "model/nodes/mlistnode.h"
#include "model/tracks/mtracklist.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ModelTesting;

namespace
{

// A track with an automation node of its own.
class GroupedTrack : public TestTrack
{
    CM_DECLARE_CLASS(GroupedTrack, TestTrack)

    explicit GroupedTrack(MDataNode* node = nullptr) : TestTrack(node) {}
    GroupedTrack(const GroupedTrack& other) : TestTrack(other) {}

    // Returns a borrowed pointer: the track holds the node, so the result is valid only as long as
    // the track keeps it. Each call makes a new node and sets it in place of the former one.
    MTrackList* makeAutomation()
    {
        auto* automation = new MAutomationNode(u"Automation");
        setAutomationNode(automation);
        // The track has its own reference by now. Giving back the one from creation leaves the
        // track as the holder, and the pointer returned below stays usable through it.
        automation->releaseRef();
        return automation;
    }
};
CM_IMPLEMENT_CLASS(GroupedTrack, TestTrack, 1);

// Copies the pointers in list order without taking references, so that a whole result can be
// compared with one expected vector. The cast is unchecked, so the list must hold events only.
std::vector<MEvent*> groupEventsIn(const CmContainer& list)
{
    std::vector<MEvent*> events;
    for (int32 i = 0; i < list.count(); ++i)
        events.push_back(static_cast<MEvent*>(list.at(i)));
    return events;
}

// A group with tracks: folder (holding inner, which has automation
// innerAuto), plain (with automation plainAuto), then a non-track event that
// ends the track list, then late.
struct GroupTracks
{
    // The order of the insertions into the group's list matters: folder, plain, the timed event,
    // late. Inner hangs below folder, and both automation tracks hang in automation nodes rather
    // than in a child list.
    GroupTracks() : group(new MGroupEvent(u"Song"))
    {
        MDataNode* list = group->getChildNode();
        auto* folderNode = new MTrackList(u"Folder");
        folder = new GroupedTrack(folderNode);
        // The folder track holds the node from here on. The local pointer is still used further
        // down to insert inner, which works because the folder outlives this constructor.
        folderNode->releaseRef();
        Tree::insert(list, folder);
        inner = new GroupedTrack(new MPartNode);
        inner->getChildNode()->releaseRef();
        Tree::insert(folderNode, inner);
        innerAuto = new GroupedTrack;
        Tree::insert(inner->makeAutomation(), innerAuto);
        plain = new GroupedTrack(new MPartNode);
        plain->getChildNode()->releaseRef();
        Tree::insert(list, plain);
        plainAuto = new GroupedTrack;
        Tree::insert(plain->makeAutomation(), plainAuto);
        // The break in the track list. It is an event but not a track, so late, although a real
        // track, lies beyond what the group treats as its tracks.
        Tree::insert(list, new TimedEvent(0.0, 1.0));
        late = new GroupedTrack;
        Tree::insert(list, late);
    }
    // Only the group is released. The other members are borrowed pointers into its hierarchy and
    // must not be used or released after this.
    ~GroupTracks() { group->release(); }

    MGroupEvent* group;
    GroupedTrack* folder;
    GroupedTrack* inner;
    GroupedTrack* innerAuto;
    GroupedTrack* plain;
    GroupedTrack* plainAuto;
    GroupedTrack* late;
};

} // namespace

TEST(MGroupEvent, ANamedGroupHoldsATrackListAndIsMadeByNameWithOne)
{
    MGroupEvent named(u"Song");
    ASSERT_NE(named.getChildNode(), nullptr);
    EXPECT_TRUE(named.getChildNode()->isTypeOf("MTrackList"));
    EXPECT_EQ(named.getChildNode()->getName(), u"Song");
    EXPECT_TRUE(named.getChildNode()->hasOwner(&named));
    EXPECT_TRUE(named.isPart());
    EXPECT_FALSE(named.isPurging());
    EXPECT_FALSE(named.isRemovingNodes());

    MGroupEvent bare;
    EXPECT_EQ(bare.getChildNode(), nullptr);

    // Creation by class name gives a track list at once, whereas the default constructor above
    // leaves the child node null. Code that builds a bare group has to cope with the missing node.
    CmObject* made = FClassRegistry::instance()->createInstance("MGroupEvent");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("MPartEvent"));
    auto* group = static_cast<MGroupEvent*>(made);
    ASSERT_NE(group->getChildNode(), nullptr);
    EXPECT_TRUE(group->getChildNode()->isTypeOf("MTrackList"));
    // The group counts its own class version: 0 here, while its parent class MPartEvent is at 1.
    EXPECT_EQ(group->classInfo()->getVersion(), 0);
    EXPECT_EQ(group->classInfo()->getParent(), &MPartEvent::classRecord);
    group->release();
}

TEST(MGroupEvent, CollectingTracksStopsAtTheFirstEventThatIsNoTrack)
{
    GroupTracks tracks;
    struct Case
    {
        bool descend;
        bool automation;
        std::vector<MEvent*> expected;
    };
    // The two switches are independent. Descending adds inner straight after the folder that holds
    // it; automation adds a track's automation tracks straight after that track. InnerAuto shows
    // up only with both, since its owner inner is reached only by descending.
    const Case cases[] = {
        {false, false, {tracks.folder, tracks.plain}},
        {true, false, {tracks.folder, tracks.inner, tracks.plain}},
        {false, true, {tracks.folder, tracks.plain, tracks.plainAuto}},
        {true, true, {tracks.folder, tracks.inner, tracks.innerAuto, tracks.plain, tracks.plainAuto}},
    };
    for (const Case& item : cases)
    {
        // A new list for each case, as the results would otherwise pile up from one case to the
        // next.
        CmLinkedList found;
        tracks.group->collectTracks(found, item.descend, item.automation);
        EXPECT_EQ(groupEventsIn(found), item.expected) << item.descend << item.automation;
    }
}

TEST(MGroupEvent, ALengthReachesEveryTrackAndRefreshesTheirContexts)
{
    GroupTracks tracks;
    tracks.group->setLength(200.0);
    EXPECT_EQ(tracks.group->getLength(), 200.0);
    for (MEvent* track : {static_cast<MEvent*>(tracks.folder), static_cast<MEvent*>(tracks.inner),
                          static_cast<MEvent*>(tracks.innerAuto), static_cast<MEvent*>(tracks.plain),
                          static_cast<MEvent*>(tracks.plainAuto)})
        EXPECT_EQ(track->getLength(), 200.0);
    // The new length reaches the same five tracks that a collection with both switches finds. Late
    // stands behind the timed event and stays at 100 while the others go to 200.
    EXPECT_EQ(tracks.late->getLength(), 100.0) << "behind the end of the track list";
}

TEST(MGroupEvent, EditContextsOfAResizedGroupFollowIt)
{
    auto* root = new TestRoot(nullptr, 100.0);
    auto* top = new MListNode;
    root->setChildNode(top);
    top->setRoot(root);
    auto* group = new MGroupEvent(u"Group");
    group->setLength(10.0);
    Tree::insert(top, group);
    {
        // The block ends both contexts before the tree they were opened on is released.
        MEditContext rootContext(root);
        MEditContext inside(rootContext, group);
        EXPECT_DOUBLE_EQ(inside.getEnd().seconds(), 10.0);
        group->setLength(30.0);
        // The same context object is asked again without being rebuilt: its end moves from 10 to
        // 30 seconds because the group's new length is passed on to contexts that are already
        // open.
        EXPECT_DOUBLE_EQ(inside.getEnd().seconds(), 30.0);
    }
    top->releaseRef();
    root->release();
}

TEST(MGroupEvent, VirtualGroupsMarkTheirMembersWhileInTheList)
{
    MGroupEvent song(u"Song");
    TimedEvent first(0.0, 1.0);
    TimedEvent second(1.0, 1.0);

    MVirtualGroupEvent* made = song.createVirtualGroup(u"Made");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getChildNode()->getRoot(), nullptr) << "a plain group is no root";
    EXPECT_TRUE(song.hasVirtualGroup(made));

    auto* added = new MVirtualGroupEvent(u"Added");
    // Filling the member list directly goes past insertEvent, which would set the marks itself.
    // The marks checked below therefore come from adding the group to the song.
    added->getGroup()->getMembers().append(&first);
    added->getGroup()->getMembers().append(&second);
    ASSERT_TRUE(song.addVirtualGroup(added));
    EXPECT_TRUE(first.isInGroup());
    EXPECT_TRUE(second.isInGroup());
    // Adding the same group a second time is refused, so one removal further down is enough to
    // take it out.
    EXPECT_FALSE(song.addVirtualGroup(added));
    EXPECT_EQ(song.findVirtualGroupOf(&second), added);
    EXPECT_EQ(song.findVirtualGroupOf(nullptr), nullptr);

    ASSERT_TRUE(song.removeVirtualGroup(added));
    EXPECT_FALSE(first.isInGroup());
    EXPECT_FALSE(second.isInGroup());
    EXPECT_EQ(song.findVirtualGroupOf(&second), nullptr);
    EXPECT_FALSE(song.removeVirtualGroup(added));
    EXPECT_EQ(added->getRefCount(), 1) << "the caller holds the group again";
    // Must happen before the test ends. First and second are locals declared after song, so they
    // are destroyed before it, and no group may still name them then.
    added->release();
    // The group made by createVirtualGroup is still listed and belongs to the song, which is why
    // the test never releases it.
    EXPECT_EQ(song.getVirtualGroups().count(), 1);
}

TEST(MGroupEvent, VirtualGroupsAreWrittenButNeverRestored)
{
    auto* song = new MGroupEvent(u"Song");
    auto* track = new GroupedTrack;
    Tree::insert(song->getChildNode(), track);
    MVirtualGroupEvent* group = song->createVirtualGroup(u"Takes");
    ASSERT_TRUE(group->getGroup()->insertEvent(track));

    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeObject(song, true));
    }
    // Noted before the stream is read, for the comparison with a second write of the same song
    // without its group.
    const int64 withGroups = stream.getSize();
    stream.rewind();
    FNewArchive archive(&stream, false);
    auto* read = static_cast<MGroupEvent*>(archive.readObject("MGroupEvent", true));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(archive.getError(), 0);
    EXPECT_EQ(read->getVirtualGroups().count(), 0);
    ASSERT_EQ(read->getChildNode()->count(), 1);
    MEvent* readTrack = read->getChildNode()->eventAt(0);
    EXPECT_FALSE(readTrack->isInGroup()) << "the dropped group's member loses its mark";
    read->release();

    ASSERT_TRUE(song->removeVirtualGroup(group));
    group->release();
    FMemoryStream bare;
    {
        FNewArchive plain(&bare, true);
        ASSERT_TRUE(plain.writeObject(song, true));
    }
    // A smaller stream without the group shows that the group really was written the first time,
    // so the empty list after reading comes from the reader dropping it.
    EXPECT_LT(bare.getSize(), withGroups);
    song->release();
}

TEST(MGroupEvent, AGroupRecordNamingATrackLeavesTheTrackListWhole)
{
    auto* song = new MGroupEvent(u"Song");
    auto* first = new GroupedTrack;
    auto* second = new GroupedTrack;
    Tree::insert(song->getChildNode(), first);
    Tree::insert(song->getChildNode(), second);
    FMemoryStream stream;
    {
        // The group's own form, by hand: its list of virtual groups names the
        // second track instead of a group.
        FNewArchive archive(&stream, true);
        // The qualified call writes just the part's share of the record, track list included. What
        // the group itself would add after it is then supplied by hand.
        ASSERT_TRUE(song->MPartEvent::writeBinary(archive));
        ASSERT_TRUE(stream.writeInt16u(1));
        ASSERT_TRUE(stream.writeInt32(1));
        ASSERT_TRUE(archive.writeObject(second, true));
    }
    stream.rewind();
    MGroupEvent read;
    {
        FNewArchive archive(&stream, false);
        // The read reports failure, yet the track list that came before the bad entry has already
        // been taken in and must stay usable, as the checks below show.
        EXPECT_FALSE(read.readBinary(archive));
    }
    ASSERT_NE(read.getChildNode(), nullptr);
    ASSERT_EQ(read.getChildNode()->count(), 2);
    MAccessor* accessor = read.getChildNode()->createAccessor(MAccessor::kRead);
    // Starting behind the end and stepping back follows the previous links: second, then first,
    // then null. A count of 2 alone would not reveal a track whose links had been disturbed.
    accessor->last();
    MEvent* last = accessor->previous();
    MEvent* before = accessor->previous();
    EXPECT_NE(before, nullptr) << "the list still walks backwards";
    EXPECT_EQ(accessor->previous(), nullptr);
    accessor->release();
    // The two neighbours must also agree about each other in both directions.
    EXPECT_EQ(last->getPrevious(), before);
    EXPECT_EQ(before->getNext(), last);
    song->release();
}
