#pragma once
// The info line of a selected play range: the shared event values of the
// info-line base, shown in the view "PlayRangeInfoView".

#include "model/events/meventinfocontroller.h"

class MPlayRangeEventController : public MEventInfoController
{
    CM_DECLARE_CLASS_IDENTITY(MPlayRangeEventController, MEventInfoController)

    static constexpr const char8* kViewName = "PlayRangeInfoView";

    // With one range, or (several selected) without one.
    explicit MPlayRangeEventController(MEvent* event = nullptr);

    const char8* getViewName() const { return viewName; }

private:
    const char8* viewName = kViewName;
};
