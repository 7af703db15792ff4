/*
 * Checks the joy pad, which shows two values as one handle and changes them by click, drag and
 * wheel. The fixture gives a pad two values that log their changes and edit brackets. Because
 * onMouseDown keeps running while the button is down, the mouse is played by an idle client: press
 * installs a script that moves the pointer, changes modifiers and finally releases the button from
 * inside the pad's own loop. With the usual sizes one pixel equals one step, so the expected
 * values can be worked out from the mouse positions.
 */
#include "gui/controls/ujoypad.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/fcontroller.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include "bitmapcontrols.h"
#include "controltracking.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace joy_pad_test
{

using namespace BitmapControlTesting;
using ControlTesting::fakeClock;
using ControlTesting::fakeNow;
using ControlTesting::Timeline;

// A value that counts its edit brackets and logs every value it takes.
class CountingValue : public UIntDefValue
{
public:
    // The start value goes in through the base class, since the override below would log it as a
    // change.
    CountingValue(int32 min, int32 max, int32 start) : UIntDefValue(min, max, min)
    {
        setImmediateNotify(true);
        UIntDefValue::setValue(start);
    }
    void setValue(int32 number) override
    {
        // Compared before the base class takes the number, so setting the same value again leaves
        // no entry. The log holds the number asked for.
        if (number != getValue()) taken.push_back(number);
        UIntDefValue::setValue(number);
    }
    void beginEdit() override
    {
        ++begins;
        UIntDefValue::beginEdit();
    }
    void endEdit() override
    {
        ++ends;
        UIntDefValue::endEdit();
    }
    std::vector<int32> taken;
    int begins = 0, ends = 0;
};

class JoyPadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The display must be in place before the window is made and shown.
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 300, 300), u"joy pads");
        window->show();
        fakeNow = 1000;
        oldClock = UController::setClock(fakeClock);
        controller().addIdleClient(&timeline);
        // The controller is one shared instance, so buttons and modifiers left by another test
        // have to be cleared.
        controller().setMouseButtons(0);
        controller().setModifiers(0);
    }
    void TearDown() override
    {
        controller().removeIdleClient(&timeline);
        controller().setMouseButtons(0);
        controller().setModifiers(0);
        UController::setClock(oldClock);
        window->hide();
        // The window goes before the values and bitmaps its pads were built on, and the display
        // last, as it is a member of this fixture.
        window->releaseRef();
        if (x) x->releaseRef();
        if (y) y->releaseRef();
        for (CmObject* o : objects)
            o->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    static UController& controller() { return UController::instance(); }

    // A 100 x 100 pad at (10, 10) over two 0..max values: with the handle
    // of 16 and max 84 a pixel is one step.
    template <typename Pad = UJoyPad>
    Pad* add(int32 xStart, int32 yStart, int32 style = 0, int32 max = 84)
    {
        // Lets a test call this repeatedly. An earlier pad may still be in the window at this
        // point; it forgets a value that is destroyed.
        if (x) x->releaseRef();
        if (y) y->releaseRef();
        x = new CountingValue(0, max, xStart);
        y = new CountingValue(0, max, yStart);
        auto* pad = new Pad(Rect(10, 10, 110, 110), x, y, style);
        window->addView(pad);
        return pad;
    }
    void pointerAt(UView* view, Point p)
    {
        Point g = view->localToGlobal(p);
        controller().setMousePosition(g.x, g.y);
    }
    // Presses at `at`, runs `script` per idle pass and releases after
    // `passes`.
    void press(UJoyPad* pad, Point at, int passes, const std::function<void(int)>& script = nullptr)
    {
        // The counter restarts with each press, so script passes and checks on the number of
        // passes refer to this press alone.
        timeline.passes = 0;
        pointerAt(pad, at);
        controller().setMouseButtons(1);
        timeline.step = [=](int pass)
        {
            if (script) script(pass);
            // This ends the drag. Without it the button would stay down and onMouseDown would have
            // no reason to return.
            if (pass >= passes) controller().setMouseButtons(0);
        };
        pad->onMouseDown(at);
        // Needed when the pad returned without tracking: the script then never ran and the button
        // is still down.
        controller().setMouseButtons(0);
        // The script may refer to locals of the calling test, so it must not stay installed.
        timeline.step = nullptr;
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    CountingValue* x = nullptr;
    CountingValue* y = nullptr;
    std::vector<CmObject*> objects;
    Timeline timeline;
    UController::Clock oldClock = nullptr;
};

TEST_F(JoyPadTest, HandleRectangles)
{
    struct Case
    {
        const char* name;
        int32 style;
        float px, py;
        Rect expected;
    };
    // The handle can travel 100 - 16 = 84 pixels, and its rectangle is one larger than its size.
    // Positions are cut, not rounded: 0.26 * 84 = 21.84 gives 21. The border takes two pixels on
    // each side, leaving 80 to travel, so the far end starts at 2 + 80 = 82.
    const std::vector<Case> cases = {
        {"top left", 0, 0, 0, {0, 0, 17, 17}},
        {"bottom right", 0, 1, 1, {84, 84, 101, 101}},
        {"truncated", 0, 0.5f, 0.26f, {42, 21, 59, 38}},
        {"border: two pixels inside", UJoyPad::kBorder, 0, 0, {2, 2, 19, 19}},
        {"border: bottom right", UJoyPad::kBorder, 1, 1, {82, 82, 99, 99}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UJoyPad* pad = add(0, 0, c.style);
        Rect r;
        pad->getHandleRect(r, c.px, c.py);
        EXPECT_EQ(r, c.expected) << rectText(r);
    }
}

TEST_F(JoyPadTest, CommandClickSendsBothValuesHomeWithoutADrag)
{
    // Neither start value is at the middle, and the range of 100 makes the home position readable
    // as a percentage: 0.5 gives 50.
    UJoyPad* pad = add(20, 90, 0, 100);
    controller().setModifiers(UController::kCommand);
    press(pad, Point(3, 3), 5);
    // No idle pass ran, so the pad never entered its tracking loop.
    EXPECT_EQ(timeline.passes, 0);
    EXPECT_EQ(x->getValue(), 50);
    EXPECT_EQ(y->getValue(), 50);
    EXPECT_EQ(x->begins, 1);
    EXPECT_EQ(x->ends, 1);

    pad->setHomePosition(0.25f, 0.75f);
    press(pad, Point(3, 3), 5);
    EXPECT_EQ(x->getValue(), 25);
    EXPECT_EQ(y->getValue(), 75);
}

TEST_F(JoyPadTest, AClickBesideTheHandleCentresItUnderTheMouse)
{
    UJoyPad* pad = add(10, 10);
    press(pad, Point(60, 40), 1);
    // The centre of the handle is 8 pixels from its edge: 60 - 8 = 52 and 40 - 8 = 32.
    EXPECT_EQ(x->getValue(), 52);
    EXPECT_EQ(y->getValue(), 32);
    // Click and tracking together form one edit bracket on each value.
    EXPECT_EQ(x->begins, 1);
    EXPECT_EQ(x->ends, 1);
    EXPECT_EQ(y->ends, 1);
}

TEST_F(JoyPadTest, DraggingTheHandleMovesByTheMouseWithoutAJump)
{
    // Taken 5 pixels inside the handle (a pixel is a step, so the handle
    // spans value..value + 17 on each axis), dragged 10 right and 5 down.
    // Handles off the diagonal tell the axes apart: a press on the handle
    // read with x and y swapped misses it and centres the handle instead.
    struct Case
    {
        int32 x, y;
    };
    for (const Case& c : {Case{10, 10}, Case{10, 50}, Case{50, 10}})
    {
        SCOPED_TRACE(testing::Message() << "handle at " << c.x << ", " << c.y);
        UJoyPad* pad = add(c.x, c.y);
        press(pad, Point(c.x + 5, c.y + 5), 40,
              [&](int pass)
              {
                  if (pass == 2) pointerAt(pad, Point(c.x + 15, c.y + 10));
              });
        EXPECT_EQ(x->getValue(), c.x + 10);
        EXPECT_EQ(y->getValue(), c.y + 5);
        // One entry means that the value went straight to its target: taking hold of the handle
        // did not shift it first.
        EXPECT_EQ(x->taken, (std::vector<int32>{c.x + 10}));
        EXPECT_EQ(y->taken, (std::vector<int32>{c.y + 5}));
        // The pad is taken out before the next one is added at the same place.
        window->removeView(pad);
        pad->releaseRef();
    }
}

TEST_F(JoyPadTest, APressOnTheHandleWithoutMovingChangesNothing)
{
    UJoyPad* pad = add(10, 10);
    // The point is on the handle but off its centre at (18, 18). Centring it by mistake would give
    // 24 - 8 = 16 and 12 - 8 = 4, so the logs would not stay empty.
    press(pad, Point(24, 12), 30);
    EXPECT_TRUE(x->taken.empty());
    EXPECT_TRUE(y->taken.empty());
    // Without a change no edit is opened either.
    EXPECT_EQ(x->begins, 0);
}

TEST_F(JoyPadTest, ShiftMovesAtATenthAndReleasingItPutsTheHandleBack)
{
    UJoyPad* pad = add(40, 40);
    std::vector<int32> xs;
    // The handle covers 40 to 57 on both axes, so y 80 misses it and the click centres it at 60 -
    // 8 = 52 and 80 - 8 = 72.
    press(pad, Point(60, 80), 8,
          [&](int pass)
          {
              xs.push_back(x->getValue());
              if (pass == 1)
              {
                  controller().setModifiers(UController::kShift);
                  pointerAt(pad, Point(80, 80));
              }
              if (pass == 4) controller().setModifiers(0);
          });
    // 52 from the click; 20 pixels with shift give 2; without shift the
    // handle is under the mouse again.
    ASSERT_GE(xs.size(), 6u);
    EXPECT_EQ(xs[0], 52);
    // Read two passes after the first entry, when the move made under shift has taken effect: 52 +
    // 20 / 10 = 54.
    EXPECT_EQ(xs[2], 54);
    // The pointer rests at 80, so without shift the value is 80 - 8 = 72, not 54 plus some
    // remainder.
    EXPECT_EQ(x->getValue(), 72);
    EXPECT_EQ(y->getValue(), 72);
}

TEST_F(JoyPadTest, OptionLocksYAndShiftOptionLocksX)
{
    struct Case
    {
        int32 modifiers, x, y;
    };
    // Unlocked, the click would give 52 and 32. The locked axis keeps its start value of 10, and
    // shift does not scale the centring click.
    for (const Case& c : std::vector<Case>{{UController::kOption, 52, 10},
                                           {UController::kOption | UController::kShift, 10, 32}})
    {
        UJoyPad* pad = add(10, 10);
        controller().setModifiers(c.modifiers);
        press(pad, Point(60, 40), 1);
        controller().setModifiers(0);
        EXPECT_EQ(x->getValue(), c.x) << c.modifiers;
        EXPECT_EQ(y->getValue(), c.y) << c.modifiers;
    }
}

TEST_F(JoyPadTest, AReversedYIsDrawnUpsideDownUnlessTheStyleSaysOtherwise)
{
    struct Case
    {
        int32 style;
        float drawnY;
        int32 afterClick, afterDragDown;
    };
    // Value 21 of 84: drawn at 0.25 from the top, or at 0.75 when reversed;
    // a click at y 60 centres the handle there, a drag to 70 goes down 10.
    for (const Case& c : std::vector<Case>{{0, 0.75f, 32, 22}, {UJoyPad::kNotUseYReversed, 0.25f, 52, 62}})
    {
        UJoyPad* pad = add(0, 21, c.style);
        // The kind is changed after the pad was made, so the pad has to look at it when it
        // computes a position.
        y->setKind(y->getKind() | UValue::kReversed);
        EXPECT_FLOAT_EQ(pad->positionY(), c.drawnY);
        // The click puts the top of the handle at 60 - 8 = 52, which reversed is 84 - 52 = 32.
        // After the drag the top is at 62, giving 84 - 62 = 22. With the style bit the values are
        // the positions, 52 and 62. The handle sits at x 0, so x 50 misses it in both cases.
        press(pad, Point(50, 60), 4,
              [&](int pass)
              {
                  if (pass == 1) pointerAt(pad, Point(50, 70));
              });
        ASSERT_FALSE(y->taken.empty());
        // The first entry is the value after the click, before the drag moved it on.
        EXPECT_EQ(y->taken.front(), c.afterClick) << c.style;
        EXPECT_EQ(y->getValue(), c.afterDragDown) << c.style;
    }
}

TEST_F(JoyPadTest, TheWheelMovesXAcrossAndYTheOtherWay)
{
    struct Case
    {
        const char* name;
        int64 axis;
        int32 modifiers;
        double x, y; // normalized afterwards
    };
    // The distance is 3 in all cases: 3 * 0.01 = 0.03 is added to x or taken from y, and with
    // shift the step is 0.002, so x gains 0.006.
    const std::vector<Case> cases = {
        {"vertical wheel: x up by 0.01 a step", 1, 0, 0.53, 0.5},
        {"fine", 1, UController::kShift, 0.506, 0.5},
        {"horizontal wheel: y down", 2, 0, 0.5, 0.47},
        {"axis 0 counts as 1", 0, 0, 0.53, 0.5},
        {"axis 0 with command counts as 2", 0, UController::kCommand, 0.5, 0.47},
        {"any other axis counts as 1", 7, 0, 0.53, 0.5},
    };
    // One step of the 0..1000 values, for the float rounding.
    constexpr double kStep = 0.0011;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A range of 1000 is fine enough to show the shift step, which is 2 units.
        UJoyPad* pad = add(500, 500, 0, 1000);
        controller().setModifiers(c.modifiers);
        FMessage wheel("Wheel");
        wheel.setInt("Axis", c.axis);
        wheel.setInt("Distance", 3);
        EXPECT_TRUE(pad->notify(wheel));
        controller().setModifiers(0);
        EXPECT_NEAR(x->getNormalized(), c.x, kStep);
        EXPECT_NEAR(y->getNormalized(), c.y, kStep);
    }
    // Reversal plays no part, and a disabled value stays.
    UJoyPad* pad = add(500, 500, 0, 1000);
    x->setKind(x->getKind() | UValue::kReversed);
    y->setEnabled(false);
    FMessage wheel("Wheel");
    wheel.setInt("Axis", 1);
    wheel.setInt("Distance", 3);
    pad->notify(wheel);
    // A reversed x still rises from 0.5 to 0.53, since the wheel changes the value and not the
    // drawn position.
    EXPECT_NEAR(x->getNormalized(), 0.53, kStep);
    wheel.setInt("Axis", 2);
    pad->notify(wheel);
    EXPECT_EQ(y->getValue(), 500);
}

TEST_F(JoyPadTest, BothValuesDisabledIgnoreClicksAndDimTheBitmapHandle)
{
    UBitmap* handle = solidBitmap(12, 10, 0xFF0000);
    objects.push_back(handle);
    // Built by hand because add passes no bitmaps; x and y are still the fixture's, so TearDown
    // releases them.
    x = new CountingValue(0, 84, 10);
    y = new CountingValue(0, 84, 10);
    auto* pad = new UBitmapJoyPad(Rect(10, 10, 110, 110), x, y, handle, nullptr, UPoint(0, 0), 0);
    window->addView(pad);
    // The size comes from the bitmap's width of 12, not from the usual 16.
    EXPECT_EQ(pad->getHandleSize(), 12);
    {
        RecordingPort port(pad);
        pad->drawHandle(port, Rect(5, 5, 18, 18), false);
        ASSERT_EQ(port.modes.size(), 1u);
        EXPECT_EQ(port.modes[0], 256);
    }
    x->setEnabled(false);
    y->setEnabled(false);
    // This point would centre the handle and change both values if they were enabled.
    press(pad, Point(60, 40), 3);
    EXPECT_TRUE(x->taken.empty());
    EXPECT_TRUE(y->taken.empty());
    RecordingPort port(pad);
    pad->drawHandle(port, Rect(5, 5, 18, 18), false);
    ASSERT_EQ(port.modes.size(), 1u);
    EXPECT_EQ(port.modes[0], UBitmap::kDisabled);
    // The bitmap keeps its own 12 by 10 pixels at the corner of the given rectangle, 5 + 12 = 17
    // and 5 + 10 = 15, and is not stretched to fill it.
    EXPECT_EQ(port.pieces[0].dst, Rect(5, 5, 17, 15));
}

TEST_F(JoyPadTest, AHandleMovePaintsThePadUnderTheOldHandleThenTheNewOne)
{
    UBitmap* background = solidBitmap(200, 200, 0x202020);
    UBitmap* handle = solidBitmap(16, 16, 0xFF0000);
    objects.push_back(background);
    objects.push_back(handle);
    x = new CountingValue(0, 84, 0);
    y = new CountingValue(0, 84, 0);
    auto* pad = new UBitmapJoyPad(Rect(10, 10, 110, 110), x, y, handle, background, UPoint(30, 40), 0);
    window->addView(pad);
    window->updateNow(true);
    auto pixel = [&](Point p)
    {
        // Converts the point in place, which is why the lambda takes its own copy.
        pad->toWindowCoords(p);
        return window->getBackBuffer()->getPixel(p.x, p.y) & 0xFFFFFF;
    };
    EXPECT_EQ(pixel(Point(5, 5)), 0xFF0000u);
    // The values notify at once and no window update follows, so the pixels read below come from
    // the pad's own painting during these two calls.
    x->setValue(84);
    y->setValue(42);
    EXPECT_EQ(pixel(Point(5, 5)), 0x202020u);
    // The handle now starts at (84, 42), so (90, 50) lies inside it, while (5, 5) was inside only
    // at the old place.
    EXPECT_EQ(pixel(Point(90, 50)), 0xFF0000u);
}

TEST_F(JoyPadTest, ADestroyedValueIsForgotten)
{
    UJoyPad* pad = add(10, 10);
    x->releaseRef();
    // Cleared so that TearDown does not release the value again.
    x = nullptr;
    EXPECT_EQ(pad->getXValue(), nullptr);
    EXPECT_EQ(pad->getYValue(), y);
    window->updateNow(true);
    // With x gone the pad must still paint and track. The y axis works as before: 40 - 8 = 32.
    press(pad, Point(60, 40), 1);
    EXPECT_EQ(y->getValue(), 32);
}

// A controller that knows two values by name.
class PadController : public FController
{
    // Keeps plain pointers without references, so the test releases both values itself, after the
    // pad that uses them.
    CM_DECLARE_CLASS_IDENTITY(PadController, FController)
public:
    CmObject* clone() const override { return nullptr; }
    UValue* findValue(const char8* path) override
    {
        if (std::strcmp(path, "pan x") == 0) return xv;
        if (std::strcmp(path, "pan y") == 0) return yv;
        return nullptr;
    }
    UValue* xv = nullptr;
    UValue* yv = nullptr;
};

TEST_F(JoyPadTest, TheDescriptionsCreatorReadsValuesAndStyleWords)
{
    struct Case
    {
        const char* text;
        int32 bits;
    };
    // Words may be separated by spaces or commas and their bits are combined; no text at all gives
    // style 0.
    const std::vector<Case> cases = {{nullptr, 0},
                                     {"border", UJoyPad::kBorder},
                                     {"transparent notUseYReversed", 0x500},
                                     {"notUseXReversed,border", 0x8200}};
    for (const Case& c : cases)
        EXPECT_EQ(UJoyPad::styleFromText(c.text), c.bits) << (c.text ? c.text : "none");

    // The creator has to be registered before it can be found by class name below.
    UJoyPad::registerCreator();
    auto* pads = new PadController;
    pads->xv = new UIntDefValue(0, 10, 1);
    pads->yv = new UIntDefValue(0, 10, 2);
    FViewNode node(FViewNode::kControl, "pad", "UJoyPad", URect(5, 6, 85, 66));
    node.setAttribute("xvalue", "pan x");
    node.setAttribute("yvalue", "pan y");
    node.setAttribute("style", "border");
    UIWizard::Creator create = UIWizard::findControlClass("UJoyPad");
    ASSERT_NE(create, nullptr);
    UView* made = create(&node, pads);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->className(), "UJoyPad");
    auto* pad = static_cast<UJoyPad*>(made);
    EXPECT_EQ(pad->getXValue(), pads->xv);
    EXPECT_EQ(pad->getYValue(), pads->yv);
    EXPECT_EQ(pad->getStyle(), UJoyPad::kBorder);
    // The frame comes from the node's rectangle: 85 - 5 = 80.
    EXPECT_EQ(pad->getFrameRect().getWidth(), 80);
    made->releaseRef();
    pads->xv->releaseRef();
    pads->yv->releaseRef();
    pads->releaseRef();
}

} // namespace joy_pad_test
