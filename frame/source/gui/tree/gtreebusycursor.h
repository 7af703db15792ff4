#pragma once
// The wait cursor for the life of the object while a
// tree viewer fills or sorts entries, then the cursor before; nested uses
// leave the outer one in charge.

#include "gui/controller/ucontroller.h"
#include "gui/graphics/ucursor.h"

class GTreeBusyCursor
{
public:
    explicit GTreeBusyCursor(CmObject* owner)
    {
        UController& controller = UController::instance();
        wasWaiting = controller.isWaitCursorShown();
        if (wasWaiting) return;
        before = controller.getCursor();
        beforeOwner = controller.getCursorOwner();
        controller.setCursor(UCursor::kWait, owner);
        controller.setWaitCursorShown(true);
    }
    ~GTreeBusyCursor()
    {
        if (wasWaiting) return;
        UController& controller = UController::instance();
        controller.setWaitCursorShown(false);
        controller.setCursor(before, beforeOwner);
    }
    GTreeBusyCursor(const GTreeBusyCursor&) = delete;
    GTreeBusyCursor& operator=(const GTreeBusyCursor&) = delete;

private:
    bool wasWaiting = false;
    UCursor* before = nullptr;
    CmObject* beforeOwner = nullptr;
};
