// The bitmap scroll bar on a real X server: an arrow held with xdotool steps
// once at once, again after 500 ms and then every 20 ms; the window's
// pictures show the thumb where the value puts it.

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ubitmapscrollbar.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uscrollbar.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using QuivraTesting::XvfbServer;
using Veltraxon::Rect;

namespace scrollbar_x11
{

// Builds a vertical bitmap scroll bar from flat coloured pieces, presses its lower arrow with
// xdotool, and samples both the value and a picture of the window while the button is down. The
// press keeps control inside the bar's own loop, so the sampling and the button release run from
// an idle client registered with the controller. That client must be active before the press,
// because it is what ends the hold. The thumb is found in the pictures by this colour, which only
// the cap pieces use.
constexpr uint32_t kThumbCap = 0xE0C020;

XvfbServer& barServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

UDIBitmap* solid(int32 w, int32 h, uint32_t rgb)
{
    auto* b = new UDIBitmap(UPoint(w, h), 24);
    for (int32 y = 0; y < h; ++y)
        for (int32 x = 0; x < w; ++x)
        {
            // A pixel takes four bytes, alpha first and then red, green and blue, although the
            // bitmap is made with depth 24. For 0xE0C020 they become 255, 0xE0, 0xC0 and 0x20.
            uint8* p = b->getPixel(x, y);
            p[0] = 255;
            p[1] = uint8(rgb >> 16);
            p[2] = uint8(rgb >> 8);
            p[3] = uint8(rgb);
        }
    b->pixelsModified();
    return b;
}

// Runs a script on the idle passes of the bar's own loop.
class HoldScript : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        // Stays silent until active is set, so the script can be registered before the press
        // without taking samples too early.
        if (!message.isMessage("Idle") || !active) return false;
        if (step) step();
        return true;
    }
    std::function<void()> step;
    bool active = false;
};

TEST(X11BitmapScrollBar, HoldingAnArrowRepeatsAfterTheDelayAndTheThumbFollows)
{
    const std::string& server = barServer().getDisplayName();
    auto display = Platform::Display::openX11(server.c_str());
    ASSERT_NE(display, nullptr);
    UPlatformDisplay::set(display.get());
    auto loop = std::make_unique<Platform::EventLoop>(display.get());
    constexpr int kLeft = 100, kTop = 100;
    auto* window = new UWindow(Rect(kLeft, kTop, kLeft + 100, kTop + 260), u"scroll bar");
    window->show();

    // Vertical pieces: arrows 16 x 32, track, middle and caps.
    const uint32_t colours[12] = {0x2040A0, 0x2040A0, 0x303030, 0x808080, kThumbCap, kThumbCap,
                                  0x2040A0, 0x2040A0, 0x303030, 0x808080, kThumbCap, kThumbCap};
    const UPoint sizes[12] = {{16, 32}, {16, 32}, {16, 10}, {16, 4}, {16, 3}, {16, 3},
                              {32, 16}, {32, 16}, {10, 16}, {4, 16}, {3, 16}, {3, 16}};
    auto* bitmaps = new UBitmapCollection;
    for (int i = 0; i < 12; ++i)
    {
        UBitmap* b = solid(sizes[i].x, sizes[i].y, colours[i]);
        bitmaps->add(b);
        b->releaseRef();
    }
    auto* value = new UScrollValue;
    value->setImmediateNotify(true);
    value->setMax(1000);
    value->setVisible(100);
    // One arrow step is 10 of 1000, a hundredth of the thumb's travel, so from 0 the value divided
    // by 10 counts the steps.
    value->setLineStep(10);
    auto* bar =
        new UBitmapScrollBar(Rect(10, 10, 26, 242), bitmaps, UBitmapScrollBar::kVertical, value, true, 2, 4);
    window->addView(bar);
    value->changed(UValue::kChanged);
    ASSERT_EQ(bar->getLineStep(), 10);

    auto dispatch = [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); };
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    // A picture taken before the window is viewable and repainted could miss the bar. Running out
    // of time is not reported here; the first thumb check below fails instead.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(QuivraTesting::isViewable(server, native) &&
             display->getUpdateRegion(window->getPlatformWindow())->isEmpty()) &&
           std::chrono::steady_clock::now() < end)
        loop->runOnce(20, dispatch);
    for (int i = 0; i < 5; ++i)
        loop->runOnce(20, dispatch);

    // The thumb's top row in a picture of the window.
    auto thumbTop = [&]() -> int
    {
        Platform::Image shot;
        if (!QuivraTesting::grabWindow(server, native, shot)) return -1;
        // Column 15 lies inside the bar, which covers 10 to 25. Subtracting 10 turns a window row
        // into a bar row: a cap first seen in row 26 gives 16.
        for (int y = 10; y < 242; ++y)
            if ((shot.getPixel(15, y) & 0xFFFFFF) == kThumbCap) return y - 10;
        return -1;
    };
    EXPECT_EQ(thumbTop(), 16);

    HoldScript script;
    UController::instance().addIdleClient(&script);
    // Taken before xdotool starts, so elapsed() also counts the tool's start-up and the real hold
    // is a little shorter than it says. That helps keep the early sample ahead of the first
    // repeat.
    const auto pressed = std::chrono::steady_clock::now();
    auto elapsed = [&]
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     pressed)
            .count();
    };
    int early = -1, late = -1;
    int32 valueEarly = -1, valueLate = -1;
    script.step = [&]
    {
        // A failed picture leaves early at -1, so the next idle pass samples again.
        if (early < 0 && elapsed() >= 250)
        {
            early = thumbTop();
            valueEarly = value->getValue();
        }
        if (late < 0 && elapsed() >= 900)
        {
            late = thumbTop();
            valueLate = value->getValue();
            QuivraTesting::runWithDisplay(server, "xdotool mouseup 1");
        }
    };
    script.active = true;
    // Screen point 118, 335: the middle of the bar's width and 7 px above its lower end.
    const std::string at = std::to_string(kLeft + 10 + 8) + " " + std::to_string(kTop + 10 + 225);
    ASSERT_EQ(QuivraTesting::runWithDisplay(server, "xdotool mousemove " + at + " mousedown 1"), 0)
        << "xdotool (./dev deps installs it)";
    end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (late < 0 && std::chrono::steady_clock::now() < end)
        loop->runOnce(20, dispatch);
    script.active = false;
    UController::instance().removeIdleClient(&script);
    for (int i = 0; i < 5; ++i)
        loop->runOnce(20, dispatch);

    // One step before the delay, many after it.
    EXPECT_EQ(valueEarly, 10);
    // Needs the first step and nine repeats. Repeats from 500 ms at 20 ms make about twenty by 900
    // ms, which leaves room for a slow machine.
    EXPECT_GE(valueLate, 100);
    // The pictures: the thumb moved by the value's share of the travel.
    const int travel = bar->getTrackLength() - bar->getThumbLength();
    // 16 is the thumb's row at value 0, and the added half rounds to the nearest pixel. With a
    // travel of 150, value 10 would give int(1.5 + 16.5) = 18.
    EXPECT_EQ(early, int(float(valueEarly) * float(travel) / 1000.0f + 16.5f));
    EXPECT_GT(late, early + 10);

    window->hide();
    window->releaseRef();
    bitmaps->releaseRef();
    value->releaseRef();
    // The loop was built on the raw display pointer, so it goes first; the display itself is
    // destroyed at the end of the scope, after the global pointer is cleared.
    loop.reset();
    UPlatformDisplay::set(nullptr);
}

} // namespace scrollbar_x11
