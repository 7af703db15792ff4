// The controller lane: its value mapping of every kind (the centre row of
// pitch bend and pan, the switch controllers), the bars it draws for each
// kind, which events it shows and takes, its changes of kind, and the MIDI
// input it shows in the value box once the posted message arrives.

#include "controllerlanetesting.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "editors/midi/pmidicolorcontroller.h"
#include "editors/midi/pmidicolorsets.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/pstroketool.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gmanipulator.h"
#include "gui/tools/gtool.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/uscreen.h"
#include "gui/schemes/uscheme.h"
#include "gui/colorsets/ucolorset.h"
#include "midi/pmidievent.h"
#include "midi/setup/pmidisetup.h"
#include "model/quantize/mgridquantize.h"
#include "platform/graphics/recordingcontext.h"
#include "transport/tempo/tdefaulttracks.h"
#include "transport/tempo/tlocaltempotrack.h"
#include "gui/graphics/udrawport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <thread>

using namespace ControllerLaneTesting;

namespace
{

// One row of the table: a lane of this kind, controller number and height must read the given
// value at row y. The number matters to the controller kind, 6; the other kinds pass 0.
struct MappingCase
{
    int32 kind;
    int32 number;
    int32 height;
    int32 y;
    int32 value;
};

TEST_F(ControllerLaneTest, EachKindMapsItsRowsToItsValues)
{
    openLane();
    // The usable rows run from 2 to height - 2, and fractions are cut off. At height 104 a bend
    // row is worth 163.83: row 50 gives 52 * 163.83 = 8519 and row 52 gives 8191. Row 51 would
    // give 8355 but holds the centre, so it reads 8192. At height 54 a row is worth 2.54: row 26
    // gives 66 for volume, while pan turns it into 64.
    const MappingCase cases[] = {
        // Pitch bend: top and bottom rows are the ends, the row holding the
        // centre is exactly 8192, the rows round it are not.
        {1, 0, 104, 2, 16383},
        {1, 0, 104, 102, 0},
        {1, 0, 104, 51, 8192},
        {1, 0, 104, 52, 8191},
        {1, 0, 104, 50, 8519},
        // Pan snaps to 64 in its centre row when rows are coarser than
        // values; volume never does.
        {6, 10, 54, 26, 64},
        {6, 7, 54, 26, 66},
        {6, 10, 54, 27, 63},
        {6, 10, 104, 2, 127},
        {6, 10, 104, 102, 0},
        // Sustain is a switch: 127 above the middle, 0 from it down.
        {6, 64, 104, 51, 127},
        {6, 64, 104, 52, 0},
        {6, 64, 104, 2, 127},
        {6, 64, 104, 102, 0},
        // Velocities and the other kinds: 0..127, clamped outside.
        {0, 0, 104, 2, 127},
        {0, 0, 104, 102, 0},
        {0, 0, 104, 200, 0},
        {0, 0, 104, -20, 127},
        {2, 0, 104, 52, 63},
    };
    for (const MappingCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " #" << c.number << " h " << c.height << " y "
                                        << c.y);
        lane()->setLaneType(c.kind, c.number);
        // The mapping depends on the lane's height, so the frame is set anew for each case before
        // a row is read.
        lane()->setFrameRect(URect(0, 0, lane()->getWidth(), c.height), false);
        EXPECT_EQ(lane()->pixelToValue(c.y), c.value);
    }
}

// The way back is not an exact inverse for switches: 64 and up goes to the top row and 63 and down
// to the bottom row, so 64 is shown at row 2, which reads back as 127. The rows expected here are
// those of the height openLane gives.
TEST_F(ControllerLaneTest, ValuesGoBackToTheirRows)
{
    openLane();
    struct Case
    {
        int32 kind;
        int32 number;
        int32 value;
        int32 y;
    };
    for (const Case c : {Case{1, 0, 16383, 2}, Case{1, 0, 0, 102}, Case{0, 0, 127, 2}, Case{0, 0, 0, 102},
                         Case{6, 64, 64, 2}, Case{6, 64, 63, 102}, Case{6, 7, 127, 2}})
    {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.number << " " << c.value);
        lane()->setLaneType(c.kind, c.number);
        EXPECT_EQ(lane()->valueToPixel(c.value), c.y);
    }
}

// The value box shows centred kinds around their centre.
TEST_F(ControllerLaneTest, TheValueBoxShowsPitchBendAndPanAroundTheirCentres)
{
    openLane();
    // The range is wide enough for -8192 and 8191, so the box itself does not clamp what the lane
    // writes.
    auto* shown = new UIntValue(-20000, 20000);
    lane()->setMouseValue(shown);
    // Disabled beforehand, so that the first hover has to enable it; the check after the loop sees
    // it disabled again when the mouse leaves.
    shown->setEnabled(false);
    struct Case
    {
        int32 kind;
        int32 number;
        int32 y;
        int32 value;
    };
    // Centred kinds are shown less their centre: a bend at the top row is 16383 - 8192 = 8191, pan
    // is 127 - 64 = 63 at the top and 0 - 64 = -64 at the bottom. Volume has no centre and shows
    // its plain 127 and 0.
    for (const Case c : {Case{1, 0, 2, 8191}, Case{1, 0, 102, -8192}, Case{1, 0, 51, 0}, Case{6, 10, 2, 63},
                         Case{6, 10, 102, -64}, Case{6, 7, 2, 127}, Case{6, 7, 102, 0}})
    {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.number << " y " << c.y);
        lane()->setLaneType(c.kind, c.number);
        lane()->updateHoverDisplay(Point(100, c.y));
        EXPECT_EQ(shown->getValue(), c.value);
        EXPECT_TRUE(shown->isEnabled());
    }
    lane()->onMouseLeave(Point(100, 300));
    EXPECT_FALSE(shown->isEnabled());
    shown->releaseRef();
}

// Without the auto-pen preference the select tool draws only with Option;
// other tools never count as a pen.
TEST_F(ControllerLaneTest, TheSelectToolDrawsWithOptionAndMakesAStrokeManipulator)
{
    openLane();
    // The expectations below hold just with the preference off, so the test stops here if it is
    // on.
    ASSERT_FALSE(PMidiViewer::isControllerEditAutoPen());
    GSelectTool select(lane());
    GDrawTool draw(lane());
    EXPECT_FALSE(lane()->selectToolActsAsPen(&select));
    EXPECT_EQ(lane()->createManipulator(&select, Point(10, 10)), nullptr);
    // The modifier is set on the shared controller and stays down for the rest of the test, so the
    // draw tool is refused below even with Option held.
    UController::instance().setModifiers(UController::kOption);
    EXPECT_TRUE(lane()->selectToolActsAsPen(&select));
    EXPECT_FALSE(lane()->selectToolActsAsPen(&draw));
    GManipulator* pen = lane()->createManipulator(&select, Point(10, 10));
    ASSERT_NE(pen, nullptr);
    EXPECT_TRUE(pen->isA("GDirectManipulator"));
    // The manipulator that createManipulator hands out is released by its caller, here and for the
    // stroke tool.
    pen->release();
    PStrokeTool stroke(lane());
    GManipulator* strokes = lane()->createManipulator(&stroke, Point(10, 10));
    ASSERT_NE(strokes, nullptr);
    strokes->release();
    EXPECT_EQ(lane()->createManipulator(&draw, Point(10, 10)), nullptr) << "only in a track row";
}

// The lane snaps to the note viewer's grid, the hover time with it.
TEST_F(ControllerLaneTest, TheHoverTimeIsTheMastersSnappedTimeAndNeverBelowZero)
{
    openLane();
    struct Case
    {
        double grid, time, hover;
    };
    // A grid of 0 means no snapping. With a grid of 0.5 the nearest line wins: 1.2 goes to 1.0 and
    // 1.3 to 1.5. The negative time ends at 0 instead of -2.
    for (const Case c : {Case{0.0, 1.23, 1.23}, Case{0.5, 1.2, 1.0}, Case{0.5, 1.3, 1.5}, Case{0.5, -2.0, 0.0},
                         Case{0.0, 0.0, 0.0}})
    {
        // The step is changed on the master alone; the lane has to ask for it at each call and
        // must not keep an old one.
        master()->gridStep = c.grid;
        EXPECT_DOUBLE_EQ(lane()->getHoverTime(c.time, 50, lane(), 1), c.hover) << c.grid << " " << c.time;
    }
}

// At 10 pixels a second the events of controller 7 stand at columns 10, 30, 50 and 50. A step runs
// from its own column to that of the next event with the same number, whatever lies between, and
// the last one runs to the part's end at column 200.
TEST_F(ControllerLaneTest, AControllerStepReachesTheNextOfItsNumberAndTheLastThePartsEnd)
{
    MMidiController* first = add(MidiPartTesting::controller(1.0, 0, 7, 127));
    add(MidiPartTesting::controller(2.0, 0, 10, 0));
    MMidiController* second = add(MidiPartTesting::controller(3.0, 0, 7, 0));
    // Two a twentieth of a second apart share pixel 50.
    MMidiController* shadowed = add(MidiPartTesting::controller(5.0, 0, 7, 64));
    MMidiController* last = add(MidiPartTesting::controller(5.04, 0, 7, 64));
    openLane(PMidiControllerView::kControllerLane, 7);
    URect rect;
    ASSERT_TRUE(lane()->getEventRect(first, partContext, rect));
    // Top row 2 is the row of value 127; the bottom, 105, is one past the lane's height of 104. A
    // step of value 0 therefore still has height, from 102 to 105.
    EXPECT_EQ(rect, URect(10, 2, 30, 105)) << "not to the controller 10 between";
    ASSERT_TRUE(lane()->getEventRect(second, partContext, rect));
    EXPECT_EQ(rect, URect(30, 102, 50, 105));
    // An event hidden by a later one in the same column still gets a rectangle and a true answer,
    // but the rectangle has no width. Callers cannot take true to mean that there is something to
    // see.
    ASSERT_TRUE(lane()->getEventRect(shadowed, partContext, rect));
    EXPECT_EQ(rect.left, rect.right) << "empty";
    ASSERT_TRUE(lane()->getEventRect(last, partContext, rect));
    EXPECT_EQ(rect.left, 50);
    EXPECT_EQ(rect.right, 200) << "the part's end";
    // Beyond the part's end there is no room: 4 pixels.
    MMidiController* outside = add(MidiPartTesting::controller(25.0, 0, 11, 64));
    lane()->setLaneType(PMidiControllerView::kControllerLane, 11);
    ASSERT_TRUE(lane()->getEventRect(outside, partContext, rect));
    EXPECT_EQ(rect.left, 250);
    EXPECT_EQ(rect.right, 254);
}

// Checks the rectangle shapes that differ from controller steps: velocity bars, bends measured
// from the middle and the sysex flag.
TEST_F(ControllerLaneTest, VelocitiesAreBarsCentredKindsHangFromTheMiddleSysexIsAFlag)
{
    MMidiNote* loud = add(MidiPartTesting::note(2.0, 1.0, 60, 127));
    MMidiPitchBend* up = add(MidiPartTesting::bend(4.0, 0, 0, 127));   // 16256
    MMidiPitchBend* down = add(MidiPartTesting::bend(6.0, 0, 0, 0));   // 0
    auto* sysex = add(new MMidiSysex);
    sysex->setStart(8.0);
    openLane(PMidiControllerView::kVelocityLane, 0);
    URect rect;
    ASSERT_TRUE(lane()->getEventRect(loud, partContext, rect));
    // The bar is 4 pixels wide whatever the note's length; this note lasts a second, which would
    // be 10 pixels.
    EXPECT_EQ(rect, URect(20, 2, 24, 105));
    lane()->setLaneType(PMidiControllerView::kPitchBendLane, 0);
    ASSERT_TRUE(lane()->getEventRect(up, partContext, rect));
    EXPECT_EQ(rect.top, lane()->valueToPixel(16256));
    // Bends above the centre reach down to 53 and those at or below it start at 51, so both kinds
    // cover the middle rows. The lowest bend ends at 103, one past row 102, where value 0 lies.
    EXPECT_EQ(rect.bottom, 53);
    ASSERT_TRUE(lane()->getEventRect(down, partContext, rect));
    EXPECT_EQ(rect.top, 51);
    EXPECT_EQ(rect.bottom, 103);
    lane()->setLaneType(PMidiControllerView::kSysexLane, 0);
    ASSERT_TRUE(lane()->getEventRect(sysex, partContext, rect));
    // The flag ignores values: it is 20 pixels wide and starts at row 0, not at row 2, where the
    // highest value of other kinds is drawn.
    EXPECT_EQ(rect, URect(80, 0, 100, 105));
}

TEST_F(ControllerLaneTest, EachKindTakesItsOwnEventsOnly)
{
    openLane();
    // These events never enter a part: acceptsEvent has to decide from the event and the lane's
    // kind alone.
    MMidiNote note(60, 100);
    MMidiController volume(7, 100);
    MMidiPitchBend bend(0, 64);
    MMidiSysex sysex;
    struct Case
    {
        int32 kind;
        bool note, controller, bend, sysex;
    };
    // Kinds 0 and 5 are strict: notes only, sysex only. Kinds 6 and 1 accept notes, controllers
    // and bends alike and refuse just sysex, so acceptance is wider than what the lane later walks
    // and shows.
    for (const Case c : {Case{0, true, false, false, false}, Case{5, false, false, false, true},
                         Case{6, true, true, true, false}, Case{1, true, true, true, false}})
    {
        SCOPED_TRACE(c.kind);
        lane()->setLaneType(c.kind, 7);
        EXPECT_EQ(lane()->acceptsEvent(&note), c.note);
        EXPECT_EQ(lane()->acceptsEvent(&volume), c.controller);
        EXPECT_EQ(lane()->acceptsEvent(&bend), c.bend);
        EXPECT_EQ(lane()->acceptsEvent(&sysex), c.sysex);
    }
    EXPECT_FALSE(lane()->acceptsEvent(nullptr));
}

// What a lane walks is its kind's events of its parts.
TEST_F(ControllerLaneTest, ALaneIteratesOnlyItsKind)
{
    MMidiController* volume = add(MidiPartTesting::controller(1.0, 0, 7, 100));
    add(MidiPartTesting::controller(2.0, 0, 10, 0));
    MMidiNote* note = add(MidiPartTesting::note(3.0, 1.0));
    openLane(PMidiControllerView::kControllerLane, 7);
    // Collects the lane's events in the accessor's order. first() goes before the loop, next()
    // answers null at the end, and the accessor is created for this walk, so it is released here.
    // A new accessor after setLaneType sees the new kind.
    auto walk = [&]
    {
        std::vector<MEvent*> seen;
        MAccessor* accessor = lane()->createAccessor(MAccessor::kRead, partContext);
        accessor->first();
        while (MEvent* event = accessor->next())
            seen.push_back(event);
        accessor->releaseRef();
        return seen;
    };
    // The controller 10 event and the note are in the same part but must not turn up.
    EXPECT_EQ(walk(), std::vector<MEvent*>{volume});
    lane()->setLaneType(PMidiControllerView::kVelocityLane, 0);
    EXPECT_EQ(walk(), std::vector<MEvent*>{note});
    EXPECT_EQ(lane()->getFirstContext(), partContext) << "the master's part";
    // Opening the lane registers it with the master, exactly once.
    EXPECT_EQ(master()->lanes, std::vector<PMidiControllerView*>{lane()});
}

TEST_F(ControllerLaneTest, TheSameKindChangesNothingAndLeavingAControllerKindEmptiesTheSelection)
{
    MMidiController* volume = add(MidiPartTesting::controller(1.0, 0, 7, 100));
    MMidiNote* note = add(MidiPartTesting::note(3.0, 1.0));
    openLane(PMidiControllerView::kControllerLane, 7);
    EXPECT_EQ(lane()->getSelection(), master()->getSelection()) << "shared outside a track row";
    select({volume});
    // Setting the present kind and number again must leave the selection alone; a lane that
    // cleared it without comparing would lose the user's events.
    lane()->setLaneType(PMidiControllerView::kControllerLane, 7);
    EXPECT_EQ(lane()->getSelection()->count(), 1);
    // The controller would be selected but not visible in the velocity lane, and the selection is
    // shared with the note viewer, so it is emptied. Notes stay selected in the other direction,
    // which the last check shows.
    lane()->setLaneType(PMidiControllerView::kVelocityLane, 0);
    EXPECT_EQ(lane()->getSelection()->count(), 0);
    // From the velocity lane the notes stay selected.
    select({note});
    lane()->setLaneType(PMidiControllerView::kControllerLane, 1);
    EXPECT_EQ(lane()->getSelection()->count(), 1);
}

// "Select All" in a lane selects its kind, not every event of the part,
// into the selection it shares with the note viewer; the select commands
// answer 2 so that others may act on them too.
TEST_F(ControllerLaneTest, SelectAllTakesTheLanesKindIntoTheSharedSelection)
{
    MMidiController* a = add(MidiPartTesting::controller(1.0, 0, 7, 10));
    MMidiController* b = add(MidiPartTesting::controller(2.0, 0, 7, 20));
    add(MidiPartTesting::controller(1.5, 0, 10, 30));
    add(MidiPartTesting::note(3.0, 1.0));
    openLane(PMidiControllerView::kControllerLane, 7);
    // Sends a command the way the command manager does: the action travels in the message under
    // "Action". Both live on the stack, so the lane must be done with them when ask returns.
    // Passing false would ask whether the command can be carried out.
    auto ask = [&](const char* name, bool interpret)
    {
        GAction action("Edit", name);
        FMessage message(interpret ? "Interpret" : "CanInterpret");
        message.setObject("Action", &action, 0);
        return GCommandManager::ask(lane(), message);
    };
    EXPECT_EQ(ask("Select All", true), 2);
    GSelection* selection = master()->getSelection();
    // Two of the part's four events: neither the controller 10 nor the note is taken.
    EXPECT_EQ(selection->count(), 2);
    EXPECT_TRUE(selection->contains(a));
    EXPECT_TRUE(selection->contains(b));
    EXPECT_EQ(ask("Select None", true), 2);
    EXPECT_EQ(selection->count(), 0);
    // An ordinary command answers 1, so the 2 above is special to the select commands.
    EXPECT_EQ(ask("Open", true), 1);
}

// The velocity lane shares the notes' selection with the note viewer: only
// with the keyboard focus does it invert it, so the command inverts once.
// Other lanes invert whatever holds the focus.
TEST_F(ControllerLaneTest, InvertSelectionInTheVelocityLaneWaitsForTheFocus)
{
    MMidiNote* a = add(MidiPartTesting::note(1.0, 1.0));
    MMidiNote* b = add(MidiPartTesting::note(3.0, 1.0));
    MMidiController* volume = add(MidiPartTesting::controller(2.0, 0, 7, 10));
    struct Case
    {
        const char* name;
        int32 kind;
        bool focused;
        bool inverts;
    };
    const Case cases[] = {{"velocity lane without the focus", PMidiControllerView::kVelocityLane, false, false},
                          {"velocity lane with the focus", PMidiControllerView::kVelocityLane, true, true},
                          {"controller lane without the focus", PMidiControllerView::kControllerLane, false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The first case opens the editor; the later ones reuse it and change the lane's kind.
        if (!laneUnit)
            openLane(c.kind, 7);
        else
            lane()->setLaneType(c.kind, 7);
        GSelection* selection = master()->getSelection();
        // The previous case leaves its own selection behind, so the state is rebuilt from one
        // selected event.
        selection->removeAll();
        selection->add(c.kind == PMidiControllerView::kVelocityLane ? static_cast<MEvent*>(a) : volume);
        UController::instance().setFocusView(c.focused ? lane() : nullptr);
        GAction action("Edit", "Invert Selection");
        FMessage message("Interpret");
        message.setObject("Action", &action, 0);
        const int32 answer = GCommandManager::ask(lane(), message);
        // The focus view is global state; it is cleared so that neither the next case nor a later
        // test inherits the lane.
        UController::instance().setFocusView(nullptr);
        // The answer is positive even when the lane leaves the selection as it is: the command
        // counts as handled.
        EXPECT_GT(answer, 0);
        if (c.kind == PMidiControllerView::kVelocityLane)
        {
            // Only a was selected, so one inversion swaps the two notes. Two inversions would
            // cancel out and look like none, which is why the lane must hold back when it lacks
            // the focus.
            EXPECT_EQ(selection->contains(a), !c.inverts);
            EXPECT_EQ(selection->contains(b), c.inverts);
        }
        else
            EXPECT_EQ(selection->contains(volume), !c.inverts);
    }
}

// The lane passes part stepping on to the master, whose log must hold both commands, in order and
// once each.
TEST_F(ControllerLaneTest, StepsThroughPartsAreTheNoteViewers)
{
    openLane();
    for (const char* name : {"Activate Next Part", "Activate Previous Part"})
    {
        GAction action("Edit", name);
        FMessage message("Interpret");
        message.setObject("Action", &action, 0);
        GCommandManager::ask(lane(), message);
    }
    EXPECT_EQ(master()->heard, (std::vector<std::string>{"Edit/Activate Next Part", "Edit/Activate Previous Part"}));
}

// ---------------------------------------------------------------------------
// Drawing

class ControllerLaneDrawingTest : public ControllerLaneTest
{
protected:
    void TearDown() override
    {
        // The screen was built on the window and the recording, so it goes before the base fixture
        // takes its objects down.
        if (screen) screen->release();
        ControllerLaneTest::TearDown();
    }
    // Redraws the lane into the recording. The screen is made once and kept, and the list is
    // cleared after that and before the redraw, so the calls belong to this pass alone. Anything
    // taken from an earlier pass has to be copied first.
    void record()
    {
        window->setUpdateLocked(false);
        if (!screen) screen = new UScreen(window, &recording);
        recording.clear();
        lane()->invalidate();
        window->updateNow(true);
    }
    static uint32 rgbOf(const std::vector<double>& rgba)
    {
        // Channels run from 0 to 1. 0.5 gives 128, and 1.0 would give 256, which would spill into
        // the neighbouring channel, so it is held at 255. Alpha is dropped.
        auto byte = [](double c) { return std::min<uint32>(255, uint32(c * 256.0)); };
        return (byte(rgba[0]) << 16) | (byte(rgba[1]) << 8) | byte(rgba[2]);
    }
    // The fill colour of each filled rectangle, in drawing order.
    std::vector<uint32> fills() const
    {
        std::vector<uint32> out;
        // The fill colour is state of the context: it is remembered from the last setFillColor and
        // applies to all rectangles until the next one.
        uint32 current = 0;
        for (const auto& call : recording.getCalls())
        {
            if (call.name == "setFillColor") current = rgbOf(call.arguments);
            if (call.name == "fillRect") out.push_back(current);
        }
        return out;
    }
    // The texts drawn in the column of the first "F0": the flag's bytes.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        // Takes the drawn text and its x from a recorded paint call. The x is compared as text, so
        // a line counts only if it was recorded at exactly the same position as the first F0.
        const std::regex drawn("\"([^\"]*)\" at ([-0-9.]+),");
        std::string column;
        for (const auto& call : recording.getCalls())
            if (call.name == "paint")
                if (std::smatch m; std::regex_search(call.text, m, drawn))
                {
                    if (column.empty() && m[1] == "F0") column = m[2];
                    if (!column.empty() && m[2] == column) out.push_back(m[1]);
                }
        return out;
    }
    Platform::RecordingContext recording;
    UScreen* screen = nullptr;
    double topY = 0.0;
};

TEST_F(ControllerLaneDrawingTest, ASysexFlagShowsItsFirstBytesInTheUpperHalfOfTheLane)
{
    std::vector<uint8> bytes = {0xF0};
    // With the F0 before and the F7 after them these make 30 bytes, more than the most a flag
    // shows. The first data byte is 9, drawn as "09".
    for (int32 i = 1; i < 29; ++i)
        bytes.push_back(uint8(i * 9));
    bytes.push_back(0xF7);
    auto* message = add(new MMidiSysex(bytes.data(), int32(bytes.size()), int32(bytes.size())));
    message->setStart(5.0);
    openLane(PMidiControllerView::kSysexLane, 0);
    record();
    const std::vector<std::string> shown = texts();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], "F0");
    EXPECT_EQ(shown[1], "09");
    const int32 lineHeight = UScheme::getDefault()->getFont(2).getSize();
    size_t fit = 0;
    // The first line sits at the line height plus 3, the next ones follow at the line height plus
    // 2, and the middle is the limit. With a lane of 104 and a font size of 10 these are 13, 25,
    // 37 and 49, so four fit below 52.
    for (int32 y = lineHeight + 3; y < (kLaneHeight + 1) / 2; y += lineHeight + 2)
        ++fit;
    EXPECT_EQ(shown.size(), fit) << "only what fits above the middle";
    // A tall lane shows 20 at most.
    lane()->setFrameRect(URect(0, 0, lane()->getWidth(), 1000), false);
    record();
    // Half of 1000 rows has room for many more lines, so here it is the constant that stops the
    // list.
    EXPECT_EQ(texts().size(), size_t(PMidiControllerView::kMaxSysexBytes));
}

// On a musical ruler the lane's grid is the master's quantize grid, thinned
// to a power-of-two step so that no two lines come closer than 10 pixels;
// without a musical quantize it is the ruler's own grid.
TEST_F(ControllerLaneDrawingTest, TheGridFollowsTheMastersQuantizeOnAMusicalRuler)
{
    // 120 beats a minute: 960 ticks a second, 4/4 bars of 1920 ticks.
    auto* tempo = new TLocalTempoTrack;
    // Half a second a beat.
    tempo->addTab(new TTempoTab(0.5f, 0.0, 0.0, TTempoTab::kJump));
    auto* signature = new TDefaultSignatureTrack;
    auto* quantize = new MGridQuantize;
    quantize->setGrid(4);
    quantize->setType(MGridQuantize::kStraight);
    // A sixteenth is a quarter of the 480 ticks of a beat; the expected columns below build on
    // this length.
    ASSERT_DOUBLE_EQ(quantize->getStep(), 120.0);
    openLane(PMidiControllerView::kControllerLane, 7);
    PTimeScale* scale = lane()->getTimeScale();
    ASSERT_NE(scale, nullptr);
    // The tracks go in before the musical format is chosen, since ticks have no meaning without
    // tempo and signature.
    scale->setTracks(tempo, signature);
    scale->setDisplayFormat(TTimeDomain::kMusical);
    ASSERT_TRUE(scale->getDomain().isMusical());
    const TTimeDomain musical(tempo, signature);
    // The x of every line over the lane's full height, in drawing order.
    auto gridLines = [&]
    {
        Point top(0, 0);
        lane()->localToGlobal(top);
        std::vector<int32> xs;
        double fromX = -1.0;
        double fromY = -1.0;
        for (const auto& call : recording.getCalls())
        {
            if (call.name == "moveTo")
            {
                fromX = call.arguments[0];
                fromY = call.arguments[1];
            }
            // The lane's own lines start at its top; a view above it draws
            // lines that end there.
            if (call.name == "lineTo" && call.arguments[0] == fromX && std::abs(fromY - top.y) <= 1.0 &&
                call.arguments[1] - fromY >= kLaneHeight - 4)
                xs.push_back(int32(std::lround(fromX)) - top.x);
        }
        return xs;
    };
    struct Case
    {
        int16 grid; // 4: sixteenths, 2: eighths
        double visibleSeconds;
    };
    for (const Case c : {Case{4, 60.0}, Case{4, 8.0}, Case{2, 8.0}})
    {
        SCOPED_TRACE(testing::Message() << c.grid << " over " << c.visibleSeconds << " s");
        quantize->setGrid(c.grid);
        master()->gridQuantize = quantize;
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(c.visibleSeconds), true, false, 0));
        record();
        const std::vector<int32> xs = gridLines();
        ASSERT_GE(xs.size(), 3u);
        // The smallest power-of-two step of grid lengths at least 10 px apart.
        const double length = quantize->getStep();
        // Takes ticks, not seconds, and asks the lane itself for the column, so expected and drawn
        // lines are rounded alike.
        auto pixelOf = [&](double ticks)
        {
            int32 x = 0;
            lane()->timeToPixel(TTime(musical, ticks), x);
            return x;
        };
        int32 step = 1;
        // Worked example: at 10 pixels a second a sixteenth of 0.125 seconds is 1.25 pixels wide.
        // The step doubles through 1, 2 and 4 to 8, where the lines are 10 pixels apart.
        while (pixelOf(step * length) - pixelOf(0.0) < 10)
            step *= 2;
        URect visible;
        ASSERT_TRUE(lane()->getVisibleRect(visible));
        std::vector<int32> expected;
        for (int32 k = 0;; k += step)
        {
            const int32 x = pixelOf(k * length);
            if (x >= visible.right) break;
            if (x >= 0 && (expected.empty() || x - expected.back() > 9)) expected.push_back(x);
        }
        EXPECT_EQ(xs, expected);
    }
    // A quantize whose positions never advance draws its bar lines and ends.
    {
        // Answers position 0 for any index. Drawing code that loops until a position passes the
        // right edge would never finish with it.
        struct Stalled : MMidiQuantize
        {
            double getGridPosition(int32) const override { return 0.0; }
            void getDescription(Veltraxon::String&) const override {}
        };
        Stalled stalled;
        master()->gridQuantize = &stalled;
        record();
        const std::vector<int32> bars = gridLines();
        // The object lives in this block, so the master lets go of it before the assertion, which
        // may leave the test early.
        master()->gridQuantize = nullptr;
        ASSERT_FALSE(bars.empty());
        for (size_t k = 1; k < bars.size(); ++k)
            EXPECT_GT(bars[k] - bars[k - 1], 9) << k;
    }
    // Without a musical quantize the ruler draws its own grid.
    master()->gridQuantize = nullptr;
    record();
    const std::vector<int32> own = gridLines();
    URect visible;
    ASSERT_TRUE(lane()->getVisibleRect(visible));
    // The second list comes from the ruler drawing the same range straight into the lane. The
    // recording has to be emptied first, or the lines of the pass above would count twice.
    recording.clear();
    {
        UDrawPort port(lane());
        scale->drawGrid(port, URect(visible.left, 0, visible.right, kLaneHeight), lane()->getGridLevel(),
                        PTimeScale::kEditorColors);
    }
    // Two empty lists would be equal as well, so the comparison needs at least one line.
    EXPECT_FALSE(own.empty());
    EXPECT_EQ(own, gridLines());
    scale->setDisplayFormat(TTimeDomain::kSeconds);
    // The scale is taken off the tracks before they are released below.
    scale->setTracks(nullptr, nullptr);
    quantize->release();
    tempo->release();
    signature->release();
}

// In a track row the lane keeps a selection of its own and parts itself
// from the row above with a line along its top.
TEST_F(ControllerLaneDrawingTest, InATrackRowTheLaneHasItsOwnSelectionAndATopLine)
{
    // Counts horizontal lines within a pixel of topY, which has to be set before the call.
    auto topLines = [&]
    {
        int32 lines = 0;
        double fromY = -1.0;
        for (const auto& call : recording.getCalls())
        {
            if (call.name == "moveTo") fromY = call.arguments[1];
            if (call.name == "lineTo" && fromY == call.arguments[1] && std::abs(fromY - topY) < 1.0) ++lines;
        }
        return lines;
    };
    openLane(PMidiControllerView::kControllerLane, 7, true);
    EXPECT_TRUE(lane()->isInTrackMode());
    EXPECT_NE(lane()->getSelection(), master()->getSelection());
    Point top(0, 0);
    lane()->localToGlobal(top);
    Point origin(0, 0);
    window->localToGlobal(origin);
    // Measured from the window's origin; the half is the middle of the lane's first pixel row,
    // where a one pixel line is centred.
    topY = double(top.y - origin.y) + 0.5;
    record();
    EXPECT_GE(topLines(), 1);
}

TEST_F(ControllerLaneDrawingTest, OutsideATrackRowTheLaneDrawsNoTopLine)
{
    openLane(PMidiControllerView::kControllerLane, 7);
    EXPECT_FALSE(lane()->isInTrackMode());
    Point top(0, 0);
    lane()->localToGlobal(top);
    Point origin(0, 0);
    window->localToGlobal(origin);
    topY = double(top.y - origin.y) + 0.5;
    record();
    int32 lines = 0;
    double fromY = -1.0;
    for (const auto& call : recording.getCalls())
    {
        if (call.name == "moveTo") fromY = call.arguments[1];
        // Lines that end at x 100 or further left are not counted.
        if (call.name == "lineTo" && fromY == call.arguments[1] && std::abs(fromY - topY) < 1.0 &&
            call.arguments[0] > 100)
            ++lines;
    }
    EXPECT_EQ(lines, 0);
}

TEST_F(ControllerLaneDrawingTest, SelectedVelocitiesAreDrawnBlackOverTheOthersInTheirEventColours)
{
    FInitializer::runAll();
    PMidiSetup::setColorSetLookup(&PMidiColorSets::lookup);
    UStringListValue* mode = PMidiSetup::instance()->getEventColorMode();
    // The colour mode belongs to a shared setup object, so its old value is kept and put back at
    // the end.
    const int32 savedMode = mode->getValue();
    mode->setValue(PMidiColorController::kVelocity);
    auto* colors = new PMidiColorController;
    // Both notes start at 2.0 and share a column, so their bars overlap and the order of drawing
    // decides which is seen. The quiet one is selected: drawn first, it would vanish under the
    // loud one.
    MMidiNote* selected = add(MidiPartTesting::note(2.0, 1.0, 60, 20));
    add(MidiPartTesting::note(2.0, 1.0, 64, 127));
    openLane(PMidiControllerView::kVelocityLane, 0);
    master()->colors = colors;
    select({selected});
    record();
    // The colour expected for velocity 127; the mask drops the byte above red, as rgbOf has no
    // alpha.
    const uint32 loud = PMidiColorSets::get(PMidiColorSets::kVelocity)->getColor(1).getRGB() & 0xFFFFFF;
    const std::vector<uint32> drawn = fills();
    const auto black = std::find(drawn.begin(), drawn.end(), 0x000000u);
    const auto coloured = std::find(drawn.begin(), drawn.end(), loud);
    ASSERT_NE(black, drawn.end());
    ASSERT_NE(coloured, drawn.end());
    // find gives the first fill of each colour, so this also fails if anything black is filled
    // before the loud note's bar.
    EXPECT_LT(coloured - drawn.begin(), black - drawn.begin()) << "the selected one on top";
    // The master gives up the pointer before the colours are released.
    master()->colors = nullptr;
    colors->release();
    mode->setValue(savedMode);
}

// ---------------------------------------------------------------------------
// MIDI input

class ControllerLaneInputTest : public ControllerLaneTest
{
protected:
    void TearDown() override
    {
        if (shown) shown->releaseRef();
        ControllerLaneTest::TearDown();
    }
    // The event arrives from another thread, as the input delivers it.
    void play(uint8 status, uint8 d1, uint8 d2)
    {
        PMidiEvent event(status, d1, d2);
        // The join makes the order certain: when play returns, onMidiEvent has finished, and the
        // event on this stack outlived its use.
        std::thread input([&] { lane()->onMidiEvent(0, &event); });
        input.join();
    }
    void deliver()
    {
        // Runs the posted messages on the test's own thread, which is where the value box may
        // change.
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    }
    UIntValue* shown = nullptr;
};

TEST_F(ControllerLaneInputTest, IncomingValuesShowOnceThePostedMessageArrives)
{
    openLane();
    EXPECT_EQ(lane()->getMidiTrack(), track->data) << "registered with the part's MIDI track";
    shown = new UIntValue(-20000, 20000);
    // No accepted message below gives -1, so it marks a box that nobody wrote to; the range has to
    // reach below zero for it.
    shown->setValue(-1);
    lane()->setMouseValue(shown);
    struct Case
    {
        int32 kind;
        int32 number;
        uint8 status, d1, d2;
        int32 value; // -1: ignored
    };
    // Notes give their velocity, 0xD0 its first data byte, and a bend low plus high times 128: 3 +
    // 2 * 128 = 259. That is the raw value, not the distance from the centre that hovering shows.
    // 0xB3 is accepted for controller 7, so the channel does not matter, but controller 8 is
    // ignored, as are messages of another kind.
    for (const Case c : {Case{0, 0, 0x90, 60, 99, 99}, Case{2, 0, 0xD0, 77, 0, 77}, Case{1, 0, 0xE0, 3, 2, 259},
                         Case{6, 7, 0xB3, 7, 42, 42}, Case{6, 7, 0xB0, 8, 42, -1}, Case{0, 0, 0xB0, 7, 1, -1},
                         Case{2, 0, 0xE0, 3, 2, -1}})
    {
        SCOPED_TRACE(testing::Message() << c.kind << " status " << int(c.status));
        lane()->setLaneType(c.kind, c.number);
        shown->setValue(-1);
        play(c.status, c.d1, c.d2);
        // The box must not change during onMidiEvent, which runs on the input's thread; the value
        // appears after delivery.
        EXPECT_EQ(shown->getValue(), -1) << "not on the input thread";
        deliver();
        EXPECT_EQ(shown->getValue(), c.value);
    }
    // Without a value box nothing is posted.
    lane()->setMouseValue(nullptr);
    lane()->setLaneType(PMidiControllerView::kVelocityLane, 0);
    play(0x90, 60, 50);
    deliver();
    // The last case was ignored and left -1, so a 50 here would mean that the lane still wrote to
    // the old box.
    EXPECT_EQ(shown->getValue(), -1);
}

// A posted value can outlive its lane. The test holds a reference to the box, so it can still be
// read after the editor has closed, and the 99 must not have reached it.
TEST_F(ControllerLaneInputTest, ALaneThatGoesDropsItsPostedValue)
{
    openLane(PMidiControllerView::kVelocityLane, 0);
    shown = new UIntValue(0, 127);
    lane()->setMouseValue(shown);
    play(0x90, 60, 99);
    // The lane goes with the editor before the message is delivered.
    close();
    // The part's track data is still there after closing, so it is just the lane that has gone
    // when the message comes up for delivery.
    EXPECT_FALSE(track->data == nullptr);
    deliver();
    EXPECT_EQ(shown->getValue(), 0);
}

} // namespace
