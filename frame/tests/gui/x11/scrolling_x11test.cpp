// Scrolling and layout on a real X server: wheel buttons over nested scroll
// views, the middle-button hand scroll, a held scroll-bar arrow, a separator
// dragged against its minimum, and "Always on Top" turning a document window
// into a panel as the window manager sees it. A missing tool fails the test.

#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/layout/useparatorview.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uscrollbar.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using QuivraTesting::XvfbServer;
using Veltraxon::Rect;

namespace
{

// Drives scroll views, a scroll bar, a separator and a dockable view with xdotool input, then
// checks the scroll values, sizes and window properties that result. The fixture opens a display
// on the shared server, makes it the current one and shows a window at a fixed screen position, so
// window coordinates convert to pointer positions by adding an offset. Tests send input first and
// then pump the event loop through runUntil, because nothing reaches the views until the loop
// dispatches it. The controller outlives a single test, so its button and modifier state is
// cleared at the end.
XvfbServer& scrollServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

class X11ScrollingTest : public testing::Test
{
protected:
    static constexpr int kLeft = 200;
    static constexpr int kTop = 150;

    void SetUp() override
    {
        display = Platform::Display::openX11(scrollServer().getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        window = new UWindow(Rect(kLeft, kTop, kLeft + 400, kTop + 300), u"scrolling");
        window->show();
        runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
        // Asking for the version fails when the tool is missing, and a fatal failure in SetUp
        // keeps the test body from running.
        ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    }
    // Runs even when SetUp stopped early, hence the check for a window. The window goes before the
    // loop, and the loop before the current display is cleared.
    void TearDown() override
    {
        UController& controller = UController::instance();
        controller.setModifiers(0);
        controller.setMouseButtons(0);
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        loop.reset();
        UPlatformDisplay::set(nullptr);
    }
    // Tests the condition before the first pass, so one that already holds returns true with no
    // event dispatched. Returns false after about 10 seconds without success.
    bool runUntil(const std::function<bool()>& done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // Turns a window point into the screen coordinates xdotool expects: at(100, 60) gives "300
    // 210".
    std::string at(int x, int y) { return std::to_string(kLeft + x) + " " + std::to_string(kTop + y); }
    // In the background the shell returns at once, so the result then tells nothing about how
    // xdotool itself ended.
    int xdotool(const std::string& arguments, bool background = false)
    {
        const std::string command = "xdotool " + arguments + (background ? " >/dev/null 2>&1 &" : "");
        return QuivraTesting::runWithDisplay(scrollServer().getDisplayName(), command);
    }

    // Declared before the loop so that it is destroyed after it; the loop works on the raw
    // pointer.
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
};

TEST_F(X11ScrollingTest, WheelButtonsMoveTheInnermostScrollView)
{
    auto* outer = new UScrollView(Rect(0, 0, 400, 300), new UView(Rect(0, 0, 400, 2000)), 0, 0);
    window->addView(outer);
    auto* inner = new UScrollView(Rect(20, 20, 220, 120), new UView(Rect(0, 0, 2000, 2000)), 0, 0);
    outer->getContentView()->addView(inner);
    UValue* innerV = inner->getScrollValue(true);
    UValue* innerH = inner->getScrollValue(false);
    UValue* outerV = outer->getScrollValue(true);
    // Starting away from 0 leaves room to scroll in both directions, so a decrease is as visible
    // as an increase.
    innerV->setValue(500);
    innerH->setValue(500);
    UController::instance().idle();
    const struct
    {
        const char* keys;
        int button;
        bool horizontal;
        // With 0 the direction is left open and only a change is required, as for button 7.
        int sign; // of the change
    } cases[] = {{"", 5, false, 1}, {"", 4, false, -1}, {"keydown shift ", 5, true, -1}, {"", 7, true, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        // Read afresh for each case, since the values carry over from the case before.
        const int32 v = innerV->getValue(), h = innerH->getValue(), o = outerV->getValue();
        std::string command = "mousemove " + at(100, 60) + " " + c.keys + "click " + std::to_string(c.button);
        // The key belongs to the shared server and would stay down for the cases and tests that
        // follow.
        if (*c.keys) command += " keyup shift";
        ASSERT_EQ(xdotool(command), 0);
        UValue* moved = c.horizontal ? innerH : innerV;
        const int32 before = c.horizontal ? h : v;
        ASSERT_TRUE(runUntil([&] { return moved->getValue() != before; }));
        if (c.sign > 0)
        {
            EXPECT_GT(moved->getValue(), before);
        }
        else if (c.sign < 0)
        {
            EXPECT_LT(moved->getValue(), before);
        }
        // The pointer is over both views, so an unchanged outer value shows that the wheel step
        // was not passed on to the enclosing view.
        EXPECT_EQ(outerV->getValue(), o);
        // The wait above can end before the release of shift has been dispatched; clearing the
        // modifiers keeps it out of the next case.
        UController::instance().setModifiers(0);
    }
}

TEST_F(X11ScrollingTest, TheMiddleButtonDragsTheContent)
{
    auto* view = new UScrollView(Rect(0, 0, 400, 300), new UView(Rect(0, 0, 2000, 2000)), 0, 0);
    window->addView(view);
    ASSERT_EQ(xdotool("mousemove " + at(200, 200) + " mousedown 2 mousemove " + at(150, 120) + " mouseup 2"),
              0);
    // The content follows the pointer one to one: moving 50 px left and 80 px up raises the
    // horizontal value to 50 and the vertical one to 80.
    ASSERT_TRUE(runUntil([&] { return view->getScrollValue(true)->getValue() == 80; }));
    EXPECT_EQ(view->getScrollValue(false)->getValue(), 50);
}

TEST_F(X11ScrollingTest, AHeldArrowRepeatsUntilReleased)
{
    auto* value = new UScrollValue;
    value->setMax(1000);
    // With a step of 1 the value is simply the number of steps taken.
    value->setLineStep(1);
    value->setImmediateNotify(true);
    auto* bar = new UScrollBar(Rect(0, 0, 15, 300), UScrollBar::kVertical, value);
    value->releaseRef();
    window->addView(bar);
    bar->attached(window);
    // Run in the background because the loop has to keep turning during the 0.7 s hold; waiting
    // for xdotool here would leave the press undispatched until after the release.
    ASSERT_EQ(xdotool("mousemove " + at(7, 293) + " mousedown 1 sleep 0.7 mouseup 1", true), 0);
    // Must come before the wait for the buttons: they also read 0 before the press arrives, so
    // that wait alone could end at once.
    ASSERT_TRUE(runUntil([&] { return value->getValue() > 0; }));
    ASSERT_TRUE(runUntil([&] { return UController::instance().getMouseButtons() == 0; }));
    // The first step, then one every 50 ms from 300 ms on.
    EXPECT_GT(value->getValue(), 3);
    const int32 released = value->getValue();
    // Up to 200 ms of further passes, about four repeat intervals, in which a repeat that went on
    // would show.
    for (int i = 0; i < 10; ++i)
        loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
    EXPECT_EQ(value->getValue(), released);
}

TEST_F(X11ScrollingTest, ASeparatorDraggedFarStopsAtTheMinimum)
{
    auto* top = new UView(Rect(0, 0, 400, 150));
    auto* bottom = new UView(Rect(0, 155, 400, 300));
    window->addView(top);
    window->addView(bottom);
    auto* separator = new USeparatorView(top, bottom, USeparatorView::kHorizontal | USeparatorView::kLive);
    window->addView(separator);
    // The press lands in the 5 px gap between the views. The pointer then travels 147 px up, which
    // would leave the top view 3 px high if nothing stopped it at 35.
    ASSERT_EQ(xdotool("mousemove " + at(200, 152) + " mousedown 1 mousemove " + at(200, 5) + " mouseup 1"),
              0);
    ASSERT_TRUE(runUntil([&] { return separator->getPosition() == 35; }));
    EXPECT_EQ(top->getFrameRect().getHeight(), 35);
}

TEST_F(X11ScrollingTest, AlwaysOnTopTurnsTheDocumentWindowIntoAPanel)
{
    // The window kind is taken from what is stored under this name, so leftovers could change
    // which window opens. The same removal at the end clears what this test stored.
    FDefaultPool::instance()->removeDefaults("X11AlwaysOnTop", 0);
    auto* view = new UBaseView(Rect(0, 0, 200, 150), 0, u"Pane");
    view->setSettingsName(u"X11AlwaysOnTop");
    UWindow* document = view->windowize(UBaseView::kStoredKind, true, true);
    ASSERT_NE(document, nullptr);
    // Returns the text xprop prints; without the tool the type name is not found in it, and the
    // first check fails with the hint.
    auto windowType = [&](UWindow* w)
    {
        std::string out;
        QuivraTesting::runWithDisplay(scrollServer().getDisplayName(),
                                      "xprop -id " +
                                          std::to_string(display->getNativeWindow(w->getPlatformWindow())) +
                                          " _NET_WM_WINDOW_TYPE",
                                      &out);
        return out;
    };
    ASSERT_NE(windowType(document).find("_NET_WM_WINDOW_TYPE_NORMAL"), std::string::npos)
        << "xprop (./dev deps installs x11-utils)";
    FMessage select("MenuSelect");
    select.setInt("Tag", UBaseView::kAlwaysOnTopTag);
    EXPECT_TRUE(view->notify(select));
    // Asked for again because the menu command replaces the window; the pointer in document is not
    // used after it.
    UWindow* panel = view->getWindow();
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(windowType(panel).find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos);
    panel->dispose();
    view->releaseRef();
    FDefaultPool::instance()->removeDefaults("X11AlwaysOnTop", 0);
}

} // namespace
