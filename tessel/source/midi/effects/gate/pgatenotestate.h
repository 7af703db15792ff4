#pragma once
// PGateNoteState, the held-note record of the context gate: per MIDI channel
// the number of notes held, the velocity of every held note and up to twelve
// chord notes the gate picked, with a text that names them. The gate keeps
// one for immediate events and one for the track's.

#include "base/object/ftypes.h"
#include "base/strings/fstring.h"

class PMidiEvent;

class PGateNoteState
{
public:
    PGateNoteState();

    // Counts, flags, velocities and slots 0; the texts stay.
    void reset();
    bool containsSlotNote(const PMidiEvent& event) const;
    // A note-on, or (velocity 0 or another status) a note-off.
    void noteEvent(const PMidiEvent& event);
    void noteOff(const PMidiEvent& event);
    // The slot notes' names, each followed by a blank.
    const Veltraxon::String& slotNotesText();

    int8 heldCount[16];
    uint8 gateFlag[16];
    uint8 velocity[16][128];
    int8 slotNotes[16][12];
    Veltraxon::String slotText;
    Veltraxon::String chordText;

private:
    void countDown(int32 channel);
};
