/*
 * Checks the node that keeps its events in an array and also chains them through next and previous
 * links. Most tests insert events through the Tree helper and then compare the array with the
 * links, because both must describe the same sequence after a change. Others send the node through
 * attribute lists, binary archives and cloning, and expect separate events that have the new node
 * as their parent. The last ones look at what remains of an event's links once its node is gone,
 * and at reading under a write hold.
 */
#include "model/nodes/marraynode.h"

#include "base/archive/fattributes.h"
#include "base/archive/fattrlist.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "model/access/maccessor.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ModelTesting;

namespace
{

// The events of the node along their own links, checked against the array.
std::vector<MEvent*> linked(const MArrayNode& node)
{
    // Starts at the first link and expects each back link to name the event just visited. The
    // check after the loop ties the array's own last link to the event reached, so an empty array
    // must report null there.
    std::vector<MEvent*> events;
    MEvent* previous = nullptr;
    for (MEvent* event = node.getEvents().firstLinked(); event;
         event = static_cast<MEvent*>(event->getNext()))
    {
        EXPECT_EQ(event->getPrevious(), previous);
        events.push_back(event);
        previous = event;
    }
    EXPECT_EQ(previous, node.getEvents().lastLinked());
    return events;
}

// Reads by index alone and ignores the links, so that a comparison with linked() shows when the
// two orders drift apart.
std::vector<MEvent*> arrayOrder(const MArrayNode& node)
{
    std::vector<MEvent*> events;
    for (int32 i = 0; i < node.getEvents().count(); ++i)
        events.push_back(node.getEvents().eventAt(i));
    return events;
}

} // namespace

TEST(MArrayNode, EqualStartsKeepTheirInsertionOrderInArrayAndLinks)
{
    MArrayNode node;
    auto* two = new TimedEvent(2.0);
    auto* one = new TimedEvent(1.0);
    auto* secondTwo = new TimedEvent(2.0);
    auto* three = new TimedEvent(3.0);
    for (MEvent* event : std::vector<MEvent*>{two, one, secondTwo, three})
        ASSERT_TRUE(Tree::insert(&node, event));
    // Inserted as 2, 1, 2, 3. The 1.0 moves ahead of both 2.0 events, and the second 2.0 lands
    // behind the first, so age decides between equal starts.
    const std::vector<MEvent*> expected{one, two, secondTwo, three};
    EXPECT_EQ(arrayOrder(node), expected);
    EXPECT_EQ(linked(node), expected);
    for (MEvent* event : expected)
        EXPECT_EQ(event->getParentNode(), &node);

    // An event equal to the last goes to the end.
    auto* lastThree = new TimedEvent(3.0);
    ASSERT_TRUE(Tree::insert(&node, lastThree));
    EXPECT_EQ(node.getEvents().eventAt(4), lastThree);
    EXPECT_EQ(linked(node).back(), lastThree);

    // Removing keeps the links in step.
    ASSERT_TRUE(node.removeEvent(two));
    // With the first 2.0 gone, 1.0 and the second 2.0 become neighbours and must name each other
    // in both directions.
    const std::vector<MEvent*> after{one, secondTwo, three, lastThree};
    EXPECT_EQ(arrayOrder(node), after);
    EXPECT_EQ(linked(node), after);
}

TEST(MArrayNode, IndexOfFindsByIdentity)
{
    MArrayNode node;
    // Shares its start with three events inserted further down but never enters the node. A search
    // that compared only starts would report it as found.
    TimedEvent outsider(2.0);
    EXPECT_EQ(node.indexOf(&outsider), -1);

    auto* only = new TimedEvent(1.0);
    ASSERT_TRUE(Tree::insert(&node, only));
    EXPECT_EQ(node.indexOf(only), 0);
    EXPECT_EQ(node.indexOf(&outsider), -1);

    // More than three events: a binary search, then the run of equal starts.
    std::vector<MEvent*> events{only};
    // Together with the first event the starts are 1, 2, 2, 2, 3, 4, 5. They go in ascending, so
    // the position in the vector is the expected index, and indices 1 to 3 can be told apart by
    // pointer only.
    for (double start : {2.0, 2.0, 2.0, 3.0, 4.0, 5.0})
    {
        auto* event = new TimedEvent(start);
        ASSERT_TRUE(Tree::insert(&node, event));
        events.push_back(event);
    }
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(node.indexOf(events[i]), static_cast<int32>(i));
    EXPECT_EQ(node.indexOf(&outsider), -1);
    EXPECT_EQ(node.indexOf(nullptr), -1);
}

TEST(MArrayNode, RestoreKeepsTheStoredOrder)
{
    // The list as a file would hold it: events out of order.
    FAttributes list;
    for (double start : {3.0, 1.0, 2.0})
    {
        auto* event = new TimedEvent(start);
        list.addListObject("Events", event, true);
    }
    MArrayNode node;
    ASSERT_TRUE(node.restoreAttributes(list));
    // Sorting would give 1, 2, 3. Restoring has to append in list order instead, and the links
    // must follow that same order.
    const std::vector<double> stored{3.0, 1.0, 2.0};
    EXPECT_EQ(startsOf(&node), stored);
    std::vector<double> linkedStarts;
    for (MEvent* event : linked(node))
    {
        linkedStarts.push_back(event->getStart());
        EXPECT_EQ(event->getParentNode(), &node);
    }
    EXPECT_EQ(linkedStarts, stored);
}

TEST(MArrayNode, AttributeAndBinaryFormsRoundTrip)
{
    MArrayNode node(u"Tempo");
    for (double start : {0.0, 1.5, 4.0})
        ASSERT_TRUE(Tree::insert(&node, new TimedEvent(start, 0.5)));

    FAttributes list;
    ASSERT_TRUE(node.storeAttributes(list));
    EXPECT_EQ(list.getListCount("Events"), 3);
    // As a file would give them back: new events, not the live ones.
    ASSERT_TRUE(FAttributes::resolveObjects(&list));
    MArrayNode restored;
    ASSERT_TRUE(restored.restoreAttributes(list));
    EXPECT_EQ(restored.getName(), u"Tempo");
    EXPECT_EQ(startsOf(&restored), (std::vector<double>{0.0, 1.5, 4.0}));

    FMemoryStream stream;
    {
        // The inner block ends the writing archive before the stream is rewound and read.
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeObject(&node, true));
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    auto* read = static_cast<MArrayNode*>(archive.readObject("MArrayNode", true));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(startsOf(read), (std::vector<double>{0.0, 1.5, 4.0}));
    // The parent is not part of the comparison of starts, so it is checked separately: reading has
    // to set it to the new node.
    EXPECT_EQ(read->getEvents().eventAt(2)->getParentNode(), read);
    read->release();
}

TEST(MArrayNode, DamagedCountReservesNothingAndFails)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        // Writes the count by hand as 2147483632, although a single event record follows it.
        ASSERT_TRUE(stream.writeInt32(0x7FFFFFF0));
        TimedEvent event(1.0);
        ASSERT_TRUE(archive.writeObject(&event, false));
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    MEventArray array;
    EXPECT_FALSE(array.readBinary(archive));
    // The one real event is kept even though the read as a whole fails.
    EXPECT_EQ(array.count(), 1);
    // The room taken must follow the events that were read, not the count found in the stream.
    EXPECT_LE(array.size(), 10);
}

TEST(MArrayNode, CopiesCopyTheEvents)
{
    MArrayNode node(u"Source");
    auto* event = new TimedEvent(1.0);
    ASSERT_TRUE(Tree::insert(&node, event));

    auto* copy = static_cast<MArrayNode*>(node.clone());
    ASSERT_EQ(copy->count(), 1);
    EXPECT_NE(copy->getEvents().eventAt(0), event);
    EXPECT_EQ(copy->getEvents().eventAt(0)->getParentNode(), copy);
    EXPECT_EQ(copy->getName(), u"Source");
    copy->release();

    // Assigning the array to itself changes nothing.
    node.getEvents().assign(node.getEvents());
    // An assignment that emptied its target before copying would lose the only event here.
    ASSERT_EQ(node.count(), 1);
    EXPECT_EQ(node.getEvents().eventAt(0), event);
}

TEST(MArrayNode, EventsThatOutliveTheNodeLeaveItCleanly)
{
    auto* node = new MArrayNode;
    auto* event = new TimedEvent(1.0);
    ASSERT_TRUE(Tree::insert(node, event));
    // The second event gives the first one a next link, so there is something to clear when the
    // node goes.
    ASSERT_TRUE(Tree::insert(node, new TimedEvent(2.0)));
    // This extra reference keeps the event alive past the release of the node, so its links can
    // still be looked at.
    event->retain();
    node->release();
    EXPECT_EQ(event->getParentNode(), nullptr);
    EXPECT_EQ(event->getNext(), nullptr);
    EXPECT_EQ(event->getPrevious(), nullptr);
    event->release();
}

TEST(MArrayNode, EventAtTakesTheReadLock)
{
    Tree tree;
    auto* node = new MArrayNode;
    ASSERT_TRUE(Tree::insert(tree.top, new ContainerEvent(0.0, 1.0, node)));
    auto* event = new TimedEvent(1.0);
    ASSERT_TRUE(Tree::insert(node, event));
    // Inside the write hold of the same thread the read lock is granted.
    MAccessor* writer = node->createAccessor(MAccessor::kWrite);
    EXPECT_EQ(node->eventAt(0), event);
    writer->release();
    EXPECT_EQ(node->eventAt(0), event);
    // An index just past the last event gives null.
    EXPECT_EQ(node->eventAt(1), nullptr);
    node->release();
}
