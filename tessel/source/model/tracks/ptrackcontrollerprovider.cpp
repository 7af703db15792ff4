/*
 * Hands out a track event's controller, looking it up on request until one is found and then
 * holding a reference to it until destruction.
 */
#include "model/tracks/ptrackcontrollerprovider.h"

#include "base/controller/icontroller.h"
#include "model/tracks/mtrackevent.h"

PTrackControllerProvider::PTrackControllerProvider(const PTrackControllerProvider& other)
    : CmObject(other), ITrackControllerProvider(), trackEvent(other.trackEvent), controller(other.controller)
{
    if (controller) controller->addRef();
}

PTrackControllerProvider::~PTrackControllerProvider()
{
    if (controller) controller->release();
}

tresult PTrackControllerProvider::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, ITrackControllerProvider::iid))
    {
        addRef();
        *obj = static_cast<ITrackControllerProvider*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

IController* PTrackControllerProvider::getController()
{
    if (controller || !trackEvent) return controller;
    CmObject* found = trackEvent->getController();
    if (!found) return nullptr;
    void* face = nullptr;
    // Without this interface the kept pointer stays null, and the next call asks the track event
    // again.
    if (found->queryInterface(IController::iid, &face) == Veltraxon::kResultOk)
        controller = static_cast<IController*>(face);
    // The query took a reference for the kept pointer, so the one that came with the lookup is
    // dropped either way.
    found->releaseRef();
    return controller;
}
