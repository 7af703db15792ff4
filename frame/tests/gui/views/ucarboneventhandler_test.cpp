#include "gui/views/ucarboneventhandler.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/views/uview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/utimer.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace
{

using Platform::DisplayEvent;
using Platform::DisplayEventKind;

// The controller's clock for these tests: it moves by `tick` at every read.
int64 clockNow = 0;
int64 clockTick = 0;
int64 testClock()
{
    const int64 now = clockNow;
    clockNow += clockTick;
    return now;
}

// Makes the loop the handler's while it lives; what is still in use is given
// back before the loop goes.
struct InstalledLoop
{
    explicit InstalledLoop(Platform::EventLoop& loop) { UCarbonEventHandler::instance().setEventLoop(&loop); }
    ~InstalledLoop()
    {
        UCarbonEventHandler& handler = UCarbonEventHandler::instance();
        while (handler.getTimerUseCount() > 0)
            handler.releaseTimerUse();
        handler.setEventLoop(nullptr);
    }
};

class EventHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        previousClock = UController::setClock(testClock);
        clockNow = 1000;
        clockTick = 0;
    }
    void TearDown() override
    {
        UCarbonEventHandler::setIdleScreensRelease(&UScreen::releaseIdleScreens);
        UController::instance().setMouseButtons(0);
        UController::setDragDelay(UController::kDefaultDragDelay);
        UController::setClock(previousClock);
        UPlatformDisplay::set(nullptr);
    }
    void post(DisplayEventKind kind)
    {
        DisplayEvent event;
        event.kind = kind;
        event.window = 1;
        display.postEvent(event);
    }

    Platform::HeadlessDisplay display;
    UController::Clock previousClock = nullptr;
};

TEST_F(EventHandlerTest, TheIdleTimerExistsExactlyWhileItIsUsed)
{
    Platform::ManualClock clock;
    Platform::EventLoop loop(nullptr, &clock);
    InstalledLoop installed(loop);
    UCarbonEventHandler& handler = UCarbonEventHandler::instance();

    handler.acquireTimerUse();
    handler.acquireTimerUse();
    EXPECT_TRUE(handler.hasIdleTimer());
    EXPECT_EQ(loop.getNextDeadline(), UCarbonEventHandler::kIdlePeriod); // one timer, first after 0.04 s
    handler.releaseTimerUse();
    EXPECT_TRUE(handler.hasIdleTimer());
    handler.releaseTimerUse();
    EXPECT_FALSE(handler.hasIdleTimer());
    EXPECT_EQ(loop.getNextDeadline(), -1);

    // A release too many does not keep the next use from installing it.
    handler.releaseTimerUse();
    EXPECT_EQ(handler.getTimerUseCount(), 0);
    handler.acquireTimerUse();
    EXPECT_TRUE(handler.hasIdleTimer());
}

// A use taken while no loop is set (before the start-up sets it, or between
// two loops) has its timer as soon as a loop comes, and keeps it over a change
// of loop.
TEST_F(EventHandlerTest, AUseTakenWithoutALoopHasItsTimerOnceALoopComes)
{
    UCarbonEventHandler& handler = UCarbonEventHandler::instance();
    handler.setEventLoop(nullptr);
    handler.acquireTimerUse();
    EXPECT_FALSE(handler.hasIdleTimer());
    Platform::ManualClock clock;
    Platform::EventLoop first(nullptr, &clock);
    Platform::EventLoop second(nullptr, &clock);
    {
        InstalledLoop installed(first);
        EXPECT_TRUE(handler.hasIdleTimer());
        EXPECT_EQ(first.getNextDeadline(), UCarbonEventHandler::kIdlePeriod);
        handler.setEventLoop(&second);
        EXPECT_EQ(first.getNextDeadline(), -1) << "the timer left the first loop";
        EXPECT_EQ(second.getNextDeadline(), UCarbonEventHandler::kIdlePeriod);
        handler.releaseTimerUse();
        EXPECT_FALSE(handler.hasIdleTimer());
    }
    handler.setEventLoop(nullptr);
}

// A view in the controller's idle list that notes what it sees.
class IdleProbe : public UView
{
public:
    void onIdle(int64 time) override
    {
        times.push_back(time);
        runningSeen.push_back(UCarbonEventHandler::isIdlePassRunning());
        if (nested)
        {
            nested = false;
            UCarbonEventHandler::runIdlePass();
            runningSeen.push_back(UCarbonEventHandler::isIdlePassRunning());
        }
    }
    std::vector<int64> times;
    std::vector<bool> runningSeen;
    bool nested = false;
};

int releases = 0;
void countRelease()
{
    releases++;
}

TEST_F(EventHandlerTest, ANestedPassLeavesTheFlagSetAndScreensGoAfterEachPass)
{
    auto* probe = new IdleProbe;
    probe->registerWithController(true);
    probe->nested = true;
    releases = 0;
    UCarbonEventHandler::setIdleScreensRelease(countRelease);

    EXPECT_FALSE(UCarbonEventHandler::isIdlePassRunning());
    UCarbonEventHandler::runIdlePass();
    EXPECT_FALSE(UCarbonEventHandler::isIdlePassRunning());
    // outer onIdle, nested onIdle, and after the nested pass still set
    EXPECT_EQ(probe->runningSeen, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(releases, 2);
    EXPECT_EQ(probe->times, (std::vector<int64>{1000, 1000}));

    probe->releaseRef(); // leaves the idle list
    UCarbonEventHandler::runIdlePass();
    EXPECT_EQ(releases, 3);
}

TEST_F(EventHandlerTest, TheIdleTimerRunsPassesEveryFortyMilliseconds)
{
    Platform::ManualClock clock;
    Platform::EventLoop loop(nullptr, &clock);
    InstalledLoop installed(loop);
    UCarbonEventHandler& handler = UCarbonEventHandler::instance();
    releases = 0;
    UCarbonEventHandler::setIdleScreensRelease(countRelease);
    handler.acquireTimerUse();

    loop.runOnce(0, {});
    EXPECT_EQ(releases, 0);
    clock.advance(UCarbonEventHandler::kIdlePeriod - 1);
    loop.runOnce(0, {});
    EXPECT_EQ(releases, 0);
    clock.advance(1);
    loop.runOnce(0, {});
    EXPECT_EQ(releases, 1);
    clock.advance(UCarbonEventHandler::kIdlePeriod);
    loop.runOnce(0, {});
    EXPECT_EQ(releases, 2);
    // A late pass: the next one still waits a whole period.
    clock.advance(UCarbonEventHandler::kIdlePeriod * 7 / 4);
    loop.runOnce(0, {});
    EXPECT_EQ(releases, 3);
    EXPECT_EQ(loop.getNextDeadline(), clock.now() + UCarbonEventHandler::kIdlePeriod);
    clock.advance(UCarbonEventHandler::kIdlePeriod * 3 / 4);
    loop.runOnce(0, {});
    EXPECT_EQ(releases, 3);
    clock.advance(UCarbonEventHandler::kIdlePeriod / 4);
    loop.runOnce(0, {});
    EXPECT_EQ(releases, 4);

    handler.releaseTimerUse();
    clock.advance(UCarbonEventHandler::kIdlePeriod);
    loop.runOnce(0, {});
    EXPECT_EQ(releases, 4);
}

// Runs the idle timer's passes a busy period apart, the controller's clock
// moving with the loop's, until the spell turns quiet; answers the passes.
int runUntilQuiet(Platform::ManualClock& clock, Platform::EventLoop& loop)
{
    int passes = 0;
    while (!UCarbonEventHandler::isQuiet() && passes < 1000)
    {
        clock.advance(UCarbonEventHandler::kIdlePeriod);
        clockNow += UCarbonEventHandler::kIdlePeriod / 1'000'000;
        passes += loop.runOnce(0, {});
    }
    return passes;
}

// Nothing to follow for a second: the passes come a quiet period apart, and
// each thing a client may follow brings the next one a busy period from now.
TEST_F(EventHandlerTest, AQuietSpellStretchesThePassesUntilSomethingHappens)
{
    Platform::ManualClock clock;
    Platform::EventLoop loop(nullptr, &clock);
    InstalledLoop installed(loop);
    UCarbonEventHandler& handler = UCarbonEventHandler::instance();
    UController::instance(); // the host the queues tell
    FMessenger messenger;
    FDependencies registry;
    CmObject receiver, subject, dependent;
    registry.addDependent(&subject, &dependent);
    handler.acquireTimerUse();

    // Every pass of the first second is busy; the one that ends it is quiet.
    const int busyPasses = int(UCarbonEventHandler::kQuietAfter * 1'000'000 / UCarbonEventHandler::kIdlePeriod);
    EXPECT_EQ(runUntilQuiet(clock, loop), busyPasses);
    EXPECT_EQ(loop.getNextDeadline(), clock.now() + UCarbonEventHandler::kQuietPeriod);
    clock.advance(UCarbonEventHandler::kQuietPeriod);
    clockNow += UCarbonEventHandler::kQuietPeriod / 1'000'000;
    EXPECT_EQ(loop.runOnce(0, {}), 1);
    EXPECT_TRUE(UCarbonEventHandler::isQuiet());
    EXPECT_EQ(loop.getNextDeadline(), clock.now() + UCarbonEventHandler::kQuietPeriod);

    struct Case
    {
        const char* what;
        std::function<void()> happen;
    };
    const Case cases[] = {
        {"an event dispatched",
         []
         {
             DisplayEvent event;
             event.kind = DisplayEventKind::kMotion;
             UCarbonEventHandler::dispatch(event);
         }},
        {"a message posted", [&] { messenger.postMessage(&receiver, new FMessage("Wake"), false); }},
        {"a change notice deferred", [&] { registry.deferChanged(&subject, 1); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        clock.advance(UCarbonEventHandler::kQuietPeriod / 2);
        c.happen();
        handler.processNextEvent(); // the main loop's turn: it sees what was queued
        EXPECT_FALSE(UCarbonEventHandler::isQuiet());
        EXPECT_EQ(loop.getNextDeadline(), clock.now() + UCarbonEventHandler::kIdlePeriod);
        messenger.deliverMessages();
        registry.flushDeferred();
        // And it is quiet again after another second.
        EXPECT_EQ(runUntilQuiet(clock, loop), busyPasses);
    }

    // A pending message timer is due at a time of its own: no spell begins
    // while one waits.
    auto* timer = new UMessageTimer(&receiver, 5000, new FMessage("Later"));
    clock.advance(UCarbonEventHandler::kQuietPeriod);
    clockNow += UCarbonEventHandler::kQuietPeriod / 1'000'000;
    loop.runOnce(0, {});
    EXPECT_FALSE(UCarbonEventHandler::isQuiet());
    EXPECT_EQ(loop.getNextDeadline(), clock.now() + UCarbonEventHandler::kIdlePeriod);
    timer->release(); // cancelled; the next pass sweeps it
    runUntilQuiet(clock, loop);
    EXPECT_EQ(UMessageTimer::countPending(), 0);
}

// A message posted on another thread wakes a loop that sleeps through a
// quiet spell, however far its next timer is.
TEST_F(EventHandlerTest, AMessagePostedElsewhereWakesAQuietLoop)
{
    Platform::ManualClock clock;
    Platform::EventLoop loop(nullptr, &clock);
    InstalledLoop installed(loop);
    UCarbonEventHandler& handler = UCarbonEventHandler::instance();
    UController::instance();
    FMessenger messenger;
    CmObject receiver;
    handler.acquireTimerUse();
    runUntilQuiet(clock, loop);
    ASSERT_TRUE(UCarbonEventHandler::isQuiet());
    // The quiet pass is now an hour away on the loop's clock: without the
    // wake this wait would outlast the test's time limit.
    clock.advance(-3'600'000'000'000);
    std::thread poster([&] { messenger.postMessage(&receiver, new FMessage("Wake"), false); });
    loop.runOnce(-1, {});
    poster.join();
    EXPECT_TRUE(messenger.hasMessages(nullptr));
    messenger.deliverMessages();
}

TEST_F(EventHandlerTest, PumpTimeoutsFollowTheTimeSinceTheLastPump)
{
    clockNow = 5000;
    UCarbonEventHandler::pumpDrawingEvents();
    struct Case
    {
        int64 at;
        double timeout;
    } cases[] = {{5000, 0.01}, {5009, 0.01}, {5010, 0.0005}, {9000, 0.0005}};
    for (const Case& c : cases)
    {
        clockNow = c.at;
        EXPECT_DOUBLE_EQ(UCarbonEventHandler::getPumpTimeout(), c.timeout) << c.at;
    }
}

TEST_F(EventHandlerTest, PumpingDrawsOnlyWhatWaitsToBeDrawn)
{
    Platform::WindowId window = display.createWindow({0, 0, 20, 20}, "w");
    display.showWindow(window);
    post(DisplayEventKind::kKeyPress);
    // No toolkit window owns the platform one: the pump takes the exposure
    // from the region and leaves the key queued.
    UCarbonEventHandler::pumpDrawingEvents();
    DisplayEvent event;
    ASSERT_TRUE(display.nextEvent(event));
    EXPECT_EQ(event.kind, DisplayEventKind::kKeyPress);
}

TEST_F(EventHandlerTest, PumpingDrawsAWindowsUpdateRegion)
{
    auto* window = new UWindow(Veltraxon::Rect(0, 0, 30, 20), u"pumped");
    window->show();
    const Platform::WindowId id = window->getPlatformWindow();
    ASSERT_FALSE(display.getUpdateRegion(id)->isEmpty());
    display.clearPresented();
    UCarbonEventHandler::pumpDrawingEvents();
    EXPECT_TRUE(display.getUpdateRegion(id)->isEmpty());
    ASSERT_EQ(display.getPresented().size(), 1u);
    EXPECT_EQ(display.getPresented()[0].second, (Platform::PixelRect{0, 0, 30, 20}));
    window->hide();
    window->releaseRef();
}

TEST_F(EventHandlerTest, WaitingForADrag)
{
    struct Case
    {
        const char* name;
        bool buttonDown;
        int32 delay;
        int64 tick; // milliseconds that pass at every clock read
        std::vector<DisplayEventKind> events;
        bool drag;
    } cases[] = {
        {"button already up", false, 200, 0, {DisplayEventKind::kMotion}, false},
        {"release before any drag", true, 200, 0, {DisplayEventKind::kButtonRelease}, false},
        {"a new press", true, 200, 0, {DisplayEventKind::kButtonPress}, false},
        {"delay 0: the first drag", true, 0, 0, {DisplayEventKind::kMotion}, true},
        {"drag inside the delay keeps waiting",
         true,
         200,
         10,
         {DisplayEventKind::kMotion, DisplayEventKind::kMotion, DisplayEventKind::kButtonRelease},
         false},
        {"drag after the delay",
         true,
         200,
         150,
         {DisplayEventKind::kMotion, DisplayEventKind::kMotion},
         true},
        {"drag inside the delay, then the time runs out", true, 200, 10, {DisplayEventKind::kMotion}, true},
        {"key presses do not count",
         true,
         200,
         0,
         {DisplayEventKind::kKeyPress, DisplayEventKind::kButtonRelease},
         false},
    };
    for (const Case& c : cases)
    {
        DisplayEvent drained;
        while (display.nextEvent(drained))
        {
        }
        for (DisplayEventKind kind : c.events)
            post(kind);
        UController::instance().setMouseButtons(c.buttonDown ? 1 : 0);
        UController::setDragDelay(c.delay);
        clockNow = 1000;
        clockTick = c.tick;
        EXPECT_EQ(UCarbonEventHandler::waitForDrag(), c.drag) << c.name;
    }
}

TEST(EventHandlerKeys, PlatformModifiersBecomeTheToolkits)
{
    struct Case
    {
        uint32 platform;
        uint32 toolkit;
    } cases[] = {{0, 0},      {0x100, 4},   {0x200, 1},   {0x800, 2},
                 {0x1000, 8}, {0x1900, 14}, {0x1B00, 15}, {0x80FF, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(UCarbonEventHandler::toToolkitModifiers(c.platform), c.toolkit) << std::hex << c.platform;
}

TEST(EventHandlerKeys, EveryKeyOfTheTableGivesItsVirtualKeyAlone)
{
    const std::pair<uint16, int32> table[] = {
        {1, 51},   {2, 48},   {4, 36},   {5, 113},  {6, 53},   {7, 49},   {9, 119},  {10, 115},
        {11, 123}, {12, 126}, {13, 124}, {14, 125}, {15, 116}, {16, 121}, {18, 105}, {19, 76},
        {23, 114}, {22, 117}, {24, 82},  {25, 83},  {26, 84},  {27, 85},  {28, 86},  {29, 87},
        {30, 88},  {31, 89},  {32, 91},  {33, 92},  {34, 67},  {35, 69},  {37, 78},  {38, 65},
        {39, 75},  {40, 122}, {41, 120}, {42, 99},  {43, 118}, {44, 96},  {45, 97},  {46, 98},
        {47, 100}, {48, 101}, {49, 109}, {50, 103}, {51, 111}, {52, 71},  {57, 81},
    };
    ASSERT_EQ(std::size(table), 47u);
    for (const auto& [virtualKey, keyCode] : table)
    {
        uint16 character = 99, key = 99;
        // The character typed does not matter for these keys.
        EXPECT_TRUE(UCarbonEventHandler::translateKey('x', keyCode, 'x', character, key)) << keyCode;
        EXPECT_EQ(key, virtualKey) << keyCode;
        EXPECT_EQ(character, 0) << keyCode;
    }
}

TEST(EventHandlerKeys, CharactersAndTheirVirtualKeys)
{
    struct Case
    {
        const char* name;
        uint16 charCode;
        int32 keyCode;
        int32 layout;
        uint16 character;
        uint16 virtualKey;
        bool result;
    } cases[] = {
        {"control-A", 1, 0, 'a', 'a', 0x91, true},
        {"control-Z", 26, 6, 'z', 'z', 0xAA, true},
        {"A", 'A', 0, 'a', 'A', 0x91, true},
        {"digit 0", '0', 29, '0', '0', 0x80, true},
        {"digit 9", '9', 25, '9', '9', 0x89, true},
        {"without layout the typed letter", 'q', 12, -1, 'q', 0xA1, true},
        {"layout wins over the typed character", '!', 18, '1', '!', 0x81, true},
        {"a sign has no virtual key", '-', 27, '-', '-', 0, true},
        {"a character beyond Latin-1", 0x430, 0, 0x430, 0x430, 0, true},
        {"nothing at all", 0, -1, 0, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        uint16 character = 99, key = 99;
        EXPECT_EQ(UCarbonEventHandler::translateKey(c.charCode, c.keyCode, c.layout, character, key),
                  c.result)
            << c.name;
        EXPECT_EQ(character, c.character) << c.name;
        EXPECT_EQ(key, c.virtualKey) << c.name;
    }
    uint16 character = 0, key = 0;
    UCarbonEventHandler::translateKey(0, 53, -1, character, key);
    EXPECT_EQ(key, 6); // Escape
}

TEST(EventHandlerKeys, KeyRecordsBecomeKeyCodes)
{
    struct Case
    {
        const char* name;
        uint32_t keycode;
        uint32_t keysym;
        uint32_t typedKeysym; // what the layout types with the held keys; 0 from a display without layout
        uint32_t modifiers;
        UKeyCode key;
    } cases[] = {
        {"Ctrl+A is command-a", 38, 'a', 0, DisplayEvent::kControl, UKeyCode('a', 0x91, UKeyCode::kCommand)},
        {"Shift+b", 56, 'b', 0, DisplayEvent::kShift, UKeyCode('B', 0x92, UKeyCode::kShift)},
        {"page down", 117, 0xFF56, 0, 0, UKeyCode(0, 16, 0)},
        {"Shift+Tab", 23, 0xFF09, 0xFE20, DisplayEvent::kShift, UKeyCode(0, 2, UKeyCode::kShift)},
        {"Super+Alt+1", 10, '1', '1', DisplayEvent::kMeta | DisplayEvent::kAlt,
         UKeyCode('1', 0x81, UKeyCode::kControl | UKeyCode::kOption)},
        // Shifted signs type the sign while the key's place still names the
        // digit, so Shift+1 commands stay and a text field gets '!'.
        {"Shift+1 types an exclamation mark", 10, '1', '!', DisplayEvent::kShift,
         UKeyCode('!', 0x81, UKeyCode::kShift)},
        // On a sign key the Shift that chose the sign is spent on it.
        {"Shift+= types a plus", 21, '=', '+', DisplayEvent::kShift, UKeyCode('+', 0, 0)},
        {"Ctrl+Shift+= is command-plus", 21, '=', '+', DisplayEvent::kControl | DisplayEvent::kShift,
         UKeyCode('+', 0, UKeyCode::kCommand)},
        {"Shift+- types an underscore", 20, '-', '_', DisplayEvent::kShift, UKeyCode('_', 0, 0)},
        {"a sign that needs no Shift keeps it", 21, '=', '=', DisplayEvent::kShift,
         UKeyCode('=', 0, UKeyCode::kShift)},
        {"Caps Lock types a capital", 38, 'a', 'A', 0, UKeyCode('A', 0x91, 0)},
        {"Ctrl+Shift+A is still command-shift-a", 38, 'a', 'A', DisplayEvent::kControl | DisplayEvent::kShift,
         UKeyCode('a', 0x91, UKeyCode::kCommand | UKeyCode::kShift)},
        {"the third level types its sign", 24, 'q', '@', 0, UKeyCode('@', 0x91 + 16, 0)},
    };
    for (const Case& c : cases)
    {
        DisplayEvent event;
        event.kind = DisplayEventKind::kKeyPress;
        event.keycode = c.keycode;
        event.keysym = c.keysym;
        event.typedKeysym = c.typedKeysym;
        event.modifiers = c.modifiers;
        UKeyCode key;
        EXPECT_TRUE(UCarbonEventHandler::keyFromEvent(event, key)) << c.name;
        EXPECT_EQ(key.character, c.key.character) << c.name;
        EXPECT_EQ(key.virtualKey, c.key.virtualKey) << c.name;
        EXPECT_EQ(key.modifiers, c.key.modifiers) << c.name;
    }
}

} // namespace
