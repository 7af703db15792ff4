#include "base/strings/fstring.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmlinkedlist.h"
#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using Veltraxon::String;
using Bytes = std::vector<uint8>;

namespace
{

Bytes stringStreamContents(const FMemoryStream& stream)
{
    auto* data = static_cast<const uint8*>(stream.getData());
    return data ? Bytes(data, data + stream.getSize()) : Bytes();
}

// A count in host order followed by the bytes, as a streamer of order 0 writes.
Bytes record(int32 count, const Bytes& bytes)
{
    Bytes out(4);
    std::memcpy(out.data(), &count, 4);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

Bytes written(const Veltraxon::ConstString& string)
{
    FMemoryStream stream;
    EXPECT_TRUE(FString::writeString(stream, string));
    return stringStreamContents(stream);
}

struct ReadResult
{
    bool ok;
    FString text;
    int64 position;
};

ReadResult readRecord(const Bytes& bytes, const FString& before = FString("keep"), bool terminator = true)
{
    FMemoryStream stream;
    stream.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    stream.rewind();
    ReadResult result{false, before, 0};
    result.ok = FString::readFromStreamer(result.text, stream, terminator);
    result.position = stream.tell();
    return result;
}

uint32 referenceHash(const std::vector<int32>& characters, uint32 size)
{
    uint64 h = 0;
    for (int32 c : characters)
        h = ((h * 64 + static_cast<uint32>(c)) & 0xFFFFFFFFu) % size;
    return static_cast<uint32>(h);
}

std::vector<std::u16string> texts(const CmContainer& container)
{
    std::vector<std::u16string> out;
    for (int32 i = 0; i < container.count(); i++)
        out.emplace_back(static_cast<CmString*>(container.at(i))->text16());
    return out;
}

} // namespace

TEST(FStringRecord, WrittenForms)
{
    EXPECT_EQ(written(FString()), record(0, {}));
    EXPECT_EQ(written(FString("")), record(0, {}));
    EXPECT_EQ(written(FString(u"abc")), record(7, {0x61, 0x62, 0x63, 0x00, 0xEF, 0xBB, 0xBF}));
    EXPECT_EQ(written(FString("abc")), record(4, {0x61, 0x62, 0x63, 0x00}));
    EXPECT_EQ(written(FString(u"\u00E9")), record(6, {0xC3, 0xA9, 0x00, 0xEF, 0xBB, 0xBF}));
}

TEST(FStringRecord, CountFollowsTheStreamersByteOrder)
{
    FMemoryStream stream;
    stream.setByteOrder(1);
    ASSERT_TRUE(FString("ab").writeBinary(stream));
    EXPECT_EQ(stringStreamContents(stream), (Bytes{0, 0, 0, 3, 'a', 'b', 0}));
    stream.rewind();
    FString back;
    ASSERT_TRUE(back.readBinary(stream));
    EXPECT_TRUE(back == "ab");
}

TEST(FStringRecord, ReadsBackInTheWrittenWidth)
{
    struct Case
    {
        FString source;
        bool wide;
    };
    for (const Case& c : {Case{FString(u"abc"), true}, Case{FString("abc"), false},
                          Case{FString(u"gr\u00FC\u00DF \u4E2D"), true}, Case{FString(u""), false}})
    {
        FMemoryStream stream;
        ASSERT_TRUE(c.source.writeBinary(stream));
        stream.rewind();
        FString back("old");
        ASSERT_TRUE(back.readBinary(stream));
        EXPECT_EQ(back.isWide(), c.wide);
        EXPECT_EQ(back.compareAt(0, c.source), 0);
        EXPECT_EQ(stream.tell(), stream.getSize());
    }
}

TEST(FStringRecord, LeadingByteOrderMarkIsAccepted)
{
    ReadResult r = readRecord(record(6, {0xEF, 0xBB, 0xBF, 'a', 'b', 0}));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.text.isWide());
    EXPECT_EQ(r.text.length(), 2);
    EXPECT_TRUE(r.text == u"ab");
}

TEST(FStringRecord, OversizedRecordIsSkipped)
{
    Bytes bytes = record(50001, Bytes(50001, 'x'));
    Bytes next = record(2, {'z', 0});
    bytes.insert(bytes.end(), next.begin(), next.end());
    FMemoryStream stream;
    stream.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    stream.rewind();
    FString text("keep");
    EXPECT_FALSE(text.readBinary(stream));
    EXPECT_TRUE(text == "keep");
    EXPECT_EQ(stream.tell(), 4 + 50001);
    ASSERT_TRUE(text.readBinary(stream)); // the stream stands on the next record
    EXPECT_TRUE(text == "z");

    // A count that runs past the stream's end stops there rather than
    // leaving the position beyond the bytes.
    struct Beyond
    {
        int32 count;
        std::size_t held;
    };
    for (const Beyond& b : {Beyond{50001, 10}, Beyond{3350000, 527}, Beyond{0x7fffffff, 0}})
    {
        SCOPED_TRACE(b.count);
        ReadResult beyond = readRecord(record(b.count, Bytes(b.held, 'x')));
        EXPECT_FALSE(beyond.ok);
        EXPECT_TRUE(beyond.text == "keep");
        EXPECT_EQ(beyond.position, static_cast<int64>(4 + b.held));
    }

    Bytes largest(49999, 'y');
    largest.push_back(0);
    ReadResult limit = readRecord(record(50000, largest));
    EXPECT_TRUE(limit.ok);
    EXPECT_EQ(limit.text.length(), 49999);
}

TEST(FStringRecord, SmallAndBrokenRecords)
{
    // Count 1 with the terminator flag: empty, and the byte is consumed.
    ReadResult one = readRecord(record(1, {0}));
    EXPECT_TRUE(one.ok);
    EXPECT_TRUE(one.text.isEmpty());
    EXPECT_FALSE(one.text.isWide());
    EXPECT_EQ(one.position, 5);

    ReadResult empty = readRecord(record(0, {}));
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.text.isEmpty());
    EXPECT_FALSE(empty.text.isWide());
    EXPECT_EQ(empty.position, 4);

    // A short read: false, and the string is left empty.
    ReadResult shortRead = readRecord(record(10, {'a', 'b'}));
    EXPECT_FALSE(shortRead.ok);
    EXPECT_TRUE(shortRead.text.isEmpty());

    // No count at all: false, string unchanged.
    ReadResult noCount = readRecord(Bytes{1, 0});
    EXPECT_FALSE(noCount.ok);
    EXPECT_TRUE(noCount.text == "keep");

    // A mark on text that is not UTF-8: false, the bytes stay 8-bit.
    ReadResult invalid = readRecord(record(6, {0xFF, 0xFE, 0, 0xEF, 0xBB, 0xBF}));
    EXPECT_FALSE(invalid.ok);
    EXPECT_FALSE(invalid.text.isWide());
    EXPECT_EQ(invalid.text.length(), 2);
    EXPECT_EQ(static_cast<uint8>(invalid.text.getChar8(0)), 0xFF);

    // Without the terminator flag every byte is text.
    ReadResult raw = readRecord(record(2, {'h', 'i'}), FString(), false);
    EXPECT_TRUE(raw.ok);
    EXPECT_TRUE(raw.text == "hi");
}

TEST(FStringRecord, UnconvertibleWideTextIsNotWritten)
{
    const char16 loneSurrogate[] = {u'a', 0xD800, 0};
    FMemoryStream stream;
    EXPECT_FALSE(FString(loneSurrogate).writeBinary(stream));
    EXPECT_EQ(stream.getSize(), 0);
}

TEST(FStringRecord, WriteToStreamerForms)
{
    FMemoryStream stream;
    EXPECT_TRUE(FString::writeToStreamer(stream, "abcdef", 3, true));
    EXPECT_TRUE(FString::writeToStreamer(stream, "xy", -1, false));
    EXPECT_TRUE(FString::writeToStreamer(stream, "", -1, true));
    Bytes expected = record(4, {'a', 'b', 'c', 0});
    Bytes second = record(2, {'x', 'y'});
    Bytes third = record(0, {});
    expected.insert(expected.end(), second.begin(), second.end());
    expected.insert(expected.end(), third.begin(), third.end());
    EXPECT_EQ(stringStreamContents(stream), expected);
}

TEST(FString, SharedEmptyString)
{
    EXPECT_TRUE(FString::emptyString().isEmpty());
    EXPECT_TRUE(FString::emptyString().isWide());
    EXPECT_EQ(&FString::emptyString(), &FString::emptyString());
}

TEST(CmString, HashOverSignedCharacters)
{
    EXPECT_EQ(CmString("anything").hash(1), 0u);
    EXPECT_EQ(CmString(u"anything").hash(1), 0u);
    EXPECT_EQ(CmString().hash(7), 0u);
    EXPECT_EQ(CmString::hash(static_cast<const char8*>(nullptr), 7), 0u);
    EXPECT_EQ(CmString("ab").hash(1000), 306u); // (97 * 64 + 98) % 1000

    // 0xFF and 0xFFFF count as -1: (2^32 - 1) % 1000.
    EXPECT_EQ(CmString("\xFF").hash(1000), 295u);
    const char16 high[] = {0xFFFF, 0};
    EXPECT_EQ(CmString(high).hash(1000), 295u);

    struct Case
    {
        const char8* text;
        uint32 size;
    };
    for (Case c : {Case{"Quivra", 0xFFFFFFFFu}, Case{"\x80\x81zz", 0xFFFFFFFFu}, Case{"hash me", 97},
                   Case{"\xC3\xA9t\xC3\xA9", 4096}})
    {
        SCOPED_TRACE(c.text);
        std::vector<int32> chars;
        for (const char8* p = c.text; *p; p++)
            chars.push_back(static_cast<int8>(*p));
        uint32 expected = referenceHash(chars, c.size);
        EXPECT_EQ(CmString(c.text).hash(c.size), expected);
        EXPECT_EQ(CmString::hash(c.text, c.size), expected);
    }
    const char16 wide[] = {0x8000, u'a', 0x7FFF, 0};
    uint32 expected = referenceHash({-32768, 'a', 0x7FFF}, 0xFFFFFFFFu);
    EXPECT_EQ(CmString(wide).hash(0xFFFFFFFFu), expected);
    EXPECT_EQ(CmString::hash(wide, 0xFFFFFFFFu), expected);
}

TEST(CmString, EqualityAndOrder)
{
    CmString lower("abc"), upper("ABC"), wide(u"abc"), later("abd");
    EXPECT_FALSE(lower.isEqual(&upper));
    EXPECT_TRUE(lower.isEqual(&wide));
    EXPECT_TRUE(wide.isEqual(&lower));
    EXPECT_LT(lower.compare(&later), 0);
    EXPECT_GT(later.compare(&lower), 0);
    EXPECT_EQ(lower.compare(&wide), 0);

    CmObject plain;
    EXPECT_FALSE(lower.isEqual(&plain));
    EXPECT_TRUE(lower.isEqual(&lower));
    EXPECT_EQ(lower.compare(&plain), -plain.compare(&lower));
}

TEST(CmString, SplitAddsOnlyNonEmptyParts)
{
    CmLinkedList list;
    EXPECT_EQ(CmString::split(u"a,,b", list, u',', true), 2);
    EXPECT_EQ(list.ownership, 1);
    EXPECT_EQ(texts(list), (std::vector<std::u16string>{u"a", u"b"}));

    CmLinkedList trimmed;
    EXPECT_EQ(CmString::split(" one ; two;  ;three ", trimmed, ';', true), 3);
    EXPECT_EQ(texts(trimmed), (std::vector<std::u16string>{u"one", u"two", u"three"}));

    CmLinkedList untrimmed;
    untrimmed.add(new CmString("before"));
    EXPECT_EQ(CmString::split(" x ;;y", untrimmed, ';', false), 3); // earlier elements count too
    EXPECT_EQ(texts(untrimmed), (std::vector<std::u16string>{u"before", u" x ", u"y"}));

    CmLinkedList none;
    EXPECT_EQ(CmString::split(u"", none, u',', true), 0);
    EXPECT_EQ(CmString::split(u" , ", none, u',', true), 0);
}

TEST(CmString, AttributesUnderTheKeyS)
{
    FAttributes attributes;
    CmString narrow("eight");
    ASSERT_TRUE(narrow.storeAttributes(attributes));
    ASSERT_NE(attributes.getString8Ptr("s"), nullptr);
    EXPECT_STREQ(attributes.getString8Ptr("s"), "eight");

    CmString back;
    ASSERT_TRUE(back.restoreAttributes(attributes));
    EXPECT_FALSE(back.isWide());
    EXPECT_TRUE(back == "eight");

    FAttributes wideAttributes;
    CmString wide(u"sixteen");
    ASSERT_TRUE(wide.storeAttributes(wideAttributes));
    EXPECT_NE(wideAttributes.getString16Ptr("s"), nullptr);
    ASSERT_TRUE(back.restoreAttributes(wideAttributes));
    EXPECT_TRUE(back.isWide());
    EXPECT_TRUE(back == u"sixteen");

    FAttributes empty;
    CmString untouched("same");
    EXPECT_FALSE(untouched.restoreAttributes(empty));
    EXPECT_TRUE(untouched == "same");
    empty.setInt64("s", 5);
    EXPECT_FALSE(untouched.restoreAttributes(empty));
}

TEST(CmString, ClassRecordCloneAndArchive)
{
    CmObject* made = FClassRegistry::instance()->createInstance("CmString");
    ASSERT_NE(made, nullptr);
    auto* string = dynamic_cast<CmString*>(made);
    ASSERT_NE(string, nullptr);
    EXPECT_TRUE(string->isEmpty());
    EXPECT_TRUE(string->isWide());
    EXPECT_EQ(made->getRefCount(), 1);
    EXPECT_TRUE(made->isA("CmObject"));
    made->releaseRef();

    CmString original(u"copy me");
    CmObject* copy = original.clone();
    EXPECT_NE(copy, &original);
    EXPECT_TRUE(copy->isEqual(&original));
    EXPECT_EQ(copy->getRefCount(), 1);
    copy->releaseRef();

    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(&original, false));
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* read = reader.readObject("CmString", false);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->isEqual(&original));
    EXPECT_TRUE(static_cast<CmString*>(read)->isWide());
    read->releaseRef();
}
