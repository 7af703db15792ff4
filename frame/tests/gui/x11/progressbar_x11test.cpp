// Progress bars on a real X server: the busy pattern of an indeterminate bar
// moves on the event loop's timer, so two pictures of the window 200 ms
// apart differ, while a determinate bar that nothing changes stays the same.

#include "base/values/uvalue.h"
#include "gui/controls/unativeprogressbar.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace progressbarx11test
{

using Veltraxon::Rect;

// Connects to the shared X server and offers its display and event loop to the GUI code through
// UPlatformDisplay and UCarbonEventHandler, which TearDown clears again. Events and timers advance
// only while a test pumps the loop with runUntil or runFor, so a test decides when the bar may
// move. showBar has to run before shot, which reads the window it creates.
class X11ProgressBarTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string problem;
        server = QuivraTesting::XvfbServer::shared(&problem);
        ASSERT_NE(server, nullptr) << problem;
        display = Platform::Display::openX11(server->getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        // The busy pattern's timer runs on this loop.
        UCarbonEventHandler::instance().setEventLoop(loop.get());
    }
    void TearDown() override
    {
        // Still null when SetUp stopped at a failed assertion, since TearDown runs then too, or
        // when a test never called showBar.
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        // The handler was given a bare pointer, so it is cleared before the loop is destroyed.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
    }
    // The condition is tested before the clock, so one that already holds succeeds without a turn
    // of the loop.
    bool runUntil(const std::function<bool()>& done, int seconds = 10)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // Pumps instead of sleeping: a plain sleep would hold up the timer and the redraws this wait
    // is meant to let through.
    void runFor(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
            loop->runOnce(5, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
    }
    UNativeProgressBar* showBar(UValue* value, int32 style)
    {
        window = new UWindow(Rect(200, 160, 440, 200), 0, u"Progress");
        auto* bar = new UProgressBar(Rect(10, 10, 230, 28), value, style);
        window->addView(bar);
        window->show();
        const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
        // ASSERT_TRUE can't be used in a function that returns a value, so after a timeout the
        // test is marked failed but carries on.
        EXPECT_TRUE(runUntil(
            [&]
            {
                // A viewable window may still have areas waiting to be drawn, so the update region
                // must be empty as well.
                return QuivraTesting::isViewable(server->getDisplayName(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            }));
        runFor(100);
        return bar;
    }
    Platform::Image shot()
    {
        Platform::Image image;
        EXPECT_TRUE(QuivraTesting::grabWindow(server->getDisplayName(),
                                              display->getNativeWindow(window->getPlatformWindow()), image));
        return image;
    }

    QuivraTesting::XvfbServer* server = nullptr;
    // Declared before the loop, and so destroyed after it, because the loop is built on this
    // display's pointer.
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
};

TEST_F(X11ProgressBarTest, ABusyBarMovesOnItsTimerAndAStoppedBarStaysStill)
{
    auto* value = new UIntValue(0, 4);
    value->setValue(1);
    UNativeProgressBar* bar = showBar(value, 0);
    const Platform::Image still = shot();
    runFor(200);
    EXPECT_EQ(QuivraTesting::countDifferences(still, shot()), 0) << "nothing moves a determinate bar";
    EXPECT_EQ(QuivraTesting::compareWithReference(still, QUIVRA_GUI_TEST_DATA, "progressbar_x11"), "");

    bar->addStyle(UNativeProgressBar::kIndeterminate);
    runFor(100);
    // Read before the first picture with no turn of the loop between. From step 3, for example,
    // the wait below ends at 5 or later, so at least two steps have passed.
    const int32 step = bar->getBar()->busyStep;
    const Platform::Image first = shot();
    // Steps of 50 ms: a loaded machine may fire fewer of them in a fixed span.
    EXPECT_TRUE(runUntil([&] { return bar->getBar()->busyStep > step + 1; }))
        << "the 50 ms timer runs on the loop";
    // The last step's drawing lands on a later turn of the loop.
    runFor(100);
    const Platform::Image second = shot();
    EXPECT_GT(QuivraTesting::countDifferences(first, second), 0) << "the busy pattern moved";

    bar->removeStyle(UNativeProgressBar::kIndeterminate);
    // Lets the redraw without the busy pattern arrive first; otherwise it could land between the
    // two pictures and count as movement.
    runFor(100);
    const Platform::Image stopped = shot();
    // Long enough for about four 50 ms steps if the timer were still moving the bar.
    runFor(200);
    EXPECT_EQ(QuivraTesting::countDifferences(stopped, shot()), 0) << "a stopped bar stays as it is";
    // Gives up the test's own reference, while the window holding the bar lives on until TearDown.
    value->releaseRef();
}

} // namespace progressbarx11test
