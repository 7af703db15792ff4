// The velocity drag: two pixels a step from the press, within 0..127, every
// selected note when the pressed one is selected and only it otherwise; the
// boxes that show the velocities (the pressed note's alone beyond ten notes,
// kept inside the view); one "Edit Velocity" step, also without movement.
// The viewer is a velocity lane over a part built in code, driven through a
// velocity face of the test's own.

#include "controllerlanetesting.h"

#include "editors/midi/ivelocitymanipulation.h"
#include "editors/midi/pvelocitymanipulator.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ucursor.h"
#include "gui/tools/gtool.h"
#include "gui/views/geditmodifierpool.h"
#include "midi/commands/mmidicommands.h"
#include "midi/model/mmidievent.h"
#include "model/nodes/mdatanode.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>

using namespace ControllerLaneTesting;

namespace
{

class TestVelocities : public IVelocityManipulation
{
public:
    int32 getVelocity(MEvent* event) override
    {
        // The isA test has to come before the static_cast, which checks nothing itself.
        return event && event->isA("MMidiNote") ? static_cast<MMidiNote*>(event)->getValue() : 0;
    }
    void setVelocity(MEvent* event, int32 value) override
    {
        if (event && event->isA("MMidiNote")) static_cast<MMidiNote*>(event)->setValue(value);
    }
    MCommand* createVelocityCommand(MEvent* event, MContext* context) override
    {
        if (!event || !event->isA("MMidiNote")) return nullptr;
        auto* note = static_cast<MMidiNote*>(event);
        // The command is built with the value the note has at the time of the call, so the moment
        // the manipulator asks for it matters. The caller receives the new object.
        return new MMidiCVerticalCommand(note, context->getContentNode(), note->getValue());
    }
    // Kept in call order, so that a test can tell which note sounded first. The pointers are
    // borrowed from the part.
    void previewNote(MEvent* event, MContext*) override { previews.push_back(event); }
    void velocitiesChanged() override { ++changes; }

    std::vector<MEvent*> previews;
    int32 changes = 0;
};

// The part's data node, recording the notes it is told of with the velocity
// each had then.
class VelocityToldNode : public MListNode
{
public:
    VelocityToldNode() : MListNode(u"Content") {}
    void notifyEventChanged(MEvent* event, bool structural) override
    {
        // A structural change is counted apart and leaves no entry in told, so a drag that
        // reported its notes as moved would fail twice: by the count and by the missing entries.
        if (structural)
            ++structuralChanges;
        else if (event && event->isA("MMidiNote"))
            told.emplace(event, static_cast<MMidiNote*>(event)->getValue());
        // Passed on to the base, so that recording does not replace the node's normal handling.
        MListNode::notifyEventChanged(event, structural);
    }
    // What the part's other views hear.
    void changed(int32 code) override
    {
        ++announced;
        MListNode::changed(code);
    }
    // A multiset, because the order in which the notes are told does not matter but a note told
    // twice with the same velocity must show up as two entries.
    std::multiset<std::pair<MEvent*, int32>> told;
    int32 structuralChanges = 0;
    int32 announced = 0;
};

// Runs whole drags inside one call: drag() hooks a scripted timeline in as an idle client, and the
// timeline moves the pointer and lets go of the button while track() is running. The edit keys,
// the mouse buttons and the idle clients belong to process-wide objects, so TearDown puts them
// back for the tests that follow.
class VelocityDragTest : public ControllerLaneTest
{
protected:
    VelocityDragTest()
    {
        content->releaseRef();
        // Replaces the content node the base fixture has already made, before SetUp runs. Both
        // pointers name the same object; toldNode just gives access to the recorded data without a
        // cast.
        content = toldNode = new VelocityToldNode;
    }
    void SetUp() override
    {
        ControllerLaneTest::SetUp();
        // Nothing in the program assigns keys to the action yet.
        GEditModifiers* group = GEditModifierPool::find(GTool::getSelectToolGroupName());
        // Remembered for TearDown; without a select tool group there is nothing to restore and 0
        // stands for no keys.
        previousKeys = group ? uint32(group->getModifiers("Edit Velocity")) : 0;
        GTool::setSelectToolModifier("Edit Velocity", UController::kCommand | UController::kOption);
    }
    void TearDown() override
    {
        GTool::setSelectToolModifier("Edit Velocity", previousKeys);
        // The timeline is a member of this fixture and is destroyed after the test, so the
        // controller must not keep a pointer to it.
        UController::instance().removeIdleClient(&timeline);
        UController::instance().setMouseButtons(0);
        ControllerLaneTest::TearDown();
    }
    // A velocity lane of the notes; the velocity bars are the notes' shapes.
    void open() { openLane(PMidiControllerView::kVelocityLane, 0); }
    // The bar's middle row of a note, and its column.
    Point on(MMidiNote* note)
    {
        // The point lies one pixel inside the left edge and one row below the top. For a very
        // short bar the second term wins: with top 90 and bottom 92 the row is min(91, 90) = 90.
        // The bar's height depends on the velocity, so a point taken before a drag need not match
        // one taken after it.
        URect rect;
        lane()->getEventRect(note, partContext, rect);
        return Point(rect.left + 1, std::min(rect.top + 1, rect.bottom - 2));
    }
    // Presses at `from`, moves to each row (two passes a row, `during` runs
    // once a row has been read), releases at the last.
    bool drag(Point from, std::vector<int32> rows, std::function<void(size_t)> during = nullptr)
    {
        // Takes the point by value, since localToGlobal changes its argument. The display wants
        // global coordinates, while the manipulator is given the press in the lane's own.
        auto global = [&](Point p)
        {
            lane()->localToGlobal(p);
            return p;
        };
        const Point press = global(from);
        display.setPointer(press.x, press.y, 1);
        UController::instance().setMouseButtons(1);
        UController::instance().addIdleClient(&timeline);
        // The step function counts from pass 1, so the counter has to restart for each drag in a
        // test.
        timeline.passes = 0;
        timeline.step = [&, rows, from, during](int pass)
        {
            // Passes 1 and 2 belong to row 0, passes 3 and 4 to row 1, and so on. The pointer
            // moves on the odd pass; the even one leaves it in place, which gives the manipulator
            // time to read the row.
            const size_t index = size_t(pass - 1) / 2;
            if ((pass - 1) % 2 != 0) return;
            // Runs before the pointer leaves the row just read. For two rows that is during(0) on
            // pass 3 and during(1) on pass 5, the second one while the button is still down. The
            // upper bound keeps later passes from calling it again.
            if (during && index > 0 && index <= rows.size()) during(index - 1);
            // Past the last row the pointer stays there for the release. With no rows the release
            // comes on pass 1, at the press itself: a click without movement.
            const int32 y = index < rows.size() ? rows[index] : (rows.empty() ? from.y : rows.back());
            const Point at = global(Point(from.x, y));
            const bool down = index < rows.size();
            display.setPointer(at.x, at.y, down ? 1 : 0);
            // The button state is held in two places, the display's pointer and the controller,
            // and both have to show the release for the drag to end.
            if (!down) UController::instance().setMouseButtons(0);
        };
        PVelocityManipulator manipulator(lane(), lane(), &velocities, "MMidiNote", from);
        const bool dragged = manipulator.track();
        // The step function holds references to locals of this call, so it must not be run once
        // drag() has returned.
        UController::instance().removeIdleClient(&timeline);
        return dragged;
    }
    // The velocity boxes are windows attached to the lane's window, so counting those counts the
    // boxes.
    int32 feedbackWindows() { return window->countAttachedWindows(); }

    TestVelocities velocities;
    VelocityToldNode* toldNode = nullptr; // the fixture's content node
    EventViewTesting::ScriptTimeline timeline;
    uint32 previousKeys = 0;
};

TEST_F(VelocityDragTest, TwoPixelsAStepTruncatedAndKeptWithin0To127)
{
    struct Case
    {
        int32 start;
        int32 up; // pixels, negative down
        int32 end;
    };
    // Half the pixels, cut towards zero: 9 up gives 4 steps and 104, 3 down gives 1 step and 99,
    // where rounding down would give 98. The last two run into the limits: 3 - 10 ends at 0 and
    // 120 + 15 at 127.
    const Case cases[] = {Case{100, 10, 105}, Case{100, 9, 104}, Case{100, -3, 99}, Case{3, -20, 0},
                          Case{120, 30, 127}};
    std::vector<MMidiNote*> notes;
    for (size_t i = 0; i < std::size(cases); ++i)
        notes.push_back(add(MidiPartTesting::note(2.0 + 3.0 * double(i), 1.0, 60, cases[i].start)));
    open();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << c.start << " by " << c.up);
        const Point from = on(notes[i]);
        ASSERT_TRUE(drag(from, {from.y - c.up}));
        EXPECT_EQ(notes[i]->getValue(), c.end);
    }
}

TEST_F(VelocityDragTest, SelectedNotesMoveTogetherEachFromItsOwnStart)
{
    MMidiNote* high = add(MidiPartTesting::note(10.0, 1.0, 60, 120));
    MMidiNote* middle = add(MidiPartTesting::note(12.0, 1.0, 62, 60));
    MMidiNote* other = add(MidiPartTesting::note(14.0, 1.0, 64, 50));
    open();
    select({high, middle});
    // 30 pixels are 15 steps: 120 + 15 is held at 127 while 60 + 15 gives 75. The limit applies to
    // each note by itself and does not stop the others.
    ASSERT_TRUE(drag(on(high), {on(high).y - 30}));
    EXPECT_EQ(high->getValue(), 127) << "held at the top";
    EXPECT_EQ(middle->getValue(), 75);
    EXPECT_EQ(other->getValue(), 50);
    EXPECT_FALSE(velocities.previews.empty());
    EXPECT_EQ(velocities.previews.front(), high) << "the pressed note sounds";
    // An unselected note changes alone.
    ASSERT_TRUE(drag(on(other), {on(other).y - 10}));
    EXPECT_EQ(other->getValue(), 55);
    EXPECT_EQ(high->getValue(), 127);
    EXPECT_EQ(middle->getValue(), 75);
}

// Each row of the drag tells the node of every note whose velocity it
// changed, with the new velocity, and of no other: not of a note held at the
// limit, nor of one outside the selection.
TEST_F(VelocityDragTest, TheDataNodeIsToldOfEachNoteAsTheDragChangesIt)
{
    // Two steps below the limit, so the first row brings this note exactly to 127 and the second
    // cannot change it.
    MMidiNote* high = add(MidiPartTesting::note(10.0, 1.0, 60, 125));
    MMidiNote* middle = add(MidiPartTesting::note(12.0, 1.0, 62, 60));
    MMidiNote* other = add(MidiPartTesting::note(14.0, 1.0, 64, 50));
    open();
    select({high, middle});
    const Point from = on(high);
    using Told = std::multiset<std::pair<MEvent*, int32>>;
    std::vector<Told> rows;
    // Drops whatever opening the lane and selecting have recorded, so that the first row holds the
    // drag's own notices.
    toldNode->told.clear();
    toldNode->structuralChanges = 0;
    // The rows are 2, 10 and 0 steps from the press. The set is emptied after each row, so an
    // entry belongs to the row that caused it.
    ASSERT_TRUE(drag(from, {from.y - 4, from.y - 20, from.y},
                     [&](size_t)
                     {
                         rows.push_back(toldNode->told);
                         toldNode->told.clear();
                     }));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (Told{{high, 127}, {middle, 62}}));
    EXPECT_EQ(rows[1], (Told{{middle, 70}})) << "the note held at 127 is not told again";
    EXPECT_EQ(rows[2], (Told{{high, 125}, {middle, 60}}));
    for (const Told& row : rows)
        for (const auto& entry : row)
            EXPECT_NE(entry.first, other) << "outside the selection";
    EXPECT_EQ(toldNode->structuralChanges, 0) << "a velocity moves nothing";
}

// The part announces its change on every row that changes a velocity, so
// that its other views follow the drag rather than jump at the release; a
// row that changes nothing announces nothing.
TEST_F(VelocityDragTest, EachRowThatChangesAVelocityAnnouncesThePartBeforeTheRelease)
{
    MMidiNote* a = add(MidiPartTesting::note(10.0, 1.0, 60, 40));
    MMidiNote* b = add(MidiPartTesting::note(12.0, 1.0, 62, 90));
    open();
    select({a, b});
    const Point from = on(a);
    std::vector<int32> perRow;
    toldNode->announced = 0;
    // 4 and 5 pixels are both 2 steps, so the second row leaves the velocities as they are. The
    // third takes them back to the start values, which is a change again.
    ASSERT_TRUE(drag(from, {from.y - 4, from.y - 5, from.y},
                     [&](size_t)
                     {
                         perRow.push_back(toldNode->announced);
                         toldNode->announced = 0;
                     }));
    EXPECT_EQ(perRow, (std::vector<int32>{1, 0, 1})) << "once for both notes of the one part";
    // The counter was last reset while the button was still down, so this is the release alone. It
    // announces even though the velocities are back where they began.
    EXPECT_EQ(toldNode->announced, 1) << "and once more at the release";
    EXPECT_EQ(a->getValue(), 40);
    EXPECT_EQ(b->getValue(), 90);
}

TEST_F(VelocityDragTest, BackOnTheStartRowEveryNoteHasItsStartVelocity)
{
    MMidiNote* a = add(MidiPartTesting::note(10.0, 1.0, 60, 40));
    MMidiNote* b = add(MidiPartTesting::note(12.0, 1.0, 62, 90));
    open();
    select({a, b});
    const Point from = on(a);
    std::vector<int32> seen;
    // Steps are measured from the press row and not added up row by row: 6 pixels up give 40 + 3,
    // and the press row gives exactly 40 again.
    ASSERT_TRUE(drag(from, {from.y - 6, from.y}, [&](size_t) { seen.push_back(a->getValue()); }));
    EXPECT_EQ(seen, (std::vector<int32>{43, 40}));
    EXPECT_EQ(a->getValue(), 40);
    EXPECT_EQ(b->getValue(), 90);
}

TEST_F(VelocityDragTest, OneEditVelocityStepAlsoWithoutMovementWhichUndoesAndRedoes)
{
    MMidiNote* a = add(MidiPartTesting::note(10.0, 1.0, 60, 40));
    MMidiNote* b = add(MidiPartTesting::note(12.0, 1.0, 62, 90));
    open();
    ASSERT_TRUE(drag(on(a), {}));
    EXPECT_EQ(history()->countUndo(), 1) << "recorded without movement";
    EXPECT_EQ(undoTitle(), "Edit Velocity");
    select({a, b});
    // Two notes change here, yet the count below grows by one: the whole selection goes into a
    // single step, and one undo takes both notes back.
    ASSERT_TRUE(drag(on(a), {on(a).y - 20}));
    EXPECT_EQ(history()->countUndo(), 2);
    EXPECT_EQ(a->getValue(), 50);
    EXPECT_EQ(b->getValue(), 100);
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(a->getValue(), 40);
    EXPECT_EQ(b->getValue(), 90);
    ASSERT_TRUE(history()->redo());
    EXPECT_EQ(a->getValue(), 50);
    EXPECT_EQ(b->getValue(), 100);
    // A press beside every note changes nothing and records nothing.
    EXPECT_FALSE(drag(Point(500, 60), {40}));
    EXPECT_EQ(history()->countUndo(), 2);
}

TEST_F(VelocityDragTest, BeyondTenNotesOnlyThePressedOneShowsItsVelocity)
{
    std::vector<MMidiNote*> notes;
    for (int32 i = 0; i < 11; ++i)
        notes.push_back(add(MidiPartTesting::note(10.0 + i, 0.5, 60, 64)));
    open();
    // Both sides of the limit: with ten selected notes ten boxes open, with eleven just the one of
    // the pressed note.
    for (size_t count : {size_t(10), size_t(11)})
    {
        SCOPED_TRACE(count);
        lane()->getSelection()->removeAll();
        for (size_t i = 0; i < count; ++i)
            lane()->getSelection()->add(notes[i]);
        // Starts at a count that cannot occur, so the test also fails if the callback is not run.
        int32 during = -1;
        ASSERT_TRUE(drag(on(notes[1]), {on(notes[1]).y - 4}, [&](size_t) { during = feedbackWindows(); }));
        EXPECT_EQ(during, count == 10 ? 10 : 1);
        EXPECT_EQ(feedbackWindows(), 0) << "closed at the release";
    }
}

TEST_F(VelocityDragTest, AFeedbackBoxAtTheLeftEdgeOpensSixPixelsInside)
{
    MMidiNote* near = add(MidiPartTesting::note(0.5, 1.0, 60, 127));
    MMidiNote* far = add(MidiPartTesting::note(30.0, 1.0, 60, 64));
    open();
    select({near, far});
    URect visible;
    lane()->getVisibleRect(visible);
    std::vector<URect> frames;
    ASSERT_TRUE(drag(on(near), {on(near).y + 4},
                     [&](size_t)
                     {
                         for (int32 i = 0; i < window->countAttachedWindows(); ++i)
                         {
                             // The frames are copied during the drag, because the boxes are gone
                             // after the release.
                             frames.push_back(window->getAttachedWindow(i)->getFrameRect());
                         }
                     }));
    ASSERT_EQ(frames.size(), 2u);
    Point leftEdge(visible.left, visible.top);
    lane()->localToGlobal(leftEdge);
    // 30 pixels left of its bar, where the other box sits, would put this one outside the view, so
    // it opens 6 pixels inside the edge instead. Both sides are compared in global coordinates.
    EXPECT_EQ(frames[0].left, leftEdge.x + 6) << "pushed in from the left edge";
    EXPECT_EQ(frames[0].getWidth(), 20);
    EXPECT_EQ(frames[0].getHeight(), 20);
    Point farPoint(pixelOf(30.0) - 30, 0);
    lane()->localToGlobal(farPoint);
    EXPECT_EQ(frames[1].left, farPoint.x) << "30 pixels left of its bar";
}

TEST_F(VelocityDragTest, OnlyTheEditVelocityKeysWithTheSelectToolOnANoteStartADrag)
{
    MMidiNote* note = add(MidiPartTesting::note(10.0, 1.0, 60, 64));
    open();
    // This local hides the fixture's select() for the rest of the test.
    GSelectTool select(lane());
    GDrawTool draw(lane());
    const int32 keys = int32(GEditModifierPool::find(GTool::getSelectToolGroupName())->getModifiers("Edit Velocity"));
    // With no keys assigned, the check without modifiers further down would prove nothing.
    ASSERT_NE(keys, 0);
    UController::instance().setModifiers(keys);
    EXPECT_TRUE(PVelocityManipulator::canEditVelocity(lane(), &select, "MMidiNote", on(note)));
    // From here on each refused call differs from the accepted one in a single condition: the
    // tool, the event class, the place, or the keys held.
    EXPECT_FALSE(PVelocityManipulator::canEditVelocity(lane(), &draw, "MMidiNote", on(note)));
    EXPECT_FALSE(PVelocityManipulator::canEditVelocity(lane(), &select, "MMidiController", on(note)));
    EXPECT_FALSE(PVelocityManipulator::canEditVelocity(lane(), &select, "MMidiNote", Point(500, 60)));
    UController::instance().setModifiers(keys | UController::kShift);
    EXPECT_FALSE(PVelocityManipulator::canEditVelocity(lane(), &select, "MMidiNote", on(note))) << "exactly";
    UController::instance().setModifiers(0);
    EXPECT_FALSE(PVelocityManipulator::canEditVelocity(lane(), &select, "MMidiNote", on(note)));
    EXPECT_EQ(PVelocityManipulator::getVelocityCursor(), UCursor::getCursor(18));
}

} // namespace
