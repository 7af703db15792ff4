// Reading a MIDI file into a flattener: one time-ordered list, notes paired,
// the tempo, signature and information keys; and the keys side by side with
// what Python's mido reads from the real files of openttd-openmsx.
#include "midi/smf/mmidifileflattener.h"

#include "audio/files/formats/mediainfo.h"
#include "base/streams/fmemorystream.h"
#include "base/utilities/cmrational.h"
#include "midi/model/mmidievent.h"
#include "midi/smf/mmidifilereader.h"
#include "model/tempo/mtempotrackevent.h"
#include "testsupport/perfileanswers.h"
#include "testsupport/testsupport.h"

#include "smftesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

using namespace SmfTesting;
using namespace QuivraTesting;

namespace
{

// Writes the bytes into a memory stream and runs the same reader the import uses, but into a
// flattener instead of a project. The answer is the reader's own, so a test can tell a refused
// file from an empty one.
bool midiFlattenRead(const Bytes& file, MMidiFileFlattener& into)
{
    FMemoryStream stream;
    stream.writeRaw(file.data(), int64(file.size()));
    // The write leaves the stream at its end; without going back to 0 the reader would find no
    // header.
    stream.seek(0, 0);
    MMidiFileReader reader(stream, nullptr, false, -1.0, nullptr);
    return reader.readIntoFlattener(into);
}

std::string midiFlattenText(MMidiFileFlattener& f, const char* key)
{
    std::string text;
    return MediaInfo::getText(&f.getAttributes(), key, text) ? text : "<none>";
}

// The answer of getInt is not used: the -1 set beforehand stands for a missing key, which the test
// of refused files relies on.
int64 midiFlattenInt(MMidiFileFlattener& f, const char* key)
{
    int64 value = -1;
    MediaInfo::getInt(&f.getAttributes(), key, value);
    return value;
}

double midiFlattenFloat(MMidiFileFlattener& f, const char* key)
{
    double value = -1.0;
    MediaInfo::getFloat(&f.getAttributes(), key, value);
    return value;
}

// Numerator and denominator are printed as they are stored. The tests expect "4/4" and "6/8", so
// the stored fraction must not be reduced to 1/1 or 3/4.
std::string midiFlattenSignature(MMidiFileFlattener& f)
{
    auto* rational = dynamic_cast<CmRational*>(MediaInfo::getObject(&f.getAttributes(), "MusicalSignature"));
    return rational ? std::to_string(rational->getNumerator()) + "/" + std::to_string(rational->getDenominator())
                    : "<none>";
}

} // namespace

// With 96 ticks to the quarter, file ticks are multiplied by 480 / 96 = 5. The second chunk's
// deltas 0x30 and 0x30 put its events at 48 and 96, so 240 and 480. The delta 0x83 0x00 is 3 x 128
// = 384, which gives 480 file ticks and so 2400. Neither chunk has an end-of-track event, and the
// read must still succeed.
TEST(MidiFileFlattener, MergesChunksInTimeOrderAndPairsNotes)
{
    // Chunk 0 and 1 both at tick 0; chunk 1 holds two note-ons of 60 and one note-off.
    const Bytes first = {0x00, 0xFF, 0x03, 0x04, 'S', 'o', 'n', 'g', 0x00, 0xC2, 0x05, 0x60, 0xB2, 0x07, 0x64,
                         0x00, 0xFF, 0x02, 0x02, '(', 'c'};
    const Bytes second = {0x00, 0xC1, 0x06, 0x00, 0x91, 60, 100, 0x30, 0x91, 60, 90, 0x30, 0x81, 60, 0,
                          0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x83, 0x00, 0x91, 72, 80};
    MMidiFileFlattener f;
    ASSERT_TRUE(midiFlattenRead(smfFile(1, 96, {first, second}), f));
    std::vector<std::string> got;
    for (int32 i = 0; i < f.count(); ++i)
    {
        auto* event = static_cast<MMidiEvent*>(f.at(i));
        got.push_back(std::string(event->className()) + " " + std::to_string(int(event->getStart())) + " " +
                      std::to_string(event->getData1()) + " " +
                      (event->isA("MMidiNote") ? std::to_string(int(event->getLength())) : "-"));
    }
    // Events of the same time keep the order of their chunks: program 5 before 6, the controller
    // before the sysex. Both notes of pitch 60 end at 480, with lengths 480 - 0 and 480 - 240. The
    // note at 2400 has no note-off and keeps length 0.
    const std::vector<std::string> expected = {
        "MMidiProgramChange 0 5 -", "MMidiProgramChange 0 6 -", "MMidiNote 0 60 480", "MMidiNote 240 60 240",
        "MMidiController 480 7 -",  "MMidiSysex 480 0 -",       "MMidiNote 2400 72 0"};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(f.getChannelProgram(2), 5);
    EXPECT_EQ(f.getChannelProgram(1), 6);
    // -1 marks a channel without a program change; 0 would be a real program.
    EXPECT_EQ(f.getChannelProgram(0), -1);
    EXPECT_EQ(midiFlattenText(f, "SmfSongName"), "Song");
    EXPECT_EQ(midiFlattenText(f, "SmfCopyRight"), "(c");
    EXPECT_EQ(midiFlattenInt(f, "SmfTrackCount"), 2);
    EXPECT_EQ(midiFlattenInt(f, "SmfFileType"), 1);
    // The last note at 2400 lies in bar 2 (0-based 1) of 4/4.
    EXPECT_EQ(midiFlattenInt(f, "SmfBarCount"), 2);
    EXPECT_DOUBLE_EQ(f.getLastNoteTime(), 2400.0);
}

// Covers the values that stand in when a file says nothing, the mode that stores no channel
// events, failed reads and the copy.
TEST(MidiFileFlattener, DefaultsTypesAndSkippedChannelEvents)
{
    const Bytes notes = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    MMidiFileFlattener plain;
    ASSERT_TRUE(midiFlattenRead(smfFile(2, 96, {notes}), plain));
    EXPECT_DOUBLE_EQ(midiFlattenFloat(plain, "MusicalTempo"), 120.0);
    EXPECT_EQ(midiFlattenSignature(plain), "4/4");
    EXPECT_EQ(midiFlattenInt(plain, "SmfFileType"), 0) << "format 2";
    // The file has no tempo event, yet the track holds one at 0, so a tempo can be asked for at
    // any time.
    EXPECT_EQ(plain.getTempoTrack()->countEvents(), 1);
    EXPECT_NEAR(plain.getTempoTrack()->getTempo(0.0), 120.0, 1e-4);
    EXPECT_EQ(plain.getSignatureTrack()->countEvents(), 1);
    EXPECT_EQ(midiFlattenText(plain, "SmfSongName"), "<none>");
    EXPECT_EQ(plain.count(), 1);

    // 90 BPM and 6/8 at 0; channel events skipped.
    const Bytes timing = {0x00, 0xFF, 0x51, 0x03, 0x0A, 0x2C, 0x2B, 0x00, 0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08,
                          0x00, 0xFF, 0x01, 0x02, 'T', 'x', 0x00, 0x90, 60, 100, 0x87, 0x40, 0x80, 60, 0};
    MMidiFileFlattener info(true);
    ASSERT_TRUE(midiFlattenRead(smfFile(0, 480, {timing}), info));
    EXPECT_EQ(info.count(), 0);
    EXPECT_NEAR(midiFlattenFloat(info, "MusicalTempo"), 90.0, 1e-3);
    EXPECT_EQ(midiFlattenSignature(info), "6/8");
    // Without a track name, a plain text event gives the song its name.
    EXPECT_EQ(midiFlattenText(info, "SmfSongName"), "Tx");
    // The note-off at 960 in 6/8 (1440 ticks a bar) lies in bar 1.
    EXPECT_EQ(midiFlattenInt(info, "SmfBarCount"), 1);
    EXPECT_EQ(midiFlattenInt(info, "SmfFileType"), 0);

    // Refused and damaged files.
    MMidiFileFlattener refused;
    // The top bit of 0xE728 is set, which means SMPTE time: no ticks to the quarter note, so no
    // scale to ticks of 480. A division of 0 below leaves no scale either.
    EXPECT_FALSE(midiFlattenRead(smfFile(1, 0xE728, {notes}), refused));
    EXPECT_FALSE(midiFlattenRead(smfFile(1, 0, {notes}), refused));
    // The sysex claims 0x40 = 64 bytes but one is left in the chunk. The good chunk before it does
    // not save the read.
    EXPECT_FALSE(midiFlattenRead(smfFile(1, 96, {notes, {0x00, 0xF0, 0x40, 0x01}}), refused));
    EXPECT_EQ(refused.count(), 0) << "a damaged chunk leaves no events of the read";
    // The information keys are not written by a failed read either, so the helper's -1 comes back.
    EXPECT_EQ(midiFlattenInt(refused, "SmfTrackCount"), -1);

    // A copy keeps the events, the tracks and the information.
    MMidiFileFlattener copy(plain);
    EXPECT_EQ(copy.count(), 1);
    EXPECT_DOUBLE_EQ(midiFlattenFloat(copy, "MusicalTempo"), 120.0);
    // The copy has a tempo track object of its own; with a shared one, a change to either
    // flattener would show in both.
    EXPECT_NE(copy.getTempoTrack(), plain.getTempoTrack());
}

// The script works out the keys again from mido's messages and prints them as one line; the test
// builds the same line from the flattener and compares the two as text.
TEST(MidiFileFlattener, KeysEqualMidosOnTheRealFiles)
{
    TempFolder folder("smfflattenmido");
    // The rules the script sets: the tempo is the first one at tick 0, else 120; of two signatures
    // at one tick the later wins; 4/4 is put at 0 if nothing is there. A signature's stretch
    // counts as whole bars rounded up: 4/4 from 0 to 4800 gives 4800 / 1920 = 2.5, so 3 bars. In
    // the last stretch the bars before the last note are rounded down, and 1 is added at the end.
    ASSERT_TRUE(writeFile(folder.at("info.py"), R"py(
import sys, mido
# mido reads texts as Latin-1: written back the same way they are the file's bytes.
sys.stdout.reconfigure(encoding='latin-1')
# argv: the files. Prints a line "file<tab>keys" for each.
def keys_of(path):
    f = mido.MidiFile(path)
    scale = 480.0 / f.ticks_per_beat
    tempo = None
    sigs = []
    song = None
    copyright = None
    last = 0.0
    for index, track in enumerate(f.tracks):
        now = 0
        for msg in track:
            now += msg.time
            t = now * scale
            if msg.type == 'set_tempo' and tempo is None and now == 0 and msg.tempo > 0:
                tempo = 60000000.0 / msg.tempo
            elif msg.type == 'time_signature' and msg.numerator > 0:
                sigs.append((round(t), msg.numerator, min(msg.denominator, 64)))
            elif msg.type in ('track_name', 'text') and (index == 0 or f.type == 0) and song is None:
                # An empty text names nothing.
                song = (msg.name if msg.type == 'track_name' else msg.text) or None
            elif msg.type == 'copyright':
                copyright = msg.text
            elif msg.type in ('note_on', 'note_off'):
                last = max(last, t)
    sigs.sort(key=lambda s: s[0])
    table = {}
    for s in sigs:
        table[s[0]] = s
    if 0 not in table:
        table[0] = (0, 4, 4)
    sigs = sorted(table.values())
    bar = 0
    for i, (pos, n, d) in enumerate(sigs):
        length = n * 1920 // d
        nxt = sigs[i + 1][0] if i + 1 < len(sigs) else None
        if nxt is None or last < nxt:
            bar += int((last - pos) // length)
            break
        bar += -(-(nxt - pos) // length)
    return 'tracks %d type %d tempo %.3f bars %d song %s copyright %s' % (len(f.tracks), 1 if f.type == 1 else 0,
        tempo if tempo else 120.0, bar + 1, song, copyright)
for path in sys.argv[1:]:
    try:
        answer = keys_of(path)
    except Exception as e:
        answer = 'error: %r' % (e,)
    for line in answer.split('\n'):
        print('%s\t%s' % (path, line))
)py"));
    std::string output;
    // Asked for first, so that a missing mido fails with its own message and not as a difference
    // in the keys.
    ASSERT_EQ(runCommand("/usr/bin/python3 -c 'import mido'", output), 0) << "python3-mido is needed";
    std::vector<std::string> files;
    // With an error code, a missing folder gives an empty loop instead of an exception, and the
    // count check below then reports it.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/games/openttd/baseset/openmsx", error))
        if (entry.path().extension() == ".mid") files.push_back(entry.path().string());
    // A directory is listed in no fixed order; sorting makes runs comparable.
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 31u) << "the real files of package openttd-openmsx are needed";
    // One start of Python reads every file.
    std::string command = "/usr/bin/python3 " + folder.at("info.py");
    for (const std::string& path : files)
        command += " '" + path + "'";
    // An exception for one file is caught in the script and printed as that file's answer, so it
    // fails that file's comparison and not the whole command.
    ASSERT_EQ(runCommand(command, output), 0) << output;
    const std::map<std::string, std::string> answers = answersPerFile(output);
    for (const std::string& path : files)
    {
        const std::string theirs = answerOf(answers, path);
        const std::string bytes = readFile(path);
        // Channel events are not stored here, but their times still count for the number of bars.
        MMidiFileFlattener f(true);
        ASSERT_TRUE(midiFlattenRead(Bytes(bytes.begin(), bytes.end()), f)) << path;
        char tempo[32];
        // The same three decimals as the script's "%.3f", since the lines are compared as text.
        std::snprintf(tempo, sizeof tempo, "%.3f", midiFlattenFloat(f, "MusicalTempo"));
        // Python prints a missing text as None.
        const auto text = [&](const char* key) {
            const std::string value = midiFlattenText(f, key);
            return value == "<none>" ? std::string("None") : value;
        };
        // Order and wording must match the return line of keys_of; a change to one needs the same
        // change to the other.
        const std::string ours = "tracks " + std::to_string(midiFlattenInt(f, "SmfTrackCount")) + " type " +
                                 std::to_string(midiFlattenInt(f, "SmfFileType")) + " tempo " + tempo + " bars " +
                                 std::to_string(midiFlattenInt(f, "SmfBarCount")) + " song " + text("SmfSongName") +
                                 " copyright " + text("SmfCopyRight") + "\n";
        EXPECT_EQ(ours, theirs) << path;
    }
}

// mido writes tempi of 120, 90 and 150 BPM at 0, 1920 and 3840 and markers at
// 2400 and 5000; the flattener's tempo track gives mido's seconds there
// (microsecond integers in the file against 32-bit float tempi here).
TEST(MidiFileFlattener, TempoMapEqualsMidosSeconds)
{
    TempFolder folder("smfflattentempo");
    const std::string path = folder.at("tempi.mid");
    // The times given to mido are deltas: 1920 + 480 = 2400 for the first marker, + 1440 = 3840
    // for the third tempo, + 1160 = 5000 for the second marker. Iterating over the loaded file
    // gives times in seconds, which the script adds up.
    ASSERT_TRUE(writeFile(folder.at("write.py"), R"py(
import sys, mido
f = mido.MidiFile(type=1, ticks_per_beat=480)
t = mido.MidiTrack(); f.tracks.append(t)
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t.append(mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(90), time=1920))
t.append(mido.MetaMessage('marker', text='a', time=480))
t.append(mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(150), time=1440))
t.append(mido.MetaMessage('marker', text='b', time=1160))
f.save(sys.argv[1])
now = 0.0
for msg in mido.MidiFile(sys.argv[1]):
    now += msg.time
    if msg.type == 'marker':
        print('%.6f' % now)
)py"));
    std::string output;
    ASSERT_EQ(runCommand("/usr/bin/python3 " + folder.at("write.py") + " " + path, output), 0)
        << "python3-mido is needed: " << output;
    std::istringstream lines(output);
    double first = 0.0, second = 0.0;
    lines >> first >> second;
    // Checks mido's answer itself; with no output both values would be 0. Four quarters of 0.5 s
    // and one of 0.666667 s make 2.666667.
    EXPECT_NEAR(first, 2.666667, 1e-6);
    // 2 s, then four quarters of 0.666667 s, then 1160 / 480 = 2.416667 quarters of 0.4 s: 2 +
    // 2.666668 + 0.966667 = 5.633335.
    EXPECT_NEAR(second, 5.633335, 1e-6);
    const std::string bytes = readFile(path);
    MMidiFileFlattener f(true);
    ASSERT_TRUE(midiFlattenRead(Bytes(bytes.begin(), bytes.end()), f));
    // The three tempi; the markers add nothing to the tempo track.
    EXPECT_EQ(f.getTempoTrack()->countEvents(), 3);
    EXPECT_NEAR(f.getTempoTrack()->ppqToSeconds(2400.0), first, 2e-6);
    EXPECT_NEAR(f.getTempoTrack()->ppqToSeconds(5000.0), second, 2e-6);
}
