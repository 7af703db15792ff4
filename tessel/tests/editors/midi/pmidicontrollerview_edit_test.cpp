// Editing in a controller lane: pencil strokes insert along the path (one
// event a pixel, or a grid position, none where the value repeats or an
// event sits), Command only changes, a system exclusive lane inserts once
// on the press; velocity strokes change the notes they hit, selected ones
// winning; every stroke is one "Edit Controller" step that undoes and redoes
// whole, and a stroke that changes nothing records nothing. Pasted events of
// another kind take the lane's.

#include "controllerlanetesting.h"

#include "editors/timeview/ptimecurvemanipulator.h"
#include "gui/controller/ucontroller.h"
#include "midi/model/mmidievent.h"
#include "model/commands/mmacrocommand.h"
#include "model/curves/minterpolator.h"
#include "model/transfer/mtransfermatrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace ControllerLaneTesting;

namespace
{

// Plain copies of an event's fields, so a stroke's result can still be compared after undo and
// redo have taken the event objects out and put them back. The defaulted equality compares start
// exactly, so where rounding may differ a test checks the fields one by one instead.
struct Snapshot
{
    double start;
    int32 status;
    int32 data1;
    int32 data2;
    int32 channel;
    bool operator==(const Snapshot&) const = default;
};

// Keeps the order of the list, so comparing two snapshots also compares the order of the events.
// The cast is unchecked: each event passed in must be an MMidiEvent.
std::vector<Snapshot> snapshot(const std::vector<MEvent*>& events)
{
    std::vector<Snapshot> out;
    for (MEvent* event : events)
    {
        auto* midi = static_cast<MMidiEvent*>(event);
        out.push_back({midi->getStart(), midi->getStatus(), midi->getData1(), midi->getData2(), midi->getChannel()});
    }
    return out;
}

// Lets a failed comparison print readable values. Hex is sticky on a stream, so it is switched
// back to decimal right after the status; otherwise the data bytes and channel would print in hex
// too.
std::ostream& operator<<(std::ostream& out, const Snapshot& s)
{
    return out << "{" << s.start << " " << std::hex << s.status << std::dec << " " << s.data1 << " " << s.data2
               << " ch" << s.channel << "}";
}

class LaneEditTest : public ControllerLaneTest
{
protected:
    // The controller is a singleton that outlives the test, so a modifier still held here would
    // change the strokes of the next test. It is cleared before the base class tears down.
    void TearDown() override
    {
        UController::instance().setModifiers(0);
        ControllerLaneTest::TearDown();
    }
    // Stays in force for every later stroke of the test until it is called again; hold(0) lets go
    // of the keys.
    static void hold(int32 modifiers) { UController::instance().setModifiers(modifiers); }
};

TEST_F(LaneEditTest, APencilStrokeInsertsOneEventAPixelAlongItsLineAndUndoesInOneStep)
{
    openLane(PMidiControllerView::kControllerLane, 7);
    // A channel other than 0 shows that inserted events take the track's channel and not merely a
    // default.
    master()->trackChannel = 3;
    controllerStroke({Point(100, 80), Point(110, 20)});
    std::vector<Snapshot> expected;
    // The lane shows ten pixels a second and the line climbs 60 rows over 10 columns, six a
    // column. Pixel 105, for example, gives 10.5 s and the value of row 50. Both ends count, so
    // eleven events are expected.
    for (int32 x = 100; x <= 110; ++x)
        expected.push_back({x / 10.0, 0xB0, 7, lane()->pixelToValue(80 - 6 * (x - 100)), 3});
    const std::vector<Snapshot> drawn = snapshot(events());
    ASSERT_EQ(drawn.size(), expected.size());
    // Sizes were asserted equal above, which keeps the indexing into both lists in range. Starts
    // get a tolerance because they come from pixel arithmetic; the integer fields must match
    // exactly.
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        EXPECT_NEAR(drawn[i].start, expected[i].start, 1e-9) << i;
        EXPECT_EQ(drawn[i].data2, expected[i].data2) << i;
        EXPECT_EQ(drawn[i].data1, 7);
        EXPECT_EQ(drawn[i].channel, 3);
        EXPECT_EQ(drawn[i].status, 0xB0);
    }
    EXPECT_EQ(history()->countUndo(), 1);
    EXPECT_EQ(undoTitle(), "Edit Controller");
    ASSERT_TRUE(history()->undo());
    EXPECT_TRUE(events().empty());
    ASSERT_TRUE(history()->redo());
    // Redo has to bring back the very same starts, values and channels, so here the exact
    // comparison is wanted.
    EXPECT_EQ(snapshot(events()), drawn);
}

TEST_F(LaneEditTest, AStrokeInsertsNothingWhereTheValueRepeatsOrAnEventSits)
{
    // Arguments are start, channel, controller number and value. The value 0 differs from that of
    // row 40, so the stroke has something to change at 10.5 s.
    add(MidiPartTesting::controller(10.5, 0, 7, 0));
    openLane(PMidiControllerView::kControllerLane, 7);
    // Level: one event at the press; the one at 10.5 s takes the value.
    controllerStroke({Point(100, 40), Point(110, 40)});
    const std::vector<MMidiEvent*> drawn = eventsOf("MMidiController");
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_DOUBLE_EQ(drawn[0]->getStart(), 10.0);
    EXPECT_DOUBLE_EQ(drawn[1]->getStart(), 10.5);
    EXPECT_EQ(drawn[0]->getValue(), lane()->pixelToValue(40));
    EXPECT_EQ(drawn[1]->getValue(), lane()->pixelToValue(40));
    // A single undo must do both things: take out the event inserted at 10.0 s and give the one at
    // 10.5 s its old value.
    ASSERT_TRUE(history()->undo());
    ASSERT_EQ(eventsOf("MMidiController").size(), 1u);
    EXPECT_EQ(eventsOf("MMidiController")[0]->getValue(), 0) << "the changed value comes back";
}

TEST_F(LaneEditTest, WithSnappingAStrokeInsertsAtMostOneEventAGridPosition)
{
    openLane(PMidiControllerView::kControllerLane, 1);
    // Half a second is five pixels here. The stroke runs from 10.0 to 12.0 s and so passes 10.0,
    // 10.5, 11.0, 11.5 and 12.0, which is where the limit of five events below comes from.
    master()->gridStep = 0.5;
    controllerStroke({Point(100, 100), Point(105, 80), Point(120, 10)});
    const std::vector<MMidiEvent*> drawn = eventsOf("MMidiController");
    ASSERT_FALSE(drawn.empty());
    EXPECT_LE(drawn.size(), 5u);
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        // The remainder is only near zero for a start on or just above a grid position; a start a
        // hair below one would leave almost 0.5 and fail.
        EXPECT_NEAR(std::fmod(drawn[i]->getStart(), 0.5), 0.0, 1e-9) << drawn[i]->getStart();
        // Strictly rising starts rule out two events on one grid position, which the count alone
        // would not show.
        if (i > 0) EXPECT_GT(drawn[i]->getStart(), drawn[i - 1]->getStart());
    }
}

TEST_F(LaneEditTest, CommandChangesTheEventsAStrokePassesAndInsertsNone)
{
    MMidiController* a = add(MidiPartTesting::controller(10.2, 0, 7, 0));
    MMidiController* b = add(MidiPartTesting::controller(10.5, 0, 7, 0));
    MMidiController* c = add(MidiPartTesting::controller(10.8, 0, 7, 0));
    // Shares its start with b but has controller number 10, so only the number can keep the stroke
    // from changing it.
    MMidiController* other = add(MidiPartTesting::controller(10.5, 0, 10, 0));
    openLane(PMidiControllerView::kControllerLane, 7);
    hold(UController::kCommand);
    // Row 2 stands for the top value, 127. The stroke covers 10.0 to 11.0 s and so passes all
    // three controller-7 events.
    controllerStroke({Point(100, 2), Point(110, 2)});
    EXPECT_EQ(events().size(), 4u);
    EXPECT_EQ(a->getValue(), 127);
    EXPECT_EQ(b->getValue(), 127);
    EXPECT_EQ(c->getValue(), 127);
    EXPECT_EQ(other->getValue(), 0) << "another controller";
    ASSERT_TRUE(history()->undo());
    // MIDI data bytes are never negative, so a sum of zero means that each of the three is back at
    // 0.
    EXPECT_EQ(a->getValue() + b->getValue() + c->getValue(), 0);
    ASSERT_TRUE(history()->redo());
    EXPECT_EQ(a->getValue() + b->getValue() + c->getValue(), 3 * 127);
}

// The step of an event before the stroke reaches under it: with Command it
// takes the stroke's value, without it the stroke inserts its own events and
// leaves the earlier one; events further back are not touched either way.
TEST_F(LaneEditTest, AStepReachingUnderTheStrokeFromBeforeItChangesOnlyWithCommand)
{
    // A crowd of events from 0.0 to 3.98 s, all with value 5. They lie behind the one at 6.0 s,
    // whose step is the one that lasts up to the stroke.
    std::vector<MMidiController*> before;
    for (int32 i = 0; i < 200; ++i)
        before.push_back(add(MidiPartTesting::controller(i * 0.02, 0, 7, 5)));
    MMidiController* reaching = add(MidiPartTesting::controller(6.0, 0, 7, 0));
    openLane(PMidiControllerView::kControllerLane, 7);
    controllerStroke({Point(100, 2), Point(110, 2)});
    EXPECT_EQ(reaching->getValue(), 0);
    // 200 earlier events, the reaching one and one new event at 10.0 s. The stroke is level, so
    // after the press its value only repeats and nothing more is inserted.
    EXPECT_EQ(eventsOf("MMidiController").size(), 202u) << "one inserted at the press";
    // Without this undo the event inserted at 10.0 s would stay, and its step, not the one from
    // 6.0 s, would lie under the second stroke.
    ASSERT_TRUE(history()->undo());
    hold(UController::kCommand);
    controllerStroke({Point(100, 2), Point(110, 2)});
    EXPECT_EQ(reaching->getValue(), 127);
    EXPECT_EQ(eventsOf("MMidiController").size(), 201u);
    for (MMidiController* earlier : before)
        EXPECT_EQ(earlier->getValue(), 5);
}

TEST_F(LaneEditTest, AStrokeThatChangesNothingRecordsNothing)
{
    // Already holds the value of row 2, so the stroke below passes the event but has no new value
    // to give it.
    add(MidiPartTesting::controller(10.5, 0, 7, 127));
    openLane(PMidiControllerView::kControllerLane, 7);
    hold(UController::kCommand);
    controllerStroke({Point(100, 2), Point(110, 2)});
    EXPECT_EQ(history()->countUndo(), 0);
}

TEST_F(LaneEditTest, AStrokeStartingOnALoneSelectedEventDeselectsIt)
{
    MMidiController* a = add(MidiPartTesting::controller(30.0, 0, 7, 0));
    MMidiController* b = add(MidiPartTesting::controller(31.0, 0, 7, 0));
    openLane(PMidiControllerView::kControllerLane, 7);
    select({a});
    // The press is at pixel 100 while the selected event starts at pixel 300, so the selection is
    // dropped without the press being at the event's start.
    controllerStroke({Point(100, 50)});
    EXPECT_EQ(lane()->getSelection()->count(), 0);
    select({a, b});
    controllerStroke({Point(150, 50)});
    EXPECT_EQ(lane()->getSelection()->count(), 2) << "more than one stay selected";
}

TEST_F(LaneEditTest, ASysexLaneInsertsAnEmptyMessageOnlyOnThePress)
{
    openLane(PMidiControllerView::kSysexLane, 0);
    // The later points move in both time and height, yet only the press at pixel 100, 10.0 s, may
    // leave an event.
    controllerStroke({Point(100, 50), Point(120, 10), Point(140, 90)});
    const std::vector<MMidiEvent*> drawn = eventsOf("MMidiSysex");
    ASSERT_EQ(drawn.size(), 1u);
    auto* sysex = static_cast<MMidiSysex*>(drawn[0]);
    EXPECT_DOUBLE_EQ(sysex->getStart(), 10.0);
    // An empty message is just its two framing bytes, the start 0xF0 and the end 0xF7. The size is
    // asserted first so that the byte reads below stay in range.
    ASSERT_EQ(sysex->getSysexSize(), 2);
    EXPECT_EQ(sysex->getSysexByte(0), 0xF0);
    EXPECT_EQ(sysex->getSysexByte(1), 0xF7);
    EXPECT_EQ(undoTitle(), "Edit Controller");
}

// ---------------------------------------------------------------------------
// Velocity strokes

TEST_F(LaneEditTest, AVelocityDrawnOnTheBottomRowBecomesZero)
{
    MMidiNote* note = add(MidiPartTesting::note(10.0, 1.0, 60, 100));
    openLane(PMidiControllerView::kVelocityLane, 0);
    // The checks on played and stops below count what the master heard during the stroke, so
    // feedback has to be on before it starts.
    master()->feedbackOn = true;
    velocityStroke({Point(101, 102)});
    EXPECT_EQ(note->getValue(), 0);
    EXPECT_EQ(master()->played, std::vector<MEvent*>{note}) << "held, retriggered";
    EXPECT_GE(master()->stops, 2) << "before the first change and at the release";
    EXPECT_EQ(undoTitle(), "Edit Controller");
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(note->getValue(), 100);
}

TEST_F(LaneEditTest, AtOneStartASelectedNoteWinsAndShiftKeepsToSelectedNotes)
{
    // Two notes at one start, so a stroke there has to choose between them, and a third at pixel
    // 120 that only the longer strokes reach.
    MMidiNote* chosen = add(MidiPartTesting::note(10.0, 1.0, 60, 10));
    MMidiNote* besides = add(MidiPartTesting::note(10.0, 1.0, 64, 10));
    MMidiNote* later = add(MidiPartTesting::note(12.0, 1.0, 60, 10));
    openLane(PMidiControllerView::kVelocityLane, 0);
    select({chosen});
    // Pixel 101 lies in the hit area of both notes at 10.0 s. The velocity stroke also leaves the
    // lone selection standing, which the checks after it depend on.
    velocityStroke({Point(101, 2)});
    EXPECT_EQ(chosen->getValue(), 127);
    EXPECT_EQ(besides->getValue(), 10);
    EXPECT_EQ(later->getValue(), 10);
    hold(UController::kShift);
    // Runs over both starts, pixels 100 and 120. With Shift held the later note is passed but
    // keeps its 10; the same stroke without Shift changes it.
    velocityStroke({Point(101, 52), Point(121, 52)});
    EXPECT_EQ(chosen->getValue(), lane()->pixelToValue(52));
    EXPECT_EQ(later->getValue(), 10) << "not selected";
    hold(0);
    velocityStroke({Point(101, 52), Point(121, 52)});
    EXPECT_EQ(later->getValue(), lane()->pixelToValue(52));
    EXPECT_EQ(besides->getValue(), 10) << "the selected one still wins at its start";
}

TEST_F(LaneEditTest, AHitAreaReachesHalfWayToTheNextStartAndAtMostTwentyPixels)
{
    MMidiNote* first = add(MidiPartTesting::note(10.0, 1.0));
    MMidiNote* chord = add(MidiPartTesting::note(10.0, 1.0, 64));
    MMidiNote* near = add(MidiPartTesting::note(11.0, 1.0));
    MMidiNote* last = add(MidiPartTesting::note(30.0, 1.0));
    openLane(PMidiControllerView::kVelocityLane, 0);
    struct Case
    {
        MMidiNote* note;
        int32 left, right;
    };
    // The two notes at pixel 100 get the same area: a note at the same start does not count as the
    // next one, the one at pixel 110 does. The last two areas are equally wide, 24 pixels,
    // although one has its next start 190 pixels away and the other has none.
    for (const Case c : {Case{first, 100, 107}, Case{chord, 100, 107}, Case{near, 110, 134}, Case{last, 300, 324}})
    {
        int32 left = 0, right = 0;
        lane()->getHitRight(c.note, partContext, left, right);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
    }
    std::vector<PMidiControllerView::Hit> hits;
    // The range begins just right of 107, where the areas of the first two notes end, and stops
    // inside that of the note at pixel 110, so only that note is hit.
    lane()->findHitEvents(108, 130, hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].event, near);
}

// ---------------------------------------------------------------------------
// Paste

TEST_F(LaneEditTest, PastedEventsOfAnotherKindTakeTheLanesKind)
{
    openLane(PMidiControllerView::kControllerLane, 10);
    // Converted events arrive with a reference that the caller must give back. Clearing the list
    // afterwards lets the next conversion start from an empty one.
    auto own = [](std::vector<MEvent*>& list)
    {
        for (MEvent* event : list)
            event->releaseRef();
        list.clear();
    };
    MidiPartTesting::Held<MMidiController> volume(MidiPartTesting::controller(2.5, 4, 7, 99));
    std::vector<MEvent*> out;
    ASSERT_TRUE(lane()->convertTransferredEvents({volume.get()}, out));
    ASSERT_EQ(out.size(), 1u);
    // Only the controller number changes, from 7 to 10; start, value 99 and channel 4 are carried
    // over.
    EXPECT_EQ(snapshot(out)[0], (Snapshot{2.5, 0xB0, 10, 99, 4}));
    own(out);

    // A bend has two data bytes, here 5 and 70. A controller has room for one value, so the 5 is
    // dropped.
    MidiPartTesting::Held<MMidiPitchBend> bend(MidiPartTesting::bend(1.0, 2, 5, 70));
    ASSERT_TRUE(lane()->convertTransferredEvents({bend.get()}, out));
    EXPECT_EQ(snapshot(out)[0], (Snapshot{1.0, 0xB0, 10, 70, 2})) << "the bend's second byte";
    own(out);

    MMidiAfterTouch pressure(33);
    pressure.setStart(4.0);
    lane()->setLaneType(PMidiControllerView::kPitchBendLane, 0);
    ASSERT_TRUE(lane()->convertTransferredEvents({&pressure}, out));
    // The other direction: the single pressure value 33 becomes the second byte of the bend and
    // the first byte is 0.
    EXPECT_EQ(snapshot(out)[0], (Snapshot{4.0, 0xE0, 0, 33, 0}));
    own(out);

    // The default paste: the lane's own kind, mixed kinds, nothing, notes
    // into velocities, anything into system exclusive.
    MidiPartTesting::Held<MMidiNote> note(MidiPartTesting::note(1.0, 1.0));
    // The lane still shows pitch bend at this point, so this event already has its kind and needs
    // no conversion. A false result tells the caller to paste the events as they are.
    MMidiPitchBend ownKind(0, 64);
    EXPECT_FALSE(lane()->convertTransferredEvents({&ownKind}, out));
    EXPECT_FALSE(lane()->convertTransferredEvents({volume.get(), bend.get()}, out));
    EXPECT_FALSE(lane()->convertTransferredEvents({}, out));
    lane()->setLaneType(PMidiControllerView::kVelocityLane, 0);
    EXPECT_FALSE(lane()->convertTransferredEvents({note.get()}, out));
    EXPECT_FALSE(lane()->convertTransferredEvents({volume.get()}, out));
    lane()->setLaneType(PMidiControllerView::kSysexLane, 0);
    EXPECT_FALSE(lane()->convertTransferredEvents({volume.get()}, out));
    // A refused conversion must add nothing to the list, since a caller who gets false has no
    // reason to release anything.
    EXPECT_TRUE(out.empty());
}

// A paste into the lane goes through the same conversion: volume copied
// from a controller-7 lane and pasted into a controller-10 lane arrives as
// controller 10 with its values and channel; pasted back into a lane of its
// own kind it is copied as it is. One undo step takes the paste back.
TEST_F(LaneEditTest, PastingIntoTheLaneConvertsToItsKind)
{
    MMidiController* volume = add(MidiPartTesting::controller(2.5, 4, 7, 99));
    // Never selected, so it must not travel with the copy; the check for exactly one added event
    // would catch it.
    add(MidiPartTesting::controller(3.0, 4, 7, 50));
    openLane(PMidiControllerView::kControllerLane, 7);
    select({volume});
    // Built while the event is still selected, then used for both pastes below, so it is released
    // only after the loop.
    MTransferMatrix* matrix = lane()->buildTransferMatrix(lane()->getSelection());
    ASSERT_NE(matrix, nullptr);
    lane()->getSelection()->removeAll();
    const std::vector<Snapshot> before = snapshot(events());
    struct Case
    {
        const char* what;
        int32 number;
        Snapshot pasted;
    };
    for (const Case& c : {Case{"into pan", 10, Snapshot{12.0, 0xB0, 10, 99, 4}},
                          Case{"into volume", 7, Snapshot{12.0, 0xB0, 7, 99, 4}}})
    {
        SCOPED_TRACE(c.what);
        lane()->setLaneType(PMidiControllerView::kControllerLane, c.number);
        auto* macro = new MMacroCommand;
        // The paste only collects its commands in the macro; executing the macro makes them one
        // step in the history. The test then drops its own reference, and the undo below still
        // works because the history keeps the macro alive.
        ASSERT_TRUE(lane()->pasteTransfer(matrix, 12.0, macro, -1, 0, 0, nullptr, nullptr));
        MCommand::execute(macro, u"Paste", root);
        macro->releaseRef();
        std::vector<Snapshot> now = snapshot(events());
        // Checked together with the search below: one event more than before, and it is the copied
        // one moved from 2.5 s to 12.0 s with the number of the lane.
        ASSERT_EQ(now.size(), before.size() + 1);
        EXPECT_NE(std::find(now.begin(), now.end(), c.pasted), now.end()) << "pasted as " << c.pasted;
        ASSERT_TRUE(history()->undo());
        EXPECT_EQ(snapshot(events()), before);
    }
    matrix->release();
}

// ---------------------------------------------------------------------------
// Curve shapes

class LaneCurveTest : public LaneEditTest
{
protected:
    // Needed when drawLine leaves early on a failed assertion: its timeline would stay registered
    // with the singleton after the fixture is gone, and the button would stay down for the next
    // test.
    void TearDown() override
    {
        UController::instance().removeIdleClient(&timeline);
        UController::instance().setMouseButtons(0);
        LaneEditTest::TearDown();
    }
    // A line drawn with the curve manipulator from one lane point to
    // another: the pointer rests at the end for two passes, then the button
    // goes up there; the lane hears "CurveManipulation".
    void drawLine(Point from, Point to)
    {
        // A straight line in the unit square, which the manipulator stretches between the press
        // and the end point. It is declared before the manipulator, which gets its address, and so
        // outlives it.
        MLinearInterpolator line;
        line.addPoint(MPoint(0.0, 0.0));
        line.addPoint(MPoint(1.0, 1.0));
        PTimeCurveManipulator curve(lane(), from, &line, nullptr, true);
        // The display wants global coordinates while the manipulator takes the press in lane
        // coordinates. The conversion changes its argument in place, hence the copies.
        Point end = to;
        lane()->localToGlobal(end);
        Point press = from;
        lane()->localToGlobal(press);
        // The button is down from the press on, as the press left it.
        display.setPointer(press.x, press.y, 1);
        UController::instance().addIdleClient(&timeline);
        UController::instance().setMouseButtons(1);
        timeline.passes = 0;
        // Called while track() runs, and it is what ends the tracking: from pass 3 on the button
        // is up both in the display and in the controller. It refers to the local end point, so
        // the timeline must be unregistered before this method returns.
        timeline.step = [&](int pass)
        {
            const bool down = pass < 3;
            display.setPointer(end.x, end.y, down ? 1 : 0);
            if (!down) UController::instance().setMouseButtons(0);
        };
        // A failed assertion here leaves only this helper; the calling test goes on with its own
        // checks.
        ASSERT_TRUE(curve.track());
        curve.finish();
        UController::instance().removeIdleClient(&timeline);
    }
    // A member and not a local of drawLine, because the controller holds its address and TearDown
    // may still have to remove it.
    EventViewTesting::ScriptTimeline timeline;
};

TEST_F(LaneCurveTest, ALineDrawnRightToLeftGivesTheValuesOfTheSameLineDrawnLeftToRight)
{
    std::vector<MMidiController*> points;
    // All five lie strictly between the ends of the line, 10.0 and 12.0 s, so neither direction
    // can lose one at an end.
    for (double at : {10.2, 10.5, 10.8, 11.4, 11.9})
        points.push_back(add(MidiPartTesting::controller(at, 0, 7, 0)));
    openLane(PMidiControllerView::kControllerLane, 7);
    hold(UController::kOption); // changes only, no inserts
    // From value 0 at 10.0 s up to 127 at 12.0 s. The event at 10.5 s lies a quarter of the way
    // along and so gets about a quarter of 127.
    drawLine(Point(100, 102), Point(120, 2));
    std::vector<int32> forward;
    for (MMidiController* point : points)
        forward.push_back(point->getValue());
    EXPECT_EQ(undoTitle(), "Edit Controller");
    EXPECT_EQ(events().size(), points.size());
    // A rising line: each later point higher.
    for (size_t i = 1; i < forward.size(); ++i)
        EXPECT_GT(forward[i], forward[i - 1]) << i;
    // Puts all values back to 0, so that the second line has to write them itself and cannot pass
    // on what the first one left.
    ASSERT_TRUE(history()->undo());
    for (MMidiController* point : points)
        EXPECT_EQ(point->getValue(), 0);
    drawLine(Point(120, 2), Point(100, 102));
    EXPECT_EQ(history()->countUndo(), 1) << "one step again";
    std::vector<int32> backward;
    for (MMidiController* point : points)
        backward.push_back(point->getValue());
    EXPECT_EQ(backward, forward);
}

TEST_F(LaneCurveTest, InInsertModeALineInsertsWhereTheValueChangesAndStopsBeforeItsEnd)
{
    openLane(PMidiControllerView::kControllerLane, 7);
    // Climbs 100 rows in 10 pixels, so the value changes at every pixel and repeated values thin
    // nothing out.
    drawLine(Point(100, 102), Point(110, 2));
    const std::vector<MMidiEvent*> drawn = eventsOf("MMidiController");
    ASSERT_GE(drawn.size(), 2u);
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        EXPECT_GE(drawn[i]->getStart(), 10.0 - 1e-9);
        EXPECT_LT(drawn[i]->getStart(), 11.0) << "the end is left out";
        if (i > 0) EXPECT_GT(drawn[i]->getValue(), drawn[i - 1]->getValue());
    }
    EXPECT_EQ(history()->countUndo(), 1);
    ASSERT_TRUE(history()->undo());
    EXPECT_TRUE(events().empty());
}

// In insert mode with snapping on, the shape walks the grid from its start;
// a grid step of nothing (no length snap) takes the pixel times, as with
// snapping off, instead of never advancing.
TEST_F(LaneCurveTest, WithSnappingOnALineInsertsOnTheGridOrAtThePixelsWithoutAStep)
{
    openLane(PMidiControllerView::kControllerLane, 7);
    auto starts = [this]
    {
        std::vector<double> out;
        for (MMidiEvent* event : eventsOf("MMidiController"))
            out.push_back(event->getStart());
        return out;
    };
    // Drawn with snapping off as the yardstick: the case without a grid step must give exactly
    // these starts.
    drawLine(Point(100, 102), Point(110, 2));
    const std::vector<double> atPixels = starts();
    ASSERT_GE(atPixels.size(), 5u);
    ASSERT_TRUE(history()->undo());
    ASSERT_TRUE(events().empty());

    struct Case
    {
        const char* name;
        double gridStep;
    };
    for (const Case& c : {Case{"no step", 0.0}, Case{"half a second", 0.5}})
    {
        SCOPED_TRACE(c.name);
        controller->getSnapValue()->setValue(1);
        // Makes sure that the lane really sees the snap setting; otherwise the case without a step
        // would pass just because snapping was off.
        ASSERT_TRUE(lane()->isSnapOn());
        master()->gridStep = c.gridStep;
        drawLine(Point(100, 102), Point(110, 2));
        // The half-second grid gives 10.0 and 10.5 only, as 11.0 is the end of the line and is
        // left out.
        if (c.gridStep <= 0.0)
            EXPECT_EQ(starts(), atPixels);
        else
            EXPECT_EQ(starts(), (std::vector<double>{10.0, 10.5}));
        EXPECT_EQ(history()->countUndo(), 1);
        ASSERT_TRUE(history()->undo());
        ASSERT_TRUE(events().empty());
    }
    controller->getSnapValue()->setValue(0);
}

// A shape over two parts (0..20 s and 20..40 s) inserts into the part under
// each pixel, against that part's own events: an event of the first part at
// the same local time as a pixel of the second stops nothing there.
TEST_F(LaneCurveTest, AShapeOverTwoPartsComparesEachPartWithItsOwnEvents)
{
    auto* secondContent = new MListNode(u"Second");
    auto* second = new ViewPart(secondContent);
    second->start = 20.0;
    second->length = 20.0;
    second->methods = &methods;
    MidiPartTesting::insert(trackContent, second);
    secondContent->setRoot(root);
    auto* secondContext = new MEditContext(*trackContext, second);
    // An event of the first part at 0.2 s, where the line's pixels in the
    // second part (local 0.0 .. 0.4) pass too.
    MMidiController* early = add(MidiPartTesting::controller(0.2, 0, 7, 33));
    shownContexts = {partContext, secondContext};
    openLane(PMidiControllerView::kControllerLane, 7);
    // Pixels 195 to 205, across the border at 20.0 s. Each part gets events in its own local time:
    // pixel 197 is 19.7 s in the first part, pixel 202 is 0.2 s in the second.
    drawLine(Point(pixelOf(19.5), 102), Point(pixelOf(20.5), 2));
    const std::vector<MEvent*> inSecond = MidiPartTesting::eventsOf(secondContent);
    std::vector<double> starts;
    for (MEvent* event : inSecond)
        starts.push_back(event->getStart());
    ASSERT_FALSE(starts.empty());
    // Were the second part compared with the first part's events, the one at 0.2 s would count as
    // sitting there and this start would be missing. The tolerance allows for the rounding of 20.2
    // less 20.0.
    EXPECT_NE(std::find_if(starts.begin(), starts.end(), [](double at) { return std::abs(at - 0.2) < 1e-6; }),
              starts.end())
        << "inserted at the second part's 0.2 s";
    EXPECT_FALSE(eventsOf("MMidiController").empty());
    EXPECT_EQ(early->getValue(), 33) << "the first part's event is not the shape's";
    for (MEvent* event : events())
        EXPECT_TRUE(event == early || (event->getStart() >= 19.5 - 1e-9 && event->getStart() < 20.0))
            << "nothing of the second part lands in the first, beyond its end: " << event->getStart();
    EXPECT_EQ(history()->countUndo(), 1) << "one step over both parts";
    ASSERT_TRUE(history()->undo());
    EXPECT_TRUE(MidiPartTesting::eventsOf(secondContent).empty());
    // Only the event added before the line is left, so the one undo has emptied both parts of what
    // the shape inserted.
    EXPECT_EQ(events().size(), 1u);
    // The editor goes before the contexts it shows.
    close();
    secondContext->releaseRef();
    secondContent->releaseRef();
}

TEST_F(LaneCurveTest, ACurveActionWithoutItsManipulatorChangesNothing)
{
    add(MidiPartTesting::controller(10.5, 0, 7, 0));
    openLane(PMidiControllerView::kControllerLane, 7);
    // Carries the action name the lane gets from a curve manipulator, but none is tracking. The
    // lane must answer -1 and leave the history alone, even with an event there that could be
    // changed.
    GAction action("Edit", "CurveManipulation");
    EXPECT_EQ(lane()->applyCurve(&action), -1);
    EXPECT_EQ(history()->countUndo(), 0);
}

} // namespace
