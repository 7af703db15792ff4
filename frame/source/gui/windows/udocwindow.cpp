/*
 * Opens document windows and non-modal dialogs and moves highlight and focus to them. Both public
 * constructors make the native window, update the frame from it and call openInDocumentPlane,
 * which does not add the window to the desktop. Later activation goes through
 * frontOfDocumentPlane, which reorders the plane and tells the controller.
 */
#include "gui/windows/udocwindow.h"

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/schemes/uscheme.h"
#include "gui/windows/udesktop.h"

#include <cstring>

URect UDocWindow::openingFrame(const URect& frame)
{
    // One missing dimension replaces the whole rectangle, position included: (10, 10, 10, 300) has
    // width 0 and opens at (50, 50).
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
    setIdealSizeToWorkArea();
    createNativeWindow();
    URect content;
    updateSizeRect(content);
    updateFrameFromNative();
    updateSizeRect(content);
    // Views made from now on pick up the application's own scheme.
    UScheme::setCurrent(nullptr);
    setDrawScheme(DrawScheme::kApplication);
    openInDocumentPlane(this);
}

// The plane's front, and the controller's current window.
static void frontOfDocumentPlane(UWindow* window)
{
    // A window already in front returns here, so the controller's current window is not set again.
    if (UDesktop::getFrontWindow(UDocWindow::kDocumentPlane) == window) return;
    // A window that is not on the desktop has plane -1; it is not moved but still becomes current.
    if (UDesktop::getPlane(window) >= 0) UDesktop::setPlane(window, UDocWindow::kDocumentPlane);
    UController::instance().setCurrentWindow(window);
}

void UDocWindow::activate()
{
    frontOfDocumentPlane(this);
    UWindow::activate();
}

bool UDocWindow::getBorderSizes(URect& out)
{
    out = URect(2, 25, 2, 2);
    return true;
}

UDialog::UDialog(const URect& frame, int32 style, const char16* title)
    : UWindow(frame, style | kThemeBackground, title), dialogStyle(style | kThemeBackground)
{
    // The dialog scheme while the dialog is made; the caller's afterwards,
    // so that what the caller builds next keeps its own look.
    UCurrentSchemeScope scheme(UScheme::getDialogScheme());
    createNativeWindow();
    updateFrameFromNative();
    UDocWindow::openInDocumentPlane(this);
    updateFrameFromNative();
    URect content;
    updateSizeRect(content);
}

UDialog::UDialog(const UDialog& other) : UWindow(other), dialogStyle(other.dialogStyle)
{
    createNativeWindow();
}

void UDialog::activate()
{
    frontOfDocumentPlane(this);
    UView::windowActivated(true);
}

void UDialog::deactivate()
{
    UView::windowActivated(false);
}

bool UDialog::notify(FMessage& message)
{
    if (UWindow::notify(message)) return true;
    UWindow* owner = getHost();
    // The desktop sends what it is notified of to every window, so forwarding there would bring
    // the message back to this dialog.
    if (!owner || owner->isA("UDesktop")) return false;
    if (message.isMessage("ContextMenu")) return false;
    return owner->notify(message);
}
