// The ruler: label shortening, tick heights and colours, the hover zones of
// the cycle band, and the mouse gestures, dragged on the headless display.
#include "editors/timescale/ptimescaleview.h"

#include "gui/editing/gmanipulator.h"
#include "gui/graphics/ucursor.h"
#include "gui/menus/umenu.h"
#include "gui/text/ubitmapfont.h"
#include "gui/tools/gtool.h"
#include "platform/graphics/surface.h"
#include "tessel/tests/editors/timeedit/timeedittesting.h"
#include "tessel/tests/editors/timescale/rulerpictures.h"
#include "testsupport/referenceimage.h"
#include "transport/values/ttimevalue.h"

#include <functional>

using namespace TimeEditTesting;
using Veltraxon::Point;

namespace
{

// Runs a step on each idle pass of a tracking loop.
class RulerTimeline : public CmObject
{
public:
    // Plays one pass: the fake clock moves on by 10, the pass is counted and then the step runs,
    // so a step sees pass numbers starting at 1. Messages other than "Idle" are left unhandled.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        fakeNow += 10;
        ++passes;
        if (step) step(passes);
        return true;
    }
    // May be empty; idle passes then only advance the clock and the counter.
    std::function<void(int)> step;
    int passes = 0;
};

// Opens an editor with a visible range of 0 to 60 s and plays mouse gestures on its ruler. A
// tracking loop does not return until the button is up, so the timeline has to move and release
// the pointer from inside that loop.
class RulerTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        open();
        ruler = controller->getRuler();
        ASSERT_NE(ruler, nullptr);
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
        // Registers a member of the fixture with the shared controller. TearDown must remove it,
        // or the controller would keep a pointer to a destroyed object.
        UController::instance().addIdleClient(&timeline);
    }
    void TearDown() override
    {
        UController::instance().removeIdleClient(&timeline);
        // Buttons, modifiers and the double-click state live in the shared controller and would
        // otherwise carry over into the next test.
        UController::instance().setMouseButtons(0);
        UController::instance().setModifiers(0);
        UController::instance().setDoubleClickState(-1);
        UMenu::setPopupRunner(nullptr);
        EditorTest::TearDown();
    }
    // Takes the point by value because localToGlobal changes its argument in place.
    Point global(Point local)
    {
        ruler->localToGlobal(local);
        return local;
    }
    // Presses at `from`, moves to each point on the following passes, then
    // releases; the click handling runs with the modifiers.
    // Presses through the view's mouse-down (hook, tool, click) rather than
    // the click handling alone.
    bool pressViaView = false;
    // Coordinates are local to the ruler. With a path of two points, passes 1 and 2 move the
    // pointer and pass 3 releases the button. An empty path releases on pass 1. The result is that
    // of the press handler.
    bool drag(Point from, std::vector<Point> path, int32 modifiers = 0, int32 buttons = 1)
    {
        const Point start = global(from);
        display.setPointer(start.x, start.y, buttons);
        UController::instance().setMouseButtons(buttons);
        UController::instance().setModifiers(modifiers);
        // The count must restart for each drag, since the step uses the pass number as an index
        // into the path.
        timeline.passes = 0;
        // The path is captured by copy, so the step owns the points it replays.
        timeline.step = [this, path](int pass)
        {
            if (pass <= static_cast<int>(path.size()))
            {
                const Point at = global(path[static_cast<size_t>(pass - 1)]);
                display.setPointer(at.x, at.y, 1);
            }
            else
            {
                // The release happens where the last move ended. With an empty path it falls on a
                // default point, not on the press position.
                const Point at = global(path.empty() ? Point() : path.back());
                display.setPointer(at.x, at.y, 0);
                UController::instance().setMouseButtons(0);
            }
        };
        // The view's mouse-down takes no buttons or modifiers as arguments, which is why both were
        // set on the controller beforehand.
        const bool handled =
            pressViaView ? ruler->onMouseDown(from) : ruler->handleClick(from, buttons, modifiers);
        // Later idle passes must not replay this gesture or move the pointer again.
        timeline.step = nullptr;
        UController::instance().setModifiers(0);
        return handled;
    }
    // Modifiers are cleared first because shift suppresses the hover zones.
    void hover(Point where)
    {
        UController::instance().setModifiers(0);
        ruler->onMouseMove(where);
    }
    int32 pixelOf(const TTime& t)
    {
        int32 x = 0;
        scale()->timeToPixel(t, x);
        return x;
    }

    // Belongs to the controller's view, not to the fixture. The helpers all go through this
    // pointer, so a test can aim them at another view by swapping it for a while.
    PTimeScaleView* ruler = nullptr;
    RulerTimeline timeline;
};

} // namespace

TEST(RulerLabels, SecondsLoseTrailingZerosAndTimecodeItsZeroSubframes)
{
    struct Case
    {
        const char16* in;
        int32 type;
        bool subframes;
        const char16* out;
    };
    // For type 1 trailing zeros go from three decimals, and the point goes with them when nothing
    // is left: 3.000 becomes 3. Two decimals such as 1.00 stay. For type 3 the last group goes
    // only if it is 00 and subframes are off, so :20 survives. Type 9 loses its final -0.
    for (const Case& c :
         {Case{u"12.500", 1, false, u"12.5"}, Case{u"3.000", 1, false, u"3"},
          Case{u"0:01.250", 1, false, u"0:01.25"}, Case{u"1.00", 1, false, u"1.00"},
          Case{u"2.5", 1, false, u"2.5"}, Case{u"00:00:01:00:00", 3, false, u"00:00:01:00"},
          Case{u"00:00:01:00:00", 3, true, u"00:00:01:00:00"},
          Case{u"00:00:01:12:20", 3, false, u"00:00:01:12:20"}, Case{u"0010-00-0", 9, false, u"0010-00"}})
    {
        std::u16string text(c.in);
        PTimeScaleView::shortenLabel(text, c.type, c.subframes);
        EXPECT_EQ(text, std::u16string(c.out));
    }
}

TEST(RulerTicks, HeightsByLevelAndColoursByBackground)
{
    // At height 20 the bottoms are 0, 2, 4 and 6. Together with 14 for height 33 at level 3 this
    // fits a unit of height / 8 in whole pixels: 33 / 8 is 4, and 4 * 4 - 2 is 14.
    for (int32 level = 0; level < 4; ++level)
        EXPECT_EQ(PTimeScaleView::tickBottom(20, level), (level + 1) * 2 - 2);
    EXPECT_EQ(PTimeScaleView::tickBottom(33, 3), 14);
    const UColor dark = UColor::fromRgb(0x202020);
    const UColor light = UColor::fromRgb(0xE0E0E0);
    // Level 3 does not continue the run of the first three levels: it falls to 1 on dark and to 0
    // on light.
    const int32 onDark[4] = {3, 4, 5, 1};
    const int32 onLight[4] = {7, 9, 11, 0};
    for (int32 level = 0; level < 4; ++level)
    {
        EXPECT_EQ(PTimeScaleView::tickColourIndex(dark, level), onDark[level]);
        EXPECT_EQ(PTimeScaleView::tickColourIndex(light, level), onLight[level]);
    }
}

TEST_F(RulerTest, HandlesCloserThanTwentyPixelsGoToTheRightOne)
{
    ruler->showTransportCycle(true);
    int32 cursorId = 0;
    // The locators are 200 px apart, so a point 4 px inside either one belongs to that handle.
    device->setLocators(atPixel(100), atPixel(300), false);
    EXPECT_EQ(ruler->hoverZone(Point(104, 3), 0, cursorId), PTimeScaleView::kOverLeftHandle);
    EXPECT_EQ(cursorId, PTimeScaleView::kHandleCursor);
    EXPECT_EQ(ruler->hoverZone(Point(296, 3), 0, cursorId), PTimeScaleView::kOverRightHandle);
    // With a height of 20 this is y 4, still inside the cycle band. There, x 200 between the
    // locators moves the cycle and x 400 outside them creates one.
    const int32 top = ruler->getHeight() / 4 - 1;
    EXPECT_EQ(ruler->hoverZone(Point(200, top), 0, cursorId), PTimeScaleView::kInMoveZone);
    EXPECT_EQ(cursorId, PTimeScaleView::kMoveCursor);
    EXPECT_EQ(ruler->hoverZone(Point(400, top), 0, cursorId), PTimeScaleView::kInCreateZone);
    EXPECT_EQ(cursorId, PTimeScaleView::kCreateCursor);
    EXPECT_EQ(ruler->hoverZone(Point(200, ruler->getHeight() - 2), 0, cursorId), 0u);
    EXPECT_EQ(ruler->hoverZone(Point(104, 3), 1, cursorId), 0u); // shift: no zone
    // At 10 px apart the right handle wins even at x 101, which is 1 px from the left locator and
    // 9 px from the right one.
    device->setLocators(atPixel(100), atPixel(110), false);
    EXPECT_EQ(ruler->hoverZone(Point(101, 3), 0, cursorId), PTimeScaleView::kOverRightHandle);
    EXPECT_EQ(ruler->hoverZone(Point(108, 3), 0, cursorId), PTimeScaleView::kOverRightHandle);
}

TEST_F(RulerTest, AShiftDragOutsideTheRulerZooms)
{
    const double before = scale()->getZoom();
    // The end points 30 and -10 lie outside the ruler only while its height stays below 30.
    ASSERT_EQ(ruler->getHeight(), 20);
    drag(Point(50, 10), {Point(50, 30)}, 1); // 20 px down, below the ruler
    EXPECT_NEAR(scale()->getZoom() / before, 0.5, 1e-9);
    // The upward drag is measured from the zoom the first drag left. Since 20 px down halves the
    // value and 20 px up doubles it, the pair ends where it began.
    const double middle = scale()->getZoom();
    drag(Point(50, 10), {Point(50, -10)}, 1);
    EXPECT_NEAR(scale()->getZoom() / middle, 2.0, 1e-9);
}

TEST_F(RulerTest, ADoubleClickTogglesTheTransport)
{
    EXPECT_FALSE(device->isRunning());
    UController::instance().setDoubleClickState(2);
    drag(Point(40, 10), {});
    step();
    // A start gets the transport's latency plus 1 ms to take effect, while the stop below is
    // checked after a single step.
    step(transport->getStartLatency() + 0.001);
    EXPECT_TRUE(device->isRunning());
    UController::instance().setDoubleClickState(2);
    drag(Point(40, 10), {});
    step();
    EXPECT_FALSE(device->isRunning());
}

TEST_F(RulerTest, ARightClickOpensTheFormatMenuUnlessTheRulerRefuses)
{
    int32 shown = 0;
    UMenu::setPopupRunner(
        [&](UMenu&, const UPoint&)
        {
            ++shown;
            return -1;
        });
    // Calls the click handling directly with button mask 4; the runner answers in place of a real
    // popup, so no release has to be played.
    EXPECT_TRUE(ruler->handleClick(Point(30, 5), 4, 0));
    EXPECT_EQ(shown, 1);
    ruler->setViewerFlag(PTimeScaleView::kNoRightClickMenu, true);
    // The click still counts as handled when the menu is refused; only the popup is left out.
    EXPECT_TRUE(ruler->handleClick(Point(30, 5), 4, 0));
    EXPECT_EQ(shown, 1);
}

TEST_F(RulerTest, AClickLocatesTheProject)
{
    // The position at release counts, not the one at the press: the project lands on pixel 150,
    // not 120. Following is off afterwards.
    drag(Point(120, 12), {Point(150, 12)});
    EXPECT_NEAR(device->getDisplayTimeValue().getTime().seconds(), atPixel(150).seconds(), 1e-6);
    EXPECT_FALSE(controller->getStateFlags() & PTimeEditController::kPointFollow);
}

TEST_F(RulerTest, AToolTakesThePressWhereItCanAndAFollowingRulerClicksAtOnce)
{
    // Takes every press with a manipulator that consumes it.
    class PressTakingTool : public GTool
    {
    public:
        // Counts the presses offered to the tool, which tells a press it took from one the ruler
        // handled before asking it.
        GManipulator* createManipulator(GViewer*, const Veltraxon::Point&) override
        {
            ++presses;
            return new GNullManipulator(true);
        }
        int32 presses = 0;
    };
    auto located = [&]() { return device->getDisplayTimeValue().getTime().seconds(); };
    // Calling the click handling alone would go past the tool, so these drags start at the view's
    // mouse-down.
    pressViaView = true;
    // A select tool finds no selection on a ruler: the ruler locates.
    auto* select = new GSelectTool(ruler);
    ruler->setTool(select);
    drag(Point(120, 12), {Point(150, 12)});
    EXPECT_NEAR(located(), atPixel(150).seconds(), 1e-6);
    // A tool that takes the press: the ruler's own click does not run.
    auto* taking = new PressTakingTool;
    ruler->setTool(taking);
    drag(Point(60, 12), {Point(70, 12)});
    EXPECT_EQ(taking->presses, 1);
    // The project is still where the first drag left it, so the drag to 70 did not locate.
    EXPECT_NEAR(located(), atPixel(150).seconds(), 1e-6);
    // A ruler whose scale follows another clicks at once, before the tool.
    PTimeScale* own = scale();
    // Keeps the scale alive while the ruler holds the following one, whatever the ruler does with
    // its own reference.
    own->retain();
    PTimeScale* following = PTimeScale::createFollowing(own);
    ruler->setTimeScale(following);
    drag(Point(60, 12), {});
    // The count stays at 1 although the tool is still set, so the press did not reach it.
    EXPECT_EQ(taking->presses, 1);
    EXPECT_GT(std::fabs(located() - atPixel(150).seconds()), 1e-6) << "the ruler located";
    // The ruler gets its own scale back before the following one is released, and loses the tool
    // before the tools are released.
    ruler->setTimeScale(own);
    following->releaseRef();
    own->releaseRef();
    ruler->setTool(nullptr);
    select->releaseRef();
    taking->releaseRef();
}

TEST_F(RulerTest, DraggingAGivenLoopsLeftLocatorPastItsRightLeavesTheRange)
{
    TTimeValue left(seconds(10.0));
    TTimeValue right(seconds(20.0));
    ruler->setLoopRange(&left, &right);
    // Dragging the left locator from 10 s to 30 s would carry it past the right one at 20 s, so
    // both values stay. The second drag ends at 15 s, inside the range, and is accepted.
    drag(Point(pixelOf(seconds(10.0)), 10), {Point(pixelOf(seconds(30.0)), 10)}, 2);
    EXPECT_DOUBLE_EQ(left.getTime().seconds(), 10.0);
    EXPECT_DOUBLE_EQ(right.getTime().seconds(), 20.0);
    drag(Point(pixelOf(seconds(10.0)), 10), {Point(pixelOf(seconds(15.0)), 10)}, 2);
    // The tolerance allows for pixelOf, which gives a whole pixel and so rounds the time.
    EXPECT_NEAR(left.getTime().seconds(), 15.0, 0.1);
    // Both values are locals whose addresses the ruler was given, so the range is taken away
    // before they go out of scope.
    ruler->setLoopRange(nullptr, nullptr);
}

TEST_F(RulerTest, AClickInTheCreateZoneStartsACycleAndTheDragSetsItsEnd)
{
    ruler->showTransportCycle(true);
    device->setLocators(atPixel(10), atPixel(30), false);
    // The zone flag is set by a mouse move, and drag() does not send one before its press, so the
    // hover has to come first.
    hover(Point(200, 2));
    ASSERT_TRUE(ruler->getViewerFlags() & PTimeScaleView::kInCreateZone);
    // The press fixes the left end at pixel 200 and the right end follows the pointer. The stop at
    // 260 leaves no trace; the release at 300 decides.
    drag(Point(200, 2), {Point(260, 3), Point(300, 3)});
    EXPECT_NEAR(device->getCycleLeft(), atPixel(200).seconds(), 1e-6);
    EXPECT_NEAR(device->getCycleRight(), atPixel(300).seconds(), 1e-6);
}

TEST_F(RulerTest, PicturesInSecondsTimecodeAndBars)
{
    // Cursors are hidden in both the ruler and the view, so that no cursor line gets into the
    // pictures.
    ruler->showCursor(false);
    view()->showCursor(false);
    ruler->showTransportCycle(true);
    device->setLocators(atPixel(120), atPixel(260), false);
    for (const RulerPictures::Format& format : RulerPictures::kFormats)
    {
        scale()->setDisplayFormat(format.type);
        Platform::Surface* surface = window->getBackBuffer();
        // The formats share one back buffer, so it is painted opaque black to remove what the
        // previous round drew.
        surface->fill(0xFF000000);
        URect visible;
        ASSERT_TRUE(ruler->getVisibleRect(visible));
        ruler->draw(visible);
        surface->flush();
        Platform::Image whole;
        ASSERT_TRUE(surface->toImage(whole));
        Platform::Image picture;
        ASSERT_TRUE(RulerPictures::crop(whole, *ruler, picture)) << format.name;
        EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_EDITORS_TEST_DATA, format.name), "");
    }
}

namespace
{

// Keeps the labels it is asked to draw.
class LabelRuler : public PTimeScaleView
{
public:
    explicit LabelRuler(const Veltraxon::Rect& frame) : PTimeScaleView(frame) {}
    void drawLabel(UDrawPort& port, const char16* text, const Veltraxon::Point& where) override
    {
        // Records the text as a copy along with its x, then hands on to the base class so that
        // drawing goes on as usual.
        labels.push_back({std::u16string(text), where.x});
        PTimeScaleView::drawLabel(port, text, where);
    }
    std::vector<std::pair<std::u16string, int32>> labels;
};

} // namespace

TEST_F(RulerTest, MusicalLabelsGoToBeatsFarEnoughFromTheBarLines)
{
    auto* labelled = new LabelRuler(URect(0, 0, 600, 20));
    window->addView(labelled);
    labelled->setTimeScale(scale());
    scale()->setDisplayFormat(TTimeDomain::kMusical);
    // 4/4 at 120 bpm: a bar is 2 s, 400 px at 0.005 s per pixel.
    scale()->setZoom(0.005);
    // With a label on each bar, the numbers found in between can be taken for beats.
    ASSERT_EQ(scale()->getLabelEvery(), 1);
    labelled->draw(URect(0, 0, 600, 20));
    std::vector<std::u16string> first;
    // Bar 2 starts at 400 px, so the filter keeps the first bar alone: one label for the bar line
    // and three for beats 100 px apart.
    for (const auto& [text, x] : labelled->labels)
        if (x >= 0 && x < 400) first.push_back(text);
    EXPECT_EQ(first, (std::vector<std::u16string>{u"1", u"2", u"3", u"4"}));
    // 150 px per bar: beats 37 px apart are too close to a bar line but the middle one.
    labelled->labels.clear();
    // A bar of 2 s now takes 150 px and a beat 37.5 px. Beats 2 and 4 are 37.5 px from a bar line,
    // while beat 3 is 75 px from both, so 1 and 3 remain.
    scale()->setZoom(2.0 / 150.0);
    labelled->draw(URect(0, 0, 600, 20));
    first.clear();
    for (const auto& [text, x] : labelled->labels)
        if (x >= 0 && x < 150) first.push_back(text);
    EXPECT_EQ(first, (std::vector<std::u16string>{u"1", u"3"}));
    // The window hands the view back with the reference it held.
    window->removeView(labelled);
    labelled->releaseRef();
}

TEST_F(RulerTest, LocatingBelowTheRulerZoomsWhileThePreferenceIsOn)
{
    // The preference is static and shared by all rulers, so the test checks that it starts on and
    // switches it back on at the end.
    ASSERT_TRUE(PTimeScaleView::isZoomWhileLocating());
    const double before = scale()->getZoom();
    // The same 20 px as in the shift drag, but without a modifier: locating zooms by the same
    // factor of 0.5.
    drag(Point(100, 10), {Point(100, 30)});
    EXPECT_NEAR(scale()->getZoom() / before, 0.5, 1e-9);
    PTimeScaleView::setZoomWhileLocating(false);
    const double kept = scale()->getZoom();
    drag(Point(100, 10), {Point(100, 30)});
    EXPECT_DOUBLE_EQ(scale()->getZoom(), kept);
    PTimeScaleView::setZoomWhileLocating(true);
}

namespace
{

// Counts the calls it gets. The two takes flags decide whether it claims the pointer or the click,
// so a test can switch from claiming to refusing halfway through.
class RecordingHook : public ITimeScaleHook
{
public:
    void draw(UDrawPort&, PTimeScaleView&) override { ++draws; }
    bool getColour(UColor& colour, int32 which) override
    {
        // Supplies a colour for index 0 only; for others it returns false and leaves the argument
        // as it was.
        if (which != 0) return false;
        colour = UColor::fromRgb(0x102030);
        return true;
    }
    bool onMouseMove(PTimeScaleView&, const Point& where) override
    {
        // The position is noted before answering, so it is known even when the hook declines the
        // pointer.
        lastMove = where;
        return takesPointer;
    }
    bool onMouseDown(PTimeScaleView&, const Point&) override { return takesClicks; }
    void attach(PTimeScaleView&) override { ++attached; }
    void detach(PTimeScaleView&) override { ++detached; }
    int32 draws = 0;
    int32 attached = 0;
    int32 detached = 0;
    bool takesPointer = true;
    bool takesClicks = true;
    Point lastMove;
};

} // namespace

TEST_F(RulerTest, AHookDrawsOverTheRulerAndTakesThePointerFirst)
{
    // The hook lives on the stack and the ruler outlives it, so it must be taken off before the
    // test ends.
    RecordingHook hook;
    ruler->setHook(&hook);
    EXPECT_EQ(hook.attached, 1);
    ruler->draw(URect(0, 0, 100, 20));
    EXPECT_EQ(hook.draws, 1);
    ruler->showTransportCycle(true);
    device->setLocators(atPixel(100), atPixel(300), false);
    // This point is 4 px from the left locator and would light the left handle. While the hook
    // claims the pointer that flag stays off; once it declines, the same move sets it.
    ruler->onMouseMove(Point(104, 3));
    EXPECT_TRUE(ruler->getViewerFlags() & PTimeScaleView::kHookHasPointer);
    EXPECT_FALSE(ruler->getViewerFlags() & PTimeScaleView::kOverLeftHandle);
    hook.takesPointer = false;
    ruler->onMouseMove(Point(104, 3));
    EXPECT_FALSE(ruler->getViewerFlags() & PTimeScaleView::kHookHasPointer);
    EXPECT_TRUE(ruler->getViewerFlags() & PTimeScaleView::kOverLeftHandle);
    ruler->onMouseLeave(Point(-1, -1));
    // The hook hears of the leave through its mouse-move call, the one place where lastMove is
    // written.
    EXPECT_EQ(hook.lastMove.x, -1);
    EXPECT_EQ(ruler->getViewerFlags() & PTimeScaleView::kHoverBits, 0u);
    // A click the hook takes does not locate.
    const double shown = device->getDisplayTimeValue().getTime().seconds();
    UController::instance().setMouseButtons(0);
    EXPECT_TRUE(ruler->onMouseDown(Point(200, 12)));
    EXPECT_DOUBLE_EQ(device->getDisplayTimeValue().getTime().seconds(), shown);
    ruler->setHook(nullptr);
    EXPECT_EQ(hook.detached, 1);
}

TEST_F(RulerTest, WithoutAControllerAClickTracksALineAndSetsTheCursor)
{
    // This ruler is added straight to the window with a scale of its own, so no editor controller
    // takes part. At 0.1 s per pixel, 100 s need 1000 px, so x 80 lies well inside the scale.
    auto* free = new PTimeScaleView(URect(0, 40, 300, 60));
    auto* own = new PTimeScale;
    own->setEnd(seconds(100.0));
    own->setZoom(0.1);
    free->setTimeScale(own);
    window->addView(free);
    free->showCursor(true);
    Platform::Surface* surface = window->getBackBuffer();
    free->draw(URect(0, 0, 300, 20));
    surface->flush();
    Veltraxon::Point probe(80, 10);
    free->localToGlobal(probe);
    // Samples the pixel where the drag will end, before any tracking line is drawn. Finding the
    // same value afterwards shows that the line was erased again.
    const uint32 before = surface->getStraightPixel(probe.x, probe.y);
    PTimeScaleView* kept = ruler;
    // Points the fixture's helpers at the free ruler, since drag() works on that member, and puts
    // the editor's ruler back straight after.
    ruler = free;
    drag(Point(50, 10), {Point(80, 10), Point(80, 12)});
    ruler = kept;
    EXPECT_EQ(free->getCursorX(), 80);
    surface->flush();
    EXPECT_EQ(surface->getStraightPixel(probe.x, probe.y), before); // the line went
    window->removeView(free);
    free->releaseRef();
    own->releaseRef();
}

TEST(RulerBitmapFonts, TheLargeFontAboveTheThresholdBetweenTheHeights)
{
    UBitmapFont small;
    UBitmapFont large;
    PTimeScaleBitmapFontView view(URect(0, 0, 100, 20), &small, &large);
    // The threshold is the small height plus half the difference, rounded down: heights of 8 and
    // 13 would give 10. At the threshold itself the small font is still used; one pixel more
    // brings the large one.
    const int32 threshold = view.getSizeThreshold();
    EXPECT_EQ(threshold, small.getHeight() + (large.getHeight() - small.getHeight()) / 2);
    EXPECT_EQ(view.fontFor(threshold), &small);
    EXPECT_EQ(view.fontFor(threshold + 1), &large);
    EXPECT_TRUE(view.isA("PTimeScaleView"));
}

namespace
{

// A tool with a cursor of its own, or none.
class CursorTool : public GTool
{
public:
    UCursor* getCursor(const Point& where) override
    {
        lastMove = where;
        if (!ownCursor) return nullptr;
        UCursor* cursor = UCursor::getCursor(4);
        // Adds a reference to the shared cursor, so the caller receives one of its own. A null
        // result means the tool has no cursor for this point.
        if (cursor) cursor->retain();
        return cursor;
    }
    void mouseMoved(const Point&, bool inside) override { movedInside = inside; }
    bool ownCursor = true;
    bool movedInside = false;
    Point lastMove;
};

} // namespace

TEST_F(RulerTest, AToolWithACursorOfItsOwnEndsTheHover)
{
    ruler->showTransportCycle(true);
    device->setLocators(atPixel(100), atPixel(300), false);
    auto* tool = new CursorTool;
    ruler->setTool(tool);
    // The pointer is over the left handle, yet no hover flag is set while the tool supplies a
    // cursor. The same move after ownCursor is turned off brings the handle zone back.
    ruler->onMouseMove(Point(104, 3));
    EXPECT_TRUE(tool->movedInside);
    EXPECT_EQ(ruler->getViewerFlags() & PTimeScaleView::kHoverBits, 0u);
    tool->ownCursor = false;
    ruler->onMouseMove(Point(104, 3));
    EXPECT_TRUE(ruler->getViewerFlags() & PTimeScaleView::kOverLeftHandle);
    // The tool is taken off the ruler before the test drops its own reference.
    ruler->setTool(nullptr);
    tool->releaseRef();
}
