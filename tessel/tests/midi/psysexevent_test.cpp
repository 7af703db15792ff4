/*
 * Exercises a growable, reference-counted buffer of sysex bytes and the MIDI event built on it.
 * Input bytes go in through appends, replacement, attributes or a binary stream, and two helpers
 * read them back as vectors to compare with what is expected. The buffer and the event must pick
 * the same run of bytes from the same input, so one table of cases drives both. Damaged input,
 * such as counts larger than the data, must leave the bytes that are really there and report
 * failure. The last test follows the reference count while an event shares a buffer and a copy
 * does not.
 */
#include "midi/psysexevent.h"

#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using SysexBytes = std::vector<uint8>;

// Reads through byteAt up to getCount, so spare capacity never reaches the comparison.
SysexBytes chunkBytes(const PSysexChunk& chunk)
{
    SysexBytes out;
    for (int32 i = 0; i < chunk.getCount(); ++i)
        out.push_back(chunk.byteAt(i));
    return out;
}

// Asks for the size first, with no destination, then copies into a vector of that size. An event
// without data answers 0, which gives an empty vector.
SysexBytes sysexEventBytes(const PMidiEvent& event)
{
    SysexBytes out(std::size_t(event.getBytes(nullptr, 0)));
    event.getBytes(out.data(), int32(out.size()));
    return out;
}

// A whole message of six bytes with a stray 0x55 after its F7. The extra byte tells a run that
// stops at F7 (6 bytes) from one that takes the whole buffer (7).
const SysexBytes kIdentityInquiry = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x55};
// Built from the vector above, so it must stay below it: objects in one source file are
// initialized in the order they are defined.
const SysexBytes kInquiryMessage(kIdentityInquiry.begin(), kIdentityInquiry.begin() + 6);

} // namespace

// Capacity grows in steps of 32 and does not double. The 33rd byte takes it from 32 to 64, and 33
// + 40 = 73 bytes need a third step, to 96.
TEST(PSysexChunk, GrowsInStepsAndAnswersZeroOutside)
{
    auto* chunk = new PSysexChunk;
    EXPECT_EQ(chunk->getCount(), 0);
    EXPECT_EQ(chunk->getCapacity(), 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE(chunk->appendByte(uint8(i)));
    EXPECT_EQ(chunk->getCapacity(), 32);
    EXPECT_TRUE(chunk->appendByte(0x7F));
    EXPECT_EQ(chunk->getCapacity(), 64);
    const uint8 more[40] = {};
    EXPECT_TRUE(chunk->appendBytes(more, 40));
    EXPECT_EQ(chunk->getCount(), 73);
    EXPECT_EQ(chunk->getCapacity(), 96);
    // Bytes 31 and 32 lie on either side of the first growth, so they show that the old contents
    // were carried over and the new byte follows them.
    EXPECT_EQ(chunk->byteAt(31), 31);
    EXPECT_EQ(chunk->byteAt(32), 0x7F);
    // Index 73 is within the capacity of 96 but past the count, and the count is what decides.
    EXPECT_EQ(chunk->byteAt(73), 0);
    EXPECT_EQ(chunk->byteAt(-1), 0);
    // A null source with a positive length is refused and leaves the count as it was.
    EXPECT_FALSE(chunk->appendBytes(nullptr, 3));
    EXPECT_EQ(chunk->getCount(), 73);
    chunk->release();
}

TEST(PSysexChunk, ReplaceTakesARunWithinTheBuffer)
{
    struct Case
    {
        const char* name;
        SysexBytes buffer;
        int32 length;
        SysexBytes expected;
    };
    const Case cases[] = {
        {"length 0 to the first F7", kIdentityInquiry, 0, kInquiryMessage},
        {"length -1 the same", kIdentityInquiry, -1, kInquiryMessage},
        {"a given length as it is", kIdentityInquiry, 3, {0xF0, 0x7E, 0x7F}},
        {"a length beyond the buffer", kIdentityInquiry, 100, kIdentityInquiry},
        {"no F7: the buffer's bytes", {0xF0, 0x43, 0x10}, 0, {0xF0, 0x43, 0x10}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Exactly the buffer's size on the heap, so that a read past it is caught.
        std::vector<uint8> exact(c.buffer);
        PSysexChunk chunk;
        chunk.appendByte(0x11); // replaced, not appended to
        EXPECT_TRUE(chunk.replace(exact.data(), c.length, int32(exact.size())));
        EXPECT_EQ(chunkBytes(chunk), c.expected);

        auto* event = new PSysexEvent(exact.data(), c.length, int32(exact.size()));
        // Copied into a vector because the event, and the bytes it points to, are let go at the
        // end of this pass.
        const SysexBytes data(event->getData(), event->getData() + event->getDataLength());
        EXPECT_EQ(data, c.expected);
        EXPECT_EQ(sysexEventBytes(*event), c.expected);
        EXPECT_EQ(event->getStatusByte(), 0xF0);
        event->release();

        // The plain event takes the same run.
        PMidiEvent plain(exact.data(), c.length, int32(exact.size()));
        EXPECT_EQ(SysexBytes(plain.getSysexData(), plain.getSysexData() + plain.getSysexLength()),
                  c.expected);
    }

    // Events start at the first F0, as the plain event does; no F0, no data.
    const SysexBytes leading = {0x00, 0x12, 0xF0, 0x05, 0xF7, 0x01};
    // The F0 is at index 2 and the F7 at index 4, so three bytes remain; the two before and the
    // one after are dropped.
    auto* event = new PSysexEvent(leading.data(), 0, int32(leading.size()));
    EXPECT_EQ(sysexEventBytes(*event), (SysexBytes{0xF0, 0x05, 0xF7}));
    event->release();
    const SysexBytes none = {0x01, 0x02, 0xF7};
    // The F7 here has no F0 before it, so it ends nothing and the event stays empty.
    event = new PSysexEvent(none.data(), -1, int32(none.size()));
    EXPECT_EQ(event->getDataLength(), 0);
    EXPECT_EQ(event->getSysexData(), nullptr);
    event->release();
}

TEST(PSysexChunk, AttributeFormsRoundTrip)
{
    PSysexChunk chunk;
    chunk.replace(kIdentityInquiry.data(), 0, int32(kIdentityInquiry.size()));
    FAttributes attributes;
    ASSERT_TRUE(chunk.storeAttributes(attributes));
    int32 size = 0;
    EXPECT_TRUE(attributes.getInt("ChunkSize0", size));
    EXPECT_EQ(size, 6);
    // The block must be as long as the stored size says, without the unused capacity.
    EXPECT_EQ(attributes.getBinarySize("Chunk0"), 6u);
    PSysexChunk back;
    EXPECT_TRUE(back.restoreAttributes(attributes));
    EXPECT_TRUE(back.isEqual(&chunk));

    // An older dump in numbered pieces reads back in order.
    FAttributes pieces;
    const uint8 first[] = {0xF0, 0x43, 0x10};
    const uint8 second[] = {0x4C, 0x00, 0xF7};
    // The counter gives the number of pieces; each has its own size and block, numbered from 0.
    pieces.setInt("ChunkCounter", 2);
    pieces.setInt("ChunkSize0", 3);
    pieces.setBinary("Chunk0", first, 3);
    pieces.setInt("ChunkSize1", 3);
    pieces.setBinary("Chunk1", second, 3);
    PSysexChunk joined;
    EXPECT_TRUE(joined.restoreAttributes(pieces));
    EXPECT_EQ(chunkBytes(joined), (SysexBytes{0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7}));

    // A stored size beyond its block takes the block's bytes only.
    FAttributes lying;
    lying.setInt("ChunkSize0", 1000000);
    lying.setBinary("Chunk0", first, 3);
    PSysexChunk bounded;
    // The bytes are kept even though the result is false, so a caller must not take false to mean
    // an empty buffer.
    EXPECT_FALSE(bounded.restoreAttributes(lying));
    EXPECT_EQ(chunkBytes(bounded), SysexBytes(first, first + 3));
}

TEST(PSysexChunk, BinaryFormRoundTripsAndStopsAtTheData)
{
    PSysexChunk chunk;
    // 70 bytes pass two growth steps (32 and 64), so the round trip covers a buffer that has been
    // enlarged.
    for (int i = 0; i < 70; ++i)
        chunk.appendByte(uint8(i));
    FMemoryStream stream;
    ASSERT_TRUE(chunk.writeBytes(stream));
    // A four-byte count precedes the bytes.
    EXPECT_EQ(stream.getSize(), 4 + 70);
    stream.rewind();
    PSysexChunk back;
    EXPECT_TRUE(back.readBytes(stream));
    EXPECT_TRUE(back.isEqual(&chunk));

    // A count larger than the bytes there: what is there, and a failure.
    FMemoryStream shortened;
    // The count is close to the largest int32, while only three bytes follow it.
    shortened.writeInt32(0x7FFFFFF0);
    const uint8 few[] = {1, 2, 3};
    shortened.writeRaw(few, 3);
    shortened.rewind();
    PSysexChunk cut;
    EXPECT_FALSE(cut.readBytes(shortened));
    EXPECT_EQ(chunkBytes(cut), SysexBytes(few, few + 3));

    FMemoryStream negative;
    negative.writeInt32(-4);
    negative.rewind();
    // The buffer still holds the three bytes of the previous read, so this also shows that a
    // negative count empties it.
    EXPECT_FALSE(cut.readBytes(negative));
    EXPECT_EQ(cut.getCount(), 0);
}

TEST(PSysexEvent, SharesItsChunkOrHasNoData)
{
    auto* empty = new PSysexEvent;
    // The two getters differ on an empty event: getData still gives a pointer, while getSysexData
    // gives null.
    EXPECT_NE(empty->getData(), nullptr);
    EXPECT_EQ(empty->getDataLength(), 0);
    EXPECT_EQ(empty->getSysexData(), nullptr);
    EXPECT_EQ(empty->getBytes(nullptr, 0), 0);
    EXPECT_TRUE(empty->isSysex());
    empty->release();

    auto* chunk = new PSysexChunk;
    chunk->replace(kIdentityInquiry.data(), 0, int32(kIdentityInquiry.size()));
    EXPECT_EQ(chunk->getRefCount(), 1);
    auto* event = new PSysexEvent(chunk);
    // The event takes a reference of its own. The test keeps the first one and must still release
    // it after the event is gone.
    EXPECT_EQ(chunk->getRefCount(), 2);
    EXPECT_EQ(event->getData(), chunk->getData());
    EXPECT_EQ(sysexEventBytes(*event), kInquiryMessage);

    // A copy has bytes of its own.
    auto* copy = static_cast<PSysexEvent*>(event->clone());
    EXPECT_STREQ(copy->className(), "PSysexEvent");
    EXPECT_TRUE(copy->isEqual(event));
    EXPECT_NE(copy->getChunk(), chunk);
    // Still 2: the copy did not add itself as a third owner.
    EXPECT_EQ(chunk->getRefCount(), 2);
    copy->release();

    event->release();
    EXPECT_EQ(chunk->getRefCount(), 1);
    chunk->release();
}
