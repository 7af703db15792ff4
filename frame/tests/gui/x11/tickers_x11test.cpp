// Scroll displays and bitmap text buttons on a real X server: the ticker's
// timer runs on the event loop and moves the text on screen; the pointer,
// moved by xdotool, lights the bitmap text button's hover look.

#include "base/values/uvalue.h"
#include "frame/tests/gui/text/glyphsheet.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ubmptextbutton.h"
#include "gui/controls/uscrolldisplay.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/text/ubitmapfont.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using QuivraTesting::XvfbServer;
using Veltraxon::Rect;

namespace tickersx11test
{

// Shows a scroll display and two bitmap text buttons in a window at a fixed screen position and
// checks single pixels and whole pictures of it. SetUp() opens a display on the shared server and
// lends its event loop to UCarbonEventHandler, so timers fire only while a test runs the loop.
// Each test adds its views, calls showAndSettle(), lets time pass with runUntil() or runFor(), and
// then grabs the window with shot(). The pointer is moved by xdotool in screen coordinates, which
// pointInto() derives from the window's position.
XvfbServer& server()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

uint32_t pixel(const Platform::Image& image, int x, int y)
{
    // The alpha byte is dropped so that the result compares directly with an 0xRRGGBB colour.
    return image.getPixel(x, y) & 0xFFFFFF;
}

// The caller owns the returned bitmap and has to release it.
UDIBitmap* solid(int32 width, int32 height, uint32 rgb)
{
    auto* b = new UDIBitmap(UPoint(width, height), 32);
    for (int32 y = 0; y < height; ++y)
        for (int32 x = 0; x < width; ++x)
        {
            uint8* p = b->getPixel(x, y);
            // Alpha comes first in memory, then red, green and blue: 0x30507A is stored as 255,
            // 0x30, 0x50, 0x7A.
            p[0] = 255;
            p[1] = uint8(rgb >> 16);
            p[2] = uint8(rgb >> 8);
            p[3] = uint8(rgb);
        }
    // The pixels were written through raw pointers, so the bitmap has to be told that they
    // changed.
    b->pixelsModified();
    return b;
}

class X11TickerTest : public testing::Test
{
protected:
    // The window's place on the screen. SetUp() and pointInto() must use the same numbers, or the
    // pointer lands beside the views.
    static constexpr int kLeft = 220;
    static constexpr int kTop = 160;

    void SetUp() override
    {
        display = Platform::Display::openX11(server().getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        // The tickers' timers run on this loop.
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        window = new UWindow(Rect(kLeft, kTop, kLeft + 240, kTop + 80), u"tickers");
    }
    void TearDown() override
    {
        UController& controller = UController::instance();
        controller.setMouseButtons(0);
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        // The handler holds a plain pointer to the loop, so it is cleared before the loop is
        // destroyed, and only after the window is gone.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        // The display itself is destroyed with the fixture, when this global no longer points to
        // it.
        UPlatformDisplay::set(nullptr);
    }
    bool runUntil(const std::function<bool()>& done, int seconds = 10)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(5, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    void runFor(int milliseconds)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
            loop->runOnce(5, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
    }
    void showAndSettle()
    {
        window->show();
        const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
        // Both are needed: the server must have the window on screen, and the program must have
        // nothing left to paint, before a grab shows the finished picture.
        ASSERT_TRUE(runUntil(
            [&]
            {
                return QuivraTesting::isViewable(server().getDisplayName(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            }));
        runFor(100);
    }
    Platform::Image shot()
    {
        Platform::Image image;
        EXPECT_TRUE(QuivraTesting::grabWindow(server().getDisplayName(),
                                              display->getNativeWindow(window->getPlatformWindow()), image));
        return image;
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server().getDisplayName(), "xdotool " + arguments);
    }
    void pointInto(int x, int y)
    {
        // The window point (70, 32) becomes the screen point (290, 192).
        ASSERT_EQ(xdotool("mousemove " + std::to_string(kLeft + x) + " " + std::to_string(kTop + y)), 0)
            << "xdotool (./dev deps installs it)";
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
};

TEST_F(X11TickerTest, TheTickerRunsOnItsTimerAndTheScreenFollows)
{
    // Glyph cells whose colour names the cell: each letter a colour of its own.
    UBitmap* sheet = GlyphSheet::make(26, 1, 10, 12);
    // Each glyph is 10 px wide, so the twenty letters below take 200 px, exactly the ticker's
    // width from 20 to 220.
    auto* font = new UBitmapFont(sheet, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 26, 10);
    sheet->release();
    auto* text = new UStringValue(u"ABCDEFGHIJKLMNOPQRST"); // 200 px
    auto* ticker = new UScrollDisplay(Rect(20, 20, 220, 32), text, 0, new UBitmapScrollDisplayDef(font),
                                      nullptr, nullptr);
    // Only the test's own references end here; the ticker goes on using the font and the text.
    font->release();
    text->release();
    ticker->setScrollStep(5);
    ticker->setInterval(40);
    // Held still until the first picture is taken, so that it shows position 0.
    ticker->setRunning(false);
    window->addView(ticker);
    showAndSettle();
    ASSERT_EQ(ticker->getPosition(), 0);
    Platform::Image first = shot();
    std::string problem = QuivraTesting::compareWithReference(first, QUIVRA_GUI_TEST_DATA, "ticker-start");
    EXPECT_TRUE(problem.empty()) << problem;

    // Eight ticks of the real timer: 40 px to the left.
    ticker->setRunning(true);
    ASSERT_TRUE(runUntil([&] { return ticker->getPosition() >= 40; }));
    // Stopped straight after the wait, before the loop runs again: eight steps of 5 make 40, and a
    // ninth would fail the exact check below.
    ticker->setRunning(false);
    EXPECT_EQ(ticker->getPosition(), 40);
    // Gives the last step time to be painted and to reach the screen.
    runFor(100);
    Platform::Image later = shot();
    problem = QuivraTesting::compareWithReference(later, QUIVRA_GUI_TEST_DATA, "ticker-moved");
    EXPECT_TRUE(problem.empty()) << problem;
    // Every column of the strip shows what stood 40 px further right before.
    int compared = 0;
    // The strip covers x from 20 to 219, so x + 40 stays inside it only up to x = 179. Column 20
    // now shows what stood at 60, the start of the fifth letter, E.
    for (int x = 20; x < 180; ++x)
    {
        EXPECT_EQ(pixel(later, x, 26), pixel(first, x + 40, 26)) << x;
        ++compared;
    }
    // Shows that the loop really compared all the columns, 180 - 20.
    EXPECT_EQ(compared, 160);
    // The repeat follows at the gap: 200 + 10 px after the text's start.
    EXPECT_EQ(ticker->getRepeatStart(), 210);
}

TEST_F(X11TickerTest, TheBitmapTextButtonLightsUpUnderThePointer)
{
    auto* frames = new UBitmapCollection;
    // The position in the collection picks the look: the checks below expect the first colour at
    // rest and the third under the pointer.
    const uint32 colours[] = {0x30507A, 0x202020, 0x3FA04A};
    for (uint32 c : colours)
    {
        UDIBitmap* b = solid(40, 24, c);
        frames->add(b);
        // The collection keeps the frame in use after the test gives up its own reference.
        b->release();
    }
    auto* value = new UIntValue(0, 1);
    auto* play = new UBmpTextButton(Rect(20, 20, 120, 44), u"Play", value, frames, nullptr, nullptr, nullptr);
    auto* stop =
        new UBmpTextButton(Rect(130, 20, 230, 44), u"Stop", value, frames, nullptr, nullptr, nullptr);
    window->addView(play);
    window->addView(stop);
    showAndSettle();
    // Inside the window but below both buttons, which end at y = 44, so neither is lit in the
    // first picture.
    pointInto(120, 70);
    runFor(150);
    Platform::Image calm = shot();
    // The sample points lie 4 px in from each button's left edge, at 20 and at 130.
    EXPECT_EQ(pixel(calm, 24, 30), colours[0]);
    EXPECT_EQ(pixel(calm, 134, 30), colours[0]);
    std::string problem =
        QuivraTesting::compareWithReference(calm, QUIVRA_GUI_TEST_DATA, "bmptextbutton-calm");
    EXPECT_TRUE(problem.empty()) << problem;

    // The middle of the first button: (20 + 120) / 2 = 70 and (20 + 44) / 2 = 32.
    pointInto(70, 32);
    runFor(200);
    Platform::Image hover = shot();
    EXPECT_EQ(pixel(hover, 24, 30), colours[2]); // lit under the pointer
    EXPECT_EQ(pixel(hover, 134, 30), colours[0]);
    problem = QuivraTesting::compareWithReference(hover, QUIVRA_GUI_TEST_DATA, "bmptextbutton-hover");
    EXPECT_TRUE(problem.empty()) << problem;

    // The middle of the second button. Moving there has to light it and also put the first one
    // back to rest.
    pointInto(180, 32);
    runFor(200);
    Platform::Image moved = shot();
    EXPECT_EQ(pixel(moved, 24, 30), colours[0]);
    EXPECT_EQ(pixel(moved, 134, 30), colours[2]);
    // The buttons do not count their frames: they go first.
    window->hide();
    for (UView* button : {static_cast<UView*>(play), static_cast<UView*>(stop)})
    {
        // Taken out of the window first, so that TearDown() does not release the window with
        // buttons in it that are already gone.
        window->removeView(button);
        button->release();
    }
    value->release();
    frames->release();
}

} // namespace tickersx11test
