// The splash and the about box on a real X server: the splash is a splash
// window for the window manager, and a short click closes the about box.

#include "base/messages/fmessenger.h"
#include "gui/application/uaboutdialog.h"
#include "gui/application/uapplication.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowmover.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using QuivraTesting::XvfbServer;

namespace
{

XvfbServer& aboutServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Runs the dialogs against the shared X server. The tests act and look from outside, through
// xdotool and xprop as separate programs, so nothing they cause is seen here until runUntil() has
// pumped the event loop.
class X11AboutDialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        display = Platform::Display::openX11(aboutServer().getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UScheme::createDefaultSchemes();
        application = new UApplication(UApplication::kNoPlatform, u"Quivra");
    }
    void TearDown() override
    {
        // The application and the windows go while the display and the loop still exist. The loop
        // holds a plain pointer to the display, so it is destroyed before the display, which the
        // fixture frees last.
        delete application;
        // The controller is a single instance that outlives the test, and a test that stopped
        // between mousedown and mouseup would leave a button pressed for the next one.
        UController::instance().setMouseButtons(0);
        UController::instance().setClickButtons(0);
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        UScheme::setCurrent(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
    }
    // Handles display events, then posted messages, and asks the condition after each pass and
    // once more at the deadline. A condition that is never true turns this into a wait of the
    // given seconds during which the program keeps reacting.
    bool runUntil(const std::function<bool()>& done, int seconds = 10)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            FMessenger::instance()->deliverMessages();
            if (done()) return true;
        }
        return done();
    }
    std::string windowId(UWindow* window)
    {
        // xprop and xwininfo know only the server's own window ids, so the platform handle is
        // translated first. The id is written in decimal, which both accept.
        return std::to_string(display->getNativeWindow(window->getPlatformWindow()));
    }
    int run(const std::string& command, std::string* out = nullptr)
    {
        return QuivraTesting::runWithDisplay(aboutServer().getDisplayName(), command, out);
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UApplication* application = nullptr;
};

} // namespace

TEST_F(X11AboutDialogTest, TheSplashIsASplashWindowAndTheAboutBoxIsNot)
{
    auto* splash = new UAboutDialog(true, u"Splash", nullptr, true);
    auto* about = new UAboutDialog(false, u"About", nullptr, true);
    splash->show();
    about->show();
    runUntil([] { return false; }, 0);
    std::string type;
    ASSERT_EQ(run("LC_ALL=C.UTF-8 xprop -id " + windowId(splash) + " _NET_WM_WINDOW_TYPE", &type), 0)
        << "xprop (./dev deps installs x11-utils)";
    // The type is read back from the server by another client, so the test sees what a window
    // manager would see, not what the dialog believes of itself.
    EXPECT_NE(type.find("_NET_WM_WINDOW_TYPE_SPLASH"), std::string::npos) << type;
    std::string aboutType;
    ASSERT_EQ(run("LC_ALL=C.UTF-8 xprop -id " + windowId(about) + " _NET_WM_WINDOW_TYPE", &aboutType), 0);
    EXPECT_EQ(aboutType.find("_NET_WM_WINDOW_TYPE_SPLASH"), std::string::npos) << aboutType;
    splash->release();
    about->release();
}

TEST_F(X11AboutDialogTest, AShortClickClosesTheAboutBox)
{
    // No mover is installed while this test clicks. The previous one is put back at the end,
    // because the setting is static.
    UWindowMover* previous = UWindowMover::setMover(nullptr);
    auto* about = new UAboutDialog(false, u"About", nullptr, true);
    // The click closes the box, and about is asked for its visibility after that, so the test
    // holds a reference of its own until it is done.
    about->addRef();
    about->show();
    const URect frame = about->getFrameRect();
    ASSERT_TRUE(runUntil([&] { return about->isVisible(); }));
    // The middle of the box in screen coordinates, which is what xdotool's mousemove expects.
    const int x = frame.left + frame.getWidth() / 2, y = frame.top + frame.getHeight() / 2;
    ASSERT_EQ(run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"), 0)
        << "xdotool (./dev deps installs it)";
    EXPECT_TRUE(runUntil([&] { return !about->isVisible(); }));
    about->releaseRef();
    UWindowMover::setMover(previous);
}

// Drags with the program's own UWindowMover, on the server where no window manager takes part. The
// press lands 40 pixels in from the left and top edges, and the box has to follow the pointer by
// the same distance.
TEST_F(X11AboutDialogTest, AHeldPressDragsTheAboutBoxAlong)
{
    UWindowMover mover;
    UWindowMover* previous = UWindowMover::setMover(&mover);
    auto* about = new UAboutDialog(false, u"About", nullptr, true);
    about->addRef();
    about->show();
    ASSERT_TRUE(runUntil([&] { return about->isVisible(); }));
    const URect start = about->getFrameRect();
    const int x = start.left + 40, y = start.top + 40;
    ASSERT_EQ(run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1"), 0);
    // Lets the press be handled before the pointer first moves; otherwise press and motion could
    // arrive together.
    runUntil([] { return false; }, 1);
    // One step at a time, the loop running between them: each motion is
    // read against where the window stands.
    for (int step : {1, 2})
    {
        // The targets are absolute and counted from the starting point, so steps do not add up:
        // step 1 is 30 right and 20 down, step 2 is 60 right and 40 down. The wait below expects
        // the left edge at start.left + 30, then + 60.
        ASSERT_EQ(run("xdotool mousemove " + std::to_string(x + 30 * step) + " " + std::to_string(y + 20 * step)), 0);
        EXPECT_TRUE(runUntil([&] { return about->getFrameRect().left == start.left + 30 * step; }))
            << about->getFrameRect().left << " from " << start.left << " at step " << step;
    }
    // Two steps of 20 pixels.
    EXPECT_EQ(about->getFrameRect().top, start.top + 40);
    ASSERT_EQ(run("xdotool mouseup 1"), 0);
    // Gives a wrongly triggered close a second to happen, so that the visibility check after it
    // means something.
    runUntil([] { return false; }, 1);
    EXPECT_TRUE(about->isVisible()) << "a drag does not close the box";
    about->releaseRef();
    UWindowMover::setMover(previous);
}

namespace
{

// A server of its own with openbox, which offers _NET_WM_MOVERESIZE (the
// manager must not reach the other tests' windows).
class X11ManagedAboutDialogTest : public X11AboutDialogTest
{
protected:
    // Runs once for the suite. A failure is only noted in problem, and SetUp() reports it in each
    // test. The server has to be up before the manager, which connects to its display.
    static void SetUpTestSuite()
    {
        server = new XvfbServer;
        problem = server->start();
        if (!problem.empty()) return;
        manager = new QuivraTesting::DisplayProgram;
        problem = QuivraTesting::startWindowManager(*manager, server->getDisplayName());
    }
    static void TearDownTestSuite()
    {
        // The manager is a client of the server, so it ends first. Both pointers are cleared
        // because they are static.
        delete manager;
        manager = nullptr;
        delete server;
        server = nullptr;
    }
    // Replaces the base SetUp() instead of calling it, since that one would connect to the shared
    // server. The remaining steps are the same and have to stay in line with the base, whose
    // TearDown() undoes them.
    void SetUp() override
    {
        ASSERT_TRUE(problem.empty()) << problem;
        display = Platform::Display::openX11(server->getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UScheme::createDefaultSchemes();
        application = new UApplication(UApplication::kNoPlatform, u"Quivra");
    }
    // The inherited run() talks to the shared server; tests with the manager must use this one to
    // reach their own windows.
    int runManaged(const std::string& command, std::string* out = nullptr)
    {
        return QuivraTesting::runWithDisplay(server->getDisplayName(), command, out);
    }

    static XvfbServer* server;
    static QuivraTesting::DisplayProgram* manager;
    static std::string problem;
};

XvfbServer* X11ManagedAboutDialogTest::server = nullptr;
QuivraTesting::DisplayProgram* X11ManagedAboutDialogTest::manager = nullptr;
std::string X11ManagedAboutDialogTest::problem;

} // namespace

TEST_F(X11ManagedAboutDialogTest, TheWindowManagerDragsTheAboutBoxWhenItOffersTo)
{
    UWindowMover mover;
    UWindowMover* previous = UWindowMover::setMover(&mover);
    auto* about = new UAboutDialog(false, u"About", nullptr, true);
    about->addRef();
    about->show();
    const std::string id = windowId(about);
    // Until the manager framed it (and so manages its moves); a loaded
    // machine's openbox took over 10 s.
    const bool framed = runUntil(
        [&]
        {
            // xprop prints "name = values" once the property is set and a "not found" line without
            // an equals sign before that, so the "=" shows that the manager has framed the window.
            std::string extents;
            runManaged("xprop -id " + id + " _NET_FRAME_EXTENTS", &extents);
            return about->isVisible() && extents.find('=') != std::string::npos;
        },
        30);
    if (!framed)
    {
        // This has failed once under load and never alone: say what the
        // manager and the server saw, for the next time it happens.
        std::string clients, state;
        runManaged("xprop -root _NET_CLIENT_LIST _NET_SUPPORTING_WM_CHECK", &clients);
        runManaged("xwininfo -id " + id, &state);
        // Read before the reference is given back, after which about may no longer be used. FAIL()
        // leaves the test at once, so the clean-up has to come before it.
        const bool visible = about->isVisible();
        about->releaseRef();
        UWindowMover::setMover(previous);
        FAIL() << "not framed; openbox running: " << manager->isRunning() << ", visible: " << visible
               << "\nroot: " << clients << "\nwindow: " << state;
    }
    // Lets the move into the frame settle, because the start position read next is the base for
    // all later comparisons.
    runUntil([] { return false; }, 1);
    const URect start = about->getFrameRect();
    const int x = start.left + 40, y = start.top + 40;
    ASSERT_EQ(runManaged("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1"), 0);
    runUntil([] { return false; }, 1);
    // With the manager doing the drag the program's own mover must stay idle; if both moved the
    // window they would work against each other.
    EXPECT_FALSE(mover.isMoving()) << "the manager, not the mover, drags";
    for (int step : {1, 2})
    {
        ASSERT_EQ(runManaged("xdotool mousemove " + std::to_string(x + 30 * step) + " " +
                             std::to_string(y + 20 * step)),
                  0);
        // A fixed wait instead of a check at each step: here the manager decides when the window
        // moves, and only the final place is compared.
        runUntil([] { return false; }, 1);
    }
    ASSERT_EQ(runManaged("xdotool mouseup 1"), 0);
    // The manager moves the window and the program learns of it through events, so the new left
    // edge is waited for. Two steps of 30 make 60.
    EXPECT_TRUE(runUntil([&] { return about->getFrameRect().left == start.left + 60; }))
        << about->getFrameRect().left << " from " << start.left;
    EXPECT_EQ(about->getFrameRect().top, start.top + 40);
    EXPECT_TRUE(about->isVisible());
    about->releaseRef();
    UWindowMover::setMover(previous);
}
