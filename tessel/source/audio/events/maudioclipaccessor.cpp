/*
 * Sets kMediaAccessorOpen on the clip when an accessor is made or copied and clears it in the
 * destructor, and moves an event within an accessor's list by taking it out and inserting it
 * again.
 */
#include "audio/events/maudioclipaccessor.h"

#include "audio/events/paudioclip.h"
#include "model/events/mevent.h"

MAudioClipAccessor::MAudioClipAccessor(PAudioClip* clip, int32 mode, MEventFilter* filter)
    : MListAccessor(clip, mode), clip(clip)
{
    if (clip) clip->setMediaFlags(PMediaDescriptor::kMediaAccessorOpen);
    if (filter) setFilter(filter);
}

MAudioClipAccessor::MAudioClipAccessor(const MAudioClipAccessor& other)
    : MListAccessor(other), clip(other.clip)
{
    if (clip) clip->setMediaFlags(PMediaDescriptor::kMediaAccessorOpen);
}

MAudioClipAccessor::~MAudioClipAccessor()
{
    if (clip) clip->clearMediaFlags(PMediaDescriptor::kMediaAccessorOpen);
}

bool MAudioClipAccessor::moveEventInList(MAccessor& accessor, MEvent* event, double position)
{
    if (!event) return false;
    if (event->getStart() == position) return true;
    // Taking the event out releases the list's reference; putting it back
    // takes over this one.
    event->retain();
    if (!accessor.remove(event))
    {
        event->releaseRef();
        return false;
    }
    // The start changes while the event is out of the list, so that the insert places it by the
    // new position.
    event->setStart(position);
    return accessor.insert(event);
}
