/*
 * Maps context-relative time to display units and back; `warp` and `unwarp` mirror each other and
 * both rest on the two origins that `attach` caches, so `attach` has to run before either.
 */
#include "audio/warp/pdisplaywarpscale.h"

PDisplayWarpScale::PDisplayWarpScale(const TTimeDomain& displayDomain, double unitsPerDisplayUnit)
    : displayDomain(displayDomain), unitsPerDisplayUnit(unitsPerDisplayUnit)
{
}

void PDisplayWarpScale::attach(TWarpContext* context)
{
    // Without a context the origins of the last attach stay in force.
    if (!context) return;
    originInContext = context->getStart().convertTo(context->getDomain());
    originInDisplay = context->getStart().convertTo(displayDomain);
}

double PDisplayWarpScale::warp(double value, const TWarpContext* context) const
{
    if (unitsPerDisplayUnit == 0.0) return value;
    const TTimeDomain& from = context ? context->getDomain() : displayDomain;
    const double display = TTimeDomain::convert(from, displayDomain, value + originInContext);
    // With the display origin at 1000 and 10 units per display unit, a converted 1500 gives 50.
    return (display - originInDisplay) / unitsPerDisplayUnit;
}

double PDisplayWarpScale::unwarp(double value, const TWarpContext* context) const
{
    if (unitsPerDisplayUnit == 0.0) return value;
    const TTimeDomain& to = context ? context->getDomain() : displayDomain;
    const double absolute =
        TTimeDomain::convert(displayDomain, to, unitsPerDisplayUnit * value + originInDisplay);
    return absolute - originInContext;
}
