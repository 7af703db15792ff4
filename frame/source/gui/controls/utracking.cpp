/*
 * Gives the controls' press loops their view of the mouse and one pass of event handling. The live
 * platform pointer is asked first and the controller's recorded state is the fallback, so both
 * queries still answer when the platform cannot.
 */
#include "gui/controls/utracking.h"

#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "platform/display/display.h"

namespace ControlTracking
{

bool mouseStillDown()
{
    int32_t x = 0, y = 0;
    uint32_t buttons = 0;
    if (UPlatformDisplay::get().queryPointer(x, y, buttons)) return buttons != 0;
    return UController::instance().getMouseButtons() != 0;
}

Veltraxon::Point mouseOnScreen()
{
    int32_t x = 0, y = 0;
    uint32_t buttons = 0;
    if (UPlatformDisplay::get().queryPointer(x, y, buttons)) return Veltraxon::Point(x, y);
    Veltraxon::Point p;
    UController::instance().getMousePosition(p.x, p.y);
    return p;
}

Veltraxon::Point mouseIn(UView* view)
{
    Veltraxon::Point p = mouseOnScreen();
    view->globalToLocal(p);
    return p;
}

void idleStep()
{
    // The short wait keeps a held button from spinning the processor.
    Platform::DisplayEvent event;
    // A wait that ends without an event still falls through to the modifiers and the idle pass, so
    // a loop progresses while the mouse rests.
    if (UPlatformDisplay::get().waitForEvent(~0u, 5'000, event, true) == Platform::WaitResult::kEvent)
        UCarbonEventHandler::dispatch(event);
    UController::instance().updateModifiers();
    UCarbonEventHandler::runIdlePass();
}

} // namespace ControlTracking
