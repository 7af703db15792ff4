/*
 * Drives USwitch and USwitchBase through clicks, holds, the Return key, hover, drawing and
 * messages, on a headless display and a fake clock. Where a switch waits for a release or for time
 * to pass, onMouseDown and onKeyDown stay in a loop of idle passes; each pass calls the test's
 * timeline.step. A test therefore sets buttons and step first, makes the call, and then reads the
 * results. LoggingValue and the UI event handlers write what happened into the fixture's logs, and
 * the film strips carry their frame number in the red channel, so pixels show which frame was
 * drawn.
 */
#include "gui/controls/uswitch.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uieventcollection.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"

#include "controltracking.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// The fake clock every idle pass of a gesture advances by 10 ms.
using ControlTesting::fakeClock;
using ControlTesting::fakeNow;
using ControlTesting::Timeline;

// Handlers are stored in the shared UIEventCollection and reach the running test's log only
// through this pointer. SetUp points it at the fixture's vector and TearDown clears it, so an
// event fired in between tests writes nowhere.
std::vector<std::string>* eventLog = nullptr;

// Logs the switch event it is stored for when it starts.
class EventLogHandler : public UIEventHandler
{
public:
    explicit EventLogHandler(int32 kind) : kind(kind) {}
    void start() override
    {
        if (eventLog) eventLog->push_back("event " + std::to_string(kind));
        finished();
    }
    int32 kind;
};

// A value that logs its edits (with the fake time), its plain settings and
// its edit brackets.
class LoggingValue : public UIntValue
{
public:
    LoggingValue(int32 min, int32 max, std::vector<std::string>* log) : UIntValue(min, max), log(log)
    {
        setImmediateNotify(true);
    }
    // Logs the edit with the fake time, then sets inEdit around the base call. A setValue made
    // during that call is part of the edit and gets no "plain" line of its own.
    void editValue(int32 number) override
    {
        log->push_back("edit " + std::to_string(number) + " @" + std::to_string(fakeNow));
        inEdit = true;
        UIntValue::editValue(number);
        inEdit = false;
    }
    // "plain" marks a change that did not come through editValue. The click tests use it to tell a
    // button's quiet release, "plain 0", from a push's second edit, "edit 0 @1000".
    void setValue(int32 number) override
    {
        if (!inEdit && log) log->push_back("plain " + std::to_string(number));
        UIntValue::setValue(number);
    }
    void beginEdit() override
    {
        log->push_back("begin");
        UIntValue::beginEdit();
    }
    void endEdit() override
    {
        log->push_back("end");
        UIntValue::endEdit();
    }

    std::vector<std::string>* log;
    bool inEdit = false;
};

// The owner that receives "Switch Mouse Down" and "Interpret".
class Owner : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        // The suffixes appear only when the objects in the message are the very ones expected, so
        // a single string comparison checks tag, value and control: "Switch Mouse Down tag 77
        // value control".
        if (message.isMessage("Switch Mouse Down"))
        {
            log.push_back("Switch Mouse Down tag " + std::to_string(message.getInt("Tag")) +
                          (message.getObject("Value") == expectedValue ? " value" : "") +
                          (message.getObject("Control") == expectedControl ? " control" : ""));
            return answer;
        }
        if (message.isMessage("Interpret"))
        {
            log.push_back("perform");
            return true;
        }
        return false;
    }
    std::vector<std::string> log;
    CmObject* expectedValue = nullptr;
    CmObject* expectedControl = nullptr;
    bool answer = true;
};

// A film strip whose frame i is a solid colour of red 20 * (i + 1), so that
// a pixel read names the frame drawn.
UDIBitmap* makeStrip(int32 width, int32 frameHeight, int32 frames)
{
    // Frame 2 is stored as red 60, and frameShownAt turns 60 / 20 - 1 back into 2. The red fits a
    // byte for up to 12 frames, 240. The caller owns the returned bitmap and can release it once a
    // switch holds it.
    auto* strip = new UDIBitmap(UPoint(width, frameHeight * frames), 24);
    for (int32 i = 0; i < frames; ++i)
        for (int32 y = 0; y < frameHeight; ++y)
            for (int32 x = 0; x < width; ++x)
            {
                uint8* p = strip->getPixel(x, frameHeight * i + y);
                p[0] = 255;
                p[1] = uint8(20 * (i + 1));
                p[2] = 0;
                p[3] = 0;
            }
    strip->pixelsModified();
    return strip;
}

// Provides one window on a headless display and a logging value for each switch added. The
// controller, its clock, the display and eventLog are shared between tests, so TearDown has to
// undo each of them.
class SwitchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The display has to be in place before the window is created and shown on it, and
        // TearDown takes it away only after the window is released.
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 200, 200), u"switches");
        window->show();
        // Time starts at 1000 so that logged edits have fixed stamps: "@1000" is before the first
        // idle pass and "@1020" is after two.
        fakeNow = 1000;
        oldClock = UController::setClock(fakeClock);
        controller().addIdleClient(&timeline);
        controller().setMouseButtons(0);
        controller().setModifiers(0);
        eventLog = &events;
    }
    void TearDown() override
    {
        eventLog = nullptr;
        controller().removeIdleClient(&timeline);
        controller().setMouseButtons(0);
        controller().setModifiers(0);
        controller().setFocusView(nullptr);
        UController::setClock(oldClock);
        window->hide();
        window->releaseRef();
        if (value) value->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    static UController& controller() { return UController::instance(); }

    // A switch of `style` on a logging value min..max, in the window.
    template <typename Switch = USwitch>
    Switch* add(int32 style, int32 min = 0, int32 max = 1, UBitmap* strip = nullptr,
                Rect frame = Rect(20, 20, 60, 40))
    {
        // Drops the fixture's reference to the previous value; a switch left in the window from an
        // earlier call keeps its own. From here on `value` is the new switch's value, while `log`
        // keeps the old entries until the test clears it.
        if (value) value->releaseRef();
        value = new LoggingValue(min, max, &log);
        auto* sw = new Switch(frame, value, strip, style);
        window->addView(sw);
        // Both switch events are hooked, so the tests can see which one fires: turning on logs
        // "event 4", turning off "event 5".
        for (int32 kind : {4, 5})
            UIEventCollection::instance().setHandler(sw, kind, new EventLogHandler(kind));
        return sw;
    }
    // Where a local point of the view lies on the screen.
    static Point screenPoint(UView* view, Point p) { return view->localToGlobal(p); }
    void pointerAt(UView* view, Point p)
    {
        Point g = screenPoint(view, p);
        controller().setMousePosition(g.x, g.y);
    }
    // A press held for `passes` idle passes, released then.
    void holdFor(int passes)
    {
        // `passes` is captured by value because the step runs after this function has returned.
        // The comparison is >=, so the button stays up in every later pass; holdFor(100) from 1000
        // ends at 2000.
        controller().setMouseButtons(1);
        timeline.step = [passes](int pass)
        {
            if (pass >= passes) controller().setMouseButtons(0);
        };
    }
    uint32 pixelOf(UView* view, Point p)
    {
        Point w = p;
        view->toWindowCoords(w);
        return window->getBackBuffer()->getPixel(w.x, w.y);
    }
    // The frame a pixel of the indexed strip names.
    int32 frameShownAt(UView* view, Point p) { return int32((pixelOf(view, p) >> 16) & 0xFF) / 20 - 1; }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    LoggingValue* value = nullptr;
    Timeline timeline;
    std::vector<std::string> log;
    std::vector<std::string> events;
    UController::Clock oldClock = nullptr;
};

using Log = std::vector<std::string>;

// ------------------------------------------------------------------ clicks

TEST_F(SwitchTest, ClicksActByModeAndStyle)
{
    // SetUp left the mouse buttons up, so each press ends before any idle pass and all edits are
    // stamped @1000. `answer` is what onMouseDown returns and need not follow the value:
    // clickthrough changes it and still returns false.
    struct Case
    {
        const char* what;
        int32 style;
        int32 min, max, start;
        int32 modifiers;
        bool bracketing;
        bool answer;
        int32 end;
        Log edits;
        Log fired;
    };
    // On a two-state value push goes up and back down, two edits; on a wider range it takes one
    // step and wraps, 3 to 0 on 0..3. Mode 2 edits to 1 even when the value is 1 already, and mode
    // 11 falls back to push.
    const std::vector<Case> cases = {
        {"push on a two-state value pulses",
         0,
         0,
         1,
         0,
         0,
         false,
         true,
         0,
         {"edit 1 @1000", "edit 0 @1000"},
         {}},
        {"push on 0..3 steps", 0, 0, 3, 1, 0, false, true, 2, {"edit 2 @1000"}, {}},
        {"push on 0..3 wraps at the maximum", 0, 0, 3, 3, 0, false, true, 0, {"edit 0 @1000"}, {}},
        {"button releases quietly", 4, 0, 1, 0, 0, false, true, 0, {"edit 1 @1000", "plain 0"}, {}},
        {"onoff switches on", 1, 0, 1, 0, 0, false, true, 1, {"edit 1 @1000"}, {"event 4"}},
        {"onoff switches off", 1, 0, 1, 1, 0, false, true, 0, {"edit 0 @1000"}, {"event 5"}},
        {"on stays on", 2, 0, 1, 1, 0, false, true, 1, {"edit 1 @1000"}, {"event 4"}},
        {"off", 3, 0, 1, 1, 0, false, true, 0, {"edit 0 @1000"}, {"event 5"}},
        {"multiple steps", 8, 0, 4, 2, 0, false, true, 3, {"edit 3 @1000"}, {}},
        {"other modes push", 11, 0, 1, 0, 0, false, true, 0, {"edit 1 @1000", "edit 0 @1000"}, {}},
        {"clickthrough acts and passes the click on",
         1 | USwitchBase::kClickThrough,
         0,
         1,
         0,
         0,
         false,
         false,
         1,
         {"edit 1 @1000"},
         {"event 4"}},
        {"modifiedclick ignores a plain click",
         1 | USwitchBase::kModifiedClick,
         0,
         1,
         0,
         0,
         false,
         false,
         0,
         {},
         {}},
        {"modifiedclick takes a shift-click",
         1 | USwitchBase::kModifiedClick,
         0,
         1,
         0,
         UController::kShift,
         false,
         true,
         1,
         {"edit 1 @1000"},
         {"event 4"}},
        {"bracketing surrounds the change",
         0,
         0,
         1,
         0,
         0,
         true,
         true,
         0,
         {"begin", "edit 1 @1000", "edit 0 @1000", "end"},
         {}},
        {"bracketing onoff", 1, 0, 1, 0, 0, true, true, 1, {"begin", "edit 1 @1000", "end"}, {"event 4"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        USwitch* sw = add(c.style, c.min, c.max);
        value->setEditBracketing(c.bracketing);
        value->setValue(c.start);
        log.clear();
        events.clear();
        controller().setModifiers(c.modifiers);
        EXPECT_EQ(sw->onMouseDown(Point(5, 5)), c.answer);
        EXPECT_EQ(value->getValue(), c.end);
        EXPECT_EQ(log, c.edits);
        EXPECT_EQ(events, c.fired);
        EXPECT_FALSE(sw->isPressed());
        controller().setModifiers(0);
        window->removeView(sw);
        sw->releaseRef();
    }
}

TEST_F(SwitchTest, PushStepsThroughEveryStateAndNeverPulses)
{
    USwitch* sw = add(0, 0, 3);
    std::vector<int32> seen;
    for (int i = 0; i < 5; ++i)
    {
        sw->onMouseDown(Point(5, 5));
        seen.push_back(value->getValue());
    }
    EXPECT_EQ(seen, (std::vector<int32>{1, 2, 3, 0, 1}));
    // rfind with position 0 can match only at the start, so this requires every entry to begin
    // with "edit". A quiet setting at the release would show up as "plain".
    for (const std::string& entry : log)
        EXPECT_EQ(entry.rfind("edit", 0), 0u) << entry; // no release setting
}

TEST_F(SwitchTest, ATrackedPressReleasedOutsideLeavesTheValue)
{
    USwitch* sw = add(0);
    pointerAt(sw, Point(5, 5));
    controller().setMouseButtons(1);
    bool pressedInside = false;
    timeline.step = [&](int pass)
    {
        if (pass == 1)
        {
            // The pressed state is read before the pointer moves away, since the loop would see it
            // outside right after this pass.
            pressedInside = sw->isPressed();
            pointerAt(sw, Point(100, 100));
        }
        if (pass == 2) controller().setMouseButtons(0);
    };
    EXPECT_TRUE(sw->onMouseDown(Point(5, 5)));
    EXPECT_TRUE(pressedInside);
    EXPECT_FALSE(sw->isPressed());
    EXPECT_EQ(value->getValue(), 0);
    EXPECT_TRUE(log.empty());

    // Back inside before the release: the click counts.
    timeline.passes = 0;
    // Only the pass counter was reset; the clock still stands at 1020 from the first gesture.
    // Leaving and coming back within one press does not cancel it, as the pointer's place at the
    // release is what counts.
    timeline.step = [&](int pass)
    {
        if (pass == 1) pointerAt(sw, Point(100, 100));
        if (pass == 2) pointerAt(sw, Point(5, 5));
        if (pass == 3) controller().setMouseButtons(0);
    };
    controller().setMouseButtons(1);
    EXPECT_TRUE(sw->onMouseDown(Point(5, 5)));
    EXPECT_EQ(log, (Log{"edit 1 @1050", "edit 0 @1050"})); // 1020 + three passes
}

TEST_F(SwitchTest, ThePlatformPointerEndsTheGestureWhenTheReleaseWentElsewhere)
{
    // The recorded buttons stay held (the release reached another program);
    // the pointer the display reports is what counts, there and for inside.
    USwitch* sw = add(0);
    const Point inside = screenPoint(sw, Point(5, 5));
    const Point outside = screenPoint(sw, Point(100, 100));
    controller().setMouseButtons(1);
    display.setPointer(inside.x, inside.y, 1);
    timeline.step = [&](int pass)
    {
        if (pass == 2) display.setPointer(inside.x, inside.y, 0);
    };
    EXPECT_TRUE(sw->onMouseDown(Point(5, 5)));
    // The loop stopped in pass 2 on the display's button state alone; had it followed the
    // controller, whose button is still 1, it would not have ended.
    EXPECT_EQ(timeline.passes, 2);
    EXPECT_EQ(log, (Log{"edit 1 @1020", "edit 0 @1020"}));

    log.clear();
    timeline.passes = 0;
    display.setPointer(outside.x, outside.y, 1);
    timeline.step = [&](int pass)
    {
        if (pass == 2) display.setPointer(outside.x, outside.y, 0);
    };
    EXPECT_TRUE(sw->onMouseDown(Point(5, 5)));
    EXPECT_TRUE(log.empty()); // released outside
    controller().setMouseButtons(0);
}

TEST_F(SwitchTest, ModesThatActAtMouseDownChangeTheValueBeforeTheRelease)
{
    struct Case
    {
        const char* what;
        int32 style;
        bool bracketing;
        int32 start;
        int32 whileHeld;
        bool waits; // else it is done before any idle pass
    };
    const std::vector<Case> cases = {
        {"off", 3, false, 1, 0, false},
        {"repeat", 7, false, 0, 1, true},
        {"immediate push", USwitchBase::kImmediate, false, 0, 1, true},
        {"clickthrough onoff", 1 | USwitchBase::kClickThrough, false, 0, 1, false},
        {"bracketing push", 0, true, 0, 1, true},
        {"bracketing onoff", 1, true, 0, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        USwitch* sw = add(c.style);
        value->setEditBracketing(c.bracketing);
        value->setValue(c.start);
        pointerAt(sw, Point(5, 5));
        // -1 is outside the value's range 0..1, so it would show that the first pass never ran.
        int32 seen = -1;
        timeline.passes = 0;
        controller().setMouseButtons(1);
        timeline.step = [&](int pass)
        {
            // The button is still down in pass 1, so a value that has changed by now was changed
            // at mouse down.
            if (pass == 1) seen = value->getValue();
            // A tracked switch would now see the pointer outside.
            pointerAt(sw, Point(150, 150));
            if (pass == 3) controller().setMouseButtons(0);
        };
        sw->onMouseDown(Point(5, 5));
        if (c.waits)
            EXPECT_EQ(seen, c.whileHeld);
        else
        {
            EXPECT_EQ(timeline.passes, 0);
            EXPECT_EQ(value->getValue(), c.whileHeld);
        }
        // A mode that acts without waiting returns before pass 3, so the button would still be
        // down for the next case.
        controller().setMouseButtons(0);
        window->removeView(sw);
        sw->releaseRef();
    }
}

TEST_F(SwitchTest, RepeatSetsTheMaximumAgainAfter650ThenEvery50Milliseconds)
{
    USwitch* sw = add(7);
    holdFor(100); // one second of 10 ms passes
    EXPECT_TRUE(sw->onMouseDown(Point(5, 5)));
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log.front(), "edit 1 @1000");
    EXPECT_EQ(log.back(), "edit 0 @2000");
    // First repeat strictly after 650 ms, then strictly after 50 ms each.
    std::vector<int64> times;
    // Skips the first entry, the press, and the last, the release; both were checked above. "edit
    // 1 @" is eight characters long, so substr(8) leaves only the time.
    for (size_t i = 1; i + 1 < log.size(); ++i)
    {
        EXPECT_EQ(log[i].rfind("edit 1 @", 0), 0u) << log[i];
        times.push_back(std::stoll(log[i].substr(8)));
    }
    // 650 ms after 1000 is 1650, which is not yet strictly more, so the first repeat comes in the
    // pass at 1660. The same rule turns 50 ms into six passes, 60 ms. After 1960 the next would be
    // 2020, past the release at 2000, which leaves six repeats.
    EXPECT_EQ(times.front(), 1660);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_EQ(times[i] - times[i - 1], 60);
    EXPECT_EQ(times.size(), 6u); // 1660, 1720 ... 1960
}

TEST_F(SwitchTest, TheReturnKeyPressesFor130Milliseconds)
{
    struct Case
    {
        const char* what;
        int32 mode;
        int32 min, max, start;
        bool bracketing;
        Log edits;
    };
    // The clock ends this press, not a button: 130 ms is 13 passes, so the second edit is stamped
    // 1130. The "plain 0" of a button carries no stamp. Modes 3, 5 and 8 ignore the key, yet
    // onKeyDown returns true for them as well.
    const std::vector<Case> cases = {
        {"push pulses", 0, 0, 1, 0, false, {"edit 1 @1000", "edit 0 @1130"}},
        {"on pulses", 2, 0, 1, 0, false, {"edit 1 @1000", "edit 0 @1130"}},
        {"repeat pulses", 7, 0, 1, 0, false, {"edit 1 @1000", "edit 0 @1130"}},
        {"button releases quietly", 4, 0, 1, 0, false, {"edit 1 @1000", "plain 0"}},
        {"push on 0..3 steps once", 0, 0, 3, 2, false, {"edit 3 @1000"}},
        {"onoff toggles", 1, 0, 1, 0, false, {"edit 1 @1000"}},
        {"onoff bracketed", 1, 0, 1, 1, true, {"begin", "edit 0 @1000", "end"}},
        {"bracketed pulse", 0, 0, 1, 0, true, {"begin", "edit 1 @1000", "edit 0 @1130", "end"}},
        {"off does nothing", 3, 0, 1, 1, false, {}},
        {"menu does nothing", 5, 0, 1, 0, false, {}},
        {"multiple does nothing", 8, 0, 3, 0, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        USwitch* sw = add(c.mode, c.min, c.max);
        value->setEditBracketing(c.bracketing);
        value->setValue(c.start);
        log.clear();
        events.clear();
        // The case before may have run the clock forward, so it is set back to keep the expected
        // stamps the same.
        fakeNow = 1000;
        EXPECT_TRUE(sw->onKeyDown(UKeyCode(0, UKeyCode::kReturn, 0)));
        EXPECT_EQ(log, c.edits);
        EXPECT_TRUE(events.empty()); // the key fires no UI event
        EXPECT_FALSE(sw->isPressed());
        window->removeView(sw);
        sw->releaseRef();
    }
}

TEST_F(SwitchTest, OnlyReturnOnAnEnabledValueActs)
{
    USwitch* sw = add(1);
    EXPECT_FALSE(sw->onKeyDown(UKeyCode(u'a', 0, 0)));
    EXPECT_FALSE(sw->onKeyDown(UKeyCode(0, UKeyCode::kReturn + 1, 0)));
    EXPECT_EQ(value->getValue(), 0);

    value->setEnabled(false);
    log.clear();
    // With a disabled value the switch still takes the key and the click, and both calls return
    // true, but nothing is edited, bracketed or fired.
    EXPECT_TRUE(sw->onKeyDown(UKeyCode(0, UKeyCode::kReturn, 0)));
    EXPECT_TRUE(sw->onMouseDown(Point(5, 5)));
    EXPECT_EQ(value->getValue(), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(events.empty());
}

TEST_F(SwitchTest, NotifyAndPostSwitchesTellTheOwner)
{
    Owner owner;
    for (int32 mode : {9, 10})
    {
        SCOPED_TRACE(mode);
        USwitch* sw = add(mode);
        owner.log.clear();
        owner.expectedValue = value;
        owner.expectedControl = sw;
        // No owner: nothing is sent.
        EXPECT_FALSE(sw->sendMouseDownMessage());
        // Makes owner the receiver and 77 the tag that comes back in the message. It is undone at
        // the end of the round, because the fixture's last value outlives the local owner.
        value->setController(&owner, 77, false);
        // Delivered before the first idle pass (9), or posted and delivered
        // by that pass after its clients ran (10).
        controller().setMouseButtons(1);
        // 99 cannot be a real log size here, so a gesture without any idle pass would fail the
        // comparison in both modes.
        size_t atFirstPass = 99;
        timeline.step = [&](int pass)
        {
            if (pass == 1) atFirstPass = owner.log.size();
            if (pass >= 3) controller().setMouseButtons(0);
        };
        EXPECT_TRUE(sw->onMouseDown(Point(5, 5)));
        EXPECT_EQ(atFirstPass, mode == 9 ? 1u : 0u);
        EXPECT_EQ(owner.log, (Log{"Switch Mouse Down tag 77 value control"}));
        EXPECT_EQ(timeline.passes, 3); // held until the release
        EXPECT_EQ(value->getValue(), 0);

        // Return: at least 130 ms of press.
        owner.log.clear();
        fakeNow = 5000;
        EXPECT_TRUE(sw->onKeyDown(UKeyCode(0, UKeyCode::kReturn, 0)));
        EXPECT_GE(fakeNow, 5130);
        // A posted message may still wait in the queue when the key press ends, so it is delivered
        // before the count.
        if (mode == 10) FMessenger::instance()->deliverMessages();
        EXPECT_EQ(owner.log.size(), 1u);

        // A disabled value sends nothing.
        value->setEnabled(false);
        EXPECT_FALSE(sw->sendMouseDownMessage());
        value->setController(nullptr, 0, false);
        window->removeView(sw);
        sw->releaseRef();
        timeline.passes = 0;
    }
}

TEST_F(SwitchTest, MenuSwitchesPopUpTheValuesStates)
{
    struct Popped
    {
        Point at;
        bool noCurrentItem = false;
        int calls = 0;
    };
    // Static because the replacement pop-up is a lambda without captures and can reach only such a
    // variable. It keeps its contents between runs, hence the reset on the next line.
    static Popped popped;
    popped = Popped();
    auto* before = USwitchBase::setMenuPopup(
        [](const Point& at, UValue* v, bool, bool noCurrentItem) -> int32
        {
            popped.at = at;
            popped.noCurrentItem = noCurrentItem;
            ++popped.calls;
            // Acts like a menu in which state 2 was picked. Mode 5 keeps that 2; mode 6 is set
            // back to 0 afterwards by a plain setting.
            v->beginEdit();
            v->setValue(2);
            v->endEdit();
            return 2;
        });
    USwitch* menu = add(5, 0, 3);
    EXPECT_TRUE(menu->onMouseDown(Point(5, 5)));
    EXPECT_EQ(value->getValue(), 2);
    EXPECT_FALSE(popped.noCurrentItem);
    EXPECT_EQ(popped.at, screenPoint(menu, Point(0, menu->getHeight())));
    EXPECT_FALSE(menu->isPressed());

    USwitch* command = add(6, 0, 3);
    EXPECT_TRUE(command->onMouseDown(Point(5, 5)));
    EXPECT_TRUE(popped.noCurrentItem);
    EXPECT_EQ(value->getValue(), 0); // set back after the menu
    EXPECT_EQ(log.back(), "plain 0");
    EXPECT_EQ(popped.calls, 2);
    // The hook belongs to the class, not to one switch, so the former one has to be put back for
    // later tests.
    USwitchBase::setMenuPopup(before);
}

TEST_F(SwitchTest, AnActionSwitchPerformsOnceAndReturnsToZero)
{
    Owner handler;
    GCommandManager::instance().addHandler(&handler);
    USwitch* sw = add(USwitchBase::kAction);
    sw->setAction("Transport", "Start");
    EXPECT_TRUE(sw->onMouseDown(Point(5, 5)));
    EXPECT_EQ(handler.log, (Log{"perform"}));
    // LoggingValue leaves out a setValue made while an edit is still running, so a return to 0 at
    // that point leaves no entry in the log.
    EXPECT_EQ(value->getValue(), 0);
    EXPECT_EQ(log, (Log{"edit 1 @1000"})); // the release sets nothing

    // Without an action nothing is performed, yet the value returns to 0.
    handler.log.clear();
    USwitch* bare = add(USwitchBase::kAction);
    bare->onMouseDown(Point(5, 5));
    EXPECT_TRUE(handler.log.empty());
    EXPECT_EQ(value->getValue(), 0);
    GCommandManager::instance().removeHandler(&handler);
}

TEST_F(SwitchTest, AGestureSurvivesTheSwitchBeingClosedUnderIt)
{
    // The idle processing removes the switch from its window and drops the
    // window's reference in the middle of each kind of loop.
    for (int32 mode : {0, 1, 7, 9})
    {
        SCOPED_TRACE(mode);
        USwitch* sw = add(mode);
        // With bracketing, mode 1 changes the value at mouse down and then waits for the release,
        // which gives this mode a loop to interrupt.
        value->setEditBracketing(mode == 1);
        pointerAt(sw, Point(5, 5));
        controller().setMouseButtons(1);
        timeline.passes = 0;
        int passesAfter = 0;
        timeline.step = [&](int pass)
        {
            if (pass == 2)
            {
                window->removeView(sw);
                // This gives up the reference the window held, so the test may not use sw after
                // the call. Only a reference held by the gesture itself can keep the switch alive
                // until its loop ends.
                sw->releaseRef();
            }
            if (pass > 2) ++passesAfter;
            // Fallback release: a loop that failed to stop would end here and be caught by the
            // count, not hang the test.
            if (pass == 50) controller().setMouseButtons(0);
        };
        sw->onMouseDown(Point(5, 5));
        EXPECT_EQ(passesAfter, 0); // the loop ended when the switch left
        controller().setMouseButtons(0);
    }
    // And the Return key's press.
    USwitch* sw = add(0);
    timeline.passes = 0;
    timeline.step = [&](int pass)
    {
        if (pass == 1)
        {
            window->removeView(sw);
            sw->releaseRef();
        }
    };
    EXPECT_TRUE(sw->onKeyDown(UKeyCode(0, UKeyCode::kReturn, 0)));
    EXPECT_EQ(timeline.passes, 1);
}

// --------------------------------------------------------------- film strip

TEST_F(SwitchTest, TheFilmStripFrameFollowsValueModeAndMouse)
{
    struct Case
    {
        const char* what;
        int32 style;
        int32 max, number;
        bool pressed, highlighted;
        int32 frames;
        int32 index;
    };
    const int32 roll = USwitchBase::kRollover;
    // For on-off and multiple, frames come in groups, one per state: normal, pressed and, with
    // rollover, hover. On and pressed gives 1 * 2 + 1 = 3; with rollover, on and hovered gives 1 *
    // 3 + 2 = 5. Multiple on 0..3 has only three groups in its six frames, so the value 3 is held
    // to the last group, 2 * 2 = 4.
    const std::vector<Case> cases = {
        {"push normal", 0, 1, 0, false, false, 2, 0},
        {"push pressed", 0, 1, 0, true, false, 2, 1},
        {"push rollover hover", roll, 1, 0, false, true, 3, 2},
        {"push rollover pressed wins over hover", roll, 1, 0, true, true, 3, 1},
        {"push toggle lit", USwitchBase::kToggle, 1, 1, false, false, 2, 1},
        {"onoff off", 1, 1, 0, false, false, 4, 0},
        {"onoff on", 1, 1, 1, false, false, 4, 2},
        {"onoff on pressed", 1, 1, 1, true, false, 4, 3},
        {"onoff rollover on hover", 1 | roll, 1, 1, false, true, 6, 5},
        {"onoff rollover off hover", 1 | roll, 1, 0, false, true, 6, 2},
        {"off lit while above its minimum", 3, 1, 1, false, false, 2, 1},
        {"menu lit", 5, 1, 1, false, false, 4, 1},
        {"multiple", 8, 3, 1, false, false, 6, 2},
        {"multiple at its maximum shows the last group", 8, 3, 3, false, false, 6, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UDIBitmap* strip = makeStrip(40, 20, c.frames);
        // The rectangle is empty, which makes the switch take its size from one frame of the
        // strip. It also keeps a reference to the strip, so the test can drop its own right away.
        USwitch* sw = add(c.style, 0, c.max, strip, Rect(20, 20, 20, 20));
        strip->releaseRef();
        EXPECT_EQ(sw->getWidth(), 40); // sized to the strip's frame
        EXPECT_EQ(sw->getHeight(), 20);
        value->setValue(c.number);
        // Two similar names: setHighlight sets the hover state, setHilite the pressed state.
        sw->setHighlight(c.highlighted);
        sw->setHilite(c.pressed);
        EXPECT_EQ(sw->getFrameHeight(), 20);
        EXPECT_EQ(sw->getFrameIndex(), c.index);
        // The fill has no red, so a spot that is not drawn reads as 0 / 20 - 1 = -1 and matches no
        // frame.
        window->getBackBuffer()->fill(0xFF0000FF);
        sw->draw(Rect(0, 0, 40, 20));
        EXPECT_EQ(frameShownAt(sw, Point(10, 10)), c.index);
        window->removeView(sw);
        sw->releaseRef();
    }
}

TEST_F(SwitchTest, AViewTallerThanAFrameShowsTheNextFrameBelow)
{
    UDIBitmap* strip = makeStrip(30, 10, 4);
    USwitch* sw = add(1, 0, 1, strip);
    strip->releaseRef();
    // The view becomes 20 high while a frame is 10. Drawing does not stop at the frame's edge:
    // frame 2 fills the upper half, and the strip's next rows, frame 3, the lower.
    sw->setFrameRect(Rect(20, 20, 50, 40), false); // two frames tall
    value->setValue(1);
    window->getBackBuffer()->fill(0xFF0000FF);
    sw->draw(Rect(0, 0, 30, 20));
    EXPECT_EQ(frameShownAt(sw, Point(5, 5)), 2);
    EXPECT_EQ(frameShownAt(sw, Point(5, 15)), 3);
}

TEST_F(SwitchTest, ADisabledSwitchDrawsFrameZeroDimmed)
{
    UDIBitmap* strip = makeStrip(20, 10, 4);
    USwitch* sw = add(1, 0, 1, strip);
    strip->releaseRef();
    value->setValue(1);
    value->setEnabled(false);
    // The value 1 would select frame 2, but a disabled switch uses frame 0. Its undimmed colour is
    // 0xFF140000, since 0x14 is 20.
    EXPECT_EQ(sw->getFrameIndex(), 0);
    window->getBackBuffer()->fill(0xFF0000FF);
    sw->draw(Rect(0, 0, 20, 10));
    const uint32 dimmed = pixelOf(sw, Point(5, 5));
    EXPECT_NE(dimmed, 0xFF0000FFu);              // something was drawn
    EXPECT_NE(dimmed, 0xFF140000u);              // but not frame 0 as it stands
    EXPECT_NE(frameShownAt(sw, Point(5, 5)), 2); // nor the "on" frame
}

TEST_F(SwitchTest, MultipleWithoutARangeNeitherDividesByZeroNorReadsPastTheStrip)
{
    UDIBitmap* strip = makeStrip(10, 5, 2);
    // Minimum and maximum are equal, so the range is 0 and cannot be used as a divisor. The strip
    // still counts as two frames of 5 rows, and frame 0 is chosen.
    for (int32 max : {0, -3})
    {
        SCOPED_TRACE(max);
        USwitch* sw = add(8, max, max, strip, Rect(0, 0, 10, 5));
        EXPECT_EQ(sw->getFrameHeight(), 5);
        EXPECT_EQ(sw->getFrameIndex(), 0);
        sw->draw(Rect(0, 0, 10, 5));
        window->removeView(sw);
        sw->releaseRef();
    }
    // A strip shorter than a frame group draws nothing.
    UDIBitmap* tiny = makeStrip(10, 1, 1);
    USwitch* sw = add(8, 0, 4, tiny, Rect(0, 0, 10, 5));
    // One row shared among several frames rounds down to a height of 0, and draw must cope with
    // that; it still returns true.
    EXPECT_EQ(sw->getFrameHeight(), 0);
    EXPECT_TRUE(sw->draw(Rect(0, 0, 10, 5)));
    tiny->releaseRef();
    strip->releaseRef();
}

// --------------------------------------------------------- shape and hover

// A strip of 10 x 10 frames, each opaque only in its left half.
UDIBitmap* makeShapedStrip(int32 frames)
{
    // 32 bits per pixel, with the first byte as alpha. makeStrip uses 24 bits, and its bitmaps
    // give a switch no optical shape.
    auto* strip = new UDIBitmap(UPoint(10, 10 * frames), 32);
    for (int32 y = 0; y < 10 * frames; ++y)
        for (int32 x = 0; x < 10; ++x)
        {
            uint8* p = strip->getPixel(x, y);
            const bool opaque = x < 5;
            p[0] = opaque ? 255 : 0;
            p[1] = p[2] = p[3] = opaque ? 200 : 0;
        }
    strip->pixelsModified();
    return strip;
}

TEST_F(SwitchTest, AShapedSwitchLetsClicksAndHoverThroughTransparentPixels)
{
    UDIBitmap* strip = makeShapedStrip(3);
    USwitch* sw = add(USwitchBase::kShaped | USwitchBase::kRollover | USwitchBase::kImmediate, 0, 1, strip);
    strip->releaseRef();
    ASSERT_TRUE(sw->hasOpticalShape());
    EXPECT_TRUE(sw->isOpaqueAt(Point(2, 2)));
    EXPECT_FALSE(sw->isOpaqueAt(Point(7, 2)));
    // Off the bitmap (a strip shorter than the view): not opaque, nothing read.
    EXPECT_FALSE(sw->isOpaqueAt(Point(2, 30)));
    EXPECT_FALSE(sw->isOpaqueAt(Point(-1, 2)));
    EXPECT_FALSE(sw->isOpaqueAt(Point(10, 2)));

    EXPECT_FALSE(sw->onMouseEnter(Point(7, 2)));
    EXPECT_FALSE(sw->getFlags() & UView::kHighlight);
    EXPECT_TRUE(sw->onMouseEnter(Point(2, 2)));
    EXPECT_TRUE(sw->getFlags() & UView::kHighlight);
    EXPECT_FALSE(sw->onMouseMove(Point(7, 2))); // moving onto a hole leaves
    EXPECT_FALSE(sw->getFlags() & UView::kHighlight);

    EXPECT_FALSE(sw->onMouseDown(Point(7, 2)));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(sw->onMouseDown(Point(2, 2)));
    EXPECT_EQ(log.size(), 2u);

    // Without "shaped", or with an opaque picture, every pixel counts.
    sw->setStyle(USwitchBase::kImmediate);
    EXPECT_FALSE(sw->hasOpticalShape());
    UDIBitmap* opaque = makeStrip(10, 10, 2);
    sw->setStyle(USwitchBase::kShaped);
    sw->setBitmap(opaque);
    opaque->releaseRef();
    EXPECT_FALSE(sw->hasOpticalShape());
}

TEST_F(SwitchTest, RolloverLightsTheHoverFrame)
{
    UDIBitmap* strip = makeStrip(20, 10, 3);
    USwitch* sw = add(USwitchBase::kRollover, 0, 1, strip);
    strip->releaseRef();
    EXPECT_TRUE(sw->onMouseEnter(Point(2, 2)));
    EXPECT_EQ(sw->getFrameIndex(), 2);
    window->getBackBuffer()->fill(0xFF0000FF);
    sw->draw(Rect(0, 0, 20, 10));
    EXPECT_EQ(frameShownAt(sw, Point(5, 5)), 2);
    EXPECT_TRUE(sw->onMouseLeave(Point(2, 2)));
    EXPECT_EQ(sw->getFrameIndex(), 0);

    // Without rollover the three hover calls answer differently, false for enter and true for move
    // and leave, but none of them sets the highlight flag.
    USwitch* plain = add(0);
    EXPECT_FALSE(plain->onMouseEnter(Point(2, 2)));
    EXPECT_TRUE(plain->onMouseMove(Point(2, 2)));
    EXPECT_TRUE(plain->onMouseLeave(Point(2, 2)));
    EXPECT_FALSE(plain->getFlags() & UView::kHighlight);
}

TEST_F(SwitchTest, OpticalClientRectIsTheBoxOfPixelsAboveTheThreshold)
{
    // 8 x 8: alpha 200 in (2, 1)..(5, 4) inclusive, alpha 60 at (6, 6).
    auto* pic = new UDIBitmap(UPoint(8, 8), 32);
    // Right and bottom edges of the expected boxes are exclusive: pixels up to (5, 4) give a box
    // ending at (6, 5). Once the single pixel at (6, 6) counts, the box grows to end at (7, 7).
    for (int32 y = 0; y < 8; ++y)
        for (int32 x = 0; x < 8; ++x)
            pic->getPixel(x, y)[0] =
                (x >= 2 && x <= 5 && y >= 1 && y <= 4) ? 200 : (x == 6 && y == 6 ? 60 : 0);
    pic->pixelsModified();
    USwitch* sw = add(0, 0, 1, nullptr, Rect(0, 0, 8, 8));
    sw->setBitmap(pic);
    pic->releaseRef();
    struct Case
    {
        double threshold;
        URect expected;
    };
    // 255 / 2 = 127: only the 200s; 255 / 5 = 51: the 60 joins; 255 / 1.1
    // = 231: nothing passes, the size rectangle stays.
    for (const Case& c :
         {Case{2.0, URect(2, 1, 6, 5)}, Case{5.0, URect(2, 1, 7, 7)}, Case{1.1, URect(0, 0, 8, 8)}})
    {
        SCOPED_TRACE(c.threshold);
        FMessage message("GetOpticalClientRect");
        message.setFloat("Threshold", c.threshold);
        EXPECT_TRUE(sw->notify(message));
        auto* rect = dynamic_cast<URect*>(message.getObject("OpticalClient"));
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(Rect(*rect), Rect(c.expected));
    }
    // Without a bitmap: the plain size rectangle.
    USwitch* bare = add(0, 0, 1, nullptr, Rect(0, 0, 12, 9));
    FMessage message("GetOpticalClientRect");
    message.setFloat("Threshold", 2.0);
    EXPECT_TRUE(bare->notify(message));
    EXPECT_EQ(Rect(*dynamic_cast<URect*>(message.getObject("OpticalClient"))), Rect(0, 0, 12, 9));
}

TEST_F(SwitchTest, TheWheelStepsOnlyAPlainSwitchBase)
{
    USwitch* sw = add(0, 0, 3);
    FMessage wheel("Wheel");
    wheel.setInt("Axis", 1);
    wheel.setInt("Distance", 1);
    // USwitch returns false for the wheel and leaves its value alone, while USwitchBase steps from
    // 0 to 1 on axis 1.
    EXPECT_FALSE(sw->notify(wheel));
    EXPECT_EQ(value->getValue(), 0);

    USwitchBase* base = add<USwitchBase>(0, 0, 3);
    EXPECT_TRUE(base->notify(wheel));
    EXPECT_EQ(value->getValue(), 1);
    FMessage sideways("Wheel");
    sideways.setInt("Axis", 2);
    sideways.setInt("Distance", 1);
    EXPECT_TRUE(base->notify(sideways)); // handled without effect
    EXPECT_EQ(value->getValue(), 1);
}

// ------------------------------------------------------- focus and redraw

// Dark pixels of a row of the view.
int darkInRow(Platform::Surface* surface, int32 y, int32 from, int32 to)
{
    // The mask drops the top byte, so only the colour decides. Coordinates are the surface's own
    // and `to` is not included; the test below puts its view at the window's corner, so they match
    // the view's.
    int n = 0;
    for (int32 x = from; x < to; ++x)
        if ((surface->getPixel(x, y) & 0xFFFFFF) == 0) ++n;
    return n;
}

TEST_F(SwitchTest, TheFocusRectangleIsDottedAndMovesWhilePressedOrOn)
{
    USwitchBase* sw = add<USwitchBase>(1, 0, 1, nullptr, Rect(0, 0, 40, 20));
    Platform::Surface* surface = window->getBackBuffer();
    struct Case
    {
        int32 number;
        bool pressed;
        int32 top;
    };
    // The top line lies in row 3 and moves down to row 4 when the switch is on or pressed; either
    // is enough.
    for (const Case& c : {Case{0, false, 3}, Case{1, false, 4}, Case{0, true, 4}})
    {
        SCOPED_TRACE(c.top);
        value->setValue(c.number);
        sw->setHilite(c.pressed);
        surface->fill(0xFFFFFFFF);
        sw->drawFocus(true);
        const int32 other = c.top == 3 ? 4 : 3;
        const int onLine = darkInRow(surface, c.top, 0, 40);
        EXPECT_GT(onLine, 3);
        EXPECT_LT(onLine, 40 - 8); // dotted, not solid
        // The other row may cut the rectangle's vertical sides, so the count runs only between
        // them: with the top in row 3, row 4 is searched from x = 4 to 34.
        EXPECT_EQ(darkInRow(surface, other, c.top + 1, 40 - 5), 0);
        sw->setHilite(false);
    }
    // Nothing while disabled.
    value->setEnabled(false);
    surface->fill(0xFFFFFFFF);
    sw->drawFocus(true);
    // The last case left the value at 0 and the switch not pressed, so row 3 is where the line
    // would be.
    EXPECT_EQ(darkInRow(surface, 3, 0, 40), 0);
}

// A parent that draws its children at once, even while the window's first
// update is pending.
class ImmediateParent : public UView
{
public:
    using UView::UView;
    bool isDeferredDrawing() override { return false; }
};

TEST_F(SwitchTest, RedrawDrawsAtOnceOnlyWhatNeedsNoBackground)
{
    auto* parent = new ImmediateParent(Rect(0, 0, 200, 200));
    window->addView(parent);
    UDIBitmap* opaque = makeStrip(20, 10, 2);
    // With a null value the switch makes its own, which is reached through getValue below.
    auto* sw = new USwitch(Rect(20, 20, 20, 20), nullptr, opaque, 0);
    opaque->releaseRef();
    parent->addView(sw);
    Platform::Surface* surface = window->getBackBuffer();
    const Platform::UpdateRegion* pending = display.getUpdateRegion(window->getPlatformWindow());
    // Empties the pending region, so that what it holds later comes from the redraw being tested.
    window->updateNow(true);

    surface->fill(0xFF0000FF);
    display.clearPresented();
    EXPECT_TRUE(sw->redrawRect(Rect(0, 0, 20, 10)));
    EXPECT_EQ(frameShownAt(sw, Point(5, 5)), 0); // drawn now
    EXPECT_TRUE(pending->isEmpty());
    // ... and brought to the screen, which no later update would do: the
    // switch at (20, 20) in the window, its drawn 20 x 10.
    ASSERT_EQ(display.getPresented().size(), 1u);
    const Platform::PixelRect shown = display.getPresented().front().second;
    EXPECT_EQ(shown.x, 20);
    EXPECT_EQ(shown.y, 20);
    EXPECT_EQ(shown.width, 20);
    EXPECT_EQ(shown.height, 10);

    // Disabled, or a transparent strip, needs the background: invalidated
    // and the window updated at once.
    for (bool transparent : {false, true})
    {
        SCOPED_TRACE(transparent);
        // Each round has one cause alone: first a disabled value with an opaque strip, then an
        // enabled value with a transparent strip.
        sw->getValue()->setEnabled(transparent);
        if (transparent)
        {
            UDIBitmap* shaped = makeShapedStrip(2);
            sw->setBitmap(shaped);
            shaped->releaseRef();
        }
        window->updateNow(true);
        display.clearPresented();
        EXPECT_TRUE(sw->redrawRect(Rect(0, 0, 10, 10)));
        EXPECT_FALSE(display.getPresented().empty());
        EXPECT_TRUE(pending->isEmpty());
    }

    // Deferred (the window's update is locked): only invalidated.
    USwitch* deferred = add(0, 0, 1, nullptr, Rect(100, 100, 120, 110));
    window->updateNow(true);
    window->setUpdateLocked(true);
    display.clearPresented();
    EXPECT_TRUE(deferred->redrawRect(Rect(0, 0, 10, 10)));
    EXPECT_TRUE(display.getPresented().empty());
    EXPECT_FALSE(pending->isEmpty());
    window->setUpdateLocked(false);

    // Not visible: nothing.
    parent->removeView(sw);
    EXPECT_FALSE(sw->redrawRect(Rect(0, 0, 10, 10)));
    sw->releaseRef();
}

TEST_F(SwitchTest, SizeToBitmapWithoutABitmapUsesTheSchemeMetrics)
{
    // Empty rectangle and no bitmap: the size comes from the scheme, metric 2 for the width and
    // metric 1 for the height.
    auto* sw = new USwitch(Rect(0, 0, 0, 0), nullptr, 1);
    UScheme* scheme = UScheme::getDefault();
    ASSERT_NE(scheme, nullptr);
    EXPECT_EQ(Rect(sw->getFrameRect()), Rect(0, 0, scheme->getMetric(2), scheme->getMetric(1)));
    // A plain two-state value of its own.
    EXPECT_EQ(sw->getValue()->getMax(), 1);
    EXPECT_EQ(sw->getValue()->getRefCount(), 1);
    sw->releaseRef();

    auto* framed = new USwitch(Rect(5, 5, 30, 17), nullptr, 1);
    EXPECT_EQ(Rect(framed->getFrameRect()), Rect(5, 5, 30, 17));
    framed->releaseRef();
}

TEST_F(SwitchTest, ACopyHoldsItsOwnReferencesAndIsNotPressed)
{
    UDIBitmap* strip = makeStrip(20, 10, 4);
    USwitch* sw = add(1 | USwitchBase::kRollover, 0, 1, strip);
    sw->setAction("Edit", "Undo");
    sw->setHilite(true);
    const int32 bitmapRefs = strip->getRefCount();
    auto* copy = static_cast<USwitch*>(sw->clone());
    EXPECT_STREQ(copy->className(), "USwitch");
    EXPECT_TRUE(copy->isA("USwitchBase"));
    EXPECT_FALSE(copy->isTypeOf("USwitchBase"));
    EXPECT_EQ(copy->getStyle(), sw->getStyle());
    EXPECT_EQ(copy->getBitmap(), strip);
    EXPECT_EQ(strip->getRefCount(), bitmapRefs + 1);
    // The value is shared by both switches, while the action is duplicated: another object with
    // the same name.
    EXPECT_EQ(copy->getValue(), sw->getValue());
    ASSERT_NE(copy->getAction(), nullptr);
    EXPECT_NE(copy->getAction(), sw->getAction());
    EXPECT_TRUE(copy->getAction()->getName() == "Undo");
    EXPECT_FALSE(copy->isPressed());
    EXPECT_EQ(Rect(copy->getFrameRect()), Rect(sw->getFrameRect()));
    // The copy gives back the bitmap reference it took, so the count returns to its earlier level.
    copy->releaseRef();
    EXPECT_EQ(strip->getRefCount(), bitmapRefs);
    sw->setHilite(false);
    strip->releaseRef();
}

} // namespace
