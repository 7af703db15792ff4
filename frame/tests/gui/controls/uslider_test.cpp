/*
 * Drives sliders and the popup slider through geometry, mouse, keys, wheel and redraw, and
 * compares the results with numbers worked out by hand. Values log each change with the fake time
 * and the brackets around an edit, so both the order and the timing of a drag can be checked. A
 * press is tracked inside onMouseDown, whose loop runs the timeline's passes; the script of a pass
 * moves the pointer, sets modifiers or releases the button, and has to be in place before the
 * call. Redraws are watched through a parent that can switch between immediate and deferred
 * drawing. Clock, slider mode, focus and work area are global and are set back after use.
 */
#include "gui/controls/uslider.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/upopupslider.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"

#include "controltracking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace slider_test
{

using ControlTesting::fakeClock;
using ControlTesting::fakeNow;
using ControlTesting::Timeline;

// A value that logs its changes with the fake time and its edit brackets.
class LoggingValue : public UIntDefValue
{
public:
    // The default is the minimum, so a test that needs another one has to set it. Immediate
    // notification makes the sliders react inside setValue, which the redraw tests depend on.
    LoggingValue(int32 min, int32 max, std::vector<std::string>* log) : UIntDefValue(min, max, min), log(log)
    {
        setImmediateNotify(true);
    }
    void setValue(int32 number) override
    {
        // Setting the same number again leaves no entry, so a log shows real changes only. It is
        // written before the base class stores the number, while getValue still gives the old one.
        if (log && number != getValue())
            log->push_back(std::to_string(number) + " @" + std::to_string(fakeNow));
        UIntDefValue::setValue(number);
    }
    void beginEdit() override
    {
        log->push_back("begin");
        UIntDefValue::beginEdit();
    }
    void endEdit() override
    {
        log->push_back("end");
        UIntDefValue::endEdit();
    }
    // Logs the call itself, apart from the number it leads to. The key test counts these entries,
    // while ramp steps appear in the logs as plain numbers.
    void increment() override
    {
        log->push_back("inc");
        UIntDefValue::increment();
    }
    void decrement() override
    {
        log->push_back("dec");
        UIntDefValue::decrement();
    }
    std::vector<std::string>* log;
};

using Log = std::vector<std::string>;

class SliderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 400, 300), u"sliders");
        window->show();
        fakeNow = 1000;
        oldClock = UController::setClock(fakeClock);
        controller().addIdleClient(&timeline);
        controller().setMouseButtons(0);
        controller().setModifiers(0);
        USlider::setSliderMode(0);
    }
    // The controller outlives the window, so its focus view is cleared before the sliders go;
    // otherwise it would keep a pointer to a destroyed view. The fixture's own reference to the
    // value is dropped after the window.
    void TearDown() override
    {
        controller().removeIdleClient(&timeline);
        controller().setMouseButtons(0);
        controller().setModifiers(0);
        controller().setFocusView(nullptr);
        USlider::setSliderMode(0);
        UController::setClock(oldClock);
        window->hide();
        window->releaseRef();
        if (value) value->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    static UController& controller() { return UController::instance(); }

    // Replaces the fixture's value and puts a slider on it into the window. Sliders from earlier
    // calls stay in the window unless a test removes them, each with the value it was made for;
    // value and log belong to the newest.
    USlider* add(int32 style, Rect frame, int32 min = 0, int32 max = 100, int32 start = 0)
    {
        if (value) value->releaseRef();
        value = new LoggingValue(min, max, &log);
        value->setValue(start);
        // Drops the entry that setting the start value made, so a log begins with the test's own
        // input.
        log.clear();
        auto* slider = new USlider(frame, style, value);
        window->addView(slider);
        return slider;
    }
    void pointerAt(UView* view, Point p)
    {
        Point g = view->localToGlobal(p);
        controller().setMousePosition(g.x, g.y);
    }
    // Presses at `at`, then runs `script` per pass; released after `passes`.
    void drag(USlider* s, Point at, int passes, const std::function<void(int)>& script = nullptr)
    {
        timeline.passes = 0;
        pointerAt(s, at);
        controller().setMouseButtons(1);
        timeline.step = [=](int pass)
        {
            // The script runs before the release, so on the last pass it can move the pointer and
            // the button goes up in that same pass.
            if (script) script(pass);
            if (pass >= passes) controller().setMouseButtons(0);
        };
        s->onMouseDown(at);
        // Also covers a press that ended by itself before the last pass, as at the end of the
        // range.
        controller().setMouseButtons(0);
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    LoggingValue* value = nullptr;
    Timeline timeline;
    Log log;
    UController::Clock oldClock = nullptr;
};

// ---------------------------------------------------------------- geometry

TEST_F(SliderTest, HandleGeometryByStyle)
{
    struct Row
    {
        int32 style;
        Rect frame;
        float n;
        // The track is the length left for the handle's near edge to move over, and lead is where
        // that edge lies, top or left.
        int32 handleSize, trackLength, lead;
    };
    // A vertical slider has its maximum at the top: 100 - 16 = 84, and 0.5 puts the handle at 42.
    // Small ramp sliders also give up an arrow zone of 12 at both ends: 100 - 24 - 10 = 66, and
    // the handle is at 12 + 33 = 45. The reversed ramp row has no arrows; its 0.75 * 90 = 67.5 is
    // cut to 67.
    const Row rows[] = {
        {USlider::kVertical, Rect(0, 0, 20, 100), 0.5f, 16, 84, 42},
        {USlider::kVertical, Rect(0, 0, 20, 100), 1.0f, 16, 84, 0},
        {USlider::kVertical, Rect(0, 0, 20, 100), 0.0f, 16, 84, 84},
        {USlider::kVerticalSmall | USlider::kRamp, Rect(0, 0, 20, 100), 0.5f, 10, 66, 45},
        {USlider::kHorizontalSmallReversed | USlider::kRamp, Rect(0, 0, 100, 20), 0.25f, 10, 90, 67},
        {USlider::kHorizontal, Rect(0, 0, 116, 20), 0.25f, 16, 100, 25},
        {USlider::kVerticalSmallReversed, Rect(0, 0, 20, 110), 0.25f, 10, 100, 25},
        {USlider::kHorizontal | USlider::kPopup, Rect(0, 0, 100, 12), 0.5f, 12, 88, 44},
    };
    for (const Row& row : rows)
    {
        USlider* s = add(row.style, row.frame);
        Rect r;
        // Starts at a length no row expects, so a call that failed to fill it in would show.
        int32 L = -1;
        s->calcHandleRect(r, row.n, &L);
        EXPECT_EQ(s->getHandleSize(), row.handleSize) << row.style;
        EXPECT_EQ(L, row.trackLength) << row.style;
        EXPECT_EQ(s->isVertical() ? r.top : r.left, row.lead) << row.style;
        EXPECT_EQ(s->isVertical() ? r.getHeight() : r.getWidth(), row.handleSize) << row.style;
    }
}

TEST_F(SliderTest, ABorderInsetsTheLocalRectangleByTwo)
{
    USlider* s = add(USlider::kHorizontal | USlider::kBorder, Rect(10, 10, 130, 34));
    EXPECT_EQ(s->getSizeRect(), URect(2, 2, 118, 22));
    // Both ways of asking must agree: the stored rectangle and the one worked out afresh.
    URect r;
    EXPECT_EQ(s->updateSizeRect(r), URect(2, 2, 118, 22));
    int32 L = 0;
    Rect handle;
    s->calcHandleRect(handle, 0.5f, &L);
    EXPECT_EQ(L, 100); // the inset width less the handle
    USlider* plain = add(USlider::kHorizontal, Rect(10, 10, 130, 34));
    EXPECT_EQ(plain->getSizeRect(), URect(0, 0, 120, 24));
}

TEST_F(SliderTest, ReversalMirrorsOnceAndNoReverseIgnoresTheValue)
{
    // Value reversal (kind 4) and slider reversal together still mirror once.
    struct Row
    {
        int32 style;
        bool valueReversed;
        int32 top;
    };
    // The track is 110 - 10 = 100, so 0.25 lies at 75 from the top, or at 25 when mirrored. Were
    // the two reversals to cancel each other, the fourth row would give 75.
    const Row rows[] = {
        {USlider::kVerticalSmall, false, 75},
        {USlider::kVerticalSmall, true, 25},
        {USlider::kVerticalSmallReversed, false, 25},
        {USlider::kVerticalSmallReversed, true, 25},
        {USlider::kVerticalSmall | USlider::kNoReverse, true, 75},
    };
    for (const Row& row : rows)
    {
        USlider* s = add(row.style, Rect(0, 0, 20, 110));
        value->setKind(row.valueReversed ? int32(UValue::kReversed) : int32(UValue::kNumeric));
        Rect r;
        s->calcHandleRect(r, 0.25f, nullptr);
        EXPECT_EQ(r.top, row.top) << row.style << " " << row.valueReversed;
    }
}

TEST_F(SliderTest, ATrackNoLongerThanItsHandleNeverConvertsNaN)
{
    // A small ramp slider of 34 px has no track left after its arrows.
    USlider* s = add(USlider::kVerticalSmall | USlider::kRamp, Rect(0, 0, 20, 30), 0, 100, 40);
    Rect r;
    int32 L = 0;
    // 30 - 24 - 10 leaves -4 for the track. The handle then stays at the start of the track, just
    // after the arrow, whatever the position.
    s->calcHandleRect(r, 0.5f, &L);
    EXPECT_LE(L, 0);
    EXPECT_EQ(r.top, USlider::kArrowZone);
    // Converting NaN to an integer is undefined in C++, so it must not reach the pixel
    // calculation.
    s->calcHandleRect(r, std::nanf(""), nullptr);
    EXPECT_EQ(r.top, USlider::kArrowZone);
    // With no track there is nothing to divide by, so the position passed in, 0.4, comes back
    // unchanged.
    EXPECT_EQ(s->positionToNormalized(Point(5, 3), L, false, 0.4f, 0), 0.4f);
    // A drag leaves the value alone.
    USlider::setSliderMode(USlider::kModeJump);
    // 16 pixels of slider less 16 of handle is a track of exactly 0. The edit is still opened and
    // closed, but no number is set between.
    USlider* plain = add(USlider::kVertical, Rect(0, 0, 20, 16), 0, 100, 40);
    drag(plain, Point(5, 2), 3, [&](int pass) { pointerAt(plain, Point(5, 2 + pass)); });
    EXPECT_EQ(value->getValue(), 40);
    EXPECT_EQ(log, (Log{"begin", "end"}));
}

// ------------------------------------------------------------------- input

TEST_F(SliderTest, ClicksByModeAndPlace)
{
    // A horizontal 116-px slider (L = 100), value 20: the handle covers 20..35.
    struct Row
    {
        const char* what;
        int32 style;
        int16 sliderMode;
        int32 modifiers;
        Point at;
        bool handled;
        int32 after; // the value once the press was held for one pass
    };
    // A jump puts the handle's left edge at 70 - 7 = 63. A style flag wins over the slider mode,
    // as in the second and seventh rows, and the option key turns a touch press into a jump.
    // Relative mode moves only with the pointer, so a still press leaves 20. A transparent slider
    // refuses a press beside its handle, but takes one on it.
    const Row rows[] = {
        {"jump beside", 0, 0, 0, Point(70, 5), true, 63}, // handle left at 70 - 7
        {"jump style", USlider::kJump, 2, 0, Point(70, 5), true, 63},
        {"on handle", 0, 0, 0, Point(20, 5), true, 20},  // left edge is inside
        {"right edge", 0, 1, 0, Point(36, 5), true, 20}, // right edge is not: touch ignores
        {"touch beside", 0, 1, 0, Point(70, 5), true, 20},
        {"touch option", 0, 1, UController::kOption, Point(70, 5), true, 63},
        {"touch style", USlider::kTouch, 0, 0, Point(70, 5), true, 20},
        {"relative", 0, 3, 0, Point(70, 5), true, 20},
        {"transparent", USlider::kMouseTransparent, 0, 0, Point(70, 5), false, 20},
        {"transparent handle", USlider::kMouseTransparent, 0, 0, Point(25, 5), true, 20},
    };
    for (const Row& row : rows)
    {
        // Set for each row, since the mode is shared by the sliders and the row before left its
        // own.
        USlider::setSliderMode(row.sliderMode);
        USlider* s = add(row.style, Rect(0, 0, 116, 20), 0, 100, 20);
        controller().setModifiers(row.modifiers);
        timeline.passes = 0;
        pointerAt(s, row.at);
        controller().setMouseButtons(1);
        timeline.step = [](int pass)
        {
            if (pass >= 1) controller().setMouseButtons(0);
        };
        EXPECT_EQ(s->onMouseDown(row.at), row.handled) << row.what;
        EXPECT_EQ(value->getValue(), row.after) << row.what;
        controller().setModifiers(0);
        controller().setMouseButtons(0);
        // Taken out again so that each row has the window to itself; the removed slider has to be
        // released here.
        window->removeView(s);
        s->releaseRef();
    }
}

TEST_F(SliderTest, AGrabDragsFromWhereTheHandleWasHitAndShiftMovesATenth)
{
    USlider* s = add(USlider::kHorizontal, Rect(0, 0, 116, 20), 0, 1000, 200); // handle 20..35
    drag(s, Point(25, 5), 6,
         [&](int pass)
         {
             // The press was 5 pixels into the handle and that distance is kept: 35 - 5 = 30, or
             // 300 of 1000.
             if (pass == 1) pointerAt(s, Point(35, 5)); // +10 px: 0.3
             // Shift goes down before the pointer moves in this pass, so the 10 pixels count a
             // tenth: 300 + 10. The fine steps add to the last position and no longer follow the
             // pointer.
             if (pass == 2) controller().setModifiers(UController::kShift);
             if (pass == 2) pointerAt(s, Point(45, 5)); // +10 px fine: +0.01
             if (pass == 3) pointerAt(s, Point(55, 5)); // +0.01
             // Without shift the pointer's own place counts again: 56 - 5 = 51, so 510. The handle
             // makes up at once what the fine steps held back.
             if (pass == 4) controller().setModifiers(0);
             if (pass == 4) pointerAt(s, Point(56, 5)); // back under the mouse: 0.51
         });
    EXPECT_EQ(log, (Log{"begin", "300 @1010", "310 @1020", "320 @1030", "510 @1040", "end"}));
}

// A move and the release between two passes of the loop (a busy program, a
// quick hand): the handle ends where the button went up.
TEST_F(SliderTest, ADragReleasedBetweenTwoPassesEndsWhereTheButtonWentUp)
{
    USlider* s = add(USlider::kHorizontal, Rect(0, 0, 116, 20), 0, 1000, 200); // handle 20..35
    drag(s, Point(25, 5), 2,
         [&](int pass)
         {
             if (pass == 2) pointerAt(s, Point(45, 5)); // +20 px, released in the same pass
         });
    // The last pointer position is read after the button is up: 45 - 5 = 40, or 400. Leaving the
    // loop without that reading would keep 200.
    EXPECT_EQ(value->getValue(), 400);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "end");
}

TEST_F(SliderTest, ADragAcrossTheDefaultStopsOnItOnce)
{
    if (value) value->releaseRef();
    // Cleared so that TearDown does not release it a second time. This test needs a default in
    // mid-range and so brings its own value.
    value = nullptr;
    auto* own = new UIntDefValue(0, 1000, 505);
    own->setValue(200);
    USlider* s = new USlider(Rect(0, 0, 116, 20), USlider::kHorizontal, own);
    window->addView(s);
    std::vector<int32> seen;
    timeline.passes = 0;
    pointerAt(s, Point(25, 5));
    controller().setMouseButtons(1);
    timeline.step = [&](int pass)
    {
        // Noted before the pointer moves, so each pass sees the result of the move made in the
        // pass before; the first sees the start value.
        seen.push_back(own->getValue());
        pointerAt(s, Point(25 + 10 * pass, 5));
        if (pass >= 6) controller().setMouseButtons(0);
    };
    s->onMouseDown(Point(25, 5));
    // Positions 0.3, 0.4, 0.5 (stop on 0.505), 0.6 ...
    EXPECT_EQ(seen, (std::vector<int32>{200, 300, 400, 505, 600, 700}));
    // The slider is still in the window with its own hold on the value; this gives up the
    // reference of the test.
    own->releaseRef();
}

TEST_F(SliderTest, RampStepsAtOnceAfter500ThenEvery50UntilRelease)
{
    USlider::setSliderMode(USlider::kModeRamp);
    USlider* s = add(USlider::kHorizontal, Rect(0, 0, 116, 20), 0, 100, 20);
    // The press is right of the handle, so the steps go up. A pass takes 10 ms of fake time, so 60
    // passes last 600 ms: past the first delay of 500 and into the repeats.
    drag(s, Point(100, 5), 60);
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "begin");
    EXPECT_EQ(log[1], "21 @1000");
    EXPECT_EQ(log[2], "22 @1500");
    EXPECT_EQ(log[3], "23 @1550");
    EXPECT_EQ(log.back(), "end");
}

TEST_F(SliderTest, AnArrowZoneStepsUntilTheEndOfTheRange)
{
    USlider* s = add(USlider::kHorizontalSmall | USlider::kRamp, Rect(0, 0, 100, 20), 0, 100, 97);
    // With an arrow zone of 12, the one on the right covers 88 to 100 and 95 is inside it. The
    // zone steps without the ramp mode being set.
    drag(s, Point(95, 5), 400);
    EXPECT_EQ(log, (Log{"begin", "98 @1000", "99 @1500", "100 @1550", "end"}));
    // The press ended at the maximum by itself, long before the script would have let the button
    // go.
    EXPECT_LT(timeline.passes, 400);
}

TEST_F(SliderTest, KeysActOnlyWithTheFocusFlagAndNoModifier)
{
    struct Row
    {
        uint8 key;
        uint8 modifiers;
        bool handled;
        int32 after;
        int incs, decs;
    };
    // Space sets the default of 30, 9 and 10 go to the ends of the range, and 15 and 16 move by
    // ten single steps, not by one change of 10. A modifier makes the slider refuse the key, so
    // that it stays free for others.
    const Row rows[] = {
        {UKeyCode::kSpace, 0, true, 30, 0, 0},
        {9, 0, true, 0, 0, 0},
        {10, 0, true, 100, 0, 0},
        {11, 0, true, 49, 0, 1},
        {14, 0, true, 49, 0, 1},
        {12, 0, true, 51, 1, 0},
        {13, 0, true, 51, 1, 0},
        {15, 0, true, 60, 10, 0},
        {16, 0, true, 40, 0, 10},
        {12, UKeyCode::kShift, false, 50, 0, 0},
        {12, UKeyCode::kControl, false, 50, 0, 0},
        {UKeyCode::kReturn, 0, false, 50, 0, 0},
    };
    for (const Row& row : rows)
    {
        USlider* s = add(USlider::kHorizontal, Rect(0, 0, 116, 20), 0, 100, 50);
        value->setDefault(30);
        s->setWantsFocus(true);
        EXPECT_EQ(s->onKeyDown(UKeyCode(0, row.key, row.modifiers)), row.handled) << int(row.key);
        EXPECT_EQ(value->getValue(), row.after) << int(row.key);
        // Counted, not compared as a whole log, because a step may also leave the number it set.
        EXPECT_EQ(std::count(log.begin(), log.end(), "inc"), row.incs) << int(row.key);
        EXPECT_EQ(std::count(log.begin(), log.end(), "dec"), row.decs) << int(row.key);
    }
    USlider* s = add(USlider::kHorizontal, Rect(0, 0, 116, 20), 0, 100, 50);
    EXPECT_FALSE(s->onKeyDown(UKeyCode(0, 12, 0))); // no focus flag
    value->setEnabled(false);
    // The disabled state is looked at before the focus flag: the same key was refused just above,
    // and is now taken without effect.
    EXPECT_TRUE(s->onKeyDown(UKeyCode(0, 12, 0))); // disabled swallows
    EXPECT_TRUE(s->onMouseDown(Point(70, 5)));
    EXPECT_EQ(value->getValue(), 50);
}

TEST_F(SliderTest, WheelAxisAndDirection)
{
    struct Row
    {
        int32 style;
        int32 axis;
        int32 after;
    };
    // One notch is one step up on either axis. A reversed style turns the direction round, and
    // kNoReverse turns it back to up.
    const Row rows[] = {
        {USlider::kHorizontal, 2, 51},
        {USlider::kHorizontal, 1, 51},
        {USlider::kHorizontalSmallReversed, 1, 49},
        {USlider::kVerticalSmallReversed, 1, 49},
        {USlider::kVerticalSmallReversed | USlider::kNoReverse, 1, 51},
    };
    for (const Row& row : rows)
    {
        // A square frame gives horizontal and vertical styles the same length.
        USlider* s = add(row.style, Rect(0, 0, 116, 116), 0, 100, 50);
        FMessage wheel("Wheel");
        wheel.setInt("Axis", row.axis);
        wheel.setInt("Distance", 1);
        EXPECT_TRUE(s->notify(wheel));
        EXPECT_EQ(value->getValue(), row.after) << row.style << " axis " << row.axis;
    }
}

// ------------------------------------------------------------------ redraw

class ImmediateParent : public UView
{
public:
    using UView::UView;
    bool isDeferredDrawing() override { return !immediate; }
    bool immediate = true;
};

TEST_F(SliderTest, RedrawTracksTheDrawnPosition)
{
    auto* parent = new ImmediateParent(Rect(0, 0, 200, 200));
    window->addView(parent);
    if (value) value->releaseRef();
    value = new LoggingValue(0, 100, &log);
    value->setValue(20);
    auto* s = new USlider(Rect(0, 0, 116, 20), USlider::kHorizontal, value);
    parent->addView(s);
    // The first full draw is what records 0.2; the partial redraws after it start from a known
    // position.
    window->updateNow(true);
    EXPECT_FLOAT_EQ(s->getDrawnPosition(), 0.2f);
    value->setValue(30);
    EXPECT_FLOAT_EQ(s->getDrawnPosition(), 0.3f);
    // A disabled value erases the handle; enabled again it is drawn anew.
    value->setEnabled(false);
    // -1 stands for no handle on screen, so enabling again draws one without erasing an old one.
    EXPECT_FLOAT_EQ(s->getDrawnPosition(), -1.0f);
    value->setEnabled(true);
    EXPECT_FLOAT_EQ(s->getDrawnPosition(), 0.3f);
    // Deferred drawing only records an enabled value's position.
    parent->immediate = false;
    value->setValue(40);
    EXPECT_FLOAT_EQ(s->getDrawnPosition(), 0.4f);
    value->setEnabled(false);
    // In deferred mode the disabled value leaves the record alone, since nothing was erased.
    EXPECT_FLOAT_EQ(s->getDrawnPosition(), 0.4f);
    value->setEnabled(true);
    parent->immediate = true;
    s->hide();
    value->setValue(60);
    EXPECT_FLOAT_EQ(s->getDrawnPosition(), 0.4f); // invisible: nothing
}

// Records what the partial redraw draws.
class RecordingSlider : public USlider
{
public:
    using USlider::USlider;
    // Notes the rectangle and whether the drawing is immediate, then draws as usual, so the
    // recording does not change what reaches the window.
    void drawTrack(UDrawPort& port, const Rect& update, bool immediate) override
    {
        calls.push_back("track " + describe(update) + (immediate ? " now" : ""));
        USlider::drawTrack(port, update, immediate);
    }
    void drawHandle(UDrawPort& port, const Rect& handle, bool immediate) override
    {
        calls.push_back("handle " + describe(handle) + (immediate ? " now" : ""));
        USlider::drawHandle(port, handle, immediate);
    }
    // Edges in the order left, top, right, bottom, not width and height.
    static std::string describe(const Rect& r)
    {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }
    Log calls;
};

TEST_F(SliderTest, APartialRedrawErasesOnlyWhatTheNewHandleLeavesUncovered)
{
    auto* parent = new ImmediateParent(Rect(0, 0, 300, 200));
    window->addView(parent);
    if (value) value->releaseRef();
    value = new LoggingValue(0, 100, &log);
    value->setValue(20);
    auto* s = new RecordingSlider(Rect(0, 0, 116, 20), USlider::kHorizontal, value);
    parent->addView(s);
    // Shares the value with the horizontal slider, so one change shows both directions: a higher
    // value moves one handle right and the other up.
    auto* v = new RecordingSlider(Rect(150, 0, 170, 116), USlider::kVertical, value);
    parent->addView(v);
    window->updateNow(true);
    // The full update went through the same two methods, so its entries are dropped.
    s->calls.clear();
    v->calls.clear();

    value->setValue(25); // right by 5: the old handle's left 5 px go
    // The handle was at 20 to 36 and is now at 25 to 41. The new one paints over the rest, so just
    // 20 to 25 needs the track.
    EXPECT_EQ(s->calls, (Log{"track 20,0,25,20 now", "handle 25,0,41,20 now"}));
    // Vertical, 0.25 -> handle top 75: it moved up, the old one goes whole.
    EXPECT_EQ(v->calls, (Log{"track 0,80,20,96 now", "handle 0,75,20,91 now"}));
    s->calls.clear();
    value->setValue(5); // left by 20, no overlap: the whole old handle
    EXPECT_EQ(s->calls, (Log{"track 25,0,41,20 now", "handle 5,0,21,20 now"}));
    s->calls.clear();
    value->changed(UValue::kChanged); // same rectangle: nothing
    EXPECT_TRUE(s->calls.empty());
}

TEST_F(SliderTest, WhatARedrawDrawsAtOnceIsPresentedOnAShownWindow)
{
    auto* parent = new ImmediateParent(Rect(0, 0, 300, 200));
    window->addView(parent);
    if (value) value->releaseRef();
    value = new LoggingValue(0, 100, &log);
    value->setValue(20);
    parent->addView(new USlider(Rect(10, 30, 126, 50), USlider::kHorizontal, value));
    window->updateNow(true);
    display.clearPresented();
    value->setValue(25);
    // The old handle's uncovered part and the new handle, in window
    // coordinates: 20..41 of the slider, at its place in the window.
    ASSERT_EQ(display.getPresented().size(), 1u);
    EXPECT_EQ(display.getPresented()[0].first, window->getPlatformWindow());
    // The slider is at 10, 30 in the window, so 20 to 41 becomes 30 to 51: x 30, width 21. The
    // erased strip and the handle go out as one rectangle.
    EXPECT_EQ(display.getPresented()[0].second, (Platform::PixelRect{30, 30, 21, 20}));
    // The same position again draws and presents nothing.
    display.clearPresented();
    value->changed(UValue::kChanged);
    EXPECT_TRUE(display.getPresented().empty());
}

// ------------------------------------------------------------ popup slider

TEST_F(SliderTest, APopupSliderOpensBesideDragsHiddenAndPutsThePointerBack)
{
    // The work area is global, and the popup is moved to fit into it; one this large leaves the
    // popup where the slider asks for it.
    UDesktop::setWorkArea(URect(0, 0, 1280, 1024));
    USlider* s = add(USlider::kHorizontal | USlider::kPopup, Rect(100, 100, 160, 112), 0, 100, 50);
    window->setFocus(s);
    pointerAt(s, Point(30, 6));
    Point before(30, 6);
    s->localToGlobal(before);
    display.clearPointerWarps();
    // Noted while the popup is open. Afterwards the pointer is only compared, never followed,
    // because the popup has been closed by then.
    UPopupSlider* seen = nullptr;
    bool hiddenDuring = false;
    Point popupAt;
    timeline.passes = 0;
    controller().setMouseButtons(1);
    timeline.step = [&](int pass)
    {
        if (pass == 1)
        {
            seen = UPopupSlider::getOpen();
            hiddenDuring = display.isPointerHidden();
            if (seen)
            {
                UPoint p;
                seen->getPosition(p);
                popupAt = p;
            }
        }
        if (pass >= 2) controller().setMouseButtons(0);
    };
    EXPECT_TRUE(s->onMouseDown(Point(30, 6)));
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(hiddenDuring);
    EXPECT_FALSE(display.isPointerHidden());
    EXPECT_EQ(UPopupSlider::getOpen(), nullptr);
    // Horizontal: mid-width, bottom + 5, centred on the point.
    Point anchor(30, 17);
    s->localToGlobal(anchor);
    // The popup is 150 wide; half of that to the left centres it.
    EXPECT_EQ(popupAt.x, anchor.x - 75);
    EXPECT_EQ(popupAt.y, anchor.y);
    // Onto the handle (window x 74 at 0.5), then back where it was.
    const auto& warps = display.getPointerWarps();
    ASSERT_EQ(warps.size(), 2u);
    // The slider inside starts at 3 and is 144 wide, so at 0.5 the middle of its handle comes to
    // 74. The pointer is put there so that the drag starts on the handle.
    EXPECT_EQ(warps[0].first, popupAt.x + 74);
    EXPECT_EQ(warps[1].first, before.x);
    EXPECT_EQ(warps[1].second, before.y);
    // The slider had the focus before the press and does not get it back.
    EXPECT_FALSE(window->hasFocus(s));
}

TEST_F(SliderTest, ASecondPopupClosesTheFirstAndTheOwnerLosesTheFocus)
{
    UDesktop::setWorkArea(URect(0, 0, 1280, 1024));
    USlider* s = add(USlider::kVertical | USlider::kPopup, Rect(100, 50, 112, 110), 0, 100, 50);
    controller().setFocusView(s);
    UPopupSlider* first = nullptr;
    UPopupSlider* second = nullptr;
    bool firstClosed = false;
    int32 firstHeight = 0;
    UPoint firstAt;
    timeline.passes = 0;
    controller().setMouseButtons(1);
    timeline.step = [&](int pass)
    {
        if (pass == 1)
        {
            first = UPopupSlider::getOpen();
            if (!first) return;
            firstHeight = first->getFrameRect().getHeight();
            first->getPosition(firstAt);
            // Opens the second popup from inside the first one's loop. This call tracks a press of
            // its own, so passes 2 and 3 run within it and it returns only after the release.
            UPopupSlider::popupFor(nullptr, Point(500, 500), value, UPopupSlider::kHorizontal);
        }
        if (pass == 2)
        {
            second = UPopupSlider::getOpen();
            // The first popup is disposed, but can still be asked here, as its own tracking has
            // not returned yet. Its size and place were copied in pass 1 for the checks below.
            firstClosed = first && first->isDisposed();
        }
        if (pass >= 3) controller().setMouseButtons(0);
    };
    EXPECT_TRUE(s->onMouseDown(Point(5, 5)));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(firstHeight, 150);
    // Vertical: right + 10, mid-height, centred along the track.
    Point anchor(12 + 10, 30);
    s->localToGlobal(anchor);
    EXPECT_EQ(firstAt.x, anchor.x);
    EXPECT_EQ(firstAt.y, anchor.y - 75);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(firstClosed);
    EXPECT_EQ(UPopupSlider::getOpen(), nullptr);
    EXPECT_EQ(controller().getFocusView(), nullptr);
    EXPECT_FALSE(display.isPointerHidden());
}

TEST_F(SliderTest, APopupNearTheEdgeIsClampedIntoTheWorkArea)
{
    struct Row
    {
        URect area;
        Point at;
        int32 expectX;
    };
    // The popup is 150 wide and centred on the point. 1270 - 75 would run over the right edge, so
    // it is put at 1280 - 150 = 1130; 10 - 75 is below 0 and gives 0; 210 - 75 = 135 is left of
    // the area's start at 200.
    const Row rows[] = {
        {URect(0, 0, 1280, 1024), Point(1270, 500), 1130},
        {URect(0, 0, 1280, 1024), Point(10, 500), 0},
        {URect(200, 0, 1480, 1024), Point(210, 500), 200}, // a panel on the left
    };
    for (const Row& row : rows)
    {
        UDesktop::setWorkArea(row.area);
        if (value) value->releaseRef();
        value = new LoggingValue(0, 100, &log);
        int32 x = -1;
        timeline.passes = 0;
        controller().setMouseButtons(1);
        // popupFor does not return until the button is up, so the position is read in the first
        // pass and the button released right after it.
        timeline.step = [&](int)
        {
            if (UPopupSlider* open = UPopupSlider::getOpen())
            {
                UPoint p;
                open->getPosition(p);
                x = p.x;
            }
            controller().setMouseButtons(0);
        };
        UPopupSlider::popupFor(nullptr, row.at, value, UPopupSlider::kHorizontal);
        EXPECT_EQ(x, row.expectX) << row.at.x;
    }
    // The last row moved the area; it is global and would shift the popups of later tests.
    UDesktop::setWorkArea(URect(0, 0, 1280, 1024));
}

TEST_F(SliderTest, TheFallbackPopupHoldsAPlainSliderAndAFrame)
{
    if (value) value->releaseRef();
    value = new LoggingValue(0, 100, &log);
    auto* vertical = new UPopupSlider(value, UPopupSlider::kVertical);
    EXPECT_EQ(vertical->getFrameRect().getWidth(), 20);
    EXPECT_EQ(vertical->getFrameRect().getHeight(), 150);
    ASSERT_NE(vertical->getSlider(), nullptr);
    // Three pixels are left on each side for the frame: 20 - 3 = 17 and 150 - 3 = 147.
    EXPECT_EQ(vertical->getSlider()->getFrameRect(), URect(3, 3, 17, 147));
    EXPECT_EQ(vertical->countSubViews(), 2);
    // This popup was never opened, so no tracking loop closes it and the test disposes of it
    // itself.
    vertical->dispose();
    auto* horizontal = new UPopupSlider(value, UPopupSlider::kHorizontal);
    EXPECT_EQ(horizontal->getSlider()->getFrameRect(), URect(3, 3, 147, 17));
    // With this flag the popup's slider runs the plain way even for a reversed value.
    EXPECT_TRUE(horizontal->getSlider()->getStyle() & USlider::kNoReverse);
    horizontal->dispose();
}

} // namespace slider_test
