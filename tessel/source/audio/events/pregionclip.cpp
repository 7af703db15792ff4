/*
 * Holds a range of a clip either as two numbers or through a region event, with a counted
 * reference on the clip and on the region. A region, when there is one, is read at each call, so
 * the range follows it if it moves, and the stored start and length are then ignored.
 */
#include "audio/events/pregionclip.h"

#include "audio/events/paudioclip.h"
#include "base/archive/fattributes.h"
#include "model/events/mevent.h"

CM_IMPLEMENT_CLASS(PRegionClip, CmObject, 0);

PRegionClip::PRegionClip(PAudioClip* clip, MEvent* region) : clip(clip), region(region)
{
    if (clip) clip->retain();
    if (region) region->retain();
}

PRegionClip::PRegionClip(PAudioClip* clip, int64 start, int64 length)
    : clip(clip), start(start), length(length)
{
    if (clip) clip->retain();
}

PRegionClip::PRegionClip(const PRegionClip& other)
    : CmObject(other), clip(other.clip), region(other.region), start(other.start), length(other.length)
{
    if (clip) clip->retain();
    if (region) region->retain();
}

PRegionClip::~PRegionClip()
{
    if (region) region->releaseRef();
    if (clip) clip->releaseRef();
}

int64 PRegionClip::getStart() const
{
    return region ? static_cast<int64>(region->getStart()) : start;
}

int64 PRegionClip::getLength() const
{
    return region ? static_cast<int64>(region->getLength()) : length;
}

double PRegionClip::getOriginTime() const
{
    const double clipOrigin = clip ? clip->getOriginTime() : 0.0;
    if (!region) return clipOrigin;
    // The region's own time is its stored "Origin" (negative: none).
    FAttributes stored;
    double own = -1.0;
    // An own time of 0.0 counts as set; a missing or negative one falls through to the clip's
    // time.
    if (region->storeAttributes(stored) && stored.getFloat("Origin", own) && own >= 0.0) return own;
    if (!clip) return clipOrigin;
    return clipOrigin +
           TTimeDomain::convert(clip->getDomain(), TTimeDomain::secondsDomain, region->getStart());
}

bool PRegionClip::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("PRegionClip")) return false;
    const auto* that = static_cast<const PRegionClip*>(other);
    if (that->clip != clip) return false;
    // With a region on one side only, truncated values decide: a region at 100.7 with length 50.2
    // equals a direct range of start 100 and length 50.
    if (region && that->region) return region == that->region;
    return getStart() == that->getStart() && getLength() == that->getLength();
}
