// Input from a real X server: XTEST clicks, wheel buttons and keys reach the
// views as the headless records do, and the idle pass runs on the real loop.

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using QuivraTesting::XvfbServer;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

XvfbServer& inputServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Writes what it receives as text into a log that several views share, each entry led by the
// view's name, so one comparison checks the receiver, the content and the order.
class Recorder : public UView
{
public:
    Recorder(const Rect& frame, std::vector<std::string>* log, const char* name, bool takesWheel = false)
        : UView(frame), log(log), name(name), takesWheel(takesWheel)
    {
        // Lets clicks and Tab give this view the focus, which the tests check.
        setWantsFocus(true);
    }
    // The point is in the view's own coordinates: a click at 60,70 in the window reaches a view
    // placed at 50,50 as 10,20.
    bool onMouseDown(const Point& p) override
    {
        note("down " + std::to_string(p.x) + "," + std::to_string(p.y) + " buttons " +
             std::to_string(UController::instance().getClickButtons()));
        return true;
    }
    // The base class is asked first, and a key it takes leaves no entry. A key without a character
    // is refused without an entry, so pressing Control before a letter adds nothing to the log.
    bool onKeyDown(const UKeyCode& key) override
    {
        if (UView::onKeyDown(key)) return true;
        if (key.character == 0) return false;
        note("key " + std::to_string(key.character) + "/" + std::to_string(key.virtualKey) + "/" +
             std::to_string(key.modifiers));
        return true;
    }
    // The wheel is logged whether or not it is taken; takesWheel only decides the answer given to
    // the sender.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Wheel")) return false;
        note("wheel " + std::to_string(message.getInt("Distance")) + " axis " +
             std::to_string(message.getInt("Axis")));
        return takesWheel;
    }
    void drawFocus(bool) override {}
    void note(const std::string& what) { log->push_back(name + " " + what); }

    // Not owned: the vector belongs to the fixture and must outlive the view.
    std::vector<std::string>* log;
    std::string name;
    bool takesWheel;
};

// Closes its window on a press, its release made first: either taken into
// the display's queue before the close (as a double click that confirms a
// dialog leaves it), or still unread in the connection.
class ClosesOnPress : public UView
{
public:
    ClosesOnPress(const Rect& frame, std::string server, bool readFirst, bool* released)
        : UView(frame), server(std::move(server)), readFirst(readFirst), released(released)
    {
    }
    // The release is faked while the press is still being handled, so it is under way before the
    // window closes. With readFirst the view also waits until the display has read it, and a wait
    // that ends otherwise turns the result to false.
    bool onMouseDown(const Point&) override
    {
        *released = QuivraTesting::fakeButton(server, 1, false);
        Platform::DisplayEvent queued;
        if (readFirst)
            *released = *released && UPlatformDisplay::get().waitForEvent(
                                       Platform::eventKindBit(Platform::DisplayEventKind::kButtonRelease),
                                       10'000'000, queued, false) == Platform::WaitResult::kEvent;
        // Comes last, after the result is written and with no member used afterwards, because
        // closing the window may take this view with it.
        getWindow()->close();
        return true;
    }
    std::string server;
    bool readFirst;
    // Points at a variable of the test, which can still be read once the view is gone.
    bool* released;
};

class X11InputTest : public testing::Test
{
protected:
    // The window's origin on the screen. Faked input takes screen coordinates, so the tests add
    // these to a point in the window.
    static constexpr int kLeft = 200;
    static constexpr int kTop = 150;

    void SetUp() override
    {
        display = Platform::Display::openX11(inputServer().getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        window = new UWindow(Rect(kLeft, kTop, kLeft + 300, kTop + 250), u"input");
        window->show();
        // Input is sent only after the first draw is done, so a test does not start on a window
        // with drawing still pending.
        runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
    }
    void TearDown() override
    {
        UController& controller = UController::instance();
        // The controller is shared by all tests in the process, so focus, modifiers and buttons
        // left by a test that failed midway are cleared here.
        controller.setFocusView(nullptr);
        controller.setModifiers(0);
        controller.setMouseButtons(0);
        // Null when SetUp stopped before the window was made.
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        // The loop was built on a plain pointer to the display, so it goes first; the display
        // itself follows with the fixture.
        loop.reset();
        UPlatformDisplay::set(nullptr);
    }
    // Runs the loop, handing events to the windows, until `done` (at most ten seconds).
    bool runUntil(const std::function<bool()>& done)
    {
        // The condition is tested before each turn of the loop, so one that already holds handles
        // no event. Events are dispatched on the calling thread, which lets the condition read
        // views and the log without locking.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // Screen coordinates as xdotool takes them: at(20, 20) gives "220 170".
    std::string at(int x, int y) { return std::to_string(kLeft + x) + " " + std::to_string(kTop + y); }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(inputServer().getDisplayName(), "xdotool " + arguments);
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
    std::vector<std::string> log;
};

TEST_F(X11InputTest, ClicksOnOverlappingViewsAndControlClickAsSecondary)
{
    window->addView(new Recorder(Rect(10, 10, 110, 110), &log, "back"));
    auto* front = new Recorder(Rect(50, 50, 150, 150), &log, "front");
    window->addView(front);

    // The point lies in both views, and the one added last gets the press: 60,70 less its origin
    // 50,50 is the 10,20 in the log.
    ASSERT_TRUE(QuivraTesting::fakeClick(inputServer().getDisplayName(), kLeft + 60, kTop + 70, 1));
    ASSERT_TRUE(runUntil([&] { return log.size() == 1; }));
    EXPECT_EQ(UController::instance().getFocusView(), front);

    // Control in the toolkit's sense is the Super key here.
    ASSERT_EQ(xdotool("mousemove " + at(20, 20) + " keydown super click 1 keyup super"), 0)
        << "xdotool (./dev deps installs it)";
    // This press lies in the back view alone. It arrives with buttons 4 instead of 1 and leaves
    // the focus on the front view.
    ASSERT_TRUE(runUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (std::vector<std::string>{"front down 10,20 buttons 1", "back down 10,10 buttons 4"}));
    EXPECT_EQ(UController::instance().getFocusView(), front);
}

TEST_F(X11InputTest, WheelButtonsOverAControl)
{
    auto* outer = new Recorder(Rect(0, 0, 300, 250), &log, "outer", true);
    window->addView(outer);
    // Starting at 60 in a range of 0 to 127 leaves room both ways, so no step is hidden by a
    // limit.
    auto* value = new UIntValue(0, 127);
    value->setValue(60);
    outer->addView(new UControl(Rect(100, 100, 200, 120), u"", value));
    const std::string& server = inputServer().getDisplayName();

    // X reports the wheel as buttons: 4 and 5 are vertical, 6 and 7 horizontal. One click of 4
    // takes the value from 60 to 61, and two of 5 bring it to 59.
    ASSERT_TRUE(QuivraTesting::fakeClick(server, kLeft + 150, kTop + 110, 4));
    ASSERT_TRUE(runUntil([&] { return value->getValue() == 61; }));
    ASSERT_TRUE(QuivraTesting::fakeClick(server, kLeft + 150, kTop + 110, 5));
    ASSERT_TRUE(QuivraTesting::fakeClick(server, kLeft + 150, kTop + 110, 5));
    ASSERT_TRUE(runUntil([&] { return value->getValue() == 59; }));
    // Horizontal: swallowed by the control, heard by the outer view elsewhere.
    ASSERT_TRUE(QuivraTesting::fakeClick(server, kLeft + 150, kTop + 110, 6));
    // Sent after the horizontal click over the control. Once this one is in the log the earlier
    // one has been handled too, so a single entry shows that the control kept the other.
    ASSERT_TRUE(QuivraTesting::fakeClick(server, kLeft + 20, kTop + 20, 7));
    ASSERT_TRUE(runUntil([&] { return !log.empty(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"outer wheel -1 axis 2"}));
    EXPECT_EQ(value->getValue(), 59);
    // The test's own reference, held until the value has been read for the last time.
    value->releaseRef();
}

TEST_F(X11InputTest, TabPageDownAndControlLetters)
{
    auto* scroller = new UScrollView(Rect(0, 0, 300, 100));
    window->addView(scroller);
    auto* inside = new Recorder(Rect(0, 0, 300, 1000), &log, "inside");
    scroller->setContentView(inside);
    UValue* vertical = scroller->getScrollValue(true);
    auto* below = new Recorder(Rect(0, 150, 300, 200), &log, "below");
    window->addView(below);
    const std::string& server = inputServer().getDisplayName();
    // Keys go to the window under the pointer.
    ASSERT_EQ(xdotool("mousemove " + at(150, 240)), 0) << "xdotool (./dev deps installs it)";

    ASSERT_TRUE(QuivraTesting::fakeKey(server, "Tab"));
    ASSERT_TRUE(runUntil([&] { return UController::instance().getFocusView() == inside; }));
    // The scrolled view is 100 high, so one page moves the value from 0 to 100 - 10 = 90.
    ASSERT_TRUE(QuivraTesting::fakeKey(server, "Next"));
    // A page is the client's height less a tenth.
    ASSERT_TRUE(runUntil([&] { return vertical->getValue() == 90; }));
    ASSERT_TRUE(QuivraTesting::fakeKey(server, "Tab"));
    ASSERT_TRUE(runUntil([&] { return UController::instance().getFocusView() == below; }));
    // The log is still empty here, so the single entry expected below also shows that Tab and Next
    // left none.
    ASSERT_EQ(xdotool("key ctrl+a"), 0);
    ASSERT_TRUE(runUntil([&] { return !log.empty(); }));
    // 97 is the plain letter a, not the control character: Control shows only in the modifiers.
    EXPECT_EQ(log, (std::vector<std::string>{"below key 97/145/4"}));
}

TEST_F(X11InputTest, IdlePassesOnTheRealLoopAreAPeriodApart)
{
    struct IdleView : UView
    {
        void onIdle(int64 time) override { times.push_back(time); }
        std::vector<int64> times;
    };
    auto* view = new IdleView;
    window->addView(view);
    view->registerWithController(true);
    UCarbonEventHandler& handler = UCarbonEventHandler::instance();
    handler.setEventLoop(loop.get());
    handler.acquireTimerUse();
    // Kept in a variable instead of asserted at once, so that the timer and the loop are given
    // back before a failure can leave the test.
    const bool ran = runUntil([&] { return view->times.size() >= 5; });
    handler.releaseTimerUse();
    handler.setEventLoop(nullptr);
    ASSERT_TRUE(ran);
    // Five passes give at least four gaps to compare, and every one must be 40 or more.
    for (size_t i = 1; i < view->times.size(); ++i)
        EXPECT_GE(view->times[i] - view->times[i - 1], 40) << i;
    view->registerWithController(false);
}

TEST_F(X11InputTest, TheIdlePassAsksTheServerNothingAndSeesThePointerLeaveFromTheCrossing)
{
    struct Hover : UView
    {
        explicit Hover(const Rect& frame) : UView(frame) {}
        bool onMouseEnter(const Point&) override { return true; }
        bool onMouseLeave(const Point&) override
        {
            left++;
            return true;
        }
        int left = 0;
    };
    auto* hover = new Hover(Rect(0, 0, 300, 250));
    window->addView(hover);
    UController& controller = UController::instance();
    // Onto the window from outside it, wherever an earlier test left the pointer.
    ASSERT_TRUE(QuivraTesting::fakeMotion(inputServer().getDisplayName(), 5, 5));
    // The move from outside guarantees a crossing into the window; a pointer already resting there
    // might cause none.
    ASSERT_TRUE(QuivraTesting::fakeMotion(inputServer().getDisplayName(), kLeft + 50, kTop + 50));
    ASSERT_TRUE(runUntil([&] { return controller.getMouseView() == hover; }));

    // The program's paced passes on the real loop.
    UCarbonEventHandler& handler = UCarbonEventHandler::instance();
    handler.setEventLoop(loop.get());
    handler.acquireTimerUse();
    controller.setIdlePacing(true);
    // Counts from the number of passes so far, so passes run by earlier tests or by the wait
    // before do not shorten this one.
    auto passes = [&](int64 count)
    {
        const int64 until = UCarbonEventHandler::getIdlePassCount() + count;
        return runUntil([&] { return UCarbonEventHandler::getIdlePassCount() >= until; });
    };
    // Off the window, onto the desktop: only the crossing tells where it went.
    ASSERT_TRUE(QuivraTesting::fakeMotion(inputServer().getDisplayName(), 1200, 900));
    const bool heard = runUntil([&] { return hover->left == 1; });
    // Two passes go by before counting starts, so requests caused by the leave itself are not
    // charged to the ten that are measured.
    EXPECT_TRUE(passes(2));
    const uint64_t before = display->getRequestCount();
    EXPECT_TRUE(passes(10));
    const uint64_t after = display->getRequestCount();
    controller.setIdlePacing(false);
    handler.releaseTimerUse();
    handler.setEventLoop(nullptr);
    EXPECT_TRUE(heard);
    EXPECT_EQ(controller.getMouseView(), nullptr);
    // Shows that the counter works at all: if it stayed at zero, the comparison below would hold
    // without proving anything.
    EXPECT_GT(before, 0u);
    EXPECT_EQ(after, before) << "requests in ten idle passes";
}

// The press's release reached no window, as its window had gone: the press
// still ends, or the idle work that waits for the buttons' release never runs.
TEST_F(X11InputTest, APressWhoseWindowClosesEndsWithItsRelease)
{
    UController& controller = UController::instance();
    const std::string server = inputServer().getDisplayName();
    for (const bool readFirst : {true, false})
    {
        SCOPED_TRACE(readFirst ? "the release queued before the close" : "the release read after the close");
        auto* closing = new UWindow(Rect(kLeft + 20, kTop + 20, kLeft + 140, kTop + 140), u"closing");
        bool released = false;
        closing->addView(new ClosesOnPress(Rect(0, 0, 120, 120), server, readFirst, &released));
        UDesktop::addWindow(closing);
        closing->show();
        // Taken before the press, since the window object may be gone afterwards. The number can
        // still be looked up, and a null answer shows that the window has closed.
        const uint32 platformWindow = closing->getPlatformWindow();
        ASSERT_TRUE(runUntil([&] { return display->getUpdateRegion(platformWindow)->isEmpty(); }));
        ASSERT_TRUE(QuivraTesting::fakeMotion(server, kLeft + 60, kTop + 60));
        // Only the press is sent from here; the view fakes the release itself while it handles the
        // press.
        ASSERT_TRUE(QuivraTesting::fakeButton(server, 1, true));
        EXPECT_TRUE(runUntil([&] { return UWindow::fromPlatformWindow(platformWindow) == nullptr; }))
            << "the window closed by its press went";
        EXPECT_TRUE(released);
        // Runs the loop on after the window has gone, which gives the release, queued or still
        // unread, its turn to clear the held button.
        EXPECT_TRUE(runUntil([&] { return controller.getMouseButtons() == 0; }))
            << "buttons still held: " << controller.getMouseButtons();
    }
}

} // namespace
