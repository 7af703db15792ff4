#pragma once
// What the timeline plays during a stretch of linear (engine) time. A range
// mapper, installed by whatever makes playback jump (cycle, play order),
// answers several ranges when a jump falls inside the stretch; without one
// the stretch plays as it stands, shifted by the transport's time offset.
// The mapper's generation changes whenever its mapping does, so that readers
// who fill ahead of the engine know when to start afresh.
//
// Mapping runs on the threads that fill ahead (never the audio thread): the
// installed mapper is used under the mapping's lock, so it cannot go while
// it answers.

#include "base/object/ftypes.h"

#include <vector>

class TTimeDomain;

struct TTimeRange
{
    double start = 0.0;
    double end = 0.0;
};

class ITransportRangeMapper
{
public:
    virtual ~ITransportRangeMapper() = default;

    // The timeline ranges that play in [from, to), in order; false when the
    // range is refused.
    virtual bool mapRange(double from, double to, const TTimeDomain& domain,
                          std::vector<TTimeRange>& ranges) = 0;
    // Changes whenever the mapping changes; never -1.
    virtual int32 getGeneration() = 0;
};

class TTransportRangeMapping
{
public:
    // Not owned; null removes it. The caller keeps it alive until removed.
    static void setMapper(ITransportRangeMapper* mapper);
    static bool hasMapper();
    // The mapper's generation, -1 without a mapper.
    static int32 getMapperGeneration();

    // The transport's time offset in seconds, added to every position
    // without a mapper.
    static void setTimeOffset(double seconds);
    static double getTimeOffset();

    // Replaces `ranges` with the timeline ranges of [from, to) counted in
    // `domain`. Without a mapper one range, shifted by the time offset.
    static bool mapRange(double from, double to, const TTimeDomain& domain, std::vector<TTimeRange>& ranges);
};
