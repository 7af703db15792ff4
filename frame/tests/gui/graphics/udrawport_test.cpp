/*
 * Drives UDrawPort on a window whose device draws into a recording context, then reads the
 * device's clip, pen, font and brush or the recorded calls. The view sits at (100, 50) in the
 * window, so port point (0, 0) becomes (100, 50) on the device. A port changes the device it
 * shares with others and puts the clip back when it ends; the inner blocks therefore fix when a
 * port ends, and nested ports have to end in reverse order.
 */
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

#include "platform/display/display.h"
#include "platform/graphics/recordingcontext.h"

#include <gtest/gtest.h>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// A window whose screen device draws on a recording context, so that what a
// port sends can be seen.
class PortTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The display goes in before the window is made and comes out after its release, so window
        // code finds it throughout.
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 400, 300), u"ports");
        window->show();
        screen = new UScreen(window, &recording); // the window's own device now
        view = new UView(Rect(100, 50, 300, 250));
        window->addView(view);
    }
    void TearDown() override
    {
        screen->release();
        window->release();
        UPlatformDisplay::set(nullptr);
    }
    URect deviceClip()
    {
        Rect r;
        screen->getClipRect(r);
        return r;
    }

    Platform::HeadlessDisplay display;
    Platform::RecordingContext recording;
    UWindow* window = nullptr;
    UScreen* screen = nullptr;
    UView* view = nullptr;
};

TEST_F(PortTest, ClipsToTheVisibleViewAndOnlyNarrows)
{
    UDrawPort port(view);
    EXPECT_EQ(port.getDevice(), screen);
    EXPECT_EQ(deviceClip(), URect(100, 50, 300, 250));
    Rect clip;
    port.getClipRect(clip);
    EXPECT_EQ(clip, Rect(0, 0, 200, 200)); // the base clip in port coordinates
    // In window coordinates this asks for (50, 0, 600, 550); cut with the base clip, just the base
    // clip is left.
    port.setClipRect(Rect(-50, -50, 500, 500));
    EXPECT_EQ(deviceClip(), URect(100, 50, 300, 250)); // never wider than the base clip
    port.setClipRect(Rect(10, 10, 20, 20));
    EXPECT_EQ(deviceClip(), URect(110, 60, 120, 70));
}

TEST_F(PortTest, NestedPortsPutTheDeviceClipBack)
{
    // A known clip, wider than the view, by which the one that the outer port puts back can be
    // recognised at the end.
    screen->setClipRect(Rect(0, 0, 400, 300));
    auto* inner = new UView(Rect(10, 10, 50, 50));
    view->addView(inner);
    {
        UDrawPort outer(view);
        {
            // inner lies at (10, 10) in view, and view at (100, 50), hence 110 and 60; its size of
            // 40 x 40 gives 150 and 100.
            UDrawPort innerPort(inner);
            EXPECT_EQ(deviceClip(), URect(110, 60, 150, 100));
            innerPort.setClipRect(Rect(-100, -100, 1000, 1000));
            EXPECT_EQ(deviceClip(), URect(110, 60, 150, 100));
        }
        EXPECT_EQ(deviceClip(), URect(100, 50, 300, 250));
    }
    EXPECT_EQ(deviceClip(), URect(0, 0, 400, 300));
    EXPECT_EQ(recording.count("save"), recording.count("restore") + 1); // the screen's base state stays
}

TEST_F(PortTest, AViewWithAnEmptyVisibleRectGetsAnEmptyClip)
{
    view->setFrameRect(Rect(500, 500, 600, 600), false); // outside the window
    UDrawPort port(view);
    EXPECT_TRUE(deviceClip().isEmpty());
    // Forgets the calls made while the clip was set. The fill must then be dropped before it
    // reaches the context, not sent there under an empty clip.
    recording.clear();
    port.setFillColor(UColor::kRed);
    port.fillRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(recording.count("fillRect"), 0);
}

TEST_F(PortTest, ConvertsCoordinatesWithTranslationAndScale)
{
    UDrawPort port(view);
    port.moveTo(Point(0, 0));
    EXPECT_EQ(screen->getPenPosition(), UPoint(100, 50));
    port.moveBy(Point(3, 4)); // the scale only, no translation
    EXPECT_EQ(screen->getPenPosition(), UPoint(103, 54));

    // The count is in numbers, not points: 4 covers two points. They are converted in the caller's
    // own array, (10, 20) becoming (110, 70), and the third point stays as it was.
    int32 lines[] = {0, 0, 10, 20, 5, 5};
    port.drawLines(lines, 4);
    EXPECT_EQ((std::vector<int32>(lines, lines + 6)), (std::vector<int32>{100, 50, 110, 70, 5, 5}));

    port.scale(UPoint(1, 2));
    UPoint factor;
    port.getScale(factor);
    EXPECT_EQ(factor, UPoint(1, 2));
    // 3 * 1 and 4 * 2 are added to the pen at (103, 54), which the lines and the new scale have
    // not moved.
    port.moveBy(Point(3, 4));
    EXPECT_EQ(screen->getPenPosition(), UPoint(106, 62));
    UFont font;
    font.setSize(11);
    port.setFont(font);
    EXPECT_EQ(screen->getFont().getSize(), 22); // a vertical scale of 2 doubles the font
    port.scale(UPoint(1, 1));
    UDrawPort plain(view);
    // The result of 11 shows that the earlier port scaled a copy and left the caller's font alone.
    plain.setFont(font);
    EXPECT_EQ(screen->getFont().getSize(), 11);

    UPolygon polygon;
    polygon.setRect(URect(0, 0, 10, 10));
    port.drawPolygon(polygon);
    EXPECT_EQ(polygon.getVertex(1), UPoint(10, 0)); // the caller's polygon is not converted
}

TEST_F(PortTest, EraseTakesTheWindowsBackgroundBrush)
{
    window->setBackgroundBrush(UBrush(UColor::kGold));
    UDrawPort port(view);
    port.eraseRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(screen->getBrush().color.getRGB(), 0xFFCC66u); // and it stays set
    ASSERT_EQ(recording.count("fillRect"), 1);
    // The recorded arguments are left, top, width and height, so the last two are sizes and not
    // edges.
    EXPECT_EQ(recording.last("fillRect")->arguments, (std::vector<double>{100, 50, 10, 10}));
}

TEST_F(PortTest, PrepareSwitchesToTheUnscrolledFrame)
{
    class Scrolled : public UView
    {
    public:
        using UView::UView;
        URect& updateSizeRect(URect& out) override
        {
            // For the 100 x 100 frame this gives (-20, -30, 80, 70). The content's origin then
            // lies at (110 - 20, 60 - 30) = (90, 30) in the window, and content (20, 30) at the
            // frame's corner (110, 60).
            contentRect =
                URect(-20, -30, frame.getWidth() - 20, frame.getHeight() - 30); // scrolled by (20, 30)
            out = contentRect;
            return out;
        }
    };
    auto* scrolled = new Scrolled(Rect(10, 10, 110, 110));
    view->addView(scrolled);
    UDrawPort port(scrolled);
    port.moveTo(Point(20, 30));
    EXPECT_EQ(screen->getPenPosition(), UPoint(110, 60)); // content (20, 30) is the frame's corner
    port.prepare();
    port.moveTo(Point(0, 0));
    EXPECT_EQ(screen->getPenPosition(), UPoint(110, 60));
    EXPECT_EQ(deviceClip(), URect(110, 60, 210, 160));
    port.prepare(); // twice: nothing more
    port.moveTo(Point(0, 0));
    EXPECT_EQ(screen->getPenPosition(), UPoint(110, 60));
    // One call undoes both prepare() calls, since the second changed nothing.
    port.unprepare();
    port.moveTo(Point(20, 30));
    EXPECT_EQ(screen->getPenPosition(), UPoint(110, 60));
}

TEST_F(PortTest, ARefusedOffscreenLeavesTheClipAtItsArea)
{
    // Wider than the area, so the clip found at the end can be traced to the offscreen and not to
    // this line.
    screen->setClipRect(Rect(0, 0, 400, 300));
    auto* first = new UOffscreen(view, Rect(0, 0, 50, 50));
    EXPECT_EQ(first->getArea(), URect(100, 50, 150, 100)); // in window coordinates
    EXPECT_FALSE(first->isUsable());                       // no context for view areas here
    const Rect area(0, 0, 50, 50);
    {
        // The port takes over first: the test neither releases it nor uses it afterwards.
        UDrawPort port(view, first, &area, 0);
        EXPECT_EQ(port.getDevice(), screen); // straight onto the view's device
    }
    EXPECT_EQ(deviceClip(), URect(100, 50, 150, 100));   // the clip it saved was the area
    EXPECT_EQ(UOffscreen::countLiveViewOffscreens(), 0); // the port released it
}

TEST_F(PortTest, AViewWithoutADeviceGetsAPortThatReachesNothing)
{
    UView lone(Rect(0, 0, 10, 10));
    UDrawPort port(&lone);
    EXPECT_EQ(port.getDevice(), nullptr);
    recording.clear();
    port.fillRect(Rect(0, 0, 10, 10));
    port.drawString(u"x", Rect(0, 0, 10, 10), 0, 0);
    EXPECT_EQ(port.getStringWidth(u"abc"), 0);
    EXPECT_TRUE(recording.getCalls().empty());
}

TEST_F(PortTest, TheDesktopPortDrawsNothingAndLeavesTheWindowsAlone)
{
    const URect windowClip = deviceClip();
    recording.clear();
    {
        // The cast picks the constructor: a bare nullptr would fit the one for views as well.
        UDrawPort port(static_cast<UDesktop*>(nullptr));
        ASSERT_NE(port.getDevice(), nullptr);
        Rect clip;
        port.getClipRect(clip);
        const URect workArea = UDesktop::getWorkArea();
        EXPECT_EQ(URect(clip), URect(0, 0, workArea.getWidth(), workArea.getHeight()));
        UPen outline;
        outline.mode = 2;
        outline.style = 2;
        outline.setWidth(2);
        port.setPen(outline);
        port.drawRect(Rect(10, 10, 60, 40));
        port.fillRect(Rect(0, 0, 5, 5));
        port.drawString(u"drag", Rect(0, 0, 50, 20), 0x01, 0);
        port.setClipRect(Rect(20, 20, 30, 30));
        port.drawLines(nullptr, 0);
    }
    EXPECT_TRUE(recording.getCalls().empty());
    EXPECT_EQ(deviceClip(), windowClip);
}

TEST_F(PortTest, ATransparentWindowTranslatesByTheOverlaidViewsParent)
{
    // An overlay window named as the window layer will name it, attached to `view`.
    class UTransparentWindow : public UWindow
    {
        CM_DECLARE_CLASS_IDENTITY(UTransparentWindow, UWindow)
    public:
        UTransparentWindow(UView* over) : UWindow(Rect(0, 0, 400, 300), u"overlay"), over(over) {}
        UView* getOverlaidView() const override { return over; }
        UView* over;
    };
    auto* overlay = new UTransparentWindow(view);
    Platform::RecordingContext overlayRecording;
    auto* overlayScreen = new UScreen(overlay, &overlayRecording);
    auto* drawer = new UView(Rect(5, 5, 20, 20));
    view->addView(drawer);
    // drawer keeps its place inside view while its device belongs to another window, the case in
    // which the port needs the overlaid view to find its origin.
    drawer->setDrawDevice(overlayScreen); // draws on the overlay
    {
        UDrawPort port(drawer);
        port.moveTo(Point(0, 0));
        // drawer's window origin (105, 55) minus that of view's parent, the window (0, 0).
        EXPECT_EQ(overlayScreen->getPenPosition(), UPoint(105, 55));
    }
    // The device is taken off first, or drawer would keep a pointer to a released screen.
    drawer->setDrawDevice(nullptr);
    overlayScreen->release();
    overlay->release();
}

} // namespace
