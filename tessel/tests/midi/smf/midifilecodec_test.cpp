// The standard MIDI file codec as tables of byte strings: what the reader
// reports for crafted chunks, what the writer makes of timed events, and the
// bounds that keep a damaged file from reading outside its chunks.
#include "midi/smf/midifilereader.h"
#include "midi/smf/midifilewriter.h"

#include "base/streams/fmemorystream.h"

#include "smftesting.h"

#include <gtest/gtest.h>

using namespace SmfTesting;

namespace
{

// Reads a whole file held in memory and returns all that was reported as one string. A failed read
// puts "failed" in front, so an expected log without that word also asserts that readFile returned
// true.
std::string smfCodecRead(const Bytes& file, bool split = false)
{
    FMemoryStream stream;
    stream.writeRaw(file.data(), int64(file.size()));
    stream.seek(0, 0);
    LoggingReader reader(stream);
    reader.setSplitChannels(split);
    const bool ok = reader.readFile(-1.0);
    return std::string(ok ? "" : "failed\n") + reader.joined();
}

// writeVariableLength goes straight to the stream, without a header or an open track, so the
// stream holds nothing but the encoded number.
Bytes smfCodecVariable(int32 value)
{
    FMemoryStream stream;
    MidiFileWriter writer(&stream);
    EXPECT_TRUE(writer.writeVariableLength(value));
    return streamBytes(stream);
}

} // namespace

// The whole log is compared, so a missing, additional or reordered callback fails a case. In the
// logs T is the track's index, @ the time, and status and data bytes are in hex. The close line
// carries the time of the end of track event, or -1 when the chunk has none.
TEST(MidiFileReader, ReportsCraftedChunks)
{
    struct Case
    {
        const char* name;
        Bytes file;
        const char* log;
    };
    // The second note has no status byte: after its delta 00 the data bytes 3E 40 follow directly
    // and take over the 90 of the first note.
    const Bytes twoNotes = {0x00, 0x90, 0x3C, 0x40, 0x00, 0x3E, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    // A traced case: in 00 3C 05 91 3C 40 the byte 3C comes where a status is due and none is in
    // force, so it alone is dropped. The next byte, 05, is then read as a delta, which puts the
    // note on at time 5. In the sysex case F0 02 43 12 the count covers both bytes, and the last
    // one is replaced by F7 in the report.
    const Case cases[] = {
        {"running status", smfFile(1, 96, {twoNotes}),
         "header\ncreate 0\nT0 @0 90 3C 40\nT0 @0 90 3E 40\nT0 close 0\nend\n"},
        {"running status survives a meta event",
         smfFile(1, 96, {{0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x01, 0x41, 0x00, 0x3E, 0x40}}),
         "header\ncreate 0\nT0 @0 90 3C 40\nT0 @0 text 1 A\nT0 @0 90 3E 40\nT0 name A\nT0 close -1\nend\n"},
        {"running status survives sysex",
         smfFile(1, 96, {{0x00, 0xC2, 0x05, 0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x10, 0x07}}),
         "header\ncreate 0\nT0 @0 C2 05 00\nT0 @0 sysex F0 7E F7\nT0 @16 C2 07 00\nT0 close -1\nend\n"},
        {"running status ends with its chunk",
         smfFile(1, 96, {{0x00, 0x90, 0x3C, 0x40}, {0x00, 0x3E, 0x00, 0x80, 0x3E, 0x00}}),
         "header\ncreate 0\nT0 @0 90 3C 40\nT0 close -1\ncreate 1\nT1 @0 80 3E 00\nT1 close -1\nend\n"},
        {"data byte without status dropped", smfFile(1, 96, {{0x00, 0x3C, 0x05, 0x91, 0x3C, 0x40}}),
         "header\ncreate 0\nT0 @5 91 3C 40\nT0 close -1\nend\n"},
        {"tempo and signature only make no track",
         smfFile(1, 96,
                 {{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08,
                   0x60, 0xFF, 0x2F, 0x00}}),
         "header\n@0 tempo 500000\n@0 signature 3/4\nend\n"},
        {"a chunk without events still makes a track", smfFile(1, 96, {{0x00, 0xFF, 0x2F, 0x00}}),
         "header\ncreate 0\nT0 close 0\nend\n"},
        {"track name beats texts",
         smfFile(1, 96, {{0x00, 0xFF, 0x01, 0x01, 'a',  0x00, 0xFF, 0x03, 0x01, 'B',  0x00, 0xFF,
                          0x01, 0x01, 'c',  0x00, 0xFF, 0x03, 0x01, 'D',  0x00, 0xFF, 0x2F, 0x00}}),
         "header\ncreate 0\nT0 @0 text 1 a\nT0 @0 text 1 c\nT0 name B\nT0 close 0\nend\n"},
        {"the second of two texts names the track",
         smfFile(1, 96,
                 {{0x00, 0xFF, 0x01, 0x01, 'a', 0x00, 0xFF, 0x05, 0x01, 'l', 0x00, 0xFF, 0x01, 0x01, 'c',
                   0x00, 0xFF, 0x2F, 0x00}}),
         "header\ncreate 0\nT0 @0 text 1 a\nT0 @0 text 5 l\nT0 @0 text 1 c\nT0 name c\nT0 close 0\nend\n"},
        {"F7 packet reported from F0", smfFile(1, 96, {{0x00, 0xF7, 0x03, 0x43, 0x12, 0xF7}}),
         "header\ncreate 0\nT0 @0 sysex F0 43 12 F7\nT0 close -1\nend\n"},
        {"sysex ends with F7 whatever its last byte", smfFile(1, 96, {{0x00, 0xF0, 0x02, 0x43, 0x12}}),
         "header\ncreate 0\nT0 @0 sysex F0 43 F7\nT0 close -1\nend\n"},
        {"metas: sequencer specific, port, empty, marker",
         smfFile(1, 96, {{0x00, 0xFF, 0x7F, 0x02, 0x00, 0x20, 0x00, 0xFF, 0x21, 0x01, 0x02,
                          0x00, 0xFF, 0x60, 0x00, 0x05, 0xFF, 0x06, 0x02, 'm',  'k'}}),
         "header\ncreate 0\nT0 @0 meta 127 00 20\nT0 @0 meta 33 02\nT0 @0 meta 96 null\n@5 marker mk\n"
         "T0 close -1\nend\n"},
        {"system common bytes consume only themselves",
         smfFile(1, 96, {{0x00, 0xF8, 0x00, 0xF4, 0x00, 0x90, 0x3C, 0x40}}),
         "header\ncreate 0\nT0 @0 90 3C 40\nT0 close -1\nend\n"},
        {"events after the end of track make a new track",
         smfFile(1, 96, {{0x00, 0xFF, 0x2F, 0x00, 0x01, 0xC0, 0x01}}),
         "header\ncreate 0\nT0 close 0\ncreate 0\nT0 @1 C0 01 00\nT0 close -1\nend\n"},
        {"header of length 8 skips its two extra bytes",
         []
         {
             // The declared length is 8 instead of the usual 6, so the track chunk starts at byte
             // 16 and not at 14. A reader that assumed a fixed header size would miss it.
             Bytes file = headerChunk(1, 1, 96, 8);
             const Bytes chunk = trackChunk({0x00, 0xC0, 0x01});
             file.insert(file.end(), chunk.begin(), chunk.end());
             return file;
         }(),
         "header\ncreate 0\nT0 @0 C0 01 00\nT0 close -1\nend\n"},
        {"unknown chunk skipped and counted",
         []
         {
             // The header announces three chunks, the unknown one included. It uses up index 0, so
             // the two tracks behind it are reported as 1 and 2.
             Bytes file = headerChunk(1, 3, 96);
             for (const Bytes& chunk :
                  {trackChunk({0x01, 0x02, 0x03}, 0x4D54726C), trackChunk({0x00, 0xC0, 0x01}),
                   trackChunk({0x00, 0xC0, 0x02})})
                 file.insert(file.end(), chunk.begin(), chunk.end());
             return file;
         }(),
         "header\ncreate 1\nT1 @0 C0 01 00\nT1 close -1\ncreate 2\nT2 @0 C0 02 00\nT2 close -1\nend\n"},
        {"deltas add up within a chunk", smfFile(1, 96, {{0x81, 0x00, 0xC0, 0x01, 0x7F, 0xC0, 0x02}}),
         "header\ncreate 0\nT0 @128 C0 01 00\nT0 @255 C0 02 00\nT0 close -1\nend\n"},
        {"data bytes keep their low seven bits, with and without running status",
         smfFile(1, 96,
                 {{0x00, 0x90, 0xBC, 0x90, 0x00, 0x3E, 0xC0, 0x00, 0xC1, 0x85, 0x00, 0xE0, 0xFF, 0xFF}}),
         "header\ncreate 0\nT0 @0 90 3C 10\nT0 @0 90 3E 40\nT0 @0 C1 05 00\nT0 @0 E0 7F 7F\nT0 close "
         "-1\nend\n"},
    };
    // EXPECT lets the remaining cases run after a failure, and the case name tells which one it
    // was.
    for (const Case& each : cases)
        EXPECT_EQ(smfCodecRead(each.file), each.log) << each.name;
}

TEST(MidiFileReader, DividesFormatZeroByChannel)
{
    // Metas and sysex go with the latest channel's track; no track for end of track.
    const Bytes events = {0x00, 0xFF, 0x7F, 0x01, 0x05, 0x00, 0xC3, 0x07, 0x00, 0xF0, 0x01, 0xF7,
                          0x00, 0x99, 0x24, 0x64, 0x00, 0x24, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    // With splitting on, a track is asked for before each event and not once per chunk, hence the
    // repeated create 3 and create 9. The first meta precedes any channel event and goes to 0. The
    // close line names no track and has -1 although the chunk does hold an end of track; the
    // format 1 file below gets the same kind of close line, because it is read with the setting
    // on.
    EXPECT_EQ(smfCodecRead(smfFile(0, 96, {events}), true),
              "header\ncreate 0\nT0 @0 meta 127 05\ncreate 3\nT3 @0 C3 07 00\ncreate 3\nT3 @0 sysex F0 F7\n"
              "create 9\nT9 @0 99 24 64\ncreate 9\nT9 @0 99 24 00\nT? close -1\nend\n");
    // A format 1 file is never divided.
    EXPECT_EQ(smfCodecRead(smfFile(1, 96, {{0x00, 0xC3, 0x07, 0x00, 0xC5, 0x01}}), true),
              "header\ncreate 0\nT0 @0 C3 07 00\nT0 @0 C5 01 00\nT? close -1\nend\n");
}

TEST(MidiFileReader, ReadsTheHeader)
{
    struct Case
    {
        const char* name;
        Bytes file;
        bool ok;
        // The values stand in the order format, track count, SMPTE flag, division, frames. For the
        // failing cases they stay empty, since nothing compares them.
        SmfHeader header;
    };
    // A division word with its top bit set is split in two: 0xE728 gives the signed high byte 0xE7
    // = -25 as frames and the low byte 0x28 = 40 as ticks. 0xE350 gives -29 and 80 likewise. The
    // frames keep their negative sign.
    const Case cases[] = {
        {"ticks", headerChunk(1, 2, 480), true, {1, 2, 0, 480, 0}},
        {"SMPTE 25 frames, 40 ticks", headerChunk(0, 1, 0xE728), true, {0, 1, 1, 40, -25}},
        {"SMPTE 30 drop frames", headerChunk(0, 1, 0xE350), true, {0, 1, 1, 80, -29}},
        {"format 2", headerChunk(2, 3, 96), true, {2, 3, 0, 96, 0}},
        {"no MThd", Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, false, {}},
        {"header shorter than its fields", headerChunk(0, 1, 96, 4), false, {}},
        {"cut", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}, false, {}},
    };
    for (const Case& each : cases)
    {
        FMemoryStream stream;
        stream.writeRaw(each.file.data(), int64(each.file.size()));
        stream.seek(0, 0);
        LoggingReader reader(stream);
        ASSERT_EQ(reader.readHeader(), each.ok) << each.name;
        if (!each.ok)
        {
            // readFile fails before any callback.
            EXPECT_FALSE(reader.readFile(-1.0)) << each.name;
            // Not even the header line is logged, so a client never sees the fields of a header
            // that could not be read.
            EXPECT_TRUE(reader.log.empty()) << each.name;
            continue;
        }
        const SmfHeader& h = reader.getHeader();
        EXPECT_EQ(h.format, each.header.format) << each.name;
        EXPECT_EQ(h.trackCount, each.header.trackCount) << each.name;
        EXPECT_EQ(h.isSmpte, each.header.isSmpte) << each.name;
        EXPECT_EQ(h.division, each.header.division) << each.name;
        EXPECT_EQ(h.smpteFrames, each.header.smpteFrames) << each.name;

        // The writer gives the division word back.
        FMemoryStream out;
        MidiFileWriter writer(&out);
        ASSERT_TRUE(writer.writeHeader(h));
        // The first 14 bytes are the complete header chunk: four of identifier, four of length and
        // six of fields.
        EXPECT_EQ(streamBytes(out), Bytes(each.file.begin(), each.file.begin() + 14)) << each.name;
    }
    // A refused header stops before the tracks.
    FMemoryStream stream;
    const Bytes file = smfFile(1, 96, {{0x00, 0xC0, 0x01}});
    stream.writeRaw(file.data(), int64(file.size()));
    stream.seek(0, 0);
    LoggingReader refusing(stream);
    // The refusal makes readFile return false, and neither a track nor the closing end line is
    // reported afterwards.
    refusing.acceptHeader = false;
    EXPECT_FALSE(refusing.readFile(-1.0));
    EXPECT_EQ(refusing.joined(), "header\n");
}

TEST(MidiFileReader, ReadsAFileBehindOtherBytes)
{
    // The header is read from where the stream stood when the reader was made.
    FMemoryStream stream;
    const Bytes prefix = {'R', 'I', 'F', 'F', 1, 2, 3};
    const Bytes file = smfFile(1, 96, {{0x00, 0xC0, 0x01}});
    stream.writeRaw(prefix.data(), int64(prefix.size()));
    stream.writeRaw(file.data(), int64(file.size()));
    // The stream is placed at byte 7, behind the prefix, before the reader is made. Rewinding to 0
    // here would make the reader meet the prefix instead of a header.
    stream.seek(int64(prefix.size()), 0);
    LoggingReader reader(stream);
    EXPECT_TRUE(reader.readFile(-1.0));
    EXPECT_EQ(reader.joined(), "header\ncreate 0\nT0 @0 C0 01 00\nT0 close -1\nend\n");
}

TEST(MidiFileReader, VariableLengthNumbers)
{
    struct Case
    {
        int32 value;
        Bytes bytes;
    };
    // The values sit at the edges of the encoding, seven bits to a byte with the top bit set on
    // all but the last. 0x80 is 1 * 128 + 0 and so 81 00; 0x2000 is 64 * 128 and so C0 00.
    // 0x0FFFFFFF fills four bytes and is the largest number that fits.
    const Case cases[] = {{0, {0x00}},
                          {0x7F, {0x7F}},
                          {0x80, {0x81, 0x00}},
                          {0x2000, {0xC0, 0x00}},
                          {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
                          {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}}};
    for (const Case& each : cases)
    {
        EXPECT_EQ(smfCodecVariable(each.value), each.bytes) << each.value;
        FMemoryStream stream;
        stream.writeRaw(each.bytes.data(), int64(each.bytes.size()));
        stream.seek(0, 0);
        LoggingReader reader(stream);
        uint32 value = 0;
        int32 count = 0;
        ASSERT_TRUE(reader.readVariableLength(value, count)) << each.value;
        EXPECT_EQ(value, uint32(each.value));
        // The count is the number of bytes consumed, which lets a caller keep track of how much of
        // a chunk is left.
        EXPECT_EQ(count, int32(each.bytes.size()));
    }
    // A negative value is written as its low 7 bits.
    EXPECT_EQ(smfCodecVariable(-1), Bytes{0x7F});
    // A fifth byte fails, and so does a number cut short.
    for (const Bytes& bad : {Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, Bytes{0x81}})
    {
        FMemoryStream stream;
        stream.writeRaw(bad.data(), int64(bad.size()));
        stream.seek(0, 0);
        LoggingReader reader(stream);
        uint32 value = 0;
        int32 count = 0;
        EXPECT_FALSE(reader.readVariableLength(value, count)) << hex(bad);
    }
}

// Sizes come from outside: every count is bounded by its chunk, a fifth
// length byte fails the track, and the next chunk is read at the declared end.
TEST(MidiFileReader, BoundsEverySizeByItsChunk)
{
    // A sound chunk placed behind each damaged one: its program change appears in the log only if
    // the reader found the declared end of the first chunk again.
    const Bytes next = {0x00, 0xC0, 0x09};
    struct Case
    {
        const char* name;
        Bytes first;
        const char* log;
    };
    // Index 1 without a create 0 shows that the damaged chunk made no track at all. The missing
    // "failed" shows that damage inside one chunk does not make the whole read fail.
    const char* kNextOnly = "header\ncreate 1\nT1 @0 C0 09 00\nT1 close -1\nend\n";
    // A count is held against what is left of the chunk before its data is reported: a sysex that
    // claims 5 bytes where 2 remain is not delivered, not even in part. The denominator is a power
    // of two, so 0x28 = 40 is limited to 6 and gives 64, while a tempo or signature with unusable
    // values is passed over.
    const Case cases[] = {
        {"sysex count FFFFFFFF", {0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 0x01}, kNextOnly},
        {"sysex count past the chunk", {0x00, 0xF0, 0x05, 0x01, 0xF7}, kNextOnly},
        {"five-byte delta", {0x80, 0x80, 0x80, 0x80, 0x00, 0xC0, 0x01}, kNextOnly},
        {"meta count past the chunk", {0x00, 0xFF, 0x01, 0x40, 'x'}, kNextOnly},
        {"channel event cut", {0x00, 0x90, 0x3C}, kNextOnly},
        {"sysex of count 0 skipped", {0x00, 0xF0, 0x00, 0x00, 0xC0, 0x01},
         "header\ncreate 0\nT0 @0 C0 01 00\nT0 close -1\ncreate 1\nT1 @0 C0 09 00\nT1 close -1\nend\n"},
        {"short tempo, tempo 0, numerator 0 skipped",
         {0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1, 0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x58, 0x04,
          0x00, 0x02, 0x18, 0x08, 0x00, 0xFF, 0x58, 0x01, 0x04},
         kNextOnly},
        {"denominator power clamped to 6", {0x00, 0xFF, 0x58, 0x02, 0x03, 0x28},
         "header\n@0 signature 3/64\ncreate 1\nT1 @0 C0 09 00\nT1 close -1\nend\n"},
    };
    for (const Case& each : cases)
        EXPECT_EQ(smfCodecRead(smfFile(1, 96, {each.first, next})), each.log) << each.name;

    // What came before the damage is kept and closed.
    EXPECT_EQ(smfCodecRead(smfFile(1, 96, {{0x00, 0xC0, 0x01, 0x00, 0xF0, 0x7F}, next})),
              "header\ncreate 0\nT0 @0 C0 01 00\nT0 close -1\ncreate 1\nT1 @0 C0 09 00\nT1 close -1\nend\n");

    // The next header is read at the chunk's declared end.
    Bytes file = headerChunk(1, 2, 96);
    Bytes first = trackChunk({0x00, 0xC0, 0x01, 0x00, 0xC0, 0x02});
    first[7] = 3; // declared 3 bytes: only the first program change
    // Only 11 bytes are copied, the 8 of the chunk's head and the 3 now declared, so the following
    // chunk starts exactly at the declared end.
    file.insert(file.end(), first.begin(), first.begin() + 11);
    const Bytes second = trackChunk(next);
    file.insert(file.end(), second.begin(), second.end());
    EXPECT_EQ(smfCodecRead(file),
              "header\ncreate 0\nT0 @0 C0 01 00\nT0 close -1\ncreate 1\nT1 @0 C0 09 00\nT1 close -1\nend\n");

    // A declared length beyond the file reads what is there and stops.
    Bytes cut = smfFile(1, 96, {{0x00, 0xC0, 0x01, 0x00, 0xC0, 0x02}});
    // Byte 21 is the lowest byte of the track's length: 14 bytes of header, 4 of identifier, then
    // the last of four length bytes. It turns a length of 6 into 64.
    cut[21] = 0x40;
    EXPECT_EQ(smfCodecRead(cut), "header\ncreate 0\nT0 @0 C0 01 00\nT0 @0 C0 02 00\nT0 close -1\nend\n");
    // More chunks announced than present.
    Bytes many = smfFile(1, 96, {next});
    // Byte 11 is the low byte of the track count, which follows the identifier, the length and the
    // format. The single chunk is read, and the end of the stream ends the file without a failure.
    many[11] = 40;
    EXPECT_EQ(smfCodecRead(many), "header\ncreate 0\nT0 @0 C0 09 00\nT0 close -1\nend\n");
}

// Walks through the order the writer demands: header, then beginTrack, events and endTrack for
// each track, then finishFile. A true result does not mean that bytes were written, since an event
// out of time order is dropped and still returns true; false marks a call that is refused.
TEST(MidiFileWriter, WritesTimedEventsWithRunningStatus)
{
    FMemoryStream stream;
    MidiFileWriter writer(&stream);
    EXPECT_FALSE(writer.beginTrack(nullptr)) << "no header yet";
    EXPECT_FALSE(writer.endTrack()) << "no open track";
    // The track count of 7 is deliberately not the real one: after finishFile the header holds the
    // number of tracks written, 3.
    ASSERT_TRUE(writer.writeHeader({1, 7, 0, 96, 0}));
    EXPECT_TRUE(writer.writeHeader({0, 1, 0, 480, 0})) << "a second header writes nothing";
    ASSERT_TRUE(writer.beginTrack(u"Bass"));
    EXPECT_FALSE(writer.beginTrack(nullptr)) << "a track is open";
    EXPECT_TRUE(writer.writeChannelEvent(0, 0x90, 60, 100));
    EXPECT_TRUE(writer.writeChannelEvent(10, 0x90, 62, 100)) << "running status";
    // Time 5 lies before the last event at 10 and would need a negative delta. The event is
    // dropped, and the next one is still measured from 10.
    EXPECT_TRUE(writer.writeChannelEvent(5, 0x90, 64, 100)) << "earlier: dropped";
    // With no data pointer the last two arguments are a byte count and a number to write in that
    // many bytes, here the single byte 02. The call with a count of 5 further down is refused for
    // that reason.
    EXPECT_TRUE(writer.writeMetaAt(0x21, 10, nullptr, 1, 2));
    EXPECT_TRUE(writer.writeChannelEvent(10, 0x90, 60, 0)) << "status repeated after a meta";
    // The delta is 200 - 10 = 190, or 1 * 128 + 62, written as 81 3E. A program change has one
    // data byte, so the 99 does not reach the file.
    EXPECT_TRUE(writer.writeChannelEvent(200, 0xC1, 5, 99)) << "one data byte";
    // This writes only the delta, F0 and the count. The caller must then supply exactly the
    // announced 3 bytes, the closing F7 among them.
    EXPECT_TRUE(writer.writeSysexStart(200, 3));
    EXPECT_TRUE(writer.writeRaw(Bytes{0x43, 0x12, 0xF7}.data(), 3));
    EXPECT_TRUE(writer.writeChannelEvent(200, 0xC1, 6, 0)) << "status repeated after sysex";
    // The fraction is cut off, not rounded: the file gets 07 A1 20, which is 500000.
    EXPECT_TRUE(writer.writeTempo(200, 500000.9f));
    EXPECT_TRUE(writer.writeTimeSignature(200, 6, 8));
    EXPECT_FALSE(writer.writeMetaAt(0x20, 200, nullptr, 5, 0)) << "more than 4 value bytes";
    EXPECT_FALSE(writer.writeChannelEvent(300, 0xF8, 0, 0)) << "no channel status";
    EXPECT_FALSE(writer.writeChannelEvent(300, 0x3C, 0, 0)) << "a data byte as status";
    // The refused calls at time 300 have not moved the writer's clock: this event gets the delta
    // 300 - 200 = 100, the 0x64 inserted in the expected bytes below.
    EXPECT_TRUE(writer.writeChannelEvent(300, 0xB1, 0x87, 0xFF)) << "data bytes keep their low seven bits";
    ASSERT_TRUE(writer.endTrack());
    ASSERT_TRUE(writer.beginTrack(nullptr));
    ASSERT_TRUE(writer.endTrack());
    // An empty name differs from none: nullptr writes no name event, while an empty string writes
    // one of length 0.
    ASSERT_TRUE(writer.beginTrack(u""));
    ASSERT_TRUE(writer.endTrack());
    ASSERT_TRUE(writer.finishFile());
    EXPECT_EQ(writer.getHeader().trackCount, 3);

    const Bytes track1 = {0x00, 0xFF, 0x03, 0x04, 'B',  'a',  's',  's',  0x00, 0x90, 60,   100,  0x0A, 62,
                          100,  0x00, 0xFF, 0x21, 0x01, 0x02, 0x00, 0x90, 60,   0,    0x81, 0x3E, 0xC1, 5,
                          0x00, 0xF0, 0x03, 0x43, 0x12, 0xF7, 0x00, 0xC1, 6,    0x00, 0xFF, 0x51, 0x03, 0x07,
                          0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 6,    3,    24,   8,    0x00, 0xFF, 0x2F, 0x00};
    // A refused event leaves nothing behind.
    Bytes expected = headerChunk(1, 3, 96);
    Bytes body = track1;
    // The last four bytes of the body are the end of track event, 00 FF 2F 00, so the control
    // change goes in ahead of them.
    body.insert(body.end() - 4, {0x64, 0xB1, 0x07, 0x7F});
    for (const Bytes& chunk : {trackChunk(body), trackChunk({0x00, 0xFF, 0x2F, 0x00}),
                               trackChunk({0x00, 0xFF, 0x03, 0x00, 0x00, 0xFF, 0x2F, 0x00})})
        expected.insert(expected.end(), chunk.begin(), chunk.end());
    // Comparing hex text makes a failure readable as bytes.
    EXPECT_EQ(hex(streamBytes(stream)), hex(expected));
}

TEST(MidiFileWriter, RangeStartIsTimeZero)
{
    FMemoryStream stream;
    MidiFileWriter writer(&stream);
    // Both ends belong to the range, and its start is subtracted from every time: the event at 960
    // gets delta 0 and the one at 1920 gets 960, which is 7 * 128 + 64 and so 87 40. Events
    // outside return true as if written.
    writer.setRange(960, 1920);
    ASSERT_TRUE(writer.writeHeader({0, 1, 0, 480, 0}));
    ASSERT_TRUE(writer.beginTrack(nullptr));
    EXPECT_TRUE(writer.writeChannelEvent(900, 0xB0, 7, 1)) << "before the range: dropped";
    EXPECT_TRUE(writer.writeChannelEvent(960, 0xB0, 7, 2));
    EXPECT_TRUE(writer.writeChannelEvent(1920, 0xB0, 7, 3));
    EXPECT_TRUE(writer.writeChannelEvent(1921, 0xB0, 7, 4)) << "past the range: dropped";
    ASSERT_TRUE(writer.endTrack());
    ASSERT_TRUE(writer.finishFile());
    const Bytes all = streamBytes(stream);
    // Skips the 14 bytes of the header chunk and the 8 of the track chunk's head, which leaves
    // only the events.
    EXPECT_EQ(hex(Bytes(all.begin() + 22, all.end())), "00 B0 07 02 87 40 07 03 00 FF 2F 00");

    // Without a stream nothing is written and nothing can be opened.
    MidiFileWriter none(nullptr);
    // A writer without a stream accepts the header call, so the missing stream first shows when
    // beginTrack returns false.
    EXPECT_TRUE(none.writeHeader({0, 1, 0, 480, 0}));
    EXPECT_FALSE(none.beginTrack(nullptr));
}

TEST(MidiFileCodec, PrivateRecordIsFoundByItsIdentifier)
{
    // Format 1: searched in the second chunk only.
    FMemoryStream stream;
    MidiFileWriter writer(&stream);
    ASSERT_TRUE(writer.writeHeader({1, 2, 0, 480, 0}));
    ASSERT_TRUE(writer.beginTrack(nullptr));
    ASSERT_TRUE(writer.endTrack());
    ASSERT_TRUE(writer.beginTrack(nullptr));
    ASSERT_TRUE(writer.writeChannelEvent(0, 0x90, 60, 100));
    ASSERT_TRUE(writer.writeChannelEvent(0, 0x90, 61, 100));
    // Each writePrivateMeta call returns the size of the event it wrote through its last argument.
    int64 first = 0, second = 0;
    // Notes the stream position between the two records, which is where the second one begins, to
    // be compared with what the finder reports.
    const int64 secondAt = [&] {
        EXPECT_TRUE(writer.writePrivateMeta(0x51564D31, 3, Bytes{1, 2}.data(), 2, first));
        return stream.tell();
    }();
    ASSERT_TRUE(writer.writePrivateMeta(0x51564D32, -2, Bytes{9, 8, 7}.data(), 3, second));
    ASSERT_TRUE(writer.endTrack());
    ASSERT_TRUE(writer.finishFile());
    // A record adds 10 bytes to its payload: 2 bytes of payload make an event of 12, and 3 make
    // one of 13.
    EXPECT_EQ(first, 3 + 1 + 6 + 2);
    EXPECT_EQ(second, 3 + 1 + 6 + 3);

    stream.seek(0, 0);
    MidiFileReader::PrivateMeta found;
    LoggingReader finder(stream);
    // The first record has another identifier and must be passed over, along with the two notes
    // before it.
    ASSERT_TRUE(finder.findPrivateMeta(0x51564D32, found));
    EXPECT_EQ(found.eventPosition, secondAt);
    EXPECT_EQ(found.eventSize, second);
    EXPECT_EQ(found.payloadLength, 3);
    EXPECT_EQ(found.value, -2);
    const Bytes all = streamBytes(stream);
    EXPECT_EQ(hex(Bytes(all.begin() + found.payloadPosition, all.begin() + found.payloadPosition + 3)),
              "09 08 07");
    // This is the place of the second chunk's length field: 14 bytes of header, a first chunk of 8
    // bytes of head and 4 of end of track, then 4 of identifier, which makes 30.
    EXPECT_EQ(found.chunkLengthPosition, 14 + 8 + 4 + 4);
    // The length covers the chunk's events only, so the header, the whole 12-byte first chunk and
    // the second chunk's own 8-byte head are taken off the file size.
    EXPECT_EQ(found.chunkLength, uint32(all.size() - 14 - 12 - 8));
    EXPECT_FALSE(finder.findPrivateMeta(0x51564D33, found)) << "an identifier not present";

    // Not searched in the first chunk of a format 1 file.
    FMemoryStream other;
    MidiFileWriter otherWriter(&other);
    ASSERT_TRUE(otherWriter.writeHeader({1, 2, 0, 480, 0}));
    ASSERT_TRUE(otherWriter.beginTrack(nullptr));
    int64 written = 0;
    ASSERT_TRUE(otherWriter.writePrivateMeta(0x51564D32, 0, Bytes{1}.data(), 1, written));
    ASSERT_TRUE(otherWriter.endTrack());
    ASSERT_TRUE(otherWriter.beginTrack(nullptr));
    ASSERT_TRUE(otherWriter.endTrack());
    other.seek(0, 0);
    LoggingReader otherFinder(other);
    EXPECT_FALSE(otherFinder.findPrivateMeta(0x51564D32, found));
    // An empty payload is not found either.
    FMemoryStream empty;
    MidiFileWriter emptyWriter(&empty);
    // In format 0 the only chunk is the one searched, so the failure below comes from the empty
    // payload and not from the choice of chunk.
    ASSERT_TRUE(emptyWriter.writeHeader({0, 1, 0, 480, 0}));
    ASSERT_TRUE(emptyWriter.beginTrack(nullptr));
    ASSERT_TRUE(emptyWriter.writePrivateMeta(0x51564D32, 0, nullptr, 0, written));
    ASSERT_TRUE(emptyWriter.endTrack());
    empty.seek(0, 0);
    LoggingReader emptyFinder(empty);
    EXPECT_FALSE(emptyFinder.findPrivateMeta(0x51564D32, found));
    EXPECT_EQ(found.payloadLength, 0);
    // The record was met and its position filled in although the result is false: 22 is the first
    // byte after the chunk's head. Callers have to go by the returned value, not by whether the
    // fields were set.
    EXPECT_EQ(found.eventPosition, 14 + 8);
}

// Runs the writer's output through the reader. The first chunk holds only tempo and signature and
// makes no track, so the notes arrive as track 1, and the count given as 0 comes back as 2.
TEST(MidiFileCodec, WrittenFileReadsBack)
{
    FMemoryStream stream;
    MidiFileWriter writer(&stream);
    ASSERT_TRUE(writer.writeHeader({1, 0, 0, 240, 0}));
    ASSERT_TRUE(writer.beginTrack(nullptr));
    ASSERT_TRUE(writer.writeTempo(0, 600000.0f));
    ASSERT_TRUE(writer.writeTimeSignature(0, 7, 8));
    ASSERT_TRUE(writer.endTrack());
    ASSERT_TRUE(writer.beginTrack(u"Lead"));
    ASSERT_TRUE(writer.writeChannelEvent(0, 0x92, 60, 100));
    // 0x0FFFFFF0 is 268435440, close to the largest delta that four bytes can hold; the later
    // event at 0x0FFFFFF1 needs a delta of just 1.
    ASSERT_TRUE(writer.writeChannelEvent(0x0FFFFFF0, 0x82, 60, 64));
    ASSERT_TRUE(writer.writeSysexStart(0x0FFFFFF0, 2));
    ASSERT_TRUE(writer.writeRaw(Bytes{0x7E, 0xF7}.data(), 2));
    ASSERT_TRUE(writer.writeChannelEvent(0x0FFFFFF1, 0xE2, 0, 64));
    ASSERT_TRUE(writer.endTrack());
    ASSERT_TRUE(writer.finishFile());
    stream.seek(0, 0);
    LoggingReader reader(stream);
    ASSERT_TRUE(reader.readFile(-1.0));
    EXPECT_EQ(reader.getHeader().trackCount, 2);
    // The end of track is written at the time of the last event, hence close 268435441. The name
    // stands first in the chunk but is reported only just before the close.
    EXPECT_EQ(reader.joined(), "header\n@0 tempo 600000\n@0 signature 7/8\ncreate 1\nT1 @0 92 3C 64\n"
                               "T1 @268435440 82 3C 40\nT1 @268435440 sysex F0 7E F7\nT1 @268435441 E2 00 40\n"
                               "T1 name Lead\nT1 close 268435441\nend\n");
}
