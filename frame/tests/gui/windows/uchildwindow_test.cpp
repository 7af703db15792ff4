/*
 * Checks UChildWindow, a window that lives inside a foreign host window, on a headless display
 * with two such hosts, one compositing and one not. Each test makes a window from a host id and a
 * rectangle relative to that host, then compares what the window reports with what the display and
 * the desktop hold. Showing a window takes a use of the shared idle timer, and hiding or ending it
 * must give that use back. The fixture holds each test to the count it started with.
 */
#include "gui/windows/uchildwindow.h"

#include "base/messages/fmessage.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/overlay.h"

#include <gtest/gtest.h>

namespace ChildWindowTesting
{

using R = Veltraxon::Rect;

constexpr uint64 kCompositingHost = 0x2a00007;
constexpr uint64 kPlainHost = 0x2a00009;

class ChildWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before a test makes its first window, because the tests look for their windows
        // on this display.
        UPlatformDisplay::set(&display);
        display.addForeignHost(kCompositingHost, {200, 100, 640, 480}, true);
        display.addForeignHost(kPlainHost, {50, 60, 300, 200}, false);
        usesBefore = UCarbonEventHandler::instance().getTimerUseCount();
    }
    void TearDown() override
    {
        // Every window of a test has gone: none may keep the idle timer (a
        // later test that installs a loop would find it running). What is
        // left is given back so that one fault fails one test.
        UCarbonEventHandler& handler = UCarbonEventHandler::instance();
        EXPECT_EQ(handler.getTimerUseCount(), usesBefore) << "a window that went kept its idle timer use";
        while (handler.getTimerUseCount() > usesBefore)
            handler.releaseTimerUse();
        // The display is a member of the fixture, so the global pointer to it is taken back before
        // it is destroyed.
        UPlatformDisplay::set(nullptr);
    }

    Platform::HeadlessDisplay display;
    int32 usesBefore = 0;
};

TEST_F(ChildWindowTest, ItLivesInItsHostVisibleAndInTheDocumentPlane)
{
    auto* window = new UChildWindow(kCompositingHost, R(10, 20, 110, 70), 0, u"editor");
    // No show() has been called. Being visible from the start does not yet take an idle timer use;
    // only show() does.
    EXPECT_TRUE(window->isShown()) << "visible from the start";
    EXPECT_EQ(UDesktop::getPlane(window), UDesktop::kDocumentPlane);
    // The host's corner at 200, 100 is added to both corners: 10, 20, 110, 70 becomes 210, 120,
    // 310, 170.
    EXPECT_EQ(window->getFrameRect(), R(210, 120, 310, 170)) << "its place in the host, on the screen";
    ASSERT_NE(window->getPlatformWindow(), 0u);
    EXPECT_EQ(display.getWindowsIn(kCompositingHost), std::vector<uint32_t>{window->getPlatformWindow()});
    EXPECT_EQ(display.getOptions(window->getPlatformWindow()).foreignParent, kCompositingHost);
    EXPECT_TRUE(window->isHostCompositing());
    EXPECT_FALSE(window->getStyle() & UChildWindow::kNonCompositing);
    window->dispose();
    // A plane of -1 means that the desktop no longer lists the window.
    EXPECT_EQ(UDesktop::getPlane(window), -1);
}

TEST_F(ChildWindowTest, ANonCompositingHostAddsTheStyleBit)
{
    auto* window = new UChildWindow(kPlainHost, R(0, 0, 100, 50), UWindow::kCloseBox, nullptr);
    EXPECT_FALSE(window->isHostCompositing());
    // Only kCloseBox was passed in; the window adds the second bit after finding out what its host
    // is.
    EXPECT_EQ(window->getStyle(), int32(UWindow::kCloseBox | UChildWindow::kNonCompositing));
    window->release();
}

TEST_F(ChildWindowTest, ContentSizesChangeOurWindowOnlyAndTheSameSizeNothing)
{
    auto* window = new UChildWindow(kCompositingHost, R(10, 20, 110, 70), 0, nullptr);
    const uint32 ours = window->getPlatformWindow();
    EXPECT_EQ(window->getContentSize(), UPoint(100, 50));
    Platform::DisplayEvent event;
    // Empties the queue of whatever making the window left there, so that an event found later can
    // only come from the resize.
    while (display.nextEvent(event))
    {
    }
    // Asking for the present size still reports success, but must not queue an event.
    EXPECT_TRUE(window->setContentSize(100, 50));
    EXPECT_FALSE(display.nextEvent(event)) << "the same size: nothing to do";

    EXPECT_TRUE(window->setContentSize(300, 200));
    // R holds left, top, right, bottom, while PixelRect holds x, y, width, height. The corner
    // stays at 210, 120 and only the size changes.
    EXPECT_EQ(display.getFrame(ours), (Platform::PixelRect{210, 120, 300, 200}));
    EXPECT_EQ(window->getWidth(), 300);
    EXPECT_EQ(window->getContentSize(), UPoint(300, 200));
    EXPECT_EQ(display.getForeignFrame(kCompositingHost), (Platform::PixelRect{200, 100, 640, 480}))
        << "the host keeps its size";
    window->release();
}

TEST_F(ChildWindowTest, WindowInvalidationRedrawsTheWholeContent)
{
    auto* window = new UChildWindow(kCompositingHost, R(0, 0, 120, 80), 0, nullptr);
    window->show();
    // Drawing first empties the update region, so the bounds checked below can only come from the
    // message.
    window->updateNow(true);
    const Platform::UpdateRegion* region = display.getUpdateRegion(window->getPlatformWindow());
    ASSERT_TRUE(region->isEmpty());
    FMessage message("WindowInvalidation");
    EXPECT_TRUE(window->notify(message));
    // The region is in the window's own coordinates, so it starts at 0, 0 and not at the host's
    // place on the screen.
    EXPECT_EQ(region->getBounds(), (Platform::PixelRect{0, 0, 120, 80}));
    window->dispose();
}

TEST_F(ChildWindowTest, GoingLeavesTheHostAsItWasButForOurWindow)
{
    auto* window = new UChildWindow(kCompositingHost, R(10, 20, 110, 70), 0, nullptr);
    window->show();
    window->release(); // the owner lets go without dispose
    EXPECT_TRUE(display.getWindowsIn(kCompositingHost).empty());
    EXPECT_TRUE(display.hasForeignWindow(kCompositingHost));
    EXPECT_EQ(display.getForeignFrame(kCompositingHost), (Platform::PixelRect{200, 100, 640, 480}));
    // A plain release must also take the window off the desktop, not only out of its host.
    EXPECT_EQ(UDesktop::countWindows(), 0);
}

TEST_F(ChildWindowTest, AShownWindowHoldsOneIdleTimerUseUntilItHidesOrGoes)
{
    UCarbonEventHandler& handler = UCarbonEventHandler::instance();
    const int32 before = handler.getTimerUseCount();
    // How each window ends: hidden and released, disposed, released by its
    // owner without dispose, or disposed while someone else still holds it.
    enum class End
    {
        kHide,
        kDispose,
        kRelease,
        kDisposeWhileHeld
    };
    for (End end : {End::kHide, End::kDispose, End::kRelease, End::kDisposeWhileHeld})
    {
        // A number for the failure messages, because a scoped enum can't be streamed as it is.
        const int which = static_cast<int>(end);
        auto* window = new UChildWindow(kCompositingHost, R(0, 0, 50, 50), 0, nullptr);
        EXPECT_EQ(handler.getTimerUseCount(), before) << which << ": made, not shown yet";
        // The window holds at most one use however often it is shown, so a single hide() is enough
        // to give it back.
        window->show();
        window->show();
        EXPECT_EQ(handler.getTimerUseCount(), before + 1) << which << ": shown twice, held once";
        EXPECT_TRUE(window->holdsIdleTimer());
        switch (end)
        {
        case End::kHide:
            window->hide();
            EXPECT_EQ(handler.getTimerUseCount(), before) << "hidden";
            window->show();
            EXPECT_EQ(handler.getTimerUseCount(), before + 1) << "shown again";
            window->hide();
            window->hide();
            EXPECT_EQ(handler.getTimerUseCount(), before) << "hidden twice, given back once";
            window->release();
            break;
        case End::kDispose:
            window->dispose();
            break;
        case End::kRelease:
            window->release();
            break;
        case End::kDisposeWhileHeld:
            // The extra reference keeps the object alive past dispose(), so it can still be asked
            // whether it holds the timer. The use must go back at dispose(), not at the last
            // release().
            window->retain();
            window->dispose();
            EXPECT_EQ(handler.getTimerUseCount(), before) << "disposed, still held";
            EXPECT_FALSE(window->holdsIdleTimer());
            window->release();
            break;
        }
        EXPECT_EQ(handler.getTimerUseCount(), before) << which << ": gone";
    }
}

TEST_F(ChildWindowTest, AnOverlayShowsOnlyWhatIsDrawn)
{
    auto* window = new UChildWindow(kCompositingHost, R(0, 0, 40, 30), UChildWindow::kOverlay, nullptr);
    EXPECT_TRUE(display.getOptions(window->getPlatformWindow()).transparent);
    window->show();
    // A full drawing pass must run before the back buffer is read; a background painted by it
    // would show up as drawn area.
    window->updateNow(true);
    EXPECT_TRUE(Platform::drawnArea(*window->getBackBuffer()).empty()) << "its background is see-through";
    window->dispose();
}

} // namespace ChildWindowTesting
