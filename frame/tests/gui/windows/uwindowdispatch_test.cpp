// The road of platform records through the event bridge to the windows: the
// size answer, the window manager's minimize and maximize, wheel routing,
// the pop-ups' outside-click rule, tool tips, the window mover, activation,
// run mode 3, the idle counter and composed keys.

#include "windowtesting.h"

#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/text/utextedit.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uscrollview.h"
#include "gui/windows/upanel.h"
#include "gui/windows/upopupwindow.h"
#include "gui/windows/utooltipcollection.h"
#include "gui/windows/uwindowmover.h"
#include "platform/display/eventloop.h"

#include <functional>
#include <string>
#include <vector>

using Platform::DisplayEvent;
using Platform::DisplayEventKind;
using Veltraxon::Point;
using Veltraxon::Rect;
using namespace WindowTesting;

namespace
{

// The tests' own time in milliseconds. It stands still until a test or an idle client adds to it,
// so waits such as the tool tip's delay pass without real waiting.
int64 dispatchNow = 0;
// A plain function, because SetUp hands its address to UController::setClock and keeps the one it
// replaces for TearDown.
int64 dispatchClock()
{
    return dispatchNow;
}

// Views that record what reaches them under a name of their own.
class WheelLog : public UView
{
public:
    // The log belongs to the test body and is held by reference, while the view lives on until
    // TearDown closes the windows. No wheel record may therefore reach the view after the test
    // body has returned.
    WheelLog(const Rect& frame, std::vector<std::string>& log, std::string name)
        : UView(frame), log(log), name(std::move(name))
    {
    }
    bool notify(FMessage& message) override
    {
        // A message other than the wheel is refused here and does not go on to UView::notify. The
        // true below marks the wheel as taken, which ends the routing: a single record leaves a
        // single name in the log.
        if (!message.isMessage("Wheel")) return false;
        log.push_back(name);
        return true;
    }
    std::vector<std::string>& log;
    std::string name;
};

// Does what WheelLog does, but as a real UScrollView, since sideways wheel routing looks for
// scroll views and passes a plain view by. Nothing scrolls, because notify answers in place of the
// base class.
class ScrollLog : public UScrollView
{
public:
    ScrollLog(const Rect& frame, std::vector<std::string>& log, std::string name)
        : UScrollView(frame), log(log), name(std::move(name))
    {
    }
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Wheel")) return false;
        log.push_back(name);
        return true;
    }
    std::vector<std::string>& log;
    std::string name;
};

// A text edit that logs the wheel under the fixed name "edit". It has to be a UTextEdit, as the
// routing prefers the edited text and not just a view that has the focus.
class EditLog : public UTextEdit
{
public:
    EditLog(const URect& frame, std::vector<std::string>& log)
        : UTextEdit(frame, 0, nullptr, u"", 0), log(log)
    {
    }
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Wheel")) return false;
        log.push_back("edit");
        return true;
    }
    std::vector<std::string>& log;
};

// Counts presses and takes each one. Taking it matters as much as the count: a press that a view
// takes does not start the window mover.
class Clicks : public UView
{
public:
    using UView::UView;
    bool onMouseDown(const Point&) override
    {
        clicks++;
        return true;
    }
    int32 clicks = 0;
};

// A window manager that acts later, or never: requests change nothing until
// the test reports the state.
class LaterDisplay : public Platform::HeadlessDisplay
{
public:
    // The 0 it starts with stands for a desktop that names no time, and the bridge then answers
    // its own 400. A test sets desktopDoubleClick to play a desktop that does name one.
    int32_t getDoubleClickTime() const override { return desktopDoubleClick; }
    int32_t desktopDoubleClick = 0;

protected:
    // With this and the next override empty, a request to iconify or maximize has no effect, so
    // the gap between asking and display.reportState() can be checked.
    void iconifyNative(Platform::WindowId, WindowRecord&, bool) override {}
    void maximizeNative(Platform::WindowId, WindowRecord&, bool) override {}
};

// Puts a headless display, an event loop and a hand-driven clock under the process-wide
// controller, bridge and desktop. Those outlive the fixture, so whatever a test changes in them
// has to be put back in TearDown, or the next test starts from it.
class DispatchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Set before a test makes its first window, as a window gets its platform window from this
        // display on construction.
        UPlatformDisplay::set(&display);
        // The size test's caps, 1280 wide and 1024 high, come from this area.
        UDesktop::setWorkArea(URect(0, 0, 1280, 1024));
        // The pumps here need no idle timer: the first one of the process
        // would otherwise take the program's use of it for good.
        UCarbonEventHandler::setTimerPending(false);
        UCarbonEventHandler::instance().setEventLoop(&loop);
        previousClock = UController::setClock(dispatchClock);
        // Each test starts from the same moment, whatever time an earlier one had added.
        dispatchNow = 5000;
        UController::instance().setMouseButtons(0);
    }
    // The order counts: tip, focus and mouse view are let go while their windows still exist, then
    // the windows are closed, and the display is taken away last, so that closing still finds it.
    void TearDown() override
    {
        UToolTipCollection::instance().hide();
        // A test may end in the background, as the outside-click test does with its last focus-out
        // record. The next test expects an active application.
        if (!UCarbonEventHandler::isApplicationActive()) UCarbonEventHandler::applicationActivated(true);
        UCarbonEventHandler::setRunMode(0);
        UController::instance().setMouseButtons(0);
        UController::instance().setClickButtons(0);
        UController::instance().setFocusView(nullptr);
        UController::instance().setMouseView(nullptr);
        UController::setClock(previousClock);
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        // The loop is a member of this fixture and dies with it, while the bridge lives on and
        // would keep a dangling pointer.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        UCarbonEventHandler::setTimerPending(true);
        UPlatformDisplay::set(nullptr);
    }
    // Hands every queued record through the bridge.
    void pump()
    {
        // This goes straight to dispatch(), without the event loop and its idle work. Records that
        // a handler posts meanwhile are handed on in the same call. The event is local, so a pump
        // started inside a handler does not overwrite the one being dispatched.
        DisplayEvent event;
        while (display.nextEvent(event))
            UCarbonEventHandler::dispatch(event);
    }
    // Makes a window, gives it to the desktop and shows it. The caller takes no reference of its
    // own: the window goes with dispose() or with closeAll() in TearDown. A test that asks about a
    // window after its disposal needs an addRef() first.
    UWindow* shownWindow(const Rect& frame, int32 style = 0)
    {
        auto* window = new UWindow(frame, style, u"dispatch");
        UDesktop::addWindow(window);
        window->show();
        // Uses up whatever records showing the window has queued, so that the test begins with an
        // empty queue.
        pump();
        return window;
    }

    // Display and clock stand before the loop, which holds pointers to both: members are destroyed
    // in reverse order, so the loop goes first.
    LaterDisplay display;
    Platform::ManualClock clock;
    Platform::EventLoop loop{&display, &clock};
    UController::Clock previousClock = nullptr;
};

} // namespace

TEST_F(DispatchTest, TheSizeAnswerRaisesSmallMinimaAndCapsMaximaAtTheWorkArea)
{
    struct Case
    {
        // Neither of these is a place on the screen: left and top carry the least width and
        // height, right and bottom the greatest. In the first case a minimum of 5 by 5 is answered
        // as 10 by 10; in the second a greatest width of 5000 is answered as 1280.
        Rect limits;
        URect answer;
    };
    const Case cases[] = {
        {Rect(5, 5, 500, 400), URect(10, 10, 500, 400)},
        {Rect(100, 50, 5000, 600), URect(100, 50, 1280, 600)},
        {Rect(100, 50, 800, 3000), URect(100, 50, 800, 1024)},
        {Rect(100, 50, 800, 600), URect(100, 50, 800, 600)},
    };
    for (const Case& c : cases)
    {
        auto* window = new UWindow(Rect(100, 100, 400, 300), UWindow::kResizable, u"sizes");
        // Wide limits go in first, so the hints read below show that the second call replaced them
        // and did not merely fill in unset ones.
        window->setSizeLimits(Rect(1, 1, 20000, 20000));
        window->setSizeLimits(c.limits);
        URect answer;
        window->getSizeAnswer(answer);
        EXPECT_EQ(answer, c.answer) << c.limits.left << " " << c.limits.right;
        const Platform::WindowHints hints = display.getHints(window->getPlatformWindow());
        EXPECT_EQ(hints.minWidth, c.answer.left);
        EXPECT_EQ(hints.minHeight, c.answer.top);
        EXPECT_EQ(hints.maxWidth, c.answer.right);
        EXPECT_EQ(hints.maxHeight, c.answer.bottom);
        // This window was never given to the desktop, so closeAll() would not find it and the test
        // has to let go of it itself.
        window->releaseRef();
    }
    // The stored limits themselves stay as given.
    auto* window = new UWindow(Rect(100, 100, 400, 300), UWindow::kResizable, u"sizes");
    // Both ends lie outside what the size answer allows, 5 below the minimum of 10 and 5000 above
    // the work area, so a clamp applied on storing would show.
    window->setSizeLimits(Rect(5, 5, 5000, 5000));
    URect limits;
    window->getSizeLimits(limits);
    EXPECT_EQ(limits, URect(5, 5, 5000, 5000));
    window->releaseRef();
}

// The report from the display comes first and the question second: the bridge asks the window's
// controller and takes over the reported state unless the answer is 1. Both 0 and -1 let it
// through.
TEST_F(DispatchTest, TheWindowManagersMinimizeAndMaximizeAskTheController)
{
    struct Case
    {
        // True for a minimize, false for a maximize; it picks the message, the reported flag and
        // the state that is checked.
        bool minimize;
        int32 answer;
        bool applied;
    };
    const Case cases[] = {{true, 1, false}, {true, 0, true}, {false, 1, false}, {false, -1, true}};
    for (const Case& c : cases)
    {
        UWindow* window = shownWindow(Rect(100, 100, 400, 300), UWindow::kCollapseBox | UWindow::kZoomBox);
        RecordingController controller;
        controller.answers[c.minimize ? "MsgWindowWillMinimize" : "MsgWindowWillMaximize"] = c.answer;
        window->setController(static_cast<IController*>(&controller));
        // The two flags are minimized and maximized. For {true, 1, false} the display reports a
        // minimized window, the controller answers 1, and isCollapsed() stays false.
        display.reportState(window->getPlatformWindow(), c.minimize, !c.minimize);
        pump();
        EXPECT_EQ(controller.count(c.minimize ? "MsgWindowWillMinimize" : "MsgWindowWillMaximize"), 1);
        EXPECT_EQ(c.minimize ? window->isCollapsed() : window->isZoomed(), c.applied)
            << c.minimize << " answer " << c.answer;
        // Restored by the window manager: no question, the state follows.
        display.reportState(window->getPlatformWindow(), false, false);
        pump();
        EXPECT_FALSE(window->isCollapsed());
        EXPECT_FALSE(window->isZoomed());
        // The controller is local to this pass of the loop, so the window must drop it before it
        // goes out of scope.
        window->setController(static_cast<IController*>(nullptr));
        window->dispose();
    }
}

TEST_F(DispatchTest, OurOwnMinimizeIsMinimizedOnlyOnceThePlatformSaysSo)
{
    UWindow* window = shownWindow(Rect(100, 100, 400, 300), UWindow::kCollapseBox);
    RecordingController controller;
    // An answer that would refuse. Had the window asked, the report below would leave it
    // uncollapsed, as in the test before this one; that it collapses shows that a request of its
    // own is remembered until the report comes.
    controller.answers["MsgWindowWillMinimize"] = 1;
    window->setController(static_cast<IController*>(&controller));
    // LaterDisplay ignores the request, so the state can change only with the report that follows.
    window->collapse(true);
    EXPECT_FALSE(window->isCollapsed()) << "nothing iconified the window yet";
    display.reportState(window->getPlatformWindow(), true, false);
    pump();
    EXPECT_TRUE(window->isCollapsed());
    EXPECT_EQ(controller.count("MsgWindowWillMinimize"), 0) << "the program's own minimize is not asked";
    window->setController(static_cast<IController*>(nullptr));
}

TEST_F(DispatchTest, TheWheelGoesToTheTextEditFirstThenInnermostOutwards)
{
    std::vector<std::string> log;
    UWindow* window = shownWindow(Rect(0, 0, 400, 300));
    // Frames are relative to the parent. The leaf starts at 10 inside inner, which starts at 10
    // itself, so in the window it covers 20 to 110. The point (30, 30) therefore lies in all three
    // views, while (250, 250) is below inner's bottom at 200 and lies in outer alone.
    auto* outer = new ScrollLog(Rect(0, 0, 400, 300), log, "outer scroll");
    auto* inner = new ScrollLog(Rect(10, 10, 300, 200), log, "inner scroll");
    auto* leaf = new WheelLog(Rect(10, 10, 100, 100), log, "leaf");
    window->addView(outer);
    outer->addView(inner);
    inner->addView(leaf);
    // Sends one wheel record at a window position and returns a copy of the names logged for it.
    // The log is emptied first, so each check sees its own record and nothing older.
    auto wheel = [&](int32_t x, int32_t y, int32_t dx, int32_t dy)
    {
        log.clear();
        DisplayEvent event = record(DisplayEventKind::kWheel, window, x, y);
        event.wheelX = dx;
        event.wheelY = dy;
        display.postEvent(event);
        pump();
        return log;
    };
    using Log = std::vector<std::string>;
    // Up and down, the innermost view under the pointer is asked first, and it need not be a
    // scroll view. It takes the wheel, so neither scroll view hears of it.
    EXPECT_EQ(wheel(30, 30, 0, 1), Log{"leaf"});
    EXPECT_EQ(wheel(30, 30, 1, 0), Log{"inner scroll"}) << "sideways the innermost scroll view comes first";
    EXPECT_EQ(wheel(250, 250, 1, 0), Log{"outer scroll"});
    EXPECT_EQ(wheel(250, 250, 0, -1), Log{"outer scroll"});

    auto* edit = new EditLog(URect(300, 250, 390, 290), log);
    // The edit lies far from (30, 30). It gets the wheel there through the focus and not through
    // the pointer's place.
    window->addView(edit);
    UController::instance().setFocusView(edit);
    EXPECT_EQ(wheel(30, 30, 0, 1), Log{"edit"}) << "the text being edited takes the wheel first";
    // With the focus left on the edit, the last check would log "edit" in place of "leaf".
    UController::instance().setFocusView(nullptr);

    // Another window's pop-up is open: the wheel does nothing here.
    auto* popup = new UPopupWindow(URect(600, 600, 700, 700), 0, nullptr);
    UDesktop::addWindow(popup, UPopupWindow::kPopupPlane);
    popup->show();
    EXPECT_EQ(UPopupWindow::getOpenPopup(), popup);
    EXPECT_EQ(wheel(30, 30, 0, 1), Log{});
    // With the pop-up gone, the same record reaches the leaf again, so the silence before came
    // from the open pop-up.
    popup->dispose();
    EXPECT_EQ(wheel(30, 30, 0, 1), Log{"leaf"});
}

TEST_F(DispatchTest, AnOutsideClickThroughThePumpClosesThePopupAndMissesTheWindowBelow)
{
    UWindow* below = shownWindow(Rect(0, 0, 400, 300));
    auto* belowView = new Clicks(Rect(0, 0, 400, 300));
    below->addView(belowView);
    auto* popup = new UPopupWindow(URect(500, 500, 600, 600), 0, nullptr);
    auto* inside = new Clicks(Rect(0, 0, 100, 100));
    popup->addView(inside);
    UDesktop::addWindow(popup, UPopupWindow::kPopupPlane);
    popup->show();
    // As a message or a modal pop-up: it closes when deactivated.
    popup->setPopupState(UPopupWindow::kCloseOnDeactivate, true);
    // The pop-up disposes of itself on the outside click; this reference keeps the object alive so
    // that isDisposed() can still be asked afterwards.
    popup->addRef();

    display.postEvent(record(DisplayEventKind::kButtonPress, popup, 10, 10));
    display.postEvent(record(DisplayEventKind::kButtonRelease, popup, 10, 10));
    // This takes the bridge's own road through its event loop, where pump() would call dispatch()
    // directly. One call has to work off both queued records, the press and its release.
    UCarbonEventHandler::instance().processNextEvent();
    EXPECT_EQ(inside->clicks, 1);
    EXPECT_FALSE(popup->isDisposed());

    // A press in another window deactivates the pop-up, which closes it, and is used up by that.
    // The identical press further down, with no pop-up open, does reach the view and makes the
    // count 1.
    display.postEvent(record(DisplayEventKind::kButtonPress, below, 20, 20));
    display.postEvent(record(DisplayEventKind::kButtonRelease, below, 20, 20));
    UCarbonEventHandler::instance().processNextEvent();
    EXPECT_TRUE(popup->isDisposed());
    EXPECT_EQ(belowView->clicks, 0) << "the closing click reached the window below";
    popup->releaseRef();

    display.postEvent(record(DisplayEventKind::kButtonPress, below, 20, 20));
    UCarbonEventHandler::instance().processNextEvent();
    EXPECT_EQ(belowView->clicks, 1);

    // The application going to the background closes such a pop-up too.
    auto* message = new UPopupWindow(URect(500, 500, 600, 600), 0, nullptr);
    UDesktop::addWindow(message, UPopupWindow::kPopupPlane);
    message->show();
    message->setPopupState(UPopupWindow::kCloseOnDeactivate, true);
    message->addRef();
    // The record lacks kFocusStaysInApplication, so it means that another program has come to the
    // front, not another window of this one.
    display.postEvent(record(DisplayEventKind::kFocusOut, below));
    UCarbonEventHandler::instance().processNextEvent();
    EXPECT_TRUE(message->isDisposed());
    message->releaseRef();
}

TEST_F(DispatchTest, APopupMadeFromARectangleIsPlacedByTheProgram)
{
    // Checked without being shown or given to the desktop: the platform window exists from
    // construction on, with its pop-up kind already set, and the frame is just the rectangle
    // passed in.
    auto* popup = new UPopupWindow(URect(10, 10, 60, 60), 0, u"chooser");
    ASSERT_TRUE(popup->hasPlatformWindow());
    EXPECT_TRUE(display.getOptions(popup->getPlatformWindow()).popup);
    EXPECT_EQ(display.getHints(popup->getPlatformWindow()).kind, Platform::WindowHints::Kind::kPopup);
    EXPECT_EQ(UWindow::fromPlatformWindow(popup->getPlatformWindow()), popup);
    EXPECT_EQ(popup->getFrameRect(), URect(10, 10, 60, 60));
    popup->releaseRef();
}

TEST_F(DispatchTest, PointerMotionFeedsTheToolTipsAndAClickHidesThem)
{
    UWindow* window = shownWindow(Rect(100, 100, 400, 300));
    auto* tipped = new UView(Rect(10, 10, 60, 60));
    tipped->setToolTip(u"Tipped");
    window->addView(tipped);
    // The collection has a tip window only while a tip is up, so its mere presence answers the
    // question.
    auto tipShows = [] { return UToolTipCollection::instance().getTipWindow() != nullptr; };

    // Motion alone makes the view under the pointer a candidate. The tip comes from a later idle
    // pass, once the clock shows that the pointer has rested long enough; 700 ms is enough.
    display.postEvent(record(DisplayEventKind::kMotion, window, 20, 20));
    UCarbonEventHandler::instance().processNextEvent();
    EXPECT_EQ(UToolTipCollection::instance().getCandidate(), tipped);
    dispatchNow += 700;
    UController::instance().idle();
    EXPECT_TRUE(tipShows());

    display.postEvent(record(DisplayEventKind::kButtonPress, window, 20, 20));
    display.postEvent(record(DisplayEventKind::kButtonRelease, window, 20, 20));
    UCarbonEventHandler::instance().processNextEvent();
    EXPECT_FALSE(tipShows()) << "a click hides the tip";

    // While a menu is open no tip comes.
    display.postEvent(record(DisplayEventKind::kMotion, window, 200, 200));
    display.postEvent(record(DisplayEventKind::kMotion, window, 25, 25));
    UCarbonEventHandler::instance().processNextEvent();
    // Held just around the idle pass that would otherwise show the tip. The flag sits in the
    // shared controller, so it is cleared again before the check.
    UController::instance().setMenuTracking(true);
    dispatchNow += 700;
    UController::instance().idle();
    UController::instance().setMenuTracking(false);
    EXPECT_FALSE(tipShows());
}

TEST_F(DispatchTest, AClickNoViewTakesMovesAWindowWithTheMoverBitUntilTheRelease)
{
    // The window has no views yet, so nothing can take the press and it falls through to the
    // mover.
    UWindow* window = shownWindow(Rect(100, 100, 400, 300), UWindowMover::kMoverStyle);
    display.postEvent(record(DisplayEventKind::kButtonPress, window, 10, 10));
    pump();
    ASSERT_TRUE(UWindowMover::getMover()->isMoving());
    // The pointer goes from (10, 10) to (30, 40), so the window moves by 20 and 30: left 100
    // becomes 120, top 100 becomes 130, right 400 becomes 420 and bottom 300 becomes 330.
    DisplayEvent drag = record(DisplayEventKind::kMotion, window, 30, 40);
    display.postEvent(drag);
    pump();
    EXPECT_EQ(window->getFrameRect(), URect(120, 130, 420, 330));
    display.postEvent(record(DisplayEventKind::kButtonRelease, window, 10, 10));
    pump();
    EXPECT_FALSE(UWindowMover::getMover()->isMoving());
    // After the release the mover has let go, so this motion leaves the frame where the drag put
    // it.
    display.postEvent(record(DisplayEventKind::kMotion, window, 50, 50));
    pump();
    EXPECT_EQ(window->getFrameRect(), URect(120, 130, 420, 330));

    // A view that takes the click keeps it from the mover.
    auto* view = new Clicks(Rect(0, 0, 300, 200));
    window->addView(view);
    display.postEvent(record(DisplayEventKind::kButtonPress, window, 10, 10));
    pump();
    EXPECT_FALSE(UWindowMover::getMover()->isMoving());
    EXPECT_EQ(view->clicks, 1);
}

TEST_F(DispatchTest, FocusRecordsActivateWindowsAndTheApplicationWithItsPanels)
{
    UWindow* first = shownWindow(Rect(0, 0, 200, 200));
    UWindow* second = shownWindow(Rect(300, 0, 500, 200));
    auto* panel = new UPanel(URect(600, 0, 800, 200), 0, u"Tools");
    UDesktop::addWindow(panel);
    panel->show();
    pump();

    display.postEvent(record(DisplayEventKind::kFocusIn, first));
    pump();
    EXPECT_TRUE(first->isActive());

    // When focus passes between two windows of the program, the focus-out carries this flag. The
    // application then stays active and the panel stays up, although the first window has lost the
    // focus.
    DisplayEvent away = record(DisplayEventKind::kFocusOut, first);
    away.state = DisplayEvent::kFocusStaysInApplication;
    display.postEvent(away);
    display.postEvent(record(DisplayEventKind::kFocusIn, second));
    pump();
    EXPECT_TRUE(second->isActive());
    EXPECT_TRUE(UCarbonEventHandler::isApplicationActive());
    EXPECT_TRUE(panel->isVisible());

    // The same record without the flag sends the whole application to the background: window,
    // bridge and controller all turn inactive together, and the panel hides.
    display.postEvent(record(DisplayEventKind::kFocusOut, second));
    pump();
    EXPECT_FALSE(second->isActive());
    EXPECT_FALSE(UCarbonEventHandler::isApplicationActive());
    EXPECT_TRUE(UController::instance().isInactive());
    EXPECT_FALSE(panel->isVisible()) << "panels hide while another program is in front";

    // Focus returning to one window is enough to bring back the application and the panel. It need
    // not be the window that was active last.
    display.postEvent(record(DisplayEventKind::kFocusIn, first));
    pump();
    EXPECT_TRUE(UCarbonEventHandler::isApplicationActive());
    EXPECT_TRUE(first->isActive());
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(DispatchTest, RunModeThreeHandsOnOnlyDragsAndTheWindowsUpkeep)
{
    UWindow* window = shownWindow(Rect(0, 0, 200, 200));
    auto* view = new Clicks(Rect(0, 0, 200, 200));
    window->addView(view);
    // The mode is held by the bridge for the whole process. The test sets it back to 0 and sends
    // the same press once more, which shows that the mode, and not the view, had held it back.
    UCarbonEventHandler::setRunMode(3);
    struct Case
    {
        DisplayEventKind kind;
        bool handed;
    };
    const Case cases[] = {{DisplayEventKind::kButtonPress, false},  {DisplayEventKind::kKeyPress, false},
                          {DisplayEventKind::kWheel, false},        {DisplayEventKind::kFocusIn, false},
                          {DisplayEventKind::kCloseRequest, false}, {DisplayEventKind::kDragEnter, true},
                          {DisplayEventKind::kDragLeave, true},     {DisplayEventKind::kExpose, true}};
    // dispatch() is called without the queue because its result is what counts here: true when the
    // record was handed on, false when the run mode dropped it.
    for (const Case& c : cases)
        EXPECT_EQ(UCarbonEventHandler::dispatch(record(c.kind, window, 5, 5)), c.handed) << int(c.kind);
    EXPECT_EQ(view->clicks, 0);
    UCarbonEventHandler::setRunMode(0);
    EXPECT_TRUE(UCarbonEventHandler::dispatch(record(DisplayEventKind::kButtonPress, window, 5, 5)));
    EXPECT_EQ(view->clicks, 1);
}

TEST_F(DispatchTest, TheIdleCounterMovesDuringAKeyWaitAResizeAndAModalPopup)
{
    int64 before = UCarbonEventHandler::getIdlePassCount();
    // No key release is posted, so the wait has to end by itself, and it must still make at least
    // one idle pass on the way.
    UCarbonEventHandler::waitForKeyRelease(UKeyCode(u'a', 0, 0));
    EXPECT_GT(UCarbonEventHandler::getIdlePassCount(), before);

    // A title-less resizable window dragged by its right edge; the button goes
    // up (where the platform says so) after a few passes.
    auto* window =
        new UWindow(Rect(100, 100, 400, 300), UWindowMover::kNoTitleBar | UWindow::kResizable, u"r");
    // Plays the user's hand from inside the tracking loop, which holds the test until the button
    // is up. The count rises only on "Idle" messages, and on the third the pointer is reported at
    // 450 with no button down.
    struct Release : CmObject
    {
        LaterDisplay* display = nullptr;
        int32 passes = 0;
        bool notify(FMessage& message) override
        {
            if (message.isMessage("Idle") && ++passes == 3) display->setPointer(450, 150, 0);
            return true;
        }
    } release;
    release.display = &display;
    UController::instance().addIdleClient(&release);
    // One pixel inside the right edge at 400, with the button held, as trackResize() expects a
    // drag that is already under way.
    display.setPointer(399, 150, 1);
    before = UCarbonEventHandler::getIdlePassCount();
    EXPECT_TRUE(UWindowMover::getMover()->trackResize(window, 1, 0));
    // The client is a local object, so the controller must forget it before the test returns.
    UController::instance().removeIdleClient(&release);
    EXPECT_GE(UCarbonEventHandler::getIdlePassCount() - before, 3);
    window->releaseRef();

    // A modal pop-up's loop: it closes itself after 200 ms, 40 ms a pass.
    struct Clock : CmObject
    {
        bool notify(FMessage& message) override
        {
            if (message.isMessage("Idle")) dispatchNow += 40;
            return true;
        }
    } clockStep;
    UController::instance().addIdleClient(&clockStep);
    auto* popup = new UPopupWindow(URect(600, 600, 700, 700), 0, nullptr);
    UDesktop::addWindow(popup, UPopupWindow::kPopupPlane);
    popup->show();
    popup->setAutoClose(200);
    // The pop-up is disposed of inside runModal(), and isDisposed() is asked after that.
    popup->addRef();
    before = UCarbonEventHandler::getIdlePassCount();
    popup->runModal();
    UController::instance().removeIdleClient(&clockStep);
    EXPECT_TRUE(popup->isDisposed());
    EXPECT_GE(UCarbonEventHandler::getIdlePassCount() - before, 5);
    popup->releaseRef();
}

// The event's UTF-8 text decides the character and its keycode the virtual key. The bytes C3 A4
// give (3 << 6) + 0x24 = 0xE4. Empty text, or a lone C3 whose second byte is missing, falls back
// to the keysym 'a'. The virtual key is the same in all four cases.
TEST_F(DispatchTest, AComposedCharacterIsTheKeysCharacterAndItsPlaceNamesTheVirtualKey)
{
    struct Case
    {
        std::string text;
        char16 character;
    };
    const Case cases[] = {{"\xC3\xA4", u'\u00E4'}, {"\xE2\x82\xAC", u'\u20AC'}, {"", u'a'}, {"\xC3", u'a'}};
    for (const Case& c : cases)
    {
        DisplayEvent event;
        event.kind = DisplayEventKind::kKeyPress;
        event.keysym = 'a';
        event.keycode = 38;
        event.text = c.text;
        UKeyCode key;
        EXPECT_TRUE(UCarbonEventHandler::keyFromEvent(event, key));
        EXPECT_EQ(key.character, c.character) << c.text;
        EXPECT_EQ(key.virtualKey, 0x91) << "the virtual key of the A key";
    }
}

TEST_F(DispatchTest, TheDesktopsDoubleClickTimeServesUnlessOneWasSet)
{
    // The desktop still reports 0 here, so the built-in 400 serves.
    EXPECT_EQ(UCarbonEventHandler::getDoubleClickTime(), 400);
    display.desktopDoubleClick = 250;
    EXPECT_EQ(UCarbonEventHandler::getDoubleClickTime(), 250);
    UCarbonEventHandler::setDoubleClickTime(600);
    EXPECT_EQ(UCarbonEventHandler::getDoubleClickTime(), 600);
    // Zero takes the program's own time back and lets the desktop's 250 through again. It also
    // matters to later tests, since TearDown does not reset this setting.
    UCarbonEventHandler::setDoubleClickTime(0);
    EXPECT_EQ(UCarbonEventHandler::getDoubleClickTime(), 250);
}

// Looks at what updateNow() presents for a given update region: separate rectangles when they are
// few and lie apart, one bounding rectangle otherwise.
TEST_F(DispatchTest, AFewPiecesOfTheRegionAreDrawnAndCopiedOutApartManyAsTheirBounds)
{
    UWindow* window = shownWindow(Rect(0, 0, 400, 300));
    // The first drawing of the new window is done and struck from the record, so that just the
    // invalidated pieces show up below.
    window->updateNow(false);
    display.clearPresented();
    using Presented = std::vector<std::pair<Platform::WindowId, Platform::PixelRect>>;
    const Platform::WindowId id = window->getPlatformWindow();

    // A Rect holds edges, a PixelRect a corner and a size, so (10, 10, 30, 20) is presented as
    // {10, 10, 20, 10}. The two pieces cover 800 of the 68200 pixels in their common bounds, so
    // they go out one by one.
    window->invalidRect(Rect(10, 10, 30, 20));
    window->invalidRect(Rect(300, 200, 320, 230));
    window->updateNow(false);
    EXPECT_EQ(display.getPresented(), (Presented{{id, {10, 10, 20, 10}}, {id, {300, 200, 20, 30}}}));
    EXPECT_TRUE(display.getUpdateRegion(id)->isEmpty());

    // Many pieces, or pieces that fill most of their bounds: the bounds at once.
    struct Case
    {
        std::vector<Rect> pieces;
        Platform::PixelRect bounds;
    };
    std::vector<Rect> many;
    // Forty small squares down a diagonal. The last one, with i = 39, runs from (351, 273) to
    // (355, 277), which gives the bounds of 355 by 277.
    for (int i = 0; i < 40; ++i)
        many.push_back(Rect(i * 9, i * 7, i * 9 + 4, i * 7 + 4));
    // The second case has only two pieces, but they cover 117000 of 120000 pixels, so they go out
    // as one. A single piece is its own bounds.
    const Case cases[] = {{many, {0, 0, 355, 277}},
                          {{Rect(0, 0, 200, 300), Rect(210, 0, 400, 300)}, {0, 0, 400, 300}},
                          {{Rect(50, 60, 70, 80)}, {50, 60, 20, 20}}};
    for (const Case& c : cases)
    {
        display.clearPresented();
        for (const Rect& r : c.pieces)
            window->invalidRect(r);
        window->updateNow(false);
        EXPECT_EQ(display.getPresented(), (Presented{{id, c.bounds}})) << c.pieces.size();
    }
}

namespace
{

// A press that runs a long operation inside itself, as an export does: it
// hands the queued records on (the operation's event pass) before it ends.
class LongPress : public UView
{
public:
    using UView::UView;
    bool onMouseDown(const Point&) override
    {
        // An empty std::function throws when called, so a press with nothing assigned is simply
        // taken.
        if (duringPress) duringPress();
        return true;
    }
    std::function<void()> duringPress;
};

} // namespace

TEST_F(DispatchTest, DuringAPressOnlyTheProcessingWindowTakesClicks)
{
    UWindow* busy = shownWindow(Rect(0, 0, 200, 200));
    UWindow* other = shownWindow(Rect(300, 0, 500, 200));
    // The long press fills the left half of the busy window and the abort view the right half, so
    // x = 10 hits the first and x = 150 the second.
    auto* longPress = new LongPress(Rect(0, 0, 100, 200));
    auto* abort = new Clicks(Rect(100, 0, 200, 200));
    auto* elsewhere = new Clicks(Rect(0, 0, 200, 200));
    busy->addView(longPress);
    busy->addView(abort);
    other->addView(elsewhere);
    UController& controller = UController::instance();
    struct Case
    {
        const char* name;
        UWindow* processing;
        int32 abortClicks, elsewhereClicks;
    };
    const Case cases[] = {{"no processing window", nullptr, 0, 0},
                          {"the pressed window", busy, 1, 0},
                          {"another window", other, 0, 1}};
    for (const Case& c : cases)
    {
        abort->clicks = elsewhere->clicks = 0;
        // Captures the loop's own c by reference, which is valid only within this pass. That is
        // why duringPress is emptied after the loop.
        longPress->duringPress = [&]
        {
            // Set inside the press, so the outer press itself arrives with no processing window.
            // The four records that follow go through a nested pump while that press is still
            // unfinished, and of the two views only the one in the processing window counts a
            // click.
            controller.setProcessingWindow(c.processing);
            display.postEvent(record(DisplayEventKind::kButtonPress, busy, 150, 10));
            display.postEvent(record(DisplayEventKind::kButtonRelease, busy, 150, 10));
            display.postEvent(record(DisplayEventKind::kButtonPress, other, 10, 10));
            display.postEvent(record(DisplayEventKind::kButtonRelease, other, 10, 10));
            pump();
            controller.clearProcessingWindow(c.processing);
        };
        display.postEvent(record(DisplayEventKind::kButtonPress, busy, 10, 10));
        // This release is still queued when the press arrives, so the pump inside the press hands
        // it on too.
        display.postEvent(record(DisplayEventKind::kButtonRelease, busy, 10, 10));
        pump();
        EXPECT_EQ(abort->clicks, c.abortClicks) << c.name;
        EXPECT_EQ(elsewhere->clicks, c.elsewhereClicks) << c.name;
        EXPECT_FALSE(controller.isInactive()) << c.name << ": the outer press ends as it began";
    }
    longPress->duringPress = nullptr;

    // Clearing is for the window that was set; a window that goes is forgotten.
    controller.setProcessingWindow(busy);
    controller.clearProcessingWindow(other);
    EXPECT_EQ(controller.getProcessingWindow(), busy);
    controller.forgetView(busy);
    EXPECT_EQ(controller.getProcessingWindow(), nullptr);
}
