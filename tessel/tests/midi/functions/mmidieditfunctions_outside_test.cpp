// The MIDI functions against an outside reference: Python's mido (Debian's
// /usr/bin/python3, python3-mido) writes a small file, the MIDI file import
// brings it into a project, a function of the MIDI menu runs on its parts, the
// export writes it again, and mido reads the result and compares its notes
// with what the script computes from the function's rules. Fails, never
// skips, without mido.

#include "functiontesting.h"

#include "base/streams/fmemorystream.h"
#include "midi/smf/mmidifilereader.h"
#include "midi/smf/mmidifilewriter.h"
#include "model/access/maccessor.h"
#include "model/nodes/mdatanode.h"
#include "testsupport/perfileanswers.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace QuivraTesting;

namespace
{

// argv: "write" or "check", then pairs of path and case. The notes of each case as
// (start, length, pitch, channel) at 480 ticks to the quarter, 120 BPM.
const char* const kFunctionMidoScript = R"py(
import sys, mido
cases = {
    'quantize': [(0, 100, 60, 0), (130, 100, 61, 0), (250, 90, 62, 0), (361, 50, 63, 0), (478, 70, 64, 0),
                 (601, 100, 65, 0), (1000, 30, 66, 1)],
    'legato': [(0, 50, 60, 0), (240, 100, 62, 0), (240, 20, 67, 0), (480, 100, 60, 0), (720, 900, 64, 0),
               (960, 100, 65, 0)],
    'doubles': [(0, 100, 60, 0), (0, 100, 60, 0), (0, 100, 60, 1), (240, 50, 62, 0), (240, 50, 62, 0),
                (241, 50, 62, 0), (480, 60, 64, 0)],
}
def expected(case, notes):
    if case == 'quantize':
        out = []
        for s, l, p, c in notes:
            q = (s // 120) * 120
            if s - q > 120 - (s - q):
                q += 120
            out.append((q, l, p, c))
        return out
    if case == 'legato':
        starts = sorted(set(s for s, _, _, _ in notes))
        out = []
        for s, l, p, c in notes:
            later = [t for t in starts if t > s]
            if not later:
                out.append((s, l, p, c))
                continue
            t = later[0]
            same = any(o[0] == t and o[2] == p for o in notes)
            if s + l < t:
                l = t - s - (1 if same else 0)
            out.append((s, l, p, c))
        return out
    seen, out = set(), []
    for s, l, p, c in notes:
        if (s, p, c) in seen:
            continue
        seen.add((s, p, c))
        out.append((s, l, p, c))
    return out
def write(path, notes):
    f = mido.MidiFile(ticks_per_beat=480)
    track = mido.MidiTrack()
    f.tracks.append(track)
    track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    events = []
    for s, l, p, c in notes:
        events.append((s, 1, mido.Message('note_on', note=p, velocity=100, channel=c)))
        events.append((s + l, 0, mido.Message('note_off', note=p, velocity=64, channel=c)))
    events.sort(key=lambda e: (e[0], e[1]))
    now = 0
    for t, _, m in events:
        track.append(m.copy(time=t - now))
        now = t
    f.save(path)
def read(path):
    f = mido.MidiFile(path)
    open_notes, out = {}, []
    for track in f.tracks:
        t = 0
        for m in track:
            t += m.time
            if m.type == 'note_on' and m.velocity > 0:
                open_notes.setdefault((m.channel, m.note), []).append(t)
            elif m.type in ('note_on', 'note_off'):
                starts = open_notes.get((m.channel, m.note))
                if starts:
                    s = starts.pop(0)
                    out.append((s, t - s, m.note, m.channel))
    return sorted(out)
# Prints "case<tab>" and ok, the difference or the error for each pair.
mode, pairs = sys.argv[1], sys.argv[2:]
for path, case in zip(pairs[0::2], pairs[1::2]):
    try:
        if mode == 'write':
            write(path, cases[case])
            answer = 'ok'
        else:
            want, got = sorted(expected(case, cases[case])), read(path)
            answer = 'ok' if got == want else 'want %s got %s' % (want, got)
    except Exception as e:
        answer = 'error: %r' % (e,)
    print('%s\t%s' % (case, answer))
)py";

// Collects MIDI parts depth first into out. A track is entered through its child node, while a
// part is taken as it is and not searched further. A null node or one that gives no accessor adds
// nothing, so a track without content needs no check by the caller. The pointers stay owned by the
// model and are good only while the project lives.
void functionOutsideParts(MDataNode* node, std::vector<MMidiPartEvent*>& out)
{
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return;
    while (MEvent* event = accessor->next())
    {
        if (event->isA("MMidiPartEvent"))
            out.push_back(static_cast<MMidiPartEvent*>(event));
        else if (event->isTrack())
            functionOutsideParts(event->getChildNode(), out);
    }
    accessor->release();
}

} // namespace

// Sends three note lists through Python, import, one menu function, export and Python again. The
// script holds both the input notes and the rules for the result, so nothing computed by the code
// under test serves as the expected value.
TEST(MMidiEditFunctionsOutside, QuantizeLegatoAndDeleteDoublesMatchMidosNotes)
{
    TempFolder folder("midifunctionsmido");
    ASSERT_TRUE(writeFile(folder.at("notes.py"), kFunctionMidoScript));
    std::string output;
    ASSERT_EQ(runCommand("/usr/bin/python3 -c 'import mido'", output), 0) << "python3-mido is needed";
    PMidiFileFilterSetup& files = PMidiSetup::instance()->getFileFilterSetup();
    const uint32 savedImport = files.importFlags;
    const uint32 savedExport = files.exportFlags;
    const int32 savedResolution = files.getExportResolution();
    files.importFlags = 0;
    files.exportFlags = 0;
    // Has to equal the script's ticks_per_beat: its reader adds up raw delta times without
    // scaling, so another resolution would shift the starts and lengths it compares.
    files.setExportResolution(480);
    PMidiSetup& setup = *PMidiSetup::instance();
    const bool savedBetween = setup.isLegatoBetweenSelected();
    // The last note keeps its length, so the script needs no part end.
    setup.setLegatoBetweenSelected(true);
    // The script ends a note exactly at the next start, or one tick before it if the same pitch
    // starts there; an overlap would break that sum. In its legato case the note at 0 with length
    // 50 grows to 240, and the one at 720 with length 900 already passes 960 and stays.
    setup.setLegatoOverlap(0);
    // With no grid chosen, Quantize is expected to use 120 ticks, the step in the script: 130 goes
    // to 120, 478 to 480, and 1000 to 960 because it lies 40 above that line and 80 below the
    // next.
    setup.setQuantize(nullptr);
    setup.getQuantizeOptions() = PMidiSetup::QuantizeOptions();
    MMidiEditFunctions::install();

    struct Case
    {
        const char* name;
        const char8* action;
    };
    // The first string is both the script's case key and the stem of the file names; the second is
    // the command name as the menu sends it.
    const Case cases[] = {{"quantize", "Quantize"}, {"legato", "Legato"}, {"doubles", "Delete Doubles"}};
    // One start of Python writes every case's file and one reads every export.
    std::string write = "/usr/bin/python3 " + folder.at("notes.py") + " write";
    for (const Case& c : cases)
        write += " '" + folder.at(std::string(c.name) + ".mid") + "' " + c.name;
    // The script catches exceptions per file and prints them as the answer, so an exit code of 0
    // proves only that Python ran through. Whether a file was written is read from the answers
    // below.
    ASSERT_EQ(runCommand(write, output), 0) << output;
    std::map<std::string, std::string> answers = answersPerFile(output);
    for (const Case& c : cases)
        ASSERT_EQ(answerOf(answers, c.name), "ok\n") << c.name;
    std::string check = "/usr/bin/python3 " + folder.at("notes.py") + " check";
    for (const Case& c : cases)
    {
        const std::string source = folder.at(std::string(c.name) + ".mid");
        ModelTesting::TempoProject project;
        const std::string bytes = readFile(source);
        FMemoryStream stream;
        stream.writeRaw(bytes.data(), int64(bytes.size()));
        // Writing leaves the stream at its end; the importer has to start at the first byte.
        stream.seek(0, 0);
        MMidiFilter importer;
        importer.setStream(&stream);
        ASSERT_TRUE(importer.importInto(project.root)) << c.name;

        std::vector<MMidiPartEvent*> parts;
        functionOutsideParts(project.root->getChildNode(), parts);
        ASSERT_FALSE(parts.empty()) << c.name;
        ModelTesting::TestEditUnit unit(project.root);
        // The unit gets what a command looks for: a context on the root, and a time view enclosed
        // by another one. The reference from new belongs to the test and is given up at the end of
        // the loop body, after the export.
        MContext* rootContext = new MContext(project.root);
        unit.firstContext = rootContext;
        ModelTesting::TestTimeView view;
        ModelTesting::TestTimeView arrangement;
        view.setEnclosingViewer(&arrangement);
        unit.timeView = &view;
        for (MMidiPartEvent* part : parts)
        {
            // A part is marked on the event itself and also listed in the unit, so both ways of
            // asking for the selection give the same answer.
            part->setSelected(true);
            unit.selected.push_back(part);
        }
        auto* action = new GAction("MIDI", c.action);
        // A wrong answer does not stop the case: the export still runs and the script can report
        // which notes differ.
        EXPECT_EQ(MMidiPartEditMethods::getInstance().interpretCommand(&unit, action, false), 1) << c.name;
        action->releaseRef();

        FMemoryStream out;
        MMidiFilter exporter;
        exporter.setStream(&out);
        ASSERT_TRUE(exporter.exportObject(project.root)) << c.name;
        const std::string exported = folder.at(std::string(c.name) + ".out.mid");
        // The size is passed along because MIDI data contains zero bytes, at which a string built
        // from the pointer alone would end.
        ASSERT_TRUE(
            writeFile(exported, std::string(static_cast<const char*>(out.getData()), size_t(out.getSize()))));
        // The pair is only noted here. The check command runs once after the loop, when the
        // exports of the three cases are on disk.
        check += " '" + exported + "' " + c.name;
        rootContext->releaseRef();
    }
    std::string theirs;
    ASSERT_EQ(runCommand(check, theirs), 0) << theirs;
    answers = answersPerFile(theirs);
    // Both note lists are sorted before the script compares them, so the order of simultaneous
    // events in the export does not matter. For the doubles, seven notes must come back as five:
    // the repeats at 0 and 240 go, while the note on channel 1 and the one at 241 stay.
    for (const Case& c : cases)
        EXPECT_EQ(answerOf(answers, c.name), "ok\n") << c.name;
    // These settings belong to a process-wide instance, and tests that run later would otherwise
    // see the values chosen here.
    setup.setLegatoBetweenSelected(savedBetween);
    files.importFlags = savedImport;
    files.exportFlags = savedExport;
    files.setExportResolution(savedResolution);
}
