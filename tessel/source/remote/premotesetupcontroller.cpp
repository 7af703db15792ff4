/*
 * Lets the user give each button of a remote a command through a three-column list, and stacks
 * setup pages in a container. The controller builds the list when its view is asked for; the list
 * definition reads names and assignments from the remote each time a cell is drawn and keeps no
 * copy, so a redraw is enough to show an edit. A click opens a pop-up menu whose choice is written
 * into the stored assignment. A reset runs the other way: the controller has the remote restore
 * its assignments, then tells the lists to redraw.
 */
#include "remote/premotesetupcontroller.h"

#include "base/messages/fmessage.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/fviewnode.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/udrawdevice.h"
#include "gui/graphics/udrawport.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/ucolumnlist.h"
#include "remote/premote.h"
#include "remote/premotecontrol.h"
#include "remote/remotetext.h"

#include <string>

using RemoteText::translated;
using RemoteText::utf8Of;
using Veltraxon::String;

namespace
{
constexpr uint64 kListStyle = 0x2018001A;
constexpr uint32 kListFlags = 4;
constexpr int32 kRowHeight = 16;
constexpr uint32 kMenuFlags = 1028;
constexpr int32 kNotAssignedTag = 1;
// Choices are tagged with their index plus 100, so they cannot meet the "Not Assigned" tag 1:
// category 3 gets tag 103, and 103 - 100 finds it again.
constexpr int32 kFirstChoiceTag = 100;

String translatedName(const String& name)
{
    // Works on a copy because the conversion to wide text changes the string in place.
    String wide(name);
    wide.toWideString();
    return String(translated(wide.text16() ? wide.text16() : u""));
}

// The key is the button's name in UTF-8, so two buttons of one name share an assignment. The
// result is the stored object itself: the choosers edit it in place without storing it again. Null
// means no remote, no button, nothing stored or an object of another class.
PCommandDesc* storedAssignment(PRemote* remote, PRemoteCommandButton* button)
{
    if (!remote || !button) return nullptr;
    const std::string key = utf8Of(button->getName());
    CmObject* stored = remote->getPreference(key.c_str(), "CmObject");
    return stored && stored->isA("PCommandDesc") ? static_cast<PCommandDesc*>(stored) : nullptr;
}

// Where a pop-up for a cell opens: its top-left corner on the screen.
UPoint cellCorner(UMatrixView* view, const URect& cell)
{
    Veltraxon::Point corner(cell.left, cell.top);
    if (view && view->getContentView()) view->getContentView()->localToGlobal(corner);
    return UPoint(corner.x, corner.y);
}
} // namespace

// ---------------------------------------------------------------------------
// PRemoteSetupController

PRemoteSetupController::PRemoteSetupController(PRemote* remote) : remote(remote), values(new UValueContainer)
{
    values->addBoolValue(this, kResetTag, "resetAssignment");
}

// The copy has its own value container, so the reset value in it must report to this object and
// not to the one copied.
PRemoteSetupController::PRemoteSetupController(const PRemoteSetupController& other)
    : FController(other), remote(other.remote), values(new UValueContainer(*other.values))
{
    if (UValue* reset = values->findValue("resetAssignment")) reset->setController(this, kResetTag, false);
}

PRemoteSetupController::~PRemoteSetupController()
{
    // Detached before the container is released: if someone else still holds the value, it must
    // not call a controller that is gone.
    if (UValue* reset = values->findValue("resetAssignment")) reset->setController(nullptr, kResetTag, false);
    values->releaseRef();
}

void PRemoteSetupController::update(CmObject* sender, int32 /*message*/)
{
    if (!sender || !sender->isA("UValue")) return;
    auto* value = static_cast<UValue*>(sender);
    // The change back to 0 is ignored, so one press asks once.
    if (value->getTag() != kResetTag || value->getValue() == 0) return;
    const int32 answer = UAlert::showMessage(translated(u"This will reset the command assignment to the factory default."),
                                             translated(u"Reset"), translated(u"Cancel"));
    if (answer != 1) return;
    if (remote) remote->resetCommandAssignment();
    // Sent after the reset, so a list that reads the assignments on this message finds the
    // restored ones.
    changed(kAssignmentsReset);
}

UValue* PRemoteSetupController::findValue(const char8* name)
{
    return values->findValue(name);
}

UView* PRemoteSetupController::createView(const char8* name, FViewNode* node)
{
    if (!name || !node || std::string(name) != "commandMatrix") return nullptr;
    return createCommandMatrix(node->getRect());
}

void PRemoteSetupController::columnWidths(int32 usable, int32 out[3])
{
    // Multiplying before dividing keeps the rounding loss small. A usable width of 300 gives 85,
    // 107 and 107, together 299; the sum does not exceed the usable width.
    out[0] = (usable * 4) / 14;
    out[1] = (usable * 5) / 14;
    out[2] = (usable * 5) / 14;
}

UMatrixView* PRemoteSetupController::createCommandMatrix(const URect& frame)
{
    UScheme* scheme = UScheme::current();
    // Leaves room for the scroll bar: a frame 317 wide with a bar of 14 leaves 300 for the
    // columns.
    const int32 usable = frame.getWidth() - (scheme ? scheme->getMetric(UScheme::kScrollBarWidth) : 0) - 3;
    int32 widths[3];
    columnWidths(usable, widths);
    auto* columns = new UColumnList;
    columns->addColumn(widths[0], translated(u"Button"), -1);
    columns->addColumn(widths[1], translated(u"Category"), -1);
    columns->addColumn(widths[2], translated(u"Command"), -1);
    auto* definition = new PCommandListDef(remote, this);
    auto* matrix = new UMatrixView(frame, kListStyle, definition, columns, -1, kListFlags);
    matrix->setRowHeight(kRowHeight);
    // The row count is taken once, here; a redraw does not count the controls again.
    matrix->setRowCount(remote ? remote->getControlCount() : 0);
    return matrix;
}

// ---------------------------------------------------------------------------
// PCommandListDef

PCommandListDef::PCommandListDef(PRemote* remote, PRemoteSetupController* controller)
    : remote(remote), controller(controller)
{
    if (controller) controller->addDependent(this);
}

PCommandListDef::PCommandListDef(const PCommandListDef& other)
    : UMatrixDef(other), remote(other.remote), controller(other.controller)
{
    // A copy must register itself, or a reset would redraw just the original's list.
    if (controller) controller->addDependent(this);
}

PCommandListDef::~PCommandListDef()
{
    // The controller is used here without being retained, so it has to outlive the list
    // definition.
    if (controller) controller->removeDependent(this);
}

void PCommandListDef::update(CmObject* sender, int32 message)
{
    if (sender && sender == controller && message == PRemoteSetupController::kAssignmentsReset)
        if (UMatrixView* view = getView()) view->invalidate();
}

bool PCommandListDef::getRowName(int32 row, String& name) const
{
    PRemoteCommandButton* button = remote ? remote->getControl(row) : nullptr;
    if (!button) return false;
    name = String(button->getName());
    return true;
}

bool PCommandListDef::getRowText(int32 row, String& text)
{
    return getRowName(row, text);
}

// The category is shown from its stored name even if the command manager does not know it, while
// the command needs a successful lookup and is blank otherwise. A command without a title shows
// its name.
String PCommandListDef::getCellText(int32 column, int32 row) const
{
    PRemoteCommandButton* button = remote ? remote->getControl(row) : nullptr;
    if (!button) return String(u"");
    if (column == 0) return String(button->getName());
    PCommandDesc* desc = storedAssignment(remote, button);
    if (!desc) return String(u"");
    if (column == 1) return desc->category.isEmpty() ? String(u"") : translatedName(desc->category);
    if (column == 2)
    {
        const std::string category = utf8Of(desc->category);
        const std::string command = utf8Of(desc->command);
        if (GCommand* found = GCommandManager::instance().findCommand(category.c_str(), command.c_str()))
            return String(found->getTitle().isEmpty() ? found->getName() : found->getTitle());
    }
    return String(u"");
}

bool PCommandListDef::drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row)
{
    const String text = getCellText(column, row);
    if (!text.isEmpty()) port.drawString(text.text16(), cell, UDrawDevice::kAlignLeft, 3);
    return true;
}

bool PCommandListDef::cellClicked(const URect& cell, int32 column, int32 row, bool /*byKeyboard*/)
{
    // The choosers use the remote and the button unchecked and rely on this test.
    if (!remote || !remote->getControl(row)) return false;
    if (column == 1) chooseCategory(cell, row);
    if (column == 2) chooseCommand(cell, row);
    return true;
}

void PCommandListDef::redraw(int32 row)
{
    if (UMatrixView* view = getView())
    {
        view->redrawRow(row);
        // Tells the parent's dependents of the edit; when the parent is a page in a
        // PRemoteContainerView, the container passes it on.
        if (UView* parent = view->getParent()) parent->changed(1);
    }
}

void PCommandListDef::chooseCategory(const URect& cell, int32 row)
{
    PRemoteCommandButton* button = remote->getControl(row);
    PCommandDesc* desc = storedAssignment(remote, button);
    GCommandManager& manager = GCommandManager::instance();
    auto* menu = new UMenu(nullptr, kMenuFlags);
    // Checked for a stored but emptied assignment; a button with nothing stored shows no check
    // mark here.
    if (UCommandMenuItem* item = menu->addCommandItem(translated(u"Not Assigned"), kNotAssignedTag, nullptr))
        item->setChecked(desc && desc->category.isEmpty());
    for (int32 i = 0; i < manager.countCategories(); ++i)
    {
        GCommandCategory* category = manager.getCategoryAt(i);
        if (!category) continue;
        const String title = translatedName(category->getName());
        // The tag follows the manager's index, not the menu position, so a skipped null category
        // does not shift later choices.
        if (UCommandMenuItem* item = menu->addCommandItem(title.text16(), kFirstChoiceTag + i, nullptr))
            item->setChecked(desc && !desc->category.isEmpty() &&
                             utf8Of(desc->category) == utf8Of(category->getName()));
    }
    const int32 tag = menu->popup(cellCorner(getView(), cell));
    menu->releaseRef();
    if (tag < 0) return;
    if (tag == kNotAssignedTag)
    {
        // Clearing empties the stored object and leaves it in the preferences; with nothing stored
        // there is nothing to clear.
        if (desc)
        {
            desc->category.assign("");
            desc->command.assign("");
        }
    }
    else if (GCommandCategory* category = manager.getCategoryAt(tag - kFirstChoiceTag))
    {
        if (desc)
        {
            // The old command belonged to the old category, so it is cleared. This also happens
            // when the same category is picked again.
            desc->command.assign("");
            desc->category.assign(category->getName());
        }
        else
        {
            auto* made = new PCommandDesc;
            made->category.assign(category->getName());
            // Must be the same key storedAssignment reads, or the redraw below would not find the
            // new object.
            const std::string key = utf8Of(button->getName());
            remote->setPreference(key.c_str(), made);
        }
    }
    redraw(row);
}

void PCommandListDef::chooseCommand(const URect& cell, int32 row)
{
    PCommandDesc* desc = storedAssignment(remote, remote->getControl(row));
    // A command can be picked once a category is stored and the manager knows it; otherwise no
    // menu opens.
    if (!desc) return;
    const std::string categoryName = utf8Of(desc->category);
    GCommandCategory* category = GCommandManager::instance().findCategory(categoryName.c_str());
    if (!category) return;
    const std::string current = utf8Of(desc->command);
    auto* menu = new UMenu(nullptr, kMenuFlags);
    for (int32 i = 0; i < category->countCommands(); ++i)
    {
        GCommand* command = category->getCommand(i);
        if (!command) continue;
        const String title(command->getTitle().isEmpty() ? command->getName() : command->getTitle());
        if (UCommandMenuItem* item = menu->addCommandItem(title.text16(), kFirstChoiceTag + i, nullptr))
            item->setChecked(!current.empty() && utf8Of(command->getName()) == current);
    }
    const int32 tag = menu->popup(cellCorner(getView(), cell));
    menu->releaseRef();
    if (tag < 0) return;
    // The name is stored, not the title shown in the menu, because getCellText and the check mark
    // both look commands up by name.
    if (GCommand* command = category->getCommand(tag - kFirstChoiceTag)) desc->command.assign(command->getName());
    redraw(row);
}

// ---------------------------------------------------------------------------
// PRemoteContainerView

PRemoteContainerView::PRemoteContainerView(const URect& frame) : URowColumn(frame, UViewLayouter::kVertical) {}

PRemoteContainerView::~PRemoteContainerView()
{
    // A page held elsewhere can outlive the container and must not report to it afterwards.
    for (UView* child : subViews()) child->removeDependent(this);
}

bool PRemoteContainerView::addView(UView* view)
{
    if (!view) return false;
    // Registered before the base adds the view, so changes sent during the adding are passed on;
    // undone if the base refuses.
    view->addDependent(this);
    if (URowColumn::addView(view)) return true;
    view->removeDependent(this);
    return false;
}

bool PRemoteContainerView::removeView(UView* view)
{
    if (view) view->removeDependent(this);
    return URowColumn::removeView(view);
}

void PRemoteContainerView::update(CmObject* /*sender*/, int32 message)
{
    // The page is not named: dependents see the container as the sender.
    changed(message);
}

bool PRemoteContainerView::notify(FMessage& message)
{
    if (!message.isMessage("Apply")) return false;
    // The pages' answers are ignored, so one that declines does not stop the rest.
    for (UView::ReversedWalk walk(this); UView* child = walk.next();) child->notify(message);
    return true;
}
