#include "platform/display/overlay.h"

#include "platform/display/display.h"

#include <gtest/gtest.h>

namespace OverlayTesting
{

using Platform::Overlay;
using Platform::PixelRect;
using Platform::Surface;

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
    EXPECT_TRUE(overlay.isClear({0, 0, 20, 10}));
    fill(overlay.getSurface(), {2, 2, 3, 3}, 0xFFFF0000);  // opaque red
    fill(overlay.getSurface(), {10, 2, 3, 3}, 0x80400000); // half-transparent dark red, premultiplied
    EXPECT_FALSE(overlay.isClear({0, 0, 20, 10}));
    {
        Platform::OverlaidArea laid(&overlay, back, {0, 0, 40, 40}); // clipped to both
        EXPECT_EQ(back.getPixel(3, 3), 0xFFFF0000u);
        EXPECT_EQ(back.getPixel(0, 0), 0xFF0000FFu) << "transparent parts show the window";
        const uint32_t mixed = back.getPixel(11, 3);
        EXPECT_EQ(mixed >> 24, 0xFFu);
        EXPECT_NEAR(double((mixed >> 16) & 0xFF), 0x40, 1);
        EXPECT_NEAR(double(mixed & 0xFF), 0x7F, 1);
    }
    EXPECT_EQ(back.getPixel(3, 3), 0xFF0000FFu) << "the back buffer is put back";
    EXPECT_EQ(back.getPixel(11, 3), 0xFF0000FFu);

    overlay.clear({0, 0, 8, 8});
    EXPECT_TRUE(overlay.isClear({0, 0, 8, 8}));
    EXPECT_FALSE(overlay.isClear({8, 0, 12, 10}));
    overlay.clear({-5, -5, 100, 100});
    EXPECT_TRUE(overlay.isClear({0, 0, 20, 10}));

    // No layer: nothing happens.
    Platform::OverlaidArea none(nullptr, back, {0, 0, 20, 10});
    EXPECT_EQ(back.getPixel(3, 3), 0xFF0000FFu);
}

TEST(OverlayTest, TheDisplayKeepsOneLayerPerWindow)
{
    Platform::HeadlessDisplay display;
    Platform::WindowId window = display.createWindow({0, 0, 30, 20}, "overlay");
    ASSERT_NE(window, 0u);
    Overlay overlay;
    EXPECT_EQ(display.getOverlay(window), nullptr);
    EXPECT_TRUE(display.setOverlay(window, &overlay));
    EXPECT_EQ(display.getOverlay(window), &overlay);
    EXPECT_TRUE(display.setOverlay(window, nullptr));
    EXPECT_EQ(display.getOverlay(window), nullptr);
    EXPECT_FALSE(display.setOverlay(window + 1000, &overlay));
    display.destroyWindow(window);
}

} // namespace OverlayTesting
