// A sprite on a real (virtual) X server: seen over the window while it lives,
// gone with it, the window's own picture untouched.
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/usprite.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace SpriteX11Testing
{

// Must point to a bitmap before a sprite is shown, because drawShape uses it unchecked.
UDIBitmap* gShape = nullptr;
void drawShape(UDrawDevice& port, USprite* sprite)
{
    URect whole(0, 0, gShape->getWidth(), gShape->getHeight());
    port.drawBitmapRect(gShape, whole, sprite->getRect(), UBitmap::kPlain);
}

TEST(SpriteOnTheScreen, IsSeenOverTheWindowAndGoneWithTheSprite)
{
    std::string problem;
    QuivraTesting::XvfbServer* server = QuivraTesting::XvfbServer::shared(&problem);
    ASSERT_NE(server, nullptr) << problem;
    std::unique_ptr<Platform::Display> display = Platform::Display::openX11(server->getDisplayName().c_str());
    ASSERT_NE(display, nullptr);
    UPlatformDisplay::set(display.get());
    Platform::EventLoop loop(display.get());

    auto* window = new UWindow(Veltraxon::Rect(40, 40, 200, 120), u"sprites");
    auto* view = new UView(Veltraxon::Rect(20, 10, 180, 110));
    window->addView(view);
    window->show();
    // Runs the event loop until four rounds in a row handle no event and leave nothing to redraw;
    // one busy round starts the count again. After ten seconds it gives up without failing the
    // test.
    auto settle = [&]
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int quiet = 0;
        while (quiet < 4 && std::chrono::steady_clock::now() < end)
        {
            int handled =
                loop.runOnce(50, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            bool clean = display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            quiet = handled == 0 && clean ? quiet + 1 : 0;
        }
    };
    // The first picture is the reference for the later ones, so the window must have finished
    // painting before it is taken.
    settle();
    auto shot = [&]
    {
        Platform::Image image;
        // A failed grab is recorded but doesn't stop here; the caller checks for an empty image
        // before reading pixels.
        EXPECT_TRUE(QuivraTesting::grabWindow(server->getDisplayName(),
                                              display->getNativeWindow(window->getPlatformWindow()), image));
        return image;
    };
    Platform::Image before = shot();
    ASSERT_FALSE(before.isEmpty());

    gShape = new UDIBitmap(UPoint(8, 8), 32);
    gShape->fill(UColor(0xFFFF, 0, 0));
    {
        // The block bounds the sprite's life: the picture taken inside shows it, the one taken
        // after the closing brace must not.
        USprite sprite(view, URect(0, 0, 8, 8), 0, drawShape, UPoint(0, 0), 0);
        sprite.moveTo(nullptr, UPoint(30, 20));
        sprite.show(nullptr);
        // Sends the buffered requests to the server, because the grab is given the server's name
        // rather than this display object.
        display->flush();
        Platform::Image during = shot();
        ASSERT_FALSE(during.isEmpty());
        // The view lies at (20, 10) in the window: the sprite at (50, 30).
        EXPECT_EQ(during.getPixel(53, 33) & 0xFFFFFF, 0xFF0000u);
        // The point (10, 5) lies left of and above the view, well away from the sprite.
        EXPECT_EQ(during.getPixel(10, 5), before.getPixel(10, 5)) << "the rest shows the window";
        if (const char* keep = std::getenv("QUIVRA_KEEP_SCREENSHOTS"))
            QuivraTesting::writePng(std::string(keep) + "/sprite_during.png", during);
    }
    // The sprite's destructor has just run; its requests too must reach the server before the next
    // picture.
    display->flush();
    Platform::Image after = shot();
    ASSERT_FALSE(after.isEmpty());
    EXPECT_EQ(after.getPixel(53, 33), before.getPixel(53, 33)) << "gone with the sprite";

    gShape->release();
    window->release();
    // Reset while the display still exists, since the unique_ptr destroys it when the test
    // returns.
    UPlatformDisplay::set(nullptr);
}

} // namespace SpriteX11Testing
