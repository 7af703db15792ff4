// The export side by side with the outside tools: every real file of the
// openttd-openmsx package (read in place) is imported and exported again at
// its own division, in both formats. Python's mido under Debian's
// /usr/bin/python3 re-reads each export and finds the original's channel
// events and its tempo (see the script for how note-offs are compared); format 0 reads as one
// track; smfsh (smf-utils) loads every export without a warning. A project
// with tempi 120, 90 and 150 BPM is exported and mido's seconds at given
// ticks match the project's.
#include "midi/smf/mmidifilewriter.h"

#include "base/streams/fmemorystream.h"
#include "midi/setup/pmidisetup.h"
#include "midi/smf/mmidifilereader.h"
#include "model/tempo/mtempoevent.h"
#include "testsupport/perfileanswers.h"
#include "testsupport/testsupport.h"

#include "../../model/support/tempotesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

using namespace QuivraTesting;

namespace
{

// argv: a list file of lines "original<tab>export<tab>format of the export".
// Prints for each export "export<tab>" and "ok" or the first difference. Note-ons and every other channel
// event are compared exactly; note-offs only in that every exported note ends, since the import closes notes
// as playback does (stray note-offs go, a note without one lasts to its chunk's end, one ended at its start
// lasts a tick).
const char* const kSmfExportMidoScript = R"py(
import sys, mido
from collections import Counter
def events(path):
    f = mido.MidiFile(path)
    out, tempi, ons, offs = [], [], Counter(), Counter()
    for track in f.tracks:
        t = 0
        for m in track:
            t += m.time
            if m.type == 'set_tempo':
                tempi.append((t, m.tempo))
            elif m.is_meta or m.type == 'sysex':
                continue
            elif m.type == 'note_off' or (m.type == 'note_on' and m.velocity == 0):
                offs[(m.channel, m.note)] += 1
            else:
                if m.type == 'note_on':
                    ons[(m.channel, m.note)] += 1
                d = m.dict()
                d.pop('time')
                out.append('%d %s' % (t, sorted(d.items())))
    out.sort()
    return f, out, sorted(tempi), ons, offs
originals = {}
def compare(original, exported, format):
    # Both exports of a file compare against one read of it.
    if original not in originals:
        originals[original] = events(original)[1:3]
    a, ta = originals[original]
    f, b, tb, ons, offs = events(exported)
    if format == 0 and len(f.tracks) != 1:
        return 'format 0 with %d tracks' % len(f.tracks)
    if a != b:
        for i in range(max(len(a), len(b))):
            x = a[i] if i < len(a) else '<end>'
            y = b[i] if i < len(b) else '<end>'
            if x != y:
                return 'event %d: original %s export %s' % (i, x, y)
    if ons != offs:
        return 'notes without their end: %s' % (ons - offs)
    # The import takes the file's tempo at 0 (120 BPM without one);
    # microseconds went through a float.
    first = ta[0][1] if ta and ta[0][0] == 0 else 500000
    if len(tb) != 1 or tb[0][0] != 0 or abs(tb[0][1] - first) > 1:
        return 'tempo %s, expected %d at 0' % (tb, first)
    return 'ok'
for line in open(sys.argv[1]):
    original, exported, format = line.rstrip('\n').split('\t')
    try:
        answer = compare(original, exported, int(format))
    except Exception as e:
        answer = 'error: %r' % (e,)
    for row in answer.split('\n'):
        print('%s\t%s' % (exported, row))
)py";

// Prints the tempo map on one line as "tick:microseconds" pairs, then the seconds at ticks 2400
// and 5000, one per line. mido stores delta times, so each tempo's tick is the sum of the times up
// to it in its track. The loop adds the stretch before each tempo change at the tempo that held
// until then, starting from 500000 (120 BPM), and stops at the first change beyond the tick asked
// for; the rest runs at the last tempo reached.
const char* const kSmfExportSecondsScript = R"py(
import sys, mido
f = mido.MidiFile(sys.argv[1])
tempi = sorted((sum(m.time for m in t[:i + 1]), m.tempo) for t in f.tracks for i, m in enumerate(t) if m.type == 'set_tempo')
print(' '.join('%d:%d' % x for x in tempi))
for tick in (2400, 5000):
    s, last, tempo = 0.0, 0, 500000
    for at, value in tempi:
        if at > tick: break
        s += mido.tick2second(at - last, f.ticks_per_beat, tempo)
        last, tempo = at, value
    s += mido.tick2second(tick - last, f.ticks_per_beat, tempo)
    print('%.7f' % s)
)py";

// Returns "ok", or the text that explains the failure, so that a failed comparison with "ok" shows
// what smfsh printed. A zero exit code is not enough: the output must also contain "loaded." and
// no "warning" or "error" in any letter case.
std::string smfExportSmfsh(const std::string& path)
{
    std::string output;
    // The piped echo gives the interactive shell one empty line and then the end of input, so it
    // doesn't wait for a user. 2>&1 brings its error messages into the searched output. The path
    // stands in single quotes and so must not contain one itself.
    const int code = runCommand("echo | /usr/bin/smfsh '" + path + "' 2>&1", output);
    if (code != 0) return "exit " + std::to_string(code) + ": " + output;
    if (output.find("loaded.") == std::string::npos) return output;
    std::string lower = output;
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can be.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower.find("warning") != std::string::npos || lower.find("error") != std::string::npos) return output;
    return "ok";
}

// The division is the last field of the 14-byte header chunk, a big-endian 16-bit number at
// offsets 12 and 13: 0x01 0xE0 gives 480. Content shorter than a header gives 0.
int32 smfExportDivision(const std::string& bytes)
{
    // Without the uint8 casts a byte such as 0xE0 could extend its sign and spoil the upper bits.
    return bytes.size() >= 14 ? (uint8(bytes[12]) << 8 | uint8(bytes[13])) : 0;
}

// Exports the project into a file of the folder; its path.
std::string smfExportInto(MRoot* root, const std::string& path)
{
    FMemoryStream stream;
    MMidiFilter filter;
    filter.setStream(&stream);
    // An empty path stands for a failed export as well as a failed write; callers assert that it
    // isn't empty before they use it.
    if (!filter.exportObject(root)) return "";
    const std::string bytes(static_cast<const char*>(stream.getData()), size_t(stream.getSize()));
    return writeFile(path, bytes) ? path : "";
}

// The filter setup is a single instance shared by the whole process, so each test starts with
// cleared flags and puts back what it found.
class MidiExportOutside : public ::testing::Test
{
protected:
    // The initializers read the setup before the body clears the flags. The resolution is only
    // saved here; each test sets its own before it exports.
    MidiExportOutside()
        : savedImport(setup().importFlags), savedExport(setup().exportFlags),
          savedResolution(setup().getExportResolution())
    {
        setup().importFlags = 0;
        setup().exportFlags = 0;
    }
    // Runs after a failed ASSERT too, since that only returns from the test body, so changed
    // settings don't leak into later tests.
    ~MidiExportOutside() override
    {
        setup().importFlags = savedImport;
        setup().exportFlags = savedExport;
        setup().setExportResolution(savedResolution);
    }
    static PMidiFileFilterSetup& setup() { return PMidiSetup::instance()->getFileFilterSetup(); }

    uint32 savedImport;
    uint32 savedExport;
    int32 savedResolution;
};

} // namespace

TEST_F(MidiExportOutside, ExportsOfTheRealFilesReadBackInMidoAndLoadInSmfsh)
{
    TempFolder folder("smfexportmido");
    ASSERT_TRUE(writeFile(folder.at("compare.py"), kSmfExportMidoScript));
    std::string output;
    ASSERT_EQ(runCommand("/usr/bin/python3 -c 'import mido'", output), 0) << "python3-mido is needed";
    ASSERT_EQ(runCommand("test -x /usr/bin/smfsh", output), 0) << "smfsh of package smf-utils is needed";
    std::vector<std::string> files;
    std::error_code error;
    // With the error code a missing folder yields an empty range instead of an exception, and the
    // count check below then reports the missing package.
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/games/openttd/baseset/openmsx", error))
        if (entry.path().extension() == ".mid") files.push_back(entry.path().string());
    // Directory order is unspecified; sorting keeps the order of exports and failures the same
    // between runs.
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 31u) << "the real files of package openttd-openmsx are needed";

    struct Export
    {
        std::string original, exported;
        int32 format;
    };
    std::vector<Export> exports;
    std::string list;
    for (const std::string& path : files)
    {
        const std::string bytes = readFile(path);
        ModelTesting::TempoProject project;
        FMemoryStream stream;
        stream.writeRaw(bytes.data(), int64(bytes.size()));
        stream.seek(0, 0);
        MMidiFilter filter;
        filter.setStream(&stream);
        ASSERT_TRUE(filter.importInto(project.root)) << path;
        // At the file's own division the exported ticks can be compared one to one with the
        // original's. Another resolution would rescale them.
        setup().setExportResolution(smfExportDivision(bytes));
        for (const int32 format : {1, 0})
        {
            setup().exportFlags = format == 0 ? PMidiFileFilterSetup::kExportAsType0 : 0;
            // The format is part of the name, as in "song.1.mid" and "song.0.mid", so the second
            // export doesn't overwrite the first before Python reads both.
            const std::string exported = smfExportInto(
                project.root, folder.at(std::filesystem::path(path).stem().string() + "." + std::to_string(format) + ".mid"));
            ASSERT_FALSE(exported.empty()) << path;
            exports.push_back({path, exported, format});
            // Must stay in step with the script, which splits each line at tabs into exactly three
            // fields.
            list += path + "\t" + exported + "\t" + std::to_string(format) + "\n";
            EXPECT_EQ(smfExportSmfsh(exported), "ok") << exported;
        }
    }
    // One start of Python re-reads every export.
    ASSERT_TRUE(writeFile(folder.at("exports.txt"), list));
    std::string theirs;
    // The script catches exceptions per export and prints them as answers, so differences still
    // exit with 0. Another code means the script itself couldn't run through.
    ASSERT_EQ(
        runCommand("/usr/bin/python3 " + folder.at("compare.py") + " '" + folder.at("exports.txt") + "'",
                   theirs),
        0)
        << theirs;
    const std::map<std::string, std::string> answers = answersPerFile(theirs);
    for (const Export& e : exports)
        EXPECT_EQ(answerOf(answers, e.exported), "ok\n") << e.original << " format " << e.format;
}

TEST_F(MidiExportOutside, TempoMapSecondsMatchMidos)
{
    TempFolder folder("smfexporttempo");
    ASSERT_TRUE(writeFile(folder.at("seconds.py"), kSmfExportSecondsScript));
    ModelTesting::TempoProject project;
    // The length is given because the text holds zero bytes; without it the string would end after
    // "MThd". It counts 14 bytes of header, 8 of track header and 13 of events: one note of 480
    // ticks (\203\140) at division 480 (\1\340).
    const std::string note("MThd\0\0\0\6\0\1\0\1\1\340MTrk\0\0\0\15\0\220\74\100\203\140\200\74\0\0\377\57\0", 35);
    FMemoryStream stream;
    stream.writeRaw(note.data(), int64(note.size()));
    stream.seek(0, 0);
    MMidiFilter filter;
    filter.setStream(&stream);
    ASSERT_TRUE(filter.importInto(project.root));
    // Set after the import, so that these tempi and not the imported one reach the export.
    project.setMap({{0.0, 120.0f, MTempoEvent::kJump}, {1920.0, 90.0f, MTempoEvent::kJump},
                    {3840.0, 150.0f, MTempoEvent::kJump}});
    // At 480 ticks per quarter note the project's positions come out as the same tick numbers, so
    // 1920 stays 1920.
    setup().setExportResolution(480);
    const std::string exported = smfExportInto(project.root, folder.at("tempi.mid"));
    ASSERT_FALSE(exported.empty());
    EXPECT_EQ(smfExportSmfsh(exported), "ok");
    std::string theirs;
    ASSERT_EQ(runCommand("/usr/bin/python3 " + folder.at("seconds.py") + " '" + exported + "'", theirs), 0);
    std::istringstream lines(theirs);
    std::string map;
    double at2400 = 0.0, at5000 = 0.0;
    // The map contains spaces and is read as a whole line; the two numbers follow. If they are
    // missing, the values stay 0 and the checks below fail.
    std::getline(lines, map);
    lines >> at2400 >> at5000;
    // Microseconds per quarter note are 60000000 / BPM, rounded: 90 BPM gives 666667 and 150 BPM
    // gives 400000.
    EXPECT_EQ(map, "0:500000 1920:666667 3840:400000");
    // The tolerance covers that rounding: a third of a microsecond per quarter note, over the four
    // quarters at 90 BPM, makes about 1.3e-6 seconds.
    EXPECT_NEAR(at2400, project.tempo()->ppqToSeconds(2400.0), 2e-6);
    EXPECT_NEAR(at5000, project.tempo()->ppqToSeconds(5000.0), 2e-6);
    // Fixed numbers, so that project and file can't agree on a wrong value. Tick 2400 is 4
    // quarters at 0.5 s plus 1 at 0.666667 s; tick 5000 is 2 s + 2.666668 s + 1160 / 480 * 0.4 s.
    EXPECT_NEAR(at2400, 2.666667, 2e-6);
    EXPECT_NEAR(at5000, 5.633335, 2e-6);
}
