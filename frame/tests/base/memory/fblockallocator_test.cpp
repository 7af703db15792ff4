/*
 * Compares returned addresses to learn where a block allocator places chunks and when it grows,
 * splits or merges. A header of kHeaderSize bytes lies between neighbours, so the next chunk
 * starts at the data address plus the rounded size plus that header. Several tests keep a guard
 * chunk allocated behind the one under test: a later answer above the guard did not come from the
 * freed space in front of it. The last test shares one allocator between eight threads.
 */
#include "base/memory/fblockallocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace
{

// Returns char pointers so that the address arithmetic in the tests counts in bytes.
char* alloc(FBlockAllocator& allocator, uint32 size)
{
    return static_cast<char*>(allocator.allocate(size));
}

constexpr uint32 kHeader = FBlockAllocator::kHeaderSize;

} // namespace

TEST(FBlockAllocator, DoublesTheBlockForALargeRequest)
{
    FBlockAllocator allocator(1024);
    char* a = alloc(allocator, 600);
    ASSERT_NE(a, nullptr);
    // A request for 600 would fit into 1024 bytes, yet it raises the block size before the first
    // block is made, so there is still just one block.
    EXPECT_EQ(allocator.getBlockSize(), 2048u);
    EXPECT_EQ(allocator.countBlocks(), 1);
    char* b = alloc(allocator, 100);
    EXPECT_EQ(b, a + 600 + kHeader);
    EXPECT_EQ(allocator.countBlocks(), 1);
    // The doubled size is kept for the next block.
    alloc(allocator, 1400);
    // The two chunks use 608 and 112 bytes with their headers. That leaves 1328 of 2048, too few
    // for 1400, so a second block is needed.
    EXPECT_EQ(allocator.countBlocks(), 2);
    EXPECT_EQ(allocator.getBlockSize(), 4096u);
}

TEST(FBlockAllocator, SplitsAFreeChunkWhenLessThanHalfIsAsked)
{
    FBlockAllocator allocator(4096);
    // Sizes are kept to multiples of 8: the chunk of 100 holds 104 bytes.
    char* p = alloc(allocator, 100);
    char* guard = alloc(allocator, 16);
    allocator.free(p);
    EXPECT_EQ(alloc(allocator, 40), p);
    // The rest, 104 - 40 - 8 = 56 bytes, follows as a free chunk of its own.
    EXPECT_EQ(alloc(allocator, 52), p + 40 + kHeader);
    // The request for 52 was rounded to 56 and used up the rest exactly, so these 8 bytes have to
    // come from behind the guard.
    EXPECT_GT(alloc(allocator, 8), guard);
}

TEST(FBlockAllocator, TakesTheWholeChunkWhenHalfOrMoreIsAsked)
{
    FBlockAllocator allocator(4096);
    char* p = alloc(allocator, 100);
    char* guard = alloc(allocator, 16);
    allocator.free(p);
    // 60 is more than half of 104, so there is no split. A split would have left 104 - 64 - 8 = 32
    // bytes, and the next small request would land below the guard.
    EXPECT_EQ(alloc(allocator, 60), p);
    // Nothing was left behind inside the old chunk.
    EXPECT_GT(alloc(allocator, 8), guard);
}

TEST(FBlockAllocator, MergesTwoNeighbouringFreeChunks)
{
    FBlockAllocator allocator(4096);
    char* a = alloc(allocator, 40);
    char* b = alloc(allocator, 30);
    EXPECT_EQ(b, a + 40 + kHeader);
    char* guard = alloc(allocator, 16);
    allocator.free(a);
    allocator.free(b);
    // 40 + 8 + 32 bytes (30 rounded up) serve 70 as one chunk, which is not split again.
    EXPECT_EQ(alloc(allocator, 70), a);
    EXPECT_GT(alloc(allocator, 8), guard);
}

TEST(FBlockAllocator, ZeroSizedRequestsNeverOverlap)
{
    FBlockAllocator allocator(1024);
    char* empty = alloc(allocator, 0);
    char* next = alloc(allocator, 16);
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(empty, next);
    std::memset(next, 0x5A, 16);
    char* another = alloc(allocator, 0);
    // The chunk may lie on either side, but an empty one still counts as a byte long and must not
    // touch the 16 bytes of its neighbour.
    EXPECT_TRUE(another >= next + 16 || another + 1 <= next);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(next[i], 0x5A);
}

TEST(FBlockAllocator, ASplitNeverWritesAHeaderThatDoesNotFit)
{
    FBlockAllocator allocator(1024);
    // 12 is rounded up to 16. A request for 4 takes 8 of them and a header the other 8, which
    // leaves nothing for a second chunk.
    char* small = alloc(allocator, 12);
    char* neighbour = alloc(allocator, 32);
    std::memset(neighbour, 0x33, 32);
    allocator.free(small);
    // Too little would be left for a header and a chunk: the whole chunk is taken.
    EXPECT_EQ(alloc(allocator, 4), small);
    char* later = alloc(allocator, 8);
    EXPECT_GT(later, neighbour);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(neighbour[i], 0x33);
}

TEST(FBlockAllocator, AnswersAreAlignedAndBounded)
{
    FBlockAllocator allocator(256);
    for (uint32 size : {1u, 3u, 7u, 9u, 13u, 100u, 255u})
    {
        char* p = alloc(allocator, size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u) << size;
    }
    // Rounding this size up or adding a header would overflow 32 bits, so the answer must be null
    // and not a tiny chunk.
    EXPECT_EQ(allocator.allocate(0xFFFFFFFFu), nullptr);
    allocator.free(nullptr);
}

TEST(FBlockAllocator, SharedBetweenThreads)
{
    constexpr int threads = 8;
    FBlockAllocator allocator(8192);
    std::vector<std::thread> workers;
    std::atomic<int> faults{0};
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(
            [&, t]
            {
                struct Held
                {
                    unsigned char* data;
                    uint32 size;
                };
                std::vector<Held> held;
                uint32 seed = 12345u + static_cast<uint32>(t);
                for (int round = 0; round < 2000; ++round)
                {
                    seed = seed * 1103515245u + 12345u;
                    // Sizes run from 1 to 300. The upper bits are used because the low bits of
                    // such a generator repeat after short periods.
                    uint32 size = 1 + (seed >> 16) % 300;
                    auto* data = static_cast<unsigned char*>(allocator.allocate(size));
                    if (!data)
                    {
                        ++faults;
                        continue;
                    }
                    std::memset(data, t + 1, size);
                    held.push_back({data, size});
                    if (held.size() == 8)
                    {
                        // Overlapping chunks would show another thread's bytes.
                        for (const Held& h : held)
                        {
                            for (uint32 k = 0; k < h.size; ++k)
                                if (h.data[k] != t + 1) ++faults;
                            allocator.free(h.data);
                        }
                        held.clear();
                    }
                }
                // 2000 rounds divide evenly by 8, so something is left here only if an allocation
                // failed.
                for (const Held& h : held)
                    allocator.free(h.data);
            });
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(faults.load(), 0);
}
