/*
 * Presses, drags and wheels a knob without a real mouse and checks the values it ends on. The
 * press is handled inside UKnob::onMouseDown, so a test cannot act between press and release;
 * instead it leaves a step function in the idle timeline, which moves the pointer, changes
 * modifiers or lets the button go while the knob is tracking. Mouse state, modifiers, clock,
 * display and knob mode are shared beyond one knob, so the fixture sets them before a test and
 * resets them after it. Points are local to a 40 by 40 knob with its centre at (20, 20).
 */
#include "gui/controls/uknob.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/upopupslider.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include "controltracking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace knob_test
{

using ControlTesting::fakeClock;
using ControlTesting::fakeNow;
using ControlTesting::Timeline;

// Counts the edit brackets and then passes them on to UIntValue, so a test can tell that a whole
// drag was one edit while the value behaves as usual.
class EditCounter : public UIntValue
{
public:
    EditCounter(int32 min, int32 max) : UIntValue(min, max) { setImmediateNotify(true); }
    void beginEdit() override
    {
        ++begins;
        UIntValue::beginEdit();
    }
    void endEdit() override
    {
        ++ends;
        UIntValue::endEdit();
    }
    int begins = 0, ends = 0;
};

class KnobTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The display must be in place before a window is made and shown; TearDown takes it away
        // only after the window is released.
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 300, 300), u"knobs");
        window->show();
        fakeNow = 1000;
        oldClock = UController::setClock(fakeClock);
        // The timeline is called as an idle client. Without this registration nothing would move
        // the pointer or release the button during tracking.
        controller().addIdleClient(&timeline);
        controller().setMouseButtons(0);
        controller().setModifiers(0);
        controller().setClickButtons(1);
        UKnob::setKnobMode(UKnob::kCircular);
    }
    void TearDown() override
    {
        controller().removeIdleClient(&timeline);
        controller().setMouseButtons(0);
        controller().setModifiers(0);
        controller().setClickButtons(0);
        // The mode is static, so one left behind here would carry over into the next test.
        UKnob::setKnobMode(UKnob::kCircular);
        UController::setClock(oldClock);
        window->hide();
        window->releaseRef();
        // Stays null in a test that never calls add().
        if (value) value->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    static UController& controller() { return UController::instance(); }

    // Puts a new knob with its own value in the window. Only the fixture's reference to the
    // previous value is dropped; the previous knob stays in the window, so a test has to use the
    // pointer returned last. The edit counts start again at 0 with the new value.
    UKnob* add(int16 style, int32 start = 0, int32 max = 1000)
    {
        if (value) value->releaseRef();
        value = new EditCounter(0, max);
        value->setValue(start);
        auto* knob = new UKnob(Rect(50, 50, 90, 90), style, value);
        window->addView(knob);
        return knob;
    }
    void pointerAt(UView* view, Point p)
    {
        // p is a copy and is converted in place, because the controller is given the position in
        // global coordinates while the tests think in the knob's own.
        view->localToGlobal(p);
        controller().setMousePosition(p.x, p.y);
    }
    // Presses at the first point, moves through the others one per pass,
    // releases after the last; answers the values after each pass.
    std::vector<int32> drag(UKnob* knob, std::vector<Point> path, std::function<void(int)> extra = nullptr)
    {
        std::vector<int32> seen;
        timeline.passes = 0;
        pointerAt(knob, path[0]);
        controller().setMouseButtons(1);
        // The step refers to seen and extra by reference, so it is good only until drag returns;
        // the next press needs a step of its own.
        timeline.step = [&, knob, path](int pass)
        {
            // Pass 1 has nothing to record yet, as it only makes the first move. With three
            // points, pass 2 records the result of path[1], pass 3 that of path[2] and releases,
            // and the line after onMouseDown adds the final value: three entries in all.
            if (pass > 1) seen.push_back(value->getValue());
            // Runs before the pointer moves, so a modifier set here and the new point are seen
            // together by the knob.
            if (extra) extra(pass);
            if (pass < int(path.size()))
                pointerAt(knob, path[pass]);
            else
                controller().setMouseButtons(0);
        };
        knob->onMouseDown(path[0]);
        seen.push_back(value->getValue());
        // Leaves the button up even if tracking ended before the step reached its last pass.
        controller().setMouseButtons(0);
        return seen;
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    EditCounter* value = nullptr;
    Timeline timeline;
    UController::Clock oldClock = nullptr;
};

TEST_F(KnobTest, HandlePointsOnTheArc)
{
    struct Row
    {
        int16 style;
        float v;
        Point expected;
    };
    // The plain knob runs over 270 degrees, clockwise from lower left to lower right: (6, 34) and
    // (34, 34) lie 14 pixels to the side of and below the centre, which is 45 degrees on either
    // side of the bottom. The dial takes the full turn from the bottom, so a quarter of its range
    // is a quarter turn, at the left.
    const Row rows[] = {
        {0, 0.0f, Point(6, 34)},
        {0, 0.5f, Point(20, 0)},
        {0, 1.0f, Point(34, 34)},
        {UKnob::kAlphaDial, 0.0f, Point(20, 40)},
        {UKnob::kAlphaDial, 0.25f, Point(0, 20)},
        {UKnob::kAlphaDial, 0.5f, Point(20, 0)},
        {UKnob::kAlphaDial, 0.75f, Point(40, 20)},
    };
    for (const Row& row : rows)
    {
        UKnob* knob = add(row.style);
        EXPECT_EQ(knob->getRadius(), 20);
        const Point p = knob->handlePointFor(row.v);
        EXPECT_EQ(p.x, row.expected.x) << row.style << " " << row.v;
        EXPECT_EQ(p.y, row.expected.y) << row.style << " " << row.v;
        // The inverse comes back close to the value (the point is whole pixels).
        if (row.v > 0 && row.v < 1)
        {
            // The ends are left out because on the dial 0 and 1 share the bottom point, from which
            // no single value can be read back.
            EXPECT_NEAR(knob->valueForPoint(p), row.v, 0.02) << row.v;
        }
    }
}

TEST_F(KnobTest, CircularClicksInTheGapGoToTheNearerEnd)
{
    UKnob* knob = add(0, 500);
    // (17, 39) is 3 pixels left of the centre line, inside the 90 degree gap. Starting from 500
    // makes either end a visible change.
    EXPECT_EQ(drag(knob, {Point(17, 39), Point(17, 39)}).back(), 0);
    knob = add(0, 500);
    EXPECT_EQ(drag(knob, {Point(23, 39), Point(23, 39)}).back(), 1000);
}

TEST_F(KnobTest, DraggingAcrossTheGapPinsUnlessAlphaDial)
{
    // From near 1 (lower right) across the bottom to the start of the arc.
    const std::vector<Point> path = {Point(34, 33), Point(30, 38), Point(20, 40), Point(10, 38),
                                     Point(6, 33)};
    // The first point already lies at about 0.99 of the arc. The rest of the path crosses the gap,
    // and the value must stay at the maximum rather than jump to 0 on the far side.
    UKnob* knob = add(0, 990);
    EXPECT_EQ(drag(knob, path).back(), 1000);
    knob = add(UKnob::kAlphaDial, 900);
    // A full-turn dial wraps: the lower left is just past 0.
    EXPECT_LT(drag(knob, path).back(), 200);
}

TEST_F(KnobTest, RelativeModeTurnsFromWhereTheHandleStood)
{
    UKnob::setKnobMode(UKnob::kRelativeCircular);
    UKnob* knob = add(0, 500); // handle at the top
    // A click at the right changes nothing; turning 90 degrees clockwise
    // (right to bottom) turns the handle from the top to the right: 5/6.
    const std::vector<int32> seen = drag(knob, {Point(40, 20), Point(40, 20), Point(20, 40)});
    // The press itself must leave the value alone. The quarter turn then adds 90/270 of the range:
    // 500 + 333 = 833, with some room for whole pixels.
    EXPECT_EQ(seen.front(), 500);
    EXPECT_NEAR(seen.back(), 833, 5);
    // The press and its moves form one edit, not one per move.
    EXPECT_EQ(value->begins, 1);
    EXPECT_EQ(value->ends, 1);
}

TEST_F(KnobTest, LinearModeSpans200PixelsAnd350WithShiftWithoutJumps)
{
    UKnob::setKnobMode(UKnob::kLinear);
    UKnob* knob = add(0, 0);
    // 100 of 200 pixels to the right is half the range. In the next drag y falls by 200, so moving
    // up raises the value too, here over the full range.
    EXPECT_EQ(drag(knob, {Point(20, 20), Point(20, 20), Point(120, 20)}).back(), 500);
    knob = add(0, 0);
    EXPECT_EQ(drag(knob, {Point(20, 20), Point(20, 20), Point(20, -180)}).back(), 1000);
    // Shift mid-drag re-anchors: 100 px plain (0.5), then 35 px fine (+0.1).
    knob = add(0, 0);
    const std::vector<int32> seen =
        drag(knob, {Point(20, 20), Point(20, 20), Point(120, 20), Point(121, 20), Point(156, 20)},
             [](int pass)
             {
                 // Shift arrives together with the move to x = 121. That pixel is used up by the
                 // new anchor, so only the 35 pixels from 121 to 156 count: 500 + 1000 * 35 / 350
                 // = 600.
                 if (pass == 3) controller().setModifiers(UController::kShift);
             });
    EXPECT_EQ(seen.back(), 600);
    controller().setModifiers(0);
}

TEST_F(KnobTest, ModeChoiceByModifiers)
{
    struct Row
    {
        int16 knobMode;
        int32 modifiers;
        int16 style;
        const char* expect; // "linear", "relative", "circular"
    };
    // Shift alone swaps circular and relative. Option together with Shift or Command swaps
    // circular and linear, while Option alone opens the popup instead. The dial style turns in
    // circles even when the shared mode is linear.
    const Row rows[] = {
        {UKnob::kCircular, UController::kShift, 0, "relative"},
        {UKnob::kRelativeCircular, UController::kShift, 0, "circular"},
        {UKnob::kCircular, UController::kOption | UController::kShift, 0, "linear"},
        {UKnob::kLinear, UController::kOption | UController::kCommand, 0, "circular"},
        {UKnob::kLinear, 0, UKnob::kAlphaDial, "circular"},
    };
    for (const Row& row : rows)
    {
        UKnob::setKnobMode(row.knobMode);
        UKnob* knob = add(row.style, 500);
        controller().setModifiers(row.modifiers);
        // A click at the right: circular jumps (0.75 on the arc, 0.75 on a
        // dial), relative stays, linear moves 10 px right (+0.05, or 1/35
        // with shift).
        const int32 after = drag(knob, {Point(40, 20), Point(40, 20), Point(50, 20)}).back();
        controller().setModifiers(0);
        // The one linear row has Shift held, so its 10 pixels give 1000 * 10 / 350, about 29, and
        // not 50.
        const std::string what = row.expect;
        if (what == "relative")
            EXPECT_NEAR(after, 500 + 0, 60) << row.knobMode;
        else if (what == "linear")
            EXPECT_NEAR(after, 500 + 29, 2) << row.knobMode;
        else
            EXPECT_GT(after, 700) << row.knobMode;
    }
}

TEST_F(KnobTest, OptionOrPopupStyleOpensAVerticalPopup)
{
    struct Row
    {
        int16 style;
        int32 buttons;
        int32 modifiers;
        bool popup;
    };
    // The popup style reacts to click button 1 but not to 4, which drags as usual. Option brings
    // the popup to a knob without that style.
    const Row rows[] = {
        {UKnob::kPopupSlider, 1, 0, true},
        {UKnob::kPopupSlider, 4, 0, false},
        {0, 1, UController::kOption, true},
        {0, 1, 0, false},
    };
    for (const Row& row : rows)
    {
        UKnob* knob = add(row.style, 500);
        controller().setClickButtons(row.buttons);
        controller().setModifiers(row.modifiers);
        bool opened = false;
        int32 popupHeight = 0;
        timeline.passes = 0;
        pointerAt(knob, Point(20, 20));
        controller().setMouseButtons(1);
        timeline.step = [&](int)
        {
            // The popup has to be looked at while onMouseDown is still running; the release below
            // then ends the tracking on this same pass.
            if (UPopupSlider* open = UPopupSlider::getOpen())
            {
                opened = true;
                popupHeight = open->getFrameRect().getHeight();
            }
            controller().setMouseButtons(0);
        };
        EXPECT_TRUE(knob->onMouseDown(Point(20, 20)));
        EXPECT_EQ(opened, row.popup) << row.style << " " << row.buttons;
        if (row.popup)
        {
            EXPECT_EQ(popupHeight, 150);
        }
        // A drag brackets its edit; the popup's slider brackets its own.
        EXPECT_EQ(value->begins, 1);
        controller().setModifiers(0);
        controller().setClickButtons(1);
    }
}

TEST_F(KnobTest, CornersWheelAndTheSharedMode)
{
    UKnob* knob = add(0, 500);
    // The hit area is the circle, not the square frame. (2, 2) is about 25 pixels from the centre,
    // beyond the radius of 20, while (20, 0) lies exactly on the rim and still counts.
    EXPECT_TRUE(knob->hitTest(Point(20, 20)));
    EXPECT_FALSE(knob->hitTest(Point(2, 2)));
    EXPECT_TRUE(knob->hitTest(Point(20, 0)));
    // Both wheel axes act alike: one unit of distance is a hundredth of the range, so 500 becomes
    // 510.
    for (int axis : {1, 2})
    {
        value->setValue(500);
        FMessage wheel("Wheel");
        wheel.setInt("Axis", axis);
        wheel.setInt("Distance", 1);
        EXPECT_TRUE(knob->notify(wheel));
        EXPECT_EQ(value->getValue(), 510) << axis;
    }
    // A knob made before the mode changed follows it at its next press.
    UKnob::setKnobMode(UKnob::kLinear);
    value->setValue(500);
    // 10 pixels of 200 give 50. A knob still in circular mode would have jumped towards the point
    // pressed.
    EXPECT_EQ(drag(knob, {Point(40, 20), Point(40, 20), Point(50, 20)}).back(), 550);
}

} // namespace knob_test
