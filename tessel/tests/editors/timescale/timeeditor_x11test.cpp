// A time editor on a real X server: one lane, the ruler, the scroll bar and
// the zoom slider. The server's screenshots of the ruler match the headless
// references; xdotool drags in the ruler locate, make a cycle and zoom; the
// cursor band follows the playing transport on the window's overlay.

#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "platform/display/eventloop.h"
#include "tessel/tests/editors/timeedit/timeedittesting.h"
#include "tessel/tests/editors/timescale/rulerpictures.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using QuivraTesting::XvfbServer;
using namespace TimeEditTesting;

namespace
{

XvfbServer& timeEditorServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Each test gets a fresh window, controller and event loop on the shared server. X events are
// handled only while a test runs the loop through runUntil or runFor, so every wait has to go
// through one of these.
class X11TimeEditorTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    static constexpr int32 kLeft = 200;
    static constexpr int32 kTop = 150;
    static constexpr int32 kWidth = 615;
    static constexpr int32 kHeight = 200;

    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        // The earlier global transport is kept here so that TearDown can put it back after the
        // fixture's own device has served the test.
        previousDevice = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        XvfbServer& server = timeEditorServer();
        // A failed ASSERT leaves SetUp at once and the test body is skipped, but TearDown still
        // runs. That is why TearDown checks the window and the controller for null.
        ASSERT_TRUE(server.isRunning());
        display = Platform::Display::openX11(server.getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        controller = new PTimeEditController;
        lane = new TestLane(0.0, 1800.0);
        controller->addUnit(lane);
        window = new UWindow(URect(kLeft, kTop, kLeft + kWidth, kTop + kHeight), u"time editor");
        window->addView(controller->createMainView(URect(0, 0, kWidth, kHeight)));
        FMessage open("Before Open");
        controller->notify(open);
        // The fixed range sets the scale, so a pixel position stands for the same time in each run
        // until a test zooms.
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
        window->show();
        native = display->getNativeWindow(window->getPlatformWindow());
        // Mapping a window on X is asynchronous. Without this wait a press could arrive before the
        // window is viewable, or a screenshot could show it unpainted.
        ASSERT_TRUE(runUntil(
            [&]
            {
                return QuivraTesting::isViewable(timeEditorServer().getDisplayName(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            }));
    }
    // The teardown runs against the order of SetUp: the window goes before the controller, and the
    // loop is detached from the event handler before it is destroyed. The display outlives them
    // all, as the loop was built on its raw pointer.
    void TearDown() override
    {
        // The button state lives in a singleton that outlasts the fixture, so a test that ended in
        // mid-drag would otherwise hand a held button to the next one.
        UController::instance().setMouseButtons(0);
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        if (controller) controller->releaseRef();
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
        TransportDevice::setInstance(previousDevice);
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }
    // The condition is tested before the clock, so one that already holds returns true without
    // handling an event. The limit is checked only between turns of the loop; a drag's own loop
    // inside dispatchEvent can run past it.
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
    // Runs the loop for the whole time given, for places with no condition to wait on.
    void runFor(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
            loop->runOnce(5, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
    }
    // Blocks until xdotool ends, and no events are handled meanwhile. It suits the version check,
    // not a drag that the window has to answer.
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(timeEditorServer().getDisplayName(), "xdotool " + arguments);
    }
    // xdotool in the background, so that the event loop runs meanwhile.
    int xdotoolBeside(const std::string& arguments)
    {
        // The trailing & lets the shell return at once, so 0 means only that the command was
        // launched. Whether the drag worked shows in the runUntil that follows.
        return QuivraTesting::runWithDisplay(timeEditorServer().getDisplayName(),
                                             "xdotool " + arguments + " >/dev/null 2>&1 &");
    }
    // A point of the ruler on the screen.
    Veltraxon::Point onScreen(int32 x, int32 y)
    {
        Veltraxon::Point p(x, y);
        controller->getRuler()->localToGlobal(p);
        return p;
    }
    // The position is worked out while the command text is built, so the window must stay where it
    // is until xdotool has finished.
    std::string at(int32 x, int32 y)
    {
        const Veltraxon::Point p = onScreen(x, y);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }
    // Uses the controller's current time scale, so after a zoom the same pixel gives another time.
    TTime atPixel(int32 x)
    {
        TTime t = seconds(0.0);
        controller->getTimeScale()->pixelToTime(x, t);
        return t;
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    PTimeEditController* controller = nullptr;
    TestLane* lane = nullptr;
    UWindow* window = nullptr;
    unsigned long native = 0;
    TransportDevice* previousDevice = nullptr;
};

} // namespace

TEST_F(X11TimeEditorTest, TheRulerLooksAsOnTheHeadlessDisplay)
{
    PTimeScaleView* ruler = controller->getRuler();
    ruler->showCursor(false);
    lane->view->showCursor(false);
    ruler->showTransportCycle(true);
    // The locators come from pixels, so the cycle's edges fall at 120 and 260 whatever the scale
    // is.
    device->setLocators(atPixel(120), atPixel(260), false);
    for (const RulerPictures::Format& format : RulerPictures::kFormats)
    {
        controller->getTimeScale()->setDisplayFormat(format.type);
        ruler->invalidate();
        ASSERT_TRUE(
            runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }));
        runFor(50);
        Platform::Image whole;
        ASSERT_TRUE(QuivraTesting::grabWindow(timeEditorServer().getDisplayName(), native, whole));
        Platform::Image picture;
        ASSERT_TRUE(RulerPictures::crop(whole, *ruler, picture)) << format.name;
        // A mismatch lets the remaining formats be compared, while a failed grab or crop above
        // ends the test.
        EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_EDITORS_TEST_DATA, format.name), "");
    }
}

TEST_F(X11TimeEditorTest, DragsInTheRulerLocateCreateACycleAndZoom)
{
    // xdotool runs beside the event loop: the press opens the ruler's drag,
    // whose loop reads the moves and the release as they come.
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    ASSERT_EQ(xdotoolBeside("mousemove " + at(100, 12) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                            at(140, 12) + " sleep 0.3 mouseup 1"),
              0);
    // The transport has to end at the release point, pixel 140, and not at pixel 100 where the
    // button went down.
    ASSERT_TRUE(runUntil(
        [&] {
            return std::abs(device->getDisplayTimeValue().getTime().seconds() - atPixel(140).seconds()) <
                   1e-6;
        }))
        << device->getDisplayTimeValue().getTime().seconds();

    // A new cycle in the create zone at the top of the ruler.
    controller->getRuler()->showTransportCycle(true);
    // The old cycle at pixels 10 to 30 lies well away from the drag, so the press at 200 cannot
    // take hold of it.
    device->setLocators(atPixel(10), atPixel(30), false);
    ASSERT_EQ(xdotoolBeside("mousemove " + at(200, 2) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                            at(260, 2) + " sleep 0.3 mousemove " + at(300, 2) + " sleep 0.3 mouseup 1"),
              0);
    // The right end is the one to wait for: it passes through pixel 260 and reaches 300 only with
    // the last move, while the left end belongs to the press at 200.
    ASSERT_TRUE(runUntil([&] { return std::abs(device->getCycleRight() - atPixel(300).seconds()) < 1e-6; }))
        << device->getCycleLeft() << " " << device->getCycleRight();
    EXPECT_NEAR(device->getCycleLeft(), atPixel(200).seconds(), 1e-6);

    // Shift-drag 20 px below the ruler: half the units per pixel.
    const double before = controller->getTimeScale()->getZoom();
    // Only y changes, from 10 to 30, which makes the 20 pixels of the zoom. Shift goes down before
    // the press and up after the release, so it covers the whole drag.
    ASSERT_EQ(xdotoolBeside("mousemove " + at(50, 10) +
                            " sleep 0.3 keydown shift sleep 0.3 mousedown 1 sleep 0.3 " + "mousemove " +
                            at(50, 30) + " sleep 0.3 mouseup 1 sleep 0.2 keyup shift"),
              0);
    ASSERT_TRUE(runUntil([&] { return controller->getTimeScale()->getZoom() < before * 0.75; }));
    EXPECT_NEAR(controller->getTimeScale()->getZoom() / before, 0.5, 1e-9);
    // The zoom is reached at the move, when xdotool still has 0.3 s and 0.2 s of sleeps before it
    // lets go of the button and of shift. The 600 ms cover both, so neither stays held on the
    // shared server.
    runFor(600);
}

TEST_F(X11TimeEditorTest, TheCursorBandFollowsThePlayingTransport)
{
    TestTimeView* view = lane->view;
    playDevice();
    for (int i = 0; i < 20; ++i)
    {
        step(0.25);
        // The loop gets a turn after each step, so the cursor can follow along the way and not
        // just at the end.
        runFor(10);
    }
    EXPECT_GT(view->getCursorX(), 0);
    EXPECT_EQ(view->getCursorX(), controller->getCursorPixel());
    const PCursor& cursor = view->getCursorOverlay();
    // An ASSERT, because the overlay is dereferenced below.
    ASSERT_NE(cursor.getOverlay(), nullptr);
    EXPECT_FALSE(cursor.getBand().isEmpty());
    const URect& band = cursor.getBand();
    // The band is stored as edges and PixelRect takes a width and height. A layer that is not
    // clear there shows that the cursor was really drawn, not just given a position.
    EXPECT_FALSE(cursor.getOverlay()->getLayer().isClear(
        Platform::PixelRect{band.left, band.top, band.getWidth(), band.getHeight()}));
}
