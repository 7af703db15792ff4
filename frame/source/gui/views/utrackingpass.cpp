#include "gui/views/utrackingpass.h"

#include "base/guistubs/ucontroller.h"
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
    while (UPlatformDisplay::get().waitForEvent(kPointer, 0, event, true) == Platform::WaitResult::kEvent)
        UWindow::dispatchEvent(event);
    UController::instance().onIdle(1);
}
