#pragma once
// The busy cursor (the X cursor "watch") for the life of the object while a
// tree viewer fills or sorts entries, then the cursor before; nested uses
// leave the outer one in charge.

#include "base/guistubs/ucontroller.h"

class GTreeBusyCursor
{
public:
    static constexpr int32 kBusyCursor = 7;

    explicit GTreeBusyCursor(CmObject* owner)
    {
        UController& controller = UController::instance();
        wasWaiting = controller.isWaitCursorShown();
        if (wasWaiting) return;
        before = controller.getCursor();
        beforeOwner = controller.getCursorOwner();
        controller.setCursor(kBusyCursor, owner);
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
