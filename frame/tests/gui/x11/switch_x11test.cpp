// Switches on a real X server: xdotool presses, moves and releases the
// pointer while the switch's own tracking loop runs, and types Return; the
// loop reads the server's pointer and keeps the idle pass going.

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "frame/tests/gui/support/controlspanel.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/uswitch.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using QuivraTesting::XvfbServer;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

XvfbServer& switchServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Logs each edit with the system time.
class TimedValue : public UIntValue
{
public:
    TimedValue() : UIntValue(0, 1) {}
    void editValue(int32 number) override
    {
        edits.push_back({number, UController::getSystemTime()});
        UIntValue::editValue(number);
    }
    std::vector<std::pair<int32, int64>> edits;
};

// Runs a step at each idle pass of the gesture.
class Script : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        ++passes;
        if (step) step(passes);
        return true;
    }
    std::function<void(int)> step;
    int passes = 0;
};

class X11SwitchTest : public testing::Test
{
protected:
    static constexpr int kLeft = 220;
    static constexpr int kTop = 160;

    void SetUp() override
    {
        display = Platform::Display::openX11(switchServer().getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        window = new UWindow(Rect(kLeft, kTop, kLeft + 200, kTop + 100), u"switches");
        value = new TimedValue;
        sw = new USwitch(Rect(20, 20, 80, 50), value, nullptr, style());
        window->addView(sw);
        window->show();
        runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
        UController::instance().addIdleClient(&script);
    }
    void TearDown() override
    {
        UController& controller = UController::instance();
        controller.removeIdleClient(&script);
        controller.setFocusView(nullptr);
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
    virtual int32 style() { return 0; }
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
    // The screen point of a point in the switch.
    std::string at(int x, int y)
    {
        return std::to_string(kLeft + 20 + x) + " " + std::to_string(kTop + 20 + y);
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(switchServer().getDisplayName(), "xdotool " + arguments);
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
    TimedValue* value = nullptr;
    USwitch* sw = nullptr;
    Script script;
};

TEST_F(X11SwitchTest, APressTrackedOnTheServerPulsesOnlyWhenReleasedInside)
{
    ASSERT_EQ(xdotool("mousemove " + at(10, 10)), 0) << "xdotool (./dev deps installs it)";
    bool pressedWhileHeld = false;
    script.step = [&](int pass)
    {
        if (pass == 3)
        {
            pressedWhileHeld = sw->isPressed();
            xdotool("mouseup 1");
        }
    };
    ASSERT_EQ(xdotool("mousedown 1"), 0);
    EXPECT_TRUE(runUntil([&] { return value->edits.size() >= 2; }));
    EXPECT_TRUE(pressedWhileHeld);
    ASSERT_EQ(value->edits.size(), 2u);
    EXPECT_EQ(value->edits[0].first, 1);
    EXPECT_EQ(value->edits[1].first, 0);
    EXPECT_FALSE(sw->isPressed());

    // Dragged out before the release: nothing.
    value->edits.clear();
    script.passes = 0;
    bool ended = false;
    script.step = [&](int pass)
    {
        if (pass == 2) xdotool("mousemove " + at(150, 60));
        if (pass == 5)
        {
            xdotool("mouseup 1");
            ended = true;
        }
    };
    xdotool("mousemove " + at(10, 10));
    ASSERT_EQ(xdotool("mousedown 1"), 0);
    EXPECT_TRUE(runUntil([&] { return ended && !sw->isPressed(); }));
    runUntil([] { return false; }, 0);
    EXPECT_TRUE(value->edits.empty());
}

TEST_F(X11SwitchTest, ReturnPressesForAtLeast130Milliseconds)
{
    window->setFocus(sw);
    // Without a window manager the keyboard follows the pointer: put it over
    // the window, whatever the tests before left it.
    xdotool("mousemove " + at(10, 10));
    ASSERT_EQ(xdotool("key Return"), 0) << "xdotool (./dev deps installs it)";
    EXPECT_TRUE(runUntil([&] { return value->edits.size() >= 2; }));
    ASSERT_EQ(value->edits.size(), 2u);
    EXPECT_GE(value->edits[1].second - value->edits[0].second, 130);
}

class X11RepeatTest : public X11SwitchTest
{
protected:
    int32 style() override { return USwitchBase::kRepeat; }
};

// The controller's clock while the repeat test holds it.
int64 switchRepeatNow = 0;

// The press and the release are the server's; the time is the test's, one
// step of 5 ms a pass of the tracking loop, so that the repeat's moments do
// not depend on how quickly a busy machine runs the passes.
TEST_F(X11RepeatTest, HeldOneSecondRepeatsAfter650ThenEvery50Milliseconds)
{
    ASSERT_EQ(xdotool("mousemove " + at(10, 10)), 0) << "xdotool (./dev deps installs it)";
    constexpr int64 kTick = 5;
    switchRepeatNow = 100000;
    struct HeldClock
    {
        UController::Clock before = UController::setClock([] { return switchRepeatNow; });
        ~HeldClock() { UController::setClock(before); }
    } held;
    int64 pressed = -1;
    bool released = false;
    script.step = [&](int)
    {
        switchRepeatNow += kTick;
        if (pressed < 0) pressed = UController::getSystemTime();
        if (!released && UController::getSystemTime() - pressed >= 1000)
        {
            released = true;
            xdotool("mouseup 1");
        }
    };
    ASSERT_EQ(xdotool("mousedown 1"), 0);
    EXPECT_TRUE(runUntil([&] { return released && !sw->isPressed(); }));
    ASSERT_GE(value->edits.size(), 4u);
    EXPECT_EQ(value->edits.back().first, 0);
    // Each repeat comes at the first pass past its interval: never early,
    // at most one pass late.
    const int64 first = value->edits[1].second - value->edits[0].second;
    EXPECT_GT(first, 650);
    EXPECT_LE(first, 650 + kTick);
    size_t count = 0;
    for (size_t i = 2; i + 1 < value->edits.size(); ++i, ++count)
    {
        const int64 gap = value->edits[i].second - value->edits[i - 1].second;
        EXPECT_GT(gap, 50);
        EXPECT_LE(gap, 50 + kTick);
    }
    EXPECT_GE(count, 5u) << "a second held repeats about seven times after the first";
}

// The panel the headless test draws looks the same in a real window.
TEST(X11ControlsPanel, AScreenshotMatchesTheHeadlessReference)
{
    auto display = Platform::Display::openX11(switchServer().getDisplayName().c_str());
    ASSERT_NE(display, nullptr);
    UPlatformDisplay::set(display.get());
    Platform::EventLoop loop(display.get());
    UWindow* window = GuiTesting::makeControlsPanel(300, 200);
    window->show();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    while (std::chrono::steady_clock::now() < end &&
           !(QuivraTesting::isViewable(switchServer().getDisplayName(), native) &&
             display->getUpdateRegion(window->getPlatformWindow())->isEmpty()))
        loop.runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
    for (int i = 0; i < 10; ++i)
        loop.runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
    Platform::Image shot;
    ASSERT_TRUE(QuivraTesting::grabWindow(switchServer().getDisplayName(), native, shot));
    const std::string problem =
        QuivraTesting::compareWithReference(shot, QUIVRA_GUI_TEST_DATA, "controlspanel");
    EXPECT_TRUE(problem.empty()) << problem;
    window->hide();
    window->releaseRef();
    UPlatformDisplay::set(nullptr);
}

} // namespace
