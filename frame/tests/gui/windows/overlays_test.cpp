// Transparent overlay windows, overlay drawings and rubber bands on the
// headless display: what they draw lies in the layer of the owner window and
// in the picture the screen shows, never in the window's back buffer.

#include "gui/views/utransparentwindow.h"
#include "gui/windows/urubberband.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uscrollbar.h"
#include "gui/views/uscrollview.h"
#include "platform/display/display.h"
#include "platform/display/overlay.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace OverlayTesting
{

using R = Veltraxon::Rect;
using P = Veltraxon::Point;

constexpr uint32 kBackground = 0xFF808080; // mid grey, opaque

// The owner window is 200 by 100 at (100, 50) on the screen, and its view covers (20, 10) to (180,
// 90) in it. Pixels are read in window coordinates while marks are drawn in those of a view or an
// overlay, so most expected numbers below differ from the drawn ones by (20, 10).
class OverlayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(R(100, 50, 300, 150), UWindow::kCollapseBox, u"owner");
        // The mask drops the alpha byte, leaving 0x808080 for fromRgb; the full constant is what
        // the picture's pixels are compared with.
        window->setBackgroundBrush(UBrush(UColor::fromRgb(kBackground & 0xFFFFFF)));
        view = new UView(R(20, 10, 180, 90));
        window->addView(view);
        window->show();
        // The window must be painted before its picture is taken, or the snapshot would lack the
        // background and later comparisons would fail.
        window->updateNow(true);
        backBefore = backBufferPicture();
    }
    void TearDown() override
    {
        window->release();
        // Messages still queued are delivered while the display is set. There may be no messenger
        // at all, hence the test for null.
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
        UPlatformDisplay::set(nullptr);
    }

    // Reads what the window itself has painted, without any overlay layers. screenPicture gives
    // the result with the layers laid on top, so the two together tell where a mark went.
    Platform::Image backBufferPicture()
    {
        Platform::Image image;
        display.getBackBuffer(window->getPlatformWindow())->toImage(image);
        return image;
    }
    Platform::Image screenPicture()
    {
        Platform::Image image;
        display.readPicture(window->getPlatformWindow(), image);
        return image;
    }
    // The straight A, R, G, B of a layer's pixel at window coordinates.
    static uint32 layerPixel(const UTransparentWindow& overlay, int32 x, int32 y)
    {
        return overlay.getLayer().getSurface().getStraightPixel(x, y);
    }
    // Compares with the picture taken in SetUp, so it holds only while the window keeps the size
    // and contents it had then.
    void expectBackBufferUntouched()
    {
        EXPECT_EQ(QuivraTesting::countDifferences(backBufferPicture(), backBefore), 0)
            << "the window's own picture stays as it was drawn";
    }

    Platform::HeadlessDisplay display;
    // TearDown releases this without a test for null, so a test that releases the window itself
    // has to put another one here.
    UWindow* window = nullptr;
    UView* view = nullptr;
    Platform::Image backBefore;
};

// One channel of `over` laid on `under` at `alpha`, as 8-bit values.
int blend(int over, int under, double alpha)
{
    // Rounds to the nearest value: black at 0.4 over 128 gives 76.8, so 77.
    return int(std::lround(over * alpha + under * (1 - alpha)));
}

// The shift picks the channel of an ARGB value: 16 for red, 8 for green, 0 for blue.
int channel(uint32 argb, int shift)
{
    return int((argb >> shift) & 0xFF);
}

// ---------------------------------------------------------------- overlays

TEST_F(OverlayTest, AnOverlayIsALayerOfItsOwnersWindowAndFollowsIt)
{
    auto* overlay = new UTransparentWindow(view, 0);
    EXPECT_EQ(overlay->getPlatformWindow(), 0u) << "no window of its own";
    EXPECT_EQ(overlay->getFrameRect(), R(120, 60, 280, 140)) << "the view's visible part on the screen";
    EXPECT_EQ(overlay->getLayerOrigin(), UPoint(20, 10));
    EXPECT_TRUE(overlay->isA("UWindow"));
    // Making the overlay does not attach it; show does, and the counts of overlays below change
    // from there on.
    EXPECT_FALSE(overlay->isVisible());

    overlay->show();
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->getGroupWindow(), window);
    EXPECT_EQ(window->countOverlayWindows(), 1);
    ASSERT_EQ(display.getOverlays(window->getPlatformWindow()).size(), 1u);

    // A mark in the overlay's coordinates lands over the view.
    {
        // The braces end the port, and with it the drawing, before flushArea brings the area to
        // the screen.
        UDrawPort port(overlay);
        port.setBrush(UBrush(UColor::kRed));
        port.fillRect(R(0, 0, 10, 10));
    }
    overlay->flushArea(R(0, 0, 10, 10));
    // Window point (25, 15) is (5, 5) in the overlay and so inside the red square. Point (15, 15)
    // lies left of the view, which starts at 20, and stays transparent.
    EXPECT_EQ(layerPixel(*overlay, 25, 15), 0xFFFF0000u);
    EXPECT_EQ(layerPixel(*overlay, 15, 15), 0u);
    EXPECT_EQ(screenPicture().getPixel(25, 15), 0xFFFF0000u);
    expectBackBufferUntouched();

    // Moves go with the window; the layer needs no redrawing for it.
    window->setPosition(P(300, 200));
    // The window moved by (200, 150), and the overlay's rectangle with it: 120 + 200 = 320 and 60
    // + 150 = 210.
    EXPECT_EQ(overlay->getFrameRect(), R(320, 210, 480, 290));
    // The pixel is read in window coordinates, so it is the same one as before the move.
    EXPECT_EQ(screenPicture().getPixel(25, 15), 0xFFFF0000u);

    // Collapsing hides it, expanding shows it again.
    window->collapse(true);
    ASSERT_TRUE(window->isCollapsed());
    // A collapsed owner takes the layer off the display but keeps the overlay, which is why
    // expanding brings it back without another call to show.
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(display.getOverlays(window->getPlatformWindow()).empty());
    window->collapse(false);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(display.getOverlays(window->getPlatformWindow()).size(), 1u);

    // A new size of the owner is checked at once (and again later).
    view->setFrameRect(R(20, 10, 120, 60), false);
    EXPECT_EQ(overlay->getFrameRect().getWidth(), 100);
    EXPECT_EQ(overlay->getFrameRect().getHeight(), 50);

    overlay->release();
    EXPECT_EQ(window->countOverlayWindows(), 0);
    EXPECT_TRUE(display.getOverlays(window->getPlatformWindow()).empty());
    // With the layer gone the screen shows the window's own picture again, which never held the
    // mark.
    EXPECT_EQ(screenPicture().getPixel(25, 15), kBackground) << "its marks went with it";
}

// A window manager sizes the window after a mark was drawn: the layer is
// made anew, empty, for the new size at the next drawing, and the whole
// window is to be drawn again, so that every owner whose mark went draws it
// anew, also one that drew (and skipped its unchanged mark) before the new
// layer came. The count of wiped layers tells the owners so.
TEST_F(OverlayTest, ANewLayerForANewWindowSizeHasTheWholeWindowDrawnAgain)
{
    auto* overlay = new UTransparentWindow(view, 0);
    overlay->show();
    {
        UDrawPort port(overlay);
        port.setBrush(UBrush(UColor::kRed));
        port.fillRect(R(0, 0, 10, 10));
    }
    overlay->flushArea(R(0, 0, 10, 10));
    // The count is kept as a starting value, so the test does not depend on how many layers were
    // wiped before.
    const int32 wipes = overlay->fitLayerNow();
    window->updateNow(true);
    // The update region must be empty here, or the next check could not tell whether fitting the
    // layer had added to it.
    ASSERT_TRUE(display.getUpdateRegion(window->getPlatformWindow())->isEmpty());

    EXPECT_EQ(overlay->fitLayerNow(), wipes) << "the same size keeps the layer";
    EXPECT_TRUE(display.getUpdateRegion(window->getPlatformWindow())->isEmpty());
    window->setSize(P(260, 140));
    // Paints whatever the resize itself left to be drawn. What is pending after the next
    // fitLayerNow therefore comes from the new layer.
    window->updateNow(true);
    ASSERT_TRUE(display.getUpdateRegion(window->getPlatformWindow())->isEmpty());
    EXPECT_EQ(overlay->fitLayerNow(), wipes + 1);
    EXPECT_EQ(layerPixel(*overlay, 25, 15), 0u) << "the new layer holds nothing";
    const Platform::UpdateRegion* update = display.getUpdateRegion(window->getPlatformWindow());
    // The first and the last pixel of the 260 by 140 window; the old size of 200 by 100 would not
    // reach the second.
    for (const P& corner : {P(0, 0), P(259, 139)})
        EXPECT_TRUE(update->contains(corner.x, corner.y)) << corner.x << ", " << corner.y;
    overlay->release();
}

TEST_F(OverlayTest, AnOverlayShownBeforeItsOwnerHasAWindowAttachesAtAnIdlePass)
{
    // This view belongs to no window yet, so the overlay has nothing to attach to when it is
    // shown.
    auto* loose = new UView(R(0, 0, 50, 50));
    auto* overlay = new UTransparentWindow(loose, 0);
    overlay->show();
    // Instead of failing, show leaves the overlay waiting as an idle client that tries again at
    // each idle pass.
    EXPECT_TRUE(overlay->isIdleClient());
    EXPECT_EQ(overlay->getGroupWindow(), nullptr);
    UController::instance().idle();
    EXPECT_TRUE(overlay->isIdleClient()) << "still no window";

    window->addView(loose);
    UController::instance().idle();
    // Once attached the overlay stops asking for idle time. Adding the view alone was not enough;
    // it took the idle pass after it.
    EXPECT_FALSE(overlay->isIdleClient());
    EXPECT_EQ(overlay->getGroupWindow(), window);
    EXPECT_EQ(display.getOverlays(window->getPlatformWindow()).size(), 1u);
    overlay->release();
}

TEST_F(OverlayTest, AnOverlayOutlivesItsOwnerAndItsOwnersWindow)
{
    auto* inner = new UView(R(0, 0, 40, 40));
    view->addView(inner);
    auto* overlay = new UTransparentWindow(inner, 0);
    overlay->show();
    view->removeView(inner);
    // removeView handed the reference back, so this one ends the view. The overlay must then
    // answer null for its owner and be off the window's list, not point at a view that has gone.
    inner->release();
    EXPECT_EQ(overlay->getOwner(), nullptr);
    EXPECT_EQ(window->countOverlayWindows(), 0);

    auto* second = new UTransparentWindow(view, 0);
    second->show();
    // Here the owner goes together with its whole window, while the overlay lives on by the test's
    // own reference.
    window->release();
    window = nullptr;
    EXPECT_EQ(second->getGroupWindow(), nullptr);
    second->release();
    overlay->release();
    // Gives TearDown a window to release.
    window = new UWindow(R(0, 0, 10, 10), u"next");
}

TEST_F(OverlayTest, AMarkerErasedLeavesItsAreaFullyTransparent)
{
    UOverlayDrawing drawing;
    // The caller has to release the port that beginDrawing returns. Drawing through it takes the
    // view's coordinates although the overlay covers the whole window.
    UDrawPort* port = drawing.beginDrawing(view);
    ASSERT_NE(port, nullptr);
    UTransparentWindow* overlay = drawing.getWindow();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->getOwner(), window) << "over the view's window";
    EXPECT_FLOAT_EQ(overlay->getOpacity(), 0.9f);
    drawing.drawMarker(*port, R(10, 5, 14, 40));
    port->release();
    // In the view's coordinates: the view lies at (20, 10).
    EXPECT_NE(layerPixel(*overlay, 30, 20), 0u) << "the marker";
    EXPECT_NE(layerPixel(*overlay, 29, 20), 0u) << "its white edge";
    EXPECT_EQ(layerPixel(*overlay, 28, 20), 0u);
    // The marker's 10 to 14 by 5 to 40 becomes 30 to 34 by 15 to 50 in the overlay. The white edge
    // adds one column on either side, 29 and 34, and nothing above or below.
    EXPECT_EQ(drawing.getDirtyRect(), R(29, 15, 35, 50)) << "in the overlay's coordinates";
    expectBackBufferUntouched();
    EXPECT_EQ(QuivraTesting::compareWithReference(screenPicture(), QUIVRA_GUI_TEST_DATA, "overlay-marker"),
              "");

    drawing.erase(view, true);
    EXPECT_TRUE(drawing.getDirtyRect().isEmpty());
    // isClear takes x, y, width and height, so this is the whole 200 by 100 window and not just
    // the marker's area.
    EXPECT_TRUE(overlay->getLayer().isClear({0, 0, 200, 100}));
    expectBackBufferUntouched();
}

TEST_F(OverlayTest, ADrawingForgetsADestroyedOverlayAndMakesANewOne)
{
    UOverlayDrawing drawing;
    // The port is not needed: beginning to draw is enough to make the drawing create its overlay.
    drawing.beginDrawing(view)->release();
    UTransparentWindow* first = drawing.getWindow();
    ASSERT_NE(first, nullptr);
    // Someone else ends the window the drawing holds.
    first->releaseRef();
    // The drawing notices the end of its window and answers null; keeping the old pointer would
    // make the next beginDrawing use a destroyed object.
    EXPECT_EQ(drawing.getWindow(), nullptr);
    drawing.beginDrawing(view)->release();
    EXPECT_NE(drawing.getWindow(), nullptr);
    // One and not two: the first overlay left the window's list when it was destroyed.
    EXPECT_EQ(window->countOverlayWindows(), 1);
}

TEST_F(OverlayTest, OtherEraseMethodsDrawOnTheViewItself)
{
    UOverlayDrawing drawing;
    drawing.setEraseMethod(UOverlayDrawing::kInvert);
    UDrawPort* port = drawing.beginDrawing(view);
    // With this method the port draws in the view, and no overlay is made. The dirty rectangle
    // therefore carries no offset, unlike the marker's in the overlay.
    EXPECT_EQ(port->getView(), view);
    EXPECT_EQ(drawing.getWindow(), nullptr);
    drawing.frameRect(*port, R(0, 0, 10, 10));
    EXPECT_EQ(drawing.getDirtyRect(), R(0, 0, 10, 10)) << "in the view's coordinates";
    port->release();
    // Without a view there is nothing to draw on, and the caller gets null instead of a port.
    EXPECT_EQ(drawing.beginDrawing(nullptr), nullptr);
}

TEST_F(OverlayTest, AFreeTransparentWindowShowsOnlyWhatIsDrawnInIt)
{
    // Given a rectangle instead of an owner view, the window stands by itself, and what it draws
    // goes to its own back buffer rather than to a layer.
    auto* free = new UTransparentWindow(R(400, 300, 480, 340), 0, false);
    ASSERT_NE(free->getPlatformWindow(), 0u) << "a window of its own";
    const Platform::WindowOptions options = display.getOptions(free->getPlatformWindow());
    EXPECT_TRUE(options.transparent);
    EXPECT_TRUE(options.popup) << "placed by the program";
    free->show();
    free->updateNow(true);
    EXPECT_TRUE(Platform::drawnArea(*free->getBackBuffer()).empty()) << "its background is see-through";
    {
        UDrawPort port(free);
        port.setBrush(UBrush(UColor::kRed));
        port.fillRect(R(10, 10, 20, 20));
    }
    const std::vector<Platform::PixelRect> drawn = Platform::drawnArea(*free->getBackBuffer());
    ASSERT_EQ(drawn.size(), 1u);
    // PixelRect holds x, y, width and height, while the rectangle filled above is given by its
    // edges: 10 to 20 is 10 wide.
    EXPECT_EQ(drawn[0], (Platform::PixelRect{10, 10, 10, 10}));
    {
        UDrawPort port(free);
        // Covers the whole 80 by 40 window; clearing has to make the pixels transparent again, not
        // paint a background colour.
        free->clearRect(port, R(0, 0, 80, 40));
    }
    EXPECT_TRUE(Platform::drawnArea(*free->getBackBuffer()).empty());
    free->release();
}

// ------------------------------------------------------------ rubber bands

TEST(RubberBandGeometry, TrackingFollowsTheModeBits)
{
    // The points are tracked in order from the start rectangle. The mode is compared as well,
    // because a flip changes which edges follow the mouse from then on.
    struct Case
    {
        const char* what;
        int16 mode;
        R start;
        P grip;
        R limit;
        std::vector<P> points;
        R expected;
        int16 modeAfter;
    };
    // Nearly the whole range of 32-bit integers, so none of the points comes near this limit.
    const R none(-2147483647, -2147483647, 2147483647, 2147483647);
    // In the first case the right edge follows to 60, passes the left one at 100, and the two
    // change places: 60 to 100. The next case shows why the mode must change too, as 70 then moves
    // the left edge. For the band that stops at the limit, the mouse went 180 right and 40 down;
    // 180 to 230 would pass 200, so it is pushed back to 150 to 200 and keeps its width of 50. A
    // line is not put in order: its end at x = 5 stays left of its start at 10.
    const Case cases[] = {
        {"a selection flips when the right edge passes the left",
         URubberBand::kSelection,
         R(100, 100, 100, 100),
         P(100, 100),
         none,
         {P(60, 150)},
         R(60, 100, 100, 150),
         int16(0x8024)},
        {"after the flip the left edge follows",
         URubberBand::kSelection,
         R(100, 100, 100, 100),
         P(100, 100),
         none,
         {P(60, 150), P(70, 160)},
         R(70, 100, 100, 160),
         int16(0x8024)},
        {"without flipping the right edge stops at the left",
         0x28,
         R(100, 100, 100, 100),
         P(100, 100),
         none,
         {P(60, 150)},
         R(100, 100, 100, 150),
         0x28},
        {"flipping both ways",
         URubberBand::kSelection,
         R(100, 100, 100, 100),
         P(100, 100),
         none,
         {P(60, 40)},
         R(60, 40, 100, 100),
         int16(0x8014)},
        {"a moving band stops at the limit",
         URubberBand::kMove,
         R(0, 0, 50, 20),
         P(10, 10),
         R(0, 0, 200, 100),
         {P(190, 50)},
         R(150, 40, 200, 60),
         URubberBand::kMove},
        {"and at the limit's top-left",
         URubberBand::kMove,
         R(20, 20, 70, 40),
         P(30, 30),
         R(0, 0, 200, 100),
         {P(-40, -40)},
         R(0, 0, 50, 20),
         URubberBand::kMove},
        {"a line's end follows, its start stays",
         URubberBand::kLine,
         R(10, 10, 10, 10),
         P(10, 10),
         none,
         {P(5, 80)},
         R(10, 10, 5, 80),
         URubberBand::kLine},
        {"edges are cut to the limit",
         0x28,
         R(10, 10, 10, 10),
         P(10, 10),
         R(0, 0, 100, 50),
         {P(300, 300)},
         R(10, 10, 100, 50),
         0x28},
    };
    for (const Case& c : cases)
    {
        // Without a view the band has nowhere to draw, so this checks the arithmetic alone.
        URubberBand band(nullptr, c.start, c.grip, c.mode);
        // Set before tracking, since the limit is applied to each point as it comes.
        band.setLimit(c.limit);
        for (const P& p : c.points)
            band.trackTo(p);
        EXPECT_EQ(band.getRect(), c.expected) << c.what;
        EXPECT_EQ(band.getMode(), c.modeAfter) << c.what;
    }
}

TEST_F(OverlayTest, BandsOverOneWindowShareOneOverlay)
{
    // The count is shared by all bands in the process, so a band left over from an earlier test
    // would show here.
    EXPECT_EQ(URubberBand::countConnections(), 0);
    auto* first = new URubberBand(view, R(10, 10, 10, 10), P(10, 10), URubberBand::kSelection);
    auto* other = new UView(R(0, 0, 20, 20));
    window->addView(other);
    auto* second = new URubberBand(other, R(0, 0, 0, 0), P(0, 0), URubberBand::kSelection);
    ASSERT_NE(first->getOverlay(), nullptr);
    // The two bands have different views, but both views lie in the same window, and that is what
    // decides about sharing.
    EXPECT_EQ(first->getOverlay(), second->getOverlay());
    EXPECT_EQ(URubberBand::countConnections(), 1);
    first->release();
    EXPECT_EQ(URubberBand::countConnections(), 1) << "the second still uses it";
    EXPECT_EQ(window->countOverlayWindows() + 0, 0) << "not shown yet, not attached";
    // The first tracked point shows the band, and the shared overlay is attached to the window
    // with it.
    second->trackTo(P(5, 5));
    EXPECT_EQ(window->countOverlayWindows(), 1);
    second->release();
    // The overlay goes with the last band that uses it, and its layer leaves the display at the
    // same time.
    EXPECT_EQ(URubberBand::countConnections(), 0);
    EXPECT_EQ(window->countOverlayWindows(), 0);
    EXPECT_TRUE(display.getOverlays(window->getPlatformWindow()).empty());
}

TEST_F(OverlayTest, ASelectionBandIsDrawnOnTheOverlayOnly)
{
    // The band is a local object, so it is gone before TearDown releases the window it draws over.
    URubberBand band(view, R(20, 20, 20, 20), P(20, 20), URubberBand::kSelection);
    band.trackTo(P(80, 60));
    EXPECT_EQ(band.getDrawCount(), 1);
    band.trackTo(P(80, 60));
    EXPECT_EQ(band.getDrawCount(), 1) << "the same point twice draws once";
    ASSERT_TRUE(band.isShown());

    // The band lies at (40, 30)..(100, 70) in the window.
    const Platform::Image picture = screenPicture();
    const UColor& selection = UScheme::getDefault()->getColor(UScheme::kListSelect);
    // The grey of kBackground in one channel; all three are alike, so one number serves for red,
    // green and blue.
    const int gray = 0x80;
    // Allows a difference of 2 per channel, as blending several layers in 8 bits rounds more than
    // once while blend rounds once.
    auto expectNear = [&](int x, int y, int red, int green, int blue, const char* what)
    {
        const uint32 seen = picture.getPixel(x, y);
        EXPECT_NEAR(channel(seen, 16), red, 2) << what << " at " << x << "," << y;
        EXPECT_NEAR(channel(seen, 8), green, 2) << what << " at " << x << "," << y;
        EXPECT_NEAR(channel(seen, 0), blue, 2) << what << " at " << x << "," << y;
    };
    // Inside: scheme colour 30 at 0.15 over the window.
    const int r30 = selection.getRed() >> 8, g30 = selection.getGreen() >> 8, b30 = selection.getBlue() >> 8;
    expectNear(70, 50, blend(r30, gray, 0.15), blend(g30, gray, 0.15), blend(b30, gray, 0.15), "the fill");
    // The white line 1.5 inside covers the second column whole.
    const int filled = blend(r30, gray, 0.15);
    // The white lies over the fill, not over the bare window, so the fill's result is the lower
    // colour here. Column 41 is the second one inside the band's left edge at 40.
    expectNear(41, 50, blend(255, filled, 0.8), blend(255, blend(g30, gray, 0.15), 0.8),
               blend(255, blend(b30, gray, 0.15), 0.8), "the white inner line");
    // The black outline straddles the edge: half of it on the pixel outside.
    expectNear(39, 50, blend(0, gray, 0.4), blend(0, gray, 0.4), blend(0, gray, 0.4),
               "the outline's outer half");
    // One pixel further out, the band has drawn nothing.
    expectNear(38, 50, gray, gray, gray, "outside");
    // The top edge is at 30 and the outline reaches row 29, so row 28 must show the plain window.
    expectNear(70, 28, gray, gray, gray, "above");
    expectBackBufferUntouched();
    EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, "rubberband-selection"), "");

    band.hide();
    // Hiding has to wipe the layer, not merely stop showing it, because other bands over this
    // window may share the overlay.
    EXPECT_TRUE(band.getOverlay()->getLayer().isClear({0, 0, 200, 100}));
    EXPECT_EQ(QuivraTesting::countDifferences(screenPicture(), backBefore), 0);
}

TEST_F(OverlayTest, ALineBandIsWhiteUnderBlack)
{
    URubberBand band(view, R(10, 10, 10, 10), P(10, 10), URubberBand::kLine);
    band.trackTo(P(130, 70));
    const Platform::Image picture = screenPicture();
    // On the line's middle: the white line and the black one over it.
    const uint32 middle = picture.getPixel(20 + 70, 10 + 40);
    // The line runs from (30, 20) to (150, 80) in the window, so its middle is at (90, 50).
    EXPECT_LT(channel(middle, 16), 0x80) << "dark on the line";
    // Across it, beside the black line but inside the white one: light.
    int lightest = 0;
    // Walks five pixels down column 90 across the line and keeps the brightest, so the test need
    // not know on which exact pixel the white shows.
    for (int dy = -2; dy <= 2; ++dy)
        lightest = std::max(lightest, channel(picture.getPixel(90, 50 + dy), 16));
    EXPECT_GT(lightest, 0xC0) << "the white line shows beside the black one";
    expectBackBufferUntouched();
    EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, "rubberband-line"), "");
    // Drawn backwards (up and left) the line is drawn all the same.
    URubberBand back(view, R(130, 70, 130, 70), P(130, 70), URubberBand::kLine);
    // Both bands draw on the same overlay and cross the same middle pixel. If the first were left,
    // its line would satisfy the check below even when the second drew nothing.
    band.hide();
    back.trackTo(P(10, 10));
    EXPECT_FALSE(back.getOverlay()->getLayer().isClear({90, 50, 1, 1}));
}

TEST_F(OverlayTest, AScrollClearsTheWholeOverlayAtTheNextDrawing)
{
    // Larger than the 200 by 100 scroll view in both directions, so there is room to scroll.
    auto* client = new UView(R(0, 0, 400, 300));
    auto* scroll = new UScrollView(R(0, 0, 200, 100), client, 0, 0);
    window->addView(scroll);
    URubberBand band(client, R(10, 10, 10, 10), P(10, 10), URubberBand::kSelection);
    band.trackTo(P(50, 50));
    UTransparentWindow* overlay = band.getOverlay();
    // A stale mark elsewhere on the overlay (an earlier band's).
    {
        UDrawPort port(overlay);
        port.setBrush(UBrush(UColor::kRed));
        port.fillRect(R(150, 80, 160, 90));
    }
    // Moving the band clears just the area it had drawn itself. The red square lies outside that
    // and must survive, which proves that the later clearing is due to the scroll.
    band.trackTo(P(60, 60));
    EXPECT_FALSE(overlay->getLayer().isClear({150, 80, 10, 10}))
        << "without a scroll only the band is cleared";
    auto* horizontal = static_cast<UScrollValue*>(scroll->getScrollValue(false));
    ASSERT_NE(horizontal, nullptr);
    // Makes the change of value reach the scroll view during setValue, so the scroll has happened
    // before the next trackTo.
    horizontal->setImmediateNotify(true);
    // One unit is enough: what counts is that the view scrolled since the last drawing, not how
    // far.
    horizontal->setValue(1);
    band.trackTo(P(70, 70));
    EXPECT_TRUE(overlay->getLayer().isClear({150, 80, 10, 10}));
    // After the whole overlay was wiped the band was drawn again at its new place.
    EXPECT_TRUE(band.isShown());
}

} // namespace OverlayTesting
