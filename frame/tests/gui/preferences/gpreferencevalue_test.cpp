// Value preferences: the live value, the registration default and the edit
// copy; the default settings and presets they travel through; the stepping
// of key commands and the rows they build.

#include "gui/preferences/gpreferencevalue.h"

#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ufloatvalue.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/files/upathselectorview.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/urect.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextdisplay.h"
#include "gui/views/uview.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// This name is also spelled out in the key test, which expects the group and the key "Key" joined
// as "GPreferenceValueTestKey". Changing it here means changing that literal too.
constexpr const char8* kPrefValueTestGroup = "GPreferenceValueTest";

// The program's state behind a callback preference, and what it heard.
int32 gPrefValueTestState = 0;
// Holds the written values in call order, so a test can tell one write from several and none from
// a write that left the state unchanged.
std::vector<int32> gPrefValueTestWrites;

// Serves both directions. With kWriteState the value goes into the program's state and is logged;
// any other direction fills the value from the state and logs nothing. An empty log therefore
// proves that nothing was written, however often the state was read.
void prefValueTestCallback(UValue* value, int32 direction)
{
    if (direction == GPreferenceValue::kWriteState)
    {
        gPrefValueTestState = value->getValue();
        gPrefValueTestWrites.push_back(value->getValue());
    }
    else
        value->setValue(gPrefValueTestState);
}

// Gives each test an empty settings group, zeroed callback state and a display to build views on.
// The default pool and the callback globals outlive a single test, so they need resetting by hand.
class PreferenceValueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        // Cleared here as well as in TearDown, because a key left in the group would count as
        // present and setDefaultsLocation would then not write the value a test expects.
        FDefaultPool::instance()->removeDefaults(kPrefValueTestGroup);
        gPrefValueTestState = 0;
        gPrefValueTestWrites.clear();
    }
    void TearDown() override
    {
        FDefaultPool::instance()->removeDefaults(kPrefValueTestGroup);
        // The display is a member of the fixture and is destroyed with it, so the global pointer
        // has to be dropped first.
        UPlatformDisplay::set(nullptr);
    }
    // Looks the group up afresh on each call, since removeDefaults can discard it in between. The
    // tests call it after setDefaultsLocation, which puts the group into the pool; several of them
    // use the result without a null check.
    static FDefaults* group() { return FDefaultPool::instance()->getDefaults(kPrefValueTestGroup, 0, false); }

    Platform::HeadlessDisplay display;
};

TEST_F(PreferenceValueTest, ValuesMadeByKind)
{
    struct Case
    {
        int32 kind;
        const char* className;
        // The maximum expected when no value is passed in: 1 for the on/off, button and text
        // kinds, 1000 for those that get a UIntValue.
        int32 maximum;
    } const cases[] = {
        {GPreferenceValue::kOnOff, "UValue", 1},         {GPreferenceValue::kText, "UStringValue", 1},
        {GPreferenceValue::kChoice, "UIntValue", 1000},  {GPreferenceValue::kNumber, "UIntValue", 1000},
        {GPreferenceValue::kSlider, "UIntValue", 1000},  {GPreferenceValue::kFramedSlider, "UIntValue", 1000},
        {GPreferenceValue::kButton, "UValue", 1},        {GPreferenceValue::kPassword, "UStringValue", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        auto* preference = new GPreferenceValue(c.kind, u"Secret");
        EXPECT_STREQ(preference->getValue()->className(), c.className);
        EXPECT_STREQ(preference->getDefaultValue()->className(), c.className);
        // The default has to be an object of its own. If it were the live value, each change would
        // move the default along and revert would have nothing to return to.
        EXPECT_NE(preference->getDefaultValue(), preference->getValue());
        EXPECT_EQ(preference->getValue()->getMax(), c.maximum);
        EXPECT_TRUE(preference->isSection());
        EXPECT_TRUE(preference->isA("GPreference"));
        // A text preference made without a value starts with its own name.
        if (std::string(c.className) == "UStringValue")
        {
            Veltraxon::String text;
            preference->getValue()->toString(text);
            EXPECT_TRUE(text == u"Secret");
        }
        preference->releaseRef();
    }
}

TEST_F(PreferenceValueTest, TheDefaultsKeyAloneKeepsThePreferenceOutOfTheSettingsButInPresets)
{
    auto* preference = new GPreferenceValue(GPreferenceValue::kNumber, u"Count");
    preference->setDefaultsKey("Count");
    FString key;
    ASSERT_TRUE(preference->getDefaultsPath(key));
    EXPECT_TRUE(key == "Count");
    // The 9 is set live and then saved and loaded with a key but no group. It has to survive both
    // calls, and the 3 stored below must not replace it.
    preference->getValue()->setValue(9);
    preference->save();
    FDefaultPool::instance()->setInt("", "Count", 3); // no group: nothing to find
    preference->load();
    EXPECT_EQ(preference->getValue()->getValue(), 9);
    FAttributes preset;
    EXPECT_TRUE(preference->storeAttributes(preset));
    // Moves the live value away from the preset's 9, so that a restore that did nothing would
    // leave 1 and fail the check.
    preference->getValue()->setValue(1);
    EXPECT_TRUE(preference->restoreAttributes(preset));
    EXPECT_EQ(preference->getValue()->getValue(), 9);

    // Without a key there is no preset key either.
    auto* keyless = new GPreferenceValue(GPreferenceValue::kNumber, u"None");
    // Only the return value counts here: key still holds "Count" from the call above.
    EXPECT_FALSE(keyless->getDefaultsPath(key));
    keyless->setDefaultsLocation(kPrefValueTestGroup, "Key");
    ASSERT_TRUE(keyless->getDefaultsPath(key));
    EXPECT_TRUE(key == "GPreferenceValueTestKey") << "group and key with no separator";
    keyless->releaseRef();
    preference->releaseRef();
}

// setDefaultsLocation itself writes the current value, without a save, but only under a key the
// group lacks. The form follows the value's class, not the preference's kind: each case here uses
// kNumber, yet text, float and integer values are stored differently.
TEST_F(PreferenceValueTest, TheDefaultsLocationWritesOnlyAbsentKeysInTheValuesForm)
{
    struct Case
    {
        const char* name;
        UValue* value;
        const char8* key;
        bool present;
    } const cases[] = {
        {"text", new UStringValue(u"abc"), "Text", false},
        {"float", new UFloatValue(0.0f, 10.0f), "Float", false},
        {"integer", new UIntValue(0, 10), "Int", false},
        {"integer present", new UIntValue(0, 10), "Kept", true},
    };
    // Stored before any preference exists, so the last case finds its key taken. Its value is 4,
    // the stored 8 stays, and load then brings the 8 into the live value.
    FDefaultPool::instance()->setInt(kPrefValueTestGroup, "Kept", 8);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // 2.5 has a fraction, which storing it as an integer would lose, and it is exact in both
        // float and double, so the comparison below needs no tolerance.
        if (c.value->isA("UFloatValue")) static_cast<UFloatValue*>(c.value)->setFloat(2.5f);
        if (c.value->isA("UIntValue")) c.value->setValue(4);
        auto* preference = new GPreferenceValue(GPreferenceValue::kNumber, u"Value", c.value);
        preference->setDefaultsLocation(kPrefValueTestGroup, c.key);
        FDefaults* stored = group();
        ASSERT_NE(stored, nullptr);
        if (std::string(c.name) == "text")
            EXPECT_TRUE(Veltraxon::String(stored->getWideString(c.key)) == u"abc");
        else if (std::string(c.name) == "float")
            EXPECT_DOUBLE_EQ(stored->getFloat(c.key), 2.5);
        else
            EXPECT_EQ(stored->getInt(c.key), c.present ? 8 : 4);
        // Loading reads it back in the same form.
        preference->load();
        EXPECT_EQ(preference->getValue()->getValue(), c.present ? 8 : c.value->getValue());
        preference->releaseRef();
    }
}

TEST_F(PreferenceValueTest, LoadingWithoutTheKeyKeepsTheLiveValue)
{
    // A settings file from before the preference existed.
    auto* preference = new GPreferenceValue(GPreferenceValue::kNumber, u"Count", new UIntValue(0, 10));
    preference->getValue()->setValue(6);
    preference->setDefaultsLocation(kPrefValueTestGroup, "Count");
    // setDefaultsLocation has just written the 6 under this key, so it must be removed again to
    // get the missing-key case.
    group()->removeValue("Count");
    preference->load();
    EXPECT_EQ(preference->getValue()->getValue(), 6);
    // Zero is the value a missing integer could be confused with. Load has to test for the key
    // itself: missing keeps 6, a stored 0 gives 0.
    group()->setInt("Count", 0);
    preference->load();
    EXPECT_EQ(preference->getValue()->getValue(), 0) << "a stored 0 is read as 0";
    preference->releaseRef();

    // With a callback the stored value reaches the program, and the value
    // then shows the program's state.
    gPrefValueTestState = 2;
    // The constructor reads the program's state through the callback, so the live value and the
    // default both start at 2 whatever the passed UIntValue held.
    auto* called = new GPreferenceValue(GPreferenceValue::kNumber, u"Called", &prefValueTestCallback, 5,
                                        new UIntValue(0, 10));
    EXPECT_EQ(called->getValue()->getValue(), 2) << "the callback read the state first";
    EXPECT_EQ(called->getDefaultValue()->getValue(), 2);
    called->setDefaultsLocation(kPrefValueTestGroup, "Called");
    // Replaces the 2 that setDefaultsLocation stored. Load then takes the 7 through the callback
    // into the state, and the live value shows the same 7.
    group()->setInt("Called", 7);
    called->load();
    EXPECT_EQ(gPrefValueTestState, 7);
    EXPECT_EQ(called->getValue()->getValue(), 7);
    group()->removeValue("Called");
    gPrefValueTestState = 3;
    // The load above logged its 7, so the log is emptied to make the check cover the next load
    // alone.
    gPrefValueTestWrites.clear();
    called->load();
    EXPECT_TRUE(gPrefValueTestWrites.empty()) << "nothing stored, nothing written";
    called->releaseRef();
}

TEST_F(PreferenceValueTest, ANumberRowFitsItsFieldAndTitleIntoTheRow)
{
    // A page lays its rows out at its width; a row wider than that widens
    // the editor's window.
    auto* preference = new GPreferenceValue(GPreferenceValue::kNumber, u"Maximum Number of Results in Viewer",
                                            new UIntValue(10, 1000000));
    // The corners are left, top, right and bottom, so the row is 400 wide and starts at 10. The
    // offset shows that the view is placed at the row's left edge and not at 0.
    const URect row(10, 10, 410, 30);
    // createView leaves the caller with a reference to the view, which the test releases itself.
    // closeView ends the editing and does not replace that release.
    UView* view = preference->createView(row);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getFrameRect().left, row.left);
    EXPECT_LE(view->getFrameRect().right, row.right);
    EXPECT_GT(view->getFrameRect().getWidth(), preference->getLabelWidth()) << "the title stands beside the field";
    preference->closeView();
    view->releaseRef();
    preference->releaseRef();
}

// step returns the new value, or -1 when it refuses. On/off and choice preferences count up by one
// and wrap past the maximum, so a choice of 0 to 3 goes from 1 to 2 and from 3 to 0. Numbers,
// texts and buttons refuse.
TEST_F(PreferenceValueTest, StepToggleWrapsAndRefuses)
{
    struct Case
    {
        const char* name;
        int32 kind;
        int32 maximum;
        int32 start;
        int32 answer;
    } const cases[] = {
        {"on/off off", GPreferenceValue::kOnOff, 1, 0, 1},
        {"on/off on", GPreferenceValue::kOnOff, 1, 1, 0},
        {"choice inside", GPreferenceValue::kChoice, 3, 1, 2},
        {"choice at the maximum", GPreferenceValue::kChoice, 3, 3, 0},
        {"number", GPreferenceValue::kNumber, 3, 1, -1},
        {"text", GPreferenceValue::kText, 1, 0, -1},
        {"button", GPreferenceValue::kButton, 1, 0, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cases with a maximum of 1 pass null and let the preference make its own value; the
        // others need a short range, as the built-in maximum of 1000 would put the wrap far away.
        UValue* value = c.maximum > 1 ? static_cast<UValue*>(new UIntValue(0, c.maximum)) : nullptr;
        auto* preference = new GPreferenceValue(c.kind, u"Step", &prefValueTestCallback, 1, value);
        // Set explicitly because the constructor took over the state the previous case left
        // behind.
        preference->getValue()->setValue(c.start);
        // Cleared after the start value is set, so the comparison below sees the writes of step
        // alone and demands exactly one.
        gPrefValueTestWrites.clear();
        EXPECT_EQ(preference->step(), c.answer);
        if (c.answer >= 0)
        {
            EXPECT_EQ(preference->getValue()->getValue(), c.answer);
            EXPECT_EQ(gPrefValueTestWrites, std::vector<int32>{c.answer}) << "the program hears the step";
        }
        // Never while the editor holds an edit copy.
        UView* view = preference->createView(URect(0, 0, 300, 20));
        // Even the kinds that stepped a moment ago refuse now. A step would change the live value
        // behind the open row, and a later apply would overwrite it with the edit copy.
        EXPECT_EQ(preference->step(), -1);
        preference->closeView();
        if (view) view->releaseRef();
        preference->releaseRef();
    }
}

// Follows one number through four places: the program's state, the live value, the default and the
// edit copy. The default stays at 4 from construction, the edit copy starts at 6, and only apply
// carries the edited 8 to the program.
TEST_F(PreferenceValueTest, TheEditCopyBecomesLiveOnlyOnApplyAndRevertReturnsToTheDefault)
{
    gPrefValueTestState = 4;
    auto* preference = new GPreferenceValue(GPreferenceValue::kNumber, u"Edited", &prefValueTestCallback, 1,
                                            new UIntValue(0, 10));
    preference->revert(); // no view: nothing
    EXPECT_EQ(preference->getEditValue(), nullptr);
    gPrefValueTestState = 6; // the program moved on since registration
    // Opening the row reads the state again through the callback, so both the live value and the
    // new edit copy hold 6 rather than the 4 from construction.
    UView* view = preference->createView(URect(0, 0, 300, 20));
    ASSERT_NE(preference->getEditValue(), nullptr);
    EXPECT_EQ(preference->getEditValue()->getValue(), 6) << "the row shows the current state";
    preference->getEditValue()->setValue(9);
    EXPECT_EQ(gPrefValueTestState, 6);

    // A preset restored while the editor is open reaches the edit copy only.
    FAttributes preset;
    // A plain value can write the preset because a preference restores the same attributes that
    // its value stores. The 2 differs from the default 4, the state 6 and the edited 9, so each
    // check can tell its source.
    UIntValue presetValue(0, 10);
    presetValue.setValue(2);
    presetValue.storeAttributes(preset);
    preference->restoreAttributes(preset);
    EXPECT_EQ(preference->getEditValue()->getValue(), 2);
    EXPECT_EQ(preference->getValue()->getValue(), 6);
    EXPECT_EQ(gPrefValueTestState, 6);

    // Revert puts the default into the edit copy only. The program keeps its 6 until an apply
    // follows.
    preference->revert();
    EXPECT_EQ(preference->getEditValue()->getValue(), 4) << "the value at registration";
    EXPECT_EQ(gPrefValueTestState, 6);
    preference->getEditValue()->setValue(8);
    preference->apply();
    EXPECT_EQ(gPrefValueTestState, 8);
    preference->closeView();
    EXPECT_EQ(preference->getEditValue(), nullptr);
    if (view) view->releaseRef();
    preference->releaseRef();
}

// A button has no pending state: setting its edit copy reaches the live value and the callback at
// once. Revert and apply must leave it alone, or closing the editor with either would act a second
// time.
TEST_F(PreferenceValueTest, AButtonTakesEveryEditAtOnceAndSkipsRevertAndApply)
{
    auto* button = new GPreferenceValue(GPreferenceValue::kButton, u"Reset", &prefValueTestCallback, 1);
    UView* view = button->createView(URect(0, 0, 300, 20));
    ASSERT_NE(button->getEditValue(), nullptr);
    gPrefValueTestWrites.clear();
    button->getEditValue()->setValue(1);
    EXPECT_EQ(button->getValue()->getValue(), 1);
    EXPECT_EQ(gPrefValueTestWrites, std::vector<int32>{1});
    // The state was 0 at construction, so a revert to the default would show 0 here; the 1 staying
    // proves it was skipped.
    button->revert();
    EXPECT_EQ(button->getEditValue()->getValue(), 1);
    gPrefValueTestWrites.clear();
    // Edit copy and state now differ, 1 against 0, so apply would have something to write if it
    // did not skip buttons.
    gPrefValueTestState = 0;
    button->apply();
    EXPECT_TRUE(gPrefValueTestWrites.empty());
    button->closeView();
    if (view) view->releaseRef();
    button->releaseRef();
}

TEST_F(PreferenceValueTest, EachKindBuildsItsControlOnTheEditCopy)
{
    struct Case
    {
        int32 kind;
        const char* control; // null: no control
        // Whether the unit text appears. It is set for each kind, so false means that the control
        // must leave it out. The check applies only to controls that are a UTextDisplay.
        bool unit;
    } const cases[] = {
        {GPreferenceValue::kOnOff, "UCheckBox", false},    {GPreferenceValue::kText, "UTextEdit", true},
        {GPreferenceValue::kChoice, "UOptionMenu", false}, {GPreferenceValue::kNumber, "UValueBox", true},
        {GPreferenceValue::kSlider, "UView", false},       {GPreferenceValue::kFramedSlider, "UView", false},
        {GPreferenceValue::kButton, "UTextButton", false}, {GPreferenceValue::kPassword, "UPasswordDisplay", true},
        {8, nullptr, false},                               {-1, nullptr, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        auto* preference = new GPreferenceValue(c.kind, u"Row");
        preference->setUnitText(u"ms");
        UView* view = preference->createView(URect(0, 0, 300, 20));
        EXPECT_EQ(view != nullptr, c.control != nullptr);
        // Checked outside the null test on purpose: the unknown kinds 8 and -1 build no view but
        // still get an edit copy, which closeView has to remove as well.
        ASSERT_NE(preference->getEditValue(), nullptr) << "the edit copy exists with the view";
        EXPECT_NE(preference->getEditValue(), preference->getValue());
        if (view)
        {
            EXPECT_STREQ(view->className(), c.control);
            if (auto* display = dynamic_cast<UTextDisplay*>(view))
            {
                EXPECT_EQ(display->getUnitText() == u"ms", c.unit);
                // Compares the pointers, not the contents. A control bound to the live value would
                // show the same number but change the program while the user is still editing.
                EXPECT_EQ(display->getValue(), preference->getEditValue()) << "bound to the edit copy";
            }
            // The view is released before closeView here, so the edit copy's life ends with
            // closeView and not with the caller's reference.
            view->releaseRef();
        }
        preference->closeView();
        EXPECT_EQ(preference->getEditValue(), nullptr);
        preference->releaseRef();
    }
}

// A choice row's menu takes the preference's wide field and keeps room for
// its title beside it, at both label widths.
TEST_F(PreferenceValueTest, AChoiceRowHoldsItsWholeTitleBesideItsWideField)
{
    // The label width is static and shared by all preferences, so it is put back at the end to
    // keep later tests independent of the order they run in.
    const int32 saved = GPreferenceValue::getLabelWidth();
    for (const int32 width : {80, 120})
    {
        SCOPED_TRACE(width);
        GPreferenceValue::setLabelWidth(width);
        auto* preference = new GPreferenceValue(GPreferenceValue::kChoice, u"Wave Image Style");
        UView* view = preference->createView(URect(0, 0, 300, 20));
        auto* menu = dynamic_cast<UTextDisplay*>(view);
        ASSERT_NE(menu, nullptr);
        const int32 titleWidth = UFont(UScheme::getDefault()->getFont(1)).getStringWidth(u"Wave Image Style");
        // The field takes two label widths and the title follows it. At a label width of 80 the
        // menu must be at least 160 plus the measured title wide, even though the row passed in is
        // only 300.
        EXPECT_GE(menu->getFrameRect().getWidth(), 2 * width + titleWidth);
        view->releaseRef();
        preference->closeView();
        preference->releaseRef();
    }
    GPreferenceValue::setLabelWidth(saved);
}

TEST(PreferenceValueLabels, TheLabelWidthFollowsTheLanguage)
{
    for (int32 index = 0; index < 20; ++index)
    {
        // The three indexes that get the wide label of 120; the other indexes from 0 to 19 get 80.
        // A plain TEST is enough, since the function is static and needs no display or settings.
        const bool wide = index == 3 || index == 9 || index == 17;
        EXPECT_EQ(GPreferenceValue::labelWidthForLanguage(index), wide ? 120 : 80) << index;
    }
}

TEST_F(PreferenceValueTest, TheSliderRowPlacesItsLabelsAroundTheSlider)
{
    const int32 saved = GPreferenceValue::getLabelWidth();
    for (const int32 width : {80, 120})
    {
        SCOPED_TRACE(width);
        GPreferenceValue::setLabelWidth(width);
        auto* preference = new GPreferenceValue(GPreferenceValue::kSlider, u"Level");
        UView* row = preference->createView(URect(0, 0, 400, 20));
        ASSERT_NE(row, nullptr);
        // Stops the test on a wrong count, as the loop below indexes all four subviews in this
        // order.
        ASSERT_EQ(row->countSubViews(), 4) << "min, slider, max and the name";
        // With a label width of 80 this is 20 + 160 - 46 = 134, giving a slider from 20 to 134,
        // the maximum from 137 to 157 and the name from 167 to 400. With 120 the slider ends at
        // 214 and the name starts at 247.
        const int32 sliderRight = 20 + 2 * width - 46;
        const struct
        {
            int32 left;
            int32 right;
        } expected[] = {{0, 20}, {20, sliderRight}, {sliderRight + 3, sliderRight + 23}, {sliderRight + 33, 400}};
        for (int32 i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(row->getSubView(i)->getFrameRect().left, expected[i].left);
            EXPECT_EQ(row->getSubView(i)->getFrameRect().right, expected[i].right);
        }
        EXPECT_TRUE(row->getSubView(1)->isA("USlider"));
        preference->closeView();
        row->releaseRef();
        preference->releaseRef();

        // Too narrow for the name: three views.
        auto* narrow = new GPreferenceValue(GPreferenceValue::kSlider, u"Level");
        // The name would start at sliderRight + 33, three beyond this row's right edge, while the
        // maximum label ends at sliderRight + 23 and still fits. At a label width of 80 the row is
        // 164 wide and the name would start at 167.
        UView* small = narrow->createView(URect(0, 0, sliderRight + 30, 20));
        ASSERT_NE(small, nullptr);
        EXPECT_EQ(small->countSubViews(), 3);
        narrow->closeView();
        small->releaseRef();
        narrow->releaseRef();
    }
    GPreferenceValue::setLabelWidth(saved);
}

// The switch works on the caller's bool through its address, so the variable must outlive the
// preference. With no editor open, a change of the live value or a restored preset reaches the
// variable at once; with one open, it waits for apply.
TEST_F(PreferenceValueTest, ASwitchWritesItsVariableAndIgnoresPresetsWithoutState)
{
    bool flag = true;
    auto* preference = new GPrefBoolValue(u"Flag", &flag);
    EXPECT_EQ(preference->getKind(), GPreferenceValue::kOnOff);
    EXPECT_EQ(preference->getDefaultValue()->getValue(), 1);
    preference->getValue()->setValue(0);
    EXPECT_FALSE(flag) << "the live value writes the variable";

    // A preset that lacks "State" must not be read as off or on. The flag is false at this point
    // and has to stay so.
    FAttributes without;
    without.setInt("Other", 1);
    preference->restoreAttributes(without);
    EXPECT_FALSE(flag);
    FAttributes with;
    with.setInt("State", 1);
    preference->restoreAttributes(with);
    EXPECT_TRUE(flag);
    FAttributes stored;
    preference->storeAttributes(stored);
    // Starts at a value no switch stores, so a lookup that left it untouched cannot pass for a
    // state of 1.
    int32 state = -1;
    EXPECT_TRUE(stored.getInt("State", state));
    EXPECT_EQ(state, 1);

    // With the editor open the preset reaches the edit copy only.
    UView* view = preference->createView(URect(0, 0, 200, 20));
    FAttributes off;
    off.setInt("State", 0);
    preference->restoreAttributes(off);
    EXPECT_EQ(preference->getEditValue()->getValue(), 0);
    EXPECT_TRUE(flag);
    preference->apply();
    EXPECT_FALSE(flag);
    preference->closeView();
    if (view) view->releaseRef();
    preference->releaseRef();
}

TEST_F(PreferenceValueTest, ASwitchKeepsItsStateWhenTheSettingsLackTheKey)
{
    struct Case
    {
        bool initial;
        // Any nonzero number turns the switch on: a stored 5 loads as true and is saved back as 1.
        int32 stored; // -1: the key is missing
        bool after;
    } const cases[] = {
        {true, -1, true}, {false, -1, false}, {true, 0, false}, {false, 1, true}, {false, 5, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        bool flag = c.initial;
        auto* preference = new GPrefBoolValue(u"Flag", &flag);
        preference->setDefaultsLocation(kPrefValueTestGroup, "Flag");
        // setDefaultsLocation has already stored the initial state, so each case removes or
        // overwrites that entry before loading.
        if (c.stored < 0)
            group()->removeValue("Flag");
        else
            group()->setInt("Flag", c.stored);
        preference->load();
        EXPECT_EQ(flag, c.after);
        EXPECT_EQ(preference->getValue()->getValue(), c.after ? 1 : 0);
        // Saving writes the variable as 0 or 1.
        preference->save();
        EXPECT_EQ(group()->getInt("Flag"), c.after ? 1 : 0);
        preference->releaseRef();
        // Gives the next case an empty group, and after the last case lets the check below start
        // with a key that is truly new.
        FDefaultPool::instance()->removeDefaults(kPrefValueTestGroup);
    }
    // The location writes the current state only when the key is new.
    bool on = true;
    auto* first = new GPrefBoolValue(u"Flag", &on);
    first->setDefaultsLocation(kPrefValueTestGroup, "Flag");
    EXPECT_EQ(group()->getInt("Flag"), 1);
    bool off = false;
    auto* second = new GPrefBoolValue(u"Flag", &off);
    // The key already holds the first switch's 1, so the second one's false is not written. Its
    // variable stays false until a load.
    second->setDefaultsLocation(kPrefValueTestGroup, "Flag");
    EXPECT_EQ(group()->getInt("Flag"), 1);
    second->releaseRef();
    first->releaseRef();
}

// The selector edits a copy of the path, and apply carries it into the live object. Unlike the
// value preferences above, revert changes the live path too, not just the copy in the editor.
TEST_F(PreferenceValueTest, APathPreferenceShowsARestoredPresetAndMakesItLiveOnApply)
{
    // The test keeps its own reference and releases it last, because it compares against the live
    // path throughout.
    auto* live = new FNPath(u"/tmp/live", FPath::kFolder);
    auto* preference = new GPathPreference(u"Folder", live);
    EXPECT_TRUE(preference->isSection());
    UView* view = preference->createView(URect(0, 0, 400, 40));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(preference->getView(), nullptr);
    ASSERT_NE(preference->getView()->getPath(), nullptr);
    // Equal contents here and different objects in the next check: together they show a copy made
    // from the live path.
    EXPECT_TRUE(*preference->getView()->getPath() == *live);
    EXPECT_NE(preference->getView()->getPath(), live) << "the selector edits a copy";

    FNPath other(u"/tmp/other", FPath::kFolder);
    FAttributes preset;
    other.storeAttributes(preset);
    preference->restoreAttributes(preset);
    EXPECT_TRUE(*preference->getView()->getPath() == other);
    EXPECT_FALSE(*live == other);
    preference->apply();
    EXPECT_TRUE(*live == other);
    // The live path already equals the other folder after apply, so returning to /tmp/live shows
    // that the preference kept the original path separately.
    preference->revert();
    EXPECT_TRUE(*live == FNPath(u"/tmp/live", FPath::kFolder));
    EXPECT_TRUE(*preference->getView()->getPath() == *live);
    preference->closeView();
    EXPECT_EQ(preference->getView(), nullptr);
    view->releaseRef();
    preference->releaseRef();
    live->releaseRef();
}

} // namespace
