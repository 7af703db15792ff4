/*
 * Checks the containers that carry parameter changes and events through a block: a queue of
 * points, the set of such queues, a list of events and a ring of time-stamped changes. The tests
 * fill them to their limits, probe the first index beyond and call clear() to begin an empty
 * block. Clearing resets counts and leaves stored data in place, so the order of clearing, taking
 * a queue and adding points decides what a later reader sees.
 */
#include "audio/plugins/host/qebparameterchanges.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

TEST(QebParamValueQueue, EightPointsInTheOrderAdded)
{
    QebParamValueQueue queue;
    int32 index = -1;
    for (int32 i = 0; i < 8; ++i)
    {
        // The offsets fall from 100 to 93 as the index rises, so the queue is shown to keep
        // arrival order and not to sort by offset: point 7 is 100 - 7 = 93.
        ASSERT_EQ(queue.addPoint(100 - i, 0.1 * i, index), kResultOk);
        EXPECT_EQ(index, i);
    }
    EXPECT_EQ(queue.addPoint(5, 0.9, index), kResultFalse);
    EXPECT_EQ(queue.pointCount(), 8);
    int32 offset = 0;
    ParamValue value = 0.0;
    ASSERT_EQ(queue.pointAt(7, offset, value), kResultOk);
    EXPECT_EQ(offset, 93);
    EXPECT_EQ(queue.pointAt(8, offset, value), kResultFalse);
    // Stored as a single-precision float.
    ASSERT_EQ(queue.pointAt(1, offset, value), kResultOk);
    // The double 0.1 is narrowed to float when stored and widened when read, which gives this
    // exact value and not 0.1.
    EXPECT_EQ(value, 0.10000000149011612);
    // Checked against the array, not the points in use.
    queue.clear();
    EXPECT_EQ(queue.pointAt(3, offset, value), kResultOk);
}

TEST(QebParameterChanges, QueuesPerBlock)
{
    QebParameterChanges changes;
    // A request above 128 is cut to 128, which is also where addQueue() begins to return null
    // below.
    changes.allocate(200);
    EXPECT_EQ(changes.allocatedCount(), 128);
    int32 index = -1;
    EXPECT_NE(changes.addQueue(5, index), nullptr);
    // addQueue() takes a fresh queue even for an id already present, so the count becomes 2.
    // findOrAddQueue() below reuses the first one and stays at 1.
    EXPECT_NE(changes.addQueue(5, index), nullptr);
    EXPECT_EQ(changes.queueCount(), 2);
    changes.clear();
    changes.findOrAddQueue(5, index);
    changes.findOrAddQueue(5, index);
    EXPECT_EQ(changes.queueCount(), 1);
    EXPECT_TRUE(changes.contains(5));
    EXPECT_FALSE(changes.contains(6));
    changes.clear();
    for (int32 i = 0; i < 128; ++i)
        ASSERT_NE(changes.addQueue(static_cast<ParamID>(i), index), nullptr);
    EXPECT_EQ(changes.addQueue(999, index), nullptr);
    EXPECT_EQ(changes.queueAt(128), nullptr);
    EXPECT_EQ(changes.queueAt(-1), nullptr);
}

TEST(QebParameterChanges, ClearResetsOnlyTheQueuesUsed)
{
    QebParameterChanges changes;
    changes.allocate(3);
    int32 index = 0, point = 0;
    IParamValueQueue* queues[3];
    // Ids 1 to 3 land in slots 0 to 2. The pointers are kept across clear(), which recycles the
    // queues.
    for (ParamID id : {1u, 2u, 3u})
        queues[id - 1] = changes.addQueue(id, index);
    changes.clear();
    // A block with one parameter; the third queue gets a point while unused.
    changes.addQueue(1, index)->addPoint(0, 0.5, point);
    queues[2]->addPoint(0, 0.5, point);
    // Only one queue was taken since the last clear, so the reset stops after slot 0 and the point
    // in slot 2 survives.
    changes.clear();
    EXPECT_EQ(queues[0]->pointCount(), 0);
    EXPECT_EQ(queues[2]->pointCount(), 1);
    // Taking a queue does not touch its points either.
    changes.addQueue(7, index);
    changes.addQueue(8, index);
    // The third queue taken is slot 2 again, now under id 9, and it still shows the old point.
    EXPECT_EQ(changes.addQueue(9, index)->pointCount(), 1);
}

TEST(QebEventList, HoldsAtMost2047Events)
{
    auto* list = new QebEventList;
    Event event{};
    for (int32 i = 0; i < 2047; ++i)
    {
        event.sampleOffset = i;
        ASSERT_EQ(list->addEvent(event), kResultOk);
    }
    EXPECT_EQ(list->addEvent(event), kOutOfMemory);
    EXPECT_EQ(list->eventCount(), 2047);
    Event read{};
    ASSERT_EQ(list->eventAt(2046, read), kResultOk);
    EXPECT_EQ(read.sampleOffset, 2046);
    EXPECT_EQ(list->eventAt(2047, read), kResultFalse);
    list->clear();
    EXPECT_EQ(list->eventAt(0, read), kResultFalse);
    list->release();
}

TEST(SChangeRing, PopsInPushOrderAndHoldsBackLaterChanges)
{
    SChangeRing ring;
    ring.allocate(4);
    EXPECT_EQ(ring.getCapacity(), 4);
    EXPECT_TRUE(ring.push(1, 0.1f, 1.0));
    EXPECT_TRUE(ring.push(2, 0.2f, 5.0));
    EXPECT_TRUE(ring.push(3, 0.3f, 2.0));
    EXPECT_TRUE(ring.push(4, 0.4f, 3.0));
    EXPECT_FALSE(ring.push(5, 0.5f, 3.0));
    EXPECT_EQ(ring.getCount(), 4);

    std::vector<uint32> popped;
    uint32 id = 0;
    float value = 0.0f;
    // With a limit of 4.0 only the change stamped 1.0 comes out. Those stamped 2.0 and 3.0 are due
    // as well but sit behind 5.0, and pop() looks at the front only.
    while (ring.pop(4.0, id, value))
        popped.push_back(id);
    // The change stamped 5.0 holds back those behind it.
    EXPECT_EQ(popped, std::vector<uint32>{1});
    // The limit is inclusive: 5.0 releases the change stamped 5.0 and with it the two behind it.
    while (ring.pop(5.0, id, value))
        popped.push_back(id);
    EXPECT_EQ(popped, (std::vector<uint32>{1, 2, 3, 4}));
    EXPECT_EQ(value, 0.4f);
    // Round the ring again.
    for (uint32 i = 0; i < 10; ++i)
    {
        // With the first four pushes this makes 14 through a ring of 4, so the positions wrap
        // several times.
        ASSERT_TRUE(ring.push(i, 0.0f, 0.0));
        ASSERT_TRUE(ring.pop(0.0, id, value));
        EXPECT_EQ(id, i);
    }
    SChangeRing big;
    big.allocate(1000);
    EXPECT_EQ(big.getCapacity(), 128);
}

} // namespace
