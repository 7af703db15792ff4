/*
 * Checks a block-reading stream by comparing the bytes it delivers with the reads and seeks its
 * inner stream recorded. The fixture builds a reader over a recording stream and clears the
 * record, so counts begin after construction. The two positions then run apart: loading a block
 * carries the inner stream ahead, while reads and short seeks are answered from the block.
 */
#include "storage/streams/fblockstreamreader.h"

#include "recordingstream.h"

#include "base/object/fclass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using StreamTesting::pattern;
using StreamTesting::RecordingStream;
using Transfer = RecordingStream::Transfer;

namespace
{

class BlockStreamReaderTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Reader and fixture each hold a reference to the inner stream, so both are released. The
        // pointers are cleared because make() calls this too, and the framework runs it again when
        // the test ends.
        if (reader) reader->release();
        if (inner) inner->release();
        reader = nullptr;
        inner = nullptr;
    }

    void make(const std::string& data, uint32 blockSize)
    {
        TearDown();
        content = data;
        inner = new RecordingStream(data);
        reader = new FBlockStreamReader(inner, blockSize);
        inner->clearRecord();
    }

    // End of data (0) and failure (-1) both come back as an empty string, so a test that must tell
    // them apart calls readRaw itself.
    std::string read(int64 count)
    {
        std::string buffer(static_cast<size_t>(count), '\0');
        const int64 got = reader->readRaw(buffer.data(), count);
        return got > 0 ? buffer.substr(0, static_cast<size_t>(got)) : std::string();
    }

    std::string content;
    RecordingStream* inner = nullptr;
    FBlockStreamReader* reader = nullptr;
};

TEST(BlockStreamReaderClass, AnswersItsNameButIsNotCreatableByName)
{
    FBlockStreamReader reader(nullptr, 100);
    EXPECT_STREQ(reader.className(), "FBlockStreamReader");
    EXPECT_TRUE(reader.isA("FStream"));
    EXPECT_EQ(FClassRegistry::instance()->find("FBlockStreamReader"), nullptr);
    EXPECT_EQ(reader.getBlockSize(), 100u);
}

TEST_F(BlockStreamReaderTest, SmallSeeksStayInTheBlockOthersMoveTheInnerStream)
{
    make(pattern(1000), 100);
    EXPECT_EQ(read(30), content.substr(0, 30));
    EXPECT_EQ(inner->reads, (std::vector<Transfer>{{0, 100}}));
    inner->clearRecord();

    EXPECT_EQ(reader->seek(10, 0), 10);
    EXPECT_EQ(inner->seeks, 0);
    EXPECT_EQ(read(5), content.substr(10, 5));
    EXPECT_EQ(reader->seek(80, 1), 95);
    EXPECT_EQ(read(5), content.substr(95, 5));
    EXPECT_EQ(inner->seeks, 0);
    EXPECT_TRUE(inner->reads.empty());

    EXPECT_EQ(reader->seek(500, 0), 500);
    EXPECT_EQ(inner->seeks, 1);
    // The seek moves the inner stream at once but loads nothing; the next read fills the block.
    EXPECT_EQ(inner->tell(), 500);
    EXPECT_EQ(read(7), content.substr(500, 7));
    // Seeking from the end (2) and an unknown origin (3) are both refused, and the position stays
    // at 500 + 7.
    EXPECT_EQ(reader->seek(0, 2), -1);
    EXPECT_EQ(reader->seek(0, 3), -1);
    EXPECT_EQ(reader->tell(), 507);
    EXPECT_EQ(reader->writeRaw("abc", 3), 0);
    EXPECT_TRUE(inner->writes.empty());
}

TEST_F(BlockStreamReaderTest, BackwardSeeksInsideTheBlockReuseIt)
{
    make(pattern(1000), 100);
    read(60);
    EXPECT_EQ(reader->seek(-50, 1), 10);
    EXPECT_EQ(read(20), content.substr(10, 20));
    EXPECT_EQ(inner->seeks, 0);
    EXPECT_EQ(inner->reads.size(), 1u);
    // Further back than the block reaches: the inner stream moves.
    reader->seek(150, 0);
    read(10);
    inner->clearRecord();
    // The block starts at 150, where the last seek went, and not at a multiple of 100. Position
    // 140 therefore lies in front of it.
    EXPECT_EQ(reader->seek(140, 0), 140);
    EXPECT_EQ(inner->seeks, 1);
    EXPECT_EQ(read(3), content.substr(140, 3));
}

TEST_F(BlockStreamReaderTest, LargeReadsGoStraightIntoTheCallersBuffer)
{
    make(pattern(1000), 100);
    EXPECT_EQ(read(250), content.substr(0, 250));
    // Two block sizes straight, the rest through the block.
    EXPECT_EQ(inner->reads, (std::vector<Transfer>{{0, 100}, {100, 100}, {200, 100}}));
    EXPECT_EQ(reader->tell(), 250);
    // Bytes 250 to 299 are still in the block loaded at 200.
    EXPECT_EQ(read(50), content.substr(250, 50));
    EXPECT_EQ(inner->reads.size(), 3u);
}

TEST_F(BlockStreamReaderTest, EveryChunkSizeReadsTheWholeContent)
{
    // Sizes just below, at and above the block size hit the boundary cases, and 5000 asks for more
    // than the 1234 bytes there are.
    for (int64 chunk : {1, 7, 99, 100, 101, 250, 999, 5000})
    {
        make(pattern(1234), 100);
        std::string all;
        for (;;)
        {
            const std::string block = read(chunk);
            if (block.empty()) break;
            all += block;
        }
        EXPECT_EQ(all, content) << chunk;
        EXPECT_EQ(reader->tell(), 1234) << chunk;
    }
}

TEST_F(BlockStreamReaderTest, ShortInnerReadsStillDeliverEveryByteInOrder)
{
    make(pattern(1000), 100);
    inner->maxRead = 7;
    std::string all;
    // The first four reads take 493 bytes and the last asks for 1000 with 507 left. A reader that
    // returned after one short inner read would leave the result incomplete.
    for (int64 chunk : {3, 150, 40, 300, 1000})
        all += read(chunk);
    EXPECT_EQ(all, content);
}

TEST_F(BlockStreamReaderTest, FlushDropsTheCacheAndTakesTheInnerPosition)
{
    make(pattern(1000), 100);
    read(10);
    reader->flush();
    EXPECT_EQ(inner->flushes, 1);
    // Loading the block took the inner stream to 100, so the 90 unread bytes are skipped after the
    // flush.
    EXPECT_EQ(reader->tell(), 100);
    EXPECT_EQ(read(5), content.substr(100, 5));
}

TEST_F(BlockStreamReaderTest, StartsAtTheInnerPositionAndRewindsToZero)
{
    inner = new RecordingStream(pattern(500));
    content = pattern(500);
    // The inner stream has to be moved before the reader is constructed, so make() cannot be used
    // here.
    inner->seek(200, 0);
    reader = new FBlockStreamReader(inner, 64);
    EXPECT_EQ(reader->tell(), 200);
    EXPECT_EQ(read(4), content.substr(200, 4));
    reader->rewind();
    EXPECT_EQ(reader->tell(), 0);
    EXPECT_EQ(read(4), content.substr(0, 4));
}

TEST_F(BlockStreamReaderTest, AFailedInnerSeekChangesNothing)
{
    make(pattern(1000), 100);
    read(10);
    inner->failSeeks = true;
    EXPECT_EQ(reader->seek(600, 0), -1);
    EXPECT_EQ(reader->tell(), 10);
    EXPECT_EQ(read(5), content.substr(10, 5));
}

TEST_F(BlockStreamReaderTest, WithoutABlockItReadsStraightThrough)
{
    make(pattern(300), 0);
    EXPECT_EQ(read(10), content.substr(0, 10));
    EXPECT_EQ(read(1000), content.substr(10));
    EXPECT_EQ(reader->tell(), 300);
    EXPECT_EQ(read(1), "");
}

TEST_F(BlockStreamReaderTest, ACopyHasTheSameCacheAndPosition)
{
    make(pattern(1000), 100);
    read(30);
    auto* copy = static_cast<FBlockStreamReader*>(reader->clone());
    // One reference each for the fixture, the reader and the copy.
    EXPECT_EQ(inner->getRefCount(), 3);
    EXPECT_EQ(copy->tell(), 30);
    char buffer[10];
    EXPECT_EQ(copy->readRaw(buffer, 10), 10);
    EXPECT_EQ(std::string(buffer, 10), content.substr(30, 10));
    copy->release();
    EXPECT_EQ(inner->getRefCount(), 2);
}

TEST(BlockStreamReaderNoInner, AnswersFailure)
{
    FBlockStreamReader reader(nullptr, 100);
    char buffer[4];
    EXPECT_EQ(reader.readRaw(buffer, 4), -1);
    EXPECT_EQ(reader.seek(0, 0), -1);
    EXPECT_EQ(reader.tell(), 0);
}

} // namespace
