// A minimized window taken out of the Dock without the restore of collapse.
#include "gui/views/uwindow.h"

#include "gui/graphics/uplatformdisplay.h"
#include "platform/display/display.h"

void UWindow::takeOutOfDock()
{
    if (!platformWindow || !(style & kCollapseBox)) return;
    Platform::Display& display = UPlatformDisplay::get();
    if (!display.deiconifyWindow(platformWindow)) return;
    // Not our own minimize any more: the manager's later reports of this
    // window are plain state changes.
    collapseRequested = false;
    setStateBits(kMinimized, false);
}
