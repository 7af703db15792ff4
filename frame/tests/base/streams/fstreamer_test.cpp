/*
 * Checks how typed values, arrays and sized blocks become bytes and come back. The typed calls end
 * in the raw reads, writes and seeks of a vector-backed stream, whose bytes the tests inspect or
 * set directly. The last test sends the same typed calls through a plug-in stream interface
 * wrapped around that vector. Values carry no type marks in the data, so each test has to rewind
 * and then read in the order it wrote.
 */
#include "base/streams/fstreamer.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace Veltraxon;

namespace
{

// A seekable in-memory stream for the streamer's raw operations.
class VectorStream : public FStreamer
{
public:
    std::vector<unsigned char> bytes;
    int64 position = 0;

    int64 readRaw(void* buffer, int64 size) override
    {
        // Clips the request to what is left. At or behind the end this is zero or negative, which
        // the next line turns into 0.
        int64 n = std::min<int64>(size, static_cast<int64>(bytes.size()) - position);
        if (n <= 0) return 0;
        std::memcpy(buffer, bytes.data() + position, static_cast<size_t>(n));
        position += n;
        return n;
    }
    int64 writeRaw(const void* buffer, int64 size) override
    {
        // Grows just when the write passes the end, so seeking back and writing over earlier bytes
        // keeps everything behind them.
        if (position + size > static_cast<int64>(bytes.size()))
            bytes.resize(static_cast<size_t>(position + size));
        std::memcpy(bytes.data() + position, buffer, static_cast<size_t>(size));
        position += size;
        return size;
    }
    int64 seek(int64 pos, int32 mode) override
    {
        // Mode 0 is absolute; other modes move from the current position.
        position = mode == 0 ? pos : position + pos;
        return position;
    }
    int64 tell() override { return position; }
    void rewind() { position = 0; }
};

} // namespace

TEST(FStreamer, ByteOrderOfInt32)
{
    // The expected bytes hold for a little-endian host, where order 0 stores the low byte first.
    static_assert(std::endian::native == std::endian::little);
    struct Case
    {
        // 0x01020304 becomes 4, 3, 2, 1 in order 0; both 1 and 0x4D4D reverse it.
        uint16 order;
        std::vector<unsigned char> expected;
    } cases[] = {{0, {4, 3, 2, 1}}, {1, {1, 2, 3, 4}}, {0x4D4D, {1, 2, 3, 4}}};
    for (const auto& c : cases)
    {
        VectorStream s;
        s.setByteOrder(c.order);
        ASSERT_TRUE(s.writeInt32(0x01020304));
        EXPECT_EQ(s.bytes, c.expected) << "order " << c.order;
        s.rewind();
        int32 back = 0;
        ASSERT_TRUE(s.readInt32(back));
        EXPECT_EQ(back, 0x01020304);
    }
}

TEST(FStreamer, ScalarsRoundTripInBothOrders)
{
    for (uint16 order : {0, 1})
    {
        VectorStream s;
        s.setByteOrder(order);
        s.writeInt8(-5);
        s.writeInt16(-300);
        // Above the signed 16-bit range, so it returns intact just if it is kept unsigned.
        s.writeInt16u(0xBEEF);
        s.writeChar16(u'\u00E9');
        s.writeInt64(-1234567890123LL);
        s.writeInt64u(0xFEDCBA9876543210ULL);
        s.writeFloat(1.5f);
        s.writeDouble(-2.25);
        s.writeBool(true);
        s.rewind();
        int8 i8;
        int16 i16;
        uint16 u16;
        char16 c16;
        int64 i64;
        uint64 u64;
        float f;
        double d;
        bool b;
        // The chain stops at the first failure and has to follow the order of the writes, as
        // nothing in the bytes says which type comes next.
        EXPECT_TRUE(s.readInt8(i8) && s.readInt16(i16) && s.readInt16u(u16) && s.readChar16(c16) &&
                    s.readInt64(i64) && s.readInt64u(u64) && s.readFloat(f) && s.readDouble(d) &&
                    s.readBool(b));
        EXPECT_EQ(i8, -5);
        EXPECT_EQ(i16, -300);
        EXPECT_EQ(u16, 0xBEEF);
        EXPECT_EQ(c16, u'\u00E9');
        EXPECT_EQ(i64, -1234567890123LL);
        EXPECT_EQ(u64, 0xFEDCBA9876543210ULL);
        // 1.5 and -2.25 are exact in binary, so comparing for equality is sound.
        EXPECT_EQ(f, 1.5f);
        EXPECT_EQ(d, -2.25);
        EXPECT_TRUE(b);
    }
}

TEST(FStreamer, Int64WithReversedOrderIsMostSignificantFirst)
{
    VectorStream s;
    s.setByteOrder(1);
    s.writeInt64(0x0102030405060708LL);
    // All eight bytes are reversed as one unit; swapping each half by itself would give 5, 6, 7,
    // 8, 1, 2, 3, 4.
    EXPECT_EQ(s.bytes, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(FStreamer, BoolIsSixteenBits)
{
    VectorStream s;
    s.writeBool(true);
    ASSERT_EQ(s.bytes.size(), 2u);
    s.rewind();
    int16 raw = 0;
    s.readInt16(raw);
    EXPECT_EQ(raw, 1);
    // The low byte is zero, so the value is true just because both bytes are tested.
    s.bytes = {0x00, 0x01}; // 256 in host order
    s.rewind();
    bool b = false;
    ASSERT_TRUE(s.readBool(b));
    EXPECT_TRUE(b);
}

TEST(FStreamer, ShortReads)
{
    VectorStream s;
    s.bytes = {1, 2};
    int32 v = 77;
    EXPECT_FALSE(s.readInt32(v));
    // The two bytes present do not leak into the result: a short multi-byte read sets its target
    // to 0.
    EXPECT_EQ(v, 0);

    s.bytes.clear();
    s.rewind();
    int8 byte = 9;
    EXPECT_FALSE(s.readInt8(byte));
    EXPECT_EQ(byte, 9); // single bytes keep their target
    bool b = true;
    EXPECT_FALSE(s.readBool(b));
    EXPECT_FALSE(b);
}

TEST(FStreamer, ArrayReadStopsAtFirstShortElement)
{
    VectorStream s;
    const int32 three[3] = {10, 20, 30};
    ASSERT_TRUE(s.writeInt32Array(three, 3));
    s.rewind();
    int32 five[5] = {-1, -1, -1, -1, -1};
    EXPECT_FALSE(s.readInt32Array(five, 5));
    EXPECT_EQ(five[0], 10);
    EXPECT_EQ(five[2], 30);
    // The fourth element is the first one short: it is set to 0, and the loop ends there, so the
    // fifth keeps its -1.
    EXPECT_EQ(five[3], 0);
    EXPECT_EQ(five[4], -1);
    EXPECT_TRUE(s.readInt32Array(five, 0));
    // A count of zero or less succeeds without touching the pointer, which may then be null.
    EXPECT_TRUE(s.writeDoubleArray(nullptr, -1));
}

TEST(StreamSizedBlock, WritesSizeAndSkipsUnreadContent)
{
    VectorStream s;
    s.writeInt16(7); // something before the block
    // The layout is 2 bytes of lead, 4 of size at offset 2, then 10 of content up to 16. Starting
    // off zero shows that the size is measured from the block and not from the stream's start.
    StreamSizedBlock writer(&s);
    ASSERT_TRUE(writer.beginWrite());
    for (int i = 0; i < 10; ++i)
        s.writeInt8(static_cast<int8>(i));
    EXPECT_EQ(writer.endWrite(), 10);
    s.writeInt32(0x55AA55AA); // something after it

    s.rewind();
    int16 head;
    s.readInt16(head);
    StreamSizedBlock reader(&s);
    EXPECT_EQ(reader.beginRead(), 10);
    int32 part;
    s.readInt32(part);
    // Four of the ten bytes were read, so this has to skip from 10 to 16; otherwise the tail would
    // be read out of the content.
    reader.endRead();
    int32 tail = 0;
    ASSERT_TRUE(s.readInt32(tail));
    EXPECT_EQ(tail, 0x55AA55AA);

    StreamSizedBlock never(&s);
    // Ending a block that was never begun answers 0.
    EXPECT_EQ(never.endWrite(), 0);
}

TEST(StreamSizedBlock, NegativeSizeDoesNotMoveBackwards)
{
    VectorStream s;
    s.writeInt32(-100);
    s.writeInt32(5);
    s.rewind();
    StreamSizedBlock reader(&s);
    // A stored size of -100 is taken as 0, so endRead stays at 4, right behind the size field,
    // instead of jumping back.
    EXPECT_EQ(reader.beginRead(), 0);
    reader.endRead();
    EXPECT_EQ(s.tell(), 4);
}

namespace
{

// A plug-in stream over a VectorStream, counting its calls.
class PlugStream : public IBStream
{
public:
    VectorStream inner;
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // The count is fixed because the test keeps this object on the stack; release must not delete
    // it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult read(void* buffer, int32 n, int32* done) override
    {
        auto r = static_cast<int32>(inner.readRaw(buffer, n));
        // The count is stored even for a short read, which still answers kResultFalse.
        if (done) *done = r;
        return r == n ? kResultOk : kResultFalse;
    }
    tresult write(const void* buffer, int32 n, int32* done) override
    {
        auto r = static_cast<int32>(inner.writeRaw(buffer, n));
        if (done) *done = r;
        return kResultOk;
    }
    tresult seek(int64 pos, int32 mode, int64* result) override
    {
        int64 r = inner.seek(pos, mode);
        if (result) *result = r;
        return kResultOk;
    }
    tresult tell(int64* pos) override
    {
        if (pos) *pos = inner.tell();
        return kResultOk;
    }
};

} // namespace

TEST(IBStreamer, PassesThroughThePluginStream)
{
    PlugStream plug;
    // The streamer works on the plug through a pointer. Declared second, it is destroyed first, so
    // the plug outlives it.
    IBStreamer streamer(&plug);
    EXPECT_EQ(streamer.getByteOrder(), 0);
    ASSERT_TRUE(streamer.writeInt32(99));
    EXPECT_EQ(streamer.tell(), 4);
    EXPECT_EQ(streamer.seek(0, 0), 0);
    int32 v = 0;
    ASSERT_TRUE(streamer.readInt32(v));
    EXPECT_EQ(v, 99);
    EXPECT_FALSE(streamer.readInt32(v));
    // The failed read at the end clears the old 99, just as it does on the vector stream.
    EXPECT_EQ(v, 0);
    // Room for 16 bytes as two hex digits each, plus the terminator.
    char iidText[33];
    IBStream::iid.toString(iidText);
    EXPECT_STREQ(iidText, "C3BF6EA2309947529B6BF9901EE33E9B");
}
