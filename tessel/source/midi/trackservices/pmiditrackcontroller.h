#pragma once
// The controller of a MIDI track's inspector and its instrument channel
// controller. Instruments are not linked to MIDI tracks yet: the instrument
// lookup answers none for every track, so the track controller only ever
// drops an instrument channel controller it holds and never makes one.

#include "base/object/cmobject.h"

class PQEBiChannelController : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PQEBiChannelController, CmObject)

    // Not held.
    explicit PQEBiChannelController(CmObject* controlled = nullptr) : controlled(controlled) {}
    PQEBiChannelController(const PQEBiChannelController& other) = default;

    CmObject* getControlled() const { return controlled; }
    // The plug-in device or mixer channel the instrument channel controller
    // of a track would control: none, for every track.
    static CmObject* instrumentOfTrack(CmObject* /*track*/) { return nullptr; }
    // Whether the track has an instrument: no, for every track.
    static bool trackHasInstrument(CmObject* /*track*/) { return false; }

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
