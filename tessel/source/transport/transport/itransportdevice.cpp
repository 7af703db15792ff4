// The identifiers of the transport device's interfaces.

#include "transport/transport/itransportdevice.h"

QUIVRA_DEFINE_IID(Veltraxon::ITransportDevice, "F2AB9809F4894B49AA3A5FC322FDD055");
QUIVRA_DEFINE_IID(Veltraxon::ITransportDevice2, "7F90E23546B745DC9065BB5A8B6DAC35");
