// The range tool on the test event view: presses and drags as pointer
// scripts through the headless display, the kind of drag the tool chooses
// (new span, moving edge, rows only, the clicked row toggled), what the
// selection holds after release and that the view shows it.
#include "tessel/tests/editors/timeview/eventviewtesting.h"

#include "editors/range/prangeselection.h"
#include "editors/range/prangeselecttool.h"
#include "gui/graphics/ucursor.h"
#include "gui/views/udragpack.h"
#include "gui/views/uscale.h"
#include "platform/graphics/surface.h"
#include "tessel/tests/editors/range/rangepictures.h"
#include "testsupport/referenceimage.h"

#include <set>

using namespace EventViewTesting;

namespace
{

// The object of a view that a double click selects.
class RangeTestObject : public CmObject
{
};

// One step of a two-dimensional drag, in view coordinates.
struct RangeToolStep
{
    // View coordinates, not global ones; drag() converts them when the step is played.
    int32 x;
    int32 y;
    // The keys held from this step on. They replace the keys of the press, so a step that leaves
    // this at 0 lets the keys go. A drag that needs shift to its end must repeat it in the step.
    int32 modifiers = 0;
};

// Eight rows of 10 px under one event view that shows 10 columns a second, so column 100 is 10 s
// and row 3 covers y 30 to 39. The expected times and rows in the tests are reckoned from these
// two measures.
class RangeToolTest : public EventViewTest
{
protected:
    static constexpr int32 kRowHeight = 10;

    // The base fixture makes the lane and its view, so it has to run before eventView() is used.
    // The rows get their size and count before the selection is built on them.
    void SetUp() override
    {
        EventViewTest::SetUp();
        rows.setCellSize(kRowHeight);
        rows.setRowCount(8);
        // The creation reference stays with the fixture and is given back in TearDown. A test that
        // puts another tool here must leave one reference for that.
        tool = new PRangeSelectTool;
        eventView()->setTool(tool);
        // The selection is handed to the view, and the fixture keeps only a plain pointer to it.
        // TearDown therefore does not release it.
        range = new PRangeSelection(eventView(), &rows);
        eventView()->setSelection(range);
    }
    void TearDown() override
    {
        // The view lets go of the tool first, while the fixture's reference still keeps it alive.
        eventView()->setTool(nullptr);
        tool->releaseRef();
        // The modifier pool is global and outlives the test. Keys given to "Exclude Row" by one
        // test would otherwise still act on presses in the next.
        if (auto* modifiers = GEditModifierPool::find("Range Tool")) modifiers->addAction("Exclude Row", 0);
        EventViewTest::TearDown();
    }
    EventView* eventView() { return lane->eventView; }

    // Presses at `from` with the modifiers, moves through the steps and
    // releases at the last one; answers what the view's press answered.
    bool drag(Point from, std::vector<RangeToolStep> steps, int32 modifiers = 0)
    {
        // The display's pointer works in global coordinates, the view's press in its own, so
        // `from` is used in both forms.
        const Point start = global(from);
        display.setPointer(start.x, start.y, 1);
        // Pointer, button and keys must be in place before the press, because onMouseDown tracks
        // the drag to its end before it returns. From then on only the script below can change
        // them.
        UController::instance().setMouseButtons(1);
        UController::instance().setModifiers(modifiers);
        // The script works out its step from the pass number, so the counting has to begin anew
        // with each drag.
        timeline.passes = 0;
        timeline.step = [this, steps, from](int pass)
        {
            // Passes count from 1, and only the odd ones act; the even pass after each gives the
            // tool time to follow. With two steps, pass 1 moves to step 0, pass 3 to step 1 and
            // pass 5 releases. With no steps, pass 1 releases at once.
            const size_t index = static_cast<size_t>(pass - 1) / 2;
            if ((pass - 1) % 2 != 0) return;
            if (index < steps.size())
            {
                const Point at = global(Point(steps[index].x, steps[index].y));
                display.setPointer(at.x, at.y, 1);
                UController::instance().setModifiers(steps[index].modifiers);
                return;
            }
            // The release happens where the pointer already is, so it adds no movement. Without
            // steps that is the press itself, which makes the drag a plain click.
            const Point last = steps.empty() ? from : Point(steps.back().x, steps.back().y);
            const Point at = global(last);
            display.setPointer(at.x, at.y, 0);
            // The button is let go in the controller as well as in the display, as both were set
            // for the press.
            UController::instance().setMouseButtons(0);
        };
        // A press follows a hover, as with a real pointer: updateHover decides which edge of the
        // span is the moving one. The keys are already set, so the hover sees them too.
        tool->updateHover(from);
        const bool answer = eventView()->onMouseDown(from);
        // The script holds `this` and would go on releasing the button on later passes, so it is
        // taken out as soon as the press has returned.
        timeline.step = nullptr;
        // The controller is a single shared object; keys left down here would change the next
        // drag.
        UController::instance().setModifiers(0);
        return answer;
    }
    double timeAt(int32 x)
    {
        TTime t = seconds(0.0);
        eventView()->pixelToTime(x, t);
        return t.seconds();
    }
    // A set lets a test write the expected rows as a plain list, holes included. The 8 must follow
    // the row count given in SetUp.
    std::set<int32> selectedRows()
    {
        std::set<int32> out;
        for (int32 row = 0; row < 8; ++row)
            if (range->isRowSelected(row)) out.insert(row);
        return out;
    }
    // The middle of a row, for example 35 for row 3. That is 5 px from the row's borders, so a
    // press there does not catch the top or bottom edge of the span, which is caught from 2 px
    // away.
    static int32 rowY(int32 row) { return row * kRowHeight + kRowHeight / 2; }
    // A span from column x1 to x2 across rows first..last, shown.
    void makeSpan(int32 x1, int32 x2, int32 first, int32 last)
    {
        // The ends come from columns, so they fall exactly on times that a pointer can reach.
        // makeSpan(100, 200, 2, 4) gives 10 to 20 s.
        range->setRange(seconds(timeAt(x1)), seconds(timeAt(x2)));
        range->selectRows(first, last);
        // With the flag off, the last row is the fixed one when shift extends the rows. An earlier
        // drag may have left it otherwise, which would change the outcome of a shift-click.
        range->setFlag(PRangeSelection::kAnchorAtFirstRow, false);
        eventView()->showSelection(range);
    }

    // The selection keeps a pointer to this scale, so it is a member and lives on through
    // TearDown. SetUp replaces its cell size and count.
    UScale rows{1.0, 0.1, 10.0};
    PRangeSelectTool* tool = nullptr;
    PRangeSelection* range = nullptr;
};

} // namespace

TEST_F(RangeToolTest, TheToolAsksForARangeSelectionAndTheViewMakesOne)
{
    EXPECT_STREQ(tool->getName(), "Range Tool");
    EXPECT_EQ(tool->getSelectionKinds(), 2u);
    EXPECT_EQ(std::u16string(tool->getTitle()), u"Range Selection");
    // This view gets no selection from the test. Asking it for one shows that it makes the kind
    // that its tool wants.
    TimeEditTesting::TestTimeView other(URect(0, 0, 100, 40));
    other.setTool(tool);
    GSelection* made = other.getSelection();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("PRangeSelection"));
    // The tool leaves the local view before that view is destroyed, and goes back to the fixture's
    // view, from which TearDown detaches it.
    other.setTool(nullptr);
    eventView()->setTool(tool);
}

TEST_F(RangeToolTest, AClickWithoutMovementLeavesOnePositionOnTheClickedRow)
{
    const int32 x = pixelOf(12.0);
    // No steps, so the button goes up on the first pass. Column 120 is 12 s.
    ASSERT_TRUE(drag(Point(x, rowY(3)), {}));
    EXPECT_EQ(range->size(), PRangeSelection::kPosition);
    EXPECT_NEAR(range->getStart().seconds(), 12.0, 1e-9);
    EXPECT_EQ(selectedRows(), (std::set<int32>{3}));
    EXPECT_TRUE(range->hasFlag(PRangeSelection::kShown));
    // The selection holds its notices back during a drag; the release must switch them on again,
    // or its dependents would stay silent from then on.
    EXPECT_TRUE(range->isNotifying());
    // Shown at once: the marker is in the window's picture.
    Point at(x, rowY(3));
    // The back buffer covers the whole window, so the point must be moved from the view's
    // coordinates to the window's.
    eventView()->toWindowCoords(at);
    // Drawing may still be pending in the surface; it has to be finished before a pixel is read.
    window->getBackBuffer()->flush();
    // The mask drops the alpha byte, so only the colour is compared.
    const uint32 object = window->getBackBuffer()->getPixel(at.x, at.y) & 0xFFFFFF;
    EXPECT_EQ(object, 0x587D90u);
}

TEST_F(RangeToolTest, DragsChooseWhatTheyChange)
{
    struct Case
    {
        // Printed with a failure, since the cases share the same checks.
        const char* what;
        int32 pressX;
        int32 pressY;
        // Keys held at the press only; each step brings its own. A modifier of 1 is shift.
        int32 modifiers;
        std::vector<RangeToolStep> steps;
        double start;
        double end;
        std::set<int32> rows;
    };
    // The span is 10..20 s (columns 100..200) over rows 2..4 before each case.
    const Case cases[] = {
        {"a new span across three rows",
         300,
         rowY(1),
         0,
         {{320, rowY(2)}, {350, rowY(3)}},
         30.0,
         35.0,
         {1, 2, 3}},
        {"dragged to the left of the press", 300, rowY(5), 0, {{250, rowY(5)}}, 25.0, 30.0, {5}},
        {"shift-click right of the span keeps its start", 260, rowY(2), 1, {}, 10.0, 26.0, {2, 3, 4}},
        // Beyond 2 px the span is cut at the press and the cut edge follows.
        {"shift-press inside nearer the end drags the end",
         180,
         rowY(2),
         1,
         {{175, rowY(2), 1}},
         10.0,
         17.5,
         {2, 3, 4}},
        {"shift-press inside nearer the start drags the start",
         120,
         rowY(2),
         1,
         {{126, rowY(2), 1}},
         12.6,
         20.0,
         {2, 3, 4}},
        {"shift-press inside released within 2 px keeps it",
         150,
         rowY(2),
         1,
         {{152, rowY(2), 1}},
         10.0,
         20.0,
         {2, 3, 4}},
        {"shift-click on a lower row takes the rows from the last", 260, rowY(3), 1, {}, 10.0, 26.0, {3, 4}},
        {"the right edge moves only the end", 200, rowY(3), 0, {{240, rowY(6)}}, 10.0, 24.0, {2, 3, 4}},
        {"the bottom edge moves only the rows",
         150,
         5 * kRowHeight,
         0,
         {{120, rowY(6)}},
         10.0,
         20.0,
         {2, 3, 4, 5, 6}},
    };
    // Each case starts from a fresh span, so their order does not matter. The full vertical flag
    // is cleared separately because makeSpan does not touch it.
    for (const Case& c : cases)
    {
        range->setFlag(PRangeSelection::kFullVertical, false);
        makeSpan(pixelOf(10.0), pixelOf(20.0), 2, 4);
        // Taking the shift-press nearer the end: pressed at column 180 and moved to 175, it goes 5
        // px, more than the 2 px allowed, so the end follows to 17.5 s. The case that stops at 152
        // after a press at 150 moves just 2 px and leaves 10 to 20 s alone.
        ASSERT_TRUE(drag(Point(c.pressX, c.pressY), c.steps, c.modifiers)) << c.what;
        EXPECT_NEAR(range->getStart().seconds(), c.start, 1e-9) << c.what;
        EXPECT_NEAR(range->getEnd().seconds(), c.end, 1e-9) << c.what;
        // An edge drag ignores the other direction. The right edge goes down to row 6 and the rows
        // stay 2 to 4; the bottom edge, caught at y 50 where row 4 ends, goes left to column 120
        // and only the rows grow, to 2 to 6.
        EXPECT_EQ(selectedRows(), c.rows) << c.what;
        EXPECT_TRUE(range->isNotifying()) << c.what;
    }
}

TEST_F(RangeToolTest, TheEdgesChooseTheirModes)
{
    makeSpan(pixelOf(10.0), pixelOf(20.0), 2, 4);
    struct Case
    {
        Point where;
        // As the cases below show, 5 is a drag of the start or end, 3 one of the top or bottom
        // rows, and 0 the ordinary drag that makes a new span.
        int32 mode;
    };
    // The edges are caught a little to either side: columns 202 and 99 for the ends at 200 and
    // 100, y 51 and 18 for the rows' borders at 50 and 20. The middle of the span and a point far
    // from it both give 0.
    for (const Case& c :
         {Case{Point(pixelOf(20.0) + 2, rowY(3)), 5}, Case{Point(pixelOf(10.0) - 1, rowY(3)), 5},
          Case{Point(150, 5 * kRowHeight + 1), 3}, Case{Point(150, 2 * kRowHeight - 2), 3},
          Case{Point(150, rowY(3)), 0}, Case{Point(400, rowY(3)), 0}})
    {
        // Without this the tool would still hold the hover of the case before.
        tool->updateHover(c.where);
        GManipulator* made = tool->createManipulator(eventView(), c.where);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(static_cast<PRangeSelectManipulator*>(made)->getMode(), c.mode)
            << c.where.x << "," << c.where.y;
        // The caller owns the manipulator that the tool makes. It is released here without being
        // tracked.
        made->releaseRef();
        // Making the manipulator stops the selection's notices, and no release follows here to
        // start them, so the test does it by hand.
        range->setNotify(true);
    }
    // The right edge makes the end the moving edge, the left the start.
    tool->updateHover(Point(pixelOf(20.0), rowY(3)));
    // The flag tells which end a drag will move. Both edges give the same mode, so the mode alone
    // does not tell them apart.
    EXPECT_TRUE(range->hasFlag(PRangeSelection::kEndIsActive));
    tool->updateHover(Point(pixelOf(10.0), rowY(3)));
    EXPECT_FALSE(range->hasFlag(PRangeSelection::kEndIsActive));
    // A viewer whose selection is not a range selection gets none.
    TimeEditTesting::TestTimeView other(URect(0, 0, 100, 40));
    // A null answer means that no drag starts. The tool must look at the kind of the viewer's
    // selection before it works on it.
    EXPECT_EQ(tool->createManipulator(&other, Point(10, 10)), nullptr);
}

TEST_F(RangeToolTest, ExcludeRowTogglesTheClickedRow)
{
    // The pool is shared by the tests of the program, so the group may be there already. A second
    // one under the same name would leave it unclear which one is asked.
    auto* group = GEditModifierPool::find("Range Tool");
    if (!group)
    {
        group = new GEditModifiers("Range Tool");
        GEditModifierPool::global().addGroup(group);
    }
    group->addAction("Exclude Row", 4);
    makeSpan(pixelOf(10.0), pixelOf(20.0), 2, 4);
    // A click with the exclude key works on the row under it alone. Row 3 leaves the middle of 2
    // to 4, so the selection can have holes.
    ASSERT_TRUE(drag(Point(150, rowY(3)), {}, 4));
    EXPECT_EQ(selectedRows(), (std::set<int32>{2, 4}));
    // The same click again puts the row back, so this is a toggle and not a removal.
    ASSERT_TRUE(drag(Point(150, rowY(3)), {}, 4));
    EXPECT_EQ(selectedRows(), (std::set<int32>{2, 3, 4}));
    EXPECT_NEAR(range->getStart().seconds(), 10.0, 1e-9);
    EXPECT_NEAR(range->getEnd().seconds(), 20.0, 1e-9);
    // Full vertical first becomes the explicit rows.
    range->setFlag(PRangeSelection::kFullVertical, true);
    // Full vertical stands for the whole height and cannot leave a row out. The eight rows are
    // first written out as 0 to 7, then row 6 is taken away and the flag goes.
    ASSERT_TRUE(drag(Point(150, rowY(6)), {}, 4));
    EXPECT_FALSE(range->hasFlag(PRangeSelection::kFullVertical));
    EXPECT_EQ(selectedRows(), (std::set<int32>{0, 1, 2, 3, 4, 5, 7}));
}

TEST_F(RangeToolTest, SelectFullVerticalCoversEveryRow)
{
    auto* group = GEditModifierPool::find("Range Tool");
    if (!group)
    {
        group = new GEditModifiers("Range Tool");
        GEditModifierPool::global().addGroup(group);
    }
    group->addAction("Select Full Vertical", 2);
    // The step repeats the key 2; otherwise the first move would let it go and the drag would end
    // with rows 2 to 5.
    ASSERT_TRUE(drag(Point(300, rowY(2)), {{340, rowY(5), 2}}, 2));
    // The keys are taken back before the checks, so that they do not stay in the global pool if
    // one of the checks fails.
    group->addAction("Select Full Vertical", 0);
    EXPECT_TRUE(range->hasFlag(PRangeSelection::kFullVertical));
    EXPECT_EQ(selectedRows(), (std::set<int32>{0, 1, 2, 3, 4, 5, 6, 7}));
    // The lower end comes from the view, whatever height the eight rows add up to.
    EXPECT_EQ(range->getBottom(), eventView()->getHeight());
    EXPECT_NEAR(range->getStart().seconds(), 30.0, 1e-9);
    EXPECT_NEAR(range->getEnd().seconds(), 34.0, 1e-9);
    // Without the keys a new span has its rows again.
    ASSERT_TRUE(drag(Point(400, rowY(2)), {{440, rowY(3)}}));
    EXPECT_FALSE(range->hasFlag(PRangeSelection::kFullVertical));
    EXPECT_EQ(selectedRows(), (std::set<int32>{2, 3}));
}

// The value counts against its steps: an increment lowers it and a decrement raises it.
TEST(RangeToolValues, TheInverseValueStepsDownOnAStepUp)
{
    UInverseIntValue rows(1, 10000);
    rows.setValue(5);
    rows.increment();
    EXPECT_EQ(rows.getValue(), 4);
    // Two steps down from 4 give 6, which shows that the value is not clamped at its earlier 5.
    rows.decrement();
    rows.decrement();
    EXPECT_EQ(rows.getValue(), 6);
    rows.setValue(1);
    // At the lower limit of 1, a further increment has nowhere to go and leaves the value as it
    // is.
    rows.increment();
    EXPECT_EQ(rows.getValue(), 1);
    // The class must also be found by its name in the registry. The object made that way belongs
    // to the caller.
    CmObject* made = FClassRegistry::instance()->createInstance("UInverseIntValue");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("UIntValue"));
    made->releaseRef();
}

TEST_F(RangeToolTest, SwitchingBetweenAAndBRestoresEachExactly)
{
    makeSpan(pixelOf(10.0), pixelOf(20.0), 2, 4);
    // The first switch: B is a copy of A, the view still shows it.
    tool->swapSelections();
    EXPECT_TRUE(tool->getToolState() & PRangeSelectTool::kShowsB);
    ASSERT_NE(tool->getSelectionB(), nullptr);
    EXPECT_NEAR(tool->getSelectionB()->getStart().seconds(), 10.0, 1e-9);
    // A switch exchanges what the selection holds, not the selection object. Pointers to it, such
    // as the view's and this fixture's, stay valid.
    EXPECT_EQ(eventView()->getSelection(), range);
    // B is changed in the view.
    range->setRange(seconds(30.0), seconds(35.0));
    range->selectRows(6, 7);
    struct Expect
    {
        double start;
        double end;
        std::set<int32> rows;
        bool showsB;
    };
    // Three switches in a row: back to A, to the changed B, and to A again. The last one shows
    // that B's changes did not reach A.
    for (const Expect& e : {Expect{10.0, 20.0, {2, 3, 4}, false}, Expect{30.0, 35.0, {6, 7}, true},
                            Expect{10.0, 20.0, {2, 3, 4}, false}})
    {
        tool->swapSelections();
        EXPECT_NEAR(range->getStart().seconds(), e.start, 1e-9);
        EXPECT_NEAR(range->getEnd().seconds(), e.end, 1e-9);
        EXPECT_EQ(selectedRows(), e.rows);
        EXPECT_EQ((tool->getToolState() & PRangeSelectTool::kShowsB) != 0, e.showsB);
        EXPECT_TRUE(range->hasFlag(PRangeSelection::kShown));
        EXPECT_TRUE(range->isNotifying());
    }
    // Leaving the view keeps B there; a copy of the tool shares it.
    PRangeSelectTool copy(*tool);
    EXPECT_EQ(copy.getSelectionB(), tool->getSelectionB());
    // Detaching is what writes B into the view's attributes. A is on show at this moment, so the
    // stored start of 30 s proves that B was saved and not the span in view.
    eventView()->setTool(nullptr);
    // The class name is given with the key; the cast relies on it.
    auto* stored = static_cast<PStoredRangeSelection*>(
        eventView()->getAttributes().getObject("StoredSelection B", "PStoredRangeSelection"));
    ASSERT_NE(stored, nullptr);
    EXPECT_NEAR(stored->start.seconds(), 30.0, 1e-9);
    // The fixture's state is put back, so TearDown finds the tool attached.
    eventView()->setTool(tool);
}

namespace
{

// A view with one object over columns 100..200 and rows 2..3, which records
// the actions it is handed.
class RangeToolObjectView : public TimeEditTesting::TestTimeView
{
public:
    using TestTimeView::TestTimeView;
    CmObject* findObjectAt(const Veltraxon::Point& where) override
    {
        return objectRect.pointInside(where) ? &object : nullptr;
    }
    // On failure the rectangle is left untouched, so a caller must look at the answer first.
    bool getObjectRect(CmObject* found, URect& rect) override
    {
        if (found != &object || !hasRect) return false;
        rect = objectRect;
        return true;
    }
    // An action is recorded as category and name, such as "Edit/Open", and goes no further. Other
    // messages, and an "Interpret" without an action, go to the base class.
    bool notify(FMessage& message) override
    {
        if (message.isMessage("Interpret"))
            if (auto* action = static_cast<GAction*>(message.getObject("Action")))
            {
                actions.push_back(std::string(action->getCategory().text8()) + "/" +
                                  action->getName().text8());
                opened = action->getObject("Object");
                return true;
            }
        return TestTimeView::notify(message);
    }
    // At 10 columns a second and 10 px a row this is 10 to 20 s over rows 2 and 3.
    URect objectRect{100, 20, 200, 40};
    // Switched off, the object is still found under the pointer but has no place to select.
    bool hasRect = true;
    RangeTestObject object;
    std::vector<std::string> actions;
    CmObject* opened = nullptr;
};

} // namespace

TEST_F(RangeToolTest, ADoubleClickSelectsTheObjectAndASecondOneOpensIt)
{
    RangeToolObjectView view(URect(0, 0, 600, 100));
    // The controller's time scale gives this separate view the same columns for the same times as
    // the fixture's view.
    view.setTimeScale(controller->getTimeScale());
    auto* selection = new PRangeSelection(&view, &rows);
    view.setSelection(selection);
    // This tool is not attached to the view; it learns the viewer from each call.
    PRangeSelectTool objects;
    // The state is set by hand, so the test does not depend on the timing of two clicks.
    UController::instance().setDoubleClickState(2);
    // A double click is dealt with inside the call, so there is no manipulator to track.
    EXPECT_EQ(objects.createManipulator(&view, Point(150, 30)), nullptr);
    EXPECT_NEAR(selection->getStart().seconds(), 10.0, 1e-9);
    EXPECT_NEAR(selection->getEnd().seconds(), 20.0, 1e-9);
    EXPECT_TRUE(selection->isRowSelected(2));
    EXPECT_TRUE(selection->isRowSelected(3));
    // The object ends at y 40, exactly where row 4 begins. A lower border that only touches a row
    // does not select it.
    EXPECT_FALSE(selection->isRowSelected(4));
    EXPECT_TRUE(view.actions.empty());
    // The span already matches the object, and that is what turns this same double click into
    // opening it.
    EXPECT_EQ(objects.createManipulator(&view, Point(150, 30)), nullptr);
    EXPECT_EQ(view.actions, std::vector<std::string>{"Edit/Open"});
    EXPECT_EQ(view.opened, &view.object);
    // A single click on the object starts a drag as anywhere else.
    UController::instance().setDoubleClickState(0);
    GManipulator* made = objects.createManipulator(&view, Point(150, 30));
    ASSERT_NE(made, nullptr);
    made->releaseRef();
    selection->setNotify(true);
    // An object without a rectangle is not selected.
    UController::instance().setDoubleClickState(2);
    view.hasRect = false;
    // The span is moved away from the object, so that a wrongly made selection would show as a
    // start of 10 s.
    selection->setRange(seconds(40.0), seconds(45.0));
    EXPECT_EQ(objects.createManipulator(&view, Point(150, 30)), nullptr);
    EXPECT_NEAR(selection->getStart().seconds(), 40.0, 1e-9);
    EXPECT_EQ(view.actions.size(), 1u);
    // Neither of the two states used above is left behind in the shared controller.
    UController::instance().setDoubleClickState(-1);
}

TEST_F(RangeToolTest, TheHoverChoosesTheCursor)
{
    makeSpan(pixelOf(10.0), pixelOf(20.0), 2, 4);
    struct Case
    {
        uint32 toolState;
        Point where;
        int32 modifiers;
        // In the cases below, 2 is the cursor for a new span, 5 the one for dragging contents, 6
        // for the left and right edges and 7 for the top and bottom ones.
        int32 cursor;
    };
    // The contents cursor needs three things at once: the tool state, a pointer inside the span
    // and no shift. The second case has them; the third is at row 6, below the span, and the
    // fourth holds shift, so both fall back to 2.
    const Case cases[] = {
        {0, Point(150, rowY(3)), 0, 2},
        {PRangeSelectTool::kDragsContents, Point(150, rowY(3)), 0, 5},
        {PRangeSelectTool::kDragsContents, Point(150, rowY(6)), 0, 2},
        {PRangeSelectTool::kDragsContents, Point(150, rowY(3)), 1, 2},
        {0, Point(pixelOf(20.0) + 1, rowY(3)), 0, 6},
        {0, Point(150, 2 * kRowHeight), 0, 7},
        {0, Point(450, rowY(3)), 0, 2},
    };
    for (const Case& c : cases)
    {
        tool->setToolState(c.toolState);
        UController::instance().setModifiers(c.modifiers);
        tool->mouseMoved(c.where, true);
        EXPECT_EQ(tool->getCursorId(), c.cursor) << c.where.x << "," << c.where.y << " state " << c.toolState;
        // The cursor comes with a reference that the caller must give back. The check above the
        // release does not end the test, so a null has to be stepped over.
        UCursor* cursor = tool->getCursor(c.where);
        EXPECT_NE(cursor, nullptr);
        if (cursor) cursor->releaseRef();
    }
    UController::instance().setModifiers(0);
}

namespace
{

// What a drag of the span's contents handed to the platform runner.
struct RangeDragSeen
{
    int drags = 0;
    uint32 flags = 0;
    URect rect;
    CmObject* carried = nullptr;
    UView* source = nullptr;
    // Asked with exactly the copy key, 2.
    bool copyOnOption = false;
    // Asked with 3, the copy key and shift together.
    bool copyOnOptionShift = false;
    // Asked with 5, the constraint key 4 together with shift.
    bool constrainedOnCommandShift = false;
    // Asked with shift alone, without the constraint key.
    bool constrainedOnShift = false;
};

} // namespace

TEST_F(RangeToolTest, ADragInsideTheSpanDragsItsContents)
{
    // Registered only if it is not there yet, since the pool is shared. The keys that count here
    // are set below in either case.
    if (!GEditModifierPool::find("Drag & Drop")) GTool::registerDragModifiers(4, 0, 0);
    GEditModifiers* dragKeys = GEditModifierPool::find("Drag & Drop");
    ASSERT_NE(dragKeys, nullptr);
    // The keys found are kept, because other tests use the same group; they go back at the end.
    const int32 oldCopy = dragKeys->getModifiers("Copy");
    const int32 oldConstrain = dragKeys->getModifiers("Constraint Direction");
    dragKeys->addAction("Copy", 2);
    dragKeys->addAction("Constraint Direction", 4);
    RangeDragSeen seen;
    // The runner stands in for the platform's drag. It notes what the pack holds and returns at
    // once, so no real drag has to be carried through. The earlier runner is kept for the end.
    UDragPack::Runner before = UDragPack::setRunner(
        [&seen](UDragPack& pack)
        {
            ++seen.drags;
            seen.flags = pack.getFlags();
            seen.rect = pack.getDragRect();
            seen.carried = pack.count() > 0 ? pack.at(0) : nullptr;
            seen.source = pack.getSource();
            seen.copyOnOption = pack.isOptionDrag(2);
            seen.copyOnOptionShift = pack.isOptionDrag(3);
            seen.constrainedOnCommandShift = pack.isCommandDrag(5);
            seen.constrainedOnShift = pack.isCommandDrag(1);
            return 0;
        });
    const int32 oldDelay = UController::getDragDelay();
    // With no delay, the one event that pressWith queues is enough to decide between a drag and a
    // click.
    UController::setDragDelay(0);
    makeSpan(pixelOf(10.0), pixelOf(20.0), 2, 4);
    const Point inside(150, rowY(3));
    // Plays a press without the view: it queues the event that follows the press and asks the tool
    // directly. A motion should start a drag, a button release should make it a click.
    auto pressWith = [&](int32 modifiers, Platform::DisplayEventKind next) -> GManipulator*
    {
        // Only the press's own next event waits: what earlier cases left goes.
        constexpr uint32_t pointerKinds = Platform::eventKindBit(Platform::DisplayEventKind::kMotion) |
                                          Platform::eventKindBit(Platform::DisplayEventKind::kButtonPress) |
                                          Platform::eventKindBit(Platform::DisplayEventKind::kButtonRelease);
        Platform::DisplayEvent drained;
        // A wait of 0 only takes what is already queued. An old pointer event left there would be
        // read as the one after the press and could turn a click into a drag.
        while (display.waitForEvent(pointerKinds, 0, drained, true) == Platform::WaitResult::kEvent)
        {
        }
        Platform::DisplayEvent event;
        event.kind = next;
        display.postEvent(event);
        UController::instance().setMouseButtons(1);
        // The hover happens with no keys down, and the keys come only with the press, so a
        // constraint seen later can come only from the press.
        UController::instance().setModifiers(0);
        tool->updateHover(inside);
        UController::instance().setModifiers(modifiers);
        return tool->createManipulator(eventView(), inside);
    };
    URect expected;
    // The view's own rectangle for the span is what the drag must carry as its outline.
    ASSERT_TRUE(eventView()->getSelectionRect(range, expected));

    // Only a viewer that lets the contents go drags them.
    tool->setToolState(0);
    GManipulator* made = pressWith(0, Platform::DisplayEventKind::kMotion);
    ASSERT_NE(made, nullptr);
    made->releaseRef();
    range->setNotify(true);
    EXPECT_EQ(seen.drags, 0);

    tool->setToolState(PRangeSelectTool::kDragsContents);
    // The drag has already run inside the call, so nothing is left to track and the answer is
    // null.
    EXPECT_EQ(pressWith(0, Platform::DisplayEventKind::kMotion), nullptr);
    ASSERT_EQ(seen.drags, 1);
    EXPECT_EQ(seen.carried, range);
    EXPECT_EQ(seen.source, eventView());
    EXPECT_EQ(seen.rect, expected);
    EXPECT_EQ(seen.flags & UDragPack::kConstrainAlways, 0u);
    EXPECT_NE(seen.flags & UDragPack::kAlternateAllowed, 0u);
    EXPECT_TRUE(seen.copyOnOption);
    EXPECT_FALSE(seen.copyOnOptionShift) << "a copy needs exactly its keys";
    EXPECT_TRUE(seen.constrainedOnCommandShift) << "a constraint allows other keys beside its own";
    EXPECT_FALSE(seen.constrainedOnShift);
    // The constraint key held at the press constrains the drag always.
    EXPECT_EQ(pressWith(4, Platform::DisplayEventKind::kMotion), nullptr);
    ASSERT_EQ(seen.drags, 2);
    EXPECT_NE(seen.flags & UDragPack::kConstrainAlways, 0u);
    // A release before any movement is a click: a manipulator as anywhere.
    made = pressWith(0, Platform::DisplayEventKind::kButtonRelease);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<PRangeSelectManipulator*>(made)->getMode(), 0);
    made->releaseRef();
    range->setNotify(true);
    // The count is unchanged, so the click did not reach the runner.
    EXPECT_EQ(seen.drags, 2);
    EXPECT_NEAR(range->getStart().seconds(), 10.0, 1e-9) << "the span is left as it was";

    // Delay, buttons, runner and keys are all shared state. The runner above also refers to a
    // local variable and must not stay installed after this test.
    UController::setDragDelay(oldDelay);
    UController::instance().setMouseButtons(0);
    UDragPack::setRunner(before);
    dragKeys->addAction("Copy", oldCopy);
    dragKeys->addAction("Constraint Direction", oldConstrain);
}

TEST(RangeToolModifiers, TheRangeToolGroupIsRegisteredWithTheKeysGiven)
{
    // The first argument is the key for excluding a row, the second the one for full vertical.
    PRangeSelectTool::registerModifiers(4, 2);
    GEditModifiers* group = GEditModifierPool::find("Range Tool");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getModifiers("Exclude Row"), 4);
    EXPECT_EQ(group->getModifiers("Select Full Vertical"), 2);
    // Changing an option works on the registered group; the pointer fetched before must still show
    // the new keys.
    PRangeSelectTool::setModifierOption("Select Full Vertical", 6);
    EXPECT_EQ(GEditModifierPool::find("Range Tool"), group) << "one group";
    EXPECT_EQ(group->getModifiers("Select Full Vertical"), 6);
    UController::instance().setModifiers(4);
    EXPECT_TRUE(PRangeSelectTool::isModifierOptionPressed("Exclude Row"));
    EXPECT_FALSE(PRangeSelectTool::isModifierOptionPressed("Select Full Vertical"));
    // 5 is 4 and shift together; one key too many is enough to refuse it.
    UController::instance().setModifiers(5);
    EXPECT_FALSE(PRangeSelectTool::isModifierOptionPressed("Exclude Row")) << "exactly the keys";
    UController::instance().setModifiers(0);
    // With keys of 0 an option is off. No keys are down at this point either, so a plain
    // comparison of 0 with 0 would wrongly report it as pressed.
    PRangeSelectTool::registerModifiers(0, 0);
    EXPECT_FALSE(PRangeSelectTool::isModifierOptionPressed("Exclude Row"));

    // The same holds for the drag's callback: no keys given and none held is neither a copy nor a
    // constraint.
    PTimeRangeDragModifierCallback none(0, 0);
    EXPECT_FALSE(none.isCopy(0));
    EXPECT_FALSE(none.isConstrained(0));
}

TEST_F(RangeToolTest, AViewWithoutStoredBTakesTheListedToolBackToA)
{
    // The editor lists one range tool (its tool bar shows that one); the
    // tool that attaches is another of its class.
    auto* listed = new PRangeSelectTool;
    // The lane takes the listed tool, and the test does not release it.
    lane->addTool(listed);
    listed->setOption(1);
    PRangeSelectTool attaching;
    attaching.setOption(1);
    // Attaching looks for a stored B in the view. There is none yet, so option 1, which stands for
    // B, cannot hold, and both this tool and the listed one go back to 0.
    attaching.setViewer(eventView());
    EXPECT_EQ(attaching.getOptionTag(), 0);
    EXPECT_EQ(listed->getOptionTag(), 0);
    EXPECT_FALSE(attaching.getToolState() & PRangeSelectTool::kShowsB);
    // This tool is a local variable and the view outlives it, so it must be detached before the
    // test ends.
    attaching.setViewer(nullptr);

    // With a stored B the view shows B and nothing is reset.
    PRangeSelection stored(nullptr, nullptr);
    stored.setRange(seconds(1.0), seconds(2.0));
    eventView()->getAttributes().setObject("StoredSelection B", new PStoredRangeSelection(stored), 1);
    // Both tools are set to 1 again, since the first part reset them; otherwise the check could
    // not tell keeping from resetting.
    listed->setOption(1);
    attaching.setOption(1);
    attaching.setViewer(eventView());
    EXPECT_EQ(attaching.getOptionTag(), 1);
    EXPECT_EQ(listed->getOptionTag(), 1);
    EXPECT_TRUE(attaching.getToolState() & PRangeSelectTool::kShowsB);
    attaching.setViewer(nullptr);
}

namespace
{

// A range tool whose viewer snaps positions (the view's own snapping asks
// the tool).
class RangeToolSnapping : public PRangeSelectTool
{
public:
    bool snapsPosition() const override { return true; }
};

} // namespace

TEST_F(RangeToolTest, EditingTheSpanSnapsTheMovingEdgeWithItsOwnOffset)
{
    // The new tool takes the place of the fixture's. The view keeps it alive after the first
    // release; the old tool is given back, and the retain supplies the reference that TearDown
    // will release.
    auto* snapping = new RangeToolSnapping;
    eventView()->setTool(snapping);
    snapping->releaseRef();
    tool->releaseRef();
    tool = snapping;
    tool->retain();
    // Changing the tool must not have replaced the selection, or `range` would no longer be what
    // the view edits.
    ASSERT_EQ(eventView()->getSelection(), range);
    // 20 columns a second, a grid line every second.
    scale()->setZoom(0.05);
    ASSERT_DOUBLE_EQ(scale()->getGridUnit(), 1.0);
    controller->getSnapValue()->setValue(1);
    range->setRange(seconds(10.3), seconds(20.6));
    range->selectRows(2, 4);
    eventView()->showSelection(range);
    struct Case
    {
        bool useEnd;
        double offset;
    };
    for (const Case& c : {Case{false, -0.3}, Case{true, 0.4}})
    {
        eventView()->showSnapOffset(c.useEnd);
        EXPECT_NEAR(snapper->getOffset().seconds(), c.offset, 1e-9) << c.useEnd;
    }
    // The end of a manipulation clears the offset, so that it does not carry over to the next
    // position that is snapped.
    FMessage finished("ManipulatorFinished");
    eventView()->notify(finished);
    EXPECT_EQ(snapper->getOffset().seconds(), 0.0);

    // A drag of the end edge starts from the end's offset; a new span from
    // none.
    UController::instance().setMouseButtons(0);
    int32 end = 0;
    // The column is asked for because the zoom has changed since SetUp.
    eventView()->timeToPixel(range->getEnd(), end);
    tool->updateHover(Point(end, rowY(3)));
    GManipulator* made = tool->createManipulator(eventView(), Point(end, rowY(3)));
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(static_cast<PRangeSelectManipulator*>(made)->getMode(), 5);
    made->track();
    EXPECT_NEAR(snapper->getOffset().seconds(), 0.4, 1e-9);
    made->releaseRef();
    range->setNotify(true);
    // Right of the span and below its rows, so no edge is caught and a new span begins.
    tool->updateHover(Point(900, rowY(6)));
    made = tool->createManipulator(eventView(), Point(900, rowY(6)));
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(static_cast<PRangeSelectManipulator*>(made)->getMode(), 0);
    made->track();
    // The 0.4 of the drag before must be gone. A new span has no old edge whose distance from the
    // grid it could keep.
    EXPECT_EQ(snapper->getOffset().seconds(), 0.0);
    made->releaseRef();
    range->setNotify(true);
}

TEST_F(RangeToolTest, ADragAcrossThreeRowsLooksAsTheReference)
{
    // The X11 test compares the server's picture of the same drag with the
    // same reference.
    eventView()->showCursor(false);
    eventView()->showPositionLine(false);
    std::vector<RangeToolStep> moves;
    // The moves come from the shared header, so both tests play the same drag. They carry no keys.
    for (const RangePictures::Step& step : RangePictures::kMoves)
        moves.push_back({step.x, step.y});
    ASSERT_TRUE(drag(Point(RangePictures::kPress.x, RangePictures::kPress.y), moves));
    EXPECT_NEAR(range->getStart().seconds(), RangePictures::kStart, 1e-9);
    EXPECT_NEAR(range->getEnd().seconds(), RangePictures::kEnd, 1e-9);
    EXPECT_EQ(selectedRows(), (std::set<int32>{1, 2, 3}));
    Platform::Surface* surface = window->getBackBuffer();
    // The whole surface is made black and only the view is drawn again. What the drag painted step
    // by step is gone, and the picture shows one full drawing of the final state.
    surface->fill(0xFF000000);
    URect visible;
    ASSERT_TRUE(eventView()->getVisibleRect(visible));
    eventView()->draw(visible);
    // The drawing must be finished before the surface is copied to an image.
    surface->flush();
    Platform::Image whole;
    ASSERT_TRUE(surface->toImage(whole));
    Platform::Image picture;
    // The reference holds the view's part alone, so the rest of the window is cut away.
    ASSERT_TRUE(RangePictures::crop(whole, *eventView(), picture));
    EXPECT_EQ(
        QuivraTesting::compareWithReference(picture, QUIVRA_EDITORS_TEST_DATA, RangePictures::kThreeRows),
        "");
}
