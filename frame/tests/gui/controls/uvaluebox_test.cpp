// Value boxes on the headless display: the mouse modes, the stepping, the
// drag, the held button's timing, the arrow column and the middle button
// against the fake clock, keys, the wheel, the pop-up sliders, the window
// close of style 0x400000 (also from inside a loop), the preference, and
// the rational and segmented boxes.

#include "gui/controls/uvaluebox.h"

#include "base/messages/fmessage.h"
#include "base/values/ufloatvalue.h"
#include "base/values/urationalvalue.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controls/uslider.h"
#include "gui/controls/uupdownbox.h"
#include "gui/graphics/urect.h"
#include "gui/preferences/gpreferencevalue.h"
#include "gui/views/uview.h"

#include "controlwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Veltraxon::Point;

namespace
{

using ControlTesting::fakeNow;

// An integer value that logs its changes with the fake time and its edit
// brackets.
class ValueBoxLoggingValue : public UIntValue
{
public:
    ValueBoxLoggingValue(int32 min, int32 max, std::vector<std::string>* log) : UIntValue(min, max), log(log)
    {
        setImmediateNotify(true);
    }
    // Logs after the base class has run, and only if the stored number differs, so an entry shows
    // the value as kept. From 99 in a range up to 100, a step of 5 logs 100; a repeated set to 100
    // logs nothing.
    void setValue(int32 number) override
    {
        const int32 before = getValue();
        UIntValue::setValue(number);
        if (getValue() != before && log)
            log->push_back(std::to_string(getValue()) + " @" + std::to_string(fakeNow));
    }
    void beginEdit() override
    {
        if (log) log->push_back("begin");
        UIntValue::beginEdit();
    }
    void endEdit() override
    {
        if (log) log->push_back("end");
        UIntValue::endEdit();
    }
    // Not owned, and may be null, in which case nothing is logged.
    std::vector<std::string>* log;
};

// Records which pop-up slider a gesture asked for instead of running it.
class SliderRecordingBox : public UValueBox
{
public:
    using UValueBox::UValueBox;
    // Nothing is opened here, so a click that asks for a slider returns at once with only the
    // request noted.
    void openPopupSlider(bool below) override { sliders.push_back(below ? "below" : "beside"); }
    std::vector<std::string> sliders;
};

// Adds the value box's parts to the common control window: a logging value with a reference of its
// own, a recording box, and a press whose times can be read relative to its start.
class ValueBoxTest : public ControlTesting::ControlWindowTest
{
protected:
    // The mouse mode is static and so shared by every value box in the process. It is saved here
    // because most tests set it.
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        savedMode = UValueBox::getMouseMode();
    }
    // Undoes SetUp in reverse: the mode and the value first, then the base class with its window
    // and controller state.
    void TearDown() override
    {
        UValueBox::setMouseMode(savedMode);
        if (value) value->releaseRef();
        ControlWindowTest::TearDown();
    }
    // Replaces the fixture's value as well as making a box, so a box from an earlier call should
    // be done with by then. The box goes into the fixture's window unless another one is given.
    SliderRecordingBox* addBox(int32 min, int32 max, int32 start, int32 style = UValueBox::kNoSizeToFit,
                               UWindow* in = nullptr)
    {
        if (value) value->releaseRef();
        value = new ValueBoxLoggingValue(min, max, &log);
        value->setValue(start);
        // Setting the start value went through the logging setValue, so its entry is wiped before
        // the test begins.
        log.clear();
        auto* box = new SliderRecordingBox(URect(20, 20, 80, 40), value, style);
        (in ? in : window)->addView(box);
        return box;
    }
    // A press of `buttons` at the point of the box, held until the pass
    // `passes`; `during` runs on every pass before that.
    bool click(UValueBox* box, int32 buttons, int passes = 1, std::function<void(int)> during = nullptr,
               Point where = Point(5, 5))
    {
        // The pointer and both button states must be in place before onMouseDown. A tracking
        // gesture loops inside that call, where only the timeline's step can still move the
        // pointer or let go.
        pointerAt(box, where);
        controller().setClickButtons(buttons);
        controller().setMouseButtons(buttons);
        timeline.passes = 0;
        timeline.step = [=](int pass)
        {
            // Runs before the release in the last pass too, so a pointer move made there comes
            // together with the button going up.
            if (during) during(pass);
            if (pass >= passes) controller().setMouseButtons(0);
        };
        const int64 start = fakeNow;
        const bool handled = box->onMouseDown(where);
        // The step may hold references to locals of the calling test, so it is dropped before any
        // later idle pass can run it.
        timeline.step = nullptr;
        // A gesture without a loop, such as opening the text field, returns before any pass has
        // let the button go.
        controller().setMouseButtons(0);
        base = start;
        return handled;
    }
    // The log with the times made relative to the press.
    std::vector<std::string> relative() const
    {
        std::vector<std::string> out;
        for (const std::string& line : log)
        {
            // Lines without a time, such as "begin", are kept as they are. With a press at 1000,
            // "52 @1300" becomes "52 @300".
            const auto at = line.find(" @");
            if (at == std::string::npos)
                out.push_back(line);
            else
                out.push_back(line.substr(0, at) + " @" +
                              std::to_string(std::stoll(line.substr(at + 2)) - base));
        }
        return out;
    }

    ValueBoxLoggingValue* value = nullptr;
    std::vector<std::string> log;
    // Fake time of the latest press, subtracted by relative(). A test that presses without click()
    // has to set it itself.
    int64 base = 0;
    int32 savedMode = 0;
};

TEST_F(ValueBoxTest, TheMouseModesGiveEachButtonItsGesture)
{
    struct Case
    {
        int32 mode;
        int32 buttons;
        bool handled;
        int32 after;
        // Whether the text field is open after the click.
        bool editing;
    };
    const std::vector<Case> cases = {
        {0, 1, true, 50, true},   // text entry
        {0, 4, false, 50, false}, // left to the parent
        {1, 1, true, 49, false},  // one step down
        {1, 4, true, 51, false},  // one step up
        {2, 1, true, 50, false},  // a drag that did not move
        {2, 4, true, 50, true},   // text entry
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.mode) + "/" + std::to_string(test.buttons));
        UValueBox::setMouseMode(test.mode);
        SliderRecordingBox* box = addBox(0, 100, 50);
        EXPECT_EQ(click(box, test.buttons), test.handled);
        EXPECT_EQ(value->getValue(), test.after);
        EXPECT_EQ(box->isEditing(), test.editing);
        // Also closes the field that a text entry case has opened, so the box is not removed in
        // the middle of editing.
        controller().setFocusView(nullptr);
        EXPECT_FALSE(box->isEditing()) << "losing the focus closes the field";
        // Only in mode 0 is the box expected to ask for the focus.
        EXPECT_EQ(box->wantsFocus(), test.mode == 0);
        window->removeView(box);
        box->releaseRef();
    }
}

TEST_F(ValueBoxTest, StepsAreUnitsUpTo149AndPercentsBeyond)
{
    // Whole units on an integer range of 100, whatever the flags.
    SliderRecordingBox* box = addBox(0, 100, 20);
    box->stepValue(3);
    EXPECT_EQ(value->getValue(), 23);
    box->stepValue(-1);
    EXPECT_EQ(value->getValue(), 22);
    // Five steps from 99 would lead to 104; the value stops at its maximum instead of starting
    // over.
    value->setValue(99);
    box->stepValue(5);
    EXPECT_EQ(value->getValue(), 100) << "no wrap at the end";

    // Beyond 149 a step is a share of the range.
    struct Case
    {
        bool fine;
        bool units;
        int32 steps;
        float change;
    };
    const std::vector<Case> cases = {
        {false, false, 1, 1.5f},   // 1 % of 150
        {false, false, -2, -3.0f}, // two such steps down
        {true, false, 1, 0.075f},  // 0.05 %
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.steps) + (test.fine ? " fine" : ""));
        auto* number = new UFloatValue(0.0f, 150.0f);
        number->setFloatValue(20.0f, false);
        number->setFineSteps(test.fine);
        auto* floatBox = new UValueBox(URect(20, 20, 80, 40), number, UValueBox::kNoSizeToFit);
        window->addView(floatBox);
        floatBox->stepValue(test.steps);
        // The tolerance absorbs float rounding and is still far below the smallest expected
        // change, 0.075.
        EXPECT_NEAR(number->getFloatValue() - 20.0f, test.change, 1e-3);
        window->removeView(floatBox);
        floatBox->releaseRef();
        number->releaseRef();
    }
    // Unit steps make the same range step by increments.
    window->removeView(box);
    box->releaseRef();
    // An integer range of 150 is just past the limit: one step is 1 % or 1.5, and 20 + 1.5 = 21.5
    // is kept as 22.
    box = addBox(0, 150, 20);
    box->stepValue(1);
    EXPECT_EQ(value->getValue(), 22) << "1.5 of the range, rounded";
    // With unit steps the next step goes from 22 to 23. A share of the range would have given
    // 23.5, rounded to 24.
    value->setUnitSteps(true);
    box->stepValue(1);
    EXPECT_EQ(value->getValue(), 23);
}

TEST_F(ValueBoxTest, TheDragStepsOnTheFirstMovementThenEveryThreePixels)
{
    UValueBox::setMouseMode(2);
    struct Case
    {
        const char* what;
        // The expected values fit one step for the first movement plus one for every full three
        // pixels from the press: 1 up gives 51, 3 up 52, 6 up 53. Going back to the press height
        // does not take the first step back.
        std::vector<int32> ys; // the pointer per pass, relative to the press
        int32 after;
    };
    const std::vector<Case> cases = {
        {"1 up, then 2 more", {-1, -2, -3}, 52},
        {"1 up alone", {-1}, 51},
        {"5 up, then 1 more", {-5, -6}, 53},
        {"2 down and back", {2, 0}, 49},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        SliderRecordingBox* box = addBox(0, 100, 50);
        Point start(5, 5);
        // Converts the point in place, so start is global from here on and matches the position
        // that click() sets for its default point.
        box->localToGlobal(start);
        // One pass for each position and one more for the release, so that the last position is
        // seen while the button is still down.
        click(box, 1, static_cast<int>(test.ys.size()) + 1,
              [&](int pass)
              {
                  if (pass <= static_cast<int>(test.ys.size()))
                      controller().setMousePosition(start.x, start.y + test.ys[size_t(pass - 1)]);
              });
        EXPECT_EQ(value->getValue(), test.after);
        window->removeView(box);
        box->releaseRef();
    }
    // A value of kind 4 moves the other way.
    SliderRecordingBox* box = addBox(0, 100, 50);
    // For this kind the direction is turned round: one pixel up, which gave 51 above, now gives
    // 49.
    value->setKind(4);
    Point start(5, 5);
    box->localToGlobal(start);
    click(box, 1, 2, [&](int) { controller().setMousePosition(start.x, start.y - 1); });
    EXPECT_EQ(value->getValue(), 49);
}

TEST_F(ValueBoxTest, AHeldButtonInMode1RepeatsAfter300Then100Then30Milliseconds)
{
    UValueBox::setMouseMode(1);
    SliderRecordingBox* box = addBox(0, 100, 50);
    value->setEditBracketing(true);
    // The waits add up to 300, 300 + 100 = 400, then 430 and 460. The next step would come at 490,
    // after the release at 470. The bracket spans the whole hold, not the single step.
    click(box, 4, 47); // released after 470 ms
    EXPECT_EQ(relative(), (std::vector<std::string>{"begin", "51 @0", "52 @300", "53 @400", "54 @430",
                                                    "55 @460", "end"}));
}

TEST_F(ValueBoxTest, TheArrowColumnStepsAtOnceThenAfter200ThenEvery50Milliseconds)
{
    SliderRecordingBox* box = addBox(0, 100, 50);
    // The up arrow lies beside the text field, in the upper half.
    const Point up(box->getWidth() + 3, 2);
    pointerAt(box, up);
    controller().setMouseButtons(1);
    controller().setClickButtons(1);
    timeline.passes = 0;
    bool pressedShown = false;
    // The pressed look exists only while the button is held, so it is sampled during the passes.
    // The release at 310 ms comes after the step at 300 and before the one due at 350.
    timeline.step = [&](int pass)
    {
        pressedShown = pressedShown || box->getPressedArrow() == 1;
        if (pass >= 31) controller().setMouseButtons(0);
    };
    base = fakeNow;
    // onFrameMouseDown takes coordinates of the whole frame. Adding the left and top of the size
    // rectangle turns the local point into one of those.
    Point frameUp = up;
    frameUp.x += box->getSizeRect().left;
    frameUp.y += box->getSizeRect().top;
    EXPECT_TRUE(box->onFrameMouseDown(frameUp));
    timeline.step = nullptr;
    EXPECT_EQ(relative(), (std::vector<std::string>{"51 @0", "52 @200", "53 @250", "54 @300"}));
    EXPECT_TRUE(pressedShown);
    EXPECT_EQ(box->getPressedArrow(), 0) << "drawn unpressed at the end";
}

TEST_F(ValueBoxTest, TheMiddleButtonStepsByTheVerticalPositionTwiceWithShift)
{
    SliderRecordingBox* box = addBox(0, 100, 50);
    value->setEditBracketing(true);
    // The press is at y = 5, so these two points lie on either side of its height.
    const Point above(5, 0), below(5, 9);
    // Each pass steps by where the previous one left the pointer: at the
    // press height up (the first direction), then twice above, then below.
    click(box, 2, 5, [&](int pass) { pointerAt(box, pass <= 2 ? above : below); });
    // The pass at 50 ms lets the button go, so the step at 40 is the last and the value is left at
    // 52.
    EXPECT_EQ(relative(), (std::vector<std::string>{"begin", "51 @10", "52 @20", "53 @30", "52 @40", "end"}));
    log.clear();
    // The second press carries on from 52. Pass 1 goes up twice to 54, pass 2 down twice to 52,
    // and pass 3 releases without a step.
    controller().setModifiers(UKeyCode::kShift);
    click(box, 2, 3, [&](int) { pointerAt(box, below); });
    controller().setModifiers(0);
    EXPECT_EQ(relative(), (std::vector<std::string>{"begin", "53 @10", "54 @10", "53 @20", "52 @20", "end"}))
        << "each step twice with shift";
}

TEST_F(ValueBoxTest, KeysStepByOneOrTenAndTheRestGoToTheField)
{
    struct Case
    {
        UKeyCode key;
        int32 from;
        int32 to;
    };
    // The fifth case starts at 5, where a step of ten down stops at the minimum 0 instead of
    // reaching -5.
    const std::vector<Case> cases = {
        {UKeyCode(0, 12, 0), 50, 51},
        {UKeyCode(0, 14, 0), 50, 49},
        {UKeyCode(0, 15, 0), 50, 60},
        {UKeyCode(0, 16, 0), 50, 40},
        {UKeyCode(0, 16, 0), 5, 0},
        {UKeyCode(u'+', 0, UKeyCode::kCommand), 50, 51},
        {UKeyCode(u'-', 0, UKeyCode::kCommand), 50, 49},
    };
    SliderRecordingBox* box = addBox(0, 100, 50);
    value->setEditBracketing(true);
    for (const Case& test : cases)
    {
        value->setValue(test.from);
        // Setting the start value may have logged a change of its own, which would then stand
        // before "begin".
        log.clear();
        EXPECT_TRUE(box->onKeyDown(test.key));
        EXPECT_EQ(value->getValue(), test.to);
        EXPECT_EQ(log.front(), "begin");
        EXPECT_EQ(log.back(), "end");
    }
    value->setValue(50);
    // False leaves the key to the text field, and the value must not have moved.
    EXPECT_FALSE(box->onKeyDown(UKeyCode(u'7', 0x50 + u'7', 0))) << "typing belongs to the field";
    EXPECT_EQ(value->getValue(), 50);
}

TEST_F(ValueBoxTest, TheWheelStepsOnceWhateverTheDistance)
{
    SliderRecordingBox* box = addBox(0, 100, 50);
    // Sends a wheel message and returns whether the box took it. For axis 1 only the sign of the
    // distance counts: 5 is one step up, -3 one step down.
    auto wheel = [&](int64 distance, int64 axis)
    {
        FMessage message("Wheel");
        message.setInt("Distance", distance);
        message.setInt("Axis", axis);
        return box->notify(message);
    };
    EXPECT_TRUE(wheel(5, 1));
    EXPECT_EQ(value->getValue(), 51);
    EXPECT_FALSE(value->isEditing()) << "the editing flag goes without an end notice";
    EXPECT_TRUE(wheel(0, 1));
    EXPECT_EQ(value->getValue(), 50) << "0 counts as down";
    EXPECT_TRUE(wheel(-3, 1));
    EXPECT_EQ(value->getValue(), 49);
    EXPECT_TRUE(wheel(1, 2)) << "horizontal: handled, ignored";
    EXPECT_EQ(value->getValue(), 49);
    // The direction turns for this kind, as in the drag: a distance of 1 now goes down from 49 to
    // 48.
    value->setKind(4);
    wheel(1, 1);
    EXPECT_EQ(value->getValue(), 48);
}

TEST_F(ValueBoxTest, PopUpSlidersDoubleClicksAndTheValueBar)
{
    UValueBox::setMouseMode(2);
    SliderRecordingBox* box = addBox(0, 100, 50);
    // The modifier stays set for both clicks below, so the only difference between the two boxes
    // is their style.
    controller().setModifiers(UKeyCode::kOption);
    click(box, 1);
    EXPECT_EQ(box->sliders, (std::vector<std::string>{"beside"}));
    window->removeView(box);
    box->releaseRef();

    box = addBox(0, 100, 50, UValueBox::kNoSizeToFit | UValueBox::kNoOptionSlider);
    click(box, 1);
    controller().setModifiers(0);
    EXPECT_TRUE(box->sliders.empty()) << "0x40000 keeps the option-click for the drag";

    // A double click in modes 1 and 2 takes the focus, which opens the field.
    controller().setDoubleClickState(2);
    EXPECT_TRUE(click(box, 1));
    EXPECT_TRUE(box->isEditing());
    controller().setFocusView(nullptr);
    // Has to be reset, or the clicks on the value bar below would count as double clicks too.
    controller().setDoubleClickState(0);
    window->removeView(box);
    box->releaseRef();

    // The strip of the value bar opens the horizontal slider, unless the
    // sliders must be hit on their handle.
    box = addBox(0, 100, 50, UValueBox::kNoSizeToFit | UValueBox::kValueBar);
    // Two pixels above the lower edge of the box, inside the bar's strip.
    const Point strip(5, box->getHeight() - 2);
    click(box, 1, 1, nullptr, strip);
    EXPECT_EQ(box->sliders, (std::vector<std::string>{"below"}));
    // The slider mode is static like the mouse mode, but the fixture does not restore it, so the
    // test does.
    const int16 savedSliderMode = USlider::getSliderMode();
    USlider::setSliderMode(1);
    EXPECT_FALSE(click(box, 1, 1, nullptr, strip));
    USlider::setSliderMode(savedSliderMode);
    // Still the one entry from the first click: the second was neither handled nor turned into a
    // slider request.
    EXPECT_EQ(box->sliders.size(), 1u);
}

TEST_F(ValueBoxTest, ADisabledValueMakesEveryGestureANoOp)
{
    for (int32 mode : {0, 1, 2})
    {
        UValueBox::setMouseMode(mode);
        SliderRecordingBox* box = addBox(0, 100, 50);
        value->setEnabled(false);
        // Each button must be handled in each mode. That includes button 4 in mode 0, which an
        // enabled value leaves to the parent.
        for (int32 buttons : {1, 2, 4})
            EXPECT_TRUE(click(box, buttons));
        // Two pixels inside the right edge of the frame is the arrow column, which has its own
        // entry point.
        EXPECT_TRUE(box->onFrameMouseDown(Point(box->getFrameRect().getWidth() - 2, 2)));
        EXPECT_EQ(value->getValue(), 50);
        EXPECT_FALSE(box->isEditing());
        window->removeView(box);
        box->releaseRef();
    }
}

TEST_F(ValueBoxTest, Style0x400000ClosesTheWindowAfterAnEditAndALoopEndsWithIt)
{
    auto* own = new UWindow(Veltraxon::Rect(400, 0, 600, 100), u"closing");
    own->show();
    // An extra reference, so that isDisposed() can still be asked after the window has closed
    // itself.
    own->retain();
    SliderRecordingBox* box = addBox(0, 100, 50, UValueBox::kNoSizeToFit | UValueBox::kClosesWindow, own);
    box->onKeyDown(UKeyCode(0, 12, 0));
    EXPECT_FALSE(own->isDisposed()) << "deferred";
    // The edit only posts the close; this idle pass carries it out. Closing at once would take the
    // window away while the box is still handling the key.
    controller().idle();
    EXPECT_TRUE(own->isDisposed());
    own->releaseRef();

    // The arrow loop posts the close after its first step; the close comes
    // in the next pass and the loop ends with the window.
    own = new UWindow(Veltraxon::Rect(400, 0, 600, 100), u"closing");
    own->show();
    own->retain();
    box = addBox(0, 100, 50, UValueBox::kNoSizeToFit | UValueBox::kClosesWindow, own);
    value->setEditBracketing(true);
    // The window closes while the box's own arrow loop is running, and the box is used again after
    // the call, so the test holds a reference until then.
    box->retain();
    const Point up(box->getWidth() + 3, 2);
    pointerAt(box, up);
    controller().setMouseButtons(1);
    controller().setClickButtons(1);
    timeline.passes = 0;
    timeline.step = [&](int pass)
    {
        // A fallback that ends the loop even if the window stays open. The check for fewer than 10
        // passes below then tells the two endings apart.
        if (pass >= 100) controller().setMouseButtons(0);
    };
    box->onFrameMouseDown(Point(up.x + box->getSizeRect().left, up.y + box->getSizeRect().top));
    timeline.step = nullptr;
    controller().setMouseButtons(0);
    EXPECT_TRUE(own->isDisposed());
    EXPECT_LT(timeline.passes, 10);
    // Only the immediate step was taken; the second would have come after 200 ms, in pass 20.
    EXPECT_EQ(value->getValue(), 51);
    EXPECT_EQ(log.back(), "end") << "the bracket is closed";
    box->releaseRef();
    own->releaseRef();
}

TEST_F(ValueBoxTest, TheMouseModeIsAPreferenceOfTheEditingControlsPage)
{
    auto* manager = new GPreferenceManager;
    GPreferenceManager::setInstance(manager);
    UValueBox::setMouseMode(1);
    UValueBox::addPreferences();
    // The manager is installed only while the preference is registered. The test goes on with its
    // own pointer and releases it at the end.
    GPreferenceManager::setInstance(nullptr);
    // The path runs from page to entry and is ended by the null pointer.
    const char16* path[] = {u"Editing", u"Controls", u"Value Box/Time Control Mode", nullptr};
    auto* preference = dynamic_cast<GPreferenceValue*>(manager->findPreference(path));
    ASSERT_NE(preference, nullptr);
    EXPECT_EQ(preference->getKind(), 2);
    ASSERT_TRUE(preference->getValue()->isA("UStringListValue"));
    EXPECT_EQ(static_cast<UStringListValue*>(preference->getValue())->count(), 3);
    EXPECT_EQ(ControlTesting::utf8(preference->getDefaultsGroup()), "UValueBox");
    EXPECT_EQ(ControlTesting::utf8(preference->getDefaultsKey()), "Mouse Mode");
    // The editor shows the mode, and applying its choice sets it.
    UView* view = preference->createView(URect(0, 0, 300, 20));
    ASSERT_NE(preference->getEditValue(), nullptr);
    EXPECT_EQ(preference->getEditValue()->getValue(), 1);
    // The editor works on a separate value, so a choice can be dropped: the mode stays 1 until
    // apply() writes the 2.
    preference->getEditValue()->setValue(2);
    EXPECT_EQ(UValueBox::getMouseMode(), 1) << "only applying sets it";
    preference->apply();
    EXPECT_EQ(UValueBox::getMouseMode(), 2);
    preference->closeView();
    if (view) view->releaseRef();
    // Another identifier is not the value box's.
    UIntValue other(0, 2);
    // The callback goes by the tag, so a value with a foreign one must leave the mode at 2.
    other.setTag(124);
    UValueBox::mouseModeChanged(&other, GPreferenceValue::kWriteState);
    EXPECT_EQ(UValueBox::getMouseMode(), 2);
    manager->releaseRef();

    // Without a manager nothing is registered.
    UValueBox::addPreferences();
}

// The box gives each stepper a value of its own and keeps these and the fraction in step in both
// directions.
TEST_F(ValueBoxTest, TheRationalBoxEditsTheFractionThroughItsTwoSteppers)
{
    auto* fraction = new URationalValue;
    fraction->setFraction(3, 4);
    auto* box = new URationalValueBox(URect(10, 10, 90, 30), 0, nullptr, fraction);
    window->addView(box);
    ASSERT_NE(box->getNumeratorBox(), nullptr);
    EXPECT_EQ(box->getNumeratorBox()->getValue()->getValue(), 3);
    EXPECT_EQ(box->getDenominatorBox()->getValue()->getValue(), 4);
    // With unit steps the steppers go by whole numbers, however wide their range is.
    EXPECT_TRUE(box->getNumeratorBox()->getValue()->hasUnitSteps());
    // The steppers edit their values as the user does.
    box->getNumeratorBox()->getValue()->editValue(5);
    // The edit reaches the fraction by way of an idle pass, so one is run before each check, also
    // for the way back from setFraction.
    controller().idle();
    EXPECT_EQ(fraction->getNumerator(), 5);
    box->getDenominatorBox()->getValue()->editValue(8);
    controller().idle();
    EXPECT_EQ(fraction->getDenominator(), 8);
    fraction->setFraction(7, 2);
    controller().idle();
    EXPECT_EQ(box->getNumeratorBox()->getValue()->getValue(), 7);
    EXPECT_EQ(box->getDenominatorBox()->getValue()->getValue(), 2);
    // The denominator lies at the right, the text between.
    EXPECT_GT(box->getDenominatorBox()->getFrameRect().left, box->getTextEdit()->getFrameRect().left);
    // Drops the reference the test got from making the fraction; the box is still in the window at
    // this point.
    fraction->releaseRef();
}

} // namespace
