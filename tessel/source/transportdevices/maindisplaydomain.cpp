// New tracks that follow the transport's main display take their time domain
// from the transport device's time format; the document model cannot include
// the device, so the device hands it the value at start-up.
#include "transportdevices/maindisplaydomain.h"

#include "base/object/finitializer.h"
#include "model/tracks/mtrackevent.h"
#include "transportdevices/transportdevice.h"

UValue* transportMainDisplayValue()
{
    TransportDevice* device = TransportDevice::getInstance();
    return device ? device->getParameterByTag(TransportDevice::kTimeFormat) : nullptr;
}

namespace
{

void installMainDisplayValue()
{
    MTrackEvent::setMainDisplayValueFinder(transportMainDisplayValue);
}

FInitializer gMainDisplayValue(installMainDisplayValue, "MTrackEventMainDisplay");

} // namespace
