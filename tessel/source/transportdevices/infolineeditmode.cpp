// The info line locates the transport after an edit while the transport is in
// edit mode; the document model cannot include the device, so the device
// hands it the question at start-up.
#include "transportdevices/infolineeditmode.h"

#include "base/object/finitializer.h"
#include "model/events/meventinfocontroller.h"
#include "transportdevices/transportdevice.h"

namespace
{

bool infoLineTransportInEditMode()
{
    TransportDevice* device = TransportDevice::getInstance();
    return device && device->isEditModeOn();
}

} // namespace

void installInfoLineEditMode()
{
    MEventInfoController::setEditModeQuery(infoLineTransportInEditMode);
}

namespace
{

FInitializer gInfoLineEditMode(installInfoLineEditMode, "MEventInfoControllerEditMode");

} // namespace
