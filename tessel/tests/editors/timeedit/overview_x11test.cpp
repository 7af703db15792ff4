// The overview strip of a time editor on a real X server: the server's
// screenshots of the strip match the headless references, and xdotool drags
// on it move the visible range, pull its edge and drag out a new range.

#include "base/notify/fdependencies.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "platform/display/eventloop.h"
#include "tessel/tests/editors/timeedit/overviewtesting.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"
#include "transport/values/ttimevalue.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

using QuivraTesting::XvfbServer;
using namespace TimeEditTesting;
using namespace OverviewTesting;

namespace
{

// The fixture, the screenshots and the xdotool helpers get their display name here, so window and
// simulated pointer meet on one server.
XvfbServer& overviewServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Puts a real editor window with the strip on the X server. The fixture pumps the event loop in
// runUntil and runFor alone, so a test has to be inside one of them for its pointer events to
// reach the window.
class X11OverviewTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    static constexpr int32 kLeft = 180;
    static constexpr int32 kTop = 140;
    static constexpr int32 kWidth = 615;
    static constexpr int32 kHeight = 200;

    // Display and loop are installed globally before the window is made, since the window works
    // through them. TearDown takes things down in roughly the reverse order.
    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        previousDevice = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        XvfbServer& server = overviewServer();
        ASSERT_TRUE(server.isRunning());
        display = Platform::Display::openX11(server.getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        controller = new PTimeEditController;
        lane = new OverviewLane(0.0, 1800.0);
        controller->addUnit(lane);
        window = new UWindow(URect(kLeft, kTop, kLeft + kWidth, kTop + kHeight), u"overview");
        window->addView(controller->createMainView(URect(0, 0, kWidth, kHeight)));
        FMessage open("Before Open");
        controller->notify(open);
        // OverviewLane::createOverview fills this pointer when the frame asks for a strip; null
        // means it was not asked.
        strip = lane->overview;
        ASSERT_NE(strip, nullptr);
        strip->fitToProject();
        // The range lies inside the lane's 0 to 1800 seconds with room on both sides, so the drags
        // can move it right and pull its edge.
        ASSERT_TRUE(controller->setVisibleRange(seconds(300.0), seconds(900.0), true, false, 0));
        window->show();
        native = display->getNativeWindow(window->getPlatformWindow());
        // Waits for two things: the server shows the window, and no area is left to paint. Without
        // the first a press could miss the window, without the second a screenshot could catch it
        // half drawn.
        ASSERT_TRUE(runUntil(
            [&]
            {
                return QuivraTesting::isViewable(overviewServer().getDisplayName(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            }));
    }
    // Runs also after a failed assertion in SetUp, hence the null checks on window and controller.
    void TearDown() override
    {
        // A test that stops in the middle of a drag leaves a button down in the singleton, where
        // the next test would find it.
        UController::instance().setMouseButtons(0);
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        if (controller) controller->releaseRef();
        // The handler lets go of the loop before the loop is destroyed, and the loop goes before
        // the display it was built on.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
        TransportDevice::setInstance(previousDevice);
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }
    // The condition is tested before the first pass, so one that already holds returns at once.
    // After that it is tested between passes, until the deadline gives false.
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
    void runFor(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
            loop->runOnce(5, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
    }
    // Blocks while the command runs, with the event loop standing still, so it suits calls such as
    // "version" but no drag.
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(overviewServer().getDisplayName(), "xdotool " + arguments);
    }
    // In the background, so that the event loop runs meanwhile.
    int xdotoolBeside(const std::string& arguments)
    {
        // The ampersand makes the shell return at once: a result of 0 means that the drag was
        // started, not that it worked. The tests judge the drag by the range it leaves.
        return QuivraTesting::runWithDisplay(overviewServer().getDisplayName(),
                                             "xdotool " + arguments + " >/dev/null 2>&1 &");
    }
    // Turns a point of the strip into the "x y" pair on the screen that xdotool's mousemove takes.
    std::string at(int32 x, int32 y)
    {
        Veltraxon::Point p(x, y);
        strip->localToGlobal(p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }
    int32 stripPixel(double time)
    {
        int32 x = 0;
        strip->timeToPixel(seconds(time), x);
        return x;
    }
    double stripTime(int32 x)
    {
        TTime t = seconds(0.0);
        strip->pixelToTime(x, t);
        return t.seconds();
    }
    // Both ends come from the editor's values and not from the strip, so a check on them shows
    // that a drag reached the editor.
    double left() { return controller->getLeftTimeValue()->getTime().seconds(); }
    double right() { return controller->getRightTimeValue()->getTime().seconds(); }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    // The controller's and the window's references are released in TearDown; lane and strip are
    // borrowed and must not be released here.
    PTimeEditController* controller = nullptr;
    OverviewLane* lane = nullptr;
    PTimeOverview* strip = nullptr;
    UWindow* window = nullptr;
    unsigned long native = 0;
    TransportDevice* previousDevice = nullptr;
};

} // namespace

TEST_F(X11OverviewTest, TheStripLooksAsOnTheHeadlessDisplay)
{
    for (const Picture& picture : kPictures)
    {
        // For the narrow picture the left edge goes to 600 while the right is still 900, then the
        // right goes to 604, so the edges do not cross on the way.
        controller->getLeftTimeValue()->setTime(seconds(picture.left));
        controller->getRightTimeValue()->setTime(seconds(picture.right));
        // Delivers queued change notices now. Otherwise the update region could still be empty
        // from before, and the wait below would end with the old picture.
        FDependencies::instance()->flushDeferred(nullptr);
        ASSERT_TRUE(
            runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }));
        runFor(50);
        Platform::Image whole;
        ASSERT_TRUE(QuivraTesting::grabWindow(overviewServer().getDisplayName(), native, whole));
        Platform::Image image;
        ASSERT_TRUE(crop(whole, *strip, image)) << picture.name;
        EXPECT_EQ(QuivraTesting::compareWithReference(image, QUIVRA_EDITORS_TEST_DATA, picture.name), "");
    }
}

TEST_F(X11OverviewTest, DragsOnTheStripMoveTheRangeAndPullItsEdge)
{
    // The drags run in the background with their output dropped, so a missing xdotool would
    // otherwise show up as a timeout.
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    // Taken before the drag, because the expected place is measured from where the range was.
    const int32 x1 = stripPixel(300.0), x2 = stripPixel(900.0);
    const int32 y = strip->getHeight() - 6;
    // The editor's time per pixel, used below as the tolerance in seconds.
    const double pixel = controller->getTimeScale()->getZoom();
    const double width = right() - left();

    // The rectangle by its middle, 100 pixels to the right.
    const int32 middle = (x1 + x2) / 2;
    ASSERT_EQ(xdotoolBeside("mousemove " + at(middle, y) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                            at(middle + 60, y) + " sleep 0.3 mousemove " + at(middle + 100, y) +
                            " sleep 0.3 mouseup 1"),
              0);
    // The pointer went to 60 and then to 100 pixels from the press. The left edge must follow the
    // last position, x1 + 100, and not the sum of the moves.
    ASSERT_TRUE(runUntil([&] { return std::abs(left() - stripTime(x1 + 100)) < pixel; }))
        << left() << " " << right();
    EXPECT_NEAR(right() - left(), width, 2.0 * pixel);
    // The range is right before the button comes up, 0.3 seconds after the last move. Running on
    // for 400 ms lets the release be handled before the next press.
    runFor(400);

    // The right edge, pulled 80 pixels further.
    const int32 edge = stripPixel(right());
    const double keptLeft = left();
    // The press lands 2 pixels inside the edge to take hold of it; the edge is then expected where
    // the pointer ends, at edge + 80.
    ASSERT_EQ(xdotoolBeside("mousemove " + at(edge - 2, y) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                            at(edge + 80, y) + " sleep 0.3 mouseup 1"),
              0);
    ASSERT_TRUE(runUntil([&] { return std::abs(right() - stripTime(edge + 80)) < 2.0 * pixel; }))
        << left() << " " << right();
    EXPECT_NEAR(left(), keptLeft, 2.0 * pixel);
    runFor(400);
}

TEST_F(X11OverviewTest, ABandDraggedInTheUpperHalfZoomsTheEditorToIt)
{
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    // Above the wide range the press waits for the drag test, then a band
    // follows the pointer.
    const int32 from = stripPixel(400.0), to = stripPixel(1500.0);
    // The drag test measures from the moment the press is handled: a loaded
    // machine that handles the press only after the release came reads a
    // click, so the gesture takes its time.
    ASSERT_EQ(xdotoolBeside("mousemove " + at(from, 3) + " sleep 0.3 mousedown 1 sleep 0.6 mousemove " +
                            at(from + 40, 4) + " sleep 0.6 mousemove " + at(to, 5) + " sleep 0.6 mouseup 1"),
              0);
    // The right end starts at 900, so passing 1400 shows that the band was applied; the exact ends
    // are checked afterwards.
    ASSERT_TRUE(runUntil([&] { return right() > 1400.0; })) << left() << " " << right();
    // Read after the zoom, since the new range is wider and a pixel now stands for more time.
    const double pixel = controller->getTimeScale()->getZoom();
    EXPECT_NEAR(left(), stripTime(from + 1), 2.0 * pixel);
    EXPECT_NEAR(right(), stripTime(to), 2.0 * pixel);
    runFor(400);
}
