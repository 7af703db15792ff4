/*
 * Publishes the tip of the view under the mouse as a string value that text views can show. The
 * tool-tip controller calls showTip, which makes the display a dependent of the tipped view and an
 * idle client. Idle messages then ask the view for its text again as the mouse moves. hide, also
 * run when the view announces its end, undoes both registrations and empties the value.
 */
#include "gui/windows/utooltipdisplay.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/views/uwindow.h"

#include <cstring>

using namespace Veltraxon;

UToolTipDisplay::UToolTipDisplay(UView* filter) : filter(filter), value(new UStringValue)
{
    UToolTipCollection::instance().addDisplay(this);
}

UToolTipDisplay::~UToolTipDisplay()
{
    UToolTipCollection::instance().removeDisplay(this);
    if (idle) UController::instance().removeIdleClient(this);
    if (view) view->removeDependent(this);
    value->release();
}

void UToolTipDisplay::update(CmObject* sender, int32 code)
{
    if (code == 2 && sender == view)
    {
        // The view is going: it must not be told again.
        view = nullptr;
        hide();
    }
}

UValue* UToolTipDisplay::findValue(const char8* name)
{
    return name && std::strcmp(name, "tipValue") == 0 ? value : nullptr;
}

void UToolTipDisplay::showTip(UWindow* window, const Point& where, UView* tipped)
{
    if (filter && filter != window) return;
    // Dropping the former view first keeps one registration at a time, and a null view then just
    // leaves the value empty.
    hide();
    if (!tipped) return;
    view = tipped;
    view->addDependent(this);
    if (!idle)
    {
        UController::instance().addIdleClient(this);
        idle = true;
    }
    Point global = where;
    if (window) global.offset(window->getFrameRect().left, window->getFrameRect().top);
    // Kept in screen coordinates, as notify compares it with the controller's mouse position: x 20
    // in a window whose frame starts at 100 gives 120.
    position = global;
    Point local = where;
    view->fromWindowCoords(local);
    updateText(local);
}

void UToolTipDisplay::hide()
{
    if (view) view->removeDependent(this);
    view = nullptr;
    if (idle)
    {
        UController::instance().removeIdleClient(this);
        idle = false;
    }
    value->setString(u"");
}

void UToolTipDisplay::updateText(const Point& where)
{
    if (!view) return;
    String tip;
    view->getToolTip(tip, where);
    value->setString(tip);
}

bool UToolTipDisplay::notify(FMessage& message)
{
    if (!message.isMessage("Idle")) return false;
    Point mouse;
    UController::instance().getMousePosition(mouse.x, mouse.y);
    if (mouse == position) return true;
    position = mouse;
    if (view && view->getWindow())
    {
        Point local = mouse;
        UWindow* window = view->getWindow();
        local.offset(-window->getFrameRect().left, -window->getFrameRect().top);
        view->fromWindowCoords(local);
        updateText(local);
    }
    return true;
}
