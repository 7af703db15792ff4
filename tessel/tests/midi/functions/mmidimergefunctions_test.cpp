// Merge MIDI in Loop and Freeze MIDI Modifiers: the MIDI the tracks play between the locators becomes
// one part. A small playback engine stands in for the MIDI player and plays
// the notes of the project's parts as they lie in time; the rendering, the
// part and the commit are the program's own. Checked against mido: the
// merged part, exported, holds the notes of mido's merge of the source
// tracks between the locators. Fails, never skips, without mido.

#include "functiontesting.h"

#include "base/streams/fmemorystream.h"
#include "base/values/uvalue.h"
#include "midi/channel/imidichannelparts.h"
#include "midi/dialogs/pmidioptiondialogs.h"
#include "midi/effects/base/mmidiexporthandler.h"
#include "midi/functions/mmidiactioninterpreter.h"
#include "midi/model/msmfevent.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/pmidievent.h"
#include "midi/smf/mmidifilereader.h"
#include "midi/smf/mmidifilewriter.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/access/maccessor.h"
#include "model/nodes/mdatanode.h"
#include "testsupport/testsupport.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace FunctionTesting;
using namespace QuivraTesting;

namespace
{

// The global transport of one test, in real time like the program's when
// the user merges (its clock never ticks here).
struct MergeTransport
{
    // The idle lock is registered before the transport is created, and the destructor withdraws it
    // only after the transport's reference is released, so the transport lives entirely within the
    // registration. Keep the two orders mirrored.
    MergeTransport()
    {
        TGTransport::setIdleLock(&idle);
        transport = new TGTransport;
    }
    ~MergeTransport()
    {
        transport->releaseRef();
        TGTransport::setIdleLock(nullptr);
    }
    // A copy would release the same transport a second time and withdraw a lock that is still in
    // use.
    MergeTransport(const MergeTransport&) = delete;
    MergeTransport& operator=(const MergeTransport&) = delete;
    // Both values are project seconds. They are passed on without being ordered, which lets a test
    // set a reversed pair such as 3.0 and 1.0.
    void setLocators(double left, double right)
    {
        transport->setLocators(TTime(TTimeDomain::secondsDomain, left), TTime(TTimeDomain::secondsDomain, right));
    }
    FLock idle;
    TGTransport* transport;
};

// Appends to `tracks` without clearing it first; a null node or a missing accessor adds nothing.
// The collected pointers carry no reference of their own, so they are good only as long as the
// tree or somebody else holds the events.
void mergeWalk(MDataNode* node, std::vector<MEvent*>& tracks)
{
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return;
    while (MEvent* event = accessor->next())
        if (event->isTrack()) tracks.push_back(event);
    accessor->release();
}

// Plays the notes of every part of the given tracks: a note-on marked to be
// ended by its own note-off, both at their times in seconds.
class MergeEngine : public IMidiRenderEngine
{
public:
    // There is one render engine for the whole program, and the one constructed last is the one in
    // force. Destruction sets null and does not bring back an engine registered before.
    MergeEngine() { MMidiExportHandler::setRenderEngine(this); }
    ~MergeEngine()
    {
        // Unregistering comes first, so nobody can reach the engine while its events are being
        // released.
        MMidiExportHandler::setRenderEngine(nullptr);
        for (PMidiEvent* each : events)
            each->releaseRef();
    }
    MergeEngine(const MergeEngine&) = delete;
    MergeEngine& operator=(const MergeEngine&) = delete;

    // Takes a snapshot: the notes are turned into events now, and later edits to the track do not
    // reach them. A track has to be added before the merge for its notes to be heard. The method
    // returns void because ASSERT_NE leaves the function with a plain return.
    void addTrack(MEvent* track)
    {
        MContext* trackContext = MContext::createContext(track->getChildNode());
        ASSERT_NE(trackContext, nullptr);
        MAccessor* parts = track->getChildNode()->createAccessor(MAccessor::kRead);
        while (MEvent* part = parts->next())
        {
            // The part's context is stacked on that of its track, so toGlobalTime leads from
            // part-local time to project seconds. The track's context must therefore stay
            // referenced until the last part is done.
            MContext content(*trackContext, part);
            MAccessor* notes = part->getChildNode()->createAccessor(MAccessor::kRead);
            while (MEvent* event = notes->next())
            {
                if (!event->isA("MMidiNote")) continue;
                auto* note = static_cast<MMidiEvent*>(event);
                // Start and end are converted separately, since a length alone has no fixed
                // duration when the tempo changes. At 120 BPM and 480 ticks to the quarter, a note
                // at tick 1500 with length 2000 goes on at 1.5625 s and off at about 3.646 s,
                // beyond a right locator at 3 s.
                const double on = content.toGlobalTime(note->getStart());
                const double off = content.toGlobalTime(note->getStart() + note->getLength());
                // The channel is put into the low four bits of the status: channel 1 makes 0x91
                // here and 0x81 for the note-off. It has to lie in 0 to 15, or it would alter the
                // kind of message.
                add(0x90 | note->getChannel(), note->getData1(), note->getData2(), on,
                    MMidiExportHandler::kSeparateEnd);
                add(0x80 | note->getChannel(), note->getData1(), 0, off, 0);
            }
            notes->release();
        }
        parts->release();
        trackContext->releaseRef();
    }

    TTime getEnginePosition() override { return position; }
    void setEnginePosition(const TTime& time) override { position = time; }
    // The position is read once, here. It has to be set before the start; setting it afterwards
    // does not move the stretch that advanceTo plays next.
    bool startEngine() override
    {
        from = position.seconds();
        return true;
    }
    bool stopEngine() override { return true; }
    // Delivers the events in the half-open stretch from `from` up to, but not including,
    // `seconds`, then moves `from` on. After steps to 1.5 and 2.0, an event at exactly 1.5 is
    // delivered once, in the second step. Within a step the events come in the order they were
    // added, not sorted by time: each note-off directly follows its note-on, and one track follows
    // another. The stretch moves on even without an active renderer, so its events are then passed
    // over.
    void advanceTo(double seconds) override
    {
        IMidiOfflineRenderer* renderer = activeOfflineRenderer();
        for (PMidiEvent* each : events)
            if (renderer && each->getTime() >= from && each->getTime() < seconds)
            {
                // The renderer gets a copy, so whatever it changes leaves the stored event as it
                // was. The release gives up only the reference held here; a renderer that keeps
                // the event needs one of its own.
                auto* copy = new PMidiEvent(*each);
                renderer->receive(copy);
                copy->releaseRef();
            }
        from = seconds;
    }
    uint32 getEngineFlags() override { return 0; }
    void setEngineFlags(uint32) override {}

    // Holds one reference to each event, the one that came from its creation in add; the
    // destructor releases them.
    std::vector<PMidiEvent*> events;

private:
    void add(int32 status, int32 data1, int32 data2, double time, uint32 flags)
    {
        auto* event = new PMidiEvent(uint8(status), uint8(data1), uint8(data2));
        event->setTime(time);
        event->setFlags(flags);
        events.push_back(event);
    }
    TTime position;
    // Start, in seconds, of the stretch not yet played.
    double from = 0.0;
};

// Answers the options dialog in place of a user for as long as the object lives, then puts the
// previous runner back. Runners can follow one another within a test if each has a scope of its
// own.
struct MergeRunner
{
    explicit MergeRunner(bool ok, bool erase = false)
    {
        // The callback captures `this` to record what it saw, so the object must stay at its
        // address while installed; that is why copying is ruled out.
        previous = PMidiOptionDialog::setRunner(
            [this, ok, erase](PMidiOptionDialog& base)
            {
                ++shown;
                // The cast is unchecked: while this runner is installed, only the merge dialog may
                // come up.
                auto& dialog = static_cast<PMidiMergeOptionsDialog&>(base);
                warned = dialog.isWarningShown();
                // The box is set in both cases, so a value left from an earlier run has no
                // influence. It has to be set before the button's tag is sent below, so that it is
                // in place when the dialog handles OK.
                dialog.getBox(PMidiMergeOptionsDialog::kEraseDestination)->setValue(erase ? 1 : 0);
                UValue end;
                end.setTag(ok ? PMidiOptionDialog::kOkTag : PMidiOptionDialog::kCancelTag);
                dialog.update(&end);
            });
    }
    ~MergeRunner() { PMidiOptionDialog::setRunner(previous); }
    MergeRunner(const MergeRunner&) = delete;
    MergeRunner& operator=(const MergeRunner&) = delete;
    PMidiOptionDialog::Runner previous;
    int32 shown = 0;
    // Starts as true, so a test that expects no warning passes only if the dialog really came up
    // and showed none.
    bool warned = true;
};

// Sends the action through the interpreters as a menu command would go. The tests below rely on
// three answers: 1 when the merge is done or, with checkOnly, possible; 0 when there is no MIDI
// track, the user cancels or nothing can be rendered; and -1 when the locators span no usable
// range.
int32 mergeRun(MEditUnit& unit, bool checkOnly = false)
{
    MMidiActionInterpreter::install();
    auto* action = new GAction("MIDI", "Merge Midi");
    const int32 answer = MProjectActionInterpreter::interpretAll(MEditUnit::toObject(&unit), action, checkOnly);
    action->releaseRef();
    return answer;
}

// Two tracks: their notes as (start, length, pitch, channel) in ticks at
// 480 to the quarter, 120 BPM; the locators at 1 s and 3 s (960 and 2880).
const char* const kMergeMidoScript = R"py(
import sys, mido
tracks = [
    [(0, 1200, 60, 0), (960, 240, 62, 0), (1500, 2000, 64, 0), (2880, 100, 65, 0)],
    [(959, 10, 70, 1), (1000, 480, 71, 1), (2879, 30, 72, 1)],
]
left, right = 960, 2880
def build():
    f = mido.MidiFile(type=1, ticks_per_beat=480)
    for i, notes in enumerate(tracks):
        track = mido.MidiTrack()
        f.tracks.append(track)
        track.append(mido.MetaMessage('track_name', name='T%d' % i, time=0))
        if i == 0:
            track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
        events = []
        for s, l, p, c in notes:
            events.append((s, 1, mido.Message('note_on', note=p, velocity=100, channel=c)))
            events.append((s + l, 0, mido.Message('note_off', note=p, velocity=0, channel=c)))
        events.sort(key=lambda e: (e[0], e[1]))
        now = 0
        for t, _, m in events:
            track.append(m.copy(time=t - now))
            now = t
    return f
def notes_of(messages):
    t, open_notes, out = 0, {}, []
    for m in messages:
        t += m.time
        if m.type == 'note_on' and m.velocity > 0:
            open_notes.setdefault((m.channel, m.note), []).append(t)
        elif m.type in ('note_on', 'note_off'):
            starts = open_notes.get((m.channel, m.note))
            if starts:
                s = starts.pop(0)
                out.append((s, t - s, m.note, m.channel))
    return out
mode, path = sys.argv[1:3]
if mode == 'write':
    build().save(path)
else:
    # The merged part plays on its own track's channel.
    merged = notes_of(mido.merge_tracks(mido.MidiFile(sys.argv[3]).tracks))
    want = sorted((s, min(s + l, right) - s, p) for s, l, p, c in merged if left <= s < right)
    got = sorted((s, l, p) for s, l, p, c in notes_of(mido.MidiFile(path).tracks[-1]))
    print('ok' if got == want else 'want %s got %s' % (want, got))
)py";

} // namespace

// Of the script's seven notes four remain between ticks 960 and 2880. Those starting at 0 and 959
// drop out, although the first still sounds at 960, and the one at 2880 drops out because the
// right locator is exclusive. The note at 1500 with length 2000 is cut to 1380, the one at 2879
// with length 30 to 1; those at 960 and 1000 stay whole.
TEST(MMidiMergeFunctions, TheMergedPartHoldsMidosMergeBetweenTheLocators)
{
    TempFolder folder("midimergemido");
    ASSERT_TRUE(writeFile(folder.at("merge.py"), kMergeMidoScript));
    std::string output;
    ASSERT_EQ(runCommand("/usr/bin/python3 -c 'import mido'", output), 0) << "python3-mido is needed";
    const std::string source = folder.at("tracks.mid");
    ASSERT_EQ(runCommand("/usr/bin/python3 " + folder.at("merge.py") + " write '" + source + "'", output), 0)
        << output;
    PMidiFileFilterSetup& files = PMidiSetup::instance()->getFileFilterSetup();
    // The setup is a single instance shared by the whole program, so the values this test changes
    // are noted first and written back below.
    const uint32 savedImport = files.importFlags;
    const uint32 savedExport = files.exportFlags;
    const int32 savedResolution = files.getExportResolution();
    files.importFlags = 0;
    files.exportFlags = 0;
    // The same resolution as in the file mido writes, so that exported ticks can be compared one
    // to one, without scaling or rounding.
    files.setExportResolution(480);

    MergeTransport transport;
    ModelTesting::TempoProject project;
    {
        const std::string bytes = readFile(source);
        FMemoryStream stream;
        stream.writeRaw(bytes.data(), int64(bytes.size()));
        // Writing leaves the position at the end of the stream; the import has to begin at the
        // first byte.
        stream.seek(0, 0);
        MMidiFilter importer;
        importer.setStream(&stream);
        ASSERT_TRUE(importer.importInto(project.root));
    }
    std::vector<MEvent*> tracks;
    mergeWalk(project.root->getChildNode(), tracks);
    // The engine is filled after the import and before the merge, so it plays the source tracks
    // and not the merged part as well.
    MergeEngine engine;
    for (MEvent* track : tracks)
        if (track->isA("MMidiTrackEvent")) engine.addTrack(track);
    ASSERT_FALSE(engine.events.empty());
    transport.setLocators(1.0, 3.0);
    ModelTesting::TestEditUnit unit(project.root);
    MContext rootContext(project.root);
    unit.firstContext = &rootContext;
    MergeRunner runner(true);
    // The merged part is expected on a new track behind the imported ones. That is why the script
    // reads only the last track of the exported file.
    EXPECT_EQ(mergeRun(unit), 1);
    EXPECT_EQ(runner.shown, 1);
    EXPECT_FALSE(runner.warned);

    FMemoryStream out;
    MMidiFilter exporter;
    exporter.setStream(&out);
    ASSERT_TRUE(exporter.exportObject(project.root));
    const std::string exported = folder.at("merged.mid");
    ASSERT_TRUE(writeFile(exported, std::string(static_cast<const char*>(out.getData()), size_t(out.getSize()))));
    std::string theirs;
    ASSERT_EQ(runCommand("/usr/bin/python3 " + folder.at("merge.py") + " check '" + exported + "' '" + source + "'", theirs), 0)
        << theirs;
    // The script ends with status 0 on a mismatch too and prints the wanted and the found notes.
    // Only the text tells whether the check succeeded.
    EXPECT_EQ(theirs, "ok\n");
    files.importFlags = savedImport;
    files.exportFlags = savedExport;
    files.setExportResolution(savedResolution);
}

namespace
{

// A project with locators at 1 s and 3 s, ready to merge or freeze. The order of the members
// matters: `unit` and `rootContext` are built from `project.root`, so `project` has to be declared
// before them.
struct MergeProject
{
    MergeProject() : unit(project.root), rootContext(project.root)
    {
        // The unit keeps a pointer to a member of this object, so a copy would point into the
        // original; hence no copying.
        unit.firstContext = &rootContext;
        transport.setLocators(1.0, 3.0);
    }
    ~MergeProject()
    {
        for (MMidiTrackEvent* track : held)
            track->releaseRef();
    }
    MergeProject(const MergeProject&) = delete;
    MergeProject& operator=(const MergeProject&) = delete;
    // The extra reference in `held` keeps the track alive even if an undo or an edit takes it out
    // of the tree, so tests may go on using the pointer until the fixture ends.
    MMidiTrackEvent* addTrack()
    {
        MMidiTrackEvent* track = MMidiTrackEvent::create(project.root);
        track->retain();
        held.push_back(track);
        insert(project.root->getChildNode(), track);
        return track;
    }
    // Start and length are in seconds. The name sets these parts apart from the one the merge
    // creates, which the tests find by its own name. Unlike a track, the part gets no extra
    // reference here.
    MMidiPartEvent* addPart(MMidiTrackEvent* track, double start, double length)
    {
        auto* part = new MMidiPartEvent(u"Old", TTimeDomain());
        part->setStart(start);
        part->setLength(length);
        insert(track->getChildNode(), part);
        return part;
    }
    // Reads the tree anew on each call, so tracks added or undone in the meantime show up.
    std::vector<MEvent*> tracks()
    {
        std::vector<MEvent*> out;
        mergeWalk(project.root->getChildNode(), out);
        return out;
    }
    int32 undoCount() const { return project.root->getActionHistory()->countUndo(); }

    MergeTransport transport;
    ModelTesting::TempoProject project;
    // Registers itself as the fixture is built. None of the tests adds a track to it, so it plays
    // no notes; they are about where the merged part lands and what is committed.
    MergeEngine engine;
    ModelTesting::TestEditUnit unit;
    MContext rootContext;
    std::vector<MMidiTrackEvent*> held;
};

} // namespace

// An unselected track is enough for the check to answer 1.
TEST(MMidiMergeFunctions, RangeAndTracksDecideWhetherItRuns)
{
    MergeProject project;
    MergeRunner runner(true);
    // No MIDI track: 0.
    EXPECT_EQ(mergeRun(project.unit, true), 0);
    project.addTrack();
    EXPECT_EQ(mergeRun(project.unit, true), 1);
    // Locators 0.005 s apart count as equal; a reversed pair spans nothing.
    for (auto [left, right] : {std::pair{1.0, 1.005}, std::pair{3.0, 1.0}})
    {
        project.transport.setLocators(left, right);
        EXPECT_EQ(mergeRun(project.unit), -1) << left << " " << right;
    }
    // The range is turned down before the dialog opens: the runner would have answered OK but was
    // never asked.
    EXPECT_EQ(runner.shown, 0);
    EXPECT_EQ(project.undoCount(), 0);
}

// The first track stays unselected, so landing on the first selected track differs from landing on
// the first track of all. The third is selected too and must stay empty.
TEST(MMidiMergeFunctions, MergedPartLandsOnTheFirstSelectedTrackAboveItsParts)
{
    for (bool erase : {false, true})
    {
        MergeProject project;
        MMidiTrackEvent* first = project.addTrack();
        MMidiTrackEvent* second = project.addTrack();
        MMidiTrackEvent* third = project.addTrack();
        // Spans 0 s to 10 s and so reaches beyond the merged range of 1 s to 3 s on both sides.
        MMidiPartEvent* old = project.addPart(second, 0.0, 10.0);
        second->setSelected(true);
        third->setSelected(true);
        (void)first;
        MergeRunner runner(true, erase);
        EXPECT_EQ(mergeRun(project.unit), 1);
        std::vector<MEvent*> parts = MidiPartTesting::eventsOf(second->getChildNode());
        MMidiPartEvent* merged = nullptr;
        for (MEvent* part : parts)
            if (std::u16string(part->getName()) == u"Merged") merged = static_cast<MMidiPartEvent*>(part);
        ASSERT_NE(merged, nullptr);
        EXPECT_DOUBLE_EQ(merged->getStart(), 1.0);
        EXPECT_DOUBLE_EQ(merged->getLength(), 2.0);
        EXPECT_DOUBLE_EQ(merged->getOffset(), 0.0);
        EXPECT_EQ(merged->getPriority(), 1000);
        EXPECT_TRUE(MidiPartTesting::eventsOf(third->getChildNode()).empty());
        // Erase Destination takes what the new part overlaps away; else the
        // old part stays whole beneath it.
        const bool kept = std::find(parts.begin(), parts.end(), old) != parts.end();
        // Only here is the old part read through its pointer. With erasing on, it may have left
        // the track, and the pointer is merely compared.
        if (!erase)
        {
            EXPECT_TRUE(kept);
            EXPECT_DOUBLE_EQ(old->getLength(), 10.0);
        }
        for (MEvent* part : parts)
            if (erase && part != merged)
            {
                // Both comparisons are strict, so parts that only touch the merged one pass: a
                // remainder from 0 to 1 s or from 3 s to 10 s does not overlap. How the old part
                // is divided is left open.
                const bool overlaps = part->getStart() < 3.0 && part->getStart() + part->getLength() > 1.0;
                EXPECT_FALSE(overlaps) << part->getStart() << " " << part->getLength();
            }
        EXPECT_EQ(project.tracks().size(), 3u);
        // Erasing and inserting together make one undo step.
        EXPECT_EQ(project.undoCount(), 1);
    }
}

// Cancel answers 0, just as a project without tracks does; the count of dialogs shown proves that
// the question was really put.
TEST(MMidiMergeFunctions, WithoutSelectedTrackANewOneIsAppendedAndCancelAddsNothing)
{
    MergeProject project;
    MMidiTrackEvent* only = project.addTrack();
    {
        MergeRunner runner(false);
        EXPECT_EQ(mergeRun(project.unit), 0);
        EXPECT_EQ(runner.shown, 1);
    }
    EXPECT_EQ(project.tracks().size(), 1u);
    EXPECT_EQ(project.undoCount(), 0);
    MergeRunner runner(true);
    EXPECT_EQ(mergeRun(project.unit), 1);
    std::vector<MEvent*> tracks = project.tracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0], only);
    ASSERT_TRUE(tracks[1]->isA("MMidiTrackEvent"));
    ASSERT_EQ(MidiPartTesting::eventsOf(tracks[1]->getChildNode()).size(), 1u);
    EXPECT_TRUE(MidiPartTesting::eventsOf(only->getChildNode()).empty());
    // One undo takes back the new track together with its part.
    project.project.root->getActionHistory()->undo();
    EXPECT_EQ(project.tracks().size(), 1u);
}

// The runner answers OK and a track is selected, so the 0 can only come from the engine being
// absent.
TEST(MMidiMergeFunctions, WithoutPlaybackToRenderNothingIsMerged)
{
    MergeProject project;
    project.addTrack()->setSelected(true);
    MergeRunner runner(true);
    // Has to follow the fixture, whose engine registers itself on construction.
    MMidiExportHandler::setRenderEngine(nullptr);
    EXPECT_EQ(mergeRun(project.unit), 0);
    MMidiExportHandler::setRenderEngine(&project.engine);
    EXPECT_EQ(project.undoCount(), 0);
    EXPECT_TRUE(MidiPartTesting::eventsOf(project.held[0]->getChildNode()).empty());
}

// ----- Freeze MIDI Modifiers -----

namespace
{

// Plays the parts of the rendered track as its modifiers would: an octave
// up, each note from its part; the track adds its program at 0 and, with
// `withStray`, a controller of no part at 1.5 s.
class FreezeEngine : public IMidiRenderEngine
{
public:
    // Takes the place of the engine that MergeProject registers, so it has to be constructed after
    // the project; the other way round the project's engine would be in force.
    FreezeEngine() { MMidiExportHandler::setRenderEngine(this); }
    ~FreezeEngine() { MMidiExportHandler::setRenderEngine(nullptr); }
    FreezeEngine(const FreezeEngine&) = delete;
    FreezeEngine& operator=(const FreezeEngine&) = delete;

    TTime getEnginePosition() override { return position; }
    void setEnginePosition(const TTime& time) override { position = time; }
    bool startEngine() override { return true; }
    bool stopEngine() override { return true; }
    // Plays everything in the first call that finds an active renderer, whatever time is asked
    // for; later calls do nothing. `played` is set before the track is looked up, so one engine
    // serves a single rendering, even one of a track it does not know.
    void advanceTo(double seconds) override
    {
        IMidiOfflineRenderer* renderer = activeOfflineRenderer();
        if (played || !renderer) return;
        played = true;
        MMidiTrackEvent* track = nullptr;
        for (MMidiTrackEvent* each : tracks)
            if (renderer->getRenderedTrack() == static_cast<CmObject*>(each->getMidiTrack())) track = each;
        if (!track) return;
        heardMuted = track->getMidiTrack()->isTrackMuted();
        MContext* trackContext = MContext::createContext(track->getChildNode());
        MAccessor* parts = track->getChildNode()->createAccessor(MAccessor::kRead);
        while (MEvent* part = parts->next())
        {
            heardMuted = heardMuted || part->isMuted();
            MContext content(*trackContext, part);
            MAccessor* notes = part->getChildNode()->createAccessor(MAccessor::kRead);
            while (MEvent* event = notes->next())
            {
                // Controllers in the parts are left out of the playback, which lets a test see
                // that the freeze drops what the rendering does not contain.
                if (!event->isA("MMidiNote")) continue;
                auto* note = static_cast<MMidiEvent*>(event);
                const double on = content.toGlobalTime(note->getStart());
                const double off = content.toGlobalTime(note->getStart() + note->getLength());
                // Pitch 60 goes out as 72. Pitches above 115 would exceed the MIDI data range of
                // 127. Unlike MergeEngine, this sends one event that carries its length in
                // seconds, and it names the part as source so that the result can be sorted back
                // into it.
                send(renderer, new PMidiEvent(0x90, uint8(note->getData1() + 12), uint8(note->getData2())), on,
                     off - on, static_cast<MEvent*>(part));
            }
            notes->release();
        }
        parts->release();
        trackContext->releaseRef();
        send(renderer, new PMidiEvent(0xC0, 5, 0), 0.0, 0.0, static_cast<MTrack*>(track->getMidiTrack()));
        if (withStray) send(renderer, new PMidiEvent(0xB0, 7, 99), 1.5, 0.0, nullptr);
        (void)seconds;
    }
    uint32 getEngineFlags() override { return 0; }
    void setEngineFlags(uint32) override {}

    std::vector<MMidiTrackEvent*> tracks;
    bool withStray = false;
    bool played = false;
    // Starts as true, so it turns false only if a rendering took place with the track and all its
    // parts unmuted at that time.
    bool heardMuted = true;

private:
    // Takes over the caller's reference to `event` and releases it at the end, so callers can pass
    // a newly created event directly.
    static void send(IMidiOfflineRenderer* renderer, PMidiEvent* event, double time, double length,
                     CmObject* source)
    {
        event->setTime(time);
        event->setLength(length);
        event->setSource(source);
        renderer->receive(event);
        event->releaseRef();
    }
    TTime position;
};

// Answers 1 even when nothing is selected or nothing can be rendered, as long as there is a MIDI
// track. Whether something was frozen shows in the undo count and the parts, not in the answer.
int32 freezeRun(MEditUnit& unit, bool checkOnly = false)
{
    MMidiActionInterpreter::install();
    auto* action = new GAction("MIDI", "Freeze Track Params");
    const int32 answer = MProjectActionInterpreter::interpretAll(MEditUnit::toObject(&unit), action, checkOnly);
    action->releaseRef();
    return answer;
}

std::vector<int32> freezePitches(MEvent* part)
{
    std::vector<int32> out;
    for (MEvent* event : MidiPartTesting::eventsOf(part->getChildNode()))
        if (event->isA("MMidiNote")) out.push_back(static_cast<MMidiEvent*>(event)->getData1());
    return out;
}

} // namespace

TEST(MMidiFreezeModifiers, WithoutSelectedTrackNothingIsCommitted)
{
    MergeProject project;
    EXPECT_EQ(freezeRun(project.unit, true), 0);
    project.addTrack();
    EXPECT_EQ(freezeRun(project.unit, true), 1);
    EXPECT_EQ(freezeRun(project.unit), 1);
    EXPECT_EQ(project.undoCount(), 0);
}

TEST(MMidiFreezeModifiers, TheRenderingReplacesTheChannelEventsAndTheResetsUndoInOneStep)
{
    MergeProject project;
    FreezeEngine engine;
    MMidiTrackEvent* track = project.addTrack();
    engine.tracks.push_back(track);
    track->setSelected(true);
    track->setDelay(0.02);
    MMidiTrack* data = track->getMidiTrack();
    data->setBank(2);
    data->setPatch(9);
    data->setMute(true);
    MMidiPartEvent* first = project.addPart(track, 0.0, 2.0);
    MMidiPartEvent* second = project.addPart(track, 2.0, 2.0);
    second->setMuted(true);
    first->setTransposeValue(5);
    first->setVelocityValue(-3);
    // Event times are local to the part: this note sounds at 0.5 s, while the one at 0.5 in the
    // second part sounds at 2.5 s.
    insert(first->getChildNode(), note(0.5, 0.25, 60, 100));
    insert(first->getChildNode(), controller(0.6, 0, 7, 40));
    const uint8 text[] = {'h', 'i'};
    auto* meta = new MSmfEvent(1, text, 2, 0);
    meta->setStart(0.7);
    insert(first->getChildNode(), meta);
    insert(second->getChildNode(), note(0.5, 0.25, 64, 90));
    // Kept to show after the undo that the part has the very same node again and not a rebuilt
    // one.
    MDataNode* firstNode = first->getChildNode();

    EXPECT_EQ(freezeRun(project.unit), 1);
    EXPECT_TRUE(engine.played);
    EXPECT_FALSE(engine.heardMuted) << "rendered as heard unmuted";
    EXPECT_TRUE(data->isTrackMuted());
    EXPECT_TRUE(second->isMuted());
    EXPECT_FALSE(first->isMuted());
    // 72 is the engine's octave on 60. The engine ignores the part's transposition of 5, so 77
    // would mean that the freeze had added it to the rendering once more.
    EXPECT_EQ(freezePitches(first), std::vector<int32>({72}));
    EXPECT_EQ(freezePitches(second), std::vector<int32>({76}));
    // The controller went (the rendering had none); the meta event and the
    // program of the track stayed or came in.
    int32 metas = 0;
    int32 controllers = 0;
    int32 programs = 0;
    for (MEvent* event : MidiPartTesting::eventsOf(first->getChildNode()))
    {
        metas += event->isA("MSmfEvent") ? 1 : 0;
        // Meta events are counted above this check; the casts below need a MIDI event.
        if (!event->isA("MMidiEvent")) continue;
        controllers += static_cast<MMidiEvent*>(event)->getStatus() == 0xB0 ? 1 : 0;
        programs += static_cast<MMidiEvent*>(event)->getStatus() == 0xC0 ? 1 : 0;
    }
    EXPECT_EQ(metas, 1);
    EXPECT_EQ(controllers, 0);
    EXPECT_EQ(programs, 1);
    // The settings must be back at neutral, or they would act a second time on events that already
    // contain their effect.
    EXPECT_EQ(first->getTranspose(), 0);
    EXPECT_EQ(first->getVelocityShift(), 0);
    EXPECT_EQ(data->getBank(), -1);
    EXPECT_EQ(data->getPatch(), -1);
    EXPECT_DOUBLE_EQ(track->getDelay(), 0.0);
    // New contents, part settings, bank, patch and delay all belong to one step, so the single
    // undo below has to bring back every one of them.
    EXPECT_EQ(project.undoCount(), 1);

    project.project.root->getActionHistory()->undo();
    EXPECT_EQ(first->getChildNode(), firstNode);
    EXPECT_EQ(freezePitches(first), std::vector<int32>({60}));
    EXPECT_EQ(first->getTranspose(), 5);
    EXPECT_EQ(first->getVelocityShift(), -3);
    EXPECT_EQ(data->getBank(), 2);
    EXPECT_EQ(data->getPatch(), 9);
    EXPECT_DOUBLE_EQ(track->getDelay(), 0.02);
    EXPECT_TRUE(second->isMuted());
}

// The stray controller at 1.5 s lies within both parts, 1 s to 3 s and 1.25 s to 3.25 s; the
// earlier one gets it.
TEST(MMidiFreezeModifiers, AnEventOfNoPartGoesToTheFirstPartThatHoldsIt)
{
    MergeProject project;
    FreezeEngine engine;
    engine.withStray = true;
    MMidiTrackEvent* track = project.addTrack();
    engine.tracks.push_back(track);
    track->setSelected(true);
    MMidiPartEvent* first = project.addPart(track, 1.0, 2.0);
    MMidiPartEvent* second = project.addPart(track, 1.25, 2.0);
    EXPECT_EQ(freezeRun(project.unit), 1);
    auto controllersOf = [](MMidiPartEvent* part)
    {
        int32 count = 0;
        for (MEvent* event : MidiPartTesting::eventsOf(part->getChildNode()))
            count += event->isA("MMidiController") ? 1 : 0;
        return count;
    };
    EXPECT_EQ(controllersOf(first), 1);
    EXPECT_EQ(controllersOf(second), 0);
    for (MEvent* event : MidiPartTesting::eventsOf(first->getChildNode()))
    {
        if (event->isA("MMidiController"))
        {
            // Project time 1.5 s less the part's start at 1.0 s; measured from the second part it
            // would be 0.25.
            EXPECT_NEAR(event->getStart(), 0.5, 1e-9);
        }
    }
}

// Without a rendering the delay must not be reset either: it would be lost without having been
// worked into the notes.
TEST(MMidiFreezeModifiers, WithoutPlaybackToRenderTheTrackStaysAsItIs)
{
    MergeProject project;
    MMidiExportHandler::setRenderEngine(nullptr);
    MMidiTrackEvent* track = project.addTrack();
    track->setSelected(true);
    track->setDelay(0.02);
    MMidiPartEvent* part = project.addPart(track, 0.0, 2.0);
    insert(part->getChildNode(), note(0.5, 0.25, 60, 100));
    EXPECT_EQ(freezeRun(project.unit), 1);
    EXPECT_EQ(freezePitches(part), std::vector<int32>({60}));
    EXPECT_DOUBLE_EQ(track->getDelay(), 0.02);
    EXPECT_EQ(project.undoCount(), 0);
}
