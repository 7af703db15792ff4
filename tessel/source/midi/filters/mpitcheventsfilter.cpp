/*
 * Tests events by pitch or by the cycle range. The pitch filters fix their reference note at
 * construction and send an event through isCandidate before they compare pitches. The cycle filter
 * reads both locators from the global transport at each call, so a moved locator changes its next
 * answer.
 */
#include "midi/filters/mpitcheventsfilter.h"

#include "midi/model/mmidievent.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mdatanode.h"
#include "transport/transport/tgtransport.h"

#include <cmath>

MPitchEventsFilter::MPitchEventsFilter(MContext* referenceContext)
{
    MDataNode* node = referenceContext ? referenceContext->getContentNode() : nullptr;
    if (!node) return;
    for (int32 i = 0; i < node->count(); ++i)
    {
        MEvent* event = node->eventAt(i);
        if (event && event->isSelected() && event->isTypeOf("MMidiNote"))
        {
            referenceNote = static_cast<MMidiNote*>(event);
            return;
        }
    }
}

bool MPitchEventsFilter::isCandidate(MEvent* event)
{
    if (!event || !referenceNote || !event->isTypeOf("MMidiNote")) return false;
    const double start = context ? context->getEventStart(event) : 0.0;
    return start >= earliestStart;
}

bool MSamePitchEventsFilter::accepts(MEvent* event)
{
    // isCandidate must come first: it has checked the type and the reference note that the rest
    // relies on.
    return isCandidate(event) && static_cast<MMidiNote*>(event)->getData1() == referenceNote->getData1();
}

bool MEqualPitchEventsFilter::accepts(MEvent* event)
{
    // Pitches 48, 60 and 72 all leave 0 and match each other; 61 leaves 1.
    return isCandidate(event) &&
           static_cast<MMidiNote*>(event)->getData1() % 12 == referenceNote->getData1() % 12;
}

bool MLoopedEventsFilter::accepts(MEvent* event)
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!event || !context || !transport) return false;
    const double left = transport->getLeftLocator().seconds();
    const double right = transport->getRightLocator().seconds();
    const double start = context->getEventStart(event);
    const double end = context->getEventEnd(event);
    constexpr double kTouch = 0.000001;
    if (std::fabs(end - left) < kTouch || std::fabs(start - right) < kTouch) return false;
    return end > left && right > start;
}
