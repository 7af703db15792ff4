#pragma once
// The colour sets the MIDI editors colour events with, held for the program
// run and handed to the MIDI setup's colour set lookup at start-up: 1 channel
// (one entry a channel), 2 pitch (one a pitch class, C first), 3 velocity
// (the low and the high end of the ramp), 4 grid match (entry n for a
// distance of n/32 of a grid step, up to half a step).
//
// GUI thread only. The sets are made on first request; the colour set
// dialog edits them in place, and a reset brings back the colours below.

#include "base/object/cmobject.h"

class UColorSet;

namespace PMidiColorSets
{
constexpr int32 kChannel = 1;
constexpr int32 kPitch = 2;
constexpr int32 kVelocity = 3;
constexpr int32 kGridMatch = 4;

// The set of an index, no reference added; null outside 1..4.
UColorSet* get(int32 index);
// The lookup installed into PMidiSetup.
CmObject* lookup(int32 index);
// Drops the sets (the next request makes them afresh).
void releaseAll();
} // namespace PMidiColorSets
