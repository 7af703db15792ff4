/*
 * Turns a length index into a step in ticks and fits note lengths to it. Indices 1 to 24 round
 * with a computed step; index 0 asks a quantize instead, either the one given at creation or the
 * current one. The drum map variant shares the rounding, but at index 0 it keeps the length.
 */
#include "model/quantize/pmidilengthsnap.h"

#include "model/quantize/mgridquantize.h"

#include <algorithm>
#include <cmath>

CM_IMPLEMENT_CLASS(PMidiLengthSnap, CmObject, 0);
CM_IMPLEMENT_CLASS(PDrumMapLengthSnap, PMidiLengthSnap, 0);

PMidiLengthSnap::PMidiLengthSnap(const PMidiLengthSnap& other) : CmObject(other), index(other.index)
{
    linked = other.linked;
    if (linked) linked->retain();
}

PMidiLengthSnap::~PMidiLengthSnap()
{
    if (linked) linked->releaseRef();
}

PMidiLengthSnap* PMidiLengthSnap::createForIndex(int32 index, MMidiQuantize* quantize)
{
    if (index < kLinkedToQuantize || index > kMaximumIndex) return nullptr;
    auto* snap = new PMidiLengthSnap;
    snap->index = static_cast<uint16>(index);
    snap->linked = quantize;
    if (quantize) quantize->retain();
    return snap;
}

double PMidiLengthSnap::stepOfIndex(int32 index)
{
    if (index < 1 || index > kMaximumIndex) return 0.0;
    // Index 12 gives exponent 3 and type 1, so 3840 / 8 / 3 = 160 ticks.
    const int32 exponent = (index - 1) % 8;
    const int32 type = (index - 1) / 8;
    const double power = std::ldexp(1.0, exponent);
    if (type == 1) return 3840.0 / power / 3.0;
    if (type == 2) return 2880.0 / power;
    return 1920.0 / power;
}

MMidiQuantize* PMidiLengthSnap::getQuantize() const
{
    return linked ? linked : MMidiQuantize::getCurrentQuantize();
}

double PMidiLengthSnap::getStep() const
{
    if (index != kLinkedToQuantize) return stepOfIndex(index);
    MMidiQuantize* quantize = getQuantize();
    if (quantize && quantize->isA("MGridQuantize"))
    {
        const double step = static_cast<MGridQuantize*>(quantize)->getStep();
        if (step > 0.0) return step;
    }
    return 120.0;
}

double PMidiLengthSnap::snapLength(double start, Veltraxon::ISignatureTrack* signature, double length) const
{
    if (index != kLinkedToQuantize)
    {
        const double step = stepOfIndex(index);
        // setIndex checks no range: an index above 24 has step 0, and the length passes unchanged.
        if (!(step > 0.0)) return length;
        // With step 240 a length of 350 becomes 240 and 360 becomes 480.
        const double result = std::trunc(length / step + 0.5) * step;
        return result > 0.0 ? result : step;
    }
    MMidiQuantize* q = getQuantize();
    if (!q) return length > 0.0 ? length : 120.0;
    if (!(length > 0.0)) length = 0.0;
    const double s = q->quantize(start + 0.1, signature, 1, 0.0);
    double e = q->quantize(s + length, signature, 0);
    // An end not more than 0.1 past the snapped start is asked for again from slightly later.
    if (s + 0.1 >= e) e = q->quantize(s + 0.1 + length, signature, 2);
    // Measured from the earlier of the snapped and the real start.
    const double result = e - std::min(s, start);
    return result > 0.0 ? result : 120.0;
}

double PDrumMapLengthSnap::snapLength(double start, Veltraxon::ISignatureTrack* signature, double length) const
{
    if (getIndex() != kLinkedToQuantize) return PMidiLengthSnap::snapLength(start, signature, length);
    // Nothing to follow: the length stays, and never becomes 0.
    return length >= 1.0 ? length : 1.0;
}
