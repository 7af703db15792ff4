#pragma once
// The document window (editors, mixers, browsers and set-up windows derive
// from it) and the non-modal dialog. Both live in the desktop's document
// plane; a dialog's activation reaches only its views, and the messages it
// does not handle go to its owner window.

#include "gui/views/uwindow.h"

class UDocWindow : public UWindow
{
    CM_DECLARE_CLASS_IDENTITY(UDocWindow, UWindow)

    static constexpr int32 kDocumentPlane = 4;

    // A rectangle without width or height opens at (50, 50) with content
    // 450 by 350.
    UDocWindow(const URect& frame, int32 style, const char16* title);
    UDocWindow(const UDocWindow&) = delete;
    UDocWindow& operator=(const UDocWindow&) = delete;

    // Brings the window to the front of the document plane and makes it the
    // current window.
    void activate() override;
    void deactivate() override { UWindow::deactivate(); }

    // The distances between a document window's outer edge and its content.
    static bool getBorderSizes(URect& out);

    // Left to the subclasses; copied, never used here.
    void* getUserPointer() const { return userPointer; }
    void setUserPointer(void* pointer) { userPointer = pointer; }

    // The frame a document window opens with when given none.
    static URect openingFrame(const URect& frame);

    // A new window of the document plane: the plane's front window loses
    // its highlight and focus, the new one is highlighted. The creator hands
    // the window to the desktop (UDesktop::addWindow with kDocumentPlane),
    // or attaches it to another window.
    static void openInDocumentPlane(UWindow* window);

private:
    void* userPointer = nullptr;
};

class UDialog : public UWindow
{
    CM_DECLARE_CLASS_IDENTITY(UDialog, UWindow)

    static constexpr int32 kThemeBackground = 0x40000;

    // Made with the dialog scheme current; the caller's scheme is current
    // again when the constructor returns.
    UDialog(const URect& frame, int32 style, const char16* title);
    UDialog& operator=(const UDialog&) = delete;

    // Front of the document plane, but neither the controller's active
    // window nor "MsgWindowOnActivate": only the views hear of it.
    void activate() override;
    void deactivate() override;
    // Unhandled messages go to the owner window; "ContextMenu" never does.
    bool notify(FMessage& message) override;

    int32 getDialogStyle() const { return dialogStyle; }

protected:
    // The window's copy with the dialog's style and kind; it stays out of the
    // document plane and leaves the current scheme alone until it is shown.
    UDialog(const UDialog& other);

private:
    int32 dialogStyle;
};
