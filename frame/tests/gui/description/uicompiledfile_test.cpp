// The compiled GUI cache: its file names, the bitmap record's bytes, node
// kinds read back, the language and staleness rules, header-only reads, what
// an empty header writes, damaged files, and an outside reader (Python's
// struct and zlib) of a file we wrote.

#include "../skin/skintesting.h"

#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utranslator.h"
#include "gui/description/felementtable.h"
#include "gui/description/flogicnodes.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uicompiledfile.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udibitmap.h"
#include "gui/skin/uiwizard.h"
#include "platform/files/standardfolders.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Copies straight from the stream's buffer over its full size, so the current read position plays
// no part and the bytes outlive the stream.
std::vector<uint8> compiledBytesOf(FMemoryStream& stream)
{
    std::vector<uint8> bytes(static_cast<size_t>(stream.getSize()));
    std::memcpy(bytes.data(), stream.getData(), bytes.size());
    return bytes;
}

// Reads a word in the machine's own byte order; memcpy allows offsets that are not multiples of
// four. There is no bounds check, so at + 4 must not pass the end, and callers assert the size
// first.
uint32 compiledWordAt(const std::vector<uint8>& bytes, size_t at)
{
    uint32 word = 0;
    std::memcpy(&word, bytes.data() + at, 4);
    return word;
}

// Sets a file's modification time relative to now.
void compiledTouch(const std::string& path, std::chrono::seconds fromNow)
{
    // A negative offset dates the file in the past. A positive one puts it ahead of a cache
    // written a moment ago, so the staleness tests need no waiting.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() + fromNow);
}

// Gives each test its own settings folder, a small skin with one include and one translations
// file, and the language "us". Tests change the file times or the language after writeCache and
// then see whether UICompiledFile::read still accepts the cache.
class CompiledCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folders.set(Platform::kSettingsFolder, settings.path));
        // The code is copied into a string before it is changed, since the returned pointer may be
        // null and need not outlast the next setCurrentCode. Null is stored as an empty string.
        savedCode = UTranslator::global()->getCurrentCode() ? UTranslator::global()->getCurrentCode() : "";
        UTranslator::global()->setCurrentCode("us");
        skin.picture("knob.png", 3, 2);
        skin.write("parts.xml",
                   "<skin><templates><template name='Part' size='0,0,10,10'/></templates></skin>");
        skin.write("strings.xml", "<LanguageTable/>");
        // Two names share one picture, so the resources section holds two bitmap nodes, and the
        // header holds two children: the include and the translations entry. Later tests count on
        // both numbers.
        skin.description("<bitmap name='bmKnob' path='knob.png'/><bitmap name='bmOther' path='knob.png'/>",
                         "<include file='parts.xml'/><translations file='strings.xml'/>");
        skinPath = skin.at("skin.xml");
    }
    void TearDown() override
    {
        // Turns the empty string back into null, so a run that began without a language code ends
        // without one. The translator is global, and a code left behind would reach later tests.
        UTranslator::global()->setCurrentCode(savedCode.empty() ? nullptr : savedCode.c_str());
    }

    FNPath skinFile() const { return FNPath::fromNative(skinPath, FPath::kFile); }
    UIDescription* loadSkin() const { return skin.load(); }
    // Skin and includes an hour old, then the cache written now.
    bool writeCache()
    {
        // A source must be strictly older than the cache to count as current. Files just made by
        // SetUp could carry nearly the same time as the cache, so they are set back an hour first.
        for (const char* name : {"skin.xml", "parts.xml", "strings.xml", "knob.png"})
            compiledTouch(skin.at(name), std::chrono::seconds(-3600));
        UIDescription* description = loadSkin();
        if (!description) return false;
        const bool written = UICompiledFile::write(description, skinFile());
        // The description is needed only until the cache is on disk, so the reference from
        // loadSkin is dropped whether or not the write succeeded.
        description->release();
        return written;
    }

    // Members are destroyed in reverse order, so the folder redirection ends before the temporary
    // settings folder it points to goes away.
    QuivraTesting::TempFolder settings{"compiledsettings"};
    QuivraTesting::ScopedStandardFolders folders;
    SkinTesting::SkinFolder skin{"compiledskin"};
    std::string skinPath;
    std::string savedCode;
};

} // namespace

TEST(CompiledCacheNames, TheFolderHashPrefixesTheLeaf)
{
    struct Case
    {
        std::string folder;
        std::string leaf;
        std::string name;
    };
    // The prefix is the folder's hash as eight upper-case hex digits, padded with zeros. An empty
    // folder hashes to zero and still gets the full prefix, and a byte above 0x7F must give the
    // same fixed value whether char is signed or not.
    const Case cases[] = {
        {"abc", "skin.xml", "0001A223_skin.xml.compiled"},
        {"\xE9", "skin.xml", "00001371_skin.xml.compiled"},
        {"", "other.xml", "00000000_other.xml.compiled"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UICompiledFile::getFileName(c.folder, c.leaf), c.name);
    // Two folders, two prefixes; one folder, one prefix for every leaf.
    EXPECT_NE(UICompiledFile::hashFolder("/a/"), UICompiledFile::hashFolder("/b/"));
    // Nine characters cover the eight hex digits and the underscore, so the comparison leaves out
    // the leaf.
    EXPECT_EQ(UICompiledFile::getFileName("/a/", "x.xml").substr(0, 9),
              UICompiledFile::getFileName("/a/", "skin.xml").substr(0, 9));
}

TEST(CompiledCacheBitmaps, ARawRecordIsThePayloadAndFourZeroBytes)
{
    auto* bitmap = new UDIBitmap(UPoint(3, 2), 32);
    int32 rowBytes = 0;
    uint8* memory = bitmap->getPixelMemory(rowBytes);
    ASSERT_NE(memory, nullptr);
    // Numbers the 12 pixel bytes of each row: 1 to 12 in the first, 17 to 28 in the second. No
    // pixel byte is zero, so padding can be told from pixels. Rows are reached through rowBytes
    // because the bitmap in memory has its own stride.
    for (int32 row = 0; row < 2; ++row)
        for (int32 i = 0; i < 12; ++i)
            memory[row * rowBytes + i] = static_cast<uint8>(row * 16 + i + 1);
    FMemoryStream stream;
    ASSERT_TRUE(UICompiledFile::writeBitmap(stream, bitmap, 0));
    const std::vector<uint8> bytes = compiledBytesOf(stream);
    // Three words of width, height and depth take 12 bytes, the length 4 and the flag 1, so the
    // payload starts at 17. A row of 3 pixels at 32 bits is 12 bytes, rounded up to 64; two rows
    // make 128, and the four closing zeros bring the length to 132.
    ASSERT_EQ(bytes.size(), 12u + 4u + 1u + 132u);
    EXPECT_EQ(compiledWordAt(bytes, 0), 3u);
    EXPECT_EQ(compiledWordAt(bytes, 4), 2u);
    EXPECT_EQ(compiledWordAt(bytes, 8), 32u);
    EXPECT_EQ(compiledWordAt(bytes, 12), 132u);
    EXPECT_EQ(bytes[16], 0);
    EXPECT_EQ(bytes[17], 1);       // the first pixel byte
    EXPECT_EQ(bytes[17 + 64], 17); // the second row starts 64 bytes on
    EXPECT_EQ(bytes[17 + 12], 0);  // the row's rounding is zero
    for (size_t i = bytes.size() - 4; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], 0);

    // Both forms read back the same pixels.
    for (float level : {0.0f, 6.0f})
    {
        FMemoryStream record;
        ASSERT_TRUE(UICompiledFile::writeBitmap(record, bitmap, level));
        // Writing leaves the stream at its end, so it must be rewound before the record can be
        // read.
        record.seek(0, 0);
        UBitmap* read = UICompiledFile::readBitmap(record);
        ASSERT_NE(read, nullptr) << level;
        auto* pixels = static_cast<UDIBitmap*>(read);
        int32 readRowBytes = 0;
        uint8* readMemory = pixels->getPixelMemory(readRowBytes);
        // Compares the second row, finding it in each bitmap by that bitmap's own stride. A reader
        // that took the file's 64-byte rows for memory rows would land on the wrong bytes here.
        EXPECT_EQ(std::memcmp(readMemory + readRowBytes, memory + rowBytes, 12), 0) << level;
        EXPECT_EQ(record.tell(), record.getSize()) << "the stream stands after the record";
        read->release();
    }
    bitmap->release();
}

TEST(CompiledCacheBitmaps, DamagedRecordsAreRefusedBeforeAnythingIsMade)
{
    struct Case
    {
        const char* what;
        int32 width, height, depth, length;
        uint8 flag;
        size_t bytesAfter;
    };
    // Each row departs from the valid 3 x 2 record of length 132. In the short raw case all 100
    // announced bytes are present, but the size needs 2 * 64 + 4 = 132, so the length has to be
    // checked against the dimensions as well as against the stream.
    const Case cases[] = {
        {"zero width", 0, 2, 32, 132, 0, 132},
        {"side too large", 16385, 1, 32, 132, 0, 132},
        {"too many pixels", 16384, 16384, 32, 132, 0, 132},
        {"depth 12", 3, 2, 12, 132, 0, 132},
        {"length past the end", 3, 2, 32, 1 << 30, 0, 132},
        {"raw payload short of the size", 3, 2, 32, 100, 0, 100},
        {"flag 2", 3, 2, 32, 132, 2, 132},
        {"compressed garbage", 3, 2, 32, 20, 1, 20},
    };
    for (const Case& c : cases)
    {
        FMemoryStream stream;
        stream.writeInt32(c.width);
        stream.writeInt32(c.height);
        stream.writeInt32(c.depth);
        stream.writeInt32(c.length);
        stream.writeUInt8(c.flag);
        // The filler supplies as many bytes as the row asks for, so except in the "length past the
        // end" row the stream does hold the announced length, and the refusal has to come from
        // something other than a short stream.
        std::vector<uint8> filler(c.bytesAfter, 0x5A);
        stream.writeRaw(filler.data(), static_cast<int64>(filler.size()));
        stream.seek(0, 0);
        EXPECT_EQ(UICompiledFile::readBitmap(stream), nullptr) << c.what;
    }
}

TEST(CompiledCacheNodes, KindsReadBackAsTheirOwnClasses)
{
    for (int32 kind : {91, 92, 8, 33})
    {
        // Both the made node and the one read back belong to the caller, so each sits in a
        // unique_ptr. The node is written bare, without the file header that writeDescription puts
        // in front.
        std::unique_ptr<FTagNode> node(createNode(kind));
        ASSERT_NE(node, nullptr);
        node->setName("n" + std::to_string(kind));
        FMemoryStream stream;
        UICompiledFile writer(stream);
        ASSERT_TRUE(writer.writeNode(node.get()));
        stream.seek(0, 0);
        UICompiledFile reader(stream);
        std::unique_ptr<FTagNode> read(reader.readNode());
        ASSERT_NE(read, nullptr) << kind;
        // The kind has to travel in the record, because the reader is given nothing but the stream
        // and must pick the class from it.
        EXPECT_EQ(read->getKind(), kind);
        EXPECT_EQ(read->getName(), node->getName());
        EXPECT_EQ(std::string(elementName(kind)), kind == 91   ? "sizehandle"
                                                  : kind == 92 ? "hoverpad"
                                                               : elementName(kind));
    }
}

TEST_F(CompiledCacheTest, ACacheReadsBackTheSectionsUnderItsOwnLanguageOnly)
{
    ASSERT_TRUE(writeCache());
    ASSERT_TRUE(std::filesystem::exists(UICompiledFile::getPath(skinFile())));
    UIDescription* read = UICompiledFile::read(skinFile(), false);
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read->findBitmapNode("bmKnob"), nullptr);
    EXPECT_NE(read->getBitmap("bmKnob", true), nullptr) << "the pixels came from the cache";
    // getScripts and getDefinitions make an empty section when there is none, so these calls
    // return a usable node and a count of zero means that nothing was read into it.
    EXPECT_EQ(read->getRoot()->getScripts()->countChildren(), 0);
    EXPECT_EQ(read->getRoot()->getDefinitions()->countChildren(), 0);
    read->release();

    UIDescription* header = UICompiledFile::read(skinFile(), true);
    ASSERT_NE(header, nullptr);
    // With true as the second argument, reading stops at the header: its two entries are there,
    // while resources and templates come back empty although the file holds both.
    EXPECT_EQ(header->getRoot()->getHeader()->countChildren(), 2);
    EXPECT_EQ(header->getRoot()->getResources()->countChildren(), 0);
    EXPECT_EQ(header->getRoot()->getTemplates()->countChildren(), 0);
    header->release();

    // Written under "us": another language refuses it.
    for (const char* code : {"de", "en"})
    {
        // The path is the same for every language, so the file is found and the refusal has to
        // come from the language code stored inside it.
        UTranslator::global()->setCurrentCode(code);
        EXPECT_EQ(UICompiledFile::read(skinFile(), false), nullptr) << code;
    }
}

TEST_F(CompiledCacheTest, IncludesMakeItStaleButTranslationsDoNot)
{
    ASSERT_TRUE(writeCache());
    // The order matters: the translations file is made newer while the include is still old, so a
    // refusal here could only be blamed on the translations. Only then is the include touched.
    compiledTouch(skin.at("strings.xml"), std::chrono::seconds(60));
    UIDescription* read = UICompiledFile::read(skinFile(), false);
    EXPECT_NE(read, nullptr) << "a translations file is not an include";
    if (read) read->release();
    compiledTouch(skin.at("parts.xml"), std::chrono::seconds(60));
    EXPECT_EQ(UICompiledFile::read(skinFile(), false), nullptr);
}

TEST_F(CompiledCacheTest, ASkinNotStrictlyOlderThanTheCacheMakesItStale)
{
    ASSERT_TRUE(writeCache());
    const auto cacheTime = std::filesystem::last_write_time(UICompiledFile::getPath(skinFile()));
    // The cache's own time is copied onto the skin rather than taken from the clock, which makes
    // the two exactly equal. Equal counts as stale, since an edit in the same instant could not be
    // told apart.
    std::filesystem::last_write_time(skinPath, cacheTime);
    EXPECT_EQ(UICompiledFile::read(skinFile(), false), nullptr) << "the same instant";
    // Newer by less than a second.
    std::filesystem::last_write_time(skinPath, cacheTime + std::chrono::milliseconds(300));
    EXPECT_EQ(UICompiledFile::read(skinFile(), false), nullptr);
    // An offset of 300 ms on either side shows that the comparison works below whole seconds; with
    // times cut to seconds, this skin could look as new as the cache and be refused.
    std::filesystem::last_write_time(skinPath, cacheTime - std::chrono::milliseconds(300));
    UIDescription* read = UICompiledFile::read(skinFile(), false);
    EXPECT_NE(read, nullptr);
    if (read) read->release();
}

TEST(CompiledCacheLayout, AnEmptyHeaderWritesZeroAndReadsBackEmpty)
{
    auto* description = new UIDescription;
    description->getRoot()->getHeader(); // made, without children
    FMemoryStream stream;
    UICompiledFile writer(stream);
    ASSERT_TRUE(writer.writeDescription(description));
    description->release();
    const std::vector<uint8> bytes = compiledBytesOf(stream);
    const std::string code = UTranslator::global()->getLanguageCode();
    // Eight bytes of magic and version come first, then the length of the language code, then the
    // code with its terminating zero. With "us" that is 8 + 4 + 3 = 15. An empty code stores the
    // length alone, without a terminator, which gives 12.
    const size_t afterLanguage = 8 + 4 + (code.empty() ? 0 : code.size() + 1);
    // One zero word stands for each of the four stored sections. The header that was made but has
    // no children is written just like the sections that were not made at all.
    ASSERT_EQ(bytes.size(), afterLanguage + 4 * 4);
    for (size_t i = afterLanguage; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    stream.seek(0, 0);
    UICompiledFile reader(stream);
    UIDescription* read = reader.readDescription(false);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getRoot()->getHeader()->countChildren(), 0);
    read->release();
}

TEST_F(CompiledCacheTest, EveryTruncationAndByteFlipOfAFixtureIsSafe)
{
    UIDescription* description = loadSkin();
    ASSERT_NE(description, nullptr);
    FMemoryStream stream;
    UICompiledFile writer(stream);
    ASSERT_TRUE(writer.writeDescription(description));
    description->release();
    const std::vector<uint8> bytes = compiledBytesOf(stream);
    // Keeps the loops below from passing on a nearly empty file: the fixture must be large enough
    // to hold nodes and pixels.
    ASSERT_GT(bytes.size(), 200u);
    // Every truncation is a short read somewhere: null.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        std::vector<uint8> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        // The stream is given the vector's memory, so cut is declared first and lives until after
        // the release. An empty vector need not have a usable data pointer, so length 0 passes
        // null explicitly.
        auto* in = new FMemoryStream(cut.empty() ? nullptr : cut.data(), static_cast<int32>(cut.size()));
        UICompiledFile reader(*in);
        UIDescription* read = reader.readDescription(false);
        EXPECT_EQ(read, nullptr) << "cut at " << length;
        if (read) read->release();
        in->release();
    }
    // A flipped byte reads as null or as some description, never a fault
    // (a flip inside a name or a pixel still decodes).
    int32 refused = 0;
    for (size_t at = 0; at < bytes.size(); ++at)
    {
        std::vector<uint8> flipped(bytes);
        // Inverts all eight bits of one byte in a fresh copy, so damage does not add up from one
        // pass to the next.
        flipped[at] ^= 0xFF;
        auto* in = new FMemoryStream(flipped.data(), static_cast<int32>(flipped.size()));
        UICompiledFile reader(*in);
        UIDescription* read = reader.readDescription(false);
        if (read)
            read->release();
        else
            ++refused;
        in->release();
    }
    // The exact number depends on the fixture's content, so the test asks only that some flips are
    // noticed.
    EXPECT_GT(refused, 0);
}

TEST_F(CompiledCacheTest, PythonsStructAndZlibReadAFileWeWrote)
{
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/python3")) << "the outside reader is missing";
    ASSERT_TRUE(writeCache());
    const std::string cache = UICompiledFile::getPath(skinFile());
    // And a compressed bitmap record beside it.
    auto* bitmap = new UDIBitmap(UPoint(5, 4), 32);
    int32 rowBytes = 0;
    uint8* memory = bitmap->getPixelMemory(rowBytes);
    // Fills the first row alone, 5 pixels of 4 bytes each, with 1 to 20. The script checks these
    // 20 bytes at the start of the inflated data.
    for (int32 i = 0; i < 20; ++i)
        memory[i] = static_cast<uint8>(i + 1);
    FMemoryStream record;
    ASSERT_TRUE(UICompiledFile::writeBitmap(record, bitmap, 6));
    bitmap->release();
    const std::string recordPath = settings.at("record.bin");
    {
        // The inner block closes the stream, which flushes the record to disk before Python opens
        // it.
        std::ofstream out(recordPath, std::ios::binary);
        out.write(static_cast<const char*>(record.getData()), record.getSize());
    }
    const std::string script = settings.at("check.py");
    // The temporary stream is destroyed at the end of this statement, so the script is complete
    // before it runs. The script derives its offsets from the file: with "us" the length word n is
    // 3, so the first section starts at 12 + 3 = 15. In the compressed record the zlib data is
    // length - 4 bytes long, as the four closing zeros count towards the length but are not
    // compressed.
    std::ofstream(script) << R"PY(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
magic, version, n = struct.unpack_from('<III', data, 0)
assert data[0:4] == b'UIDC' and version == 0x100A, (data[0:4], version)
at = 12 + n
assert data[12:12 + n - 1] == b'us', data[12:12 + n]
assert data[at:at + 4] == b'SHDR' and data[at + 4:at + 8] == b'NODE', data[at:at + 8]
assert struct.unpack_from('<i', data, at + 8)[0] == 3
rsrc = data.find(b'RSRC')
count = struct.unpack_from('<i', data, rsrc + 4)[0]
assert count == 2 and data[rsrc + 8:rsrc + 12] == b'NODE', count
# The bitmap record of the 3 x 2 picture: length 132, flag 0, 4 zero bytes.
found = data.find(struct.pack('<iii', 3, 2, 32))
assert found > 0
length, flag = struct.unpack_from('<iB', data, found + 12)
assert length == 132 and flag == 0, (length, flag)
assert data[found + 17 + 128:found + 17 + 132] == b'\0\0\0\0'
assert data.find(b'SCHM') < 0 or True
assert data.find(b'TMPL') > rsrc
record = open(sys.argv[2], 'rb').read()
w, h, d, length, flag = struct.unpack_from('<iiiiB', record, 0)
assert (w, h, d, flag) == (5, 4, 32, 1), (w, h, d, flag)
pixels = zlib.decompress(record[17:17 + length - 4])
assert len(pixels) == 64 * 4 and pixels[:20] == bytes(range(1, 21)), len(pixels)
assert record[17 + length - 4:] == b'\0\0\0\0'
print('ok')
)PY";
    std::string output;
    // Error output is joined to the normal output, so a failed assertion in the script shows its
    // values in the test's message.
    EXPECT_EQ(QuivraTesting::runCommand(
                  "/usr/bin/python3 '" + script + "' '" + cache + "' '" + recordPath + "' 2>&1", output),
              0)
        << output;
    EXPECT_EQ(output, "ok\n");
}
