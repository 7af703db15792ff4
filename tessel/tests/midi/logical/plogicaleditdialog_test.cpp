// The logical editor window and its two list views on the headless display:
// what a live-input, a project and a MIDI preset show, the function menu's
// items and what a choice sets, the rows "Add Line" and "Delete Line" leave
// in the token list, the script field read into the list (a typo keeping
// the lines) and printed again after a cell edit, stored presets loaded
// into a standalone and into an embedded window, "Do It", the sizes and
// the column widths, and the one standalone window the MIDI menu opens.

#include "midi/logical/views/plogicaleditdialog.h"

#include "base/containers/cmlinkedlist.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utf8text.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/umatrixview.h"
#include "gui/windows/udesktop.h"
#include "midi/logical/letokens.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"
#include "midi/logical/views/plogicaleditlistviews.h"

#include "frame/tests/gui/commands/commandtesting.h"
#include "frame/tests/gui/controls/controlwindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace LogicalDialogTests
{

// Compares presets by their printed text, so two separate objects with the same lines give equal
// strings. The tests use it both to match a loaded preset with its source and to show that a
// refused edit left the list as it was.
std::string conditionsOf(const logicalPreset& preset)
{
    Veltraxon::String text;
    preset.printConditions(text, true);
    return utf8Of(text);
}

// The same comparison for the action list, which is separate from the condition list and printed
// by its own method.
std::string actionsOf(const logicalPreset& preset)
{
    Veltraxon::String text;
    preset.printActions(text, true);
    return utf8Of(text);
}

// The codes of the condition token list in order (100 for a condition).
std::vector<int32> tokenCodes(const logicalPreset& preset)
{
    std::vector<int32> codes;
    // A reference to the preset's own list, so the codes show its state at the moment of the call.
    // Brackets and joining words count too: "( Value1 >= 60 AND Channel = 2 )" gives 101, 100,
    // 103, 100, 102.
    CmLinkedList& tokens = preset.getConditions();
    for (int32 i = 0; i < tokens.count(); ++i)
    {
        CmObject* token = tokens.at(i);
        // The class test has to come first because the cast is unchecked: whatever is not a
        // condition is taken to be a leToken.
        codes.push_back(token->isA("leConditionTarget") ? 100 : static_cast<leToken*>(token)->getCode());
    }
    return codes;
}

// Holds one reference to each window and preset a test makes through dialog() and preset(). The
// windows go in TearDown and the presets later, in the destructor, so a window never outlives the
// preset it shows. Tests must not release these objects themselves.
class LogicalDialogTest : public ControlTesting::ControlWindowTest
{
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        LogicalSettings::buildTables();
        saved = LogicalSettings::instance()->getCurrentPreset(true);
        // Tests may put another preset in the settings' place. The extra reference keeps this one
        // alive until TearDown can put it back.
        saved->retain();
    }
    void TearDown() override
    {
        // A window opened by the menu hook or by openEditor is not in "made", so it is looked up
        // and closed here. If the desktop does not remove it, its reference is released directly.
        if (PLogicalEditDialog* open = PLogicalEditDialog::findOpen())
            if (!UDesktop::removeWindow(open)) open->releaseRef();
        for (PLogicalEditDialog* dialog : made)
            dialog->releaseRef();
        // The settings take over the reference kept at the set-up; a preset
        // that is still theirs ignores it, so it goes here. Kept, the preset
        // leaked once a later test's preset replaced it.
        LogicalSettings* settings = LogicalSettings::instance();
        // Either branch uses up the one reference taken in SetUp. AStoredPresetLoadsIntoTheWindow,
        // for example, ends with its loaded preset as the current one and so goes through the else
        // branch.
        if (settings->getCurrentPreset(false) == saved)
            saved->releaseRef();
        else
            settings->setCurrentPreset(saved);
        ControlWindowTest::TearDown();
    }
    // A preset of the texts, the caller's reference handed to the test.
    logicalPreset* preset(const char16* conditions, const char16* actions, int32 function, int32 domain = 0)
    {
        // This local hides the fixture's window list of the same name; the preset belongs in
        // "kept". Null texts are allowed and leave the lists empty. Domain 0 is the MIDI editor, 1
        // the project editor.
        auto* made = new logicalPreset(conditions, actions, function, domain);
        kept.push_back(made);
        return made;
    }
    // The window stays in "made" until TearDown, so a test can make several, and can pass the
    // result straight on without storing it.
    PLogicalEditDialog* dialog(logicalPreset* shown, bool embedded = false)
    {
        auto* window = new PLogicalEditDialog(shown, embedded);
        made.push_back(window);
        return window;
    }
    // One full click: down to 1 and back to 0, so that the next press is a change from 0 to 1
    // again. The assertion only leaves this function; after a missing button the calling test goes
    // on.
    static void press(UValue* button)
    {
        ASSERT_NE(button, nullptr);
        button->setValueAndUpdate(1);
        button->setValueAndUpdate(0);
    }
    // Clearing the list after the releases makes a second call harmless.
    void TearDownPresets()
    {
        for (logicalPreset* each : kept)
            each->releaseRef();
        kept.clear();
    }
    // GoogleTest destroys the fixture after TearDown, so by now the windows are released and the
    // settings have their former preset back.
    ~LogicalDialogTest() override { TearDownPresets(); }

    // Set in SetUp with a reference of its own, which TearDown gives up or hands to the settings.
    logicalPreset* saved = nullptr;
    std::vector<PLogicalEditDialog*> made;
    std::vector<logicalPreset*> kept;
};

// A missing matrix or column list gives an empty vector, so the caller's check of the size fails
// cleanly instead of a null pointer being followed.
std::vector<int32> widthsOf(UMatrixView* matrix)
{
    std::vector<int32> widths;
    UColumnList* columns = matrix ? matrix->getColumnList() : nullptr;
    for (int32 i = 0; columns && i < columns->countColumns(); ++i)
        widths.push_back(columns->columnAt(i)->getWidth());
    return widths;
}

TEST_F(LogicalDialogTest, WhatEachKindOfPresetShows)
{
    // "items" is the length of the function menu and "shownItem" the entry that must be selected,
    // counted from 0. The number depends on the kind of preset: kSelect is entry 6 of the 7 for
    // MIDI but entry 2 of the 3 for a project.
    struct Case
    {
        const char* name;
        bool realTime;
        int32 domain;
        int32 function;
        int32 items;
        int32 shownItem;
        bool doIt;
        const char* title;
    };
    const Case cases[] = {
        {"midi", false, 0, logicalPreset::kSelect, 7, 6, true, "Logical Editor"},
        {"live", true, 0, logicalPreset::kInsertExclusive, 4, 3, false, "Logical Editor"},
        {"project select", false, 1, logicalPreset::kSelect, 3, 2, true, "Project Logical Editor"},
        {"project transform", false, 1, logicalPreset::kTransform, 3, 1, true, "Project Logical Editor"},
    };
    for (const Case& c : cases)
    {
        logicalPreset* shown = preset(u"( Type is 144 ) ", u" Value1 add 0", c.function, c.domain);
        // Set before the window is made, so that the menu, the "Do It" value and the columns are
        // built for live input.
        shown->setRealTime(c.realTime);
        PLogicalEditDialog* window = dialog(shown);
        EXPECT_EQ(window->getFunctionValue()->count(), c.items) << c.name;
        EXPECT_EQ(window->getFunctionValue()->getValue(), c.shownItem) << c.name;
        // For live input there must be no "Do It" value at all, not merely a disabled one; the
        // pointer itself is tested.
        EXPECT_EQ(window->getDoItValue() != nullptr, c.doIt) << c.name;
        EXPECT_EQ(utf8Of(window->getTitle()), c.title) << c.name;
        // Live input has no bars: the bar range column is 1 wide.
        const std::vector<int32> widths = widthsOf(window->getFilterView()->getMatrix());
        // Fatal, because the next check reads the column at index 5.
        ASSERT_EQ(widths.size(), 8u) << c.name;
        EXPECT_EQ(widths[5], c.realTime ? 1 : 110) << c.name;
        // At least the content size, and nothing it holds is cut off.
        const URect& frame = window->getFrameRect();
        EXPECT_GE(frame.getWidth(), PLogicalEditDialog::kContentWidth) << c.name;
        EXPECT_GE(frame.getHeight(), PLogicalEditDialog::kContentHeight) << c.name;
        // A child's rectangle is in its parent's coordinates, so it is held against the width and
        // height of the window and not against the window's own right and bottom edges.
        for (UView* child : window->subViews())
        {
            const URect& inside = child->getFrameRect();
            EXPECT_TRUE(inside.left >= 0 && inside.top >= 0 && inside.right <= frame.getWidth() &&
                        inside.bottom <= frame.getHeight())
                << c.name << " " << child->className() << " " << inside.right << "x" << inside.bottom;
            // One level deeper only the right and bottom edges are compared, again with the size
            // of the direct parent. Views nested below that are not visited.
            for (UView* grandchild : child->subViews())
            {
                const URect& deep = grandchild->getFrameRect();
                EXPECT_TRUE(deep.right <= inside.getWidth() && deep.bottom <= inside.getHeight())
                    << c.name << " " << grandchild->className() << " in " << child->className();
            }
        }
    }
}

TEST_F(LogicalDialogTest, TheColumnsFollowTheBracketSwitch)
{
    for (bool expert : {true, false})
    {
        logicalPreset* shown = preset(u"( Type is 144 ) ", u" Value1 add 0", logicalPreset::kTransform);
        // The switch is set before the window exists, so the widths and the script fields come
        // from building the window, not from a later change.
        shown->getExpertValue()->setValue(expert ? 1 : 0);
        PLogicalEditDialog* window = dialog(shown);
        std::vector<int32> filter = widthsOf(window->getFilterView()->getMatrix());
        ASSERT_EQ(filter.size(), 8u);
        filter.pop_back(); // "bool": its title's width plus 11
        // Without the switch the first and the seventh column shrink from 30 to 1, and the second
        // and third take up 28 each: 101 becomes 129 and 131 becomes 159. The seven widths add up
        // to 602 with the switch and 600 without.
        EXPECT_EQ(filter, expert ? (std::vector<int32>{30, 101, 131, 100, 100, 110, 30})
                                 : (std::vector<int32>{1, 129, 159, 100, 100, 110, 1}));
        // The action columns are the same in both passes; the switch changes only the filter's
        // widths.
        EXPECT_EQ(widthsOf(window->getActionView()->getMatrix()), (std::vector<int32>{155, 215, 115, 115}));
        // Only with the switch is there a script field.
        EXPECT_EQ(window->getFilterView()->getScriptValue() != nullptr, expert);
        EXPECT_EQ(window->getActionView()->getScriptValue() != nullptr, expert);
    }
}

TEST_F(LogicalDialogTest, TheFunctionMenuSetsTheFunctionAndItsDescription)
{
    // "item" is a position in the menu, "function" what the preset must hold afterwards. The
    // project menu has an order of its own: 0 deletes, 1 transforms, 2 selects.
    struct Case
    {
        int32 domain;
        int32 item;
        int32 function;
        const char* description;
    };
    const Case cases[] = {
        {1, 1, logicalPreset::kTransform, "All Events matching Filter Condition using the action list"},
        {1, 2, logicalPreset::kSelect, "Select Events matching Filter Condition"},
        {1, 0, logicalPreset::kDelete, "All Events matching the filter conditions"},
        {0, 3, logicalPreset::kInsertExclusive, "Transform events and delete all events not matching the filter"},
        {0, 5, logicalPreset::kExtract, "All Events matching Filter Condition and perform Actions"},
    };
    for (const Case& c : cases)
    {
        // The MIDI presets start as kCopy, which none of the rows expects, so a choice that had no
        // effect would show.
        logicalPreset* shown =
            preset(nullptr, nullptr, c.domain ? logicalPreset::kSelect : logicalPreset::kCopy, c.domain);
        PLogicalEditDialog* window = dialog(shown);
        // Sets the value together with its notice, as a choice in the menu does; the window has to
        // pass the item on to the preset and change its description.
        window->getFunctionValue()->setValueAndUpdate(c.item);
        EXPECT_EQ(shown->getFunction(), c.function) << c.item;
        EXPECT_EQ(utf8Of(Veltraxon::String(window->getDescription())), c.description) << c.item;
    }
}

TEST_F(LogicalDialogTest, AddingAndDeletingRowsLeavesTheTokens)
{
    logicalPreset* shown = preset(nullptr, nullptr, logicalPreset::kTransform);
    PLogicalEditDialog* window = dialog(shown);
    PLogicalEditFilterListView* list = window->getFilterView();
    UMatrixView* matrix = list->getMatrix();
    ASSERT_EQ(matrix->getRowCount(), 0);

    // Into an empty list: one condition, no AND, the new row selected.
    press(list->getButtonValue(PLogicalEditListView::kAddTag));
    EXPECT_EQ(tokenCodes(*shown), (std::vector<int32>{100}));
    EXPECT_EQ(matrix->getRowCount(), 1);
    EXPECT_EQ(matrix->firstSelectedRow(), 0);
    EXPECT_TRUE(shown->getConditions().at(0)->isA("leTypesTarget"));
    // A second after the selected one: joined by AND.
    press(list->getButtonValue(PLogicalEditListView::kAddTag));
    // Three tokens but two rows: the AND between the conditions takes no row of its own. The new
    // row is selected, so a further line would go after it.
    EXPECT_EQ(tokenCodes(*shown), (std::vector<int32>{100, 103, 100}));
    EXPECT_EQ(matrix->getRowCount(), 2);
    EXPECT_EQ(matrix->firstSelectedRow(), 1);
    // The expert field follows the rows.
    EXPECT_EQ(utf8Of(list->getScriptValue()->getString()), conditionsOf(*shown));

    // Deleting the only row clears the list, brackets included.
    logicalPreset* bracketed = preset(u"( ( Value1 = 60 ) ) ", nullptr, logicalPreset::kTransform);
    PLogicalEditDialog* other = dialog(bracketed);
    PLogicalEditFilterListView* single = other->getFilterView();
    // The text holds five tokens, 101, 101, 100, 102, 102, yet shows one row. Removing only the
    // condition would leave four brackets around nothing, hence the check for an empty token list
    // below.
    ASSERT_EQ(single->getMatrix()->getRowCount(), 1);
    single->getMatrix()->setSelectedRow(0);
    press(single->getButtonValue(PLogicalEditListView::kDeleteTag));
    EXPECT_TRUE(tokenCodes(*bracketed).empty());
    EXPECT_EQ(single->getMatrix()->getRowCount(), 0);
    // Nothing selected: nothing goes.
    press(list->getButtonValue(PLogicalEditListView::kDeleteTag));
    // The press before this line removed row 1, selected since it was added, and the AND with it,
    // so three tokens became one. Clearing the selection makes the next press the case with
    // nothing to delete.
    matrix->setSelectedRow(-1);
    press(list->getButtonValue(PLogicalEditListView::kDeleteTag));
    EXPECT_EQ(tokenCodes(*shown).size(), 1u);
}

// Counts the notices a preset sends.
class PresetListener : public CmObject
{
public:
    // Other messages are ignored; 1 is also the number the steps below pass to changed().
    void update(CmObject*, int32 message) override
    {
        if (message == 1) ++notices;
    }
    int32 notices = 0;
};

// Whoever runs a preset (an effect, the input transformer) takes an edit
// when the preset announces it: every edit of the lists does.
TEST_F(LogicalDialogTest, EveryEditOfTheListsIsAnnouncedOnThePreset)
{
    logicalPreset* shown = preset(u"( Type is 144 ) ", u" Value1 add 0", logicalPreset::kTransform);
    PLogicalEditDialog* window = dialog(shown);
    PresetListener listener;
    // The listener lives on the stack while the preset lives until the fixture is destroyed, so it
    // has to be taken off again before the test returns.
    shown->addDependent(&listener);
    struct Step
    {
        const char* name;
        std::function<void()> edit;
    };
    PLogicalEditFilterListView* filter = window->getFilterView();
    PLogicalEditActionListView* actions = window->getActionView();
    // The steps share one window and build on each other: "delete condition" needs the row 1 that
    // "add condition" made, and "delete action" leaves one action for the cell edit. The cell
    // edits only send the notice of the list's definition; no cell text is altered.
    const Step steps[] = {
        {"add condition", [&] { press(filter->getButtonValue(PLogicalEditListView::kAddTag)); }},
        {"delete condition",
         [&]
         {
             filter->getMatrix()->setSelectedRow(1);
             press(filter->getButtonValue(PLogicalEditListView::kDeleteTag));
         }},
        {"add action", [&] { press(actions->getButtonValue(PLogicalEditListView::kAddTag)); }},
        {"delete action",
         [&]
         {
             actions->getMatrix()->setSelectedRow(0);
             press(actions->getButtonValue(PLogicalEditListView::kDeleteTag));
         }},
        {"cell edit", [&] { filter->getMatrix()->getDefinition()->changed(1); }},
        {"action cell edit", [&] { actions->getMatrix()->getDefinition()->changed(1); }},
        {"script",
         [&]
         {
             filter->getScriptValue()->setString(u"( Channel = 3 ) ");
             filter->getScriptValue()->changed(1);
         }},
    };
    for (const Step& step : steps)
    {
        const int32 before = listener.notices;
        step.edit();
        // More than one notice for an edit is accepted; what matters is that there is at least
        // one.
        EXPECT_GT(listener.notices, before) << step.name;
    }
    shown->removeDependent(&listener);
}

TEST_F(LogicalDialogTest, ActionRowsAddAfterTheSelectedAndDeleteTheSelected)
{
    struct Case
    {
        int32 domain;
        int32 target;
    };
    // The target of a new action depends on the domain, while its operation, 355, is the same in
    // both.
    for (const Case& c : {Case{0, 4002}, Case{1, 4000}})
    {
        logicalPreset* shown = preset(nullptr, nullptr, logicalPreset::kTransform, c.domain);
        PLogicalEditDialog* window = dialog(shown);
        PLogicalEditActionListView* list = window->getActionView();
        press(list->getButtonValue(PLogicalEditListView::kAddTag));
        press(list->getButtonValue(PLogicalEditListView::kAddTag));
        // A reference to the preset's live list, so the later counts follow each press without
        // fetching it again.
        CmLinkedList& actions = shown->getActions();
        ASSERT_EQ(actions.count(), 2) << c.domain;
        auto* first = static_cast<leActionBase*>(actions.at(0));
        EXPECT_EQ(first->getTarget(), c.target);
        EXPECT_EQ(first->getOperation(), 355);
        EXPECT_EQ(list->getMatrix()->getRowCount(), 2);
        EXPECT_EQ(list->getMatrix()->firstSelectedRow(), 1);
        // No row is selected by hand between the two presses. The second can only empty the list
        // if the window selects the remaining row after the first.
        press(list->getButtonValue(PLogicalEditListView::kDeleteTag));
        press(list->getButtonValue(PLogicalEditListView::kDeleteTag));
        EXPECT_EQ(actions.count(), 0) << c.domain;
        EXPECT_EQ(list->getMatrix()->getRowCount(), 0);
        EXPECT_EQ(utf8Of(list->getScriptValue()->getString()), actionsOf(*shown));
        // An empty list: the button changes nothing.
        press(list->getButtonValue(PLogicalEditListView::kDeleteTag));
        EXPECT_EQ(list->getMatrix()->getRowCount(), 0);
    }
}

TEST_F(LogicalDialogTest, TheScriptFieldReadsIntoTheListAndATypoKeepsIt)
{
    logicalPreset* shown = preset(u"( Type is 144 ) ", u" Value1 add 0", logicalPreset::kTransform);
    PLogicalEditDialog* window = dialog(shown);
    PLogicalEditFilterListView* list = window->getFilterView();
    UStringValue* script = list->getScriptValue();
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(utf8Of(script->getString()), conditionsOf(*shown));

    script->setString(u"( Value1 >= 60 AND Channel = 2 ) ");
    // Setting the string and announcing it are separate steps; the window reads the text into the
    // list on the notice.
    script->changed(UValue::kChanged);
    EXPECT_EQ(list->getMatrix()->getRowCount(), 2);
    // The brackets and the AND are kept as tokens, so two rows stand for five entries.
    EXPECT_EQ(tokenCodes(*shown), (std::vector<int32>{101, 100, 103, 100, 102}));
    const std::string read = conditionsOf(*shown);

    // A comparison without its parameter: the read fails.
    script->setString(u"( Value1 >= 60 AND Channel = ) ");
    script->changed(UValue::kChanged);
    // "Value1 >= 60" could be read on its own, but the text is taken as a whole or not at all. The
    // list must therefore not be emptied or partly replaced before the reading has succeeded.
    EXPECT_EQ(conditionsOf(*shown), read);
    EXPECT_EQ(list->getMatrix()->getRowCount(), 2);

    UStringValue* actions = window->getActionView()->getScriptValue();
    // Actions follow one another without brackets or a joining word; this text holds two.
    actions->setString(u" Value2 mult 2 Channel = 3");
    actions->changed(UValue::kChanged);
    EXPECT_EQ(shown->getActions().count(), 2);
    EXPECT_EQ(window->getActionView()->getMatrix()->getRowCount(), 2);
}

TEST_F(LogicalDialogTest, AStoredPresetLoadsIntoTheWindow)
{
    logicalPreset* source = preset(u"( Channel = 9 ) ", u" Value1 add 12", logicalPreset::kSelect);
    source->setComment(u"drums");
    auto* data = new FMemoryStream;
    ASSERT_TRUE(source->savePreset(*data));

    // Standalone: a new preset takes the settings' place and keeps the run
    // context the window had.
    logicalPreset* current = preset(u"( Type is 144 ) ", nullptr, logicalPreset::kTransform);
    // The settings take over a reference, and the fixture releases its own at the end. Without
    // this second one the preset would be released twice.
    current->retain();
    LogicalSettings::instance()->setCurrentPreset(current);
    // Two different non-zero bytes, so that a context left fresh, or copied to the wrong place,
    // does not pass for the old one.
    current->getContext()[16] = 0x5A;
    current->getContext()[17] = 0x3C;
    PLogicalEditDialog* standalone = dialog(current);
    // The stream is not rewound here after the saving, nor before the second load below, so
    // loading has to find the start of the data by itself.
    ASSERT_TRUE(standalone->applyPresetData(data));
    logicalPreset* loaded = standalone->getPreset();
    // "current" is still held by the fixture, so its address cannot have been reused and the
    // comparison really tells two objects apart.
    EXPECT_NE(loaded, current);
    EXPECT_EQ(LogicalSettings::instance()->getCurrentPreset(false), loaded);
    EXPECT_EQ(conditionsOf(*loaded), conditionsOf(*source));
    EXPECT_EQ(loaded->getContext()[16], 0x5A);
    EXPECT_EQ(loaded->getContext()[17], 0x3C);
    // For a MIDI preset the menu entry for selecting has the same number as the function, so the
    // two compare directly. In the project menu they differ.
    EXPECT_EQ(standalone->getFunctionValue()->getValue(), logicalPreset::kSelect);
    EXPECT_EQ(utf8Of(standalone->getCommentValue()->getString()), "drums");
    EXPECT_EQ(standalone->getFilterView()->getPreset(), loaded);

    // Embedded: the same preset object takes the lines.
    logicalPreset* owned = preset(u"( Type is 176 ) ", nullptr, logicalPreset::kTransform);
    PLogicalEditDialog* embedded = dialog(owned, true);
    ASSERT_TRUE(embedded->applyPresetData(data));
    // An embedded window works on a preset that belongs to someone else, whose pointer must stay
    // valid. The lines are replaced inside the object, and the settings' current preset is not
    // touched.
    EXPECT_EQ(embedded->getPreset(), owned);
    EXPECT_EQ(conditionsOf(*owned), conditionsOf(*source));
    EXPECT_EQ(LogicalSettings::instance()->getCurrentPreset(false), loaded);

    // Other data, and bytes that hold no preset, change nothing.
    const std::string before = conditionsOf(*owned);
    EXPECT_FALSE(embedded->applyPresetData(nullptr));
    // A preset is an object of the wrong class here: only a stream with a stored preset is taken.
    EXPECT_FALSE(embedded->applyPresetData(source));
    auto* junk = new FMemoryStream;
    junk->writeInt32(16384);
    // The right class with the wrong content. Both kinds of window must refuse it before they
    // change or replace their preset.
    EXPECT_FALSE(embedded->applyPresetData(junk));
    EXPECT_FALSE(standalone->applyPresetData(junk));
    EXPECT_EQ(conditionsOf(*owned), before);
    EXPECT_EQ(standalone->getPreset(), loaded);
    junk->releaseRef();

    // What the window stores reads back as the preset.
    FMemoryStream* stored = embedded->createPresetData();
    // The caller owns the returned stream and releases it below. The same goes for "again", which
    // is made without the fixture's helper.
    ASSERT_NE(stored, nullptr);
    auto* again = new logicalPreset;
    ASSERT_TRUE(again->loadPreset(*stored));
    EXPECT_EQ(conditionsOf(*again), conditionsOf(*owned));
    again->releaseRef();
    stored->releaseRef();
    data->releaseRef();
}

TEST_F(LogicalDialogTest, DoItRunsTheCommandOfTheDomain)
{
    CommandTesting::RecordingHandler midi("MIDI");
    CommandTesting::RecordingHandler edit("Edit");
    press(dialog(preset(nullptr, nullptr, logicalPreset::kTransform, 0))->getDoItValue());
    // Exactly one, although press() sends both 1 and 0: letting the button go must not run the
    // command again. The assertion also guards the access to the last recorded command.
    ASSERT_EQ(midi.countInterpreted(), 1);
    EXPECT_EQ(midi.asked.back().name, "Logical Preset");
    EXPECT_EQ(edit.countInterpreted(), 0);
    press(dialog(preset(nullptr, nullptr, logicalPreset::kTransform, 1))->getDoItValue());
    ASSERT_EQ(edit.countInterpreted(), 1);
    EXPECT_EQ(edit.asked.back().name, "Process Project Logical Editor");
    // Still one from the first press, so the project command did not reach the MIDI handler as
    // well.
    EXPECT_EQ(midi.countInterpreted(), 1);
}

TEST_F(LogicalDialogTest, TheMenuOpensOneStandaloneWindow)
{
    // What the start-up does (the program's start-up test checks that it
    // runs).
    const LogicalSettings::EditorHooks* before = LogicalSettings::getEditorHooks();
    PLogicalEditDialog::installEditorHooks();
    const LogicalSettings::EditorHooks* hooks = LogicalSettings::getEditorHooks();
    ASSERT_NE(hooks, nullptr);
    // If hooks were there before, installing the editor's own must keep the function for stored
    // presets and only add to it.
    if (before) EXPECT_EQ(hooks->applyStoredPreset, before->applyStoredPreset);
    ASSERT_NE(hooks->openMidiEditor, nullptr);
    ASSERT_NE(hooks->loadIntoOpenEditor, nullptr);

    logicalPreset* current = LogicalSettings::instance()->getCurrentPreset(true);
    hooks->openMidiEditor();
    PLogicalEditDialog* open = PLogicalEditDialog::findOpen();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->getPreset(), current);
    hooks->openMidiEditor();
    // The second call finds the window already open: same window and, as the next line checks,
    // same current preset.
    EXPECT_EQ(PLogicalEditDialog::findOpen(), open);
    EXPECT_EQ(LogicalSettings::instance()->getCurrentPreset(false), current);

    // A stored preset chosen while it is open loads into it.
    logicalPreset* source = preset(u"( Channel = 4 ) ", nullptr, logicalPreset::kDelete);
    auto* data = new FMemoryStream;
    ASSERT_TRUE(source->savePreset(*data));
    EXPECT_TRUE(hooks->loadIntoOpenEditor(data));
    EXPECT_EQ(conditionsOf(*LogicalSettings::instance()->getCurrentPreset(false)), conditionsOf(*source));

    // The project mode replaces the window and the preset by its default.
    PLogicalEditDialog* project = PLogicalEditDialog::openEditor(true);
    EXPECT_NE(project, nullptr);
    EXPECT_EQ(PLogicalEditDialog::findOpen(), project);
    logicalPreset* projectPreset = LogicalSettings::instance()->getCurrentPreset(false);
    EXPECT_EQ(projectPreset->getDomainValue()->getValue(), 1);
    EXPECT_EQ(utf8Of(project->getTitle()), "Project Logical Editor");

    // Closed: nothing loads into it any more.
    ASSERT_TRUE(UDesktop::removeWindow(project));
    EXPECT_EQ(PLogicalEditDialog::findOpen(), nullptr);
    EXPECT_FALSE(hooks->loadIntoOpenEditor(data));
    data->releaseRef();
}

} // namespace LogicalDialogTests
