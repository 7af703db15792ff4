#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/threads/flock.h"
#include "midi/channel/pmidichannel.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/pmidievent.h"
#include "model/quantize/mgridquantize.h"
#include "midi/setup/pmidisetup.h"
#include "midi/tracks/mcyclerecordmanager.h"
#include "midi/player/mmidiplayer.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/commands/mcommand.h"
#include "model/commands/mmacrocommand.h"
#include "gui/application/gdocument.h"
#include "model/root/mroot.h"
#include "model/tempo/mtransposeplayer.h"
#include "transport/transformer/tcycletransformer.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transport/transport/ttransport.h"
#include "transportdevices/transportdevice.h"

#include "../metronometesting.h"
#include "../model/midiparttesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using MidiPartTesting::FixedTempo;
using MidiPartTesting::Held;
using MidiPartTesting::PartTestRoot;

// A record-enabled MIDI track of a project at 120 BPM, no transport: running
// time and project time are the same.
class MidiRecordTrack
{
public:
    explicit MidiRecordTrack(MRoot* root) : event(MMidiTrackEvent::create(root))
    {
        track()->applyRecordEnable(true);
    }
    ~MidiRecordTrack() { track()->applyRecordEnable(false); }

    MMidiTrack* track() const { return event->getMidiTrack(); }
    MDataNode* parts() const { return event->getChildNode(); }

    void feed(uint8 status, uint8 pitch, uint8 velocity, double time)
    {
        auto* midi = new PMidiEvent(status, pitch, velocity);
        midi->setTime(time);
        FGuard guard(track()->getStateLock());
        track()->recordInputEvent(midi);
        midi->releaseRef();
    }
    MMidiPartEvent* part(int32 index) const { return static_cast<MMidiPartEvent*>(parts()->eventAt(index)); }
    MMidiNote* note(int32 partIndex, int32 index) const
    {
        return dynamic_cast<MMidiNote*>(part(partIndex)->getChildNode()->eventAt(index));
    }

    Held<MMidiTrackEvent> event;
};

class MidiRecordTest : public ::testing::Test
{
protected:
    MidiRecordTest() { root->tempo = &tempo; }
    ~MidiRecordTest() override { root->tempo = nullptr; }

    FixedTempo tempo{120.0};
    Held<PartTestRoot> root{new PartTestRoot};
};

TEST_F(MidiRecordTest, NotesRecordFromPunchInAndHeldNotesGrowUntilPunchOut)
{
    MidiRecordTrack fixture(root.get());
    MMidiTrack* track = fixture.track();
    ASSERT_TRUE(track->startRecord(0.5));
    EXPECT_FALSE(track->startRecord(0.6));
    ASSERT_EQ(fixture.parts()->count(), 1);
    MMidiPartEvent* part = fixture.part(0);
    EXPECT_EQ(track->getRecordPart(), part);
    EXPECT_TRUE(part->isLocked());
    EXPECT_DOUBLE_EQ(part->getStart(), 0.5);

    fixture.feed(0x90, 60, 100, 1.0);
    fixture.feed(0x90, 64, 90, 1.5);
    fixture.feed(0x80, 60, 40, 1.75);
    EXPECT_EQ(track->countRecordHeldNotes(), 1u);
    track->processRecordedNotes(2.0);
    ASSERT_NE(fixture.note(0, 1), nullptr);
    EXPECT_DOUBLE_EQ(fixture.note(0, 1)->getLength(), 0.5);
    EXPECT_EQ(fixture.note(0, 1)->getData3(), 0xFF);

    EXPECT_TRUE(track->stopRecord(3.0));
    EXPECT_EQ(track->getRecordPart(), nullptr);
    EXPECT_FALSE(part->isLocked());
    ASSERT_EQ(part->getChildNode()->count(), 2);
    MMidiNote* first = fixture.note(0, 0);
    MMidiNote* second = fixture.note(0, 1);
    ASSERT_TRUE(first && second);
    // Local to the part, which starts at the punch in.
    EXPECT_DOUBLE_EQ(first->getStart(), 0.5);
    EXPECT_DOUBLE_EQ(first->getLength(), 0.75);
    EXPECT_EQ(first->getData1(), 60);
    EXPECT_EQ(first->getData2(), 100);
    EXPECT_EQ(first->getData3(), 40);
    // Still held at punch out: it ends there.
    EXPECT_DOUBLE_EQ(second->getLength(), 1.5);
    EXPECT_NE(second->getData3(), 0xFF);
    EXPECT_DOUBLE_EQ(part->getLength(), 2.5);
    EXPECT_EQ(track->countRecordHeldNotes(), 0u);
}

TEST_F(MidiRecordTest, ANoteOnAndOffOfOneStampLastOneGridStep)
{
    PMidiSetup* setup = PMidiSetup::instance();
    auto* grid = dynamic_cast<MGridQuantize*>(setup->getGridQuantize());
    ASSERT_NE(grid, nullptr);
    // Ticks of 480 to the quarter at 120 BPM.
    const double step = grid->getStep() / 960.0;
    MidiRecordTrack fixture(root.get());
    ASSERT_TRUE(fixture.track()->startRecord(0.0));
    fixture.feed(0x90, 60, 100, 1.0);
    fixture.feed(0x90, 60, 0, 1.0);
    fixture.track()->stopRecord(2.0);
    ASSERT_NE(fixture.note(0, 0), nullptr);
    EXPECT_NEAR(fixture.note(0, 0)->getLength(), step, 1e-9);
}

TEST_F(MidiRecordTest, NoteOffsWithoutAHeldNoteAreDroppedAndAnEmptyPassLeavesNothing)
{
    MidiRecordTrack fixture(root.get());
    MMidiTrack* track = fixture.track();
    // Played before the punch in: its note-off is not a note of the pass.
    fixture.feed(0x90, 64, 100, 0.2);
    ASSERT_TRUE(track->startRecord(0.5));
    fixture.feed(0x80, 64, 0, 0.8);
    fixture.feed(0x80, 70, 0, 0.9);
    EXPECT_EQ(fixture.part(0)->getChildNode()->count(), 0);
    track->stopRecord(1.0);
    EXPECT_EQ(fixture.parts()->count(), 0);
    EXPECT_EQ(root->getRecordMacro(false), nullptr);
}

TEST_F(MidiRecordTest, TwoTracksOfOnePassShareOneUndoStep)
{
    MidiRecordTrack first(root.get());
    MidiRecordTrack second(root.get());
    ASSERT_TRUE(first.track()->startRecord(0.0));
    ASSERT_TRUE(second.track()->startRecord(0.0));
    MMacroCommand* macro = root->getRecordMacro(false);
    ASSERT_TRUE(macro);
    // Only the tracks hold the pass's macro.
    macro->releaseRef();
    EXPECT_EQ(macro->countCommands(), 2);
    first.feed(0x90, 60, 100, 0.5);
    second.feed(0x90, 48, 100, 0.5);
    first.track()->stopRecord(1.0);
    // The pass goes on while the other track records.
    MMacroCommand* still = root->getRecordMacro(false);
    EXPECT_EQ(still, macro);
    if (still) still->releaseRef();
    second.track()->stopRecord(1.0);
    EXPECT_EQ(root->getRecordMacro(false), nullptr);
    ASSERT_EQ(first.parts()->count(), 1);
    ASSERT_EQ(second.parts()->count(), 1);
}

TEST_F(MidiRecordTest, IdleRecordsTheQueuedInputAndRecordDisablePunchesOut)
{
    MidiRecordTrack fixture(root.get());
    MMidiTrack* track = fixture.track();
    ASSERT_TRUE(track->startRecord(0.0));
    for (auto [status, velocity, time] : {std::tuple{0x90, 100, 1.0}, std::tuple{0x80, 0, 1.25}})
    {
        auto* midi = new PMidiEvent(uint8(status), 67, uint8(velocity));
        midi->setTime(time);
        track->onMidiEvent(0, midi);
        midi->releaseRef();
    }
    FMessage idle("Idle");
    track->notify(idle);
    ASSERT_NE(fixture.note(0, 0), nullptr);
    EXPECT_EQ(fixture.note(0, 0)->getData1(), 67);
    EXPECT_DOUBLE_EQ(fixture.note(0, 0)->getLength(), 0.25);
    track->applyRecordEnable(false);
    EXPECT_EQ(track->getRecordPart(), nullptr);
    EXPECT_EQ(fixture.parts()->count(), 1);
    EXPECT_FALSE(track->startRecord(2.0));
}

TEST_F(MidiRecordTest, ANoteHeldAtPunchInCountsOnlyWhenItBeganWithinTheCatchRange)
{
    PMidiSetup* setup = PMidiSetup::instance();
    ASSERT_EQ(setup->getRecordCatchRange(), 200);
    MidiRecordTrack fixture(root.get());
    fixture.feed(0x90, 60, 100, 0.85);
    fixture.feed(0x90, 62, 100, 0.7);
    // Released before the punch in: not held any more.
    fixture.feed(0x90, 65, 100, 0.9);
    fixture.feed(0x80, 65, 0, 0.95);
    ASSERT_TRUE(fixture.track()->startRecord(1.0));
    EXPECT_EQ(fixture.track()->countRecordHeldNotes(), 1u);
    fixture.feed(0x80, 60, 0, 1.5);
    fixture.feed(0x80, 62, 0, 1.5);
    fixture.track()->stopRecord(2.0);
    ASSERT_EQ(fixture.part(0)->getChildNode()->count(), 1);
    MMidiNote* caught = fixture.note(0, 0);
    EXPECT_EQ(caught->getData1(), 60);
    EXPECT_DOUBLE_EQ(caught->getStart(), 0.0);
    EXPECT_DOUBLE_EQ(caught->getLength(), 0.5);
}

// An existing part of the track, open in an editor, with one note.
struct MidiRecordEditorPart
{
    explicit MidiRecordEditorPart(MidiRecordTrack& fixture)
    {
        part = new MMidiPartEvent(u"Take", fixture.parts()->getDomain());
        part->setStart(1.0);
        part->setLength(1.0);
        part->retain();
        MidiPartTesting::insert(fixture.parts(), part);
        auto* note = new MMidiNote(48, 70);
        note->setStart(0.2);
        note->setLength(0.1);
        MidiPartTesting::insert(part->getChildNode(), note);
        fixture.track()->setRecordStartPart(part);
    }
    ~MidiRecordEditorPart() { part->releaseRef(); }
    MMidiPartEvent* part;
};

TEST_F(MidiRecordTest, RecordInEditorUndoesExtentAndEventsInOneStep)
{
    MidiRecordTrack fixture(root.get());
    MidiRecordEditorPart editor(fixture);
    MMidiTrack* track = fixture.track();
    ASSERT_TRUE(track->startRecord(1.2));
    EXPECT_EQ(track->getRecordPart(), editor.part);
    fixture.feed(0x90, 60, 100, 1.5);
    fixture.feed(0x80, 60, 0, 1.75);
    fixture.feed(0x90, 62, 100, 2.0);
    EXPECT_TRUE(fixture.note(0, 1)->isLocked());
    EXPECT_FALSE(fixture.note(0, 0)->isLocked());
    EXPECT_TRUE(track->hasLockedEvent());
    PMidiChannel* channel = track->getMidiChannelObject();
    ASSERT_TRUE(channel);
    channel->getParameterByTag(PMidiChannel::kMeterTag)->setValue(90);
    channel->getParameterByTag(PMidiChannel::kMeterHoldTag)->setValue(90);
    track->stopRecord(3.0);
    // Punch out lets the record indicators rest.
    EXPECT_EQ(channel->getParameterByTag(PMidiChannel::kMeterTag)->getValue(), 0);
    EXPECT_EQ(channel->getParameterByTag(PMidiChannel::kMeterHoldTag)->getValue(), 0);
    EXPECT_FALSE(track->hasLockedEvent());
    // Into the part itself: no new part.
    ASSERT_EQ(fixture.parts()->count(), 1);
    MDataNode* events = editor.part->getChildNode();
    ASSERT_EQ(events->count(), 3);
    for (int32 index = 0; index < events->count(); ++index)
        EXPECT_FALSE(events->eventAt(index)->isLocked()) << index;
    EXPECT_FALSE(editor.part->isLocked());
    EXPECT_DOUBLE_EQ(editor.part->getLength(), 2.0);

    GActionProcessor* history = root->getActionHistory();
    ASSERT_EQ(history->countUndo(), 1);
    Veltraxon::String title(history->getUndoAction()->getTitle());
    EXPECT_EQ(std::string(title.text8()), "Record in Editor");
    EXPECT_TRUE(history->undo());
    EXPECT_DOUBLE_EQ(editor.part->getStart(), 1.0);
    EXPECT_DOUBLE_EQ(editor.part->getLength(), 1.0);
    ASSERT_EQ(events->count(), 1);
    EXPECT_EQ(fixture.note(0, 0)->getData1(), 48);
}

TEST_F(MidiRecordTest, AnEditDuringRecordInEditorEndsThePassAndTheNextEventBeginsAnother)
{
    MidiRecordTrack fixture(root.get());
    MidiRecordEditorPart editor(fixture);
    MMidiTrack* track = fixture.track();
    ASSERT_TRUE(track->startRecord(1.0));
    fixture.feed(0x90, 60, 100, 1.5);
    fixture.feed(0x80, 60, 0, 1.6);
    FMessage edit("WriteAccessInRecord");
    EXPECT_TRUE(track->notify(edit));
    EXPECT_EQ(track->getRecordPart(), nullptr);
    EXPECT_TRUE(track->getFlags() & MMidiTrack::kWriteAccessInRecord);
    EXPECT_EQ(root->getActionHistory()->countUndo(), 1);

    fixture.feed(0x90, 64, 100, 1.7);
    EXPECT_FALSE(track->getFlags() & MMidiTrack::kWriteAccessInRecord);
    EXPECT_EQ(track->getRecordPart(), editor.part);
    track->stopRecord(2.0);
    EXPECT_EQ(root->getActionHistory()->countUndo(), 2);
    EXPECT_EQ(editor.part->getChildNode()->count(), 3);
}

TEST_F(MidiRecordTest, RecordReplaceLocksAndMutesOnlyTheAudibleOtherParts)
{
    MidiRecordTrack fixture(root.get());
    auto addPart = [&](double start, bool muted)
    {
        auto* part = new MMidiPartEvent(u"Part", fixture.parts()->getDomain());
        part->setStart(start);
        part->setLength(1.0);
        part->setMuted(muted);
        MidiPartTesting::insert(fixture.parts(), part);
        return part;
    };
    MMidiPartEvent* audible = addPart(0.0, false);
    MMidiPartEvent* mutedBefore = addPart(2.0, true);
    ASSERT_TRUE(fixture.track()->startRecord(4.0));
    MMidiPartEvent* recording = fixture.track()->getRecordPart();

    fixture.event->setRecordReplace(true);
    EXPECT_TRUE(audible->isLocked() && audible->isMuted());
    EXPECT_FALSE(mutedBefore->isLocked());
    EXPECT_TRUE(recording->isLocked());
    EXPECT_FALSE(recording->isMuted());

    fixture.event->setRecordReplace(false);
    EXPECT_FALSE(audible->isLocked() || audible->isMuted());
    EXPECT_FALSE(mutedBefore->isLocked());
    EXPECT_TRUE(mutedBefore->isMuted());
    EXPECT_TRUE(recording->isLocked());
    fixture.track()->stopRecord(5.0);
}

} // namespace

namespace
{
// A transpose track shifting everything by `shift` semitones on top of the
// part's own transposition.
class MidiRecordTransposeContext : public ITransposeContext
{
public:
    explicit MidiRecordTransposeContext(int16 shift) : shift(shift) {}

    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void**) override { return Veltraxon::kResultFalse; }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    bool setRootKey(int16) override { return false; }
    int16 getRootKey() override { return -1; }
    int16 getRootKeyShift(int16) override { return 0; }
    bool getTranspositions(const TTimeDomain&, double start, double, int16 offset, int16,
                           CmTArray<TransposePoint>& out) override
    {
        out.add({int16(shift + offset), start});
        return true;
    }
    bool hasTransposition(bool) override { return true; }

private:
    int16 shift;
};
} // namespace

TEST_F(MidiRecordTest, ATransposedNoteIsStoredCompensatedAndItsNoteOffFindsIt)
{
    MidiRecordTrack fixture(root.get());
    auto* part = new MMidiPartEvent(u"Part", fixture.parts()->getDomain());
    part->setStart(0.0);
    part->setLength(4.0);
    part->setTransposeValue(2);
    MidiPartTesting::insert(fixture.parts(), part);
    MidiRecordTransposeContext context(3);
    MMidiTrack* track = fixture.track();

    struct Case
    {
        uint8 played;
        double time;
        bool locked;
        uint8 stored;
    };
    // Part +2 and track +3 play 5 higher; outside the part only the track's 3
    // count; a transpose-locked part keeps the pitch; pitches wrap like playback.
    for (const Case& c : {Case{60, 1.0, false, 55}, Case{60, 5.0, false, 57}, Case{60, 1.0, true, 60},
                          Case{2, 1.0, false, 125}})
    {
        part->setTransposeLock(c.locked);
        Held<MMidiNote> on{new MMidiNote(c.played, 100)};
        track->compensateTranspose(on.get(), c.time, fixture.event.get(), &context);
        EXPECT_EQ(on->getData1(), c.stored) << int(c.played) << " at " << c.time;
        // Another channel's note-off of that pitch is not its own.
        Held<MMidiNote> other{new MMidiNote(c.played, 0)};
        other->setChannel(1);
        track->compensateTranspose(other.get(), c.time + 0.5, fixture.event.get(), &context);
        EXPECT_EQ(other->getData1(), c.played);
        Held<MMidiNote> off{new MMidiNote(c.played, 0)};
        track->compensateTranspose(off.get(), c.time + 0.5, fixture.event.get(), &context);
        EXPECT_EQ(off->getData1(), c.stored);
        // Taken once: a second note-off of the pitch keeps it.
        Held<MMidiNote> again{new MMidiNote(c.played, 0)};
        track->compensateTranspose(again.get(), c.time + 0.6, fixture.event.get(), &context);
        EXPECT_EQ(again->getData1(), c.played);
    }
}

namespace
{
// A record-enabled track while the metronome counts in before bar 3.
class MidiPrecountRecordTest : public MetronomeTesting::MetronomeTest
{
protected:
    void SetUp() override
    {
        MetronomeTest::SetUp();
        root->tempo = &tempo;
        value("precountOn").setValue(1);
        activate();
        locateTo(4.0);
        idle();
        FMessage countIn("CountIn");
        ASSERT_EQ(metronome->handleMessage(&countIn), 1);
        ASSERT_EQ(metronome->getMode(), TMetronome::kCountingIn);
        ASSERT_TRUE(metronome->isCountingIn(barStart, origin, recordStart));
    }
    void TearDown() override
    {
        root->tempo = nullptr;
        MetronomeTest::TearDown();
    }

    FixedTempo tempo{120.0};
    Held<PartTestRoot> root{new PartTestRoot};
    double barStart = 0.0;
    double origin = 0.0;
    double recordStart = 0.0;
};
} // namespace

TEST_F(MidiPrecountRecordTest, MaterialOfTheCountInAloneLeavesNoPartAndNoUndoStep)
{
    for (const bool playedAfter : {false, true})
    {
        SCOPED_TRACE(playedAfter);
        MidiRecordTrack fixture(root.get());
        MMidiTrack* track = fixture.track();
        if (playedAfter)
        {
            // The first count-in event punches in by itself.
            fixture.feed(0x90, 60, 100, origin + 0.25);
            ASSERT_NE(track->getRecordPart(), nullptr);
            EXPECT_NEAR(track->getRecordPart()->getStart(), barStart + 0.25, 1e-9);
            fixture.feed(0x80, 60, 0, origin + 0.5);
            for (int i = 0; i < 1000 && metronome->getMode() == TMetronome::kCountingIn; ++i)
                step(0.02);
            double a = 0.0, b = 0.0, c = 0.0;
            ASSERT_FALSE(metronome->isCountingIn(a, b, c));
            fixture.feed(0x90, 64, 100, recordStart + 0.5);
            fixture.feed(0x80, 64, 0, recordStart + 0.75);
            track->stopRecord(recordStart + 1.0);
            EXPECT_EQ(fixture.parts()->count(), 1);
            continue;
        }
        fixture.feed(0x90, 60, 100, origin + 0.25);
        ASSERT_NE(track->getRecordPart(), nullptr);
        fixture.feed(0x80, 60, 0, origin + 0.5);
        EXPECT_EQ(track->getRecordPart()->getChildNode()->count(), 1);
        track->stopRecord(origin + 0.75);
        EXPECT_EQ(fixture.parts()->count(), 0);
        EXPECT_EQ(root->getRecordMacro(false), nullptr);
        EXPECT_EQ(root->getActionHistory()->countUndo(), 0);
    }
}

namespace
{
// Recording on a project at 120 BPM with the transport device's record mode.
class MidiRecordModeTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    void SetUp() override
    {
        ActivatedDeviceTest::SetUp();
        TransportDevice::setInstance(device);
        root->tempo = &tempo;
    }
    void TearDown() override
    {
        root->tempo = nullptr;
        TransportDevice::setInstance(nullptr);
        ActivatedDeviceTest::TearDown();
    }

    MMidiPartEvent* addPart(MidiRecordTrack& fixture, double start, double length, bool locked,
                            std::initializer_list<std::pair<double, double>> notes)
    {
        auto* part = new MMidiPartEvent(u"Part", fixture.parts()->getDomain());
        part->setStart(start);
        part->setLength(length);
        for (const auto& [at, duration] : notes)
            MidiPartTesting::insert(part->getChildNode(), MidiPartTesting::note(at, duration));
        part->setLockFlag(MEvent::kLocked, locked);
        MidiPartTesting::insert(fixture.parts(), part);
        return part;
    }

    FixedTempo tempo{120.0};
    Held<PartTestRoot> root{new PartTestRoot};
};
} // namespace

TEST_F(MidiRecordModeTest, ReplaceCutsANoteAtPunchInAndLeavesLockedPartsAlone)
{
    value("recordMode").setValue(2);
    MidiRecordTrack fixture(root.get());
    // Local times: a note from 0.5 into the range, one inside, one after it.
    MMidiPartEvent* open = addPart(fixture, 0.0, 4.0, false, {{0.5, 2.0}, {1.5, 0.25}, {3.5, 0.25}});
    MMidiPartEvent* locked = addPart(fixture, 1.0, 1.0, true, {{0.2, 0.25}});
    addPart(fixture, 1.2, 0.5, false, {{0.1, 0.1}});
    ASSERT_EQ(fixture.parts()->count(), 3);

    MMidiTrack* track = fixture.track();
    ASSERT_TRUE(track->startRecord(1.0));
    MMidiPartEvent* recorded = track->getRecordPart();
    fixture.feed(0x90, 72, 100, 1.5);
    fixture.feed(0x80, 72, 0, 1.75);
    ASSERT_TRUE(track->stopRecord(3.0));

    // The replaced range holds the recorded note, moved into the open part;
    // the part left empty went, and so did the emptied record part.
    const std::vector<MEvent*> parts = MidiPartTesting::eventsOf(fixture.parts());
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_NE(std::find(parts.begin(), parts.end(), open), parts.end());
    EXPECT_NE(std::find(parts.begin(), parts.end(), locked), parts.end());
    EXPECT_EQ(std::find(parts.begin(), parts.end(), recorded), parts.end());
    const std::vector<MEvent*> left = MidiPartTesting::eventsOf(open->getChildNode());
    ASSERT_EQ(left.size(), 3u);
    EXPECT_DOUBLE_EQ(left[0]->getStart(), 0.5);
    EXPECT_DOUBLE_EQ(left[0]->getLength(), 0.5);
    EXPECT_DOUBLE_EQ(left[1]->getStart(), 1.5);
    EXPECT_EQ(static_cast<MMidiNote*>(left[1])->getData1(), 72);
    EXPECT_DOUBLE_EQ(left[2]->getStart(), 3.5);
    const std::vector<MEvent*> kept = MidiPartTesting::eventsOf(locked->getChildNode());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_DOUBLE_EQ(kept[0]->getLength(), 0.25);
    EXPECT_DOUBLE_EQ(locked->getLength(), 1.0);
    // The pass is over: its macro went to the project.
    EXPECT_EQ(root->getRecordMacro(false), nullptr);
}

TEST_F(MidiRecordModeTest, MergeExtendsThePartBeforeTheGapAndMovesEventsIntoTheParts)
{
    value("recordMode").setValue(1);
    MidiRecordTrack fixture(root.get());
    // Bars of 2 s: parts over bars 1-3 and 5-7, recording over bars 2-6.
    MMidiPartEvent* first = addPart(fixture, 0.0, 4.0, false, {{1.0, 0.25}});
    MMidiPartEvent* second = addPart(fixture, 8.0, 4.0, false, {{3.0, 0.25}});
    MMidiTrack* track = fixture.track();
    ASSERT_TRUE(track->startRecord(2.0));
    for (const double at : {3.0, 6.0, 9.0})
    {
        fixture.feed(0x90, 64, 100, at);
        fixture.feed(0x80, 64, 0, at + 0.25);
    }
    ASSERT_TRUE(track->stopRecord(10.0));

    ASSERT_EQ(fixture.parts()->count(), 2);
    EXPECT_DOUBLE_EQ(first->getStart(), 0.0);
    EXPECT_DOUBLE_EQ(first->getLength(), 8.0);
    EXPECT_DOUBLE_EQ(second->getStart(), 8.0);
    EXPECT_DOUBLE_EQ(second->getLength(), 4.0);
    auto startsOf = [](MMidiPartEvent* part)
    {
        std::vector<double> starts;
        for (MEvent* each : MidiPartTesting::eventsOf(part->getChildNode()))
            starts.push_back(each->getStart());
        return starts;
    };
    EXPECT_EQ(startsOf(first), (std::vector<double>{1.0, 3.0, 6.0}));
    EXPECT_EQ(startsOf(second), (std::vector<double>{1.0, 3.0}));
    EXPECT_EQ(root->getRecordMacro(false), nullptr);
}

namespace
{
// A transport the test scripts: its listeners hear a wrap when the test
// calls for one, under the broadcaster's listener lock as from the tick.
class CycleRecordFakeTransport : public MCycleRecordManager::Transport
{
public:
    CycleRecordFakeTransport() { MCycleRecordManager::setTransport(this); }
    ~CycleRecordFakeTransport() override
    {
        MCycleRecordManager::setTransport(nullptr);
        broadcaster->releaseRef();
    }
    TTransport* getBroadcaster() override { return broadcaster; }
    bool isCycleActive() override { return cycle; }
    bool isRecording() override { return recording; }
    double getLeftLocator() override { return 2.0; }
    double getRightLocator() override { return 4.0; }

    void wrap() { broadcaster->cycleJump(); }

    TTransport* broadcaster = new TTransport;
    bool recording = true;
    bool cycle = true;
};

class MidiCycleRecordTest : public MidiRecordModeTest
{
protected:
    // One note of a lap, at project seconds inside the cycle (2 to 4).
    static void play(MidiRecordTrack& fixture, uint8 pitch, double at, double length)
    {
        fixture.feed(0x90, pitch, 100, at);
        fixture.feed(0x80, pitch, 0, at + length);
    }
    static std::u16string lapName(int number, const MidiRecordTrack& fixture)
    {
        std::u16string name = u"Lap";
        name += char16(u'0' + number);
        name += u' ';
        name += fixture.event->getName();
        return name;
    }

    CycleRecordFakeTransport transport;
};
} // namespace

TEST_F(MidiCycleRecordTest, StackedLapsGetNamedMutedPartsInLanesAndOneUndoStep)
{
    value("cycleRecordMode").setValue(3);
    MidiRecordTrack fixture(root.get());
    MMidiTrack* track = fixture.track();
    track->punchIn(2.0);
    ASSERT_NE(track->getCycleRecordManager(), nullptr);
    EXPECT_EQ(transport.broadcaster->countListeners(), 1);
    EXPECT_TRUE(track->getRecordPart()->isMuted());
    for (const uint8 pitch : {60, 62})
    {
        play(fixture, pitch, 2.5, 0.5);
        transport.wrap();
    }
    play(fixture, 64, 2.5, 0.5);
    // The pass's one macro, held here past its hand-over.
    MMacroCommand* macro = root->getRecordMacro(false);
    ASSERT_NE(macro, nullptr);
    track->stopRecord(3.5);
    // The record part and the two lap parts the wraps made.
    EXPECT_EQ(macro->countCommands(), 3);
    // Released on the next "Idle", outside the broadcast.
    EXPECT_EQ(transport.broadcaster->countListeners(), 1);
    track->serveCycleRecordManagers();
    EXPECT_EQ(transport.broadcaster->countListeners(), 0);
    EXPECT_EQ(track->getCycleRecordManager(), nullptr);

    ASSERT_EQ(fixture.parts()->count(), 3);
    std::vector<MMidiPartEvent*> laps;
    for (int32 index = 0; index < 3; ++index)
        laps.push_back(fixture.part(index));
    std::sort(laps.begin(), laps.end(),
              [](MMidiPartEvent* a, MMidiPartEvent* b) { return a->getVertical() < b->getVertical(); });
    for (int index = 0; index < 3; ++index)
    {
        SCOPED_TRACE(index);
        MMidiPartEvent* lap = laps[std::size_t(index)];
        EXPECT_EQ(std::u16string(lap->getName()), lapName(index + 1, fixture));
        EXPECT_EQ(lap->getVertical(), index + 1);
        EXPECT_EQ(lap->isMuted(), index < 2);
        EXPECT_FALSE(lap->isLocked());
        ASSERT_EQ(lap->getChildNode()->count(), 1);
        auto* note = dynamic_cast<MMidiNote*>(lap->getChildNode()->eventAt(0));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->getData1(), 60 + 2 * index);
        EXPECT_DOUBLE_EQ(lap->getStart() + note->getStart(), 2.5);
    }
    // One undo step takes every lap back.
    MCommand::performUndo(macro);
    EXPECT_EQ(fixture.parts()->count(), 0);
    root->releaseRecordMacro(macro);
}

TEST_F(MidiCycleRecordTest, AStackedLapWithoutInputMakesNoPart)
{
    value("cycleRecordMode").setValue(3);
    MidiRecordTrack fixture(root.get());
    MMidiTrack* track = fixture.track();
    track->punchIn(2.0);
    play(fixture, 60, 2.5, 0.5);
    transport.wrap();
    ASSERT_EQ(fixture.parts()->count(), 2);
    transport.wrap();
    EXPECT_EQ(fixture.parts()->count(), 2);
    ASSERT_NE(track->getCycleRecordManager(), nullptr);
    EXPECT_EQ(track->getCycleRecordManager()->getLapCount(), 1);
    // The empty last lap goes at the stop; the one made lap is heard.
    track->stopRecord(3.0);
    track->serveCycleRecordManagers();
    ASSERT_EQ(fixture.parts()->count(), 1);
    EXPECT_EQ(std::u16string(fixture.part(0)->getName()), lapName(1, fixture));
    EXPECT_FALSE(fixture.part(0)->isMuted());
}

TEST_F(MidiCycleRecordTest, KeepLastKeepsTheSecondLapAfterAStopInTheThird)
{
    value("cycleRecordMode").setValue(2);
    MidiRecordTrack fixture(root.get());
    MMidiTrack* track = fixture.track();
    track->punchIn(2.0);
    for (const uint8 pitch : {60, 62})
    {
        play(fixture, pitch, 2.5, 0.5);
        transport.wrap();
    }
    play(fixture, 64, 2.5, 0.25);
    track->stopRecord(3.0);
    track->serveCycleRecordManagers();
    ASSERT_EQ(fixture.parts()->count(), 1);
    MMidiPartEvent* part = fixture.part(0);
    EXPECT_FALSE(part->isMuted());
    ASSERT_EQ(part->getChildNode()->count(), 1);
    EXPECT_EQ(fixture.note(0, 0)->getData1(), 62);
}

TEST_F(MidiCycleRecordTest, AHeldNoteEndsAtTheRightLocatorAndALateNoteStartsTheNextLap)
{
    value("cycleRecordMode").setValue(3);
    MidiRecordTrack fixture(root.get());
    MMidiTrack* track = fixture.track();
    track->punchIn(2.0);
    fixture.feed(0x90, 60, 100, 2.5);
    // Within the catch range (200 ms) before the cycle end.
    play(fixture, 64, 3.9, 0.05);
    transport.wrap();
    EXPECT_EQ(track->countRecordHeldNotes(), 0u);
    // Its note-off finds no held note any more.
    fixture.feed(0x80, 60, 0, 2.2);

    ASSERT_EQ(fixture.parts()->count(), 2);
    MMidiPartEvent* lap = track->getCycleRecordManager()->getLastLapPart();
    ASSERT_NE(lap, nullptr);
    ASSERT_EQ(lap->getChildNode()->count(), 1);
    auto* held = dynamic_cast<MMidiNote*>(lap->getChildNode()->eventAt(0));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->getData1(), 60);
    EXPECT_DOUBLE_EQ(lap->getStart() + held->getStart() + held->getLength(), 4.0);
    EXPECT_EQ(held->getData3(), 0);

    MMidiPartEvent* next = track->getRecordPart();
    ASSERT_EQ(next->getChildNode()->count(), 1);
    auto* late = dynamic_cast<MMidiNote*>(next->getChildNode()->eventAt(0));
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->getData1(), 64);
    EXPECT_DOUBLE_EQ(next->getStart() + late->getStart(), 2.0);
    EXPECT_NEAR(late->getLength(), 0.05, 1e-9);
    track->stopRecord(3.0);
    track->serveCycleRecordManagers();
}

TEST_F(MidiCycleRecordTest, TheManagerEndsWithTheTransportAndIsReleasedOnIdle)
{
    value("cycleRecordMode").setValue(3);
    MidiRecordTrack fixture(root.get());
    MMidiTrack* track = fixture.track();
    track->punchIn(2.0);
    ASSERT_EQ(transport.broadcaster->countListeners(), 1);
    // Stopping inside the broadcast leaves the list as it is.
    transport.broadcaster->stop();
    EXPECT_EQ(track->getCycleRecordManager(), nullptr);
    EXPECT_EQ(transport.broadcaster->countListeners(), 1);
    FMessage idle("Idle");
    track->notify(idle);
    EXPECT_EQ(transport.broadcaster->countListeners(), 0);
    track->stopRecord(3.0);
}

TEST_F(MidiCycleRecordTest, ReplaceIntoAnEditorsPartReplacesEachLapsMaterial)
{
    value("recordMode").setValue(2);
    PMidiSetup* setup = PMidiSetup::instance();
    const int32 replaceMode = setup->getReplaceMode();
    setup->setReplaceMode(PMidiSetup::kReplaceAll);
    MidiRecordTrack fixture(root.get());
    MMidiPartEvent* part = addPart(fixture, 2.0, 2.0, false, {{1.0, 0.25}});
    MMidiTrack* track = fixture.track();
    track->setRecordStartPart(part);
    track->punchIn(2.0);
    ASSERT_NE(track->getCycleRecordManager(), nullptr);
    play(fixture, 62, 2.5, 0.25);
    transport.wrap();
    // The older note inside the lap went; the lap's own is open to the next.
    std::vector<MEvent*> events = MidiPartTesting::eventsOf(part->getChildNode());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(static_cast<MMidiNote*>(events[0])->getData1(), 62);
    EXPECT_FALSE(events[0]->isLocked());
    play(fixture, 64, 2.6, 0.25);
    transport.wrap();
    // The manager stays while the transport records.
    EXPECT_NE(track->getCycleRecordManager(), nullptr);
    events = MidiPartTesting::eventsOf(part->getChildNode());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(static_cast<MMidiNote*>(events[0])->getData1(), 64);
    track->stopRecord(3.0);
    transport.broadcaster->stop();
    track->serveCycleRecordManagers();
    EXPECT_EQ(transport.broadcaster->countListeners(), 0);

    GActionProcessor* history = root->getActionHistory();
    ASSERT_EQ(history->countUndo(), 1);
    EXPECT_TRUE(history->undo());
    events = MidiPartTesting::eventsOf(part->getChildNode());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_DOUBLE_EQ(events[0]->getStart(), 1.0);
    track->setRecordStartPart(nullptr);
    setup->setReplaceMode(replaceMode);
}

namespace
{
// One recorded value: status (channel 0), data1, data2, project seconds.
struct MidiReplaceInput
{
    uint8 status;
    uint8 data1;
    uint8 data2;
    double at;
};

struct MidiControllerReplaceCase
{
    const char* name;
    int32 recordMode;
    int32 replaceMode;
    std::vector<MidiReplaceInput> recorded;
    // What is left of the part's older events, as "kind@start".
    std::vector<std::string> survivors;
};

std::string midiReplaceDescribe(MEvent* event)
{
    auto* midi = dynamic_cast<MMidiEvent*>(event);
    if (!midi) return "?";
    std::string kind = midi->getStatus() == 0x90   ? "note"
                       : midi->getStatus() == 0xE0 ? "bend"
                       : midi->getStatus() == 0xD0 ? "pressure"
                                                   : "cc" + std::to_string(midi->getData1());
    if (midi->getChannel() != 0) kind += "/" + std::to_string(midi->getChannel());
    char at[16];
    std::snprintf(at, sizeof at, "%.1f", event->getStart());
    return kind + "@" + at;
}

class MidiControllerReplaceTest : public MidiRecordModeTest,
                                  public ::testing::WithParamInterface<MidiControllerReplaceCase>
{
};
} // namespace

// Replace into an editor's part with "replaceModeInEditors" = "Controller":
// a controller recorded twice takes the older values of that controller (on
// that channel) between the two recorded ones away, and nothing else.
TEST_P(MidiControllerReplaceTest, OnlyOlderValuesBetweenTwoRecordedOnesGo)
{
    const MidiControllerReplaceCase& row = GetParam();
    value("recordMode").setValue(row.recordMode);
    PMidiSetup* setup = PMidiSetup::instance();
    const int32 replaceMode = setup->getReplaceMode();
    setup->setReplaceMode(row.replaceMode);
    MidiRecordTrack fixture(root.get());
    auto* part = new MMidiPartEvent(u"Take", fixture.parts()->getDomain());
    part->setLength(4.0);
    part->retain();
    MidiPartTesting::insert(fixture.parts(), part);
    MDataNode* content = part->getChildNode();
    for (const double at : {0.5, 1.0, 1.5, 2.5})
        MidiPartTesting::insert(content, MidiPartTesting::controller(at, 0, 7, 90));
    MidiPartTesting::insert(content, MidiPartTesting::controller(1.2, 0, 10, 64));
    MidiPartTesting::insert(content, MidiPartTesting::controller(1.1, 1, 7, 64));
    MidiPartTesting::insert(content, MidiPartTesting::bend(1.3, 0, 0, 70));
    MidiPartTesting::insert(content, MidiPartTesting::note(1.4, 0.2));
    const std::size_t older = MidiPartTesting::eventsOf(content).size();
    MMidiTrack* track = fixture.track();
    track->setRecordStartPart(part);
    ASSERT_TRUE(track->startRecord(0.0));
    for (const MidiReplaceInput& input : row.recorded)
        fixture.feed(input.status, input.data1, input.data2, input.at);
    ASSERT_TRUE(track->stopRecord(3.0));

    std::vector<std::string> left;
    std::size_t recorded = 0;
    for (MEvent* each : MidiPartTesting::eventsOf(content))
    {
        const auto found = std::find_if(row.recorded.begin(), row.recorded.end(),
                                        [&](const MidiReplaceInput& input)
                                        { return std::fabs(input.at - each->getStart()) < 1e-9; });
        if (found != row.recorded.end())
            ++recorded;
        else
            left.push_back(midiReplaceDescribe(each));
    }
    EXPECT_EQ(recorded, row.recorded.size());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = row.survivors;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);

    // One undo step gives the older values back and takes the recorded ones.
    GActionProcessor* history = root->getActionHistory();
    ASSERT_EQ(history->countUndo(), 1);
    EXPECT_TRUE(history->undo());
    EXPECT_EQ(MidiPartTesting::eventsOf(content).size(), older);
    track->setRecordStartPart(nullptr);
    part->releaseRef();
    setup->setReplaceMode(replaceMode);
}

const std::vector<std::string> gMidiReplaceAllOlder{"cc7@0.5",  "cc7@1.0",   "cc7@1.5",  "cc7@2.5",
                                                    "cc10@1.2", "cc7/1@1.1", "bend@1.3", "note@1.4"};

INSTANTIATE_TEST_SUITE_P(
    Cases, MidiControllerReplaceTest,
    ::testing::Values(MidiControllerReplaceCase{"TwoValuesOfController7",
                                                2,
                                                PMidiSetup::kReplaceController,
                                                {{0xB0, 7, 20, 0.8}, {0xB0, 7, 30, 2.0}},
                                                {"cc7@0.5", "cc7@2.5", "cc10@1.2", "cc7/1@1.1", "bend@1.3",
                                                 "note@1.4"}},
                      MidiControllerReplaceCase{"OneValueRemovesNothing",
                                                2,
                                                PMidiSetup::kReplaceController,
                                                {{0xB0, 7, 20, 0.8}},
                                                gMidiReplaceAllOlder},
                      MidiControllerReplaceCase{"TwoDifferentControllers",
                                                2,
                                                PMidiSetup::kReplaceController,
                                                {{0xB0, 7, 20, 0.8}, {0xB0, 10, 30, 2.0}},
                                                gMidiReplaceAllOlder},
                      MidiControllerReplaceCase{
                          "PitchBendTwice",
                          2,
                          PMidiSetup::kReplaceController,
                          {{0xE0, 0, 20, 0.8}, {0xE0, 0, 90, 2.0}},
                          {"cc7@0.5", "cc7@1.0", "cc7@1.5", "cc7@2.5", "cc10@1.2", "cc7/1@1.1", "note@1.4"}},
                      MidiControllerReplaceCase{"ReplaceModeNone",
                                                2,
                                                PMidiSetup::kReplaceNone,
                                                {{0xB0, 7, 20, 0.8}, {0xB0, 7, 30, 2.0}},
                                                gMidiReplaceAllOlder},
                      MidiControllerReplaceCase{"RecordModeMerge",
                                                1,
                                                PMidiSetup::kReplaceController,
                                                {{0xB0, 7, 20, 0.8}, {0xB0, 7, 30, 2.0}},
                                                gMidiReplaceAllOlder},
                      MidiControllerReplaceCase{"ReplaceAllClearsBetweenRecordedEvents",
                                                2,
                                                PMidiSetup::kReplaceAll,
                                                {{0xB0, 7, 20, 0.8}, {0xB0, 7, 30, 2.0}},
                                                // Everything up to the punch out, of every kind.
                                                {}}),
    [](const ::testing::TestParamInfo<MidiControllerReplaceCase>& info)
    { return std::string(info.param.name); });

namespace
{
// A lap's input: a note (pitch, start, length) or, with pitch 0, a value of
// controller 1 at the start.
struct MidiLapInput
{
    uint8 pitch;
    double at;
    double length;
};

struct MidiOverwriteCase
{
    const char* name;
    int32 cycleMode;
    std::vector<MidiLapInput> first;
    std::vector<MidiLapInput> second;
    // The record part afterwards: (pitch or 0, project seconds), by start.
    std::vector<std::pair<int32, double>> left;
};

class MidiOverwriteRecordTest : public MidiCycleRecordTest,
                                public ::testing::WithParamInterface<MidiOverwriteCase>
{
protected:
    static void playLap(MidiRecordTrack& fixture, const std::vector<MidiLapInput>& lap)
    {
        for (const MidiLapInput& input : lap)
            if (input.pitch == 0)
                fixture.feed(0xB0, 1, 64, input.at);
            else
                play(fixture, input.pitch, input.at, input.length);
    }
    static std::vector<std::pair<int32, double>> contentOf(MMidiPartEvent* part)
    {
        std::vector<std::pair<int32, double>> found;
        for (MEvent* each : MidiPartTesting::eventsOf(part->getChildNode()))
        {
            auto* midi = dynamic_cast<MMidiEvent*>(each);
            const int32 pitch = midi && midi->getStatus() == 0x90 ? midi->getData1() : 0;
            found.emplace_back(pitch, part->getStart() + each->getStart());
        }
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a.second < b.second; });
        return found;
    }
};
} // namespace

// "Overwrite (MIDI)": the first event of a new lap takes the older material
// from its place on (events after it, notes sounding past their middle);
// later events of the lap take nothing. "Mix (MIDI)" keeps everything.
TEST_P(MidiOverwriteRecordTest, TheFirstEventOfALapClearsTheOlderMaterialAfterIt)
{
    const MidiOverwriteCase& row = GetParam();
    value("cycleRecordMode").setValue(row.cycleMode);
    MidiRecordTrack fixture(root.get());
    MMidiTrack* track = fixture.track();
    track->punchIn(2.0);
    playLap(fixture, row.first);
    EXPECT_EQ(track->getRecordPhase(), 0);
    transport.wrap();
    EXPECT_EQ(track->getRecordPhase(), 1);
    playLap(fixture, row.second);
    // Only "Overwrite (MIDI)" acts on the phase.
    EXPECT_EQ(track->getRecordPhase(), row.cycleMode == 1 ? 0 : 1);
    // No lap parts in these modes: one part gathers the laps.
    EXPECT_EQ(fixture.parts()->count(), 1);
    const std::vector<std::pair<int32, double>> left = contentOf(track->getRecordPart());
    ASSERT_EQ(left.size(), row.left.size());
    for (std::size_t index = 0; index < left.size(); ++index)
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(left[index].first, row.left[index].first);
        EXPECT_NEAR(left[index].second, row.left[index].second, 1e-9);
    }
    track->stopRecord(3.0);
    track->serveCycleRecordManagers();
    // A cycle recording ends at the right locator.
    ASSERT_EQ(fixture.parts()->count(), 1);
    EXPECT_DOUBLE_EQ(fixture.part(0)->getStart(), 2.0);
    EXPECT_DOUBLE_EQ(fixture.part(0)->getLength(), 2.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MidiOverwriteRecordTest,
    ::testing::Values(MidiOverwriteCase{"LaterEventsAndNotesMostlyAfterGo",
                                        1,
                                        {{60, 2.2, 0.2}, {62, 2.8, 0.8}, {64, 3.0, 0.2}, {0, 3.5, 0.0}},
                                        {{65, 2.9, 0.05}, {67, 2.1, 0.05}},
                                        {{67, 2.1}, {60, 2.2}, {65, 2.9}}},
                      MidiOverwriteCase{"ANoteSoundingButMostlyBeforeStays",
                                        1,
                                        {{60, 2.4, 0.3}, {62, 2.8, 0.1}},
                                        {{65, 2.6, 0.1}},
                                        {{60, 2.4}, {65, 2.6}}},
                      MidiOverwriteCase{
                          "ANoteMostlyAfterGoes", 1, {{60, 2.4, 0.6}}, {{65, 2.6, 0.1}}, {{65, 2.6}}},
                      MidiOverwriteCase{"AControllerOpensTheLapToo",
                                        1,
                                        {{60, 2.2, 0.1}, {62, 3.0, 0.1}},
                                        {{0, 2.5, 0.0}},
                                        {{60, 2.2}, {0, 2.5}}},
                      MidiOverwriteCase{"MixKeepsEveryLap",
                                        0,
                                        {{60, 2.2, 0.2}, {62, 2.8, 0.8}},
                                        {{65, 2.5, 0.1}},
                                        {{60, 2.2}, {65, 2.5}, {62, 2.8}}}),
    [](const ::testing::TestParamInfo<MidiOverwriteCase>& info) { return std::string(info.param.name); });

// A note held over the wrap that began within the catch range before the
// cycle end opens the next lap at the left locator: in Overwrite the older
// lap goes at once, in Mix it stays.
TEST_F(MidiCycleRecordTest, ANoteHeldOverTheWrapOpensTheNextLap)
{
    for (const int32 mode : {1, 0})
    {
        SCOPED_TRACE(mode);
        value("cycleRecordMode").setValue(mode);
        MidiRecordTrack fixture(root.get());
        MMidiTrack* track = fixture.track();
        track->punchIn(2.0);
        play(fixture, 60, 2.2, 0.2);
        fixture.feed(0x90, 64, 100, 3.9);
        transport.wrap();
        fixture.feed(0x80, 64, 0, 2.3);
        play(fixture, 65, 2.5, 0.1);
        MMidiPartEvent* part = track->getRecordPart();
        std::vector<std::pair<int32, double>> found;
        for (MEvent* each : MidiPartTesting::eventsOf(part->getChildNode()))
            found.emplace_back(static_cast<MMidiNote*>(each)->getData1(),
                               part->getStart() + each->getStart());
        std::sort(found.begin(), found.end());
        const std::vector<std::pair<int32, double>> expected =
            mode == 1 ? std::vector<std::pair<int32, double>>{{64, 2.0}, {65, 2.5}}
                      : std::vector<std::pair<int32, double>>{{60, 2.2}, {64, 2.0}, {65, 2.5}};
        ASSERT_EQ(found.size(), expected.size());
        for (std::size_t index = 0; index < found.size(); ++index)
        {
            EXPECT_EQ(found[index].first, expected[index].first);
            EXPECT_NEAR(found[index].second, expected[index].second, 1e-9);
        }
        MMidiNote* opened = nullptr;
        for (MEvent* each : MidiPartTesting::eventsOf(part->getChildNode()))
            if (static_cast<MMidiNote*>(each)->getData1() == 64) opened = static_cast<MMidiNote*>(each);
        ASSERT_NE(opened, nullptr);
        // From the left locator to its note-off in the new lap.
        EXPECT_NEAR(opened->getLength(), 0.3, 1e-9);
        EXPECT_EQ(opened->getData3(), 0);
        track->stopRecord(3.0);
        track->serveCycleRecordManagers();
    }
}

// Note-offs that arrive after a wrap the position updates have not seen: a
// note begun within the catch range before the cycle end moves to the left
// locator and stays with the record part when the lap is made; an earlier
// note sounds on over the wrap.
TEST_F(MidiCycleRecordTest, ANoteOffAfterTheWrapLengthensOrMovesItsNote)
{
    value("cycleRecordMode").setValue(3);
    MidiRecordTrack fixture(root.get());
    MMidiTrack* track = fixture.track();
    track->punchIn(2.0);
    fixture.feed(0x90, 60, 100, 3.0);
    fixture.feed(0x90, 64, 100, 3.9);
    fixture.feed(0x80, 60, 0, 2.5);
    fixture.feed(0x80, 64, 0, 2.1);
    EXPECT_EQ(track->countRecordHeldNotes(), 0u);
    MMidiPartEvent* part = track->getRecordPart();
    MMidiNote* early = nullptr;
    MMidiNote* late = nullptr;
    for (MEvent* each : MidiPartTesting::eventsOf(part->getChildNode()))
        (static_cast<MMidiNote*>(each)->getData1() == 60 ? early : late) = static_cast<MMidiNote*>(each);
    ASSERT_TRUE(early && late);
    // 1 s to the cycle end, then 0.5 s of the next lap.
    EXPECT_NEAR(part->getStart() + early->getStart(), 3.0, 1e-9);
    EXPECT_NEAR(early->getLength(), 1.5, 1e-9);
    EXPECT_NEAR(part->getStart() + late->getStart(), 2.0, 1e-9);
    EXPECT_NEAR(late->getLength(), 0.1, 1e-9);

    transport.wrap();
    MMidiPartEvent* lap = track->getCycleRecordManager()->getLastLapPart();
    ASSERT_NE(lap, nullptr);
    ASSERT_EQ(lap->getChildNode()->count(), 1);
    EXPECT_EQ(static_cast<MMidiNote*>(lap->getChildNode()->eventAt(0))->getData1(), 60);
    ASSERT_EQ(track->getRecordPart()->getChildNode()->count(), 1);
    auto* kept = static_cast<MMidiNote*>(track->getRecordPart()->getChildNode()->eventAt(0));
    EXPECT_EQ(kept->getData1(), 64);
    EXPECT_NEAR(track->getRecordPart()->getStart() + kept->getStart(), 2.0, 1e-9);
    track->stopRecord(3.0);
    track->serveCycleRecordManagers();
}

namespace
{
struct MidiGapPart
{
    double start;
    double length;
    // Project seconds of the notes it holds.
    std::vector<double> notes;
};

struct MidiMergeGapCase
{
    const char* name;
    std::vector<MidiGapPart> before;
    double from;
    double to;
    std::vector<double> played;
    std::vector<MidiGapPart> after;
};

class MidiMergeGapTest : public MidiRecordModeTest, public ::testing::WithParamInterface<MidiMergeGapCase>
{
};
} // namespace

// Merge: recorded events inside an existing part go into it, and what lies
// between the parts forms new parts, the first from the recording's start;
// a recording that meets no part stays as it is.
TEST_P(MidiMergeGapTest, RecordedEventsBetweenThePartsFormPartsOfTheirOwn)
{
    const MidiMergeGapCase& row = GetParam();
    value("recordMode").setValue(1);
    MidiRecordTrack fixture(root.get());
    for (const MidiGapPart& part : row.before)
    {
        auto* made = new MMidiPartEvent(u"Part", fixture.parts()->getDomain());
        made->setStart(part.start);
        made->setLength(part.length);
        MidiPartTesting::insert(fixture.parts(), made);
    }
    MMidiTrack* track = fixture.track();
    ASSERT_TRUE(track->startRecord(row.from));
    for (const double at : row.played)
    {
        fixture.feed(0x90, 64, 100, at);
        fixture.feed(0x80, 64, 0, at + 0.25);
    }
    // The pass's one macro, held here past its hand-over.
    MMacroCommand* macro = root->getRecordMacro(false);
    ASSERT_NE(macro, nullptr);
    ASSERT_TRUE(track->stopRecord(row.to));

    std::vector<MMidiPartEvent*> parts;
    for (MEvent* each : MidiPartTesting::eventsOf(fixture.parts()))
        parts.push_back(static_cast<MMidiPartEvent*>(each));
    std::sort(parts.begin(), parts.end(), [](MEvent* a, MEvent* b) { return a->getStart() < b->getStart(); });
    ASSERT_EQ(parts.size(), row.after.size());
    for (std::size_t index = 0; index < parts.size(); ++index)
    {
        SCOPED_TRACE(index);
        EXPECT_NEAR(parts[index]->getStart(), row.after[index].start, 1e-9);
        EXPECT_NEAR(parts[index]->getLength(), row.after[index].length, 1e-9);
        std::vector<double> notes;
        for (MEvent* each : MidiPartTesting::eventsOf(parts[index]->getChildNode()))
            notes.push_back(parts[index]->getStart() + each->getStart());
        ASSERT_EQ(notes.size(), row.after[index].notes.size());
        for (std::size_t note = 0; note < notes.size(); ++note)
            EXPECT_NEAR(notes[note], row.after[index].notes[note], 1e-9);
        EXPECT_FALSE(parts[index]->isLocked());
    }
    // The pass is one undo step.
    MCommand::performUndo(macro);
    EXPECT_EQ(std::size_t(fixture.parts()->count()), row.before.size());
    for (MEvent* each : MidiPartTesting::eventsOf(fixture.parts()))
        EXPECT_EQ(each->getChildNode()->count(), 0);
    root->releaseRecordMacro(macro);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MidiMergeGapTest,
    ::testing::Values(
        MidiMergeGapCase{
            "GapsBeforeBetweenAndAfter",
            {{2.0, 2.0, {}}, {6.0, 2.0, {}}},
            1.0,
            10.0,
            {1.5, 3.0, 5.0, 7.0, 9.0},
            {{1.0, 1.0, {1.5}}, {2.0, 2.0, {3.0}}, {4.0, 2.0, {5.0}}, {6.0, 2.0, {7.0}}, {8.0, 2.0, {9.0}}}},
        MidiMergeGapCase{"AnEmptyGapMakesNoPart",
                         {{2.0, 2.0, {}}, {6.0, 2.0, {}}},
                         1.0,
                         8.0,
                         {1.5, 3.0, 7.0},
                         {{1.0, 1.0, {1.5}}, {2.0, 2.0, {3.0}}, {6.0, 2.0, {7.0}}}},
        MidiMergeGapCase{"NoPartMetLeavesTheRecording",
                         {{0.0, 2.0, {}}},
                         4.0,
                         8.0,
                         {5.0, 6.0},
                         {{0.0, 2.0, {}}, {4.0, 4.0, {5.0, 6.0}}}}),
    [](const ::testing::TestParamInfo<MidiMergeGapCase>& info) { return std::string(info.param.name); });

// "MIDI-SnapRecordToPart" without a cycle: a recording from bar 3 beat 2 to
// bar 5 beat 3 (4/4 at 120 BPM, 2 s a bar) becomes a part over bars 3 to 6;
// without the setting it keeps the punch positions.
TEST_F(MidiRecordModeTest, SnapRecordToPartWidensTheRecordingToBarLines)
{
    PMidiSetup* setup = PMidiSetup::instance();
    const bool snapping = setup->isSnapRecordToBars();
    // A project with its tempo (120 BPM) and signature (4/4) tracks.
    GDocument document;
    Held<MRoot> project{new MRoot(&document)};
    for (const bool snap : {true, false})
    {
        SCOPED_TRACE(snap);
        setup->setStateFlag(PMidiSetup::kSnapRecordToPart, snap);
        MidiRecordTrack fixture(project.get());
        MMidiTrack* track = fixture.track();
        ASSERT_TRUE(track->startRecord(4.5));
        fixture.feed(0x90, 60, 100, 5.0);
        fixture.feed(0x80, 60, 0, 5.5);
        ASSERT_TRUE(track->stopRecord(9.0));
        ASSERT_EQ(fixture.parts()->count(), 1);
        MMidiPartEvent* part = fixture.part(0);
        EXPECT_NEAR(part->getStart(), snap ? 4.0 : 4.5, 1e-6);
        EXPECT_NEAR(part->getStart() + part->getLength(), snap ? 10.0 : 9.0, 1e-6);
        // The note stays where it was played.
        ASSERT_EQ(part->getChildNode()->count(), 1);
        EXPECT_NEAR(part->getStart() + fixture.note(0, 0)->getStart(), 5.0, 1e-6);
    }
    setup->setStateFlag(PMidiSetup::kSnapRecordToPart, snapping);
    project->clearUpdateQueue();
}

namespace
{
// A tempo ramp from 120 BPM at 0 s down by 7.5 BPM a second: ticks(t) =
// 960 t - 30 t^2.
class MidiRecordRampTempo : public Veltraxon::ITempoTrack
{
public:
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kResultFalse;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    float getTempo(double) override { return 120.f; }
    float getTempoAtTime(double seconds) override { return float(120.0 - 7.5 * seconds); }
    double secondsToPpq(double seconds) override { return 960.0 * seconds - 30.0 * seconds * seconds; }
    double ppqToSeconds(double ticks) override
    {
        return (960.0 - std::sqrt(960.0 * 960.0 - 120.0 * ticks)) / 60.0;
    }
    void setRehearsalTempo(float) override {}
    float getRehearsalTempo() override { return 120.f; }
    void setRehearsalMode(bool) override {}
    bool isRehearsalMode() override { return false; }
    bool isChangePending() override { return false; }

    static double ticks(double seconds) { return 960.0 * seconds - 30.0 * seconds * seconds; }
};
} // namespace

// Over a tempo ramp a musical track records in ticks of the project's
// seconds and a linear one in seconds; the cycle's locators and the lap
// parts follow each track's own domain.
TEST_F(MidiCycleRecordTest, OverATempoRampMusicalAndLinearTracksRecordTheSamePlaying)
{
    // Outlives the project's parts, which keep the domain.
    static MidiRecordRampTempo ramp;
    const TTimeDomain musical(&ramp, nullptr);
    for (const bool cycle : {false, true})
    {
        SCOPED_TRACE(cycle);
        transport.cycle = cycle;
        value("cycleRecordMode").setValue(3);
        MidiRecordTrack linearTrack(root.get());
        MidiRecordTrack musicalTrack(root.get());
        musicalTrack.parts()->setDomain(musical);
        ASSERT_TRUE(musicalTrack.parts()->getDomain().isMusical());
        ASSERT_FALSE(linearTrack.parts()->getDomain().isMusical());
        for (MidiRecordTrack* each : {&linearTrack, &musicalTrack})
        {
            each->track()->punchIn(2.0);
            play(*each, 60, 2.5, 1.0);
        }
        auto check = [&](MidiRecordTrack& fixture, MMidiPartEvent* part, bool ticks)
        {
            auto at = [&](double seconds) { return ticks ? MidiRecordRampTempo::ticks(seconds) : seconds; };
            ASSERT_EQ(part->getChildNode()->count(), 1);
            auto* note = static_cast<MMidiNote*>(part->getChildNode()->eventAt(0));
            EXPECT_NEAR(part->getStart() + note->getStart(), at(2.5), 1e-6);
            EXPECT_NEAR(note->getLength(), at(3.5) - at(2.5), 1e-6);
            EXPECT_NEAR(part->getStart(), at(2.0), 1e-6);
            EXPECT_NEAR(part->getStart() + part->getLength(), at(4.0), 1e-6);
            (void)fixture;
        };
        if (cycle)
        {
            transport.wrap();
            for (MidiRecordTrack* each : {&linearTrack, &musicalTrack})
            {
                SCOPED_TRACE(each == &musicalTrack ? "musical" : "linear");
                MCycleRecordManager* manager = each->track()->getCycleRecordManager();
                ASSERT_NE(manager, nullptr);
                ASSERT_NE(manager->getLastLapPart(), nullptr);
                // The lap spans the locators, counted in the track's domain.
                check(*each, manager->getLastLapPart(), each == &musicalTrack);
                EXPECT_EQ(each->track()->getRecordPart()->getChildNode()->count(), 0);
                each->track()->stopRecord(2.5);
                each->track()->serveCycleRecordManagers();
            }
        }
        else
            for (MidiRecordTrack* each : {&linearTrack, &musicalTrack})
            {
                SCOPED_TRACE(each == &musicalTrack ? "musical" : "linear");
                each->track()->stopRecord(4.0);
                ASSERT_EQ(each->parts()->count(), 1);
                check(*each, each->part(0), each == &musicalTrack);
            }
    }
    transport.cycle = true;
}

// At a wrap the controllers not recorded yet count as recorded at the left
// locator: in Replace with "Controller" the first pitch bend of the next lap
// replaces the older bends from the cycle start on.
TEST_F(MidiCycleRecordTest, AfterAWrapTheFirstControllerValueReplacesFromTheCycleStart)
{
    value("recordMode").setValue(2);
    PMidiSetup* setup = PMidiSetup::instance();
    const int32 replaceMode = setup->getReplaceMode();
    setup->setReplaceMode(PMidiSetup::kReplaceController);
    for (const bool wrapFirst : {true, false})
    {
        SCOPED_TRACE(wrapFirst);
        MidiRecordTrack fixture(root.get());
        auto* part = new MMidiPartEvent(u"Take", fixture.parts()->getDomain());
        part->setStart(2.0);
        part->setLength(2.0);
        part->retain();
        MidiPartTesting::insert(fixture.parts(), part);
        for (const double at : {0.3, 0.6, 1.2})
            MidiPartTesting::insert(part->getChildNode(), MidiPartTesting::bend(at, 0, 0, 50));
        MMidiTrack* track = fixture.track();
        track->setRecordStartPart(part);
        track->punchIn(2.0);
        if (wrapFirst) transport.wrap();
        fixture.feed(0xE0, 0, 90, 2.8);
        std::vector<double> left;
        for (MEvent* each : MidiPartTesting::eventsOf(part->getChildNode()))
            if (!each->isLocked()) left.push_back(each->getStart());
        const std::vector<double> expected =
            wrapFirst ? std::vector<double>{1.2} : std::vector<double>{0.3, 0.6, 1.2};
        EXPECT_EQ(left, expected);
        track->stopRecord(3.0);
        transport.broadcaster->stop();
        track->serveCycleRecordManagers();
        track->setRecordStartPart(nullptr);
        part->releaseRef();
    }
    setup->setReplaceMode(replaceMode);
}

// During the count-in an event less than the catch range (200 ms) before the
// record start goes to the record start, and so do the early events after it;
// such a part is kept at punch out. An earlier event keeps its place, and a
// part of count-in material alone is dropped.
TEST_F(MidiPrecountRecordTest, EarlyEventsWithinTheCatchRangeGoToTheRecordStart)
{
    for (const bool within : {true, false})
    {
        SCOPED_TRACE(within);
        MidiRecordTrack fixture(root.get());
        MMidiTrack* track = fixture.track();
        // Running time of a project position during the count-in.
        auto running = [&](double position) { return position - barStart + origin; };
        const double first = recordStart - (within ? 0.1 : 0.3);
        fixture.feed(0x90, 60, 100, running(first));
        ASSERT_NE(track->getRecordPart(), nullptr);
        fixture.feed(0x90, 62, 100, running(recordStart - 0.05));
        fixture.feed(0x80, 60, 0, running(recordStart + 0.2));
        fixture.feed(0x80, 62, 0, running(recordStart + 0.2));
        MMidiPartEvent* part = track->getRecordPart();
        std::vector<double> starts;
        for (MEvent* each : MidiPartTesting::eventsOf(part->getChildNode()))
            starts.push_back(part->getStart() + each->getStart());
        ASSERT_EQ(starts.size(), 2u);
        EXPECT_NEAR(starts[0], within ? recordStart : first, 1e-9);
        // The second one is early too, but only follows a snapped first.
        EXPECT_NEAR(starts[1], within ? recordStart : recordStart - 0.05, 1e-9);
        track->stopRecord(running(recordStart + 0.3));
        EXPECT_EQ(fixture.parts()->count(), within ? 1 : 0);
    }
}

// Replace into a new part: from punch in to punch out the track's other
// audible parts are locked and muted, and afterwards they are given back as
// they were; a part the user locked stays locked, a muted one stays muted.
TEST_F(MidiRecordModeTest, ReplaceSilencesTheOtherPartsUntilPunchOut)
{
    value("recordMode").setValue(2);
    MidiRecordTrack fixture(root.get());
    MMidiPartEvent* audible = addPart(fixture, 0.0, 1.0, false, {});
    MMidiPartEvent* userLocked = addPart(fixture, 6.0, 1.0, true, {});
    MMidiPartEvent* muted = addPart(fixture, 8.0, 1.0, false, {});
    muted->setMuted(true);
    MMidiTrack* track = fixture.track();
    ASSERT_TRUE(track->startRecord(2.0));
    EXPECT_TRUE(audible->isLocked() && audible->isMuted());
    EXPECT_TRUE(userLocked->isLocked() && userLocked->isMuted());
    EXPECT_FALSE(muted->isLocked());
    EXPECT_TRUE(track->getRecordPart()->isLocked());
    EXPECT_FALSE(track->getRecordPart()->isMuted());
    EXPECT_TRUE(track->getFlags() & MMidiTrack::kReplaceLocked);
    fixture.feed(0x90, 60, 100, 3.0);
    fixture.feed(0x80, 60, 0, 3.5);
    ASSERT_TRUE(track->stopRecord(4.0));
    EXPECT_FALSE(track->getFlags() & MMidiTrack::kReplaceLocked);
    EXPECT_FALSE(audible->isLocked() || audible->isMuted());
    EXPECT_TRUE(userLocked->isLocked());
    EXPECT_FALSE(userLocked->isMuted());
    EXPECT_TRUE(muted->isMuted());
    EXPECT_FALSE(muted->isLocked());
    // The recording itself stays, audible and unlocked.
    EXPECT_EQ(fixture.parts()->count(), 4);
}

// Ahead of a punch in that Replace will record, playback from the punch-in
// position on is left out; nothing is left out in the other record modes,
// without punch in, with the cycle on or without record enable.
TEST_F(MidiRecordModeTest, PlaybackAheadOfAReplacePunchInIsLeftOut)
{
    struct Row
    {
        const char* name;
        int32 recordMode;
        bool punchIn;
        bool cycle;
        bool recordEnabled;
        double time;
        bool suppressed;
    };
    const Row rows[] = {
        {"BeforeThePunchIn", 2, true, false, true, 4.9, false},
        {"AtThePunchIn", 2, true, false, true, 5.0, true},
        {"AfterThePunchIn", 2, true, false, true, 7.0, true},
        {"Merge", 1, true, false, true, 7.0, false},
        {"NoPunchIn", 2, false, false, true, 7.0, false},
        {"Cycle", 2, true, true, true, 7.0, false},
        {"NotRecordEnabled", 2, true, false, false, 7.0, false},
    };
    transport->setLocators(seconds(1.0), seconds(9.0));
    transport->setPunchInTime(seconds(5.0));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        value("recordMode").setValue(row.recordMode);
        value("punchIn").setValue(row.punchIn ? 1 : 0);
        value("cycle").setValue(row.cycle ? 1 : 0);
        idle();
        ASSERT_EQ(transport->isPunchInEnabled(), row.punchIn);
        ASSERT_EQ(transport->isCycleActive(), row.cycle);
        ASSERT_DOUBLE_EQ(transport->getPunchInTime().seconds(), 5.0);
        // Stopped ahead of the punch in.
        locateTo(2.0);
        ASSERT_LT(transport->getPositionSeconds(), 5.0);
        MidiRecordTrack fixture(root.get());
        fixture.track()->setRecordEnable(row.recordEnabled);
        EXPECT_EQ(fixture.track()->isSuppressedByRecording(row.time), row.suppressed);
    }
    value("cycle").setValue(0);
    value("punchIn").setValue(0);
    idle();
}

// The metronome hook ahead of a Replace recording drops what the track has
// queued; into an editor's part only with "replaceModeInEditors" "All".
TEST_F(MidiRecordModeTest, TheMetronomeHookClearsTheQueueAheadOfReplace)
{
    PMidiSetup* setup = PMidiSetup::instance();
    const int32 replaceMode = setup->getReplaceMode();
    struct Row
    {
        const char* name;
        int32 recordMode;
        bool editorPart;
        int32 replace;
        int32 left;
    };
    const Row rows[] = {
        {"Replace", 2, false, PMidiSetup::kReplaceNone, 0},
        {"Normal", 0, false, PMidiSetup::kReplaceNone, 1},
        {"EditorPartWithController", 2, true, PMidiSetup::kReplaceController, 1},
        {"EditorPartWithAll", 2, true, PMidiSetup::kReplaceAll, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        value("recordMode").setValue(row.recordMode);
        setup->setReplaceMode(row.replace);
        MidiRecordTrack fixture(root.get());
        MMidiTrack* track = fixture.track();
        track->setRecordEnable(true);
        MMidiPartEvent* part = row.editorPart ? addPart(fixture, 0.0, 1.0, false, {}) : nullptr;
        track->setRecordStartPart(part);
        // The queue takes a reference of its own.
        Held<PMidiEvent> event(new PMidiEvent(0x90, 60, 100));
        event->setTime(1.0);
        ASSERT_TRUE(track->queueEvent(event.get()));
        ASSERT_EQ(track->countOutputQueue(), 1);
        // The metronome's count-in end reaches the track through the player.
        const bool started = MMidiPlayer::instance() == nullptr;
        if (started)
            MMidiPlayer::startUp();
        MMidiPlayer* player = MMidiPlayer::instance();
        ASSERT_NE(player, nullptr);
        player->addClient(track);
        player->countInEnded();
        player->removeClient(track);
        if (started)
            MMidiPlayer::shutDown();
        EXPECT_EQ(track->countOutputQueue(), row.left);
        track->setRecordStartPart(nullptr);
    }
    setup->setReplaceMode(replaceMode);
}

// A kept part ends with the controllers it moved back at rest: the
// modulation after the last event, the pitch bend centred at the part's end;
// none with the MIDI setup's "resetEvents" off.
TEST_F(MidiRecordTest, AKeptPartEndsWithResetEvents)
{
    UValue* wanted = PMidiSetup::instance()->getResetEventsValue();
    ASSERT_NE(wanted, nullptr);
    const int32 before = wanted->getValue();
    for (const bool reset : {true, false})
    {
        SCOPED_TRACE(reset);
        wanted->setValue(reset ? 1 : 0);
        MidiRecordTrack fixture(root.get());
        MMidiTrack* track = fixture.track();
        ASSERT_TRUE(track->startRecord(0.0));
        fixture.feed(0xB0, 1, 64, 0.5);
        fixture.feed(0xE0, 0, 90, 0.6);
        fixture.feed(0x90, 60, 100, 1.0);
        fixture.feed(0x80, 60, 0, 1.5);
        ASSERT_TRUE(track->stopRecord(2.0));
        ASSERT_EQ(fixture.parts()->count(), 1);
        MMidiPartEvent* part = fixture.part(0);
        // Kept parts end selected and unlocked.
        EXPECT_TRUE(part->isSelected());
        EXPECT_FALSE(part->isLocked());
        std::vector<MMidiEvent*> modulation;
        std::vector<MMidiEvent*> bends;
        for (MEvent* each : MidiPartTesting::eventsOf(part->getChildNode()))
            if (auto* midi = dynamic_cast<MMidiEvent*>(each))
            {
                if (midi->getStatus() == 0xB0 && midi->getData1() == 1) modulation.push_back(midi);
                if (midi->getStatus() == 0xE0) bends.push_back(midi);
            }
        ASSERT_EQ(modulation.size(), reset ? 2u : 1u);
        ASSERT_EQ(bends.size(), reset ? 2u : 1u);
        if (!reset) continue;
        EXPECT_EQ(modulation[1]->getData2(), 0);
        EXPECT_GT(modulation[1]->getStart(), 1.5);
        EXPECT_EQ(bends[1]->getData2(), 64);
        EXPECT_NEAR(bends[1]->getStart(), part->getLength(), 0.01);
        EXPECT_LT(bends[1]->getStart(), part->getLength());
    }
    wanted->setValue(before);
}

// With auto quantize a recorded note starts on the setup quantizer's grid,
// keeps where it was played as its origin and keeps its played length.
TEST_F(MidiRecordTest, AutoQuantizeMovesNewNotesToTheGrid)
{
    PMidiSetup* setup = PMidiSetup::instance();
    auto* grid = dynamic_cast<MGridQuantize*>(setup->getGridQuantize());
    ASSERT_NE(grid, nullptr);
    // Ticks of 480 to the quarter at 120 BPM: 960 a second.
    const double step = grid->getStep() / 960.0;
    const double played = 3.0 * step + 0.3 * step;
    const bool before = setup->isAutoQuantize();
    for (const bool quantizing : {true, false})
    {
        SCOPED_TRACE(quantizing);
        setup->setAutoQuantize(quantizing);
        MidiRecordTrack fixture(root.get());
        ASSERT_TRUE(fixture.track()->startRecord(0.0));
        fixture.feed(0x90, 60, 100, played);
        fixture.feed(0x80, 60, 0, played + 0.4);
        fixture.track()->stopRecord(played + 1.0);
        MMidiNote* note = fixture.note(0, 0);
        ASSERT_NE(note, nullptr);
        EXPECT_NEAR(note->getStart(), quantizing ? 3.0 * step : played, 1e-9);
        EXPECT_NEAR(note->getStart() + note->getInitialStartOffset(), played, 1e-9);
        EXPECT_NEAR(note->getLength(), 0.4, 1e-9);
    }
    setup->setAutoQuantize(before);
}

// A part trimmed at its start counts its events from where its content
// begins (start minus offset): recording into it, and Merge moving events
// into one, put them where they were played.
TEST_F(MidiRecordModeTest, PartsWithAnOffsetTakeRecordedEventsWhereTheyWerePlayed)
{
    for (const int32 mode : {0, 1})
    {
        SCOPED_TRACE(mode);
        value("recordMode").setValue(mode);
        MidiRecordTrack fixture(root.get());
        // Content from 1.0 on, shown from 2.0 to 4.0.
        MMidiPartEvent* part = addPart(fixture, 2.0, 2.0, false, {});
        part->setOffset(1.0);
        MMidiTrack* track = fixture.track();
        if (mode == 0) track->setRecordStartPart(part);
        ASSERT_TRUE(track->startRecord(2.0));
        fixture.feed(0x90, 60, 100, 3.0);
        fixture.feed(0x80, 60, 0, 3.5);
        ASSERT_TRUE(track->stopRecord(3.8));
        track->setRecordStartPart(nullptr);
        const std::vector<MEvent*> events = MidiPartTesting::eventsOf(part->getChildNode());
        ASSERT_EQ(events.size(), 1u);
        EXPECT_NEAR(part->getStart() - part->getOffset() + events[0]->getStart(), 3.0, 1e-9);
        EXPECT_NEAR(events[0]->getLength(), 0.5, 1e-9);
    }
}

// A stacked first lap that began before the left locator keeps its start in
// the lap part, and the note played just before the cycle end opens the
// next lap exactly at the left locator.
TEST_F(MidiCycleRecordTest, AFirstLapBegunBeforeTheLeftLocatorKeepsTheNextLapAtTheLocator)
{
    value("cycleRecordMode").setValue(3);
    MidiRecordTrack fixture(root.get());
    MMidiTrack* track = fixture.track();
    track->punchIn(1.0);
    play(fixture, 60, 1.5, 0.25);
    play(fixture, 64, 3.9, 0.05);
    transport.wrap();
    MMidiPartEvent* lap = track->getCycleRecordManager()->getLastLapPart();
    ASSERT_NE(lap, nullptr);
    EXPECT_DOUBLE_EQ(lap->getStart(), 1.0);
    EXPECT_DOUBLE_EQ(lap->getStart() + lap->getLength(), 4.0);
    ASSERT_EQ(lap->getChildNode()->count(), 1);
    EXPECT_NEAR(lap->getStart() - lap->getOffset() + lap->getChildNode()->eventAt(0)->getStart(), 1.5, 1e-9);
    MMidiPartEvent* next = track->getRecordPart();
    EXPECT_DOUBLE_EQ(next->getStart(), 2.0);
    ASSERT_EQ(next->getChildNode()->count(), 1);
    EXPECT_NEAR(next->getStart() - next->getOffset() + next->getChildNode()->eventAt(0)->getStart(), 2.0,
                1e-9);
    track->stopRecord(2.5);
    track->serveCycleRecordManagers();
}

// Recording into an editor's part: a note played more than the catch range
// before the part widens the part back to it, keeping the content in place;
// one within the catch range starts with the part. Undo restores the extent.
TEST_F(MidiRecordModeTest, AnEarlyNoteWidensAnEditorsPartBackToIt)
{
    for (const double early : {1.0, 1.9})
    {
        SCOPED_TRACE(early);
        MidiRecordTrack fixture(root.get());
        MMidiPartEvent* part = addPart(fixture, 2.0, 1.0, false, {{0.5, 0.1}});
        MMidiTrack* track = fixture.track();
        track->setRecordStartPart(part);
        ASSERT_TRUE(track->startRecord(2.0));
        fixture.feed(0x90, 72, 100, early);
        fixture.feed(0x80, 72, 0, 2.2);
        ASSERT_TRUE(track->stopRecord(2.8));
        track->setRecordStartPart(nullptr);
        const bool widened = early < 1.8;
        EXPECT_NEAR(part->getStart(), widened ? early : 2.0, 1e-9);
        EXPECT_NEAR(part->getStart() + part->getLength(), 3.0, 1e-9);
        double older = -1.0;
        double recorded = -1.0;
        for (MEvent* each : MidiPartTesting::eventsOf(part->getChildNode()))
            (static_cast<MMidiNote*>(each)->getData1() == 72 ? recorded : older) =
                part->getStart() - part->getOffset() + each->getStart();
        EXPECT_NEAR(older, 2.5, 1e-9);
        EXPECT_NEAR(recorded, widened ? early : 2.0, 1e-9);
        GActionProcessor* history = root->getActionHistory();
        ASSERT_GE(history->countUndo(), 1);
        EXPECT_TRUE(history->undo());
        EXPECT_NEAR(part->getStart(), 2.0, 1e-9);
        EXPECT_NEAR(part->getLength(), 1.0, 1e-9);
        EXPECT_NEAR(part->getOffset(), 0.0, 1e-9);
        EXPECT_EQ(part->getChildNode()->count(), 1);
    }
}

// The track event shows the recording from punch in to punch out; a track
// locked against edits refuses to record.
TEST_F(MidiRecordTest, TheTrackEventRecordsFromPunchInToPunchOutUnlessLocked)
{
    MidiRecordTrack fixture(root.get());
    MMidiTrack* track = fixture.track();
    ASSERT_TRUE(track->startRecord(0.0));
    EXPECT_TRUE(fixture.event->isRecordingFlag());
    fixture.feed(0x90, 60, 100, 0.5);
    ASSERT_TRUE(track->stopRecord(1.0));
    EXPECT_FALSE(fixture.event->isRecordingFlag());

    MidiRecordTrack locked(root.get());
    locked.event->setLockFlag(MEvent::kLocked, true);
    EXPECT_FALSE(locked.track()->startRecord(0.0));
    EXPECT_EQ(locked.track()->getRecordPart(), nullptr);
    EXPECT_FALSE(locked.event->isRecordingFlag());
    EXPECT_EQ(locked.parts()->count(), 0);
}

// With the transport's loop mapping running time to project time, the
// position updates see a wrap by themselves: the first update after a punch
// in at the left locator is no wrap, the one after the jump is, and the
// cycle manager's later notice of the same wrap begins no second lap.
TEST_F(MidiCycleRecordTest, ThePositionUpdatesSeeAWrapOfTheRunningClock)
{
    auto* loop = new TCycleTransformer;
    TCycleTransformer::Base base;
    base.left = TTime(TTimeDomain::secondsDomain, 2.0);
    base.right = TTime(TTimeDomain::secondsDomain, 4.0);
    // Running time 10 s is project time 2 s.
    base.runningTime = 10.0;
    base.position = 2.0;
    base.cycleOn = true;
    // Installing resets it from the transport; the mapping is set after.
    TEternalToProjectTransformer::instance().setActive(loop);
    loop->reset(base, true);
    EXPECT_NEAR(TEternalToProjectTransformer::instance().toProjectTime(12.5, TTimeDomain::secondsDomain), 2.5,
                1e-9);
    value("cycleRecordMode").setValue(1);
    {
        MidiRecordTrack fixture(root.get());
        MMidiTrack* track = fixture.track();
        track->punchIn(10.0);
        ASSERT_NEAR(track->getRecordPart()->getStart(), 2.0, 1e-9);
        track->processRecordedNotes(10.1);
        EXPECT_EQ(track->getRecordPhase(), 0);
        play(fixture, 60, 10.2, 0.2);
        play(fixture, 62, 10.8, 0.8);
        play(fixture, 64, 11.0, 0.2);
        track->processRecordedNotes(11.9);
        EXPECT_EQ(track->getRecordPhase(), 0);
        // Past the jump: project time 2.05 s.
        track->processRecordedNotes(12.05);
        EXPECT_EQ(track->getRecordPhase(), 1);
        play(fixture, 65, 12.9, 0.05);
        EXPECT_EQ(track->getRecordPhase(), 0);
        transport.wrap();
        EXPECT_EQ(track->getRecordPhase(), 0);
        play(fixture, 67, 12.1, 0.05);
        std::vector<std::pair<int32, double>> found;
        MMidiPartEvent* part = track->getRecordPart();
        for (MEvent* each : MidiPartTesting::eventsOf(part->getChildNode()))
            found.emplace_back(static_cast<MMidiNote*>(each)->getData1(),
                               part->getStart() + each->getStart());
        std::sort(found.begin(), found.end());
        const std::vector<std::pair<int32, double>> expected{{60, 2.2}, {65, 2.9}, {67, 2.1}};
        ASSERT_EQ(found.size(), expected.size());
        for (std::size_t index = 0; index < found.size(); ++index)
        {
            EXPECT_EQ(found[index].first, expected[index].first);
            EXPECT_NEAR(found[index].second, expected[index].second, 1e-9);
        }
        // The next wrap is heard from the manager first, near the cycle end;
        // the update after the jump then begins no second lap.
        track->processRecordedNotes(13.9);
        EXPECT_EQ(track->getRecordPhase(), 0);
        transport.wrap();
        EXPECT_EQ(track->getRecordPhase(), 1);
        play(fixture, 69, 14.1, 0.05);
        EXPECT_EQ(track->getRecordPhase(), 0);
        track->processRecordedNotes(14.2);
        EXPECT_EQ(track->getRecordPhase(), 0);
        // Only 69 is left: 60 and 65 began after it, 67 sounded on past
        // its middle.
        EXPECT_EQ(track->getRecordPart()->getChildNode()->count(), 1);
        track->stopRecord(14.5);
        track->serveCycleRecordManagers();
    }
    TEternalToProjectTransformer::instance().setActive(nullptr);
    loop->release();
}

// Keep Last over the transport's loop mapping, with the position update
// after the jump heard before the manager's wrap: a note held over the wrap
// that began within the catch range is left to the lap making, which opens
// the next lap with it; its note-off still finds it.
TEST_F(MidiCycleRecordTest, KeepLastLeavesANoteHeldOverTheWrapToTheLapMaking)
{
    auto* loop = new TCycleTransformer;
    TCycleTransformer::Base base;
    base.left = TTime(TTimeDomain::secondsDomain, 2.0);
    base.right = TTime(TTimeDomain::secondsDomain, 4.0);
    base.runningTime = 10.0;
    base.position = 2.0;
    base.cycleOn = true;
    TEternalToProjectTransformer::instance().setActive(loop);
    loop->reset(base, true);
    value("cycleRecordMode").setValue(2);
    {
        MidiRecordTrack fixture(root.get());
        MMidiTrack* track = fixture.track();
        track->punchIn(10.0);
        play(fixture, 60, 10.5, 0.2);
        fixture.feed(0x90, 64, 100, 11.9);
        track->processRecordedNotes(12.05);
        transport.wrap();
        MMidiPartEvent* lap = track->getCycleRecordManager()->getLastLapPart();
        ASSERT_NE(lap, nullptr);
        ASSERT_EQ(lap->getChildNode()->count(), 1);
        EXPECT_EQ(static_cast<MMidiNote*>(lap->getChildNode()->eventAt(0))->getData1(), 60);
        EXPECT_EQ(track->countRecordHeldNotes(), 1u);
        fixture.feed(0x80, 64, 0, 12.3);
        EXPECT_EQ(track->countRecordHeldNotes(), 0u);
        MMidiPartEvent* next = track->getRecordPart();
        ASSERT_EQ(next->getChildNode()->count(), 1);
        auto* held = static_cast<MMidiNote*>(next->getChildNode()->eventAt(0));
        EXPECT_EQ(held->getData1(), 64);
        EXPECT_NEAR(next->getStart() - next->getOffset() + held->getStart(), 2.0, 1e-9);
        // What it sounded before the wrap and after it.
        EXPECT_NEAR(held->getLength(), 0.4, 1e-9);
        track->stopRecord(12.5);
        track->serveCycleRecordManagers();
    }
    TEternalToProjectTransformer::instance().setActive(nullptr);
    loop->release();
}
