#include "app/standins/pplayordercontroller.h"

#include "app/markers/pmarkertrackaccessor.h"
#include "base/archive/fattributes.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "transportdevices/transportdevice.h"

PPlayOrderController::PPlayOrderController(MEvent* track)
{
    setTrack(track);
}

PPlayOrderController::~PPlayOrderController()
{
    setTrack(nullptr);
    if (settings) settings->releaseRef();
}

void PPlayOrderController::setTrack(MEvent* newTrack)
{
    if (newTrack == track) return;
    TransportDevice* transport = TransportDevice::getInstance();
    // The accessor over the old track goes before the track may.
    if (transport) transport->setMarkerTrack(nullptr);
    MEvent* old = track;
    track = newTrack;
    if (track) track->retain();
    if (old) old->releaseRef();
    if (!transport || !track || !track->isA("MPlayRangeTrackEvent")) return;
    auto* accessor = new PMarkerTrackAccessor(static_cast<MPlayRangeTrackEvent*>(track));
    transport->setMarkerTrack(accessor);
    accessor->release();
}

bool PPlayOrderController::storeAttributes(FAttributes& attributes)
{
    if (settings) settings->storeAttributes(attributes);
    return true;
}

bool PPlayOrderController::restoreAttributes(FAttributes& attributes)
{
    ++restores;
    auto* copy = new FAttributes(attributes);
    if (settings) settings->releaseRef();
    settings = copy;
    return true;
}
