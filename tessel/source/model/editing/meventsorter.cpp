#include "model/editing/meventsorter.h"

#include "model/events/mevent.h"

MEventSorter::MEventSorter(MEvent* event) : event(event)
{
    if (!event) return;
    vertical = event->getVertical();
    priority = event->getPriority();
    start = event->getStart();
}

bool MEventSorter::operator<(const MEventSorter& other) const
{
    if (vertical != other.vertical) return vertical < other.vertical;
    if (priority != other.priority) return priority < other.priority;
    return start < other.start;
}

bool MEventSorter::operator==(const MEventSorter& other) const
{
    return vertical == other.vertical && priority == other.priority && start == other.start;
}
