/*
 * Turns a stretch of engine time into timeline ranges, either through the installed mapper or by
 * adding one time offset. Mapper and offset sit in a single process-wide state, and each access to
 * them takes its lock. The mapper is also called under that lock, so it must not wait for a thread
 * that needs it.
 */
#include "transport/transport/ttransportrangemapping.h"

#include "base/object/fseam.h"
#include "base/threads/flock.h"
#include "transport/time/ttime.h"

namespace
{

struct RangeMappingState
{
    FLock lock{"TTransportRangeMapping"};
    ITransportRangeMapper* mapper = nullptr;
    double timeOffset = 0.0;
};

// Made on first use: fill threads may map before any static order settles.
RangeMappingState& rangeMappingState()
{
    // Never deleted, so a thread still mapping during shutdown finds the lock alive.
    static RangeMappingState* state = new RangeMappingState;
    return *state;
}

} // namespace

QUIVRA_OPTIONAL_SEAM(tTransportRangeMappingSetMapperSeam, "TTransportRangeMapping::setMapper",
                     "tessel_transport");

void TTransportRangeMapping::setMapper(ITransportRangeMapper* mapper)
{
    tTransportRangeMappingSetMapperSeam.setInstalled(mapper != nullptr);
    RangeMappingState& state = rangeMappingState();
    // Waits for a mapping in progress, so once this returns the previous mapper is no longer being
    // called and may be destroyed.
    FGuard guard(state.lock);
    state.mapper = mapper;
}

bool TTransportRangeMapping::hasMapper()
{
    RangeMappingState& state = rangeMappingState();
    FGuard guard(state.lock);
    return state.mapper != nullptr;
}

int32 TTransportRangeMapping::getMapperGeneration()
{
    RangeMappingState& state = rangeMappingState();
    FGuard guard(state.lock);
    return state.mapper ? state.mapper->getGeneration() : -1;
}

void TTransportRangeMapping::setTimeOffset(double seconds)
{
    RangeMappingState& state = rangeMappingState();
    FGuard guard(state.lock);
    state.timeOffset = seconds;
}

double TTransportRangeMapping::getTimeOffset()
{
    RangeMappingState& state = rangeMappingState();
    FGuard guard(state.lock);
    return state.timeOffset;
}

bool TTransportRangeMapping::mapRange(double from, double to, const TTimeDomain& domain,
                                      std::vector<TTimeRange>& ranges)
{
    ranges.clear();
    RangeMappingState& state = rangeMappingState();
    FGuard guard(state.lock);
    if (state.mapper) return state.mapper->mapRange(from, to, domain, ranges);
    // The offset is in seconds but the range counts in the given domain, so it is converted first;
    // zero needs no conversion.
    const double shift = state.timeOffset == 0.0
                             ? 0.0
                             : TTimeDomain::convert(TTimeDomain::secondsDomain, domain, state.timeOffset);
    // In seconds, an offset of 2.0 turns 1.0 to 3.0 into 3.0 to 5.0.
    ranges.push_back(TTimeRange{from + shift, to + shift});
    return true;
}
