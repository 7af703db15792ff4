// Check boxes, push buttons and rollover buttons on a real X server: xdotool
// types Tab and Space and moves the pointer; the event loop runs the focus,
// the key dispatch, the hover tracking and the default button's timer.

#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/utextbutton.h"
#include "gui/controls/utextswitch.h"
#include "gui/controls/utransparentbutton.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/imageio/image.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using QuivraTesting::XvfbServer;
using Veltraxon::Rect;

namespace checkboxx11test
{

XvfbServer& server()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// 0xRRGGBB.
uint32_t pixel(const Platform::Image& image, int x, int y)
{
    // Drops the top byte, so a pixel stored as 0xFF3875D7 compares equal to 0x3875D7.
    return image.getPixel(x, y) & 0xFFFFFF;
}

// Holds one reference to each window and value that open() and newValue() make and releases them
// in TearDown, so the tests need no clean-up of their own, even when an ASSERT ends them early.
class X11CheckBoxTest : public testing::Test
{
protected:
    static constexpr int kLeft = 240;
    static constexpr int kTop = 180;

    void SetUp() override
    {
        display = Platform::Display::openX11(server().getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        // The timers of the push buttons run on this loop.
        UCarbonEventHandler::instance().setEventLoop(loop.get());
    }
    void TearDown() override
    {
        // The focus is cleared while the focused view still exists. Windows are released before
        // the values their controls show, and the timers are taken off the loop before the loop
        // goes, which in turn goes before the display it points to.
        UController& controller = UController::instance();
        controller.setFocusView(nullptr);
        controller.setMouseButtons(0);
        for (UWindow* w : windows)
        {
            w->hide();
            w->releaseRef();
        }
        for (UValue* v : values)
            v->releaseRef();
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
    }
    template <typename Window = UWindow>
    Window* open(const char16* title)
    {
        // The same frame for each window type, 240 x 120 pixels at (240, 180). The window stays
        // hidden until showAndSettle(), so controls can be added first.
        auto* w = new Window(Rect(kLeft, kTop, kLeft + 240, kTop + 120), 0, title);
        windows.push_back(w);
        return w;
    }
    UIntValue* newValue()
    {
        // An on/off value: its range is 0 to 1 and it starts at 0.
        auto* v = new UIntValue(0, 1);
        v->setImmediateNotify(true);
        values.push_back(v);
        return v;
    }
    // Asks the condition before the first pass, so one that already holds costs nothing. Returns
    // false when the time is up.
    bool runUntil(const std::function<bool()>& done, int seconds = 10)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // For cases without a condition to wait for: events and timers go on running for the given
    // time.
    void runFor(int milliseconds)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
            loop->runOnce(5, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
    }
    // Shows the window and waits until it is drawn on the server.
    void showAndSettle(UWindow* w)
    {
        w->show();
        const unsigned long native = display->getNativeWindow(w->getPlatformWindow());
        // Two things must hold: the server has the window mapped, and no part of it still waits to
        // be drawn. A picture taken earlier could show an empty or half-drawn window.
        ASSERT_TRUE(runUntil(
            [&]
            {
                return QuivraTesting::isViewable(server().getDisplayName(), native) &&
                       display->getUpdateRegion(w->getPlatformWindow())->isEmpty();
            }));
        runFor(100);
    }
    Platform::Image shot(UWindow* w)
    {
        // Taken from the server and not from the program's own drawing buffers, so it shows what
        // really reached the screen.
        Platform::Image image;
        EXPECT_TRUE(QuivraTesting::grabWindow(server().getDisplayName(),
                                              display->getNativeWindow(w->getPlatformWindow()), image));
        return image;
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server().getDisplayName(), "xdotool " + arguments);
    }
    // Without a window manager the keyboard follows the pointer. A point of
    // the window's content (a dialog places itself on the screen).
    void pointInto(UWindow* w, int x, int y)
    {
        Veltraxon::Point at(x, y);
        // Converts the point in place, from window to screen coordinates.
        w->localToGlobal(at);
        xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y));
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    std::vector<UWindow*> windows;
    std::vector<UValue*> values;
};

TEST_F(X11CheckBoxTest, TabMovesTheFocusRingFromBoxToBox)
{
    UWindow* w = open(u"focus");
    UCheckBoxBase* boxes[3];
    for (int i = 0; i < 3; ++i)
    {
        // The boxes cover y 10 to 30, 40 to 60 and 70 to 90, and end at x 200. The pointer
        // position (220, 100) used below is therefore inside the window but on none of them.
        boxes[i] = new UCheckBox(Rect(10, 10 + 30 * i, 200, 30 + 30 * i), newValue(), u"Track");
        w->addView(boxes[i]);
    }
    showAndSettle(w);
    pointInto(w, 220, 100);
    // The theme box draws its ring one pixel inside the box: (1, 3 + 1) of a
    // 14-pixel box centred in the 20-pixel view.
    auto ringShown = [&](const Platform::Image& image, int i)
    { return pixel(image, 10 + 1, 10 + 30 * i + 4) == 0x3875D7; };
    // The sampled points are (11, 14), (11, 44) and (11, 74). None may have the ring colour yet,
    // or finding it later would prove nothing.
    Platform::Image before = shot(w);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(ringShown(before, i)) << i;
    // The first Tab goes from no focus to box 0, the second to box 1. All three boxes are checked
    // after each, so a ring left behind on box 0 fails too.
    for (int step = 0; step < 2; ++step)
    {
        SCOPED_TRACE(step);
        ASSERT_EQ(xdotool("key Tab"), 0) << "xdotool (./dev deps installs it)";
        ASSERT_TRUE(runUntil([&] { return UController::instance().getFocusView() == boxes[step]; }));
        // The focus changes before the boxes are redrawn, so the picture has to wait a little
        // longer.
        runFor(100);
        Platform::Image image = shot(w);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ringShown(image, i), i == step) << i;
    }
}

TEST_F(X11CheckBoxTest, SpaceTogglesACheckBoxInAModalDialogOnly)
{
    struct Case
    {
        const char* what;
        bool dialog;
        int32 end;
    };
    for (const Case& c : {Case{"dialog", true, 1}, Case{"plain window", false, 0}})
    {
        SCOPED_TRACE(c.what);
        UWindow* w = c.dialog ? open<UModalDialog>(u"dialog") : open(u"window");
        UIntValue* v = newValue();
        auto* box = new UCheckBox(Rect(10, 10, 200, 30), v, u"Snap");
        w->addView(box);
        showAndSettle(w);
        pointInto(w, 220, 100);
        // Focus is set directly, so that the result depends on Space alone and not on Tab.
        w->setFocus(box);
        ASSERT_EQ(xdotool("key space"), 0) << "xdotool (./dev deps installs it)";
        // A fixed time, because the plain window is expected to change nothing and so offers no
        // event to wait for.
        runFor(300);
        EXPECT_EQ(v->getValue(), c.end);
        // The next case opens at the same place and needs the pointer, and with it the keyboard,
        // for itself.
        w->hide();
    }
}

TEST_F(X11CheckBoxTest, TwoScreenshotsApartDifferOnlyInTheDefaultButton)
{
    auto* dialog = open<UModalDialog>(u"pulse");
    auto* cancel = new UTextButton(Rect(20, 70, 110, 96), 0, newValue(), u"Cancel");
    auto* ok = new UTextButton(Rect(130, 70, 220, 96), 0, newValue(), u"OK");
    dialog->addView(cancel);
    dialog->addView(ok);
    ok->setDefaultButton(true);
    showAndSettle(dialog);
    const Platform::Image first = shot(dialog);
    runFor(150); // more than one tick of the 100 ms timer
    const Platform::Image second = shot(dialog);
    ASSERT_EQ(first.getWidth(), second.getWidth());
    ASSERT_EQ(first.getHeight(), second.getHeight());
    // Counts differing pixels by place. The rectangle must be the OK button's own: a change at
    // (150, 80) counts as inside, one at (50, 80), on Cancel, as outside. Equal sizes were
    // asserted above, so both pictures can be read at the same positions.
    long inside = 0, outside = 0;
    for (int y = 0; y < int(first.getHeight()); ++y)
        for (int x = 0; x < int(first.getWidth()); ++x)
            if (pixel(first, x, y) != pixel(second, x, y))
                (Rect(130, 70, 220, 96).pointInside(Veltraxon::Point(x, y)) ? inside : outside) += 1;
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
}

TEST_F(X11CheckBoxTest, RolloverButtonsLightUpUnderThePointer)
{
    UScheme* scheme = UScheme::getDefault();
    // A colour the test can recognise. It goes into the default scheme, which other tests use as
    // well, so it is taken out again at the end.
    scheme->setColorEntry("rolloverButton", UColor(uint32(0x40B0E0)));
    UWindow* w = open(u"hover");
    auto* flat = new UTransparentButton(Rect(10, 10, 100, 40), newValue(), nullptr,
                                        USwitchBase::kRollover | USwitchBase::kNoDraw, u"Flat");
    auto* text =
        new UTextSwitch(Rect(130, 10, 220, 40), nullptr, u"Text", USwitchBase::kRollover, newValue());
    w->addView(flat);
    w->addView(text);
    showAndSettle(w);
    // Below both buttons, so neither is lit in the first picture.
    pointInto(w, 120, 100);
    runFor(100);
    Platform::Image image = shot(w);
    // Both samples lie 4 pixels in from a button's left and top edges, which are at x 10 and 130
    // and y 10, away from the label in the middle.
    EXPECT_NE(pixel(image, 14, 14), 0x40B0E0u);
    EXPECT_NE(pixel(image, 134, 14), 0x40B0E0u);
    struct Target
    {
        int x, y;
    };
    for (const Target& t : {Target{50, 25}, Target{170, 25}})
    {
        SCOPED_TRACE(t.x);
        pointInto(w, t.x, t.y);
        runFor(200);
        image = shot(w);
        // From the pointer back to the sample point of the same button: 50 - 36 = 14 and 170 - 36
        // = 134.
        EXPECT_EQ(pixel(image, t.x - 36, 14), 0x40B0E0u); // lit under the pointer
        const int other = t.x < 120 ? 134 : 14;
        EXPECT_NE(pixel(image, other, 14), 0x40B0E0u); // the other one is not
    }
    scheme->setNamedColor("rolloverButton", nullptr);
}

} // namespace checkboxx11test
