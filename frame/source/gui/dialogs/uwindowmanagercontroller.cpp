/*
 * Runs the organizer panel, with its lists of workspaces and layouts, and the small dialog that
 * asks for an element's name. The window manager owns the data: lists and definitions address
 * elements by row and ask the manager afresh for each draw, click or edit. User actions reach it
 * through the definition (clicks, keys, finished cell edits) or the controller's values (buttons
 * and check boxes). The controller is a dependent of the manager, whose change notices refresh
 * both lists. Both entry points, openOrganizer and askName, are registered with the manager at
 * start-up.
 */
#include "gui/dialogs/uwindowmanagercontroller.h"

#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controller/uinputrouting.h"
#include "gui/controls/ulabel.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/udrawport.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextedit.h"
#include "gui/views/ubaseview.h"
#include "gui/views/ucolumnlist.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uframe.h"
#include "gui/windows/uwindowmanager.h"

#include <vector>

using Veltraxon::String;

namespace
{

const UTranslatedString kNameColumn(u"Name");
const UTranslatedString kLockedColumn(u"Locked");
const UTranslatedString kIDColumn(u"ID");
const UTranslatedString kUndefined(u"Undefined");
const UTranslatedString kActiveNotRemoved(u"The active workspace cannot be removed!");
const UTranslatedString kOkButton(u"OK");
const UTranslatedString kPresetsInProject(u"Workspace Presets (in Project)");
const UTranslatedString kPresetsGlobal(u"Workspace Presets (Global)");
const UTranslatedString kWorkspaceNameLabel(u"Workspace Name");
const UTranslatedString kLayoutNameLabel(u"Layout Name");

// The ID pop-up's entries are tagged with the ID they give plus this.
constexpr int32 kIDTagBase = 100;

UWindowManager& manager()
{
    return *UWindowManager::instance();
}

// The organizer and the name dialog serve the window manager.
const bool organizerInstalled = []
{
    // The lambda runs once during static initialization, and the constant exists only to make that
    // happen. The manager calls back through these two function pointers, so it needs no knowledge
    // of the dialogs.
    UWindowManager::setOrganizerOpener(&UWindowManagerController::openOrganizer);
    UWindowManager::setNameAsker(&UNewLayoutDialog::askName);
    return true;
}();

// A list of the organizer: its keys go to its definition.
class UOrganizerList : public UMatrixView
{
public:
    UOrganizerList(const URect& rect, UWindowManagerDef* definition, UColumnList* columns)
        // Several rows at once: the buttons act on the whole selection.
        : UMatrixView(rect, UWindowManagerController::kListStyle, definition, columns, -1, 0)
    {
        setRowHeight(16);
    }
    // The definition sees the key first. Return and Enter stop there, while Escape asks for the
    // close and still reaches the matrix view, because onKey answers false for it.
    bool onKeyDown(const UKeyCode& key) override
    {
        auto* definition = static_cast<UWindowManagerDef*>(getDefinition());
        if (definition && definition->onKey(key)) return true;
        return UMatrixView::onKeyDown(key);
    }
};

// Gives the selected rows in ascending order, as a copy. Callers change the manager while walking
// them, and a resulting refresh may clear the list's selection, which does not affect the copy. A
// null list gives no rows.
std::vector<int32> selectedRows(UMatrixView* list)
{
    std::vector<int32> rows;
    if (!list) return rows;
    for (int32 row = 0; row < list->getRowCount(); ++row)
        if (list->isRowSelected(row)) rows.push_back(row);
    return rows;
}

// Workspaces and layouts are numbered separately, so a row means something only together with the
// flag. Callers test for null before they use the element.
UWindowLayout* elementOf(bool workspaces, int32 row)
{
    return workspaces ? manager().getWorkspace(row) : manager().getLayout(row);
}

} // namespace

// ---------------------------------------------------------------------------
// UWindowManagerDef

UWindowManagerDef::UWindowManagerDef(UValue* keepOpen, bool workspaces)
    : keepOpen(keepOpen), workspaces(workspaces)
{
}

int32 UWindowManagerDef::countRows() const
{
    return workspaces ? manager().countWorkspaces() : manager().countLayouts();
}

UWindow* UWindowManagerDef::organizerWindow() const
{
    return getView() ? getView()->getWindow() : nullptr;
}

// A row with an empty name answers false, as if it had no text.
bool UWindowManagerDef::getRowText(int32 row, String& out)
{
    out = workspaces ? manager().getWorkspaceName(row) : manager().getLayoutName(row);
    return !out.isEmpty();
}

// The column numbers follow the order in which makeList adds them: number, name, lock, ID. Only
// the workspace list has the fourth column.
bool UWindowManagerDef::drawCell(UDrawPort& port, const URect& rect, int32 column, int32 row)
{
    UWindowLayout* element = elementOf(workspaces, row);
    if (!element) return false;
    UScheme* scheme = UScheme::getDefault();
    UMatrixView* list = getView();
    UFont font(scheme->getFont(UScheme::kListFont));
    const bool ids = manager().usesLayoutIDs();
    // Each text is drawn with a copy of the font, so that dimming one does not change the color of
    // the next.
    auto text = [&](const String& shown, URect r, int32 alignment, bool dimmed)
    {
        UFont drawn(font);
        if (dimmed) drawn.setColor(UColor(7));
        port.setFont(drawn);
        port.drawString(shown.text16(), r, alignment, 0);
    };
    switch (column)
    {
    case 0:
    {
        // The active workspace is marked by a frame around its number cell; layouts have no such
        // mark.
        if (workspaces && row == manager().getActiveWorkspaceIndex())
        {
            URect mark = rect;
            mark.inset(1, 1);
            port.setPen(UPen(UColor(19)));
            port.drawRect(mark);
        }
        String number;
        // Rows count from 0 but are shown from 1.
        number.printf(u"%ld", static_cast<long>(row + 1));
        URect r = rect;
        r.right -= 3;
        // While IDs are in use, a workspace's running number is dimmed.
        text(number, r, UDrawDevice::kAlignRight, workspaces && ids);
        return true;
    }
    case 1:
    {
        URect r = rect;
        r.left += 3;
        text(element->getName(), r, UDrawDevice::kAlignLeft, false);
        return true;
    }
    case 2:
    {
        URect box = rect;
        box.inset(2, 2);
        // Makes the box square from its height: a cell 55 wide and 16 high is inset to 12 high,
        // and the box becomes 12 wide.
        box.right = box.left + box.getHeight();
        port.setBrush(UBrush(UScheme::getDefault()->getColor(28)));
        port.fillRect(box);
        port.setPen(UPen(UColor(0)));
        port.drawRect(box);
        if (element->isLocked()) scheme->drawCross(&port, box, UColor(18));
        return true;
    }
    case 3:
    {
        URect r = rect;
        r.left += 3;
        // An ID of -1 means none. An existing ID is still shown while IDs are switched off, but
        // dimmed; a missing one shows a dash only while they are on.
        if (element->getID() > -1)
        {
            String number;
            number.printf(u"%ld", static_cast<long>(element->getID()));
            text(number, r, UDrawDevice::kAlignLeft, !ids);
        }
        else if (ids)
            text(String(u"-"), r, UDrawDevice::kAlignLeft, false);
        return true;
    }
    default:
        (void)list;
        return false;
    }
}

// Carries out the action of the clicked column: the number activates on a double click, the name
// opens an editor, the lock box toggles and the ID opens a pop-up. An edit request has an effect
// only in the name column. A click outside the rows answers false; one on a row answers true even
// when nothing happened.
bool UWindowManagerDef::cellClicked(const URect& rect, int32 column, int32 row, bool editRequest)
{
    if (row < 0) return false;
    UMatrixView* list = getView();
    switch (column)
    {
    case 0:
        if (!editRequest && UInputRouting::isDoubleClick()) activateRow(row);
        break;
    case 1:
        if (editRequest || UInputRouting::isDoubleClick()) startNameEdit(rect, row);
        break;
    case 2:
        if (editRequest) break;
        // Acts on the whole selection and not just the clicked row. Each element is toggled by
        // itself, so a mixed selection stays mixed with the states swapped.
        for (int32 selected : selectedRows(list))
            if (workspaces)
                manager().toggleWorkspaceLock(selected);
            else
                manager().toggleLayoutLock(selected);
        break;
    case 3:
    {
        UWindowLayout* element = elementOf(workspaces, row);
        if (editRequest || !manager().usesLayoutIDs() || !element) break;
        auto* menu = new UMenu;
        // Tagged 99, which becomes -1 once the base of 100 is taken off: choosing it removes the
        // ID.
        menu->addCommandItem(kUndefined.getText(), kIDTagBase - 1, nullptr);
        menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
        for (int32 id = 1; id <= 9; ++id)
        {
            String title;
            title.printf(u"%ld", static_cast<long>(id));
            menu->addCommandItem(title.text16(), kIDTagBase + id, nullptr);
        }
        // The cell's lower left corner is in the content view's coordinates, while the pop-up
        // wants global ones.
        Veltraxon::Point corner(rect.left, rect.bottom);
        if (list && list->getContentView()) list->getContentView()->localToGlobal(corner);
        int32 tag = 0;
        // Preselects the current ID: 4 gives tag 104. No ID, or one outside 1 to 9, gives 99, the
        // "Undefined" entry.
        const int32 initial =
            kIDTagBase + (element->getID() >= 1 && element->getID() <= 9 ? element->getID() : -1);
        const int32 chosen = menu->popup(UPoint(corner.x, corner.y), -1, &tag, initial);
        menu->releaseRef();
        // A negative answer means that nothing was picked, and the ID stays. Otherwise tag 107
        // sets ID 7, on the clicked row only.
        if (chosen >= 0)
        {
            const int32 id = tag - kIDTagBase;
            if (workspaces)
                manager().setWorkspaceID(row, id);
            else
                manager().setLayoutID(row, id);
        }
        break;
    }
    default:
        break;
    }
    return true;
}

bool UWindowManagerDef::onKey(const UKeyCode& key)
{
    if (key.virtualKey == UKeyCode::kReturn || key.virtualKey == UKeyCode::kEnter)
    {
        // With several rows selected only the first is activated. The key is consumed even when
        // none is.
        if (UMatrixView* list = getView(); list && list->firstSelectedRow() >= 0)
            activateRow(list->firstSelectedRow());
        return true;
    }
    if (key.virtualKey == UKeyCode::kEscape)
    {
        // Deferred because the key is still being handled by a list inside this window, which goes
        // on to use it after this returns.
        if (UWindow* window = organizerWindow()) UWindow::deferClose(window);
        return false;
    }
    return false;
}

// Puts a text field over the cell and makes this definition the formatter of its value. The tag
// tells update later which element and which property the text belongs to, so it has to carry the
// row. Nothing happens before the definition has a view.
void UWindowManagerDef::startEdit(const URect& rect, const String& text, int32 tag)
{
    UMatrixView* list = getView();
    if (!list) return;
    auto* edit = new UTextEdit(rect, 0, text, nullptr, -1);
    if (UValue* value = edit->getValue()) value->setFormatter(this, tag, false);
    edit->setBackgroundBrush(UScheme::getDefault()->getBrush(28));
    list->setEditControl(edit);
    if (UWindow* window = list->getWindow()) window->setFocus(edit);
}

void UWindowManagerDef::startNameEdit(const URect& rect, int32 row)
{
    UWindowLayout* element = elementOf(workspaces, row);
    if (!element) return;
    // The row travels inside the tag: row 3 becomes kNameTag + 3, and update subtracts the base
    // again.
    startEdit(rect, element->getName(), kNameTag + row);
}

void UWindowManagerDef::startIDEdit(const URect& rect, int32 row)
{
    UWindowLayout* element = elementOf(workspaces, row);
    if (!element) return;
    String text;
    // An element without an ID opens an empty field and not one that reads -1.
    if (element->getID() != -1) text.printf(u"%ld", static_cast<long>(element->getID()));
    startEdit(rect, text, kIDTag + row);
}

// Activates the workspace or restores the layout, then either keeps the organizer in front or
// closes it. A missing keepOpen value counts as off.
void UWindowManagerDef::activateRow(int32 row)
{
    if (workspaces)
        manager().activateWorkspace(row);
    else
        manager().restoreLayout(row);
    UWindow* organizer = organizerWindow();
    if (keepOpen && keepOpen->getValue() != 0)
    {
        if (UWindow* front = UDesktop::getFrontWindow(UDesktop::kDocumentPlane))
        {
            // The front document window is unlocked and drawn at once, so the user sees the result
            // while the organizer stays open above it.
            front->setUpdateLocked(false);
            front->drawNow(true);
        }
        if (organizer) organizer->bringToFront();
    }
    else if (organizer)
        UWindow::deferClose(organizer);
}

void UWindowManagerDef::update(CmObject* sender, int32 message)
{
    // Only changes of string values matter here, as the cell editors deliver text.
    if (!sender || !sender->isA("UValue") || message != UValue::kChanged) return;
    auto* value = static_cast<UValue*>(sender);
    const int32 tag = value->getTag();
    if (!value->isA("UStringValue")) return;
    const String& text = static_cast<UStringValue*>(value)->getString();
    // Each property has a range of 1000 tags, one per row, so the two bases must lie at least 1000
    // apart. A row beyond 999 would fall outside its range.
    if (tag >= kNameTag && tag < kNameTag + 1000)
    {
        const int32 row = tag - kNameTag;
        // The row is checked again, because the element may have been removed since the editor was
        // opened.
        if (!elementOf(workspaces, row)) return;
        if (workspaces)
            manager().setWorkspaceName(row, text);
        else
            manager().setLayoutName(row, text);
    }
    else if (tag >= kIDTag && tag < kIDTag + 1000)
    {
        const int32 row = tag - kIDTag;
        if (!elementOf(workspaces, row)) return;
        const int32 id = UWindowManager::findNumber(text, 0);
        if (workspaces)
            manager().setWorkspaceID(row, id);
        else
            manager().setLayoutID(row, id);
    }
}

// ---------------------------------------------------------------------------
// UWindowManagerController

UWindowManagerController::UWindowManagerController()
{
    // The position of a name is its value's tag, so the order has to match the tag constants used
    // in update and getValueAt. A name inserted in the middle would shift the tags of all that
    // follow; "ok", for instance, is tag 9.
    static const char8* const names[] = {"newWorkspace",
                                         "removeWorkspace",
                                         "activateWorkspace",
                                         "newLayout",
                                         "removeLayout",
                                         "restoreLayout",
                                         "useIDs",
                                         "keepOpen",
                                         "projectLayouts",
                                         "ok",
                                         "layout2workspace",
                                         "workspace2layout",
                                         "autoInstantiateLayouts"};
    for (int32 tag = 0; tag < static_cast<int32>(std::size(names)); ++tag)
        addBoolValue(this, tag, names[tag]);
    UWindowManager& m = manager();
    // The check boxes take their state from the manager before the controller starts listening to
    // it.
    getValueAt(kUseIDs)->setValue(m.usesLayoutIDs() ? 1 : 0);
    getValueAt(kKeepOpen)->setValue(1);
    getValueAt(kProjectLayouts)->setValue(m.usesProjectLayouts() ? 1 : 0);
    getValueAt(kAutoInstantiate)->setValue(m.autoInstantiates() ? 1 : 0);
    m.addDependent(this);
}

UWindowManagerController::~UWindowManagerController()
{
    if (FDefaultPool* pool = FDefaultPool::instance())
        pool->setInt(kPreferenceGroup, kKeepOpenKey, getValueAt(kKeepOpen)->getValue());
    // Taken off the manager's dependents so that no notice reaches a destroyed controller.
    // peekInstance is used with a null test, since the manager may already be gone at this point.
    if (UWindowManager* m = UWindowManager::peekInstance()) m->removeDependent(this);
}

// Builds one of the two lists with its columns and definition. The order of the columns fixes the
// numbers that drawCell and cellClicked switch on, so a new column belongs at the end or needs
// changes there.
UMatrixView* UWindowManagerController::makeList(const URect& rect, bool workspaces)
{
    auto* columns = new UColumnList(UColumnList::columnsResizable);
    columns->addColumn(25, u"#", 15);
    columns->addColumn(185, kNameColumn.getText(), 50);
    columns->addColumn(55, kLockedColumn.getText(), 15);
    if (workspaces) columns->addColumn(25, kIDColumn.getText(), 15);
    // The definition gets the keep-open value itself and not its state, so a double click in the
    // list follows the check box as it stands at that moment.
    auto* definition = new UWindowManagerDef(getValueAt(kKeepOpen), workspaces);
    auto* list = new UOrganizerList(rect, definition, columns);
    // The rows have to exist before the current element can be selected below.
    list->setRowCount(definition->countRows());
    const int32 selected =
        workspaces ? manager().getActiveWorkspaceIndex() : manager().getCurrentLayoutIndex();
    if (selected >= 0) list->selectRow(selected);
    return list;
}

// Remembers each list as it is built, because the buttons, the refresh and the window lookup all
// work through these pointers. Other view names answer null.
UView* UWindowManagerController::createView(const char8* name, FViewNode* node)
{
    if (!name || !node) return nullptr;
    const std::string which(name);
    if (which == "layoutList") return layoutList = makeList(node->getRect(), false);
    if (which == "workspaceList") return workspaceList = makeList(node->getRect(), true);
    return nullptr;
}

UView* UWindowManagerController::verifyView(UView* view, FViewNode* node)
{
    // The type is tested because the pointer is cast to a label. The title is set right away to
    // match the project setting, and the view itself is passed on unchanged.
    if (view && node && node->getName() == "layoutsTitle" && view->isA("ULabel"))
    {
        layoutsTitle = static_cast<ULabel*>(view);
        retitleLayouts();
    }
    return view;
}

void UWindowManagerController::retitleLayouts()
{
    // The setting can change when no label has been adopted; then there is nothing to retitle.
    if (!layoutsTitle) return;
    const bool project = getValueAt(kProjectLayouts)->getValue() != 0;
    layoutsTitle->setTitle(project ? kPresetsInProject.getText() : kPresetsGlobal.getText());
}

UWindow* UWindowManagerController::getOrganizerWindow() const
{
    // The lists know their window directly; the search over the desktop is the last resort when
    // neither list is in one.
    if (workspaceList && workspaceList->getWindow()) return workspaceList->getWindow();
    if (layoutList && layoutList->getWindow()) return layoutList->getWindow();
    return UDesktop::findWindowForController(this);
}

void UWindowManagerController::refreshLists()
{
    for (UMatrixView* list : {workspaceList, layoutList})
    {
        if (!list) continue;
        auto* definition = static_cast<UWindowManagerDef*>(list->getDefinition());
        const int32 count = definition ? definition->countRows() : 0;
        // With a different count the old row numbers may stand for other elements, so the
        // selection is dropped: after row 1 of five goes, the former row 3 is row 2. With an equal
        // count a repaint is enough and the selection survives.
        if (list->getRowCount() != count)
        {
            list->setRowCount(count);
            list->deselectAll();
        }
        else
            list->invalidate();
    }
}

// Lets the manager create the element, then shows its row, selects it alone and opens its name for
// editing. The lists are refreshed first, since the new row must exist before it can be scrolled
// to, selected or edited. A negative position means that nothing was added.
void UWindowManagerController::newElement(bool workspace)
{
    UMatrixView* list = workspace ? workspaceList : layoutList;
    const int32 position = workspace ? manager().newWorkspace(false) : manager().newLayout(false);
    if (position < 0 || !list) return;
    refreshLists();
    list->scrollCellIntoView(1, position);
    list->deselectAll();
    list->selectRow(position);
    if (auto* definition = static_cast<UWindowManagerDef*>(list->getDefinition()))
        definition->startNameEdit(list->getCellRect(1, position), position);
}

void UWindowManagerController::removeSelected(bool inWorkspaces)
{
    UMatrixView* list = inWorkspaces ? workspaceList : layoutList;
    const std::vector<int32> rows = selectedRows(list);
    // Goes from the last row to the first, so that a removal does not shift the rows still to
    // come. With rows 1 and 3 selected, removing 1 first would turn row 3 into row 2, and the
    // wrong element would go.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    {
        if (!inWorkspaces)
        {
            manager().removeLayout(*it);
            continue;
        }
        // The active workspace is refused with a message, while the other selected ones are still
        // removed.
        if (*it == manager().getActiveWorkspaceIndex())
            UAlert::showMessage(kActiveNotRemoved.getText(), kOkButton.getText());
        else
            manager().removeWorkspace(*it);
    }
    if (list)
    {
        list->setRowCount(inWorkspaces ? manager().countWorkspaces() : manager().countLayouts());
        // Cleared even if nothing was removed, so a refused workspace does not stay selected.
        list->deselectAll();
    }
}

// Receives two kinds of notice: from the window manager, which refreshes and redraws the lists,
// and from the controller's own values, which carry out the user's commands.
void UWindowManagerController::update(CmObject* sender, int32 message)
{
    if (!sender) return;
    if (sender == UWindowManager::peekInstance())
    {
        refreshLists();
        if (UWindow* window = getOrganizerWindow()) window->drawNow(true);
        return;
    }
    if (!sender->isA("UValue") || message != UValue::kChanged) return;
    auto* value = static_cast<UValue*>(sender);
    // Tags are small numbers that other containers use too, so the sender has to be the very value
    // this controller holds under that tag.
    if (getValueAt(value->getTag()) != value) return;
    const int32 tag = value->getTag();
    const bool everyChange =
        tag == kUseIDs || tag == kKeepOpen || tag == kProjectLayouts || tag == kOk || tag == kAutoInstantiate;
    // Push buttons act only when their value reaches its maximum, so the change back on release
    // does not run the command a second time. The switches and OK react to every change.
    if (!everyChange && value->getValue() < value->getMax()) return;
    UWindowManager& m = manager();
    const bool on = value->getValue() >= 1;
    switch (tag)
    {
    case kNewWorkspace:
        newElement(true);
        break;
    case kNewLayout:
        newElement(false);
        break;
    case kRemoveWorkspace:
        removeSelected(true);
        break;
    case kRemoveLayout:
        removeSelected(false);
        break;
    case kActivateWorkspace:
    case kRestoreLayout:
    {
        UMatrixView* list = tag == kActivateWorkspace ? workspaceList : layoutList;
        // Like Return in the list, this uses only the first selected row.
        if (list && list->firstSelectedRow() >= 0)
        {
            if (tag == kActivateWorkspace)
                m.activateWorkspace(list->firstSelectedRow());
            else
                m.restoreLayout(list->firstSelectedRow());
        }
        // Tested outside the selection check: with keep-open off the organizer closes even if no
        // row was selected.
        if (getValueAt(kKeepOpen)->getValue() == 0)
            if (UWindow* window = getOrganizerWindow()) UWindow::deferClose(window);
        break;
    }
    case kUseIDs:
        m.setUseLayoutIDs(on);
        // IDs only change how workspace rows are drawn, so a repaint is enough and the selection
        // stays.
        if (workspaceList) workspaceList->invalidate();
        break;
    case kKeepOpen:
        break;
    case kProjectLayouts:
        // The manager is switched first, since refreshLists counts the rows of whichever set is
        // now in use.
        m.setUseProjectLayouts(on);
        refreshLists();
        retitleLayouts();
        break;
    case kOk:
        m.updateMenus();
        // Deferred because the notice comes from a control inside the window that is to close.
        if (UWindow* window = getOrganizerWindow()) UWindow::deferClose(window);
        break;
    case kLayoutToWorkspace:
        // The rows are collected before the first conversion, so a refresh set off by the manager
        // cannot cut the walk short.
        for (int32 row : selectedRows(layoutList))
            m.layoutToWorkspace(row);
        break;
    case kWorkspaceToLayout:
        for (int32 row : selectedRows(workspaceList))
            m.workspaceToLayout(row);
        break;
    case kAutoInstantiate:
        m.setAutoInstantiate(on);
        break;
    default:
        break;
    }
}

// Brings an open organizer to the front, or else builds one from the template and shows it as a
// panel. The search by controller class keeps it to a single organizer.
void UWindowManagerController::openOrganizer()
{
    if (UWindow* window = UDesktop::findWindowByControllerClass("UWindowManagerController"))
    {
        window->bringToFront();
        return;
    }
    auto* controller = new UWindowManagerController;
    UView* view = UGuiDescription::createView(kTemplate, controller);
    controller->releaseRef();
    if (!view) return;
    UBaseView* base = view->isA("UBaseView") ? static_cast<UBaseView*>(view) : nullptr;
    // Only a UBaseView can be turned into a window, so another kind of view is moved to the origin
    // and put into a base view of the same size, which then gets the controller.
    if (!base)
    {
        base = new UBaseView(view->getFrameRect(), 0, nullptr);
        view->setFrameRect(URect(0, 0, view->getFrameRect().getWidth(), view->getFrameRect().getHeight()),
                           false);
        base->addView(view);
        base->setController(controller);
    }
    // The static form also puts the panel on the desktop.
    if (UBaseView::windowize(base, UBaseView::kPanel))
        if (UWindow* window = base->getWindow()) UController::instance().setCurrentWindow(window);
    base->releaseRef(); // the panel holds the view
}

// ---------------------------------------------------------------------------
// UNewLayoutDialog

UNewLayoutDialog::UNewLayoutDialog(UWindowLayout* given, const char16* title)
    : UModalDialog(URect(150, 150, 500, 240), 0x2000, title), layout(given)
{
    // Lays out a frame with one text field centered in its height. The dialog measures 350 by 90;
    // with a margin of 10 the frame is 330 by 70, the field 310 wide, and a field 20 high starts
    // at (70 - 20) / 2 = 25.
    UScheme* scheme = UModalDialog::getScheme();
    const int32 margin = scheme->getMetric(UScheme::kMargin);
    const int32 fieldHeight = scheme->getMetric(UScheme::kDataFieldHeight);
    URect content(0, 0, getWidth(), getHeight());
    content.inset(margin, margin);
    auto* group = new UFrame(content, 3, nullptr);
    addView(group);
    const int32 width = group->getWidth() - 2 * margin;
    const int32 top = (group->getHeight() - fieldHeight) / 2;
    // A null layout is allowed: the field then starts empty and has the label for layouts.
    const bool workspace = layout && layout->isWorkspace();
    // The last argument never drops below 10, however large the margins are: a width of 310 gives
    // 160, a width of 120 gives 10.
    nameField = new UTextEdit(
        URect(margin, top, margin + width, top + fieldHeight), 0, layout ? layout->getName() : String(),
        workspace ? kWorkspaceNameLabel.getText() : kLayoutNameLabel.getText(), std::max(width - 150, 10));
    group->addView(nameField);
    addButtons(kOkTag, kCancelTag);
    // Lets the user type the name at once.
    setFocus(nameField);
}

UNewLayoutDialog::~UNewLayoutDialog()
{
    if (locked)
    {
        if (FDefaultPool* pool = FDefaultPool::instance())
            pool->setInt("UNewLayoutDialog", "Locked", locked->getValue());
        locked->releaseRef();
    }
}

// Handles the two buttons by tag and leaves notices that are not value changes to the base class.
// OK records the confirmation and writes the name into the element; Cancel closes without touching
// either.
void UNewLayoutDialog::update(CmObject* sender, int32 message)
{
    if (!sender || !sender->isA("UValue") || message != UValue::kChanged)
    {
        UModalDialog::update(sender, message);
        return;
    }
    auto* value = static_cast<UValue*>(sender);
    if (value->getTag() == kOkTag)
    {
        result = true;
        // Without an element the dialog still confirms but writes nothing.
        if (layout && nameField)
        {
            String text;
            nameField->getText(text);
            text.toWideString();
            layout->setName(text);
            if (locked) layout->setFlag(UWindowLayout::kLocked, locked->getValue() >= 1);
        }
        // The answer is set before close, which ends the run.
        setModalAnswer(kOkTag);
        close();
    }
    else if (value->getTag() == kCancelTag)
        close();
}

// Runs the dialog for one element and tells whether OK was pressed. By then the element already
// carries the new name; after a cancel it keeps the old one.
bool UNewLayoutDialog::askName(UWindowLayout* layout, const char16* title)
{
    auto* dialog = new UNewLayoutDialog(layout, title);
    dialog->runModal();
    // Read before the release, which may destroy the dialog.
    const bool confirmed = dialog->getResult();
    dialog->release();
    return confirmed;
}
