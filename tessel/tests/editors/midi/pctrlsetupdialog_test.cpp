// The controllers menu dialog: what the two lists show of a set, how the
// move buttons keep both lists sorted, and that only OK writes the set, and
// reports a change only when the set differs.

#include "editors/midi/pctrlsetupdialog.h"

#include "base/containers/cmbitset.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/utextbutton.h"
#include "base/containers/cmlinkedlist.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/ustringlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{

// A text without characters comes back as an empty string, because building a std::u16string from
// a null pointer is undefined.
std::u16string ctrlDialogText(int32 number)
{
    Veltraxon::String text;
    PCtrlSetupDialog::controllerText(number, text);
    return text.text16() ? std::u16string(text.text16()) : std::u16string();
}

// Reads each row back to its controller number in row order, so comparing the result checks the
// sorting as well as the contents. A null list gives an empty vector.
std::vector<int32> ctrlDialogNumbers(UStringList* list)
{
    std::vector<int32> numbers;
    for (int32 row = 0; list && row < list->getCount(); ++row)
        numbers.push_back(PCtrlSetupDialog::controllerNumber(list->getString(row)));
    return numbers;
}

// Lists the set bits in ascending order, the same order the dialog's lists are expected to keep.
std::vector<int32> ctrlDialogBits(const CmBitSet& set)
{
    std::vector<int32> numbers;
    for (int32 number = 0; number < set.size(); ++number)
        if (set.getBit(number)) numbers.push_back(number);
    return numbers;
}

// The numbers 0 to 127 without those given, ascending: for {1, 7, 64} that leaves 125 numbers,
// starting 0, 2, 3.
std::vector<int32> ctrlDialogAllBut(std::initializer_list<int32> shown)
{
    std::vector<int32> numbers;
    for (int32 number = 0; number < 128; ++number)
        if (std::find(shown.begin(), shown.end(), number) == shown.end()) numbers.push_back(number);
    return numbers;
}

// A help opener that reports success for any topic and opens nothing.
bool ctrlDialogHelp(const char16*)
{
    return true;
}

class CtrlSetupDialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        for (int32 number : {1, 7, 64})
            menu.setBit(number);
    }
    void TearDown() override
    {
        if (dialog) dialog->releaseRef();
        // The opener is set for the whole controller class, so it is cleared here even for tests
        // that never set one.
        UController::setHelpOpener(nullptr);
    }
    // The fixture keeps the dialog and releases it in TearDown. A test that opens several must
    // release each and clear the pointer before the next call.
    PCtrlSetupDialog* open(CmBitSet* set)
    {
        dialog = new PCtrlSetupDialog(set);
        return dialog;
    }
    // Presses a button by setting its value to the maximum through editValue. The assertion leaves
    // only this helper, so the calling test runs on after a missing control.
    void press(int32 tag)
    {
        UControl* control = dialog->findControlByTag(tag);
        ASSERT_NE(control, nullptr) << tag;
        control->getValue()->editValue(control->getValue()->getMax());
    }

    CmBitSet menu{128};
    PCtrlSetupDialog* dialog = nullptr;
};

TEST_F(CtrlSetupDialogTest, TheListsShowTheSetAndTheRestAscending)
{
    open(&menu);
    EXPECT_EQ(dialog->getFrameRect().getWidth(), PCtrlSetupDialog::kWidth);
    EXPECT_EQ(dialog->getFrameRect().getHeight(), PCtrlSetupDialog::kHeight);
    EXPECT_EQ(std::u16string(dialog->getTitle().text16()), u"Controllers Menu Setup");
    ASSERT_NE(dialog->getInMenuList(), nullptr);
    ASSERT_NE(dialog->getHiddenList(), nullptr);
    ASSERT_NE(dialog->getInMenuList()->getColumnList(), nullptr);
    ASSERT_NE(dialog->getHiddenList()->getColumnList(), nullptr);
    // The column's name is the list's heading, so finding it by name shows that each list carries
    // the right one.
    EXPECT_NE(dialog->getInMenuList()->getColumnList()->findColumnByName(u"In Menu"), nullptr);
    EXPECT_NE(dialog->getHiddenList()->getColumnList()->findColumnByName(u"Hidden"), nullptr);
    EXPECT_EQ(ctrlDialogNumbers(dialog->getInMenuList()), (std::vector<int32>{1, 7, 64}));
    EXPECT_EQ(ctrlDialogNumbers(dialog->getHiddenList()), ctrlDialogAllBut({1, 7, 64}));
    // Entries are the controller texts, which read back to their numbers.
    EXPECT_EQ(std::u16string(dialog->getInMenuList()->getString(1).text16()), ctrlDialogText(7));
    EXPECT_NE(ctrlDialogText(7).find(u"7"), std::u16string::npos);
}

TEST_F(CtrlSetupDialogTest, MovesKeepBothListsSortedAndOnlyOkWritesTheSet)
{
    struct Case
    {
        const char* name;
        std::vector<int32> hide;   // moved ">>>" first
        std::vector<int32> show;   // then moved "<<<"
        bool ok;
        std::vector<int32> inMenu; // the list afterwards
        // What the caller's set holds at the end: the moved numbers after OK, the original ones
        // after Cancel.
        std::vector<int32> stored;
        // Compares the result with the set as it was opened, not the number of moves: 7 hidden and
        // shown again leaves it false.
        bool modified;
    };
    const Case cases[] = {
        {"hide 7 and 64, OK", {7, 64}, {}, true, {1}, {1}, true},
        {"show 0 and 100 around the set, OK", {}, {0, 100}, true, {0, 1, 7, 64, 100}, {0, 1, 7, 64, 100}, true},
        {"hide 7 and bring it back, OK", {7}, {7}, true, {1, 7, 64}, {1, 7, 64}, false},
        {"hide 1, show 2, Cancel", {1}, {2}, false, {2, 7, 64}, {1, 7, 64}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case edits its own copy, so all of them start from 1, 7 and 64 whatever the one
        // before stored.
        CmBitSet set(menu);
        open(&set);
        // The lists select one row at a time, as a click does.
        auto pick = [](UStringList* list, int32 number)
        {
            // Clears what an earlier pick left selected; otherwise the next move could take more
            // than the one row.
            list->deselectAll();
            for (int32 row = 0; row < list->getCount(); ++row)
                if (PCtrlSetupDialog::controllerNumber(list->getString(row)) == number) list->selectRow(row);
        };
        // All hides run before the shows, so a number hidden here can be found in the other list
        // afterwards, as 7 is in the third case.
        for (int32 number : c.hide)
        {
            pick(dialog->getInMenuList(), number);
            press(PCtrlSetupDialog::kHideTag);
        }
        for (int32 number : c.show)
        {
            pick(dialog->getHiddenList(), number);
            press(PCtrlSetupDialog::kShowTag);
        }
        EXPECT_EQ(ctrlDialogNumbers(dialog->getInMenuList()), c.inMenu);
        // The hidden list must be the exact rest of the menu list: no number lost by a move and
        // none in both lists.
        std::vector<int32> hidden;
        for (int32 number = 0; number < 128; ++number)
            if (std::find(c.inMenu.begin(), c.inMenu.end(), number) == c.inMenu.end()) hidden.push_back(number);
        EXPECT_EQ(ctrlDialogNumbers(dialog->getHiddenList()), hidden);
        // Nothing reaches the set before OK.
        EXPECT_EQ(ctrlDialogBits(set), (std::vector<int32>{1, 7, 64}));
        press(c.ok ? PCtrlSetupDialog::kOkTag : PCtrlSetupDialog::kCancelTag);
        EXPECT_EQ(ctrlDialogBits(set), c.stored);
        // Read after the closing button but before the release, while the dialog still exists.
        EXPECT_EQ(dialog->isModified(), c.modified);
        dialog->releaseRef();
        // TearDown releases whatever this points to, so it must not see the dialog released just
        // above.
        dialog = nullptr;
    }
}

TEST_F(CtrlSetupDialogTest, AMoveWithNothingSelectedDoesNothing)
{
    open(&menu);
    // Takes away any selection the list may have opened with, so the button finds no row to move.
    dialog->getInMenuList()->deselectAll();
    press(PCtrlSetupDialog::kHideTag);
    press(PCtrlSetupDialog::kShowTag);
    EXPECT_EQ(ctrlDialogNumbers(dialog->getInMenuList()), (std::vector<int32>{1, 7, 64}));
    // OK on an unchanged set counts as no change, although the move buttons were pressed.
    press(PCtrlSetupDialog::kOkTag);
    EXPECT_FALSE(dialog->isModified());
}

TEST_F(CtrlSetupDialogTest, WithoutASetTheDialogIsEmpty)
{
    // A help opener is in place here as well, so a missing help button is due to the missing set
    // and not to missing help.
    UController::setHelpOpener(&ctrlDialogHelp);
    open(nullptr);
    EXPECT_EQ(dialog->getInMenuList(), nullptr);
    EXPECT_EQ(dialog->getHiddenList(), nullptr);
    // Not even the OK and Cancel buttons are made without a set, so press() would find no control
    // here.
    EXPECT_EQ(dialog->countSubViews(), 0);
    EXPECT_FALSE(dialog->isModified());
}

TEST_F(CtrlSetupDialogTest, TheHelpButtonOpensTheControllersTopic)
{
    UController::setHelpOpener(&ctrlDialogHelp);
    open(&menu);
    CmLinkedList helps;
    helps.ownership = 0;
    dialog->findViewsOfClass("UHelpButton", helps, true);
    // Must hold before the first entry is taken and cast below; with none found there would be
    // nothing to read.
    ASSERT_EQ(helps.count(), 1);
    // What the button opens: its own id, else its window's topic.
    const Veltraxon::String& id = static_cast<UHelpButton*>(helps.at(0))->getHelpId();
    const Veltraxon::String& opened = id.isEmpty() ? dialog->getHelpTopic() : id;
    EXPECT_EQ(std::u16string(opened.text16()), u"midi/controller setup");
    // Checked on its own as well, since a button with its own id would hide a wrong window topic
    // above.
    EXPECT_EQ(std::u16string(dialog->getHelpTopic().text16()), u"midi/controller setup");
}

} // namespace
