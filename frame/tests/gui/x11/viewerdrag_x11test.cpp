// A real drag inside a viewer on an X server: the selection tool drags a box
// through the display's drag loop, the dotted outline reaches the screen on
// the window's overlay while the drag runs, and Ctrl pressed after the last
// motion, at the release, turns the drop into a "Duplicate".

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "gui/editing/gviewer.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/tools/gtool.h"
#include "gui/views/geditmodifierpool.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using QuivraTesting::XvfbServer;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace viewerdrag_x11
{

// Plays a mouse drag from a second thread while the main thread runs the event loop, then checks
// the screen during and after the drag and the action that the drop produced. The fixture opens a
// window with a DropViewer and a selection tool on the shared server; the viewer records the drop
// instead of carrying it out. The pointer thread works through the server and hands its results
// back in atomics and a picture that is read after the join.
XvfbServer& viewerDragServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Two grey boxes on white; notes the action of a drop.
class DropViewer : public GViewer
{
public:
    DropViewer() : GViewer(Rect(0, 0, 360, 260))
    {
        // Each box starts with one reference, held by the viewer until its destructor.
        boxes[0] = new URect(60, 60, 100, 90);
        boxes[1] = new URect(200, 160, 240, 190);
    }
    ~DropViewer() override
    {
        for (URect* box : boxes)
            box->releaseRef();
    }
    bool draw(const Rect& update) override
    {
        UDrawPort port(this);
        port.setBrush(UBrush(UColor(uint32(0xFFFFFF))));
        port.fillRect(update);
        port.setBrush(UBrush(UColor(uint32(0xD0D0D0))));
        for (URect* box : boxes)
            port.fillRect(*box);
        return true;
    }
    CmObject* findObjectAt(const Point& where) override
    {
        // The box itself is the object found, so what the tool selects and drags is a URect; on
        // the white ground there is nothing to grab.
        for (URect* box : boxes)
            if (box->pointInside(where)) return box;
        return nullptr;
    }
    bool getSelectionRect(GSelection* selection, URect& rect) override
    {
        if (!selection || selection->isEmpty()) return false;
        // The cast holds because findObjectAt hands out nothing but the URects in boxes. The first
        // selected object alone gives the rectangle.
        rect = *static_cast<URect*>(selection->at(0));
        return true;
    }
    bool notify(FMessage& message) override
    {
        // The action is noted and reported as handled without being performed, so the boxes stay
        // where they are and the picture after the drop can be compared with the one before. Other
        // messages, and an Interpret without an action, go to the base class.
        if (message.isMessage("Interpret"))
            if (auto* action = dynamic_cast<GAction*>(message.getObject("Action")))
            {
                dropped = action->getName().text8();
                if (auto* p = dynamic_cast<UPoint*>(action->getObject("Destination"))) destination = *p;
                return true;
            }
        return GViewer::notify(message);
    }
    URect* boxes[2];
    // Empty until a drop arrives; the test waits on that.
    std::string dropped;
    Point destination{-1, -1};
};

class X11ViewerDragTest : public testing::Test
{
protected:
    // Where the window is placed on the screen. The faked pointer moves in screen coordinates, so
    // these are added to each viewer position.
    static constexpr int kLeft = 160;
    static constexpr int kTop = 120;

    void SetUp() override
    {
        // The group as the program's start-up registers it: Copy on Command.
        auto* group = new GEditModifiers("Drag & Drop");
        group->addAction("Copy", UController::kCommand);
        group->addAction("Shared Copy", 0);
        group->addAction("Constraint Direction", 0);
        pool.addGroup(group);
        // The viewer class now points at a member of this fixture; TearDown must clear it before
        // the pool is destroyed.
        GViewer::setDropModifierPool(&pool);
        display = Platform::Display::openX11(server().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        window = new UWindow(Rect(kLeft, kTop, kLeft + 360, kTop + 260), u"viewer drag");
        viewer = new DropViewer;
        window->addView(viewer);
        auto* tool = new GSelectTool;
        viewer->setTool(tool);
        tool->releaseRef();
        UDesktop::addWindow(window, 4);
        // A reference of the fixture's own keeps the pointer usable after closeAll, until TearDown
        // releases it.
        window->retain();
        window->show();
        window->activate();
        native = display->getNativeWindow(window->getPlatformWindow());
        runUntil(
            [&]
            {
                return QuivraTesting::isViewable(server(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            });
    }
    void TearDown() override
    {
        // Key and button state lives in the server, not in this test: a test that stopped in
        // mid-drag would otherwise leave Ctrl or the button down for the next one.
        QuivraTesting::runWithDisplay(server(), "xdotool keyup ctrl mouseup 1");
        GViewer::setDropModifierPool(nullptr);
        UController& controller = UController::instance();
        controller.setModifiers(0);
        controller.setMouseButtons(0);
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        if (window) window->releaseRef();
        // The loop was built on a raw pointer to the display, so it goes before the display does.
        loop.reset();
        UPlatformDisplay::set(nullptr);
    }
    static const std::string& server() { return viewerDragServer().getDisplayName(); }
    bool runUntil(const std::function<bool()>& done, int seconds = 10)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            // The condition is tested before the deadline, so a condition already met returns true
            // without handling any event.
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            FMessenger::instance()->deliverMessages();
        }
        return true;
    }

    GEditModifierPool pool;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
    DropViewer* viewer = nullptr;
    unsigned long native = 0;
};

TEST_F(X11ViewerDragTest, CtrlPressedAtTheDropDuplicatesWhatWasDraggedToTheOutline)
{
    const std::string& name = server();
    ASSERT_EQ(QuivraTesting::runWithDisplay(name, "xdotool version"), 0)
        << "xdotool (./dev deps installs it)";
    // Taken before the pointer thread starts: the baseline that outlineInk compares with.
    Platform::Image before;
    ASSERT_TRUE(QuivraTesting::grabWindow(name, native, before));
    // The outline's top edge where the drag ends: the box (60, 60, 100, 90)
    // grabbed 10 right of and 10 below its corner, dropped at (200, 130).
    auto outlineInk = [&](const Platform::Image& image)
    {
        int32 differing = 0;
        // The outline lies at (200 - 10, 130 - 10) = (190, 120) and is 40 wide, so its top edge
        // covers x 190 to 229. Row 120 runs between the two boxes (60 to 90 and 160 to 190), on
        // plain white. The mask leaves the top byte out of the comparison.
        for (int32 x = 190; x < 230; ++x)
            if ((image.getPixel(x, 120) & 0xFFFFFF) != (before.getPixel(x, 120) & 0xFFFFFF)) ++differing;
        return differing;
    };
    // Stays -1 if the grab fails, which tells that case from a grab that found no outline (0).
    std::atomic<int32> inkDuringDrag{-1};
    Platform::Image during; // read after the thread ends
    std::atomic<bool> released{false};
    std::thread pointer(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // Viewer position (70, 70), inside the first box.
            QuivraTesting::fakeMotion(name, kLeft + 70, kTop + 70);
            QuivraTesting::fakeButton(name, 1, true);
            // The press starts the drag loop; then the pointer travels.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            for (int step = 1; step <= 10; ++step)
            {
                // Ten steps of (13, 6) add (130, 60), so the last motion ends at (200, 130) in the
                // viewer.
                QuivraTesting::fakeMotion(name, kLeft + 70 + step * 13, kTop + 70 + step * 6);
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
            // Time for the outline to be drawn at its last place before the grab.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (QuivraTesting::grabWindow(name, native, during)) inkDuringDrag = outlineInk(during);
            // Ctrl after the last motion: only the drop can see it.
            QuivraTesting::runWithDisplay(name, "xdotool keydown ctrl");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            QuivraTesting::fakeButton(name, 1, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            QuivraTesting::runWithDisplay(name, "xdotool keyup ctrl");
            // Set last, so the main thread keeps serving events until Ctrl is up again.
            released = true;
        });
    // Both the drop and the end of the script are awaited. The script's pauses add up to 1.9
    // seconds, well within the 15.
    const bool ended = runUntil([&] { return released.load() && !viewer->dropped.empty(); }, 15);
    // Joined before the ASSERT can leave the test: destroying a joinable std::thread ends the
    // process, and the thread uses locals of this function by reference.
    pointer.join();
    ASSERT_TRUE(ended) << "no drop reached the viewer";
    EXPECT_EQ(viewer->dropped, "Duplicate");
    EXPECT_EQ(viewer->destination, Point(190, 130));
    // A dotted line changes only some of the 40 pixels, so more than 5 is enough.
    EXPECT_GT(inkDuringDrag.load(), 5) << "the outline did not reach the screen";
    if (inkDuringDrag.load() >= 0)
    {
        // The dotted outline of the dragged box at the drop place, over the
        // viewer's unchanged picture.
        EXPECT_EQ(QuivraTesting::compareWithReference(during, QUIVRA_GUI_TEST_DATA, "viewerdrag_outline"),
                  "");
    }

    // The feedback went with the drag.
    runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
    Platform::Image after;
    ASSERT_TRUE(QuivraTesting::grabWindow(name, native, after));
    EXPECT_EQ(outlineInk(after), 0) << "a trace of the outline stayed";
}

} // namespace viewerdrag_x11
