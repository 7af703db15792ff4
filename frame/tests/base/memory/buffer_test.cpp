/*
 * Exercises a growable byte block that keeps its allocated size apart from its fill size, the
 * number of bytes in use. Appending, shifting, prepending and the text conversions work on the
 * used bytes, while equality covers the whole size. The object form adds identity, cloning and an
 * archive format, tested with a full round trip and with streams that end early or hold
 * inconsistent numbers. Most tests build their input with one small helper and read the used bytes
 * back with another.
 */
#include "base/memory/buffer.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/vstring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

using Veltraxon::Buffer;
using Veltraxon::ConstString;
using Veltraxon::String;

namespace
{

// The block grows in whole steps, so the result is larger than its contents: four bytes give a
// fill size of 4 in a block of 4096.
Buffer bufferOf(const char* bytes, uint32 count)
{
    Buffer buffer;
    buffer.put(bytes, count);
    return buffer;
}

// The length is passed explicitly, so zero bytes inside the contents are kept and bytes past the
// fill size are left out.
std::string usedBytes(const Buffer& buffer)
{
    return std::string(static_cast<const char*>(buffer.getData()), buffer.getFillSize());
}

} // namespace

TEST(Buffer, AppendingGrowsInWholeSteps)
{
    Buffer buffer;
    EXPECT_EQ(buffer.getData(), nullptr);
    EXPECT_TRUE(buffer.putByte(7));
    EXPECT_EQ(buffer.getSize(), 4096u);
    EXPECT_EQ(buffer.getFillSize(), 1u);

    Buffer grown;
    // 5000 bytes need two steps of 4096, hence 8192. The later request for 100 already fits and
    // must not move the block.
    EXPECT_TRUE(grown.grow(5000));
    EXPECT_EQ(grown.getSize(), 8192u);
    void* before = grown.getData();
    EXPECT_TRUE(grown.grow(100));
    EXPECT_EQ(grown.getSize(), 8192u);
    EXPECT_EQ(grown.getData(), before);

    // A step of 0 falls back to the default when growth needs one.
    Buffer zeroStep;
    zeroStep.setGrowStep(0);
    EXPECT_TRUE(zeroStep.grow(1));
    EXPECT_EQ(zeroStep.getSize(), 4096u);
}

TEST(Buffer, FillSizeStaysWithinTheSize)
{
    Buffer buffer(16);
    EXPECT_FALSE(buffer.setFillSize(17));
    EXPECT_TRUE(buffer.setFillSize(16));
    // Shrinking the block below its fill size cuts that down as well, from 16 to 4; a size of 0
    // gives up the block altogether.
    EXPECT_TRUE(buffer.setSize(4));
    EXPECT_EQ(buffer.getFillSize(), 4u);
    EXPECT_TRUE(buffer.setSize(0));
    EXPECT_EQ(buffer.getData(), nullptr);
    EXPECT_EQ(buffer.getFillSize(), 0u);
}

TEST(Buffer, PutsTextAndRejectsMissingText)
{
    Buffer buffer;
    EXPECT_FALSE(buffer.put(nullptr, 3));
    EXPECT_FALSE(buffer.putCString(nullptr));
    EXPECT_FALSE(buffer.putString16(nullptr));
    EXPECT_TRUE(buffer.putCString("ab"));
    EXPECT_TRUE(buffer.putString16(u"c"));
    EXPECT_TRUE(buffer.putChar16(u'd'));
    // None of these three writes a terminator: two narrow letters and two 16-bit units make 6
    // bytes.
    EXPECT_EQ(buffer.getFillSize(), 2u + 2u + 2u);

    Buffer terminated;
    // This one does add the closing zero: three units of two bytes, which the comparison over 6
    // bytes includes.
    EXPECT_TRUE(terminated.putString(ConstString(u"hi")));
    ASSERT_EQ(terminated.getFillSize(), 6u);
    EXPECT_EQ(std::memcmp(terminated.getData(), u"hi", 6), 0);
}

TEST(Buffer, ShiftOpensAndClosesGaps)
{
    Buffer open = bufferOf("abcd", 4);
    // Bytes from offset 1 on move up by two. What the gap holds is not defined, so only the bytes
    // on either side are compared.
    EXPECT_TRUE(open.shift(1, 2));
    ASSERT_EQ(open.getFillSize(), 6u);
    EXPECT_EQ(usedBytes(open).substr(3), "bcd");
    EXPECT_EQ(usedBytes(open)[0], 'a');

    Buffer close = bufferOf("abcdef", 6);
    // A negative distance removes bytes at the offset: "bc" goes and the rest closes up.
    EXPECT_TRUE(close.shift(1, -2));
    EXPECT_EQ(usedBytes(close), "adef");

    // Closing a gap that reaches past the used bytes moves nothing out of range.
    Buffer tail = bufferOf("abcdef", 6);
    // Only one byte lies behind offset 5, yet the fill size still drops by the full three, from 6
    // to 3.
    EXPECT_TRUE(tail.shift(5, -3));
    EXPECT_EQ(usedBytes(tail), "abc");

    Buffer three = bufferOf("abc", 3);
    // A gap as long as the used bytes leaves the contents unchanged; with one byte more, that last
    // byte moves to the front.
    three.shift(0, -3);
    EXPECT_EQ(usedBytes(three), "abc");
    Buffer four = bufferOf("abcd", 4);
    four.shift(0, -3);
    EXPECT_EQ(usedBytes(four), "d");
}

TEST(Buffer, Prepends16BitText)
{
    Buffer buffer = bufferOf("\0z", 2);
    EXPECT_TRUE(buffer.prependChar16(u'y'));
    // Each call writes in front of what is there, so the letter put first ends up last, giving
    // "wxy" before the two original bytes. No terminator is added: 4 + 2 + 2 is 8.
    EXPECT_TRUE(buffer.prependString16(u"wx"));
    EXPECT_FALSE(buffer.prependString16(u""));
    EXPECT_FALSE(buffer.prependString16(nullptr));
    ASSERT_EQ(buffer.getFillSize(), 8u);
    EXPECT_EQ(std::memcmp(buffer.getData(), u"wxy", 6), 0);
}

TEST(Buffer, HexTextRoundTrip)
{
    Buffer buffer;
    EXPECT_TRUE(buffer.fromHexString("0aFF"));
    ASSERT_EQ(buffer.getFillSize(), 2u);
    EXPECT_EQ(buffer.byteAt(0), 0x0A);
    EXPECT_EQ(buffer.byteAt(1), 0xFF);

    String text;
    EXPECT_TRUE(buffer.toHexString(text));
    // Both cases are read, but upper case is written.
    EXPECT_STREQ(text.text8(), "0AFF");

    for (const char* bad : {"0aF", "0g", "", static_cast<const char*>(nullptr), "zz00"})
    {
        // Starts with contents so that the check shows a failed conversion empties the buffer and
        // does not keep the old bytes.
        Buffer rejected = bufferOf("xy", 2);
        EXPECT_FALSE(rejected.fromHexString(bad)) << (bad ? bad : "(null)");
        EXPECT_EQ(rejected.getFillSize(), 0u);
    }
    Buffer empty;
    EXPECT_FALSE(empty.toHexString(text));
}

TEST(Buffer, ByteAtBeyondTheSizeIsAScratchZero)
{
    Buffer buffer = bufferOf("ab", 2);
    Buffer copy(buffer);
    // The first index past the block yields a spare byte instead of memory outside it. The 9
    // written there is gone at the next access, and the block still equals its copy.
    buffer.byteAt(buffer.getSize()) = 9;
    EXPECT_EQ(buffer.byteAt(buffer.getSize()), 0);
    EXPECT_TRUE(buffer.equals(copy));
}

TEST(Buffer, CopyTakeDetachAndEquality)
{
    Buffer a = bufferOf("hello", 5);
    Buffer b(a);
    EXPECT_TRUE(a.equals(b));
    EXPECT_EQ(b.getFillSize(), 5u);
    b.setFillSize(1);
    EXPECT_TRUE(a.equals(b)); // fill sizes are not compared
    // Offset 4 lies beyond the fill size of 1 but inside the block, so the change still makes the
    // two unequal.
    b.byteAt(4) = 'O';
    EXPECT_FALSE(a.equals(b));

    Buffer c;
    c = a;
    EXPECT_TRUE(c.equals(a));
    Buffer& same = c; // assigned to itself without the compiler's warning
    c = same;
    EXPECT_TRUE(c.equals(a));

    Buffer taker;
    // Moves the block over without copying and leaves the source empty.
    taker.take(c);
    EXPECT_EQ(c.getData(), nullptr);
    EXPECT_EQ(c.getSize(), 0u);
    EXPECT_EQ(usedBytes(taker), "hello");

    // The size is read first because detach() resets it. The block then belongs to the caller, who
    // frees it with std::free().
    uint32 size = taker.getSize();
    void* block = taker.detach();
    EXPECT_EQ(taker.getSize(), 0u);
    EXPECT_EQ(taker.getFillSize(), 0u);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(size, 5u);
    std::free(block);

    Buffer filled(4, 0xAB);
    filled.setFillSize(1);
    // Fills from the fill size to the end, so byte 0 keeps 0xAB; fill() covers the whole block.
    filled.fillRest(0x01);
    EXPECT_EQ(filled.byteAt(0), 0xAB);
    EXPECT_EQ(filled.byteAt(3), 0x01);
    filled.fill(0);
    EXPECT_EQ(filled.byteAt(0), 0);
}

TEST(Buffer, ToWideStringReadsOnlyTheUsedBytes)
{
    // Bytes beyond the fill size are not text and contain no zero.
    Buffer buffer(8, 'x');
    // The bytes behind "abc" stay 'x', so a conversion reading past the fill size would show extra
    // letters.
    std::memcpy(buffer.getData(), "abc", 3);
    buffer.setFillSize(3);
    EXPECT_TRUE(buffer.toWideString(65001));
    EXPECT_EQ(buffer.getSize(), 6u);
    ASSERT_EQ(buffer.getFillSize(), 6u);
    EXPECT_EQ(std::memcmp(buffer.getData(), u"abc", 6), 0);

    Buffer zero = bufferOf("ab\0cd", 5);
    EXPECT_TRUE(zero.toWideString(65001));
    // Conversion ends at the first zero byte: two letters become 4 bytes and "cd" is dropped.
    EXPECT_EQ(zero.getFillSize(), 4u);

    // 0xC3 opens a two-byte UTF-8 sequence that 0x28 cannot continue, so the conversion fails and
    // the contents stay as they were.
    Buffer invalid = bufferOf("\xC3\x28", 2);
    EXPECT_FALSE(invalid.toWideString(65001));
    EXPECT_EQ(usedBytes(invalid), "\xC3\x28");

    Buffer empty;
    EXPECT_TRUE(empty.toWideString(65001));
}

TEST(Buffer, ToMultiByteStringReadsOnlyTheUsedUnits)
{
    Buffer buffer(16, 'x');
    std::memcpy(buffer.getData(), u"h\u00E9llo", 10);
    buffer.setFillSize(10);
    EXPECT_TRUE(buffer.toMultiByteString(65001));
    EXPECT_EQ(buffer.getSize(), 10u);
    // Five 16-bit units become six bytes, since the accented letter takes two in UTF-8.
    EXPECT_EQ(usedBytes(buffer), "h\xC3\xA9llo");

    Buffer foreign;
    foreign.putString16(u"\u4E00");
    // The character cannot be expressed in the requested encoding; the call fails and the two used
    // bytes remain.
    EXPECT_FALSE(foreign.toMultiByteString(2));
    EXPECT_EQ(foreign.getFillSize(), 2u);
}

TEST(CmBuffer, IdentityCopyAndEquality)
{
    // Looked up by name, so this depends on the class being registered; the caller releases the
    // new object.
    auto* made = FClassRegistry::instance()->createInstance("CmBuffer");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("CmBuffer"));
    made->releaseRef();

    CmBuffer a("data", 4);
    a.setFillSize(2);
    // The clone carries the fill size along and starts with a single reference of its own.
    CmObject* copy = a.clone();
    EXPECT_TRUE(a.isEqual(copy));
    EXPECT_EQ(static_cast<CmBuffer*>(copy)->getFillSize(), 2u);
    EXPECT_EQ(copy->getRefCount(), 1);
    copy->releaseRef();

    CmObject other;
    EXPECT_FALSE(a.isEqual(&other));
    EXPECT_FALSE(a.isEqual(nullptr));
}

namespace
{

// A stream that accepts only the first `room` bytes.
class ShortStream : public FMemoryStream
{
public:
    explicit ShortStream(int64 room) : room(room) {}
    int64 writeRaw(const void* buffer, int64 size) override
    {
        // Cuts a write down to the room left: with room for 10 and 8 already written, a write of 8
        // stores 2 and reports 2.
        int64 n = std::min(size, room - tell());
        if (n <= 0) return 0;
        return FMemoryStream::writeRaw(buffer, n);
    }

private:
    int64 room;
};

} // namespace

TEST(CmBuffer, BinaryFormRoundTrip)
{
    CmBuffer saved("abcdefgh", 8);
    saved.setFillSize(3);
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        EXPECT_TRUE(saved.writeBinary(archive));
    }
    // Two 32-bit numbers are followed by the whole block of 8 bytes, not just the 3 in use.
    EXPECT_EQ(stream.getSize(), 4 + 4 + 8);

    stream.rewind();
    CmBuffer loaded;
    FNewArchive archive(&stream, false);
    EXPECT_TRUE(loaded.readBinary(archive));
    EXPECT_TRUE(loaded.equals(saved));
    EXPECT_EQ(loaded.getFillSize(), 3u);
}

TEST(CmBuffer, BinaryFormReportsFailures)
{
    CmBuffer saved("abcdefgh", 8);
    // The two numbers take 8 of the 10 bytes, so the block is cut short and writing must report
    // failure.
    ShortStream full(10);
    FNewArchive writer(&full, true);
    EXPECT_FALSE(saved.writeBinary(writer));

    // A stored size far beyond the data: the block only holds what arrived.
    FMemoryStream stream;
    stream.writeInt32u(100000000);
    stream.writeInt32u(3);
    stream.writeRaw("0123456789", 10);
    stream.rewind();
    CmBuffer loaded;
    FNewArchive reader(&stream, false);
    EXPECT_FALSE(loaded.readBinary(reader));
    EXPECT_EQ(loaded.getSize(), 10u);
    EXPECT_EQ(loaded.getFillSize(), 3u);

    // A fill size beyond the size is cut down and reported.
    FMemoryStream overfilled;
    overfilled.writeInt32u(2);
    overfilled.writeInt32u(50);
    overfilled.writeRaw("ab", 2);
    overfilled.rewind();
    CmBuffer cut;
    FNewArchive overReader(&overfilled, false);
    EXPECT_FALSE(cut.readBinary(overReader));
    // 50 is reduced to the stored size of 2, so the fill size never exceeds the block.
    EXPECT_EQ(cut.getFillSize(), 2u);

    FMemoryStream truncated;
    // The stream ends after the first number, so reading the second one fails.
    truncated.writeInt32u(2);
    truncated.rewind();
    FNewArchive truncatedReader(&truncated, false);
    EXPECT_FALSE(cut.readBinary(truncatedReader));
}
