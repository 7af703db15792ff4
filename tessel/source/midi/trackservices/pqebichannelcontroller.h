#pragma once
// The instrument channel controller of a MIDI track: what it controls is the
// track's instrument, the plug-in in an instrument track's instrument
// channel slot, or that channel while the slot is empty; other tracks have
// none. The MIDI track's header controller (editors/midi) keeps one while
// its track has an instrument.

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
