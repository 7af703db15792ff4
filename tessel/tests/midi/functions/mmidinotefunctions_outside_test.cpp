// Transpose and Velocity against an outside reference: Python's mido (Debian's
// /usr/bin/python3, python3-mido) writes the notes, the MIDI file import
// brings them into a project, the function runs from the MIDI menu with its
// dialog answered, the export writes the project again, and mido reads the
// result and compares each note with what the script computes from the
// function's rules. Fails, never skips, without mido.

#include "functiontesting.h"

#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "midi/dialogs/pmidioptiondialogs.h"
#include "midi/model/mscaleevent.h"
#include "midi/smf/mmidifilereader.h"
#include "midi/smf/mmidifilewriter.h"
#include "model/access/maccessor.h"
#include "model/nodes/mdatanode.h"
#include "testsupport/perfileanswers.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace QuivraTesting;

namespace
{

// argv: "write" or "check", then pairs of path and case. Each case: notes as (start,
// pitch, velocity) at 480 ticks a quarter, and the function's settings.
const char* const kNoteFunctionMidoScript = R"py(
import sys, math, mido
cases = {
    'range': dict(notes=[(0, 50, 100), (240, 80, 100), (480, 66, 100), (720, 58, 100), (960, 72, 100), (1200, 5, 100)],
                  amount=0, bottom=60, top=72, scale=False),
    'narrow': dict(notes=[(0, 58, 100), (240, 70, 100), (480, 127, 100)], amount=0, bottom=60, top=65, scale=False),
    'scale': dict(notes=[(i * 120, 60 + i, 100) for i in range(13)], amount=1, bottom=0, top=127, scale=True),
    'folded': dict(notes=[(0, 120, 100), (240, 3, 100)], amount=12, bottom=0, top=127, scale=False),
    'compress': dict(notes=[(0, 60, 40), (240, 61, 60), (480, 62, 80), (720, 63, 127), (960, 64, 1)], ratio=50),
    'squash': dict(notes=[(0, 60, 40), (240, 61, 60), (480, 62, 80)], ratio=0),
    'expand': dict(notes=[(0, 60, 50), (240, 61, 70), (480, 62, 30), (720, 63, 120)], ratio=200),
}
MAJOR = {0, 2, 4, 5, 7, 9, 11}
# The correction to a scale: from the note's interval upwards, each stage
# first its own interval, then its neighbours in this order.
STAGES = {0: [(11, -1)], 1: [(2, 1), (0, -1)], 2: [(1, -1), (3, 1)], 3: [(4, 1), (2, -1)], 4: [(3, -1)],
          5: [(4, -1), (3, -2)], 6: [(7, 1), (5, -1)], 7: [(6, -1)], 8: [(9, 1), (7, -1)],
          9: [(10, 1), (8, -1)], 10: [(9, -1), (11, 1)], 11: [(10, -1), (9, -2)]}
def correct(note, scale):
    d = note % 12
    for k in range(d, 12):
        o = k - d
        if k in scale: return note + o
        for i, step in STAGES[k]:
            if i in scale: return note + o + step
    return note + (11 - d) + 1
def fold(p):
    while p > 127: p -= 12
    while p < 0: p += 12
    return p
def transpose(c, p):
    p = fold(p + c['amount'])
    if c['scale']:
        p = fold(correct(p, MAJOR))
    if c['bottom'] != 0 or c['top'] != 127:
        while p > c['top']: p -= 12
        while c['bottom'] > p: p += 12
        p = min(p, c['top'])
    return p
def velocity(c, notes, v):
    v1 = c['ratio']
    if v1 == 100: return v
    avg = sum(n[2] for n in notes) / len(notes)
    r = 100.0 - v1 if v1 <= 99 else float(v1)
    d = math.trunc(v - avg)
    if v1 < 100:
        room = math.trunc(abs(v - avg))
    else:
        room = 128 - v if v > avg else v
    k = math.trunc(abs(d) * r / 100)
    if room < k: k = math.trunc(room * r / 100)
    if v1 < 100:
        n = v - k if d > 0 else v + k
    else:
        n = v + k if d > 0 else v - k
    return max(1, min(127, n))
def expected(name):
    c = cases[name]
    if 'ratio' in c:
        return sorted((s, p, velocity(c, c['notes'], v)) for s, p, v in c['notes'])
    return sorted((s, transpose(c, p), v) for s, p, v in c['notes'])
def write(path, notes):
    f = mido.MidiFile(ticks_per_beat=480)
    track = mido.MidiTrack()
    f.tracks.append(track)
    track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    events = []
    for s, p, v in notes:
        events.append((s, 1, mido.Message('note_on', note=p, velocity=v)))
        events.append((s + 100, 0, mido.Message('note_off', note=p, velocity=0)))
    events.sort(key=lambda e: (e[0], e[1]))
    now = 0
    for t, _, m in events:
        track.append(m.copy(time=t - now))
        now = t
    f.save(path)
def read(path):
    out = []
    for track in mido.MidiFile(path).tracks:
        t = 0
        for m in track:
            t += m.time
            if m.type == 'note_on' and m.velocity > 0:
                out.append((t, m.note, m.velocity))
    return sorted(out)
# Prints "case<tab>" and ok, the difference or the error for each pair.
mode, pairs = sys.argv[1], sys.argv[2:]
for path, name in zip(pairs[0::2], pairs[1::2]):
    try:
        if mode == 'write':
            write(path, cases[name]['notes'])
            answer = 'ok'
        else:
            want, got = expected(name), read(path)
            answer = 'ok' if got == want else 'want %s got %s' % (want, got)
    except Exception as e:
        answer = 'error: %r' % (e,)
    print('%s\t%s' % (name, answer))
)py";

// Walks the project tree and adds the MIDI parts it finds to out. A track is entered through its
// child node by a recursive call, so parts in nested tracks are found too. A null node, or one
// that gives no accessor, adds nothing. The pointers in out are borrowed from the project, so they
// must not be used after it is gone.
void noteOutsideParts(MDataNode* node, std::vector<MEvent*>& out)
{
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return;
    while (MEvent* event = accessor->next())
    {
        // A part is taken as it is and not entered, so its notes never land in the list. Events
        // that are neither parts nor tracks are passed over.
        if (event->isA("MMidiPartEvent"))
            out.push_back(event);
        else if (event->isTrack())
            noteOutsideParts(event->getChildNode(), out);
    }
    // The accessor belongs to this call. It is released only after the loop, because the loop
    // reads from it until next() gives null.
    accessor->release();
}

// Stores the number first and then passes the value to update(), so the dialog can react to a
// number that is already in place. Setting the barriers relies on this reaction.
void noteOutsideSet(PMidiOptionDialog& dialog, UValue* value, int32 number)
{
    value->setValue(number);
    dialog.update(value);
}

} // namespace

// For each case this runs a chain: the script writes a file, the importer reads it, the function
// changes the notes, the exporter writes them, and the script compares. The script works out the
// expected notes from its own table of inputs and settings, so the settings in the C++ cases below
// must match those in the Python table under the same name.
TEST(MMidiNoteFunctionsOutside, TransposeAndVelocityMatchTheScriptsRules)
{
    TempFolder folder("midinotefunctionsmido");
    ASSERT_TRUE(writeFile(folder.at("notes.py"), kNoteFunctionMidoScript));
    std::string output;
    // An ASSERT, so a machine without the module stops here with a message instead of failing
    // later in each case.
    ASSERT_EQ(runCommand("/usr/bin/python3 -c 'import mido'", output), 0) << "python3-mido is needed";
    PMidiFileFilterSetup& files = PMidiSetup::instance()->getFileFilterSetup();
    const uint32 savedImport = files.importFlags;
    const uint32 savedExport = files.exportFlags;
    const int32 savedResolution = files.getExportResolution();
    files.importFlags = 0;
    files.exportFlags = 0;
    // The script writes its files with 480 ticks a quarter and compares start times as plain
    // ticks. An export at another resolution would move the starts and make right pitches look
    // wrong.
    files.setExportResolution(480);
    MMidiEditFunctions::install();

    using Script = std::function<void(PMidiOptionDialog&)>;
    // Builds the script that fills in the Transpose dialog. The inner lambda copies its four
    // numbers, because it is called long after this function has returned.
    auto transpose = [](int32 amount, int32 bottom, int32 top, bool scale) -> Script
    {
        return [=](PMidiOptionDialog& base)
        {
            auto& dialog = static_cast<PTransposeSetupDialog&>(base);
            noteOutsideSet(dialog, dialog.getAmount(), amount);
            // The full span 0-127 means no range, the same test the script uses. So "folded" runs
            // with the switch off, and "range" with 60-72 turns it on.
            const bool range = bottom != 0 || top != 127;
            noteOutsideSet(dialog, dialog.getUseRange(), range ? 1 : 0);
            // The two barriers push each other when they cross. With the top at 127 no bottom can
            // cross it, and the last step lowers the top to a number that is still not below the
            // bottom: 127, then 60, then 72.
            noteOutsideSet(dialog, dialog.getTopNote(), 127);
            noteOutsideSet(dialog, dialog.getBottomNote(), bottom);
            noteOutsideSet(dialog, dialog.getTopNote(), top);
            noteOutsideSet(dialog, dialog.getUseScaleCorrection(), scale ? 1 : 0);
            // No old scale, context 0, key note 0 and scale 0 together give a correction to C
            // major. The script's set of allowed intervals, taken from the pitch modulo 12,
            // assumes exactly this root.
            noteOutsideSet(dialog, dialog.getOldScale(), MScaleProcessor::kNoScale);
            noteOutsideSet(dialog, dialog.getKeyContext(), 0);
            noteOutsideSet(dialog, dialog.getKeyNote(), 0);
            noteOutsideSet(dialog, dialog.getScaleNumber(), 0); // major
        };
    };
    // Builds the script for the Velocity dialog. The type is set before the ratio because the
    // range of the first value depends on it: 200 fits a ratio but not an amount to add.
    auto velocity = [](int32 ratio) -> Script
    {
        return [=](PMidiOptionDialog& base)
        {
            auto& dialog = static_cast<PVelocitySetupDialog&>(base);
            noteOutsideSet(dialog, dialog.getType(), PVelocitySetupDialog::kCompressExpand);
            noteOutsideSet(dialog, dialog.getValue1(), ratio);
        };
    };
    // One run: the name is the key into the script's table and also the stem of the file names,
    // and the action is the menu entry to call.
    struct Case
    {
        const char* name;
        const char8* action;
        Script script;
    };
    // In "range" 5 climbs by octaves to 65. In "narrow" 58 rises to 70, overshoots, and is cut to
    // 65. In "scale" 60 becomes 61 and is corrected up to 62, while 69 becomes 70 and is corrected
    // down to 69. In "folded" 120 becomes 132 and returns to 120. In "compress" the average is
    // 61.6, so 80 lies 18 above it after truncation and drops by 9 to 71. In "expand" the average
    // is 67.5, and 120 is driven past the end and held at 127.
    const std::vector<Case> cases = {
        {"range", "Transpose", transpose(0, 60, 72, false)},
        {"narrow", "Transpose", transpose(0, 60, 65, false)},
        {"scale", "Transpose", transpose(1, 0, 127, true)},
        {"folded", "Transpose", transpose(12, 0, 127, false)},
        {"compress", "Velocity", velocity(50)},
        {"squash", "Velocity", velocity(0)},
        {"expand", "Velocity", velocity(200)},
    };
    // One start of Python writes every case's file and one reads every export.
    std::string write = "/usr/bin/python3 " + folder.at("notes.py") + " write";
    for (const Case& c : cases)
        write += " '" + folder.at(std::string(c.name) + ".mid") + "' " + c.name;
    ASSERT_EQ(runCommand(write, output), 0) << output;
    std::map<std::string, std::string> answers = answersPerFile(output);
    // The script catches errors case by case and still ends with exit code 0, so the code alone
    // does not prove that a file was written. Each case's answer has to be read as well.
    for (const Case& c : cases)
        ASSERT_EQ(answerOf(answers, c.name), "ok\n") << c.name;
    // Grows by one pair of path and name per case, and is run once after the loop.
    std::string check = "/usr/bin/python3 " + folder.at("notes.py") + " check";
    for (const Case& c : cases)
    {
        // The pool outlives a case, and OK stores the dialog's values in it. Removing and creating
        // both groups again lets each case start from the initial settings instead of those of the
        // case before.
        FDefaultPool::instance()->removeDefaults(PMidiOptionGroups::kTranspose);
        FDefaultPool::instance()->removeDefaults(PMidiOptionGroups::kVelocity);
        PMidiOptionGroups::initTranspose();
        PMidiOptionGroups::initVelocity();
        const std::string source = folder.at(std::string(c.name) + ".mid");
        ModelTesting::TempoProject project;
        const std::string bytes = readFile(source);
        FMemoryStream stream;
        stream.writeRaw(bytes.data(), int64(bytes.size()));
        // Writing leaves the position at the end of the data, so the stream has to go back to the
        // start before the importer reads it.
        stream.seek(0, 0);
        MMidiFilter importer;
        importer.setStream(&stream);
        ASSERT_TRUE(importer.importInto(project.root)) << c.name;
        std::vector<MEvent*> parts;
        noteOutsideParts(project.root->getChildNode(), parts);
        // Without a part the function would have nothing to work on, and the failure would show up
        // only as a puzzling return value.
        ASSERT_FALSE(parts.empty()) << c.name;
        ModelTesting::TestEditUnit unit(project.root);
        // The test holds a reference of its own and gives it back at the end of the pass, after
        // the export, because the unit points to this context while the command runs.
        MContext* rootContext = new MContext(project.root);
        unit.firstContext = rootContext;
        ModelTesting::TestTimeView view;
        ModelTesting::TestTimeView arrangement;
        view.setEnclosingViewer(&arrangement);
        unit.timeView = &view;
        for (MEvent* part : parts)
        {
            part->setSelected(true);
            unit.selected.push_back(part);
        }
        const Script script = c.script;
        // The runner takes the place of a user: it fills in the values and then sends a control
        // with the OK tag. The old runner is kept and put back right after the command, so no
        // later dialog is answered by this script.
        auto previous = PMidiOptionDialog::setRunner(
            [script](PMidiOptionDialog& dialog)
            {
                script(dialog);
                UValue ok;
                ok.setTag(PMidiOptionDialog::kOkTag);
                dialog.update(&ok);
            });
        auto* action = new GAction("MIDI", c.action);
        EXPECT_EQ(MMidiPartEditMethods::getInstance().interpretCommand(&unit, action, false), 1) << c.name;
        action->releaseRef();
        PMidiOptionDialog::setRunner(previous);

        FMemoryStream out;
        MMidiFilter exporter;
        exporter.setStream(&out);
        ASSERT_TRUE(exporter.exportObject(project.root)) << c.name;
        const std::string exported = folder.at(std::string(c.name) + ".out.mid");
        // The string is built from pointer and size because MIDI data contains zero bytes, at
        // which a plain C string would end.
        ASSERT_TRUE(writeFile(exported, std::string(static_cast<const char*>(out.getData()), size_t(out.getSize()))));
        check += " '" + exported + "' " + c.name;
        rootContext->releaseRef();
    }
    std::string theirs;
    ASSERT_EQ(runCommand(check, theirs), 0) << theirs;
    answers = answersPerFile(theirs);
    // EXPECT instead of ASSERT, so one wrong case does not hide the others. On a mismatch the
    // answer holds both the wanted and the found notes.
    for (const Case& c : cases)
        EXPECT_EQ(answerOf(answers, c.name), "ok\n") << c.name;
    files.importFlags = savedImport;
    files.exportFlags = savedExport;
    files.setExportResolution(savedResolution);
}
