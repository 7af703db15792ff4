#include "gui/windows/udocwindow.h"

#include "base/messages/fmessage.h"
#include "gui/guistubs/udesktop.h"
#include "gui/schemes/uscheme.h"

#include <cstring>

URect UDocWindow::openingFrame(const URect& frame)
{
    if (frame.getWidth() < 1 || frame.getHeight() < 1) return URect(50, 50, 500, 400);
    return frame;
}

void UDocWindow::openInDocumentPlane(UWindow* window)
{
    if (UWindow* front = UDesktop::getFrontWindow(kDocumentPlane); front && front != window)
    {
        front->setHilite(false);
        front->onFocusOut();
    }
    window->setHilite(true);
}

UDocWindow::UDocWindow(const URect& frame, int32 style, const char16* title)
    : UWindow(openingFrame(frame), style, title)
{
    if (UScheme* scheme = UScheme::getApplicationScheme()) UScheme::setCurrent(scheme);
    openInDocumentPlane(this);
}

bool UDocWindow::activate()
{
    if (UDesktop::getFrontWindow(kDocumentPlane) != this) UDesktop::setPlane(this, kDocumentPlane);
    UWindow::activate();
    return true;
}

bool UDocWindow::getBorderSizes(URect& out)
{
    out = URect(2, 25, 2, 2);
    return true;
}

UDialog::UDialog(const URect& frame, int32 style, const char16* title)
    : UWindow(frame, style | kThemeBackground, title), dialogStyle(style | kThemeBackground)
{
    UDocWindow::openInDocumentPlane(this);
    if (UScheme* scheme = UScheme::getDialogScheme()) UScheme::setCurrent(scheme);
}

bool UDialog::activate()
{
    if (UDesktop::getFrontWindow(UDocWindow::kDocumentPlane) != this)
        UDesktop::setPlane(this, UDocWindow::kDocumentPlane);
    UView::windowActivated(true);
    return true;
}

bool UDialog::deactivate()
{
    UView::windowActivated(false);
    return true;
}

bool UDialog::notify(FMessage& message)
{
    if (UWindow::notify(message)) return true;
    UWindow* owner = getHost();
    if (!owner || owner->isA("UDesktop")) return false;
    if (message.isMessage("ContextMenu")) return false;
    return owner->notify(message);
}
