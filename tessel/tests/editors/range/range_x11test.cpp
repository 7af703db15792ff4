// The range tool with the real mouse on an X server: xdotool presses in the
// test event view and drags across three rows. Each step is sent once the
// program shows the one before (the drag's own loop runs the pacing), the
// server's picture during the drag and after the release matches the
// headless reference of the same drag, and the release leaves the span and
// its rows with one notice.

#include "editors/range/prangeselection.h"
#include "editors/range/prangeselecttool.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uscale.h"
#include "platform/display/eventloop.h"
#include "tessel/tests/editors/range/rangepictures.h"
#include "tessel/tests/editors/timeview/eventviewtesting.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>

using QuivraTesting::XvfbServer;
using namespace EventViewTesting;

namespace
{

// Input, the display connection and the grabs all ask for the server here, so they work on the
// same one.
XvfbServer& rangeX11Server()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Runs a step of the test from the idle passes, inside the drag's loop too.
class RangeX11Pacer : public CmObject
{
public:
    // An idle message is taken only while a step is set; before and after that the pacer answers
    // false and does nothing.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle") || !step) return false;
        step();
        return true;
    }
    // The step refers to local variables of the test, so it must not be called once the test has
    // returned.
    std::function<void()> step;
};

// Counts the selection's notices to its dependents.
class RangeX11Dependent : public CmObject
{
public:
    void update(CmObject*, int32 code) override
    {
        // Other codes are passed over, so the count holds only the notices the test asks about.
        if (code == 1) ++notices;
    }
    int32 notices = 0;
};

// The setup follows the headless fixture, but with a real window, display connection and event
// loop. Setup steps can stop halfway, so TearDown checks each object that may not exist yet.
class X11RangeToolTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    // The window is away from the screen's corner, so view and screen coordinates differ; at()
    // converts between them.
    static constexpr int32 kLeft = 200;
    static constexpr int32 kTop = 150;
    // As the headless editor tests' window, so that the pictures match.
    static constexpr int32 kWidth = 615;
    static constexpr int32 kHeight = 200;

    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        // The device instance is global; the one before is kept and put back in TearDown.
        previousDevice = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        XvfbServer& server = rangeX11Server();
        ASSERT_TRUE(server.isRunning());
        // A harmless call that fails early and clearly when the program is not installed, before a
        // window exists.
        ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
        display = Platform::Display::openX11(server.getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        // The display must be set before the window is made, as the window is created on it. The
        // loop comes next, and the event handler is told of it.
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());

        controller = new PTimeEditController;
        lane = new EventLane;
        controller->addUnit(lane);
        window = new UWindow(URect(kLeft, kTop, kLeft + kWidth, kTop + kHeight), u"range");
        window->addView(controller->createMainView(URect(0, 0, kWidth, kHeight)));
        FMessage open("Before Open");
        controller->notify(open);
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
        view()->showCursor(false);
        view()->showPositionLine(false);
        // Row size and count come from the header shared with the headless test; other values
        // would put the drag on other rows.
        rows.setCellSize(RangePictures::kRowHeight);
        rows.setRowCount(RangePictures::kRowCount);
        tool = new PRangeSelectTool;
        view()->setTool(tool);
        range = new PRangeSelection(view(), &rows);
        view()->setSelection(range);
        range->addDependent(&dependent);
        window->show();
        // The server's own number for the window, which the grabs and the check for visibility
        // need.
        native = display->getNativeWindow(window->getPlatformWindow());
        // xdotool acts on what the server shows. A press sent before the window is up and painted
        // could miss it.
        ASSERT_TRUE(runUntil(
            [&] { return QuivraTesting::isViewable(rangeX11Server().getDisplayName(), native) && drawn(); }));
        UController::instance().addIdleClient(&pacer);
    }
    void TearDown() override
    {
        // The pacer goes first, so that no idle pass can run a step while the objects it uses are
        // taken down.
        UController::instance().removeIdleClient(&pacer);
        UController::instance().setMouseButtons(0);
        if (range) range->removeDependent(&dependent);
        // The view lets go of the tool before the fixture gives up its own reference.
        if (lane && lane->eventView) lane->eventView->setTool(nullptr);
        if (tool) tool->releaseRef();
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        if (controller) controller->releaseRef();
        // The handler forgets the loop before the loop is destroyed, and the loop goes before the
        // display it was made for.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
        TransportDevice::setInstance(previousDevice);
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }

    EventView* view() { return lane->eventView; }
    // An empty update region means that no repainting is outstanding.
    bool drawn() { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }
    double timeAt(int32 x)
    {
        TTime t = seconds(0.0);
        view()->pixelToTime(x, t);
        return t.seconds();
    }
    std::set<int32> selectedRows()
    {
        std::set<int32> out;
        for (int32 row = 0; row < RangePictures::kRowCount; ++row)
            if (range->isRowSelected(row)) out.insert(row);
        return out;
    }
    // The condition is looked at before the deadline, so one that became true in the last round
    // still counts. A steady clock keeps changes of the system time out of it.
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
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(rangeX11Server().getDisplayName(), "xdotool " + arguments);
    }
    // Gives "x y" as xdotool's mousemove expects them, in screen coordinates.
    std::string at(int32 x, int32 y)
    {
        Veltraxon::Point p(x, y);
        view()->localToGlobal(p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }
    bool grabView(Platform::Image& picture)
    {
        Platform::Image whole;
        // Cropping is tried only when the grab worked, so a failure of either gives false.
        return QuivraTesting::grabWindow(rangeX11Server().getDisplayName(), native, whole) &&
               RangePictures::crop(whole, *view(), picture);
    }

    // Declared before the loop, so that it is destroyed after it even if TearDown did not get that
    // far.
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    PTimeEditController* controller = nullptr;
    EventLane* lane = nullptr;
    UWindow* window = nullptr;
    unsigned long native = 0;
    TransportDevice* previousDevice = nullptr;
    UScale rows{1.0, 0.1, 10.0};
    PRangeSelectTool* tool = nullptr;
    PRangeSelection* range = nullptr;
    RangeX11Dependent dependent;
    RangeX11Pacer pacer;
};

} // namespace

TEST_F(X11RangeToolTest, ARealDragAcrossThreeRowsLooksAsOnTheHeadlessDisplay)
{
    using RangePictures::kMoves;
    const RangePictures::Step press = RangePictures::kPress;
    // The stages are passed in this order, at most one on each idle pass. A stage names what was
    // sent last, and the pacer waits there until the program shows the result.
    enum Stage
    {
        kWaitingForPress,
        kFirstMove,
        kSecondMove,
        kDrawing,
        kReleased,
        kFailed
    };
    Stage stage = kWaitingForPress;
    std::string problem;
    Platform::Image during;
    // Kept for a check after the drag; a failed grab does not stop the script, so the button is
    // still released.
    bool grabbedDuring = false;
    // Each step goes out once the program shows the one before; xdotool
    // returns when the server has the input.
    auto send = [&](const std::string& command)
    {
        if (xdotool(command) == 0) return true;
        problem = "xdotool " + command;
        stage = kFailed;
        return false;
    };
    // This runs on idle passes inside the drag's own loop, where the test's code below cannot act,
    // so the whole script is driven from here.
    pacer.step = [&]
    {
        switch (stage)
        {
        case kWaitingForPress:
            // The press made a position at the anchor, and the drag holds
            // the dependents' notices back.
            if (range->size() == PRangeSelection::kPosition && !range->isNotifying() &&
                selectedRows() == std::set<int32>{RangePictures::kFirstRow})
                if (send("mousemove " + at(kMoves[0].x, kMoves[0].y))) stage = kFirstMove;
            break;
        case kFirstMove:
            // The end has reached the first move's time and row 2 has joined row 1. Sending the
            // second move sooner could let both merge into one, and the step between would go
            // untested.
            if (std::abs(range->getEnd().seconds() - timeAt(kMoves[0].x)) < 1e-9 &&
                selectedRows() == std::set<int32>{1, 2})
                if (send("mousemove " + at(kMoves[1].x, kMoves[1].y))) stage = kSecondMove;
            break;
        case kSecondMove:
            if (std::abs(range->getEnd().seconds() - RangePictures::kEnd) < 1e-9 &&
                selectedRows() == std::set<int32>{1, 2, 3})
            {
                // The whole view is drawn afresh while the button is still down, so the picture
                // does not depend on which parts the drag itself repainted. The flush sends the
                // drawing on to the server.
                view()->invalidate();
                window->updateNow(false);
                display->flush();
                stage = kDrawing;
            }
            break;
        case kDrawing:
            // The picture is taken only when no painting is left, and before the button goes up,
            // so it shows the drag and not its result.
            if (!drawn()) break;
            grabbedDuring = grabView(during);
            if (send("mouseup 1")) stage = kReleased;
            break;
        default:
            break;
        }
    };
    ASSERT_EQ(xdotool("mousemove " + at(press.x, press.y) + " mousedown 1"), 0);
    // Sending the release is not enough: the program must also have handled it, and it shows this
    // by turning the notices on again. A failed command ends the wait as well.
    ASSERT_TRUE(runUntil([&] { return stage == kFailed || (stage == kReleased && range->isNotifying()); }))
        << "stage " << stage;
    ASSERT_NE(stage, kFailed) << problem;
    // The step is dropped before the waits below run the loop again.
    pacer.step = nullptr;

    EXPECT_NEAR(range->getStart().seconds(), RangePictures::kStart, 1e-9);
    EXPECT_NEAR(range->getEnd().seconds(), RangePictures::kEnd, 1e-9);
    EXPECT_EQ(selectedRows(), (std::set<int32>{1, 2, 3}));
    // The two moves changed the span several times, but the notices were held back, so the
    // dependents hear of it just once.
    EXPECT_EQ(dependent.notices, 1) << "one notice, after the release";
    ASSERT_TRUE(grabbedDuring);
    EXPECT_EQ(
        QuivraTesting::compareWithReference(during, QUIVRA_EDITORS_TEST_DATA, RangePictures::kThreeRows), "")
        << "during the drag";
    // A fresh drawing after the release must give the same picture as during the drag.
    view()->invalidate();
    ASSERT_TRUE(runUntil([&] { return drawn(); }));
    Platform::Image after;
    ASSERT_TRUE(grabView(after));
    EXPECT_EQ(QuivraTesting::compareWithReference(after, QUIVRA_EDITORS_TEST_DATA, RangePictures::kThreeRows),
              "")
        << "after the release";
}
