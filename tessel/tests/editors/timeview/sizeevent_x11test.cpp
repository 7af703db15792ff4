// Sizing an event with the real mouse on an X server: xdotool drags the end
// border of an event in the test event view; the server's picture during
// the drag shows the event at its live size, the release leaves the model as
// before and hands over one "Size" action, and Escape during a second drag
// cancels it with nothing changed.

#include "base/guistubs/ucontroller.h"
#include "editors/timeview/psizeeventmanipulator.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "platform/display/eventloop.h"
#include "tessel/tests/editors/timeview/eventviewtesting.h"
#include "testsupport/xvfb.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using QuivraTesting::XvfbServer;
using namespace EventViewTesting;

namespace
{

XvfbServer& sizeEventServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

bool sizeEventInsert(MDataNode* node, MEvent* event)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    const bool inserted = accessor->insert(event);
    accessor->release();
    return inserted;
}

// Grabs the window once the main event has changed live.
class SizeGrabber : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle") || !grab) return false;
        grab();
        return true;
    }
    std::function<void()> grab;
};

class X11SizeEventTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    static constexpr int32 kLeft = 200;
    static constexpr int32 kTop = 150;
    static constexpr int32 kWidth = 615;
    static constexpr int32 kHeight = 200;
    static constexpr int32 kRow = 40;

    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        previousDevice = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        XvfbServer& server = sizeEventServer();
        ASSERT_TRUE(server.isRunning());
        ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
        display = Platform::Display::openX11(server.getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());

        root->setChildNode(top);
        top->setRoot(root);
        part = new ViewPart(content);
        part->methods = &methods;
        sizeEventInsert(top, part);
        content->setRoot(root);
        rootContext = std::make_unique<MContext>(root);
        context = std::make_unique<MContext>(*rootContext, part);

        controller = new PTimeEditController;
        lane = new EventLane;
        controller->addUnit(lane);
        window = new UWindow(URect(kLeft, kTop, kLeft + kWidth, kTop + kHeight), u"sizing");
        window->addView(controller->createMainView(URect(0, 0, kWidth, kHeight)));
        FMessage open("Before Open");
        controller->notify(open);
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
        view()->context = context.get();
        view()->drawsEvents = true;
        view()->showCursor(false);
        content->addDependent(view());
        event = new ViewEvent(10.0, 10.0);
        sizeEventInsert(content, event);
        view()->events.push_back(event);
        window->show();
        native = display->getNativeWindow(window->getPlatformWindow());
        ASSERT_TRUE(runUntil(
            [&]
            {
                return QuivraTesting::isViewable(sizeEventServer().getDisplayName(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            }));
        UController::instance().addIdleClient(&grabber);
    }
    void TearDown() override
    {
        UController::instance().removeIdleClient(&grabber);
        UController::instance().setMouseButtons(0);
        if (lane && lane->eventView) content->removeDependent(lane->eventView);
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
        context.reset();
        rootContext.reset();
        content->releaseRef();
        top->releaseRef();
        root->releaseRef();
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }

    EventView* view() { return lane->eventView; }
    int32 pixelOf(double time)
    {
        int32 x = 0;
        controller->getTimeScale()->timeToPixel(seconds(time), x);
        return x;
    }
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
        return QuivraTesting::runWithDisplay(sizeEventServer().getDisplayName(), "xdotool " + arguments);
    }
    int xdotoolBeside(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(sizeEventServer().getDisplayName(),
                                             "xdotool " + arguments + " >/dev/null 2>&1 &");
    }
    std::string at(int32 x, int32 y)
    {
        Veltraxon::Point p(x, y);
        view()->localToGlobal(p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }
    // A press on the event's end border starts a live sizing drag.
    void armSizing()
    {
        view()->onPress = [this](const Veltraxon::Point& where)
        {
            const int32 border = pixelOf(20.0);
            if (std::abs(where.x - border) > 3) return false;
            PSizeEventManipulator size(view(), where, GSizeManipulator::kRight,
                                       URect(pixelOf(10.0), 30, border, 50), URect(), event, true, nullptr);
            ++drags;
            completed = size.track();
            if (completed) size.finish();
            return true;
        };
    }
    // The view's pixel at (x, y) in the window's picture.
    static uint32 colourAt(const Platform::Image& picture, EventView* in, int32 x, int32 y)
    {
        Veltraxon::Point p(x, y);
        in->localToGlobal(p);
        UWindow* w = in->getWindow();
        Veltraxon::Point origin(0, 0);
        w->localToGlobal(origin);
        return picture.getPixel(p.x - origin.x, p.y - origin.y) & 0xFFFFFF;
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    PTimeEditController* controller = nullptr;
    EventLane* lane = nullptr;
    UWindow* window = nullptr;
    unsigned long native = 0;
    TransportDevice* previousDevice = nullptr;
    SizeGrabber grabber;
    ViewRoot* root = new ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* content = new MListNode(u"Content");
    ViewPart* part = nullptr;
    ViewEditMethods methods;
    std::unique_ptr<MContext> rootContext;
    std::unique_ptr<MContext> context;
    ViewEvent* event = nullptr;
    int drags = 0;
    bool completed = false;
};

} // namespace

TEST_F(X11SizeEventTest, ARealBorderDragSizesLiveAndTheCancelKeyUndoesTheNext)
{
    armSizing();
    const int32 border = pixelOf(20.0);
    const int32 target = border + 60;
    double liveEnd = 0.0;
    TTime atTarget = seconds(0.0);
    controller->getTimeScale()->pixelToTime(target, atTarget);
    const double targetTime = atTarget.seconds();
    Platform::Image during;
    // Once the live end has reached the target and the view has been drawn
    // (drawing runs ahead of the idle step of each pass), grab the window.
    bool grabbed = false;
    int settled = 0;
    grabber.grab = [&]
    {
        if (grabbed || event->start + event->length < targetTime - 1e-6) return;
        // The event views redraw on their node's notice; this view is
        // redrawn here, then given a few passes to reach the server.
        if (settled++ == 0)
        {
            view()->invalidate();
            window->updateNow(false);
            display->flush();
        }
        if (settled < 4) return;
        liveEnd = event->start + event->length;
        grabbed = QuivraTesting::grabWindow(sizeEventServer().getDisplayName(), native, during);
    };
    ASSERT_EQ(xdotoolBeside("mousemove " + at(border, kRow) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                            at(border + 30, kRow) + " sleep 0.2 mousemove " + at(target, kRow) +
                            " sleep 0.8 mouseup 1"),
              0);
    ASSERT_TRUE(runUntil([&] { return drags == 1 && completed; }))
        << "drags " << drags;
    ASSERT_TRUE(grabbed);
    EXPECT_GT(liveEnd, 20.0);
    EXPECT_EQ(colourAt(during, view(), target - 5, kRow), EventView::kEventColour)
        << "the live size on screen";
    EXPECT_NE(colourAt(during, view(), target + 5, kRow), EventView::kEventColour);
    EXPECT_DOUBLE_EQ(event->length, 10.0) << "the model as before the drag";
    EXPECT_EQ(view()->actions, (std::vector<std::string>{"Edit/Size"}));
    EXPECT_EQ(root->getFlags() & 4, 0u);

    // A second drag, cancelled from the keyboard while the button is held;
    // the keys go to the focused window. Escape: with Ctrl+. the Control key's
    // own press comes first in the queue, and the cancel check reads only
    // the first key press.
    grabber.grab = nullptr;
    ASSERT_EQ(xdotool("windowfocus --sync " + std::to_string(native)), 0);
    completed = true;
    ASSERT_EQ(xdotoolBeside("mousemove " + at(border, kRow) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                            at(border + 40, kRow) + " sleep 0.4 key Escape sleep 0.4 mousemove " +
                            at(border + 70, kRow) + " sleep 0.3 mouseup 1"),
              0);
    ASSERT_TRUE(runUntil([&] { return drags == 2 && !completed; })) << "drags " << drags;
    // Let the release arrive.
    runUntil([] { return false; }, 1);
    EXPECT_DOUBLE_EQ(event->start, 10.0);
    EXPECT_DOUBLE_EQ(event->length, 10.0);
    EXPECT_EQ(view()->actions.size(), 1u) << "nothing recorded by the cancelled drag";
    EXPECT_EQ(root->getFlags() & 4, 0u);
}
