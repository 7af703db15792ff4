#include "model/editing/meditvalues.h"

#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"

int32 MLockValue::lockBitsOf(const MEvent* event)
{
    if (!event) return 0;
    const uint32 locks = event->getFlags();
    return ((locks & MEvent::kPositionLocked) ? kPosition : 0) | ((locks & MEvent::kSizeLocked) ? kSize : 0) |
           ((locks & MEvent::kLocked) ? kOther : 0);
}

void MLockValue::updateFrom(const MEvent* event)
{
    setValue(lockBitsOf(event));
}

MRelativeTimeValue::MRelativeTimeValue(MEvent* event, MContext* context, int32 mode, bool /*counted*/)
    : TTimeValue(context && event ? TTimeDomain(context->getEventDomain(event)) : TTimeDomain::secondsDomain),
      event(event), context(context), mode(mode)
{
    setLength(true);
    if (mode == kOffset) setRaw(true);
}

void MRelativeTimeValue::setRelative(double value, bool update)
{
    setTime(TTime(getTime().domain, value), update);
}

void MRelativeTimeValue::detach()
{
    event = nullptr;
    context = nullptr;
}
