/*
 * Checks the resource file format from both sides: bytes laid out by hand are read through
 * FResourceArchive, and packed or saved archives are compared with the bytes the format asks for.
 * A file is a 25-byte header line, the contents of the entries, a directory of records and a
 * trailer that gives the directory's size, the record count and the format code; reading starts
 * from that trailer. Later tests change entries and save them through a temporary file, stopping
 * the process on the way in one of them. The last part opens files with false sizes, counts, names
 * and nesting, and expects a refusal or a smaller tree, with nothing written outside the chosen
 * folder.
 */
#include "frame/tests/base/progress/progresstesting.h"
#include "storage/archives/fresourcearchive.h"

#include "base/files/ffiletype.h"
#include "base/notify/falerthost.h"
#include "base/object/fuid.h"
#include "base/streams/fmemorystream.h"
#include "resourcetesting.h"
#include "storage/archives/fvfilesystem.h"
#include "storage/compression/fcompressionengine.h"
#include "storage/streams/fcompressionstream.h"
#include "testsupport/killwhilesaving.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

using namespace ResourceTesting;

namespace
{

// Adds helpers for packing and for reading the trailer by hand, so that the expected counts do not
// depend on the reader under test.
class ResourceArchiveTest : public ArchiveTest
{
protected:
    // Packs the folder below the temporary folder into "out.qkz" and answers
    // the file's bytes; `result` receives packFolder's answer.
    std::string pack(const std::string& folder, int16 options, bool* result = nullptr,
                     IResourceArchivePathFilter* filter = nullptr)
    {
        // archiveOn only ties the archive to the path; packFolder makes the file itself, with no
        // create() or open() before it.
        FResourceArchive* archive = archiveOn("out.qkz");
        // The filter has to be in place before packing, since it is asked about items while the
        // folder is walked. Null packs without one.
        archive->setPathFilter(filter);
        const bool done = archive->packFolder(path(folder, FPath::kFolder), options, nullptr, nullptr);
        // The file is read back only once the archive has been closed. The result of the packing
        // is kept apart, so tests can also look at the bytes of a failed pack.
        EXPECT_TRUE(archive->close());
        if (result) *result = done;
        return read("out.qkz");
    }

    // Takes the count straight from the trailer. A "QKZF" trailer has 16 bytes: directory size,
    // count, trailer size and code, so the count is at 4. Any other code is taken for the 48-byte
    // form, where a 32-character identifier comes first and the count is at 32 + 4 = 36. The bytes
    // must hold at least the whole trailer.
    static int32 recordCount(const std::string& bytes)
    {
        const size_t trailer = bytes.substr(bytes.size() - 4) == "QKZF" ? 16 : 48;
        const std::string field = bytes.substr(bytes.size() - trailer + (trailer == 16 ? 4 : 36), 4);
        // The four bytes are little-endian. They go through uint8 because a plain char may be
        // signed, and a byte such as 0x80 would then spread its sign over the higher bits.
        return static_cast<int32>(static_cast<uint8>(field[0]) | static_cast<uint8>(field[1]) << 8 |
                                  static_cast<uint8>(field[2]) << 16 | static_cast<uint8>(field[3]) << 24);
    }

    // The identifier as it stands in a trailer: 32 hexadecimal digits. toString needs one more
    // character for the closing zero, hence 33.
    static std::string engineHex()
    {
        char text[33];
        PZlibEngine::engineId().toString(text);
        return std::string(text, 32);
    }
};

// Texts of the alerts shown so far. It is global because the presenter is a plain function and can
// carry no data of its own.
std::vector<std::string> gAlerts;

// Stands in for the alert window: it notes the text and answers at once, so a test does not wait
// for a user.
int32 recordAlert(const FAlertRequest& request)
{
    gAlerts.push_back(utf8(Veltraxon::String(request.text)));
    return 0;
}

TEST_F(ResourceArchiveTest, SmallestFileIsHeaderAndVersionOneTrailer)
{
    // The length 16 is given explicitly, since a literal with zero bytes would otherwise end at
    // the first of them. The trailer says: directory of 0 bytes, 0 records, 16 bytes of trailer.
    // With the header this makes 25 + 16 = 41.
    const std::string bytes = std::string("Veltraxon Resource File\r\n") +
                              std::string("\x00\x00\x00\x00\x00\x00\x00\x00\x10\x00\x00\x00QKZF", 16);
    ASSERT_EQ(bytes.size(), 41u);
    FResourceArchive* archive = openBytes(bytes);
    ASSERT_NE(archive, nullptr);
    // An archive without records still has a root folder, so callers can walk it without a special
    // case.
    ASSERT_NE(archive->getRootNode(), nullptr);
    EXPECT_TRUE(archive->getRootNode()->isFolder());
    EXPECT_TRUE(archive->getRootNode()->getChildren().isEmpty());
    EXPECT_TRUE(archive->exists(entry("/", FPath::kFolder)));
    EXPECT_TRUE(list(archive, "/").empty());
    EXPECT_EQ(archive->getCompressionEngine(), nullptr);
}

TEST_F(ResourceArchiveTest, HeaderLineMustMatchExactly)
{
    const std::string trailer = trailerV1(0, 0);
    // In turn: a line feed alone, extra text, lower case, no line end and a missing letter.
    for (const std::string& first :
         {std::string("Veltraxon Resource File\n"), std::string("Veltraxon Resource File x\r\n"),
          std::string("veltraxon resource file\r\n"), std::string("Veltraxon Resource File"),
          std::string("Veltraxon Resource Fil\r\n")})
    {
        SCOPED_TRACE(first);
        EXPECT_EQ(openBytes(first + trailer), nullptr);
    }
    // The same trailer behind the right header opens, so the refusals above are due to the header
    // alone.
    EXPECT_NE(openBytes(kHeader + trailer), nullptr);
}

TEST_F(ResourceArchiveTest, ReadsAHandWrittenVersionOneFile)
{
    // "hello" at 25, "abc" at 30; the folder "Sub" holds b.txt.
    const std::string bytes = std::string("Veltraxon Resource File\r\n") + "hello" + "abc" +
                              std::string("\x09\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00Sub\x00", 16) +
                              std::string("\x0A\x00\x00\x00\x1E\x00\x00\x00\x03\x00\x00\x00"
                                          "b.txt\x00",
                                          18) +
                              std::string("\x09\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00..\x00", 15) +
                              std::string("\x0A\x00\x00\x00\x19\x00\x00\x00\x05\x00\x00\x00"
                                          "a.txt\x00",
                                          18) +
                              std::string("\x43\x00\x00\x00\x04\x00\x00\x00\x10\x00\x00\x00QKZF", 16);
    // The four records take 16 + 18 + 15 + 18 = 67 bytes, the 0x43 in the trailer. A record is
    // flags, offset and size of 4 bytes each and a name closed by a zero; the name ".." ends the
    // folder, so "a.txt" belongs to the root again. Offsets count from the start of the file: 0x1E
    // is 30.
    FResourceArchive* archive = openBytes(bytes);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(list(archive, "/"), (std::vector<std::string>{"Sub/", "a.txt"}));
    EXPECT_EQ(list(archive, "/Sub/"), (std::vector<std::string>{"b.txt"}));
    EXPECT_EQ(readEntry(archive, "/a.txt"), "hello");
    EXPECT_EQ(readEntry(archive, "/sub/B.TXT"), "abc");
    EXPECT_EQ(archive->getFileSize(entry("/a.txt")), 5);
    // A folder has no content and reports size 0 rather than an error.
    EXPECT_EQ(archive->getFileSize(entry("/Sub", FPath::kFolder)), 0);
    EXPECT_FALSE(archive->exists(entry("/missing.txt")));
    EXPECT_EQ(readEntry(archive, "/Sub"), std::nullopt); // a folder is no file

    FMemoryStream out;
    archive->dump(&out);
    // The stream's data has no closing zero, so its size is passed along. One tab in the listing
    // stands for one level of depth.
    const std::string listing(static_cast<const char*>(out.getData()), static_cast<size_t>(out.getSize()));
    EXPECT_EQ(listing, "<root>\n\t<Sub>\n\t\t\"b.txt\" size = 3 Bytes, offset = 30\n"
                       "\t\"a.txt\" size = 5 Bytes, offset = 25\n");
}

TEST_F(ResourceArchiveTest, PackingOneFileWritesTheExpectedBytes)
{
    write("src/a.txt", "hello");
    bool result = false;
    // Without compression the packer writes version 1. The one record takes 12 + 6 = 18 bytes, the
    // 0x12 in the trailer, and the root needs no end marker.
    const std::string bytes = pack("src", FResourceArchive::kIncludeSubfolders, &result);
    EXPECT_TRUE(result);
    const std::string expected = std::string("Veltraxon Resource File\r\n") + "hello" +
                                 std::string("\x0A\x00\x00\x00\x19\x00\x00\x00\x05\x00\x00\x00"
                                             "a.txt\x00",
                                             18) +
                                 std::string("\x12\x00\x00\x00\x01\x00\x00\x00\x10\x00\x00\x00QKZF", 16);
    EXPECT_EQ(bytes, expected);

    // Read back under another name, so this goes through a fresh archive object and file.
    FResourceArchive* archive = openBytes(bytes, "again.qkz");
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(readEntry(archive, "/a.txt"), "hello");
}

TEST_F(ResourceArchiveTest, RecordCountsFollowTheFolderOptions)
{
    write("src/file.txt", "data");
    std::filesystem::create_directories(at("src/empty/deeper"));
    struct Case
    {
        // Bit 1 takes in subfolders. Bit 4 drops folders that end up without files, so with 1 | 4
        // only the file's record is left of five.
        int16 options;
        int32 count;
    };
    // With subfolders: the file, "empty", "deeper", two end markers.
    for (const Case& one : {Case{1, 5}, Case{1 | 4, 1}, Case{0, 1}, Case{4, 1}})
    {
        SCOPED_TRACE(one.options);
        // Every folder packed costs two records, one that opens it and one that ends it.
        EXPECT_EQ(recordCount(pack("src", one.options)), one.count);
    }
    std::filesystem::remove_all(at("src/empty/deeper"));
    // One empty folder is left: the file, "empty" and its end marker make 3.
    EXPECT_EQ(recordCount(pack("src", 1)), 3);
}

TEST_F(ResourceArchiveTest, EmptyFilesAreDroppedAndDotFilesPacked)
{
    write("src/empty.txt", "");
    write("src/.hidden", "secret");
    write("src/keep/inner.txt", "x");
    write("src/onlyempty/zero.bin", "");
    // Only content decides here: a file of no bytes gets no record, while a leading dot makes no
    // difference without a filter.
    pack("src", 1 | 4);
    FResourceArchive* archive = keep(new FResourceArchive(path("out.qkz")));
    ASSERT_TRUE(archive->open());
    EXPECT_FALSE(archive->exists(entry("/empty.txt")));
    EXPECT_EQ(readEntry(archive, "/.hidden"), "secret");
    EXPECT_EQ(readEntry(archive, "/keep/inner.txt"), "x");
    // Its only file was empty, so with option 4 the folder goes too.
    EXPECT_FALSE(archive->exists(entry("/onlyempty", FPath::kFolder)));
}

// A filter that leaves out names with a leading dot and notes each entry about to be written.
class RejectHidden : public IResourceArchivePathFilter
{
public:
    bool accept(FPath* item) override { return item->getName().getChar16(0) != u'.'; }
    // Called for entries that are written, after accept has let them through; a rejected item does
    // not show up here.
    void willWriteEntry(FResourceArchive*, FResourceEntry* entry) override
    {
        written.push_back(utf8(entry->getNameText()));
    }
    std::vector<std::string> written;
};

TEST_F(ResourceArchiveTest, PathFilterRejectsAndWatches)
{
    write("src/.hidden", "secret");
    write("src/shown.txt", "x");
    RejectHidden filter;
    pack("src", 1, nullptr, &filter);
    // The list has the shown file alone, so the rejected one did not get as far as being written.
    EXPECT_EQ(filter.written, std::vector<std::string>{"shown.txt"});
    FResourceArchive* archive = keep(new FResourceArchive(path("out.qkz")));
    ASSERT_TRUE(archive->open());
    EXPECT_FALSE(archive->exists(entry("/.hidden")));
    EXPECT_TRUE(archive->exists(entry("/shown.txt")));
}

TEST_F(ResourceArchiveTest, NonAsciiNamesCarryTheUtf8Marker)
{
    write("src/caf\xC3\xA9.txt", "1");
    write("src/plain.txt", "2");
    const std::string bytes = pack("src", 1);
    // A name with characters beyond ASCII is preceded by the bytes EF BB BF. The 13 bytes compared
    // are 3 of marker, 9 of name and the closing zero. The literal is split after the marker
    // because "caf" consists of hexadecimal digits and would be read as part of the last escape.
    EXPECT_NE(bytes.find(std::string("\xEF\xBB\xBF"
                                     "caf\xC3\xA9.txt\0",
                                     13)),
              std::string::npos);
    // The file has one byte, so the size field before the name is 01 00 00 00. Finding its three
    // zeros right before "plain.txt" proves that no marker stands between.
    EXPECT_NE(bytes.find(std::string("\x00\x00\x00plain.txt\0", 13)), std::string::npos);
    EXPECT_EQ(bytes.find("\xEF\xBB\xBFplain"), std::string::npos);

    FResourceArchive* archive = openBytes(bytes, "again.qkz");
    ASSERT_NE(archive, nullptr);
    // The marker belongs to the file format only; the name that is looked up does not have it.
    EXPECT_EQ(readEntry(archive, "/caf\xC3\xA9.txt"), "1");
    EXPECT_EQ(readEntry(archive, "/CAF\xC3\xA9.TXT"), "1");
}

TEST_F(ResourceArchiveTest, LongNamesAreCutTo255Units)
{
    const std::string name(300, 'n');
    // The record itself carries all 300 letters; the cut is made by the reader, and the entry is
    // then found under the first 255.
    const std::string bytes = archiveV1("abc", {record(10, 25, 3, name)});
    FResourceArchive* archive = openBytes(bytes);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(readEntry(archive, "/" + std::string(255, 'n')), "abc");
}

TEST_F(ResourceArchiveTest, CompressedEntriesUseVersionTwo)
{
    const std::string compressible(20000, 'a');
    std::string noise(4000, '\0');
    // A fixed seed gives the same noise on each run. Bytes like these do not shrink under zlib, so
    // the packer should keep them as they are, whereas 20000 equal letters pack well.
    std::mt19937 random(7);
    for (char& c : noise)
        c = static_cast<char>(random());
    write("src/big.txt", compressible);
    write("src/noise.bin", noise);

    FResourceArchive* archive = archiveOn("out.qkz");
    // Option 2 asks for compression, which moves the file to version 2 even though one of the
    // entries stays plain.
    ASSERT_TRUE(archive->packFolder(path("src", FPath::kFolder), 1 | 2, nullptr, nullptr));
    ASSERT_TRUE(archive->close());
    const std::string bytes = read("out.qkz");

    // The 48-byte trailer names the engine in upper-case hexadecimal.
    ASSERT_GT(bytes.size(), 48u);
    const std::string trailer = bytes.substr(bytes.size() - 48);
    // The order in the long trailer: identifier at 0, directory size at 32, record count at 36,
    // trailer size at 40 and code at 44.
    EXPECT_EQ(trailer.substr(0, 32), engineHex());
    EXPECT_EQ(trailer.substr(40, 4), le32(48));
    EXPECT_EQ(trailer.substr(44), "QKZ2");
    EXPECT_EQ(recordCount(bytes), 2);

    // Compressed: flags 14 and a 16-byte record before the name; stored: 10 and 12.
    const int32 directorySize =
        static_cast<int32>(static_cast<uint8>(trailer[32]) | static_cast<uint8>(trailer[33]) << 8);
    // The directory ends where the trailer starts, so its place follows from the two sizes. Two
    // bytes of the size field are enough for a directory this short.
    const std::string directory = bytes.substr(bytes.size() - 48 - directorySize, directorySize);
    // The compressed entry's record has a fourth field, 16 bytes before the 8 of "big.txt" and its
    // zero; the plain one has 12 before the 10 of "noise.bin".
    EXPECT_EQ(static_cast<size_t>(directorySize), (16 + 8) + (12 + 10));
    const size_t big = directory.find("big.txt");
    const size_t plain = directory.find("noise.bin");
    ASSERT_NE(big, std::string::npos);
    ASSERT_NE(plain, std::string::npos);
    // From the name it is 16 bytes back to the start of the record. Flags 14 are the 10 of a plain
    // file plus 4 for compressed content.
    EXPECT_EQ(directory.substr(big - 16, 4), le32(14));
    // The extra field, right before the name, is the size before compression.
    EXPECT_EQ(directory.substr(big - 4, 4), le32(20000));
    EXPECT_EQ(directory.substr(plain - 12, 4), le32(10));

    FResourceArchive* reread = openBytes(bytes, "again.qkz");
    ASSERT_NE(reread, nullptr);
    ASSERT_NE(reread->getCompressionEngine(), nullptr);
    EXPECT_EQ(readEntry(reread, "/big.txt"), compressible);
    EXPECT_EQ(readEntry(reread, "/noise.bin"), noise);
    // getFileSize answers what the entry takes up in the archive, less than the 20000 bytes that
    // getStreamSize gives below for the unpacked content.
    EXPECT_LT(reread->getFileSize(entry("/big.txt")), 20000);

    FStream* stream = reread->openFile(entry("/big.txt"), 5, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->isA("FCompressionStream"));
    EXPECT_EQ(reread->getStreamSize(stream), 20000);
    reread->closeFile(stream);
}

// The entries of a pack share one compressor, reset between them: each must
// still be exactly the zlib stream a new compressor makes of its file alone,
// at the zlib level of the program-wide compression level.
TEST_F(ResourceArchiveTest, EachCompressedEntryIsTheZlibStreamOfItsFileAlone)
{
    // Checked first, because the setting belongs to the whole program and the loop below changes
    // it.
    EXPECT_EQ(FResourceArchive::getCompressionLevel(), 0.5f);
    struct Level
    {
        float level;
        int zlibLevel;
    };
    // The middle level 0.5 must come out as zlib level 4 and the highest, 1.0, as 9.
    for (const Level& level : {Level{0.5f, 4}, Level{1.0f, 9}})
    {
        SCOPED_TRACE(level.zlibLevel);
        FResourceArchive::setCompressionLevel(level.level);
        // Seeded anew in each round, so both levels pack the same texts.
        std::mt19937 random(11);
        std::vector<std::pair<std::string, std::string>> files;
        for (int i = 0; i < 6; ++i)
        {
            std::string text;
            // The sizes rise by 7000 from 3000 to about 38000. With different lengths and texts,
            // anything the compressor kept from the entry before would change the bytes of the
            // next.
            while (text.size() < 3000 + 7000u * i)
                text += "entry " + std::to_string(i) + " line " + std::to_string(random() % 500) + "\n";
            files.emplace_back("src/file" + std::to_string(i) + ".txt", text);
            write(files.back().first, text);
        }
        std::string noise(5000, '\0');
        for (char& c : noise)
            c = static_cast<char>(random());
        // An incompressible file among the others; it is checked by content only, since it is not
        // expected as a zlib stream.
        write("src/noise.bin", noise);

        const std::string bytes = pack("src", 1 | 2);
        FResourceArchive* archive = openBytes(bytes, "again.qkz");
        ASSERT_NE(archive, nullptr);
        for (const auto& [name, text] : files)
        {
            // Cutting off three characters turns "src/file0.txt" into "/file0.txt", the path in
            // the archive.
            FFileArchiveNode* node = archive->findNode(entry(name.substr(3)));
            ASSERT_NE(node, nullptr) << name;
            // compressBound gives the room for the worst case. compress2 then sets `length` to the
            // bytes really used, and the string is cut to that before the comparison.
            std::string expected(compressBound(static_cast<uLong>(text.size())), '\0');
            uLongf length = static_cast<uLongf>(expected.size());
            ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(expected.data()), &length,
                                reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
                                level.zlibLevel),
                      Z_OK);
            expected.resize(length);
            // The node's offset counts from the start of the file, header included, so it can be
            // used on the whole file's bytes directly.
            EXPECT_EQ(bytes.substr(static_cast<size_t>(node->getOffset()),
                                   static_cast<size_t>(node->getStoredSize())),
                      expected)
                << name;
            EXPECT_EQ(readEntry(archive, name.substr(3)), text);
        }
        EXPECT_EQ(readEntry(archive, "/noise.bin"), noise);
    }
    // Put back for the tests that run after this one in the same process.
    FResourceArchive::setCompressionLevel(FResourceArchive::kCompressionLevel);
}

TEST_F(ResourceArchiveTest, ReadsVersionThreeWithWideRecords)
{
    // Zero identifier: no engine.
    const std::string directory = record(1, 0, 0, "f", 3) + record(2, 25, 4, "x.bin", 3) + endMarker(3);
    const std::string bytes = kHeader + "wxyz" + directory + trailerV2("", directory.size(), 3, "QKZ3");
    FResourceArchive* archive = openBytes(bytes);
    ASSERT_NE(archive, nullptr);
    // Without an identifier there is no engine, and the archive opens all the same; an engine is
    // needed only for compressed entries.
    EXPECT_EQ(archive->getCompressionEngine(), nullptr);
    EXPECT_EQ(readEntry(archive, "/f/x.bin"), "wxyz");
}

TEST_F(ResourceArchiveTest, VersionTwoWithoutIdentifierOpensWithoutEngine)
{
    const std::string directory = record(2, 25, 2, "x");
    // The trailer has the long form of version 2 with its identifier left blank.
    const std::string bytes = kHeader + "hi" + directory + trailerV2("", directory.size(), 1);
    FResourceArchive* archive = openBytes(bytes);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->getCompressionEngine(), nullptr);
    // The entry is stored plain, so it can be read with no engine at hand.
    EXPECT_EQ(readEntry(archive, "/x"), "hi");
}

TEST_F(ResourceArchiveTest, UnknownEngineShowsTheAlert)
{
    // Other tests may have added alerts to the global list, so it starts out empty here.
    gAlerts.clear();
    // The presenter in use is kept and put back before the checks, so the replacement stays only
    // for the one opening.
    FAlertHost::Presenter before = FAlertHost::setPresenter(&recordAlert);
    const std::string directory = record(2, 25, 2, "x");
    const std::string bytes =
        kHeader + "hi" + directory + trailerV2("0123456789ABCDEF0123456789ABCDEF", directory.size(), 1);
    // An identifier that is well formed but unknown refuses the whole archive, although its one
    // entry is not compressed.
    EXPECT_EQ(openBytes(bytes), nullptr);
    FAlertHost::setPresenter(before);
    EXPECT_EQ(gAlerts, std::vector<std::string>{"Resource File Error: Compression not supported!"});
}

TEST_F(ResourceArchiveTest, UnknownCodesAndRegisteredCodes)
{
    // A registered code stays for the process: each round of a repeated run
    // takes one nobody registered yet.
    static int rounds = 0;
    // The first round uses "QKWA", the second "QKWB" and so on; the zero at the end makes the four
    // letters a string.
    const char code[5] = {'Q', 'K', 'W', static_cast<char>('A' + rounds++ % 26), 0};
    const std::string directory = record(2, 25, 2, "x");
    const std::string unknown =
        kHeader + "hi" + directory + le32(directory.size()) + le32(1) + le32(16) + std::string(code);
    // This has to come before the registration below, since the same bytes must be refused now and
    // accepted then.
    EXPECT_EQ(openBytes(unknown), nullptr);

    EXPECT_EQ(ArchiveFormatDesc::versionOfCode(ArchiveFormatDesc::makeCode("QKZF")), 1);
    EXPECT_EQ(ArchiveFormatDesc::versionOfCode(ArchiveFormatDesc::makeCode("QKZ2")), 2);
    EXPECT_EQ(ArchiveFormatDesc::versionOfCode(ArchiveFormatDesc::makeCode("QKZ3")), 3);
    EXPECT_EQ(ArchiveFormatDesc::codeForVersion(1), ArchiveFormatDesc::makeCode("QKZF"));
    // Versions outside the known range go to the nearest code: 0 gives the code of version 1, and
    // 5 that of version 3.
    EXPECT_EQ(ArchiveFormatDesc::codeForVersion(0), ArchiveFormatDesc::makeCode("QKZF"));
    EXPECT_EQ(ArchiveFormatDesc::codeForVersion(2), ArchiveFormatDesc::makeCode("QKZ2"));
    EXPECT_EQ(ArchiveFormatDesc::codeForVersion(5), ArchiveFormatDesc::makeCode("QKZ3"));

    // A registered code is read with its version.
    ArchiveFormatDesc::registerFormat(ArchiveFormatDesc::makeCode(code), 1, false);
    EXPECT_EQ(ArchiveFormatDesc::versionOfCode(ArchiveFormatDesc::makeCode(code)), 1);
    FResourceArchive* archive = openBytes(unknown, "registered.qkz");
    ASSERT_NE(archive, nullptr);
    // Flags 2 without the 8 that other version 1 records carry still read as a file.
    EXPECT_EQ(readEntry(archive, "/x"), "hi");
}

TEST_F(ResourceArchiveTest, TrailerRecordRoundTrip)
{
    ResourceFileTrailer trailer;
    // The arguments are version, record count and directory size, while the bytes have the
    // directory size before the count, as the comparison below shows.
    trailer.init(2, 7, 99);
    EXPECT_EQ(trailer.trailerSize, 48);
    EXPECT_EQ(trailer.version(), 2);
    EXPECT_FALSE(trailer.hasEngineId());
    trailer.setEngineId(PZlibEngine::engineId());
    EXPECT_TRUE(trailer.hasEngineId());
    FMemoryStream out;
    ASSERT_TRUE(trailer.write(&out));
    const std::string bytes(static_cast<const char*>(out.getData()), static_cast<size_t>(out.getSize()));
    // 32 characters of identifier and four fields of 4 bytes make the 48 that the trailer names as
    // its own size.
    EXPECT_EQ(bytes, engineHex() + le32(99) + le32(7) + le32(48) + "QKZ2");

    ResourceFileTrailer back;
    // The code is set before reading, as the two forms of the trailer differ in length.
    back.code = ResourceFileTrailer::kCodeV2;
    // Writing left the stream at its end, so it has to go back to the start to be read.
    out.rewind();
    ASSERT_TRUE(back.read(&out));
    Veltraxon::FUID id;
    ASSERT_TRUE(back.getEngineId(id));
    EXPECT_TRUE(id == PZlibEngine::engineId());
    EXPECT_EQ(back.directorySize, 99);
    EXPECT_EQ(back.recordCount, 7);

    // The same object is used again for version 1, so init must replace the size and code of the
    // earlier version.
    trailer.init(1, 0, 0);
    EXPECT_EQ(trailer.trailerSize, 16);
    EXPECT_EQ(trailer.code, ResourceFileTrailer::kCodeV1);
    // Not hexadecimal: no identifier.
    back.engineId[5] = 'G';
    EXPECT_FALSE(back.hasEngineId());
}

TEST_F(ResourceArchiveTest, ContentDetectorNeedsTheWholeHeader)
{
    for (const auto& [bytes, found] :
         std::vector<std::pair<std::string, bool>>{{kHeader + "anything at all", true},
                                                   {kHeader, true},
                                                   {kHeader.substr(0, 24), false},
                                                   {"Veltraxon Resource File\n\n", false},
                                                   {"", false}})
    {
        SCOPED_TRACE(bytes);
        // The length is passed along with the bytes, so a buffer shorter than the 25-byte header,
        // even an empty one, is simply not recognised.
        EXPECT_EQ(FResourceArchive::hasHeader(bytes.data(), static_cast<int32>(bytes.size())), found);
        FMemoryStream stream;
        stream.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
        // Detection reads from where the stream stands, so it is put back to the start after
        // writing.
        stream.rewind();
        // For other content the answer is left open: another type or none at all, as long as it is
        // not the resource file type.
        FFileType* type = FFileType::detect(&stream);
        if (found)
            EXPECT_EQ(type, &FResourceArchive::getFileType());
        else
            EXPECT_NE(type, &FResourceArchive::getFileType());
    }
    EXPECT_EQ(FFileType::findRegistered(u"qkz"), &FResourceArchive::getFileType());
    // These are the four letters of "QKZF" in reverse order.
    EXPECT_EQ(FResourceArchive::getFileType().getMacType(), ArchiveFormatDesc::makeCode("FZKQ"));
}

TEST_F(ResourceArchiveTest, RegisteredClassMakesAnArchiveWithoutPath)
{
    FClass* record = FClassRegistry::instance()->find("FResourceArchive");
    ASSERT_NE(record, nullptr);
    // An object made through the registry has no path and no stream, so open() has nothing to read
    // and fails.
    CmObject* object = record->createInstance();
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->isA("FFileArchive"));
    EXPECT_EQ(static_cast<FResourceArchive*>(object)->getArchivePath(), nullptr);
    EXPECT_FALSE(static_cast<FResourceArchive*>(object)->open());
    // createInstance hands over a reference, which the test gives back.
    object->releaseRef();
    EXPECT_NE(FClassRegistry::instance()->find("FResourceEntry"), nullptr);
    FClass* node = FClassRegistry::instance()->find("FFileArchiveNode");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getParent(), FClassRegistry::instance()->find("CmILink"));
}

TEST_F(ResourceArchiveTest, ArchiveOverAGivenStream)
{
    const std::string bytes = archiveV1("hello", {record(10, 25, 5, "a.txt")});
    auto* memory = new FMemoryStream;
    // The stream is left at its end after writing; the archive finds header and trailer by itself
    // and needs no rewind.
    memory->writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    auto* archive = new FResourceArchive(memory);
    // The archive has its own reference, so the stream lives on after this.
    memory->releaseRef();
    ASSERT_TRUE(archive->open());
    EXPECT_EQ(readEntry(archive, "/a.txt"), "hello");
    EXPECT_TRUE(archive->close());
    // The stream stays with the archive and opens again.
    EXPECT_TRUE(archive->open());
    archive->releaseRef();
}

TEST_F(ResourceArchiveTest, VirtualFileSystemOpensResourceFilesAsFolders)
{
    write("skin.qkz", archiveV1("<skin/>", {record(10, 25, 7, "skin.xml")}));
    // The second argument is true in both views here; the path names a file, yet its entries are
    // found as in a folder.
    auto* view = new FVFileSystem(path("skin.qkz"), true);
    ASSERT_TRUE(view->isValid());
    EXPECT_EQ(readEntry(view, "/skin.xml"), "<skin/>");
    view->releaseRef();

    // A damaged file gives a view without a base.
    write("broken.qkz", kHeader + "nothing");
    auto* broken = new FVFileSystem(path("broken.qkz"), true);
    EXPECT_FALSE(broken->isValid());
    broken->releaseRef();
}

// A packed source with a folder, a compressed and a plain file, and a removed one.
class SaveChangesTest : public ResourceArchiveTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, since the files below are written into its temporary
        // folder.
        ResourceArchiveTest::SetUp();
        write("src/keep.txt", std::string(5000, 'k'));
        write("src/gone.txt", "to be removed");
        write("src/dir/inner.txt", "inner");
        FResourceArchive* maker = archiveOn("packed.qkz");
        ASSERT_TRUE(maker->packFolder(path("src", FPath::kFolder), 1 | 2, nullptr, nullptr));
        // Closed before a second archive opens the same file for the test.
        ASSERT_TRUE(maker->close());
        // The bytes of the file before any change, compared later to see whether a save has
        // touched it.
        original = read("packed.qkz");
        archive = archiveOn("packed.qkz");
        ASSERT_TRUE(archive->open());
    }

    // Opens the file in a new archive object, so that the checks see what is on disk and not what
    // the archive under test holds in memory. Null when the file does not open.
    FResourceArchive* reopen(const std::string& name)
    {
        FResourceArchive* result = archiveOn(name);
        return result->open() ? result : nullptr;
    }

    std::string original;
    FResourceArchive* archive = nullptr;
};

TEST_F(SaveChangesTest, RemovedEntryIsAbsentAndNeighboursKeepTheirContent)
{
    ASSERT_TRUE(archive->removeFile(entry("/gone.txt")));
    // With no destination the archive replaces its own file. The new one is built beside it as
    // "~packed.qkz", which must be gone after a success.
    ASSERT_TRUE(archive->saveChanges(0, nullptr, nullptr));
    EXPECT_FALSE(onDisk("~packed.qkz"));
    EXPECT_NE(read("packed.qkz"), original);

    FResourceArchive* reread = reopen("packed.qkz");
    ASSERT_NE(reread, nullptr);
    EXPECT_FALSE(reread->exists(entry("/gone.txt")));
    EXPECT_EQ(readEntry(reread, "/keep.txt"), std::string(5000, 'k'));
    EXPECT_EQ(readEntry(reread, "/dir/inner.txt"), "inner");
    // The archive itself was read again from its new file.
    EXPECT_FALSE(archive->exists(entry("/gone.txt")));
    EXPECT_EQ(readEntry(archive, "/keep.txt"), std::string(5000, 'k'));
}

TEST_F(SaveChangesTest, RewrittenEntriesAreSaved)
{
    FStream* stream = archive->openFile(entry("/dir/inner.txt"), 2, nullptr);
    ASSERT_NE(stream, nullptr);
    // The first write brings the packed "inner" into the cache; going to the end keeps it and adds
    // nine bytes behind it.
    stream->seek(0, 2);
    ASSERT_EQ(stream->writeRaw(" and more", 9), 9);
    archive->closeFile(stream);
    // An entry that was not in the archive before must be saved along with the changed one, in a
    // new folder.
    FStream* added = archive->createFile(entry("/new/file.txt"), 2, nullptr);
    ASSERT_NE(added, nullptr);
    added->writeRaw("fresh", 5);
    archive->closeFile(added);

    RecordingHook hook;
    ASSERT_TRUE(archive->saveChanges(0, nullptr, &hook));
    // The progress counts files and not bytes: "keep.txt", "gone.txt", "inner.txt" and the new
    // "file.txt" make 4 steps, whether changed or not.
    EXPECT_EQ(hook.getMaximum(), 4);
    EXPECT_EQ(hook.getProgress(), 4);
    EXPECT_EQ(hook.begins, 1);
    EXPECT_EQ(hook.ends, 1);
    EXPECT_NE(std::find(hook.texts.begin(), hook.texts.end(), "Adding File: inner.txt..."), hook.texts.end());

    FResourceArchive* reread = reopen("packed.qkz");
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(readEntry(reread, "/dir/inner.txt"), "inner and more");
    EXPECT_EQ(readEntry(reread, "/new/file.txt"), "fresh");
    // An entry nobody touched is carried over from the old file.
    EXPECT_EQ(readEntry(reread, "/gone.txt"), "to be removed");
}

TEST_F(SaveChangesTest, NativeDestinationLeavesTheOriginalUntouched)
{
    ASSERT_TRUE(archive->removeFile(entry("/gone.txt")));
    ASSERT_TRUE(archive->saveChanges(0, path("copy.qkz"), nullptr));
    EXPECT_EQ(read("packed.qkz"), original);
    // After a save to another file the archive is back at the state of its own file, so the
    // removal is found in the copy only and the entry can be read again here.
    EXPECT_EQ(readEntry(archive, "/gone.txt"), "to be removed");

    FResourceArchive* copy = reopen("copy.qkz");
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->exists(entry("/gone.txt")));
    EXPECT_EQ(readEntry(copy, "/keep.txt"), std::string(5000, 'k'));
}

TEST_F(SaveChangesTest, DestinationThatIsTheArchiveItselfReplacesSafely)
{
    ASSERT_TRUE(archive->removeFile(entry("/gone.txt")));
    // The path given is the archive's own file, which is also the source of the entries being
    // copied. It must come out whole, as with no destination at all.
    ASSERT_TRUE(archive->saveChanges(0, path("packed.qkz"), nullptr));
    FResourceArchive* reread = reopen("packed.qkz");
    ASSERT_NE(reread, nullptr);
    EXPECT_FALSE(reread->exists(entry("/gone.txt")));
    EXPECT_EQ(readEntry(reread, "/keep.txt"), std::string(5000, 'k'));
}

// Notes the entries that could not be opened while saving and decides whether the save goes on
// without them.
class OpenErrorFilter : public IResourceArchivePathFilter
{
public:
    explicit OpenErrorFilter(bool skip) : skip(skip) {}
    // `abort` is left as it came unless the entry is to be skipped. The two tests below show the
    // outcome: untouched, the save fails; set to false, the entry is left out and the save
    // succeeds.
    void onOpenError(FResourceArchive*, FResourceEntry* entry, bool* abort) override
    {
        failed.push_back(utf8(entry->getNameText()));
        if (skip) *abort = false;
    }
    bool skip;
    std::vector<std::string> failed;
};

TEST_F(SaveChangesTest, FailedCopyKeepsTheOriginal)
{
    // An outside file that is not there cannot be opened.
    ASSERT_TRUE(archive->setEntryFile(entry("/gone.txt"), path("nowhere.txt")));
    OpenErrorFilter filter(false);
    archive->setPathFilter(&filter);
    EXPECT_FALSE(archive->saveChanges(0, nullptr, nullptr));
    EXPECT_EQ(filter.failed, std::vector<std::string>{"gone.txt"});
    EXPECT_EQ(read("packed.qkz"), original);
    // The half-written file is removed on failure, and the original was not touched up to then.
    EXPECT_FALSE(onDisk("~packed.qkz"));
    // Still readable, from the file as it was.
    EXPECT_EQ(readEntry(archive, "/keep.txt"), std::string(5000, 'k'));
    // The mapping to the missing file is dropped with the failed save, so the entry reads its old
    // content from the archive.
    EXPECT_EQ(readEntry(archive, "/gone.txt"), "to be removed");
}

TEST_F(SaveChangesTest, SkippedEntriesAreLeftOut)
{
    ASSERT_TRUE(archive->setEntryFile(entry("/gone.txt"), path("nowhere.txt")));
    OpenErrorFilter filter(true);
    archive->setPathFilter(&filter);
    // The save succeeds with an entry missing, so a caller who skips has to keep track of it
    // through the filter.
    ASSERT_TRUE(archive->saveChanges(0, nullptr, nullptr));
    FResourceArchive* reread = reopen("packed.qkz");
    ASSERT_NE(reread, nullptr);
    EXPECT_FALSE(reread->exists(entry("/gone.txt")));
    EXPECT_EQ(readEntry(reread, "/dir/inner.txt"), "inner");
}

TEST_F(ResourceArchiveTest, SavesKilledHalfwayLeaveTheOldOrTheNewFile)
{
    // An archive alone in its folder; its large entry takes the content of
    // one of two outside files in turn.
    const std::vector<std::string> contents = {std::string(120000, 'a'), std::string(120000, 'b')};
    write("a.bin", contents[0]);
    write("b.bin", contents[1]);
    write("src/big.bin", contents[1]);
    write("src/small.txt", "small");
    FResourceArchive* maker = archiveOn("kill/packed.qkz");
    ASSERT_TRUE(maker->packFolder(path("src", FPath::kFolder), 1, nullptr, nullptr));
    ASSERT_TRUE(maker->close());

    // A process starts with an archive of its own: a child shares the open
    // file of its parent's archive, position included.
    FResourceArchive* archive = nullptr;
    // Step `n` of the saving process: step 0 opens the archive and later steps go on with it. Even
    // steps put in "a.bin", odd ones "b.bin", so each save changes the file. Step 0 must come
    // first in a process.
    auto save = [&](int n)
    {
        if (n == 0)
        {
            archive = archiveOn("kill/packed.qkz");
            if (!archive->open()) return false;
        }
        return archive->setEntryFile(entry("/big.bin"), path(n % 2 ? "b.bin" : "a.bin")) &&
               archive->saveChanges(0, nullptr, nullptr);
    };
    std::vector<std::string> documents;
    for (int n : {0, 1})
    {
        // The two complete files are made once up front; after a kill the file on disk is compared
        // with these.
        ASSERT_TRUE(save(n));
        documents.push_back(read("kill/packed.qkz"));
    }
    ASSERT_NE(documents[0], documents[1]);

    // "~packed.qkz" is named as the one other file that may be found in the folder after a kill.
    QuivraTesting::SavedFileCheck check(at("kill/packed.qkz"), documents, {"~packed.qkz"});
    int loads = 0;
    QuivraTesting::KillWhileSaving killing;
    killing.save = save;
    killing.inspect = [&]
    {
        std::string fault = check();
        // The half-written archive beside the real one is never opened in its place.
        if (fault.empty() && check.lastHadTemporary && loads < 5)
        {
            ++loads;
            FResourceArchive* reread = archiveOn("kill/packed.qkz");
            // Opened under its real name, the archive must show one of the two contents whole.
            const auto big = reread->open() ? readEntry(reread, "/big.bin") : std::nullopt;
            if (!big || (*big != contents[0] && *big != contents[1])) fault = "the archive does not open";
            reread->close();
        }
        return fault;
    };
    const auto report = killing.run();
    QuivraTesting::expectEveryKillLeftAWholeFile(killing, report, check, loads);

    // The next save takes the place of what a killed one left.
    ASSERT_TRUE(save(0));
    EXPECT_FALSE(onDisk("kill/~packed.qkz"));
}

TEST_F(ResourceArchiveTest, SaveChangesNeedsAnOpenArchiveWithPath)
{
    // This archive has a path but was not opened; the one below has no path. Either lack is enough
    // for a false.
    FResourceArchive* unopened = archiveOn("none.qkz");
    EXPECT_FALSE(unopened->saveChanges(0, nullptr, nullptr));
    FResourceArchive* pathless = keep(new FResourceArchive());
    EXPECT_FALSE(pathless->saveChanges(0, nullptr, nullptr));
}

TEST_F(ResourceArchiveTest, StoringPlainBytesClearsTheCompressedFlag)
{
    FResourceArchive* archive = archiveOn("plain.qkz");
    ASSERT_TRUE(archive->create(0, nullptr));
    FMemoryStream source;
    source.writeRaw("plain bytes", 11);
    // createNodes answers the general node type; the cast reaches the fields that only a resource
    // entry has.
    FResourceEntry* entryNode = static_cast<FResourceEntry*>(archive->createNodes(entry("/p.txt")));
    ASSERT_NE(entryNode, nullptr);
    // The flag is set by hand although the archive was created without compression. Left standing
    // beside plain bytes, it would make a reader try to unpack them.
    entryNode->setFlags(FResourceEntry::kFile | FResourceEntry::kCompressed);
    ASSERT_TRUE(archive->writeEntryData(&source, entryNode, nullptr));
    EXPECT_EQ(entryNode->getFlags(), FResourceEntry::kFile);
    // The first content lies right behind the header of 25 bytes.
    EXPECT_EQ(entryNode->getOffset(), 25);
    EXPECT_EQ(entryNode->getStoredSize(), 11);
    // Entry data is written first and the directory after it, since offset and size of an entry
    // are known only then.
    ASSERT_TRUE(archive->writeDirectory());
    ASSERT_TRUE(archive->close());
    FResourceArchive* reread = archiveOn("plain.qkz");
    ASSERT_TRUE(reread->open());
    EXPECT_EQ(readEntry(reread, "/p.txt"), "plain bytes");
}

TEST_F(ResourceArchiveTest, CreateNeedsAPath)
{
    FResourceArchive* pathless = keep(new FResourceArchive());
    EXPECT_FALSE(pathless->create(0, nullptr));
    EXPECT_FALSE(pathless->packFolder(path("src", FPath::kFolder), 1, nullptr, nullptr));
}

TEST_F(ResourceArchiveTest, PackingReportsProgressAndCancels)
{
    write("src/a.bin", std::string(100000, 'a'));
    write("src/b.bin", std::string(70000, 'b'));
    RecordingHook hook;
    FResourceArchive* archive = archiveOn("out.qkz");
    ASSERT_TRUE(archive->packFolder(path("src", FPath::kFolder), 1, &hook, nullptr));
    ASSERT_TRUE(archive->close());
    // The maximum is the sum of the file sizes, 100000 + 70000, set before any content is packed.
    EXPECT_EQ(hook.maximums.front(), 170000);
    EXPECT_EQ(hook.getProgress(), 170000);
    EXPECT_EQ(hook.begins, 1);
    EXPECT_EQ(hook.ends, 1);
    // Packing puts a cancel flag into the hook for its own run and takes it out at the end.
    EXPECT_EQ(hook.getCancelFlag(), nullptr);

    // What the filter leaves out is not counted (nor walked).
    write("src/.hidden/c.bin", std::string(50000, 'c'));
    RecordingHook filtered;
    RejectHidden filter;
    FResourceArchive* without = archiveOn("filtered.qkz");
    without->setPathFilter(&filter);
    ASSERT_TRUE(without->packFolder(path("src", FPath::kFolder), 1, &filtered, nullptr));
    ASSERT_TRUE(without->close());
    EXPECT_EQ(filtered.maximums.front(), 170000);
    EXPECT_EQ(filtered.getProgress(), 170000);
    // The pack below has no filter, so the hidden folder is removed to leave just the two large
    // files.
    std::filesystem::remove_all(at("src/.hidden"));

    // Cancelled at the first block: false, and the directory is still written.
    class CancellingHook : public ProgressTesting::DisplayedProgressHook
    {
    public:
        void setProgress(int32 value) override
        {
            DisplayedProgressHook::setProgress(value);
            // Progress above 0 first comes when some content has been written, so the cancel falls
            // into the middle of a file.
            if (value > 0 && getCancelFlag()) *getCancelFlag() = true;
        }
    } cancelling;
    FResourceArchive* cancelled = archiveOn("cancelled.qkz");
    // Unlike a cancelled extraction, which answers true, a cancelled pack answers false.
    EXPECT_FALSE(cancelled->packFolder(path("src", FPath::kFolder), 1, &cancelling, nullptr));
    ASSERT_TRUE(cancelled->close());
    FResourceArchive* reread = archiveOn("cancelled.qkz");
    ASSERT_TRUE(reread->open());
    // The file that was being packed gets no entry, so the archive opens and is empty instead of
    // holding a cut-off entry.
    EXPECT_TRUE(list(reread, "/").empty());
}

// ---------------------------------------------------------------------------
// Damaged and hostile files

TEST_F(ResourceArchiveTest, TrailerAndDirectoryMustLieInsideTheFile)
{
    // One good record is reused, so each file below has only the fault in its trailer or length.
    const std::string directory = record(10, 25, 2, "x");
    for (const std::string& bytes :
         {kHeader + "hi" + directory + le32(1000) + le32(1) + le32(16) + "QKZF", // directory too big
          kHeader + "hi" + directory + le32(-5) + le32(1) + le32(16) + "QKZF",   // negative size
          kHeader + "hi" + directory + le32(directory.size()) + le32(1) + le32(-2000000000) + "QKZF",
          kHeader + "hi" + directory + le32(directory.size()) + le32(1) + le32(48) + "QKZF",
          kHeader + "QKZF", // no room for a trailer
          kHeader.substr(0, 20)})
    {
        EXPECT_EQ(openBytes(bytes), nullptr);
    }
}

TEST_F(ResourceArchiveTest, RecordCountsBeyondTheDirectoryReadWhatIsThere)
{
    const std::string directory = record(10, 25, 2, "x") + record(10, 25, 1, "y");
    // The count says two thousand million where two records fit. Reading must stop at the
    // directory's end, and nothing may be reserved by the count alone.
    const std::string bytes =
        kHeader + "hi" + directory + le32(directory.size()) + le32(2000000000) + le32(16) + "QKZF";
    FResourceArchive* archive = openBytes(bytes);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(list(archive, "/"), (std::vector<std::string>{"x", "y"}));
    // The shortfall counts as 1, not as the number of records that are missing.
    EXPECT_EQ(archive->countLeftOut(), 1) << "the directory ended before its count";
    // A record cut off in the middle is not taken.
    const std::string cut = directory.substr(0, directory.size() - 1);
    archive = openBytes(kHeader + "hi" + cut + trailerV1(cut.size(), 2), "cut.qkz");
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(list(archive, "/"), std::vector<std::string>{"x"});
    EXPECT_EQ(archive->countLeftOut(), 1);
    // Nothing after an end marker of the root is read.
    const std::string stray = record(10, 25, 2, "x") + endMarker() + record(10, 25, 1, "y");
    archive = openBytes(kHeader + "hi" + stray + trailerV1(stray.size(), 3), "stray.qkz");
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(list(archive, "/"), std::vector<std::string>{"x"});
    EXPECT_EQ(archive->countLeftOut(), 1);
}

TEST_F(ResourceArchiveTest, EntriesOutsideTheFileCannotBeOpened)
{
    // The records claim in turn: a good range, a size past the end of the file, a negative offset,
    // an offset far outside, no bytes, and compressed content that is said to unpack to 1000000000
    // bytes.
    FResourceArchive* archive = openBytes(
        archiveV1("hello", {record(10, 25, 5, "good"), record(10, 25, 500, "long"),
                            record(10, -3, 2, "negative"), record(10, 2000000000, 2, "far"),
                            record(10, 25, 0, "empty"), record(14, 25, 5, "badzip", 1, 1000000000)}));
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(readEntry(archive, "/good"), "hello");
    for (const char* name : {"/long", "/negative", "/far", "/empty"})
    {
        SCOPED_TRACE(name);
        // Such entries stay in the tree; the range is checked when one is opened, so a single bad
        // record does not cost the rest of the archive.
        EXPECT_TRUE(archive->exists(entry(name)));
        EXPECT_EQ(readEntry(archive, name), std::nullopt);
        EXPECT_FALSE(archive->extractFile(entry(name), path("", FPath::kFolder), nullptr));
    }
    // Compressed bytes that are no zlib data: extraction fails and leaves nothing.
    std::filesystem::create_directories(at("out"));
    EXPECT_FALSE(archive->extractFile(entry("/badzip"), path("out", FPath::kFolder), nullptr));
    EXPECT_FALSE(onDisk("out/badzip"));
}

// A compressed entry whose data goes on past the size it names would fill
// the disk it is extracted to: it ends as a failure at that size.
TEST_F(ResourceArchiveTest, CompressedDataLongerThanItsSizeIsNotExtracted)
{
    // Equal letters pack into very little, so a small archive holds far more content than the
    // false sizes below admit.
    const std::string text(200000, 'q');
    std::string zipped(compressBound(static_cast<uLong>(text.size())), '\0');
    uLongf length = static_cast<uLongf>(zipped.size());
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(zipped.data()), &length,
                        reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 4),
              Z_OK);
    zipped.resize(length);
    struct Case
    {
        const char* name;
        int64 size;
        bool extracted;
    };
    // The data is the same in each case and only the size named in the record changes. One byte
    // too few must already fail, so there is no allowance at the limit.
    for (const Case& each : {Case{"honest", 200000, true}, Case{"short by one", 199999, false},
                             Case{"far too small", 1000, false}})
    {
        SCOPED_TRACE(each.name);
        // The name of the case goes into the file's name, which gives each round an archive of its
        // own.
        FResourceArchive* archive = openBytes(
            archiveV1(zipped, {record(14, 25, static_cast<int64>(zipped.size()), "take.wav", 1, each.size)}),
            std::string(each.name) + ".qkz");
        ASSERT_NE(archive, nullptr);
        const std::string out = std::string("out-") + each.name;
        std::filesystem::create_directories(at(out));
        EXPECT_EQ(archive->extractAll(path(out, FPath::kFolder), nullptr), each.extracted);
        // A failed extraction must also take away what it had written of the file.
        EXPECT_EQ(onDisk(out + "/take.wav"), each.extracted);
        if (each.extracted)
        {
            EXPECT_EQ(read(out + "/take.wav"), text);
        }
        FPath entryPath(u"/take.wav", FPath::kFile);
        // Reading through a stream has to keep to the stored size as well, not only the
        // extraction.
        FStream* stream = archive->openFile(&entryPath, 1, nullptr);
        ASSERT_NE(stream, nullptr);
        std::string block(300000, '\0');
        int64 total = 0;
        // Reads blocks of 4096 bytes until the end or an error; both end the loop, since the
        // answer is then 0 or negative.
        for (int64 got; (got = stream->readRaw(block.data(), 4096)) > 0;)
            total += got;
        EXPECT_LE(total, each.size) << "never more than the size it was stored with";
        archive->closeFile(stream);
    }
}

// A path names the first entry of its name in a folder, ignoring case. A
// second folder of the same name could only be listed, never entered: a walk
// that enters what it lists goes into the first one's tree once more for each
// such twin, and 40 levels of twins made a 1,280-byte pack list folders
// without end. The reader keeps the first folder of each name and leaves the
// later ones out with what lies below them; files of one name stay listed
// (a look-up finds the first).
TEST_F(ResourceArchiveTest, AFolderKeepsTheFirstSubFolderOfEachNameAndAWalkOfTwinsEnds)
{
    // Each level: a file, the folder of the next level, and two twins of
    // that folder (one in other case) after it.
    constexpr int kLevels = 40;
    std::vector<std::string> records;
    // These records only go down: each "e" opens the folder in which the next round goes on, so
    // the last file "x" lies 40 folders deep.
    for (int level = 0; level < kLevels; ++level)
    {
        records.push_back(record(10, 25, 1, "d"));
        records.push_back(record(10, 26, 1, "D"));
        records.push_back(record(9, 0, 0, "e"));
    }
    records.push_back(record(10, 26, 1, "x"));
    // On the way back up the first marker closes the kept "e" of a level, and its twins "E" and
    // "e" follow beside it, the second with a file inside.
    for (int level = 0; level < kLevels; ++level)
    {
        records.push_back(endMarker());
        records.push_back(record(9, 0, 0, "E"));
        records.push_back(endMarker());
        records.push_back(record(9, 0, 0, "e"));
        records.push_back(record(10, 27, 1, "inside a twin"));
        records.push_back(endMarker());
    }
    FResourceArchive* archive = openBytes(archiveV1("abcdef", records));
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(list(archive, "/"), (std::vector<std::string>{"d", "D", "e/"}));
    EXPECT_EQ(list(archive, "/e"), (std::vector<std::string>{"d", "D", "e/"}));
    // Three records a level: "E", the second "e" and the file in it, 120 in all. End markers are
    // not counted, and neither is "D", as files may share a name.
    EXPECT_EQ(archive->countLeftOut(), kLevels * 3) << "both twins of each level, with what lies in them";

    // Every folder listed is entered, as the browsers and the scanner do: the
    // walk meets each kept entry once.
    int32 met = 0;
    std::vector<std::string> folders{"/"};
    // The limit of 400 entries ends the loop even if the walk should go round in circles, so a
    // failure shows as a wrong count and not as a hang.
    while (!folders.empty() && met <= 10 * kLevels)
    {
        const std::string folder = folders.back();
        folders.pop_back();
        for (const std::string& name : list(archive, folder))
        {
            ++met;
            // The slash at the end marks a folder and is cut off for the next path. The root is a
            // case of its own, so that no path starts with two slashes.
            if (name.back() == '/')
                folders.push_back((folder == "/" ? "/" : folder + "/") + name.substr(0, name.size() - 1));
        }
    }
    // Each of the 40 levels lists "d", "D" and "e/", and the deepest folder the one "x": 3 * 40 +
    // 1 = 121.
    EXPECT_EQ(met, 3 * kLevels + 1);
    EXPECT_EQ(readEntry(archive, "/e/e/D"), "a") << "the first file of the name";
    std::string deepest = "/";
    for (int level = 0; level < kLevels; ++level)
        deepest += "e/";
    EXPECT_EQ(readEntry(archive, deepest + "x"), "b");
}

// A path's components are trimmed: a folder named " " stands for the folder
// it lies in (listed, it is its own parent, and a walk enters it without
// end) and " e " for "e". Such names are left out as the ones above are.
TEST_F(ResourceArchiveTest, NamesAPathTrimsAwayOrOntoAnotherAreLeftOut)
{
    const std::string bytes = archiveV1(
        "abcdef", {record(9, 0, 0, "e"), record(9, 0, 0, " "), record(10, 25, 1, "loop"), endMarker(),
                   record(9, 0, 0, "\t"), endMarker(), record(10, 26, 1, "in e"), endMarker(),
                   record(9, 0, 0, " e "), record(10, 27, 1, "in the twin"), endMarker()});
    FResourceArchive* archive = openBytes(bytes);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(list(archive, "/"), (std::vector<std::string>{"e/"}));
    EXPECT_EQ(list(archive, "/e"), (std::vector<std::string>{"in e"}));
    // The five are " ", "loop" below it, the tab folder, " e " and "in the twin". A folder left
    // out takes its content along, while "in e" behind the two blank folders still lands in "e".
    EXPECT_EQ(archive->countLeftOut(), 5) << "the blank folders and the twin, with what lies in them";
    EXPECT_EQ(readEntry(archive, "/e/in e"), "b");
}

TEST_F(ResourceArchiveTest, NamesThatAreNoPlainComponentAreLeftOut)
{
    // The name that is only EF BB BF is the marker with nothing after it, an empty name once the
    // marker is taken off. The folders come with content to show that it does not slip into the
    // folder around them.
    const std::string bytes = archiveV1(
        "abcdef", {record(10, 25, 1, ".."), record(10, 25, 1, "."), record(10, 25, 1, "a/b"),
                   record(10, 25, 1, "a\\b"), record(10, 25, 1, ""), record(10, 25, 1, "\xEF\xBB\xBF"),
                   record(9, 0, 0, "../up"), record(10, 26, 1, "escaped"), endMarker(), record(9, 0, 0, "."),
                   record(9, 0, 0, "deeper"), record(10, 27, 1, "x"), endMarker(), endMarker(),
                   record(9, 0, 0, "ok"), record(10, 28, 1, "fine"), endMarker(), record(10, 29, 1, "last")});
    FResourceArchive* archive = openBytes(bytes);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(list(archive, "/"), (std::vector<std::string>{"ok/", "last"}));
    // Six files, then "../up" with "escaped", then "." with "deeper" and "x": 6 + 2 + 3 = 11.
    EXPECT_EQ(archive->countLeftOut(), 11) << "each record left out, with those below a folder left out";
    // The content of later entries is still right, so skipping whole folders did not upset the
    // nesting of the records that follow.
    EXPECT_EQ(readEntry(archive, "/ok/fine"), "d");
    EXPECT_EQ(readEntry(archive, "/last"), "e");

    // The target lies one level below "out" and the whole of "out" is listed afterwards, so a file
    // that climbs one folder up would be seen.
    std::filesystem::create_directories(at("out/inside"));
    EXPECT_TRUE(archive->extractAll(path("out/inside", FPath::kFolder), nullptr));
    EXPECT_EQ(read("out/inside/ok/fine"), "d");
    EXPECT_EQ(read("out/inside/last"), "e");
    std::vector<std::string> everything;
    for (const auto& item : std::filesystem::recursive_directory_iterator(at("out")))
        everything.push_back(item.path().string().substr(at("out").size()));
    // A directory walk gives no fixed order, so the names are sorted before the comparison.
    std::sort(everything.begin(), everything.end());
    EXPECT_EQ(everything,
              (std::vector<std::string>{"/inside", "/inside/last", "/inside/ok", "/inside/ok/fine"}));
}

TEST_F(ResourceArchiveTest, DeepNestingIsBounded)
{
    // 20000 nested folders and a file at the bottom: read without recursion,
    // kept to the depth limit.
    std::string directory;
    const int depth = 20000;
    for (int level = 0; level < depth; ++level)
        directory += record(9, 0, 0, "d");
    directory += record(10, 25, 1, "bottom");
    for (int level = 0; level < depth; ++level)
        directory += endMarker();
    directory += record(10, 25, 1, "top");
    FResourceArchive* archive =
        openBytes(kHeader + "z" + directory + trailerV1(directory.size(), 2 * depth + 2));
    ASSERT_NE(archive, nullptr);
    // "top" comes after all the end markers. It is found in the root only if the reader goes on
    // counting the levels it does not keep.
    EXPECT_EQ(readEntry(archive, "/top"), "z");
    int32 levels = 0;
    FFileArchiveNode* node = archive->getRootNode();
    // Follows the first child down as long as it is a folder, with a loop, since the depth is what
    // is being measured.
    while (node && !node->getChildren().isEmpty() &&
           static_cast<FFileArchiveNode*>(node->getChildren().at(0))->isFolder())
    {
        node = static_cast<FFileArchiveNode*>(node->getChildren().at(0));
        ++levels;
    }
    EXPECT_LE(levels, FFileArchive::kMaxDepth);
}

// Every truncation and many byte flips of a small archive with a folder, a
// compressed and a plain entry: opening and reading fail or succeed, never
// more.
TEST_F(ResourceArchiveTest, TruncatedAndFlippedFilesFailCleanly)
{
    write("src/dir/zip.txt", std::string(3000, 'z') + "end");
    write("src/plain.bin", "0123456789");
    FResourceArchive* maker = archiveOn("good.qkz");
    ASSERT_TRUE(maker->packFolder(path("src", FPath::kFolder), 1 | 2, nullptr, nullptr));
    ASSERT_TRUE(maker->close());
    const std::string good = read("good.qkz");
    FResourceArchive* whole = openBytes(good, "check.qkz");
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->countLeftOut(), 0) << "a pack of our own leaves nothing out";

    std::filesystem::create_directories(at("out"));
    // Opens one damaged file and goes through reading, extracting and listing. The results are not
    // looked at, as either outcome is allowed; what counts is that each call returns.
    auto exercise = [&](const std::string& bytes)
    {
        write("bad.qkz", bytes);
        auto* archive = new FResourceArchive(path("bad.qkz"));
        if (archive->open())
        {
            for (const char* name : {"/dir/zip.txt", "/plain.bin"})
                readEntry(archive, entry(name));
            archive->extractAll(path("out", FPath::kFolder), nullptr);
            FMemoryStream listing;
            archive->dump(&listing);
        }
        // Released in each round, so the handle is gone before the next round writes "bad.qkz"
        // again.
        archive->releaseRef();
    };
    // Lengths from 0 to one byte short of the whole, so the cut falls once at each place in
    // header, contents, directory and trailer.
    for (size_t length = 0; length < good.size(); ++length)
        exercise(good.substr(0, length));
    for (size_t index = 0; index < good.size(); ++index)
        for (uint8 mask : {0x01, 0xFF})
        {
            std::string flipped = good;
            flipped[index] = static_cast<char>(flipped[index] ^ mask);
            exercise(flipped);
        }
    // Everything extracted stayed inside the folder.
    for (const auto& item : std::filesystem::recursive_directory_iterator(at("out")))
        EXPECT_EQ(item.path().string().rfind(at("out"), 0), 0u);
}

} // namespace
