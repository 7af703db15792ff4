/*
 * Plays keys and navigation commands into a step input and reads back the notes, the cursor and
 * the undo actions of a small project; the selection changer, which holds a MIDI track in the same
 * way, is tested beside it. Incoming MIDI is posted as a message, and after delivery a pressed key
 * waits as a pending note until a release inserts the whole chord and moves the cursor on. Nothing
 * is taken before setActive(true), which needs a context with a MIDI track. Options, the messenger
 * and the settings pool are shared by the whole process, so tests that change them directly put
 * them back.
 */
#include "midi/trackservices/pmidistepinput.h"

#include "base/actions/gaction.h"
#include "base/object/fclass.h"
#include "base/settings/fdefaultpool.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "gui/windows/udesktop.h"
#include "midi/pmidievent.h"

#include "../channel/midichanneltestsupport.h"
#include "stepinputtesting.h"
#include "tessel/tests/model/support/tempotesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace MidiChannelTest;

namespace
{

// Hands out whatever track it is given and counts no reference, so the track has to outlive its
// use here. A null or non-MIDI track stands for a context that cannot be connected.
struct Context : IMidiTrackContext
{
    CmObject* getContextTrack() override { return track; }
    CmObject* track = nullptr;
};

} // namespace

// One state table for the selection changer.
TEST(MidiSelectionChanger, SetActiveFollowsWhetherATrackIsHeld)
{
    auto* track = new Track;
    Context midi;
    midi.track = track;
    CmObject plain; // a track that is no MIDI track
    Context other;
    other.track = &plain;

    // One changer goes through the whole table, so each row starts from the state the row before
    // it left. The order of the rows is part of the test.
    PMidiSelectionChanger changer;
    UValue* active = changer.getValue("active");
    ASSERT_NE(active, nullptr);
    struct Step
    {
        bool on;
        Context* context;
        bool answer;
        bool activeAfter;
        bool held;
    };
    const Step steps[] = {
        {false, nullptr, false, false, false}, // already off, none held
        {true, nullptr, false, false, false},  // on without a context
        {true, &other, false, false, false},   // a context without a MIDI track
        {true, &midi, true, true, true},       // connected
        {true, &midi, false, true, true},      // already on
        {false, nullptr, true, false, false},  // disconnected
    };
    for (const Step& step : steps)
    {
        // The answer tells whether the state changed, not whether it is on: the second switch-on
        // with the same context gives false while the changer stays active.
        EXPECT_EQ(changer.setActive(step.on, step.context), step.answer);
        EXPECT_EQ(changer.isActive(), step.activeAfter);
        // The bindable value has to follow the state in the refused rows too, or a button bound to
        // it would show the wrong one.
        EXPECT_EQ(active->getValue() != 0, step.activeAfter);
        EXPECT_EQ(changer.getHeldTrack() != nullptr, step.held);
    }
    // After one connection and one disconnection no receiver is left, and the count of 1 is the
    // test's own reference.
    EXPECT_TRUE(track->receivers.empty());
    EXPECT_EQ(track->removed.size(), 1u);
    EXPECT_EQ(track->getRefCount(), 1) << "released";
    track->releaseRef();
}

// The pool is a singleton, so the group is removed first; a value stored earlier would hide
// whether startUp writes the keys. It is removed again at the end.
TEST(MidiStepInput, StartUpWritesItsKeysOnlyWhenAbsent)
{
    FDefaultPool* pool = FDefaultPool::instance();
    ASSERT_NE(pool, nullptr);
    pool->removeDefaults(PMidiStepInput::kSettingsGroup);
    PMidiStepInput::startUp();
    int32 value = -1;
    EXPECT_TRUE(pool->getInt(PMidiStepInput::kSettingsGroup, PMidiStepInput::kStepInputStatus, value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(pool->getInt(PMidiStepInput::kSettingsGroup, PMidiStepInput::kSelChangerStatus, value));
    EXPECT_EQ(value, 0);
    // 3 differs from the default 0, so a second startUp that overwrote stored values would show.
    pool->setInt(PMidiStepInput::kSettingsGroup, PMidiStepInput::kStepInputStatus, 3);
    PMidiStepInput::startUp();
    pool->getInt(PMidiStepInput::kSettingsGroup, PMidiStepInput::kStepInputStatus, value);
    EXPECT_EQ(value, 3) << "a stored value stays";
    pool->removeDefaults(PMidiStepInput::kSettingsGroup);
}


// ---------------------------------------------------------------------------
// Step input over a part in code.

namespace
{

using StepInputTesting::StepProject;
using StepInputTesting::lift;
using StepInputTesting::press;

// Which input the selection changer passes on to the editors.
TEST(MidiSelectionChanger, OnlyKeysPressedWhileActiveArePosted)
{
    // The changer's output is looked for in the messenger's queue, among messages addressed to the
    // desktop.
    FMessenger* messenger = FMessenger::instance();
    // The program has one; the editors hear it broadcast.
    UDesktop own;
    // Asserts that the local desktop is the one the program finds, because the filter below looks
    // for messages to exactly this object.
    UDesktop* desktop = UDesktop::getDesktop();
    ASSERT_EQ(desktop, &own);
    FMessage filter("MidiSelChanger NoteOn");
    // Asking also takes the matching messages out of the queue, so each answer covers what was
    // posted since the last call.
    const auto posted = [&] { return messenger->cancelMessages(static_cast<CmObject*>(desktop), &filter); };
    // Drops anything an earlier test may have left queued.
    posted();

    auto* track = new Track;
    Context midi;
    midi.track = track;
    PMidiSelectionChanger changer;
    PMidiEvent key(0x90, 60, 100);
    changer.onMidiEvent(0, &key);
    EXPECT_FALSE(posted()) << "off: nothing goes on";

    ASSERT_TRUE(changer.setActive(true, &midi));
    // Three events that must not select: a note-off, a note-on with velocity 0, which counts as a
    // release, and a controller change.
    PMidiEvent release(0x80, 60, 0);
    PMidiEvent silent(0x90, 60, 0);
    PMidiEvent controller(0xB0, 7, 100);
    for (PMidiEvent* other : {&release, &silent, &controller})
        changer.onMidiEvent(0, other);
    EXPECT_FALSE(posted()) << "only a key pressed selects";

    changer.onMidiEvent(0, &key);
    EXPECT_TRUE(posted()) << "a key pressed while active";
    // Switched off before the test gives up its track; the last call then clears what might still
    // be queued for the local desktop.
    changer.setActive(false, nullptr);
    track->releaseRef();
    posted();
}

// A step input that is on for the length of a scope. The project must outlive it, since the input
// is given the address of the project's informer.
struct StepInputOn
{
    explicit StepInputOn(StepProject& project) : input(&project.informer)
    {
        // EXPECT and not ASSERT, as a fatal assertion returns from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(input.setActive(true));
    }
    PMidiStepInput input;
};

// Sends one action straight to interpret and passes on its answer: 1 when a step was made, 0 when
// the action is left to others, -1 for a name in the Navigate category that it does not know.
int32 interpretKey(PMidiStepInput& input, const char8* name, const char8* category = "Navigate")
{
    auto* action = new GAction(category, name);
    const int32 answer = input.interpret(action);
    action->releaseRef();
    return answer;
}

} // namespace

// Switches through the bound value as well as through setActive. A change of the value arrives
// with the deferred notifications, so each one is flushed before the state is read.
TEST(MidiStepInput, SwitchingNeedsAnInformerAndAMidiTrackAndTellsTheEditor)
{
    StepProject project;
    PMidiStepInput orphan;
    EXPECT_FALSE(orphan.setActive(true)) << "no informer";

    PMidiStepInput input(&project.informer);
    UValue* active = input.findValue("active");
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(input.findValue("other"), nullptr);
    // Away from the part's start, so that the jump back to it on switching on can be seen.
    project.informer.placeCursor(3.0);
    active->setValue(1);
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_TRUE(input.isActive());
    EXPECT_EQ(input.getHeldTrack(), static_cast<CmObject*>(project.track()));
    EXPECT_DOUBLE_EQ(project.informer.cursorSeconds(), StepProject::kPartStart) << "to the part's start";
    EXPECT_EQ(project.informer.changes, std::vector<bool>({true}));
    EXPECT_FALSE(input.setActive(true)) << "already on";

    // Taking the informer away switches the input off, clears the value and lets go of the track.
    input.setInformer(nullptr);
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_FALSE(input.isActive());
    EXPECT_EQ(active->getValue(), 0);
    EXPECT_EQ(input.getHeldTrack(), nullptr);
    EXPECT_EQ(project.informer.changes.size(), 1u) << "our own setting of the value tells nobody";

    // A context whose track is no MIDI track: the value is switched back.
    StepInputTesting::Informer plain;
    // A context on the root alone leads to no MIDI track, so switching on must fail and reset the
    // value to 0.
    auto* rootOnly = new MEditContext(project.tree.root);
    plain.context = rootOnly;
    input.setInformer(&plain);
    active->setValue(1);
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_FALSE(input.isActive());
    EXPECT_EQ(active->getValue(), 0);
    EXPECT_TRUE(plain.changes.empty());
    // The input was declared before this informer and outlives it, so it has to let go of it here.
    input.setInformer(nullptr);
    rootOnly->releaseRef();
}

// Three keys, released by a note-off or by a note-on without velocity: one
// action inserts all three at the cursor, a step long, and the cursor moves
// on a step. In a linear and in a musical part.
TEST(MidiStepInput, AChordGoesInAsOneActionWhenAnyOfItsKeysIsReleased)
{
    struct Case
    {
        bool musical;
        bool releaseByVelocityZero;
    };
    // Both kinds of release are tried in a linear part; the musical one is there for the
    // conversion of times.
    for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, false}})
    {
        SCOPED_TRACE(::testing::Message() << "musical " << c.musical << " velocity 0 " << c.releaseByVelocityZero);
        StepProject project(c.musical);
        StepInputOn on(project);
        PMidiStepInput& input = on.input;
        project.informer.placeCursor(2.0);
        for (int32 pitch : {60, 64, 67})
            press(input, pitch, 90);
        // Held keys and pending notes are counted apart: the first are keys still down, the second
        // are notes waiting to be inserted.
        EXPECT_EQ(input.countHeldKeys(), 3);
        EXPECT_EQ(input.countPendingNotes(), 3);
        EXPECT_TRUE(project.notes().empty()) << "nothing until a key goes up";
        if (c.releaseByVelocityZero)
            StepInputTesting::play(input, 0x90, 64, 0);
        else
            lift(input, 64);
        // Releasing 64 alone ends the chord. All three keys are forgotten although 60 and 67 are
        // still down, which is why their later note-offs find nothing to do.
        EXPECT_EQ(input.countHeldKeys(), 0);
        EXPECT_EQ(input.countReleasedNotes(), 0);
        ASSERT_EQ(project.notes().size(), 3u);
        for (MMidiNote* note : project.notes())
        {
            // Compared with a tolerance, since the times are computed and, in a musical part,
            // converted.
            EXPECT_NEAR(project.startOf(note), 2.0, 1e-9);
            EXPECT_NEAR(project.endOf(note), 2.0 + StepProject::kStep, 1e-9);
            EXPECT_EQ(note->getData2(), 90);
        }
        EXPECT_EQ(project.actions(), 1);
        EXPECT_EQ(project.lastAction(), u"Step Input");
        EXPECT_NEAR(project.informer.cursorSeconds(), 2.0 + StepProject::kStep, 1e-9);

        lift(input, 60);
        lift(input, 67);
        EXPECT_EQ(project.notes().size(), 3u) << "the other keys' note-offs add nothing";
        EXPECT_EQ(project.actions(), 1);
    }
}

// The velocity of the note-off goes to the first note alone, and just when its filter is on and
// the released key has the pitch that note was stored with.
TEST(MidiStepInput, TheFiltersSetPitchAndVelocityAndOnlyTheFirstNoteGetsAReleaseVelocity)
{
    struct Case
    {
        const char8* what;
        int32 pitchFilter, onVeloFilter, offVeloFilter;
        int32 releasedKey; // the key whose note-off ends the chord
        std::vector<int32> pitches, velocities, releaseVelocities;
    };
    // In the row with the pitch filter off both notes are stored at 60. Key 62 comes up with
    // velocity 40, 62 is not 60, and so both release velocities stay 0.
    const Case cases[] = {
        {"filters on", 1, 1, 1, 62, {62, 65}, {90, 91}, {40, 0}},
        {"release velocity off", 1, 1, 0, 62, {62, 65}, {90, 91}, {0, 0}},
        {"released key is not the first", 1, 1, 1, 65, {62, 65}, {90, 91}, {0, 0}},
        // The first note's pitch is 60 by then, which is not the released key's.
        {"pitch filter off", 0, 1, 1, 62, {60, 60}, {90, 91}, {0, 0}},
        {"velocity filter off", 1, 0, 1, 62, {62, 65}, {77, 77}, {40, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StepProject project;
        StepProject::setOption("pitchFilter", c.pitchFilter);
        StepProject::setOption("onVeloFilter", c.onVeloFilter);
        StepProject::setOption("offVeloFilter", c.offVeloFilter);
        UValue* insertVelocity = PMidiSetup::instance()->findValue("insertVelocity");
        ASSERT_NE(insertVelocity, nullptr);
        // PMidiSetup is shared by the process, so the old insert velocity is kept and put back
        // after the notes are in. 77 is neither 90 nor 91, which shows where a velocity came from.
        const int32 velocityWas = insertVelocity->getValue();
        insertVelocity->setValue(77);
        {
            StepInputOn on(project);
            press(on.input, 62, 90);
            press(on.input, 65, 91);
            lift(on.input, c.releasedKey, 40);
        }
        insertVelocity->setValue(velocityWas);
        std::vector<int32> pitches, velocities, releaseVelocities;
        for (MMidiNote* note : project.notes())
        {
            pitches.push_back(note->getData1());
            velocities.push_back(note->getData2());
            releaseVelocities.push_back(note->getData3());
        }
        // Sorted because the order of the notes in the part is not under test. Each list is sorted
        // by itself and compared as a set of values.
        std::sort(pitches.begin(), pitches.end());
        EXPECT_EQ(pitches, c.pitches);
        std::sort(velocities.begin(), velocities.end());
        EXPECT_EQ(velocities, c.velocities);
        // Descending, to put the one release velocity first, as in {40, 0}.
        std::sort(releaseVelocities.begin(), releaseVelocities.end(), std::greater<>());
        EXPECT_EQ(releaseVelocities, c.releaseVelocities);
    }
}

// With the velocity filter off the velocity comes from the setup's insertVelocity; this covers the
// fallback when that value does not exist.
TEST(MidiStepInput, WithoutTheInsertVelocityValueNotesGetOneHundred)
{
    StepProject project;
    StepProject::setOption("onVeloFilter", 0);
    PMidiSetup* setup = PMidiSetup::instance();
    UValue* kept = setup->findValue("insertVelocity");
    ASSERT_NE(kept, nullptr);
    // An extra reference keeps the value alive while it is out of the setup.
    kept->retain();
    setup->removeValue("insertVelocity");
    {
        StepInputOn on(project);
        // Played at 12, so a result of 100 can come neither from the key nor from the removed
        // value.
        press(on.input, 70, 12);
        lift(on.input, 70);
    }
    // Put back before the assertion below, which could end the test early and leave the setup
    // without it.
    setup->addValue("insertVelocity", kept);
    ASSERT_EQ(project.notes().size(), 1u);
    EXPECT_EQ(project.notes()[0]->getData2(), 100);
}

// The cursor goes round the part: past its end to its start, back from its
// start to its last step.
TEST(MidiStepInput, TheCursorWrapsAtThePartsEdges)
{
    StepProject project;
    StepInputOn on(project);
    // The start of the last whole step. One step further is the part's end, where the cursor must
    // not stay.
    const double lastStep = StepProject::kPartStart + StepProject::kPartLength - StepProject::kStep;
    project.informer.placeCursor(lastStep);
    press(on.input, 72);
    lift(on.input, 72);
    EXPECT_NEAR(project.informer.cursorSeconds(), StepProject::kPartStart, 1e-9) << "a note in the last step";
    project.informer.placeCursor(lastStep);
    EXPECT_EQ(interpretKey(on.input, "Right"), 1);
    EXPECT_NEAR(project.informer.cursorSeconds(), StepProject::kPartStart, 1e-9);
    // The cursor is at the part's start here, so a step back lands on the last step and not before
    // the part.
    EXPECT_EQ(interpretKey(on.input, "Left"), 1);
    EXPECT_NEAR(project.informer.cursorSeconds(), lastStep, 1e-9);
    EXPECT_EQ(interpretKey(on.input, "Left"), 1);
    EXPECT_NEAR(project.informer.cursorSeconds(), lastStep - StepProject::kStep, 1e-9);
    // The single action is the note inserted above; the three navigation steps add none.
    EXPECT_EQ(project.actions(), 1) << "plain steps change nothing";
}

// The answer matters to the caller: 0 leaves the action to others, so the vertical moves must give
// 0 even while step input is on.
TEST(MidiStepInput, OnlyNavigationNamesAreOursAndOnlyWhileOn)
{
    StepProject project;
    PMidiStepInput input(&project.informer);
    EXPECT_EQ(interpretKey(input, "Right"), 0) << "off";
    ASSERT_TRUE(input.setActive(true));
    // A known name in another category is not taken.
    EXPECT_EQ(interpretKey(input, "Right", "Edit"), 0);
    for (const char8* name : {"Up", "Add Up", "Down", "Add Down", "Top", "Bottom"})
        EXPECT_EQ(interpretKey(input, name), 0) << name;
    EXPECT_EQ(interpretKey(input, "Sideways"), -1);
    // The same commands also arrive as an "Interpret" message with the action attached. Without
    // the action notify must refuse, not fail.
    FMessage interpret("Interpret");
    EXPECT_FALSE(input.notify(interpret)) << "no action";
    auto* action = new GAction("Navigate", "Right");
    interpret.setObject("Action", action, 1);
    const double before = project.informer.cursorSeconds();
    EXPECT_TRUE(input.notify(interpret));
    EXPECT_NEAR(project.informer.cursorSeconds(), before + StepProject::kStep, 1e-9);
}

// "Add Right" in insert mode moves what starts at or after the cursor a step
// later, up to a locked event; without insert mode it clears the next step.
TEST(MidiStepInput, AddRightInsertsAStepOrClearsTheNextOne)
{
    {
        // A step is 0.5 s and the cursor is at 2.0, so the notes at 2.0 and 3.0 go to 2.5 and 3.5.
        // The locked note at 3.5 stays, and the shift ends there, so the unlocked note at 4.0
        // stays too. The moved note may then share its start with the locked one.
        StepProject project;
        StepProject::setOption("moveInsertMode", 1);
        MMidiNote* before = project.addNote(1.5, 1.0);
        MMidiNote* at = project.addNote(2.0, 0.25);
        MMidiNote* later = project.addNote(3.0, 0.5);
        MMidiNote* locked = project.addNote(3.5, 0.5);
        locked->setLockFlag(MEvent::kLocked, true);
        MMidiNote* beyond = project.addNote(4.0, 0.5);
        StepInputOn on(project);
        project.informer.placeCursor(2.0);
        EXPECT_EQ(interpretKey(on.input, "Add Right"), 1);
        EXPECT_EQ(project.lastAction(), u"Insert Step Forward");
        EXPECT_NEAR(project.startOf(before), 1.5, 1e-9);
        EXPECT_NEAR(project.endOf(before), 2.5, 1e-9) << "starts before: left alone";
        EXPECT_NEAR(project.startOf(at), 2.5, 1e-9);
        EXPECT_NEAR(project.startOf(later), 3.5, 1e-9);
        EXPECT_NEAR(project.startOf(locked), 3.5, 1e-9);
        EXPECT_NEAR(project.startOf(beyond), 4.0, 1e-9) << "the locked event ended the shift";
        EXPECT_NEAR(project.informer.cursorSeconds(), 2.5, 1e-9);
    }
    {
        // Without insert mode the range from 2.0 to 2.5 is cleared. Its end does not belong to it:
        // the note at 2.1 goes, the one at exactly 2.5 stays.
        StepProject project;
        StepProject::setOption("moveInsertMode", 0);
        project.addNote(2.1, 0.2, 50);
        project.addNote(2.5, 0.5, 51);
        StepInputOn on(project);
        project.informer.placeCursor(2.0);
        EXPECT_EQ(interpretKey(on.input, "Add Right"), 1);
        ASSERT_EQ(project.notes().size(), 1u);
        EXPECT_EQ(project.notes()[0]->getData1(), 51);
        EXPECT_NEAR(project.startOf(project.notes()[0]), 2.5, 1e-9) << "the step after is kept";
    }
}

// An editor with steps of its own: they replace the grid's, in the part's
// local time; the outputs start at 0 whatever the caller held.
TEST(MidiStepInput, AnInformersOwnStepsReplaceTheGrid)
{
    // An informer that answers for itself and records each question. Returning true makes its
    // length, next and previous count instead of the grid's.
    struct OwnSteps : StepInputTesting::Informer
    {
        bool getStepRange(double position, double& length, double& next, double& previous, int8 pitch) override
        {
            // Recorded before the outputs are overwritten, so the sum shows what the caller passed
            // in.
            asked.push_back({position, length + next + previous, pitch});
            length = 0.3;
            next = position + 0.3;
            previous = position - 0.3;
            return true;
        }
        struct Ask
        {
            double position, outputs;
            int32 pitch;
        };
        std::vector<Ask> asked;
    };
    StepProject project;
    OwnSteps own;
    own.context = project.partContext;
    own.placeCursor(2.0);
    PMidiStepInput input(&own);
    ASSERT_TRUE(input.setActive(true));
    // Placed again because switching on has moved the cursor to the part's start.
    own.placeCursor(2.0);
    press(input, 67);
    lift(input, 67);
    ASSERT_EQ(project.notes().size(), 1u);
    EXPECT_NEAR(project.startOf(project.notes()[0]), 2.0, 1e-9);
    EXPECT_NEAR(project.endOf(project.notes()[0]), 2.3, 1e-9);
    EXPECT_NEAR(own.cursorSeconds(), 2.3, 1e-9);
    // Asserted because the first record is read by index. That record belongs to the key 67, so
    // switching on asked for no step.
    ASSERT_GE(own.asked.size(), 2u);
    EXPECT_NEAR(own.asked[0].position, 1.0, 1e-9) << "local to the part, which starts at 1 s";
    EXPECT_EQ(own.asked[0].outputs, 0.0);
    EXPECT_EQ(own.asked[0].pitch, 67);
    // One own step back: 2.3 - 0.3 = 2.0.
    EXPECT_EQ(interpretKey(input, "Left"), 1);
    EXPECT_NEAR(own.cursorSeconds(), 2.0, 1e-9);
    EXPECT_EQ(own.asked.back().pitch, -1) << "navigation asks without a pitch";
}

// Across a tempo change (120 beats a minute up to 2 s, then 60) the inserted
// step is a quarter note wherever an event lies, not the seconds the step
// took at the cursor.
TEST(MidiStepInput, AnInsertedStepIsAQuarterNoteAcrossATempoChange)
{
    // Declared before the project, whose root gets a pointer to its tempo track, so that it goes
    // last.
    ModelTesting::TempoMap map;
    StepProject project;
    project.tree.root->tempo = map.tempoTrack();
    StepProject::setOption("moveInsertMode", 1);
    MMidiNote* soon = project.addNote(1.75, 0.1);
    MMidiNote* later = project.addNote(2.5, 0.1);
    StepInputOn on(project);
    project.informer.placeCursor(1.5);
    EXPECT_EQ(interpretKey(on.input, "Add Right"), 1);
    // At 480 ticks a quarter, 2 s is tick 1920. The note at 1.75 s is at tick 1680 and goes to
    // 2160, which is 240 ticks past the change and so half a second at 60 beats a minute. Adding
    // the 0.5 s of the step at the cursor would give 2.25 s.
    EXPECT_NEAR(project.startOf(soon), 2.5, 1e-9) << "tick 1680 + 480 is 2.5 s";
    EXPECT_NEAR(project.startOf(later), 3.5, 1e-9) << "tick 2160 + 480 is 3.5 s";
    EXPECT_NEAR(project.informer.cursorSeconds(), 2.0, 1e-9);
}

// "Add Left" in insert mode takes the step before the cursor out and closes
// the gap, event by event.
TEST(MidiStepInput, AddLeftInInsertModeDeletesTheStepBeforeTheCursor)
{
    // What overlaps the step is cut and what lies behind it moves up by 0.5: 40 goes from 1.5-3.0
    // to 1.5-2.5, 41 ends at 2.0 instead of 2.25, 42 goes from 2.25-3.0 to 2.0-2.5, 43 disappears,
    // 44 moves to 2.0, and 45, which just touches the step, stays as it is.
    StepProject project;
    StepProject::setOption("moveInsertMode", 1);
    // The step is 2.0 to 2.5, the cursor at 2.5.
    MMidiNote* across = project.addNote(1.5, 1.5, 40);   // over the whole step
    MMidiNote* intoStep = project.addNote(1.5, 0.75, 41); // ends inside it
    MMidiNote* outOf = project.addNote(2.25, 0.75, 42);  // starts inside, ends after
    project.addNote(2.0, 0.5, 43);                       // just the step
    MMidiNote* after = project.addNote(2.5 + 1e-10, 0.5, 44); // after, within the tolerance of its end
    MMidiNote* earlier = project.addNote(1.0, 1.0, 45);  // ends at its start
    StepInputOn on(project);
    project.informer.placeCursor(2.5);
    EXPECT_EQ(interpretKey(on.input, "Add Left"), 1);
    EXPECT_EQ(project.lastAction(), u"Delete Step Backward");
    EXPECT_NEAR(project.informer.cursorSeconds(), 2.0, 1e-9);

    // Told apart by pitch, as the deleted note must not be reached through a pointer any more.
    std::vector<int32> left;
    for (MMidiNote* note : project.notes())
        left.push_back(note->getData1());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, std::vector<int32>({40, 41, 42, 44, 45})) << "the note of the step alone goes";
    EXPECT_NEAR(project.startOf(across), 1.5, 1e-9);
    EXPECT_NEAR(project.endOf(across), 2.5, 1e-9);
    EXPECT_NEAR(project.endOf(intoStep), 2.0, 1e-9);
    EXPECT_NEAR(project.startOf(outOf), 2.0, 1e-9);
    EXPECT_NEAR(project.endOf(outOf), 2.5, 1e-9);
    EXPECT_NEAR(project.startOf(after), 2.0, 1e-9);
    EXPECT_NEAR(project.startOf(earlier), 1.0, 1e-9);
    EXPECT_NEAR(project.endOf(earlier), 2.0, 1e-9);
    // Shortening, moving and deleting all belong to one action, so a single undo covers them.
    EXPECT_EQ(project.actions(), 1);
}

TEST(MidiStepInput, TheHeldKeysStopAtAHundredAndSwitchingOffForgetsThem)
{
    StepProject project;
    StepInputOn on(project);
    // Pitches 0 to 104, all different, so no key is pressed twice.
    for (int32 i = 0; i < 105; ++i)
        press(on.input, i % 128);
    // The limit applies to the keys remembered as down. The pending notes go on to 105.
    EXPECT_EQ(on.input.countHeldKeys(), 100);
    EXPECT_EQ(on.input.countPendingNotes(), 105);
    EXPECT_TRUE(on.input.setActive(false));
    EXPECT_EQ(on.input.countHeldKeys(), 0);
    EXPECT_EQ(on.input.countPendingNotes(), 0);
    // Had the old notes survived the switch, the one key below would insert them along with its
    // own. The cursor is placed after switching on, since that moves it.
    ASSERT_TRUE(on.input.setActive(true));
    project.informer.placeCursor(3.0);
    press(on.input, 61);
    lift(on.input, 61);
    ASSERT_EQ(project.notes().size(), 1u) << "the next key starts afresh";
    EXPECT_NEAR(project.startOf(project.notes()[0]), 3.0, 1e-9);
}

// The MIDI input only posts: nothing changes until the message is
// delivered, and a step input that goes first leaves nothing queued for it.
TEST(MidiStepInput, TheInputPostsCopiesAndTheDestructorCancelsThem)
{
    StepProject project;
    {
        StepInputOn on(project);
        // The event lives on the stack and is changed right after the call, while the message is
        // still waiting. What was posted must therefore not depend on it.
        PMidiEvent event(0x90, 60, 100);
        on.input.onMidiEvent(0, &event);
        event.setData1(10);
        EXPECT_EQ(on.input.countHeldKeys(), 0);
        PMidiEvent controller(0xB0, 7, 100);
        on.input.onMidiEvent(0, &controller);
        FMessenger::instance()->deliverMessages();
        // One held key after both events were delivered: the note-on counted and the controller
        // change added nothing.
        EXPECT_EQ(on.input.countHeldKeys(), 1);
        ASSERT_EQ(on.input.countPendingNotes(), 1);
        // This release is posted and left undelivered, so it is still queued when the scope ends
        // and the step input is destroyed.
        PMidiEvent off(0x80, 60, 0);
        on.input.onMidiEvent(0, &off);
    }
    // A message still queued here would call a destroyed object or insert the pending note; the
    // part has to stay empty.
    FMessenger::instance()->deliverMessages();
    EXPECT_TRUE(project.notes().empty());
}

// The command can be made by class name and then names no object, or directly around an object
// that it reports through collectObjects.
TEST(MidiStepInput, TheDummyCommandDoesNothingAndNamesItsObject)
{
    FClassRegistry* registry = FClassRegistry::instance();
    ASSERT_NE(registry, nullptr);
    CmObject* made = registry->createInstance("MDummyCommand");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("MCommand"));
    EXPECT_EQ(static_cast<MDummyCommand*>(made)->getNamedObject(), nullptr);
    made->releaseRef();

    CmObject named;
    // The command takes no reference, so the object must outlive it; here it is declared first and
    // destroyed last.
    MDummyCommand command(&named);
    EXPECT_EQ(named.getRefCount(), 1) << "not counted";
    CmArray nodes;
    CmArray events;
    // The object is put in the event list, and the node list stays empty.
    command.collectObjects(&nodes, &events);
    EXPECT_EQ(nodes.count(), 0);
    ASSERT_EQ(events.count(), 1);
    EXPECT_EQ(events.at(0), &named);
    command.doIt();
    command.undoIt();
    EXPECT_EQ(events.at(0), &named);
}
