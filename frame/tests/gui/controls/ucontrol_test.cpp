/*
 * Checks how controls follow the value they show: how it is bound, shared, replaced, disabled,
 * tagged and described, and how the wheel and a reset click change it. The usual path is to act on
 * a control or value, let an idle pass deliver waiting notices, and then compare redraw counts,
 * values and reference counts. A control holds one reference to its value, so a test that made
 * both releases both. The controller is one shared instance, and the fixture resets its state
 * after each test.
 */
#include "gui/controls/ucontrol.h"

#include "base/messages/fmessage.h"
#include "base/strings/fstring.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/geditmodifierpool.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// A control that counts its redraws.
class CountingControl : public UControl
{
public:
    using UControl::UControl;
    // Counts the request before passing it on, so it registers even for a control that is in no
    // window and can't paint.
    bool redrawRect(const Rect& r) override
    {
        redraws++;
        return UControl::redrawRect(r);
    }
    int redraws = 0;
};

class ControlTest : public testing::Test
{
protected:
    void SetUp() override { UPlatformDisplay::set(&display); }
    void TearDown() override
    {
        // Focus, modifiers and click buttons live in the shared controller and would carry over
        // into the next test if they stayed set.
        UController& controller = UController::instance();
        controller.setFocusView(nullptr);
        controller.setModifiers(0);
        controller.setClickButtons(0);
        UPlatformDisplay::set(nullptr);
    }
    // Value notices may wait for the idle pass.
    static void idle() { UController::instance().idle(); }

    Platform::HeadlessDisplay display;
};

TEST_F(ControlTest, EveryControlOnASharedValueRedrawsWhenItChanges)
{
    auto* value = new UIntValue(0, 10);
    auto* a = new CountingControl(Rect(0, 0, 20, 20), u"a", value);
    auto* b = new CountingControl(Rect(0, 0, 20, 20), u"b", value);
    // One reference from the test and one from each control.
    EXPECT_EQ(value->getRefCount(), 3);

    // Set through one control, seen by both: the value tells its dependents, so b redraws and
    // reads 4 without being touched.
    a->setIntValue(4);
    idle();
    EXPECT_EQ(a->redraws, 1);
    EXPECT_EQ(b->redraws, 1);
    EXPECT_EQ(b->getIntValue(), 4);

    // With b gone the value must no longer notify it; the next change reaches a alone.
    b->releaseRef();
    a->setIntValue(5);
    idle();
    EXPECT_EQ(a->redraws, 2);
    a->releaseRef();
    EXPECT_EQ(value->getRefCount(), 1);
    value->releaseRef();
}

TEST_F(ControlTest, BindingValues)
{
    // The numbers are start 7, minimum 2 and maximum 9; the control makes its own value from them,
    // and bound(20) is cut to 9.
    auto* control = new CountingControl(Rect(0, 0, 20, 20), u"c", 7, 2, 9);
    EXPECT_EQ(control->getIntValue(), 7);
    EXPECT_EQ(control->getMin(), 2);
    EXPECT_EQ(control->getMax(), 9);
    EXPECT_EQ(control->bound(20), 9);

    // Null binds a fresh 0..100 value, which the control follows.
    UValue* before = control->getValue();
    control->setValue(nullptr);
    ASSERT_NE(control->getValue(), nullptr);
    EXPECT_NE(control->getValue(), before);
    EXPECT_EQ(control->getMin(), 0);
    EXPECT_EQ(control->getMax(), 100);
    control->setIntValue(50);
    idle();
    // Counted since the control was made, so binding the new value added no redraw beyond the one
    // for the change to 50.
    EXPECT_EQ(control->redraws, 1);

    // A value that goes leaves a fresh one behind, without a redraw.
    auto* doomed = new UIntValue(0, 5);
    control->setValue(doomed);
    EXPECT_EQ(doomed->getRefCount(), 2);
    // Stands for the value's notice that it is going. The control gives back its reference, so the
    // count drops from 2 to 1, and it binds a new value with range 0..100.
    control->update(doomed, 2);
    EXPECT_EQ(doomed->getRefCount(), 1);
    EXPECT_NE(control->getValue(), doomed);
    EXPECT_EQ(control->getMax(), 100);
    // The test's own reference still keeps the old value alive. Changing it must not reach the
    // control any more, so the redraw count stays at 1.
    doomed->setValue(3);
    idle();
    EXPECT_EQ(control->redraws, 1);
    doomed->releaseRef();
    control->releaseRef();

    // Without a given value: 0..100.
    auto* plain = new UControl(Rect(0, 0, 5, 5), u"", nullptr);
    EXPECT_EQ(plain->getMax(), 100);
    plain->releaseRef();
}

TEST_F(ControlTest, BindingInAShownWindowUpdatesEveryDependentAtOnce)
{
    auto* window = new UWindow(Rect(0, 0, 100, 100), u"w");
    window->show();
    auto* shown = new CountingControl(Rect(0, 0, 20, 20), u"shown", nullptr);
    window->addView(shown);
    auto* value = new UIntValue(0, 10);
    auto* other = new CountingControl(Rect(0, 0, 20, 20), u"other", value);

    // The control is in a shown window, so binding signals the value's dependents. That includes
    // the other control, which is itself in no window.
    shown->setValue(value);
    idle();
    EXPECT_EQ(shown->redraws, 1);
    EXPECT_EQ(other->redraws, 1);

    // Not attached: no signal.
    auto* loose = new CountingControl(Rect(0, 0, 20, 20), u"loose", nullptr);
    loose->setValue(value);
    idle();
    // Still 1 from before: binding the loose control told nobody.
    EXPECT_EQ(other->redraws, 1);

    loose->releaseRef();
    other->releaseRef();
    value->releaseRef();
    // The control called shown is not released here; it went to the window with addView, while the
    // two outside it are released by the test.
    window->hide();
    window->releaseRef();
}

TEST_F(ControlTest, ADisabledValueDisablesTheControlAndTakesItsFocus)
{
    auto* window = new UWindow(Rect(0, 0, 100, 100), u"w");
    window->show();
    auto* value = new UIntValue(0, 10);
    auto* control = new CountingControl(Rect(0, 0, 20, 20), u"c", value);
    // Makes the control one that takes the focus, so that losing it later means something.
    control->setWantsFocus(true);
    window->addView(control);
    UController::instance().setFocusView(control);

    value->setEnabled(false);
    // Announces the changed state; the control has followed once the idle pass is through.
    value->update();
    idle();
    EXPECT_FALSE(control->isEnabled());
    EXPECT_FALSE(control->canTakeFocus());
    EXPECT_EQ(UController::instance().getFocusView(), nullptr);

    // The other direction: enabling the control enables the value behind it.
    control->setControlEnabled(true);
    EXPECT_TRUE(value->isEnabled());
    EXPECT_TRUE(control->isEnabled());

    // A control made on a disabled value starts disabled.
    auto* later = new UControl(Rect(0, 0, 5, 5), u"", (value->setEnabled(false), value));
    // The comma expression disabled the value before the constructor ran, and no idle pass
    // follows, so the control read the state while it was being made.
    EXPECT_FALSE(later->isEnabled());
    later->releaseRef();
    window->hide();
    window->releaseRef();
    value->releaseRef();
}

// One row of the wheel table. The rows fill the fields by position, so a new field belongs at the
// end, or the rows must change with it.
struct WheelCase
{
    const char* name;
    int32 min, max, start;
    int32 kind = 0;
    bool displayOnly = false;
    bool enabled = true;
    bool shift = false;
    // Signed: a negative distance turns the wheel down.
    int64 distance = 1;
    bool horizontal = false;
    // What notify must return, which is separate from whether the value moves: a horizontal turn
    // is handled and changes nothing.
    bool handled = true;
    int32 after = 0;
};

// Sets the kind during construction, so a table row can choose it.
class ValueOfKind : public UIntValue
{
public:
    ValueOfKind(int32 min, int32 max, int32 kind) : UIntValue(min, max) { setValueKind(kind); }
};

// From a range of 150 up the move is distance x 0.01 x range: 1 x 0.01 x 1000 takes 500 to 510,
// and 10 x 0.01 x 150 takes 0 to 15. Below that it is one step in the direction of the sign, so
// range 149 gives 1 for the same distance. Shift uses 0.002, so 500 becomes 502. Results are
// clamped: 995 + 10 ends at 1000, and 3 - 10 at 0. Kind 4 turns the direction round.
TEST_F(ControlTest, TheWheelStepsTheValue)
{
    const WheelCase cases[] = {
        {"wide range: 0.01 per notch", 0, 1000, 500, 0, false, true, false, 1, false, true, 510},
        {"wide range with shift: 0.002", 0, 1000, 500, 0, false, true, true, 1, false, true, 502},
        {"wide range, three notches down", 0, 1000, 500, 0, false, true, false, -3, false, true, 470},
        {"wide range clamped at the top", 0, 1000, 995, 0, false, true, false, 1, false, true, 1000},
        {"wide range clamped at the bottom", 0, 1000, 3, 0, false, true, false, -1, false, true, 0},
        {"range 150 moves continuously", 0, 150, 0, 0, false, true, false, 10, false, true, 15},
        {"range 149 steps", 0, 149, 0, 0, false, true, false, 10, false, true, 1},
        {"narrow range: one step whatever the distance", 0, 127, 60, 0, false, true, false, 5, false, true,
         61},
        {"narrow range: a delta of 0 steps up", 0, 127, 60, 0, false, true, false, 0, false, true, 61},
        {"narrow range: down", 0, 127, 60, 0, false, true, false, -3, false, true, 59},
        {"reversed kind, narrow", 0, 127, 60, 4, false, true, false, 1, false, true, 59},
        {"reversed kind, wide", 0, 1000, 500, 4, false, true, false, 1, false, true, 490},
        {"display-only forces steps", 0, 1000, 500, 0, true, true, false, 1, false, true, 501},
        {"horizontal is swallowed", 0, 127, 60, 0, false, true, false, 1, true, true, 60},
        {"two-state values are left", 0, 1, 0, 1, false, true, false, 1, false, false, 0},
        {"disabled values are left", 0, 127, 60, 0, false, false, false, 1, false, false, 60},
    };
    for (const WheelCase& c : cases)
    {
        auto* value = new ValueOfKind(c.min, c.max, c.kind);
        value->setValue(c.start);
        value->setDisplayOnly(c.displayOnly);
        // Set before the control is made, because a control takes over its value's enabled state
        // at construction.
        value->setEnabled(c.enabled);
        auto* control = new UControl(Rect(0, 0, 20, 20), u"", value);
        // Written for each row, so a row with shift leaves nothing behind for the next.
        UController::instance().setModifiers(c.shift ? UController::kShift : 0);

        FMessage wheel("Wheel");
        wheel.setInt("Distance", c.distance);
        // Added for horizontal rows alone; the others leave the axis out and count as vertical.
        if (c.horizontal) wheel.setInt("Axis", 2);
        EXPECT_EQ(control->notify(wheel), c.handled) << c.name;
        idle();
        EXPECT_EQ(value->getValue(), c.after) << c.name;
        // The edit bracket is closed again.
        EXPECT_FALSE(value->getFlags() & 0x400) << c.name;

        // A message the control doesn't know must come back as not handled, whatever state the
        // value is in.
        FMessage other("Timer");
        EXPECT_FALSE(control->notify(other)) << c.name;
        control->releaseRef();
        value->releaseRef();
    }
}

TEST_F(ControlTest, TheResetClickNeedsThePrimaryButtonAndExactlyTheAssignedModifiers)
{
    // What the start-up record "UControl" registers, once however often.
    EXPECT_TRUE(UControl::registerEditModifiers());
    EXPECT_TRUE(UControl::registerEditModifiers());
    GEditModifiers* controls = GEditModifierPool::find("Controls");
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(controls->countActions(), 1);
    EXPECT_EQ(controls->getModifiers("Reset to Default Value"), 4);
    EXPECT_EQ(GEditModifierPool::find("Nothing"), nullptr);

    // Range 0..10, set to 7, default 3.
    auto* control = new CountingControl(Rect(0, 0, 20, 20), u"", 7, 0, 10, 3);
    UValue* value = control->getValue();
    // The fourth number, 3, is the default and makes the control build a value that knows one.
    ASSERT_NE(dynamic_cast<UIntDefValue*>(value), nullptr);
    // Delivers notices left from construction before the count is zeroed, so later redraws come
    // from the clicks.
    idle();
    control->redraws = 0;
    UController& controller = UController::instance();
    // The refused rows are, in order: an extra modifier, no modifier, another button, two buttons
    // together, and no button. Both numbers must match exactly; containing the right bit is not
    // enough.
    struct Case
    {
        int32 buttons;
        int32 modifiers;
    } refused[] = {{1, 4 | 1}, {1, 0}, {4, 4}, {1 | 4, 4}, {0, 4}};
    for (const Case& c : refused)
    {
        controller.setClickButtons(c.buttons);
        controller.setModifiers(c.modifiers);
        EXPECT_FALSE(control->handleResetClick()) << c.buttons << " " << c.modifiers;
        idle();
        EXPECT_EQ(value->getValue(), 7);
        EXPECT_EQ(control->redraws, 0);
    }

    // The one accepted pair: button 1 with the assigned modifier 4. The value goes from 7 to 3
    // with one redraw.
    controller.setClickButtons(1);
    controller.setModifiers(4);
    EXPECT_TRUE(control->handleResetClick());
    idle();
    EXPECT_EQ(value->getValue(), 3);
    EXPECT_EQ(control->redraws, 1);
    EXPECT_FALSE(value->getFlags() & 0x400); // no edit left open
    // Already at the default: true, and nobody is told again.
    EXPECT_TRUE(control->handleResetClick());
    // Without this pass a notice still waiting would go unseen, and the count below would prove
    // nothing.
    idle();
    EXPECT_EQ(control->redraws, 1);
    control->releaseRef();

    // A value without a default refuses the reset.
    auto* plain = new UControl(Rect(0, 0, 20, 20), u"", 7, 0, 10);
    // Button and modifier are still the accepted pair, so the refusal comes from the missing
    // default.
    EXPECT_FALSE(plain->handleResetClick());
    EXPECT_EQ(plain->getValue()->getValue(), 7);
    plain->releaseRef();
}

TEST_F(ControlTest, TheTagIsTheValues)
{
    auto* value = new UIntValue(0, 10);
    auto* first = new UControl(Rect(0, 0, 20, 20), u"", value);
    auto* second = new UControl(Rect(0, 0, 20, 20), u"", value);
    // The tag is stored in the shared value, so setting it through one control changes what the
    // other reports.
    first->setTag(42);
    EXPECT_EQ(value->getTag(), 42);
    EXPECT_EQ(second->getTag(), 42);
    first->releaseRef();
    second->releaseRef();
    value->releaseRef();
}

// A formatter that names values and answers tool tips.
class Formatter : public CmObject
{
public:
    // Writes its answer into a string object carried by the message, found under "result" for a
    // tool tip and under "String" otherwise. Without that string, or with no text set for the
    // question, it returns false so the asker can look elsewhere.
    bool notify(FMessage& message) override
    {
        auto* string =
            dynamic_cast<CmString*>(message.getObject(message.isMessage("GetToolTip") ? "result" : "String"));
        if (!string) return false;
        if (message.isMessage("Get Value Name") && name)
        {
            string->assign(name);
            return true;
        }
        if (message.isMessage("GetToolTip") && tip)
        {
            string->assign(tip);
            // The tip counts as answered if the message also carries the control and the point, so
            // a request lacking either shows up as a failed check.
            return message.getObject("control") != nullptr && message.getObject("where") != nullptr;
        }
        return false;
    }
    // Null in either field means that question gets no answer.
    const char16* name = nullptr;
    const char16* tip = nullptr;
};

// Narrows each character to a char, which suits the plain ASCII texts here. A null pointer gives
// an empty string.
std::string controlText(const Veltraxon::String& s)
{
    std::string out;
    for (const char16* p = s.text16(); p && *p; ++p)
        out += char(*p);
    return out;
}

// Walks down the sources of the words by removing one at a time: the formatter's name, then its
// tool tip, then the view's own tool tip.
TEST_F(ControlTest, DescribingTheValue)
{
    auto* value = new UIntValue(0, 10);
    auto* control = new UControl(Rect(0, 0, 20, 20), u"", value);
    control->setToolTip(u"the tip");
    UValue* described = nullptr;
    Veltraxon::String words;

    // Without title and formatter: the tool tip.
    EXPECT_TRUE(control->getValueDescription(Point(1, 1), true, described, words));
    // The value comes back beside the words, so the caller knows what they describe.
    EXPECT_EQ(described, value);
    EXPECT_EQ(controlText(words), "the tip");

    Formatter formatter;
    formatter.name = u"Volume";
    // Formatter and tag are set together through the control.
    control->setFormatter(&formatter, 3);
    EXPECT_EQ(control->getTag(), 3);
    EXPECT_TRUE(control->getValueDescription(Point(1, 1), false, described, words));
    EXPECT_EQ(controlText(words), "Volume");

    // A formatter without a name: its tool tip, else the view's.
    formatter.name = nullptr;
    formatter.tip = u"-6 dB";
    EXPECT_TRUE(control->getValueDescription(Point(1, 1), false, described, words));
    EXPECT_EQ(controlText(words), "-6 dB");
    formatter.tip = nullptr;
    // The formatter has neither name nor tip now, so the view's own text comes back.
    control->getToolTip(words, Point(1, 1));
    EXPECT_EQ(controlText(words), "the tip");

    // A title wins.
    auto* titled = new UControl(Rect(0, 0, 20, 20), u"Pan", value);
    EXPECT_TRUE(titled->getValueDescription(Point(1, 1), false, described, words));
    EXPECT_EQ(controlText(words), "Pan");
    titled->releaseRef();
    control->releaseRef();
    // The value still points to the formatter, a local object, and must drop it before the test
    // ends.
    value->setFormatter(nullptr, 0, false);
    value->releaseRef();
}

// A formatter that hears value touches.
class TouchListener : public CmObject, public Veltraxon::IValueTouch
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        // Hands out the touch interface while answers is true. With it false the same object
        // behaves like a formatter that doesn't listen.
        if (answers && obj && Veltraxon::iidEqual(iid, Veltraxon::IValueTouch::iid))
        {
            // The reference goes with the returned pointer, and the caller has to release it.
            addRef();
            *obj = static_cast<Veltraxon::IValueTouch*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    // Keeps the bare pointer without a reference, so it serves to show that a value came and not
    // to be used later.
    void valueTouched(Veltraxon::FUnknown* value, int32 modifiers) override
    {
        touched = value;
        heldModifiers = modifiers;
        touches++;
    }
    bool answers = true;
    Veltraxon::FUnknown* touched = nullptr;
    // Starts at -1, so a touch with no modifiers, 0, differs from no touch.
    int32 heldModifiers = -1;
    int touches = 0;
};

TEST_F(ControlTest, ATouchReachesAFormatterThatListens)
{
    auto* value = new UIntValue(0, 10);
    auto* control = new UControl(Rect(0, 0, 20, 20), u"", value);
    control->announceValueTouch(); // no formatter: nothing

    auto* listener = new TouchListener;
    control->setFormatter(listener, 0);
    UController::instance().setModifiers(UController::kOption);
    control->announceValueTouch();
    EXPECT_EQ(listener->touches, 1);
    EXPECT_NE(listener->touched, nullptr);
    EXPECT_EQ(listener->heldModifiers, UController::kOption);
    EXPECT_EQ(listener->getRefCount(), 1); // the interface reference went back
    // One from the test and one from the control: handing the value to the listener left no
    // reference behind.
    EXPECT_EQ(value->getRefCount(), 2);

    listener->answers = false;
    // The interface is refused now, so the touch is dropped and the count stays at 1.
    control->announceValueTouch();
    EXPECT_EQ(listener->touches, 1);
    // The value lets go of the listener before the test gives up its reference to it.
    value->setFormatter(nullptr, 0, false);
    control->releaseRef();
    value->releaseRef();
    listener->releaseRef();
}

TEST_F(ControlTest, TheSchemeKindStays)
{
    auto* value = new UValue;
    UControl box(UControl::kCheckBox, URect(0, 0, 10, 10), value, u"Check");
    EXPECT_EQ(box.getKind(), UControl::kCheckBox);
    EXPECT_EQ(box.getValue(), value);
    EXPECT_EQ(controlText(box.getTitle()), "Check");
    // The control is on the stack and still exists here; its own reference keeps the value until
    // it is destroyed.
    value->releaseRef();
}

} // namespace
