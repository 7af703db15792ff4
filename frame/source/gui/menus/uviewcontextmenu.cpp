/*
 * Builds a context menu by sending one message up the chain of parent views, then shows what they
 * added; a second entry point shows a menu the caller has already filled. The click is kept in
 * global coordinates and converted afresh for each view. The assembled menu belongs to this code
 * and is released on every way out after its creation.
 */
#include "gui/menus/uviewcontextmenu.h"

#include "base/messages/fmessage.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/urect.h"
#include "gui/menus/umenu.h"
#include "gui/translation/ulanguage.h"
#include "gui/views/uwindow.h"

namespace
{

UPoint mousePosition()
{
    int32 h = 0;
    int32 v = 0;
    UController::instance().getMousePosition(h, v);
    return UPoint{h, v};
}

// Does nothing for a null view, a view without a window or a window that is already active.
void bringWindowForward(UView* view)
{
    UWindow* window = view ? view->getWindow() : nullptr;
    if (window && !window->isActive())
    {
        window->activate();
        window->bringToFront();
    }
}

} // namespace

bool ViewPopupContextMenu(UView* view, bool atMouse)
{
    // Without a view only the mouse can give a position. In that case no view is asked, the menu
    // stays empty and the answer is false.
    if (!view && !atMouse) return false;
    auto* menu = new UMenu(nullptr, ULanguage::instance().isAsian() ? UMenuItem::kFixedMnemonic : 0);
    UWindow* window = view ? view->getWindow() : nullptr;
    UPoint where;
    if (atMouse)
    {
        where = mousePosition();
        bringWindowForward(view);
    }
    else
    {
        Veltraxon::Point corner;
        view->localToGlobal(corner);
        where = UPoint(corner);
    }
    FMessage message("ContextMenu");
    message.setObject("Menu", menu, 0);
    message.setObject("BaseView", view, 0);
    message.setObject("Window", window, 0);
    bool handled = false;
    int32 counted = 0;
    for (UView* current = view; current; current = current->getParent())
    {
        // The count tells whether the last view added entries. If it added two, 2 differs from 0,
        // a separator follows and `counted` becomes 3; if the next view adds none, no second
        // separator is added.
        if (menu->getItemCount() != counted)
        {
            menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
            counted = menu->getItemCount();
        }
        // globalToLocal changes the point in place, so each view starts from a new copy of the
        // global click.
        auto* local = new UPoint(where);
        current->globalToLocal(*local);
        message.setObject("Where", local, 1);
        const int32 answer = GCommandManager::ask(current, message);
        if (answer == 1)
        {
            handled = true;
            break;
        }
        // Cancelling also drops entries that nearer views have already added.
        if (answer == -1)
        {
            message.setObject("Where", nullptr, 0);
            menu->releaseRef();
            return false;
        }
    }
    menu->updateSeparators();
    message.setObject("Where", nullptr, 0);
    bool shown = false;
    // A view that answered 1 ends the asking but not the showing: entries gathered so far still
    // pop up.
    if (menu->getItemCount() > 0)
    {
        menu->popup(where, -1, nullptr, UMenu::kNoInitialTag, nullptr);
        shown = true;
    }
    menu->releaseRef();
    return shown || handled;
}

// The menu stays the caller's; no reference is released here. The window comes forward even if the
// menu proves empty.
bool ViewPopupMenu(UMenu* menu, UView* view)
{
    if (!menu) return false;
    const UPoint where = mousePosition();
    bringWindowForward(view);
    menu->updateSeparators();
    if (menu->getItemCount() == 0) return false;
    menu->popup(where, -1, nullptr, UMenu::kNoInitialTag, nullptr);
    return true;
}
