/*
 * Checks a buffered stream that holds one block of its inner stream, in a read mode and a write
 * mode. Most tests build the stream over a recording inner stream and compare the exact offsets
 * and sizes of the transfers that reach it. In write mode small writes stay in the block as one
 * dirty range, which goes to the inner stream when the position leaves the block, on a flush, on a
 * change of inner stream or on destruction. Inner content is therefore compared after one of these
 * steps. The last test runs random operations against a plain stream as the model.
 */
#include "frame/tests/base/progress/progresstesting.h"
#include "storage/streams/fbufferedstream.h"

#include "recordingstream.h"

#include "base/memory/buffer.h"
#include "base/memory/fbufferpool.h"
#include "base/object/fclass.h"
#include "base/progress/uprogresshook.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using StreamTesting::pattern;
using StreamTesting::RecordingStream;
using Transfer = RecordingStream::Transfer;

namespace
{

// A buffered stream over a recording inner stream, both released afterwards.
class BufferedStreamTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (stream) stream->release();
        if (inner) inner->release();
        stream = nullptr;
        inner = nullptr;
    }

    // May be called several times in one test, since it first releases what the previous call
    // built. Clearing the record last keeps construction out of the counted transfers. The fixture
    // keeps its own reference to the inner stream, so the content can still be inspected once the
    // buffered stream has let go of it.
    void make(const std::string& content, uint32 blockSize, bool writeMode)
    {
        TearDown();
        inner = new RecordingStream(content);
        stream = new FBufferedStream(inner, blockSize, writeMode);
        inner->clearRecord();
    }

    // Reads from the current position until a call returns 0 or -1. The two are not told apart, so
    // a failure shows up as missing bytes in the comparison.
    std::string readAll(int64 chunk)
    {
        std::string result;
        std::vector<char> buffer(static_cast<size_t>(chunk));
        for (;;)
        {
            const int64 got = stream->readRaw(buffer.data(), chunk);
            if (got <= 0) break;
            result.append(buffer.data(), static_cast<size_t>(got));
        }
        return result;
    }

    RecordingStream* inner = nullptr;
    FBufferedStream* stream = nullptr;
};

TEST(BufferedStreamBlocks, RequestedSizesRoundUpToTheGrowthStep)
{
    struct Case
    {
        uint32 requested;
        uint32 blockSize;
    };
    // Sizes go up to the next multiple of 4096: 10240 becomes 3 * 4096 = 12288, while 20480 is
    // already 5 * 4096. Zero stays zero and gives a stream without a block.
    for (const Case& c : {Case{2048, 4096}, Case{10240, 12288}, Case{20480, 20480}, Case{4096, 4096},
                          Case{1, 4096}, Case{0, 0}})
    {
        FBufferedStream stream(nullptr, c.requested, false);
        EXPECT_EQ(stream.getBlockSize(), c.blockSize) << c.requested;
    }
}

TEST(BufferedStreamBlocks, BlockComesFromThePoolAndGoesBack)
{
    // The stream borrows its block for its lifetime, so each one sits in its own scope and the
    // pool is counted again after the closing brace. The inner stream is shared by both scopes and
    // released at the end.
    FBufferPool pool;
    pool.put(new CmBuffer(1000));
    pool.put(new CmBuffer(8192));
    RecordingStream* inner = new RecordingStream(pattern(20000));
    {
        FBufferedStream stream(inner, 2048, false, &pool);
        // The first spare block that is large enough, as it is.
        EXPECT_EQ(stream.getBlockSize(), 8192u);
        EXPECT_EQ(pool.count(), 1);
        char byte = 0;
        EXPECT_EQ(stream.readRaw(&byte, 1), 1);
        ASSERT_EQ(inner->reads.size(), 1u);
        // A one-byte read asks for 8192 bytes, so the whole pooled block is used and not just the
        // 2048 requested.
        EXPECT_EQ(inner->reads[0], (Transfer{0, 8192}));
    }
    EXPECT_EQ(pool.count(), 2);
    // Nothing large enough: a new block of exactly the asked size.
    {
        FBufferedStream stream(inner, 10000, false, &pool);
        // With a pool the size is not rounded; without one, 10000 would become 12288.
        EXPECT_EQ(stream.getBlockSize(), 10000u);
    }
    // The new block joins the pool as well: 1000, 8192 and now 10000.
    EXPECT_EQ(pool.count(), 3);
    inner->release();
}

TEST(BufferedStreamClass, AnswersItsNameButIsNotCreatableByName)
{
    FBufferedStream stream(nullptr, 2048, false);
    EXPECT_STREQ(stream.className(), "FBufferedStream");
    EXPECT_TRUE(stream.isA("FBufferedStream"));
    EXPECT_TRUE(stream.isA("FStream"));
    EXPECT_EQ(FClassRegistry::instance()->find("FBufferedStream"), nullptr);
}

TEST_F(BufferedStreamTest, ByteByByteReadsLoadEachBlockOnce)
{
    const std::string content = pattern(10000);
    make(content, 4096, false);
    std::string read;
    char byte = 0;
    for (int i = 0; i < 10000; ++i)
    {
        ASSERT_EQ(stream->readRaw(&byte, 1), 1) << i;
        read.push_back(byte);
    }
    EXPECT_EQ(read, content);
    EXPECT_EQ(stream->readRaw(&byte, 1), 0);
    EXPECT_EQ(stream->tell(), 10000);
    // The record holds the size asked for, so the last entry says 4096 although only 1808 bytes
    // remain after 8192. The extra read at the end of the data must not cause a fourth transfer.
    const std::vector<Transfer> expected{{0, 4096}, {4096, 4096}, {8192, 4096}};
    EXPECT_EQ(inner->reads, expected);
}

TEST_F(BufferedStreamTest, ReadsLargerThanABlockGoStraightToTheInnerStream)
{
    const std::string content = pattern(10000);
    make(content, 4096, false);
    std::string buffer(5000, '\0');
    EXPECT_EQ(stream->readRaw(buffer.data(), 5000), 5000);
    EXPECT_EQ(buffer, content.substr(0, 5000));
    EXPECT_EQ(stream->tell(), 5000);
    EXPECT_EQ(inner->reads, (std::vector<Transfer>{{0, 5000}}));
    // A small read behind it loads the block that holds position 5000.
    char byte = 0;
    EXPECT_EQ(stream->readRaw(&byte, 1), 1);
    EXPECT_EQ(byte, content[5000]);
    // Blocks start at multiples of the block size: 5000 / 4096 is 1, so the load begins at 4096
    // and not at 5000.
    EXPECT_EQ(inner->reads.back(), (Transfer{4096, 4096}));
}

TEST_F(BufferedStreamTest, ReadsCrossBlockBoundariesAndEndAtTheData)
{
    const std::string content = pattern(10000);
    make(content, 4096, false);
    // Chunks of 3, 100 and 4095 do not divide 4096, so some reads take the end of one block and
    // the start of the next. A chunk of 4096 is exactly one block.
    for (int64 chunk : {3, 100, 4095, 4096})
    {
        stream->rewind();
        EXPECT_EQ(readAll(chunk), content) << chunk;
    }
    stream->seek(9990, 0);
    char buffer[100];
    EXPECT_EQ(stream->readRaw(buffer, 100), 10);
    EXPECT_EQ(std::string(buffer, 10), content.substr(9990));
}

TEST_F(BufferedStreamTest, SeekFromTheEndKeepsThePosition)
{
    make(pattern(10000), 4096, false);
    EXPECT_EQ(stream->seek(123, 0), 123);
    // An end-relative seek is ignored and answers the current position, not -1, so a caller cannot
    // use it to learn the length.
    EXPECT_EQ(stream->seek(0, 2), 123);
    EXPECT_EQ(stream->seek(-20, 2), 123);
    EXPECT_EQ(stream->tell(), 123);
    EXPECT_EQ(stream->seek(10, 1), 133);
}

TEST_F(BufferedStreamTest, SeeksInsideTheBlockKeepItAndOthersDropIt)
{
    const std::string content = pattern(10000);
    make(content, 4096, false);
    char byte = 0;
    stream->readRaw(&byte, 1);
    stream->seek(4000, 0);
    EXPECT_EQ(stream->readRaw(&byte, 1), 1);
    EXPECT_EQ(byte, content[4000]);
    EXPECT_EQ(inner->reads.size(), 1u);
    stream->seek(5000, 0);
    // Position 10 was in the first block, but the seek to 5000 has already dropped it. Coming back
    // costs a second load even though nothing was read in between.
    stream->seek(10, 0);
    EXPECT_EQ(stream->readRaw(&byte, 1), 1);
    EXPECT_EQ(byte, content[10]);
    EXPECT_EQ(inner->reads.size(), 2u);
}

TEST_F(BufferedStreamTest, WriteModeWritesBackTheDirtyRangeWhenMovingOn)
{
    make(std::string(10000, '.'), 4096, true);
    stream->seek(4090, 0);
    // Block 0 ends at 4095, so the ten bytes split into six for block 0 and four for block 1. The
    // last four stay in the block until the flush.
    EXPECT_EQ(stream->writeRaw("0123456789", 10), 10);
    EXPECT_EQ(stream->tell(), 4100);
    // Crossing into block 1 wrote back bytes 4090 to 4095 of block 0 only.
    EXPECT_EQ(inner->writes, (std::vector<Transfer>{{4090, 6}}));
    EXPECT_EQ(inner->content().substr(4088, 12), "..012345....");
    stream->flush();
    EXPECT_EQ(inner->writes, (std::vector<Transfer>{{4090, 6}, {4096, 4}}));
    EXPECT_EQ(inner->content().substr(4088, 14), "..0123456789..");
    // Block 1 reaches up to 8191, but only its four dirty bytes are written.
    EXPECT_EQ(inner->content().size(), 10000u);
    // The write-back does not flush the inner stream itself.
    EXPECT_EQ(inner->flushes, 0);
    EXPECT_TRUE(stream->isValid());
}

TEST_F(BufferedStreamTest, WriteModeWritesLargeTransfersStraightThrough)
{
    make(std::string(10000, '.'), 4096, true);
    // These two bytes are still only in the block when the large write arrives. They must go out
    // first, which the order of the recorded writes below shows.
    stream->writeRaw("ab", 2);
    const std::string big = pattern(5000);
    EXPECT_EQ(stream->writeRaw(big.data(), 5000), 5000);
    EXPECT_EQ(stream->tell(), 5002);
    EXPECT_EQ(inner->writes, (std::vector<Transfer>{{0, 2}, {2, 5000}}));
    EXPECT_EQ(inner->content().substr(0, 5002), "ab" + big);
}

TEST_F(BufferedStreamTest, WriteModeReadsSeeTheWrittenBytes)
{
    make(std::string(100, '.'), 4096, true);
    stream->writeRaw("abc", 3);
    // Position 0 is in the same block, so the seek writes nothing back and the read finds "abc"
    // there, followed by the old bytes of the inner stream.
    stream->seek(0, 0);
    char buffer[5] = {};
    EXPECT_EQ(stream->readRaw(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "abc..");
    EXPECT_EQ(stream->tell(), 5);
}

// Two writes apart in one block must not carry the block's unwritten bytes
// between them into the inner stream.
TEST_F(BufferedStreamTest, WriteModeNeverWritesBackBytesThatWereNotWritten)
{
    // Only one dirty range is kept. A write that does not touch it sends the old range out first:
    // "AAAA" leaves when "BBBB" comes, and "BBBB" when "CC" comes. "DD" begins at 52, just where
    // "CC" ends, so the two become the range 50 to 53. The writes are thus recorded in the order
    // they were made, not by position.
    make(std::string(4096, '.'), 4096, true);
    stream->writeRaw("AAAA", 4);
    stream->seek(100, 0);
    stream->writeRaw("BBBB", 4);
    stream->seek(50, 0);
    stream->writeRaw("CC", 2);
    stream->seek(52, 0);
    stream->writeRaw("DD", 2); // touches the range of "CC": one range
    stream->flush();
    std::string expected(4096, '.');
    expected.replace(0, 4, "AAAA");
    expected.replace(100, 4, "BBBB");
    expected.replace(50, 4, "CCDD");
    EXPECT_EQ(inner->content(), expected);
    EXPECT_EQ(inner->writes, (std::vector<Transfer>{{0, 4}, {100, 4}, {50, 4}}));
}

TEST_F(BufferedStreamTest, ReleasingTheStreamWritesTheDirtyBlockBack)
{
    make(std::string(100, '.'), 4096, true);
    // Adds a third reference beside those of the fixture and the stream. The count of 2 further
    // down proves that the stream gave back exactly its own.
    inner->retain();
    stream->seek(10, 0);
    stream->writeRaw("hello", 5);
    EXPECT_TRUE(inner->writes.empty());
    stream->release();
    // Without this TearDown would release the stream a second time.
    stream = nullptr;
    EXPECT_EQ(inner->writes, (std::vector<Transfer>{{10, 5}}));
    EXPECT_EQ(inner->content().substr(8, 9), "..hello..");
    EXPECT_EQ(inner->getRefCount(), 2);
    inner->release();
}

TEST_F(BufferedStreamTest, ReplacingTheInnerStreamWritesBackToTheOldOne)
{
    make(std::string(100, '.'), 4096, true);
    stream->writeRaw("xyz", 3);
    auto* other = new RecordingStream(std::string(50, '-'));
    other->seek(20, 0);
    other->setByteOrder(1);
    // The old inner stream gets its dirty bytes before the switch. Written later, they would land
    // in the new stream.
    stream->setStream(other);
    EXPECT_EQ(inner->content().substr(0, 4), "xyz.");
    EXPECT_TRUE(other->writes.empty());
    // The new stream's position and byte order are taken over.
    EXPECT_EQ(stream->tell(), 20);
    EXPECT_EQ(stream->getByteOrder(), 1);
    EXPECT_EQ(stream->getStream(), other);
    stream->writeRaw("!", 1);
    // Detaching with null also writes back: the "!" went into the block at position 20 and reaches
    // the stream that is being given up, which then has only the test's reference left.
    stream->setStream(nullptr);
    EXPECT_EQ(other->content().substr(19, 3), "-!-");
    EXPECT_EQ(other->getRefCount(), 1);
    other->release();
}

TEST_F(BufferedStreamTest, AShortWriteBackMakesTheStreamInvalid)
{
    make(std::string(100, '.'), 4096, true);
    inner->maxWrite = 2;
    stream->writeRaw("hello", 5);
    // A buffered write succeeds without touching the inner stream, so the failure can only show
    // once the block is written back.
    EXPECT_TRUE(stream->isValid());
    stream->flush();
    // The inner stream was asked for 5 bytes and limited to 2. The rest is not tried again; the
    // short count alone marks the stream invalid.
    EXPECT_EQ(inner->writes, (std::vector<Transfer>{{0, 5}}));
    EXPECT_FALSE(stream->isValid());
}

TEST_F(BufferedStreamTest, ReadModeWritesReachTheInnerStreamAndLaterReads)
{
    make(std::string(100, '.'), 4096, false);
    char buffer[8] = {};
    // Loads the block first, so that the write at position 2 hits bytes that are already cached.
    // The last read would return the old dots if the block were left as it was.
    stream->readRaw(buffer, 8);
    stream->seek(2, 0);
    // In read mode the bytes go through at once, with no flush before the inner content is
    // checked.
    EXPECT_EQ(stream->writeRaw("ab", 2), 2);
    EXPECT_EQ(inner->content().substr(0, 6), "..ab..");
    EXPECT_EQ(stream->tell(), 4);
    stream->seek(0, 0);
    EXPECT_EQ(stream->readRaw(buffer, 6), 6);
    EXPECT_EQ(std::string(buffer, 6), "..ab..");
}

TEST_F(BufferedStreamTest, ACancelledHookStopsReadsAndWrites)
{
    make(pattern(100), 4096, false);
    ProgressTesting::DisplayedProgressHook hook;
    bool cancelled = false;
    hook.setCancelFlag(&cancelled);
    stream->setProgress(&hook);
    char buffer[10];
    EXPECT_EQ(stream->readRaw(buffer, 10), 10);
    EXPECT_EQ(hook.getProgress(), 10);
    cancelled = true;
    inner->clearRecord();
    // Cancelling is noticed before any data moves, for a read from the block, a read larger than
    // the block and a write alike. The position stays at 10 from the read before.
    EXPECT_EQ(stream->readRaw(buffer, 10), -1);
    EXPECT_EQ(stream->readRaw(buffer, 5000), -1);
    EXPECT_EQ(stream->writeRaw(buffer, 10), -1);
    EXPECT_TRUE(inner->reads.empty());
    EXPECT_TRUE(inner->writes.empty());
    EXPECT_EQ(stream->tell(), 10);
}

TEST_F(BufferedStreamTest, TheHookSeesTheLow32BitsOfThePosition)
{
    make(std::string(), 4096, false);
    ProgressTesting::DisplayedProgressHook hook;
    stream->setProgress(&hook);
    // 0x100000005 is 2^32 + 5, of which the hook keeps 5. A seek reports to the hook by itself,
    // without a transfer, and may go beyond the end of an empty stream.
    stream->seek(0x100000005LL, 0);
    EXPECT_EQ(hook.getProgress(), 5);
    stream->seek(7, 0);
    EXPECT_EQ(hook.getProgress(), 7);
}

TEST_F(BufferedStreamTest, ANegativePositionTransfersNothing)
{
    make(pattern(100), 4096, true);
    // The seek accepts a negative position and returns it. Reads and writes there answer 0, not
    // -1, and leave nothing dirty for the flush.
    EXPECT_EQ(stream->seek(-5, 0), -5);
    char buffer[4];
    EXPECT_EQ(stream->writeRaw("abc", 3), 0);
    stream->flush();
    EXPECT_TRUE(inner->writes.empty());

    make(pattern(100), 4096, false);
    stream->seek(-5, 0);
    EXPECT_EQ(stream->readRaw(buffer, 4), 0);
    EXPECT_TRUE(inner->reads.empty());
}

TEST_F(BufferedStreamTest, ReadsFailWhereTheInnerStreamCannotBePositioned)
{
    make(pattern(10000), 4096, false);
    inner->failSeeks = true;
    std::string buffer(5000, '\0');
    // The two paths fail differently: the large read goes directly to the inner stream and answers
    // -1, while the small one finds no loaded block and answers 0, as at the end of the data.
    // Neither may read from wherever the inner stream happens to stand.
    EXPECT_EQ(stream->readRaw(buffer.data(), 5000), -1);
    EXPECT_EQ(stream->readRaw(buffer.data(), 10), 0);
    EXPECT_TRUE(inner->reads.empty());
}

TEST_F(BufferedStreamTest, WithoutAnInnerStreamNothingMoves)
{
    make(std::string(), 4096, false);
    stream->setStream(nullptr);
    char buffer[4];
    EXPECT_EQ(stream->readRaw(buffer, 4), -1);
    EXPECT_EQ(stream->writeRaw(buffer, 4), -1);
    EXPECT_EQ(stream->tell(), 0);
}

TEST_F(BufferedStreamTest, WithoutABlockItPassesThrough)
{
    const std::string content = pattern(300);
    for (bool writeMode : {false, true})
    {
        auto* base = new RecordingStream(content);
        FBufferedStream stream(base, 0, writeMode);
        EXPECT_EQ(stream.getBlockSize(), 0u);
        char buffer[10];
        EXPECT_EQ(stream.readRaw(buffer, 10), 10);
        EXPECT_EQ(std::string(buffer, 10), content.substr(0, 10));
        // The read left the position at 10, so "xy" lands on bytes 10 and 11 at once, in write
        // mode too, as there is no block to hold it.
        EXPECT_EQ(stream.writeRaw("xy", 2), 2);
        EXPECT_EQ(base->content().substr(10, 2), "xy");
        EXPECT_EQ(stream.readRaw(buffer, 0), 0);
        // The stream is still alive here and holds its own reference, so the inner stream lasts
        // until the stream is destroyed at the closing brace.
        base->release();
    }
}

TEST_F(BufferedStreamTest, TypedReadsAndLinesWorkThroughTheBlock)
{
    std::string text;
    for (int i = 0; i < 600; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    make(text, 2048, false);
    Veltraxon::Buffer line;
    int count = 0;
    while (stream->readLine(line, true))
    {
        ASSERT_EQ(std::string(static_cast<const char*>(line.getData()), line.getFillSize()),
                  "line " + std::to_string(count));
        ++count;
    }
    EXPECT_EQ(count, 600);
    // One load per block and the few reloads of the line reader's seek back.
    EXPECT_LE(inner->reads.size(), 2 * (text.size() / 4096 + 1));
}

TEST_F(BufferedStreamTest, ACopySharesTheInnerStreamAndStartsWhereTheOriginalIs)
{
    const std::string content = pattern(10000);
    make(content, 4096, false);
    stream->seek(4500, 0);
    auto* copy = static_cast<FBufferedStream*>(stream->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getStream(), inner);
    // Fixture, original and copy hold one reference each. The copy keeps a position of its own
    // over the shared inner stream.
    EXPECT_EQ(inner->getRefCount(), 3);
    EXPECT_EQ(copy->tell(), 4500);
    EXPECT_EQ(copy->getBlockSize(), 4096u);
    char byte = 0;
    EXPECT_EQ(copy->readRaw(&byte, 1), 1);
    EXPECT_EQ(byte, content[4500]);
    copy->release();
    EXPECT_EQ(inner->getRefCount(), 2);
}

// A long random mix of seeks, small and large reads and writes must leave the
// same bytes as the same operations on a plain memory stream.
TEST(BufferedStreamModel, RandomOperationsMatchAPlainStream)
{
    for (bool writeMode : {false, true})
    {
        const std::string start = pattern(30000, writeMode ? 3 : 5);
        auto* inner = new RecordingStream(start);
        RecordingStream reference(start);
        auto* stream = new FBufferedStream(inner, 2048, writeMode);
        // Fixed seeds repeat the same sequence on each run, so a failing step number can be
        // reproduced.
        std::mt19937 random(writeMode ? 11 : 12);
        std::vector<char> a(9000), b(9000);
        for (int step = 0; step < 3000; ++step)
        {
            const int kind = static_cast<int>(random() % 4);
            const bool large = random() % 8 == 0;
            // Large counts run from 4097 to 8096, above the 4096-byte block and within the
            // 9000-byte buffers, so they take the direct path. Small ones, 1 to 300, go through
            // the block.
            const int64 count = large ? 4097 + random() % 4000 : 1 + random() % 300;
            if (kind == 0)
            {
                const int64 target = random() % 30000; // inside the content: no gaps
                ASSERT_EQ(stream->seek(target, 0), reference.seek(target, 0));
            }
            else if (kind == 1)
            {
                const int64 got = stream->readRaw(a.data(), count);
                ASSERT_EQ(got, reference.readRaw(b.data(), count)) << step;
                if (got > 0)
                {
                    ASSERT_EQ(std::string(a.data(), got), std::string(b.data(), got)) << step;
                }
            }
            else
            {
                for (int64 i = 0; i < count; ++i)
                    a[i] = static_cast<char>(random());
                ASSERT_EQ(stream->writeRaw(a.data(), count), reference.writeRaw(a.data(), count)) << step;
            }
            ASSERT_EQ(stream->tell(), reference.tell()) << step;
        }
        // In write mode the last dirty range may still be in the block, so the stream has to go
        // before the contents are compared. The test's own reference keeps the inner stream alive
        // for that.
        stream->release();
        EXPECT_EQ(inner->content(), reference.content()) << writeMode;
        inner->release();
    }
}

} // namespace
