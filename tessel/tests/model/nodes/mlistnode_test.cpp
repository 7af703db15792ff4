/*
 * Checks the node that keeps its events in a linked list, ordered by start and then by the
 * vertical value. A sparse index speeds up positioning in long lists; it is built by rebuildIndex,
 * and until then a flag marks it as stale. The tests follow events through insertion, indexing,
 * saving and loading, and walk() confirms that links, ends and count agree. Two event classes that
 * cannot be made or read back show how loading gets past a single bad record, while a wrong count
 * or a failed write makes the whole call fail.
 */
#include "model/nodes/mlistnode.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "model/access/maccessor.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ModelTesting;

namespace
{

// An event whose class record has no create function: a reader cannot make it.
class UnmadeEvent : public TimedEvent
{
    CM_DECLARE_ABSTRACT_CLASS(UnmadeEvent, TimedEvent)

    explicit UnmadeEvent(double start) : TimedEvent(start) {}
    // Cloning uses the copy constructor directly, so it works without a create function in the
    // class record.
    CmObject* clone() const override { return new UnmadeEvent(*this); }
};
CM_IMPLEMENT_ABSTRACT_CLASS(UnmadeEvent, TimedEvent, 1);

// An event that fails to write itself, or to read itself back.
class FaultyEvent : public TimedEvent
{
    CM_DECLARE_CLASS(FaultyEvent, TimedEvent)

    explicit FaultyEvent(double start = 0.0, bool failWrite = false) : TimedEvent(start), failWrite(failWrite)
    {
    }
    FaultyEvent(const FaultyEvent& other) = default;

    // When failWrite is set the call stops before the base runs, so nothing of the event's own
    // data reaches the stream.
    bool writeBinary(FArchive& archive) override { return !failWrite && TimedEvent::writeBinary(archive); }
    // Reads what was written, then reports failure.
    bool readBinary(FArchive& archive) override
    {
        // Consumes the whole record before failing, which leaves the stream at the start of the
        // next event.
        TimedEvent::readBinary(archive);
        return false;
    }

    // Affects saving only. Reading fails whatever its value is.
    bool failWrite;
};
CM_IMPLEMENT_CLASS(FaultyEvent, TimedEvent, 1);

// The list's events along their links, checking the back links on the way.
std::vector<MEvent*> walk(const MEventList& list)
{
    std::vector<MEvent*> events;
    MEvent* previous = nullptr;
    for (MEvent* event = list.firstEvent(); event; event = static_cast<MEvent*>(event->getNext()))
    {
        EXPECT_EQ(event->getPrevious(), previous);
        events.push_back(event);
        previous = event;
    }
    // The walk has to end at the list's own last event and cover exactly count() events, so a lost
    // or wrongly linked event shows up here.
    EXPECT_EQ(previous, list.lastEvent());
    EXPECT_EQ(static_cast<int32>(events.size()), list.count());
    return events;
}

} // namespace

TEST(MListNode, EqualStartsOrderByVerticalNewestFirst)
{
    MListNode node;
    auto* low = new TimedEvent(1.0, 0.0, 60);
    auto* high = new TimedEvent(1.0, 0.0, 64);
    auto* earlier = new TimedEvent(1.0, 0.0, 62);
    auto* later = new TimedEvent(1.0, 0.0, 62);
    for (MEvent* event : std::vector<MEvent*>{low, high, earlier, later})
        ASSERT_TRUE(Tree::insert(&node, event));
    // All four start at 1.0, so the vertical decides: 60, 62, 62, 64. Of the two events at 62 the
    // one inserted later stands in front.
    EXPECT_EQ(walk(node.getEvents()), (std::vector<MEvent*>{low, later, earlier, high}));

    // A start before the first goes first, one after everything goes last.
    auto* first = new TimedEvent(0.5, 0.0, 99);
    auto* last = new TimedEvent(3.0, 0.0, 0);
    ASSERT_TRUE(Tree::insert(&node, last));
    ASSERT_TRUE(Tree::insert(&node, first));
    EXPECT_EQ(walk(node.getEvents()).front(), first);
    EXPECT_EQ(walk(node.getEvents()).back(), last);
}

TEST(MListNode, VerticalZeroKeepsInsertionOrder)
{
    MListNode node;
    auto* a = new TimedEvent(1.0);
    auto* b = new TimedEvent(1.0);
    ASSERT_TRUE(Tree::insert(&node, a));
    ASSERT_TRUE(Tree::insert(&node, b));
    // Both events leave the vertical at its default. Here the older one stays in front, unlike the
    // pair at 62 in the test above.
    EXPECT_EQ(walk(node.getEvents()), (std::vector<MEvent*>{a, b}));
}

TEST(MListNode, AnEventIsInsertedOnlyOnce)
{
    MListNode node;
    auto* a = new TimedEvent(1.0);
    auto* b = new TimedEvent(2.0);
    ASSERT_TRUE(Tree::insert(&node, a));
    ASSERT_TRUE(Tree::insert(&node, b));
    MEventList& list = node.getEvents();
    // Event a has no previous link and b has no next link, so a test of one link alone would miss
    // one of them.
    EXPECT_FALSE(list.insertSorted(a));
    EXPECT_FALSE(list.insertSorted(b));
    EXPECT_FALSE(list.insertSorted(nullptr));
    EXPECT_EQ(walk(list), (std::vector<MEvent*>{a, b}));

    // Also when its start changed after it went in.
    a->setStart(5.0);
    EXPECT_FALSE(list.insertSorted(a));
    EXPECT_EQ(list.count(), 2);
}

TEST(MListNode, TheListDoesNotSearchByEquality)
{
    MEventList list;
    // Leaves freeing the event to the list. The test never releases it.
    list.ownership = 1;
    auto* event = new TimedEvent(1.0);
    EXPECT_FALSE(list.add(nullptr));
    ASSERT_TRUE(list.add(event));
    // The event is in the list, yet the lookups by object report nothing. As remove() rests on the
    // same kind of lookup, it must fail and leave the list as it was.
    EXPECT_FALSE(list.contains(event));
    EXPECT_FALSE(list.contains(static_cast<CmObject*>(event)));
    EXPECT_EQ(list.find(event), nullptr);
    EXPECT_FALSE(list.remove(event));
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.firstEvent(), event);
}

TEST(MListNode, SparseIndexEveryTwoHundredEvents)
{
    struct Case
    {
        int32 events;
        std::vector<int32> positions;
    } cases[] = {{200, {}}, {201, {0, 200}}, {401, {0, 200, 400}}};
    for (const Case& c : cases)
    {
        MListNode node;
        std::vector<MEvent*> events;
        for (int32 i = 0; i < c.events; ++i)
        {
            events.push_back(new TimedEvent(i));
            ASSERT_TRUE(Tree::insert(&node, events.back()));
        }
        // Inserting only marks the index as stale. The entries exist once rebuildIndex has run.
        EXPECT_NE(node.getNodeFlags() & MDataNode::kNodeIndexStale, 0u);
        node.rebuildIndex();
        EXPECT_EQ(node.getNodeFlags() & MDataNode::kNodeIndexStale, 0u);
        ASSERT_EQ(node.getIndexCount(), static_cast<int32>(c.positions.size())) << c.events;
        for (size_t i = 0; i < c.positions.size(); ++i)
            EXPECT_EQ(node.getIndexEntry(static_cast<int32>(i)), events[c.positions[i]]);
    }
}

TEST(MListNode, NoIndexWhileTheOwnerIsRecording)
{
    auto* node = new MListNode;
    ContainerEvent owner(0.0, 1.0, node);
    // With 250 events the list is long enough for an index, so a count of 0 below comes from the
    // recording alone.
    for (int32 i = 0; i < 250; ++i)
        ASSERT_TRUE(Tree::insert(node, new TimedEvent(i)));
    owner.setRecording(true);
    node->rebuildIndex();
    EXPECT_EQ(node->getIndexCount(), 0);
    // The flag has to stay set, since it tells that the index still needs to be built once
    // recording ends.
    EXPECT_NE(node->getNodeFlags() & MDataNode::kNodeIndexStale, 0u);
    // Positioning still works, by walking.
    MAccessor* accessor = node->createAccessor(MAccessor::kRead);
    // No event starts at 230.5, so the accessor stops at the last one that starts before it,
    // 230.0.
    accessor->seekTime(230.5);
    ASSERT_NE(accessor->current(), nullptr);
    EXPECT_EQ(accessor->current()->getStart(), 230.0);
    accessor->release();

    owner.setRecording(false);
    node->rebuildIndex();
    // Positions 0 and 200 get an entry; the next would be 400, beyond the 250 events.
    EXPECT_EQ(node->getIndexCount(), 2);
    owner.setChildNode(nullptr);
    node->release();
}

TEST(MListNode, LoadingSkipsEventsThatCannotBeMadeOrRead)
{
    // The first pass uses an event that the reader cannot make, the second one that it can make
    // but that reports failure while reading.
    for (int32 failing = 0; failing < 2; ++failing)
    {
        MListNode node(u"Mixed");
        ASSERT_TRUE(Tree::insert(&node, new TimedEvent(1.0)));
        if (failing == 0)
            ASSERT_TRUE(Tree::insert(&node, new UnmadeEvent(2.0)));
        else
            ASSERT_TRUE(Tree::insert(&node, new FaultyEvent(2.0)));
        ASSERT_TRUE(Tree::insert(&node, new TimedEvent(3.0)));

        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            ASSERT_TRUE(archive.writeObject(&node, true));
        }
        stream.rewind();
        FNewArchive archive(&stream, false);
        auto* read = static_cast<MListNode*>(archive.readObject("MListNode", true));
        ASSERT_NE(read, nullptr) << failing;
        EXPECT_EQ(archive.getError(), 0);
        // The event at 3.0 comes after the bad one, so its presence shows that the reader found
        // the start of the next record. The skipped event leaves no error in the archive either.
        EXPECT_EQ(startsOf(read), (std::vector<double>{1.0, 3.0}));
        EXPECT_EQ(read->getEvents().firstEvent()->getParentNode(), read);
        EXPECT_NE(read->getNodeFlags() & MDataNode::kNodeIndexStale, 0u);
        read->release();
    }
}

TEST(MListNode, ACountBeyondTheDataEndsTheReadAtTheEndOfTheData)
{
    MEventList written;
    written.ownership = 1;
    written.add(new TimedEvent(1.0));
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(written.writeBinary(archive));
    }
    // The count claims far more records than follow.
    stream.seek(0, 0);
    // The count stands at the very start of the stream, so writing there replaces it and leaves
    // the single record behind it untouched.
    ASSERT_TRUE(stream.writeInt32(0x7FFFFFFF));
    stream.seek(0, 0);
    MEventList read;
    read.ownership = 1;
    FNewArchive archive(&stream, false);
    EXPECT_FALSE(read.readBinary(archive));
    // The call reports failure, but the event read before the data ran out stays in the list.
    EXPECT_EQ(read.count(), 1);
}

TEST(MListNode, AFailedSaveLeavesTheCountOfWhatWasWritten)
{
    MEventList list;
    list.ownership = 1;
    list.add(new TimedEvent(1.0));
    list.add(new TimedEvent(2.0));
    list.add(new FaultyEvent(3.0, true));
    list.add(new TimedEvent(4.0));

    FMemoryStream stream;
    FNewArchive archive(&stream, true);
    EXPECT_FALSE(list.writeBinary(archive));
    stream.seek(0, 0);
    int32 count = 0;
    ASSERT_TRUE(stream.readInt32(count));
    // The third event fails and the fourth is not counted, so the stored count must be 2 and not
    // the 4 events in the list. A reader then expects just the records that are complete.
    EXPECT_EQ(count, 2);
}

TEST(MListNode, SkippingEventsLeavesThemOutOfTheAttributes)
{
    MListNode node(u"Track");
    ASSERT_TRUE(Tree::insert(&node, new TimedEvent(1.0)));
    FAttributes full;
    ASSERT_TRUE(node.storeAttributes(full));
    EXPECT_EQ(full.getListCount("Events"), 1);
    {
        // The mode holds for this block only. The name is still stored while the events are left
        // out.
        ArchiveModeScope skip(kArchiveSkipEvents);
        FAttributes bare;
        ASSERT_TRUE(node.storeAttributes(bare));
        EXPECT_EQ(bare.getListCount("Events"), 0);
        EXPECT_EQ(std::u16string(bare.getWideStringPtr("Name")), u"Track");
    }
    // As a file would give them back: new events, not the live ones.
    ASSERT_TRUE(FAttributes::resolveObjects(&full));
    // A different node class takes up the attributes that an MListNode stored, so the form is not
    // tied to the class that wrote it.
    MPartNode restored;
    ASSERT_TRUE(restored.restoreAttributes(full));
    EXPECT_EQ(startsOf(&restored), (std::vector<double>{1.0}));
    EXPECT_EQ(restored.getEvents().firstEvent()->getParentNode(), &restored);
}

TEST(MListNode, CopiesCopyTheEvents)
{
    MListNode node(u"Source");
    auto* event = new TimedEvent(1.0);
    ASSERT_TRUE(Tree::insert(&node, event));
    auto* copy = static_cast<MListNode*>(node.clone());
    ASSERT_EQ(copy->count(), 1);
    EXPECT_NE(copy->getEvents().firstEvent(), event);
    EXPECT_EQ(copy->getEvents().firstEvent()->getParentNode(), copy);
    EXPECT_NE(copy->getNodeFlags() & MDataNode::kNodeKeepIndex, 0u);
    copy->release();

    MEventList list(node.getEvents());
    // The copied list owns its events, which are new objects and not those of the node.
    EXPECT_EQ(list.ownership, 1);
    ASSERT_EQ(list.count(), 1);
    EXPECT_NE(list.firstEvent(), event);
    // Assigning the list to itself must not empty it before the copy is made.
    list.assign(list);
    EXPECT_EQ(list.count(), 1);
}

TEST(MListNode, AnEventThatTheAttributesNameTwiceIsRestoredOnce)
{
    MListNode source(u"Source");
    auto* first = new TimedEvent(1.0);
    auto* second = new TimedEvent(2.0);
    ASSERT_TRUE(Tree::insert(&source, first));
    ASSERT_TRUE(Tree::insert(&source, second));
    FAttributes list;
    list.addListObject("Events", first, false);
    list.addListObject("Events", second, false);
    // Names the second event again. Linking the same object twice would make it its own neighbour
    // and spoil the chain, so the repeat has to be dropped.
    list.addListObject("Events", second, false);
    ASSERT_TRUE(FAttributes::resolveObjects(&list));
    MListNode restored;
    ASSERT_TRUE(restored.restoreAttributes(list));
    EXPECT_EQ(restored.count(), 2);
    EXPECT_EQ(startsOf(&restored), (std::vector<double>{1.0, 2.0}));
    MEvent* last = restored.getEvents().lastEvent();
    // Confirms that the refused repeat left the back link of the last event alone.
    EXPECT_EQ(last->getPrevious(), restored.getEvents().firstEvent());
}
