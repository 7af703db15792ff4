/*
 * Checks the column dialog mostly through its controller, without running a dialog. A rig holds a
 * three-column list, a controller on it and the matrix view that controller makes; the tests click
 * cells, select rows or edit named values, then read the list back as a short string such as
 * "01-". Working in place or on a copy decides when the caller's list changes: at once, or when
 * "ok" is pressed. Two tests go further: one draws cells into a window's back buffer and reads
 * pixels, the other runs the dialog through an installed runner.
 */
#include "gui/dialogs/ucolumnsdialog.h"

#include "base/object/cmref.h"
#include "base/values/uvalue.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ucolumnlist.h"
#include "platform/graphics/surface.h"

#include "../views/scrolltesting.h"

#include <gtest/gtest.h>

#include <string>

using Veltraxon::Rect;

namespace
{

// Columns "A" (0), "B" (1, cannot be hidden), "C" (2) of widths 50, 60, 70.
UColumnList* columnsDialogList()
{
    // The three widths differ, so a width read back also tells which column it came from.
    auto* list = new UColumnList(UColumnList::columnsMovable | UColumnList::columnsHideable);
    list->addColumn(50, u"A", 10);
    list->addColumn(60, u"B", 10, UColumnList::notHideable);
    list->addColumn(70, u"C", 10);
    return list;
}

// Writes one character per position, from first to last: the column's number if it shows, '-' if
// it is hidden. With A hidden and C moved before B the result is "-21". A hidden column loses its
// number here, and numbers above 9 would not give digits.
std::string columnsDialogOrder(const UColumnList& list)
{
    std::string out;
    for (int32 i = 0; i < list.countColumns(); ++i)
        out += list.columnAt(i)->isVisible() ? char('0' + list.columnAt(i)->getNumber()) : '-';
    return out;
}

// Counts the notices with code 1 that the watched object sends. It registers itself on
// construction and takes itself off on destruction, so it must go before the watched object does;
// the tests declare it after the rig for that reason.
struct ColumnsDialogNotices : CmObject
{
    explicit ColumnsDialogNotices(CmObject& watched) : watched(watched) { watched.addDependent(this); }
    ~ColumnsDialogNotices() override { watched.removeDependent(this); }
    void update(CmObject* sender, int32 code) override
    {
        if (sender == &watched && code == 1) ++count;
    }
    // A plain reference that keeps nothing alive.
    CmObject& watched;
    int count = 0;
};

// A controller with its list view made, as the dialog's template makes it.
struct ColumnsDialogRig
{
    explicit ColumnsDialogRig(bool inPlace)
        : list(columnsDialogList()), controller(new UColumnsController(list.get(), inPlace))
    {
        // The cast is unchecked: it relies on the controller making a matrix view for this name.
        view = static_cast<UMatrixView*>(controller->createView("columns", nullptr));
    }
    ~ColumnsDialogRig()
    {
        // The view tree would hold the view; here nobody does.
        if (view) view->releaseRef();
    }
    UValue* value(const char8* name) { return controller->findValue(name); }
    void press(const char8* name)
    {
        // As a button edits its value.
        value(name)->editValue(1);
        // Going back to 0 makes the next press of the same name an edit from 0 to 1 again, which
        // the repeated "up" and "down" presses need.
        value(name)->editValue(0);
    }
    // Must stay above the controller: members are initialised in the order of declaration, and the
    // controller is built from list.get().
    CmRef<UColumnList> list;
    CmRef<UColumnsController> controller;
    UMatrixView* view = nullptr;
};

} // namespace

TEST(ColumnsDialog, TheListViewIsMadeOnceForTheViewNamedColumns)
{
    ColumnsDialogRig rig(false);
    ASSERT_NE(rig.view, nullptr);
    EXPECT_EQ(rig.view->getStyle(), 48234514u);
    EXPECT_EQ(rig.view->getRowHeight(), 16);
    EXPECT_EQ(rig.view->getRowCount(), 3);
    UColumnList* columns = rig.view->getColumnList();
    ASSERT_NE(columns, nullptr);
    ASSERT_EQ(columns->countColumns(), 2);
    EXPECT_EQ(columns->columnAt(0)->getWidth(), 20);
    EXPECT_EQ(columns->columnAt(1)->getWidth(), 100);
    // The name is the same as in the rig's own call, so this null comes from the earlier creation,
    // not from an unknown name.
    EXPECT_EQ(rig.controller->createView("columns", nullptr), nullptr) << "only once";
    EXPECT_EQ(rig.controller->createView("other", nullptr), nullptr);
    EXPECT_NE(rig.controller->getWorkingList(), rig.list.get()) << "a copy unless in place";
    EXPECT_EQ(rig.controller->getOtherList(), rig.list.get());

    // The named values in their order, with their tags.
    const char8* names[] = {"up", "down", "show", "hide", "ok", "cancel", "width"};
    // The tags of "ok" and "cancel", 1 and -1, are also what getResult() returns after a press of
    // either.
    const int32 tags[] = {100, 101, 102, 103, 1, -1, 104};
    ASSERT_EQ(rig.controller->countValues(), 7);
    for (int32 i = 0; i < 7; ++i)
    {
        EXPECT_STREQ(rig.controller->getNameAt(i), names[i]);
        EXPECT_EQ(rig.controller->getValueAt(i)->getTag(), tags[i]);
    }
    EXPECT_EQ(rig.value("width")->getMax(), 10000);

    // A null list is accepted, even in place, and leaves both lists null.
    UColumnsController empty(nullptr, true);
    EXPECT_EQ(empty.getWorkingList(), nullptr);
    EXPECT_EQ(empty.getOtherList(), nullptr);
}

TEST(ColumnsDialog, OnlyHideableColumnsToggle)
{
    ColumnsDialogRig rig(true);
    ColumnsDialogNotices notices(*rig.list.get());
    UMatrixDef* definition = rig.view->getDefinition();
    // One rectangle serves all rows below, because the row argument picks the column, not the
    // position of the cell.
    const URect cell(0, 0, 20, 16);
    // True means the click was taken, not that anything changed: B stays visible and no notice
    // goes out. Only a row past the last column gives false.
    EXPECT_TRUE(definition->onCellClick(cell, 0, 1, false)) << "B cannot be hidden";
    EXPECT_EQ(columnsDialogOrder(*rig.list.get()), "012");
    EXPECT_EQ(notices.count, 0);
    EXPECT_TRUE(definition->onCellClick(cell, 0, 2, false));
    EXPECT_EQ(columnsDialogOrder(*rig.list.get()), "01-");
    EXPECT_EQ(notices.count, 1);
    EXPECT_FALSE(definition->onCellClick(cell, 0, 3, false)) << "beyond the list";

    // A single click on the title does not toggle.
    UController::instance().setDoubleClickState(0);
    definition->onCellClick(URect(20, 0, 120, 16), 1, 0, false);
    EXPECT_EQ(columnsDialogOrder(*rig.list.get()), "01-");
    // The click state sits in the shared UController, so it is set to -1 after use; otherwise the
    // 2 would still be there for later tests.
    UController::instance().setDoubleClickState(2);
    definition->onCellClick(URect(20, 0, 120, 16), 1, 0, false);
    EXPECT_EQ(columnsDialogOrder(*rig.list.get()), "-1-") << "a double click does";
    UController::instance().setDoubleClickState(-1);

    // "show" and "hide" act on the selected row.
    rig.view->setSelectedRow(2);
    // Rows count hidden columns too, so row 2 is still C although C does not show. "hide" on row 1
    // then meets B and changes nothing.
    rig.press("show");
    EXPECT_EQ(columnsDialogOrder(*rig.list.get()), "-12");
    rig.view->setSelectedRow(1);
    rig.press("hide");
    EXPECT_EQ(columnsDialogOrder(*rig.list.get()), "-12");
}

TEST(ColumnsDialog, TheControlsFollowTheRow)
{
    ColumnsDialogRig rig(true);
    UColumnList& list = *rig.list.get();
    // C is made immovable, so its row offers neither "up" nor "down", although there is a place
    // above it.
    list.findColumn(2)->setFlag(UColumn::movable, false);
    list.showColumn(0, false);
    const struct
    {
        // "show" and "hide" follow visibility alone: B has "hide" enabled although it cannot be
        // hidden. "up" is off in the first row. Row 1 keeps "down" although the column below it
        // cannot move, so only the row's own column counts.
        int32 row;
        bool up, down, show, hide;
        int32 width;
    } cases[] = {
        {0, false, true, true, false, 50},
        {1, true, true, false, true, 60},
        {2, false, false, false, true, 70},
    };
    for (const auto& each : cases)
    {
        // The definition is told directly, so the view's selected row is not what is checked here.
        rig.view->getDefinition()->onSelectRow(each.row);
        EXPECT_EQ(rig.value("up")->isEnabled(), each.up) << each.row;
        EXPECT_EQ(rig.value("down")->isEnabled(), each.down) << each.row;
        EXPECT_EQ(rig.value("show")->isEnabled(), each.show) << each.row;
        EXPECT_EQ(rig.value("hide")->isEnabled(), each.hide) << each.row;
        EXPECT_EQ(rig.value("width")->getValue(), each.width) << each.row;
    }
    // Following a row writes to the "width" value. If that write were taken for typed input, it
    // could resize a column, so the width of the first row is checked again after the others.
    EXPECT_EQ(list.findColumn(0)->getWidth(), 50) << "showing a row's width sets no width";
}

TEST(ColumnsDialog, TheTypedWidthGoesToTheSelectedRowsColumn)
{
    ColumnsDialogRig rig(true);
    UColumnList& list = *rig.list.get();
    // Row 1 must still mean B here. Counting only visible columns would make it C and resize the
    // wrong one.
    list.showColumn(0, false); // hidden, above the row
    rig.view->setSelectedRow(1);
    rig.value("width")->editValue(77);
    EXPECT_EQ(list.findColumn(1)->getWidth(), 77);
    EXPECT_EQ(list.findColumn(0)->getWidth(), 50);
    // A width that is too small is dropped, not raised to the minimum: the column keeps 77.
    rig.value("width")->editValue(5);
    EXPECT_EQ(list.findColumn(1)->getWidth(), 77) << "below the minimum";
    // With no row selected the typed 40 has no column to go to, so neither the order nor C's width
    // changes.
    rig.view->setSelectedRow(-1);
    rig.value("width")->editValue(40);
    EXPECT_EQ(columnsDialogOrder(list), "-12");
    EXPECT_EQ(list.findColumn(2)->getWidth(), 70);
}

TEST(ColumnsDialog, UpAndDownMoveTheSelectedColumn)
{
    ColumnsDialogRig rig(true);
    rig.view->setSelectedRow(2);
    rig.press("up");
    EXPECT_EQ(columnsDialogOrder(*rig.list.get()), "021");
    EXPECT_EQ(rig.view->getSelectedRow(), 1);
    // The selection has moved with C to row 1, so the first press brings C to the top, "201", and
    // the second finds no room and does nothing.
    rig.press("up");
    rig.press("up");
    EXPECT_EQ(columnsDialogOrder(*rig.list.get()), "201");
    EXPECT_EQ(rig.view->getSelectedRow(), 0);
    // Three presses for two places: "021", then "012", then no change at the bottom.
    rig.press("down");
    rig.press("down");
    rig.press("down");
    EXPECT_EQ(columnsDialogOrder(*rig.list.get()), "012");
    EXPECT_EQ(rig.view->getSelectedRow(), 2);
}

TEST(ColumnsDialog, OkHandsACopyBackAndCancelRestoresInPlace)
{
    {
        ColumnsDialogRig rig(false);
        ColumnsDialogNotices notices(*rig.list.get());
        rig.controller->toggleColumn(0);
        // Moves the column at position 2 to position 1, so the copy reads "-21" while the caller's
        // list still reads "012".
        rig.controller->getWorkingList()->moveColumn(2, 1);
        EXPECT_EQ(columnsDialogOrder(*rig.list.get()), "012") << "the caller's list waits for OK";
        rig.press("ok");
        EXPECT_EQ(columnsDialogOrder(*rig.list.get()), "-21");
        // The toggle and the move reach the caller's list as one notice.
        EXPECT_EQ(notices.count, 1);
        EXPECT_EQ(rig.controller->getResult(), 1);
    }
    {
        ColumnsDialogRig rig(false);
        rig.controller->toggleColumn(0);
        rig.press("cancel");
        EXPECT_EQ(columnsDialogOrder(*rig.list.get()), "012") << "cancelling a copy leaves the list";
        EXPECT_EQ(rig.controller->getResult(), -1);
    }
    {
        ColumnsDialogRig rig(true);
        ColumnsDialogNotices notices(*rig.list.get());
        rig.controller->toggleColumn(2);
        // In place the edits are already in the caller's list, so "cancel" has to undo both the
        // toggle and the move, not just drop them.
        rig.list->moveColumn(0, 1);
        EXPECT_EQ(columnsDialogOrder(*rig.list.get()), "10-") << "in place";
        rig.press("cancel");
        EXPECT_EQ(columnsDialogOrder(*rig.list.get()), "012");
        EXPECT_GE(notices.count, 1);
    }
    {
        ColumnsDialogRig rig(true);
        rig.controller->toggleColumn(2);
        rig.press("ok");
        EXPECT_EQ(columnsDialogOrder(*rig.list.get()), "01-");
    }
}

class ColumnsDialogDrawing : public ScrollTesting::ScrollFixture
{
};

TEST_F(ColumnsDialogDrawing, BoxesAreFilledInTheSecondMarkColourWhenTheColumnCannotHide)
{
    ColumnsDialogRig rig(true);
    rig.list->showColumn(2, false);
    auto* canvas = new UView(Rect(0, 0, 120, 60));
    window->addView(canvas);
    // Done before the fill, since an update after it could paint over the background that the
    // checks compare with.
    window->updateNow(true);
    Platform::Surface* surface = window->getBackBuffer();
    ASSERT_NE(surface, nullptr);
    surface->fill(0xFF102030);
    UScheme* scheme = UScheme::getDefault();
    {
        UDrawPort port(canvas);
        // Row 3 lies one past the last column and must draw nothing.
        for (int32 row = 0; row < 4; ++row)
            rig.view->getDefinition()->drawCell(port, URect(0, row * 16, 20, row * 16 + 16), 0, row);
    }
    // The box of a 20 by 16 cell lies at 3..16, 1..14; its inside at 6..13, 4..11.
    const uint32 hideable = scheme->getColor(13).getRGB() & 0xFFFFFF;
    const uint32 fixed = scheme->getColor(21).getRGB() & 0xFFFFFF;
    // If both schemes colours were equal, the checks below could not tell the two kinds of column
    // apart.
    ASSERT_NE(hideable, fixed);
    // The probe is the middle of the 13 wide box: (20 - 13) / 2 = 3 across and (16 - 13) / 2 = 1
    // down, then 6 more each way gives 9, 7. Each further row adds 16 to y. The mask leaves the
    // top byte out of the comparison.
    EXPECT_EQ(surface->getPixel(9, 7) & 0xFFFFFF, hideable) << "A shows and can hide";
    EXPECT_EQ(surface->getPixel(9, 16 + 7) & 0xFFFFFF, fixed) << "B shows and cannot hide";
    const uint32 empty = surface->getPixel(9, 32 + 7) & 0xFFFFFF;
    EXPECT_NE(empty, hideable) << "C is hidden: an empty box";
    EXPECT_NE(empty, 0x102030u);
    EXPECT_NE(surface->getPixel(3, 32 + 7) & 0xFFFFFF, empty) << "the frame";
    EXPECT_EQ(surface->getPixel(2, 32 + 7), 0xFF102030u) << "13 wide, centred";
    EXPECT_EQ(surface->getPixel(9, 48 + 7), 0xFF102030u) << "no row beyond the list";
    // Taken out of the window first, so that the window no longer uses the canvas when its
    // reference is dropped.
    window->removeView(canvas);
    canvas->releaseRef();
}

TEST(ColumnsDialogTemplate, BuildsTheListAndRunsUntilOk)
{
    CmRef<UColumnList> list(columnsDialogList());
    CmRef<UColumnsController> controller(new UColumnsController(list.get(), false));
    bool sawList = false;
    // The runner takes the place of the modal loop. By the time it is called the template must
    // have made the list view; it then hides A and confirms, as a user would.
    auto previous = UModalDialog::setRunner(
        [&](UModalDialog&)
        {
            sawList = controller->getListView() != nullptr;
            controller->toggleColumn(0);
            controller->findValue("ok")->editValue(1);
            return 1;
        });
    EXPECT_EQ(runColumnsDialog(controller.get()), 1);
    // Put back before the test ends, because the lambda refers to local variables.
    UModalDialog::setRunner(previous);
    EXPECT_TRUE(sawList);
    EXPECT_EQ(columnsDialogOrder(*list.get()), "-12");
    // Without a controller the answer is the same as for a cancelled dialog.
    EXPECT_EQ(runColumnsDialog(nullptr), -1);
}
