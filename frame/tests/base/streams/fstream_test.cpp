/*
 * Checks the stream base class and its memory stream through result codes, bytes stored and the
 * position left behind. A string-backed stream stands beside the memory stream: it counts reads,
 * can cap its size and can be told to fail, which makes short transfers easy to provoke. Reading
 * and writing share one position, so a test that reads back what it wrote has to rewind or seek
 * first. The groups run from the interface calls through base state, copies and comparison to text
 * and line helpers.
 */
#include "base/streams/fmemorystream.h"

#include "base/memory/buffer.h"
#include "base/object/fclass.h"
#include "base/strings/vstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8>;

// A stream over a string that takes at most `writeLimit` bytes and counts its
// reads, so that the base's own copy and comparison loops are exercised
// without the memory stream's overrides.
class StringStream : public FStream
{
    CM_DECLARE_CLASS_NO_RECORD(StringStream, FStream)

    explicit StringStream(std::string text = {}, int64 writeLimit = -1)
        : text(std::move(text)), writeLimit(writeLimit)
    {
    }

    using FStream::seek;
    using FStream::tell;
    void rewind() override { position = 0; }
    int64 tell() override { return position; }
    // A target before the start answers -1 and leaves the position alone, while a target behind
    // the end is accepted. Modes other than 1 and 2 count from the start.
    int64 seek(int64 offset, int32 mode) override
    {
        int64 base = mode == 1 ? position : mode == 2 ? static_cast<int64>(text.size()) : 0;
        if (base + offset < 0) return -1;
        position = base + offset;
        return position;
    }
    int64 readRaw(void* buffer, int64 count) override
    {
        // Counted before the early returns, so failed and empty reads are included; a test can
        // then prove that no read was attempted at all.
        ++reads;
        int64 left = static_cast<int64>(text.size()) - position;
        // Checked ahead of the end test, so a failing stream answers -1 even when nothing is left
        // to read.
        if (failReads) return -1;
        if (left <= 0 || count <= 0) return 0;
        int64 moved = count < left ? count : left;
        std::memcpy(buffer, text.data() + position, static_cast<size_t>(moved));
        position += moved;
        return moved;
    }
    int64 writeRaw(const void* buffer, int64 count) override
    {
        if (count <= 0) return 0;
        if (writeLimit >= 0)
        {
            // Room is the limit less the text's present size. With a limit of 4 and "ab" stored, a
            // write of 3 is cut to 2 and the caller sees 2 returned.
            int64 room = writeLimit - static_cast<int64>(text.size());
            if (room < count) count = room < 0 ? 0 : room;
        }
        // Grows the text but never shortens it: a write inside the text overwrites in place, and a
        // write behind the end leaves zero characters in the gap.
        if (static_cast<int64>(text.size()) < position + count)
            text.resize(static_cast<size_t>(position + count));
        std::memcpy(text.data() + position, buffer, static_cast<size_t>(count));
        position += count;
        return count;
    }

    std::string text;
    // Largest size the text may grow to; a negative value means no limit.
    int64 writeLimit;
    int64 position = 0;
    // Number of calls to readRaw, not of bytes.
    int32 reads = 0;
    bool failReads = false;
};

// The caller owns the one reference the new object starts with and gives it back with releaseRef.
// The rewind is needed because writing leaves the position behind the last byte.
FMemoryStream* streamOf(const std::string& text)
{
    auto* stream = new FMemoryStream;
    stream->writeRaw(text.data(), static_cast<int64>(text.size()));
    stream->rewind();
    return stream;
}

Bytes streamContents(const FMemoryStream& stream)
{
    const auto* data = static_cast<const uint8*>(stream.getData());
    // An empty stream may have no block at all, so a null pointer becomes an empty vector instead
    // of a range built on null.
    return data ? Bytes(data, data + stream.getSize()) : Bytes();
}

std::string pattern(size_t size, uint8 seed = 0)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------
// The interface face

TEST(StreamInterfaceTest, TellAndSeekAnswerResultCodes)
{
    FMemoryStream stream;
    stream.writeString("abcdef", false);

    // Without a place to store the position the call answers 2, distinct from the 1 used for a
    // failed seek below.
    EXPECT_EQ(stream.tell(nullptr), 2);
    int64 position = -1;
    EXPECT_EQ(stream.tell(&position), 0);
    EXPECT_EQ(position, 6);

    struct Case
    {
        int64 offset;
        int32 mode;
        int64 expected;
        tresult result;
    };
    // The cases share one stream and run in order, so a relative seek depends on the case before
    // it: after the seek to 2, one step forward reaches 3. From the end, 6 - 1 gives 5.
    const Case cases[] = {
        {2, 0, 2, 0},  {1, 1, 3, 0},   {-1, 2, 5, 0}, {4, 7, 4, 0}, // unknown modes seek from the start
        {1, -3, 1, 0}, {-3, 0, -3, 1}, // a negative position is stored and answers 1
    };
    for (const Case& c : cases)
    {
        // Starts at a value no case expects, which shows that the reached position is stored even
        // when the answer is 1.
        int64 reached = 99;
        EXPECT_EQ(stream.seek(c.offset, c.mode, &reached), c.result) << c.offset << " mode " << c.mode;
        EXPECT_EQ(reached, c.expected) << c.offset << " mode " << c.mode;
        EXPECT_EQ(stream.tell(), c.expected);
    }
    EXPECT_EQ(stream.seek(1, 0, nullptr), 0);
    EXPECT_EQ(stream.tell(), 1);
}

TEST(StreamInterfaceTest, ReadAtTheEndAnswersOneAndLeavesTheCount)
{
    // The deleter drops the reference instead of deleting, so the object is also released when an
    // assertion ends the test early.
    std::unique_ptr<FMemoryStream, void (*)(FMemoryStream*)> stream(streamOf("xyz"), [](FMemoryStream* s)
                                                                    { s->releaseRef(); });
    char buffer[8] = {};
    int32 count = 77;
    // Three bytes for a request of eight still count as success; just a read that moves nothing
    // answers 1.
    EXPECT_EQ(stream->read(buffer, 8, &count), 0);
    EXPECT_EQ(count, 3);
    count = 77;
    EXPECT_EQ(stream->read(buffer, 8, &count), 1);
    EXPECT_EQ(count, 77);
    // A request for zero bytes also answers 1, unlike a write of zero bytes, which answers 0.
    EXPECT_EQ(stream->read(buffer, 0, &count), 1);
    EXPECT_EQ(count, 77);
    stream->rewind();
    EXPECT_EQ(stream->read(buffer, 2), 0); // the count pointer may be null
    EXPECT_EQ(stream->tell(), 2);
}

TEST(StreamInterfaceTest, AShortWriteAnswersOneAndLeavesTheCount)
{
    // The limit of 4 lets the first write through whole and cuts the second one.
    StringStream stream("", 4);
    int32 count = 77;
    EXPECT_EQ(stream.write("ab", 2, &count), 0);
    EXPECT_EQ(count, 2);
    count = 77;
    EXPECT_EQ(stream.write("cde", 3, &count), 1); // takes 2 of 3
    // The two bytes that did fit are in the stream although the count keeps its old value, so
    // after a short write the count tells the caller nothing.
    EXPECT_EQ(count, 77);
    EXPECT_EQ(stream.text, "abcd");
    EXPECT_EQ(stream.write("", 0, &count), 0); // nothing asked, nothing missing
    EXPECT_EQ(count, 0);
}

TEST(StreamInterfaceTest, TheInterfaceFaceSharesTheObjectsCount)
{
    auto* stream = new FMemoryStream;
    void* face = nullptr;
    // A successful query adds a reference for the caller, taking the count from 1 to 2.
    ASSERT_EQ(stream->queryInterface(Veltraxon::IBStream::iid, &face), 0);
    auto* interface = static_cast<Veltraxon::IBStream*>(face);
    // The cast matters: a base interface may lie at a different address than the object itself, so
    // both sides are compared as the interface type.
    EXPECT_EQ(interface, static_cast<Veltraxon::IBStream*>(stream));
    EXPECT_EQ(stream->getRefCount(), 2);
    interface->addRef();
    EXPECT_EQ(stream->getRefCount(), 3);
    // The two releases undo the query and the addRef, bringing the count from 3 back to the 1 held
    // by the test.
    interface->release();
    interface->release();
    EXPECT_EQ(stream->getRefCount(), 1);

    // Back from the interface to the object through the root identifier.
    EXPECT_EQ(CmObject::castFromUnknown(interface, "FStream"), stream);

    const Veltraxon::FUID other = Veltraxon::FUID::fromHex("00112233445566778899AABBCCDDEEFF");
    // Preset to a non-null pointer so that the check below proves a refused query clears the
    // output.
    void* none = stream;
    EXPECT_EQ(stream->queryInterface(other, &none), Veltraxon::kNoInterface);
    EXPECT_EQ(none, nullptr);
    stream->releaseRef();
}

TEST(StreamInterfaceTest, TheIdentifierBytesAreThePublishedOnes)
{
    const uint8 expected[16] = {0xC3, 0xBF, 0x6E, 0xA2, 0x30, 0x99, 0x47, 0x52,
                                0x9B, 0x6B, 0xF9, 0x90, 0x1E, 0xE3, 0x3E, 0x9B};
    // Compares all 16 bytes in storage order, so a swapped group fails here just as a wrong digit
    // does.
    EXPECT_EQ(std::memcmp(Veltraxon::IBStream::iid.toTUID(), expected, 16), 0);
}

// ---------------------------------------------------------------------------
// The base's state

TEST(StreamBaseTest, IsRegisteredWithoutACreateFunction)
{
    FClass* record = FClassRegistry::instance()->find("FStream");
    ASSERT_NE(record, nullptr);
    // The class can be found by name but not built by name: being registered and being creatable
    // are separate.
    EXPECT_EQ(FClassRegistry::instance()->createInstance("FStream"), nullptr);
    FMemoryStream stream;
    EXPECT_TRUE(stream.isA("FStream"));
    EXPECT_TRUE(stream.isA("CmObject"));
    // isA accepts base classes, whereas isTypeOf asks for the exact class, which here is the
    // memory stream.
    EXPECT_FALSE(stream.isTypeOf("FStream"));
}

TEST(StreamBaseTest, ACopyTakesFileTypeAndByteOrderOnly)
{
    StringStream stream("abc");
    stream.setByteOrder(1);
    stream.setFileType(FFileType(0x54455354u));
    stream.seek(2, 0);
    StringStream copy(stream);
    EXPECT_EQ(copy.getByteOrder(), 1);
    EXPECT_EQ(copy.getFileType().getMacType(), 0x54455354u);
    // The copy is an object of its own and starts with one reference.
    EXPECT_EQ(copy.getRefCount(), 1);

    // The defaults a new stream starts from: byte order 0, file type 0 and valid.
    StringStream fresh;
    EXPECT_EQ(fresh.getByteOrder(), 0);
    EXPECT_EQ(fresh.getFileType().getMacType(), 0u);
    EXPECT_TRUE(fresh.isValid());
}

// ---------------------------------------------------------------------------
// Copies and comparison

TEST(StreamCopyTest, ACountedCopyFromAShortSourceMovesWhatIsThere)
{
    StringStream source(pattern(2500));
    StringStream destination;
    // The result is false because 500 bytes are missing, yet the 2500 that were there stay copied
    // and the source stands at its end.
    EXPECT_FALSE(destination.copyFrom(source, 3000));
    EXPECT_EQ(destination.text, source.text);
    EXPECT_EQ(source.tell(), 2500);
}

TEST(StreamCopyTest, CountedCopiesStartAtTheCurrentPositions)
{
    StringStream source(pattern(3000));
    source.seek(100, 0);
    StringStream destination("xy");
    destination.seek(1, 0);
    // Reads source bytes 100 to 2147 and writes them from position 1, so the "y" is overwritten
    // and the size becomes 1 + 2048 = 2049.
    EXPECT_TRUE(source.copyTo(destination, 2048));
    EXPECT_EQ(destination.text.size(), 2049u);
    EXPECT_EQ(destination.text.substr(0, 1), "x");
    EXPECT_EQ(destination.text.substr(1), source.text.substr(100, 2048));
    EXPECT_EQ(source.tell(), 2148);

    // Remembered to show that a copy of zero bytes succeeds without touching the source.
    int32 reads = source.reads;
    EXPECT_TRUE(destination.copyFrom(source, 0));
    EXPECT_EQ(source.reads, reads);
}

TEST(StreamCopyTest, ACopyEndsAtAShortWrite)
{
    StringStream source(pattern(3000));
    StringStream destination("", 1500);
    // The source could supply all 3000 bytes; the destination stops at 1500. What fitted is kept
    // and the copy answers false.
    EXPECT_FALSE(source.copyTo(destination, 3000));
    EXPECT_EQ(destination.text, source.text.substr(0, 1500));

    StringStream whole(pattern(3000));
    StringStream small("", 100);
    // The same holds without a count, in both directions: a destination that refuses bytes makes
    // the copy fail.
    EXPECT_FALSE(whole.writeTo(small));
    EXPECT_EQ(small.text, whole.text.substr(0, 100));
    StringStream other("", 100);
    EXPECT_FALSE(other.copyFrom(whole));
}

TEST(StreamCopyTest, WholeCopiesStartFromTheSourcesBeginning)
{
    for (size_t size : {size_t(0), size_t(5), size_t(1024), size_t(2049)})
    {
        StringStream source(pattern(size));
        // Moves the source off its start, and behind its end for size 0, so the whole content
        // arrives just because the copy rewinds the source.
        source.seek(3, 1);
        StringStream destination;
        EXPECT_TRUE(source.writeTo(destination)) << size;
        EXPECT_EQ(destination.text, source.text) << size;

        source.seek(2, 0);
        StringStream again(">");
        // The destination is not rewound: the copy goes in behind the ">", which has to survive.
        again.seek(1, 0);
        EXPECT_TRUE(again.copyFrom(source)) << size;
        EXPECT_EQ(again.text, ">" + source.text) << size;
    }
}

TEST(StreamCopyTest, AFailingReadEndsACopyLikeTheEnd)
{
    StringStream source(pattern(10));
    source.failReads = true;
    StringStream destination;
    // Without a count there is no expected size to miss, so a read answering -1 looks like the end
    // of an empty source and the copy answers true.
    EXPECT_TRUE(source.writeTo(destination));
    EXPECT_TRUE(destination.text.empty());
    // Here four bytes were asked for and none came, so the same failure is reported as false.
    EXPECT_FALSE(destination.copyFrom(source, 4));
}

TEST(StreamCompareTest, ComparesTheWholeContentFromTheStart)
{
    struct Case
    {
        std::string a, b;
        bool equal;
    };
    std::string big = pattern(3000);
    std::string changed = big;
    // Changes one byte far into the data while the sizes stay equal, so neither a size check nor a
    // look at the opening bytes could tell the two apart.
    changed[2000] = static_cast<char>(changed[2000] + 1);
    const Case cases[] = {
        {"", "", true},
        {"ab", "abc", false},
        {"abc", "abd", false},
        {big, big, true},
        {big, changed, false},
        {big.substr(0, 1024), big.substr(0, 1024), true},
        {big, big.substr(0, 2048), false},
    };
    for (const Case& c : cases)
    {
        StringStream a(c.a);
        StringStream b(c.b);
        // The two streams start at different positions, so equal contents would compare as
        // different if either kept its place.
        a.seek(static_cast<int64>(c.a.size()), 0); // both are rewound first
        b.seek(1, 0);
        EXPECT_EQ(a.isEqualContent(b), c.equal) << c.a.size() << " vs " << c.b.size();
    }
}

// ---------------------------------------------------------------------------
// Text helpers

TEST(StreamTextTest, CStringsAndWideStrings)
{
    FMemoryStream stream;
    // The results count bytes written, terminator included: 2 for "ab", 3 for "cd" with its zero,
    // 4 for one wide character plus a two-byte zero.
    EXPECT_EQ(stream.writeString("ab", false), 2);
    EXPECT_EQ(stream.writeString("cd", true), 3);
    EXPECT_EQ(stream.writeWideString(u"e", true), 4);
    EXPECT_EQ(stream.writeWideString(u"f", false), 2);
    // Byte order is left at its default, so each wide character has its low byte first.
    const Bytes expected = {'a', 'b', 'c', 'd', 0, 'e', 0, 0, 0, 'f', 0};
    EXPECT_EQ(streamContents(stream), expected);
}

TEST(StreamTextTest, SizedStringsCarryTheirLengthAndTerminator)
{
    FMemoryStream stream;
    // A null string is stored as size 0 with nothing after it and reads back as null. An empty
    // string has size 1, for its terminator, so the two stay distinct.
    EXPECT_TRUE(stream.writeSizedString(nullptr));
    EXPECT_EQ(streamContents(stream), Bytes({0, 0, 0, 0}));
    stream.rewind();
    EXPECT_EQ(stream.readSizedString(), nullptr);

    FMemoryStream text;
    EXPECT_TRUE(text.writeSizedString("hi"));
    // The size counts the terminator: 2 characters + 1 = 3.
    EXPECT_EQ(streamContents(text), Bytes({3, 0, 0, 0, 'h', 'i', 0}));
    text.rewind();
    // The result is a new array owned by the caller, to be freed with delete[].
    char8* back = text.readSizedString();
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back, "hi");
    delete[] back;

    FMemoryStream bigEndian;
    // The byte order reaches just the size field; text bytes are stored as they are.
    bigEndian.setByteOrder(1);
    EXPECT_TRUE(bigEndian.writeSizedString(""));
    EXPECT_EQ(streamContents(bigEndian), Bytes({0, 0, 0, 1, 0}));
}

// A stored block whose last byte is no zero (a damaged record) still comes
// back terminated, all of its bytes kept.
TEST(StreamTextTest, ASizedStringWithoutItsZeroReadsTerminated)
{
    // The length 7 is given because the data holds zeros, where a plain C string would end. The
    // literal is split because a, b and c are hex digits and would otherwise be taken into the
    // preceding escape.
    StringStream stream(std::string("\x03\x00\x00\x00"
                                    "abc",
                                    7));
    char8* back = stream.readSizedString();
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back, "abc");
    delete[] back;
}

// The first record claims 5 bytes and holds 2, the second claims 2147483647. All of them must give
// null, so the caller has nothing to free.
TEST(StreamTextTest, ASizedStringThatIsCutShortReadsAsNull)
{
    // A count far beyond the data must not be trusted with one allocation.
    const std::vector<std::string> records = {
        std::string("\x05\x00\x00\x00hi", 6), std::string("\xFF\xFF\xFF\x7Fhi", 6),
        std::string("\xFF\xFF\xFF\xFF", 4), // negative
        std::string("\x01\x00", 2),         // the count itself is short
    };
    for (const std::string& record : records)
    {
        StringStream stream(record);
        EXPECT_EQ(stream.readSizedString(), nullptr) << record.size();
    }
}

TEST(StreamTextTest, WriteTextMarksUtf8OnlyWhenNeeded)
{
    FMemoryStream ascii;
    EXPECT_TRUE(ascii.writeText(Veltraxon::String("abc")));
    // Plain ASCII reads the same in either encoding, so no marker is written.
    EXPECT_EQ(streamContents(ascii), Bytes({0x61, 0x62, 0x63, 0x00}));

    FMemoryStream wide;
    EXPECT_TRUE(wide.writeText(Veltraxon::String(u"a\u00E9\u4E2D")));
    // Three marker bytes, then one, two and three bytes for the three characters, then the zero.
    EXPECT_EQ(streamContents(wide), Bytes({0xEF, 0xBB, 0xBF, 'a', 0xC3, 0xA9, 0xE4, 0xB8, 0xAD, 0x00}));

    FMemoryStream empty;
    EXPECT_TRUE(empty.writeText(Veltraxon::String("")));
    // Even an empty text writes its terminator.
    EXPECT_EQ(streamContents(empty), Bytes({0x00}));

    for (FMemoryStream* stream : {&ascii, &wide})
    {
        stream->rewind();
        char16 buffer[16] = {u'?'};
        int32 length = stream->readText(buffer, 16);
        // The length counts 16-bit characters, without marker or terminator, so six encoded bytes
        // also give 3.
        EXPECT_EQ(length, 3);
        EXPECT_EQ(std::u16string(buffer), stream == &ascii ? u"abc" : u"a\u00E9\u4E2D");
        EXPECT_EQ(stream->tell(), stream->getSize()); // the terminator is consumed
    }

    StringStream refusing("", 2);
    EXPECT_FALSE(refusing.writeText(Veltraxon::String(u"\u00E9"))); // the marker does not fit
    // The three letters fit, but the terminator does not, and a text without it counts as failed.
    StringStream shortText("", 3);
    EXPECT_FALSE(shortText.writeText(Veltraxon::String("abc")));
}

TEST(StreamTextTest, ReadTextStopsAtTheTerminatorAndTheCapacity)
{
    // Two texts back to back: the second read starts at "cd" just because the first one consumed
    // the zero.
    StringStream two(std::string("ab\0cd\0", 6));
    char16 buffer[8];
    EXPECT_EQ(two.readText(buffer, 8), 2);
    EXPECT_EQ(std::u16string(buffer), u"ab");
    EXPECT_EQ(two.readText(buffer, 8), 2);
    EXPECT_EQ(std::u16string(buffer), u"cd");
    EXPECT_EQ(two.readText(buffer, 8), 0); // nothing left
    EXPECT_EQ(buffer[0], 0);

    StringStream cut(std::string("abcdef\0", 7));
    // The capacity includes the terminator, so 3 leaves room for two characters.
    EXPECT_EQ(cut.readText(buffer, 3), 2);
    EXPECT_EQ(std::u16string(buffer), u"ab");

    StringStream unterminated("xyz");
    // The end of the stream ends a text as well as a zero does.
    EXPECT_EQ(unterminated.readText(buffer, 8), 3);
    EXPECT_EQ(std::u16string(buffer), u"xyz");

    StringStream onlyZero(std::string("\0", 1));
    // Preset so the check shows that an empty text still terminates the buffer. The result 0 is
    // the same as at the end of the stream.
    buffer[0] = u'?';
    EXPECT_EQ(onlyZero.readText(buffer, 8), 0);
    EXPECT_EQ(buffer[0], 0);
}

TEST(StreamLineTest, LinesIntoAByteBuffer)
{
    struct Case
    {
        std::string input;
        int64 size;
        int64 length;
        std::string line;
        int64 next; // position afterwards
    };
    // A carriage return with line feed is consumed and dropped, but a lone line feed stays in the
    // line: "abc\n" has length 4. A zero byte ends the line and is consumed, so "ab" leaves
    // position 3. The size includes the terminator: 4 gives three characters, and 1 gives none and
    // moves nothing.
    const Case cases[] = {
        {"abc\r\nxyz", 16, 3, "abc", 5},
        {"abc\nxyz", 16, 4, "abc\n", 4},
        {"\r\n", 16, 0, "", 2},
        {"abcdef", 4, 3, "abc", 3},
        {std::string("ab\0cd", 5), 16, 2, "ab", 3},
        {"abc", 16, 3, "abc", 3},
        {"\r", 16, 1, "\r", 1},
        {"", 16, 0, "", 0},
        {"abc", 1, 0, "", 0},
    };
    for (const Case& c : cases)
    {
        StringStream stream(c.input);
        char buffer[16];
        // Filled with a non-zero byte so that a missing terminator would show in the string
        // comparison.
        std::memset(buffer, 'Z', sizeof buffer);
        EXPECT_EQ(stream.readLine(buffer, c.size), c.length) << c.input;
        EXPECT_EQ(std::string(buffer), c.line) << c.input;
        EXPECT_EQ(stream.tell(), c.next) << c.input;
    }

    StringStream untouched("abc");
    char sentinel = 'Z';
    // With size 0 there is no room even for the terminator, so neither the buffer nor the stream
    // is touched.
    EXPECT_EQ(untouched.readLine(&sentinel, 0), 0);
    EXPECT_EQ(sentinel, 'Z');
    EXPECT_EQ(untouched.reads, 0);

    StringStream following("abcdef");
    char buffer[4];
    following.readLine(buffer, 4);
    // A line cut by the buffer size goes on with the next call, losing no character.
    EXPECT_EQ(following.readLine(buffer, 4), 3);
    EXPECT_STREQ(buffer, "def");
}

TEST(StreamLineTest, LinesIntoAGrowableBlock)
{
    // The line ends lie at 7 to 11 and are skipped as one run, so the blank lines between are not
    // returned and the next line starts at 12.
    const std::string input = "  a b \t\r\n\r\n\nnext";
    struct Case
    {
        bool trim;
        std::string line;
    };
    for (const Case& c : {Case{true, "a b"}, Case{false, "  a b \t"}})
    {
        StringStream stream(input);
        Veltraxon::Buffer line;
        ASSERT_TRUE(stream.readLine(line, c.trim));
        ASSERT_EQ(line.getFillSize(), c.line.size());
        EXPECT_EQ(std::string(static_cast<const char*>(line.getData()), line.getFillSize()), c.line);
        // The zero lies just behind the fill size and is not counted, which lets the block be read
        // as a C string below.
        EXPECT_EQ(line.byteAt(line.getFillSize()), 0);
        EXPECT_EQ(stream.tell(), 12); // at the n

        ASSERT_TRUE(stream.readLine(line, c.trim));
        EXPECT_EQ(std::string(static_cast<const char*>(line.getData())), "next");
        // At the end the call answers false and leaves the previous line in the block, so the
        // result has to be checked before the content is used.
        EXPECT_FALSE(stream.readLine(line, c.trim));
        EXPECT_EQ(std::string(static_cast<const char*>(line.getData())), "next"); // unchanged
    }
}

TEST(StreamLineTest, BlockLinesAtTheEdges)
{
    StringStream empty("");
    Veltraxon::Buffer line;
    line.put("old", 3);
    // Nothing to read: the old content is not cleared.
    EXPECT_FALSE(empty.readLine(line, true));
    EXPECT_EQ(line.getFillSize(), 3u);

    StringStream unended("abc");
    // A last line without a line end is still a line, and it replaces the old content instead of
    // being appended.
    ASSERT_TRUE(unended.readLine(line, false));
    EXPECT_EQ(line.getFillSize(), 3u);
    EXPECT_EQ(std::string(static_cast<const char*>(line.getData())), "abc");
    EXPECT_EQ(unended.tell(), 3);
    EXPECT_FALSE(unended.readLine(line, false));

    // Only blanks: a line without text.
    StringStream blanks(" \t \nx");
    // An empty line answers true with fill size 0; the result, not the size, tells it from the end
    // of the stream.
    ASSERT_TRUE(blanks.readLine(line, true));
    EXPECT_EQ(line.getFillSize(), 0u);
    EXPECT_EQ(line.byteAt(0), 0);
    EXPECT_EQ(blanks.tell(), 4);

    // Trailing blanks at the end of the stream are trimmed; the stream stays
    // behind the last byte scanned.
    StringStream tail("  ab  ");
    ASSERT_TRUE(tail.readLine(line, true));
    EXPECT_EQ(std::string(static_cast<const char*>(line.getData())), "ab");
    EXPECT_EQ(tail.tell(), 6);

    // The run of line ends reaches the end of the stream.
    StringStream ends("x\r\n\n");
    ASSERT_TRUE(ends.readLine(line, true));
    EXPECT_EQ(ends.tell(), 4);
    // The whole run was consumed with the "x", so what follows is the end and not an empty line.
    EXPECT_FALSE(ends.readLine(line, true));
}
