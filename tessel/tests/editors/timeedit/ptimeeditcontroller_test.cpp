// The time edit controller: zoom steps and their history, the coalesced
// refreshes, visible ranges, the display interval, and following the
// transport cursor with paging auto-scroll.
#include "tessel/tests/editors/timeedit/timeedittesting.h"

#include "editors/timeedit/pzoomhistory.h"
#include "editors/timescale/ptimescalevalues.h"
#include "editors/timescale/ptimesnapper.h"
#include "gui/editing/gmanipulator.h"
#include "gui/schemes/uscheme.h"
#include "gui/windows/udesktop.h"
#include "transport/values/ttimevalue.h"

#include <cmath>

using namespace TimeEditTesting;

namespace
{

// Drives a time edit controller through a test editor and reads the results back from the scale,
// the view, the scroll position and the test transport. Most tests call open() first, then set a
// known visible range, because the later pixel and zoom expectations depend on it. Time moves only
// when a test asks for it: idleFor and explicit onIdle times trigger delayed work, while step and
// playDevice bring in the transport. Zoom is measured in seconds per pixel, so a smaller value
// means closer in. Small subclasses of the snapper, the controller and the info line count or
// record what reaches them.
class TimeEditControllerTest : public EditorTest
{
};

} // namespace

TEST_F(TimeEditControllerTest, ZoomStepsInAndOutReturnTheFactor)
{
    open();
    ASSERT_TRUE(controller->setVisibleRange(seconds(100.0), seconds(160.0), true, false, 0));
    const double before = scale()->getZoom();
    controller->zoomStep(true);
    // One step in multiplies the seconds per pixel by 5/6, and the step out multiplies by 6/5.
    // From 0.12 that gives 0.1 and then 0.12 again, so equal numbers of steps in and out cancel.
    EXPECT_NEAR(scale()->getZoom() / before, 5.0 / 6.0, 1e-12);
    controller->zoomStep(false);
    EXPECT_NEAR(scale()->getZoom() / before, 1.0, 1e-12);
    // 1.3 may come back as 1.2999999999999998: the factors are compared relatively.
    scale()->setZoom(1.3);
    controller->zoomStep(true);
    controller->zoomStep(false);
    EXPECT_NEAR(scale()->getZoom() / 1.3, 1.0, 1e-12);
}

TEST_F(TimeEditControllerTest, ABurstOfZoomStepsRecordsOneHistoryEntry)
{
    open();
    const int32 before = controller->getZoomHistory()->count();
    controller->zoomStep(true);
    idleFor(500);
    // A step 500 ms after the last one joins its history entry, whatever the total zoom becomes.
    // The later step follows a pause of 1500 ms and opens an entry of its own.
    controller->zoomStep(true);
    EXPECT_EQ(controller->getZoomHistory()->count(), before + 1);
    idleFor(1500);
    controller->zoomStep(false);
    EXPECT_EQ(controller->getZoomHistory()->count(), before + 2);
}

TEST_F(TimeEditControllerTest, RefreshesCoalesceAfterABurstAndAfterASingleRequest)
{
    open();
    const uint32 soon = PTimeEditController::kRefreshSoon;
    const uint32 burst = PTimeEditController::kRefreshAfterBurst;
    controller->onIdle(fakeNow); // settles the start-up refresh
    // While the scale is being edited, a request waits under the burst flag: it is still pending
    // after 250 ms and done by 310 ms.
    controller->setScaleEditing(true);
    controller->requestRefresh();
    EXPECT_TRUE(controller->getStateFlags() & burst);
    idleFor(250);
    EXPECT_TRUE(controller->getStateFlags() & burst);
    // Zeroed just before the deadline, so that the count checked below can come only from the
    // delayed refresh and not from the request itself.
    view()->invalidations = 0;
    idleFor(60);
    EXPECT_FALSE(controller->getStateFlags() & burst);
    EXPECT_GT(view()->invalidations, 0);
    controller->setScaleEditing(false);

    // Without scale editing the same call raises the other flag, which has a shorter wait: pending
    // at 150 ms, done by 210 ms.
    controller->requestRefresh();
    EXPECT_TRUE(controller->getStateFlags() & soon);
    idleFor(150);
    EXPECT_TRUE(controller->getStateFlags() & soon);
    idleFor(60);
    EXPECT_FALSE(controller->getStateFlags() & soon);
}

TEST_F(TimeEditControllerTest, VisibleRangesAndTheMaximumZoom)
{
    open();
    const int32 width = visible().getWidth();
    // The width is a divisor in the expected zoom below, so the test stops here if the view has no
    // size.
    ASSERT_GT(width, 0);
    ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(100.0), true, true, 0));
    EXPECT_DOUBLE_EQ(controller->getLeftTimeValue()->getTime().seconds(), 0.0);
    EXPECT_EQ(scrollPosition(), 0);
    // With the fourth argument on, 100 seconds are fitted as 105, which leaves five percent of
    // room. A view 500 pixels wide ends at 0.21 seconds per pixel.
    EXPECT_NEAR(scale()->getZoom(), 105.0 / width, 1e-12);
    // An empty range changes nothing.
    EXPECT_FALSE(controller->setVisibleRange(seconds(50.0), seconds(50.0), true, false, 0));
    EXPECT_NEAR(scale()->getZoom(), 105.0 / width, 1e-12);

    // A negative factor is not refused: it selects the largest zoom the scale allows.
    controller->setZoomFactor(seconds(-1.0));
    EXPECT_DOUBLE_EQ(scale()->getZoom(), scale()->getMaxZoom());
}

TEST_F(TimeEditControllerTest, ZoomLastAfterTwoZoomFullShowsTheWholeRange)
{
    open();
    ASSERT_TRUE(controller->setVisibleRange(seconds(300.0), seconds(360.0), true, false, 0));
    // Setting a visible range does not by itself give zoomLast(true) anything to return to, so it
    // answers false.
    EXPECT_FALSE(controller->zoomLast(true)); // nothing kept yet
    controller->zoomFull();
    // The second call finds the whole range already showing. Going back afterwards must still land
    // on the whole range, and it must use up what was kept, as the last check confirms.
    controller->zoomFull();
    ASSERT_TRUE(controller->setVisibleRange(seconds(300.0), seconds(360.0), true, false, 0));
    ASSERT_TRUE(controller->zoomLast(false));
    EXPECT_DOUBLE_EQ(controller->getLeftTimeValue()->getTime().seconds(), 0.0);
    // The right edge may lie beyond the 1800 seconds at which the test editor's scale ends, hence
    // a lower bound and not an exact value.
    EXPECT_GE(controller->getRightTimeValue()->getTime().seconds(), 1800.0);
    // Nothing is kept any more.
    EXPECT_FALSE(controller->zoomLast(true));
}

TEST_F(TimeEditControllerTest, TheDisplayIntervalFollowsTheZoom)
{
    open();
    device->setDisplayMode(1);
    struct Case
    {
        double zoom;
        double interval;
    };
    // The interval is 250 times the zoom, but not less than 4. A zoom of 0.05 gives 12.5 and 0.2
    // gives 50, while 0.01 would give 2.5 and is raised to 4. The 0.2 case has to stay last,
    // because the check after the loop relies on the 50 it leaves in the device.
    for (const Case& c : {Case{0.05, 12.5}, Case{0.01, 4.0}, Case{0.001, 4.0}, Case{0.2, 50.0}})
    {
        scale()->setZoom(c.zoom);
        controller->updateDisplayInterval();
        EXPECT_DOUBLE_EQ(device->getDisplayInterval(), c.interval) << c.zoom;
    }
    // In another display mode the device keeps its interval.
    device->setDisplayMode(0);
    scale()->setZoom(0.05);
    controller->updateDisplayInterval();
    // A zoom of 0.05 would have produced 12.5 in mode 1, so the 50 shows that the update left the
    // device alone.
    EXPECT_DOUBLE_EQ(device->getDisplayInterval(), 50.0);
}

TEST_F(TimeEditControllerTest, TheCursorPagesOnePixelBeyondTheMargin)
{
    open();
    ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
    URect r = visible();
    // The margin is a tenth of the width less one pixel. For a visible part from 0 to 500 it is
    // 49, so a cursor at 451 stays put and one at 452 pages.
    const int32 margin = r.getWidth() / 10 - 1;
    controller->showCursorTime(atPixel(r.right - margin));
    EXPECT_EQ(scrollPosition(), 0);
    EXPECT_EQ(view()->getCursorX(), r.right - margin);
    controller->showCursorTime(atPixel(r.right - margin + 1));
    // After paging forward the cursor stands one margin from the left edge: 452 - 49 scrolls to
    // 403.
    EXPECT_EQ(scrollPosition(), r.right - margin + 1 - margin);
    // Back before the visible part: the cursor ends margin pixels from the right.
    r = visible();
    controller->showCursorTime(atPixel(r.left - 50));
    // In the same example the visible part now starts at 403 and the cursor goes to 353. The
    // formula gives 353 - 500 + 49 = -98, and the scroll position stops at 0.
    EXPECT_EQ(scrollPosition(), std::max(0, r.left - 50 - r.getWidth() + margin));
}

TEST_F(TimeEditControllerTest, ACycleWithItsRightLocatorInViewDoesNotPage)
{
    open();
    ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
    const URect r = visible();
    const int32 margin = r.getWidth() / 10 - 1;
    // The right locator is placed two pixels inside the right edge, so it lies in view but past
    // the paging margin.
    device->setLocators(seconds(1.0), atPixel(r.right - 2), false);
    device->setCycleActive(true);
    // The cycle is set on the device; after this step the transport must report it too, which the
    // assertion confirms before the cursor is moved.
    step();
    ASSERT_TRUE(transport->isCycleActive());
    // This is the very pixel that pages when no cycle is active, so the unchanged scroll position
    // is due to the cycle alone.
    controller->showCursorTime(atPixel(r.right - margin + 1));
    EXPECT_EQ(scrollPosition(), 0);
}

TEST_F(TimeEditControllerTest, StationaryCursorsNearTheStartKeepTheScrollAtZero)
{
    open();
    ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
    // The switch is static and belongs to the class, so it is not a setting of this one
    // controller.
    PTimeEditController::setStationaryCursors(true);
    controller->showCursorTime(atPixel(40));
    EXPECT_EQ(scrollPosition(), 0);
    EXPECT_EQ(view()->getCursorX(), 40);
    const URect r = visible();
    controller->showCursorTime(atPixel(r.getWidth()));
    // A stationary cursor is held at the middle of the view while the content scrolls beneath it.
    // At pixel 500 of a view 500 wide the scroll is 250; at pixel 40 it would be negative, so it
    // stays 0 and the cursor moves instead.
    EXPECT_EQ(scrollPosition(), r.getWidth() / 2);
}

TEST_F(TimeEditControllerTest, PositionsWhileAToolFollowsAPointAndOnTheSamePixelAreDropped)
{
    open();
    ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
    const int32 before = controller->getCursorPixel();
    // While a tool follows a point, transport positions are discarded, so the cursor pixel keeps
    // its old value.
    controller->setPointFollow(true);
    controller->displayTransportPosition(atPixel(100).seconds());
    EXPECT_EQ(controller->getCursorPixel(), before);
    controller->setPointFollow(false);
    controller->displayTransportPosition(atPixel(100).seconds());
    EXPECT_EQ(controller->getCursorPixel(), 100);
    // The view's cursor is moved behind the controller's back as a marker. The controller still
    // holds pixel 100, so sending that position again is dropped and the 7 survives; a redraw of
    // the cursor would have overwritten it.
    view()->setCursorPosition(7, false);
    controller->displayTransportPosition(atPixel(100).seconds());
    EXPECT_EQ(view()->getCursorX(), 7);
}

TEST_F(TimeEditControllerTest, TheTransportDisplayFollowsThePlayingTransport)
{
    open();
    EXPECT_TRUE(controller->isFollowingTransport());
    ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
    playDevice();
    step(1.0);
    step(1.0);
    EXPECT_GT(view()->getCursorX(), 0);
    // The view's cursor and the pixel the controller remembers must agree, because the controller
    // compares new positions with the remembered one.
    EXPECT_EQ(view()->getCursorX(), controller->getCursorPixel());
    controller->setFollowTransport(false);
    EXPECT_FALSE(controller->isFollowingTransport());
}

TEST_F(TimeEditControllerTest, TheZoomSliderAsksTheControllerToZoomAroundItsFocus)
{
    open();
    ASSERT_TRUE(controller->setVisibleRange(seconds(100.0), seconds(160.0), true, false, 0));
    PTimeScaleValue* value = scale()->getZoomValue();
    const double before = scale()->getZoom();
    // A position that maps within z / 10000 of the zoom asks nothing.
    value->setNormalized(static_cast<float>(scale()->normalizedOfZoom(before * 1.00001)));
    // The scale is told of the change directly, as an observer of its zoom value would be.
    scale()->update(value, UValue::kChanged);
    EXPECT_DOUBLE_EQ(scale()->getZoom(), before);
    // Any other position zooms to its factor, around the cursor.
    const float position = static_cast<float>(scale()->normalizedOfZoom(before * 2.0));
    value->setNormalized(position);
    scale()->update(value, UValue::kChanged);
    // The slider position is a float, so the zoom is compared closely with what that rounded
    // position maps to, and only loosely with the exact factor of 2.
    EXPECT_NEAR(scale()->getZoom(), scale()->zoomOfNormalized(position), 1e-9);
    EXPECT_NEAR(scale()->getZoom() / before, 2.0, 1e-3);
}

TEST(TimeScaleColors, TheSchemesNamedGridColoursReplaceTheDefaults)
{
    // The grid colours are static and shared by all scales, so the test starts from the defaults
    // and puts them back at its end.
    PTimeScale::resetGridColors();
    EXPECT_EQ(PTimeScale::getGridColor(PTimeScale::kEditorColors, 3).getRGB(), UColor::getStandardRGB(8));
    UScheme* scheme = UScheme::getDefault();
    ASSERT_NE(scheme, nullptr);
    const UColor green = UColor::fromRgb(0x00C000);
    scheme->setNamedColor("projVGridColor2", &green);
    PTimeScale::loadGridColors();
    // The name ends in the index it replaces, here 2 of the project colours. The mask compares
    // only the 24 colour bits. The editor colour of the same index keeps its default.
    EXPECT_EQ(PTimeScale::getGridColor(PTimeScale::kProjectColors, 2).getRGB() & 0xFFFFFF, 0x00C000u);
    EXPECT_EQ(PTimeScale::getGridColor(PTimeScale::kEditorColors, 2).getRGB(), UColor::getStandardRGB(6));
    scheme->setNamedColor("projVGridColor2", nullptr);
    PTimeScale::resetGridColors();
}

namespace
{

// Lets a test choose the answer to skipsPixelSnap, ignores offsets that are set and counts how
// often the offset is cleared.
class TestSnapper : public PTimeSnapper
{
public:
    explicit TestSnapper(CmObject* owner, bool skips = false) : PTimeSnapper(owner), skips(skips) {}
    bool skipsPixelSnap() override { return skips; }
    void setOffset(TTime&) override {}
    void clearOffset() override { ++cleared; }
    bool skips;
    int32 cleared = 0;
};

} // namespace

TEST_F(TimeEditControllerTest, AManipulatorThatDoesNotSnapKeepsTheViewFromSnapping)
{
    class RigidManipulator : public GManipulator
    {
    public:
        bool isSnapping() override { return false; }
    };
    open();
    auto* free = new GManipulator;
    auto* rigid = new RigidManipulator;
    controller->getSnapValue()->setValue(1);
    // Without a manipulator the switch alone decides. A manipulator can only forbid snapping: with
    // the switch off, even one that snaps gets none.
    EXPECT_TRUE(view()->canSnap(nullptr));
    EXPECT_TRUE(view()->canSnap(free));
    EXPECT_FALSE(view()->canSnap(rigid));
    controller->getSnapValue()->setValue(0);
    EXPECT_FALSE(view()->canSnap(free));
    free->releaseRef();
    rigid->releaseRef();
}

TEST_F(TimeEditControllerTest, TheSnapperSnapsPixelsOnlyWhileTheSwitchIsOn)
{
    open();
    ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
    scale()->getSnapValue()->setValue(3); // a second
    const double perPixel = scale()->getZoom();
    // 1.3 seconds lies nearest to the grid line at 1 second. At 0.12 seconds per pixel it is pixel
    // 11, and the snapped result is pixel 8.
    const int32 pixel = static_cast<int32>(std::lround(1.3 / perPixel));
    auto* snapper = new TestSnapper(controller);
    int32 x = pixel;
    EXPECT_TRUE(snapper->snapPixel(x, 0));
    EXPECT_EQ(x, pixel); // the switch is off
    controller->getSnapValue()->setValue(1);
    EXPECT_TRUE(snapper->snapPixel(x, 0));
    EXPECT_EQ(x, static_cast<int32>(std::lround(1.0 / perPixel)));
    TTime t = seconds(2.7);
    // Backward snapping takes the grid line before the time, so 2.7 becomes 2.0 where the nearest
    // line would be 3.0.
    EXPECT_TRUE(snapper->snapTime(t, 0, PTimeScale::kBackward));
    EXPECT_DOUBLE_EQ(t.seconds(), 2.0);
    TestSnapper skipping(controller, true);
    x = pixel;
    // The switch is still on here, so the false answer and the untouched pixel come from
    // skipsPixelSnap.
    EXPECT_FALSE(skipping.snapPixel(x, 0));
    EXPECT_EQ(x, pixel);
    // The editor's views hand out its snapper; a finished manipulation clears the offset.
    controller->setSnapper(snapper);
    EXPECT_EQ(view()->getSnapper(), snapper);
    FMessage finished("ManipulatorFinished");
    view()->notify(finished);
    EXPECT_EQ(snapper->cleared, 1);
    snapper->releaseRef();
}

TEST_F(TimeEditControllerTest, TheScaleFollowsTheTransportsRatesUnlessItsFormatIsFixed)
{
    open();
    const double rate = transport->getSampleRate();
    scale()->setDisplayFormat(TTimeDomain::kSamples);
    transport->setSampleRate(96000.0);
    // The period is the length of one sample in seconds, so its reciprocal is the rate the scale
    // works with.
    EXPECT_DOUBLE_EQ(1.0 / scale()->getDomain().getPeriod(), 96000.0);
    scale()->setDisplayFormat(TTimeDomain::kFrames25);
    transport->setFrameRateType(TTimeDomain::kFrames30);
    // The transport's frame rate type overrides the 25 frames chosen just before, because the
    // format is not yet fixed.
    EXPECT_EQ(scale()->getDomain().getType(), TTimeDomain::kFrames30);
    // Fixed: neither the frame rate nor the sample rate reach it.
    scale()->setFixedFormat();
    transport->setFrameRateType(TTimeDomain::kFrames24);
    EXPECT_EQ(scale()->getDomain().getType(), TTimeDomain::kFrames30);
    // A fixed format can still be changed by an explicit call; only changes coming from the
    // transport are kept out.
    scale()->setDisplayFormat(TTimeDomain::kSamples);
    const double fixedRate = 1.0 / scale()->getDomain().getPeriod();
    transport->setSampleRate(48000.0);
    EXPECT_DOUBLE_EQ(1.0 / scale()->getDomain().getPeriod(), fixedRate);
    transport->setFrameRateType(TTimeDomain::kFrames25);
    transport->setSampleRate(rate);
}

namespace
{

// An info line that counts its "invalid" messages.
class CountingInfoLine : public UView
{
public:
    explicit CountingInfoLine(const Veltraxon::Rect& rect) : UView(rect) {}
    // Counts the message and still passes it to the base class, so the line behaves like an
    // ordinary view.
    bool notify(FMessage& message) override
    {
        if (message.isMessage("invalid")) ++invalidated;
        return UView::notify(message);
    }
    int32 invalidated = 0;
};

// An editor with an info line.
class InfoLineController : public PTimeEditController
{
public:
    UView* createInfoView(const Veltraxon::Rect& rect) override { return new CountingInfoLine(rect); }
};

class InfoLineTest : public EditorTest
{
protected:
    PTimeEditController* makeController() override { return new InfoLineController; }
};

} // namespace

TEST_F(InfoLineTest, TheInfoLineIsBuiltTwentyEightHighAndShownOrHiddenByItsValue)
{
    open();
    UView* info = controller->getInfoView();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getHeight(), 28);
    EXPECT_EQ(info->getParent(), frame);
    // The ruler's third ancestor starts at 28, directly below the info line, so the two do not
    // overlap.
    EXPECT_EQ(controller->getRuler()->getParent()->getParent()->getParent()->getFrameRect().top, 28);
    UValue* shown = controller->getShowInfoValue();
    shown->setValueAndUpdate(0);
    EXPECT_EQ(info->getParent(), nullptr);
    EXPECT_EQ(controller->getInfoView(), info); // the controller keeps it
    shown->setValueAndUpdate(1);
    EXPECT_EQ(info->getParent(), frame);
    shown->setValueAndUpdate(0);
}

namespace
{

// Keeps the analysis requests its views send.
class AnalysingController : public PTimeEditController
{
public:
    // Analysis requests are recorded and end here; every other message goes on to the base
    // controller, which needs it to work normally.
    bool notify(FMessage& message) override
    {
        if (message.isMessage("AnalyseDisplay"))
        {
            int64 position = 0;
            message.getInt("Position", position);
            positions.push_back(static_cast<int32>(position));
            return true;
        }
        return PTimeEditController::notify(message);
    }
    std::vector<int32> positions;
};

class AnalysisTest : public EditorTest
{
protected:
    PTimeEditController* makeController() override { return new AnalysingController; }
};

} // namespace

TEST_F(AnalysisTest, AnAnalysisRequestAtMostEverySixtyMilliseconds)
{
    open();
    auto* analysing = static_cast<AnalysingController*>(controller);
    TestTimeView* v = view();
    v->setViewerFlag(PTimeView::kAnalysisEnabled, true);
    v->setCursorPosition(42, false);
    // The idle times are passed in directly and fakeNow stays put, so the calls come at 61, 91,
    // 122 and 261 ms after it.
    v->onIdle(fakeNow + 61);
    ASSERT_EQ(analysing->positions.size(), 1u);
    EXPECT_EQ(analysing->positions[0], 42);
    v->setCursorPosition(43, false);
    // Only 30 ms after the first request the new position 43 is held back, not lost: the call at
    // 122 ms sends it.
    v->onIdle(fakeNow + 61 + 30);
    EXPECT_EQ(analysing->positions.size(), 1u);
    v->onIdle(fakeNow + 61 + 61);
    ASSERT_EQ(analysing->positions.size(), 2u);
    EXPECT_EQ(analysing->positions[1], 43);
    v->onIdle(fakeNow + 61 + 200); // nothing pending
    EXPECT_EQ(analysing->positions.size(), 2u);
}

TEST_F(TimeEditControllerTest, ANewWorkAreaWidthRefitsTheViews)
{
    open();
    ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
    // The lane gets shorter, but the scale keeps its end of 1800 seconds until something makes the
    // controller refit.
    lanes[0]->end = 900.0;
    controller->windowSized(URect(0, 0, 600, 200), URect(0, 0, 600, 300));
    EXPECT_DOUBLE_EQ(scale()->getEnd().seconds(), 1800.0); // the height alone changes nothing
    // The arguments are the old and the new size. The width going from 600 to 500 triggers the
    // refit, which picks up the lane's new end.
    controller->windowSized(URect(0, 0, 600, 200), URect(0, 0, 500, 200));
    EXPECT_DOUBLE_EQ(scale()->getEnd().seconds(), 900.0);
}

TEST_F(TimeEditControllerTest, AManipulationSuspendsAutoScrollAndHoldsTheCursorStill)
{
    open();
    ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
    playDevice();
    FMessage begin("Begin Manipulation");
    controller->notify(begin);
    EXPECT_TRUE(controller->getStateFlags() & PTimeEditController::kManipulating);
    EXPECT_EQ(controller->getAutoScrollValue()->getValue(), 0);
    // While it lasts the cursor pixel moves but nothing scrolls.
    const URect r = visible();
    // Without a manipulation, a cursor 50 pixels past the right edge would page the view.
    controller->showCursorTime(atPixel(r.right + 50));
    EXPECT_EQ(scrollPosition(), 0);
    FMessage end("End Manipulation");
    controller->notify(end);
    EXPECT_FALSE(controller->getStateFlags() & PTimeEditController::kManipulating);
}

TEST_F(TimeEditControllerTest, ZoomingKeepsTheAnchorInTheMiddleOrInItsPlace)
{
    open();
    ASSERT_TRUE(controller->setVisibleRange(seconds(100.0), seconds(160.0), true, false, 0));
    // The cursor (0 s) lies outside: the step zooms around the middle.
    controller->zoomStep(true);
    const double middle = (controller->getLeftTimeValue()->getTime().seconds() +
                           controller->getRightTimeValue()->getTime().seconds()) /
                          2.0;
    // The tolerance is two pixels' worth of time, since the edges fall on whole pixels after the
    // zoom.
    EXPECT_NEAR(middle, 130.0, 2.0 * scale()->getZoom());
    // Not centred: the anchor keeps its distance from the left edge.
    const TTime anchor = atPixel(scrollPosition() + 50);
    // The anchor starts 50 pixels from the left edge. Its pixel changes when the zoom halves, so
    // the scroll position has to move with it; one pixel of rounding is allowed.
    controller->zoomBy(anchor, 0.5, true, false, 0);
    int32 x = 0;
    scale()->timeToPixel(anchor, x);
    EXPECT_NEAR(x - scrollPosition(), 50, 1);
}

TEST_F(InfoLineTest, RedrawingAllEditorsTellsTheirInfoLines)
{
    open();
    // redrawAllEditors finds an editor through the controller of a window on the desktop, so the
    // window needs both the controller and its place there.
    window->setController(static_cast<CmObject*>(controller));
    window->retain();
    UDesktop::addWindow(window, UDesktop::kDocumentPlane); // takes over that reference
    auto* info = static_cast<CountingInfoLine*>(controller->getInfoView());
    PTimeEditController::redrawAllEditors();
    EXPECT_EQ(info->invalidated, 1);
    window->setController(static_cast<CmObject*>(nullptr));
    PTimeEditController::redrawAllEditors();
    EXPECT_EQ(info->invalidated, 1); // a window of another controller is left alone
    UDesktop::removeWindow(window);  // releases the reference it took over
}
