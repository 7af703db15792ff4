#pragma once
// MTimeRangePair: one span of the timeline twice, in musical ticks (480 to
// the quarter note, through the tempo map) and in seconds, so that edits in
// musical and in linear containers each find the span in their own units.

#include "model/editing/mrange.h"

class MContext;

class MTimeRangePair
{
public:
    MTimeRangePair() = default;
    // From a start and an end in global seconds; the musical range is (0, 0)
    // without a context.
    MTimeRangePair(double start, double end, const MContext* context) { set(start, end, context); }

    void set(double start, double end, const MContext* context);

    const MRange& getPpqRange() const { return ppq; }
    const MRange& getSecondsRange() const { return seconds; }
    MRange& getPpqRange() { return ppq; }
    MRange& getSecondsRange() { return seconds; }

private:
    MRange ppq;
    MRange seconds;
};
