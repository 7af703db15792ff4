// The curve test window: the controller's values and what they do to its
// two views, and the gestures of both views played along scripted mouse
// paths on the headless display.

#include "model/curves/mbeziertestwindow.h"

#include "base/messages/fmessage.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "model/curves/mbeziercurve.h"
#include "model/curves/msplinecurve.h"
#include "platform/display/display.h"
#include "platform/graphics/recordingcontext.h"
#include "platform/graphics/surface.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Moves the pointer along a path, one point per idle pass, then lets go.
class TestWindowPath : public CmObject
{
public:
    // Passes are numbered from 1. With no step set the message is left unhandled, so idle passes
    // between gestures neither move the pointer nor count.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle") || !step) return false;
        step(++passes);
        return true;
    }
    // Set only while drag() runs; it refers to locals of that call and must be cleared before the
    // call returns.
    std::function<void(int)> step;
    int passes = 0;
};

using Corners = std::vector<Point>;

// The order is start, control1, control2, end, and the tests index into it: [3] is the end, [1]
// and [2] are the controls.
Corners cornersOfSegment(const MBezierCurve* c)
{
    UPoint s, c1, c2, e;
    return {c->getStart(s), c->getControl1(c1), c->getControl2(c2), c->getEnd(e)};
}

} // namespace

// Holds one window with the controller's row of two views. Screen output goes to a recording
// context, and the scripted pointer advances through the controller's idle clients, so a gesture
// plays without a real mouse.
class CurveTestWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(50, 50, 700, 400), u"Curves");
        window->show();
        screen = new UScreen(window, &recording);
        controller = new MBezierTestWindowController;
        row = controller->createView("testView", nullptr);
        ASSERT_NE(row, nullptr);
        // The row has to exist before the two views can be asked for: createView() makes them, and
        // the controller hands them out afterwards.
        window->addView(row);
        bezier = controller->getBezierView();
        spline = controller->getSplineView();
        UController::instance().addIdleClient(&path);
    }
    void TearDown() override
    {
        // The controller is one instance for the whole process, so the path must leave it before
        // the fixture is destroyed, and buttons and modifiers are cleared for the next test.
        UController::instance().removeIdleClient(&path);
        UController::instance().setMouseButtons(0);
        UController::instance().setModifiers(0);
        window->removeView(row);
        row->releaseRef();
        controller->releaseRef();
        // A test may already have released the screen to draw on the window itself; it then sets
        // the pointer to null.
        if (screen) screen->release();
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    // Presses in `view` at `from`, moves along `points`, releases.
    void drag(UView* view, Point from, std::vector<Point> points)
    {
        // The display wants screen positions while onMouseDown() takes view coordinates, so the
        // script converts each point but passes `from` on unchanged.
        auto global = [view](Point p)
        {
            view->localToGlobal(p);
            return p;
        };
        const Point start = global(from);
        display.setPointer(start.x, start.y, 1);
        UController::instance().setMouseButtons(1);
        path.passes = 0;
        // With two points, pass 1 moves to the first and pass 2 to the second, both with the
        // button down; pass 3 stays on the second and lets go. The moves have to happen inside
        // onMouseDown(), since the step is cleared as soon as that returns.
        path.step = [&, points, from](int pass)
        {
            const bool moving = pass <= static_cast<int>(points.size());
            // Passes count from 1, hence the index pass - 1. The release repeats the last point,
            // or the start if there was none, so letting go adds no movement.
            const Point at =
                global(moving ? points[size_t(pass - 1)] : (points.empty() ? from : points.back()));
            display.setPointer(at.x, at.y, moving ? 1 : 0);
            if (!moving) UController::instance().setMouseButtons(0);
        };
        // Without points the button is already up when the press is handled, which makes the
        // gesture a plain click.
        if (points.empty()) UController::instance().setMouseButtons(0);
        view->onMouseDown(from);
        path.step = nullptr;
        UController::instance().setMouseButtons(0);
    }
    // A failed assertion returns from this helper only, before the null pointer is used; the
    // calling test goes on.
    void edit(const char8* name, int32 value)
    {
        UValue* v = controller->findValue(name);
        ASSERT_NE(v, nullptr) << name;
        v->editValue(value);
    }

    // The display and the recording are used through their addresses, so TearDown() must detach
    // them before these members go away.
    Platform::HeadlessDisplay display;
    Platform::RecordingContext recording;
    UWindow* window = nullptr;
    UScreen* screen = nullptr;
    MBezierTestWindowController* controller = nullptr;
    UView* row = nullptr;
    MBezierTestView* bezier = nullptr;
    MSplineTestView* spline = nullptr;
    TestWindowPath path;
};

TEST_F(CurveTestWindowTest, TheControllerMakesEachValueOnceAndOnlyTheTestView)
{
    struct Row
    {
        const char8* name;
        int32 minimum, maximum, initial;
        bool enabled;
    };
    // Only "parameter" is disabled: it shows the t of the spline point being dragged.
    const Row rows[] = {
        {"lock23", 0, 1, 0, true},      {"recursionDepth", 1, 100, 10, true}, {"deleteAll", 0, 1, 0, true},
        {"constrain", 0, 1, 0, true},   {"parameter", 0, 1, 0, false},        {"thickness", 1, 100, 1, true},
        {"dotLength", 1, 50, 20, true}, {"drawDotted", 0, 1, 0, true},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        UValue* value = controller->findValue(r.name);
        ASSERT_NE(value, nullptr);
        // Asking twice must give the same object, or an edit made through one lookup would miss
        // whoever holds the other.
        EXPECT_EQ(controller->findValue(r.name), value);
        EXPECT_EQ(value->getMin(), r.minimum);
        EXPECT_EQ(value->getMax(), r.maximum);
        EXPECT_EQ(value->getValue(), r.initial);
        EXPECT_EQ(value->isEnabled(), r.enabled);
    }
    // The beginning of a known name is not enough for a match.
    EXPECT_EQ(controller->findValue("recursion"), nullptr);
    EXPECT_EQ(controller->createView("otherView", nullptr), nullptr);
    EXPECT_EQ(row->countSubViews(), 2);
    EXPECT_EQ(std::u16string(bezier->getTitle().text16()), u"Bezier");
    EXPECT_EQ(std::u16string(spline->getTitle().text16()), u"Spline");
    // Side by side, filling the row.
    EXPECT_EQ(bezier->getFrameRect(), URect(0, 0, 300, 300));
    EXPECT_EQ(spline->getFrameRect(), URect(300, 0, 600, 300));
}

TEST_F(CurveTestWindowTest, ASegmentIsDrawnOutThenChainedAtItsEndWithTheCommandKey)
{
    drag(bezier, Point(20, 20), {Point(50, 30), Point(80, 50)});
    ASSERT_EQ(bezier->countSegments(), 1);
    MBezierCurve* first = bezier->getSegment(0);
    // Locked, both controls end two thirds of the way.
    EXPECT_TRUE(first->areControlsLocked());
    // Exactly two thirds of the way from (20, 20) to (80, 50) would be (60, 40); the expected
    // controls are one pixel short in both directions, so this also pins the rounding.
    EXPECT_EQ(cornersOfSegment(first), (Corners{{20, 20}, {59, 39}, {59, 39}, {80, 50}}));

    // A second click on empty space of a drawn view starts nothing.
    drag(bezier, Point(200, 200), {Point(220, 220)});
    EXPECT_EQ(bezier->countSegments(), 1);

    UController::instance().setModifiers(UController::kCommand);
    // The press is one pixel off the first segment's end in both directions, yet the new start
    // lands exactly on (80, 50).
    drag(bezier, Point(81, 49), {Point(120, 60)});
    UController::instance().setModifiers(0);
    ASSERT_EQ(bezier->countSegments(), 2);
    MBezierCurve* second = bezier->getSegment(1);
    EXPECT_EQ(first->getNext(), second);
    EXPECT_EQ(second->getPrevious(), first);
    // Its start on the first's end, its first handle the mirror image.
    EXPECT_EQ(cornersOfSegment(second), (Corners{{80, 50}, {101, 61}, {80, 50}, {120, 60}}));

    // Dragging the shared point keeps the join; the mouse is kept inside.
    drag(bezier, Point(80, 50), {Point(-40, 70)});
    // The x of -40 is held at the view's left edge, 0, while 70 is within the view and stays.
    EXPECT_EQ(cornersOfSegment(first)[3], Point(0, 70));
    EXPECT_EQ(cornersOfSegment(second)[0], Point(0, 70));

    // Locking from the controller reaches every segment.
    edit("lock23", 1);
    EXPECT_TRUE(second->areControlsLocked());
    EXPECT_EQ(cornersOfSegment(second)[2], cornersOfSegment(second)[1]);
}

TEST_F(CurveTestWindowTest, TheDrawingFollowsTheValues)
{
    drag(bezier, Point(20, 20), {Point(200, 100)});
    // Clears the recording first, so each count covers a single drawing with the values as they
    // are then.
    auto chords = [&]
    {
        recording.clear();
        bezier->draw(Rect(0, 0, 300, 300));
        return recording.count("lineTo");
    };
    // Depth 10: 2048 chords, and no handle lines without neighbours.
    EXPECT_EQ(chords(), 2048);
    edit("recursionDepth", 3);
    // The count is 2 << depth, here 2 << 3 = 16. Thickness 3 then draws three such curves, giving
    // 48.
    EXPECT_EQ(chords(), 16);
    edit("thickness", 3);
    EXPECT_EQ(chords(), 48);
    // Dotted drawing is one curve with gaps.
    edit("drawDotted", 1);
    edit("dotLength", 1);
    const int32 dotted = chords();
    // Depth 3 and thickness 3 still apply, so staying below 16 shows both that a single curve is
    // drawn and that some of its chords are left out.
    EXPECT_GT(dotted, 0);
    EXPECT_LT(dotted, 16);
}

TEST_F(CurveTestWindowTest, TheSplineViewAddsMovesAndClearsPointsAndShowsTheParameter)
{
    UValue* parameter = controller->findValue("parameter");
    // On an empty curve one drag makes both ends: the press sets the point at t = 0, the release
    // the one at t = 1, whose t is then shown.
    drag(spline, Point(10, 10), {Point(60, 40), Point(100, 50)});
    MSplineCurve* curve = spline->getCurve();
    ASSERT_EQ(curve->countPoints(), 2);
    UPoint p;
    curve->getPointAt(0.0, p);
    EXPECT_EQ(p, Point(10, 10));
    curve->getPointAt(1.0, p);
    EXPECT_EQ(p, Point(100, 50));
    EXPECT_FLOAT_EQ(parameter->getFloatValue(), 1.0f);

    // Away from the points a click adds one; dragging it shows its t.
    drag(spline, Point(55, 120), {});
    ASSERT_EQ(curve->countPoints(), 3);
    const int32 added = spline->findPoint(Point(55, 120));
    // Points are ordered by t, so the new one comes between the ends, at index 1.
    ASSERT_EQ(added, 1);
    drag(spline, Point(55, 120), {Point(20, 100)});
    EXPECT_FLOAT_EQ(parameter->getFloatValue(), float(curve->getParameter(1)));
    // (20, 100) is about 90.6 from the first end and 94.3 from the last, so its t falls just under
    // one half.
    EXPECT_LT(curve->getParameter(1), 0.5);

    edit("constrain", 1);
    EXPECT_TRUE(curve->isConstrained());
    EXPECT_EQ(curve->countPoints(), 3);
    recording.clear();
    spline->draw(Rect(0, 0, 300, 300));
    EXPECT_EQ(recording.count("lineTo"), 100);

    // Clearing reaches both views.
    drag(bezier, Point(20, 20), {Point(200, 100)});
    edit("deleteAll", 1);
    EXPECT_EQ(curve->countPoints(), 0);
    EXPECT_EQ(bezier->countSegments(), 0);
}

TEST_F(CurveTestWindowTest, ADoubleClickTogglesTheLockOfAControlOrRemovesASplinePoint)
{
    // This setting is static and outlives the fixture, so the test sets it to 0 again at its end.
    UCarbonEventHandler::setDoubleClickTime(1000);
    // A second press already queued makes the click a double click.
    auto doubleClick = [&](UView* view, Point at)
    {
        Point inWindow = at;
        // Queued events carry window coordinates, unlike the pointer positions in drag(), which
        // are global.
        view->toWindowCoords(inWindow);
        // The click's own press is played by drag(), so what follows it in the queue is its
        // release and then the second press.
        for (Platform::DisplayEventKind kind :
             {Platform::DisplayEventKind::kButtonRelease, Platform::DisplayEventKind::kButtonPress})
        {
            Platform::DisplayEvent e;
            e.kind = kind;
            e.window = window->getPlatformWindow();
            e.x = inWindow.x;
            e.y = inWindow.y;
            e.button = 1;
            display.postEvent(e);
        }
        drag(view, at, {});
        constexpr uint32_t pointer = Platform::eventKindBit(Platform::DisplayEventKind::kMotion) |
                                     Platform::eventKindBit(Platform::DisplayEventKind::kButtonPress) |
                                     Platform::eventKindBit(Platform::DisplayEventKind::kButtonRelease);
        Platform::DisplayEvent rest;
        // Takes out whatever pointer events the gesture left queued, so that the next one does not
        // mistake them for its own.
        while (display.waitForEvent(pointer, 0, rest, true) == Platform::WaitResult::kEvent)
        {
        }
    };
    drag(bezier, Point(20, 20), {Point(80, 50)});
    MBezierCurve* segment = bezier->getSegment(0);
    ASSERT_TRUE(segment->areControlsLocked());
    doubleClick(bezier, Point(59, 39));
    EXPECT_FALSE(segment->areControlsLocked());
    // Unlocked, the controls part; locking again from control2 joins them.
    drag(bezier, Point(59, 39), {Point(30, 60)});
    EXPECT_EQ(cornersOfSegment(segment)[1], Point(30, 60));
    EXPECT_EQ(cornersOfSegment(segment)[2], Point(59, 39));
    doubleClick(bezier, Point(59, 39));
    EXPECT_TRUE(segment->areControlsLocked());
    EXPECT_EQ(cornersOfSegment(segment)[1], Point(59, 39));

    drag(spline, Point(10, 10), {Point(100, 50)});
    drag(spline, Point(55, 120), {});
    ASSERT_EQ(spline->getCurve()->countPoints(), 3);
    doubleClick(spline, Point(55, 120));
    EXPECT_EQ(spline->getCurve()->countPoints(), 2);
    UCarbonEventHandler::setDoubleClickTime(0);
}

TEST_F(CurveTestWindowTest, TheCursorTellsAPointFromTheCurveAndBothLookAsReviewed)
{
    drag(bezier, Point(20, 20), {Point(200, 100)});
    UController& app = UController::instance();
    bezier->onMouseMove(Point(200, 100));
    EXPECT_EQ(app.getCursor(), UCursor::getCursor(4));
    UPoint middle;
    {
        MBezierCurve::Points a, b;
        MBezierCurve::subdivide(bezier->getSegment(0)->points(), a, b);
        // The last point of the first half is where the halves meet, so it lies on the curve;
        // truncation moves it by less than a pixel.
        middle = UPoint(int32(a.x[3]), int32(a.y[3]));
    }
    bezier->onMouseMove(middle);
    EXPECT_EQ(app.getCursor(), UCursor::getCursor(11));
    bezier->onMouseMove(Point(250, 20));
    // Elsewhere the arrow again.
    EXPECT_NE(app.getCursor(), UCursor::getCursor(4));
    EXPECT_NE(app.getCursor(), UCursor::getCursor(11));

    drag(spline, Point(20, 250), {Point(250, 40)});
    drag(spline, Point(60, 60), {});
    // The row on the window's own back buffer.
    screen->release();
    screen = nullptr;
    Platform::Surface* surface = window->getBackBuffer();
    ASSERT_NE(surface, nullptr);
    surface->fill(0xFFFFFFFFu);
    bezier->draw(Rect(0, 0, 300, 300));
    // Each view draws in its own coordinates, so both get the same rectangle although the spline
    // view starts at x = 300 in the row.
    spline->draw(Rect(0, 0, 300, 300));
    surface->flush();
    Platform::Image picture;
    ASSERT_TRUE(surface->toImage(picture));
    const std::string folder = std::string(QUIVRA_MODEL_TEST_DATA) + "/../../curves/data";
    EXPECT_EQ(QuivraTesting::compareWithReference(picture, folder, "curvetestwindow"), "");
}
