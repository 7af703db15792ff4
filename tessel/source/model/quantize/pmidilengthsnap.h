#pragma once
// PMidiLengthSnap: the length snap of the MIDI editors and the length
// functions. The MIDI setup's "lengthSnap" value chooses it by index: 0 links
// it to the current quantize's grid step, 1 to 24 are the note values 1/1 to
// 1/128, each straight, triplet and dotted. A length snaps to the nearest
// whole number of steps, never below one step, so a note never vanishes.

#include "base/object/cmobject.h"

namespace Veltraxon
{
class ISignatureTrack;
}
class MMidiQuantize;

class PMidiLengthSnap : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PMidiLengthSnap, CmObject)

    static constexpr int32 kLinkedToQuantize = 0;
    static constexpr int32 kMaximumIndex = 24;

    // A fixed step in ticks (480 to the quarter note).
    explicit PMidiLengthSnap(double step = 120.0) : step(step) {}
    PMidiLengthSnap(const PMidiLengthSnap& other) = default;

    // The snap of a "lengthSnap" index; the quantize serves index 0 (a
    // sixteenth without it). Null outside 0 to 24.
    static PMidiLengthSnap* createForIndex(int32 index, MMidiQuantize* quantize);

    // The snapped length (ticks) of a note that starts at `start` (project
    // ticks) with `length` ticks.
    virtual double snapLength(double start, Veltraxon::ISignatureTrack* signature, double length) const;
    double getStep() const { return step; }

private:
    double step;
};
