#pragma once
// The header controller of an instrument track: a MIDI track's, whose rows
// show the values of the instrument channel (its audio meter, mute and solo)
// once the track has one, and those of its MIDI channel before.

#include "editors/midi/pmiditrackcontroller.h"

class MInstrumentTrackEvent;

class PInstrumentTrackController : public PMidiTrackController
{
    CM_DECLARE_CLASS_IDENTITY(PInstrumentTrackController, PMidiTrackController)

    static constexpr uint32 kInstrumentFlag = 0x1;

    // Observes nothing of its own.
    explicit PInstrumentTrackController(MInstrumentTrackEvent* event = nullptr);

    uint32 getFlags() const { return flags; }
    MInstrumentTrackEvent* getEvent() const;
    // "freeze" and "instrument", then what the MIDI track's controller
    // handles.
    bool handlesName(const char8* name) const override;
    // "meter" is the general track controller's level meter of the
    // instrument channel; every other view as the MIDI track's controller
    // builds it.
    UView* createSubObject(FViewNode* node) override;
    // The track's instrument, as the instrument channel controller finds it.
    CmObject* getInstrument() const;
    // "meter" is the audio meter of the instrument channel, which the track
    // shows in place of a MIDI meter (none before the channel); other names
    // as the MIDI track's controller answers them.
    UValue* getValue(const char8* name) override;
    // The instrument channel, else the track's MIDI channel.
    PMixerChannel* getValueChannel() const override;

private:
    uint32 flags = kInstrumentFlag;
};
