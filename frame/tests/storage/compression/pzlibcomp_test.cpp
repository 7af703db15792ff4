/*
 * Checks PZLibComp and PZLibDecomp against each other, against known zlib bytes and against
 * Python's zlib module. compress() and decompress() each wrap one whole pass over memory streams,
 * from init through write and finish or through read and end, and return plain strings to compare.
 * Tests of refused starts, full destinations and reuse drive the classes directly. The Python
 * tests exchange data through files in a temporary folder and fail when the interpreter is absent.
 * Generated input comes from fixed seeds, so each run sees the same bytes.
 */
#include "storage/compression/pzlibcomp.h"

#include "base/streams/fmemorystream.h"
#include "testsupport/testsupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>

namespace
{

using ZlibBytes = std::string;

// Text-like runs mixed with noise, so that deflate emits several blocks.
ZlibBytes zlibSampleData(size_t size, uint32 seed = 7)
{
    // The standard fixes the output of mt19937, so a given size and seed yield the same data with
    // any library.
    std::mt19937 random(seed);
    ZlibBytes data;
    data.reserve(size);
    while (data.size() < size)
    {
        // About one step in three adds 64 random bytes, the others add the 44-byte phrase. Both
        // branches cut their last piece, so the result has exactly `size` bytes.
        if (random() % 3 == 0)
            for (int i = 0; i < 64 && data.size() < size; ++i)
                data.push_back(static_cast<char>(random()));
        else
            data.append("the quick brown fox jumps over the lazy dog ", 0, size - data.size());
    }
    return data;
}

ZlibBytes zlibContentOf(FMemoryStream& stream)
{
    // Copies the whole stream from its start, whatever the current position, so the stream can be
    // released afterwards.
    return ZlibBytes(reinterpret_cast<const char*>(stream.getData()), static_cast<size_t>(stream.getSize()));
}

FMemoryStream* zlibStreamOf(const ZlibBytes& bytes)
{
    // The caller owns the stream. Writing leaves the position at the end, and without the rewind a
    // reader would find no data.
    auto* stream = new FMemoryStream;
    stream->writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    stream->rewind();
    return stream;
}

// Compresses through PZLibComp in chunks of `chunk` bytes.
ZlibBytes compress(const ZlibBytes& data, float level, size_t chunk = 10000)
{
    auto* destination = new FMemoryStream;
    PZLibComp compressor;
    EXPECT_TRUE(compressor.init(destination, level));
    // The last piece is cut to what remains: 25000 bytes in chunks of 10000 go out as 10000, 10000
    // and 5000. Empty data makes no write call at all, just init and finish.
    for (size_t at = 0; at < data.size(); at += chunk)
        EXPECT_TRUE(
            compressor.write(data.data() + at, static_cast<int32>(std::min(chunk, data.size() - at))));
    EXPECT_TRUE(compressor.finish());
    ZlibBytes result = zlibContentOf(*destination);
    destination->releaseRef();
    return result;
}

struct Inflated
{
    ZlibBytes data;
    bool failed = false;
};

// Everything PZLibDecomp produces from `compressed`, read in chunks of `chunk`.
Inflated decompress(const ZlibBytes& compressed, int32 chunk = 4096)
{
    Inflated result;
    FMemoryStream* source = zlibStreamOf(compressed);
    PZLibDecomp decompressor;
    if (decompressor.init(source))
    {
        ZlibBytes block(static_cast<size_t>(chunk), '\0');
        // A count of 0 ends the loop both at the end of the stream and on an error, so hasFailed()
        // has to tell them apart.
        while (int32 count = decompressor.read(block.data(), chunk))
            result.data.append(block, 0, static_cast<size_t>(count));
        result.failed = decompressor.hasFailed();
        // end() is expected to succeed even after damaged data, since those tests come through
        // here too.
        EXPECT_TRUE(decompressor.end());
    }
    else
        result.failed = true;
    source->releaseRef();
    return result;
}

std::string hex(const ZlibBytes& bytes, size_t count)
{
    std::string text;
    char digits[4];
    for (size_t i = 0; i < std::min(count, bytes.size()); ++i)
    {
        // Without the cast to uint8 a byte such as 9C could be sign-extended and print as
        // FFFFFF9C. The buffer fits two digits, the space and the terminating zero.
        std::snprintf(digits, sizeof digits, "%02X ", static_cast<uint8>(bytes[i]));
        text += digits;
    }
    if (!text.empty()) text.pop_back();
    return text;
}

} // namespace

TEST(PZLibCompTest, LevelIsTheTruncatedNinefold)
{
    const struct
    {
        float level;
        int32 zlibLevel;
    } cases[] = {{0.0f, 0}, {0.5f, 4}, {1.0f, 9}, {0.999f, 8}, {0.12f, 1}, {-0.05f, 0}, {2.0f, 18}};
    for (const auto& c : cases)
        EXPECT_EQ(PZLibComp::toZlibLevel(c.level), c.zlibLevel) << c.level;
    // Values that are not finite have no ninefold to cut and map to -1.
    EXPECT_EQ(PZLibComp::toZlibLevel(std::nanf("")), -1);
    EXPECT_EQ(PZLibComp::toZlibLevel(INFINITY), -1);
}

TEST(PZLibCompTest, HeaderShowsTheLevel)
{
    // zlib's header names the level class: 01 fastest and stored, 5E levels 2
    // to 5, 9C the default 6, DA levels 7 to 9.
    const struct
    {
        float level;
        const char* header;
    } cases[] = {{0.0f, "78 01"}, {0.5f, "78 5E"}, {0.7f, "78 9C"}, {1.0f, "78 DA"}};
    // 0.7 becomes level 6 (6.3 cut), which gives the 9C header, and 0.5 becomes level 4 with 5E.
    ZlibBytes data = zlibSampleData(1000);
    for (const auto& c : cases)
        EXPECT_EQ(hex(compress(data, c.level), 2), c.header) << c.level;
}

TEST(PZLibCompTest, EmptyInputGivesTheEmptyZlibStream)
{
    // 78 5E is the header for level 4, 03 00 a final block holding only its end code, and 00 00 00
    // 01 the Adler-32 checksum of no bytes, which is 1.
    EXPECT_EQ(hex(compress(ZlibBytes(), 0.5f), 100), "78 5E 03 00 00 00 00 01");
}

TEST(PZLibCompTest, LevelZeroStoresTheBytes)
{
    // 300 bytes fit in one stored block, whose limit is 65535. The result is 2 + 5 + 300 + 4 = 311
    // bytes with the data starting at byte 7.
    ZlibBytes data = zlibSampleData(300);
    ZlibBytes compressed = compress(data, 0.0f);
    // Header, one stored block (flag, length, its complement), the bytes, the checksum.
    ASSERT_EQ(compressed.size(), 2 + 5 + data.size() + 4);
    EXPECT_EQ(compressed.substr(7, data.size()), data);
}

TEST(PZLibCompTest, RoundTripsInPiecesOfAnySize)
{
    // Over several output blocks of 65536 bytes, with incompressible parts.
    ZlibBytes data = zlibSampleData(400000);
    for (float level : {0.0f, 0.5f, 1.0f})
    {
        // Each write of 77777 bytes is larger than an output block, and the sixth and last brings
        // only 11115.
        ZlibBytes compressed = compress(data, level, 77777);
        // The sizes go from single bytes past the block size; at 300000 the second read comes back
        // short with the remaining 100000.
        for (int32 chunk : {1, 1000, 65536, 300000})
        {
            if (chunk == 1 && level != 0.5f) continue; // slow and adds nothing
            Inflated inflated = decompress(compressed, chunk);
            EXPECT_FALSE(inflated.failed);
            EXPECT_TRUE(inflated.data == data) << level << " " << chunk;
        }
    }
}

// A compressor started again after a finish resets its state; what it writes
// must not differ by a byte from what a new compressor writes, at the same
// level and at another one.
TEST(PZLibCompTest, AStartedAgainCompressorWritesWhatANewOneWrites)
{
    const ZlibBytes first = zlibSampleData(200000, 1);
    const ZlibBytes second = zlibSampleData(70000, 2);
    PZLibComp compressor;
    struct Step
    {
        const ZlibBytes* data;
        float level;
    };
    // The steps cover a restart at the same level, a change to level 9 and the way back to 4, with
    // longer and shorter data in turn so that leftovers of an earlier pass would show.
    for (const Step& step : {Step{&first, 0.5f}, Step{&second, 0.5f}, Step{&first, 0.5f}, Step{&second, 1.0f},
                             Step{&first, 0.5f}})
    {
        auto* destination = new FMemoryStream;
        ASSERT_TRUE(compressor.init(destination, step.level));
        ASSERT_TRUE(compressor.write(step.data->data(), static_cast<int32>(step.data->size())));
        ASSERT_TRUE(compressor.finish());
        // compress() feeds the same data in pieces of 10000 while this pass wrote it at once, so
        // the comparison also requires that the chunking leaves the bytes unchanged at these
        // levels.
        EXPECT_EQ(zlibContentOf(*destination), compress(*step.data, step.level));
        EXPECT_FALSE(compressor.write("x", 1)); // finished
        destination->releaseRef();
    }
    // A refused start leaves the compressor usable.
    auto* destination = new FMemoryStream;
    // 2.0 becomes level 18. The same destination is used again below, so the comparison also shows
    // that the refused start wrote nothing to it.
    EXPECT_FALSE(compressor.init(destination, 2.0f));
    ASSERT_TRUE(compressor.init(destination, 0.5f));
    ASSERT_TRUE(compressor.write(second.data(), static_cast<int32>(second.size())));
    ASSERT_TRUE(compressor.finish());
    EXPECT_EQ(zlibContentOf(*destination), compress(second, 0.5f));
    destination->releaseRef();
}

TEST(PZLibCompTest, RefusesWhatZlibCannotUse)
{
    PZLibComp compressor;
    EXPECT_FALSE(compressor.init(nullptr, 0.5f));
    auto* destination = new FMemoryStream;
    EXPECT_FALSE(compressor.init(destination, 1.2f)); // level 10
    // -1.8 is cut to -1, which zlib itself would take as a request for its default level; init()
    // is expected to refuse it all the same, and NaN as well.
    EXPECT_FALSE(compressor.init(destination, -0.2f));
    EXPECT_FALSE(compressor.init(destination, std::nanf("")));
    // No init() has succeeded so far, so write and finish must fail and leave the destination
    // empty.
    EXPECT_FALSE(compressor.write("abc", 3));
    EXPECT_FALSE(compressor.finish());
    EXPECT_EQ(destination->getSize(), 0);

    ASSERT_TRUE(compressor.init(destination, 0.5f));
    // The compressor is started now, so these refusals come from the arguments alone.
    EXPECT_FALSE(compressor.write(nullptr, 5));
    EXPECT_FALSE(compressor.write("abc", -1));
    destination->releaseRef();
}

TEST(PZLibCompTest, ShortWritesOfTheDestinationAreReported)
{
    // Incompressible data fills output blocks during write.
    ZlibBytes noise(200000, '\0');
    std::mt19937 random(3);
    for (char& c : noise)
        c = static_cast<char>(random());
    char room[100];
    {
        auto* small = new FMemoryStream(room, sizeof room);
        PZLibComp compressor;
        ASSERT_TRUE(compressor.init(small, 0.5f));
        EXPECT_FALSE(compressor.write(noise.data(), static_cast<int32>(noise.size())));
        EXPECT_FALSE(compressor.write("x", 1)); // stays failed
        EXPECT_FALSE(compressor.finish());
        small->releaseRef();
    }
    {
        // Small data goes out only at the finish.
        auto* small = new FMemoryStream(room, 4);
        PZLibComp compressor;
        ASSERT_TRUE(compressor.init(small, 0.5f));
        // 50 bytes stay in the compressor, so write() succeeds and the 4-byte destination is first
        // found too small by finish().
        EXPECT_TRUE(compressor.write(noise.data(), 50));
        EXPECT_FALSE(compressor.finish());
        small->releaseRef();
    }
}

TEST(PZLibDecompTest, EmptySourceCannotBeOpened)
{
    EXPECT_TRUE(decompress(ZlibBytes()).failed);
    PZLibDecomp decompressor;
    // With no source set, read() yields 0 bytes and end() reports false, whereas after a
    // successful init() it is expected to report true.
    EXPECT_FALSE(decompressor.init(nullptr));
    char byte;
    EXPECT_EQ(decompressor.read(&byte, 1), 0);
    EXPECT_FALSE(decompressor.end());
}

TEST(PZLibDecompTest, DamagedAndTruncatedDataFail)
{
    ZlibBytes data = zlibSampleData(100000);
    ZlibBytes compressed = compress(data, 0.5f);

    ZlibBytes truncated = compressed.substr(0, compressed.size() / 2);
    Inflated fromTruncated = decompress(truncated);
    EXPECT_TRUE(fromTruncated.failed);
    EXPECT_LT(fromTruncated.data.size(), data.size());
    // What came out before the cut must still be a correct beginning of the data.
    EXPECT_TRUE(fromTruncated.data == data.substr(0, fromTruncated.data.size()));

    // Only the checksum is missing.
    EXPECT_TRUE(decompress(compressed.substr(0, compressed.size() - 2)).failed);

    ZlibBytes damaged = compressed;
    damaged[compressed.size() - 1] ^= 0x01; // checksum
    EXPECT_TRUE(decompress(damaged).failed);

    // The first byte, "t", is 74 in hex. Its low four bits would have to be 8 for deflate, so the
    // header is refused before any output.
    ZlibBytes garbage = "this is not zlib data at all";
    Inflated fromGarbage = decompress(garbage);
    EXPECT_TRUE(fromGarbage.failed);
    EXPECT_TRUE(fromGarbage.data.empty());

    // ZlibBytes behind a complete stream belong to someone else.
    Inflated trailing = decompress(compressed + "trailing bytes");
    EXPECT_FALSE(trailing.failed);
    EXPECT_TRUE(trailing.data == data);
}

TEST(PZLibDecompTest, InitStartsOverOnTheSource)
{
    ZlibBytes data = zlibSampleData(5000);
    FMemoryStream* source = zlibStreamOf(compress(data, 0.5f));
    PZLibDecomp decompressor;
    ASSERT_TRUE(decompressor.init(source));
    ZlibBytes first(100, '\0');
    ASSERT_EQ(decompressor.read(first.data(), 100), 100);
    ASSERT_TRUE(decompressor.end());
    // The first pass has moved the source forward, so it is rewound for the second init() to meet
    // the zlib header again.
    source->rewind();
    ASSERT_TRUE(decompressor.init(source));
    ZlibBytes all(6000, '\0');
    // Asking for more than there is gives a short count of 5000, which marks the end of the data
    // and not a failure.
    ASSERT_EQ(decompressor.read(all.data(), 6000), 5000);
    EXPECT_TRUE(all.substr(0, 5000) == data);
    EXPECT_FALSE(decompressor.hasFailed());
    source->releaseRef();
}

// Python's zlib -----------------------------------------------------------------

namespace
{

class PythonZlibTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        folder = temp.path;
    }

    std::string path(const char* name) const { return (std::filesystem::path(folder) / name).string(); }

    static void writeFile(const std::string& file, const ZlibBytes& bytes)
    {
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static ZlibBytes readFile(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return ZlibBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Runs `code` with sys.argv[1] the input and sys.argv[2] the output file.
    bool runPython(const char* code, const ZlibBytes& input, ZlibBytes& output)
    {
        // Script, input and output have fixed names in the test's folder and are overwritten by
        // each call. The import line comes first, so `code` can use sys and zlib directly.
        writeFile(path("script.py"), std::string("import sys, zlib\n") + code + "\n");
        writeFile(path("in"), input);
        std::string command =
            "/usr/bin/python3 '" + path("script.py") + "' '" + path("in") + "' '" + path("out") + "'";
        // An uncaught Python exception gives a nonzero exit status, so bad zlib data shows up as
        // false here and `output` stays untouched.
        if (std::system(command.c_str()) != 0) return false;
        output = readFile(path("out"));
        return true;
    }

    QuivraTesting::TempFolder temp{"quivra-zlib"};
    std::string folder;
};

} // namespace

TEST_F(PythonZlibTest, PythonReadsWhatWeCompress)
{
    // Checked up front so that a missing interpreter is reported as such and not as a failed
    // conversion.
    ASSERT_EQ(access("/usr/bin/python3", X_OK), 0) << "Debian's python3 is needed";
    ZlibBytes data = zlibSampleData(300000, 11);
    for (float level : {0.0f, 0.5f, 1.0f})
    {
        ZlibBytes inflated;
        // zlib.decompress raises an error on a wrong checksum or an incomplete stream, so a
        // successful run already vouches for both.
        ASSERT_TRUE(
            runPython("open(sys.argv[2], 'wb').write(zlib.decompress(open(sys.argv[1], 'rb').read()))",
                      compress(data, level), inflated));
        EXPECT_TRUE(inflated == data) << level;
    }
}

TEST_F(PythonZlibTest, OurLevelsAreZlibLevelsWithDefaultParameters)
{
    ASSERT_EQ(access("/usr/bin/python3", X_OK), 0) << "Debian's python3 is needed";
    // Both sides use the system's zlib, so equal parameters give equal bytes
    // (stored blocks, level 0, follow how the input arrives and are left out).
    ZlibBytes data = zlibSampleData(200000, 13);
    const struct
    {
        float level;
        const char* zlibLevel;
    } cases[] = {{0.5f, "4"}, {0.45f, "4"}, {1.0f, "9"}, {0.7f, "6"}};
    for (const auto& c : cases)
    {
        ZlibBytes expected;
        std::string code =
            std::string("open(sys.argv[2], 'wb').write(zlib.compress(open(sys.argv[1], 'rb').read(), ") +
            c.zlibLevel + "))";
        ASSERT_TRUE(runPython(code.c_str(), data, expected));
        EXPECT_TRUE(compress(data, c.level) == expected) << c.level;
    }
    // Empty input has no data blocks to depend on, but its header still carries the level, so
    // Python is asked for level 4 to match 0.5.
    ZlibBytes empty;
    ASSERT_TRUE(runPython("open(sys.argv[2], 'wb').write(zlib.compress(b'', 4))", ZlibBytes(), empty));
    EXPECT_TRUE(empty == compress(ZlibBytes(), 0.5f));
}

TEST_F(PythonZlibTest, WeReadWhatPythonCompresses)
{
    ASSERT_EQ(access("/usr/bin/python3", X_OK), 0) << "Debian's python3 is needed";
    ZlibBytes data = zlibSampleData(300000, 12);
    // Level 0 brings stored blocks, which the other two levels would hardly exercise on this data.
    for (const char* level : {"0", "6", "9"})
    {
        ZlibBytes compressed;
        std::string code =
            std::string("open(sys.argv[2], 'wb').write(zlib.compress(open(sys.argv[1], 'rb').read(), ") +
            level + "))";
        ASSERT_TRUE(runPython(code.c_str(), data, compressed));
        // 300000 bytes in reads of 50000 come out even, so the end is noticed only by a further
        // read that returns 0.
        Inflated inflated = decompress(compressed, 50000);
        EXPECT_FALSE(inflated.failed);
        EXPECT_TRUE(inflated.data == data) << level;
    }
}
