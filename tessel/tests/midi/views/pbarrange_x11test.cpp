// The bar range in a window on a real X server: what the server shows equals
// the reference painted from the drawing rules, and a press at the bar's left
// edge dragged right with xdotool sets both values to 0 and then moves only
// the end.

#include "midi/views/pbarrange.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include "barrangepictures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using QuivraTesting::XvfbServer;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace BarRangeX11Tests
{

// Moves the held pointer on to the next stop once the values show the
// control took the last one, and lets the button go after the last.
class Drag : public CmObject
{
public:
    // Runs on Idle messages, one step a call. `next` is the stop the pointer already stands at,
    // since the test itself moves to stop 0 and presses there. With three stops, taking stop 0
    // moves the pointer to stop 1, and taking stop 2 makes `next` 3 and lets the button go.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        if (done) return true;
        const bool late = std::chrono::steady_clock::now() > deadline;
        // Past the deadline the button goes up whatever stop was reached, because the control's
        // tracking loop runs until the release. The size check keeps `reached` within the stops,
        // as the test uses the number as an array index.
        if (late || (next < stops.size() && reached(next)))
        {
            ++next;
            if (late || next == stops.size())
            {
                done = true;
                mouse("mouseup 1");
            }
            else
                mouse("mousemove " + std::to_string(stops[next].x) + " " + std::to_string(stops[next].y));
        }
        return true;
    }
    void mouse(const std::string& words) { QuivraTesting::runWithDisplay(display, "xdotool " + words); }

    std::string display;
    std::vector<Point> stops;           // on the screen
    std::function<bool(size_t)> reached; // whether the control took stop n
    std::size_t next = 0;
    bool done = false;
    std::chrono::steady_clock::time_point deadline;
};

// Each test gets a new display connection, event loop, window and pair of values, while the X
// server comes from shared().
class X11BarRangeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string problem;
        server = XvfbServer::shared(&problem);
        ASSERT_NE(server, nullptr) << problem;
        display = Platform::Display::openX11(server->getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        // Both values start away from 0, so that the press at the left edge has to change them:
        // with `end` at 0 already, the drag would count stop 0 as taken before the press. Both
        // also lie below the 1920 ticks the bar sets as maximum.
        start->setValue(500);
        end->setValue(1500);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp fails, and then there is no window yet.
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        // Taken down in reverse of SetUp: the global pointers are cleared before what they point
        // to goes, and the loop goes before the display it was built on.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
        display.reset();
        start->releaseRef();
        end->releaseRef();
    }
    // Tests the condition before the time, so a condition that already holds returns true without
    // handling an event. The time is looked at only between rounds, so one long dispatch can
    // overrun it.
    bool runUntil(const std::function<bool()>& done, int seconds = 60)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > until) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // The bar on the screen, in a shown window with nothing left to draw.
    PBarRange* showBar()
    {
        window = new UWindow(URect(100, 100, 340, 150), u"bar range");
        auto* bar = new PBarRange(Rect(0, 0, 192, 24), 0, end, PBarRange::kBar, start);
        window->addView(bar);
        window->show();
        native = display->getNativeWindow(window->getPlatformWindow());
        // Asks for both, as an empty update region alone does not show that the window is on the
        // screen. EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(runUntil(
            [&]
            {
                return QuivraTesting::isViewable(server->getDisplayName(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            }));
        return bar;
    }

    XvfbServer* server = nullptr;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
    unsigned long native = 0;
    UValue* start = new UIntValue(0, 10000);
    UValue* end = new UIntValue(0, 10000);
};

TEST_F(X11BarRangeTest, AClickAtTheLeftEdgeSetsBothValuesAndADragRightMovesOnlyTheEnd)
{
    PBarRange* bar = showBar();
    // The expected ends below rest on this span: 1920 / 192 is 10 ticks a pixel, so x 48 gives 480
    // and x 96 gives 960.
    ASSERT_EQ(end->getMax(), 1920);
    auto onScreen = [&](int32 x, int32 y)
    {
        Point p(x, y);
        bar->localToGlobal(p);
        return p;
    };
    Drag drag;
    drag.display = server->getDisplayName();
    // 192 pixels over 1920 ticks.
    drag.stops = {onScreen(0, 12), onScreen(48, 12), onScreen(96, 12)};
    const int32 ends[] = {0, 480, 960};
    drag.reached = [&](size_t n) { return end->getValue() == ends[n]; };
    drag.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The control follows a held press inside its mouse handler, which returns only after the
    // release. The later stops therefore come from an idle client and not from the test body,
    // which is waiting in runUntil meanwhile.
    UController::instance().addIdleClient(&drag);
    const Point first = drag.stops[0];
    ASSERT_EQ(QuivraTesting::runWithDisplay(drag.display, "xdotool mousemove " + std::to_string(first.x) + " " +
                                                              std::to_string(first.y) + " mousedown 1"),
              0)
        << "xdotool (./dev deps installs it)";
    // `done` is also set when the drag runs late, so the value is checked with it.
    EXPECT_TRUE(runUntil([&] { return drag.done && end->getValue() == 960; }));
    UController::instance().removeIdleClient(&drag);
    // The server is shared, so a button left down would still be held in the next test.
    if (!drag.done) drag.mouse("mouseup 1");
    EXPECT_EQ(start->getValue(), 0);
    EXPECT_EQ(end->getValue(), 960);
}

TEST_F(X11BarRangeTest, TheServerShowsTheBarOfTheReference)
{
    PBarRange* bar = showBar();
    // A value change draws the bar at once, outside the window's update.
    end->setValue(1440);
    bar->redrawRect(bar->getBarArea());
    ASSERT_TRUE(runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }));
    for (int i = 0; i < 5; ++i)
        loop->runOnce(10, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });

    Platform::Image whole;
    ASSERT_TRUE(QuivraTesting::grabWindow(server->getDisplayName(), native, whole));
    const int32 W = bar->getWidth(), H = bar->getHeight();
    ASSERT_GE(whole.getWidth(), W + 1);
    ASSERT_GE(whole.getHeight(), H + 1);
    // A binary PPM: the header, then red, green and blue bytes for each pixel, row by row. The top
    // byte of the pixel is dropped.
    std::string bytes = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
    for (int32 y = 0; y < H; ++y)
        for (int32 x = 0; x < W; ++x)
        {
            const uint32 p = whole.getPixel(x, y); // the bar sits at the window's origin
            bytes += char((p >> 16) & 0xFF);
            bytes += char((p >> 8) & 0xFF);
            bytes += char(p & 0xFF);
        }
    QuivraTesting::TempFolder temp("barrangex11");
    ASSERT_TRUE(QuivraTesting::writeFile(temp.at("screen.ppm"), bytes));
    // The range as fractions of the span: `end` at 0.75 of 192 pixels is x 144, `start` at 500 /
    // 1920 is x 50. The 500 is the value from SetUp and has to change with it. An empty string
    // means the reference was painted.
    ASSERT_EQ(BarRangePictures::paintReference(temp.path, W, H, 1440.0 / 1920.0, 500.0 / 1920.0, 4, 4, true,
                                               temp.at("reference.png")),
              "");
    std::string why;
    EXPECT_EQ(KeyboardPictures::differingPixels(temp.at("screen.ppm"), temp.at("reference.png"), why), 0) << why;
    // Reached even when the pictures differ, as the EXPECT above does not end the test. The result
    // of the copy is ignored.
    if (const char* keep = std::getenv("QUIVRA_KEEP_PICTURES"))
    {
        std::string output;
        QuivraTesting::runCommand("cp '" + temp.at("screen.ppm") + "' '" + keep + "/barrange-screen.ppm' && cp '" +
                                      temp.at("reference.png") + "' '" + keep + "/barrange-reference.png' 2>&1",
                                  output);
    }
}

} // namespace BarRangeX11Tests
