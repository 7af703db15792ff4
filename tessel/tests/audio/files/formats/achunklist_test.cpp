/*
 * Checks AChunkList, a table of chunks that is kept in step with a stream, and the name lookup of
 * AChannelRole. Each compacting or placing case builds a file image in memory, enters the same
 * chunks in a table by hand, runs an operation on both and then compares the table's entries with
 * the stream's bytes. Since the table is filled by hand, the positions entered have to match the
 * image: a chunk starts where the header, data and padding of the one before it end.
 */
#include "audio/files/formats/achunklist.h"

#include "audio/streams/achannelrole.h"
#include "base/object/cmref.h"
#include "base/streams/fmemorystream.h"

#include "files/formats/formattesting.h"

#include <gtest/gtest.h>

using FormatTesting::Bytes;

namespace
{

// The tests pass these identifiers by address, and at namespace scope they outlive the tables.
const WaveChunkID kFake("Fake");
const WaveChunkID kIXML("iXML");
const WaveChunkID kData("data");
const WaveChunkID kJunk("JUNK");

// A memory "file" holding the bytes, little-endian like WAV.
struct MemoryFile
{
    explicit MemoryFile(const std::string& bytes)
    {
        stream.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
        // Writing leaves the stream at its end, so it goes back to the start before a test uses
        // it.
        stream.rewind();
    }
    std::string bytes() const
    {
        // Copies the whole buffer whatever the stream position is, so a snapshot keeps its bytes
        // when the stream changes later.
        return std::string(static_cast<const char*>(stream.getData()), static_cast<size_t>(stream.getSize()));
    }
    FMemoryStream stream;
};

std::string spaces(size_t count)
{
    return std::string(count, ' ');
}

// The stream stays at its end and is not rewound, yet the tests expect the whole text to be
// placed. The callers hand the new object straight to a CmRef.
FMemoryStream* contentOf(const std::string& text)
{
    auto* content = new FMemoryStream;
    content->writeRaw(text.data(), static_cast<int64>(text.size()));
    return content;
}

} // namespace

TEST(AChunkListTest, AdjacentFillersMergeAtTheFirstOnesPosition)
{
    // Fillers of 10 and 20 data bytes, then a fixed data chunk.
    MemoryFile file(Bytes()
                        .chunk("Fake", spaces(10))
                        .chunk("Fake", spaces(20))
                        .chunk("data", std::string(4, '\x11'))
                        .str());
    AChunkList table(&kFake, 2);
    table.add(&kFake, 0, 10);
    // An 8-byte header and 10 bytes of data end at 18, and 18 + 8 + 20 puts the data chunk at 46.
    table.add(&kFake, 18, 20);
    table.add(&kData, 46, 4)->fixed = true;
    ASSERT_TRUE(table.compact(file.stream));
    ASSERT_EQ(table.count(), 2);
    EXPECT_EQ(table.at(0)->position, 0);
    // Merging gains the second header as well: 10 + 8 + 20 = 38. The filler then ends at 8 + 38 =
    // 46, exactly where the fixed chunk begins.
    EXPECT_EQ(table.at(0)->size, 38);
    const std::string bytes = file.bytes();
    EXPECT_EQ(FormatTesting::le32(bytes, 4), 38u);
    // The second header is gone into the filler's spaces; the data stayed.
    EXPECT_EQ(bytes.substr(18, 8), spaces(8));
    EXPECT_EQ(bytes.substr(46, 4), "data");
    EXPECT_EQ(table.at(1)->position, 46);
}

TEST(AChunkListTest, MovableChunksSlideDownOverAFillerButFixedOnesStay)
{
    // Filler, iXML at the end: the chunk slides down, the filler follows it.
    const std::string xml = "<x/>AB";
    MemoryFile file(Bytes().chunk("Fake", spaces(8)).chunk("iXML", xml).str());
    AChunkList table(&kFake, 2);
    table.add(&kFake, 0, 8);
    table.add(&kIXML, 16, static_cast<int64>(xml.size()));
    ASSERT_TRUE(table.compact(file.stream));
    ASSERT_EQ(table.count(), 2);
    EXPECT_TRUE(table.at(0)->id->equals(kIXML));
    EXPECT_EQ(table.at(0)->position, 0);
    EXPECT_TRUE(table.at(1)->id->equals(kFake));
    // The iXML chunk takes 8 + 6 = 14 bytes from 0, so the filler lands at 14 and still ends at
    // 30, the old end of the file.
    EXPECT_EQ(table.at(1)->position, 14);
    EXPECT_EQ(file.bytes(), Bytes().chunk("iXML", xml).chunk("Fake", spaces(8)).str());

    // A fixed data chunk after the filler is never moved.
    MemoryFile fixedFile(Bytes().chunk("Fake", spaces(8)).chunk("data", "abcd").str());
    const std::string before = fixedFile.bytes();
    AChunkList fixedTable(&kFake, 2);
    fixedTable.add(&kFake, 0, 8);
    fixedTable.add(&kData, 16, 4)->fixed = true;
    ASSERT_TRUE(fixedTable.compact(fixedFile.stream));
    EXPECT_EQ(fixedFile.bytes(), before);
    EXPECT_EQ(fixedTable.at(1)->position, 16);
}

TEST(AChunkListTest, PlacingPicksTheBestFitAndHandlesSmallRestsAndAppending)
{
    const std::string content(100, 'x');
    // One payload serves the three blocks below, so placing it must leave it complete for the next
    // call.
    CmRef<FMemoryStream> data(contentOf(content));
    {
        // Fillers of 90, 120 and 110 data bytes, each between fixed chunks.
        MemoryFile file(Bytes()
                            .chunk("Fake", spaces(90))
                            .chunk("data", "1234")
                            .chunk("Fake", spaces(120))
                            .chunk("JUNK", "5678")
                            .chunk("Fake", spaces(110))
                            .chunk("JUNK", "9abc")
                            .str());
        AChunkList table(&kFake, 2);
        table.add(&kFake, 0, 90);
        table.add(&kData, 98, 4)->fixed = true;
        table.add(&kFake, 110, 120);
        table.add(&kJunk, 238, 4)->fixed = true;
        table.add(&kFake, 250, 110);
        table.add(&kJunk, 368, 4)->fixed = true;
        // 90 is too small for 100 bytes, 120 would leave 20 and 110 leaves 10, so the tightest
        // filler wins although it comes last.
        AChunkInfo* placed = table.place(file.stream, &kIXML, *data.get());
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->position, 250);
        EXPECT_EQ(placed->size, 100);
        // Splitting adds an entry. The filler's 118 bytes become 8 + 100 for iXML and a new filler
        // of 8 + 2 at 358, which ends at the fixed chunk at 368.
        ASSERT_EQ(table.count(), 7);
        EXPECT_TRUE(table.at(5)->id->equals(kFake));
        EXPECT_EQ(table.at(5)->position, 358);
        EXPECT_EQ(table.at(5)->size, 2);
        const std::string bytes = file.bytes();
        EXPECT_EQ(bytes.substr(250, 8), Bytes().id("iXML").u32(100).str());
        EXPECT_EQ(bytes.substr(258, 100), content);
        EXPECT_EQ(bytes.substr(358, 10), Bytes().id("Fake").u32(2).str() + "  ");
        EXPECT_EQ(bytes.substr(368, 4), "JUNK");
    }
    {
        // A filler of 104: the 4 bytes left hold no header; they are zeroed and
        // the chunk keeps the size 104.
        MemoryFile file(Bytes().chunk("Fake", spaces(104)).chunk("data", "1234").str());
        AChunkList table(&kFake, 2);
        table.add(&kFake, 0, 104);
        table.add(&kData, 112, 4)->fixed = true;
        AChunkInfo* placed = table.place(file.stream, &kIXML, *data.get());
        ASSERT_NE(placed, nullptr);
        // 104 - 100 leaves 4 bytes, fewer than the 8 of a header. Counting them in the chunk's
        // size keeps the next chunk reachable at 8 + 104 = 112.
        EXPECT_EQ(placed->size, 104);
        EXPECT_EQ(table.count(), 2);
        const std::string bytes = file.bytes();
        EXPECT_EQ(FormatTesting::le32(bytes, 4), 104u);
        EXPECT_EQ(bytes.substr(108, 4), std::string(4, '\0'));
        EXPECT_EQ(bytes.substr(112, 4), "data");
    }
    {
        // No filler fits and the last chunk is not one: appended after a zero
        // pad byte behind the odd chunk.
        MemoryFile file(Bytes().chunk("Fake", spaces(10)).chunk("data", "123", false).str());
        AChunkList table(&kFake, 2);
        table.add(&kFake, 0, 10);
        table.add(&kData, 18, 3)->fixed = true;
        AChunkInfo* placed = table.place(file.stream, &kIXML, *data.get());
        ASSERT_NE(placed, nullptr);
        // The data chunk ends at 18 + 8 + 3 = 29, which is odd, so the pad byte goes to 29 and the
        // new header to 30. The new end is 30 + 8 + 100 = 138.
        EXPECT_EQ(placed->position, 30);
        const std::string bytes = file.bytes();
        EXPECT_EQ(bytes[29], '\0');
        EXPECT_EQ(bytes.substr(30, 4), "iXML");
        EXPECT_EQ(bytes.size(), 30u + 8 + 100);
        EXPECT_EQ(table.getEnd(), 138);
    }
}

TEST(AChunkListTest, RetiringCuttingAndSixteenByteHeadersThatCountThemselves)
{
    MemoryFile file(Bytes().chunk("iXML", "<a/>").chunk("data", "12").chunk("iXML", "<b/>").str());
    AChunkList table(&kFake, 2);
    table.add(&kIXML, 0, 4);
    table.add(&kData, 12, 2)->fixed = true;
    table.add(&kIXML, 22, 4);
    // Both iXML chunks take the filler's identifier and have their data blanked with spaces. Sizes
    // and positions stay, so the data chunk between them is undisturbed.
    table.retire(file.stream, kIXML);
    EXPECT_EQ(file.bytes(), Bytes().chunk("Fake", "    ").chunk("data", "12").chunk("Fake", "    ").str());
    EXPECT_EQ(table.find(kIXML), nullptr);
    // Cutting at a length inside the last chunk shortens it.
    table.cutAt(32);
    // The last chunk's data begin at 22 + 8 = 30, so a cut at 32 leaves 2 bytes.
    EXPECT_EQ(table.at(2)->size, 2);
    table.cutAt(16);
    // 16 lies before the chunk at 22, which is dropped, and inside the header of the data chunk at
    // 12, which stays with size 0 instead of a negative one.
    EXPECT_EQ(table.count(), 2);
    EXPECT_EQ(table.at(1)->size, 0);

    // An identifier of 16 bytes whose 64-bit size counts its 24-byte header.
    class WideID : public IChunkHeader
    {
    public:
        explicit WideID(char first) : first(first) {}
        bool equals(const IChunkHeader& other) const override
        {
            // The first byte is enough to tell two of these identifiers apart, as the other
            // fifteen are the same dashes.
            uint8 bytes[16];
            other.getIDBytes(bytes);
            return other.getIDSize() == 16 && bytes[0] == uint8(first);
        }
        int32 getIDSize() const override { return 16; }
        bool writeID(FStream& stream) const override
        {
            uint8 bytes[16];
            getIDBytes(bytes);
            return stream.writeRaw(bytes, 16) == 16;
        }
        int32 getSizeFieldSize() const override { return 8; }
        bool writeSize(FStream& stream, int64 size) const override { return stream.writeInt64(size); }
        // The stored size covers 16 + 8 header bytes, so getDataSize has to take 24 off again.
        bool sizeCountsHeader() const override { return true; }
        void getIDBytes(uint8* out) const override
        {
            std::memset(out, '-', 16);
            out[0] = uint8(first);
        }

    private:
        char first;
    };
    // Declared before the table that is given their addresses, so they are destroyed after it.
    const WideID junk('j'), text('t');
    FMemoryStream wide;
    AChunkList wideTable(&junk, 8);
    CmRef<FMemoryStream> payload(contentOf("12345"));
    AChunkInfo* placed = wideTable.place(wide, &text, *payload.get());
    ASSERT_NE(placed, nullptr);
    // 24 + 5 = 29 is the stored size. The alignment of 8 rounds the end up to 32, and the stream
    // is padded to that length.
    EXPECT_EQ(placed->size, 29);
    EXPECT_EQ(wideTable.getDataSize(*placed), 5);
    EXPECT_EQ(wideTable.getAlignedEnd(*placed), 32);
    EXPECT_EQ(wide.getSize(), 32);
}

TEST(AChannelRoleTest, NamesAndValuesConvertBothWays)
{
    // 77 is the value set before each call, so the rows that expect it show that a failed lookup
    // leaves its output alone. "surround" fails although "left surround" is known: the whole name
    // has to match, without regard to case.
    struct Case
    {
        const char* name;
        bool found;
        int32 role;
    } cases[] = {
        {"LFE", true, 4},           {"lfe", true, 4},        {"left surround", true, 5},
        {"Left Surround", true, 5}, {"surround", false, 77}, {"undefined", true, AChannelRole::kUndefined},
        {"lfe2", true, 19},         {"", false, 77},
    };
    for (const Case& c : cases)
    {
        int32 role = 77;
        EXPECT_EQ(AChannelRole::fromName(c.name, role), c.found) << c.name;
        EXPECT_EQ(role, c.role) << c.name;
    }
    EXPECT_STREQ(AChannelRole::getName(AChannelRole::kUndefined), "undefined");
    EXPECT_STREQ(AChannelRole::getName(0), "mono");
    EXPECT_STREQ(AChannelRole::getName(18), "top rear right");
    // 20 comes right after "lfe2" and -1 right before "mono", so both edges of the numbered names
    // are checked.
    EXPECT_EQ(AChannelRole::getName(20), nullptr);
    EXPECT_EQ(AChannelRole::getName(-1), nullptr);
}
