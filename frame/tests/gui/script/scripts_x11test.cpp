// Skin scripting on a real X server: xdotool moves the pointer over a switch
// (built by code, and built by the view builder from skin text)
// and out again and clicks it; the window's mouse handling drives the event
// collection, whose handlers play the switch's animations (seen in
// screenshots) and run its script (seen on the console); a script timer ticks
// on the real event loop until its function returns 0.

#include "../skin/buildtesting.h"
#include "base/messages/fmessenger.h"
#include "base/utilities/fconsole.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/uswitch.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/script/fscriptengine.h"
#include "gui/script/uiscript.h"
#include "gui/script/uscriptobjects.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uanimation.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uieventcollection.h"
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

namespace scriptsx11test
{

XvfbServer& server()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Keeps each text written to it as one entry for the tests to compare. The using declaration keeps
// the base's other write overloads visible, which the override below would otherwise hide.
class LineConsole : public FConsole
{
public:
    using FConsole::write;
    int32 write(const char16* text) override
    {
        std::string narrow;
        // A null text ends the loop at once and is stored as an empty line. Each character is cut
        // down to a char, which suits the plain ASCII these scripts print.
        for (const char16* c = text; c && *c; ++c)
            narrow += char(*c);
        lines.push_back(narrow);
        return static_cast<int32>(narrow.size());
    }
    char16 readChar() override { return 0; }
    std::vector<std::string> lines;
};

// Gives each test its own display connection, event loop, script context and console, and takes
// them down so that nothing outlives what it uses.
class X11ScriptTest : public testing::Test
{
protected:
    static constexpr int kLeft = 300;
    static constexpr int kTop = 200;

    void SetUp() override
    {
        display = Platform::Display::openX11(server().getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        // The engine component has to be registered before create can find it.
        FScriptEngineComponent::registerEngine();
        // Drops a context that an earlier test may have left, since create would keep it instead
        // of making a new one.
        UIScriptContext::destroyGlobals();
        ASSERT_TRUE(UIScriptContext::create()) << "the script engine is part of the tree";
        UIScriptContext::getCurrent()->setConsole(&console);
    }
    void TearDown() override
    {
        // Scripting goes first, then the window while its display is still set, and the loop after
        // both.
        UIScriptContext::destroyGlobals();
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        if (value) value->releaseRef();
        // The controller is shared by the process, so a button that a click left pressed would
        // carry over into the next test.
        UController::instance().setMouseButtons(0);
        // Detached before the loop is destroyed, so the handler is not left with a dangling
        // pointer.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        // Clears the global pointer. The display itself lives on until the fixture's members are
        // destroyed.
        UPlatformDisplay::set(nullptr);
    }
    // Tests the condition before each step, so one that already holds returns true without
    // handling events. The deadline is looked at between steps, so a wait can overrun it by the
    // length of one step.
    bool runUntil(const std::function<bool()>& done, int seconds = 10)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            step(20);
        }
        return true;
    }
    void step(int milliseconds)
    {
        loop->runOnce(milliseconds, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        // Messages go out after the events, so one that an event has just queued is delivered in
        // the same step.
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    }
    void showAndSettle()
    {
        window->show();
        const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
        // Waits until the server shows the window and no part of it is left to redraw, as a
        // screenshot taken earlier could catch an unpainted window. A failing ASSERT leaves this
        // helper, not the test that called it.
        ASSERT_TRUE(runUntil(
            [&]
            {
                return QuivraTesting::isViewable(server().getDisplayName(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            }));
        // Keeps the loop turning a little longer, so that late events are handled before the test
        // starts to measure.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (std::chrono::steady_clock::now() < end)
            step(5);
    }
    uint32_t centrePixel()
    {
        // The frame is read at each call because a switch can take another height than it was
        // given. For a view from 20 to 60 across, the column is (20 + 60) / 2 = 40.
        const URect& frame = window->getFirstSubView()->getFrameRect();
        Platform::Image image;
        EXPECT_TRUE(QuivraTesting::grabWindow(server().getDisplayName(),
                                              display->getNativeWindow(window->getPlatformWindow()), image));
        // The mask keeps the lower 24 bits, so the top byte plays no part in comparisons.
        return image.getPixel((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2) & 0xFFFFFF;
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server().getDisplayName(), "xdotool " + arguments);
    }
    // Takes window coordinates: with the window's origin at 300, 200 on the screen, the point 150,
    // 100 becomes 450, 300. The window hears of the move only when the loop runs, so callers wait
    // with runUntil afterwards.
    void pointAt(int x, int y)
    {
        Veltraxon::Point at(x, y);
        window->localToGlobal(at);
        ASSERT_EQ(xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y)), 0)
            << "xdotool (./dev deps installs it)";
    }
    // What the view builder makes of a switch element with onMouseover
    // "blend", onMouseout "rotate" and onMousedown "inline:...".
    USwitch* buildSwitch()
    {
        window = new UWindow(Rect(kLeft, kTop, kLeft + 200, kTop + 120), 0, u"scripts");
        value = new UIntValue(0, 1);
        auto* face = new UDIBitmap(UPoint(40, 40), 32);
        for (int32 y = 0; y < 40; ++y)
            for (int32 x = 0; x < 40; ++x)
            {
                uint8* p = face->getPixel(x, y);
                p[0] = 255;
                // One byte changes between left and right, the next between top and bottom, so the
                // four quarters differ. The pixel at 10, 10 ends in 200, 40, 90 and the one at 30,
                // 30 in 20, 220, 90.
                p[1] = uint8(x < 20 ? 200 : 20);
                p[2] = uint8(y < 20 ? 40 : 220);
                p[3] = 90;
            }
        face->pixelsModified();
        auto* animated = new UAnimatedBitmap(face);
        // From here on the animated bitmap alone keeps the face alive.
        face->releaseRef();
        auto* button = new USwitch(Rect(20, 20, 60, 60), value, animated, 0);
        window->addView(button);
        UIEventCollection& events = UIEventCollection::instance();
        const char* kinds[2] = {"blend", "rotate"};
        // The index is also the event number for setHandler: 0 is the pointer coming in, 1 going
        // out, and 2, used below, the button going down.
        for (int32 kind = 0; kind < 2; ++kind)
        {
            UAnimation* animation = UAnimation::createForBitmap(kinds[kind], button, animated);
            EXPECT_NE(animation, nullptr);
            if (!animation) continue;
            // A borrowed pointer: the reference is released below, so it is valid as long as the
            // executor keeps the animation.
            animations[kind] = animation;
            events.setHandler(button, kind, new UAnimationExecutor(animation, animated));
            animation->release();
        }
        // In the script, view is the switch handed to the executor. It is 60 - 20 = 40 wide, so a
        // click prints "pressed 40".
        UIScript* pressed = UIScript::compile(nullptr, "console.print('pressed ' + view.width);");
        EXPECT_NE(pressed, nullptr);
        events.setHandler(button, 2, new UIScriptExecutor(pressed, button));
        // EXPECT carries on after a failure, so the script can still be null here.
        if (pressed) pressed->releaseRef();
        animated->releaseRef();
        return button;
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    // TearDown hides and releases the window. A test that does so itself must set this back to
    // null.
    UWindow* window = nullptr;
    UIntValue* value = nullptr;
    UAnimation* animations[2] = {nullptr, nullptr};
    LineConsole console;
};

TEST_F(X11ScriptTest, ThePointerPlaysTheAnimationsAndAClickRunsTheScript)
{
    USwitch* button = buildSwitch();
    showAndSettle();
    // The switch shows one state of its strip: its own height, not the strip's.
    const URect& frame = button->getFrameRect();
    const Veltraxon::Point centre((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    // Starts inside the window but beside the switch, so that the next move counts as entering the
    // switch.
    pointAt(150, 100);
    runUntil([&] { return UIEventCollection::instance().getViewUnderPointer() == window; }, 3);
    const uint32_t calm = centrePixel();

    // Over the switch: the blend runs, and its frames change the picture.
    pointAt(centre.x, centre.y);
    ASSERT_TRUE(runUntil([&] { return UIEventCollection::instance().getViewUnderPointer() == button; }))
        << "under the pointer: " << UIEventCollection::instance().getViewUnderPointer();
    EXPECT_TRUE(animations[0]->isRunning());
    // The lambda runs at least once, so back() has a frame to answer even when the animation is
    // already over.
    std::vector<uint32_t> frames;
    runUntil(
        [&]
        {
            frames.push_back(centrePixel());
            return frames.back() != calm || !animations[0]->isRunning();
        },
        5);
    EXPECT_NE(frames.back(), calm) << "a blended frame was shown";

    // Out again: the rotation interrupts the blend.
    pointAt(150, 100);
    ASSERT_TRUE(runUntil([&] { return animations[1]->isRunning() || !animations[0]->isRunning(); }));
    EXPECT_FALSE(animations[0]->isRunning()) << "interrupted at once";
    // The entry names the executor at work, which shows that the handler for event 1 has taken
    // over and not merely that the blend ended.
    EXPECT_EQ(UIEventCollection::instance().getEntry(button)->getRunning(),
              UIEventCollection::instance().getHandler(button, 1));

    // A click runs the inline script for the switch.
    pointAt(centre.x, centre.y);
    // The click sends a press and a release, but only the press has a handler here, so one line is
    // expected.
    ASSERT_EQ(xdotool("click 1"), 0);
    ASSERT_TRUE(runUntil([&] { return !console.lines.empty(); }));
    EXPECT_EQ(console.lines, (std::vector<std::string>{"pressed 40"}));
}

TEST_F(X11ScriptTest, ASkinsButtonAnimatesUnderThePointerAndRunsItsScriptsWhenClicked)
{
    // The skin: a switch over the bitmap "scriptface" whose mouse events name
    // two animations, a script of the skin and an inline script.
    UIWizard wizard;
    // The skin names the bitmap without defining it; the node added below supplies it. A handler
    // text starting with "script:" refers to a script of the skin by name, while "inline:" carries
    // the script itself.
    wizard.parseText(
        "<skin><scripts><script name='pressed'>console.print('pressed ' + view.width);</script></scripts>"
        "<templates><template name='ScriptButton' size='0,0,200,120'><switch name='value' "
        "bitmap='scriptface' "
        "size='20,20,60,60' onMouseover='blend' onMouseout='rotate' onMousedown='script:pressed' "
        "onMouseup=\"inline:console.print('released');\"/></template></templates></skin>");
    UIDescription* description = wizard.getDescription();
    ASSERT_NE(description, nullptr);
    auto* face = new UDIBitmap(UPoint(40, 80), 32);
    for (int32 y = 0; y < 80; ++y)
        for (int32 x = 0; x < 40; ++x)
        {
            uint8* p = face->getPixel(x, y);
            p[0] = 255;
            p[1] = uint8(x < 20 ? 200 : 20);
            // The rows repeat every 40, so both halves of the strip look alike: row 45 counts as
            // row 5 and gets 40. A change seen on the screen is then not due to the switch showing
            // the other half.
            p[2] = uint8(y % 40 < 20 ? 40 : 220);
            p[3] = 90;
        }
    face->pixelsModified();
    auto* node = new FBitmapNode("scriptface", u"");
    node->setBitmap(face);
    face->releaseRef();
    // The node has to be among the resources before createView, which looks the bitmap up by its
    // name.
    description->getRoot()->getResources()->addSorted(node);
    BuildTesting::BuildController controller;
    value = new UIntValue(0, 1);
    // This second reference is for the controller, as TearDown releases just one.
    value->retain();
    controller.addValue("value", value);
    UView* root = wizard.createView("ScriptButton", &controller, nullptr);
    ASSERT_NE(root, nullptr);
    window = new UWindow(Rect(kLeft, kTop, kLeft + 200, kTop + 120), 0, u"skin scripts");
    window->addView(root);
    ASSERT_EQ(root->countSubViews(), 1);
    UView* button = root->getSubView(0);
    UIEventCollection& events = UIEventCollection::instance();
    // The casts check what the builder made of each attribute. An animation name must give an
    // animation executor, and a script text a script executor.
    auto* over = dynamic_cast<UAnimationExecutor*>(events.getHandler(button, 0));
    auto* out = dynamic_cast<UAnimationExecutor*>(events.getHandler(button, 1));
    ASSERT_NE(over, nullptr);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(dynamic_cast<UIScriptExecutor*>(events.getHandler(button, 2)), nullptr);
    ASSERT_NE(dynamic_cast<UIScriptExecutor*>(events.getHandler(button, 3)), nullptr);

    showAndSettle();
    // The point is given in the template's coordinates and converted, because pointAt expects
    // those of the window.
    Veltraxon::Point centre(40, 30);
    root->localToParent(centre);
    pointAt(150, 100);
    runUntil(
        [&] { return events.getViewUnderPointer() != nullptr && events.getViewUnderPointer() != button; }, 3);
    // The window's first subview is the template here, so centrePixel would read its middle at
    // 100, 60 and miss the switch. Whole pictures are compared at the switch's own point instead.
    Platform::Image calm;
    ASSERT_TRUE(QuivraTesting::grabWindow(server().getDisplayName(),
                                          display->getNativeWindow(window->getPlatformWindow()), calm));

    pointAt(centre.x, centre.y);
    ASSERT_TRUE(runUntil([&] { return events.getViewUnderPointer() == button; }));
    EXPECT_EQ(events.getEntry(button)->getRunning(), over);
    // The blend's frames reach the screen.
    bool changed = false;
    // Stops at the first differing picture. If the blend ends unseen, the loop ends too and leaves
    // changed at false.
    runUntil(
        [&]
        {
            Platform::Image frame;
            QuivraTesting::grabWindow(server().getDisplayName(),
                                      display->getNativeWindow(window->getPlatformWindow()), frame);
            changed = (frame.getPixel(centre.x, centre.y) & 0xFFFFFF) !=
                      (calm.getPixel(centre.x, centre.y) & 0xFFFFFF);
            return changed || !over->getAnimation()->isRunning();
        },
        5);
    EXPECT_TRUE(changed) << "a blended frame was shown";

    pointAt(150, 100);
    ASSERT_TRUE(runUntil([&] { return events.getEntry(button)->getRunning() != over; }));
    EXPECT_FALSE(over->getAnimation()->isRunning()) << "the out-animation interrupted the over-animation";

    pointAt(centre.x, centre.y);
    ASSERT_EQ(xdotool("click 1"), 0);
    // Press and release each run a script now, so the test waits for two lines and expects the
    // press first.
    ASSERT_TRUE(runUntil([&] { return console.lines.size() >= 2; }));
    EXPECT_EQ(console.lines, (std::vector<std::string>{"pressed 40", "released"}));
    // The built views refer to the controller and the wizard of this scope.
    window->hide();
    window->releaseRef();
    // Keeps TearDown from hiding and releasing the window a second time.
    window = nullptr;
}

TEST_F(X11ScriptTest, AScriptTimerTicksOnTheRealLoopUntilItsFunctionAnswersZero)
{
    // The function answers 1 to go on and 0 to stop: ticks 1 and 2 are below 3 and keep the timer
    // going, and tick 3 ends it.
    UIScript* script = UIScript::compile(
        nullptr, "var ticks = 0; var t = new Timer(10, function () { ++ticks; console.print('tick ' + ticks);"
                 " return ticks < 3 ? 1 : 0; }); t.start();");
    ASSERT_NE(script, nullptr);
    script->run(nullptr);
    // The script is released while its timer still runs, so the ticks must not depend on this
    // object.
    script->releaseRef();
    EXPECT_EQ(USTimer::countRunning(), 1);
    ASSERT_TRUE(runUntil([&] { return console.lines.size() >= 3; }));
    // Leaves a timer that failed to stop enough time to tick again and so spoil the comparison
    // below.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < end)
        step(5);
    EXPECT_EQ(console.lines, (std::vector<std::string>{"tick 1", "tick 2", "tick 3"})) << "no tick after 0";
    EXPECT_EQ(USTimer::countRunning(), 0);
}

} // namespace scriptsx11test
