/*
 * Opens floating panels and, on activation, brings them to the front of their plane and makes them
 * the controller's current window.
 */
#include "gui/windows/upanel.h"

#include "gui/controller/ucontroller.h"
#include "gui/windows/udesktop.h"

UPanel::UPanel(const URect& frame, int32 style, const char16* title)
    : UWindow(frame, style | kCollapseBox, title)
{
    setIdealSize(idealRectForWorkArea());
    if (getTitle().isEmpty()) setTitle(u"Panel");
    createNativeWindow();
    updateFrameFromNative();
    URect content;
    updateSizeRect(content);
}

URect UPanel::idealRectForWorkArea()
{
    // A work area of (0, 0, 1280, 1024) gives (2, 22, 1277, 1021).
    URect r = UDesktop::getWorkArea();
    r.inset(2, 2);
    r.top += kTitleBarHeight;
    r.right -= 1;
    r.bottom -= 1;
    return r;
}

void UPanel::activate()
{
    if (UDesktop::getFrontWindow(kPanelPlane) != this)
    {
        if (UDesktop::getPlane(this) >= 0) UDesktop::setPlane(this, kPanelPlane);
        UController::instance().setCurrentWindow(this);
    }
    // Runs even when the panel was already in front.
    windowActivated(true);
}
