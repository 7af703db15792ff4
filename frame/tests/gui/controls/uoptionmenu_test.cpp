// Option menus: the menus of plain and menu values through the scripted
// menu tracker, the list presentation through the selector's runner, the
// keys, the wheel over separators, the drawing styles and the switches'
// state menu that the option menu's pop-up serves.

#include "gui/controls/uoptionmenu.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controls/uswitch.h"
#include "gui/menus/umenu.h"
#include "gui/values/umenuvalue.h"
#include "gui/views/ustringlist.h"
#include "gui/windows/upopupselector.h"

#include "controlwindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using Veltraxon::Point;

namespace
{

// An integer value that counts the edits it is given; an integer listed in
// `separators` shows as a menu separator.
class CountingValue : public UIntValue
{
public:
    // Immediate notices let the controls follow each change at once, so the tests here need no
    // flush between setting the value and checking.
    CountingValue(int32 min, int32 max) : UIntValue(min, max) { setImmediateNotify(true); }
    // Counts what a control applies as an edit. The tests' own setValue() calls do not come
    // through here, which is why the count can tell a user's choice from the setup.
    void editValue(int32 number) override
    {
        ++edits;
        UIntValue::editValue(number);
    }
    // Answers for any integer, as needed for entries that are not current, while toString()
    // answers for the current one. Both look in the same list, so an integer reads as a separator
    // either way.
    void valueToString(int32 number, Veltraxon::String& out) override
    {
        if (std::find(separators.begin(), separators.end(), number) != separators.end())
            out.assign(UMenuItem::kSeparatorText);
        else
            UIntValue::valueToString(number, out);
    }
    void toString(Veltraxon::String& out) const override
    {
        if (std::find(separators.begin(), separators.end(), getValue()) != separators.end())
            out.assign(UMenuItem::kSeparatorText);
        else
            UIntValue::toString(out);
    }
    int32 edits = 0;
    std::vector<int32> separators;
};

class OptionMenuTest : public ControlTesting::ControlWindowTest
{
protected:
    void TearDown() override
    {
        UMenu::setPopupRunner(previousRunner);
        UPopupSelector::setRunner(nullptr);
        // The value is null in tests that never make one here or that have already released
        // theirs.
        if (value) value->releaseRef();
        ControlWindowTest::TearDown();
    }
    // The value is stored in the fixture, which releases it in TearDown(). A test that calls this
    // more than once must release the earlier value first, because the member is overwritten.
    UOptionMenu* addMenu(int32 min, int32 max, int32 start, int32 style = 0)
    {
        value = new CountingValue(min, max);
        value->setValue(start);
        auto* control = new UOptionMenu(URect(10, 10, 110, 30), value, style);
        window->addView(control);
        return control;
    }
    // The tracker answers the tag; it records the titles and the checked
    // entry of what it was shown, and whether the control showed itself open.
    void answer(int32 tag, UOptionMenu* control = nullptr)
    {
        // The runner stands in for the user: it is called where the pop-up would be tracked, looks
        // at the menu as it is at that moment and returns the tag of the entry to choose.
        previousRunner = UMenu::setPopupRunner(
            [this, tag, control](UMenu& menu, const UPoint&)
            {
                ++shows;
                // Titles and marks describe the latest pop-up alone, while the number of shows
                // keeps adding up.
                titles.clear();
                checked.clear();
                for (int32 i = 0; i < menu.getItemCount(); ++i)
                {
                    titles.push_back(ControlTesting::utf8(menu.getItem(i)->getTitle()));
                    if (menu.getItem(i)->isChecked()) checked.push_back(i);
                }
                // This has to be read inside the runner, since the control is closed again by the
                // time the click returns.
                if (control) openWhileShown = control->isMenuOpen();
                return tag;
            });
    }

    CountingValue* value = nullptr;
    UMenu::PopupRunner previousRunner;
    int32 shows = 0;
    std::vector<std::string> titles;
    std::vector<int32> checked;
    bool openWhileShown = false;
};

TEST_F(OptionMenuTest, APlainValueOffersEveryIntegerAndTheThirdChoiceSetsFive)
{
    UOptionMenu* control = addMenu(3, 7, 3);
    answer(5 + 1, control); // the entries' tags are the integers plus one
    EXPECT_TRUE(control->onMouseDown(Point(2, 2)));
    EXPECT_EQ(titles, (std::vector<std::string>{"3", "4", "5", "6", "7"}));
    // The marks are recorded as positions, not integers: the current value 3 is the first entry of
    // 3..7, so its position is 0.
    EXPECT_EQ(checked, (std::vector<int32>{0}));
    EXPECT_EQ(value->getValue(), 5);
    EXPECT_TRUE(openWhileShown);
    EXPECT_FALSE(control->isMenuOpen()) << "open exactly as long as the pop-up";

    // A click on the arrow column, outside the text field, opens it too.
    control->onFrameMouseDown(Point(control->getFrameRect().getWidth() - 3, 5));
    // The tracker still answers 6, which stands for the integer 5 that is now current, so the
    // second show leaves the value as it is.
    EXPECT_EQ(shows, 2);

    // An entry after a separator sets its own integer.
    value->separators = {4};
    // A separator keeps its place in the numbering. With 4 shown as one, the tag 7 still stands
    // for the integer 6 and not for the fourth selectable entry.
    answer(6 + 1, control);
    control->onMouseDown(Point(2, 2));
    EXPECT_EQ(value->getValue(), 6);
}

TEST_F(OptionMenuTest, ReChoosingTheCurrentEntryChangesNothingExceptInThePullDownStyle)
{
    UOptionMenu* control = addMenu(0, 4, 2);
    answer(2 + 1);
    control->onMouseDown(Point(2, 2));
    // Tag 3 stands for the current 2, so the control drops the choice before it reaches the value.
    // The count of 0 is also what the pull-down check below builds on.
    EXPECT_EQ(value->edits, 0);
    EXPECT_EQ(checked, (std::vector<int32>{2}));

    // This second control works on the same value and sits below the first, so the edit count can
    // be compared between the two styles.
    UOptionMenu* pullDown = new UOptionMenu(URect(10, 40, 110, 60), value, UOptionMenu::kPullDown, u"Menu");
    window->addView(pullDown);
    value->setValue(0);
    answer(0); // every pull-down entry is tagged 0: the first is chosen
    pullDown->onMouseDown(Point(2, 2));
    EXPECT_EQ(value->edits, 1) << "the pull-down applies the choice even when it is the current one";
    EXPECT_TRUE(checked.empty()) << "nothing is marked in a pull-down";
    Veltraxon::String shown;
    // A pull-down shows its fixed title and not its value, which would read 0 here.
    pullDown->getText(shown);
    EXPECT_EQ(ControlTesting::utf8(shown), "Menu");
}

TEST_F(OptionMenuTest, KeysMoveWithinTheRangeAndJumpToItsEnds)
{
    struct Case
    {
        uint8 key;
        int32 from;
        int32 to;
    };
    // Keys 12, 15 and 37 go down by one, and 14, 16 and 35 go up by one. Key 9 goes to the maximum
    // and key 10 to the minimum. The last two cases start at an end of 0..4, where a further step
    // is held.
    const std::vector<Case> cases = {{12, 2, 1}, {15, 2, 1}, {37, 2, 1}, {14, 2, 3}, {16, 2, 3},
                                     {35, 2, 3}, {9, 2, 4},  {10, 2, 0}, {14, 4, 4}, {12, 0, 0}};
    UOptionMenu* control = addMenu(0, 4, 0);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.key) + " from " + std::to_string(test.from));
        value->setValue(test.from);
        // The count starts afresh in each case, because the check below expects exactly one edit
        // for a move.
        value->edits = 0;
        EXPECT_TRUE(control->onKeyDown(UKeyCode(0, test.key, 0)));
        EXPECT_EQ(value->getValue(), test.to);
        // A key held at the end of the range is still reported as handled, but it must not produce
        // an edit.
        EXPECT_EQ(value->edits, test.to == test.from ? 0 : 1);
    }
    EXPECT_FALSE(control->onKeyDown(UKeyCode(0, 14, UKeyCode::kShift))) << "not with a modifier";
    // A key without a meaning here returns false as well, which tells the caller that the control
    // did not use it.
    EXPECT_FALSE(control->onKeyDown(UKeyCode(0, 2, 0)));
}

TEST_F(OptionMenuTest, AWheelStepOntoASeparatorMovesOneEntryFurther)
{
    UOptionMenu* control = addMenu(0, 5, 1);
    value->separators = {2};
    FMessage down("Wheel");
    // A negative distance raises the integer: from 1 the step lands on 2, a separator, and goes on
    // to 3. The positive distance below takes the same way back, from 3 over 2 to 1.
    down.setInt("Distance", -1);
    down.setInt("Axis", 1);
    EXPECT_TRUE(control->notify(down));
    EXPECT_EQ(value->getValue(), 3);
    FMessage up("Wheel");
    up.setInt("Distance", 1);
    up.setInt("Axis", 1);
    control->notify(up);
    EXPECT_EQ(value->getValue(), 1);
    FMessage sideways("Wheel");
    sideways.setInt("Distance", 1);
    sideways.setInt("Axis", 2);
    EXPECT_TRUE(control->notify(sideways)) << "handled, though ignored";
    EXPECT_EQ(value->getValue(), 1);
}

TEST_F(OptionMenuTest, AtTheMinimumStyle0x800000DrawsOnlyTheBackground)
{
    UOptionMenu* control = addMenu(0, 3, 0, UOptionMenu::kFramed | UOptionMenu::kHideAtMinimum);
    auto drawn = [&]
    {
        // The log is emptied first, so that it holds the scheme calls of this one drawing and the
        // two states can be compared.
        scheme.clear();
        drawOnPaper(control);
        control->drawBackground(Veltraxon::Rect(0, 0, 200, 100));
        return scheme.log;
    };
    EXPECT_TRUE(drawn().empty());
    // The log covers frames alone, so the text is looked for in the pixels: anything that differs
    // from the colour at (1, 1) would count as ink.
    const Veltraxon::Rect ink =
        inkIn(control, Veltraxon::Rect(0, 0, control->getWidth(), control->getHeight()),
              pixelOf(control, Point(1, 1)));
    EXPECT_TRUE(ink.isEmpty()) << "no text over the background";
    value->setValue(1);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"frame 7", "frame 9"})) << "the frame and the arrow column";
}

// The small style is the text display's LED look: its value reads on the
// LED field, also with the program skin's dark grey gadget colour, which is
// chosen for the up/down boxes' light ground.
TEST_F(OptionMenuTest, TheSmallStylesTextReadsOnTheLedField)
{
    // The weights add up to 1000, so the result stays within 0 to 255. The grey 0x303030 has 48 in
    // each part and comes out as 48.
    const auto brightness = [](uint32 pixel)
    {
        return int32((299 * ((pixel >> 16) & 0xFF) + 587 * ((pixel >> 8) & 0xFF) + 114 * (pixel & 0xFF)) /
                     1000);
    };
    // The largest brightness difference from the ground inside the area.
    const auto contrastIn = [&](UOptionMenu* control, const Veltraxon::Rect& area, uint32 ground)
    {
        int32 most = 0;
        for (int32 y = area.top; y < area.bottom; ++y)
            for (int32 x = area.left; x < area.right; ++x)
                most =
                    std::max(most, std::abs(brightness(pixelOf(control, Point(x, y))) - brightness(ground)));
        return most;
    };
    // 0 leaves the scheme's own colour in place. It has to come first, because the entry set in
    // the second pass stays in the scheme.
    for (const uint32 gadget : {0u, 0x303030u})
    {
        SCOPED_TRACE(gadget);
        if (gadget) scheme.setColorEntry("datafieldledgadget", UColor::fromRgb(gadget));
        UOptionMenu* control = addMenu(0, 20, 12, UOptionMenu::kSmall);
        drawOnPaper(control);
        control->drawBackground(Veltraxon::Rect(0, 0, 200, 100));
        URect field;
        control->updateSizeRect(field);
        // This point is just inside the upper right corner of the field and serves as the ground.
        // The next check compares it with the field's brush, so that a pixel of something else
        // would be noticed.
        const uint32 ground = pixelOf(control, Point(field.right - 2, field.top + 1));
        EXPECT_EQ(ground & 0xFFFFFF, scheme.getBrush(38).getColor().getRGB()) << "the LED field";
        const Veltraxon::Rect text =
            inkIn(control, Veltraxon::Rect(field.left, field.top, field.right, field.bottom), ground);
        ASSERT_FALSE(text.isEmpty()) << "the value's text";
        // The limit is about half the full scale of 255. Text in the grey of brightness 48 could
        // reach it only on a ground of 173 or more, so that colour fails on a darker field.
        EXPECT_GE(contrastIn(control, text, ground), 125) << "the text is as dark as its field";
        // Each pass makes a new control and value, so both are given up here. The null keeps
        // TearDown() from releasing the last value a second time.
        window->removeView(control);
        control->releaseRef();
        value->releaseRef();
        value = nullptr;
    }
}

TEST_F(OptionMenuTest, TheListPresentationIsAStringListAsWideAsTheControlPlusTheBarWidth)
{
    UOptionMenu* control = addMenu(10, 14, 11, UOptionMenu::kListPresentation);
    URect size;
    uint32 style = 0;
    std::vector<std::string> strings;
    int32 selected = -1;
    // The runner takes the place of showing the list window. It writes to the locals above by
    // reference, so it must not outlive this test; TearDown() removes it.
    UPopupSelector::setRunner(
        [&](UPopupSelector& selector, UPopupSelectorWindow&)
        {
            auto* list = static_cast<UStringList*>(selector.getView());
            size = list->getFrameRect();
            // The cast selects the matrix view's own style, the one compared with the selection
            // flags below.
            style = static_cast<UMatrixView*>(list)->getStyle();
            selected = list->firstSelectedRow();
            for (int32 i = 0; i < list->getCount(); ++i)
                strings.push_back(ControlTesting::utf8(list->getString(i)));
            // Rows count from 0, so row 3 of the range 10..14 sets 10 + 3 = 13.
            static_cast<UMatrixPopupSelector&>(selector).select(3);
            return true;
        });
    control->onMouseDown(Point(2, 2));
    EXPECT_EQ(size.getWidth(), control->getFrameRect().getWidth() + scheme.getMetric(6));
    EXPECT_LE(size.getHeight(), 100);
    EXPECT_GT(size.getHeight(), 100 - scheme.getMetric(7) - 16);
    EXPECT_EQ(style, uint32(UOptionMenu::kListStyle | UMatrixView::kRowSelection | UMatrixView::kSingleSelection));
    EXPECT_EQ(strings, (std::vector<std::string>{"10", "11", "12", "13", "14"}));
    EXPECT_EQ(selected, 1) << "the current value less the minimum";
    EXPECT_EQ(value->getValue(), 13);
}

TEST_F(OptionMenuTest, ADisabledValueSpendsTheClickWithoutAMenu)
{
    UOptionMenu* control = addMenu(0, 3, 1);
    value->setEnabled(false);
    answer(2);
    // The click counts as handled although nothing opens, and the tracker is never asked.
    EXPECT_TRUE(control->onMouseDown(Point(2, 2)));
    EXPECT_EQ(shows, 0);
    EXPECT_EQ(value->getValue(), 1);
}

TEST_F(OptionMenuTest, AMenuValuesOwnMenuIsMarkedForThePopUpOnly)
{
    auto* menu = new UMenu;
    menu->addCommandItem(u"ten", 10, nullptr);
    // The tags are the menu's own numbers here and not integers plus one, so the answer 30 below
    // means the third entry, whose position is 2.
    menu->addCommandItem(u"twenty", 20, nullptr);
    menu->addCommandItem(u"thirty", 30, nullptr);
    auto* control = new UOptionMenu(URect(10, 10, 110, 30), 0, menu, nullptr, -1, true);
    window->addView(control);
    UMenuValue* menuValue = control->getMenuValue();
    ASSERT_NE(menuValue, nullptr);
    EXPECT_EQ(control->getMenu(), menu);
    menuValue->setValue(1);
    answer(30);
    control->onMouseDown(Point(2, 2));
    EXPECT_EQ(checked, (std::vector<int32>{1}));
    EXPECT_EQ(menuValue->getValue(), 2) << "an index value takes the chosen entry's position";
    // The marks were there while the pop-up was shown, as the recorded position 1 proves. They
    // must be gone afterwards, because this is the caller's menu and not one built for the pop-up.
    for (int32 i = 0; i < menu->getItemCount(); ++i)
        EXPECT_FALSE(menu->getItem(i)->isChecked());
}

TEST_F(OptionMenuTest, TheSwitchesStateMenuIsTheOptionMenusPopUp)
{
    // The hook can be read only by replacing it, since the setter returns the one before. It is
    // put back right after the check, which does not end the test on failure, so later tests still
    // find it installed.
    USwitchBase::MenuPopup installed = USwitchBase::setMenuPopup(nullptr);
    EXPECT_EQ(installed, &UOptionMenu::popupValueMenu);
    USwitchBase::setMenuPopup(installed);

    value = new CountingValue(0, 2);
    // Called directly like this, the answer 1 sets the integer 1 and is also the result. The
    // plus-one rule of the option menu's own entries does not apply here.
    answer(1);
    EXPECT_EQ(UOptionMenu::popupValueMenu(Point(5, 5), value, false, false), 1);
    EXPECT_EQ(value->getValue(), 1);
}

} // namespace
