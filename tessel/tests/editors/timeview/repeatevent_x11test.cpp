// Repeating an event with the real mouse on an X server: xdotool drags
// right from the end of the selected event, shift goes down on the way; the
// server's picture during the drag shows the band over the span of the two
// copies, as the window's own picture does, and the release hands over one
// "Repeat" action for two shared copies with the model untouched.

#include "base/guistubs/ucontroller.h"
#include "editors/timeview/prepeateventmanipulator.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "platform/display/eventloop.h"
#include "tessel/tests/editors/timeview/eventviewtesting.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using QuivraTesting::XvfbServer;
using namespace EventViewTesting;

namespace
{

XvfbServer& repeatEventServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

bool repeatEventInsert(MDataNode* node, MEvent* event)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    const bool inserted = accessor->insert(event);
    accessor->release();
    return inserted;
}

// Grabs the window once the main event has changed live.
class RepeatGrabber : public CmObject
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

class X11RepeatEventTest : public TransportDeviceTesting::ActivatedDeviceTest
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
        XvfbServer& server = repeatEventServer();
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
        repeatEventInsert(top, part);
        content->setRoot(root);
        rootContext = std::make_unique<MContext>(root);
        context = std::make_unique<MContext>(*rootContext, part);

        controller = new PTimeEditController;
        lane = new EventLane;
        controller->addUnit(lane);
        window = new UWindow(URect(kLeft, kTop, kLeft + kWidth, kTop + kHeight), u"repeat");
        window->addView(controller->createMainView(URect(0, 0, kWidth, kHeight)));
        FMessage open("Before Open");
        controller->notify(open);
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
        view()->context = context.get();
        view()->drawsEvents = true;
        view()->showCursor(false);
        content->addDependent(view());
        event = new ViewEvent(10.0, 10.0);
        repeatEventInsert(content, event);
        view()->events.push_back(event);
        window->show();
        native = display->getNativeWindow(window->getPlatformWindow());
        ASSERT_TRUE(runUntil(
            [&]
            {
                return QuivraTesting::isViewable(repeatEventServer().getDisplayName(), native) &&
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
        return QuivraTesting::runWithDisplay(repeatEventServer().getDisplayName(), "xdotool " + arguments);
    }
    int xdotoolBeside(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(repeatEventServer().getDisplayName(),
                                             "xdotool " + arguments + " >/dev/null 2>&1 &");
    }
    std::string at(int32 x, int32 y)
    {
        Veltraxon::Point p(x, y);
        view()->localToGlobal(p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }
    // A press on the event's end border starts a repeat drag.
    void armRepeat()
    {
        view()->onPress = [this](const Veltraxon::Point& where)
        {
            const int32 border = pixelOf(20.0);
            if (std::abs(where.x - border) > 3) return false;
            PRepeatEventManipulator repeat(view(), where, event);
            running = &repeat;
            ++drags;
            completed = repeat.track();
            if (completed) repeat.finish();
            running = nullptr;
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
    RepeatGrabber grabber;
    ViewRoot* root = new ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* content = new MListNode(u"Content");
    ViewPart* part = nullptr;
    ViewEditMethods methods;
    std::unique_ptr<MContext> rootContext;
    std::unique_ptr<MContext> context;
    ViewEvent* event = nullptr;
    PRepeatEventManipulator* running = nullptr;
    int drags = 0;
    bool completed = false;
};

} // namespace

TEST_F(X11RepeatEventTest, ARealDragRightOfTheSelectionShowsTheCopiesSpanAndAsksForSharedCopies)
{
    armRepeat();
    view()->getSelection()->add(event);
    const int32 border = pixelOf(20.0);
    // Two selection widths (100 px each) and a little: two copies, to 40 s.
    const int32 target = border + 130;
    const int32 copiesEnd = pixelOf(40.0);
    Platform::Image before;
    ASSERT_TRUE(QuivraTesting::grabWindow(repeatEventServer().getDisplayName(), native, before));
    Platform::Image during;
    Platform::Image composed;
    bool grabbed = false;
    int settled = 0;
    bool sharedSeen = false;
    grabber.grab = [&]
    {
        if (grabbed || !running || running->getRepeatCount() != 2) return;
        if (settled++ < 3)
        {
            display->flush();
            return;
        }
        sharedSeen = running->wantsSharedCopies();
        grabbed = QuivraTesting::grabWindow(repeatEventServer().getDisplayName(), native, during) &&
                  display->readPicture(window->getPlatformWindow(), composed);
    };
    int64 count = -1, shared = -1;
    view()->onAction = [&](GAction& action)
    {
        count = action.getInt("RepeatCount");
        shared = action.getInt("SharedCopies");
    };
    ASSERT_EQ(xdotoolBeside("mousemove " + at(border, kRow) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                            at(border + 40, kRow) + " sleep 0.2 keydown shift sleep 0.2 mousemove " +
                            at(target, kRow) + " sleep 0.8 mouseup 1 sleep 0.1 keyup shift"),
              0);
    ASSERT_TRUE(runUntil([&] { return drags == 1 && completed && !view()->actions.empty(); }))
        << "drags " << drags;
    ASSERT_TRUE(grabbed);
    EXPECT_TRUE(sharedSeen) << "shift held during the drag";
    // The band's moving edge stands at the end of the last copy; beyond it
    // the picture is as before the drag.
    bool edgeShown = false;
    for (int32 x = copiesEnd - 1; x <= copiesEnd; ++x)
        edgeShown =
            edgeShown || colourAt(during, view(), x, kRow + 5) != colourAt(before, view(), x, kRow + 5);
    EXPECT_TRUE(edgeShown) << "the band's edge at column " << copiesEnd;
    EXPECT_EQ(colourAt(during, view(), copiesEnd + 6, kRow + 5),
              colourAt(before, view(), copiesEnd + 6, kRow + 5));
    // The band's rows as the server shows them and as the window composes
    // them with its overlay.
    ASSERT_EQ(during.getWidth(), composed.getWidth());
    URect shown;
    view()->getVisibleRect(shown);
    long differing = 0;
    for (int32 y = 28; y <= 52; ++y)
        for (int32 x = shown.left; x < shown.right; ++x)
            if (colourAt(during, view(), x, y) != colourAt(composed, view(), x, y)) ++differing;
    EXPECT_EQ(differing, 0) << "the server shows the window's picture of the band";
    EXPECT_EQ(view()->actions, (std::vector<std::string>{"Edit/Repeat"}));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(shared, 1);
    EXPECT_DOUBLE_EQ(event->start, 10.0) << "the viewer makes the copies, not the drag";
    EXPECT_DOUBLE_EQ(event->length, 10.0);
}
