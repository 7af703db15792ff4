/*
 * Checks Wave64FileHandler from both sides: byte images built by hand are opened and queried, and
 * files the handler wrote are read back as raw bytes. The helpers stack up from identifier to
 * chunk to whole file, so a test can set a size or count that a normal writer would not produce.
 * Offsets in the assertions follow from two facts: the file header takes 40 bytes and a chunk
 * header 24. The fixture adds only a shortcut that stores an image and opens it; the tests share
 * no files or state beyond that.
 */
#include "audio/files/formats/wave64filehandler.h"

#include "audio/files/formats/mediainfo.h"
#include "base/files/ffiletype.h"
#include "base/streams/fmemorystream.h"

#include "files/formats/formattesting.h"

#include <gtest/gtest.h>

using namespace FormatTesting;

namespace
{

// The length of 16 is passed explicitly because identifiers contain zero bytes, at which a plain C
// string would end.
std::string idBytes(const AUID& id)
{
    uint8 bytes[16];
    id.getIDBytes(bytes);
    return std::string(reinterpret_cast<const char*>(bytes), 16);
}

// A chunk with a 16-byte identifier and a size that counts its header,
// padded to 8 bytes.
std::string chunk64(const AUID& id, const std::string& contents, bool pad = true, int64 sizeOverride = -1)
{
    // The size field never includes the padding: contents of 2 bytes give size 26, while the chunk
    // occupies 32 bytes. A negative sizeOverride, the default, selects this computed size.
    Bytes bytes;
    bytes.raw(idBytes(id)).u64(sizeOverride >= 0 ? uint64(sizeOverride) : contents.size() + 24).raw(contents);
    if (pad)
        while (bytes.size() % 8 != 0)
            bytes.u8(0);
    return bytes.str();
}

// The riff size counts the whole file, its own header included: 16 + 8 + 16 = 40 bytes before the
// chunks. An image without chunks therefore states 40.
std::string w64(const std::string& chunks)
{
    return Bytes()
        .raw(idBytes(Wave64FileHandler::riffID()))
        .u64(chunks.size() + 40)
        .raw(idBytes(Wave64FileHandler::waveID()))
        .raw(chunks)
        .str();
}

// Gives 16 bytes, so the finished chunk takes 24 + 16 = 40 bytes and needs no padding. The next
// chunk then starts at 80.
std::string pcmFormat(uint16 channels, uint32 rate, uint16 bits)
{
    const uint16 align = static_cast<uint16>(channels * bits / 8);
    return Bytes().u16(1).u16(channels).u32(rate).u32(rate * align).u16(align).u16(bits).str();
}

// One marker entry: 32 fixed bytes with the start at 8, the length at 16 and the number of further
// bytes at 24, then those bytes. The tests below reuse these offsets.
std::string marker(uint64 start, uint64 length, const std::string& extra = std::string())
{
    return Bytes().u64(0).u64(start).u64(length).u64(extra.size()).raw(extra).str();
}

class Wave64FileTest : public FormatTest
{
protected:
    AudioFile* openBytes(const std::string& name, const std::string& bytes)
    {
        writeFile(name, bytes);
        AudioFile* file = open(name);
        file->getInfo();
        return file;
    }
};

} // namespace

TEST_F(Wave64FileTest, IdentifiersLayoutsAndDetection)
{
    EXPECT_EQ(idBytes(Wave64FileHandler::riffID()),
              std::string("\x72\x69\x66\x66\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\x00\x00", 16));
    for (const AUID* id :
         {&Wave64FileHandler::waveID(), &Wave64FileHandler::formatID(), &Wave64FileHandler::dataID(),
          &Wave64FileHandler::bextID(), &Wave64FileHandler::ixmlID(), &Wave64FileHandler::junkID()})
        EXPECT_EQ(idBytes(*id).substr(4),
                  std::string("\xF3\xAC\xD3\x11\x8C\xD1\x00\xC0\x4F\x8E\xDB\x8A", 12));
    EXPECT_EQ(idBytes(Wave64FileHandler::formatID()).substr(0, 4), "fmt ");
    EXPECT_EQ(idBytes(Wave64FileHandler::ixmlID()).substr(0, 4), "iXML");

    const std::string header = w64("");
    // 28 bytes are the riff identifier (16), the size (8) and the first 4 bytes of the wave
    // identifier. One byte less leaves that last part incomplete, and detection gives null.
    EXPECT_EQ(Wave64FileHandler::detect(header.data(), 28), &Wave64FileHandler::getFileType());
    EXPECT_EQ(Wave64FileHandler::detect(header.data(), 27), nullptr);
    // Detected by its first bytes, but a riff identifier that differs behind
    // them does not read.
    std::string lookalike = w64(chunk64(Wave64FileHandler::formatID(), pcmFormat(1, 8000, 16)) +
                                chunk64(Wave64FileHandler::dataID(), std::string(8, '\0')));
    // Byte 10 lies inside the 16-byte riff identifier but behind the leading bytes that detection
    // compares, so only the full read can notice the change.
    lookalike[10] = 'x';
    EXPECT_EQ(Wave64FileHandler::detect(lookalike.data(), 28), &Wave64FileHandler::getFileType());
    EXPECT_NE(openBytes("lookalike.w64", lookalike)->getStatus(), AudioFile::kStatusOk);

    // New files: the float format chunk (42) is padded by 6, the extensible
    // one (64) by none; the marker chunk holds four entries.
    struct Case
    {
        const char* name;
        int32 channels, bits;
        uint64 formatSize;
        size_t markerAt;
    } cases[] = {
        {"f32.w64", 1, 32, 42, 40 + 48},
        {"wide.w64", 3, 16, 64, 40 + 64},
        {"s16.w64", 2, 16, 40, 40 + 40},
    };
    // The format chunk starts at 40, so its size is at 56 and the marker chunk follows at 40 plus
    // the padded format size: 42 becomes 48, which puts the marker at 88.
    for (const Case& c : cases)
    {
        writeFrames(c.name, c.channels, c.bits, 48000.0f, std::vector<float>(size_t(c.channels) * 3, 0.5f));
        const std::string bytes = readFile(c.name);
        EXPECT_EQ(numberAt(bytes, 40 + 16, 8), c.formatSize) << c.name;
        EXPECT_EQ(bytes.substr(c.markerAt, 16), idBytes(Wave64FileHandler::markerID())) << c.name;
        // 24 bytes of header, 4 of count and four entries of 32 make 156. The marker chunk has
        // this size although no region was added.
        EXPECT_EQ(numberAt(bytes, c.markerAt + 16, 8), 156u) << c.name;
        EXPECT_EQ(numberAt(bytes, 16, 8), bytes.size()) << c.name;
        AudioFile* back = open(c.name);
        EXPECT_EQ(back->getFrameCount(), 3) << c.name;
        EXPECT_EQ(readFrames(back), std::vector<float>(size_t(c.channels) * 3, 0.5f)) << c.name;
    }
    // The six bytes after the 42 counted ones must be zero, not whatever the buffer held.
    EXPECT_EQ(readFile("f32.w64").substr(40 + 42, 6), std::string(6, '\0'));
}

TEST_F(Wave64FileTest, RegionsTravelInTheMarkerChunk)
{
    AudioFile* file = writeFrames("regions.w64", 1, 16, 8000.0f, {}, false);
    // The limit is raised before the header is written; with five entries the marker chunk grows
    // to 24 + 4 + 5 * 32 = 188 bytes. Regions 0 to 3 are 5 frames long, and the last one, at 40,
    // has no length.
    file->setRegionLimit(5);
    for (int64 i = 0; i < 5; ++i)
        file->addRegion(i * 10, i * 10 + (i == 4 ? 0 : 5));
    appendFrames(file, std::vector<float>(50, 0.0f));
    std::string bytes = readFile("regions.w64");
    const size_t markerAt = findChunk(bytes, "\x56\x62\xF7\xAB", 0);
    ASSERT_NE(markerAt, std::string::npos);
    EXPECT_EQ(numberAt(bytes, markerAt + 16, 8), 188u);
    EXPECT_EQ(numberAt(bytes, markerAt + 24, 4), 5u);
    // A region without length is written with all bits set.
    EXPECT_EQ(numberAt(bytes, markerAt + 28 + 4 * 32 + 16, 8), ~uint64(0));

    AudioFile* back = open("regions.w64");
    ASSERT_EQ(back->getStatus(), AudioFile::kStatusOk);
    EXPECT_EQ(back->getRegionCount(), 5);
    int64 start = 0, end = 0;
    // The all-ones length must come back as an empty region, with the end equal to the start, and
    // not be added to 40.
    ASSERT_TRUE(back->getRegion(4, start, end));
    EXPECT_EQ(start, 40);
    EXPECT_EQ(end, 40);
    ASSERT_TRUE(back->getRegion(1, start, end));
    EXPECT_EQ(end, 15);

    // Two regions left: count 2, two entries and two empty ones; the fifth
    // entry's old bytes stay.
    const std::string fifth = bytes.substr(markerAt + 28 + 4 * 32, 32);
    // Removal runs from the highest index down, so the indices still to be removed do not shift.
    back->removeRegionAt(4);
    back->removeRegionAt(3);
    back->removeRegionAt(2);
    ASSERT_TRUE(back->getHandler()->writeInfo());
    bytes = readFile("regions.w64");
    EXPECT_EQ(numberAt(bytes, markerAt + 24, 4), 2u);
    // Entry 1 starts 32 bytes after the count, and its start field lies 8 bytes into it.
    EXPECT_EQ(numberAt(bytes, markerAt + 28 + 32 + 8, 8), 10u);
    EXPECT_EQ(bytes.substr(markerAt + 28 + 2 * 32, 64), std::string(64, '\0'));
    EXPECT_EQ(bytes.substr(markerAt + 28 + 4 * 32, 32), fifth);

    // Further bytes of an entry are skipped; a count beyond the chunk is
    // bounded by it.
    const std::string format = chunk64(Wave64FileHandler::formatID(), pcmFormat(1, 8000, 16));
    const std::string data = chunk64(Wave64FileHandler::dataID(), std::string(20, '\0'));
    // The first entry takes 32 + 6 = 38 bytes. A reader stepping by a fixed 32 would take the
    // second start from the wrong place and not get 7.
    const std::string extra = Bytes().u32(2).raw(marker(1, 2, "skipme")).raw(marker(7, ~uint64(0))).str();
    AudioFile* skipped =
        openBytes("extra.w64", w64(format + chunk64(Wave64FileHandler::markerID(), extra) + data));
    ASSERT_EQ(skipped->getRegionCount(), 2);
    skipped->getRegion(1, start, end);
    EXPECT_EQ(start, 7);
    EXPECT_EQ(end, 7);
    // The contents are 4 + 32 bytes, so one entry fits however large the count is, and the region
    // limit becomes 1 instead of following the count.
    const std::string greedy = Bytes().u32(0xFFFFFFFF).raw(marker(1, 2)).str();
    AudioFile* bounded =
        openBytes("greedy.w64", w64(format + chunk64(Wave64FileHandler::markerID(), greedy) + data));
    EXPECT_EQ(bounded->getStatus(), AudioFile::kStatusOk);
    EXPECT_EQ(bounded->getRegionLimit(), 1);
}

TEST_F(Wave64FileTest, DataChunksThatEndTheFileAndForgedSizes)
{
    const std::string format = chunk64(Wave64FileHandler::formatID(), pcmFormat(1, 8000, 16));
    // A data chunk of size 24 that ends the file: no frames.
    AudioFile* empty = openBytes("empty.w64", w64(format + chunk64(Wave64FileHandler::dataID(), "")));
    ASSERT_EQ(empty->getStatus(), AudioFile::kStatusOk);
    EXPECT_EQ(empty->getFrameCount(), 0);
    // The same with samples behind it: they count, and the header stays as
    // it was, as no writer of ours leaves it so.
    writeFile("behind.w64", w64(format + chunk64(Wave64FileHandler::dataID(), "")) + std::string(20, '\1'));
    AudioFile* behind = open("behind.w64");
    EXPECT_EQ(behind->getFrameCount(), 10);
    const std::string kept = readFile("behind.w64");
    EXPECT_EQ(numberAt(kept, findChunk(kept, "data", 0) + 16, 8), 24u);

    // Sizes that would wrap the position or are smaller than a header end the
    // chunks; the file reads as far as it got.
    for (const uint64 size : {uint64(5), ~uint64(0) - 3, uint64(1) << 62})
    {
        // The data chunk comes before the junk chunk, so its 16 bytes are already known as 8
        // frames when the last chunk is met.
        const std::string forged =
            w64(format + chunk64(Wave64FileHandler::dataID(), std::string(16, '\0')) +
                chunk64(Wave64FileHandler::junkID(), "xx", true, static_cast<int64>(size)));
        AudioFile* file = openBytes("forged.w64", forged);
        EXPECT_EQ(file->getStatus(), AudioFile::kStatusOk) << size;
        EXPECT_EQ(file->getFrameCount(), 8) << size;
    }
    // A broadcast chunk marks the file even when it cannot be read.
    AudioFile* broadcast =
        openBytes("bext.w64", w64(format + chunk64(Wave64FileHandler::bextID(), "xy") +
                                  chunk64(Wave64FileHandler::dataID(), std::string(4, '\0'))));
    EXPECT_EQ(integer(broadcast, "ChunkBroadast"), 1);
}

TEST_F(Wave64FileTest, FinishingPlacesIXMLAndTheRiffSizeIsTheWholeFile)
{
    AudioFile* file = writeFrames("meta.w64", 2, 24, 96000.0f, {}, false);
    file->setChunkEnabled("IXML", true);
    file->setNarrowStringInfo("AudioScene", "12", 0);
    file->setFloatInfo("AudioOriginTime", 1.25, 0);
    // 21 stereo frames of 24 bits are 126 bytes, not a multiple of 8, so the iXML chunk is aligned
    // only if the data was padded. Multiples of 1/32 fit 24 bits exactly, which allows the
    // comparison without tolerance.
    std::vector<float> frames;
    for (int i = 0; i < 21; ++i)
        frames.insert(frames.end(), {i / 32.0f, -i / 32.0f});
    appendFrames(file, frames);
    const std::string bytes = readFile("meta.w64");
    EXPECT_EQ(numberAt(bytes, 16, 8), bytes.size());
    const size_t ixml = findChunk(bytes, "iXML", 0);
    ASSERT_NE(ixml, std::string::npos);
    EXPECT_EQ(ixml % 8, 0u);

    AudioFile* back = open("meta.w64");
    ASSERT_EQ(back->getStatus(), AudioFile::kStatusOk);
    EXPECT_EQ(text(back, "AudioScene"), "12");
    EXPECT_EQ(number(back, "AudioOriginTime"), 1.25);
    EXPECT_EQ(back->getFrameCount(), 21);
    EXPECT_EQ(readFrames(back), frames);

    // Removing the key drops the chunk at the next writeInfo. It is renamed to a filler, and the
    // frames must stay readable.
    back->removeInfo("ChunkIXML");
    ASSERT_TRUE(back->getHandler()->writeInfo());
    const std::string after = readFile("meta.w64");
    EXPECT_EQ(findChunk(after, "iXML", 0), std::string::npos);
    EXPECT_NE(findChunk(after, "junk", 0), std::string::npos);
    EXPECT_EQ(open("meta.w64")->getFrameCount(), 21);
}
