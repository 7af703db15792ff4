#pragma once
// The transpose track as MIDI playback applies it. A note of a part that is
// not locked against the transpose track plays at the shift the transpose
// context gives at the note's start, which already holds the part's own
// transposition and root key; a note that outlasts a change of the shift is
// split there into pieces at the new pitches. Without the context, or for a
// locked part, the part's own transposition holds and nothing is split.
// Pitches wrap modulo 128, like every transposition of playback.
//
// The callers pass scratch arrays they keep, so that a player pass asks the
// context without making arrays of its own.

#include "base/containers/cmtarray.h"
#include "model/tempo/mtransposeplayer.h"

#include <vector>

class MMidiPartEvent;
class PMidiEvent;

namespace MMidiTransposition
{
// Notes end this long after the last change that splits them.
constexpr double kSplitMargin = 0.5;
// The start of a note is looked up over this span.
constexpr double kStartSpan = 0.1;

// The host classes' transpose context, with a reference for the caller
// (`release` it); null when there is none.
ITransposeContext* acquireContext();
void releaseContext(ITransposeContext* context);

// The pitch a note of `part` (null: no part) with `pitch` plays at when it
// starts at `time`, in project seconds.
uint8 playedPitch(ITransposeContext* context, const MMidiPartEvent* part, int32 pitch, double time,
                  CmTArray<TransposePoint>& points);

// Splits a note-on of `part` whose times are transport seconds, `offset`
// being transport minus project time, at the changes of the shift before
// its last half second. True with the pieces (new references, in time order)
// appended to `pieces`; false, `pieces` untouched, when the note stays whole.
bool splitNote(ITransposeContext* context, const MMidiPartEvent* part, PMidiEvent& note, double offset,
               CmTArray<TransposePoint>& points, std::vector<PMidiEvent*>& pieces);
} // namespace MMidiTransposition
