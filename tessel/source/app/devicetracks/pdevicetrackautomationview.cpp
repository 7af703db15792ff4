// The device tracks show their first automation lane in the lane's own view
// class: the start-up hands the device track factory its maker.

#include "app/devicetracks/pdevicetrackcontroller.h"
#include "base/object/finitializer.h"
#include "editors/automation/pautotrackview.h"
#include "model/automation/mautomationnode.h"

namespace
{

PTrackView* makeDeviceTrackLaneView(MTrackEvent* automationTrack, MContext* context)
{
    if (!automationTrack || !automationTrack->isA("MAutomationTrackEvent")) return nullptr;
    return new PAutoTrackView(static_cast<MAutomationTrackEvent*>(automationTrack), context);
}

bool installDeviceTrackLaneView()
{
    DeviceTrackEditUnitFactory::setAutomationViewMaker(&makeDeviceTrackLaneView);
    return true;
}

FInitializer deviceTrackLaneViewInitializer(&installDeviceTrackLaneView, "PDeviceTrackLaneView");

} // namespace
