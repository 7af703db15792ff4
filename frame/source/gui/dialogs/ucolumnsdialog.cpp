/*
 * Runs the column chooser as a list in which a row stands for one column of the edited list. The
 * controller keeps two lists: the working one, which the dialog changes, and another that receives
 * the result on OK or supplies the backup on Cancel. Clicks and button values lead to
 * toggleColumn, moveColumn or setWidth on the working list, and its change notices come back to
 * update, which repaints the view. updateControls then brings the width field and the buttons in
 * line with the row. Showing, moving and sizing need the list view, because the selected row is
 * read from it.
 */
#include "gui/dialogs/ucolumnsdialog.h"

#include "base/containers/cmbitset.h"
#include "base/values/uvalue.h"
#include "gui/controller/uinputrouting.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/uwindow.h"

#include <string>

namespace
{

// Must equal the name attribute inside kTemplate: runColumnsDialog registers that text and then
// looks the dialog up by this name.
constexpr const char8* kColumnsDialogTemplate = "chooseColumnsDlg";
constexpr int32 kColumnsDialogRowHeight = 16;

} // namespace

// The names here are the link to the code: "columns" is the view createView answers, and the
// buttons and the edit field carry the names the constructor gives its values. Rename both sides
// together.
const char* const UColumnsController::kTemplate =
    "<template name=\"chooseColumnsDlg\" title=\"Choose Columns\">"
    "<decor style=\"dialogframe\"><col style=\"equalsize\">"
    "<label title=\"Select the columns you want to display.\" size=\"0,0,300,20\"/>"
    "<row><view name=\"columns\" size=\"0,0,200,300\"/>"
    "<col margin=\"0\" style=\"equalsize\">"
    "<button name=\"up\" title=\"Move Up\" size=\"0,0,90,scheme.buttonheight\"/>"
    "<button name=\"down\" title=\"Move Down\" size=\"0,0,90,scheme.buttonheight\"/>"
    "<button name=\"show\" title=\"Show\" size=\"0,0,90,scheme.buttonheight\"/>"
    "<button name=\"hide\" title=\"Hide\" size=\"0,0,90,scheme.buttonheight\"/>"
    "</col></row>"
    "<row><label title=\"Width of selected column (in pixels):\" size=\"0,0,240,20\"/>"
    "<edit name=\"width\" style=\"border\" size=\"0,0,40,0\"/></row>"
    "<align style=\"right\" attach=\"bottom\" size=\"0,0,300,scheme.buttonheight\">"
    "<button name=\"ok\" title=\"OK\" attach=\"right\" size=\"0,0,80,scheme.buttonheight\"/>"
    "<button name=\"cancel\" title=\"Cancel\" attach=\"right\" size=\"0,0,80,scheme.buttonheight\"/>"
    "</align></col></decor></template>";

// ---------------------------------------------------------------------------
// UColumnsDef

bool UColumnsDef::drawCell(UDrawPort& port, const URect& rect, int32 column, int32 row)
{
    // The row doubles as an index into the working list, so after a move the same row draws a
    // different column.
    UColumnList* list = controller ? controller->getWorkingList() : nullptr;
    const UColumn* shown = list ? list->columnAt(row) : nullptr;
    if (!shown) return false;
    UScheme* scheme = UScheme::getDefault();
    if (column == kBoxColumn)
    {
        // Centres the box in the cell: in a cell 20 wide and 16 high it starts (20 - 13) / 2 = 3
        // from the left and (16 - 13) / 2 = 1 from the top.
        const int32 left = rect.left + (rect.getWidth() - kBoxSize) / 2;
        const int32 top = rect.top + (rect.getHeight() - kBoxSize) / 2;
        URect box(left, top, left + kBoxSize, top + kBoxSize);
        scheme->drawFrame(&port, box, 7, 0);
        if (shown->isVisible())
        {
            box.inset(3);
            port.setBrush(
                UBrush(scheme->getColor(shown->isHideable() ? kHideableMarkColor : kFixedMarkColor)));
            port.fillRect(box);
        }
        return true;
    }
    if (column == kTitleColumn)
    {
        port.drawString(shown->getTitle().text16(), rect, UDrawDevice::kAlignLeft, scheme->getMetric(0));
        return true;
    }
    return false;
}

bool UColumnsDef::cellClicked(const URect&, int32 column, int32 row, bool)
{
    UColumnList* list = controller ? controller->getWorkingList() : nullptr;
    if (!list || !list->columnAt(row)) return false;
    // One click on the box is enough; elsewhere in the row it takes a double click.
    if (column == kBoxColumn || UInputRouting::isDoubleClick()) controller->toggleColumn(row);
    return true;
}

bool UColumnsDef::rowSelected(int32 row)
{
    // The row is passed on because the view may still report the previous selection at this point.
    if (controller) controller->updateControls(row);
    return true;
}

// ---------------------------------------------------------------------------
// UColumnsController

UColumnsController::UColumnsController(UColumnList* list, bool inPlace) : editInPlace(inPlace)
{
    if (list)
    {
        // Either way the controller owns one reference to each list: the copy's from new, the
        // caller's from retain. Only the roles differ. In place, the copy is the backup; otherwise
        // the copy is edited and the caller's list stays untouched until OK.
        auto* copy = new UColumnList(*list);
        list->retain();
        workingList = inPlace ? list : copy;
        otherList = inPlace ? copy : list;
        workingList->addDependent(this);
    }
    addBoolValue(this, kUpTag, "up");
    addBoolValue(this, kDownTag, "down");
    addBoolValue(this, kShowTag, "show");
    addBoolValue(this, kHideTag, "hide");
    addBoolValue(this, kOkTag, "ok");
    addBoolValue(this, kCancelTag, "cancel");
    addIntValue(0, 10000, this, kWidthTag, "width");
}

UColumnsController::~UColumnsController()
{
    if (workingList)
    {
        // The controller leaves the dependents before giving up its reference, since the caller
        // may keep the list alive and its later changes would reach a dead controller.
        workingList->removeDependent(this);
        workingList->releaseRef();
    }
    if (otherList) otherList->releaseRef();
    if (listView) listView->releaseRef();
}

UView* UColumnsController::createView(const char8* name, FViewNode* node)
{
    // A second request gets null, because the controller tracks a single list view.
    if (!name || std::string(name) != "columns" || listView) return nullptr;
    auto* columns = new UColumnList(UColumnList::columnsMovable | UColumnList::columnsResizable);
    // These two are the grid's own columns, for the box and the title, and not the columns being
    // edited.
    columns->addColumn(20, nullptr);
    columns->addColumn(100, nullptr);
    const URect rect = node ? node->getRect() : URect(0, 0, 200, 300);
    listView =
        new UMatrixView(rect, kListStyle, new UColumnsDef(this), columns, -1, 0);
    listView->setRowHeight(kColumnsDialogRowHeight);
    // One reference for the view tree, one kept here.
    listView->retain();
    listView->setRowCount(workingList ? workingList->countColumns() : 0);
    return listView;
}

int32 UColumnsController::selectedRow() const
{
    return listView ? listView->firstSelectedRow() : -1;
}

void UColumnsController::updateControls(int32 row)
{
    // A row without a column leaves the controls as they were.
    const UColumn* column = workingList ? workingList->columnAt(row) : nullptr;
    if (!column) return;
    // The width shown is the row's, not a width typed for the selected row.
    showingControls = true;
    setIntValueOf(kWidthTag, column->getWidth());
    showingControls = false;
    setEnabledOf(kShowTag, !column->isVisible());
    setEnabledOf(kHideTag, column->isVisible());
    const bool movable = column->isMovable();
    // The ends of the list block one direction each: with four columns, row 0 can only go down and
    // row 3 only up.
    setEnabledOf(kUpTag, movable && row > 0);
    setEnabledOf(kDownTag, movable && row < workingList->countColumns() - 1);
}

void UColumnsController::toggleColumn(int32 row)
{
    UColumn* column = workingList ? workingList->columnAt(row) : nullptr;
    if (!column || !column->isHideable()) return;
    // The visible set is indexed by the column's number and not by its row, as the two can differ
    // once columns were moved. A column with number 5 shown in row 2 flips bit 5.
    CmBitSet set;
    if (!workingList->getVisibleSet(set)) return;
    set.toggleBit(column->getNumber());
    workingList->applyVisibility(set);
    updateControls(row);
}

void UColumnsController::finish(int32 tag)
{
    // Only two of the four cases copy anything. OK in place already has its result in the caller's
    // list, and Cancel on a copy just drops the copy.
    if (tag == kOkTag && !editInPlace && otherList && workingList)
    {
        otherList->assign(*workingList);
        otherList->changed(1);
    }
    if (tag == kCancelTag && editInPlace && otherList && workingList)
    {
        workingList->assign(*otherList);
        workingList->changed(1);
    }
    // Stored before the window closes, so that getResult has the answer once the modal run
    // returns.
    result = tag;
    UWindow* window = listView ? listView->getWindow() : nullptr;
    if (auto* dialog = dynamic_cast<UModalDialog*>(window))
    {
        dialog->setModalAnswer(tag);
        dialog->close();
    }
    else if (window)
        window->close();
}

void UColumnsController::update(CmObject* sender, int32 code)
{
    // The working list reports its own changes here, whichever control caused them, so the repaint
    // is done in one place.
    if (sender && sender == workingList)
    {
        if (!listView) return;
        listView->invalidate();
        if (UWindow* window = listView->getWindow()) window->updateNow(false);
        return;
    }
    auto* value = sender && sender->isA("UValue") ? static_cast<UValue*>(sender) : nullptr;
    // Values that are not in this container go to the base class.
    if (!value || indexOfValue(value) < 0) return UValueContainer::update(sender, code);
    const bool on = value->getValue() != 0;
    const int32 row = selectedRow();
    switch (value->getTag())
    {
    case kShowTag:
    case kHideTag:
        // Show and Hide share the toggle; updateControls enables just the one that fits the
        // column's state.
        if (on && listView) toggleColumn(row);
        break;
    case kWidthTag:
        // The flag keeps a width that updateControls displays from being written to the row still
        // selected. Numbers below the column's minimum are ignored, and so is the width it already
        // has, which avoids a needless change notice.
        if (showingControls || !listView || !workingList) break;
        if (UColumn* column = workingList->columnAt(row);
            column && value->getValue() >= column->getMinWidth() && value->getValue() != column->getWidth())
        {
            column->setWidth(value->getValue());
            workingList->deferChanged(1);
        }
        break;
    case kUpTag:
    case kDownTag:
    {
        if (!on || !listView || !workingList || row < 0) break;
        const int32 target = value->getTag() == kUpTag ? row - 1 : row + 1;
        // Guards the ends: Up on row 0 gives -1, and Down on the last of four rows gives 4. Both
        // do nothing.
        if (target < 0 || target >= listView->getRowCount()) break;
        if (!workingList->moveColumn(row, target)) break;
        // The selection follows the moved column, so pressing the button again moves the same
        // column further.
        listView->setSelectedRow(target);
        listView->scrollCellIntoView(0, target);
        updateControls(target);
        break;
    }
    case kOkTag:
    case kCancelTag:
        if (on) finish(value->getTag());
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------

int32 runColumnsDialog(UColumnsController* controller)
{
    if (!controller) return UColumnsController::kCancelTag;
    UIWizard* wizard = UIWizard::instance();
    // The built-in text is parsed only when no template of that name is known, so one supplied by
    // a skin takes precedence and later runs reuse the first.
    if (!UGuiDescription::hasTemplate(kColumnsDialogTemplate))
    {
        std::string skin("<skin><templates>");
        skin.append(UColumnsController::kTemplate).append("</templates></skin>");
        wizard->parseText(skin.c_str());
    }
    if (!wizard->runModalTemplate(kColumnsDialogTemplate, controller, 0))
        return UColumnsController::kCancelTag;
    return controller->getResult();
}
