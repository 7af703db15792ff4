/*
 * Checks how values read a number out of message bytes and write it back. Simple values split the
 * number into chunks of a few bits per byte, general values place each bit separately, and the
 * compound kinds pass the work on to other values over one or both halves of a message pair. All
 * of them describe bits by one position, byte * 8 + 7 - bit, so 15 is the lowest bit of byte 1,
 * and this shared scheme lets layouts of different kinds be compared. Most tests write into a
 * message given as hex text, compare the bytes, then read the number back.
 */
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessageinstance.h"
#include "midi/devices/midimessagevalue.h"
#include "devicetesting.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace Midi::Message;

namespace
{

using DeviceTesting::hexOf;

// The placeholder creator fixes no bits, so the tests can use whatever bytes they need. Messages
// from made and pairOf belong to the caller.
class ValueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const TemplateByte anything[] = {{0x00, 0x00}};
        creator = new SimpleCreator(anything, 1);
    }
    void TearDown() override { creator->release(); }

    SimpleIdentifiedInstance* made(const std::string& hex)
    {
        const std::vector<uint8> bytes = DeviceTesting::bytesOf(hex);
        const BufferImp buffer(bytes.data(), static_cast<uint32>(bytes.size()));
        auto* instance = new SimpleIdentifiedInstance;
        instance->assign(creator, buffer, 0, -1);
        return instance;
    }

    CombinedIdentifiedInstance* pairOf(const std::string& first, const std::string& second)
    {
        SimpleIdentifiedInstance* a = made(first);
        SimpleIdentifiedInstance* b = made(second);
        auto* pair = new CombinedIdentifiedInstance;
        pair->init(creator, a, b);
        // The pair holds its own references to both parts, so the local ones can go and releasing
        // the pair is enough.
        a->release();
        b->release();
        return pair;
    }

    SimpleCreator* creator = nullptr;
};

} // namespace

TEST_F(ValueTest, SimpleValuesCutNumbersIntoChunks)
{
    struct Case
    {
        int8 bits;
        int8 perByte;
        int32 pos0;
        int32 pos1;
        const char* before;
        int32 number;
        const char* after;
    };
    // The first position takes the lowest chunk: 0x2000 has seven zero bits below and 0x40 above,
    // giving 00 at byte 1 and 40 at byte 2. Only the bits of a chunk are replaced, so 3 written to
    // B5 gives B3 and the status half stays.
    const Case cases[] = {
        // The pitch bend layout: 14 bits, 7 per byte, at bytes 1 and 2.
        {14, 7, 1, 2, "E0 7F 7F", 0x2000, "E0 00 40"},
        {14, 7, 1, 2, "E0 00 00", 0x3FFF, "E0 7F 7F"},
        // A chunk of one bit above a full one.
        {8, 7, 2, 3, "F0 00 00 00", 0xFF, "F0 00 7F 01"},
        // Bits above the chunk keep their state.
        {4, 7, 0, -1, "B5", 3, "B3"},
        {7, 7, 1, -1, "90 80 00", 0x15, "90 95 00"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.before);
        SimpleValue value(c.bits, c.perByte, 0, kNoTag, c.pos0, c.pos1);
        SimpleIdentifiedInstance* instance = made(c.before);
        EXPECT_TRUE(value.setValue(*instance, c.number));
        EXPECT_EQ(hexOf(*instance), c.after);
        // Starts at a number no case uses, so a read that leaves it alone is noticed.
        int32 back = -1;
        EXPECT_TRUE(value.getValue(*instance, back));
        EXPECT_EQ(back, c.number);
        // One above the maximum is refused and not cut down to the low bits.
        EXPECT_FALSE(value.setValue(*instance, value.getMax() + 1));
        instance->release();
    }
    SimpleValue bend(14, 7, 0x100, kPitchBendTag, 1, 2);
    EXPECT_EQ(bend.getBitPosition(0), 15);
    // Bit 13 is bit 6 of the second chunk: 2 * 8 + 7 - 6 = 17. Bit 14 does not exist in a value of
    // 14 bits and gives -1.
    EXPECT_EQ(bend.getBitPosition(13), 17);
    EXPECT_EQ(bend.getBitPosition(14), -1);
    EXPECT_EQ(bend.getMax(), 0x3FFF);
    SimpleIdentifiedInstance* message = made("E0 00 40");
    int32 number = 0;
    EXPECT_TRUE(bend.getValue(*message, number));
    EXPECT_EQ(number, 8192);
    // A byte outside the message fails.
    SimpleValue far(7, 7, 0, kNoTag, 5);
    EXPECT_FALSE(far.getValue(*message, number));
    // A failed read sets the number to 0 and does not keep the 8192 from before.
    EXPECT_EQ(number, 0);
    EXPECT_FALSE(far.setValue(*message, 1));
    message->release();

    // Only the first chunk when the second byte is empty.
    SimpleValue half(14, 7, 0, kNoTag, 1, -1);
    SimpleIdentifiedInstance* bytes = made("E0 12 40");
    EXPECT_TRUE(half.getValue(*bytes, number));
    EXPECT_EQ(number, 0x12);
    bytes->release();
    SimpleValue broken(7, 0, 0, kNoTag, 1);
    EXPECT_EQ(broken.getBitPosition(0), -1);
}

TEST_F(ValueTest, GeneralValuesPlaceEveryBitOnItsOwn)
{
    GeneralValue value;
    const int32 positions[GeneralValue::kMaxBits] = {15, 14, 9, 23};
    ASSERT_TRUE(value.setLayout(0, kNoTag, 4, positions));
    SimpleIdentifiedInstance* instance = made("F0 00 00 F7");
    // 0xB is 1011, so bits 0, 1 and 3 are set and bit 2, at position 9, stays clear.
    EXPECT_TRUE(value.setValue(*instance, 0xB));
    // Bit 0 at 15 (byte 1 bit 0), bit 1 at 14, bit 3 at 23 (byte 2 bit 0).
    EXPECT_EQ(hexOf(*instance), "F0 03 01 F7");
    int32 number = 0;
    EXPECT_TRUE(value.getValue(*instance, number));
    EXPECT_EQ(number, 0xB);
    EXPECT_FALSE(value.setValue(*instance, 16));
    // There is one row for each byte in use, here bytes 1 and 2.
    EXPECT_EQ(value.countEditRows(), 2);
    int32 byteIndex = 0;
    FString text;
    ASSERT_TRUE(value.getEditRow(0, byteIndex, text));
    EXPECT_EQ(byteIndex, 1);
    // The row runs from bit 7 down to bit 0 and names the value bit stored in each place. Position
    // 9 is bit 6 of byte 1, so value bit 2 comes second.
    EXPECT_STREQ(text.text8(), "-,2,-,-,-,-,1,0");
    EXPECT_FALSE(value.getEditRow(2, byteIndex, text));

    // A bit at position 0 (unset) fails every read and write.
    GeneralValue unset;
    const int32 zero[GeneralValue::kMaxBits] = {0};
    ASSERT_TRUE(unset.setLayout(0, kNoTag, 1, zero));
    EXPECT_FALSE(unset.getValue(*instance, number));
    EXPECT_FALSE(unset.setValue(*instance, 0));
    EXPECT_FALSE(GeneralValue().getValue(*instance, number));
    EXPECT_FALSE(unset.setLayout(0, kNoTag, 65, zero));
    instance->release();

    // Forty bits: the mask is computed in 64 bits and numbers keep their 32.
    GeneralValue wide;
    ASSERT_TRUE(wide.setBitCount(40));
    // Forty bits could hold far more, but numbers are int32, so the maximum stops at the largest
    // one.
    EXPECT_EQ(wide.getMax(), 0x7FFFFFFF);
    EXPECT_FALSE(wide.setBitCount(65));
}

TEST_F(ValueTest, LayoutEditsFollowTheirRules)
{
    GeneralValue general;
    ASSERT_TRUE(general.setBitCount(10));
    // 15 down to 9, then byte 0's free bits are never used: it stays at 9.
    const int32 expected[] = {15, 14, 13, 12, 11, 10, 9, 9, 9, 9};
    for (int8 k = 0; k < 10; ++k)
        EXPECT_EQ(general.getBitPosition(k), expected[k]) << int(k);

    struct Case
    {
        int8 perByte;
        int32 count;
        int8 perByteAfter;
        int32 filled;
    };
    // A simple value has four places. Ten bits at 2 per byte would need five, so the chunk grows
    // to 3 bits and four places suffice; at 7 per byte, two are enough.
    const Case cases[] = {{2, 10, 3, 4}, {7, 10, 7, 2}, {7, 28, 7, 4}, {1, 3, 1, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.perByte) << " " << c.count);
        // All four places start filled, so the loop below can see that the ones no longer needed
        // are set to -1.
        SimpleValue value(7, c.perByte, 0, kNoTag, 5, 4, 3, 2);
        ASSERT_TRUE(value.setBitCount(c.count));
        EXPECT_EQ(value.getBitsPerByte(), c.perByteAfter);
        EXPECT_EQ(value.countEditRows(), c.filled);
        for (int32 i = c.filled; i < 4; ++i)
            EXPECT_EQ(value.getPos(i), -1);
    }
    SimpleValue grown(7, 7, 0, kNoTag, 2);
    ASSERT_TRUE(grown.setBitCount(14));
    // A new chunk goes to the byte before the last one, here from 2 to 1, but never to byte 0,
    // where the status is.
    EXPECT_EQ(grown.getPos(1), 1);
    SimpleValue low(7, 7, 0, kNoTag, 1);
    ASSERT_TRUE(low.setBitCount(14));
    EXPECT_EQ(low.getPos(1), 1) << "position 0 becomes 1";
    EXPECT_FALSE(low.setBitCount(0));
    // Four chunks of seven bits make 28 the limit.
    EXPECT_FALSE(low.setBitCount(29));
    ASSERT_TRUE(low.setBitsPerByte(4));
    // The two chunks stay and shrink to four bits each, so the bit count follows: 2 * 4 = 8.
    EXPECT_EQ(low.getBitCount(), 8);
    EXPECT_FALSE(low.setBitsPerByte(8));
    int32 byteIndex = 0;
    FString text;
    ASSERT_TRUE(low.getEditRow(1, byteIndex, text));
    EXPECT_EQ(byteIndex, 1);
    EXPECT_STREQ(text.text8(), "1/4");
    EXPECT_FALSE(low.getEditRow(4, byteIndex, text));
    EXPECT_EQ(byteIndex, -1);
}

TEST_F(ValueTest, CompoundValuesWorkOnTheTwoPartsOfAMessagePair)
{
    auto* control = new SimpleValue(7, 7, 0x100, kControlValue7Tag, 2);
    auto* channel = new SimpleValue(4, 7, 0, kChannelTag, 0);

    // The same value serves both parts; the first message supplies the upper seven bits and the
    // second the lower seven.
    CombinedValue fourteen(control, control, 0x100, kControlValue14Tag);
    EXPECT_EQ(fourteen.getBitCount(), 14);
    CombinedIdentifiedInstance* volume = pairOf("B0 07 64", "B0 27 10");
    int32 number = 0;
    EXPECT_TRUE(fourteen.getValue(*volume, number));
    EXPECT_EQ(number, (0x64 << 7) | 0x10);
    EXPECT_EQ(number, 12816);
    EXPECT_TRUE(fourteen.setValue(*volume, 0x3FFF));
    EXPECT_EQ(hexOf(*volume), "B0 07 7F B0 27 7F");
    SimpleIdentifiedInstance* single = made("B0 07 64");
    EXPECT_FALSE(fourteen.getValue(*single, number)) << "only a message pair";

    MultiOccuranceValue both(channel, channel, 0);
    // Two equal tags become the tag of the whole; with different ones, as in mixed below, there is
    // none.
    EXPECT_EQ(both.getTag(), kChannelTag);
    CombinedIdentifiedInstance* split = pairOf("B0 07 64", "B1 27 10");
    // The parts are on channels 0 and 1, so there is no single number to report. Writing needs no
    // agreement and sets both, after which reading works.
    EXPECT_FALSE(both.getValue(*split, number));
    EXPECT_TRUE(both.setValue(*split, 5));
    EXPECT_EQ(hexOf(*split), "B5 07 64 B5 27 10");
    EXPECT_TRUE(both.getValue(*split, number));
    EXPECT_EQ(number, 5);
    MultiOccuranceValue mixed(channel, control, 0);
    EXPECT_EQ(mixed.getTag(), kNoTag);

    // An alias of Message2 over a pair without it.
    AliasValue second(control, 0, 0, -1);
    EXPECT_EQ(second.getTag(), kControlValue7Tag);
    auto* lonely = new CombinedIdentifiedInstance;
    EXPECT_FALSE(second.getValue(*lonely, number));
    // Reading and writing differ on an empty pair: the write reports success though there is no
    // part to write to. A message that is no pair at all is refused.
    EXPECT_TRUE(second.setValue(*lonely, 3));
    EXPECT_FALSE(second.setValue(*single, 3));
    AliasValue first(control, 1, 0, 77);
    EXPECT_EQ(first.getTag(), 77);
    EXPECT_TRUE(first.setValue(*volume, 0x11));
    EXPECT_EQ(hexOf(*volume), "B0 07 11 B0 27 7F");

    // The offset value reads and writes from byte Offset on.
    OffsetPositionValue shifted(control, 3);
    // The offset adds 3 * 8 = 24, moving the value from byte 2 to byte 5, which is the last byte
    // of the second message.
    EXPECT_EQ(shifted.getBitPosition(0), 2 * 8 + 7 + 24);
    EXPECT_TRUE(shifted.getValue(*volume, number));
    EXPECT_EQ(number, 0x7F);
    EXPECT_TRUE(shifted.setValue(*volume, 0x22));
    EXPECT_EQ(hexOf(*volume), "B0 07 11 B0 27 22");
    EXPECT_FALSE(OffsetPositionValue().getValue(*volume, number));

    // Copies share their value objects.
    auto* copy = static_cast<CombinedValue*>(fourteen.clone());
    EXPECT_EQ(copy->getValue1(), control);
    copy->release();

    lonely->release();
    single->release();
    split->release();
    volume->release();
    control->release();
    channel->release();
}

TEST_F(ValueTest, LayoutsCompareBitByBit)
{
    SimpleValue a(7, 7, 0, kNoTag, 2);
    SimpleValue b(7, 7, 0x100, 9, 2);
    SimpleValue c(7, 7, 0, kNoTag, 1);
    GeneralValue d;
    int32 positions[GeneralValue::kMaxBits] = {};
    for (int32 k = 0; k < 7; ++k)
        positions[k] = 23 - k;
    d.setLayout(0, kNoTag, 7, positions);
    EXPECT_TRUE(a.isSameLayout(&a));
    EXPECT_TRUE(a.isSameLayout(&b)) << "type and tag do not count";
    EXPECT_FALSE(a.isSameLayout(&c));
    EXPECT_TRUE(a.isSameLayout(&d)) << "the kind of value does not count";
    EXPECT_FALSE(a.isSameLayout(nullptr));
    EXPECT_STREQ(getValueTagName(kPitchBendTag), "Pitch Bend");
    EXPECT_STREQ(getValueTagName(kRpnNrTag), "RPN Nr");
    EXPECT_EQ(getValueTagName(kNoTag), nullptr);
}
