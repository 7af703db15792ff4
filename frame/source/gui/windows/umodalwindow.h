#pragma once
// UModalWindow: a window that shows one view and holds the caller while an
// installed runner plays the user's part. The mixer's warnings list is shown
// in one. The program's runner (UModalWindowDialog) shows the view in a modal
// dialog until the user closes it; without a runner the window closes at
// once, so nothing waits for a user who is not there.

#include "gui/views/uwindow.h"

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
