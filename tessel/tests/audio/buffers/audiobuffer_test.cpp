/*
 * Checks that single memory blocks, and pools that hand them on, keep or clear their content as
 * expected. The helpers write a byte pattern over a whole block, so a later look shows whether the
 * same content came back or a cleared block took its place. Pools are filled by recycling buffers,
 * and their order is then read back by index, which makes the choice of block and the eviction
 * visible. Most cases build a pool of their own; the start-up and shut-down cases use the global
 * one, which needs the initializer steps to run first.
 */
#include "audio/buffers/audiobuffer.h"

#include "base/object/finitializer.h"

#include "audiotesting.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// True for a buffer without a block too, since its capacity is 0 and the loop never runs; check
// the capacity or pointer as well where that matters.
bool allBytesAre(const AudioBuffer& buffer, unsigned char value)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer.getData());
    for (uint32 i = 0; i < buffer.getCapacity(); ++i)
        if (bytes[i] != value) return false;
    return true;
}

void fillWith(AudioBuffer& buffer, unsigned char value)
{
    std::memset(buffer.getData(), value, buffer.getCapacity());
}

// A pool holding blocks of these sizes, in this order.
void stock(AudioBufferPool& pool, std::initializer_list<uint32> sizes)
{
    for (uint32 size : sizes)
    {
        // Recycling takes the block out of the local buffer, so the pool keeps it after the buffer
        // goes out of scope.
        AudioBuffer buffer(size);
        pool.recycle(buffer);
    }
}

} // namespace

TEST(AudioBuffer, NewAndGrownBlocksAreClearedWhileSmallerAsksKeepTheContent)
{
    AudioBuffer empty(0);
    EXPECT_EQ(empty.getData(), nullptr);
    EXPECT_TRUE(empty.ensureCapacity(0));
    EXPECT_EQ(empty.getCapacity(), 0u);

    AudioBuffer buffer(64);
    ASSERT_NE(buffer.getData(), nullptr);
    EXPECT_TRUE(allBytesAre(buffer, 0));
    fillWith(buffer, 0xAB);
    buffer.setFill(10);
    EXPECT_TRUE(buffer.ensureCapacity(32));
    EXPECT_EQ(buffer.getCapacity(), 64u);
    EXPECT_TRUE(allBytesAre(buffer, 0xAB));
    EXPECT_EQ(buffer.getFill(), 10u);
    // Growing past 64 bytes drops the 0xAB content and puts the fill back from 10 to 0.
    EXPECT_TRUE(buffer.ensureCapacity(4096));
    EXPECT_EQ(buffer.getCapacity(), 4096u);
    EXPECT_TRUE(allBytesAre(buffer, 0));
    EXPECT_EQ(buffer.getFill(), 0u);

    AudioBuffer copy(buffer);
    EXPECT_NE(copy.getData(), buffer.getData());
    EXPECT_EQ(copy.getCapacity(), 4096u);
    AudioBuffer taker;
    taker.takeMemory(copy);
    EXPECT_EQ(taker.getCapacity(), 4096u);
    EXPECT_EQ(copy.getData(), nullptr);
    EXPECT_EQ(copy.getCapacity(), 0u);
}

TEST(AudioBufferPool, ObtainTakesTheLastBlockThatFitsAsItWasGivenBack)
{
    AudioBufferPool pool(15);
    {
        AudioBuffer first(4096), second(512), third(2048);
        fillWith(third, 0x5A);
        pool.recycle(first);
        pool.recycle(second);
        pool.recycle(third);
    }
    ASSERT_EQ(pool.count(), 3);
    AudioBuffer target;
    // Seen from the end, 2048 is the first block of at least 1000 bytes; a search from the front
    // would have given 4096.
    pool.obtain(target, 1000);
    EXPECT_EQ(target.getCapacity(), 2048u);
    EXPECT_TRUE(allBytesAre(target, 0x5A)); // not cleared
    EXPECT_EQ(pool.count(), 2);
    EXPECT_EQ(pool.capacityAt(0), 4096u);
    EXPECT_EQ(pool.capacityAt(1), 512u);

    // A buffer with a block grows its own.
    pool.obtain(target, 3000);
    // The pooled 4096 block would have fitted, but it stays where it is.
    EXPECT_EQ(target.getCapacity(), 3000u);
    EXPECT_EQ(pool.count(), 2);
    // Nothing fits: a new cleared block.
    AudioBuffer big;
    pool.obtain(big, 10000);
    EXPECT_EQ(big.getCapacity(), 10000u);
    EXPECT_TRUE(allBytesAre(big, 0));
    AudioBuffer nothing;
    pool.obtain(nothing, 0);
    EXPECT_EQ(nothing.getCapacity(), 0u);
}

TEST(AudioBufferPool, ABoundedPoolEvictsTheSmallestEarliestBlock)
{
    AudioBufferPool pool(15);
    // Two blocks tie as the smallest, so the eviction shows which of them goes first.
    for (int32 i = 0; i < 15; ++i)
        stock(pool, {static_cast<uint32>(i == 3 || i == 9 ? 100 : 1000 + i)});
    ASSERT_EQ(pool.count(), 15);
    stock(pool, {5000});
    ASSERT_EQ(pool.count(), 15);
    // The 100-byte block at index 3 went; the one at 9 stayed, now at 8.
    EXPECT_EQ(pool.capacityAt(3), 1004u);
    EXPECT_EQ(pool.capacityAt(8), 100u);
    EXPECT_EQ(pool.capacityAt(14), 5000u);

    AudioBuffer empty;
    pool.recycle(empty);
    EXPECT_EQ(pool.count(), 15);

    // A maximum of -1 sets no limit, and trimming to -1 removes nothing and returns false.
    AudioBufferPool unbounded(-1);
    for (int32 i = 0; i < 20; ++i)
        stock(unbounded, {64});
    EXPECT_EQ(unbounded.count(), 20);
    EXPECT_FALSE(unbounded.trim(-1));
    EXPECT_EQ(unbounded.count(), 20);
    EXPECT_TRUE(unbounded.trim(5));
    EXPECT_EQ(unbounded.count(), 5);
    EXPECT_TRUE(unbounded.trim(0));
    EXPECT_EQ(unbounded.count(), 0);
    unbounded.preallocate(3, 128);
    EXPECT_EQ(unbounded.count(), 3);
    EXPECT_EQ(unbounded.capacityAt(2), 128u);
}

TEST(AudioBufferPool, TheGlobalPoolComesWithTheStartUpStep)
{
    FInitializer::runAll();
    ASSERT_NE(AudioBufferPool::global(), nullptr);
    EXPECT_EQ(AudioBufferPool::global()->getMaxCount(), 15);
}

TEST(AudioBufferPoolDeathTest, TheShutDownStepDeletesTheGlobalPool)
{
    // The threadsafe style runs the statement in a freshly started process, so deleting the global
    // pool there leaves this process's pool alone. The exit code carries both checks back.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FInitializer::runAll();
            const bool made = AudioBufferPool::global() != nullptr;
            FTerminator::runAll();
            std::exit(made && AudioBufferPool::global() == nullptr ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(AudioBufferPool, ReadersOnSeveralThreadsShareOnePool)
{
    AudioBufferPool pool(15);
    AudioTesting::ThreadGroup threads;
    for (int32 t = 0; t < 4; ++t)
        threads.start(
            [&pool, t]
            {
                AudioBuffer buffer;
                for (int32 i = 0; i < 500; ++i)
                {
                    // Sizes run from 256 to 2048 bytes, shifted per thread: t = 3, i = 6 gives 9 %
                    // 8 = 1, so 512.
                    const uint32 size = 256u * static_cast<uint32>(1 + (i + t) % 8);
                    pool.obtain(buffer, size);
                    ASSERT_GE(buffer.getCapacity(), size);
                    // Touches the last byte asked for, the one a block that is too short would
                    // lack.
                    static_cast<unsigned char*>(buffer.getData())[size - 1] = static_cast<unsigned char>(t);
                    pool.recycle(buffer);
                    ASSERT_EQ(buffer.getCapacity(), 0u);
                }
            });
    threads.joinWithin(std::chrono::seconds(60));
    EXPECT_LE(pool.count(), 15);
    EXPECT_GE(pool.count(), 1);
}
