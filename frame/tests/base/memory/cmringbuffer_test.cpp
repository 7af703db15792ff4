/*
 * Pushes bytes through a ring in short scripts and in one two-thread run, and checks the counts
 * that read and write return against getUsed and getFree. Each test builds its own ring, so
 * nothing carries over from one to the next. Both calls may move fewer bytes than asked, and the
 * threaded test depends on that: each side goes on from the count it got back and takes no lock of
 * its own.
 */
#include "base/memory/cmringbuffer.h"

#include "base/notify/fhostclasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

using namespace Veltraxon;

TEST(CmRingBuffer, TakesOnlyWhatIsFree)
{
    CmRingBuffer ring(4);
    EXPECT_EQ(ring.getSize(), 4u);
    EXPECT_EQ(ring.write("abcdef", 6), 4u);
    EXPECT_EQ(ring.getFree(), 0u);
    EXPECT_EQ(ring.getUsed(), 4u);
    EXPECT_EQ(ring.write("g", 1), 0u);
    char out[8] = {};
    // Only four of the eight zeroed bytes are filled, so the fifth still ends the text for the
    // comparison below.
    EXPECT_EQ(ring.read(out, 8), 4u);
    EXPECT_STREQ(out, "abcd");
    EXPECT_EQ(ring.read(out, 1), 0u);
    EXPECT_EQ(ring.write(nullptr, 1), 0u);
    EXPECT_EQ(ring.read(nullptr, 1), 0u);
}

TEST(CmRingBuffer, WrapsInOrder)
{
    CmRingBuffer ring(4);
    char out[8] = {};
    // Three bytes go through first so that the next four do not start at the beginning of the
    // storage and their order is checked across its end.
    ASSERT_EQ(ring.write("xyz", 3), 3u);
    ASSERT_EQ(ring.read(out, 3), 3u);
    EXPECT_EQ(ring.write("1234", 4), 4u);
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(ring.read(out, 4), 4u);
    EXPECT_STREQ(out, "1234");
}

TEST(CmRingBuffer, UsedAndFreeAddUpToTheSize)
{
    CmRingBuffer ring(7);
    char scratch[16] = {};
    struct Step
    {
        bool write;
        uint32 count;
    };
    // With a size of 7 the used count goes 5, 3, 7, 0, 7, 4, 5, 0. The last step asks for 9 bytes
    // and gets the 5 that are left.
    const Step steps[] = {{true, 5}, {false, 2}, {true, 4}, {false, 7},
                          {true, 7}, {false, 3}, {true, 1}, {false, 9}};
    for (const Step& step : steps)
    {
        if (step.write)
            ring.write("ABCDEFGHIJKLMNOP", step.count);
        else
            ring.read(scratch, step.count);
        EXPECT_EQ(ring.getUsed() + ring.getFree(), ring.getSize());
    }
}

TEST(CmRingBuffer, SetSizeDiscardsUnreadData)
{
    CmRingBuffer ring(4);
    ring.write("ab", 2);
    EXPECT_EQ(ring.setSize(16), kResultOk);
    EXPECT_EQ(ring.getSize(), 16u);
    EXPECT_EQ(ring.getUsed(), 0u);
    ring.write("ab", 2);
    ring.reset();
    EXPECT_EQ(ring.getUsed(), 0u);
}

TEST(CmRingBuffer, CloneCopiesDataAndPositions)
{
    CmRingBuffer ring(4);
    ring.write("abc", 3);
    char first;
    ring.read(&first, 1);
    CmObject* copy = ring.clone();
    auto* clone = static_cast<CmRingBuffer*>(copy);
    EXPECT_STREQ(copy->className(), "CmRingBuffer");
    char out[4] = {};
    // One of the three bytes was read before cloning, so the copy starts with two. Draining it
    // leaves the original's two in place.
    EXPECT_EQ(clone->read(out, 4), 2u);
    EXPECT_STREQ(out, "bc");
    EXPECT_EQ(ring.getUsed(), 2u);
    copy->releaseRef();
}

TEST(CmRingBuffer, AnswersItsInterface)
{
    auto* ring = new CmRingBuffer(2);
    void* obj = nullptr;
    ASSERT_EQ(ring->queryInterface(IRingBuffer::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IRingBuffer*>(ring));
    EXPECT_EQ(ring->getRefCount(), 2);
    static_cast<IRingBuffer*>(obj)->release();
    ASSERT_EQ(ring->queryInterface(CmObject::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<CmObject*>(ring));
    ring->release();
}

TEST(CmRingBuffer, HostGetterMakesAnEmptyRing)
{
    FHostClasses::runRegistrars();
    FUnknown* unknown = FHostClasses::getInstance(IRingBuffer::iid);
    ASSERT_NE(unknown, nullptr);
    void* obj = nullptr;
    ASSERT_EQ(unknown->queryInterface(IRingBuffer::iid, &obj), kResultOk);
    // The query took a reference of its own, which keeps the ring alive after this one is given
    // back.
    unknown->release();
    auto* ring = static_cast<IRingBuffer*>(obj);
    EXPECT_EQ(ring->getSize(), 0u);
    EXPECT_EQ(ring->getFree(), 0u);
    EXPECT_EQ(ring->getUsed(), 0u);
    EXPECT_EQ(ring->write("a", 1), 0u);
    EXPECT_EQ(ring->setSize(3), kResultOk);
    EXPECT_EQ(ring->write("abcd", 4), 3u);
    ring->release();
}

TEST(CmRingBuffer, OneWriterAndOneReaderThread)
{
    CmRingBuffer ring(61);
    constexpr uint32 total = 200000;
    std::thread writer(
        [&]
        {
            uint32 sent = 0;
            uint8 chunk[37];
            while (sent < total)
            {
                // Lengths run from 1 to 37 and are capped by what is left, so sent ends exactly on
                // total.
                uint32 count = std::min<uint32>(1 + sent % 37, total - sent);
                for (uint32 i = 0; i < count; ++i)
                    chunk[i] = static_cast<uint8>((sent + i) * 7);
                // Only the accepted bytes count. The next round rebuilds the chunk from the new
                // position, so a partial write neither loses nor repeats a byte.
                sent += ring.write(chunk, count);
                if (ring.getFree() == 0) std::this_thread::yield();
            }
        });
    uint32 received = 0;
    uint32 faults = 0;
    uint8 chunk[23];
    while (received < total)
    {
        uint32 n = ring.read(chunk, 1 + received % 23);
        // The expected value depends only on the position in the stream, so a lost or doubled byte
        // shifts the pattern and shows up.
        for (uint32 i = 0; i < n; ++i)
            if (chunk[i] != static_cast<uint8>((received + i) * 7)) ++faults;
        received += n;
        if (n == 0) std::this_thread::yield();
    }
    writer.join();
    EXPECT_EQ(faults, 0u);
    EXPECT_EQ(ring.getUsed(), 0u);
}
