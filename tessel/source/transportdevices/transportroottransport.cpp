/*
 * Passes the model's requests to the transport device, and its questions about recording and
 * position to the global transport; when that object is absent it does nothing or answers false or
 * 0.0. This object owns the marker source, and the device gets only a bare pointer to it. So
 * projectActivated, projectDeactivated and the destructor clear the device's pointer before the
 * source dies, but only while the device still uses this one.
 */
#include "transportdevices/transportroottransport.h"

#include "model/markers/mrootmarkersource.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

TransportRootTransport::TransportRootTransport() = default;

TransportRootTransport::~TransportRootTransport()
{
    if (TransportDevice* device = TransportDevice::getInstance();
        device && markers && device->getMarkerSource() == markers.get())
        device->setMarkerSource(nullptr);
}

TransportRootTransport& TransportRootTransport::instance()
{
    static TransportRootTransport transport;
    return transport;
}

bool TransportRootTransport::isRecording()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport && transport->isRecording();
}

double TransportRootTransport::getPosition()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport ? transport->getPositionSeconds() : 0.0;
}

void TransportRootTransport::setProjectLength(double seconds)
{
    if (TransportDevice* device = TransportDevice::getInstance())
        device->setProjectLength(TTime(TTimeDomain::secondsDomain, seconds));
}

void TransportRootTransport::relocate()
{
    if (TransportDevice* device = TransportDevice::getInstance())
        device->locate(TTime(TTimeDomain::secondsDomain, device->getPosition()), 0);
}

void TransportRootTransport::projectActivated(MRoot* root)
{
    TransportDevice* device = TransportDevice::getInstance();
    if (device && markers && device->getMarkerSource() == markers.get()) device->setMarkerSource(nullptr);
    markers = root ? std::make_unique<MRootMarkerSource>(root) : nullptr;
    if (device) device->setMarkerSource(markers.get());
}

void TransportRootTransport::projectDeactivated(MRoot* root)
{
    // If B was activated before A's deactivation arrives, the roots differ and B's markers stay.
    if (!markers || markers->getRoot() != root) return;
    if (TransportDevice* device = TransportDevice::getInstance();
        device && device->getMarkerSource() == markers.get())
        device->setMarkerSource(nullptr);
    markers.reset();
}
