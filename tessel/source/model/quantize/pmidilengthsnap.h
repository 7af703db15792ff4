#pragma once
// PMidiLengthSnap: the length a note gets when the MIDI functions and
// editors fix or round note lengths. It holds one index out of 25: 0 links it
// to the current quantize ("Quantize Link"), 1 to 8 are the straight note
// values 1/1 to 1/128, 9 to 16 the triplets, 17 to 24 the dotted values. A
// length snaps to the nearest whole number of steps, never below one step, so
// a note never vanishes; the link snaps the note's end onto the quantize's
// grid.
//
// PDrumMapLengthSnap, the drum map's variant, follows no quantize: its link
// entry keeps the length (at least one tick).

#include "base/object/cmobject.h"

namespace Veltraxon
{
class ISignatureTrack;
}
class MMidiQuantize;

class PMidiLengthSnap : public CmObject
{
    CM_DECLARE_CLASS(PMidiLengthSnap, CmObject)

    static constexpr int32 kLinkedToQuantize = 0;
    static constexpr int32 kMaximumIndex = 24;

    PMidiLengthSnap() = default;
    PMidiLengthSnap(const PMidiLengthSnap& other);
    PMidiLengthSnap& operator=(const PMidiLengthSnap& other) = delete;
    ~PMidiLengthSnap() override;

    // The snap of a "lengthSnap" index whose link follows the given quantize
    // (a reference is kept) instead of the current one. Null outside 0 to 24.
    static PMidiLengthSnap* createForIndex(int32 index, MMidiQuantize* quantize);
    // The step of an index 1 to 24 in ticks; 0 for any other.
    static double stepOfIndex(int32 index);

    // The quantize the link entry follows: the current quantize of the MIDI
    // setup (or the one given at creation); no reference added.
    virtual MMidiQuantize* getQuantize() const;

    // The snapped length (ticks) of a note that starts at `start` (project
    // ticks) with `length` ticks.
    virtual double snapLength(double start, Veltraxon::ISignatureTrack* signature, double length) const;

    uint16 getIndex() const { return index; }
    void setIndex(uint16 value) { index = value; }
    // The step of the index; for the link, the step of a grid quantize it
    // follows, else 120.
    double getStep() const;

private:
    uint16 index = kLinkedToQuantize;
    MMidiQuantize* linked = nullptr;
};

class PDrumMapLengthSnap : public PMidiLengthSnap
{
    CM_DECLARE_CLASS(PDrumMapLengthSnap, PMidiLengthSnap)

    PDrumMapLengthSnap() = default;
    PDrumMapLengthSnap(const PDrumMapLengthSnap& other) = default;

    MMidiQuantize* getQuantize() const override { return nullptr; }
    double snapLength(double start, Veltraxon::ISignatureTrack* signature, double length) const override;

    int32 getFirstField() const { return firstField; }
    void setFirstField(int32 value) { firstField = value; }
    int32 getSecondField() const { return secondField; }
    void setSecondField(int32 value) { secondField = value; }

private:
    int32 firstField = 0;
    int32 secondField = 0;
};
