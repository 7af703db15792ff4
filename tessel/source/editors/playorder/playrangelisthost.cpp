#include "editors/playorder/playrangelisthost.h"

#include "base/values/uvalue.h"
#include "editors/playorder/pplayrangetrackcontroller.h"

PlayRangeControllerHost::PlayRangeControllerHost(PPlayRangeTrackController* controller)
    : controller(controller)
{
    if (controller) controller->retain();
}

PlayRangeControllerHost::~PlayRangeControllerHost()
{
    if (controller) controller->releaseRef();
}

MPlayRangeTrackEvent* PlayRangeControllerHost::getPlayRangeTrack() const
{
    return controller ? controller->getPlayRangeTrack() : nullptr;
}

void PlayRangeControllerHost::switchPlayOrderOn()
{
    UValue* activate = controller ? controller->getValue("playorderactivate") : nullptr;
    if (!activate || activate->getValue() != 0) return;
    // Through the value, so that the controller switches the engine on and
    // its menus and buttons follow.
    activate->setValue(1);
    activate->update();
}
