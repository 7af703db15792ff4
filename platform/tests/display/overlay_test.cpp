/*
 * Checks layers that are drawn over a window's back buffer for the length of one copy to the
 * screen and then taken off again. A layer is blended into the buffer while the covered pixels are
 * saved, and the saved pixels are put back afterwards, so the window's own content never keeps a
 * trace of it. The tests go from a single scoped overlay to the exact rows touched, then to
 * several layers on a display's window, and end with turning a layer's drawn pixels into
 * rectangles. Pixels are 32-bit values with alpha in the top byte, then red, green and blue, the
 * colours premultiplied by alpha.
 */
#include "platform/display/overlay.h"

#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace OverlayTesting
{

using Platform::Overlay;
using Platform::PixelRect;
using Platform::Surface;

// Writes pixels straight into the rows, without blending, so a test knows the exact stored value.
// The direct writes stand between flush and markDirty, since they bypass the surface's own
// drawing. Nothing is clipped: the rectangle has to lie inside the surface.
void fill(Surface& surface, const PixelRect& r, uint32_t native)
{
    surface.flush();
    for (int32_t y = r.y; y < r.y + r.height; ++y)
        for (int32_t x = r.x; x < r.x + r.width; ++x)
            surface.getRow(y)[x] = native;
    surface.markDirty();
}

TEST(OverlayTest, LiesOverTheBackBufferForOneCopyOnly)
{
    Surface back;
    ASSERT_TRUE(back.create(20, 10));
    fill(back, {0, 0, 20, 10}, 0xFF0000FF); // blue
    Overlay overlay;
    ASSERT_TRUE(overlay.resize(20, 10));
    // A layer that was just sized holds no drawing.
    EXPECT_TRUE(overlay.isClear({0, 0, 20, 10}));
    fill(overlay.getSurface(), {2, 2, 3, 3}, 0xFFFF0000);  // opaque red
    fill(overlay.getSurface(), {10, 2, 3, 3}, 0x80400000); // half-transparent dark red, premultiplied
    EXPECT_FALSE(overlay.isClear({0, 0, 20, 10}));
    {
        // The layer lies on the buffer for the lifetime of this object, and the end of the block
        // puts the buffer back. The checks on the blended pixels therefore have to stay inside the
        // braces.
        Platform::OverlaidArea laid(&overlay, back, {0, 0, 40, 40}); // clipped to both
        EXPECT_EQ(back.getPixel(3, 3), 0xFFFF0000u);
        EXPECT_EQ(back.getPixel(0, 0), 0xFF0000FFu) << "transparent parts show the window";
        // Red is 0x40 from the layer plus nothing from the blue below. Blue is 0xFF * (0xFF -
        // 0x80) / 0xFF = 0x7F, and alpha adds up to 0x80 + 0x7F = 0xFF. The tolerance of 1 leaves
        // room for rounding.
        const uint32_t mixed = back.getPixel(11, 3);
        EXPECT_EQ(mixed >> 24, 0xFFu);
        EXPECT_NEAR(double((mixed >> 16) & 0xFF), 0x40, 1);
        EXPECT_NEAR(double(mixed & 0xFF), 0x7F, 1);
    }
    EXPECT_EQ(back.getPixel(3, 3), 0xFF0000FFu) << "the back buffer is put back";
    EXPECT_EQ(back.getPixel(11, 3), 0xFF0000FFu);

    // This takes away the red block at columns 2 to 4 but leaves the one at columns 10 to 12, so
    // the second half must not report clear.
    overlay.clear({0, 0, 8, 8});
    EXPECT_TRUE(overlay.isClear({0, 0, 8, 8}));
    EXPECT_FALSE(overlay.isClear({8, 0, 12, 10}));
    overlay.clear({-5, -5, 100, 100});
    EXPECT_TRUE(overlay.isClear({0, 0, 20, 10}));

    // No layer: nothing happens.
    Platform::OverlaidArea none(nullptr, back, {0, 0, 20, 10});
    EXPECT_EQ(back.getPixel(3, 3), 0xFF0000FFu);
}

// A present lays only the rows from the first to the last that hold a mark,
// and puts back exactly those: marks in the area's first or last row or
// column, a clear row between two marks, marks outside the area, none.
TEST(OverlayTest, OnlyTheRowsBetweenTheFirstAndTheLastMarkAreLaidAndPutBack)
{
    struct Point
    {
        int32_t x, y;
    };
    const struct
    {
        const char* what;
        std::vector<Point> marks;
        PixelRect area;
        // The rows expected back from layOver, over the area's full width. Marks in rows 2 and 6
        // give y 2 and height 6 - 2 + 1 = 5. For the area {2, 3, 5, 4}, rows 3 to 6, the mark in
        // row 8 does not count.
        PixelRect laid;
    } cases[] = {
        {"corners", {{0, 0}, {19, 9}}, {0, 0, 20, 10}, {0, 0, 20, 10}},
        {"a clear row between", {{4, 2}, {7, 6}}, {0, 0, 20, 10}, {0, 2, 20, 5}},
        {"the last row only", {{19, 9}}, {0, 0, 20, 10}, {0, 9, 20, 1}},
        {"the area's edges", {{3, 3}, {3, 6}, {3, 8}}, {2, 3, 5, 4}, {2, 3, 5, 4}},
        {"outside the area", {{1, 1}, {15, 9}}, {2, 3, 10, 4}, {}},
        {"nothing drawn", {}, {0, 0, 20, 10}, {}},
    };
    for (const auto& c : cases)
    {
        Surface back;
        ASSERT_TRUE(back.create(20, 10));
        fill(back, {0, 0, 20, 10}, 0xFF0000FF); // blue
        Overlay overlay;
        ASSERT_TRUE(overlay.resize(20, 10));
        for (const Point& mark : c.marks)
            fill(overlay.getSurface(), {mark.x, mark.y, 1, 1}, 0xFFFF0000); // red
        std::vector<uint32_t> saved;
        EXPECT_EQ(overlay.layOver(back, c.area, saved), c.laid) << c.what;
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 20; ++x)
            {
                // The expected picture is worked out pixel by pixel from the marks and the area
                // alone, independent of the rectangle that layOver returned.
                const bool marked = std::any_of(c.marks.begin(), c.marks.end(),
                                                [&](const Point& p) { return p.x == x && p.y == y; });
                const bool inside = x >= c.area.x && x < c.area.x + c.area.width && y >= c.area.y &&
                                    y < c.area.y + c.area.height;
                EXPECT_EQ(back.getPixel(x, y), marked && inside ? 0xFFFF0000u : 0xFF0000FFu)
                    << c.what << " at " << x << ", " << y;
            }
        // Restoring needs the same rectangle that was laid, as the saved pixels belong to it. With
        // an empty rectangle the buffer has to stay as it is.
        overlay.restore(back, c.laid, saved);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 20; ++x)
                EXPECT_EQ(back.getPixel(x, y), 0xFF0000FFu) << c.what << " put back at " << x << ", " << y;
    }
}

TEST(OverlayTest, TheDisplayLaysAWindowsLayersInTheOrderAdded)
{
    Platform::HeadlessDisplay display;
    Platform::WindowId window = display.createWindow({0, 0, 30, 20}, "overlay");
    ASSERT_NE(window, 0u);
    Surface* back = display.getBackBuffer(window);
    fill(*back, {0, 0, 30, 20}, 0xFF0000FF); // blue
    Overlay lower, upper;
    ASSERT_TRUE(lower.resize(30, 20));
    ASSERT_TRUE(upper.resize(30, 20));
    fill(lower.getSurface(), {0, 0, 10, 10}, 0xFFFF0000); // red
    fill(upper.getSurface(), {5, 5, 10, 10}, 0xFF00FF00); // green
    EXPECT_TRUE(display.getOverlays(window).empty());
    EXPECT_TRUE(display.addOverlay(window, &lower));
    EXPECT_TRUE(display.addOverlay(window, &upper));
    EXPECT_TRUE(display.addOverlay(window, &lower)) << "already there";
    // Adding a layer a second time succeeds but neither repeats it nor moves it to the top. The
    // list holds the addresses of the caller's own objects.
    EXPECT_EQ(display.getOverlays(window), (std::vector<const Overlay*>{&lower, &upper}));

    // The picture is what the screen would show, layers included. Point (7, 7) lies in both
    // squares, (2, 2) in the lower one alone and (20, 15) in neither.
    Platform::Image picture;
    ASSERT_TRUE(display.readPicture(window, picture));
    auto at = [&](int x, int y) { return picture.getPixel(x, y); };
    EXPECT_EQ(at(2, 2), 0xFFFF0000u);
    EXPECT_EQ(at(7, 7), 0xFF00FF00u) << "the later layer lies on top";
    EXPECT_EQ(at(20, 15), 0xFF0000FFu);
    EXPECT_EQ(back->getPixel(2, 2), 0xFF0000FFu) << "the back buffer stays the window's";
    EXPECT_EQ(back->getPixel(7, 7), 0xFF0000FFu);

    EXPECT_TRUE(display.removeOverlay(window, &lower));
    EXPECT_EQ(display.getOverlays(window), (std::vector<const Overlay*>{&upper}));
    EXPECT_FALSE(display.addOverlay(window + 1000, &lower));
    display.destroyWindow(window);
    EXPECT_TRUE(display.getOverlays(window).empty());
}

TEST(OverlayTest, TheDrawnAreaCoversExactlyTheDrawnPixels)
{
    Surface surface;
    ASSERT_TRUE(surface.create(12, 8));
    EXPECT_TRUE(Platform::drawnArea(surface).empty());
    fill(surface, {1, 1, 4, 3}, 0xFF000000); // a block: one rectangle
    fill(surface, {8, 0, 2, 2}, 0x01010101); // faint, still drawn
    // This run touches the block above it but is 3 wide instead of 2, so the two cannot form one
    // rectangle. With the first block that makes three.
    fill(surface, {8, 2, 3, 1}, 0x80000000); // a wider run below it
    const std::vector<PixelRect> rects = Platform::drawnArea(surface);
    EXPECT_EQ(rects.size(), 3u);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 12; ++x)
        {
            int covering = 0;
            for (const PixelRect& r : rects)
                covering += x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
            // Each drawn pixel has to be covered exactly once and each empty one not at all, so
            // both gaps and overlapping rectangles would show.
            EXPECT_EQ(covering, surface.getPixel(x, y) != 0 ? 1 : 0) << x << "," << y;
        }
}

} // namespace OverlayTesting
