#pragma once
// TTrackLoopMapper folds the project slices of a stretch of running time into
// a track's own loop, for the players of a track whose loop is in force. The
// loop's phase is anchored at running time 0, not at the moment playback
// entered the loop. In the samples domain the slice ends are whole samples.

#include "transport/time/ttime.h"
#include "transport/transformer/ieternaltransformer.h"

class TTrackLoopMapper
{
public:
    // Neither is owned; the domain is the one the caller's times are in.
    TTrackLoopMapper(ITrackLoop* loop, const TTimeDomain* domain);

    // Grows when the loop's start or end changed since the last look.
    int32 getChangeCount();
    // The time folded into the loop; unchanged without a loop in force.
    double toLoopTime(double time);
    // The global transformer's slices of [from, to), folded into the loop.
    // False without a loop in force or when the transformer has none.
    bool getSlices(double from, double to, TProjectSlices& slices);

private:
    void refresh();

    const TTimeDomain* domain;
    ITrackLoop* loop;
    int32 changeCount = 0;
    TTime loopEnd;
    TTime loopStart;
};
