// The event time view's snapping and navigation: snapSeconds at and below
// zero, the next and previous event boundary in one view and over the event
// views inside it, the nearest snap time, the text a drag of an event shows,
// the snap point of the event under a plain position, the shuffled drag of
// an event selection, and a range kept in its converted mode.
#include "tessel/tests/editors/timeview/mtimeviewtesting.h"

#include "editors/range/prangeselection.h"
#include "editors/range/prangeselecttool.h"
#include "editors/timescale/ptimescalevalues.h"
#include "editors/timescale/ptimesnapper.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselectmanipulator.h"
#include "gui/views/udragpack.h"
#include "transport/values/ttimevalue.h"

#include <cmath>
#include <limits>
#include <string>

using namespace MTimeViewTesting;
using Veltraxon::Rect;

namespace
{

class TimeViewSnapTest : public MTimeViewTest
{
};

std::u16string timeViewSnapTestText(Veltraxon::String& text)
{
    text.toWideString();
    return text.text16();
}

// A position as the time value writes it.
std::u16string timeViewSnapTestText(double seconds)
{
    Veltraxon::String text;
    TTimeValue(TTime(TTimeDomain::secondsDomain, seconds)).toString(text);
    return timeViewSnapTestText(text);
}

// A distance as the time-difference value writes it.
std::u16string timeViewSnapTestDistance(double from, double to)
{
    Veltraxon::String text;
    TDiffTimeValue(TTime(TTimeDomain::secondsDomain, from), TTime(TTimeDomain::secondsDomain, to))
        .toString(text);
    return timeViewSnapTestText(text);
}

} // namespace

TEST_F(TimeViewSnapTest, SnapSecondsOfZeroOrLessIsZero)
{
    for (double t : {-5.0, -0.001, -0.0, 0.0})
    {
        const double snapped = view()->snapSeconds(t, 0, nullptr, 0);
        EXPECT_EQ(snapped, 0.0) << t;
        EXPECT_FALSE(std::signbit(snapped)) << t;
    }
    // Snapping off: the time as it is; on, to the 100 ms grid.
    EXPECT_DOUBLE_EQ(view()->snapSeconds(12.34, 0, nullptr, 0), 12.34);
    controller->getSnapValue()->setValue(1);
    TTime grid = seconds(12.34);
    ASSERT_TRUE(scale()->snap(grid, 0));
    ASSERT_NE(grid.seconds(), 12.34);
    EXPECT_DOUBLE_EQ(view()->snapSeconds(12.34, 0, nullptr, 0), grid.seconds());
    EXPECT_EQ(view()->snapSeconds(-12.34, 0, nullptr, 0), 0.0);
}

TEST_F(TimeViewSnapTest, TheNextAndPreviousBoundaryLeaveTheCursorsPixel)
{
    addEvent(1.0, 2.0); // 11..13 s: columns 110..130
    addEvent(5.0, 1.0); // 15..16 s: columns 150..160
    struct Case
    {
        double from;
        bool forward;
        double expected;
    };
    const Case cases[] = {
        {0.0, false, 0.0},                        // at 0 it stays at 0
        {15.04, false, 13.0},                     // the start on the cursor's pixel is skipped
        {14.0, false, 13.0},                      // the later of the start and the end before it
        {12.0, false, 11.0},  {10.5, false, 0.0}, // nothing before: 0
        {13.0, true, 15.0},                       // the end on the cursor's pixel is skipped
        {11.5, true, 13.0},                       // the earlier of the next end and the next start
        {20.0, true, 20.0},                       // nothing after: where it was
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(view()->findNextEventBoundary(c.from, c.forward), c.expected)
            << c.from << (c.forward ? " forward" : " back");
}

TEST_F(TimeViewSnapTest, OverChildViewsTheNearestAnswerWinsAndATieGoesToTheEarlierChild)
{
    // Two rows inside a parent view, over the same time scale: the first
    // shows the part, the second a part of its own at 10 s too.
    auto* otherContent = new MListNode(u"Other");
    auto* otherPart = new ViewPart(otherContent);
    otherPart->start = 10.0;
    otherPart->length = 10.0;
    insertEvent(trackContent, otherPart);
    otherContent->setRoot(root);
    auto* otherContext = new MEditContext(*trackContext, otherPart);
    addEvent(7.0, 1.04);                  // ends at 18.04 s: column 180
    addEvent(7.0, 1.01, 0, otherContent); // ends at 18.01 s: column 180 too

    auto makeRow = [&](MContext* context, int32 top)
    {
        auto* row = new TestEventView(URect(0, top, 600, top + 50));
        row->setTimeScale(scale());
        row->addContext(context);
        return row;
    };
    struct Case
    {
        bool otherFirst;
        double expected;
    };
    for (const Case& c : {Case{false, 18.04}, Case{true, 18.01}})
    {
        TestEventView parent(URect(0, 0, 600, 100));
        parent.setTimeScale(scale());
        TestEventView* first = makeRow(c.otherFirst ? otherContext : partContext, 0);
        TestEventView* second = makeRow(c.otherFirst ? partContext : otherContext, 50);
        parent.addView(first);
        parent.addView(second);
        EXPECT_DOUBLE_EQ(parent.findNextEventBoundary(20.0, false), c.expected) << c.otherFirst;
        // Forward from 19 neither row has a boundary: the time stays.
        EXPECT_DOUBLE_EQ(parent.findNextEventBoundary(19.0, true), 19.0);
        // A row without an answer off the cursor's pixel takes no part.
        EXPECT_DOUBLE_EQ(parent.findNextEventBoundary(17.5, true), 18.0 + (c.otherFirst ? 0.01 : 0.04));
    }
    otherContext->releaseRef();
    otherContent->releaseRef();
}

TEST_F(TimeViewSnapTest, TheNearestSnapTimeIsStrictlyCloserThanZeroAndStopsPastTheTime)
{
    addEvent(1.0, 2.0); // 11..13
    addEvent(4.0, 1.0); // 14..15
    struct Case
    {
        double time;
        double expected;
    };
    for (const Case& c : {Case{13.4, 13.0}, Case{14.6, 15.0}, Case{11.2, 11.0}, Case{0.4, 0.0}})
    {
        double result = -1.0;
        EXPECT_TRUE(view()->findNearestSnapTime(result, c.time, false)) << c.time;
        EXPECT_DOUBLE_EQ(result, c.expected) << c.time;
    }
}

TEST_F(TimeViewSnapTest, TheDragTextShowsTheTimeAndTheSignedDistanceOfTheDraggedEvent)
{
    RowEvent* event = addEvent(1.0, 2.0); // snap position 11 s
    auto* pack = new UDragPack(event, view(), 0);
    struct Case
    {
        int32 x;
        double time;
        const char16* prefix;
    };
    const Case cases[] = {
        {150, 15.0, u" (+"},
        {110, 11.0, u" (+"},
        {100, 10.0, u" ("},
    };
    for (const Case& c : cases)
    {
        Veltraxon::String text;
        ASSERT_TRUE(view()->getDropLabel(Point(c.x, 15), pack, text));
        const std::u16string expected =
            timeViewSnapTestText(c.time) + c.prefix + timeViewSnapTestDistance(11.0, c.time) + u")";
        EXPECT_EQ(std::u16string(text.text16()), expected) << c.x;
    }
    // Leftwards the distance carries its own sign and no plus.
    Veltraxon::String left;
    view()->getDropLabel(Point(100, 15), pack, left);
    EXPECT_EQ(std::u16string(left.text16()).find(u'+'), std::u16string::npos);
    pack->releaseRef();

    // A drag from elsewhere shows the time alone.
    auto* foreign = new UDragPack(event, nullptr, 0);
    Veltraxon::String text;
    ASSERT_TRUE(view()->getDropLabel(Point(150, 15), foreign, text));
    EXPECT_EQ(std::u16string(text.text16()), timeViewSnapTestText(15.0));
    foreign->releaseRef();
}

TEST_F(TimeViewSnapTest, TheDropOffsetAnchorsAtTheDraggedEventsSnapPositionAndTop)
{
    RowEvent* event = addEvent(1.0, 2.0, 1); // column 110, rows 30..46
    auto* pack = new UDragPack(event, view(), 0);
    Veltraxon::Point offset(0, 0);
    ASSERT_TRUE(view()->queryDrop(Point(100, 20), pack, offset));
    EXPECT_EQ(offset.x, 10);
    EXPECT_EQ(offset.y, 10);
    pack->releaseRef();
}

TEST_F(TimeViewSnapTest, InEditModeTheProjectCursorFollowsADrag)
{
    RowEvent* event = addEvent(1.0, 2.0);
    auto* pack = new UDragPack(event, view(), 0);
    auto cursor = [this] { return device->getDisplayTimeValue().getTime().seconds(); };
    view()->onDragOver(Point(150, 15), pack);
    EXPECT_NE(cursor(), 15.0);
    device->setParameterValue(TransportDevice::kEditMode, 1);
    ASSERT_TRUE(device->isEditModeOn());
    view()->onDragOver(Point(150, 15), pack);
    EXPECT_NEAR(cursor(), 15.0, 1e-9);
    device->setParameterValue(TransportDevice::kEditMode, 0);
    pack->releaseRef();
}

TEST_F(TimeViewSnapTest, ADroppedRangeSelectionFollowsTheDistanceOnceTheViewerTookTheDrop)
{
    auto* range = new PRangeSelection(view(), nullptr);
    range->setRange(seconds(12.0), seconds(14.0));
    view()->setSelection(range);
    const Point start = global(Point(120, 20));
    UController::instance().setMousePosition(start.x, start.y);
    auto* pack = new UDragPack(range, view(), 0);
    // Nothing moved: nothing is handed over.
    EXPECT_EQ(view()->onDrop(Point(120, 20), pack), 0);
    EXPECT_EQ(view()->edits, 0);
    // The viewer does not take it: the range stays.
    EXPECT_EQ(view()->onDrop(Point(170, 20), pack), 0);
    EXPECT_DOUBLE_EQ(range->getStart().seconds(), 12.0);
    view()->answersEdits = true;
    EXPECT_EQ(view()->onDrop(Point(170, 20), pack), 1);
    EXPECT_EQ(view()->edits, 1);
    EXPECT_NEAR(range->getStart().seconds(), 17.0, 1e-9);
    EXPECT_NEAR(range->getEnd().seconds(), 19.0, 1e-9);
    pack->releaseRef();
}

TEST_F(TimeViewSnapTest, ARelativeDragShowsTheDistanceAlone)
{
    RowEvent* event = addEvent(1.0, 2.0); // snap position 11 s, column 110
    view()->getSelection()->add(event);
    const Point start = global(Point(110, 15));
    UController::instance().setMousePosition(start.x, start.y);
    // A drag held to its start column (Command, moved mostly downwards).
    auto* pack = new UDragPack(event, view(), 0x1);
    auto* drag = const_cast<UPlatformDrag*>(pack->getPlatformDrag());
    ASSERT_NE(drag, nullptr);
    drag->mouse = UPoint(start.x, start.y);
    UDragEvents::enter(window, drag);
    UController::instance().setModifiers(UController::kCommand);
    const Point down = global(Point(115, 60));
    UDragEvents::within(window, UPoint(down.x, down.y));
    ASSERT_NE(pack->getFlags() & UDragPack::kHoldHorizontal, 0u);
    Veltraxon::String text;
    ASSERT_TRUE(view()->getDropLabel(Point(150, 60), pack, text));
    EXPECT_EQ(std::u16string(text.text16()), timeViewSnapTestDistance(11.0, 15.0));
    UController::instance().setModifiers(0);
    UDragEvents::leave(window, UPoint(-1, -1));
    pack->releaseRef();
}

TEST_F(TimeViewSnapTest, AnEventsSnapPointCountsInItsOwnTime)
{
    // Starts at 11 s; its snap point lies 0.5 s later.
    RowEvent* event = addEvent(1.0, 2.0);
    event->snapOffset = 0.5;
    double nearest = 0.0;
    ASSERT_TRUE(view()->findNearestSnapTime(nearest, 11.6, false));
    EXPECT_DOUBLE_EQ(nearest, 11.5);
    // Skipped while selected (its own flag) and asked to skip the selected.
    event->setSelected(true);
    EXPECT_FALSE(view()->findNearestSnapTime(nearest, 11.6, true));
    event->setSelected(false);
    view()->getSelection()->add(event);
    double earliest = 0.0;
    ASSERT_TRUE(view()->getEarliestSelectedPosition(earliest));
    EXPECT_DOUBLE_EQ(earliest, 11.5);
    // The drag measures from the snap point and anchors there.
    auto* pack = new UDragPack(event, view(), 0);
    Veltraxon::String text;
    ASSERT_TRUE(view()->getDropLabel(Point(150, 15), pack, text));
    EXPECT_EQ(std::u16string(text.text16()),
              timeViewSnapTestText(15.0) + u" (+" + timeViewSnapTestDistance(11.5, 15.0) + u")");
    Veltraxon::Point offset(0, 0);
    ASSERT_TRUE(view()->queryDrop(Point(100, 15), pack, offset));
    EXPECT_EQ(offset.x, pixelOf(11.5) - 100);
    pack->releaseRef();
    view()->getSelection()->removeAll();
}

TEST_F(TimeViewSnapTest, InEditModeAFinishedGestureLocatesAndAnUnfinishedOneMovesTheCursor)
{
    auto position = [this] { return device->getTimeValue().getTime().seconds(); };
    auto cursor = [this] { return device->getDisplayTimeValue().getTime().seconds(); };
    const Point at = global(Point(150, 15)); // 15 s
    UController::instance().setMousePosition(at.x, at.y);
    device->setParameterValue(TransportDevice::kEditMode, 1);
    ASSERT_TRUE(device->isEditModeOn());
    struct Case
    {
        bool select; // a select manipulator (the rubber band)
        int32 phase;
        bool cursorMoves;
        bool locates;
    };
    for (const Case& c :
         {Case{false, 2, true, false}, Case{false, 3, true, true}, Case{true, 3, false, false}})
    {
        device->locate(TimeEditTesting::seconds(1.0), 0);
        ASSERT_NEAR(position(), 1.0, 1e-9);
        GManipulator* manipulator = c.select ? new GSelectManipulator(view(), Point(150, 15))
                                             : new GManipulator(view(), Point(150, 15), 0);
        manipulator->setPhase(c.phase);
        view()->manipulationFinished(manipulator);
        EXPECT_NEAR(cursor(), c.cursorMoves ? 15.0 : 1.0, 1e-9) << c.phase << c.select;
        EXPECT_NEAR(position(), c.locates ? 15.0 : 1.0, 1e-9) << c.phase << c.select;
        manipulator->releaseRef();
    }
    device->setParameterValue(TransportDevice::kEditMode, 0);
}

namespace
{

class TimeViewSnapModeTest : public TimeViewSnapTest
{
protected:
    void SetUp() override
    {
        TimeViewSnapTest::SetUp();
        controller->getSnapValue()->setValue(1);
        ASSERT_TRUE(controller->getSnapper()->isA("PSnapper"));
        setMode(PSnapper::kGrid);
    }
    void setMode(int32 mode) { static_cast<PSnapper*>(controller->getSnapper())->setMode(mode); }
    // The time on the scale's grid nearest to the seconds.
    double onGrid(double time)
    {
        TTime grid = seconds(time);
        EXPECT_TRUE(scale()->snap(grid, 0));
        return grid.seconds();
    }
    struct Snapped
    {
        bool answer;
        double time;
    };
    Snapped snap(double time, int32 y, CmObject* object)
    {
        TTime t = seconds(time);
        const bool answer = view()->snapTime(t, y, object, 0);
        return {answer, t.seconds()};
    }
};

} // namespace

TEST_F(TimeViewSnapModeTest, APlainPositionOverAnEventWithASnapPointSnapsToThatPoint)
{
    RowEvent* pointed = addEvent(1.0, 2.0, 0); // 11..13 s in the first row (y 10..26)
    pointed->snapOffset = 0.73;                // its snap point: 11.73 s, off the grid
    addEvent(1.0, 2.0, 1);                     // the same span in the second row (y 30..46), no snap point
    ASSERT_NE(onGrid(12.34), 12.34);
    auto* manipulator = new GManipulator(view(), Point(123, 15), 0);
    struct Case
    {
        const char* name;
        double time;
        int32 y;
        CmObject* object;
        double expected;
    };
    const Case cases[] = {
        {"over the event with a snap point", 12.34, 15, nullptr, 11.73},
        {"over the event without one", 12.34, 35, nullptr, onGrid(12.34)},
        {"over no event", 15.04, 15, nullptr, onGrid(15.04)},
        {"for a manipulator only the grid", 12.34, 15, manipulator, onGrid(12.34)},
    };
    for (const Case& c : cases)
    {
        const Snapped result = snap(c.time, c.y, c.object);
        EXPECT_TRUE(result.answer) << c.name;
        EXPECT_NEAR(result.time, c.expected, 1e-9) << c.name;
    }
    // Snapping off: nothing snaps, not even to the event's point.
    controller->getSnapValue()->setValue(0);
    const Snapped off = snap(12.34, 15, nullptr);
    EXPECT_FALSE(off.answer);
    EXPECT_EQ(off.time, 12.34);
    manipulator->releaseRef();
}

TEST_F(TimeViewSnapModeTest, WhileShufflingOnlyTheDragOfAnEventSelectionSnapsAgainstItsEvents)
{
    RowEvent* dragged = addEvent(1.0, 2.0); // 11..13 s
    addEvent(5.0, 1.0);                     // 15..16 s
    addEvent(8.0, 1.0);                     // 18..19 s
    view()->getSelection()->add(dragged);
    setMode(PSnapper::kShuffle);
    auto* pack = new UDragPack(dragged, view(), 0);
    auto* manipulator = new GManipulator(view(), Point(150, 15), 0);
    struct Case
    {
        const char* name;
        CmObject* object;
        int32 modifiers;
        double time;
        bool answer;
        double expected;
    };
    const Case cases[] = {
        // The dragged event's room closes behind it: 15 s less its 2 s.
        {"the next event's start", pack, 0, 15.4, true, 13.0},
        {"the nearer start of the two", pack, 0, 17.9, true, 16.0},
        {"a modifier held lets it land as it is", pack, UController::kShift, 15.4, true, 15.4},
        {"a plain position is refused", nullptr, 0, 15.4, false, 15.4},
        {"a manipulator is refused", manipulator, 0, 15.4, false, 15.4},
    };
    for (const Case& c : cases)
    {
        UController::instance().setModifiers(c.modifiers);
        const Snapped result = snap(c.time, 15, c.object);
        EXPECT_EQ(result.answer, c.answer) << c.name;
        EXPECT_NEAR(result.time, c.expected, 1e-9) << c.name;
    }
    UController::instance().setModifiers(0);

    // The drag's text and its snapped point show where it lands.
    Veltraxon::String text;
    ASSERT_TRUE(view()->getDropLabel(Point(154, 15), pack, text));
    EXPECT_EQ(std::u16string(text.text16()),
              timeViewSnapTestText(13.0) + u" (+" + timeViewSnapTestDistance(11.0, 13.0) + u")");
    Point point(154, 15);
    view()->snapPoint(point, pack);
    EXPECT_EQ(point.x, pixelOf(13.0));
    // A refusal leaves snapSeconds its input.
    EXPECT_DOUBLE_EQ(view()->snapSeconds(15.4, 15, nullptr, 0), 15.4);

    // Without a current context it is refused.
    ASSERT_TRUE(view()->removeContext(partContext));
    EXPECT_FALSE(snap(15.4, 15, pack).answer);
    ASSERT_TRUE(view()->addContext(partContext));
    EXPECT_TRUE(snap(15.4, 15, pack).answer);
    // A selected event of another context of the view does not shuffle
    // with those of the current one.
    auto* otherContent = new MListNode(u"Other");
    auto* otherPart = new ViewPart(otherContent);
    otherPart->start = 30.0;
    otherPart->length = 10.0;
    insertEvent(trackContent, otherPart);
    otherContent->setRoot(root);
    auto* otherContext = new MEditContext(*trackContext, otherPart);
    ASSERT_TRUE(view()->addContext(otherContext));
    ASSERT_EQ(view()->getFirstContext(), partContext);
    RowEvent* elsewhere = addEvent(0.0, 1.0, 0, otherContent);
    view()->getSelection()->add(elsewhere);
    const Snapped withOther = snap(15.4, 15, pack);
    EXPECT_TRUE(withOther.answer);
    EXPECT_NEAR(withOther.time, 13.0, 1e-9);
    view()->getSelection()->remove(elsewhere);
    ASSERT_TRUE(view()->removeContext(otherContext));
    otherContext->releaseRef();
    otherContent->releaseRef();
    // So it is with a range selection.
    auto* range = new PRangeSelection(view(), nullptr);
    range->setRange(seconds(12.0), seconds(14.0));
    view()->setSelection(range);
    const Snapped withRange = snap(15.4, 15, pack);
    EXPECT_FALSE(withRange.answer);
    EXPECT_EQ(withRange.time, 15.4);
    manipulator->releaseRef();
    pack->releaseRef();
}

TEST_F(TimeViewSnapModeTest, AConvertedRangeIsShownAndSnappedFromTheStartOfTheUnitsContent)
{
    ASSERT_EQ(view()->getUnitController(), lane);
    auto* range = new PRangeSelection(view(), nullptr);
    range->setRange(seconds(2.0), seconds(4.0));
    view()->setSelection(range);
    lane->start = 10.0;
    double start = 0.0, end = 0.0, earliest = 0.0;
    // Outside the converted mode the times are shown as they are kept.
    ASSERT_TRUE(view()->getSelectionRange(nullptr, start, end));
    EXPECT_DOUBLE_EQ(start, 2.0);
    EXPECT_DOUBLE_EQ(end, 4.0);
    range->setFlag(PRangeSelection::kConverted, true);
    ASSERT_TRUE(view()->getSelectionRange(nullptr, start, end));
    EXPECT_DOUBLE_EQ(start, 12.0);
    EXPECT_DOUBLE_EQ(end, 14.0);
    ASSERT_TRUE(view()->getEarliestSelectedPosition(earliest));
    EXPECT_DOUBLE_EQ(earliest, 12.0);
    EXPECT_DOUBLE_EQ(range->fromDisplayTime(seconds(12.5)).seconds(), 2.5);

    // A range drag snaps to the grid of the shown times; other manipulators,
    // and a range that is not converted, to the grid of the times as asked.
    lane->start = 0.05;
    auto* rangeDrag = new PRangeSelectManipulator(view(), Point(123, 15), nullptr, 0);
    auto* other = new GManipulator(view(), Point(123, 15), 0);
    ASSERT_NE(onGrid(12.34 + 0.05) - 0.05, onGrid(12.34));
    struct Case
    {
        const char* name;
        bool converted;
        CmObject* object;
        double expected;
    };
    const Case cases[] = {
        {"a range drag of a converted range", true, rangeDrag, onGrid(12.39) - 0.05},
        {"another manipulator", true, other, onGrid(12.34)},
        {"a range drag of a plain range", false, rangeDrag, onGrid(12.34)},
    };
    for (const Case& c : cases)
    {
        range->setFlag(PRangeSelection::kConverted, c.converted);
        const Snapped result = snap(12.34, 15, c.object);
        EXPECT_TRUE(result.answer) << c.name;
        EXPECT_NEAR(result.time, c.expected, 1e-9) << c.name;
    }
    // A refusal leaves the time exactly as it was.
    range->setFlag(PRangeSelection::kConverted, true);
    setMode(PSnapper::kShuffle);
    const Snapped refused = snap(12.34, 15, rangeDrag);
    EXPECT_FALSE(refused.answer);
    EXPECT_EQ(refused.time, 12.34);
    rangeDrag->releaseRef();
    other->releaseRef();
}

TEST_F(TimeViewSnapTest, ADroppedConvertedRangeKeepsItsTimesFromTheStartOfTheUnitsContent)
{
    lane->start = 10.0;
    auto* range = new PRangeSelection(view(), nullptr);
    range->setRange(seconds(2.0), seconds(4.0)); // shown at 12..14 s: columns 120..140
    range->setFlag(PRangeSelection::kConverted, true);
    view()->setSelection(range);
    const Point start = global(Point(120, 20));
    UController::instance().setMousePosition(start.x, start.y);
    auto* pack = new UDragPack(range, view(), 0);
    view()->answersEdits = true;
    EXPECT_EQ(view()->onDrop(Point(170, 20), pack), 1);
    EXPECT_NEAR(range->getStart().seconds(), 7.0, 1e-9);
    EXPECT_NEAR(range->getEnd().seconds(), 9.0, 1e-9);
    pack->releaseRef();
}
