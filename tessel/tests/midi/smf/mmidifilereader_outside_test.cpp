// The import side by side with Python's mido under Debian's /usr/bin/python3:
// on every real file of the openttd-openmsx package (read in place), the notes
// in the project (start, length, channel, pitch, velocities) equal mido's,
// paired first in, first out, in ticks of 480 to the quarter note.
#include "midi/smf/mmidifilereader.h"

#include "base/streams/fmemorystream.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/setup/pmidisetup.h"
#include "midi/tracks/mmiditrackevent.h"
#include "testsupport/perfileanswers.h"
#include "testsupport/testsupport.h"

#include "../../model/support/tempotesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

using namespace QuivraTesting;

namespace
{

// argv: the files. Prints each file's notes as lines "file<tab>note".
const char* const kMidiImportMidoScript = R"py(
import sys, mido
def notes_of(path):
    f = mido.MidiFile(path)
    scale = 480.0 / f.ticks_per_beat
    out = []
    for track in f.tracks:
        now = 0
        held = []
        notes = []
        end = None
        for msg in track:
            now += msg.time
            if msg.type == 'note_on' and msg.velocity > 0:
                n = [now, None, msg.channel, msg.note, msg.velocity, 64]  # a note's own note-off velocity
                held.append(n)
                notes.append(n)
            elif msg.type in ('note_off', 'note_on'):
                vel = msg.velocity if msg.type == 'note_off' else 64
                for h in held:
                    if h[2] == msg.channel and h[3] == msg.note:
                        h[1] = (now - h[0]) * scale if now != h[0] else 1.0
                        h[5] = vel
                        held.remove(h)
                        break
            elif msg.type == 'end_of_track':
                end = now
        for n in notes:
            start = n[0] * scale
            if n[1] is None:
                if end is None or end < 1 or end * scale <= start:
                    continue
                n[1] = end * scale - start
            out.append('%.6f %.6f %d %d %d %d' % (start, n[1], n[2], n[3], n[4], n[5]))
    out.sort()
    return '\n'.join(out)
for path in sys.argv[1:]:
    try:
        answer = notes_of(path)
    except Exception as e:
        answer = 'error: %r' % (e,)
    # A run for one file printed its notes and a newline.
    for line in answer.split('\n'):
        print('%s\t%s' % (path, line))
)py";

// Walks tracks, parts and events and prints a line for each note in the script's format. A note's
// start is relative to its part, so the two are added: a part at 3840 and a note at 480 give 4320.
std::string midiImportNotesOf(MRoot* root)
{
    std::vector<std::string> lines;
    // The list can be null when an import brought no track; the loop condition then ends it at
    // once.
    MDataNode* list = root->getChildNode();
    for (int32 t = 0; list && t < list->count(); ++t)
    {
        // Other kinds of tracks in the project are passed over.
        auto* track = dynamic_cast<MMidiTrackEvent*>(list->eventAt(t));
        if (!track) continue;
        MDataNode* parts = track->getChildNode();
        for (int32 p = 0; p < parts->count(); ++p)
        {
            MEvent* part = parts->eventAt(p);
            MDataNode* events = part->getChildNode();
            for (int32 e = 0; events && e < events->count(); ++e)
                if (auto* note = dynamic_cast<MMidiNote*>(events->eventAt(e)))
                {
                    char line[128];
                    std::snprintf(line, sizeof line, "%.6f %.6f %d %d %d %d", part->getStart() + note->getStart(),
                                  note->getLength(), note->getChannel(), note->getData1(), note->getData2(),
                                  note->getData3());
                    lines.push_back(line);
                }
        }
    }
    // Sorted as text, as the script does with its lines. By value "960" comes before "1920", as
    // text after it, so both sides must sort the same way.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// Names the first line that differs, with "<end>" for the side that ran out, so that a failure
// shows one note instead of thousands of lines.
std::string midiImportFirstDifference(const std::string& ours, const std::string& theirs)
{
    std::istringstream a(ours), b(theirs);
    std::string la, lb;
    for (int32 n = 1;; ++n)
    {
        // Both lines are read before either is tested; otherwise one side could fall a line behind
        // the other.
        const bool ga = bool(std::getline(a, la)), gb = bool(std::getline(b, lb));
        if (!ga && !gb) return "none";
        if (!ga || !gb || la != lb)
            return "line " + std::to_string(n) + ": ours '" + (ga ? la : "<end>") + "' mido '" + (gb ? lb : "<end>") + "'";
    }
}

} // namespace

TEST(MidiImportOutside, NotesEqualMidosOnTheRealFiles)
{
    TempFolder folder("smfimportmido");
    // The script sets the rules for pairing. A note-on of velocity 0 ends a note with release
    // velocity 64, a note ended at its own start gets length 1, and a note left open runs to the
    // end of track or is dropped if it starts there or later.
    ASSERT_TRUE(writeFile(folder.at("notes.py"), kMidiImportMidoScript));
    std::string output;
    ASSERT_EQ(runCommand("/usr/bin/python3 -c 'import mido'", output), 0) << "python3-mido is needed";
    std::vector<std::string> files;
    // A missing folder gives no files and no exception, so the count check below can name the
    // package.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/games/openttd/baseset/openmsx", error))
        if (entry.path().extension() == ".mid") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 31u) << "the real files of package openttd-openmsx are needed";

    // One start of Python reads every file.
    std::string command = "/usr/bin/python3 " + folder.at("notes.py");
    for (const std::string& path : files)
        command += " '" + path + "'";
    ASSERT_EQ(runCommand(command, output), 0) << output;
    const std::map<std::string, std::string> answers = answersPerFile(output);

    PMidiFileFilterSetup& setup = PMidiSetup::instance()->getFileFilterSetup();
    // The setup is one object shared by the whole process. The flags are set to 0 so that no
    // option moves events out of the parts, and are put back after the loop.
    const uint32 saved = setup.importFlags;
    setup.importFlags = 0;
    int64 notes = 0;
    for (const std::string& path : files)
    {
        const std::string theirs = answerOf(answers, path);
        // A new project for each file; otherwise the notes of the files before would be counted
        // again.
        ModelTesting::TempoProject project;
        const std::string bytes = readFile(path);
        FMemoryStream stream;
        stream.writeRaw(bytes.data(), int64(bytes.size()));
        // The filter reads from the stream's position, which is at the end after writing.
        stream.seek(0, 0);
        MMidiFilter filter;
        filter.setStream(&stream);
        ASSERT_TRUE(filter.importInto(project.root)) << path;
        const std::string ours = midiImportNotesOf(project.root);
        // Compared as a bool, because EXPECT_EQ would print both texts in full.
        EXPECT_TRUE(ours == theirs) << path << ": " << midiImportFirstDifference(ours, theirs);
        // midiImportNotesOf ends each note with a newline, so newlines count notes.
        notes += std::count(ours.begin(), ours.end(), '\n');
    }
    setup.importFlags = saved;
    // Guards against a comparison of nothing with nothing: without notes on either side the loop
    // would pass.
    EXPECT_GT(notes, 50000);
}
