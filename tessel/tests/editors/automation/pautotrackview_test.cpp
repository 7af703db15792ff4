// The automation lane view: the value mapping per kind, the curve as drawn
// calls (lead-in, end points, the right edge, steps, the pale unread lane
// with its live value), the handles' colours, point hit tests and the
// selection queries, and what the view does when its track, its parameter
// or its read state change while it is shown.

#include "autotrackviewtesting.h"

#include "base/notify/fdependencies.h"
#include "editors/range/prangeselection.h"
#include "gui/controller/ucontroller.h"
#include "gui/tools/gtool.h"

#include <algorithm>

using namespace AutoTrackViewTesting;

namespace
{

class LaneViewTest : public AutoTrackViewTest
{
protected:
    static uint32 rgb(int32 standard) { return UColor(standard).getRGB() & 0xFFFFFF; }
    std::vector<Fill> handles() const
    {
        std::vector<Fill> out;
        for (const Fill& f : fills())
            if (f.right - f.left == 2 * PAutoTrackView::kHandleSize) out.push_back(f);
        return out;
    }
};

constexpr int32 kToggle = MAutomationTrackEvent::kToggle;
constexpr int32 kLinear = MAutomationTrackEvent::kContinuous;
constexpr int32 kReversed = MAutomationTrackEvent::kContinuous2;
constexpr int32 kStepped = MAutomationTrackEvent::kDiscrete;

} // namespace

TEST_F(LaneViewTest, ValuesMapToRowsWithATwoPixelMarginPerKind)
{
    struct Case
    {
        int32 kind;
        float value;
        int32 y;
    };
    for (const Case& c :
         {Case{kLinear, 0.0f, 22}, Case{kLinear, 1.0f, 2}, Case{kLinear, 0.55f, 11}, Case{kReversed, 0.0f, 2},
          Case{kReversed, 1.0f, 22}, Case{kToggle, 1.0f, 2}, Case{kStepped, 0.5f, 12}})
    {
        makeView(c.kind);
        EXPECT_EQ(view->valueToY(c.value), c.y) << c.kind << " " << c.value;
    }
}

TEST_F(LaneViewTest, RowsMapBackToValuesClampedExceptTheTwoStateKind)
{
    struct Case
    {
        int32 kind;
        int32 y;
        float value;
    };
    for (const Case& c : {
             Case{kToggle, 12, 0.0f},  // exactly the middle
             Case{kToggle, 11, 1.0f},  // above it
             Case{kToggle, 0, 1.0f},   // above the top margin, not clamped (and still 1)
             Case{kLinear, 0, 1.0f},   // clamped
             Case{kLinear, 30, 0.0f},  // below the bottom, clamped
             Case{kLinear, 12, 0.5f},  // the middle
             Case{kReversed, 2, 0.0f}, // the top is 0 in the reversed kind
             Case{kReversed, 0, 0.0f}, // clamped
             Case{kStepped, -5, 1.0f}, // clamped
         })
    {
        makeView(c.kind);
        EXPECT_FLOAT_EQ(view->yToValue(c.y), c.value) << c.kind << " y " << c.y;
    }
}

TEST_F(LaneViewTest, TheSteppedKindRoundsToTheParametersSteps)
{
    device->value(0)->setMax(4);
    makeView(kStepped);
    // y 10 gives (20 + 2 - 10) / 20 = 0.6, which rounds to 2 of 4 steps.
    EXPECT_FLOAT_EQ(view->yToValue(10), 0.5f);
    // Without a parameter nothing is rounded.
    lane->setTag(150);
    dropView();
    makeView(kStepped);
    EXPECT_EQ(view->getParameterValue(), nullptr);
    EXPECT_FLOAT_EQ(view->yToValue(10), 0.6f);
}

TEST_F(LaneViewTest, ASinglePointRunsToTheRightEdgeWithALeadInFromZero)
{
    makeView();
    addPoint(10.0, 0.5f); // x 100, y 12
    drawEvents(Rect(0, 0, 300, 24));
    const uint32 blue = rgb(UColor::kBlue);
    // The update rectangle is widened by the handles' 2 pixels.
    EXPECT_EQ(segments(), (std::vector<Segment>{{0, 12, 100, 12, blue}, {100, 12, 302, 12, blue}}));
    EXPECT_EQ(handles(), (std::vector<Fill>{{98, 10, 102, 14, 0}}));

    // Left of the point's column no lead-in is drawn.
    drawEvents(Rect(120, 0, 300, 24));
    EXPECT_EQ(segments(), (std::vector<Segment>{{100, 12, 302, 12, blue}}));
}

TEST_F(LaneViewTest, NoSegmentLeavesAnEndPoint)
{
    makeView();
    addPoint(0.0, 0.0f);
    addPoint(5.0, 1.0f, true);
    addPoint(10.0, 0.5f);
    drawEvents(Rect(0, 0, 200, 24));
    const uint32 blue = rgb(UColor::kBlue);
    EXPECT_EQ(segments(), (std::vector<Segment>{{0, 22, 50, 2, blue}, {100, 12, 202, 12, blue}}));
    EXPECT_EQ(handles().size(), 3u);
}

TEST_F(LaneViewTest, TwoStateAndSteppedLanesDrawHolds)
{
    for (int32 kind : {kToggle, kStepped})
    {
        makeView(kind);
        lane->getPointList()->createAccessor(MAccessor::kWrite)->release();
        addPoint(0.0, 0.0f);
        addPoint(10.0, 1.0f);
        drawEvents(Rect(0, 0, 150, 24));
        const uint32 blue = rgb(UColor::kBlue);
        EXPECT_EQ(segments(), (std::vector<Segment>{
                                  {0, 22, 100, 22, blue}, {100, 22, 100, 2, blue}, {100, 2, 152, 2, blue}}))
            << kind;
        MAccessor* accessor = lane->getPointList()->createAccessor(MAccessor::kWrite);
        accessor->removeAll();
        accessor->release();
    }
}

TEST_F(LaneViewTest, DrawingStartsAtThePointBeforeTheLeftEdgeAndStopsAfterTheFirstBeyondTheRight)
{
    makeView();
    for (double t : {0.0, 5.0, 10.0, 15.0, 20.0, 25.0, 30.0})
        addPoint(t, 0.5f);
    // Columns 0, 50, ..., 300; the update 120..200 (widened 118..202).
    drawEvents(Rect(120, 0, 200, 24));
    std::vector<int32> xs;
    for (const Fill& f : handles())
        xs.push_back(f.left + PAutoTrackView::kHandleSize);
    // The point at 100 lies before the left edge: its segment reaches in, its
    // handle is drawn too (it meets the widened area through its segment);
    // 250 is the first beyond the right edge and ends the drawing.
    EXPECT_EQ(xs, (std::vector<int32>{100, 150, 200, 250}));
    const std::vector<Segment> lines = segments();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().x1, 100);
    EXPECT_EQ(lines.back().x2, 202) << "the last segment is cut at the right edge";

    // A point exactly on the right edge of the widened area still gets its
    // handle and the next one ends the drawing.
    drawEvents(Rect(120, 0, 198, 24));
    xs.clear();
    for (const Fill& f : handles())
        xs.push_back(f.left + PAutoTrackView::kHandleSize);
    EXPECT_EQ(xs, (std::vector<int32>{100, 150, 200, 250}));
    drawEvents(Rect(120, 0, 197, 24));
    xs.clear();
    for (const Fill& f : handles())
        xs.push_back(f.left + PAutoTrackView::kHandleSize);
    EXPECT_EQ(xs, (std::vector<int32>{100, 150, 200})) << "200 lies beyond the edge 199";
}

TEST_F(LaneViewTest, AnUnreadLaneIsPaleWithoutHandlesAndShowsTheLiveValue)
{
    device->value(0)->setValue(25);
    makeView();
    addPoint(0.0, 0.0f);
    addPoint(10.0, 1.0f);
    setRead(false);
    EXPECT_FALSE(view->isReadOn());
    drawEvents(Rect(0, 0, 200, 24));
    const uint32 pale = rgb(UColor::kGray30), gray = rgb(UColor::kGray70);
    // Not widened: the last line ends at the update's right edge.
    EXPECT_EQ(segments(),
              (std::vector<Segment>{{0, 22, 100, 2, pale}, {100, 2, 200, 2, pale}, {-1, 17, 201, 17, gray}}));
    EXPECT_TRUE(handles().empty());
    EXPECT_EQ(view->findObjectAt(Point(100, 2)), nullptr);
    EXPECT_EQ(view->createPointAccessor(0), nullptr);

    // Read again: the live value goes and the points get their handles.
    setRead(true);
    drawEvents(Rect(0, 0, 200, 24));
    EXPECT_EQ(handles().size(), 2u);
    for (const Segment& s : segments())
        EXPECT_NE(s.colour, gray);
}

TEST_F(LaneViewTest, HandleColoursFollowTheSelectionAndItsDisplay)
{
    makeView();
    MParamEvent* a = addPoint(5.0, 0.5f);
    addPoint(10.0, 0.5f);
    view->selection->add(a);
    struct Case
    {
        uint32 selectionColour;
        bool shown;
        uint32 selectedFill, otherFill;
    };
    const uint32 blue = rgb(UColor::kBlue), red = rgb(UColor::kRed);
    for (const Case& c : {Case{red, true, red, 0}, Case{0, true, 0, blue}, Case{red, false, 0, 0}})
    {
        view->selectionColour = UColor::fromRgb(c.selectionColour);
        view->setViewerFlag(PAutoTrackView::kSelectionDisplay, c.shown);
        drawEvents(Rect(0, 0, 200, 24));
        const std::vector<Fill> h = handles();
        ASSERT_EQ(h.size(), 2u);
        EXPECT_EQ(h[0].colour, c.selectedFill) << c.selectionColour << " " << c.shown;
        EXPECT_EQ(h[1].colour, c.otherFill) << c.selectionColour << " " << c.shown;
    }
}

TEST_F(LaneViewTest, TheCurveTakesTheLanesOwnColourDarkenedElseGreenForPan)
{
    makeView();
    addPoint(5.0, 0.5f);
    auto curveColour = [this]
    {
        drawEvents(Rect(0, 0, 200, 24));
        const std::vector<Segment> lines = segments();
        return lines.empty() ? 0xFFFFFFFFu : lines.front().colour;
    };
    EXPECT_EQ(curveColour(), rgb(UColor::kBlue));
    device->firstName = u"pan";
    EXPECT_EQ(curveColour(), rgb(UColor::kGreen));
    // Only the exact name.
    device->firstName = u"Pan";
    EXPECT_EQ(curveColour(), rgb(UColor::kBlue));
    // A colour of the lane's own wins over the name: hue kept, saturation
    // x 0.75 and lightness x 0.6 (red: lightness 127 and saturation 255 give
    // 76 and 191).
    device->firstName = u"pan";
    lane->setInt(MEvent::kColorId, 0xFF0000);
    UColor expected;
    expected.setHSL(0, 76, 191);
    EXPECT_EQ(curveColour(), expected.getRGB() & 0xFFFFFF);
    // A background overlay keeps the line colour at width 1 whatever the lane.
    view->setViewerFlag(PAutoTrackView::kBackgroundOverlay, true);
    EXPECT_EQ(curveColour(), rgb(UColor::kBlue));
}

TEST_F(LaneViewTest, LockedLanesAndBackgroundOverlaysDrawNoHandles)
{
    makeView();
    addPoint(5.0, 0.5f);
    view->setViewerFlag(PAutoTrackView::kBackgroundOverlay, true);
    drawEvents(Rect(0, 0, 200, 24));
    EXPECT_TRUE(handles().empty());
    ASSERT_FALSE(segments().empty());
    EXPECT_EQ(segments().front().colour, rgb(UColor::kBlue));
    EXPECT_EQ(recording.last("setLineWidth")->arguments[0], 1.0);

    view->setViewerFlag(PAutoTrackView::kBackgroundOverlay, false);
    lane->setTrackLocked(true);
    drawEvents(Rect(0, 0, 200, 24));
    EXPECT_TRUE(handles().empty());
    EXPECT_EQ(segments().front().colour, rgb(UColor::kGray30));
    EXPECT_EQ(view->findObjectAt(Point(50, 12)), nullptr);
}

TEST_F(LaneViewTest, NoDeviceDrawsNothing)
{
    makeView();
    addPoint(5.0, 0.5f);
    track->resetConnection();
    drawEvents(Rect(0, 0, 200, 24));
    EXPECT_TRUE(segments().empty());
    EXPECT_TRUE(fills().empty());
}

TEST_F(LaneViewTest, APointIsHitWithinFourPixels)
{
    makeView();
    MParamEvent* point = addPoint(10.0, 0.5f); // (100, 12)
    struct Case
    {
        int32 dx, dy;
        bool hit;
    };
    for (const Case& c : {Case{0, 0, true}, Case{4, 4, true}, Case{-4, -4, true}, Case{5, 0, false},
                          Case{0, 5, false}, Case{-5, 0, false}, Case{4, -5, false}})
        EXPECT_EQ(view->findObjectAt(Point(100 + c.dx, 12 + c.dy)), c.hit ? point : nullptr)
            << c.dx << "," << c.dy;

    // The time views' event search takes the handle's rectangle.
    MEvent* event = nullptr;
    MContext* found = nullptr;
    for (const Case& c : {Case{2, 2, true}, Case{-2, 0, true}, Case{3, 0, false}, Case{0, -3, false}})
    {
        EXPECT_EQ(view->findEventAt(Point(100 + c.dx, 12 + c.dy), event, found), c.hit)
            << c.dx << "," << c.dy;
        EXPECT_EQ(event, c.hit ? point : nullptr);
    }

    view->setViewerFlag(PAutoTrackView::kEditingDisabled, true);
    EXPECT_EQ(view->findObjectAt(Point(100, 12)), nullptr);
    EXPECT_FALSE(view->findEventAt(Point(100, 12), event, found));
}

TEST_F(LaneViewTest, TheRubberBandAndTheSelectionQueries)
{
    makeView();
    MParamEvent* low = addPoint(5.0, 0.0f);   // (50, 22)
    MParamEvent* high = addPoint(10.0, 1.0f); // (100, 2)
    MParamEvent* mid = addPoint(20.0, 0.5f);  // (200, 12)
    GSelectionList* selection = view->selection;

    EXPECT_TRUE(view->selectObjectsInRect(Rect(40, 10, 210, 24), selection));
    EXPECT_TRUE(selection->contains(low));
    EXPECT_FALSE(selection->contains(high)) << "above the band";
    EXPECT_TRUE(selection->contains(mid));

    URect bounds;
    EXPECT_TRUE(view->getSelectionBounds(nullptr, bounds));
    EXPECT_EQ(bounds, URect(48, 0, 202, 24));
    double start = 0.0, end = 0.0;
    EXPECT_TRUE(view->getSelectionRange(nullptr, start, end));
    EXPECT_DOUBLE_EQ(start, 5.0);
    EXPECT_DOUBLE_EQ(end, 20.0);

    selection->removeAll();
    EXPECT_FALSE(view->getSelectionBounds(nullptr, bounds));
    EXPECT_EQ(bounds, URect(0, 0, 0, 0));
    EXPECT_FALSE(view->getSelectionRange(nullptr, start, end));

    // No selection at all: the queries answer false, the hit test works.
    view->withSelection = false;
    EXPECT_FALSE(view->getSelectionBounds(nullptr, bounds));
    EXPECT_EQ(view->findObjectAt(Point(100, 2)), high);
}

TEST_F(LaneViewTest, ARangeSelectionSelectsThePointsInsideItsSpan)
{
    makeView();
    addPoint(4.0, 0.5f);
    MParamEvent* first = addPoint(5.0, 0.5f);
    MParamEvent* last = addPoint(8.0, 0.5f);
    addPoint(8.5, 0.5f);
    auto* range = new PRangeSelection(view, nullptr);
    view->range = range;
    GSelectionList picked;
    EXPECT_FALSE(view->selectInRangeSelection(&picked)) << "no range yet";
    range->setRange(TTime(TTimeDomain::secondsDomain, 5.0), TTime(TTimeDomain::secondsDomain, 8.0));
    EXPECT_TRUE(view->selectInRangeSelection(&picked));
    EXPECT_EQ(picked.count(), 2);
    EXPECT_TRUE(picked.contains(first));
    EXPECT_TRUE(picked.contains(last));

    // Editing disabled or not read: nothing is offered.
    picked.removeAll();
    view->setViewerFlag(PAutoTrackView::kEditingDisabled, true);
    EXPECT_FALSE(view->selectInRangeSelection(&picked));
    view->setViewerFlag(PAutoTrackView::kEditingDisabled, false);
    setRead(false);
    EXPECT_FALSE(view->selectInRangeSelection(&picked));
    view->range = nullptr;
    range->releaseRef();
}

TEST_F(LaneViewTest, TheDraggedPointLeadsTheManipulationPoint)
{
    makeView();
    MParamEvent* point = addPoint(10.0, 0.25f);
    Point p(7, 7);
    view->setMovedPoint(point);
    EXPECT_TRUE(view->adjustManipulationPoint(p, 0));
    EXPECT_EQ(p, Point(100, view->valueToY(0.25f)));
    view->setMovedPoint(nullptr);
}

TEST_F(LaneViewTest, AShownViewFollowsItsReadSwitchAndDropsItsPointsFromTheSelection)
{
    makeView();
    MParamEvent* point = addPoint(10.0, 0.5f);
    view->selection->add(point);
    view->redraws = 0;
    setRead(false);
    EXPECT_FALSE(view->isReadOn());
    EXPECT_FALSE(view->selection->contains(point));
    EXPECT_GE(view->redraws, 1);

    setRead(true);
    EXPECT_TRUE(view->isReadOn());
    // The recorder's exclusion (a muted lane is not read) counts like the
    // switch, at the next read notice.
    lane->setMuted(true);
    view->update(track, PAutoTrackView::kTrackReadChanged);
    EXPECT_FALSE(view->isReadOn());
    EXPECT_EQ(view->findObjectAt(Point(100, 12)), nullptr);
    lane->setMuted(false);
    view->update(track, PAutoTrackView::kTrackReadChanged);
    EXPECT_EQ(view->findObjectAt(Point(100, 12)), point);
}

TEST_F(LaneViewTest, OptionOverAnEditableLaneWithTheSelectToolShowsTheDrawingCursor)
{
    makeView();
    auto* tool = new GSelectTool(view);
    view->setTool(tool);
    tool->releaseRef();
    struct Case
    {
        int32 modifiers;
        bool locked;
        bool handled;
    };
    for (const Case& c : {Case{UController::kOption, false, true}, Case{0, false, false},
                          Case{UController::kOption | UController::kShift, false, false},
                          Case{UController::kOption, true, false}})
    {
        lane->setTrackLocked(c.locked);
        UController::instance().setModifiers(c.modifiers);
        EXPECT_EQ(view->onMouseMove(Point(50, 12)), c.handled) << c.modifiers << " " << c.locked;
    }
    UController::instance().setModifiers(0);
    lane->setTrackLocked(false);
}

TEST_F(LaneViewTest, TheParameterIsFollowedAndForgottenWhenItGoes)
{
    makeView();
    UValue* value = view->getParameterValue();
    ASSERT_EQ(value, device->value(0));
    // A changed live value redraws only while the lane shows it.
    addPoint(10.0, 0.5f);
    view->redraws = 0;
    value->setValue(30);
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_EQ(view->redraws, 0) << "read with points: the live value is not shown";
    setRead(false);
    view->redraws = 0;
    value->setValue(40);
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_EQ(view->redraws, 1);

    view->update(value, 2);
    EXPECT_EQ(view->getParameterValue(), nullptr);
    // A new connection looks the parameter up again.
    view->update(track, PAutoTrackView::kTrackConnectionChanged);
    EXPECT_EQ(view->getParameterValue(), value);
}
