/*
 * Opens a real window on the shared X server, so that input from xdotool passes through the
 * server, the event loop and UWindow::dispatchEvent to the image under test. SetUp makes the
 * display and loop first, then the data tree and contexts, then the editor, and waits until the
 * window is viewable and drawn. A test places its input with at(), sends it with xdotool or
 * xdotoolBeside, and calls runUntil to let events and deferred notices arrive. TearDown puts back
 * or clears the process-wide device, options, display and loop.
 */
#pragma once
// The event image's test view on an X server: the image fixture's part, lane
// and MTimeView (meventimagetesting.h) in a window of its own on the shared
// Xvfb server with a select tool, 10 px a second, and the helpers that run
// the program's event loop and drive xdotool.

#include "base/notify/fdependencies.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/upopupwindow.h"
#include "platform/display/eventloop.h"
#include "tessel/tests/editors/timeview/eventviewx11testing.h"
#include "tessel/tests/editors/timeview/meventimagetesting.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace EventImageX11Testing
{

using namespace EventImageTesting;
using EventViewX11Testing::eventViewX11Server;

class X11EventImageTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    static constexpr int32 kLeft = 200;
    static constexpr int32 kTop = 150;
    static constexpr int32 kWidth = 615;
    static constexpr int32 kHeight = 200;
    // Halfway between the default bar rows 20 and 60, so input at this y is 20 px from the top and
    // bottom edges of a bar.
    static constexpr int32 kRow = 40;

    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        previousDevice = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        previousOptions = MEventImage::eventImageOptions;
        MEventImage::eventImageOptions = 0;
        QuivraTesting::XvfbServer& server = eventViewX11Server();
        ASSERT_TRUE(server.isRunning());
        ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
        display = Platform::Display::openX11(server.getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());

        root->setChildNode(top);
        top->setRoot(root);
        owner = new ViewPart(content);
        // The owner keeps a pointer into the fixture itself, so a test changes what the edit
        // methods do by setting fields of `methods`.
        owner->methods = &methods;
        insert(top, owner);
        content->setRoot(root);
        rootContext = new MContext(root);
        context = new MContext(*rootContext, owner);

        controller = new PTimeEditController;
        lane = new ImageLane(context);
        controller->addUnit(lane);
        window = new UWindow(URect(kLeft, kTop, kLeft + kWidth, kTop + kHeight), u"event image");
        window->addView(controller->createMainView(URect(0, 0, kWidth, kHeight)));
        // The lane's image view is made by its createWorkView, so the calls on view() have to come
        // after the main view and this notice.
        FMessage open("Before Open");
        controller->notify(open);
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
        view()->showCursor(false);
        content->addDependent(view());
        tool = new GSelectTool(view());
        tool->setFlags(tool->getFlags() | GTool::kSelecting);
        view()->setTool(tool);
        tool->releaseRef();
        window->show();
        native = display->getNativeWindow(window->getPlatformWindow());
        // Showing the window only asks the server for it. Without this wait for a viewable window
        // and an empty update region, a test's first input could come before the window can
        // receive it.
        ASSERT_TRUE(runUntil(
            [&]
            {
                return QuivraTesting::isViewable(eventViewX11Server().getDisplayName(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            }));
    }
    void TearDown() override
    {
        // A key the background xdotool of a test held must not stay down on
        // the shared server for the tests after it.
        xdotool("sleep 0.2 keyup alt");
        UController::instance().setMouseButtons(0);
        UController::instance().setModifiers(0);
        if (lane && lane->imageView) content->removeDependent(lane->imageView);
        // Asks for the open popup anew each round, since the one just disposed must not be touched
        // again; nested popups go one by one until none is open.
        for (UPopupWindow* popup = UPopupWindow::getOpenPopup(); popup; popup = UPopupWindow::getOpenPopup())
            popup->dispose();
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        if (controller) controller->releaseRef();
        UController::instance().setCursor(nullptr, nullptr);
        // The handler lets go of the loop before the loop is destroyed, and the loop goes before
        // the display it was built on, which stays alive until the fixture itself is destroyed.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
        TransportDevice::setInstance(previousDevice);
        MEventImage::eventImageOptions = previousOptions;
        context->releaseRef();
        rootContext->releaseRef();
        content->releaseRef();
        top->releaseRef();
        root->releaseRef();
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }

    static void insert(MDataNode* node, MEvent* event)
    {
        EventViewX11Testing::eventViewX11Insert(node, event);
    }
    ImageView* view() { return lane->imageView; }
    int32 pixelOf(double time)
    {
        int32 x = 0;
        controller->getTimeScale()->timeToPixel(seconds(time), x);
        return x;
    }
    // Tests the condition before the clock, so one that already holds returns true without a pass,
    // and one met during the last pass still counts after the deadline. False means the time ran
    // out.
    bool runUntil(const std::function<bool()>& done, int seconds = 10)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            // The program's idle pass: deferred notices reach their dependents.
            FDependencies::instance()->flushDeferred();
        }
        return true;
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(eventViewX11Server().getDisplayName(), "xdotool " + arguments);
    }
    // The trailing & puts xdotool in the background, so the test can run the event loop while the
    // input is still being played. The result therefore tells nothing about whether xdotool
    // succeeded.
    int xdotoolBeside(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(eventViewX11Server().getDisplayName(),
                                             "xdotool " + arguments + " >/dev/null 2>&1 &");
    }
    Veltraxon::Point screen(int32 x, int32 y)
    {
        Veltraxon::Point p(x, y);
        view()->localToGlobal(p);
        return p;
    }
    // The screen position as xdotool arguments: a view point that lands on screen at (300, 190)
    // gives "300 190".
    std::string at(int32 x, int32 y)
    {
        const Veltraxon::Point p = screen(x, y);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }
    // The pointers are borrowed from the content in the accessor's order; take a new list after an
    // edit that may remove events.
    std::vector<MEvent*> contentEvents()
    {
        std::vector<MEvent*> out;
        MAccessor* accessor = content->createAccessor(MAccessor::kRead);
        accessor->first();
        while (MEvent* event = accessor->next())
            out.push_back(event);
        accessor->release();
        return out;
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    PTimeEditController* controller = nullptr;
    ImageLane* lane = nullptr;
    GTool* tool = nullptr; // the view's
    UWindow* window = nullptr;
    unsigned long native = 0;
    TransportDevice* previousDevice = nullptr;
    uint32 previousOptions = 0;
    ViewRoot* root = new ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* content = new MListNode(u"Content");
    ViewPart* owner = nullptr;
    ImageEditMethods methods;
    MContext* rootContext = nullptr;
    MContext* context = nullptr;
};

} // namespace EventImageX11Testing
