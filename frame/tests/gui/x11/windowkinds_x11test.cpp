// Pop-ups and tool tips on a real X server: a click outside a modal pop-up
// closes it and never reaches the window below; a tip's window maps once the
// mouse has rested on a tipped view for the delay.

#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upopupwindow.h"
#include "gui/windows/utooltipcollection.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using QuivraTesting::XvfbServer;

namespace
{

XvfbServer& kindsServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// The tests read count to tell whether a click got through to the window below the pop-up. The
// view fills that window, so a press anywhere inside it is counted.
struct KindsClicks : UView
{
    explicit KindsClicks(const URect& r) : UView(r) {}
    bool onMouseDown(const Veltraxon::Point&) override
    {
        ++count;
        return true;
    }
    int count = 0;
};

class X11WindowKindsTest : public testing::Test
{
protected:
    // Screen position of the window below. fakeClick takes screen coordinates, so a click at kLeft
    // + 250, kTop + 200 is (450, 350): inside the window, which spans 200 to 500 by 150 to 400,
    // and outside the pop-up, which ends at (320, 270).
    static constexpr int kLeft = 200;
    static constexpr int kTop = 150;

    void SetUp() override
    {
        display = Platform::Display::openX11(kindsServer().getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        window = new UWindow(URect(kLeft, kTop, kLeft + 300, kTop + 250), u"below");
        clicks = new KindsClicks(URect(0, 0, 300, 250));
        window->addView(clicks);
        UDesktop::addWindow(window);
        window->show();
        window->activate();
        runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
    }
    void TearDown() override
    {
        // A std::thread destroyed while joinable ends the process, so a test that stopped early
        // still has its helper joined here. After a join in the test, joinable() is false.
        if (helper.joinable()) helper.join();
        UToolTipCollection::instance().hide();
        // The controller is a singleton and outlives the test, so buttons and focus left behind
        // would reach the next one.
        UController::instance().setMouseButtons(0);
        UController::instance().setClickButtons(0);
        UController::instance().setFocusView(nullptr);
        UDesktop::closeAll();
        loop.reset();
        UPlatformDisplay::set(nullptr);
    }
    // The deadline is looked at between turns of the loop. Reaching it gives false and no failure
    // of its own, so a caller that must not go on wraps the call in ASSERT_TRUE.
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
    bool isViewable(uint32 platformWindow)
    {
        return QuivraTesting::isViewable(kindsServer().getDisplayName(),
                                         display->getNativeWindow(platformWindow));
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
    KindsClicks* clicks = nullptr;
    std::thread helper;
};

} // namespace

TEST_F(X11WindowKindsTest, AnOutsideClickClosesTheModalPopupAndMissesTheWindowBelow)
{
    auto* popup = new UPopupWindow(URect(kLeft + 20, kTop + 20, kLeft + 120, kTop + 120), 0, nullptr);
    UDesktop::addWindow(popup, UPopupWindow::kPopupPlane);
    popup->show();
    runUntil([&] { return isViewable(popup->getPlatformWindow()); });
    const std::string server = kindsServer().getDisplayName();
    // runModal does not return until the pop-up has closed, so the click must come from another
    // thread. That thread works on a copy of the server's name and touches no window or display
    // object; its pause gives runModal time to begin.
    helper = std::thread(
        [server]()
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            QuivraTesting::fakeClick(server, kLeft + 250, kTop + 200, 1);
        });
    // The extra reference keeps the object alive past its closing, so that isDisposed can still be
    // asked.
    popup->addRef();
    popup->runModal();
    helper.join();
    EXPECT_TRUE(popup->isDisposed());
    popup->releaseRef();
    // Whatever is still queued of the closing click reaches nobody.
    runUntil([] { return true; });
    EXPECT_EQ(clicks->count, 0) << "the click that closed the pop-up reached the window below";

    ASSERT_TRUE(QuivraTesting::fakeClick(server, kLeft + 250, kTop + 200, 1));
    // The same point hits the view once the pop-up is gone, which shows that the count of 0 before
    // was not a click that missed.
    EXPECT_TRUE(runUntil([&] { return clicks->count == 1; }));
}

TEST_F(X11WindowKindsTest, TheTipWindowMapsAfterTheDelay)
{
    auto* tipped = new UView(URect(10, 10, 110, 60));
    tipped->setToolTip(u"Tipped");
    window->addView(tipped);
    UToolTipCollection& tips = UToolTipCollection::instance();
    UController::instance().setMousePosition(kLeft + 30, kTop + 30);
    // Taken before the mouse is reported, so the measured span covers the whole delay.
    const auto start = std::chrono::steady_clock::now();
    tips.mouseMoved(window, Veltraxon::Point(30, 30));
    ASSERT_TRUE(runUntil(
        [&]
        {
            // runUntil dispatches events but makes no idle call, and the tip comes up out of idle,
            // so the condition makes that call on every turn.
            UController::instance().idle();
            return tips.getTipWindow() != nullptr;
        }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
    UWindow* tip = tips.getTipWindow();
    EXPECT_TRUE(runUntil([&] { return isViewable(tip->getPlatformWindow()); }));
    std::string info;
    QuivraTesting::runWithDisplay(
        kindsServer().getDisplayName(),
        "xwininfo -id " + std::to_string(display->getNativeWindow(tip->getPlatformWindow())), &info);
    // Override redirect keeps a window manager from framing or placing the tip.
    EXPECT_NE(info.find("Override Redirect State: yes"), std::string::npos) << info;
    tips.hide();
    EXPECT_EQ(tips.getTipWindow(), nullptr);
}
