/*
 * Opens and closes the popup in which a position is typed. toggle closes the first popup it finds
 * on the desktop, and only when there is none does it build one. The constructor creates the view
 * and picks the time control that show later focuses.
 */
#include "transportdevices/transportpopup.h"

#include "base/containers/cmlinkedlist.h"
#include "base/controller/icontroller.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/skin/uiwizard.h"
#include "gui/windows/udesktop.h"
#include "transportdevices/transportdevice.h"

#include <cstdio>

namespace
{

// The first time control in the tree (depth first) that shows `value`.
UView* findTimeControl(UView* view, UValue* value)
{
    if (!view || !value) return nullptr;
    // Both class tests come before the cast, because only a UControl has a value to compare.
    if (view->isA("TTimeControl") && view->isA("UControl") &&
        static_cast<UControl*>(view)->getValue() == value)
        return view;
    for (UView* child : view->subViews())
        if (UView* found = findTimeControl(child, value)) return found;
    return nullptr;
}

} // namespace

TransportPopup::TransportPopup(IController* controller, const char8* templateName)
    : UPopupWindow(URect{}, kWindowFlags)
{
    UView* view = controller ? UIWizard::instance()->createView(templateName, controller) : nullptr;
    // Leaves focusView null, which show checks before it sets the focus.
    if (!view) return;
    char8 path[32];
    std::snprintf(path, sizeof path, "[Tag:%d]", static_cast<int>(TransportDevice::kTime));
    // The match is by value object, so another control showing an equal time is not taken.
    focusView = findTimeControl(view, controller->getValue(path));
    setContentView(view);
}

bool TransportPopup::show()
{
    if (focusView) UController::instance().setFocusView(focusView);
    return UPopupWindow::show();
}

void TransportPopup::toggle(TransportDevice* device)
{
    CmLinkedList open;
    UDesktop::collectWindows("TransportPopup", open);
    if (open.count() > 0)
    {
        static_cast<UWindow*>(open.at(0))->close();
        return;
    }
    if (!device) return;
    auto* popup = new TransportPopup(static_cast<IController*>(device), "InputPositionDisplay");
    UDesktop::addWindow(popup);
    popup->show();
}
