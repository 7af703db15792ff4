/*
 * Connects a time editor to a real X server, so that mouse input made by a separate xdotool
 * process drives it and its drawing can be checked in a picture. The input reaches the server,
 * comes back as display events and is handed to UWindow::dispatchEvent while runUntil turns the
 * event loop. Display and loop must be in place before the window is created, and the project tree
 * before the contexts that point into it. TearDown undoes this from the idle client back to the
 * nodes, and checks the pointers that an early failure in SetUp leaves null.
 */
#pragma once
// An event view on an X server for drags with the real mouse: the test
// event view of eventviewtesting.h in a window of its own on the shared
// Xvfb server, one event at 10..20 s in a part, 10 px a second, with the
// helpers that drive xdotool and read the server's picture back.

#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "platform/display/eventloop.h"
#include "tessel/tests/editors/timeview/eventviewtesting.h"
#include "testsupport/xvfb.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace EventViewX11Testing
{

using QuivraTesting::XvfbServer;
using namespace EventViewTesting;

inline XvfbServer& eventViewX11Server()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// The result is held in a local because the accessor has to be released before returning, whether
// or not the insertion succeeded.
inline bool eventViewX11Insert(MDataNode* node, MEvent* event)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    const bool inserted = accessor->insert(event);
    accessor->release();
    return inserted;
}

// Grabs the window once the main event has changed live.
class EventViewX11Grabber : public CmObject
{
public:
    // While `grab` is empty the idle message is declined. Once set, it runs on every idle pass, so
    // the function itself must decide when the picture is worth taking and guard against taking it
    // twice.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle") || !grab) return false;
        grab();
        return true;
    }
    std::function<void()> grab;
};

class X11EventViewTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    // The title is kept as a bare pointer, so the string has to outlive the fixture, as a literal
    // does.
    explicit X11EventViewTest(const char16* title) : windowTitle(title) {}

    static constexpr int32 kLeft = 200;
    static constexpr int32 kTop = 150;
    static constexpr int32 kWidth = 615;
    static constexpr int32 kHeight = 200;
    // Row 40 runs through the middle of the event bars, which the view draws in rows 30..50.
    static constexpr int32 kRow = 40;

    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        // The earlier device is remembered before it is replaced, so that TearDown can put it
        // back.
        previousDevice = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        XvfbServer& server = eventViewX11Server();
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
        eventViewX11Insert(top, part);
        content->setRoot(root);
        rootContext = std::make_unique<MContext>(root);
        context = std::make_unique<MContext>(*rootContext, part);

        controller = new PTimeEditController;
        lane = new EventLane;
        controller->addUnit(lane);
        window = new UWindow(URect(kLeft, kTop, kLeft + kWidth, kTop + kHeight), windowTitle);
        window->addView(controller->createMainView(URect(0, 0, kWidth, kHeight)));
        FMessage open("Before Open");
        controller->notify(open);
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
        // view() is null until the editor has had the lane create its work view, so everything set
        // on it has to come after createMainView.
        view()->context = context.get();
        view()->drawsEvents = true;
        view()->showCursor(false);
        // Change notices from the node now reach the view's update(), which redraws because
        // `drawsEvents` is on. TearDown removes this link before the window goes.
        content->addDependent(view());
        event = new ViewEvent(10.0, 10.0);
        eventViewX11Insert(content, event);
        // The view draws and searches its own list and not the node, so an event must be entered
        // in both.
        view()->events.push_back(event);
        window->show();
        native = display->getNativeWindow(window->getPlatformWindow());
        // Mouse input sent before the server shows the window would miss it. An empty update
        // region means that the first drawing has been done too.
        ASSERT_TRUE(runUntil(
            [&]
            {
                return QuivraTesting::isViewable(eventViewX11Server().getDisplayName(), native) &&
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
        // The handler lets go of the loop before the loop is destroyed, and the loop goes before
        // the display it was built on.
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
    // Returns at once if `done` already holds. Otherwise the deadline is tested before each turn
    // of the loop, so the wait can overrun it by one turn.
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
        return QuivraTesting::runWithDisplay(eventViewX11Server().getDisplayName(), "xdotool " + arguments);
    }
    // The trailing ampersand lets the shell return while xdotool is still running, so the test can
    // turn the event loop during the mouse movement. The result therefore says nothing about
    // whether xdotool succeeded.
    int xdotoolBeside(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(eventViewX11Server().getDisplayName(),
                                             "xdotool " + arguments + " >/dev/null 2>&1 &");
    }
    std::string at(int32 x, int32 y)
    {
        Veltraxon::Point p(x, y);
        view()->localToGlobal(p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }
    // The view's pixel at (x, y) in the window's picture.
    static uint32 colourAt(const Platform::Image& picture, EventView* in, int32 x, int32 y)
    {
        // The picture starts at the window's corner, so the global point is made relative to the
        // window's origin. The mask drops the top byte, which lets the result be compared with
        // colours such as kEventColour.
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
    EventViewX11Grabber grabber;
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
    const char16* windowTitle;
};

} // namespace EventViewX11Testing
