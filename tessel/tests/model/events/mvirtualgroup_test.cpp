/*
 * Checks virtual groups, which gather events without moving them out of the node they live in. A
 * member carries a mark that keeps it out of any second group, and the group holds a reference
 * besides the one of the home node. The tests follow marks and references through insertion,
 * removal, copies, the binary form and an accessor with a filter. Destroying a group node does not
 * clear the marks, so members are usually taken out by hand before a test ends.
 */
#include "model/events/mvirtualgroup.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "model/events/meventfilter.h"
#include "model/nodes/mlistnode.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ModelTesting;

namespace
{

// Refuses one event.
class AllButOneFilter : public MEventFilter
{
public:
    explicit AllButOneFilter(MEvent* refused) : refused(refused) {}
    // Compares addresses, so a copy of the refused event would pass.
    bool accepts(MEvent* event) override { return event != refused; }

    MEvent* refused;
};

// Three events in a node of their own, held by the fixture.
class VirtualGroupTest : public ::testing::Test
{
protected:
    // The home node takes over each event's reference, so an event starts every test with a count
    // of 1. The start times equal the indices, which lets a test recognise an event by its start.
    VirtualGroupTest()
    {
        for (double start : {0.0, 1.0, 2.0})
        {
            auto* event = new TimedEvent(start, 1.0);
            Tree::insert(&home, event);
            events.push_back(event);
        }
    }

    // Walks on from wherever the accessor stands until it returns null. For a backward walk the
    // caller has to move to the end with last() first.
    std::vector<MEvent*> walked(MAccessor& accessor, bool backwards = false)
    {
        std::vector<MEvent*> seen;
        while (MEvent* event = backwards ? accessor.previous() : accessor.next())
            seen.push_back(event);
        return seen;
    }

    MListNode home{u"Home"};
    // Borrowed pointers: home keeps the events alive for the length of the test.
    std::vector<MEvent*> events;
};

} // namespace

TEST_F(VirtualGroupTest, AnEventIsInOneGroupAtATime)
{
    MVirtualGroup a(u"A");
    MVirtualGroup b(u"B");
    MEvent* event = events[0];
    ASSERT_TRUE(a.insertEvent(event));
    EXPECT_TRUE(event->isInGroup());
    // The mark refuses a repeated insertion into the same group as well as one into another group,
    // and neither refusal changes a count.
    EXPECT_FALSE(a.insertEvent(event));
    EXPECT_EQ(a.count(), 1);
    EXPECT_FALSE(b.insertEvent(event));
    EXPECT_EQ(b.count(), 0);
    EXPECT_EQ(event->getRefCount(), 2) << "the group holds a reference";
    EXPECT_EQ(event->getParentNode(), &home) << "membership does not move the event";

    EXPECT_FALSE(a.removeEvent(nullptr));
    EXPECT_FALSE(a.removeEvent(events[1]));
    // Removal clears the mark and returns the group's reference. Only after that can the event
    // join the second group.
    ASSERT_TRUE(a.removeEvent(event));
    EXPECT_FALSE(event->isInGroup());
    EXPECT_EQ(event->getRefCount(), 1);
    EXPECT_TRUE(b.insertEvent(event));
    EXPECT_TRUE(b.containsEvent(event));
    EXPECT_FALSE(a.containsEvent(event));
    EXPECT_EQ(b.eventAt(0), event);
    // Taken out by hand, as the group's destructor would leave the event marked.
    b.removeEvent(event);
}

TEST_F(VirtualGroupTest, ACopiedGroupNodeHoldsTheMembersWithReferencesOfItsOwn)
{
    MVirtualGroup group(u"Takes");
    ASSERT_TRUE(group.insertEvent(events[0]));
    ASSERT_TRUE(group.insertEvent(events[1]));
    auto* copy = static_cast<MVirtualGroup*>(group.clone());
    EXPECT_EQ(copy->getName(), u"Takes");
    ASSERT_EQ(copy->count(), 2);
    EXPECT_EQ(copy->eventAt(1), events[1]);
    // Three holders: the home node, the group and its copy. Members are shared between the copies,
    // not duplicated.
    EXPECT_EQ(events[0]->getRefCount(), 3);
    copy->release();
    EXPECT_EQ(events[0]->getRefCount(), 2);
    EXPECT_TRUE(events[0]->isInGroup()) << "destroying a group node leaves the marks";
    group.removeEvent(events[0]);
    group.removeEvent(events[1]);
}

TEST_F(VirtualGroupTest, AGroupEventSelectsItsMembersAndHasNoPlaceInTime)
{
    MVirtualGroupEvent group(u"Takes");
    for (MEvent* event : events)
        ASSERT_TRUE(group.getGroup()->insertEvent(event));
    EXPECT_EQ(std::u16string(group.getName()), u"Takes");

    // Selection set on the group is passed on to each member, and clearing it is passed on too.
    group.setSelected(true);
    EXPECT_TRUE(group.isSelected());
    for (MEvent* event : events)
        EXPECT_TRUE(event->isSelected());
    group.setSelected(false);
    for (MEvent* event : events)
        EXPECT_FALSE(event->isSelected());

    // Both setters can be called but have no effect: start and length stay at 0.
    group.setStart(5.0);
    group.setLength(2.0);
    EXPECT_EQ(group.getStart(), 0.0);
    EXPECT_EQ(group.getLength(), 0.0);
    for (MEvent* event : events)
        group.getGroup()->removeEvent(event);
}

TEST_F(VirtualGroupTest, CopiesShareTheGroupOrStartAnEmptyOne)
{
    auto* group = new MVirtualGroupEvent(u"Takes");
    group->setLane(3);
    ASSERT_TRUE(group->getGroup()->insertEvent(events[0]));

    // Levels 2 and 0 give a second event on the same group node, level 1 a new empty group that
    // keeps name and lane, and level 5 gives null.
    MEvent* sharing = group->duplicate(2);
    ASSERT_NE(sharing, nullptr);
    EXPECT_EQ(sharing->getChildNode(), group->getChildNode());
    auto* sharingGroup = static_cast<MVirtualGroupEvent*>(sharing);
    // Goes into the one node they share, so the first group event counts 2 members without having
    // been touched.
    ASSERT_TRUE(sharingGroup->getGroup()->insertEvent(events[1]));
    EXPECT_EQ(group->getGroup()->count(), 2) << "an insertion through one is seen through the other";

    MEvent* clone = group->duplicate(0);
    EXPECT_EQ(clone->getChildNode(), group->getChildNode());

    MEvent* empty = group->duplicate(1);
    ASSERT_NE(empty->getChildNode(), group->getChildNode());
    EXPECT_EQ(empty->getChildNode()->count(), 0);
    EXPECT_EQ(std::u16string(empty->getName()), u"Takes");
    EXPECT_EQ(empty->getLane(), 3);
    EXPECT_EQ(group->duplicate(5), nullptr);

    // The copies go first. The members are then taken out through the first group event, which
    // still holds the shared node.
    for (MEvent* copy : {sharing, clone, empty})
        copy->release();
    group->getGroup()->removeEvent(events[0]);
    group->getGroup()->removeEvent(events[1]);
    group->release();
}

TEST_F(VirtualGroupTest, TheAttributeFormKeepsTheNameButNoMembers)
{
    MVirtualGroup group(u"Takes");
    ASSERT_TRUE(group.insertEvent(events[0]));
    FAttributes list;
    ASSERT_TRUE(group.storeAttributes(list));
    // Starts without a name or members, so the name found below can only come from the attributes.
    MVirtualGroup restored;
    ASSERT_TRUE(restored.restoreAttributes(list));
    EXPECT_EQ(restored.getName(), u"Takes");
    EXPECT_EQ(restored.count(), 0);
    group.removeEvent(events[0]);
}

TEST_F(VirtualGroupTest, TheBinaryFormKeepsTheMembersAndMarksThem)
{
    auto* group = new MVirtualGroupEvent(u"Takes");
    ASSERT_TRUE(group->getGroup()->insertEvent(events[0]));
    // The middle event is left out, so member i in the file corresponds to events[i * 2] in the
    // loop below.
    ASSERT_TRUE(group->getGroup()->insertEvent(events[2]));
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeObject(group, true));
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    auto* read = static_cast<MVirtualGroupEvent*>(archive.readObject("MVirtualGroupEvent", true));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(archive.getError(), 0);
    EXPECT_EQ(read->getGroup()->getName(), u"Takes");
    ASSERT_EQ(read->getGroup()->count(), 2);
    for (int32 i = 0; i < 2; ++i)
    {
        MEvent* member = read->getGroup()->eventAt(i);
        // The marks are set again on reading, without insertEvent being called by the test.
        EXPECT_TRUE(member->isInGroup()) << i;
        EXPECT_NE(member, events[static_cast<size_t>(i) * 2]) << "new events from the file";
    }
    // The second member read is the one that started at 2, so the order is kept.
    EXPECT_DOUBLE_EQ(read->getGroup()->eventAt(1)->getStart(), 2.0);
    read->release();
    group->getGroup()->removeEvent(events[0]);
    group->getGroup()->removeEvent(events[2]);
    group->release();
}

TEST_F(VirtualGroupTest, TheAccessorWalksAndEditsTheMembersThroughItsFilter)
{
    MVirtualGroup group(u"Takes");
    for (MEvent* event : events)
        ASSERT_TRUE(group.insertEvent(event));
    MAccessor* accessor = group.createAccessor(MAccessor::kWrite);
    ASSERT_NE(accessor, nullptr);
    EXPECT_TRUE(accessor->isTypeOf("MVNodeAccessor"));
    // Without a filter the walk gives all members in the order of insertion.
    EXPECT_EQ(walked(*accessor), events);

    AllButOneFilter filter(events[0]);
    accessor->setFilter(&filter);
    // Positions count just the events the filter lets through. With events[0] refused, events[1]
    // moves up to 0 and events[2] to 1, while the refused event has no position at all.
    EXPECT_EQ(accessor->indexOf(events[1]), 0);
    EXPECT_EQ(accessor->indexOf(events[2]), 1);
    EXPECT_EQ(accessor->indexOf(events[0]), -1);
    EXPECT_EQ(accessor->count(), 2);
    EXPECT_EQ(accessor->at(0), events[1]);
    accessor->last();
    EXPECT_EQ(walked(*accessor, true), (std::vector<MEvent*>{events[2], events[1]}));
    accessor->first();
    // The first position is the first accepted event, not the first member.
    EXPECT_EQ(accessor->current(), events[1]);

    EXPECT_FALSE(accessor->insertBefore(events[1], events[0]));
    EXPECT_FALSE(accessor->insert(events[1])) << "already marked";
    accessor->seek(events[2]);
    ASSERT_TRUE(accessor->removeCurrent());
    EXPECT_FALSE(events[2]->isInGroup());
    // The removed event was the last one, so the accessor now stands behind the end.
    EXPECT_TRUE(accessor->isDone());
    EXPECT_FALSE(accessor->contains(events[2]));
    // The group takes over a reference, as the removal gave its own back.
    events[2]->retain();
    // Differs from insertEvent on the group, which takes a reference of its own: here the caller's
    // reference passes to the group.
    ASSERT_TRUE(accessor->insert(events[2]));

    // Removes what the filter shows, events[1] and events[2], and clears their marks. The hidden
    // events[0] remains a member and has to be removed through the group afterwards.
    ASSERT_TRUE(accessor->removeAll());
    EXPECT_EQ(group.count(), 1) << "the member the filter refuses stays";
    EXPECT_TRUE(events[0]->isInGroup());
    EXPECT_FALSE(events[1]->isInGroup());
    EXPECT_FALSE(accessor->remove(nullptr));
    accessor->release();
    group.removeEvent(events[0]);
}

TEST_F(VirtualGroupTest, AGroupGivesARootToItselfButNotToItsMembers)
{
    Tree tree;
    MVirtualGroup group(u"Takes");
    auto* part = new ContainerEvent(0.0, 1.0, new MListNode);
    part->getChildNode()->releaseRef();
    // The part lives in home, which has no root.
    Tree::insert(&home, part);
    ASSERT_TRUE(group.insertEvent(part));
    group.setRoot(tree.root);
    EXPECT_EQ(group.getRoot(), tree.root);
    // A member's root follows the node it lives in, not the group it is gathered in. Passing the
    // group's root on would tie the part to a tree it is not part of.
    EXPECT_EQ(part->getChildRoot(), nullptr);
    group.setRoot(nullptr);
    group.removeEvent(part);
}

TEST_F(VirtualGroupTest, AMemberThatAFileNamesTwiceIsReadOnce)
{
    MVirtualGroup group(u"Takes");
    // Only a damaged file holds a member twice; the list is filled by hand.
    group.getMembers().append(events[1]);
    // Appending to the raw list skips the mark check of insertEvent, which would refuse the second
    // entry.
    group.getMembers().append(events[1]);
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeObject(&group, true));
    }
    // Emptied by hand as it was filled by hand: the event was never marked by insertEvent, so
    // there is no mark to clear.
    group.getMembers().removeAll();
    stream.rewind();
    FNewArchive archive(&stream, false);
    auto* read = static_cast<MVirtualGroup*>(archive.readObject("MVirtualGroup", true));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->count(), 1);
    MEvent* member = read->eventAt(0);
    // One removal must be enough. Had the event been read in twice, the group would still contain
    // it after this.
    EXPECT_TRUE(read->removeEvent(member));
    EXPECT_FALSE(read->containsEvent(member));
    read->release();
}
