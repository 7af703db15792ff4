// The bitmap joy pad on a real X server: an xdotool drag moves both values,
// and the window shows the handle under the mouse while the button is held.

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ujoypad.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using QuivraTesting::XvfbServer;
using Veltraxon::Rect;

namespace joypad_x11
{

// Drives a bitmap joy pad with real mouse input and reads the window's pixels back from the X
// server while the button is still down. Flat one-colour bitmaps stand for pad and handle, so the
// colour of a single pixel tells whether the handle covers that spot. An idle client counts the
// controller's idle passes, and the test ties the mouse move, the pixel checks and the release to
// chosen counts. Both values are compared only after the release has been pumped through the event
// loop.
constexpr uint32_t kPuck = 0xE02020;

// The caller holds a reference to the returned bitmap and has to release it, as the test does at
// its end.
UDIBitmap* solid(int32 w, int32 h, uint32_t rgb)
{
    auto* b = new UDIBitmap(UPoint(w, h), 24);
    for (int32 y = 0; y < h; ++y)
        for (int32 x = 0; x < w; ++x)
        {
            uint8* p = b->getPixel(x, y);
            // Byte 0 is set to 255 and red, green and blue follow, so 0xE02020 is stored as 255,
            // 224, 32, 32.
            p[0] = 255;
            p[1] = uint8(rgb >> 16);
            p[2] = uint8(rgb >> 8);
            p[3] = uint8(rgb);
        }
    // The loop writes through raw pixel pointers, so the bitmap is told of the change once, after
    // the last write.
    b->pixelsModified();
    return b;
}

class PassScript : public CmObject
{
public:
    // Idle messages are left unhandled while the script is inactive and do not count. The counter
    // goes up before the call, so the first step sees pass 1.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle") || !active) return false;
        if (step) step(++passes);
        return true;
    }
    std::function<void(int)> step;
    bool active = false;
    int passes = 0;
};

TEST(X11BitmapJoyPad, ADragShowsTheHandleUnderTheMouseWhileHeld)
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    ASSERT_NE(shared, nullptr) << problem;
    const std::string& server = shared->getDisplayName();
    auto display = Platform::Display::openX11(server.c_str());
    ASSERT_NE(display, nullptr);
    UPlatformDisplay::set(display.get());
    auto loop = std::make_unique<Platform::EventLoop>(display.get());
    constexpr int kLeft = 300, kTop = 100;
    auto* window = new UWindow(Rect(kLeft, kTop, kLeft + 200, kTop + 200), u"joy pad");
    window->show();
    UBitmap* background = solid(100, 100, 0x202020);
    UBitmap* handle = solid(16, 16, kPuck);
    // 0..84 over a 100-pixel pad with a 16-pixel handle: a pixel a step.
    auto* x = new UIntValue(0, 84);
    auto* y = new UIntValue(0, 84);
    x->setImmediateNotify(true);
    y->setImmediateNotify(true);
    // With both values at 10 the handle covers 10 to 26 on each axis, so pixel (15, 15) starts out
    // in the handle's colour.
    x->setValue(10);
    y->setValue(10);
    window->addView(new UBitmapJoyPad(Rect(20, 20, 120, 120), x, y, handle, background, UPoint(0, 0), 0));

    auto dispatch = [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); };
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    auto until = [&](const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end)
            loop->runOnce(20, dispatch);
        // Asking once more lets a condition count that came true during the last loop run before
        // the time limit.
        return done();
    };
    ASSERT_TRUE(until(
        [&]
        {
            return QuivraTesting::isViewable(server, native) &&
                   display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
        }));
    auto puckAt = [&](int px, int py)
    {
        Platform::Image shot;
        if (!QuivraTesting::grabWindow(server, native, shot)) return false;
        // The mask drops the top byte, leaving the 24 colour bits that kPuck holds.
        return (shot.getPixel(20 + px, 20 + py) & 0xFFFFFF) == kPuck;
    };

    PassScript script;
    UController::instance().addIdleClient(&script);
    bool shownDuring = false, oldPlaceCleared = false;
    const auto at = [&](int px, int py)
    { return std::to_string(kLeft + 20 + px) + " " + std::to_string(kTop + 20 + py); };
    script.step = [&](int pass)
    {
        // Beside the handle: it jumps to the click, centred (52, 32 .. 68, 48),
        // then follows the mouse to (70, 70).
        if (pass == 5) QuivraTesting::runWithDisplay(server, "xdotool mousemove " + at(78, 78));
        // The press at (60, 40) centres the handle with its corner 8 pixels up and left of the
        // mouse, so moving to (78, 78) puts the corner at (70, 70). The handle then covers (75,
        // 75) and has left (15, 15).
        if (pass == 20)
        {
            shownDuring = puckAt(75, 75);
            oldPlaceCleared = !puckAt(15, 15);
            QuivraTesting::runWithDisplay(server, "xdotool mouseup 1");
        }
    };
    script.active = true;
    ASSERT_EQ(QuivraTesting::runWithDisplay(server, "xdotool mousemove " + at(60, 40) + " mousedown 1"), 0)
        << "xdotool (./dev deps installs it)";
    ASSERT_TRUE(until([&] { return script.passes >= 20; }));
    script.active = false;
    // The script lives on the stack, so it must leave the controller's list before the test
    // returns.
    UController::instance().removeIdleClient(&script);
    for (int i = 0; i < 5; ++i)
        loop->runOnce(20, dispatch);

    EXPECT_EQ(x->getValue(), 70);
    EXPECT_EQ(y->getValue(), 70);
    EXPECT_TRUE(shownDuring);
    EXPECT_TRUE(oldPlaceCleared);

    window->hide();
    window->releaseRef();
    x->releaseRef();
    y->releaseRef();
    handle->releaseRef();
    background->releaseRef();
    // The loop was built on the display pointer, so it goes first, while the display still exists.
    loop.reset();
    UPlatformDisplay::set(nullptr);
}

} // namespace joypad_x11
