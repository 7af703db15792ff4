/*
 * Follows CmBuffer blocks, and the memory of plain Buffer objects, into and out of a pool. A put
 * hands the caller's reference to the pool and a get hands one back, so whoever gets a block must
 * put it again or release it. fill and giveBack move the memory itself without copying it. The
 * count covers only blocks lying in the pool, not those in use.
 */
#include "base/memory/fbufferpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using Veltraxon::Buffer;

TEST(FBufferPool, EmptyPoolMakesExactlyTheRequestedSize)
{
    FBufferPool pool;
    CmBuffer* block = pool.get(1234);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->getSize(), 1234u);
    EXPECT_EQ(pool.count(), 0);
    block->releaseRef();
}

TEST(FBufferPool, GetTakesTheOldestBlockThatFits)
{
    FBufferPool pool;
    CmBuffer* hundred = new CmBuffer(100);
    CmBuffer* fifty = new CmBuffer(50);
    pool.put(hundred);
    pool.put(fifty);
    // The block of 50 would be the closer fit for 40, but the order of arrival decides.
    EXPECT_EQ(pool.get(40), hundred);
    EXPECT_EQ(pool.count(), 1);
    EXPECT_EQ(pool.get(40), fifty);
    hundred->releaseRef();
    fifty->releaseRef();
}

TEST(FBufferPool, PutOfABlockWithoutMemoryReleasesIt)
{
    FBufferPool pool;
    pool.put(nullptr);
    // The pool releases this block at once instead of storing it, so the test must not release it.
    pool.put(new CmBuffer);
    EXPECT_EQ(pool.count(), 0);
}

TEST(FBufferPool, FillResizesABufferThatHasMemory)
{
    FBufferPool pool;
    pool.put(new CmBuffer(500));
    Buffer buffer(10);
    // The buffer already has memory and is resized by itself. The pooled block of 500 stays where
    // it is.
    EXPECT_TRUE(pool.fill(buffer, 300));
    EXPECT_EQ(buffer.getSize(), 300u);
    EXPECT_EQ(pool.count(), 1);
}

TEST(FBufferPool, FillMovesPooledMemoryIntoAnEmptyBuffer)
{
    FBufferPool pool;
    auto* block = new CmBuffer(500);
    void* memory = block->getData();
    block->setFillSize(7);
    pool.put(block);
    Buffer buffer;
    EXPECT_TRUE(pool.fill(buffer, 300));
    EXPECT_EQ(buffer.getData(), memory);
    // The memory moves whole, so the buffer gets the block's 500 bytes and its fill size, not the
    // 300 asked for.
    EXPECT_EQ(buffer.getSize(), 500u);
    EXPECT_EQ(buffer.getFillSize(), 7u);
    EXPECT_EQ(pool.count(), 0);

    Buffer nothingFits;
    EXPECT_TRUE(pool.fill(nothingFits, 64));
    EXPECT_EQ(nothingFits.getSize(), 64u);
}

TEST(FBufferPool, GiveBackEmptiesTheBuffer)
{
    FBufferPool pool;
    Buffer buffer(256);
    void* memory = buffer.getData();
    pool.giveBack(buffer);
    EXPECT_EQ(buffer.getData(), nullptr);
    EXPECT_EQ(buffer.getSize(), 0u);
    EXPECT_EQ(pool.count(), 1);
    pool.giveBack(buffer); // nothing left to give
    EXPECT_EQ(pool.count(), 1);

    CmBuffer* block = pool.get(200);
    EXPECT_EQ(block->getData(), memory);
    block->releaseRef();
}

TEST(FBufferPool, TrimReleasesTheBlocksGivenBackLast)
{
    FBufferPool pool;
    auto* first = new CmBuffer(10);
    first->retain(); // a reference of the test's, to look at it afterwards
    pool.put(first);
    pool.put(new CmBuffer(20));
    pool.put(new CmBuffer(30));
    // A negative limit changes nothing.
    pool.trim(-1);
    EXPECT_EQ(pool.count(), 3);
    pool.trim(1);
    EXPECT_EQ(pool.count(), 1);
    // One reference is the test's and one the pool's.
    EXPECT_EQ(first->getRefCount(), 2);
    EXPECT_EQ(pool.get(1), first);
    // The get above passed the pool's reference to the test, and this put passes it back. Trimming
    // to zero then drops it and leaves the retained one.
    pool.put(first);
    pool.trim(0);
    EXPECT_EQ(pool.count(), 0);
    EXPECT_EQ(first->getRefCount(), 1);
    first->releaseRef();
}

TEST(FBufferPool, SharedBetweenThreads)
{
    constexpr int threads = 8;
    FBufferPool pool;
    std::atomic<int> faults{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 500; ++round)
                {
                    // Sizes run from 64 to 575. Round 1 of thread 2 asks for 64 + 37 + 22 = 123
                    // bytes.
                    uint32 size = 64 + static_cast<uint32>((round * 37 + t * 11) % 512);
                    CmBuffer* block = pool.get(size);
                    if (block->getSize() < size) ++faults;
                    std::memset(block->getData(), t + 1, size);
                    Buffer plain;
                    pool.fill(plain, size);
                    std::memset(plain.getData(), t + 1, size);
                    for (uint32 k = 0; k < size; ++k)
                        if (static_cast<unsigned char*>(block->getData())[k] != t + 1) ++faults;
                    pool.giveBack(plain);
                    pool.put(block);
                    // Trimming while other threads get and put must not touch a block that is in
                    // use.
                    if (round % 50 == 0) pool.trim(16);
                }
            });
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(faults.load(), 0);
}
