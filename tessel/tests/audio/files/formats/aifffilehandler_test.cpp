/*
 * Tests the AIFF and AIFC handler from both sides, reading and writing. The helpers at the top
 * assemble chunk contents and wrap them in a FORM, so a test can give the reader exact bytes,
 * damaged ones included. Other tests write files through the handler and compare bytes at fixed
 * offsets. The fixture writes, opens and reads files by name, so a file made in one step of a test
 * can be reopened or patched in a later one, and the order of those steps matters.
 */
#include "audio/files/formats/aifffilehandler.h"

#include "audio/files/formats/mediainfo.h"
#include "base/files/ffiletype.h"
#include "base/notify/uhostlist.h"
#include "base/object/cmref.h"

#include "files/formats/formattesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace FormatTesting;
using Veltraxon::IList;
using WzMedia::IAttributes;

namespace
{

// Uses the handler's own conversion, so the common chunks built with it rely on what
// AIFFExtendedTest checks against literal bytes.
std::string extended(double value)
{
    uint8 bytes[10];
    AIFFFileHandler::writeExtended(value, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), 10);
}

// Two upper-case digits for each byte with a blank between bytes, the form of the expected strings
// in the extended test.
std::string hex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes)
    {
        if (!text.empty()) text.push_back(' ');
        text.push_back(kDigits[(uint8(c) >> 4) & 15]);
        text.push_back(kDigits[uint8(c) & 15]);
    }
    return text;
}

// A common chunk's contents; AIFC adds the compression and its name.
std::string comm(uint16 channels, uint32 frames, uint16 bits, double rate, const char* compression = nullptr)
{
    // 18 bytes for AIFF: 2 + 4 + 2 and 10 for the rate. AIFC appends the four-byte compression and
    // an empty name, stored as a zero count and a pad byte, which makes 24.
    Bytes bytes(true);
    bytes.u16(channels).u32(frames).u16(bits).raw(extended(rate));
    if (compression) bytes.id(compression).u8(0).u8(0);
    return bytes.str();
}

std::string ssnd(const std::string& samples)
{
    // The two zeros are the offset and block size that AIFF puts before the samples, so the frames
    // start right behind them.
    return Bytes(true).u32(0).u32(0).raw(samples).str();
}

std::string form(const char* type, const std::string& chunks)
{
    // The size counts the four type bytes and the chunks but not the first 8 bytes of the file, so
    // a complete file has its length minus 8 here.
    return Bytes(true).id("FORM").u32(chunks.size() + 4).id(type).raw(chunks).str();
}

std::string markers(const std::vector<std::pair<int16, uint32>>& list)
{
    // A marker takes 10 bytes: 2 for the id, 4 for the position, then a count byte, two letters
    // and a pad byte that makes the name field even. The offsets checked after rewriting step by
    // this 10.
    Bytes bytes(true);
    bytes.u16(list.size());
    for (const auto& [id, position] : list)
        bytes.u16(static_cast<uint16>(id)).u32(position).u8(2).raw("mk").u8(0);
    return bytes.str();
}

std::string instrument(int16 sustainBegin, int16 sustainEnd, int16 releaseBegin, int16 releaseEnd)
{
    // 20 bytes: 8 that stay zero, then the sustain and the release loop, each a play mode of 1 and
    // two marker ids. Since these are ids and not positions, a loop needs a MARK chunk to mean
    // anything.
    return Bytes(true)
        .zeros(8)
        .u16(1)
        .u16(static_cast<uint16>(sustainBegin))
        .u16(static_cast<uint16>(sustainEnd))
        .u16(1)
        .u16(static_cast<uint16>(releaseBegin))
        .u16(static_cast<uint16>(releaseEnd))
        .str();
}

std::string rexChunk(int16 version, uint16 count, int32 tempo)
{
    // The slices start 1020 bytes in for both layouts: 20 bytes of fields and 1000 more, which for
    // version 999 begin with the tick base 480. A slice has 12 bytes: start, length and musical
    // position. The tempo is in thousandths, so 120000 stands for 120.0.
    Bytes bytes(true);
    bytes.id("REX ").u32(0xD1D1D1DA).u16(static_cast<uint16>(version)).u32(0).u16(count).u32(tempo);
    if (version == 999) bytes.u32(480);
    bytes.zeros(version == 999 ? 996 : 1000);
    for (uint16 i = 0; i < count; ++i)
        bytes.u32(i * 1000).u32(1000).u32(i * 240);
    return bytes.str();
}

std::string frames16(int count)
{
    // The count is of 16-bit samples, not of frames: 200 of them make 400 bytes, or 100 stereo
    // frames.
    Bytes bytes(true);
    for (int i = 0; i < count; ++i)
        bytes.u16(static_cast<uint16>(i));
    return bytes.str();
}

class AIFFFileTest : public FormatTest
{
protected:
    AudioFile* openBytes(const std::string& name, const std::string& bytes)
    {
        writeFile(name, bytes);
        AudioFile* file = open(name);
        // Requested here so that a test looks at status, regions or slices only after the file's
        // information was asked for.
        file->getInfo();
        return file;
    }
};

} // namespace

TEST(AIFFExtendedTest, RatesConvertToAndFromEightyBits)
{
    // The bytes are a sign bit, a 15-bit exponent biased by 16383 and a 64-bit mantissa with an
    // explicit leading 1. 44100 is 0xAC44, 16 bits long, so the exponent is 16383 + 15 = 0x400E
    // and the mantissa starts with AC 44. For -2.0 the sign turns 40 00 into C0 00. NaN is written
    // with the same bytes as positive infinity.
    struct Case
    {
        double value;
        const char* bytes;
    } cases[] = {
        {44100.0, "40 0E AC 44 00 00 00 00 00 00"},
        {48000.0, "40 0E BB 80 00 00 00 00 00 00"},
        {0.0, "00 00 00 00 00 00 00 00 00 00"},
        {1.0, "3F FF 80 00 00 00 00 00 00 00"},
        {-2.0, "C0 00 80 00 00 00 00 00 00 00"},
        {std::numeric_limits<double>::infinity(), "7F FF 00 00 00 00 00 00 00 00"},
        {-std::numeric_limits<double>::infinity(), "FF FF 00 00 00 00 00 00 00 00"},
        {std::numeric_limits<double>::quiet_NaN(), "7F FF 00 00 00 00 00 00 00 00"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(hex(extended(c.value)), c.bytes) << c.value;
        // Only finite values are read back here; NaN is unequal even to itself, so comparing it by
        // value could not succeed.
        if (std::isfinite(c.value))
        {
            EXPECT_EQ(AIFFFileHandler::readExtended(reinterpret_cast<const uint8*>(extended(c.value).data())),
                      c.value);
        }
    }
    // Equality can be exact because 64 mantissa bits hold the 53 of a double and the wider
    // exponent covers both extremes. A detour through float would show up in 1.0 / 3.0.
    for (const double value : {8000.0, 22050.5, 96000.0, 1e-300, 3.0e300, 1.0 / 3.0})
        EXPECT_EQ(AIFFFileHandler::readExtended(reinterpret_cast<const uint8*>(extended(value).data())),
                  value);
    EXPECT_TRUE(
        std::isinf(AIFFFileHandler::readExtended(reinterpret_cast<const uint8*>(extended(HUGE_VAL).data()))));
}

TEST_F(AIFFFileTest, DetectionAndNewHeaderLayouts)
{
    // The type that tells AIFF from AIFC stands at offset 8, so detection needs 12 bytes and
    // refuses 11 even if they agree so far.
    const std::string head = Bytes(true).id("FORM").u32(4).str();
    EXPECT_EQ(AIFFFileHandler::detectAIFC((head + "AIFC").data(), 12), &AIFFFileHandler::getAIFCType());
    EXPECT_EQ(AIFFFileHandler::detectAIFF((head + "AIFC").data(), 12), nullptr);
    EXPECT_EQ(AIFFFileHandler::detectAIFF((head + "AIFF").data(), 12), &AIFFFileHandler::getAIFFType());
    EXPECT_EQ(AIFFFileHandler::detectAIFF((head + "AIFF").data(), 11), nullptr);
    EXPECT_EQ(AIFFFileHandler::detectAIFF("RIFF\0\0\0\0AIFF", 12), nullptr);
    EXPECT_EQ(AIFFFileHandler::fileTypeByIndex(1), &AIFFFileHandler::getAIFCType());
    EXPECT_EQ(AIFFFileHandler::fileTypeByIndex(2), nullptr);

    // 16 bits: plain AIFF, 54 bytes and an "ANNO" of 2: the data at 64.
    writeFrames("s16.aif", 2, 16, 44100.0f, std::vector<float>(8, 0.5f));
    // The 54 bytes are FORM 12, COMM 8 + 18 and SSND 8 + 8. ANNO with 8 + 2 sits where COMM ends,
    // at 38, and moves the data to 64. Eight samples in two channels then add 4 frames of 4 bytes.
    std::string bytes = readFile("s16.aif");
    EXPECT_EQ(bytes.substr(8, 4), "AIFF");
    EXPECT_EQ(bytes.substr(38, 10), Bytes(true).id("ANNO").u32(2).u16(0).str());
    EXPECT_EQ(bytes.size(), 64u + 16);
    EXPECT_EQ(be32(bytes, 4), bytes.size() - 8);
    // 32-bit floats: AIFC 'fl32', 80 bytes of header.
    writeFrames("f32.aif", 1, 32, 48000.0f, std::vector<float>(3, 0.25f));
    bytes = readFile("f32.aif");
    EXPECT_EQ(bytes.substr(8, 4), "AIFC");
    // The compression follows the 18 bytes that AIFF has too. A count byte at 42 and 21 characters
    // of name end at 64, and the 16 bytes of SSND before the samples give 80.
    EXPECT_EQ(bytes.substr(38, 4), "fl32");
    EXPECT_EQ(bytes.substr(43, 21), "32-bit Floating Point");
    EXPECT_EQ(bytes.size(), 80u + 12);
    // The sample size stays 32, as readers of 'fl32' demand.
    EXPECT_EQ(numberAt(bytes, 26, 2, true), 32u);
    AudioFile* floats = open("f32.aif");
    EXPECT_EQ(floats->getSampleSize(), 32);
    EXPECT_EQ(floats->getSampleFormat(), AudioCoding::kFloat);
    EXPECT_EQ(readFrames(floats), std::vector<float>(3, 0.25f));

    // Two REX slices: 1106 bytes plus an "ANNO" of 2, the data at 1116.
    AudioFile* sliced = open("sliced.rex", true);
    sliced->setChannels(1);
    sliced->setSampleSize(16);
    sliced->setSampleRate(44100.0f);
    IList* list = MediaInfo::newObjectList();
    for (int i = 0; i < 2; ++i)
    {
        IAttributes* slice = MediaInfo::newAttributeSet();
        // For a slice "AudioMarkerEnd" holds the length and not the end: both slices get 100,
        // though the second one starts at 100.
        MediaInfo::setFloat(slice, "AudioMarkerStart", i * 100.0, 0);
        MediaInfo::setFloat(slice, "AudioMarkerEnd", 100.0, 0);
        MediaInfo::setFloat(slice, "AudioMarkerRefTime", i * 480.0, 0);
        list->add(slice);
        // The local reference is given up only after the list has the slice; the list follows the
        // same order once it is set as an attribute.
        slice->release();
    }
    MediaInfo::setObject(&sliced->getAttributes(), "AudioREXSliceList", list, 2);
    list->release();
    sliced->setFloatInfo("MusicalTempo", 120.0, 0);
    sliced->setIntInfo("MusicalPPQBase", 960, 0);
    sliced->setWriteProtection(false);
    // The header is expected to be laid out as soon as this stream exists, so format, slices and
    // tempo have to be set before it.
    AudioAccessStream* access = sliced->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
    ASSERT_NE(access, nullptr);
    // The REX chunk takes 8 + 1020 + 2 * 12 = 1052 bytes. With the 54 of the plain header that
    // makes 1106, and the 10 of ANNO give 1116.
    EXPECT_EQ(sliced->getHandler()->getDataOffset(), 1116);
    access->close();
    access->destroy();
    // No frames were written, so the file ends where its data would begin.
    EXPECT_EQ(readFile("sliced.rex").size(), 1116u);
}

TEST_F(AIFFFileTest, CompressionsAndSampleSizesDecideTheCoding)
{
    // Enough for the 4 frames of each readable case: the widest, stereo fl32, needs 4 * 8 = 32
    // bytes.
    const std::string samples(48, '\0');
    // The compression outranks the sample size, so fl32 is 32 bits wide although COMM says 16.
    // Sizes round up to whole bytes: 12 bits take 16, which gives stereo frames of 4 bytes. The
    // row with 9000 channels of 30000 bits would need 9000 * 3750 = 33,750,000 bytes a frame. In
    // the last two rows COMM starts at 24 with the pad byte and at 23 without it, and the reader
    // has to find it at both.
    struct Case
    {
        const char* name;
        std::string bytes;
        bool readable;
        int64 sampleSize, frameSize, sampleFormat, byteOrder;
    } cases[] = {
        {"sowt.aifc",
         form("AIFC", Bytes(true).chunk("COMM", comm(2, 4, 16, 8000, "sowt")).chunk("SSND", ssnd(samples))),
         true, 16, 4, AudioCoding::kSigned, AudioCoding::kLittleEndian},
        {"ulaw.aifc",
         form("AIFC", Bytes(true).chunk("COMM", comm(2, 4, 16, 8000, "ulaw")).chunk("SSND", ssnd(samples))),
         false, 0, 0, 0, 0},
        {"fl32.aifc",
         form("AIFC", Bytes(true).chunk("COMM", comm(2, 4, 16, 8000, "fl32")).chunk("SSND", ssnd(samples))),
         true, 32, 8, AudioCoding::kFloat, AudioCoding::kBigEndian},
        {"s24.aif",
         form("AIFF", Bytes(true).chunk("COMM", comm(2, 4, 24, 8000)).chunk("SSND", ssnd(samples))), true, 24,
         6, AudioCoding::kSigned, AudioCoding::kBigEndian},
        {"s12.aif",
         form("AIFF", Bytes(true).chunk("COMM", comm(2, 4, 12, 8000)).chunk("SSND", ssnd(samples))), true, 16,
         4, AudioCoding::kSigned, AudioCoding::kBigEndian},
        {"s8.aif", form("AIFF", Bytes(true).chunk("COMM", comm(1, 4, 8, 8000)).chunk("SSND", ssnd(samples))),
         true, 8, 1, AudioCoding::kSigned, AudioCoding::kBigEndian},
        {"s32.aif",
         form("AIFF", Bytes(true).chunk("COMM", comm(1, 4, 32, 8000)).chunk("SSND", ssnd(samples))), true, 32,
         4, AudioCoding::kSigned, AudioCoding::kBigEndian},
        // Samples wider than 64 bits are damage: they made frames of megabytes.
        {"s65.aif", form("AIFF", Bytes(true).chunk("COMM", comm(1, 4, 65, 8000)).chunk("SSND", ssnd(samples))),
         false, 0, 0, 0, 0},
        {"s30000.aif",
         form("AIFF", Bytes(true).chunk("COMM", comm(9000, 4, 30000, 8000)).chunk("SSND", ssnd(samples))), false,
         0, 0, 0, 0},
        // A float marker before or after the common chunk.
        {"before.aif",
         form("AIFF", Bytes(true)
                          .chunk("APPL", "BQeb")
                          .chunk("COMM", comm(1, 4, 32, 8000))
                          .chunk("SSND", ssnd(samples))),
         true, 32, 4, AudioCoding::kFloat, AudioCoding::kBigEndian},
        {"after.aif",
         form("AIFF", Bytes(true)
                          .chunk("COMM", comm(1, 4, 32, 8000))
                          .chunk("APPL", "Bqeb")
                          .chunk("SSND", ssnd(samples))),
         true, 32, 4, AudioCoding::kFloat, AudioCoding::kBigEndian},
        {"rate0.aif",
         form("AIFF", Bytes(true).chunk("COMM", comm(1, 4, 16, 0.0)).chunk("SSND", ssnd(samples))), false, 0,
         0, 0, 0},
        {"wave.aif",
         form("WAVE", Bytes(true).chunk("COMM", comm(1, 4, 16, 8000)).chunk("SSND", ssnd(samples))), false, 0,
         0, 0, 0},
        // Odd chunks with and without their pad byte.
        {"padded.aif",
         form("AIFF", Bytes(true)
                          .chunk("NAME", "odd", true)
                          .chunk("COMM", comm(1, 4, 16, 8000))
                          .chunk("SSND", ssnd(samples))),
         true, 16, 2, AudioCoding::kSigned, AudioCoding::kBigEndian},
        {"unpadded.aif",
         form("AIFF", Bytes(true)
                          .chunk("NAME", "odd", false)
                          .chunk("COMM", comm(1, 4, 16, 8000))
                          .chunk("SSND", ssnd(samples))),
         true, 16, 2, AudioCoding::kSigned, AudioCoding::kBigEndian},
    };
    for (const Case& c : cases)
    {
        AudioFile* file = openBytes(c.name, c.bytes);
        EXPECT_EQ(file->getStatus() == AudioFile::kStatusOk, c.readable) << c.name;
        // Nothing more is compared for an unreadable file, so the zeros in those rows carry no
        // meaning.
        if (!c.readable) continue;
        EXPECT_EQ(file->getSampleSize(), c.sampleSize) << c.name;
        EXPECT_EQ(file->getFrameSize(), c.frameSize) << c.name;
        EXPECT_EQ(file->getSampleFormat(), c.sampleFormat) << c.name;
        EXPECT_EQ(file->getByteOrder(), c.byteOrder) << c.name;
        EXPECT_EQ(file->getSampleRate(), 8000.0f) << c.name;
    }
}

TEST_F(AIFFFileTest, MarkersAndLoopsBecomeRegions)
{
    const std::string common = Bytes(true).chunk("COMM", comm(1, 100, 16, 8000)).str();
    const std::string sound = Bytes(true).chunk("SSND", ssnd(frames16(100))).str();
    const std::vector<std::pair<int16, uint32>> four = {{1, 10}, {2, 20}, {3, 30}, {4, 40}};
    // Without INST the markers pair up in order, but three of them give no region at all. With
    // INST the loops decide. The same ids in both loops give one region; different ids at the same
    // positions give one as well and set kSameLoops. In nosustain.aif the ids 7 and 8 do not
    // exist, and then the release loop from 3 to 4 gives no region either.
    struct Case
    {
        const char* name;
        std::string chunks;
        std::vector<std::pair<int64, int64>> regions;
        bool sameLoops;
    } cases[] = {
        {"four.aif", Bytes(true).chunk("MARK", markers(four)).str(), {{10, 20}, {30, 40}}, false},
        {"three.aif", Bytes(true).chunk("MARK", markers({{1, 10}, {2, 20}, {3, 30}})).str(), {}, false},
        {"sameids.aif",
         Bytes(true).chunk("MARK", markers(four)).chunk("INST", instrument(1, 2, 1, 2)).str(),
         {{10, 20}},
         false},
        {"samepositions.aif",
         Bytes(true)
             .chunk("MARK", markers({{1, 10}, {2, 20}, {3, 10}, {4, 20}}))
             .chunk("INST", instrument(1, 2, 3, 4))
             .str(),
         {{10, 20}},
         true},
        {"twoloops.aif",
         Bytes(true).chunk("MARK", markers(four)).chunk("INST", instrument(1, 2, 3, 4)).str(),
         {{10, 20}, {30, 40}},
         false},
        {"nosustain.aif",
         Bytes(true).chunk("MARK", markers(four)).chunk("INST", instrument(7, 8, 3, 4)).str(),
         {},
         false},
    };
    for (const Case& c : cases)
    {
        AudioFile* file = openBytes(c.name, form("AIFF", common + c.chunks + sound));
        ASSERT_EQ(file->getStatus(), AudioFile::kStatusOk) << c.name;
        EXPECT_EQ((file->getFileFlags() & AudioFile::kSameLoops) != 0, c.sameLoops) << c.name;
        for (size_t i = 0; i < c.regions.size(); ++i)
        {
            int64 start = -1, end = -1;
            EXPECT_TRUE(file->getRegion(static_cast<int32>(i), start, end)) << c.name;
            EXPECT_EQ(start, c.regions[i].first) << c.name;
            EXPECT_EQ(end, c.regions[i].second) << c.name;
        }
        int64 start = 0, end = 0;
        // The index right behind the expected regions must fail, which shows that there are no
        // more. For the cases without regions this is the only check of them.
        EXPECT_FALSE(file->getRegion(static_cast<int32>(c.regions.size()), start, end)) << c.name;
    }

    // Finishing rewrites the markers and the loops in place from the regions.
    AudioFile* file = open("twoloops.aif");
    file->getInfo();
    // Region 0 belongs to the sustain loop and region 1 to the release loop, so their new bounds
    // have to reach markers 1 and 2, and 3 and 4.
    file->setRegion(0, 11, 21);
    file->setRegion(1, 31, 41);
    ASSERT_TRUE(file->getHandler()->writeInfo());
    const std::string bytes = readFile("twoloops.aif");
    const size_t mark = findChunk(bytes, "MARK");
    // The first position stands behind the chunk header of 8, the count of 2 and the id of 2. Only
    // positions change; names and ids stay, as the loops refer to the ids.
    EXPECT_EQ(be32(bytes, mark + 12), 11u);
    EXPECT_EQ(be32(bytes, mark + 12 + 10), 21u);
    EXPECT_EQ(be32(bytes, mark + 12 + 30), 41u);
    EXPECT_EQ(bytes.substr(mark + 17, 2), "mk");
    const size_t inst = findChunk(bytes, "INST");
    // Offset 16 skips the chunk header and the 8 leading bytes. Play mode, begin id and end id
    // follow, and the release loop repeats this from 22 on.
    EXPECT_EQ(numberAt(bytes, inst + 16, 2, true), 1u);
    EXPECT_EQ(numberAt(bytes, inst + 18, 2, true), 1u);
    EXPECT_EQ(numberAt(bytes, inst + 20, 2, true), 2u);
    EXPECT_EQ(numberAt(bytes, inst + 24, 2, true), 3u);
    EXPECT_EQ(numberAt(bytes, inst + 26, 2, true), 4u);
    // A file without markers and loops gets none, whatever its regions.
    writeFrames("plain.aif", 1, 16, 8000.0f, std::vector<float>(4, 0.0f));
    AudioFile* plain = open("plain.aif");
    plain->getInfo();
    plain->setRegionLimit(1);
    plain->addRegion(0, 2);
    ASSERT_TRUE(plain->getHandler()->writeInfo());
    EXPECT_EQ(findChunk(readFile("plain.aif"), "MARK"), std::string::npos);
    EXPECT_EQ(findChunk(readFile("plain.aif"), "INST"), std::string::npos);
}

TEST_F(AIFFFileTest, REXApplicationChunksGiveSlices)
{
    // The sound has only 10 frames, yet a slice starting at 1000 is expected below: slices are not
    // clipped to the frame count.
    const std::string common = Bytes(true).chunk("COMM", comm(1, 10, 16, 44100)).str();
    const std::string sound = Bytes(true).chunk("SSND", ssnd(frames16(10))).str();
    AudioFile* old = openBytes(
        "v1.rex", form("AIFF", common + Bytes(true).chunk("APPL", rexChunk(1, 2, 120000)).str() + sound));
    ASSERT_EQ(old->getStatus(), AudioFile::kStatusOk);
    // The version 1 chunk has no field for this base, so the reader supplies 960, while version
    // 999 brings its own 480.
    EXPECT_EQ(integer(old, "MusicalPPQBase"), 960);
    EXPECT_EQ(number(old, "MusicalTempo"), 120.0);
    EXPECT_EQ(integer(old, "ChunkREX"), 1);
    EXPECT_TRUE(old->isWriteProtected());
    IList* slices = MediaInfo::queryObject<IList>(old->getInfo(), "AudioREXSliceList");
    ASSERT_NE(slices, nullptr);
    ASSERT_EQ(slices->getCount(), 2);
    void* answer = nullptr;
    // The query gives out a reference of its own, which has to be released in addition to the
    // list's.
    slices->getAt(1)->queryInterface(IAttributes::iid, &answer);
    auto* slice = static_cast<IAttributes*>(answer);
    double start = 0, length = 0, ticks = 0;
    MediaInfo::getFloat(slice, "AudioMarkerStart", start);
    MediaInfo::getFloat(slice, "AudioMarkerEnd", length);
    MediaInfo::getFloat(slice, "AudioMarkerRefTime", ticks);
    EXPECT_EQ(start, 1000.0);
    EXPECT_EQ(length, 1000.0);
    EXPECT_EQ(ticks, 240.0);
    // A new rate moves the slices but not their musical position.
    old->setSampleRate(22050.0f);
    // The slice is read again without a new query, so the change of rate has to reach attributes
    // already handed out: 1000 * 22050 / 44100 = 500.
    MediaInfo::getFloat(slice, "AudioMarkerStart", start);
    MediaInfo::getFloat(slice, "AudioMarkerRefTime", ticks);
    EXPECT_EQ(start, 500.0);
    EXPECT_EQ(ticks, 240.0);
    slice->release();
    slices->release();

    AudioFile* current = openBytes(
        "v999.rex", form("AIFF", common + Bytes(true).chunk("APPL", rexChunk(999, 1, 95500)).str() + sound));
    EXPECT_EQ(integer(current, "MusicalPPQBase"), 480);
    EXPECT_EQ(number(current, "MusicalTempo"), 95.5);

    // A slice count of 0 suppresses the tempo too, although the chunk contains one. The write
    // protection is set all the same.
    AudioFile* none = openBytes(
        "none.rex", form("AIFF", common + Bytes(true).chunk("APPL", rexChunk(999, 0, 95500)).str() + sound));
    ASSERT_EQ(none->getStatus(), AudioFile::kStatusOk);
    EXPECT_FALSE(MediaInfo::has(none->getInfo(), "ChunkREX"));
    EXPECT_FALSE(MediaInfo::has(none->getInfo(), "MusicalTempo"));
    EXPECT_TRUE(none->isWriteProtected());

    // A slice count beyond the chunk reads only the slices there.
    std::string greedy = rexChunk(999, 1, 95500);
    // The count is big-endian at offset 14. Changing its high byte turns 1 into 0x7F01 = 32513,
    // while the chunk still holds a single slice.
    greedy[4 + 4 + 2 + 4] = '\x7F';
    AudioFile* forged =
        openBytes("forged.rex", form("AIFF", common + Bytes(true).chunk("APPL", greedy).str() + sound));
    IList* one = MediaInfo::queryObject<IList>(forged->getInfo(), "AudioREXSliceList");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->getCount(), 1);
    one->release();
}

TEST_F(AIFFFileTest, FrameCountsFollowTheFileWhenTheHeaderDoesNot)
{
    // An unfinished file: sound data size 0, no frames, 1000 bytes of data.
    const std::string unfinished = form("AIFF", Bytes(true).chunk("COMM", comm(2, 0, 16, 8000)).str()) +
                                   Bytes(true).id("SSND").u32(0).u32(0).u32(0).zeros(1000).str();
    // The FORM was closed over COMM alone, so its size does not cover the SSND chunk behind it
    // either. Only the file's length helps: 1000 bytes / (2 channels * 2 bytes) = 250 frames.
    EXPECT_EQ(openBytes("unfinished.aif", unfinished)->getFrameCount(), 250);
    // A frame count beyond the file.
    const std::string claims =
        form("AIFF", Bytes(true).chunk("COMM", comm(1, 1000, 16, 8000)).chunk("SSND", ssnd(frames16(400))));
    AudioFile* cut = openBytes("claims.aif", claims);
    // 400 mono samples fill 800 bytes, so the claimed 1000 frames come down to 400.
    EXPECT_EQ(cut->getFrameCount(), 400);
    // The correction is kept in memory: reading never writes the file.
    EXPECT_EQ(be32(readFile("claims.aif"), 22), 1000u);

    // The provisional header this handler writes, with frames behind it.
    AudioFile* recording = writeFrames("cut.aif", 2, 16, 8000.0f, {}, false);
    // The file has no frames and was not finished. Opening and destroying a stream for writing
    // leaves just the header that a recording starts with.
    AudioAccessStream* access = recording->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
    ASSERT_NE(access, nullptr);
    access->close();
    access->destroy();
    const std::string header = readFile("cut.aif");
    // This FORM size is the full length of the header, where a finished file has its length minus
    // 8, so the two states can be told apart.
    EXPECT_EQ(be32(header, 4), header.size());
    writeFile("recorded.aif", header + frames16(200));
    AudioFile* reopened = open("recorded.aif");
    // The 400 bytes behind the header are 100 stereo frames. Unlike claims.aif, this file is
    // corrected on disk too, so its bytes are read back only after the count was asked for.
    EXPECT_EQ(reopened->getFrameCount(), 100);
    const std::string repaired = readFile("recorded.aif");
    EXPECT_EQ(be32(repaired, 22), 100u);
    EXPECT_EQ(be32(repaired, 4), repaired.size() - 8);
    // A finished empty file stays empty.
    writeFrames("empty.aif", 2, 16, 8000.0f, {});
    // Zero frames are right here, in contrast to the unfinished file, whose header also says zero
    // but has data behind it.
    EXPECT_EQ(open("empty.aif")->getFrameCount(), 0);
}

TEST_F(AIFFFileTest, FramesRoundTripAndFinishingKeepsLittleEndianData)
{
    std::vector<float> stereo;
    // Both channels hold multiples of 1/128 no larger than 0.5, so even 8 bits can take them
    // without clipping, and one step of 1/128 is tolerance enough.
    for (int i = 0; i < 33; ++i)
        stereo.insert(stereo.end(), {static_cast<float>(i) / 64.0f, -static_cast<float>(i) / 128.0f});
    for (const int32 bits : {8, 16, 24, 32})
    {
        const std::string name = "round" + std::to_string(bits) + ".aif";
        // 32 bits are written as AIFC floats even under an .aif name, as the layout test shows, so
        // the loop covers integer and float data.
        writeFrames(name, 2, bits, 22050.0f, stereo);
        AudioFile* back = open(name);
        ASSERT_EQ(back->getStatus(), AudioFile::kStatusOk) << bits;
        EXPECT_EQ(back->getFrameCount(), 33);
        const std::vector<float> frames = readFrames(back);
        ASSERT_EQ(frames.size(), stereo.size());
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_NEAR(frames[i], stereo[i], bits == 8 ? 1.0 / 128 : 1e-6) << bits << " at " << i;
    }
    // An odd 8-bit mono file gets its pad byte, counted by the FORM size.
    writeFrames("odd.aif", 1, 8, 8000.0f, std::vector<float>(5, 0.5f));
    const std::string odd = readFile("odd.aif");
    // Five one-byte samples would leave an odd length; the pad byte evens it out.
    EXPECT_EQ(odd.size() % 2, 0u);
    EXPECT_EQ(be32(odd, 4), odd.size() - 8);

    // Little-endian integer data keep their compression when finished.
    const std::string sowt =
        form("AIFC", Bytes(true)
                         .chunk("COMM", comm(1, 4, 16, 8000, "sowt"))
                         .chunk("SSND", ssnd(Bytes().u16(1).u16(2).u16(3).u16(4).str())));
    // The samples come from a Bytes() without true and so have their low byte first, as sowt
    // requires, while the chunks around them are big-endian.
    AudioFile* little = openBytes("little.aifc", sowt);
    // The note and the enabled chunk give writeInfo something to store, so the samples have to
    // survive a real update of the file.
    little->setNarrowStringInfo("AudioNotes", "note", 0);
    little->setChunkEnabled("IXML", true);
    ASSERT_TRUE(little->getHandler()->writeInfo());
    EXPECT_NE(readFile("little.aifc").find("sowt"), std::string::npos);
    AudioFile* again = open("little.aifc");
    EXPECT_EQ(again->getByteOrder(), AudioCoding::kLittleEndian);
    EXPECT_EQ(text(again, "AudioNotes"), "note");
    const std::vector<float> values = readFrames(again);
    ASSERT_EQ(values.size(), 4u);
    // The last sample is the integer 4. In the wrong byte order it would read as 0x0400, or 1024 /
    // 32768, so the check catches data that were swapped or labelled anew.
    EXPECT_EQ(values[3], 4.0f / 32768.0f);
}

TEST_F(AIFFFileTest, BroadcastRecordsAndIXMLTravelInAIFF)
{
    // Creates the file without frames and unfinished, so that the chunks can be enabled and filled
    // before appendFrames adds the sound.
    AudioFile* file = writeFrames("meta.aif", 1, 16, 44100.0f, {}, false);
    file->setChunkEnabled("BWF", true);
    file->setChunkEnabled("IXML", true);
    file->setNarrowStringInfo("AudioBWFDescription", "aiff take", 0);
    file->setOriginTime(2.0);
    file->setNarrowStringInfo("AudioScene", "5", 0);
    appendFrames(file, std::vector<float>(7, 0.125f));
    const std::string bytes = readFile("meta.aif");
    // The broadcast record starts 12 bytes into this chunk, behind the 8-byte header and a 4-byte
    // signature, and has its time reference at 338. An origin of 2.0 seconds at 44100 gives 88200
    // samples.
    const size_t appl = bytes.find("APPL");
    ASSERT_NE(appl, std::string::npos);
    // The time reference is big-endian inside AIFF.
    EXPECT_EQ(be32(bytes, appl + 12 + 338), 88200u);
    EXPECT_EQ(be32(bytes, 4), bytes.size() - 8);

    AudioFile* back = open("meta.aif");
    ASSERT_EQ(back->getStatus(), AudioFile::kStatusOk);
    EXPECT_EQ(text(back, "AudioBWFDescription"), "aiff take");
    EXPECT_EQ(number(back, "AudioOriginTime"), 2.0);
    EXPECT_EQ(text(back, "AudioScene"), "5");
    EXPECT_EQ(integer(back, "ChunkBroadast"), 1);
    EXPECT_EQ(back->getFrameCount(), 7);

    // Without "ChunkIXML" the iXML chunk becomes a filler.
    back->removeInfo("ChunkIXML");
    ASSERT_TRUE(back->getHandler()->writeInfo());
    const std::string after = readFile("meta.aif");
    EXPECT_EQ(findChunk(after, "iXML"), std::string::npos);
    EXPECT_NE(findChunk(after, "Fake"), std::string::npos);
    // Turning the chunk into a filler must not disturb the sound, so the reopened file still has
    // its 7 frames.
    EXPECT_EQ(open("meta.aif")->getFrameCount(), 7);
}
