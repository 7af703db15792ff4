#include "gui/windows/upanel.h"

#include "gui/guistubs/udesktop.h"

UPanel::UPanel(const URect& frame, int32 style, const char16* title)
    : UWindow(frame, style | kCollapseBox, title), idealRect(idealRectForWorkArea())
{
    if (getTitle().isEmpty()) setTitle(u"Panel");
}

URect UPanel::idealRectForWorkArea()
{
    URect r = UDesktop::getWorkArea();
    r.inset(2, 2);
    r.top += kTitleBarHeight;
    r.right -= 1;
    r.bottom -= 1;
    return r;
}

bool UPanel::activate()
{
    if (UDesktop::getFrontWindow(kPanelPlane) != this) UDesktop::setPlane(this, kPanelPlane);
    UWindow::activate();
    return true;
}
