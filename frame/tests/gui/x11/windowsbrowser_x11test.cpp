// The windows browser on a server of its own with openbox: its Minimize,
// Restore and "Close Windows" buttons act on the selected window, read back
// from the window manager with xprop (WM_STATE) and wmctrl -l (the managed
// windows).

#include "base/messages/fmessenger.h"
#include "base/values/uvalue.h"
#include "gui/application/gwindowsbrowser.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeselection.h"
#include "gui/tree/gtreeview.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

namespace windowsbrowser_x11
{

// Drives the windows browser's buttons against a running window manager and checks both the
// toolkit's own state and what xprop and wmctrl report. The Xvfb server and the manager are static
// and serve the whole suite, while each test gets its own display connection, event loop and,
// where none exists, desktop. A failed start is kept as text in a static string, which then fails
// each SetUp. Tests set the selection, press a button by its tag, then run the loop until the
// expected state arrives, since the manager answers asynchronously.
class X11WindowsBrowserTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new QuivraTesting::XvfbServer;
        problem = server->start();
        if (!problem.empty()) return;
        manager = new QuivraTesting::DisplayProgram;
        problem = QuivraTesting::startWindowManager(*manager, server->getDisplayName());
    }
    static void TearDownTestSuite()
    {
        // The manager goes first, while the display it is connected to still exists. After a
        // failed start it may still be null, which delete accepts.
        delete manager;
        manager = nullptr;
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body but still run TearDown, which then
        // finds the members below still null.
        ASSERT_TRUE(problem.empty()) << problem;
        display = Platform::Display::openX11(server->getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        // When a desktop already exists, ownDesktop stays null, so TearDown does not destroy one
        // that this fixture did not make.
        if (!UDesktop::getDesktop()) ownDesktop = std::make_unique<UDesktop>();
    }
    void TearDown() override
    {
        UController::instance().setFocusView(nullptr);
        UDesktop::closeAll();
        // What closing the windows has queued is delivered while the desktop and the display still
        // exist.
        FMessenger::instance()->deliverMessages();
        ownDesktop.reset();
        loop.reset();
        // The GUI holds a plain pointer to the display, so it is cleared before the owner destroys
        // the object.
        UPlatformDisplay::set(nullptr);
        display.reset();
    }
    // The condition is tested before the deadline and before any pass, so one that already holds
    // returns true without running the loop. Time is checked only between passes, so a slow
    // condition, such as one that starts a command, can overrun the limit.
    bool runUntil(const std::function<bool()>& done, int seconds = 10)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UCarbonEventHandler::dispatch(e); });
            FMessenger::instance()->deliverMessages();
        }
        return true;
    }
    // The native window id in decimal, a form that xprop takes after -id.
    std::string id(UWindow* window)
    {
        return std::to_string(display->getNativeWindow(window->getPlatformWindow()));
    }
    // A non-zero exit is recorded as a non-fatal failure and the text caught so far is still
    // returned. Inside a runUntil condition every failing poll therefore counts against the test,
    // even if a later poll succeeds.
    std::string output(const std::string& command)
    {
        std::string out;
        EXPECT_EQ(QuivraTesting::runWithDisplay(server->getDisplayName(), command, &out), 0) << command;
        return out;
    }
    bool viewable(UWindow* window)
    {
        return QuivraTesting::isViewable(server->getDisplayName(),
                                         display->getNativeWindow(window->getPlatformWindow()));
    }
    // Replaces the selection. Entries are looked up by their window object, so each window must be
    // in the browser's tree by the time of the call.
    void select(GWindowsBrowserView& view, std::initializer_list<UWindow*> windows)
    {
        GTreeSelection* selection = view.getTreeView()->getTreeViewer()->getTreeSelection();
        selection->removeAll();
        for (UWindow* window : windows)
            selection->add(view.getInformer()->getTree()->findEntryByObject(window));
    }
    // False covers a window in the normal state as well as one that has no WM_STATE yet.
    bool iconic(UWindow* window)
    {
        return output("xprop -id " + id(window) + " WM_STATE").find("Iconic") != std::string::npos;
    }
    // The button of the tag pressed, as a click reports it.
    void press(GWindowsBrowserView& view, int32 tag)
    {
        UValue pressed;
        // Makes setValue report before it returns, so callers can check direct effects right after
        // press.
        pressed.setImmediateNotify(true);
        pressed.setFormatter(&view, tag, false);
        pressed.setValue(1);
        // Detached before the local value goes out of scope.
        pressed.setFormatter(nullptr, 0, false);
    }

    static QuivraTesting::XvfbServer* server;
    static QuivraTesting::DisplayProgram* manager;
    // Empty when the server and the manager both started, otherwise the reason for the first
    // failure.
    static std::string problem;
    // Members are destroyed in reverse order, so the desktop and the loop go before the display
    // here too, as in TearDown.
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    std::unique_ptr<UDesktop> ownDesktop;
};

QuivraTesting::XvfbServer* X11WindowsBrowserTest::server = nullptr;
QuivraTesting::DisplayProgram* X11WindowsBrowserTest::manager = nullptr;
std::string X11WindowsBrowserTest::problem;

TEST_F(X11WindowsBrowserTest, MinimizeRestoreAndCloseReadBackFromTheWindowManager)
{
    auto* song = new UWindow(Veltraxon::Rect(100, 100, 400, 300),
                             int32(UWindow::kCollapseBox | UWindow::kCloseBox), u"Song Window");
    UDesktop::addWindow(song);
    song->show();
    ASSERT_TRUE(runUntil([&] { return viewable(song); }));
    GWindowsBrowserWindow* browser = GWindowsBrowserWindow::open();
    ASSERT_TRUE(runUntil([&] { return viewable(browser); }));
    GWindowsBrowserView& view = *browser->getBrowserView();
    // Shows that the title is listed while the window is open, which gives its absence after
    // closing a meaning.
    EXPECT_NE(output("wmctrl -l").find("Song Window"), std::string::npos);

    select(view, {song});
    press(view, GWindowsBrowserView::kMinimizeTag);
    ASSERT_TRUE(runUntil([&] { return song->isCollapsed(); })) << "Minimize";
    EXPECT_NE(output("xprop -id " + id(song) + " WM_STATE").find("Iconic"), std::string::npos);
    EXPECT_FALSE(browser->isCollapsed()) << "only the selected window";

    // Selected anew before each press, so the step does not depend on what the last action did to
    // the selection.
    select(view, {song});
    press(view, GWindowsBrowserView::kRestoreTag);
    ASSERT_TRUE(runUntil([&] { return !song->isCollapsed() && viewable(song); })) << "Restore";
    EXPECT_NE(output("xprop -id " + id(song) + " WM_STATE").find("Normal"), std::string::npos);

    select(view, {song});
    // The extra reference keeps the object alive through the close, so isDisposed can still be
    // asked. The release below balances it, and song is not used after that.
    song->retain();
    press(view, GWindowsBrowserView::kCloseWindowsTag);
    EXPECT_TRUE(song->isDisposed()) << "Close Windows";
    song->release();
    // Disposal shows at once, but the manager drops the window from its list in its own time, so
    // this is polled.
    EXPECT_TRUE(runUntil([&] { return output("wmctrl -l").find("Song Window") == std::string::npos; }))
        << "the manager lists it no more";
    // "Song Window" does not contain "Windows", so a match must come from another title.
    EXPECT_NE(output("wmctrl -l").find("Windows"), std::string::npos) << "the browser stays";
}

// The browser's Minimize of two windows, one of them minimized already:
// that one is taken out of the Dock and minimized again with the other, and
// both stay minimized (WM_STATE read back with xprop).
// Counts what the window layer hears of a window's minimizing.
class DockCountingWindow : public UWindow
{
public:
    DockCountingWindow(const Veltraxon::Rect& frame, const char16* title)
        : UWindow(frame, int32(UWindow::kCollapseBox | UWindow::kCloseBox), title)
    {
    }
    // Counts each report, repeated ones included, then passes it on so that the window behaves as
    // usual.
    void onCollapsed(bool state) override
    {
        (state ? minimized : restored)++;
        UWindow::onCollapsed(state);
    }
    int32 minimized = 0;
    int32 restored = 0;
};

TEST_F(X11WindowsBrowserTest, MinimizingTwoTakesTheMinimizedOneOutOfTheDockAndBothEndMinimized)
{
    auto* song = new DockCountingWindow(Veltraxon::Rect(100, 100, 400, 300), u"Song Window");
    auto* keys = new DockCountingWindow(Veltraxon::Rect(150, 150, 450, 350), u"Keys Window");
    for (UWindow* window : {static_cast<UWindow*>(song), static_cast<UWindow*>(keys)})
    {
        UDesktop::addWindow(window);
        window->show();
        ASSERT_TRUE(runUntil([&] { return viewable(window); }));
    }
    GWindowsBrowserWindow* browser = GWindowsBrowserWindow::open();
    ASSERT_TRUE(runUntil([&] { return viewable(browser); }));
    GWindowsBrowserView& view = *browser->getBrowserView();

    select(view, {song});
    press(view, GWindowsBrowserView::kMinimizeTag);
    ASSERT_TRUE(runUntil([&] { return song->isCollapsed() && iconic(song); })) << "the first alone";
    // The baseline for the second press: a count of 2 or more later means that another minimize
    // was reported.
    ASSERT_EQ(song->minimized, 1);

    select(view, {song, keys});
    press(view, GWindowsBrowserView::kMinimizeTag);
    // The song window is mapped and minimized again before the keys window
    // is minimized, but a loaded manager's reports of it may come later.
    ASSERT_TRUE(runUntil(
        [&] { return song->isCollapsed() && keys->isCollapsed() && iconic(song) && iconic(keys); }))
        << "both";
    // Whatever the manager reports late must not bring one back.
    auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    // The condition is only a timer, so the loop keeps dispatching events for 800 ms, well inside
    // the 10 second limit, and the result does not matter.
    runUntil([&] { return std::chrono::steady_clock::now() > settle; });
    EXPECT_TRUE(song->isCollapsed());
    EXPECT_TRUE(iconic(song));
    EXPECT_TRUE(iconic(keys));
    // Out of the Dock, then minimized again. A loaded window manager may
    // report the brief map as a restore, so restores are not counted here.
    EXPECT_GE(song->minimized, 2) << "minimized again once out of the Dock";
    // Exactly one: the keys window was not minimized before, so it has no detour through the Dock.
    EXPECT_EQ(keys->minimized, 1);
    EXPECT_FALSE(browser->isCollapsed());

    select(view, {song, keys});
    press(view, GWindowsBrowserView::kRestoreTag);
    ASSERT_TRUE(runUntil(
        [&] { return !song->isCollapsed() && !keys->isCollapsed() && viewable(song) && viewable(keys); }))
        << "Restore";
}

} // namespace windowsbrowser_x11
