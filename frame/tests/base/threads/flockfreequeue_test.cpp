/*
 * Pushes small integers disguised as pointers through a fixed-capacity ring and compares what
 * comes out, or what reaches the disposal callback, with the numbers put in. The callback `record`
 * appends to the shared `gDisposed`, which the fixture empties before a test body begins. The
 * pointers are only compared and converted back, so no real objects are needed. The last test puts
 * a producer and a consumer thread on the two ends, while the others stay on one thread.
 */
#include "base/threads/flockfreequeue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace
{

// Has no lock: flushing and destroying a queue, which lead to the callback, happen on the test's
// own thread here.
std::vector<std::uintptr_t> gDisposed;

void record(void* queueItem)
{
    gDisposed.push_back(reinterpret_cast<std::uintptr_t>(queueItem));
}

void* queueItem(std::uintptr_t n)
{
    // The result is a number in pointer form and must not be dereferenced. Tests number items from
    // 1 because 0 would normally become the null pointer, which ends a disposal run.
    return reinterpret_cast<void*>(n);
}

class FLockFreeQueueTest : public ::testing::Test
{
protected:
    // The vector outlives a single test, so leftovers of an earlier one would otherwise show up in
    // the next comparison.
    void SetUp() override { gDisposed.clear(); }
};

} // namespace

TEST_F(FLockFreeQueueTest, CapacityZeroHoldsNothing)
{
    FLockFreeQueue queue(0, record);
    EXPECT_EQ(queue.getCapacity(), 0);
    EXPECT_TRUE(queue.isEmpty());
    queue.flush();
    EXPECT_FALSE(queue.push(queueItem(1)));
    void* out = nullptr;
    EXPECT_FALSE(queue.pop(out));

    // A negative capacity is reported as 0, and the missing callback must not matter when nothing
    // is stored.
    FLockFreeQueue negative(-4, nullptr);
    EXPECT_EQ(negative.getCapacity(), 0);
    negative.flush();
    EXPECT_TRUE(negative.isEmpty());
}

TEST_F(FLockFreeQueueTest, DestructionDisposesRemainingItemsInOrder)
{
    {
        // The inner scope ends before the comparison because it is the destructor that hands the
        // remaining items to the callback.
        FLockFreeQueue queue(8, record);
        for (std::uintptr_t n = 1; n <= 3; ++n)
            ASSERT_TRUE(queue.push(queueItem(n)));
    }
    EXPECT_EQ(gDisposed, (std::vector<std::uintptr_t>{1, 2, 3}));
}

TEST_F(FLockFreeQueueTest, NullItemStopsDisposal)
{
    {
        FLockFreeQueue queue(8, record);
        ASSERT_TRUE(queue.push(queueItem(1)));
        ASSERT_TRUE(queue.push(nullptr));
        ASSERT_TRUE(queue.push(queueItem(3)));
    }
    // Disposal hands over 1, meets the null and ends there, so 3 does not reach the callback.
    EXPECT_EQ(gDisposed, (std::vector<std::uintptr_t>{1}));
}

TEST_F(FLockFreeQueueTest, FlushStopsAtANullItemAndConsumesIt)
{
    FLockFreeQueue queue(8, record);
    queue.push(queueItem(1));
    queue.push(nullptr);
    queue.push(queueItem(3));
    queue.flush();
    EXPECT_EQ(gDisposed, (std::vector<std::uintptr_t>{1}));
    // The null was taken: what follows is the item after it.
    ASSERT_FALSE(queue.isEmpty());
    EXPECT_EQ(queue.peek(), queueItem(3));
    // The second flush starts behind the consumed null, so it finds 3 and runs until the queue is
    // empty.
    queue.flush();
    EXPECT_EQ(gDisposed, (std::vector<std::uintptr_t>{1, 3}));
    EXPECT_TRUE(queue.isEmpty());
}

TEST_F(FLockFreeQueueTest, FlushOnALeadingNullReleasesNothing)
{
    FLockFreeQueue queue(8, record);
    queue.push(nullptr);
    queue.push(queueItem(2));
    queue.flush();
    EXPECT_TRUE(gDisposed.empty());
    void* out = nullptr;
    ASSERT_TRUE(queue.pop(out));
    EXPECT_EQ(out, queueItem(2));
    EXPECT_TRUE(queue.isEmpty());
}

TEST_F(FLockFreeQueueTest, FlushWithoutCallbackJustEmpties)
{
    FLockFreeQueue queue(4, nullptr);
    queue.push(queueItem(1));
    queue.push(queueItem(2));
    queue.flush();
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_TRUE(gDisposed.empty());
}

TEST_F(FLockFreeQueueTest, PeekLeavesTheNextItem)
{
    FLockFreeQueue queue(4, record);
    queue.push(queueItem(7));
    queue.push(queueItem(8));
    EXPECT_EQ(queue.peek(), queueItem(7));
    EXPECT_EQ(queue.peek(), queueItem(7));
    void* out = nullptr;
    ASSERT_TRUE(queue.pop(out));
    EXPECT_EQ(out, queueItem(7));
    EXPECT_EQ(queue.peek(), queueItem(8));
}

namespace
{
// Shows the indices, to see where they wrap.
class FLockFreeQueueIndices : public FLockFreeQueue
{
public:
    using FLockFreeQueue::FLockFreeQueue;
    int32 read() const { return readIndex.load(); }
    int32 write() const { return writeIndex.load(); }
};
} // namespace

TEST_F(FLockFreeQueueTest, IndexReachingTheCapacityWrapsToSlotZero)
{
    // With capacity 3 only two items fit at once, since one slot stays free. That is why an item
    // is popped before the third push: the read index moves to 1, slot 2 is filled, and the write
    // index goes from 2 to 0.
    FLockFreeQueueIndices queue(3, record);
    void* out = nullptr;
    ASSERT_TRUE(queue.push(queueItem(1)));
    ASSERT_TRUE(queue.push(queueItem(2)));
    EXPECT_EQ(queue.write(), 2);
    ASSERT_TRUE(queue.pop(out));
    ASSERT_TRUE(queue.push(queueItem(3))); // into slot 2: the write index wraps
    EXPECT_EQ(queue.write(), 0);
    ASSERT_TRUE(queue.pop(out));
    ASSERT_TRUE(queue.pop(out)); // from slot 2: the read index wraps
    EXPECT_EQ(out, queueItem(3));
    EXPECT_EQ(queue.read(), 0);
    ASSERT_TRUE(queue.push(queueItem(4)));
    queue.flush();
    EXPECT_EQ(gDisposed, (std::vector<std::uintptr_t>{4}));
    // Item 4 lay in slot 0, so flushing it moves the read index from 0 to 1, where it meets the
    // write index again.
    EXPECT_EQ(queue.read(), 1);
}

TEST_F(FLockFreeQueueTest, OneSlotStaysFreeAndIndicesWrap)
{
    FLockFreeQueue queue(4, record);
    // Each lap moves three items through four slots, so the laps start at slots 0, 3, 2, 1 and 0,
    // and filling up is tried from each possible position.
    for (int lap = 0; lap < 5; ++lap)
    {
        EXPECT_TRUE(queue.push(queueItem(1)));
        EXPECT_TRUE(queue.push(queueItem(2)));
        EXPECT_TRUE(queue.push(queueItem(3)));
        EXPECT_FALSE(queue.push(queueItem(4))) << "a full ring must refuse";
        void* out = nullptr;
        ASSERT_TRUE(queue.pop(out));
        EXPECT_EQ(out, queueItem(1));
        ASSERT_TRUE(queue.pop(out));
        EXPECT_EQ(out, queueItem(2));
        ASSERT_TRUE(queue.pop(out));
        EXPECT_EQ(out, queueItem(3));
        EXPECT_FALSE(queue.pop(out));
    }
    EXPECT_TRUE(gDisposed.empty());
}

TEST_F(FLockFreeQueueTest, OneProducerOneConsumerKeepOrder)
{
    FLockFreeQueue queue(16, record);
    constexpr std::uintptr_t kItems = 20000;
    std::uintptr_t expected = 1;
    // Plain variables are enough: the consumer alone touches them while it runs, and the test
    // reads them after the join.
    bool inOrder = true;
    std::thread consumer(
        [&]
        {
            while (expected <= kItems)
            {
                if (queue.isEmpty())
                {
                    std::this_thread::yield();
                    continue;
                }
                // Peek and pop must agree because this thread is the only one that takes items; a
                // push in between cannot change which is next.
                void* peeked = queue.peek();
                void* out = nullptr;
                if (!queue.pop(out) || out != peeked) inOrder = false;
                if (reinterpret_cast<std::uintptr_t>(out) != expected) inOrder = false;
                ++expected;
            }
        });
    std::thread producer(
        [&]
        {
            for (std::uintptr_t n = 1; n <= kItems; ++n)
                while (!queue.push(queueItem(n)))
                    std::this_thread::yield();
        });
    producer.join();
    consumer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(expected, kItems + 1);
    EXPECT_TRUE(queue.isEmpty());
}
