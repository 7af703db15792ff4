/*
 * Adds two things to the standard lane frame: a mark on the active lane and a report when the
 * lane's views are laid out. Drawing runs the base frame first and then paints over it. Placing a
 * child may send the controller a message with the new left inset, and a changed width makes a
 * time controller refresh and refit its views.
 */
#include "editors/timeedit/ptimeeditframe.h"

#include "base/messages/fmessage.h"
#include "editors/timeedit/peditunitcontroller.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "gui/graphics/udrawport.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"

PTimeEditFrame::PTimeEditFrame(const Veltraxon::Rect& frame, GEditUnitController* unit)
    : GEditFrame(frame, unit)
{
}

namespace
{

// The editor's lanes; the unit that holds the ruler is none.
int32 timeEditFrameLanes(GEditController& controller)
{
    int32 lanes = 0;
    for (int32 i = 0; i < controller.countUnits(); ++i)
    {
        GEditUnitController* unit = controller.getUnitAt(i);
        const bool ruler =
            unit && unit->isA("PEditUnitController") &&
            (static_cast<PEditUnitController*>(unit)->getUnitFlags() & PEditUnitController::kRulerUnit);
        if (unit && !ruler) ++lanes;
    }
    return lanes;
}

} // namespace

bool PTimeEditFrame::draw(const Veltraxon::Rect& update)
{
    const bool result = GEditFrame::draw(update);
    GEditUnitController* unit = getUnit();
    GEditController* controller = getEditController();
    // With a ruler and two lanes the count is 2 and nothing is marked; a ruler and three lanes
    // give 3, and the active one gets a line one pixel high at top and bottom.
    if (unit && controller && controller->getActiveUnit() == unit && timeEditFrameLanes(*controller) > 2)
    {
        UDrawPort port(this);
        port.setBrush(UBrush(12));
        port.fillRect(URect(0, 0, getWidth(), 1));
        port.fillRect(URect(0, getHeight() - 1, getWidth(), getHeight()));
    }
    return result;
}

bool PTimeEditFrame::setChildFrame(UView* child, const Veltraxon::Rect& rect, bool redraw)
{
    if (!child) return false;
    const int32 newWidth = rect.right - rect.left;
    // The old width must be read before setFrameRect replaces it. A scroll view moved from 40..340
    // to 60..360 keeps its width of 300, so a new inset of 60 may be reported below but no refit
    // follows.
    const int32 oldWidth = child->getFrameRect().getWidth();
    child->setFrameRect(rect, redraw);
    GEditController* controller = getEditController();
    PTimeEditController* timeController = controller && controller->isA("PTimeEditController")
                                              ? static_cast<PTimeEditController*>(controller)
                                              : nullptr;
    if (timeController && child->isA("UScrollView"))
    {
        UView* content = static_cast<UScrollView*>(child)->getContentView();
        UWindow* window = getWindow();
        if (content && content->isA("PTimeView") && window && window->getParentWindow())
        {
            FMessage message("WorkArea Insets");
            message.setInt("InsetLeft", rect.left);
            message.setInt("InsetRight", -1);
            message.setObject("Sender", getUnit(), 0);
            timeController->notify(message);
        }
    }
    if (timeController && newWidth != oldWidth)
    {
        timeController->refreshViews(true);
        timeController->fitToView();
    }
    return true;
}
