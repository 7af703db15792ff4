/*
 * Folds stretches of running time into a track's own loop. Slices and single times take the same
 * path: refresh the cached loop bounds, ask the global transformer for the project time, then wrap
 * the result by the loop's length. The change count lets a caller notice that the bounds moved.
 */
#include "transport/transformer/ttrackloopmapper.h"

#include "transport/transformer/teternaltoprojecttransformer.h"

#include <cmath>

namespace
{

double wholeSample(double value)
{
    return std::floor(value + 0.5);
}

} // namespace

TTrackLoopMapper::TTrackLoopMapper(ITrackLoop* loop, const TTimeDomain* domain)
    : domain(domain), loop(loop), loopEnd(*domain, 0.0), loopStart(*domain, 0.0)
{
    if (loop)
    {
        loop->getLoopStart(&loopStart);
        loop->getLoopEnd(&loopEnd);
    }
}

void TTrackLoopMapper::refresh()
{
    TTime start(*domain, 0.0);
    TTime end(*domain, 0.0);
    loop->getLoopStart(&start);
    loop->getLoopEnd(&end);
    if (start.value != loopStart.value || end.value != loopEnd.value)
    {
        ++changeCount;
        loopStart = start;
        loopEnd = end;
    }
}

int32 TTrackLoopMapper::getChangeCount()
{
    if (loop) refresh();
    return changeCount;
}

double TTrackLoopMapper::toLoopTime(double time)
{
    if (!loop || !loop->isActive()) return time;
    refresh();
    const double projectTime = TEternalToProjectTransformer::instance().toProjectTime(time, *domain);
    const double length = loopEnd.value - loopStart.value;
    return length > 0.0 ? std::fmod(projectTime, length) + loopStart.value : projectTime;
}

bool TTrackLoopMapper::getSlices(double from, double to, TProjectSlices& slices)
{
    if (!loop || !loop->isActive()) return false;
    refresh();
    TEternalToProjectTransformer& transformer = TEternalToProjectTransformer::instance();
    const double S = loopStart.value;
    const double E = loopEnd.value;
    const double length = E - S;
    // Bounds without a positive length cannot be wrapped, so the global slices go out unfolded and
    // the answer is true even when there are none.
    if (!(length > 0.0))
    {
        transformer.getSlices(from, to, *domain, slices);
        return true;
    }
    TProjectSlices pieces(0, 10);
    if (!transformer.getSlices(from, to, *domain, pieces)) return false;

    const bool samples = domain->getType() == TTimeDomain::kSamples;
    for (int32 i = 0; i < pieces.count(); ++i)
    {
        const TProjectSlice& piece = *pieces.at(i);
        const double a = piece.projectStart + piece.offset;
        double q = std::fmod(a, length);
        // A start within rounding distance of the loop's end counts as its start; otherwise a
        // sliver of a slice would come first.
        if (length - q < (samples ? 1.0 : 1e-6)) q = 0.0;
        q += S;
        double b = piece.runningEnd() - a + q;
        double o = a - q;
        // With a loop from 2 to 6 and running time 7 to 12, q is 5, b is 10 and o is 2. The loop
        // emits 5 to 6, then q is 2, b is 6 and o is 6, which leaves 2 to 6 for the last part.
        while (b > E)
        {
            if (samples) q = wholeSample(q);
            TProjectSlice part(q, E, o);
            part.rangeEnd = E;
            part.flags = TProjectSlice::kEndsLoop | (q == S ? int32(TProjectSlice::kStartsLoop) : 0);
            slices.add(part);
            q = S;
            b -= length;
            o += length;
        }
        if (samples)
        {
            q = wholeSample(q);
            b = wholeSample(b);
        }
        TProjectSlice part(q, b, o);
        part.rangeEnd = E;
        part.flags =
            (q == S ? int32(TProjectSlice::kStartsLoop) : 0) | (b == E ? int32(TProjectSlice::kEndsLoop) : 0);
        slices.add(part);
    }
    return true;
}
