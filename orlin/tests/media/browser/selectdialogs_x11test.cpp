// A select pop-up on a real X server, asked for at a place near the screen's
// bottom right corner: the window opens moved in so that all of it is on the
// screen, and a click outside it closes it.

#include "browsertesting.h"

#include "media/browser/selectdialogs.h"

#include "audio/media/mediabrowserconfiguration.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "base/files/fpath.h"
#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/urect.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/windows/udesktop.h"
#include "gui/views/uwindow.h"
#include "gui/windows/upopupwindow.h"
#include "platform/display/display.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace selectdialogs_x11
{

// On the GUI thread's idle passes, also those of the pop-up's loop: the
// shown pop-up's native window and frame, for the thread that plays the user.
class PopupWatch : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        // Only idle passes are handled. Any other message returns false before the shared values
        // are touched.
        if (!message.isMessage("Idle")) return false;
        UPopupWindow* popup = UPopupWindow::getModalPopup();
        if (!popup || !popup->isVisible())
        {
            // Zero means no pop-up is visible, so the helper thread can wait for a nonzero value.
            native = 0;
            return true;
        }
        const URect frame = popup->getFrameRect();
        left = frame.left;
        top = frame.top;
        right = frame.right;
        bottom = frame.bottom;
        // Stored after the four edges: a thread that sees a nonzero handle here also finds the
        // frame that belongs to it.
        native = UPlatformDisplay::get().getNativeWindow(popup->getPlatformWindow());
        return true;
    }
    std::atomic<unsigned long> native{0};
    std::atomic<int32> left{0}, top{0}, right{0}, bottom{0};
};

class X11SelectDialogsTest : public BrowserTesting::BrowserDialogTest
{
protected:
    void SetUp() override
    {
        BrowserDialogTest::SetUp();
        std::string problem;
        QuivraTesting::XvfbServer* shared = QuivraTesting::XvfbServer::shared(&problem);
        ASSERT_NE(shared, nullptr) << problem;
        server = shared->getDisplayName();
        x11 = Platform::Display::openX11(server.c_str());
        ASSERT_NE(x11, nullptr);
        // A raw pointer is handed over while x11 keeps ownership, so TearDown has to put the other
        // display back before it resets x11.
        UPlatformDisplay::set(x11.get());
        UDesktop::resetScreensForTesting();
        UScheme::createDefaultSchemes();
        useProgramTemplates({"SelectDialog", "SelectDialogFixedPosition"});
        UController::instance().addIdleClient(&watch);
    }
    void TearDown() override
    {
        // The helper is joined first, since it uses watch, server and the controller, which the
        // next steps change.
        finish();
        UController::instance().removeIdleClient(&watch);
        // The helper may have set this on a timeout; cleared so that a later test in the same
        // process does not start with a quit pending.
        UController::instance().setQuitRequested(false);
        UController::instance().setMouseButtons(0);
        UDesktop::closeAll();
        UDesktop::resetScreensForTesting();
        UPlatformDisplay::set(&display);
        x11.reset();
        BrowserDialogTest::TearDown();
    }
    // Waits on the helper thread, without a fixed time: the deadline only
    // stops a hang.
    static bool waitFor(const std::function<bool()>& done)
    {
        // The limit counts per call: a helper that runs through its three waits can take about 180
        // seconds in them.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::yield();
        }
        return true;
    }
    // Has to be called before the blocking selectMedia call, because the callback runs on the
    // helper thread while the test thread is inside the pop-up's loop.
    void whenShown(std::function<void(unsigned long)> user)
    {
        // Joins an earlier helper, as assigning to a joinable std::thread terminates the program.
        // It also sets returned, so the flag is cleared only afterwards.
        finish();
        watch.native = 0;
        returned = false;
        helper = std::thread([this, user] {
            if (!waitFor([&] { return watch.native.load() != 0; }))
            {
                problem = "the pop-up was not shown";
                // Without a pop-up there is nothing to click, so a quit is requested to let a
                // blocked test thread get out.
                UController::instance().setQuitRequested(true);
                return;
            }
            const unsigned long window = watch.native.load();
            // A failure here is only recorded; the callback still runs and tries its click.
            if (!waitFor([&] { return QuivraTesting::isViewable(server, window); }))
                problem = "the pop-up's window was never mapped";
            user(window);
            // Gives the click time to take effect. If finish() has not set returned by the
            // deadline, the quit request frees the test thread and later fails the test's quit
            // check.
            if (!waitFor([&] { return returned.load(); })) UController::instance().setQuitRequested(true);
        });
    }
    void finish()
    {
        // Set before the join; otherwise the helper would sit out its last wait and then request a
        // quit.
        returned = true;
        if (helper.joinable()) helper.join();
    }

    std::string server;
    std::unique_ptr<Platform::Display> x11;
    PopupWatch watch;
    std::thread helper;
    std::atomic<bool> returned{false};
    // Not atomic: the helper writes it, so the test reads it only after finish() has joined the
    // thread.
    std::string problem;
};

TEST_F(X11SelectDialogsTest, APopupAskedForNearTheScreenEdgeOpensWhollyOnTheScreenAndAnOutsideClickClosesIt)
{
    URect screen;
    ASSERT_TRUE(UDesktop::getScreenRect(0, screen, true));
    // An empty rectangle used as a point. On a 1024 by 768 screen at the origin it is (994, 738),
    // so a pop-up over 100 wide opened there would run past the right edge.
    const URect placement(screen.right - 30, screen.bottom - 30, screen.right - 30, screen.bottom - 30);
    WzMedia::MediaBrowserConfiguration configuration("SelectAtTheEdgeOnX11");
    // A window of ours at the screen's top left, far from the pop-up, takes
    // the outside click.
    auto* below = new UWindow(Veltraxon::Rect(screen.left, screen.top, screen.left + 300, screen.top + 200), u"below");
    below->show();
    std::string geometry;
    whenShown([&](unsigned long window) {
        // Asked before the click, while the window still exists.
        QuivraTesting::runWithDisplay(server, "xdotool getwindowgeometry " + std::to_string(window), &geometry);
        QuivraTesting::fakeClick(server, screen.left + 100, screen.top + 100, 1);
    });
    FPath* answer = WzMedia::SelectDialogs::selectMedia(&configuration, WzMedia::kSelectPopup, &placement);
    // Joins the helper, so problem and geometry can be read below without a race.
    finish();
    EXPECT_EQ(problem, "");
    EXPECT_FALSE(UController::instance().isQuitRequested()) << "the outside click did not close the pop-up";
    EXPECT_EQ(answer, nullptr) << "nothing chosen";
    // Rules out an empty frame, which could pass the four edge checks without showing anything.
    EXPECT_GT(watch.right.load() - watch.left.load(), 100);
    EXPECT_GE(watch.left.load(), screen.left);
    EXPECT_GE(watch.top.load(), screen.top);
    EXPECT_LE(watch.right.load(), screen.right);
    EXPECT_LE(watch.bottom.load(), screen.bottom);
    EXPECT_LT(watch.left.load(), placement.left) << "moved in from the edge";
    // The server agrees: "Position: x,y" of the window lies on the screen.
    int x = -1;
    int y = -1;
    const size_t at = geometry.find("Position: ");
    ASSERT_NE(at, std::string::npos) << geometry;
    char comma = 0;
    // "Position: " has 10 characters, so reading starts at the number: "694,468" gives x 694, the
    // comma, then y 468.
    std::istringstream(geometry.substr(at + 10)) >> x >> comma >> y;
    EXPECT_EQ(x, watch.left.load()) << geometry;
    EXPECT_EQ(y, watch.top.load()) << geometry;
    EXPECT_LE(x + (watch.right.load() - watch.left.load()), screen.right);
    EXPECT_LE(y + (watch.bottom.load() - watch.top.load()), screen.bottom);
    if (answer) answer->releaseRef();
    below->releaseRef();
}

} // namespace selectdialogs_x11
