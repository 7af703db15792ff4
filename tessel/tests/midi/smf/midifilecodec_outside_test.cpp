// The codec side by side with independent readers: our reader's dump in
// midicsv's line form diffed line for line against midicsv on the real files
// of the openttd-openmsx package (read in place), on files abc2midi makes
// from its examples and on files csvmidi crafts (SMPTE division, F7 packets,
// metas 0x00, 0x20, 0x21, 0x7F, with and without running status); and the
// channel events of the same files against abcmidi's mftext.
#include "midi/smf/midifilereader.h"

#include "base/streams/fmemorystream.h"
#include "testsupport/testsupport.h"

#include "smftesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace SmfTesting;
using namespace QuivraTesting;

namespace
{

// Both tests read this folder directly and write nothing into it: what csvmidi and abc2midi
// produce goes to a temporary folder. The path also appears in the failure message of the midicsv
// test.
const char* const kSmfOutsideCorpus = "/usr/share/games/openttd/baseset/openmsx";

// The real files, sorted; the test fails when the package is missing.
std::vector<std::string> smfOutsideCorpusFiles()
{
    std::vector<std::string> files;
    // With an error code directory_iterator does not throw for a missing folder. It gives an empty
    // range, and the callers' size check then fails with a message that names the package.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kSmfOutsideCorpus, error))
        if (entry.path().extension() == ".mid") files.push_back(entry.path().string());
    // The order of directory entries is unspecified; sorting makes every run go through the files,
    // and report failures, in the same order.
    std::sort(files.begin(), files.end());
    return files;
}

// Returns whether the read succeeded but fills dump either way, so that after a failed read the
// caller can still show the first line that differs.
bool smfOutsideDump(const std::string& path, std::string& dump)
{
    const std::string bytes = readFile(path);
    FMemoryStream stream;
    stream.writeRaw(bytes.data(), int64(bytes.size()));
    // The reader takes its start from where the stream stands when it is made, so the rewind has
    // to come between writing the bytes and constructing the reader.
    stream.seek(0, 0);
    MidicsvDump reader(stream);
    const bool ok = reader.readFile(-1.0);
    dump = reader.text();
    return ok;
}

// Channel events in mftext's words, one line per event, the chunk index first.
class SmfMftextDump : public LoggingReader
{
public:
    using LoggingReader::LoggingReader;

    // Blanks, commas and words must match the lines smfOutsideMftext keeps, because the two texts
    // are compared whole. Status 0x93 with data 60 and 64 at time 10 in the first chunk gives "0
    // Time=10  Note on, chan=4 pitch=60 vol=64".
    void onChannelEvent(Track track, int64 time, uint8 status, uint8 data1, uint8 data2) override
    {
        // The track handle carries the chunk index plus one, so one is taken off to count from 0
        // as smfOutsideMftext does. The two blanks after the time are the gap which that function
        // looks for.
        out += std::to_string(intptr_t(track) - 1) + " Time=" + std::to_string(time) + "  ";
        const std::string chan = "chan=" + std::to_string((status & 0x0F) + 1);
        // Without its channel bits a channel status is one of seven kinds. Six have a case, which
        // leaves only 0xE0 for the default branch.
        switch (status & 0xF0)
        {
        case 0x80: out += "Note off, " + chan + " pitch=" + std::to_string(data1) + " vol=" + std::to_string(data2); break;
        // A note on with velocity 0 is printed as it came and not turned into a note off.
        case 0x90: out += "Note on, " + chan + " pitch=" + std::to_string(data1) + " vol=" + std::to_string(data2); break;
        case 0xA0: out += "Pressure, " + chan + " pitch=" + std::to_string(data1) + " pressure=" + std::to_string(data2); break;
        case 0xB0: out += "Parameter, " + chan + " c1=" + std::to_string(data1) + " c2=" + std::to_string(data2); break;
        // Program change and channel pressure carry a single data byte, so data2 is left out of
        // both lines.
        case 0xC0: out += "Program, " + chan + " program=" + std::to_string(data1); break;
        case 0xD0: out += "Channel pressure, " + chan + " pressure=" + std::to_string(data1); break;
        // mftext prints the second data byte as "lsb" and the first as "msb".
        default: out += "Pitchbend, " + chan + " lsb=" + std::to_string(data2) + " msb=" + std::to_string(data1); break;
        }
        out += "\n";
    }

    std::string out;
};

// Reduces mftext's listing to channel events: a line is kept when it starts with "Time=" and one
// of the seven kinds follows the first double blank. Everything else, such as metas and sysex, is
// dropped. Each kept line gets the index of its track in front, which mftext only implies by its
// "Track start" lines.
std::string smfOutsideMftext(const std::string& text)
{
    std::istringstream in(text);
    std::string line, out;
    // Starts at -1 so that the first "Track start" makes it 0, the index SmfMftextDump prints for
    // the first chunk.
    int32 track = -1;
    static const char* const kinds[] = {"Note off,", "Note on,", "Pressure,", "Parameter,",
                                        "Program,", "Channel pressure,", "Pitchbend,"};
    while (std::getline(in, line))
    {
        if (line == "Track start") ++track;
        const size_t gap = line.find("  ");
        // rfind with position 0 can match only at the very start, so this is a prefix test that
        // does not search the rest of the line.
        if (line.rfind("Time=", 0) != 0 || gap == std::string::npos) continue;
        const std::string rest = line.substr(gap + 2);
        for (const char* kind : kinds)
            if (rest.rfind(kind, 0) == 0)
            {
                out += std::to_string(track) + " " + line + "\n";
                break;
            }
    }
    return out;
}

// The first line where the two differ, for the failure message.
std::string smfOutsideFirstDifference(const std::string& ours, const std::string& theirs)
{
    std::istringstream a(ours), b(theirs);
    std::string la, lb;
    // Both texts advance by one line per round, and one that has run out shows as "<end>". The
    // loop ends at the first mismatch or when both are used up, so texts of unequal length end it
    // too.
    for (int32 n = 1;; ++n)
    {
        const bool ga = bool(std::getline(a, la)), gb = bool(std::getline(b, lb));
        if (!ga && !gb) return "none";
        if (!ga || !gb || la != lb)
            return "line " + std::to_string(n) + ": ours '" + (ga ? la : "<end>") + "' midicsv '" + (gb ? lb : "<end>") +
                   "'";
    }
}

// Files csvmidi makes for what the corpus lacks.
const std::map<std::string, std::string>& smfOutsideCrafted()
{
    // Each key becomes a file name and each value the text csvmidi is given. The division 59176 is
    // 0xE728: the high byte is -25 as a signed number, for 25 frames, and the low byte is 40
    // ticks. In "type1" the gaps between events need delta times of one byte (127), two (16256),
    // three (2080768) and four (268431615), and the tempos include 0 and the largest three-byte
    // value, 16777215.
    static const std::map<std::string, std::string> files = {
        {"smpte", R"csv(0, 0, Header, 0, 1, 59176
1, 0, Start_track
1, 0, Sequence_number, 7
1, 0, Title_t, "Cr""af\\ted"
1, 0, Channel_prefix, 9
1, 0, MIDI_port, 2
1, 0, Text_t, "tab\011x\251\201"
1, 0, Sequencer_specific, 3, 0, 32, 77
1, 0, Unknown_meta_event, 96, 2, 1, 2
1, 0, Key_signature, -3, "minor"
1, 0, SMPTE_offset, 96, 0, 0, 0, 0
1, 10, Note_on_c, 0, 60, 100
1, 20, Note_on_c, 0, 62, 100
1, 30, System_exclusive, 3, 67, 18, 247
1, 40, Note_on_c, 0, 60, 0
1, 45, System_exclusive_packet, 2, 67, 18
1, 46, System_exclusive_packet, 2, 52, 247
1, 50, Pitch_bend_c, 1, 9000
1, 60, Poly_aftertouch_c, 2, 60, 30
1, 70, Channel_aftertouch_c, 2, 30
1, 80, Marker_t, "mark"
1, 90, Cue_point_t, "cue"
1, 95, Instrument_name_t, "ins"
1, 96, Copyright_t, "(c)"
1, 97, Lyric_t, "la"
1, 98, Note_off_c, 0, 62, 64
1, 100, End_track
0, 0, End_of_file
)csv"},
        {"type1", R"csv(0, 0, Header, 1, 3, 96
1, 0, Start_track
1, 0, Title_t, "Conductor"
1, 0, Tempo, 600000
1, 0, Time_signature, 6, 3, 36, 8
1, 0, Time_signature, 0, 2, 24, 8
1, 0, Tempo, 0
1, 1920, Tempo, 16777215
1, 3840, Time_signature, 3, 9, 24, 8
1, 268435455, Tempo, 1
1, 268435455, End_track
2, 0, Start_track
2, 0, Program_c, 3, 5
2, 0, Control_c, 3, 7, 127
2, 0, Control_c, 3, 10, 0
2, 0, Note_on_c, 3, 0, 1
2, 0, Note_on_c, 3, 127, 127
2, 127, Note_on_c, 3, 0, 0
2, 128, Note_off_c, 3, 127, 0
2, 16384, Pitch_bend_c, 3, 0
2, 16384, Pitch_bend_c, 3, 16383
2, 2097152, System_exclusive, 1, 247
2, 2097152, Note_on_c, 15, 60, 90
2, 2097153, End_track
3, 0, Start_track
3, 0, Lyric_t, ""
3, 0, Marker_t, ""
3, 5, End_track
0, 0, End_of_file
)csv"},
    };
    return files;
}

} // namespace

// Gathers three groups of files in one list, the corpus, the crafted ones and those from abc2midi,
// then runs the same comparison over all of them. Missing tools or too small a corpus stop the
// test early, so it cannot pass by comparing nothing.
TEST(MidiFileOutside, DumpEqualsMidicsv)
{
    TempFolder folder("smfmidicsv");
    std::string output;
    ASSERT_EQ(runCommand("command -v midicsv csvmidi abc2midi", output), 0)
        << "midicsv, csvmidi (package midicsv) and abc2midi (package abcmidi) are needed";

    std::vector<std::string> files = smfOutsideCorpusFiles();
    ASSERT_GE(files.size(), 31u) << "the real files of package openttd-openmsx are needed in " << kSmfOutsideCorpus;

    // Every text is converted twice, plainly and with -x, so the same events are read once with
    // running status and once with each status written out.
    for (const auto& [name, csv] : smfOutsideCrafted())
    {
        ASSERT_TRUE(writeFile(folder.at(name + ".csv"), csv));
        ASSERT_EQ(runCommand("csvmidi " + folder.at(name + ".csv") + " " + folder.at(name + ".mid"), output), 0)
            << name;
        ASSERT_EQ(runCommand("csvmidi -x " + folder.at(name + ".csv") + " " + folder.at(name + "-x.mid"), output), 0)
            << name;
        files.push_back(folder.at(name + ".mid"));
        files.push_back(folder.at(name + "-x.mid"));
    }
    // Without running status the file is longer: csvmidi -x really left it out.
    EXPECT_GT(readFile(folder.at("type1-x.mid")).size(), readFile(folder.at("type1.mid")).size());

    const std::string examples = "/usr/share/doc/abcmidi/examples";
    // abc2midi writes beside its input: the examples are copied first.
    ASSERT_EQ(runCommand("cd " + folder.at("") + " && cp " + examples +
                             "/*.abc . && for f in *.abc; do abc2midi \"$f\" >/dev/null 2>&1; done; ls *.mid",
                         output),
              0);
    // ls lists the whole folder, including the files csvmidi made above. Those are already in the
    // list, so they are passed over by name and do not count as abc2midi's.
    std::istringstream made(output);
    int32 abcFiles = 0;
    for (std::string name; std::getline(made, name);)
        if (name.find("smpte") == std::string::npos && name.find("type1") == std::string::npos)
        {
            files.push_back(folder.at(name));
            ++abcFiles;
        }
    EXPECT_GE(abcFiles, 10) << "abc2midi made too few files";

    int64 lines = 0;
    for (const std::string& path : files)
    {
        std::string csv;
        ASSERT_EQ(runCommand("midicsv '" + path + "'", csv), 0) << path;
        std::string ours;
        // A failed read is recorded without stopping, so the comparison below still tells where
        // the dump broke off and the remaining files are still checked.
        EXPECT_TRUE(smfOutsideDump(path, ours)) << path;
        const std::string theirs = normaliseMidicsv(csv);
        // Comparing inside EXPECT_TRUE keeps a failure short: EXPECT_EQ would print both dumps,
        // which can run to thousands of lines.
        EXPECT_TRUE(ours == theirs) << path << ": " << smfOutsideFirstDifference(ours, theirs);
        lines += std::count(ours.begin(), ours.end(), '\n');
    }
    EXPECT_GT(lines, 170000) << "the corpus reads about 175,000 events";
}

// Checks the reader against a second, independent program, on the corpus only. Metas and sysex
// play no part here, since both sides are limited to channel events.
TEST(MidiFileOutside, ChannelEventsEqualMftext)
{
    std::string output;
    ASSERT_EQ(runCommand("command -v mftext", output), 0) << "mftext (package abcmidi) is needed";
    const std::vector<std::string> files = smfOutsideCorpusFiles();
    ASSERT_GE(files.size(), 31u) << "the real files of package openttd-openmsx are needed";
    for (const std::string& path : files)
    {
        std::string text;
        ASSERT_EQ(runCommand("mftext '" + path + "'", text), 0) << path;
        const std::string bytes = readFile(path);
        FMemoryStream stream;
        stream.writeRaw(bytes.data(), int64(bytes.size()));
        stream.seek(0, 0);
        SmfMftextDump reader(stream);
        EXPECT_TRUE(reader.readFile(-1.0)) << path;
        const std::string theirs = smfOutsideMftext(text);
        EXPECT_TRUE(reader.out == theirs) << path << ": " << smfOutsideFirstDifference(reader.out, theirs);
    }
}
