#pragma once
// "Reset Instruments": every MIDI track of a project sends its MIDI reset
// ("Reset MIDI") to what it plays, the way a stop does with the MIDI setup's
// reset-on-stop option.

#include "base/object/cmobject.h"

class MRoot;

// -1 without a project; 1 when asked, and 1 when done (each MIDI track of the
// project, inside folders too, has sent its reset).
int32 resetMidi(MRoot* root, bool asking);
