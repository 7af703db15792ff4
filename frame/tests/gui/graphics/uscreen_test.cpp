/*
 * Exercises drawing into bitmaps and windows and compares the resulting pixels exactly. The first
 * half draws through offscreens and alpha blending, where results reach the bitmap once the
 * offscreen is released, and checks that fonts measure as a device does. The second half installs
 * a headless display and follows the screens that draw ports share during an idle pass: a port
 * obtains the window's screen, the pass keeps it after the port closes, and it goes when the pass
 * is switched off and the idle screens are released. The last tests read a window's back buffer,
 * flushing it before the pixels are examined.
 */
#include "gui/graphics/uscreen.h"

#include "frame/tests/gui/graphics/bitmaptesting.h"
#include "frame/tests/gui/support/sampletree.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

using namespace BitmapTesting;

namespace
{

TEST(BitmapOffscreen, DrawsDownwardsIntoTheBitmapAndTellsItsDependentsAtTheEnd)
{
    UDIBitmap* bitmap = new UDIBitmap(UPoint(15, 15), 32);
    {
        // The inner scope destroys the counter while the bitmap it was given is still alive; the
        // bitmap is released only after the pixels have been read.
        NoticeCounter notices(bitmap);
        auto* offscreen = new UOffscreen(bitmap);
        EXPECT_EQ(offscreen->getArea(), URect(0, 0, 15, 15));
        EXPECT_TRUE(offscreen->isUsable());
        offscreen->setBrush(UBrush(UColor(uint16(0xFF00), uint16(0), uint16(0))));
        offscreen->fillRect(URect(0, 0, 15, 1));
        EXPECT_EQ(pixelOf(*bitmap, 3, 0), 0u); // not before the end
        EXPECT_EQ(notices.count, 0);
        offscreen->releaseRef();
        EXPECT_EQ(notices.count, 1);
    }
    EXPECT_TRUE(bitmap->isDirty());
    EXPECT_EQ(pixelOf(*bitmap, 3, 0), 0xFFFF0000u);
    // Column 14 is the last one filled, since the right edge 15 is exclusive, and row 1 stays
    // empty because the one-unit strip lies at the top.
    EXPECT_EQ(pixelOf(*bitmap, 14, 0), 0xFFFF0000u);
    EXPECT_EQ(pixelOf(*bitmap, 3, 1), 0u);
    bitmap->release();
}

TEST(BitmapOffscreen, IsNotUsableWhileTwoViewAreaOffscreensLive)
{
    UDIBitmap bitmap(UPoint(4, 4), 32);
    auto* offscreen = new UOffscreen(&bitmap);
    // An offscreen built without a bitmap covers a view area. One such object leaves the bitmap's
    // offscreen usable, a second makes it unusable, and releasing the second restores it, so
    // usability depends on which other offscreens are alive.
    auto* first = new UOffscreen(nullptr, URect(0, 0, 5, 5));
    EXPECT_TRUE(offscreen->isUsable());
    EXPECT_FALSE(first->isUsable()); // never a context of its own
    auto* second = new UOffscreen(nullptr, URect(0, 0, 5, 5));
    EXPECT_FALSE(offscreen->isUsable());
    second->releaseRef();
    EXPECT_TRUE(offscreen->isUsable());
    first->releaseRef();
    offscreen->releaseRef();
}

TEST(AlphaBlend, BlendsPremultipliedPixelsByTheTable)
{
    // The expected values include the loss from shifting by 8 instead of dividing by 255. White
    // under a fully transparent source becomes 255 * 255 >> 8 = 254, hence FE. In the last row red
    // is 128 * 128 >> 8 = 64, and blue keeps the weight (65025 - 128 * 128) >> 8 = 190, giving 255
    // * 190 >> 8 = 189, or BD.
    struct Case
    {
        const char* what;
        int depth;
        uint32 source; // 32 bits: A, R, G, B; 24 bits: R, G, B
        uint8 alpha;
        uint32 destination, expected;
    } cases[] = {
        {"transparent source at 255", 32, 0x00000000, 255, 0xFFFFFFFF, 0xFFFEFEFE},
        {"24 bits at 255 copies", 24, 0x00123456, 255, 0xFFFFFFFF, 0xFF123456},
        {"24 bits at 128", 24, 0x00C8C8C8, 128, 0xFF000000, 0xFF646464},
        {"not premultiplied saturates", 32, 0x00FFFFFF, 255, 0xFFFFFFFF, 0xFFFFFFFF},
        {"half-transparent at 128", 32, 0x80800000, 128, 0xFF0000FF, 0xFF4000BD},
    };
    for (const Case& c : cases)
    {
        UDIBitmap* source = new UDIBitmap(UPoint(2, 1), 32);
        if (c.depth == 24)
        {
            source->setDepth(24);
            for (int x = 0; x < 2; ++x)
            {
                uint8* p = source->getPixels() + x * 3;
                p[0] = uint8(c.source >> 16);
                p[1] = uint8(c.source >> 8);
                p[2] = uint8(c.source);
            }
        }
        else
            for (int x = 0; x < 2; ++x)
                setPixel(*source, x, 0, c.source);
        // The canvas is one pixel wider than the source and blending starts at column 1, so column
        // 0 reveals any write to the left of the target.
        Canvas canvas(3, 1);
        canvas->setBrush(UBrush(UColor::fromRgb(c.destination & 0xFFFFFF)));
        canvas->fillRect(URect(0, 0, 3, 1));
        EXPECT_TRUE(UAlphaBlend(&*canvas, URect(1, 0, 3, 1), source, URect(0, 0, 2, 1), c.alpha));
        EXPECT_EQ(canvas.at(2, 0), c.expected) << c.what;
        EXPECT_EQ(canvas.at(0, 0), c.destination) << c.what;
        source->release();
    }
    UDIBitmap source(UPoint(2, 2), 32);
    Canvas canvas(2, 2);
    // A destination of zero width, from 1 to 1, is refused even though the source is valid.
    EXPECT_FALSE(UAlphaBlend(&*canvas, URect(1, 1, 1, 3), &source, URect(0, 0, 2, 2), 255));
}

// A source rectangle that reaches past the picture's edges blends only where
// it lies on the picture; every pixel beside it keeps the destination.
TEST(AlphaBlend, ASourceReachingPastThePictureBlendsOnlyWhereItLies)
{
    constexpr uint32 kBack = 0xFF2060A0;
    for (int depth : {32, 24})
        for (int alpha : {255, 100})
        {
            UDIBitmap* source = new UDIBitmap(UPoint(6, 5), 32);
            if (depth == 24) source->setDepth(24);
            // Alpha and green change with x and blue with y, so a picture shifted by a row or
            // column cannot pass. Alpha runs from 20 to 220, which stays within a byte, and red is
            // capped at alpha.
            auto sourceAt = [&](int x, int y)
            {
                const uint8 a = uint8(40 * x + 20), r = uint8(std::min<int>(a, 30 * y + 7)),
                            g = uint8(x * 11), b = uint8(y * 13 + x);
                return std::array<uint8, 4>{a, r, g, b};
            };
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 6; ++x)
                {
                    // The 24-bit form stores three bytes per pixel, so the copy starts at p[1] and
                    // leaves alpha out. Rows are stepped by getRowBytes, which allows for padding
                    // at their ends.
                    const auto p = sourceAt(x, y);
                    if (depth == 24)
                        std::memcpy(source->getPixels() + y * source->getRowBytes() + x * 3, &p[1], 3);
                    else
                        setPixel(*source, x, y,
                                 uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | p[3]);
                }
            Canvas canvas(14, 9);
            canvas->setBrush(UBrush(UColor::fromRgb(kBack & 0xFFFFFF)));
            canvas->fillRect(URect(0, 0, 14, 9));
            // 12 x 8 from (-2, -1): the picture covers columns 2..7, rows 1..5.
            EXPECT_TRUE(
                UAlphaBlend(&*canvas, URect(1, 0, 13, 8), source, URect(-2, -1, 10, 7), uint8(alpha)));
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 14; ++x)
                {
                    // The target starts at column 1 and the source at -2, so picture column 0
                    // lands on canvas column 3 and column 5 on canvas column 8. Vertically the
                    // source starts at -1, so picture row 0 lands on canvas row 1.
                    const int sx = x - 1 - 2, sy = y - 1;
                    uint32 expected = kBack;
                    if (x >= 1 && x < 13 && y < 8 && sx >= 0 && sx < 6 && sy >= 0 && sy < 5)
                    {
                        const auto p = sourceAt(sx, sy);
                        expected = 0xFF000000;
                        for (int c = 1; c < 4; ++c)
                        {
                            const int out = int(kBack >> (8 * (3 - c)) & 0xFF);
                            // Source colours in 32 bits already carry their alpha, so only the
                            // destination is weighted by what remains; 65025 is 255 * 255. For
                            // picture pixel (0, 0) at alpha 100 the weight is (65025 - 20 * 100)
                            // >> 8 = 246, and red is (7 * 100 + 32 * 246) >> 8 = 33. In 24 bits
                            // alpha 255 is a plain copy, because the general formula would lose a
                            // step to the shift.
                            int v;
                            if (depth == 24)
                                v = alpha == 255 ? p[c] : (p[c] * alpha + out * (255 - alpha)) >> 8;
                            else if (alpha == 255)
                                v = ((out * (255 - p[0])) >> 8) + p[c];
                            else
                                v = (p[c] * alpha + out * ((65025 - p[0] * alpha) >> 8)) >> 8;
                            expected |= uint32(std::min(v, 255)) << (8 * (3 - c));
                        }
                    }
                    ASSERT_EQ(canvas.at(x, y), expected)
                        << depth << " bits at " << alpha << ": " << x << "," << y;
                }
            source->release();
        }
}

TEST(MeasuringOffscreen, FontsMeasureThroughItAsADeviceDoes)
{
    // Earlier tests in the same process may have created the measuring offscreen already, so the
    // check compares with the state at the start: null text has width 0 and must not create one.
    bool existed = UOffscreen::measuringOffscreenExists();
    UFont font(0, 12);
    EXPECT_EQ(font.getStringWidth(nullptr), 0);
    EXPECT_EQ(UOffscreen::measuringOffscreenExists(), existed);

    UDIBitmap bitmap(UPoint(300, 40), 32);
    auto* device = new UOffscreen(&bitmap);
    device->setFont(font);
    EXPECT_GT(font.getStringWidth(u"Measured"), 20);
    EXPECT_EQ(font.getStringWidth(u"Measured"), device->getStringWidth(u"Measured"));
    Veltraxon::Rect viaFont, viaDevice;
    font.getStringRect(u"Measured", viaFont);
    device->getStringRect(u"Measured", viaDevice);
    EXPECT_EQ(viaFont, viaDevice);
    EXPECT_TRUE(UOffscreen::measuringOffscreenExists());
    device->releaseRef();
}

class ScreenTest : public testing::Test
{
protected:
    void SetUp() override { UPlatformDisplay::set(&display); }
    // The idle flag and the kept screens are shared by the whole process and would leak into the
    // next test. They are cleared while the display is still installed, also when a test stopped
    // at a failed assertion.
    void TearDown() override
    {
        UScreen::setIdlePassRunning(false);
        UScreen::releaseIdleScreens();
        UPlatformDisplay::set(nullptr);
    }
    Platform::HeadlessDisplay display;
};

TEST_F(ScreenTest, PortsOfOneIdlePassShareTheWindowsScreen)
{
    UWindow* window = new UWindow(Veltraxon::Rect(0, 0, 50, 40), u"idle");
    window->show();
    UScreen::setIdlePassRunning(true);
    // Only the address is remembered. The port that supplied it is gone after the block, but the
    // running pass keeps the screen alive, so the second port has to find the same one.
    UPhysicalDrawDevice* first = nullptr;
    {
        UDrawPort port(window);
        first = port.getDevice();
        ASSERT_NE(first, nullptr);
    }
    {
        UDrawPort port(window);
        EXPECT_EQ(port.getDevice(), first);
    }
    EXPECT_EQ(UScreen::countIdleScreens(), 1);
    Veltraxon::Point origin;
    // getDrawDevice gives the caller a reference of its own, so each lookup here is paired with a
    // releaseRef.
    UDrawDevice* held = window->getDrawDevice(origin);
    EXPECT_EQ(held, first);
    held->releaseRef();
    UScreen::setIdlePassRunning(false);
    UScreen::releaseIdleScreens();
    EXPECT_EQ(UScreen::countIdleScreens(), 0);
    // The window's own device went with the screen: the next lookup makes
    // a new screen, which is not kept.
    UDrawDevice* next = window->getDrawDevice(origin);
    // A count of 1 shows that this caller is the sole holder. With no pass running nothing else
    // keeps the screen, and releasing it leaves no idle screen behind.
    EXPECT_EQ(next->getRefCount(), 1);
    next->releaseRef();
    EXPECT_EQ(UScreen::countIdleScreens(), 0);
    window->release();
}

// A window closed inside an idle pass after the pass drew on it (the
// windows browser closing from its own button): the screen the pass keeps
// for it is let go when the pass ends and touches nothing of the window.
TEST_F(ScreenTest, AWindowGoneInsideAnIdlePassLeavesItsIdleScreenNothingToTouch)
{
    UWindow* window = new UWindow(Veltraxon::Rect(0, 0, 50, 40), u"closing");
    window->show();
    UScreen::setIdlePassRunning(true);
    UPhysicalDrawDevice* screen = nullptr;
    {
        UDrawPort port(window);
        screen = port.getDevice();
        port.setBrush(UBrush(UColor(0x102030u)));
        port.fillRect(Veltraxon::Rect(0, 0, 10, 10));
    }
    // The later reads through the raw screen pointer depend on the pass still holding it, so the
    // test stops here if it does not. For the same reason they come before releaseIdleScreens.
    ASSERT_EQ(UScreen::countIdleScreens(), 1);
    window->hide();
    window->release();
    EXPECT_EQ(screen->getView(), nullptr);
    EXPECT_EQ(screen->getStateCache(), nullptr) << "the window's state cache went with the window";
    UScreen::setIdlePassRunning(false);
    UScreen::releaseIdleScreens();
    EXPECT_EQ(UScreen::countIdleScreens(), 0);
}

// A view filled with one colour.
class ColourView : public UView
{
public:
    // red is public so that a test can change the colour between two draws. draw ignores the
    // requested area and fills the whole view, which leaves clipping to the port; 0x40 becomes the
    // colour 0x400000.
    ColourView(const Veltraxon::Rect& frame, uint8 red) : UView(frame), red(red) {}
    bool draw(const Veltraxon::Rect&) override
    {
        UDrawPort port(this);
        port.setBrush(UBrush(UColor(uint32(red) << 16)));
        port.fillRect(Veltraxon::Rect(0, 0, getWidth(), getHeight()));
        return true;
    }
    uint8 red;
};

// A view that draws itself at once (a switch that changed) after the window
// updated another area in the same idle pass: the screen of that update was
// clipped to its area, so had it stayed the window's device for the rest of
// the pass, the view's drawing would never reach the back buffer.
TEST_F(ScreenTest, AViewDrawnAfterAnUpdateOfAnotherAreaInTheSamePassReachesTheBackBuffer)
{
    struct Case
    {
        const char* name;
        bool updateFirst;
    };
    for (const Case& c : {Case{"an update earlier in the pass", true}, Case{"no update in the pass", false}})
    {
        SCOPED_TRACE(c.name);
        auto* window = new UWindow(Veltraxon::Rect(0, 0, 60, 60), u"pass");
        auto* updated = new ColourView(Veltraxon::Rect(0, 0, 20, 20), 0x40);
        auto* drawn = new ColourView(Veltraxon::Rect(30, 30, 50, 50), 0x40);
        window->addView(updated);
        window->addView(drawn);
        window->show();
        window->invalidate();
        window->updateNow(false);
        Platform::Surface* buffer = window->getBackBuffer();
        buffer->flush();
        // This pixel belongs to the second view, which covers 30 to 50. Both views start with the
        // same red, so the value also serves as the old colour of the first view at (10, 10).
        const uint32 before = buffer->getPixel(40, 40);

        UScreen::setIdlePassRunning(true);
        if (c.updateFirst)
        {
            updated->red = 0x80;
            updated->invalidate();
            window->updateNow(false);
        }
        drawn->red = 0xF0;
        // No invalidate comes first: the view has to draw immediately, within the same pass. The
        // rectangle is in the view's own coordinates.
        drawn->redrawRect(Veltraxon::Rect(0, 0, 20, 20));
        buffer->flush();
        EXPECT_NE(buffer->getPixel(40, 40), before);
        EXPECT_EQ(buffer->getPixel(40, 40), buffer->getPixel(45, 45));
        if (c.updateFirst)
        {
            EXPECT_NE(buffer->getPixel(10, 10), before) << "the update drew its area";
        }
        UScreen::setIdlePassRunning(false);
        UScreen::releaseIdleScreens();
        window->release();
    }
}

// A view drawing a picture larger than itself through its port.
class PictureView : public UView
{
public:
    // The view stores the plain pointer without taking a reference, so the picture has to outlive
    // the view; the test releases the window first and the picture after it.
    PictureView(const Veltraxon::Rect& frame, UBitmap* picture) : UView(frame), picture(picture) {}
    bool draw(const Veltraxon::Rect&) override
    {
        UDrawPort port(this);
        // Stretching 2 x 2 pixels to 40 x 40 gives each one a 20 x 20 block. In a view of that
        // size only the first block, red, can be visible.
        port.drawBitmapRect(picture, URect(0, 0, 2, 2), URect(0, 0, 40, 40), 4);
        return true;
    }
    UBitmap* picture;
};

TEST_F(ScreenTest, PicturesDrawnThroughAPortLandInTheViewAndStayInsideIt)
{
    UBitmap* quad = plainBitmap(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    auto* window = new UWindow(Veltraxon::Rect(0, 0, 60, 60), u"picture");
    window->addView(new PictureView(Veltraxon::Rect(10, 10, 30, 30), quad));
    window->show();
    window->invalidate();
    window->updateNow(false);
    Platform::Surface* buffer = window->getBackBuffer();
    buffer->flush();
    EXPECT_EQ(buffer->getPixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(buffer->getPixel(29, 29), 0xFFFF0000u); // the picture is 40 wide: its first quarter only
    uint32 background = buffer->getPixel(55, 55);
    EXPECT_NE(background, 0xFFFF0000u);
    // The view ends before column and row 30, where the picture's fourth block would begin if it
    // were not clipped. Together with (9, 9) this tests both corners just outside the view.
    EXPECT_EQ(buffer->getPixel(30, 30), background);
    EXPECT_EQ(buffer->getPixel(9, 9), background);
    window->release();
    quad->release();
}

TEST_F(ScreenTest, ASnapshotEqualsTheWindowsOwnRendering)
{
    UWindow* window = GuiTesting::makeSampleWindow();
    Platform::EventLoop loop(&display);
    window->show();
    // The condition does the work: each turn handles waiting events without blocking, until none
    // is left. The limit of 20 keeps events that cause further events from looping forever.
    for (int i = 0;
         i < 20 && loop.runOnce(0, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); }) > 0;
         ++i)
    {
    }
    ASSERT_GT(window->countSubViews(), 0);
    UView* panel = window->getSubView(0);
    const URect& frame = panel->getFrameRect();
    UDIBitmap* snapshot = panel->createSnapshot(true, 1, 1);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->getWidth(), frame.getWidth());
    Platform::Surface* buffer = window->getBackBuffer();
    buffer->flush();
    // Differences are counted rather than asserted one by one, so a mismatch gives a single
    // failure that shows its extent.
    int differences = 0;
    for (int32 y = 0; y < frame.getHeight(); ++y)
        for (int32 x = 0; x < frame.getWidth(); ++x)
        {
            uint8 argb[4];
            // The back buffer holds native pixel values and the snapshot bytes, so the former is
            // converted before the four bytes are compared. The snapshot starts at (0, 0), while
            // the buffer needs the panel's left and top added.
            Platform::argbFromNative(buffer->getPixel(frame.left + x, frame.top + y), argb, true);
            const uint8* p = snapshot->getPixel(x, y);
            if (std::memcmp(argb, p, 4) != 0) ++differences;
        }
    EXPECT_EQ(differences, 0);
    snapshot->release();
    window->release();
}

} // namespace
