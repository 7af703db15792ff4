/*
 * Sends clicks, keys, messages and focus changes to a UMatrixView and checks the rows that end up
 * selected, the calls its definition logs and what a surrounding dialog is told. Mouse input goes
 * through the fixture's click() and press(), keys straight to the view's client. Rows are 16
 * pixels high, so row * 16 plus a few pixels lies inside a row. The drag test runs on a faked
 * clock, advanced by a script while press() is still tracking, and the focus test uses a height
 * remembered in a static member of UMatrixClient.
 */
#include "gui/views/umatrixview.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controls/utextbutton.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/menus/umenu.h"

#include "matrixtesting.h"

#include <map>

using MatrixTesting::RecordingDef;
using MatrixTesting::selectedRows;
using Platform::DisplayEventKind;
using ScrollTesting::IdleScript;
using Veltraxon::Point;

namespace
{

// Both ends belong to the range: matrixRange(2, 5) gives 2, 3, 4, 5. With from above to the result
// is empty.
std::vector<int32> matrixRange(int32 from, int32 to)
{
    std::vector<int32> rows;
    for (int32 row = from; row <= to; ++row)
        rows.push_back(row);
    return rows;
}

UKeyCode matrixKey(uint8 virtualKey, uint8 modifiers = 0)
{
    return UKeyCode(0, virtualKey, modifiers);
}

class MatrixInputTest : public MatrixTesting::MatrixFixture
{
};

TEST_F(MatrixInputTest, AClickBelowTheRowsClearsUnlessTheSelectionIsKept)
{
    for (bool keep : {false, true})
    {
        const uint64 style = UMatrixView::kRowSelection | UMatrixView::kClickOutsideDeselects |
                             (keep ? UMatrixView::kKeepSelection : 0);
        UMatrixView* view = make(style, 0, 5);
        view->setSelectedRow(3);
        definition->clicks.clear();
        EXPECT_FALSE(click(view, 20, 5 * 16 + 10));
        EXPECT_EQ(selectedRows(view), keep ? std::vector<int32>({3}) : std::vector<int32>()) << keep;
        ASSERT_EQ(definition->clicks.size(), 1u);
        EXPECT_EQ(definition->clicks[0].row, -1) << "told of the click outside every cell";
        // The view leaves the window first and is released after, so the window is not left
        // holding a released view.
        window->removeView(view);
        view->releaseRef();
    }
}

TEST_F(MatrixInputTest, ModifiedClicks)
{
    UMatrixView* view = make(UMatrixView::kRowSelection, 0, 10);
    click(view, 20, 2 * 16 + 4);
    EXPECT_EQ(selectedRows(view), std::vector<int32>({2}));
    // The plain click set the anchor, and shift selects from it to the clicked row in either
    // direction: from 2 to 5, then, with the anchor still at 2, from 1 to 2, which drops 3 to 5
    // again.
    click(view, 20, 5 * 16 + 4, UController::kShift);
    EXPECT_EQ(selectedRows(view), matrixRange(2, 5)) << "shift from the anchor";
    click(view, 20, 1 * 16 + 4, UController::kShift);
    EXPECT_EQ(selectedRows(view), matrixRange(1, 2)) << "the anchor stays at 2";
    click(view, 20, 7 * 16 + 4, UController::kCommand);
    EXPECT_EQ(selectedRows(view), std::vector<int32>({1, 2, 7}));
    click(view, 20, 2 * 16 + 4, UController::kCommand);
    EXPECT_EQ(selectedRows(view), std::vector<int32>({1, 7})) << "command deselects only that row";
    // A plain click leaves the row alone selected and tells the definition.
    definition->clicks.clear();
    click(view, 20, 4 * 16 + 4);
    EXPECT_EQ(selectedRows(view), std::vector<int32>({4}));
    ASSERT_EQ(definition->clicks.size(), 1u);
    EXPECT_EQ(definition->clicks[0].row, 4);
    EXPECT_FALSE(definition->clicks[0].byKeyboard);
}

TEST_F(MatrixInputTest, NavigationKeysTargetRows)
{
    // Each case starts with rows 3 to 6, the anchor at 3 and the moving end at 6. Shift moves the
    // end by a row, to 7 or 5, and keeps the anchor; without shift, down goes on from the end at 6
    // and selects 7 alone. Home and End take the first and the last of the ten rows.
    const struct
    {
        const char* what;
        uint8 key;
        uint8 modifiers;
        std::vector<int32> after;
    } cases[] = {
        {"down extends the end", UKeyCode::kDown, UKeyCode::kShift, matrixRange(3, 7)},
        {"down alone", UKeyCode::kDown, 0, {7}},
        {"up shrinks the end", UKeyCode::kUp, UKeyCode::kShift, matrixRange(3, 5)},
        {"home", UKeyCode::kHome, 0, {0}},
        {"end", UKeyCode::kEnd, 0, {9}},
    };
    for (const auto& c : cases)
    {
        UMatrixView* view = make(UMatrixView::kRowSelection, 0, 10);
        click(view, 20, 3 * 16 + 4);
        click(view, 20, 6 * 16 + 4, UController::kShift);
        ASSERT_EQ(selectedRows(view), matrixRange(3, 6));
        EXPECT_TRUE(view->getMatrixClient()->onKeyDown(matrixKey(c.key, c.modifiers))) << c.what;
        EXPECT_EQ(selectedRows(view), c.after) << c.what;
        window->removeView(view);
        view->releaseRef();
    }
}

TEST_F(MatrixInputTest, PageDownGoesAWholeVisiblePage)
{
    UMatrixView* view = make(UMatrixView::kRowSelection, 0, 10, nullptr, 64);
    // A height of 64 shows four rows, so a page is four: 0 to 4, 4 to 8, and then 12 is cut back
    // to 9, the last of the ten rows.
    view->setSelectedRow(0);
    EXPECT_TRUE(view->getMatrixClient()->onKeyDown(matrixKey(16)));
    EXPECT_EQ(selectedRows(view), std::vector<int32>({4}));
    EXPECT_TRUE(view->getMatrixClient()->onKeyDown(matrixKey(16)));
    EXPECT_EQ(selectedRows(view), std::vector<int32>({8})) << "row 4 came to the top";
    EXPECT_TRUE(view->getMatrixClient()->onKeyDown(matrixKey(16)));
    EXPECT_EQ(selectedRows(view), std::vector<int32>({9})) << "at most the last row";
}

// A dialog that records the tags its values report.
class TagDialog : public UModalDialog
{
public:
    TagDialog() : UModalDialog(Veltraxon::Rect(100, 100, 400, 400), 0, u"tags") {}
    // The class test has to come before the cast, as the sender is known only as a CmObject and
    // may be null. The using declaration below keeps other update() overloads of the base visible,
    // which this override would hide.
    void update(CmObject* sender, int32 message) override
    {
        if (sender && sender->isA("UValue") && message == UValue::kChanged)
            tags.push_back(static_cast<UValue*>(sender)->getTag());
    }
    using CmObject::update;
    std::vector<int32> tags;
};

TEST_F(MatrixInputTest, DialogKeysCloseAsOkAndCancel)
{
    auto* dialog = new TagDialog;
    auto* view = new UMatrixView(Veltraxon::Rect(0, 0, 200, 160), UMatrixView::kRowSelection | UMatrixView::kDialogKeys,
                                 new RecordingDef, nullptr, -1, 0);
    dialog->addView(view);
    view->setRowCount(3);
    UMatrixClient* client = view->getMatrixClient();
    for (uint8 key : {UKeyCode::kReturn, UKeyCode::kEnter, UKeyCode::kEscape})
        EXPECT_TRUE(client->onKeyDown(matrixKey(key)));
    EXPECT_EQ(dialog->tags, std::vector<int32>({1, 1, -1}));
    dialog->releaseRef();
}

// With buttons of its own the dialog's keys press them as a click would:
// Return the button tagged OK, Escape the one tagged Cancel, whichever comes
// first among the dialog's views.
TEST_F(MatrixInputTest, DialogKeysPressTheButtonOfTheirTag)
{
    auto* dialog = new TagDialog;
    auto* cancelValue = new UIntValue(0, 1);
    cancelValue->setTag(-1);
    auto* okValue = new UIntValue(0, 1);
    okValue->setTag(1);
    // The tags are read straight after onKeyDown(), with no delivery of messages in between, so
    // the values have to notify at once.
    cancelValue->setImmediateNotify(true);
    okValue->setImmediateNotify(true);
    // Cancel is added before OK, so a dialog that simply pressed its first button would fail on
    // Return.
    dialog->addView(new UTextButton(Veltraxon::Rect(10, 300, 90, 320), 0, cancelValue, u"Cancel"));
    dialog->addView(new UTextButton(Veltraxon::Rect(100, 300, 180, 320), 0, okValue, u"OK"));
    cancelValue->addDependent(dialog);
    okValue->addDependent(dialog);
    auto* view = new UMatrixView(Veltraxon::Rect(0, 0, 200, 160), UMatrixView::kRowSelection | UMatrixView::kDialogKeys,
                                 new RecordingDef, nullptr, -1, 0);
    dialog->addView(view);
    view->setRowCount(3);
    UMatrixClient* client = view->getMatrixClient();
    EXPECT_TRUE(client->onKeyDown(matrixKey(UKeyCode::kReturn)));
    ASSERT_FALSE(dialog->tags.empty());
    EXPECT_EQ(dialog->tags.front(), 1) << "Return presses OK";
    dialog->tags.clear();
    EXPECT_TRUE(client->onKeyDown(matrixKey(UKeyCode::kEscape)));
    ASSERT_FALSE(dialog->tags.empty());
    EXPECT_EQ(dialog->tags.front(), -1) << "Escape presses Cancel";
    // The dialog is taken off both values before anything is released, so neither can report to a
    // dialog that is gone. The values are released too, as the test still holds its references
    // from new.
    cancelValue->removeDependent(dialog);
    okValue->removeDependent(dialog);
    cancelValue->releaseRef();
    okValue->releaseRef();
    dialog->releaseRef();
}

TEST_F(MatrixInputTest, ToggleModeTogglesRowsByClickAndCommandSpace)
{
    // The clicks go to 1, 3, 5 and 1 again. Adding builds up 1, 3, 5 and the last click takes 1
    // out, leaving 3 and 5; the key then adds 4. With replacing or single selection a click on
    // another row leaves that row alone selected, so the clicks end with 1 and the key with 4.
    const struct
    {
        const char* what;
        uint64 style;
        uint32 flags;
        std::vector<int32> afterClicks;
        std::vector<int32> afterSpace;
    } cases[] = {
        {"adding", 0, UMatrixView::kToggleMode, {3, 5}, {3, 4, 5}},
        {"replacing", 0, UMatrixView::kToggleMode | UMatrixView::kToggleReplaces, {1}, {4}},
        {"single", UMatrixView::kSingleSelection, UMatrixView::kToggleMode, {1}, {4}},
    };
    for (const auto& c : cases)
    {
        UMatrixView* view = make(UMatrixView::kRowSelection | c.style, c.flags, 6);
        click(view, 20, 1 * 16 + 4);
        click(view, 20, 3 * 16 + 4);
        click(view, 20, 5 * 16 + 4);
        click(view, 20, 1 * 16 + 4);
        EXPECT_EQ(selectedRows(view), c.afterClicks) << c.what << ": the second click on 1";
        // Moves the focus without selecting; otherwise the key would toggle row 4 off instead of
        // on.
        view->setFocusRow(4);
        EXPECT_TRUE(view->getMatrixClient()->onKeyDown(UKeyCode(u' ', UKeyCode::kSpace, UKeyCode::kCommand)));
        EXPECT_EQ(selectedRows(view), c.afterSpace) << c.what;
        window->removeView(view);
        view->releaseRef();
    }
}

TEST_F(MatrixInputTest, TheFocusArrivingSelectsTheRowAtTheRememberedHeight)
{
    UMatrixView* view = make(UMatrixView::kRowSelection, UMatrixView::kLeftStops, 8);
    // y = 82 lies two pixels into row 5, which starts at 80. The remembered height is in global
    // coordinates, so the point has to be converted before its y is stored.
    Point row5(10, 5 * 16 + 2);
    view->getMatrixClient()->localToGlobal(row5);
    UMatrixClient::rememberedFocusHeight = row5.y;
    view->getMatrixClient()->onFocusIn();
    EXPECT_EQ(selectedRows(view), std::vector<int32>({5}));
    EXPECT_EQ(view->getFocusRow(), 5);
    // -1 stands for no remembered height. The member is static, so a value left over would act on
    // the next list that gets the focus.
    EXPECT_EQ(UMatrixClient::rememberedFocusHeight, -1) << "used once";
    // Without a remembered height nothing is chosen.
    view->deselectAll();
    view->getMatrixClient()->onFocusIn();
    EXPECT_TRUE(selectedRows(view).empty());
}

TEST_F(MatrixInputTest, OnlyNavigationActionsAreInterpreted)
{
    UMatrixView* view = make(UMatrixView::kRowSelection, 0, 5);
    view->setSelectedRow(1);
    auto interpret = [&](const char* category, const char* name)
    {
        auto* action = new GAction(category, name);
        FMessage message("Interpret");
        message.setObject("Action", action, 1);
        return view->getMatrixClient()->notify(message);
    };
    EXPECT_FALSE(interpret("Edit", "Down"));
    EXPECT_EQ(selectedRows(view), std::vector<int32>({1}));
    EXPECT_TRUE(interpret("Navigate", "Down"));
    EXPECT_EQ(selectedRows(view), std::vector<int32>({2}));
    EXPECT_FALSE(interpret("Navigate", "Sideways"));
}

TEST_F(MatrixInputTest, TabWhileEditingMovesToTheNextEditableCell)
{
    auto* columns = new UColumnList(3);
    for (int32 i = 0; i < 3; ++i)
        columns->addColumn(60, nullptr, -1, 0);
    UMatrixView* view = make(UMatrixView::kCellFocus, 0, 3, columns);
    // The definition takes an edit in column 1 only, so from (1, 0) the key passes (2, 0), goes
    // round to (0, 1) in the next row and stops at (1, 1).
    definition->editableColumn = 1;
    view->setFocusRow(0);
    view->setFocusColumn(1);
    view->setEditControl(new UView(Veltraxon::Rect(60, 0, 120, 16), nullptr), false);
    ASSERT_NE(view->getEditControl(), nullptr);
    definition->clicks.clear();
    EXPECT_TRUE(view->getMatrixClient()->onKeyDown(matrixKey(2)));
    EXPECT_EQ(view->getEditControl(), nullptr) << "the old control went";
    EXPECT_EQ(view->getFocusRow(), 1);
    EXPECT_EQ(view->getFocusColumn(), 1);
    ASSERT_EQ(definition->clicks.size(), 3u) << "cells (2, 0), (0, 1) and (1, 1) were offered";
    EXPECT_EQ(definition->clicks[0].column, 2);
    EXPECT_EQ(definition->clicks[1].row, 1);
    EXPECT_TRUE(definition->clicks[2].byKeyboard);
}

TEST_F(MatrixInputTest, TypeAheadSelectsTheRowWhoseTextBeginsWithTheKeys)
{
    UMatrixView* view = make(UMatrixView::kRowSelection | UMatrixView::kTypeAhead, 0, 4);
    definition->texts = {u"apple", u"banana", u"blueberry", u"cherry"};
    UMatrixClient* client = view->getMatrixClient();
    ASSERT_NE(client->getKeySelector(), nullptr);
    // "b" selects banana in row 1; "bl" no longer fits it, and the search moves on to blueberry in
    // row 2.
    EXPECT_TRUE(client->onKeyDown(UKeyCode(u'b', 0, 0)));
    EXPECT_TRUE(client->onKeyDown(UKeyCode(u'l', 0, 0)));
    EXPECT_EQ(selectedRows(view), std::vector<int32>({2}));
}

TEST_F(MatrixInputTest, DragSelectionScrollsAtMostOneRowEveryHundredMilliseconds)
{
    UMatrixView* view = make(UMatrixView::kRowSelection, 0, 40);
    UValue* scroll = view->getScrollValue(true);
    ASSERT_NE(scroll, nullptr);
    std::vector<int64> scrolledAt;
    int32 lastTop = view->getMatrixClient()->getFrameRect().top;
    const int64 start = ScrollTesting::fakeNow;
    // The script has to be set up before press(), which returns only after the tracking has ended.
    // Each pass moves the clock by 10 ms and posts the next event: motion below the visible rows
    // for a second, then the release, without which the tracking would go on.
    IdleScript script(
        [&](int)
        {
            ScrollTesting::fakeNow += 10;
            const int32 top = view->getMatrixClient()->getFrameRect().top;
            if (top != lastTop) scrolledAt.push_back(ScrollTesting::fakeNow);
            lastTop = top;
            if (ScrollTesting::fakeNow - start < 1000)
                post(DisplayEventKind::kMotion, 50, 175);
            else
                post(DisplayEventKind::kButtonRelease, 50, 175);
        });
    press(50, 20);
    ASSERT_GE(scrolledAt.size(), 3u) << "the rows below came into view";
    // One row per 100 ms makes ten in the second, and one more allows for a first scroll right at
    // the start.
    EXPECT_LE(scrolledAt.size(), 11u);
    for (size_t i = 1; i < scrolledAt.size(); ++i)
        EXPECT_GE(scrolledAt[i] - scrolledAt[i - 1], 100) << i;
    // The rows from the press to the last one reached are selected.
    const std::vector<int32> rows = selectedRows(view);
    ASSERT_FALSE(rows.empty());
    // The press at y = 20 lies in row 1, which covers 16 to 31.
    EXPECT_EQ(rows.front(), 1);
    EXPECT_EQ(rows, matrixRange(1, rows.back()));
    EXPECT_FALSE(view->isTracking());
}

TEST_F(MatrixInputTest, TheSelectAllOverlayAddsItsItems)
{
    UMatrixView* view = make(UMatrixView::kRowSelection, 0, 3);
    auto* overlay = new USelectAllNoneView(view, nullptr);
    window->addView(overlay);
    auto menuFor = [&](int32 itemsBefore, std::vector<std::u16string>& titles, std::vector<bool>& enabled)
    {
        auto* menu = new UMenu;
        for (int32 i = 0; i < itemsBefore; ++i)
            menu->addCommandItem(u"Other", 9, nullptr);
        FMessage message("ContextMenu");
        // The menu goes in with 0, as the test still reads it afterwards and releases it itself;
        // the point goes in with 1 and is left to the message.
        message.setObject("Menu", menu, 0);
        message.setObject("Where", new UPoint(5, 5), 1);
        EXPECT_TRUE(overlay->notify(message));
        EXPECT_EQ(message.getInt("Answer"), 2);
        titles.clear();
        enabled.clear();
        for (int32 i = 0; i < menu->getItemCount(); ++i)
        {
            UMenuItem* item = menu->getItem(i);
            titles.push_back(item->isSeparator() ? u"~-~" : std::u16string(item->getTitle().text16()));
            enabled.push_back(item->isEnabled());
        }
        menu->releaseRef();
    };
    std::vector<std::u16string> titles;
    std::vector<bool> enabled;
    menuFor(0, titles, enabled);
    EXPECT_EQ(titles, (std::vector<std::u16string>{u"Select All", u"Select None"}));
    EXPECT_EQ(enabled, (std::vector<bool>{true, false}));
    view->selectAll();
    menuFor(1, titles, enabled);
    // The separator comes only when the menu already had items; it moves the two commands to
    // positions 2 and 3.
    EXPECT_EQ(titles, (std::vector<std::u16string>{u"Other", u"~-~", u"Select All", u"Select None"}));
    EXPECT_EQ(enabled[2], false) << "every row is selected";
    EXPECT_EQ(enabled[3], true);
    FMessage none("MenuSelect");
    // Tag 1 stands for Select None here: the selection is empty afterwards.
    none.setInt("Tag", 1);
    EXPECT_TRUE(overlay->notify(none));
    EXPECT_TRUE(selectedRows(view).empty());
}

} // namespace
