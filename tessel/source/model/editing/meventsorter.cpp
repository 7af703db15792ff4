/*
 * Copies an event's three sort keys on construction and compares only those copies, so an event
 * changed later keeps its old rank until a new sorter is made; different events with equal keys
 * compare equal.
 */
#include "model/editing/meventsorter.h"

#include "model/events/mevent.h"

MEventSorter::MEventSorter(MEvent* event) : event(event)
{
    if (!event) return;
    vertical = event->getVertical();
    secondary = event->getSecondaryPosition();
    start = event->getStart();
}

bool MEventSorter::operator<(const MEventSorter& other) const
{
    if (vertical != other.vertical) return vertical < other.vertical;
    if (secondary != other.secondary) return secondary < other.secondary;
    return start < other.start;
}

bool MEventSorter::operator==(const MEventSorter& other) const
{
    return vertical == other.vertical && secondary == other.secondary && start == other.start;
}
