/*
 * Building an ImportedProject writes the script to a temporary folder, runs it with one argument
 * per track, copies the file's bytes into a memory stream and has the importer fill the project
 * root. The constructor then prepares the edit unit, so a test can go straight on to select() and
 * run(). Tests reach the imported events by going down from tracks() to parts() to eventsOf(),
 * which all read through importedEventsOf(). The constructor checks with EXPECT, so after a failed
 * import it still runs to its end and the lists may come back empty.
 */
#pragma once
// A project whose MIDI tracks come from a file that Python's mido
// (python3-mido) writes and the MIDI file import reads, as a user's would:
// real MIDI tracks (with channels and automation) in the project's track
// list, at 120 BPM and 480 ticks to the quarter. A test edit unit in the
// arrangement (selection mode) runs the MIDI menu's actions. Fails, never
// skips, without mido.

#include "base/actions/gaction.h"
#include "base/streams/fmemorystream.h"
#include "midi/functions/mmidieditfunctions.h"
#include "midi/functions/mmidieditorlist.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/setup/pmidisetup.h"
#include "midi/smf/mmidifilereader.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/nodes/mdatanode.h"
#include "tessel/tests/model/support/tempotesting.h"
#include "tessel/tests/model/support/testeditunit.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ImportedTesting
{

// argv: path, then one argument per track: comma-separated events,
// "n:tick:length:pitch:velocity:channel", "c:tick:number:value:channel",
// "b:tick:bend:channel" (-8192..8191) or "p:tick:program:channel".
const char* const kImportedProjectScript = R"py(
import sys, mido
f = mido.MidiFile(type=1, ticks_per_beat=480)
for track_events in sys.argv[2:]:
    t = mido.MidiTrack()
    f.tracks.append(t)
    ev = []
    for item in track_events.split(','):
        if not item:
            continue
        kind, *numbers = item.split(':')
        n = [int(x) for x in numbers]
        if kind == 'n':
            s, l, p, v, c = n
            ev.append((s, 1, mido.Message('note_on', note=p, velocity=v, channel=c)))
            ev.append((s + l, 0, mido.Message('note_off', note=p, velocity=0, channel=c)))
        elif kind == 'c':
            s, num, val, c = n
            ev.append((s, 1, mido.Message('control_change', control=num, value=val, channel=c)))
        elif kind == 'b':
            s, val, c = n
            ev.append((s, 1, mido.Message('pitchwheel', pitch=val, channel=c)))
        else:
            s, program, c = n
            ev.append((s, 1, mido.Message('program_change', program=program, channel=c)))
    ev.sort(key=lambda e: (e[0], e[1]))
    now = 0
    for at, _, m in ev:
        t.append(m.copy(time=at - now))
        now = at
f.save(sys.argv[1])
)py";

// Copies the pointers into a vector before returning, so a caller can change the node while it
// goes through the result. The pointers carry no reference of their own. A null node, or one that
// gives no accessor, yields an empty list.
inline std::vector<MEvent*> importedEventsOf(MDataNode* node)
{
    std::vector<MEvent*> events;
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return events;
    while (MEvent* event = accessor->next())
        events.push_back(event);
    accessor->release();
    return events;
}

struct ImportedProject
{
    explicit ImportedProject(const std::vector<std::string>& tracks)
    {
        EXPECT_TRUE(QuivraTesting::writeFile(folder.at("write.py"), kImportedProjectScript));
        const std::string path = folder.at("fixture.mid");
        std::string command = "/usr/bin/python3 " + folder.at("write.py") + " '" + path + "'";
        // The quotes keep the shell from splitting a track's text, so the text itself must hold no
        // single quote. An empty string is still passed on and makes a track without events.
        for (const std::string& track : tracks)
            command += " '" + track + "'";
        std::string output;
        // Error output is joined to the normal output, so the failure message shows what Python
        // printed.
        EXPECT_EQ(QuivraTesting::runCommand(command + " 2>&1", output), 0)
            << "python3-mido is needed: " << output;
        PMidiFileFilterSetup& files = PMidiSetup::instance()->getFileFilterSetup();
        // The import flags belong to a shared setup object. They are zeroed for this import, so
        // that flags set earlier in the process do not change the result, and put back afterwards.
        const uint32 saved = files.importFlags;
        files.importFlags = 0;
        const std::string bytes = QuivraTesting::readFile(path);
        FMemoryStream stream;
        stream.writeRaw(bytes.data(), int64(bytes.size()));
        // The write has moved the position on, and the importer has to read from the first byte.
        stream.seek(0, 0);
        MMidiFilter importer;
        importer.setStream(&stream);
        EXPECT_TRUE(importer.importInto(project.root));
        files.importFlags = saved;
        rootContext = new MContext(project.root);
        unit.root = project.root;
        unit.firstContext = rootContext;
        unit.timeView = &view;
        view.setEnclosingViewer(&arrangement);
        MMidiEditFunctions::install();
    }
    ~ImportedProject()
    {
        // This body runs before the members are destroyed, so the selection and the context are
        // let go while the project still exists.
        view.setCurrentSelection(nullptr);
        rootContext->releaseRef();
    }
    ImportedProject(const ImportedProject&) = delete;
    ImportedProject& operator=(const ImportedProject&) = delete;

    // Other kinds of event in the root's list are passed over, so index 0 is the first MIDI track.
    std::vector<MEvent*> tracks() const
    {
        std::vector<MEvent*> out;
        for (MEvent* event : importedEventsOf(project.root->getChildNode()))
            if (event->isA("MMidiTrackEvent")) out.push_back(event);
        return out;
    }
    std::vector<MMidiPartEvent*> parts(MEvent* track) const
    {
        std::vector<MMidiPartEvent*> out;
        for (MEvent* event : importedEventsOf(track->getChildNode()))
            if (event->isA("MMidiPartEvent")) out.push_back(static_cast<MMidiPartEvent*>(event));
        return out;
    }
    // Casts without a type check, unlike parts(), and so relies on a part's node holding nothing
    // but MIDI events.
    std::vector<MMidiEvent*> eventsOf(MMidiPartEvent* part) const
    {
        std::vector<MMidiEvent*> out;
        for (MEvent* event : importedEventsOf(part->getChildNode()))
            out.push_back(static_cast<MMidiEvent*>(event));
        return out;
    }
    // The selection is kept twice, as a flag on the event and in the edit unit's list, and both
    // are set here so that they agree.
    void select(MEvent* event)
    {
        event->setSelected(true);
        unit.selected.push_back(event);
    }
    int32 run(const char8* name, bool checkOnly = false, const char8* category = "MIDI")
    {
        auto* action = new GAction(category, name);
        const int32 answer = MMidiPartEditMethods::getInstance().interpretCommand(&unit, action, checkOnly);
        action->releaseRef();
        return answer;
    }

    QuivraTesting::TempFolder folder{"importedproject"};
    ModelTesting::TempoProject project;
    MContext* rootContext = nullptr;
    ModelTesting::TestEditUnit unit;
    ModelTesting::TestTimeView view;
    ModelTesting::TestTimeView arrangement;
};

} // namespace ImportedTesting
