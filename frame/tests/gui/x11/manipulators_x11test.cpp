// Mouse gestures in a viewer on a real X server: an xdotool drag pulls the
// rubber band over twenty rectangles on the overlay (the window's own pixels
// stay as they were) and selects what it caught; Ctrl pressed during a free
// drag locks its axis; and the key grid reads the characters of the layout
// setxkbmap gives the server.

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gmanipulator.h"
#include "gui/editing/gselection.h"
#include "gui/editing/gviewer.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/tools/gtool.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using QuivraTesting::XvfbServer;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace manipulators_x11
{

XvfbServer& manipulatorServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Runs a script on the idle passes of the gesture's own loop, which holds
// the GUI thread until the button is released.
class GestureScript : public CmObject
{
public:
    // An inactive script returns false for idle messages, so it can stay registered from SetUp to
    // TearDown without counting passes outside a gesture.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle") || !active) return false;
        // The counter rises before the call, so a step sees 1 on the first pass. The tests use
        // these numbers as their clock for moves, key presses and the release.
        if (step) step(++passes);
        return true;
    }
    std::function<void(int)> step;
    bool active = false;
    int passes = 0;
};

// Twenty rectangles in four rows of five; the selected ones are filled.
class BoxViewer : public GViewer
{
public:
    BoxViewer() : GViewer(Rect(0, 0, 360, 260))
    {
        // Boxes are 40 wide and 35 high, at steps of 65 and 60. Row 1, column 2 is therefore (150,
        // 80, 190, 115), and 25 pixels of white lie between neighbours both ways.
        for (int32 row = 0; row < 4; ++row)
            for (int32 column = 0; column < 5; ++column)
                boxes.push_back(new URect(20 + column * 65, 20 + row * 60, 60 + column * 65, 55 + row * 60));
    }
    ~BoxViewer() override
    {
        // The viewer holds the reference that new gave to each box and gives it up here.
        for (URect* box : boxes)
            box->releaseRef();
    }
    bool draw(const Rect& update) override
    {
        UDrawPort port(this);
        port.setBrush(UBrush(UColor(uint32(0xFFFFFF))));
        port.fillRect(update);
        GSelection* selection = peekSelection();
        for (URect* box : boxes)
        {
            // The selection can be null before anything was selected; the boxes are then drawn in
            // the unselected grey.
            const bool selected = selection && selection->contains(box);
            port.setBrush(UBrush(UColor(uint32(selected ? 0x2050C0 : 0xD0D0D0))));
            port.fillRect(*box);
        }
        return true;
    }
    CmObject* findObjectAt(const Point& where) override
    {
        for (URect* box : boxes)
            if (box->pointInside(where)) return box;
        return nullptr;
    }
    bool getObjectsInRect(const Rect& rect, CmContainer& out) override
    {
        for (URect* box : boxes)
            if (Rect(rect).contains(*box)) out.add(box);
        return true;
    }
    // Boxes are matched by identity. For an object that is not one of them the rectangle stays
    // untouched and the result is false.
    bool getObjectRect(CmObject* object, URect& rect) override
    {
        for (URect* box : boxes)
            if (box == object)
            {
                rect = *box;
                return true;
            }
        return false;
    }
    // The fill colours in draw depend on the selection, so a change of it needs a new drawing of
    // the whole view.
    void selectionChanged(GSelection*) override { invalidate(); }
    // Keeps the points in the order they arrive, which lets the test compare what came before and
    // after a key change. Phase 3 marks the end of the drag, and the test waits for it.
    void directManipulate(GManipulator* manipulator, const Point& p) override
    {
        points.push_back(p);
        if (manipulator->getPhase() == 3) ended = true;
    }
    int32 countSelected() { return peekSelection() ? peekSelection()->count() : 0; }

    std::vector<URect*> boxes;
    std::vector<Point> points;
    bool ended = false;
};

// Makes a free drag that Command (Ctrl on this keyboard) constrains.
class DirectTool : public GTool
{
public:
    GManipulator* createManipulator(GViewer* viewer, const Point& where) override
    {
        return new GDirectManipulator(viewer, where, GDirectManipulator::kConstrain, nullptr);
    }
};

// Input takes the real way: xdotool sends it to the server, the event loop hands it to
// UWindow::dispatchEvent, and the press reaches the viewer's tool. While the gesture holds the
// thread, the script sends the rest of the input from its idle passes.
class X11ManipulatorTest : public testing::Test
{
protected:
    static constexpr int kLeft = 160;
    static constexpr int kTop = 120;

    void SetUp() override
    {
        display = Platform::Display::openX11(server().c_str());
        ASSERT_NE(display, nullptr);
        // The desktop and the window rely on the platform display, so it is set before the first
        // window is made.
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        window = new UWindow(Rect(kLeft, kTop, kLeft + 360, kTop + 260), u"manipulators");
        viewer = new BoxViewer;
        window->addView(viewer);
        UDesktop::addWindow(window, 4);
        // This reference keeps the pointer valid through UDesktop::closeAll in TearDown, which
        // releases it afterwards.
        window->retain();
        window->show();
        window->activate();
        native = display->getNativeWindow(window->getPlatformWindow());
        runUntil(
            [&]
            {
                // Both conditions matter: a window that is not viewable cannot be grabbed for a
                // picture, and one with an update region left has not been fully drawn.
                return QuivraTesting::isViewable(server(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            });
        UController::instance().addIdleClient(&script);
    }
    void TearDown() override
    {
        // The script is a member of the fixture and dies with it, so the controller has to let go
        // of it first.
        UController::instance().removeIdleClient(&script);
        // A test that stopped halfway can leave Ctrl or the button down on the server, which the
        // tests share; the next test would then start in the middle of a drag.
        xdotool("keyup ctrl mouseup 1");
        UController& controller = UController::instance();
        // The controller is a single instance that outlives the fixture, so its idea of keys and
        // buttons is reset too.
        controller.setModifiers(0);
        controller.setMouseButtons(0);
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        // An assertion in SetUp can end it before the window exists, and TearDown still runs.
        if (window) window->releaseRef();
        // The loop was built on the display's pointer and goes first; the display itself is
        // destroyed with the fixture's members.
        loop.reset();
        UPlatformDisplay::set(nullptr);
    }
    static const std::string& server() { return manipulatorServer().getDisplayName(); }
    // The condition is tested before the first event is read, so a state already reached costs no
    // wait. The limit is checked between rounds: a gesture that runs its own loop inside
    // dispatchEvent has to end before it can take effect.
    bool runUntil(const std::function<bool()>& done, int seconds = 10)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            FMessenger::instance()->deliverMessages();
        }
        return true;
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server(), "xdotool " + arguments);
    }
    // Turns a point of the window into xdotool's screen coordinates: at(120, 80) gives "280 200".
    static std::string at(int x, int y) { return std::to_string(kLeft + x) + " " + std::to_string(kTop + y); }
    bool settle()
    {
        return runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
    BoxViewer* viewer = nullptr;
    unsigned long native = 0;
    GestureScript script;
};

TEST_F(X11ManipulatorTest, ARubberBandDragShowsOnTheOverlayAndSelectsWhatItCaught)
{
    auto* tool = new GSelectTool;
    viewer->setTool(tool);
    // The test gives up the reference from new; from here on the tool is used through the viewer.
    tool->releaseRef();
    ASSERT_TRUE(settle());
    // Taken with nothing selected. This picture is the base for both later comparisons of the
    // strip.
    Platform::Image before;
    ASSERT_TRUE(QuivraTesting::grabWindow(server(), native, before));
    EXPECT_EQ(QuivraTesting::compareWithReference(before, QUIVRA_GUI_TEST_DATA, "manipulators_boxes"), "");

    // From the gap left of the first box to below the second row's third:
    // six boxes caught. The strip 196..209 between the third and the fourth
    // column is white, and the band's right edge runs through it.
    auto stripDiffers = [&before](const Platform::Image& image)
    {
        int32 differing = 0;
        // The rows 20 to 119 lie inside the band's height, which runs from 10 to 125. The mask
        // leaves the top byte of a pixel out of the comparison.
        for (int32 y = 20; y < 120; ++y)
            for (int32 x = 196; x < 210; ++x)
                if ((image.getPixel(x, y) & 0xFFFFFF) != (before.getPixel(x, y) & 0xFFFFFF)) ++differing;
        return differing;
    };
    bool grabbed = false;
    int32 bandPixels = 0;
    script.step = [&](int pass)
    {
        if (pass == 2) xdotool("mousemove " + at(120, 80));
        if (pass == 4) xdotool("mousemove " + at(205, 125));
        // The picture is taken eight passes after the last move, while the button is still down,
        // since the band exists only during the drag.
        if (pass == 12 && !grabbed)
        {
            Platform::Image shot;
            grabbed = QuivraTesting::grabWindow(server(), native, shot);
            if (grabbed) bandPixels = stripDiffers(shot);
        }
        if (pass == 14) xdotool("mouseup 1");
    };
    // Set before the press, because the gesture's loop begins with the press and its idle passes
    // must find the script ready.
    script.active = true;
    ASSERT_EQ(xdotool("mousemove " + at(10, 10) + " mousedown 1"), 0) << "xdotool (./dev deps installs it)";
    ASSERT_TRUE(runUntil([&] { return script.passes >= 14 && viewer->countSelected() > 0; }));
    script.active = false;
    // The band runs from (10, 10) to (205, 125). Columns end at 60, 125 and 190 and rows at 55 and
    // 115, so three by two boxes fit; the next column starts at 215 and the next row at 140.
    EXPECT_EQ(viewer->countSelected(), 6);
    ASSERT_TRUE(grabbed);
    EXPECT_GT(bandPixels, 0) << "the band did not reach the screen";
    // The band's right edge stands at x = 205. The window's own buffer must be white there
    // although the screen showed the band, which proves that it was drawn on the overlay.
    for (int32 y = 20; y < 120; ++y)
        ASSERT_EQ(window->getBackBuffer()->getPixel(205, y) & 0xFFFFFF, 0xFFFFFFu) << "drawn into the window";

    ASSERT_TRUE(settle());
    Platform::Image after;
    ASSERT_TRUE(QuivraTesting::grabWindow(server(), native, after));
    EXPECT_EQ(stripDiffers(after), 0) << "a trace of the band stayed";
    EXPECT_EQ(QuivraTesting::compareWithReference(after, QUIVRA_GUI_TEST_DATA, "manipulators_boxes_selected"), "");
}

TEST_F(X11ManipulatorTest, CtrlPressedDuringAFreeDragLocksItsAxis)
{
    auto* tool = new DirectTool;
    viewer->setTool(tool);
    tool->releaseRef();
    ASSERT_TRUE(settle());
    size_t lockedFrom = 0;
    script.step = [&](int pass)
    {
        if (pass == 2) xdotool("mousemove " + at(110, 105));
        if (pass == 4)
        {
            xdotool("keydown ctrl");
            // Points from this index on came after Ctrl went down. The searches below start here
            // so that earlier free points cannot satisfy them.
            lockedFrom = viewer->points.size();
        }
        if (pass == 6) xdotool("mousemove " + at(140, 110));
        // From the start at (100, 100) this is 50 across and 40 down, so the lock must still give
        // (150, 100).
        if (pass == 8) xdotool("mousemove " + at(150, 140));
        if (pass == 10) xdotool("keyup ctrl");
        if (pass == 12) xdotool("mousemove " + at(160, 150));
        if (pass == 16) xdotool("mouseup 1");
    };
    script.active = true;
    ASSERT_EQ(xdotool("mousemove " + at(100, 100) + " mousedown 1"), 0) << "xdotool (./dev deps installs it)";
    ASSERT_TRUE(runUntil([&] { return script.passes >= 16 && viewer->ended; }));
    script.active = false;
    std::string trace;
    for (const Point& p : viewer->points)
        trace += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
    SCOPED_TRACE(trace + "locked from " + std::to_string(lockedFrom));
    ASSERT_GE(viewer->points.size(), 4u);
    EXPECT_EQ(viewer->points.front(), Point(100, 100));
    // Ctrl came at (110, 105): the larger distance is horizontal, so y stays
    // at the start while Ctrl is held; its release frees the point again.
    auto indexOf = [&](const Point& wanted)
    {
        for (size_t i = lockedFrom; i < viewer->points.size(); ++i)
            if (viewer->points[i] == wanted) return static_cast<int>(i);
        return -1;
    };
    EXPECT_GE(indexOf(Point(140, 100)), 0) << "the horizontal axis was not locked";
    EXPECT_GE(indexOf(Point(150, 100)), 0);
    EXPECT_EQ(indexOf(Point(140, 110)), -1) << "a move with Ctrl held left its axis";
    // The pointer rests at (150, 140) when Ctrl is released, so the free point must come after the
    // locked one. A missing point gives -1 and fails this comparison as well.
    EXPECT_GT(indexOf(Point(150, 140)), indexOf(Point(150, 100))) << "freed by the release of Ctrl";
    EXPECT_EQ(viewer->points.back(), Point(160, 150)) << "free again after Ctrl";
}

TEST_F(X11ManipulatorTest, TheKeyGridReadsTheServersLayout)
{
    // The layout belongs to the shared server and not to this test, so it is set to a known state
    // first and put back to "us" at the end.
    ASSERT_EQ(QuivraTesting::runWithDisplay(server(), "setxkbmap us"), 0) << "setxkbmap (x11-xkb-utils)";
    EXPECT_EQ(UKeyPosition(2, 1).getChar(), u'q');
    EXPECT_EQ(UKeyPosition(2, 6).getChar(), u'y');
    // A position without a character reads as 0.
    EXPECT_EQ(UKeyPosition(0, 0).getChar(), 0);
    ASSERT_EQ(QuivraTesting::runWithDisplay(server(), "setxkbmap de"), 0);
    // The same position now gives another character: German layouts swap y and z, and the grid
    // follows without a new connection to the server.
    EXPECT_EQ(UKeyPosition(2, 6).getChar(), u'z');
    EXPECT_EQ(UKeyPosition(4, 1).getChar(), u'y');
    // The label shows the capital letter while getChar gives the small one.
    EXPECT_EQ(std::u16string(UKeyPosition(2, 6).getLabel()), u"Z");
    EXPECT_EQ(UKeyPosition(1, 12).getChar(), u'\u00b4') << "a dead key reads as its spacing accent";
    ASSERT_EQ(QuivraTesting::runWithDisplay(server(), "setxkbmap us"), 0);
    EXPECT_EQ(UKeyPosition(2, 6).getChar(), u'y');
}

} // namespace manipulators_x11
