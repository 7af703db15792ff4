/*
 * Checks FChunkFile against memory streams. start writes a header of twelve bytes that readHeader
 * reads back; chunks are then opened by beginChunk and closed by endChunk, which fills in the size
 * once the content is known. Numbers follow the byte order of the stream, and a failed read sets
 * both of its outputs to 0.
 */
#include "base/archive/fchunkfile.h"

#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// A memory stream that refuses every write once its limit is reached.
class ChunkTestLimitedStream : public FMemoryStream
{
public:
    explicit ChunkTestLimitedStream(int64 limit) : limit(limit) {}
    int64 writeRaw(const void* buffer, int64 size) override
    {
        // All or nothing: a write that would cross the limit stores no byte and answers 0. With a
        // limit of 6, four bytes fit at position 0 but not at position 4.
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

TEST(FChunkFileTest, HeaderIsWrittenAndReadInTheStreamsByteOrder)
{
    FMemoryStream stream;
    stream.setByteOrder(1);
    FChunkFile file(&stream);
    EXPECT_EQ(file.getStream(), &stream);
    ASSERT_TRUE(file.start(0x41424344, 0));
    EXPECT_EQ(bytesOf(stream), (std::vector<uint8>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'B', 'C', 'D'}));

    // start rewinds: a second header replaces the first.
    ASSERT_TRUE(file.start(0x45464748, 77));
    EXPECT_EQ(stream.getSize(), 12);

    int32 form = -1;
    int32 size = -1;
    ASSERT_TRUE(file.readHeader(form, size));
    EXPECT_EQ(form, 0x45464748);
    EXPECT_EQ(size, 77);
    EXPECT_EQ(stream.tell(), 12);

    // The same file read in the other byte order has no 'RIFF'.
    stream.setByteOrder(0);
    EXPECT_FALSE(file.readHeader(form, size));
    EXPECT_EQ(form, 0);
    EXPECT_EQ(size, 0);
}

TEST(FChunkFileTest, ShortOrForeignHeadersAreRefused)
{
    FMemoryStream foreign;
    foreign.writeInt32(0x4C495354);
    foreign.writeInt32(0);
    foreign.writeInt32(0);
    int32 form = -1;
    int32 size = -1;
    EXPECT_FALSE(FChunkFile(&foreign).readHeader(form, size));
    EXPECT_EQ(form, 0);
    EXPECT_EQ(size, 0);

    // The id is right and a size of 5 is there, but the form type is missing. The size already
    // read must not leak out, so both outputs are 0.
    FMemoryStream cut;
    cut.writeInt32(FChunkFile::kRiffId);
    cut.writeInt32(5);
    form = size = -1;
    EXPECT_FALSE(FChunkFile(&cut).readHeader(form, size));
    EXPECT_EQ(form, 0);
    EXPECT_EQ(size, 0);
}

TEST(FChunkFileTest, EndChunkPatchesTheContentSize)
{
    FMemoryStream stream;
    FChunkFile file(&stream);
    ASSERT_TRUE(file.start(1));
    ASSERT_TRUE(file.beginChunk(0x54455354));
    ASSERT_TRUE(stream.writeInt32(11));
    ASSERT_TRUE(stream.writeInt16(22));
    ASSERT_TRUE(file.endChunk());
    // endChunk goes back to patch the size and must then return to the end of the content: 12 for
    // the file header, 8 for the chunk header, 4 + 2 for the two numbers.
    EXPECT_EQ(stream.tell(), 12 + 8 + 6);
    ASSERT_TRUE(file.beginChunk(0x454D5054));
    ASSERT_TRUE(file.endChunk());
    EXPECT_EQ(stream.getSize(), 12 + 14 + 8);

    ASSERT_TRUE(stream.seek(12, 0) == 12);
    int32 id = 0;
    int32 size = 0;
    ASSERT_TRUE(file.readChunkHeader(id, size));
    EXPECT_EQ(id, 0x54455354);
    EXPECT_EQ(size, 6);
    stream.seek(size, 1);
    ASSERT_TRUE(file.readChunkHeader(id, size));
    EXPECT_EQ(id, 0x454D5054);
    EXPECT_EQ(size, 0);

    id = size = -1;
    EXPECT_FALSE(file.readChunkHeader(id, size));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(size, 0);
}

TEST(FChunkFileTest, FailedWritesAndMissingStreamsAnswerFalse)
{
    ChunkTestLimitedStream tiny(6);
    EXPECT_FALSE(FChunkFile(&tiny).start(1));

    // The file header takes 12 of the 16 bytes. A chunk header needs 8 and only 4 are left, so
    // start succeeds and beginChunk fails.
    ChunkTestLimitedStream noRoomForChunk(16);
    FChunkFile file(&noRoomForChunk);
    EXPECT_TRUE(file.start(1));
    EXPECT_FALSE(file.beginChunk(2));

    FChunkFile none(nullptr);
    int32 a = -1;
    int32 b = -1;
    EXPECT_FALSE(none.start(1));
    EXPECT_FALSE(none.beginChunk(1));
    EXPECT_FALSE(none.endChunk());
    EXPECT_FALSE(none.readHeader(a, b));
    EXPECT_FALSE(none.readChunkHeader(a, b));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
}

} // namespace
