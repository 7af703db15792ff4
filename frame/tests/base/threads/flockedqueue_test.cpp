#include "base/threads/flockedqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{

void* item(std::uintptr_t n)
{
    return reinterpret_cast<void*>(n);
}

} // namespace

TEST(FLockedQueue, PopOnEmptyAnswersNullAndStaysEmpty)
{
    FLockedQueue queue;
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.popFront(), nullptr);
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_TRUE(queue.pushBack(item(1)));
    EXPECT_FALSE(queue.isEmpty());
    EXPECT_EQ(queue.popFront(), item(1));
    EXPECT_EQ(queue.popFront(), nullptr);
    EXPECT_TRUE(queue.isEmpty());
}

TEST(FLockedQueue, FrontItemsComeFirst)
{
    FLockedQueue queue;
    EXPECT_TRUE(queue.pushFront(item(1)));
    EXPECT_TRUE(queue.pushBack(item(2)));
    EXPECT_TRUE(queue.pushFront(item(3)));
    EXPECT_EQ(queue.popFront(), item(3));
    EXPECT_EQ(queue.popFront(), item(1));
    EXPECT_EQ(queue.popFront(), item(2));
    EXPECT_TRUE(queue.isEmpty());
}

TEST(FLockedQueue, DestructionLeavesItemsAlone)
{
    // The queue does not own its items: they must survive it.
    int values[2] = {1, 2};
    {
        FLockedQueue queue;
        queue.pushBack(&values[0]);
        queue.pushBack(&values[1]);
    }
    EXPECT_EQ(values[0] + values[1], 3);
}

TEST(FLockedQueue, ManyProducersAndConsumersSeeEveryItemOnce)
{
    FLockedQueue queue;
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 2000;
    constexpr int kTotal = kProducers * kPerProducer;
    std::vector<std::atomic<int>> seen(kTotal + 1);
    std::atomic<int> consumed{0};
    std::atomic<int> outOfOrder{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back(
            [&, p]
            {
                for (int i = 0; i < kPerProducer; ++i)
                    queue.pushBack(item(std::uintptr_t(p * kPerProducer + i + 1)));
            });
    for (int c = 0; c < 2; ++c)
        threads.emplace_back(
            [&]
            {
                std::vector<int> last(kProducers, -1);
                while (consumed.load() < kTotal)
                {
                    auto n = reinterpret_cast<std::uintptr_t>(queue.popFront());
                    if (n == 0)
                    {
                        std::this_thread::yield();
                        continue;
                    }
                    ++seen[n];
                    ++consumed;
                    // One consumer sees each producer's items in the order pushed.
                    int producer = int((n - 1) / kPerProducer);
                    int index = int((n - 1) % kPerProducer);
                    if (index <= last[producer]) ++outOfOrder;
                    last[producer] = index;
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(consumed.load(), kTotal);
    EXPECT_EQ(outOfOrder.load(), 0);
    for (int n = 1; n <= kTotal; ++n)
        ASSERT_EQ(seen[n].load(), 1) << n;
    EXPECT_TRUE(queue.isEmpty());
}
