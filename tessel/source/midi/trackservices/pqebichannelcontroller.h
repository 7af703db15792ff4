#pragma once
// The controller of a MIDI track's inspector and its instrument channel
// controller. An instrument track's instrument is the plug-in in its
// instrument channel's slot, or that channel while the slot is empty; other
// tracks have none, and their controller drops an instrument channel
// controller it holds.

#include "base/object/cmobject.h"

class PQEBiChannelController : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PQEBiChannelController, CmObject)

    // Not held.
    explicit PQEBiChannelController(CmObject* controlled = nullptr) : controlled(controlled) {}
    PQEBiChannelController(const PQEBiChannelController& other) = default;

    CmObject* getControlled() const { return controlled; }
    // The plug-in device or mixer channel the instrument channel controller
    // of a track (an instrument track event or its track) controls; none for
    // other tracks.
    static CmObject* instrumentOfTrack(CmObject* track);
    static bool trackHasInstrument(CmObject* track) { return instrumentOfTrack(track) != nullptr; }

private:
    CmObject* controlled;
};

class PMidiTrackController : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PMidiTrackController, CmObject)

    PMidiTrackController() = default;
    PMidiTrackController(const PMidiTrackController&) : CmObject() {}
    ~PMidiTrackController() override;

    // Takes over the caller's reference: the old object loses the controller
    // as a dependent and is released, the new one gets it; null clears.
    virtual void setObservedObject(CmObject* object);
    CmObject* getObservedObject() const { return observed; }

    // Keeps the instrument channel controller when it controls the track's
    // instrument, else replaces it (none while no track has an instrument).
    void updateInstrumentController();
    // Takes over the caller's reference.
    void setInstrumentController(PQEBiChannelController* controller);
    PQEBiChannelController* getInstrumentController() const { return instrumentController; }

private:
    CmObject* observed = nullptr;
    PQEBiChannelController* instrumentController = nullptr;
};
