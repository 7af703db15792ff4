// The cross-hair cursor on a real X server: two viewers of one unit stacked in
// a window, a tool that shows the cross-hair, and the pointer moved with
// xdotool. Both viewers draw the vertical line at the pointer's column (the
// one under the pointer also its horizontal line), it follows the pointer
// from one viewer into the other, and it is gone once the pointer left both.

#include "base/messages/fmessenger.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/editing/gviewer.h"
#include "gui/editing/ucrosshaircursor.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/tools/gtool.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/imageio/image.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace crosshair_x11
{

// Two viewers belong to one edit unit and each has a hovering tool, so a pointer move over one of
// them sets a cross-hair position in both. The test moves the real pointer, pumps events and
// messages until the positions are right and nothing is left to redraw, then grabs the window and
// compares single pixels. The three colours differ from each other, so a pixel tells paper, line
// and mask apart. The cross-hair settings are global: the fixture replaces them for the test and
// puts them back at the end.
constexpr uint32 kCrossHairX11Back = 0xFFFFFF;
constexpr uint32 kCrossHairX11Line = 0xC00000;
constexpr uint32 kCrossHairX11Mask = 0x40C040;

// A white viewer that draws the cross-hair over itself.
class PaperViewer : public GViewer
{
public:
    explicit PaperViewer(const Veltraxon::Rect& frame) : GViewer(frame) {}
    // The inner braces end the port's life before the cross-hair is drawn. The paper has to come
    // first, since filling the update area afterwards would paint over the lines.
    bool draw(const Veltraxon::Rect& update) override
    {
        {
            UDrawPort port(this);
            port.setBrush(UBrush(UColor(kCrossHairX11Back)));
            port.fillRect(update);
        }
        drawCrossHair(update);
        return true;
    }
};

class CrossHairTool : public GTool
{
public:
    CrossHairTool() { setFlags(kHover); }
};

class X11CrossHairTest : public testing::Test
{
protected:
    static constexpr int kLeft = 180;
    static constexpr int kTop = 140;

    void SetUp() override
    {
        // Saved before anything that can fail: googletest runs TearDown even after a fatal failure
        // in SetUp, and TearDown writes this copy back.
        saved = UCrossHairCursor::settings();
        UCrossHairCursor::Settings& s = UCrossHairCursor::settings();
        s.enabled = true;
        s.lineColor = kCrossHairX11Line;
        s.maskColor = kCrossHairX11Mask;
        s.lineStyle = 0;
        s.maskWidth = 2;
        std::string problem;
        QuivraTesting::XvfbServer* shared = QuivraTesting::XvfbServer::shared(&problem);
        ASSERT_NE(shared, nullptr) << problem;
        server = shared->getDisplayName();
        display = Platform::Display::openX11(server.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        window = new UWindow(Veltraxon::Rect(kLeft, kTop, kLeft + 300, kTop + 210), u"cross-hair");
        upper = new PaperViewer(Veltraxon::Rect(0, 0, 300, 100));
        // The viewers leave a gap from y 100 to 110 that belongs to neither. A window y is 110
        // less in this viewer's own coordinates.
        lower = new PaperViewer(Veltraxon::Rect(0, 110, 300, 210));
        window->addView(upper);
        window->addView(lower);
        unit = new GEditUnitController;
        unit->addViewer(upper);
        unit->addViewer(lower);
        for (GViewer* viewer : {static_cast<GViewer*>(upper), static_cast<GViewer*>(lower)})
        {
            auto* tool = new CrossHairTool;
            viewer->setTool(tool);
            // Gives up the reference from new once the viewer has been handed the tool.
            tool->releaseRef();
        }
        UDesktop::addWindow(window, 4);
        // A reference of the fixture's own, so that the pointer stays valid through closeAll in
        // TearDown, which releases it afterwards.
        window->retain();
        window->show();
        window->activate();
        native = display->getNativeWindow(window->getPlatformWindow());
        // Pixels are grabbed from the server, so the window must be viewable there and have its
        // first drawing behind it.
        ASSERT_TRUE(runUntil([&] { return QuivraTesting::isViewable(server, native) && settled(); }));
    }
    void TearDown() override
    {
        // The unit is null if SetUp stopped early. Otherwise the viewers are taken out of it while
        // they still exist, before closeAll closes their window.
        if (unit)
        {
            unit->removeViewer(upper);
            unit->removeViewer(lower);
            unit->releaseRef();
        }
        UController& controller = UController::instance();
        controller.setModifiers(0);
        controller.setMouseButtons(0);
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        if (window) window->releaseRef();
        // The loop was built on the display's raw pointer, so it goes before the display does.
        loop.reset();
        UPlatformDisplay::set(nullptr);
        display.reset();
        UCrossHairCursor::settings() = saved;
    }
    // Messages queued in FMessenger are delivered after each pass of the loop, so conditions that
    // depend on them can come true while waiting.
    bool runUntil(const std::function<bool()>& done, int seconds = 10)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            FMessenger::instance()->deliverMessages();
        }
        return true;
    }
    bool settled() { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }
    int xdotool(const std::string& arguments) const
    {
        return QuivraTesting::runWithDisplay(server, "xdotool " + arguments);
    }
    static std::string at(int x, int y) { return std::to_string(kLeft + x) + " " + std::to_string(kTop + y); }
    // False also when the viewer has no cross-hair position. Coordinates are the viewer's own and
    // may lie outside it.
    static bool positionIs(GViewer* viewer, int32 x, int32 y)
    {
        Veltraxon::Point p;
        return viewer->getCrossHairPosition(p) && p.x == x && p.y == y;
    }
    // The window's pixel as 0xRRGGBB; 0xFFFFFFFF when it cannot be read.
    uint32 pixel(int32 x, int32 y)
    {
        // Every call grabs the window anew, so a check sees what the server holds at that moment.
        Platform::Image image;
        if (!QuivraTesting::grabWindow(server, native, image) || x >= image.getWidth() ||
            y >= image.getHeight())
            return 0xFFFFFFFF;
        // The mask clears the top byte, so a pixel that was read can't be mistaken for the failure
        // value.
        return image.getPixel(x, y) & 0xFFFFFF;
    }

    UCrossHairCursor::Settings saved;
    std::string server;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
    PaperViewer* upper = nullptr;
    PaperViewer* lower = nullptr;
    GEditUnitController* unit = nullptr;
    unsigned long native = 0;
};

TEST_F(X11CrossHairTest, TheCrossHairFollowsThePointerAcrossBothViewers)
{
    ASSERT_EQ(xdotool("mousemove " + at(80, 40)), 0) << "xdotool (./dev deps installs it)";
    // One pointer, two positions: window y 40 is 40 - 110 = -70 in the lower viewer, above its top
    // edge. Waiting for settled as well keeps the pixel checks from running before the redraw.
    ASSERT_TRUE(
        runUntil([&] { return positionIs(upper, 80, 40) && positionIs(lower, 80, -70) && settled(); }));
    EXPECT_EQ(pixel(80, 10), kCrossHairX11Line) << "the vertical line over the upper viewer";
    EXPECT_EQ(pixel(80, 180), kCrossHairX11Line) << "and mirrored over the lower one";
    EXPECT_EQ(pixel(81, 180), kCrossHairX11Mask);
    EXPECT_EQ(pixel(200, 40), kCrossHairX11Line) << "the horizontal line where the pointer is";
    EXPECT_EQ(pixel(200, 150), kCrossHairX11Back) << "the lower viewer's lies outside it";
    EXPECT_EQ(pixel(150, 10), kCrossHairX11Back);

    // Into the lower viewer: it becomes the source and the upper one mirrors it.
    ASSERT_EQ(xdotool("mousemove " + at(220, 160)), 0);
    // The roles swap: window y 160 is 160 - 110 = 50 in the lower viewer and lies below the upper
    // one, which is 100 high.
    ASSERT_TRUE(
        runUntil([&] { return positionIs(lower, 220, 50) && positionIs(upper, 220, 160) && settled(); }));
    EXPECT_EQ(pixel(220, 10), kCrossHairX11Line);
    EXPECT_EQ(pixel(220, 200), kCrossHairX11Line);
    EXPECT_EQ(pixel(80, 10), kCrossHairX11Back) << "the old column is clean";
    EXPECT_EQ(pixel(80, 180), kCrossHairX11Back);
    // The horizontal line now runs at window y 160; x 40 is well away from both the old and the
    // new column.
    EXPECT_EQ(pixel(40, 160), kCrossHairX11Line);
    EXPECT_EQ(pixel(40, 40), kCrossHairX11Back) << "the old row too";

    // Into the gap between the viewers: both go.
    ASSERT_EQ(xdotool("mousemove " + at(150, 105)), 0);
    ASSERT_TRUE(
        runUntil([&] { return !upper->getCrossHairCursor() && !lower->getCrossHairCursor() && settled(); }));
    EXPECT_EQ(pixel(220, 10), kCrossHairX11Back);
    EXPECT_EQ(pixel(220, 200), kCrossHairX11Back);
}

} // namespace crosshair_x11
