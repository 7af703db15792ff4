/*
 * Checks FCompressionStream, its static helpers, FReusableCompressor and DecompressedCopy, with
 * memory streams as sources and destinations. Small helpers build repeatable input, pack it and
 * read it back, so that a test can compare the result with the bytes it started from. Objects are
 * counted by reference: a test releases what it creates, and releasing a compressing stream also
 * writes the end of its data. Tests that need extra registry components run in a child process,
 * where gLiveComponents tells whether those objects were released again.
 */
#include "frame/tests/base/progress/progresstesting.h"
#include "storage/streams/fcompressionstream.h"

#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "base/object/fuid.h"
#include "base/progress/uprogresshook.h"
#include "base/streams/fmemorystream.h"
#include "storage/compression/pzlibengine.h"
#include "storage/streams/fstreamproxy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{

using StreamBytes = std::string;

// Gives exactly `size` bytes that compress well without being trivial: repeated phrases with
// random bytes strewn in. The same size and seed give the same bytes again, because the output of
// std::mt19937 is fixed by the C++ standard; tests may therefore build the data twice and compare.
StreamBytes streamSampleData(size_t size, uint32 seed = 5)
{
    std::mt19937 random(seed);
    StreamBytes data;
    while (data.size() < size)
    {
        // About one draw in four adds a single random byte. Otherwise the 19-character phrase is
        // added, cut to the room left: with size 20 and 19 bytes present, only its first character
        // goes in, so the result never overshoots.
        if (random() % 4 == 0)
            data.push_back(static_cast<char>(random()));
        else
            data.append("compression stream ", 0, size - data.size());
    }
    return data;
}

// Bytes without repetition, which deflate cannot shrink. Tests use them to overrun small
// destinations with certainty and to get an estimated ratio of at least 1.
StreamBytes noise(size_t size)
{
    std::mt19937 random(9);
    StreamBytes data(size, '\0');
    for (char& c : data)
        c = static_cast<char>(random());
    return data;
}

// Copies the whole content from offset 0, whatever the stream's position, so a destination just
// written needs no rewind first. The bytes need not be compressed; tests read decompressed results
// with it too.
StreamBytes compressedContentOf(FMemoryStream& stream)
{
    return StreamBytes(reinterpret_cast<const char*>(stream.getData()),
                       static_cast<size_t>(stream.getSize()));
}

// Puts the bytes into a new memory stream as they are, compressed or not. The caller owns the one
// reference and must release it.
FMemoryStream* compressedStreamOf(const StreamBytes& bytes)
{
    auto* stream = new FMemoryStream;
    stream->writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    // Writing leaves the position at the end; without the rewind the first read would find
    // nothing.
    stream->rewind();
    return stream;
}

// Makes failed comparisons of zlib headers readable: the bytes 0x78 0xDA become "78 DA".
std::string hex(const StreamBytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (char c : bytes)
    {
        if (!text.empty()) text += ' ';
        // The cast comes before the shift because char may be signed: 0xDA would otherwise be
        // negative and index outside `digits`. As uint8 it gives 13 and 10, thus "DA".
        text += digits[static_cast<uint8>(c) >> 4];
        text += digits[static_cast<uint8>(c) & 15];
    }
    return text;
}

// Packs `data` in one call with the default engine, which a null engine selects. The tests take
// the result as the reference for what a codec should produce at that level.
StreamBytes compressed(const StreamBytes& data, float level = 0.5f)
{
    FMemoryStream* source = compressedStreamOf(data);
    auto* destination = new FMemoryStream;
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns one. After a failure the caller gets whatever was written.
    EXPECT_TRUE(FCompressionStream::compressStream(*source, *destination, nullptr, level, nullptr));
    StreamBytes result = compressedContentOf(*destination);
    source->releaseRef();
    destination->releaseRef();
    return result;
}

// Reads a decompressing stream to its end in chunks of `chunk` bytes.
StreamBytes readAll(FStream& stream, int64 chunk = 3000)
{
    // A stream that turns invalid also ends this loop, and the bytes read up to then are returned.
    // Callers that care must ask isValid() afterwards, as a short result alone does not tell the
    // reason.
    StreamBytes result;
    StreamBytes block(static_cast<size_t>(chunk), '\0');
    while (int64 count = stream.readRaw(block.data(), chunk))
    {
        if (count < 0) break;
        result.append(block, 0, static_cast<size_t>(count));
    }
    return result;
}

// Lives counted, so that tests see the registry's objects released.
int gLiveComponents = 0;

// A real engine by type, but of kind 2, so the search for a default engine has to pass over it by
// its kind and not by its class.
class OtherKindEngine : public FCompressionEngine
{
    CM_DECLARE_CLASS_NO_RECORD(OtherKindEngine, FCompressionEngine)
    OtherKindEngine() { ++gLiveComponents; }
    // Copies are counted as well; otherwise the destructor of a copy would take the count below
    // the number of living objects.
    OtherKindEngine(const OtherKindEngine&) : FCompressionEngine() { ++gLiveComponents; }
    ~OtherKindEngine() override { --gLiveComponents; }
    int32 getKind() override { return 2; }
};

// An object that a factory in the engine category can return although it does not derive from
// FCompressionEngine. It shows that the type of a created component is checked before use.
class NotAnEngine : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(NotAnEngine, CmObject)
    NotAnEngine() { ++gLiveComponents; }
    NotAnEngine(const NotAnEngine&) : CmObject() { ++gLiveComponents; }
    ~NotAnEngine() override { --gLiveComponents; }
};

const Veltraxon::FUID kNotAnEngineId(0x11111111, 0x22222222, 0x33333333, 0x44444444);

class FCompressionStreamTest : public ::testing::Test
{
protected:
    // Runs before each test, so runAll() is called repeatedly in one process and has to put up
    // with that.
    void SetUp() override { FPreInitializer::runAll(); }
};

// Runs `checks` in a child process with two more components in the engine
// category, both sorting before "Zlib Compressor". The registry lives as long
// as the process, and in this one the first component of the category would
// stay another engine for every later test.
void withTestComponents(const std::function<void()>& checks)
{
    // The child reports only through its exit code: HasFailure() turns failed expectations inside
    // `checks` into code 1, and the parent expects 0. An ASSERT that fails leaves only the
    // `checks` function, so the exit line is still reached. Changes `checks` makes to captured
    // variables are not seen by the parent.
    EXPECT_EXIT(
        {
            FComponentRegistry* registry = FComponentRegistry::instance();
            registry->registerComponent("Compression Engine", "A Test Engine Of Another Kind", 1,
                                        [](Veltraxon::FUnknown*, FComponentDescription*) -> CmObject*
                                        { return new OtherKindEngine; });
            registry->registerComponent(
                "Compression Engine", "B Test Component", 1,
                [](Veltraxon::FUnknown*, FComponentDescription*) -> CmObject* { return new NotAnEngine; },
                kNotAnEngineId.toTUID());
            checks();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Reports progress values; asks to cancel after `cancelAfter` reports.
class CompressionHook : public ProgressTesting::DisplayedProgressHook
{
public:
    // With the default of -1 the hook never cancels. It hands out the address of its own member,
    // so it has to stay where it is for as long as it is in use.
    explicit CompressionHook(int cancelAfter = -1) : cancelAfter(cancelAfter) { setCancelFlag(&cancel); }
    void setProgress(int32 value) override
    {
        DisplayedProgressHook::setProgress(value);
        values.push_back(value);
        // The value is stored before the count is compared, so the report that triggers the cancel
        // is still in `values`: cancelAfter 2 leaves two entries.
        if (cancelAfter >= 0 && static_cast<int>(values.size()) >= cancelAfter) cancel = true;
    }
    std::vector<int32> values;
    int cancelAfter;
    bool cancel = false;
};

} // namespace

// Engines --------------------------------------------------------------------------

TEST_F(FCompressionStreamTest, DefaultEngineIsTheFirstPlainEngineOfTheRegistry)
{
    withTestComponents(
        []
        {
            // The caller receives a reference of its own, which is why the count is 1 here and the
            // engine is released below.
            FCompressionEngine* engine = FCompressionStream::findDefaultEngine();
            ASSERT_NE(engine, nullptr);
            EXPECT_STREQ(engine->className(), "PZlibEngine");
            EXPECT_EQ(engine->getRefCount(), 1);
            EXPECT_EQ(gLiveComponents, 0); // the components passed over were released
            engine->releaseRef();

            // Neither an inner stream nor an engine is given, yet the default engine is looked up
            // at construction. The expected size stays -1 until a decompressor is opened with one.
            auto* stream = new FCompressionStream(nullptr);
            ASSERT_NE(stream->getEngine(), nullptr);
            EXPECT_STREQ(stream->getEngine()->className(), "PZlibEngine");
            EXPECT_EQ(stream->getEngine()->getRefCount(), 1);
            EXPECT_EQ(stream->getExpectedSize(), -1);
            EXPECT_EQ(stream->tell(), 0);
            stream->releaseRef();
        });
}

// A new object starts with one reference, the test's. The stream adds one to each object and gives
// it back when it is destroyed, so the counts go from 1 to 2 and back to 1.
TEST_F(FCompressionStreamTest, HoldsOneReferenceToTheEngineAndTheInnerStream)
{
    auto* engine = new PZlibEngine;
    auto* inner = new FMemoryStream;
    auto* stream = new FCompressionStream(inner, engine);
    EXPECT_EQ(engine->getRefCount(), 2);
    EXPECT_EQ(inner->getRefCount(), 2);
    EXPECT_EQ(stream->getEngine(), engine);
    stream->releaseRef();
    EXPECT_EQ(engine->getRefCount(), 1);
    EXPECT_EQ(inner->getRefCount(), 1);
    engine->releaseRef();
    inner->releaseRef();
}

TEST_F(FCompressionStreamTest, EngineByIdentifier)
{
    withTestComponents(
        []
        {
            auto* inner = compressedStreamOf(compressed("abc"));
            {
                // The identifier picks the engine directly, without the default search that has to
                // step over the two test components.
                auto* stream = new FCompressionStream(inner, PZlibEngine::engineId());
                ASSERT_NE(stream->getEngine(), nullptr);
                EXPECT_TRUE(stream->openDecompressor(3));
                EXPECT_EQ(readAll(*stream), "abc");
                stream->releaseRef();
            }
            // No registration carries the identifier; or one does but makes no engine.
            for (const Veltraxon::FUID& id : {Veltraxon::FUID(1, 2, 3, 4), kNotAnEngineId})
            {
                auto* stream = new FCompressionStream(inner, id);
                EXPECT_EQ(stream->getEngine(), nullptr);
                EXPECT_EQ(gLiveComponents, 0);
                EXPECT_FALSE(stream->openDecompressor(1000));
                // The declared size is remembered even though opening failed, so getExpectedSize()
                // does not prove that the stream is open. Reads and writes on it return 0 and
                // leave the position at 0.
                EXPECT_EQ(stream->getExpectedSize(), 1000);
                EXPECT_FALSE(stream->openCompressor(0.5f));
                char bytes[4] = {};
                EXPECT_EQ(stream->readRaw(bytes, 4), 0);
                EXPECT_EQ(stream->writeRaw(bytes, 4), 0);
                EXPECT_EQ(stream->tell(), 0);
                stream->releaseRef();
            }
            inner->releaseRef();
        });
}

// The base engine can be created but supplies no codec. Opening, finishing and both static helpers
// then answer false.
TEST_F(FCompressionStreamTest, EngineWithoutCodecsCannotOpen)
{
    auto* engine = new FCompressionEngine;
    auto* inner = new FMemoryStream;
    auto* stream = new FCompressionStream(inner, engine);
    EXPECT_FALSE(stream->openCompressor(0.5f));
    EXPECT_FALSE(stream->openDecompressor(-1));
    EXPECT_FALSE(stream->finish());
    stream->releaseRef();

    FMemoryStream* source = compressedStreamOf("some data");
    EXPECT_FALSE(FCompressionStream::compressStream(*source, *inner, engine, 0.5f, nullptr));
    EXPECT_FALSE(FCompressionStream::decompressStream(*source, *inner, engine, nullptr, 0));
    // An estimate has no way to report failure; it falls back to 1.0, which promises no gain from
    // compressing.
    EXPECT_EQ(FCompressionStream::estimateRatio(*source, engine, 0.5f), 1.0f);
    source->releaseRef();
    engine->releaseRef();
    inner->releaseRef();
}

// Writing and reading ----------------------------------------------------------------

TEST_F(FCompressionStreamTest, WritesCompressAndReleaseFinishes)
{
    StreamBytes data = streamSampleData(200000);
    auto* inner = new FMemoryStream;
    auto* stream = new FCompressionStream(inner);
    ASSERT_TRUE(stream->openCompressor(0.5f));
    EXPECT_FALSE(stream->openCompressor(0.5f)); // open already
    EXPECT_FALSE(stream->openDecompressor(-1));
    // The counts returned, and tell(), are in uncompressed bytes: 150000 + 50000 gives 200000,
    // however few bytes reached the inner stream. An empty write returns 0 and does no harm to the
    // stream.
    EXPECT_EQ(stream->writeRaw(data.data(), 150000), 150000);
    EXPECT_EQ(stream->writeRaw(data.data() + 150000, 50000), 50000);
    EXPECT_EQ(stream->writeRaw(data.data(), 0), 0);
    EXPECT_EQ(stream->tell(), 200000);
    char byte;
    EXPECT_EQ(stream->readRaw(&byte, 1), 0); // writing only
    stream->releaseRef();                    // finishes the zlib stream
    // The first two bytes are the zlib header. The second one carries a level hint and differs
    // with the level: 5E at 0.5 here, DA at 1.0 and 01 at 0.0 in the next test.
    EXPECT_EQ(hex(compressedContentOf(*inner).substr(0, 2)), "78 5E");
    EXPECT_LT(inner->getSize(), 200000);

    // The test's own reference kept `inner` alive past the release of the compressing stream. Its
    // position is behind the compressed data, and a decompressor starts at the current position.
    inner->rewind();
    auto* reader = new FCompressionStream(inner);
    ASSERT_TRUE(reader->openDecompressor(200000));
    EXPECT_TRUE(readAll(*reader) == data);
    EXPECT_EQ(reader->tell(), 200000);
    EXPECT_TRUE(reader->isValid());
    EXPECT_EQ(reader->writeRaw(data.data(), 10), 0); // reading only
    reader->releaseRef();
    inner->releaseRef();
}

TEST_F(FCompressionStreamTest, LevelsOneAndZeroAreBestAndStored)
{
    StreamBytes data = streamSampleData(5000);
    EXPECT_EQ(hex(compressed(data, 1.0f).substr(0, 2)), "78 DA");
    StreamBytes stored = compressed(data, 0.0f);
    EXPECT_EQ(hex(stored.substr(0, 2)), "78 01");
    EXPECT_GT(stored.size(), data.size());
    // Stored data appears unchanged after 2 bytes of zlib header and 5 bytes of block header (one
    // for the type, two for the length, two for its complement), hence offset 7. With the 4-byte
    // checksum at the end the result is longer than the input.
    EXPECT_EQ(stored.find(data), 7u);
}

TEST_F(FCompressionStreamTest, FailedWritesMakeTheStreamInvalid)
{
    char room[64];
    // A memory stream on a given buffer cannot grow beyond it, which makes write errors easy to
    // provoke.
    auto* inner = new FMemoryStream(room, sizeof room);
    auto* stream = new FCompressionStream(inner);
    ASSERT_TRUE(stream->openCompressor(0.5f));
    StreamBytes data = noise(100000);
    // A write that fails underneath reports 0, not a partial count, and tell() does not move. The
    // stream remains invalid: even a 10-byte write is refused afterwards, and so is finish().
    EXPECT_EQ(stream->writeRaw(data.data(), 100000), 0);
    EXPECT_FALSE(stream->isValid());
    EXPECT_EQ(stream->writeRaw(data.data(), 10), 0);
    EXPECT_EQ(stream->tell(), 0);
    EXPECT_FALSE(stream->finish());
    stream->releaseRef();
    inner->releaseRef();

    // The data fits, the end of it does not.
    inner = new FMemoryStream(room, 6);
    stream = new FCompressionStream(inner);
    ASSERT_TRUE(stream->openCompressor(0.5f));
    // The compressor can hold back ten bytes, so the write succeeds. A zlib stream needs 6 bytes
    // for header and checksum alone, so with any data block it exceeds the 6 available, which
    // shows only at finish().
    EXPECT_EQ(stream->writeRaw(data.data(), 10), 10);
    EXPECT_TRUE(stream->isValid());
    EXPECT_FALSE(stream->finish());
    EXPECT_FALSE(stream->isValid());
    stream->releaseRef();
    inner->releaseRef();
}

TEST_F(FCompressionStreamTest, DamagedOrTruncatedDataMakesTheStreamInvalid)
{
    StreamBytes data = streamSampleData(100000);
    StreamBytes good = compressed(data);
    StreamBytes damaged = good;
    damaged[good.size() / 2] ^= 0x55;
    damaged[good.size() / 2 + 1] ^= 0x55;
    // The three cases are altered bytes in the middle, half of the data missing, and just the last
    // byte missing. In the last case only the checksum is incomplete.
    const StreamBytes cases[] = {damaged, good.substr(0, good.size() / 2), good.substr(0, good.size() - 1)};
    for (const StreamBytes& bad : cases)
    {
        auto* inner = compressedStreamOf(bad);
        auto* stream = new FCompressionStream(inner);
        ASSERT_TRUE(stream->openDecompressor(100000));
        // Without its checksum the data may well be whole, but it is not proven.
        StreamBytes read = readAll(*stream);
        // What comes out of a truncated stream must be a correct beginning of the data. Altered
        // bytes may decode to something else before the error is noticed, so the first case is
        // exempt; it is recognised by its address in `cases`, so the loop has to iterate by
        // reference.
        EXPECT_TRUE(read == data.substr(0, read.size()) || &bad == &cases[0]);
        EXPECT_FALSE(stream->isValid());
        stream->releaseRef();
        inner->releaseRef();
    }
}

// Seeking ----------------------------------------------------------------------------

TEST_F(FCompressionStreamTest, SeekReadsForwardAndRewindsToGoBack)
{
    StreamBytes data = streamSampleData(300000);
    auto* inner = compressedStreamOf(compressed(data));
    auto* stream = new FCompressionStream(inner);
    ASSERT_TRUE(stream->openDecompressor(-1));
    char byte = 0;

    // Mode 1 counts from the current position, mode 0 from the start. The byte read next moves the
    // position on to 11.
    EXPECT_EQ(stream->seek(10, 1), 10);
    ASSERT_EQ(stream->readRaw(&byte, 1), 1);
    EXPECT_EQ(byte, data[10]);

    EXPECT_EQ(stream->seek(100, 0), 100);
    // Going back from 100 to 5 means restarting the decompression and reading up to 5 again, so
    // the inner stream has to be seekable.
    EXPECT_EQ(stream->seek(5, 0), 5);
    EXPECT_EQ(stream->tell(), 5);
    ASSERT_EQ(stream->readRaw(&byte, 1), 1);
    EXPECT_EQ(byte, data[5]);

    // Backwards by mode 1, and mode 2, change nothing.
    EXPECT_EQ(stream->seek(-3, 1), 6);
    EXPECT_EQ(stream->seek(0, 1), 6);
    EXPECT_EQ(stream->seek(-10, 2), 6);
    EXPECT_EQ(stream->seek(0, 7), 6);

    // Far into the data (beyond the first block read ahead), then back.
    EXPECT_EQ(stream->seek(250000, 0), 250000);
    stream->rewind();
    EXPECT_EQ(stream->tell(), 0);
    EXPECT_TRUE(readAll(*stream, 65536) == data);

    // Beyond the end the walk stops there.
    EXPECT_EQ(stream->seek(400000, 0), 300000);
    EXPECT_EQ(stream->seek(-1, 0), 0);
    EXPECT_TRUE(stream->isValid());
    stream->releaseRef();
    inner->releaseRef();
}

TEST_F(FCompressionStreamTest, RewindOfACompressingStreamOnlyResetsTheCounter)
{
    auto* inner = new FMemoryStream;
    auto* stream = new FCompressionStream(inner);
    ASSERT_TRUE(stream->openCompressor(0.5f));
    stream->writeRaw("first ", 6);
    // Compressed output cannot be taken back. Both pieces stay in the same zlib stream, and tell()
    // afterwards counts only from the rewind: 6 and not 12.
    stream->rewind();
    EXPECT_EQ(stream->tell(), 0);
    stream->writeRaw("second", 6);
    EXPECT_EQ(stream->tell(), 6);
    EXPECT_TRUE(stream->finish());
    stream->releaseRef();

    inner->rewind();
    auto* reader = new FCompressionStream(inner);
    ASSERT_TRUE(reader->openDecompressor(-1));
    EXPECT_EQ(readAll(*reader), "first second");
    reader->releaseRef();
    inner->releaseRef();
}

TEST_F(FCompressionStreamTest, WindowsBoundTheCompressedBytesOfEachRecord)
{
    // Two compressed records and a trailer in one stream, as a record file holds them.
    StreamBytes first = streamSampleData(70000, 1);
    StreamBytes second = streamSampleData(90000, 2);
    StreamBytes packedFirst = compressed(first);
    StreamBytes packedSecond = compressed(second);
    auto* file = compressedStreamOf(packedFirst + packedSecond + "TRAILER");
    const int64 secondStart = static_cast<int64>(packedFirst.size());

    auto* window1 = new FStreamProxy(file, 0, secondStart);
    // The second window starts where the first ends and stops before the trailer, so its
    // decompressor cannot read ahead into bytes that are not its own.
    auto* window2 = new FStreamProxy(file, secondStart, static_cast<int64>(packedSecond.size()));
    auto* stream1 = new FCompressionStream(window1);
    auto* stream2 = new FCompressionStream(window2);
    ASSERT_TRUE(stream1->openDecompressor(-1));
    ASSERT_TRUE(stream2->openDecompressor(-1));
    // Read alternately: each window keeps its own place on the shared stream.
    StreamBytes read1, read2;
    StreamBytes block(5000, '\0');
    for (bool more = true; more;)
    {
        int64 n1 = stream1->readRaw(block.data(), 5000);
        read1.append(block, 0, static_cast<size_t>(n1));
        int64 n2 = stream2->readRaw(block.data(), 5000);
        read2.append(block, 0, static_cast<size_t>(n2));
        // The records differ in length, so the loop goes on until both reads return 0; the shorter
        // one keeps returning 0 meanwhile and appends nothing.
        more = n1 > 0 || n2 > 0;
    }
    EXPECT_TRUE(read1 == first);
    EXPECT_TRUE(read2 == second);
    EXPECT_TRUE(stream1->isValid());
    EXPECT_TRUE(stream2->isValid());

    // Going back restarts at the window's start, not the shared stream's.
    EXPECT_EQ(stream2->seek(10, 0), 10);
    char byte = 0;
    ASSERT_EQ(stream2->readRaw(&byte, 1), 1);
    EXPECT_EQ(byte, second[10]);

    stream1->releaseRef();
    stream2->releaseRef();
    window1->releaseRef();
    window2->releaseRef();
    file->releaseRef();
}

TEST_F(FCompressionStreamTest, CopyIsAnUnopenedStreamOnTheSameInnerStream)
{
    auto* inner = compressedStreamOf(compressed("copy me"));
    auto* stream = new FCompressionStream(inner);
    ASSERT_TRUE(stream->openDecompressor(7));
    char bytes[3];
    ASSERT_EQ(stream->readRaw(bytes, 3), 3);

    CmObject* object = stream->clone();
    ASSERT_TRUE(object->isA("FCompressionStream"));
    auto* copy = static_cast<FCompressionStream*>(object);
    // The copy takes over the inner stream, the engine and the declared size, but not the open
    // state or the position. It has to be opened before it can read.
    EXPECT_EQ(copy->getInner(), inner);
    EXPECT_EQ(copy->getEngine(), stream->getEngine());
    EXPECT_EQ(copy->getExpectedSize(), 7);
    EXPECT_EQ(copy->tell(), 0);
    EXPECT_EQ(copy->readRaw(bytes, 3), 0);
    // One reference each for the test, the original and the copy.
    EXPECT_EQ(inner->getRefCount(), 3);
    copy->releaseRef();
    // Three of the seven bytes were read before cloning. That the other four still follow shows
    // that making, reading and releasing the copy did not move the original.
    EXPECT_EQ(readAll(*stream), "y me");
    stream->releaseRef();
    EXPECT_EQ(inner->getRefCount(), 1);
    inner->releaseRef();
}

// Static helpers ---------------------------------------------------------------------

TEST_F(FCompressionStreamTest, CompressingAnEmptySourceGivesTheEmptyZlibStream)
{
    // Even without input a complete stream is written: 2 bytes of header, the empty final block 03
    // 00, and the checksum 00 00 00 01, since Adler-32 starts at 1.
    EXPECT_EQ(hex(compressed(StreamBytes())), "78 5E 03 00 00 00 00 01");
}

TEST_F(FCompressionStreamTest, CompressStreamStartsAtTheSourcePosition)
{
    FMemoryStream* source = compressedStreamOf("skipped|kept");
    // "skipped|" is 8 bytes long, so the position is on the "k" of "kept". The helper does not
    // rewind its source; a caller who wants all of it must do so.
    source->seek(8, 0);
    auto* destination = new FMemoryStream;
    ASSERT_TRUE(FCompressionStream::compressStream(*source, *destination, nullptr, 0.5f, nullptr));
    destination->rewind();
    auto* result = new FMemoryStream;
    ASSERT_TRUE(FCompressionStream::decompressStream(*destination, *result, nullptr, nullptr, 0));
    EXPECT_EQ(compressedContentOf(*result), "kept");
    source->releaseRef();
    destination->releaseRef();
    result->releaseRef();
}

TEST_F(FCompressionStreamTest, CompressStreamReportsShortWritesAndAFailedFinish)
{
    char room[100];
    FMemoryStream* source = compressedStreamOf(noise(300000));
    auto* small = new FMemoryStream(room, sizeof room);
    EXPECT_FALSE(FCompressionStream::compressStream(*source, *small, nullptr, 0.5f, nullptr));
    small->releaseRef();
    source->releaseRef();

    // Everything is taken while writing; only the finish runs out of room.
    source = compressedStreamOf(StreamBytes(1000, 'a'));
    // Header and checksum take 6 bytes, so 5 can never hold a whole stream, however well the
    // thousand equal letters compress.
    small = new FMemoryStream(room, 5);
    EXPECT_FALSE(FCompressionStream::compressStream(*source, *small, nullptr, 0.5f, nullptr));
    small->releaseRef();
    source->releaseRef();
}

TEST_F(FCompressionStreamTest, CompressStreamReportsProgressAndStopsWhenCancelled)
{
    StreamBytes data = streamSampleData(200000);
    {
        FMemoryStream* source = compressedStreamOf(data);
        auto* destination = new FMemoryStream;
        CompressionHook hook;
        hook.setScale(1000);
        EXPECT_TRUE(FCompressionStream::compressStream(*source, *destination, nullptr, 0.5f, &hook));
        // A report follows each block of 65536 bytes, with the total divided by the scale: 65536 /
        // 1000 gives 65, 131072 gives 131, 196608 gives 196, and the rest brings it to 200.
        EXPECT_EQ(hook.values, (std::vector<int32>{65, 131, 196, 200}));
        source->releaseRef();
        destination->releaseRef();
    }
    {
        FMemoryStream* source = compressedStreamOf(data);
        auto* destination = new FMemoryStream;
        CompressionHook hook(2);
        hook.setScale(-1);
        EXPECT_FALSE(FCompressionStream::compressStream(*source, *destination, nullptr, 0.5f, &hook));
        EXPECT_EQ(hook.values, (std::vector<int32>{-65536, -131072}));
        // The cancel takes effect right after the second report: two blocks of 65536 bytes were
        // read, and the third was not touched.
        EXPECT_EQ(source->tell(), 131072);
        source->releaseRef();
        destination->releaseRef();
    }
}

// One codec for a series, as a pack uses it: estimates and compressions in
// turn, a failed one among them, each giving what a new codec gives.
TEST_F(FCompressionStreamTest, AReusedCodecCompressesEachSourceAsANewOneWould)
{
    // A null engine selects the default here too. The codec is shared by all estimates and
    // compressions below, so state left over from one of them would show up as a difference in the
    // next.
    FReusableCompressor codec(nullptr);
    ASSERT_NE(codec.getEngine(), nullptr);
    const StreamBytes sources[] = {streamSampleData(150000, 1), noise(20000), streamSampleData(9000, 2),
                                   StreamBytes(), streamSampleData(300, 3)};
    for (int round = 0; round < 2; ++round)
        for (const StreamBytes& data : sources)
        {
            FMemoryStream* source = compressedStreamOf(data);
            // An estimate moves its source, so the comparison needs a second stream over the same
            // bytes. For the same reason `source` is rewound before it is compressed.
            FMemoryStream* other = compressedStreamOf(data);
            EXPECT_EQ(FCompressionStream::estimateRatio(*source, codec, 0.5f),
                      FCompressionStream::estimateRatio(*other, nullptr, 0.5f));
            other->releaseRef();
            source->rewind();
            // The first round shows plain reuse, the second puts a failure before each larger
            // source. Small sources are left out because they might fit: the empty one needs only
            // 8 of the 64 bytes.
            if (round == 1 && data.size() > 1000)
            {
                // Too small a destination fails; the codec goes on all the same.
                char room[64];
                auto* small = new FMemoryStream(room, sizeof room);
                EXPECT_FALSE(FCompressionStream::compressStream(*source, *small, codec, 0.5f, nullptr));
                small->releaseRef();
                source->rewind();
            }
            auto* destination = new FMemoryStream;
            EXPECT_TRUE(FCompressionStream::compressStream(*source, *destination, codec, 0.5f, nullptr));
            EXPECT_EQ(compressedContentOf(*destination), compressed(data)) << data.size();
            destination->releaseRef();
            source->releaseRef();
        }
}

TEST_F(FCompressionStreamTest, DecompressStreamRoundTripsInAnyBlockSize)
{
    StreamBytes data = streamSampleData(250000);
    StreamBytes packed = compressed(data);
    // Zero and negative sizes are accepted and must work like a usable block size. The order of
    // the list matters: from size 1 on, the data stays cut to 3000 bytes, so the last block size
    // is larger than the whole content.
    for (int32 bufferSize : {0, -5, 1, 1000, 100000})
    {
        if (bufferSize == 1) data.resize(3000), packed = compressed(data); // keep it quick
        FMemoryStream* source = compressedStreamOf(packed);
        auto* destination = new FMemoryStream;
        EXPECT_TRUE(
            FCompressionStream::decompressStream(*source, *destination, nullptr, nullptr, bufferSize));
        EXPECT_TRUE(compressedContentOf(*destination) == data) << bufferSize;
        source->releaseRef();
        destination->releaseRef();
    }
}

TEST_F(FCompressionStreamTest, DecompressStreamFailsOnBadInputAndShortWrites)
{
    StreamBytes data = streamSampleData(100000);
    StreamBytes good = compressed(data);
    StreamBytes damaged = good;
    // Two bytes are altered in the middle of the compressed data, leaving the zlib header intact,
    // so the error has to be found while decompressing.
    damaged[good.size() / 3] ^= 0x20;
    damaged[good.size() / 3 + 1] ^= 0x20;
    const struct
    {
        const char* what;
        StreamBytes input;
    } cases[] = {
        {"empty", StreamBytes()},
        {"damaged", damaged},
        {"truncated", good.substr(0, good.size() * 2 / 3)},
        {"checksum missing", good.substr(0, good.size() - 4)},
        {"not zlib", "plain text, not compressed"},
    };
    for (const auto& c : cases)
    {
        FMemoryStream* source = compressedStreamOf(c.input);
        auto* destination = new FMemoryStream;
        EXPECT_FALSE(FCompressionStream::decompressStream(*source, *destination, nullptr, nullptr, 0))
            << c.what;
        source->releaseRef();
        destination->releaseRef();
    }

    char room[1000];
    FMemoryStream* source = compressedStreamOf(good);
    auto* small = new FMemoryStream(room, sizeof room);
    EXPECT_FALSE(FCompressionStream::decompressStream(*source, *small, nullptr, nullptr, 0));
    small->releaseRef();
    source->releaseRef();

    source = compressedStreamOf(good);
    auto* destination = new FMemoryStream;
    CompressionHook hook(1);
    EXPECT_FALSE(FCompressionStream::decompressStream(*source, *destination, nullptr, &hook, 4096));
    // Progress counts decompressed bytes. With blocks of 4096 the first report is 4096, and the
    // hook cancels on it, which makes the call return false although the input is good.
    EXPECT_EQ(hook.values, (std::vector<int32>{4096}));
    destination->releaseRef();
    source->releaseRef();
}

TEST_F(FCompressionStreamTest, EstimateRatioLooksAtTheFirstBlockOnly)
{
    FMemoryStream* zeros = compressedStreamOf(StreamBytes(100, '\0'));
    EXPECT_LT(FCompressionStream::estimateRatio(*zeros, nullptr, 0.5f), 0.3f);
    zeros->releaseRef();

    FMemoryStream* empty = compressedStreamOf(StreamBytes());
    // An empty source gives 1.0, as there is no size to divide by.
    EXPECT_EQ(FCompressionStream::estimateRatio(*empty, nullptr, 0.5f), 1.0f);
    empty->releaseRef();

    FMemoryStream* random = compressedStreamOf(noise(100000));
    EXPECT_GE(FCompressionStream::estimateRatio(*random, nullptr, 0.5f), 1.0f);
    // Only 8192 of the 100000 bytes were read, and the position is left there. Whoever goes on to
    // compress the source, or estimates it again as below, must rewind first.
    EXPECT_EQ(random->tell(), 8192);
    random->releaseRef();

    // Text compresses well; what a stored level would give is above 1.
    FMemoryStream* text = compressedStreamOf(streamSampleData(50000));
    EXPECT_LT(FCompressionStream::estimateRatio(*text, nullptr, 0.5f), 0.5f);
    text->rewind();
    EXPECT_GT(FCompressionStream::estimateRatio(*text, nullptr, 0.0f), 1.0f);
    text->releaseRef();
}

// DecompressedCopy -------------------------------------------------------------------

TEST_F(FCompressionStreamTest, DecompressedCopyNeedsTheDeclaredSizeExactly)
{
    StreamBytes data = streamSampleData(3000000); // larger than one growth step of the copy
    StreamBytes packed = compressed(data);
    StreamBytes damaged = packed;
    damaged[packed.size() / 2] ^= 0x40;
    damaged[packed.size() / 2 + 1] ^= 0x40;
    const struct
    {
        const char* what;
        // References keep the three-megabyte data from being copied into each case; `packed` and
        // `damaged` outlive the array.
        const StreamBytes& input;
        int64 declared;
        bool ok;
    } cases[] = {
        {"exact", packed, 3000000, true},         {"data longer", packed, 2999999, false},
        {"data shorter", packed, 3000001, false}, {"far too large", packed, int64(1) << 40, false},
        {"damaged", damaged, 3000000, false},
    };
    for (const auto& c : cases)
    {
        FMemoryStream* inner = compressedStreamOf(c.input);
        auto* stream = new FCompressionStream(inner);
        ASSERT_TRUE(stream->openDecompressor(c.declared));
        {
            // The inner block ends the copy's life before the stream it was made from is released.
            DecompressedCopy copy(stream);
            EXPECT_EQ(copy.isValid(), c.ok) << c.what;
            if (c.ok)
            {
                ASSERT_NE(copy.get(), nullptr);
                ASSERT_TRUE(copy.get()->isA("FMemoryStream"));
                auto* memory = static_cast<FMemoryStream*>(copy.get());
                // The memory stream does not own its bytes, so they are compared while `copy`
                // still exists.
                EXPECT_FALSE(memory->ownsData());
                EXPECT_TRUE(compressedContentOf(*memory) == data);
            }
            else
                EXPECT_EQ(copy.get(), nullptr) << c.what;
        }
        stream->releaseRef();
        inner->releaseRef();
    }
}

// Where there is nothing to unpack, get() returns the very pointer that was passed in and the
// object is valid. This holds for a plain stream, for a compression stream without a declared size
// (-1, as it was never opened), and for null; a null result therefore means failure only together
// with isValid() being false.
TEST_F(FCompressionStreamTest, DecompressedCopyPassesOtherStreamsThrough)
{
    FMemoryStream* plain = compressedStreamOf("plain");
    DecompressedCopy ofPlain(plain);
    EXPECT_EQ(ofPlain.get(), plain);
    EXPECT_TRUE(ofPlain.isValid());

    auto* stream = new FCompressionStream(plain);
    DecompressedCopy ofUnknownSize(stream);
    EXPECT_EQ(ofUnknownSize.get(), stream);
    EXPECT_TRUE(ofUnknownSize.isValid());
    stream->releaseRef();

    DecompressedCopy ofNothing(nullptr);
    EXPECT_EQ(ofNothing.get(), nullptr);
    plain->releaseRef();
}
