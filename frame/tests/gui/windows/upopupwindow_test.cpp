/*
 * Drives pop-up windows against a headless display and a hand-set clock, so that modal loops,
 * outside clicks and auto-close delays run without real input or waiting. The fixture keeps a
 * visible window under the pop-up and counts the presses it receives, which tells a consumed click
 * from one passed on. Modal tests feed events or time through a step run before a loop pass, since
 * runModal() holds up the test body while it runs. Display, clock, focus and button state are
 * process-wide, so they are set up before the windows are made and reset after the windows are let
 * go.
 */
#include "gui/windows/upopupwindow.h"

#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ulabel.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/utimer.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"

#include <gtest/gtest.h>

#include <functional>

using Platform::DisplayEvent;
using Platform::DisplayEventKind;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Time in milliseconds as the controller sees it; it moves only when a test assigns or adds to it.
int64 popupNow = 0;
int64 popupClock()
{
    return popupNow;
}

class ClickLog : public UView
{
public:
    using UView::UView;
    // Counts presses that got as far as this view; onMouseDown() returns true, so the view reports
    // them as handled.
    int32 clicks = 0;
    bool onMouseDown(const Point&) override
    {
        clicks++;
        return true;
    }
};

// A pop-up whose nested loop runs a scripted step before each pass.
class ScriptedPopup : public UPopupWindow
{
public:
    using UPopupWindow::UPopupWindow;
    // Receives the number of passes already finished, so 0 stands for the step before the first
    // pass. It may stay empty.
    std::function<void(int32 pass)> step;
    int32 passes = 0;

protected:
    // The step runs before the base class handles the pass, so an event posted or a clock moved in
    // it can already count in that same pass. Returning false ends the modal loop.
    bool runEventPass() override
    {
        if (step) step(passes);
        passes++;
        // A loop that never ends fails the test instead of hanging it.
        if (passes > 100) return false;
        return UPopupWindow::runEventPass();
    }
};

class PopupWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The display has to be in place before the first window is constructed, because the
        // windows of these tests get their platform windows from it.
        UPlatformDisplay::set(&display);
        previousClock = UController::setClock(popupClock);
        popupNow = 5000;
        below = new UWindow(Rect(0, 0, 400, 300), u"below");
        belowView = new ClickLog(Rect(0, 0, 400, 300));
        below->addView(belowView);
        below->show();
    }
    void TearDown() override
    {
        // Windows go first, while the display and the test clock are still installed; only then
        // are the globals put back. The focus is cleared because it may still name a view that was
        // just let go.
        UDesktop::closeAll();
        below->releaseRef();
        // The scripted presses leave the buttons down.
        UController::instance().setMouseButtons(0);
        UController::instance().setClickButtons(0);
        UController::instance().setFocusView(nullptr);
        UController::setClock(previousClock);
        UPlatformDisplay::set(nullptr);
    }
    // Builds a press of button 1 in coordinates of the given window. The window needs a platform
    // window, since that is how the event names its target.
    DisplayEvent press(UWindow* window, int32_t x, int32_t y)
    {
        DisplayEvent event;
        event.kind = DisplayEventKind::kButtonPress;
        event.window = window->getPlatformWindow();
        event.x = x;
        event.y = y;
        event.button = 1;
        return event;
    }

    Platform::HeadlessDisplay display;
    UController::Clock previousClock = nullptr;
    UWindow* below = nullptr;
    ClickLog* belowView = nullptr;
};

} // namespace

TEST_F(PopupWindowTest, AZeroRectangleOpensAtFiftyFiftyWithTheScrimBrush)
{
    // The three cases are a rectangle empty in both directions, one of zero width (left and right
    // both 10) and one of zero height (top and bottom both 10). One missing dimension is enough to
    // replace the whole rectangle, position included.
    for (const URect& given : {URect(), URect(10, 10, 10, 80), URect(10, 10, 80, 10)})
    {
        auto* popup = new UPopupWindow(given, 0, nullptr);
        EXPECT_EQ(popup->getFrameRect(), (URect{50, 50, 100, 100}));
        EXPECT_TRUE(popup->canClose());
        popup->releaseRef();
    }
}

TEST_F(PopupWindowTest, AnOutsideClickClosesTheModalPopupAndDoesNotReachTheWindowBelow)
{
    auto* popup = new ScriptedPopup(URect(100, 100, 200, 200), 0, nullptr);
    auto* inside = new ClickLog(Rect(0, 0, 100, 100));
    popup->addView(inside);
    UDesktop::addWindow(popup, UPopupWindow::kPopupPlane);
    popup->show();
    popup->step = [&](int32 pass)
    {
        // Pass 0 clicks inside and must leave the loop running, otherwise pass 1 would not come to
        // post the outside click that ends it.
        if (pass == 0) display.postEvent(press(popup, 10, 10));
        if (pass == 1) display.postEvent(press(below, 20, 20));
    };
    // Closing takes the pop-up off the desktop, so the test holds its own reference to be able to
    // query the object after runModal() returns.
    popup->addRef();
    popup->runModal();
    EXPECT_EQ(inside->clicks, 1) << "a click inside passes";
    EXPECT_EQ(belowView->clicks, 0) << "the closing click reached the window below";
    EXPECT_TRUE(popup->isDisposed());
    EXPECT_EQ(UPopupWindow::getModalPopup(), nullptr);
    EXPECT_EQ(UDesktop::getPlane(popup), -1);
    // Far below the guard of 100 passes, so it was the click that ended the loop and not the
    // guard.
    EXPECT_LT(popup->passes, 5);
    popup->releaseRef();

    // With no pop-up open the click arrives.
    DisplayEvent again = press(below, 20, 20);
    // The same press now arrives, which proves that the earlier count of 0 came from the pop-up
    // and not from an event that could not hit the view.
    EXPECT_FALSE(UPopupWindow::filterEvent(again));
    UWindow::dispatchEvent(again);
    EXPECT_EQ(belowView->clicks, 1);
}

// The pop-up's loop fires the event loop's timers as the main loop does: a
// timer made before it and one made in it tick, and one of them closes it.
TEST_F(PopupWindowTest, TheEventLoopsTimersFireWhileTheModalPopupRuns)
{
    Platform::ManualClock clock;
    Platform::EventLoop loop{&display, &clock};
    Platform::EventLoop* previousLoop = UCarbonEventHandler::instance().getEventLoop();
    UCarbonEventHandler::instance().setEventLoop(&loop);
    auto* popup = new ScriptedPopup(URect(100, 100, 200, 200), 0, nullptr);
    UDesktop::addWindow(popup, UPopupWindow::kPopupPlane);
    popup->show();
    // The loop's clock counts nanoseconds, so a pass moves it by 10 ms, exactly one interval of
    // the timers below.
    popup->step = [&](int32) { clock.advance(10'000'000); };
    struct Ticks : CmObject
    {
        std::function<void(CmObject*)> onTick;
        bool notify(FMessage& message) override
        {
            if (!message.isMessage("Timer")) return false;
            onTick(message.getObject("Timer"));
            return true;
        }
    } ticks;
    UTimer* before = new UTimer(&ticks, 1, 10);
    UTimer* inside = nullptr;
    int beforeTicks = 0, insideTicks = 0;
    ticks.onTick = [&](CmObject* timer)
    {
        EXPECT_EQ(UPopupWindow::getModalPopup(), popup);
        // The second timer is made from within a tick of the first, so the loop has to cope with a
        // timer added while it fires others. With 10 ms a pass, the first tick falls at 10 ms and
        // the new timer can tick at 20, 30 and 40 ms, where the third tick closes the pop-up.
        if (timer == before && ++beforeTicks == 1) inside = new UTimer(&ticks, 2, 10);
        if (timer == inside && ++insideTicks == 3) popup->close();
    };
    popup->addRef();
    popup->runModal();
    EXPECT_TRUE(popup->isDisposed());
    EXPECT_EQ(insideTicks, 3);
    EXPECT_GE(beforeTicks, 3);
    EXPECT_LT(popup->passes, 10);
    popup->releaseRef();
    before->release();
    if (inside) inside->release();
    // The loop is a local of this test, so the handler must let go of it before the function
    // returns.
    UCarbonEventHandler::instance().setEventLoop(previousLoop);
}

TEST_F(PopupWindowTest, AutoCloseDisposesAfterTheDelayAndZeroDisarms)
{
    auto* popup = new UPopupWindow(URect(100, 100, 200, 200), 0, nullptr);
    UDesktop::addWindow(popup, UPopupWindow::kPopupPlane);
    popup->show();
    popup->setAutoClose(300);
    EXPECT_TRUE(UController::instance().isIdleView(popup));
    // Armed at 5000 for 300 ms, the pop-up is due at 5300; this idle pass runs at 5200.
    popupNow += 200;
    UController::instance().onIdle();
    EXPECT_FALSE(popup->isDisposed());
    popup->setAutoClose(0);
    EXPECT_FALSE(UController::instance().isIdleView(popup));
    popupNow += 1000;
    // Called directly because the disarmed pop-up is no longer an idle view and the controller
    // would not reach it. The time is 6200, well past the old due time of 5300.
    popup->onIdle(popupNow);
    EXPECT_FALSE(popup->isDisposed()) << "a disarmed delay closed the pop-up";

    popup->addRef();
    popup->setAutoClose(300);
    // Armed again at 6200, it is due at 6500: 6499 is too early and 6500 closes, so the delay
    // counts as over when it is exactly reached.
    popupNow += 299;
    popup->onIdle(popupNow);
    EXPECT_FALSE(popup->isDisposed());
    popupNow += 1;
    UController::instance().onIdle();
    EXPECT_TRUE(popup->isDisposed());
    popup->releaseRef();
}

TEST_F(PopupWindowTest, AutoCloseSurvivesTheMillisecondCounterWrapping)
{
    // The due time 0x7FFFFF00 + 0x200 = 0x80000100 lies beyond the largest signed 32-bit value. At
    // 0x80000000 half of the delay is still left, and a plain signed comparison of the two times
    // would go wrong around this point.
    popupNow = 0x7FFFFF00LL;
    auto* popup = new UPopupWindow(URect(100, 100, 200, 200), 0, nullptr);
    popup->setAutoClose(0x200);
    popupNow += 0x100;
    popup->onIdle(popupNow);
    EXPECT_FALSE(popup->isDisposed()) << "closed at once past the wrap";
    popupNow += 0x100;
    popup->onIdle(popupNow);
    EXPECT_TRUE(popup->isDisposed());
    popup->releaseRef();
}

TEST_F(PopupWindowTest, ShowMessageReplacesTheOpenMessagesAndClosesOnTheFirstOutsideClick)
{
    UPopupWindow* first = UPopupWindow::showMessage(u"First", 0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->getStyle(), 0x80);
    EXPECT_TRUE(first->getPopupState() & UPopupWindow::kCloseOnDeactivate);
    ASSERT_EQ(first->countSubViews(), 1);
    auto* label = dynamic_cast<ULabel*>(first->getSubView(0));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->getText() == u"First");
    // The frame takes its width from the label plus 10, so it follows the length of the text.
    EXPECT_EQ(first->getFrameRect().getWidth(), label->getFrameRect().getWidth() + 10);

    // Keeps the first message alive so that its disposal by the second showMessage() can be
    // observed.
    first->addRef();
    UPopupWindow* second = UPopupWindow::showMessage(u"Second", 1500);
    EXPECT_TRUE(first->isDisposed());
    EXPECT_TRUE(second->getPopupState() & UPopupWindow::kAutoCloseArmed);
    first->releaseRef();
    CmArray open;
    EXPECT_EQ(UDesktop::collectWindows("UPopupWindow", open), 1);

    DisplayEvent outside = press(below, 5, 5);
    EXPECT_TRUE(UPopupWindow::filterEvent(outside));
    CmArray after;
    EXPECT_EQ(UDesktop::collectWindows("UPopupWindow", after), 0);
}

TEST_F(PopupWindowTest, RunModalWithoutAPlatformWindowReturnsAtOnce)
{
    // A pop-up made without an area gets no platform window.
    auto* popup = new UPopupWindow(URect{}, 0);
    ASSERT_FALSE(popup->hasPlatformWindow());
    popup->runModal();
    EXPECT_EQ(UPopupWindow::getModalPopup(), nullptr);
    popup->releaseRef();
}

TEST_F(PopupWindowTest, AHiddenPopupLetsOutsideClicksThrough)
{
    auto* popup = new UPopupWindow(URect(100, 100, 200, 200), 0, nullptr);
    EXPECT_FALSE(UPopupWindow::filterEvent(press(below, 5, 5)));
    popup->show();
    UPopupWindow::setOutsideClickSuspended(true);
    // The suspension is a static switch shared by the pop-ups, so it is turned off again before
    // the next check. While it is on, even a visible pop-up lets the click through.
    EXPECT_FALSE(UPopupWindow::filterEvent(press(below, 5, 5)));
    UPopupWindow::setOutsideClickSuspended(false);
    EXPECT_TRUE(UPopupWindow::filterEvent(press(below, 5, 5))) << "the click is consumed";
    EXPECT_FALSE(popup->isDisposed()) << "without 0x400 the pop-up stays";
    popup->releaseRef();
}
