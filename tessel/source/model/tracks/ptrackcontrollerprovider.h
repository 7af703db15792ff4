#pragma once
// PTrackControllerProvider lets a mixer channel reach its track's controller:
// the track event makes one for itself when it becomes active and gives it to
// its channel, which keeps a reference of its own. The controller is fetched
// on first demand and kept.

#include "model/interfaces/itrack.h"
#include "base/object/cmobject.h"

class MTrackEvent;

class PTrackControllerProvider : public CmObject, public ITrackControllerProvider
{
    CM_DECLARE_CLASS_IDENTITY(PTrackControllerProvider, CmObject)

    // The track event is not held.
    explicit PTrackControllerProvider(MTrackEvent* trackEvent = nullptr) : trackEvent(trackEvent) {}
    // The same track; a kept controller gets a reference of the copy's own.
    PTrackControllerProvider(const PTrackControllerProvider& other);
    PTrackControllerProvider& operator=(const PTrackControllerProvider&) = delete;
    // Releases the kept controller.
    ~PTrackControllerProvider() override;

    CmObject* clone() const override { return new PTrackControllerProvider(*this); }

    // Answers ITrackControllerProvider; the rest as an object.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // The track event's controller, asked for again as long as it has none.
    IController* getController() override;

    MTrackEvent* getTrackEvent() const { return trackEvent; }

private:
    MTrackEvent* trackEvent;
    IController* controller = nullptr;
};
