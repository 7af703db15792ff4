// Readers walking a node on their own threads while a writer thread inserts
// and removes: the root's lock must never let a reader see a list or array
// in the middle of a change.

#include "model/access/maccessor.h"
#include "model/nodes/marraynode.h"
#include "model/nodes/mlistnode.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace ModelTesting;

namespace
{

// Checks one whole walk: links agree both ways, starts never go down, the
// count matches. Answers an empty text when all is well.
std::string checkWalk(MDataNode* node)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kRead);
    int32 walked = 0;
    double lastStart = -1.0;
    MEvent* previous = nullptr;
    std::string fault;
    while (MEvent* event = accessor->next())
    {
        if (event->getStart() < lastStart) fault = "order";
        if (event->getPrevious() != previous) fault = "back link";
        if (event->getParentNode() != node) fault = "parent";
        lastStart = event->getStart();
        previous = event;
        ++walked;
    }
    if (walked != accessor->count()) fault = "count";
    // Positioning by time uses the sparse index of a list node.
    accessor->seekTime(lastStart / 2.0);
    if (walked > 0 && !accessor->current()) fault = "seek";
    accessor->release();
    return fault;
}

void runReadersAgainstAWriter(MDataNode* node)
{
    constexpr int32 kInserts = 600;
    constexpr int32 kReaders = 3;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);

    std::atomic<bool> writing{true};
    std::atomic<int32> progress{0};
    std::atomic<int32> walks{0};
    std::vector<std::string> faults(kReaders);
    std::vector<std::thread> readers;
    for (int32 r = 0; r < kReaders; ++r)
    {
        readers.emplace_back(
            [&, r]
            {
                // Bounded by the writer's end and by the deadline. A reader
                // walks again once the writer moved on, so that the readers
                // overlap the writer's changes without starving it.
                while (writing.load() && std::chrono::steady_clock::now() < deadline)
                {
                    const int32 seen = progress.load();
                    std::string fault = checkWalk(node);
                    if (!fault.empty() && faults[r].empty()) faults[r] = fault;
                    walks.fetch_add(1);
                    while (progress.load() == seen && writing.load() &&
                           std::chrono::steady_clock::now() < deadline)
                        std::this_thread::yield();
                }
            });
    }

    std::thread writer(
        [&]
        {
            // The readers' threads may start late on a loaded machine: begin
            // once one of them has walked, so that they overlap the writer.
            while (walks.load() == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            for (int32 i = 0; i < kInserts && std::chrono::steady_clock::now() < deadline; ++i)
            {
                MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
                // Scattered starts make insertions land all over the node.
                accessor->insert(new TimedEvent((i * 7919) % 1000 * 0.01, 0.1));
                if (i % 5 == 4)
                {
                    accessor->first();
                    accessor->removeCurrent();
                }
                accessor->release();
                progress.fetch_add(1);
            }
            writing = false;
        });

    writer.join();
    for (std::thread& reader : readers)
        reader.join();
    for (int32 r = 0; r < kReaders; ++r)
        EXPECT_EQ(faults[r], "") << "reader " << r;
    EXPECT_GT(walks.load(), 0);
    EXPECT_EQ(node->count(), 600 - 120);
    EXPECT_EQ(checkWalk(node), "");
}

} // namespace

TEST(ConcurrentAccess, ReadersNeverSeeAHalfLinkedList)
{
    Tree tree;
    auto* node = new MListNode;
    ASSERT_TRUE(Tree::insert(tree.top, new ContainerEvent(0.0, 100.0, node)));
    runReadersAgainstAWriter(node);
    node->release();
}

TEST(ConcurrentAccess, ReadersNeverSeeAHalfShiftedArray)
{
    Tree tree;
    auto* node = new MArrayNode;
    ASSERT_TRUE(Tree::insert(tree.top, new ContainerEvent(0.0, 100.0, node)));
    runReadersAgainstAWriter(node);
    node->release();
}
