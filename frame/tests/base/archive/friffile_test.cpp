/*
 * Drives FRiffFile over in-memory streams and compares the bytes it leaves with hand-computed
 * layouts. A begin operation appends a header, content goes straight to the stream, and the
 * matching end operation patches the size field and comes back to where it was called. The read
 * operations then walk the same bytes, each leaving the position just behind the header it read.
 * Since FRiffFile and the test share one stream position, the order of seeks, writes and calls
 * decides the outcome.
 */
#include "base/archive/friffile.h"

#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

constexpr uint32 kTestForm = 0x54455354; // 'TEST'
constexpr uint32 kData = 0x64617461; // 'data'
constexpr uint32 kList = 0x4C495354; // 'LIST'
constexpr uint32 kInfo = 0x494E464F; // 'INFO'

// A memory stream that refuses every write once its limit is reached.
class RiffTestLimitedStream : public FMemoryStream
{
public:
    explicit RiffTestLimitedStream(int64 limit) : limit(limit) {}
    int64 writeRaw(const void* buffer, int64 size) override
    {
        // A write is taken whole or not at all. With a limit of 16, four bytes at position 12
        // still fit (12 + 4 = 16), while one more byte at 16 answers 0.
        if (tell() + size > limit) return 0;
        return FMemoryStream::writeRaw(buffer, size);
    }

private:
    int64 limit;
};

std::vector<uint8> bytesOf(const FMemoryStream& stream)
{
    const auto* data = static_cast<const uint8*>(stream.getData());
    return std::vector<uint8>(data, data + stream.getSize());
}

// Reads four bytes as most significant first, whatever order the stream uses, so it suits streams
// set to byte order 1. An offset without four bytes behind it gives 0xDEADBEEF, which matches no
// value expected here and so fails the check instead of reading past the vector.
uint32 bigEndianAt(const FMemoryStream& stream, size_t offset)
{
    std::vector<uint8> bytes = bytesOf(stream);
    if (offset + 4 > bytes.size()) return 0xDEADBEEF;
    return (uint32(bytes[offset]) << 24) | (uint32(bytes[offset + 1]) << 16) |
           (uint32(bytes[offset + 2]) << 8) | uint32(bytes[offset + 3]);
}

TEST(FRiffFileTest, HeaderIsWrittenAndReadInTheStreamsByteOrder)
{
    FMemoryStream stream;
    stream.setByteOrder(1);
    FRiffFile file(&stream);
    EXPECT_EQ(file.getStream(), &stream);
    ASSERT_TRUE(file.beginForm(0x41424344, 0));
    EXPECT_EQ(bytesOf(stream), (std::vector<uint8>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'B', 'C', 'D'}));

    // beginForm rewinds: a second header replaces the first.
    ASSERT_TRUE(file.beginForm(0x45464748, 77));
    EXPECT_EQ(stream.getSize(), 12);

    uint32 form = 1;
    uint32 size = 1;
    // The position is 12 at this point, so readForm has to go back to the start by itself.
    ASSERT_TRUE(file.readForm(form, size));
    EXPECT_EQ(form, 0x45464748u);
    EXPECT_EQ(size, 77u);
    // Reading stops right behind the 12-byte header, where the first chunk or list begins.
    EXPECT_EQ(stream.tell(), 12);

    // The same file read in the other byte order has no 'RIFF'.
    stream.setByteOrder(0);
    // The outputs still hold the values of the successful read, so the zeros below prove that a
    // failed read clears them.
    EXPECT_FALSE(file.readForm(form, size));
    EXPECT_EQ(form, 0u);
    EXPECT_EQ(size, 0u);
}

TEST(FRiffFileTest, OneTenByteChunkMakesThirtyBytesWithFormSizeEighteen)
{
    FMemoryStream stream;
    stream.setByteOrder(1);
    FRiffFile file(&stream);
    ASSERT_TRUE(file.beginForm(kTestForm, 0));
    ASSERT_TRUE(file.beginChunk(kData, 0));
    const char content[] = "0123456789";
    ASSERT_EQ(stream.writeRaw(content, 10), 10);
    ASSERT_TRUE(file.endChunk());
    // The form size leaves out 'RIFF', the size field and the form type: 30 - 12 = 18, which is
    // the 8-byte chunk header plus 10 bytes of content.
    ASSERT_TRUE(file.endForm());

    std::vector<uint8> expected = {'R', 'I', 'F', 'F', 0,   0,   0, 18, 'T', 'E',
                                   'S', 'T', 'd', 'a', 't', 'a', 0, 0,  0,   10};
    expected.insert(expected.end(), content, content + 10);
    EXPECT_EQ(bytesOf(stream), expected);
    EXPECT_EQ(stream.getSize(), 30);
    // Both end operations come back to the end, so writing may go on.
    EXPECT_EQ(stream.tell(), 30);
}

// The list size leaves out the 4-byte list type, 4 less than common RIFF: the
// files have always been written so, and their readers expect it.
TEST(FRiffFileTest, ListSizeCountsTheBytesAfterTheListType)
{
    FMemoryStream stream;
    stream.setByteOrder(1);
    FRiffFile file(&stream);
    ASSERT_TRUE(file.beginForm(kTestForm));
    // A list header takes 12 bytes, id, size and type, against 8 for a chunk. The list therefore
    // starts at 12, the chunk at 24 and its content at 32.
    ASSERT_TRUE(file.beginList(kList, kInfo, 0));
    ASSERT_TRUE(file.beginChunk(kData));
    ASSERT_TRUE(stream.writeInt32(0x01020304));
    ASSERT_TRUE(file.endChunk());
    ASSERT_TRUE(file.endList());
    ASSERT_TRUE(file.endForm());

    ASSERT_EQ(stream.getSize(), 12 + 12 + 12);
    EXPECT_EQ(bigEndianAt(stream, 4), 24u); // form: everything after the form type
    EXPECT_EQ(bigEndianAt(stream, 12), kList);
    EXPECT_EQ(bigEndianAt(stream, 16), 12u); // list: the chunk of 8 + 4 bytes
    EXPECT_EQ(bigEndianAt(stream, 20), kInfo);
    EXPECT_EQ(bigEndianAt(stream, 24), kData);
    EXPECT_EQ(bigEndianAt(stream, 28), 4u);
    EXPECT_EQ(bigEndianAt(stream, 32), 0x01020304u);
    EXPECT_EQ(stream.tell(), 36);

    // Read back as a reader walks it.
    uint32 form = 0;
    uint32 size = 0;
    ASSERT_TRUE(file.readForm(form, size));
    EXPECT_EQ(form, kTestForm);
    EXPECT_EQ(size, 24u);
    uint32 id = 0;
    uint32 type = 0;
    ASSERT_TRUE(file.readList(id, type, size));
    EXPECT_EQ(id, kList);
    EXPECT_EQ(type, kInfo);
    EXPECT_EQ(size, 12u);
    ASSERT_TRUE(file.readChunk(id, size));
    EXPECT_EQ(id, kData);
    EXPECT_EQ(size, 4u);
    // Mode 1 seeks from the current position. readChunk stopped at 32, so skipping 4 bytes of
    // content lands on 36, the end of the stream.
    EXPECT_EQ(file.seek(size, 1), 36);
    // At the end: nothing more to read, outputs cleared.
    EXPECT_FALSE(file.readChunk(id, size));
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(size, 0u);
}

TEST(FRiffFileTest, EndChunkPatchesTheContentSize)
{
    FMemoryStream stream;
    // The byte order is left at its default: values are written and read through the same stream,
    // so the test doesn't depend on which order that is.
    FRiffFile file(&stream);
    ASSERT_TRUE(file.beginForm(1));
    ASSERT_TRUE(file.beginChunk(0x54455354));
    ASSERT_TRUE(stream.writeInt32(11));
    ASSERT_TRUE(stream.writeInt16(22));
    ASSERT_TRUE(file.endChunk());
    EXPECT_EQ(stream.tell(), 12 + 8 + 6);
    // A chunk without content is valid: its end must store 0 and leave the 8-byte header in place.
    ASSERT_TRUE(file.beginChunk(0x454D5054));
    ASSERT_TRUE(file.endChunk());
    EXPECT_EQ(stream.getSize(), 12 + 14 + 8);

    // readChunk reads at the current position, so the walk first has to skip the 12-byte form
    // header. It works although endForm was never called.
    ASSERT_TRUE(stream.seek(12, 0) == 12);
    uint32 id = 0;
    uint32 size = 0;
    ASSERT_TRUE(file.readChunk(id, size));
    EXPECT_EQ(id, 0x54455354u);
    EXPECT_EQ(size, 6u);
    // The first chunk's content starts at 20 and is 6 bytes long, which puts the next header at
    // 26.
    file.seek(size, 1);
    ASSERT_TRUE(file.readChunk(id, size));
    EXPECT_EQ(id, 0x454D5054u);
    EXPECT_EQ(size, 0u);

    id = size = 1;
    EXPECT_FALSE(file.readChunk(id, size));
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(size, 0u);
}

TEST(FRiffFileTest, EndFormCountsUpToThePositionNotTheLength)
{
    FMemoryStream stream;
    stream.setByteOrder(1);
    FRiffFile file(&stream);
    ASSERT_TRUE(file.beginForm(kTestForm));
    ASSERT_TRUE(file.beginChunk(kData));
    for (int32 i = 0; i < 5; ++i)
        ASSERT_TRUE(stream.writeInt32(i));
    ASSERT_TRUE(file.endChunk());
    ASSERT_EQ(stream.getSize(), 40);

    // Moves back into the chunk content, 12 bytes before the end. endForm must then store 28 - 12
    // = 16, not the 28 that the full length of 40 would give.
    ASSERT_EQ(file.seek(28, 0), 28);
    ASSERT_TRUE(file.endForm());
    EXPECT_EQ(bigEndianAt(stream, 4), 16u);
    EXPECT_EQ(stream.getSize(), 40);
    // The position returns to where endForm was called, not to the end of the stream.
    EXPECT_EQ(stream.tell(), 28);
    // The form type was not touched.
    EXPECT_EQ(bigEndianAt(stream, 8), kTestForm);
}

TEST(FRiffFileTest, ShortOrForeignHeadersAreRefused)
{
    // Long enough for a form header, but the first four bytes aren't 'RIFF'.
    FMemoryStream foreign;
    foreign.writeInt32(0x4C495354);
    foreign.writeInt32(0);
    foreign.writeInt32(0);
    uint32 form = 1;
    uint32 size = 1;
    EXPECT_FALSE(FRiffFile(&foreign).readForm(form, size));
    EXPECT_EQ(form, 0u);
    EXPECT_EQ(size, 0u);

    // Has a good id and a size but no form type. The 5 that could already be read must not reach
    // the caller.
    FMemoryStream cut;
    cut.writeInt32u(FRiffFile::kRiffId);
    cut.writeInt32(5);
    form = size = 1;
    EXPECT_FALSE(FRiffFile(&cut).readForm(form, size));
    EXPECT_EQ(form, 0u);
    EXPECT_EQ(size, 0u);

    // A list header cut after its size.
    FMemoryStream shortList;
    shortList.writeInt32u(kList);
    shortList.writeInt32(8);
    // Unlike readForm, readList starts at the current position, so without the rewind it would
    // meet the end of the stream instead of the cut header.
    shortList.rewind();
    uint32 id = 1;
    uint32 type = 1;
    size = 1;
    EXPECT_FALSE(FRiffFile(&shortList).readList(id, type, size));
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(size, 0u);
}

// An end without its begin, or with the position moved in front of the
// header, has no size to write: it must not patch bytes at a guessed place.
TEST(FRiffFileTest, EndsWithoutRoomForTheirHeaderWriteNothing)
{
    struct Case
    {
        const char* name;
        bool (*act)(FRiffFile& file, FMemoryStream& stream);
    };
    const Case cases[] = {
        {"endChunk before any chunk", [](FRiffFile& file, FMemoryStream&) { return file.endChunk(); }},
        {"endList before any list", [](FRiffFile& file, FMemoryStream&) { return file.endList(); }},
        {"endChunk inside the chunk header",
         [](FRiffFile& file, FMemoryStream& stream)
         {
             file.beginChunk(kData);
             // The file is 20 bytes long before the case runs, so the chunk header ends at 28 and
             // this moves to 26, too close to its start for 8 header bytes.
             stream.seek(-2, 1);
             return file.endChunk();
         }},
        {"endList inside the list header",
         [](FRiffFile& file, FMemoryStream& stream)
         {
             file.beginList(kList, kInfo);
             // One byte short of the 12-byte list header: 32 - 1 = 31.
             stream.seek(-1, 1);
             return file.endList();
         }},
        {"endForm inside the form header",
         [](FRiffFile& file, FMemoryStream& stream)
         {
             stream.seek(8, 0);
             return file.endForm();
         }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        FMemoryStream stream;
        FRiffFile file(&stream);
        // The size field and the content get non-zero patterns, so that a size patched over them
        // would show up in the comparison.
        ASSERT_TRUE(file.beginForm(kTestForm, 0x11111111));
        ASSERT_TRUE(stream.writeInt32(0x22222222));
        ASSERT_TRUE(stream.writeInt32(0x33333333));
        const int64 before = stream.getSize();
        std::vector<uint8> expected = bytesOf(stream);
        EXPECT_FALSE(test.act(file, stream));
        // Only what a begin operation appended may be new; nothing before it changed.
        std::vector<uint8> now = bytesOf(stream);
        // Must come before std::equal, which reads as many bytes from the new content as the old
        // one had.
        ASSERT_GE(now.size(), static_cast<size_t>(before));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), now.begin()));
    }
}

TEST(FRiffFileTest, FailedWritesAndMissingStreamsAnswerFalse)
{
    // Holds the 4-byte id but not the whole 12-byte form header.
    RiffTestLimitedStream tiny(6);
    EXPECT_FALSE(FRiffFile(&tiny).beginForm(1));

    // The form header ends at 12 and fits, but an 8-byte chunk header would end at 20, beyond 16.
    RiffTestLimitedStream noRoomForChunk(16);
    FRiffFile file(&noRoomForChunk);
    EXPECT_TRUE(file.beginForm(1));
    EXPECT_FALSE(file.beginChunk(2));

    // Here the list header would end at 12 + 12 = 24, beyond 20.
    RiffTestLimitedStream noRoomForList(20);
    FRiffFile listFile(&noRoomForList);
    EXPECT_TRUE(listFile.beginForm(1));
    EXPECT_FALSE(listFile.beginList(kList, kInfo));

    FRiffFile none(nullptr);
    uint32 a = 1;
    uint32 b = 1;
    uint32 c = 1;
    EXPECT_FALSE(none.beginForm(1));
    EXPECT_FALSE(none.endForm());
    EXPECT_FALSE(none.beginChunk(1));
    EXPECT_FALSE(none.endChunk());
    EXPECT_FALSE(none.beginList(1, 2));
    EXPECT_FALSE(none.endList());
    EXPECT_EQ(none.seek(0, 0), -1);
    EXPECT_FALSE(none.readForm(a, b));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 0u);
    // Set to non-zero again before each read, so the zeros have to come from the call under test.
    a = b = c = 1;
    EXPECT_FALSE(none.readChunk(a, b));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 0u);
    a = b = c = 1;
    EXPECT_FALSE(none.readList(a, b, c));
    EXPECT_EQ(a + b + c, 0u);
}

} // namespace
