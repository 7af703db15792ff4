// The logical editor's MIDI menu entries and the run of its current preset,
// Extract MIDI and Export MIDI Loop, over projects imported from files that
// mido writes.

#include "importedprojecttesting.h"

#include "midi/channel/pmidichannel.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/logical/letokens.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"
#include "midi/loops/pmidiloopfile.h"
#include "midi/tracks/mmiditrack.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"
#include "tessel/tests/midi/model/midiparttesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace ImportedTesting;

namespace
{

// The current preset of the logical editor for one test, cleared after it.
struct CurrentLogicalPreset
{
    // Writes the pitch into the condition digit by digit: 60 gives "( Value1 = 60 )". There is
    // room for two digits, so the pitch has to lie in 0 to 99. A negative pitch gives a condition
    // on the channel instead. Without actions the preset starts with its condition alone, and a
    // test can append actions through the preset member before it runs the command.
    CurrentLogicalPreset(int32 function, int32 conditionPitch, const char16* actions = nullptr)
    {
        const std::u16string pitch = conditionPitch >= 0 ? std::u16string(u"( Value1 = ") +
                                                               std::u16string(1, u'0' + conditionPitch / 10) +
                                                               std::u16string(1, u'0' + conditionPitch % 10) + u" )"
                                                         : std::u16string(u"( Channel >= 0 )");
        preset = new logicalPreset(pitch.c_str(), actions, function, 0);
        // The command takes its preset from these settings and not as an argument, so an object of
        // this type has to be in scope around project.run.
        LogicalSettings::instance()->setCurrentPreset(preset);
    }
    // The settings are shared by the tests. Clearing them in the destructor also works when an
    // ASSERT leaves a test early.
    ~CurrentLogicalPreset() { LogicalSettings::instance()->setCurrentPreset(nullptr); }
    // A copy would clear the current preset when it is destroyed, while the first object is still
    // in use.
    CurrentLogicalPreset(const CurrentLogicalPreset&) = delete;
    CurrentLogicalPreset& operator=(const CurrentLogicalPreset&) = delete;
    // Meant for use while this object lives: tests append actions to it before the run and ask for
    // its track map after it.
    logicalPreset* preset;
};

// Gives the first data value of each event in the order of the input, so a comparison checks the
// order too. For notes this is the pitch.
std::vector<int32> logicalTestPitches(const std::vector<MMidiEvent*>& events)
{
    std::vector<int32> out;
    for (MMidiEvent* event : events)
        out.push_back(event->getData1());
    return out;
}

} // namespace

// "Select" sees every event of a part limited to its selected events, so it
// can select the others; any other function sees only the selected ones.
TEST(MMidiLogicalPreset, SelectEvaluatesUnselectedEventsOfASelectedOnlyPart)
{
    for (int32 function : {logicalPreset::kSelect, logicalPreset::kDelete})
    {
        SCOPED_TRACE(function);
        // One string makes one track. The fields of a note are start, length, pitch, velocity and
        // channel, so n:480:240:62:100:0 is pitch 62 at tick 480, 240 ticks long, with velocity
        // 100 on channel 0.
        ImportedProject project({"n:0:240:60:100:0,n:480:240:62:100:0,n:960:240:60:100:0"});
        ASSERT_EQ(project.tracks().size(), 1u);
        MMidiPartEvent* part = project.parts(project.tracks()[0])[0];
        std::vector<MMidiEvent*> notes = project.eventsOf(part);
        ASSERT_EQ(notes.size(), 3u);
        // Selecting a note and not the part is what limits the part to its selected events.
        project.select(notes[0]);
        CurrentLogicalPreset current(function, 60);
        // With true the command just answers whether it is available. The real run follows, and
        // its checks would fail if this call had already deleted the note.
        EXPECT_EQ(project.run("Logical Preset", true), 1);
        EXPECT_EQ(project.run("Logical Preset"), 1);
        // Both notes of pitch 60 meet the condition, but just the first is selected. Select
        // reaches the third one as well, while Delete leaves it.
        if (function == logicalPreset::kSelect)
        {
            EXPECT_TRUE(notes[0]->isSelected());
            EXPECT_FALSE(notes[1]->isSelected());
            EXPECT_TRUE(notes[2]->isSelected()) << "an unselected event is evaluated";
        }
        else
            EXPECT_EQ(logicalTestPitches(project.eventsOf(part)), (std::vector<int32>{62, 60}))
                << "only the selected note is deleted";
    }
}

// Copy and Extract put what passes into new parts on new tracks: one new
// track per source track however many of its parts are processed, one new
// part per source part with the source's start and length.
TEST(MMidiLogicalPreset, CopyAndExtractMakeOneTrackPerSourceTrackAndOnePartPerPart)
{
    for (int32 function : {logicalPreset::kCopy, logicalPreset::kExtract})
    {
        SCOPED_TRACE(function);
        // Track A: two parts (30 bars of silence between them); track B: one.
        ImportedProject project(
            {"n:0:240:60:100:3,n:480:240:62:100:3,n:57600:240:60:90:3", "n:0:240:60:80:5,n:240:240:64:80:5"});
        std::vector<MEvent*> tracks = project.tracks();
        ASSERT_EQ(tracks.size(), 2u);
        ASSERT_EQ(project.parts(tracks[0]).size(), 2u);
        std::vector<MMidiPartEvent*> sources = project.parts(tracks[0]);
        // The order is part 1 and part 2 of track A, then the part of track B. The made parts are
        // listed in the same order below.
        sources.push_back(project.parts(tracks[1])[0]);
        // The parts are selected as wholes, so their events are processed without being selected
        // one by one.
        for (MMidiPartEvent* part : sources)
            project.select(part);
        CurrentLogicalPreset current(function, 60, u"Value1 add 12");
        ASSERT_EQ(project.run("Logical Preset"), 1);

        std::vector<MEvent*> after = project.tracks();
        // The new tracks follow the two source tracks, which is why they are read at 2 and 3.
        ASSERT_EQ(after.size(), 4u) << "one new track per source track";
        const std::vector<MMidiPartEvent*> newA = project.parts(after[2]);
        const std::vector<MMidiPartEvent*> newB = project.parts(after[3]);
        ASSERT_EQ(newA.size(), 2u);
        ASSERT_EQ(newB.size(), 1u);
        const MMidiPartEvent* expected[] = {sources[0], sources[1], sources[2]};
        const MMidiPartEvent* made[] = {newA[0], newA[1], newB[0]};
        for (int32 i = 0; i < 3; ++i)
        {
            EXPECT_DOUBLE_EQ(made[i]->getStart(), expected[i]->getStart()) << i;
            EXPECT_DOUBLE_EQ(made[i]->getLength(), expected[i]->getLength()) << i;
            // One note of pitch 60 passes in each part and becomes 60 + 12 = 72. The 62 and the 64
            // fail the condition and stay out of the new parts. The cast is needed because
            // eventsOf takes a part that is not const.
            EXPECT_EQ(logicalTestPitches(project.eventsOf(const_cast<MMidiPartEvent*>(made[i]))),
                      std::vector<int32>{72})
                << i;
        }
        // Copy leaves the source as it was, with the 60 not transposed; Extract takes the 60 away.
        const std::vector<int32> keptA =
            function == logicalPreset::kCopy ? std::vector<int32>{60, 62} : std::vector<int32>{62};
        EXPECT_EQ(logicalTestPitches(project.eventsOf(sources[0])), keptA);
        if (function == logicalPreset::kCopy)
        {
            auto* copyA = static_cast<MMidiTrackEvent*>(after[2]);
            EXPECT_EQ(copyA->getMidiChannel(), 3) << "the new track takes the events' channel";
        }
        // The run keeps a map from source tracks to new tracks so that both parts of track A land
        // on one track. If it stayed, the next run could put its parts on the tracks of this one.
        EXPECT_FALSE(current.preset->hasTrackMap()) << "the map goes with the run";
    }
}

TEST(MMidiLogicalPreset, APresetWithNothingToDoLeavesThePartAndMakesNoTrack)
{
    ImportedProject project({"n:0:240:60:100:0,n:480:240:62:100:0"});
    MMidiPartEvent* part = project.parts(project.tracks()[0])[0];
    project.select(part);
    // No event has pitch 70. The command still answers 1, but without an event that passes it
    // creates no track, even for Copy.
    CurrentLogicalPreset current(logicalPreset::kCopy, 70);
    EXPECT_EQ(project.run("Logical Preset"), 1);
    EXPECT_EQ(project.tracks().size(), 1u);
    EXPECT_EQ(logicalTestPitches(project.eventsOf(part)), (std::vector<int32>{60, 62}));
}

// The functions that change the events in place, over notes 60 and 62 with
// the condition "pitch is 60" and the action "velocity set to 10".
TEST(MMidiLogicalPreset, DeleteTransformInsertAndInsertExclusive)
{
    struct Case
    {
        int32 function;
        std::vector<int32> pitches;
        std::vector<int32> velocities;
        // Used by the rows below that give no actions of their own; a row that ends in nullptr
        // runs without any.
        const char16* actions = u"Value2 = 10";
    };
    // Pitches and velocities belong together by index and are listed in sorted order. For Insert
    // the copy gets velocity 10 and its source keeps 100, which gives (60, 10), (60, 100) and the
    // untouched (62, 100). Insert Exclusive changes the 60 itself and removes the 62.
    const Case cases[] = {
        {logicalPreset::kDelete, {62}, {100}},
        {logicalPreset::kTransform, {60, 62}, {10, 100}},
        {logicalPreset::kInsert, {60, 60, 62}, {10, 100, 100}},
        // Without actions Insert makes no copy.
        {logicalPreset::kInsert, {60, 62}, {100, 100}, nullptr},
        {logicalPreset::kInsertExclusive, {60}, {10}},
        // Without actions Insert Exclusive still removes what does not pass.
        {logicalPreset::kInsertExclusive, {60}, {100}, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.function);
        ImportedProject project({"n:0:240:60:100:0,n:480:240:62:100:0"});
        MMidiPartEvent* part = project.parts(project.tracks()[0])[0];
        project.select(part);
        CurrentLogicalPreset current(c.function, 60, c.actions);
        EXPECT_EQ(project.run("Logical Preset"), 1);
        // By pitch, then velocity: an inserted note and its source start together.
        std::vector<std::pair<int32, int32>> notes;
        for (MMidiEvent* event : project.eventsOf(part))
            notes.emplace_back(event->getData1(), event->getData2());
        // Two notes at the same start have no order worth relying on, so both lists are compared
        // sorted.
        std::sort(notes.begin(), notes.end());
        std::vector<std::pair<int32, int32>> expected;
        // Reads velocities with the index of pitches, so each row needs both lists at the same
        // length.
        for (size_t i = 0; i < c.pitches.size(); ++i)
            expected.emplace_back(c.pitches[i], c.velocities[i]);
        EXPECT_EQ(notes, expected);
    }
}

// A run is one step of the project's history: undoing it brings every
// event back as it was, and the selection of Select stays a selection.
TEST(MMidiLogicalPreset, ARunIsOneUndoStep)
{
    struct Case
    {
        int32 function;
        const char16* actions;
    };
    // With pitch 60 as the condition, two of the three notes pass, so each run makes several
    // changes that have to end up in one step. Transform, for example, turns 60/100 and 60/90 both
    // into 72/10.
    const Case cases[] = {
        {logicalPreset::kTransform, u"Value1 add 12 Value2 = 10"},
        {logicalPreset::kDelete, nullptr},
        {logicalPreset::kInsert, u"Value2 = 10"},
        {logicalPreset::kInsertExclusive, u"Value1 subtract 1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.function);
        ImportedProject project({"n:0:240:60:100:0,n:480:240:62:100:0,n:960:240:60:90:0"});
        MMidiPartEvent* part = project.parts(project.tracks()[0])[0];
        project.select(part);
        // Not sorted: undo has to bring back the order of the events as well as their values.
        std::vector<std::pair<int32, int32>> before;
        for (MMidiEvent* event : project.eventsOf(part))
            before.emplace_back(event->getData1(), event->getData2());
        CurrentLogicalPreset current(c.function, 60, c.actions);
        ASSERT_EQ(project.run("Logical Preset"), 1);
        GActionProcessor* history = project.project.root->getActionHistory();
        // Importing and selecting leave no step behind, so the run accounts for the one that is
        // counted.
        ASSERT_EQ(history->countUndo(), 1) << "one step for the whole run";
        std::vector<std::pair<int32, int32>> after;
        for (MMidiEvent* event : project.eventsOf(part))
            after.emplace_back(event->getData1(), event->getData2());
        // Without this check a run that did nothing would also pass the comparison after undo.
        EXPECT_NE(after, before) << "the run changed the part";
        ASSERT_TRUE(history->undo());
        std::vector<std::pair<int32, int32>> undone;
        for (MMidiEvent* event : project.eventsOf(part))
            undone.emplace_back(event->getData1(), event->getData2());
        EXPECT_EQ(undone, before);
    }
}

// A moved note reaches the document as one step too, and undo puts it back.
TEST(MMidiLogicalPreset, APositionMoveIsOneUndoStep)
{
    ImportedProject project({"n:0:240:60:100:0,n:480:240:62:100:0"});
    MMidiPartEvent* part = project.parts(project.tracks()[0])[0];
    project.select(part);
    // Sorted by pitch, so note 60 stays at index 0 and note 62 at index 1 even when the move
    // carries the first past the second at tick 480.
    auto starts = [&project, part]()
    {
        std::vector<std::pair<int32, double>> out;
        for (MMidiEvent* event : project.eventsOf(part))
            out.emplace_back(event->getData1(), event->getStart());
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::pair<int32, double>> before = starts();
    // The preset is made without actions, since the move is built as an object and appended below
    // instead of being parsed from text.
    CurrentLogicalPreset current(logicalPreset::kTransform, 60);
    leActionBase* move = current.preset->createAction(4000, 304);
    // createAction can return null, and the next line uses the result at once.
    ASSERT_NE(move, nullptr);
    move->getParameter1()->setValue(960);
    // The preset is already the current one, so an action appended before the run takes part in
    // it.
    current.preset->getActions().append(move);
    ASSERT_EQ(project.run("Logical Preset"), 1);
    const std::vector<std::pair<int32, double>> after = starts();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_GT(after[0].second, before[0].second) << "note 60 moved later";
    // Note 62 fails the condition, so its start must come through unchanged.
    EXPECT_DOUBLE_EQ(after[1].second, before[1].second) << "note 62 stayed";
    GActionProcessor* history = project.project.root->getActionHistory();
    ASSERT_EQ(history->countUndo(), 1);
    ASSERT_TRUE(history->undo());
    // Compares pitches and starts of both notes, so undo must return the moved note without
    // shifting the other.
    EXPECT_EQ(starts(), before);
}

// Copy and Extract put an event of the new kind into the new part: the
// transformed values in the class the Type action chose.
TEST(MMidiLogicalPreset, TypeMakesCopiedAndExtractedEventsOfTheNewKind)
{
    for (int32 function : {logicalPreset::kCopy, logicalPreset::kExtract})
    {
        SCOPED_TRACE(function);
        ImportedProject project({"n:0:240:60:100:0,n:480:240:62:100:0"});
        MMidiPartEvent* part = project.parts(project.tracks()[0])[0];
        project.select(part);
        // The velocity action stands ahead of the appended Type action. The event made below has
        // 10 and not 100, so it was built from the changed value.
        CurrentLogicalPreset current(function, 60, u"Value2 = 10");
        leActionBase* type = current.preset->createAction(4006, 312);
        ASSERT_NE(type, nullptr);
        // The kinds count from 0, so 2 is the third one, controllers.
        type->getParameter1()->setValue(2);
        current.preset->getActions().append(type);
        ASSERT_EQ(project.run("Logical Preset"), 1);
        const std::vector<MEvent*> tracks = project.tracks();
        ASSERT_EQ(tracks.size(), 2u);
        ASSERT_EQ(project.parts(tracks[1]).size(), 1u);
        const std::vector<MMidiEvent*> made = project.eventsOf(project.parts(tracks[1])[0]);
        // Note 62 does not pass and gets no counterpart on the new track.
        ASSERT_EQ(made.size(), 1u);
        EXPECT_STREQ(made[0]->className(), "MMidiController");
        // The two data values keep their places when the class changes: pitch 60 becomes
        // controller number 60, and the velocity of 10 becomes the controller's value.
        EXPECT_EQ(made[0]->getData1(), 60);
        EXPECT_EQ(made[0]->getData2(), 10);
        // The source keeps its note under Copy and loses it under Extract.
        const std::vector<int32> kept =
            function == logicalPreset::kCopy ? std::vector<int32>{60, 62} : std::vector<int32>{62};
        EXPECT_EQ(logicalTestPitches(project.eventsOf(part)), kept);
    }
}

// Type makes an event of the new kind from the transformed values in place
// of the old one, as one step with the run's other changes.
TEST(MMidiLogicalPreset, TypeMakesEventsOfTheNewKind)
{
    ImportedProject project({"n:0:240:60:100:0,n:480:240:62:100:0"});
    MMidiPartEvent* part = project.parts(project.tracks()[0])[0];
    project.select(part);
    // Puts class name and both data values into one string for each event, such as "MMidiNote 60
    // 100", so that one comparison catches a wrong kind as well as a wrong value. Sorting makes
    // the result independent of the order in the part.
    auto kinds = [&project, part]()
    {
        std::vector<std::string> out;
        for (MMidiEvent* event : project.eventsOf(part))
            out.push_back(std::string(event->className()) + " " + std::to_string(event->getData1()) + " " +
                          std::to_string(event->getData2()));
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> before = kinds();
    CurrentLogicalPreset current(logicalPreset::kTransform, 60, u"Value2 = 10");
    leActionBase* type = current.preset->createAction(4006, 312);
    ASSERT_NE(type, nullptr);
    // The third kind: controllers.
    type->getParameter1()->setValue(2);
    current.preset->getActions().append(type);
    ASSERT_EQ(project.run("Logical Preset"), 1);
    // Note 60 is replaced and not doubled: two events remain, and the 62 is still a note with its
    // velocity of 100.
    EXPECT_EQ(kinds(), (std::vector<std::string>{"MMidiController 60 10", "MMidiNote 62 100"}));
    GActionProcessor* history = project.project.root->getActionHistory();
    // Replacing the event and setting its value count as one step together, so a single undo
    // brings the note back with velocity 100.
    ASSERT_EQ(history->countUndo(), 1);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(kinds(), before);
}

namespace
{

// The hooks are plain functions without an object of their own, so they leave what they saw in
// these globals.
int32 gLogicalOpened = 0;
std::u16string gLogicalApplied;

void logicalTestOpen()
{
    ++gLogicalOpened;
}

bool logicalTestApply(const char16* name, CmObject*)
{
    // Copies the text, so the check after the run does not depend on the caller's pointer. The
    // true returned below comes out of project.run as 1.
    gLogicalApplied = name;
    return true;
}

} // namespace

TEST(MMidiLogicalPreset, TheEditorEntriesGoThroughTheEditorsHooks)
{
    ImportedProject project({"n:0:240:60:100:0"});
    // Starts from the state without an editor, whatever was installed before.
    LogicalSettings::setEditorHooks(nullptr);
    EXPECT_EQ(project.run("Velocity Up", false, "Process Logical Preset"), 0)
        << "without the editor no stored preset applies";
    EXPECT_EQ(project.run("Logical Editor", true), -1) << "refused: the menu greys the entry";
    EXPECT_FALSE(LogicalSettings::areMidiEventsAvailable());
    // The menu object is found once and asked again after the selection changes, so its state has
    // to follow the check without a new lookup.
    LogPresetMenu* stored = LogPresetMenu::find(u"Process Logical Preset");
    ASSERT_NE(stored, nullptr);
    EXPECT_FALSE(stored->isEnabled()) << "the stored presets' menu follows the check";

    project.select(project.parts(project.tracks()[0])[0]);
    // The answer is still -1, yet the check has noted that events are there. The availability flag
    // and the answer for the entry are therefore separate: the first needs events, the second an
    // editor as well.
    EXPECT_EQ(project.run("Logical Editor", true), -1) << "events, but no editor to open";
    EXPECT_TRUE(LogicalSettings::areMidiEventsAvailable());
    EXPECT_TRUE(stored->isEnabled());
    EXPECT_EQ(project.run("Velocity Up", true, "Process Logical Preset"), 0) << "no editor: not offered";
    LogicalSettings::EditorHooks hooks;
    hooks.openMidiEditor = &logicalTestOpen;
    hooks.applyStoredPreset = &logicalTestApply;
    LogicalSettings::setEditorHooks(&hooks);
    // The counter is global, so it is set back before the calls that are counted.
    gLogicalOpened = 0;
    EXPECT_EQ(project.run("Logical Editor", true), 1);
    EXPECT_TRUE(LogicalSettings::areMidiEventsAvailable());
    // The check before this must answer without opening anything; the call without true then
    // raises the counter to 1.
    EXPECT_EQ(gLogicalOpened, 0);
    EXPECT_EQ(project.run("Logical Editor"), 1);
    EXPECT_EQ(gLogicalOpened, 1);
    EXPECT_EQ(project.run("Velocity Up", true, "Process Logical Preset"), 1);
    EXPECT_EQ(project.run("Velocity Up", false, "Process Logical Preset"), 1);
    EXPECT_EQ(gLogicalApplied, u"Velocity Up");
    // Takes the hooks out again before the local structure leaves the scope.
    LogicalSettings::setEditorHooks(nullptr);
}

namespace
{

struct ExtractedPoint
{
    double position;
    // The controller value divided by 128, so 64 is 0.5.
    float value;
};

// Follows the track's automation node to the lane for this tag and channel, and from there to its
// points. A missing node or lane becomes a null list instead of being dereferenced. The channel
// object has to be the track's own, because the lane is looked up by tag and channel together.
std::vector<ExtractedPoint> extractPointsOf(MMidiTrackEvent* track, int32 tag)
{
    std::vector<ExtractedPoint> out;
    MAutomationNode* node = track->getAutomationNode();
    PMidiChannel* channel = track->getMidiTrack()->getMidiChannelObject();
    MAutomationTrackEvent* lane = node ? node->findTrackEvent(tag, channel) : nullptr;
    MDataNode* points = lane ? lane->getPointList() : nullptr;
    for (MEvent* event : importedEventsOf(points))
        out.push_back({event->getStart(), static_cast<MParamEvent*>(event)->getParamValue()});
    return out;
}

} // namespace

// Controllers become automation points of the track: the first of a number
// in a part one point, each later one the held value 0.001 before and the
// new one; each part starts with the values unknown; the rest stays.
TEST(MMidiExtractMidi, ControllersBecomeStepsOfTheTracksAutomation)
{
    // Part 1: volume 100 at 0, modulation 64 at 480 and 32 at 960, a note,
    // a pitch bend and a program change; part 2 (after 30 bars of silence):
    // modulation 10.
    ImportedProject project(
        {"c:0:7:100:0,c:480:1:64:0,n:480:240:60:100:0,b:600:1000:0,p:700:5:0,c:960:1:32:0,"
         "n:57600:240:62:90:0,c:57840:1:10:0"});
    ASSERT_EQ(project.tracks().size(), 1u);
    auto* track = static_cast<MMidiTrackEvent*>(project.tracks()[0]);
    // The long silence makes the import split the track into two parts, which the check of the
    // held values needs.
    std::vector<MMidiPartEvent*> parts = project.parts(track);
    ASSERT_EQ(parts.size(), 2u);
    for (MMidiPartEvent* part : parts)
        project.select(part);
    ASSERT_EQ(project.run("Extract MIDI"), 1);

    const std::vector<ExtractedPoint> volume = extractPointsOf(track, PMidiChannel::kVolumeTag);
    // Volume occurs once, in the first part, so it gives one point and no held value before it.
    ASSERT_EQ(volume.size(), 1u);
    EXPECT_DOUBLE_EQ(volume[0].position, 0.0);
    EXPECT_FLOAT_EQ(volume[0].value, 0.78125f) << "100 / 128";
    // Volume has a tag of its own, while modulation is found at the controller base tag plus its
    // number, 1.
    const std::vector<ExtractedPoint> modulation = extractPointsOf(track, PMidiChannel::kControllerTag + 1);
    // Value 64 at 480 gives one point. Value 32 at 960 gives two, the old 0.5 at 959.999 and the
    // new 0.25 at 960, which makes a step and not a ramp. Value 10 at 57840 opens the second part,
    // where no value is known yet, and gives one.
    ASSERT_EQ(modulation.size(), 4u) << "one, two, and one again in the second part";
    // Positions in the automation's musical time: ticks at 120 BPM.
    EXPECT_DOUBLE_EQ(modulation[0].position, 480.0);
    EXPECT_NEAR(modulation[1].position, 959.999, 1e-9);
    EXPECT_DOUBLE_EQ(modulation[2].position, 960.0);
    EXPECT_DOUBLE_EQ(modulation[3].position, 57840.0);
    EXPECT_FLOAT_EQ(modulation[0].value, 0.5f);
    EXPECT_FLOAT_EQ(modulation[1].value, 0.5f) << "the held value just before";
    EXPECT_FLOAT_EQ(modulation[2].value, 0.25f);
    EXPECT_FLOAT_EQ(modulation[3].value, 10.0f / 128.0f);

    std::vector<int32> kept;
    for (MMidiPartEvent* part : parts)
        for (MMidiEvent* event : project.eventsOf(part))
            kept.push_back(event->getStatus());
    // Status bytes in order of time: note on, pitch bend and program change from the first part,
    // then the note of the second.
    EXPECT_EQ(kept, (std::vector<int32>{0x90, 0xE0, 0xC0, 0x90})) << "only the controllers leave";
    PMidiChannel* channel = track->getMidiTrack()->getMidiChannelObject();
    // The points take effect on playback when reading is on, so the command has to enable it for
    // the channel and for its controller device.
    EXPECT_TRUE(channel->isReadEnabled());
    EXPECT_TRUE(channel->getControllerDevice()->isReadEnabled());
}

namespace
{

// Filled by the stub exporter below in the order of the calls; the test clears it before it
// starts.
std::vector<MMidiPartEvent*> gLoopExported;

// Records the part and reports success without writing a file.
bool loopTestExport(MMidiPartEvent* part, MContext*, CmObject*)
{
    gLoopExported.push_back(part);
    return true;
}

} // namespace

TEST(MMidiExportLoop, OnlyTheFirstSelectedPartOfAnInstrumentTrackIsExported)
{
    ImportedProject project({"n:0:240:60:100:0,n:57600:240:62:90:0"});
    auto* track = static_cast<MMidiTrackEvent*>(project.tracks()[0]);
    std::vector<MMidiPartEvent*> parts = project.parts(track);
    ASSERT_EQ(parts.size(), 2u);
    // The exporter is shared state, so the earlier one is kept and set again at the end of the
    // test.
    PMidiLoopFile::Exporter saved = PMidiLoopFile::setExporter(&loopTestExport);
    auto* selection = new CmObject;
    project.view.setCurrentSelection(selection);
    selection->releaseRef();
    gLoopExported.clear();

    // Seen outside any track (the root's context): available.
    project.select(parts[1]);
    project.select(parts[0]);
    EXPECT_EQ(project.run("Export MIDI Loop", true, "File"), 1);
    EXPECT_EQ(project.run("Export MIDI Loop", false, "File"), 1);
    // Two parts are selected, and one call must reach the exporter.
    ASSERT_EQ(gLoopExported.size(), 1u);
    EXPECT_EQ(gLoopExported[0], parts[1]) << "the first in the selection";
    // Without an exporter the entry is refused even though the selection has not changed. The stub
    // is then set again for the cases below.
    PMidiLoopFile::setExporter(nullptr);
    EXPECT_EQ(project.run("Export MIDI Loop", true, "File"), -1) << "no loop-file writer: not offered";
    PMidiLoopFile::setExporter(&loopTestExport);

    // On a plain MIDI track: unavailable.
    MContext* lane = MContext::createContext(track->getChildNode());
    // Sets the context the unit reports for this part, which places it on a track. The map holds
    // the bare pointer, so it is cleared before the lane is released.
    project.unit.contexts[parts[1]] = lane;
    EXPECT_EQ(project.run("Export MIDI Loop", true, "File"), -1);
    project.unit.contexts.clear();
    lane->releaseRef();

    // On an instrument track: available, and that part is written.
    MInstrumentTrack::startUp();
    MInstrumentTrackEvent* instrument = MInstrumentTrackEvent::create(project.project.root);
    ASSERT_NE(instrument, nullptr);
    MidiPartTesting::insert(project.project.root->getChildNode(), instrument);
    auto* played = new MMidiPartEvent(u"Played", TTimeDomain());
    MidiPartTesting::insert(instrument->getChildNode(), played);
    MContext* instrumentLane = MContext::createContext(instrument->getChildNode());
    project.unit.contexts[played] = instrumentLane;
    // Goes in front of the two parts still selected, because the command looks at the first entry.
    project.unit.selected.insert(project.unit.selected.begin(), played);
    EXPECT_EQ(project.run("Export MIDI Loop", true, "File"), 1);
    EXPECT_EQ(project.run("Export MIDI Loop", false, "File"), 1);
    ASSERT_EQ(gLoopExported.size(), 2u);
    EXPECT_EQ(gLoopExported[1], played);
    project.unit.contexts.clear();
    instrumentLane->releaseRef();
    // Takes the instrument part out again, so the next case starts from the two plain parts.
    project.unit.selected.erase(project.unit.selected.begin());

    // A note first: unavailable, parts after it or not.
    project.unit.selected.insert(project.unit.selected.begin(), project.eventsOf(parts[0])[0]);
    EXPECT_EQ(project.run("Export MIDI Loop", true, "File"), -1);
    EXPECT_EQ(gLoopExported.size(), 2u);
    PMidiLoopFile::setExporter(saved);
}
