/*
 * Feeds hand-made display events to the shared UCarbonEventHandler and to windows, and checks what
 * reaches the controller and some recording views. BridgeTest lends the handler an event loop over
 * the fixture's display for the length of one test. Events go in by two routes: posted to the
 * display's queue where the handler waits or looks ahead, or passed straight to
 * UWindow::dispatchEvent with the target's platform window filled in. Handler and controller
 * outlive each test, so a test that changes a use count, a hider, a flag or the idle clients puts
 * it back before it ends.
 */
#include "windowtesting.h"

#include "gui/commands/ukeycode.h"
#include "gui/application/uapplication.h"
#include "gui/controller/ucontroller.h"
#include "gui/views/ucarboneventhandler.h"
#include "platform/display/eventloop.h"

#include <string>
#include <vector>

using Veltraxon::Rect;
using namespace WindowTesting;

namespace
{

// Leaves event.window at its default: enough for events that are queued, but a caller that
// dispatches must set the window itself.
Platform::DisplayEvent keyEvent(Platform::DisplayEventKind kind, uint32 keysym, uint32 modifiers = 0)
{
    Platform::DisplayEvent event;
    event.kind = kind;
    event.keysym = keysym;
    event.modifiers = modifiers;
    return event;
}

class BridgeTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        UCarbonEventHandler::instance().setEventLoop(&loop);
    }
    void TearDown() override
    {
        // The handler outlives the fixture, while the loop is a member of it. Without this the
        // handler would keep the address of a destroyed loop.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        WindowFixture::TearDown();
    }
    Platform::ManualClock clock;
    // Must stay below clock: members are built in order and destroyed in reverse, so the loop goes
    // before the clock it points to.
    Platform::EventLoop loop{&display, &clock};
};

TEST_F(BridgeTest, TheIdleTimerLivesWhileItHasUsersAndTheFirstPumpTakesOneForGood)
{
    UCarbonEventHandler& bridge = UCarbonEventHandler::instance();
    // Counts are compared with this starting value, not with zero, because the handler is shared
    // and may already have users.
    const int32 before = bridge.getTimerUseCount();
    bridge.retainIdleTimer();
    bridge.retainIdleTimer();
    EXPECT_TRUE(bridge.hasIdleTimer());
    bridge.releaseIdleTimer();
    EXPECT_TRUE(bridge.hasIdleTimer());
    bridge.releaseIdleTimer();
    EXPECT_EQ(bridge.getTimerUseCount(), before);
    // The timer exists exactly while the count is above zero, so whether it is gone here depends
    // on who held it before the test.
    EXPECT_EQ(bridge.hasIdleTimer(), before > 0);

    // Two pumps add one use between them: from a count of 0 the result is 1, not 2. The first
    // takes the use and keeps it after returning; the second finds it taken.
    UCarbonEventHandler::setTimerPending(true);
    bridge.processNextEvent();
    bridge.processNextEvent();
    EXPECT_EQ(bridge.getTimerUseCount(), before + 1);
    EXPECT_TRUE(bridge.hasIdleTimer());
    // Gives back the use the pump kept, so that the shared count ends where it began.
    bridge.releaseIdleTimer();
}

TEST_F(BridgeTest, ANestedIdleTimerIsInstalledOnlyInsideTheIdlePass)
{
    UNestedIdleTimer outside;
    EXPECT_FALSE(outside.isInstalled());

    struct Client : CmObject
    {
        // The nested timer dies with the callback, so its state is copied out here to be checked
        // after the pass.
        bool installed = false;
        bool notify(FMessage&) override
        {
            UNestedIdleTimer inside;
            installed = inside.isInstalled();
            return true;
        }
    } client;
    // The client lives on the stack and is registered by address, so it has to be removed before
    // the test returns.
    UController::instance().addIdleClient(&client);
    UCarbonEventHandler::runIdlePass();
    UController::instance().removeIdleClient(&client);
    EXPECT_TRUE(client.installed);
}

// A view that records the keys it hears.
class KeyView : public UView
{
public:
    using UView::UView;
    // Logs character, virtual key and modifiers in that order: "down 0 54 1" is a press with
    // character 0, virtual key 54 and modifiers 1. Returning true reports the key as handled.
    bool onKeyDown(const UKeyCode& key) override
    {
        log.push_back("down " + std::to_string(key.character) + " " + std::to_string(key.virtualKey) + " " +
                      std::to_string(key.modifiers));
        return true;
    }
    bool onKeyUp(const UKeyCode& key) override
    {
        log.push_back("up " + std::to_string(key.character) + " " + std::to_string(key.virtualKey) + " " +
                      std::to_string(key.modifiers));
        return true;
    }
    std::vector<std::string> log;
};

TEST_F(BridgeTest, AModifierAloneIsAKeyWithCharacterZero)
{
    struct Case
    {
        uint32 keysym;
        uint32 heldBit; // the platform bit the release still reports
        std::vector<std::string> expected;
    };
    // The modifiers must follow the key itself, not the bits that came with the event. In the
    // Shift row the press carries no bit and is logged with 1, while the release still carries
    // kShift and is logged with 0.
    const Case cases[] = {
        {0xFFE1, Platform::DisplayEvent::kShift, {"down 0 54 1", "up 0 54 0"}},
        {0xFFE9, Platform::DisplayEvent::kAlt, {"down 0 56 2", "up 0 56 0"}},
        {0xFFE3, Platform::DisplayEvent::kControl, {"down 0 55 4", "up 0 55 0"}},
    };
    for (const Case& c : cases)
    {
        // A new window and view for each case, so the log starts empty and can be compared whole.
        auto* window = new UWindow(Rect(10, 10, 210, 110), 0, u"Keys");
        auto* view = new KeyView(Rect(0, 0, 100, 100), u"Focus");
        window->addView(view);
        window->show();
        // Keys go to the focus view; without this line the log would stay empty.
        window->setFocus(view);
        Platform::DisplayEvent press = keyEvent(Platform::DisplayEventKind::kKeyPress, c.keysym);
        press.window = window->getPlatformWindow();
        Platform::DisplayEvent release =
            keyEvent(Platform::DisplayEventKind::kKeyRelease, c.keysym, c.heldBit);
        release.window = window->getPlatformWindow();
        UWindow::dispatchEvent(press);
        UWindow::dispatchEvent(release);
        EXPECT_EQ(view->log, c.expected) << c.keysym;
        window->setFocus(nullptr);
        window->release();
    }
}

TEST_F(BridgeTest, AKeyWaitEndsOnTheSameLetterInAnyCaseAndLeavesOtherEventsQueued)
{
    // The queue holds release b, motion, release a with Shift, release c. Waiting for a takes both
    // a and the b ahead of it, steps over the motion, and stops before c.
    display.postEvent(keyEvent(Platform::DisplayEventKind::kKeyRelease, 'b'));
    Platform::DisplayEvent motion;
    motion.kind = Platform::DisplayEventKind::kMotion;
    display.postEvent(motion);
    display.postEvent(keyEvent(Platform::DisplayEventKind::kKeyRelease, 'a', Platform::DisplayEvent::kShift));
    display.postEvent(keyEvent(Platform::DisplayEventKind::kKeyRelease, 'c'));
    EXPECT_TRUE(UCarbonEventHandler::waitForKeyRelease(UKeyCode(u'a', 0, 0)));
    Platform::DisplayEvent left;
    ASSERT_TRUE(display.nextEvent(left));
    EXPECT_EQ(left.kind, Platform::DisplayEventKind::kMotion);
    ASSERT_TRUE(display.nextEvent(left));
    EXPECT_EQ(left.keysym, uint32('c')); // after the end: still there
    // Nothing that can ever release it: the wait ends rather than freezing.
    EXPECT_TRUE(UCarbonEventHandler::waitForKeyRelease(UKeyCode(u'x', 0, 0)));
}

TEST_F(BridgeTest, ClickCountingLooksAheadForASecondPress)
{
    // A count that is already 2 comes back as it is; only a count of 1 is raised by a queued
    // press.
    EXPECT_EQ(UCarbonEventHandler::countClicks(2), 2);
    EXPECT_EQ(UCarbonEventHandler::countClicks(1), 1); // nothing queued
    EXPECT_EQ(UCarbonEventHandler::getDoubleClickTime(), 400);

    Platform::DisplayEvent up;
    up.kind = Platform::DisplayEventKind::kButtonRelease;
    up.button = 1;
    // A copy of the release, so both events agree in button and the rest and differ only in kind.
    Platform::DisplayEvent down = up;
    down.kind = Platform::DisplayEventKind::kButtonPress;
    display.postEvent(up);
    display.postEvent(down);
    // The press sits behind a release, so the look-ahead has to pass the release. It takes the
    // press out and leaves the release for normal delivery.
    EXPECT_EQ(UCarbonEventHandler::countClicks(1), 2);
    Platform::DisplayEvent left;
    ASSERT_TRUE(display.nextEvent(left));
    EXPECT_EQ(left.kind, Platform::DisplayEventKind::kButtonRelease);
    EXPECT_FALSE(display.nextEvent(left)); // the second press was taken

    // A press of another button is no second click.
    display.postEvent(up);
    down.button = 3;
    display.postEvent(down);
    EXPECT_EQ(UCarbonEventHandler::countClicks(1), 1);
}

TEST_F(BridgeTest, DeactivationMarksTheControllerInactiveAndHidesTheTip)
{
    // Static so that the lambda can reach it without a capture. It keeps its value between runs in
    // one process, hence the reset below.
    static int hides = 0;
    hides = 0;
    const UCarbonEventHandler::ToolTipHider before = UCarbonEventHandler::setToolTipHider([] { hides++; });
    // Going inactive calls the hider once. Coming back clears the inactive state and leaves the
    // count at 1.
    UCarbonEventHandler::applicationActivated(false);
    EXPECT_TRUE(UController::instance().isInactive());
    EXPECT_EQ(hides, 1);
    UCarbonEventHandler::applicationActivated(true);
    EXPECT_FALSE(UController::instance().isInactive());
    EXPECT_EQ(hides, 1);
    // The tool tips' own hider, when they are made, serves the tests after.
    UCarbonEventHandler::setToolTipHider(before);
}

TEST_F(BridgeTest, AQuitRequestLeavesTheQuestionToTheMainLoop)
{
    // Refuses to quit and counts the questions, so a request that asked the application directly
    // would show in the count.
    struct Refusing : UApplication
    {
        bool canQuit() override
        {
            ++asked;
            return false;
        }
        int asked = 0;
    };
    // The flag belongs to the shared controller; it is cleared first so that the later check
    // proves requestQuit set it.
    UController::instance().setQuitRequested(false);
    {
        Refusing application;
        // Asserted, because a count of 0 would prove nothing if some other application were the
        // current one.
        ASSERT_EQ(UApplication::current(), &application);
        // The request succeeds although this application would refuse: it only raises the flag.
        EXPECT_TRUE(UCarbonEventHandler::requestQuit());
        EXPECT_TRUE(UController::instance().isQuitRequested());
        EXPECT_EQ(application.asked, 0) << "the loop's negotiation asks, once";
    }
    UController::instance().setQuitRequested(false);
}

} // namespace

namespace
{

// A view that records the wheel messages and the click buttons it sees.
class InputView : public UView
{
public:
    using UView::UView;
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Wheel")) return false;
        wheels.push_back(std::to_string(message.getInt("Distance")) + " axis " +
                         std::to_string(message.getInt("Axis")));
        return true;
    }
    bool onMouseDown(const Veltraxon::Point&) override
    {
        // The callback is given only the point, so the buttons are read from the controller while
        // the click is being delivered.
        buttons.push_back(UController::instance().getClickButtons());
        return true;
    }
    std::vector<std::string> wheels;
    std::vector<int32> buttons;
};

TEST_F(BridgeTest, ButtonsAndWheelStepsFollowOneTable)
{
    auto* window = new UWindow(Rect(10, 10, 210, 110), 0, u"Input");
    // The view fills the 200 by 100 content, so the events at 20, 20 below land in it.
    auto* view = new InputView(Rect(0, 0, 200, 100), u"Input");
    window->addView(view);
    window->show();
    struct Click
    {
        int32 button;
        uint32 modifiers;
        int32 expected;
    };
    // X buttons: 1 primary, 2 middle, 3 secondary; Super (control) makes a
    // primary click secondary, Control (command) does not.
    const Click clicks[] = {{1, 0, 1},
                            {2, 0, 2},
                            {3, 0, 4},
                            {1, Platform::DisplayEvent::kMeta, 4},
                            {1, Platform::DisplayEvent::kControl, 1}};
    for (const Click& c : clicks)
    {
        Platform::DisplayEvent press;
        press.kind = Platform::DisplayEventKind::kButtonPress;
        press.window = window->getPlatformWindow();
        press.x = press.y = 20;
        press.button = c.button;
        press.modifiers = c.modifiers;
        UWindow::dispatchEvent(press);
        // Each press gets its release, so that the next click does not start with a button still
        // down.
        Platform::DisplayEvent release = press;
        release.kind = Platform::DisplayEventKind::kButtonRelease;
        UWindow::dispatchEvent(release);
    }
    std::vector<int32> expected;
    for (const Click& c : clicks)
        expected.push_back(c.expected);
    // Comparing whole lists also catches a click that arrived twice or not at all.
    EXPECT_EQ(view->buttons, expected);

    // Vertical steps keep their sign on axis 1; horizontal ones are negated on axis 2, so wheelX
    // -1 is logged as "1 axis 2".
    struct Step
    {
        int32 wheelX, wheelY;
        const char* expected;
    };
    // The X backend's buttons 4/5 are wheelY +1/-1, 6/7 wheelX -1/+1.
    const Step steps[] = {{0, 1, "1 axis 1"}, {0, -1, "-1 axis 1"}, {-1, 0, "1 axis 2"}, {1, 0, "-1 axis 2"}};
    for (const Step& s : steps)
    {
        Platform::DisplayEvent wheel;
        wheel.kind = Platform::DisplayEventKind::kWheel;
        wheel.window = window->getPlatformWindow();
        wheel.x = wheel.y = 20;
        wheel.wheelX = s.wheelX;
        wheel.wheelY = s.wheelY;
        UWindow::dispatchEvent(wheel);
        // Stops the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(view->wheels.empty());
        EXPECT_EQ(view->wheels.back(), s.expected);
    }
    window->release();
}

} // namespace
