#pragma once
// Kinds of windows, standing in until the window layer exists: UDocWindow
// (documents), UPanel (floating panels), UPopupWindow (popups that hold one
// view, sized to fit it) and UModalWindow (a window that shows one view
// modally).

#include "gui/views/uwindow.h"

class UDocWindow : public UWindow
{
    CM_DECLARE_CLASS_IDENTITY(UDocWindow, UWindow)

    UDocWindow(const URect& frame, int32 style, const char16* title) : UWindow(frame, style, title) {}
};

class UPanel : public UWindow
{
    CM_DECLARE_CLASS_IDENTITY(UPanel, UWindow)

    UPanel(const URect& frame, int32 style, const char16* title) : UWindow(frame, style, title) {}
};

// A popup: a window without decoration that holds one view. The flags word
// says what kind of popup it is (0x1800 the preset browser's kind).
class UPopupWindow : public UWindow
{
    CM_DECLARE_CLASS_IDENTITY(UPopupWindow, UWindow)

    UPopupWindow(const URect& frame, int32 flags) : UWindow(frame, 0, nullptr), popupFlags(flags) {}

    // Hides the view flags (getFlags through a UView) on purpose: callers ask
    // a popup for its kind.
    int32 getFlags() const { return popupFlags; }
    // Takes over the view, places it at the window's top left and sizes the
    // window to fit it.
    void setContentView(UView* view);
    // The view inside that gets the keyboard focus when the popup opens; not held.
    void setContentFocus(UView* view) { contentFocus = view; }
    UView* getContentFocus() const { return contentFocus; }

private:
    int32 popupFlags; // kept apart from the view's own flags
    UView* contentFocus = nullptr;
};

// A window that shows one view and holds the caller until the user closes
// it. Until the application framework runs modal loops, an installed runner
// plays the user's part; without one the window closes at once, so nothing
// waits for a user who is not there.
class UModalWindow : public UWindow
{
    CM_DECLARE_CLASS_IDENTITY(UModalWindow, UWindow)

    using Runner = void (*)(UModalWindow& window);

    UModalWindow(const URect& frame, const char16* title) : UWindow(frame, title) {}

    // Takes over the view, places it at the window's top left and sizes the
    // window to fit it, as a popup does.
    void setContentView(UView* view);
    // Shows the window, hands it to the runner and hides it again.
    void runModal();

    // Installs the runner (null closes every window at once); answers the
    // one installed before.
    static Runner setRunner(Runner runner);
};
