#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/threads/flock.h"
#include "midi/channel/pmidichannel.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/pmidievent.h"
#include "midi/quantize/mgridquantize.h"
#include "midi/setup/pmidisetup.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/commands/mcommand.h"
#include "model/commands/mmacrocommand.h"

#include "../model/midiparttesting.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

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
    explicit MidiRecordTrack(PartTestRoot* root) : event(MMidiTrackEvent::create(root))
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
