/*
 * Ties one play-order track to the transport device through a marker track accessor and keeps a
 * copy of the page's settings. setTrack swaps the track and its accessor together, and
 * claimMarkerTrack installs the same accessor again later. The transport is shared between
 * controllers, so an accessor is compared with the installed one before it is taken away.
 */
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
    // Unbinding takes the accessor from the transport and drops the track reference.
    setTrack(nullptr);
    if (settings) settings->releaseRef();
}

void PPlayOrderController::setTrack(MEvent* newTrack)
{
    if (newTrack == track) return;
    // The accessor over the old track goes before the track may.
    dropAccessor();
    MEvent* old = track;
    track = newTrack;
    // The new track is retained before the old one is released, so it survives if the old track
    // held the last other reference to it.
    if (track) track->retain();
    if (old) old->releaseRef();
    // Another kind of event stays bound and still answers findValue, but gets no accessor.
    if (!track || !track->isA("MPlayRangeTrackEvent")) return;
    accessor = new PMarkerTrackAccessor(static_cast<MPlayRangeTrackEvent*>(track));
    if (TransportDevice* transport = TransportDevice::getInstance()) transport->setMarkerTrack(accessor);
}

void PPlayOrderController::claimMarkerTrack()
{
    TransportDevice* transport = TransportDevice::getInstance();
    if (!transport || !accessor) return;
    Veltraxon::IMarkerTrack* installed = transport->getMarkerTrack();
    if (installed == accessor) return;
    // A second window of the same project offers the same markers.
    if (auto* other = dynamic_cast<PMarkerTrackAccessor*>(installed);
        other && other->getPlayRangeTrack() == accessor->getPlayRangeTrack())
        return;
    transport->setMarkerTrack(accessor);
}

void PPlayOrderController::dropAccessor()
{
    if (!accessor) return;
    // Taken out of the transport before the release, so the transport isn't left pointing at an
    // accessor this controller has given up.
    if (TransportDevice* transport = TransportDevice::getInstance())
        if (transport->getMarkerTrack() == accessor) transport->setMarkerTrack(nullptr);
    accessor->release();
    accessor = nullptr;
}

UValue* PPlayOrderController::findValue(const char8* name)
{
    if (!track) return nullptr;
    CmObject* controller = track->getController();
    if (!controller) return nullptr;
    // The track keeps its controller: the value outlives this reference.
    auto* face = dynamic_cast<FController*>(controller);
    UValue* value = face ? face->findValue(name) : nullptr;
    controller->releaseRef();
    return value;
}

bool PPlayOrderController::storeAttributes(FAttributes& attributes)
{
    if (settings) settings->storeAttributes(attributes);
    return true;
}

bool PPlayOrderController::restoreAttributes(FAttributes& attributes)
{
    ++restores;
    // Copied before the old settings go, so passing in the held list itself would still work.
    auto* copy = new FAttributes(attributes);
    if (settings) settings->releaseRef();
    settings = copy;
    return true;
}
