/*
 * Tests events by class, selection, time range or looped track, or by several filters that must
 * all agree. The range filter reads its range and builds its context once, in the constructor;
 * without either, it passes nothing.
 */
#include "midi/filters/mmidieventfilters.h"

#include "model/contexts/mcontext.h"
#include "model/editing/meditunit.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/trackloophandler.h"

bool MEventTypeFilter::accepts(MEvent* event)
{
    return event && className && event->isA(className);
}

bool MEventIsSelected::accepts(MEvent* event)
{
    return event && event->isSelected();
}

bool MEventMacroFilter::accepts(MEvent* event)
{
    for (int32 i = 0; i < filters.count(); ++i)
        if (MEventFilter** filter = filters.at(i); filter && *filter && !(*filter)->accepts(event))
            return false;
    return true;
}

RangeSelectionEventFilter::RangeSelectionEventFilter(MEditUnit* editUnit, MEvent* owner, MDataNode* node)
{
    active = editUnit && editUnit->getTimeViewRange(rangeStart, rangeEnd);
    if (!owner) return;
    if (MContext* parent = MContext::createContext(owner->getParentNode()))
    {
        // The filter keeps this context until its destructor; the parent is needed only while
        // building it.
        context = new MContext(*parent, owner);
        if (node && node != owner->getChildNode()) context->setup(parent, owner, node);
        parent->releaseRef();
    }
}

RangeSelectionEventFilter::~RangeSelectionEventFilter()
{
    if (context) context->releaseRef();
}

bool RangeSelectionEventFilter::accepts(MEvent* event)
{
    if (!active || !context || !event) return false;
    const double start = context->getEventStart(event);
    // Passes events outside the range, whose end is exclusive: with 2.0 to 4.0 seconds, a start at
    // 2.0 fails and one at 4.0 passes.
    return start >= rangeEnd.seconds() || start < rangeStart.seconds();
}

bool MTrackLoopEventFilter::accepts(MEvent* event)
{
    MEvent* current = event;
    // Climbs from each event to its parent node's first owner until a track is reached; a broken
    // chain fails.
    while (current && !current->isTrack())
    {
        MDataNode* node = current->getParentNode();
        if (!node) return false;
        current = node->getFirstOwner();
    }
    if (!current || !current->isA("MTrackEvent")) return false;
    auto* track = static_cast<MTrackEvent*>(current);
    if (!track->isLoopActive()) return false;
    TrackLoopHandler* loop = track->getLoopHandler();
    return loop && loop->getLoopEnd(nullptr) - loop->getLoopStart(nullptr) > 0.0;
}
