/*
 * Drives USprite against a headless display and checks the pixels of its overlay picture, its
 * rectangle after each move, its draw count and the layers the display reports. The fixture puts
 * one view in a window and makes a 4 x 4 red bitmap, which the callback paints over whatever
 * rectangle the sprite has at that moment. The callback receives just the port and the sprite, so
 * the bitmap is a namespace global that SetUp renews for each fixture test. The final test needs
 * no display, as it calls the static splitMoveRects on plain rectangles.
 */
#include "gui/views/usprite.h"

#include "../graphics/bitmaptesting.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <vector>

namespace SpriteTesting
{

using R = Veltraxon::Rect;

// The shape: a solid picture over the sprite's rectangle.
UDIBitmap* shape = nullptr;
std::vector<R> drawnAt;
void drawShape(UDrawDevice& port, USprite* sprite)
{
    drawnAt.push_back(sprite->getRect());
    URect whole(0, 0, shape->getWidth(), shape->getHeight());
    port.drawBitmapRect(shape, whole, sprite->getRect(), UBitmap::kPlain);
}

class SpriteTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the window is built and reset in TearDown after the window is released, so
        // the window has this display as the current one for its whole life.
        UPlatformDisplay::set(&display);
        window = new UWindow(R(0, 0, 200, 100), u"sprites");
        // The view's origin (20, 10) is the offset between sprite coordinates and the overlay
        // coordinates that the tests read.
        view = new UView(R(20, 10, 180, 90));
        window->addView(view);
        shape = new UDIBitmap(UPoint(4, 4), 32);
        for (int32 y = 0; y < 4; ++y)
            for (int32 x = 0; x < 4; ++x)
                BitmapTesting::setPixel(*shape, x, y, 0xFFFF0000);
        drawnAt.clear();
    }
    void TearDown() override
    {
        shape->release();
        window->release();
        // The display is a member and dies with the fixture, so the global pointer must not
        // outlast it.
        UPlatformDisplay::set(nullptr);
    }
    // Takes window coordinates, not view coordinates: a sprite at (8, 8) is read at (28, 18). The
    // sprite must have an overlay, since the result of getOverlay() is dereferenced unchecked.
    static uint32 overlayAt(USprite& sprite, int32 x, int32 y)
    {
        return BitmapTesting::pixelOf(*sprite.getOverlay()->getPicture(), x, y);
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    UView* view = nullptr;
};

TEST_F(SpriteTest, DrawsInTheOverlayInTheViewsCoordinatesAndClearsWhatWasThere)
{
    // Hot spot at the centre of a 4 x 4 rectangle.
    USprite sprite(view, URect(0, 0, 4, 4), 7, drawShape, UPoint(2, 2), 0);
    ASSERT_NE(sprite.getOverlay(), nullptr);
    EXPECT_EQ(sprite.getUserValue(), 7);
    EXPECT_FALSE(sprite.isVisible());

    sprite.moveTo(nullptr, UPoint(10, 10)); // hidden: only moves
    // The rectangle is the point less the hot spot: 10 - 2 = 8, then 4 pixels each way.
    EXPECT_EQ(sprite.getRect(), R(8, 8, 12, 12));
    EXPECT_EQ(sprite.getDrawCount(), 0);

    sprite.show(nullptr);
    EXPECT_EQ(sprite.getDrawCount(), 1);
    // The view lies at (20, 10) in its window.
    EXPECT_EQ(overlayAt(sprite, 28, 18), 0xFFFF0000u);
    // Right and bottom edges are exclusive: the sprite covers x 28 to 31 and y 18 to 21, so (32,
    // 22) stays clear.
    EXPECT_EQ(overlayAt(sprite, 31, 21), 0xFFFF0000u);
    EXPECT_EQ(overlayAt(sprite, 32, 22), 0u);

    // Moved while visible: drawn again, centred on the point, the old place cleared.
    sprite.moveTo(nullptr, UPoint(50, 30));
    EXPECT_EQ(sprite.getDrawCount(), 2);
    EXPECT_EQ(sprite.getRect(), R(48, 28, 52, 32));
    EXPECT_EQ(overlayAt(sprite, 28, 18), 0u);
    EXPECT_EQ(overlayAt(sprite, 68, 38), 0xFFFF0000u);

    // The same point draws nothing.
    sprite.moveTo(nullptr, UPoint(50, 30));
    EXPECT_EQ(sprite.getDrawCount(), 2);

    // Nothing is drawn outside the view.
    sprite.moveTo(nullptr, UPoint(-1, -1));
    // The rectangle is now (-3, -3, 1, 1), or (17, 7) to (21, 11) in the window. The view starts
    // at (20, 10), which leaves a single visible pixel.
    EXPECT_EQ(overlayAt(sprite, 17, 7), 0u);
    EXPECT_EQ(overlayAt(sprite, 20, 10), 0xFFFF0000u);

    // A copy shares the overlay with a reference of its own.
    USprite* copy = static_cast<USprite*>(sprite.clone());
    EXPECT_EQ(copy->getOverlay(), sprite.getOverlay());
    copy->release();
    // The clone's reference went with its release, so the sprite's own is the one left.
    EXPECT_EQ(sprite.getOverlay()->getRefCount(), 1);

    sprite.hide(nullptr);
    EXPECT_FALSE(sprite.isVisible());
    EXPECT_EQ(overlayAt(sprite, 20, 10), 0xFFFF0000u) << "hiding erases nothing";

    // The display lays the layer over the window while the sprite lives.
    const std::vector<const Platform::Overlay*>& layers = display.getOverlays(window->getPlatformWindow());
    ASSERT_EQ(layers.size(), 1u);
    const Platform::Overlay* layer = layers.front();
    ASSERT_EQ(layer, &sprite.getOverlay()->getLayer());
    // The sprite is hidden, yet its pixel at (20, 10) is still in the picture, so this area isn't
    // clear.
    EXPECT_FALSE(layer->isClear({20, 10, 4, 4}));
    EXPECT_FALSE(display.getPresented().empty());
}

TEST_F(SpriteTest, TheLayerGoesWithTheSprite)
{
    window->show();
    {
        USprite sprite(view, URect(0, 0, 4, 4), 0, drawShape, UPoint(0, 0), 0);
        sprite.moveTo(nullptr, UPoint(5, 5));
        sprite.show(nullptr);
        EXPECT_FALSE(display.getOverlays(window->getPlatformWindow()).empty());
        // Emptied while the sprite still lives, so whatever is presented afterwards comes from its
        // destruction at the end of the block.
        display.clearPresented();
    }
    EXPECT_TRUE(display.getOverlays(window->getPlatformWindow()).empty());
    ASSERT_FALSE(display.getPresented().empty()) << "the window is shown again without it";
}

TEST_F(SpriteTest, KeepsTheHotSpotAndMovesWithoutDrawingBySetPosition)
{
    // The hot spot is given in the same coordinates as the rectangle: (15, 13) lies 5 right of and
    // 3 below the corner (10, 10), and that offset must survive each move.
    USprite sprite(view, URect(10, 10, 20, 16), 0, drawShape, UPoint(15, 13), 0);
    for (UPoint point : {UPoint(1, 1), UPoint(100, 40), UPoint(-30, 7)})
    {
        sprite.moveTo(nullptr, point);
        EXPECT_EQ(sprite.getRect(), R(point.x - 5, point.y - 3, point.x + 5, point.y + 3));
    }
    sprite.show(nullptr);
    sprite.setPosition(UPoint(60, 60));
    EXPECT_EQ(sprite.getRect(), R(55, 57, 65, 63));
    // The one draw is from show(); setPosition changed the rectangle alone, even though the sprite
    // is visible.
    EXPECT_EQ(sprite.getDrawCount(), 1);
    EXPECT_EQ(sprite.getLimits(), R(-1000000, -1000000, 1000000, 1000000));

    USprite empty;
    empty.show(nullptr); // no overlay: nothing drawn
    EXPECT_TRUE(empty.isVisible());
    EXPECT_EQ(empty.getDrawCount(), 0);
}

TEST(USpriteTest, SplitMoveRectsByDirection)
{
    // One move and the three parts it cuts the old rectangle into: a band over the full width, a
    // band beside the overlap, and the overlap itself.
    struct Case
    {
        int32 dx, dy;
        R bandH, bandV, common;
    };
    const URect from(0, 0, 10, 10);
    // For (-3, 2) the target is (-3, 2, 7, 12), which overlaps x 0 to 7 and y 2 to 10, leaving the
    // top rows and the right 3 columns. Without an overlap both bands are empty and common is the
    // whole old rectangle, so common alone doesn't prove that the two overlap.
    const Case cases[] = {
        {3, 2, R(0, 0, 10, 2), R(0, 2, 3, 10), R(3, 2, 10, 10)}, // the top 2 rows, the left 3 columns, 7 x 8
        {-3, 2, R(0, 0, 10, 2), R(7, 2, 10, 10), R(0, 2, 7, 10)},
        {3, -2, R(0, 8, 10, 10), R(0, 0, 3, 8), R(3, 0, 10, 8)},
        {-3, -2, R(0, 8, 10, 10), R(7, 0, 10, 8), R(0, 0, 7, 8)},
        {0, 0, R(), R(), R(0, 0, 10, 10)},
        {10, 0, R(), R(), R(0, 0, 10, 10)}, // only touching
        {20, 20, R(), R(), R(0, 0, 10, 10)},
    };
    for (const Case& c : cases)
    {
        URect to = from;
        to.offset(c.dx, c.dy);
        URect bandH, bandV, common;
        USprite::splitMoveRects(from, to, bandH, bandV, common);
        EXPECT_EQ(bandH, c.bandH) << c.dx << "," << c.dy;
        EXPECT_EQ(bandV, c.bandV) << c.dx << "," << c.dy;
        EXPECT_EQ(common, c.common) << c.dx << "," << c.dy;
    }
}

} // namespace SpriteTesting
