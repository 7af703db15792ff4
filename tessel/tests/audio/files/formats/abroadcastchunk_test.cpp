#include "audio/files/formats/abroadcastchunk.h"

#include "audio/files/formats/mediainfo.h"
#include "audio/media/pattributes.h"
#include "base/object/cmref.h"
#include "base/streams/fmemorystream.h"
#include "base/time/cmdate.h"
#include "base/time/cmtime.h"
#include "transport/transport/tgtransport.h"

#include "files/formats/formattesting.h"

#include <gtest/gtest.h>

using FormatTesting::Bytes;
using WzMedia::PAttributes;

namespace
{

std::string bytesOf(FMemoryStream& stream)
{
    return std::string(static_cast<const char*>(stream.getData()), static_cast<size_t>(stream.getSize()));
}

// The record written for the attributes, in the byte order (0 little-endian).
std::string written(PAttributes& attributes, uint16 order = 0, int64 limit = -1)
{
    FMemoryStream stream;
    stream.setByteOrder(order);
    EXPECT_TRUE(ABroadcastChunkHandler(&attributes).write(&stream, limit));
    return bytesOf(stream);
}

void readInto(PAttributes& attributes, const std::string& bytes, uint16 order = 0, int64 length = -1)
{
    FMemoryStream stream;
    stream.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    stream.rewind();
    stream.setByteOrder(order);
    EXPECT_TRUE(ABroadcastChunkHandler(&attributes)
                    .read(&stream, length < 0 ? static_cast<int64>(bytes.size()) : length));
}

std::string textOf(PAttributes& attributes, const char* key)
{
    std::string value;
    MediaInfo::getText(&attributes, key, value);
    return value;
}

// A fixed record with the given date and time fields and time reference.
std::string record(const std::string& date, const std::string& time, uint64 reference, bool big = false)
{
    std::string bytes(602, '\0');
    bytes.replace(0, 11, "Description");
    bytes.replace(320, date.size(), date);
    bytes.replace(330, time.size(), time);
    Bytes words(big);
    words.u32(reference & 0xFFFFFFFF).u32(reference >> 32);
    bytes.replace(338, 8, words.str());
    return bytes;
}

} // namespace

TEST(ABroadcastChunkTest, TheRecordIs602BytesAndAtLeast200OfHistory)
{
    PAttributes attributes;
    EXPECT_EQ(ABroadcastChunkHandler(&attributes).getSize(), 802);
    std::string bytes = written(attributes);
    ASSERT_EQ(bytes.size(), 802u);
    EXPECT_EQ(FormatTesting::numberAt(bytes, 346, 2), 1u); // version
    EXPECT_EQ(bytes.substr(602), std::string(200, '\0'));

    const std::string history(250, 'h');
    MediaInfo::setNarrowText(&attributes, "AudioBWFCodingHistory", history, 2);
    EXPECT_EQ(ABroadcastChunkHandler(&attributes).getSize(), 852);
    bytes = written(attributes);
    ASSERT_EQ(bytes.size(), 852u);
    EXPECT_EQ(bytes.substr(602), history);

    // A 16-bit history is not the record's.
    PAttributes wide;
    MediaInfo::setWideText(&wide, "AudioBWFCodingHistory", history, 2);
    EXPECT_EQ(ABroadcastChunkHandler(&wide).getSize(), 802);
}

TEST(ABroadcastChunkTest, FieldsRoundTripAndTextsAreCutToTheirWidths)
{
    PAttributes attributes;
    const std::string description(300, 'd');
    MediaInfo::setNarrowText(&attributes, "AudioBWFDescription", description, 0);
    MediaInfo::setWideText(&attributes, "MediaAuthor", "Zoë Ångström", 0);
    MediaInfo::setNarrowText(&attributes, "AudioBWFOrigRef", "CHABC0000000001123456ABCDEFGHIJKLMN", 2);
    const CmTime stamp(CmDate(17, 5, 2008), 10, 20, 30);
    MediaInfo::setInt(&attributes, "AudioRecordDate", stamp.getSeconds(), 2);
    MediaInfo::setFloat(&attributes, "AudioSampleRate", 44100.0, 2);
    MediaInfo::setFloat(&attributes, "AudioOriginTime", 2.0, 0);
    const std::string umid = std::string(64, 'A').replace(0, 2, "06");
    MediaInfo::setNarrowText(&attributes, "AudioMUID", umid, 2);
    MediaInfo::setNarrowText(&attributes, "AudioBWFCodingHistory", "A=PCM,F=44100,W=16,M=stereo\r\n", 2);

    const std::string bytes = written(attributes);
    // The description fills its 256 bytes without a terminator.
    EXPECT_EQ(bytes.substr(0, 256), description.substr(0, 256));
    EXPECT_EQ(bytes.substr(256, 15), "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m");
    EXPECT_EQ(bytes.substr(288, 32), "CHABC0000000001123456ABCDEFGHIJK");
    EXPECT_EQ(bytes.substr(320, 10), "2008:05:17");
    EXPECT_EQ(bytes.substr(330, 8), "10:20:30");
    EXPECT_EQ(FormatTesting::le32(bytes, 338), 88200u);

    PAttributes back;
    readInto(back, bytes);
    EXPECT_EQ(textOf(back, "AudioBWFDescription"), description.substr(0, 256));
    EXPECT_EQ(textOf(back, "MediaAuthor"), "Zoë Ångström");
    EXPECT_EQ(textOf(back, "AudioBWFOrigRef"), "CHABC0000000001123456ABCDEFGHIJK");
    EXPECT_EQ(MediaInfo::flagsOf(&back, "AudioBWFOrigRef"), 2u);
    int64 date = 0;
    EXPECT_TRUE(MediaInfo::getInt(&back, "AudioRecordDate", date));
    EXPECT_EQ(date, int64(stamp.getSeconds()));
    EXPECT_EQ(textOf(back, "AudioMUID"), umid);
    EXPECT_EQ(textOf(back, "AudioBWFCodingHistory"), "A=PCM,F=44100,W=16,M=stereo\r\n");
    int64 samples = 0;
    EXPECT_TRUE(MediaInfo::getInt(&back, "TempAttrOriginTimeSamples", samples));
    EXPECT_EQ(samples, 88200);
}

TEST(ABroadcastChunkTest, AUmidOfHalfItsBytesComesBackAsHexAndIsRestored)
{
    std::string bytes = record("", "", 0);
    for (int i = 0; i < 32; ++i)
        bytes[348 + i] = static_cast<char>(0xA0 + i);
    PAttributes attributes;
    readInto(attributes, bytes);
    const std::string umid = textOf(attributes, "AudioMUID");
    ASSERT_EQ(umid.size(), 64u);
    EXPECT_EQ(umid.substr(0, 6), "A0A1A2");
    const std::string again = written(attributes);
    EXPECT_EQ(again.substr(348, 64), bytes.substr(348, 64));
    // A text that is no hexadecimal leaves the field zero; all zeros store nothing.
    MediaInfo::setNarrowText(&attributes, "AudioMUID", "not hex", 2);
    EXPECT_EQ(written(attributes).substr(348, 64), std::string(64, '\0'));
    PAttributes none;
    readInto(none, record("", "", 0));
    EXPECT_FALSE(MediaInfo::has(&none, "AudioMUID"));
    EXPECT_FALSE(MediaInfo::has(&none, "AudioRecordDate"));
    EXPECT_FALSE(MediaInfo::has(&none, "TempAttrOriginTimeSamples"));
}

TEST(ABroadcastChunkTest, TheTimeReferenceFollowsTheRateAndTheByteOrder)
{
    struct Case
    {
        bool big;
        bool withRate;
    } cases[] = {{false, true}, {false, false}, {true, true}};
    for (const Case& c : cases)
    {
        PAttributes attributes;
        if (c.withRate) MediaInfo::setFloat(&attributes, "AudioSampleRate", 44100.0, 2);
        readInto(attributes, record("", "", 88200, c.big), c.big ? 1 : 0);
        double origin = 0.0;
        int64 samples = 0;
        EXPECT_EQ(MediaInfo::getFloat(&attributes, "AudioOriginTime", origin), c.withRate);
        EXPECT_EQ(MediaInfo::getInt(&attributes, "TempAttrOriginTimeSamples", samples), !c.withRate);
        if (c.withRate)
        {
            EXPECT_EQ(origin, 2.0);
        }
        else
        {
            EXPECT_EQ(samples, 88200);
        }
    }
    // Without a rate 44100 is taken: 1.5 s is 66150 samples, in either order.
    PAttributes attributes;
    MediaInfo::setFloat(&attributes, "AudioOriginTime", 1.5, 0);
    EXPECT_EQ(FormatTesting::le32(written(attributes), 338), 66150u);
    EXPECT_EQ(FormatTesting::be32(written(attributes, 1), 338), 66150u);
    // A reference beyond 32 bits uses the high word.
    MediaInfo::setFloat(&attributes, "AudioSampleRate", 48000.0, 2);
    MediaInfo::setFloat(&attributes, "AudioOriginTime", 8589934591.0 / 48000.0, 0);
    const std::string bytes = written(attributes);
    EXPECT_EQ(FormatTesting::le32(bytes, 338), 0xFFFFFFFFu);
    EXPECT_EQ(FormatTesting::le32(bytes, 342), 1u);
}

TEST(ABroadcastChunkTest, DatesAndTimesReadInEitherSeparatorAndFillEachOther)
{
    const uint32 may17 = CmTime(CmDate(17, 5, 2008), 0, 0, 0).getSeconds();
    struct Case
    {
        const char* date;
        const char* time;
        bool today;
        int32 hour, minute, second;
    } cases[] = {
        {"2008:05:17", "", false, 0, 0, 0},
        {"2008-05-17", "", false, 0, 0, 0},
        {"2008-05-17", "10:20:30", false, 10, 20, 30},
        {"", "10:20:30", true, 10, 20, 30},
    };
    for (const Case& c : cases)
    {
        PAttributes attributes;
        readInto(attributes, record(c.date, c.time, 0));
        int64 stamp = 0;
        ASSERT_TRUE(MediaInfo::getInt(&attributes, "AudioRecordDate", stamp)) << c.date << " " << c.time;
        const CmTime time(static_cast<uint32>(stamp));
        EXPECT_EQ(time.hour(), c.hour);
        EXPECT_EQ(time.minute(), c.minute);
        EXPECT_EQ(time.second(), c.second);
        if (c.today)
        {
            EXPECT_EQ(CmDate(time).getDayNumber(), CmDate().setToday().getDayNumber());
        }
        else
        {
            EXPECT_EQ(CmDate(time).getDayNumber(), CmDate(CmTime(may17)).getDayNumber());
        }
    }
    // Text that is no date and no time stores nothing.
    PAttributes nonsense;
    readInto(nonsense, record("nonsense", "xx", 0));
    EXPECT_FALSE(MediaInfo::has(&nonsense, "AudioRecordDate"));
}

TEST(ABroadcastChunkTest, InPlaceRewritesFillTheChunkExactly)
{
    PAttributes attributes;
    MediaInfo::setNarrowText(&attributes, "AudioBWFCodingHistory", std::string(150, 'c'), 2);
    std::string bytes = written(attributes, 0, 700);
    ASSERT_EQ(bytes.size(), 700u);
    EXPECT_EQ(bytes.substr(602), std::string(98, 'c'));
    MediaInfo::setNarrowText(&attributes, "AudioBWFCodingHistory", "short", 2);
    bytes = written(attributes, 0, 700);
    EXPECT_EQ(bytes.substr(602), "short" + std::string(93, '\0'));
    // A chunk shorter than the record is left alone.
    EXPECT_EQ(written(attributes, 0, 500), "");
}

TEST(ABroadcastChunkTest, ReadsStayInsideTheChunkAndTheStream)
{
    // A chunk that claims 100 bytes: the fields behind them are not the
    // neighbour's bytes.
    std::string bytes = record("2008:05:17", "10:20:30", 88200) + std::string(100, 'n');
    PAttributes shortChunk;
    readInto(shortChunk, bytes, 0, 100);
    EXPECT_EQ(textOf(shortChunk, "AudioBWFDescription"), "Description");
    EXPECT_FALSE(MediaInfo::has(&shortChunk, "AudioRecordDate"));
    EXPECT_FALSE(MediaInfo::has(&shortChunk, "TempAttrOriginTimeSamples"));
    // A forged length far beyond the stream reads what is there.
    PAttributes forged;
    readInto(forged, bytes, 0, int64(1) << 40);
    EXPECT_EQ(textOf(forged, "AudioBWFCodingHistory"), std::string(100, 'n'));
    // No stream, no read.
    EXPECT_FALSE(ABroadcastChunkHandler(&forged).read(nullptr, 10));
    EXPECT_FALSE(ABroadcastChunkHandler(&forged).write(nullptr, -1));
}

TEST(ABroadcastChunkTest, OriginsConvertBetweenTheFileAndTheTransportRate)
{
    ASSERT_EQ(TGTransport::getGlobal(), nullptr);
    EXPECT_EQ(BroadcastOrigin::originFromTimecode(44100.0, 90000.0), 3600.0);
    EXPECT_EQ(BroadcastOrigin::originFromTimecode(44100.0, -10.0), 86390.0);
    EXPECT_EQ(BroadcastOrigin::timecodeFromOrigin(44100.0, 90000.0), 90000.0);

    CmRef<TGTransport> transport(new TGTransport);
    transport->setSampleRate(48000.0);
    // 2 s of the transport at 48 kHz are 96000 samples: 2.1768... s at 44.1 kHz.
    EXPECT_DOUBLE_EQ(BroadcastOrigin::originFromTimecode(44100.0, 2.0), 96000.0 / 44100.0);
    EXPECT_DOUBLE_EQ(BroadcastOrigin::timecodeFromOrigin(44100.0, 96000.0 / 44100.0), 2.0);
    EXPECT_EQ(BroadcastOrigin::originFromTimecode(48000.0, 2.0), 2.0);
    EXPECT_EQ(BroadcastOrigin::originFromTimecode(0.0, 2.0), 2.0);
    transport.reset();
    EXPECT_EQ(TGTransport::getGlobal(), nullptr);
}
