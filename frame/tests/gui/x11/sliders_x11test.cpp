// Sliders on a real X server: an XTEST drag moves the handle, and the popup
// slider is mapped only during its drag with the pointer moved onto its
// handle and back afterwards.

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/uknob.h"
#include "gui/controls/upopupslider.h"
#include "gui/controls/uslider.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using QuivraTesting::XvfbServer;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace sliders_x11
{

// Drags sliders and a knob with the server's pointer and compares values, pixels and the pointer
// position with what the geometry predicts. A press keeps control inside the drag's own loop, so a
// test sets up a script keyed to idle pass numbers, activates it, and only then presses the
// button. The script moves the pointer, samples state while the button is held, and finally
// releases it, which lets the outer loop continue. The fixture owns the display, window, value and
// script, and undoes the controller state they touched.
XvfbServer& sliderServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Runs a script on the idle passes of the drag's own loop: the loop holds
// the GUI thread until the button is released.
class DragScript : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle") || !active) return false;
        // Passes are numbered from 1 and count only while the script is active and has a step, so
        // a pass number is a position in the sequence, not a time.
        if (step) step(++passes);
        return true;
    }
    std::function<void(int)> step;
    bool active = false;
    int passes = 0;
};

// The script is registered by address, so TearDown removes it from the controller before the
// fixture goes away. The value is released after the window, whose slider or knob works on it.
class X11SliderTest : public testing::Test
{
protected:
    static constexpr int kLeft = 200;
    static constexpr int kTop = 150;

    void SetUp() override
    {
        display = Platform::Display::openX11(server().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        window = new UWindow(Rect(kLeft, kTop, kLeft + 300, kTop + 200), u"sliders");
        window->show();
        runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
        UController::instance().addIdleClient(&script);
        // The mode is static and shared by the sliders, so it is set here rather than inherited
        // from an earlier test.
        USlider::setSliderMode(0);
    }
    void TearDown() override
    {
        UController::instance().removeIdleClient(&script);
        UController& controller = UController::instance();
        controller.setFocusView(nullptr);
        controller.setModifiers(0);
        controller.setMouseButtons(0);
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        if (value) value->releaseRef();
        loop.reset();
        UPlatformDisplay::set(nullptr);
    }
    static const std::string& server() { return sliderServer().getDisplayName(); }
    // The deadline is looked at only between passes. A drag runs inside a single runOnce, so this
    // cannot end a hold; the script has to send the release.
    bool runUntil(const std::function<bool()>& done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // The pointer as xdotool reads it.
    bool pointer(int& x, int& y)
    {
        std::string out;
        if (QuivraTesting::runWithDisplay(server(), "xdotool getmouselocation", &out) != 0) return false;
        // Succeeds only when both numbers are read, as from "x:240 y:166"; otherwise the caller's
        // variables may keep their old values.
        return std::sscanf(out.c_str(), "x:%d y:%d", &x, &y) == 2;
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server(), "xdotool " + arguments);
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
    UIntValue* value = nullptr;
    DragScript script;
};

// Sliders and knobs at fixed values, as a real window shows them.
TEST_F(X11SliderTest, SlidersAndKnobsAtFixedValuesMatchTheReference)
{
    struct Placed
    {
        // The frame is in window coordinates and the position is on the 0 to 100 scale of the
        // value. For a knob the style is narrowed to 16 bits when the view is made.
        Rect frame;
        int32 style;
        bool knob;
        int32 at;
    };
    const Placed placed[] = {
        {Rect(10, 10, 160, 30), USlider::kHorizontal, false, 25},
        {Rect(10, 40, 160, 60), USlider::kHorizontal | USlider::kVolume, false, 70},
        {Rect(180, 10, 200, 160), USlider::kVertical, false, 75},
        {Rect(10, 80, 50, 120), 0, true, 0},
        {Rect(60, 80, 100, 120), 0, true, 50},
        {Rect(110, 80, 150, 120), 0, true, 100},
        {Rect(10, 130, 50, 170), UKnob::kAlphaDial, true, 25},
    };
    // Keeps the test's own references, one per control, so they can be released after the
    // comparison.
    std::vector<UIntValue*> values;
    for (const Placed& p : placed)
    {
        auto* v = new UIntValue(0, 100);
        v->setValue(p.at);
        values.push_back(v);
        if (p.knob)
            window->addView(new UKnob(p.frame, static_cast<int16>(p.style), v));
        else
            window->addView(new USlider(p.frame, p.style, v));
    }
    // The window was already shown and painted in SetUp, before these controls were added.
    window->invalidate();
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    // Both conditions matter: an empty update region alone does not show that the server has
    // mapped the window, and a mapped window may still have painting to do.
    ASSERT_TRUE(runUntil(
        [&]
        {
            return QuivraTesting::isViewable(server(), native) &&
                   display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
        }));
    for (int i = 0; i < 10; ++i)
        loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
    Platform::Image shot;
    ASSERT_TRUE(QuivraTesting::grabWindow(server(), native, shot));
    // The result is a description of the difference, empty when the picture matches.
    const std::string problem =
        QuivraTesting::compareWithReference(shot, QUIVRA_GUI_TEST_DATA, "sliders-knobs");
    EXPECT_TRUE(problem.empty()) << problem;
    for (UIntValue* v : values)
        v->releaseRef();
}

TEST_F(X11SliderTest, AnXdotoolDragMovesTheGrabbedHandle)
{
    value = new UIntValue(0, 100);
    value->setValue(20);
    // 116 px: track 100, handle 20..35 at 0.2.
    window->addView(new USlider(Rect(10, 10, 126, 30), USlider::kHorizontal, value));
    // Screen point 235, 165, which is 25 px into the slider and so 5 px inside the handle. The
    // press grabs the handle instead of hitting the bare track.
    const int x0 = kLeft + 10 + 25, y0 = kTop + 10 + 5;
    script.step = [&](int pass)
    {
        // The move waits until pass 2 and the release until pass 10, which leaves the drag loop
        // several passes to read the new position.
        if (pass == 2) xdotool("mousemove " + std::to_string(x0 + 30) + " " + std::to_string(y0));
        if (pass == 10) xdotool("mouseup 1");
    };
    // Must be set before the press: once the drag has begun, only the script can release the
    // button.
    script.active = true;
    ASSERT_EQ(xdotool("mousemove " + std::to_string(x0) + " " + std::to_string(y0) + " mousedown 1"), 0)
        << "xdotool (./dev deps installs it)";
    ASSERT_TRUE(runUntil([&] { return script.passes >= 10 && value->getValue() != 20; }));
    script.active = false;
    // The handle keeps its offset from the pointer: 30 px on a 100 px track adds 30 to the
    // starting 20.
    EXPECT_EQ(value->getValue(), 50);
}

TEST_F(X11SliderTest, TheHandleReachesTheScreenWhileTheDragIsHeld)
{
    value = new UIntValue(0, 100);
    value->setValue(20);
    window->addView(new USlider(Rect(10, 10, 126, 30), USlider::kHorizontal, value));
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    ASSERT_TRUE(runUntil(
        [&]
        {
            return QuivraTesting::isViewable(server(), native) &&
                   display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
        }));
    // Where the handle will stand: 0.5 puts it at 50..65 of the slider.
    const int hx = 10 + 57, hy = 10 + 10;
    Platform::Image before;
    ASSERT_TRUE(QuivraTesting::grabWindow(server(), native, before));
    const int x0 = kLeft + 10 + 25, y0 = kTop + 10 + 5;
    bool grabbed = false;
    uint32 during = 0, buffered = 0;
    script.step = [&](int pass)
    {
        if (pass == 2) xdotool("mousemove " + std::to_string(x0 + 30) + " " + std::to_string(y0));
        // Still held: what the screen shows now came from the drag alone.
        if (pass == 12 && !grabbed)
        {
            Platform::Image shot;
            grabbed = QuivraTesting::grabWindow(server(), native, shot);
            if (grabbed) during = shot.getPixel(hx, hy) & 0xFFFFFF;
            // Read in the same pass as the picture, so the screen and the back buffer can be
            // compared for the same moment of the drag.
            buffered = window->getBackBuffer()->getPixel(hx, hy) & 0xFFFFFF;
        }
        // Comes two passes after the picture, so a repaint caused by the release cannot have
        // helped to produce it.
        if (pass == 14) xdotool("mouseup 1");
    };
    script.active = true;
    ASSERT_EQ(xdotool("mousemove " + std::to_string(x0) + " " + std::to_string(y0) + " mousedown 1"), 0)
        << "xdotool (./dev deps installs it)";
    ASSERT_TRUE(runUntil([&] { return script.passes >= 14; }));
    script.active = false;
    EXPECT_EQ(value->getValue(), 50);
    // Without a picture, during would still be 0 and the pixel comparisons would mean nothing.
    ASSERT_TRUE(grabbed);
    // Two separate claims: the pixel differs from the one before the drag, and it equals the back
    // buffer, so what was drawn is also what the server shows.
    EXPECT_NE(during, before.getPixel(hx, hy) & 0xFFFFFF) << "the handle did not reach the screen";
    EXPECT_EQ(during, buffered);
}

TEST_F(X11SliderTest, ThePopupSliderIsMappedOnlyDuringItsDragAndThePointerComesBack)
{
    value = new UIntValue(0, 100);
    value->setValue(50);
    auto* slider = new USlider(Rect(10, 10, 70, 22), USlider::kHorizontal | USlider::kPopup, value);
    window->addView(slider);
    // Screen point 240, 166, the centre of the small 60 by 12 slider; the pointer is expected back
    // exactly here after the release.
    const int x0 = kLeft + 40, y0 = kTop + 16;
    // Stays 0 if no popup was open at pass 3, which the first check after the drag catches. The id
    // is kept because the popup can no longer be asked for it once closed.
    unsigned long popupWindow = 0;
    bool mappedDuring = false;
    bool hiddenDuring = false;
    int duringX = -1, duringY = -1;
    script.step = [&](int pass)
    {
        if (pass == 3)
        {
            if (UPopupSlider* open = UPopupSlider::getOpen())
            {
                popupWindow = display->getNativeWindow(open->getPlatformWindow());
                mappedDuring = QuivraTesting::isViewable(server(), popupWindow);
                UPoint at;
                open->getPosition(at);
                // The pointer sits on the handle: window x 74 at 0.5.
                pointer(duringX, duringY);
                // Turns the screen position into one relative to the popup, so the expected 74
                // does not depend on where the popup was placed.
                duringX -= at.x;
            }
            hiddenDuring = display->isPointerHidden();
        }
        if (pass == 6) xdotool("mouseup 1");
    };
    script.active = true;
    ASSERT_EQ(xdotool("mousemove " + std::to_string(x0) + " " + std::to_string(y0) + " mousedown 1"), 0)
        << "xdotool (./dev deps installs it)";
    // Waiting for the popup to close as well as for pass 6 keeps the checks below from running
    // before the release has been handled.
    ASSERT_TRUE(runUntil([&] { return script.passes >= 6 && !UPopupSlider::getOpen(); }));
    script.active = false;
    ASSERT_NE(popupWindow, 0u);
    EXPECT_TRUE(mappedDuring);
    EXPECT_TRUE(hiddenDuring);
    EXPECT_EQ(duringX, 74);
    EXPECT_FALSE(display->isPointerHidden());
    int x = 0, y = 0;
    ASSERT_TRUE(pointer(x, y));
    EXPECT_EQ(x, x0);
    EXPECT_EQ(y, y0);
    EXPECT_FALSE(QuivraTesting::isViewable(server(), popupWindow));
    EXPECT_EQ(value->getValue(), 50); // released where it was taken
}

TEST_F(X11SliderTest, AKnobDragsLinearlyOnTheServer)
{
    value = new UIntValue(0, 1000);
    // The mode is static, so it is set before the knob is used and put back to circular after the
    // drag; otherwise knobs in later tests would drag linearly too.
    UKnob::setKnobMode(UKnob::kLinear);
    window->addView(new UKnob(Rect(100, 100, 140, 140), 0, value));
    const int x0 = kLeft + 120, y0 = kTop + 120;
    script.step = [&](int pass)
    {
        // 40 px right and 60 px up both count as increase and add up to 100 px. At 500 of 1000
        // that is 5 units per pixel, or 200 px for the full range.
        if (pass == 2) xdotool("mousemove " + std::to_string(x0 + 40) + " " + std::to_string(y0 - 60));
        if (pass == 10) xdotool("mouseup 1");
    };
    script.active = true;
    ASSERT_EQ(xdotool("mousemove " + std::to_string(x0) + " " + std::to_string(y0) + " mousedown 1"), 0)
        << "xdotool (./dev deps installs it)";
    ASSERT_TRUE(runUntil([&] { return script.passes >= 10 && value->getValue() != 0; }));
    script.active = false;
    UKnob::setKnobMode(UKnob::kCircular);
    EXPECT_EQ(value->getValue(), 500); // 100 px up plus right
}

} // namespace sliders_x11
