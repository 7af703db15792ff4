/*
 * Keeps a mouse-tracking loop alive one step at a time, and reads the pointer from the platform
 * first and from the controller's record only when that query fails.
 */
#include "gui/views/utrackingpass.h"

#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

void UTrackingPass::run()
{
    UCarbonEventHandler::pumpDrawingEvents();
    constexpr uint32_t kPointer = Platform::eventKindBit(Platform::DisplayEventKind::kMotion) |
                                  Platform::eventKindBit(Platform::DisplayEventKind::kButtonRelease);
    Platform::DisplayEvent event;
    // Takes every waiting motion and release, not just one, so the loop that called this sees the
    // newest pointer state; it ends once the wait returns anything but an event.
    while (UPlatformDisplay::get().waitForEvent(kPointer, 0, event, true) == Platform::WaitResult::kEvent)
        UWindow::dispatchEvent(event);
    UController::instance().onIdle(1);
}

bool UTrackingPass::isMouseDown()
{
    int32_t x = 0, y = 0;
    uint32_t buttons = 0;
    if (UPlatformDisplay::get().queryPointer(x, y, buttons)) return buttons != 0;
    return UController::instance().getMouseButtons() != 0;
}

Veltraxon::Point UTrackingPass::getMouseOnScreen()
{
    int32_t x = 0, y = 0;
    uint32_t buttons = 0;
    if (UPlatformDisplay::get().queryPointer(x, y, buttons)) return Veltraxon::Point(x, y);
    Veltraxon::Point p;
    UController::instance().getMousePosition(p.x, p.y);
    return p;
}
