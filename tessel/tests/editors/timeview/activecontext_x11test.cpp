// The part strip under the real mouse on an X server: xdotool presses on a
// part's end zone, drags and releases; the strip's image sizes the part live
// on the event loop while the button is held and records the whole change as
// one "Size Part" step. A plain click on another part makes it current.

#include "base/containers/cmarray.h"
#include "editors/timeedit/ptimeeditframe.h"
#include "editors/timeview/mactivecontextviewer.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/tools/gtool.h"
#include "gui/views/ucarboneventhandler.h"
#include "platform/display/eventloop.h"
#include "tessel/tests/editors/timeview/mtimeviewtesting.h"
#include "testsupport/xvfb.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using EventViewTesting::ViewPart;
using EventViewTesting::ViewRoot;
using QuivraTesting::XvfbServer;
using TimeEditTesting::seconds;

namespace
{

constexpr int32 kStripHeight = 15;

XvfbServer& stripX11Server()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// The write accessor is released before returning, so no write access stays open between two
// insertions.
bool insertInto(MDataNode* node, MEvent* event)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    const bool inserted = accessor->insert(event);
    accessor->release();
    return inserted;
}

// A lane whose work view is a frame holding the part strip, in place of the view that TestLane
// would make.
class StripX11Lane : public TimeEditTesting::TestLane
{
public:
    StripX11Lane() : TestLane(0.0, 1800.0) {}
    UView* createWorkView(const Veltraxon::Rect& rect, int32, int32) override
    {
        auto* frame = new PTimeEditFrame(rect, this);
        // The frame's children use its own coordinates, so the rectangle is moved to the origin:
        // (0, 20, 600, 120) becomes (0, 0, 600, 100).
        URect local(0, 0, rect.right - rect.left, rect.bottom - rect.top);
        // The strip starts without contexts; SetUp adds them once the parts exist and the view is
        // built.
        CmArray none;
        strip = new MActiveContextViewer(URect(0, 0, local.getWidth(), kStripHeight), none);
        static_cast<PTimeEditController*>(getController())->embedTimeView(this, frame, strip, local, 0);
        return frame;
    }
    // Null until createWorkView has run. SetUp first uses it after createMainView.
    MActiveContextViewer* strip = nullptr;
};

// Builds a small project by hand, a root with one track holding two parts, and shows the parts in
// a strip on a real window. The tests drive it from outside with xdotool and read the results from
// the parts and the history.
class X11StripTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    static constexpr int32 kLeft = 200;
    static constexpr int32 kTop = 150;
    static constexpr int32 kWidth = 615;
    static constexpr int32 kHeight = 120;

    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        previousDevice = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        XvfbServer& server = stripX11Server();
        ASSERT_TRUE(server.isRunning());
        // Checked before anything is built, so a machine without xdotool fails at once with the
        // hint instead of running into a time-out.
        ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
        display = Platform::Display::openX11(server.getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());

        // The history's clock moves a minute a reading, so that two drags
        // are two steps.
        root->history->setClock(+[]
                                {
                                    // The lambda captures nothing, so that + can turn it into a
                                    // plain function pointer; the counter therefore has to be
                                    // static. It reads 60000, 120000 and so on, and keeps rising
                                    // from test to test.
                                    static int64 now = 0;
                                    return now += 60000;
                                });
        root->setChildNode(top);
        top->setRoot(root);
        track = new MidiPartTesting::PartTestTrack(trackContent);
        insertInto(top, track);
        trackContent->setRoot(root);
        // Each context is made from the one above it: root, track, then part. TearDown releases
        // them from the parts upwards.
        rootContext = new MEditContext(root);
        trackContext = new MEditContext(*rootContext, track);
        // Start and length in seconds: the parts cover 10 to 30 and 35 to 45. The 5 s gap is just
        // what the drag in the test fills, so the resized part touches the second one without
        // overlapping it.
        const double spans[2][2] = {{10.0, 20.0}, {35.0, 10.0}};
        for (int i = 0; i < 2; ++i)
        {
            auto* node = new MListNode(u"Part");
            node->setRoot(root);
            parts[i] = new ViewPart(node);
            parts[i]->start = spans[i][0];
            parts[i]->length = spans[i][1];
            // The part has been built on the node, so the local reference is given up here.
            node->releaseRef();
            insertInto(trackContent, parts[i]);
            contexts[i] = new MEditContext(*trackContext, parts[i]);
        }

        controller = new PTimeEditController;
        lane = new StripX11Lane;
        controller->addUnit(lane);
        window = new UWindow(URect(kLeft, kTop, kLeft + kWidth, kTop + kHeight), u"strip");
        window->addView(controller->createMainView(URect(0, 0, kWidth, kHeight)));
        FMessage open("Before Open");
        controller->notify(open);
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
        // The order matters: the test expects the context of the first part to be the strip's
        // first one before it clicks.
        for (MEditContext* context : contexts)
            lane->strip->addContext(context);
        auto* tool = new GTool;
        lane->strip->setTool(tool);
        tool->releaseRef();
        window->show();
        native = display->getNativeWindow(window->getPlatformWindow());
        ASSERT_TRUE(runUntil(
            [&]
            {
                return QuivraTesting::isViewable(stripX11Server().getDisplayName(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            }));
    }
    // The window and controller go first, as the strip shows the contexts, then the contexts, and
    // last the nodes they were made for.
    void TearDown() override
    {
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
        // SetUp may have stopped before the contexts were made, hence the null checks. The root
        // and the two nodes come from member initialisers and need none.
        for (MEditContext* context : contexts)
            if (context) context->releaseRef();
        if (trackContext) trackContext->releaseRef();
        if (rootContext) rootContext->releaseRef();
        trackContent->releaseRef();
        top->releaseRef();
        root->releaseRef();
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }

    // Gives an x in the strip, which starts at the left edge of its frame. With 60 s in view, 30 s
    // lies at pixel 300.
    int32 pixelOf(double time)
    {
        int32 x = 0;
        controller->getTimeScale()->timeToPixel(seconds(time), x);
        return x;
    }
    // A time-out returns false without reporting anything itself, so the caller's ASSERT_TRUE can
    // add its own details, such as the part's length.
    bool runUntil(const std::function<bool()>& done, int limit = 10)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(stripX11Server().getDisplayName(), "xdotool " + arguments);
    }
    // Returns while xdotool is still working, so the test can go on to run the loop that handles
    // the presses and moves.
    int xdotoolBeside(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(stripX11Server().getDisplayName(),
                                             "xdotool " + arguments + " >/dev/null 2>&1 &");
    }
    std::string at(int32 x, int32 y)
    {
        Veltraxon::Point p(x, y);
        lane->strip->localToGlobal(p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }
    // The title of the step that the next undo would take back, or an empty string when there is
    // none.
    std::string lastTitle() const
    {
        GAction* step = root->history->getUndoAction();
        return step ? std::string(FString(step->getTitle()).text8()) : std::string();
    }

    // Members are destroyed in reverse order, so the loop, declared after the display, goes first
    // even if TearDown has not reset it.
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    PTimeEditController* controller = nullptr;
    StripX11Lane* lane = nullptr;
    UWindow* window = nullptr;
    unsigned long native = 0;
    TransportDevice* previousDevice = nullptr;
    ViewRoot* root = new ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* trackContent = new MListNode(u"Track");
    MidiPartTesting::PartTestTrack* track = nullptr;
    ViewPart* parts[2] = {};
    MEditContext* rootContext = nullptr;
    MEditContext* trackContext = nullptr;
    MEditContext* contexts[2] = {};
};

} // namespace

TEST_F(X11StripTest, ADragOnAPartsEndZoneResizesItInOneStep)
{
    // The end zone of the first part is the 15 pixels before 30 s.
    const int32 y = 6;
    // Pixel 295, inside the zone from 285 to 300.
    const int32 grab = pixelOf(30.0) - 5;
    // The move of 50 pixels is 5 s at 10 pixels a second. The button comes up at pixel 345, yet
    // the part ends at 35 s: the end moves by the pointer's travel and keeps its distance of 5
    // pixels from it.
    ASSERT_EQ(xdotoolBeside("mousemove " + at(grab, y) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                            at(grab + 20, y) + " sleep 0.3 mousemove " + at(grab + 50, y) +
                            " sleep 0.5 mouseup 1"),
              0);
    ASSERT_TRUE(runUntil([&] { return root->history->countUndo() == 1; }))
        << "part length " << parts[0]->length;
    // 20 s and the 5 s of the drag; the start stays at 10 s, as only the end was pulled.
    EXPECT_NEAR(parts[0]->length, 25.0, 1e-6);
    EXPECT_DOUBLE_EQ(parts[0]->start, 10.0);
    EXPECT_EQ((root->getFlags() & 0x4), 0u) << "the mark goes with the release";
    EXPECT_EQ(lastTitle(), "Size Part");
    ASSERT_TRUE(root->history->undo());
    // A single undo brings back the full 20 s, so both moves of the drag are in the one step.
    EXPECT_DOUBLE_EQ(parts[0]->length, 20.0);

    // A click in the middle of the second part makes it current, and
    // changes nothing.
    ASSERT_EQ(lane->strip->getFirstContext(), contexts[0]);
    // 40 s is pixel 400, well clear of the second part's end zone from 435 to 450, so the press
    // selects and does not resize.
    ASSERT_EQ(xdotoolBeside("mousemove " + at(pixelOf(40.0), y) + " sleep 0.3 click 1"), 0);
    ASSERT_TRUE(runUntil([&] { return lane->strip->getFirstContext() == contexts[1]; }));
    // The undo above emptied the list, so a step recorded by the click would show here as 1.
    EXPECT_EQ(root->history->countUndo(), 0);
    EXPECT_DOUBLE_EQ(parts[1]->length, 10.0);
}
