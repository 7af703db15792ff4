/*
 * Checks a queue of untyped pointers that can be added to and removed from at both ends, by many
 * threads. It owns its nodes but not the elements, and null is its answer when empty, so the
 * elements here are numbers from 1 up dressed as pointers. The single-threaded cases fix the order
 * and the way back from empty; the threaded ones tag each element so that losses, doubles and
 * changes of order can be counted.
 */
#include "base/threads/flockedqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{

void* lockedQueueElement(std::uintptr_t n)
{
    // The result is a mere tag and must not be dereferenced. Zero is ruled out, as it would look
    // like the answer of an empty queue.
    return reinterpret_cast<void*>(n);
}

} // namespace

TEST(FLockedQueue, PrependedComesBeforeTheAppendedAndRemoveLastTakesTheTail)
{
    FLockedQueue queue;
    EXPECT_TRUE(queue.append(lockedQueueElement(1)));
    EXPECT_TRUE(queue.append(lockedQueueElement(2)));
    EXPECT_TRUE(queue.prepend(lockedQueueElement(3)));
    EXPECT_EQ(queue.count(), 3);
    EXPECT_EQ(queue.removeFirst(), lockedQueueElement(3));
    EXPECT_EQ(queue.removeFirst(), lockedQueueElement(1));
    EXPECT_EQ(queue.removeFirst(), lockedQueueElement(2));
    EXPECT_TRUE(queue.isEmpty());

    for (std::uintptr_t n = 1; n <= 3; ++n)
        queue.append(lockedQueueElement(n));
    // Taking from the tail twice and then from the head shows that the links hold in both
    // directions while the queue shrinks to nothing.
    EXPECT_EQ(queue.removeLast(), lockedQueueElement(3));
    EXPECT_EQ(queue.removeLast(), lockedQueueElement(2));
    EXPECT_EQ(queue.removeFirst(), lockedQueueElement(1));
    EXPECT_TRUE(queue.isEmpty());
}

TEST(FLockedQueue, EmptyQueueAnswersNullAndWorksAgainAfterTheLastNodeWent)
{
    // Each way of taking the last node must clear both head and tail: a stale
    // tail makes the next append link behind a freed node, a stale head makes
    // the next prepend do so (ASan sees either).
    enum Take
    {
        first,
        last
    };
    for (Take take : {first, last})
        for (bool thenPrepend : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "take " << take << " then prepend " << thenPrepend);
            FLockedQueue queue;
            EXPECT_EQ(queue.removeFirst(), nullptr);
            EXPECT_EQ(queue.removeLast(), nullptr);
            EXPECT_EQ(queue.count(), 0);
            EXPECT_TRUE(queue.isEmpty());

            queue.append(lockedQueueElement(1));
            // The only node is head and tail at once, so each of the two removals has to reset
            // both ends.
            EXPECT_EQ(take == first ? queue.removeFirst() : queue.removeLast(), lockedQueueElement(1));
            EXPECT_EQ(queue.count(), 0);
            EXPECT_EQ(queue.removeFirst(), nullptr);
            EXPECT_EQ(queue.removeLast(), nullptr);

            EXPECT_TRUE(thenPrepend ? queue.prepend(lockedQueueElement(5))
                                    : queue.append(lockedQueueElement(5)));
            // A second element makes the ends differ: 5 must come from the head and 6 from the
            // tail, whichever way 5 was put in.
            queue.append(lockedQueueElement(6));
            EXPECT_EQ(queue.count(), 2);
            EXPECT_EQ(queue.removeFirst(), lockedQueueElement(5));
            EXPECT_EQ(queue.removeLast(), lockedQueueElement(6));
            EXPECT_TRUE(queue.isEmpty());
        }
}

TEST(FLockedQueue, DestructionFreesTheNodesAndLeavesTheElementsAlone)
{
    // The nodes are freed (the leak checker would see them otherwise); the
    // elements are not the queue's and must survive it.
    int values[3] = {1, 2, 3};
    {
        FLockedQueue queue;
        queue.append(&values[0]);
        queue.append(&values[1]);
        queue.prepend(&values[2]);
    }
    // The values live outside the queue's block; had the queue tried to free them, this would not
    // be reached intact.
    EXPECT_EQ(values[0] + values[1] + values[2], 6);
}

TEST(FLockedQueue, EightProducersAndOneDrainingConsumerLoseAndDuplicateNothing)
{
    FLockedQueue queue;
    constexpr int kProducers = 8;
    constexpr int kPerProducer = 100000;
    constexpr int kTotal = kProducers * kPerProducer;
    // Elements run from 1 to kTotal, so the extra place lets the element serve as the index
    // directly.
    std::vector<std::uint8_t> seen(kTotal + 1, 0);
    int duplicates = 0;
    int outOfOrder = 0;
    // This counter and the two above are plain ints: the consumer alone touches them while it
    // runs, and the main thread reads them after the join.
    int taken = 0;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back(
            [&queue, p]
            {
                for (int i = 0; i < kPerProducer; ++i)
                    queue.append(lockedQueueElement(std::uintptr_t(p * kPerProducer + i + 1)));
            });
    // The only remover, draining as the GUI thread's idle handlers do.
    std::thread consumer(
        [&]
        {
            std::vector<int> last(kProducers, -1);
            while (taken < kTotal)
            {
                if (queue.isEmpty())
                {
                    std::this_thread::yield();
                    continue;
                }
                while (!queue.isEmpty())
                {
                    auto n = reinterpret_cast<std::uintptr_t>(queue.removeFirst());
                    // With a single remover the queue can only grow between isEmpty and
                    // removeFirst, so the pair needs no common lock. With a second remover this
                    // would not hold. A failure returns from the lambda and ends the consumer.
                    ASSERT_NE(n, 0u) << "a queue seen non-empty by its only remover answered null";
                    if (seen[n]++) ++duplicates;
                    ++taken;
                    // Undoes the producers' numbering: element 250001 gives 250000 / 100000 = 2 as
                    // the producer and the remainder 50000 as the index.
                    const int producer = int((n - 1) / kPerProducer);
                    const int index = int((n - 1) % kPerProducer);
                    // Appending keeps each producer's own order, so its indices must rise. How the
                    // producers mix is left open.
                    if (index <= last[producer]) ++outOfOrder;
                    last[producer] = index;
                }
            }
        });
    for (auto& thread : producers)
        thread.join();
    consumer.join();
    EXPECT_EQ(taken, kTotal);
    EXPECT_EQ(duplicates, 0);
    EXPECT_EQ(outOfOrder, 0);
    int missing = 0;
    // Catches elements that never came, as well as those that came twice.
    for (int n = 1; n <= kTotal; ++n)
        if (seen[n] != 1) ++missing;
    EXPECT_EQ(missing, 0);
    EXPECT_TRUE(queue.isEmpty());
}

TEST(FLockedQueue, RemovingFromBothEndsWhileOthersAddKeepsTheCount)
{
    FLockedQueue queue;
    constexpr int kPerThread = 20000;
    std::atomic<int> removed{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < 2; ++p)
        threads.emplace_back(
            [&queue, p]
            {
                // One thread adds at the head and one at the tail, both with the same numbers, so
                // this case counts elements and does not look at order.
                for (int i = 1; i <= kPerThread; ++i)
                    (p ? queue.prepend(lockedQueueElement(std::uintptr_t(i)))
                       : queue.append(lockedQueueElement(std::uintptr_t(i))));
            });
    for (int c = 0; c < 2; ++c)
        threads.emplace_back(
            [&queue, &removed, c]
            {
                // Both removers may see one element left and try for it. The loser gets null,
                // yields and reads the total again, so neither waits for an element that will not
                // come.
                while (removed.load() < 2 * kPerThread)
                    if ((c ? queue.removeLast() : queue.removeFirst()) != nullptr)
                        ++removed;
                    else
                        std::this_thread::yield();
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(removed.load(), 2 * kPerThread);
    // The queue's own count must agree with the 40000 removals, which it would not if adding and
    // removing at opposite ends lost an update.
    EXPECT_EQ(queue.count(), 0);
}
