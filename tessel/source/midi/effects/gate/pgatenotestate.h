#pragma once
// PGateNoteState, the held-note record of the context gate: per MIDI channel
// the number of notes held, the velocity of every held note and up to twelve
// chord notes the gate picked, with a text that names them. The gate keeps
// one for immediate events and one for the track's.

#include "base/object/ftypes.h"
#include "base/strings/fstring.h"
#include "midi/effects/gate/chordrecognizer.h"

class PMidiEvent;

class PGateNoteState
{
public:
    PGateNoteState();

    // Counts, flags, velocities and slots 0; the texts, chord mode and live
    // flag stay.
    void reset() QUIVRA_NONBLOCKING;
    bool containsSlotNote(const PMidiEvent& event) const QUIVRA_NONBLOCKING;
    // A note-on, or (velocity 0 or another status) a note-off.
    void noteEvent(const PMidiEvent& event) QUIVRA_NONBLOCKING;
    void noteOff(const PMidiEvent& event) QUIVRA_NONBLOCKING;
    // The slot notes' names, each followed by a blank.
    const Veltraxon::String& slotNotesText();

    int8 heldCount[16];
    uint8 gateFlag[16];
    uint8 velocity[16][128];
    int8 slotNotes[16][12];
    Veltraxon::String slotText;
    Veltraxon::String chordText;
    // 0 "Normal", 1 "Simple": what the recogniser is asked for.
    int32 chordMode = 0;
    // Made events go out at once (live input), else by time.
    bool live = false;
    // The last chord recognised (kept when later ones fail), with what names
    // it: root, result index (-1 none) and extensions.
    char8 chordName[ChordRecognizerState::kNameLength + 1] = {};
    int32 chordRoot = 0;
    int32 chordIndex = -1;
    int32 chordExtensions = 0;
    ChordRecognizerState recognizer;

private:
    void countDown(int32 channel) QUIVRA_NONBLOCKING;
};
