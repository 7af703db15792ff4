// The operations of MEvent that change an event's shape or search below it:
// splitting, the limits of sizing and moving, and filtered searches of a
// subtree. All times are global times of the context handed in.

#include "base/containers/cmlinkedlist.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/events/meventfilter.h"

#include <limits>

namespace
{

// Sizing keeps at least this much of an event.
constexpr double kSmallestSize = 0.0001;
// Where an event may end at the latest: 100 days.
constexpr double kLatestEnd = 8640000.0;

// No filter accepts every event, as with accessors.
bool accepted(MEventFilter* filter, MEvent* event)
{
    return !filter || filter->accepts(event);
}

} // namespace

// The event itself stays as it is: both halves are duplicates, and the caller takes over one
// reference to each. An event from 2 to 10 split at 5 gives a distance of 3, which is the length
// of the head and the amount trimmed off the start of the tail.
bool MEvent::splitAt(MContext* context, double time, MEvent*& left, MEvent*& right)
{
    if (!context) return false;
    const double start = context->getEventStart(this);
    const double end = context->getEventEnd(this);
    // Both bounds are strict, so a split at the very start or end is refused; written as a
    // negation, the test turns down a NaN time too.
    if (!(start < time && time < end)) return false;
    const double distance = time - start;

    MEvent* head = duplicate(0);
    MEvent* tail = duplicate(0);
    if (!head || !tail)
    {
        if (head) head->releaseRef();
        if (tail) tail->releaseRef();
        return false;
    }
    context->setEventLength(head, distance);
    head->setRoot(getChildRoot());
    context->trimEventStart(tail, distance);
    tail->setRoot(getChildRoot());
    left = head;
    right = tail;
    return true;
}

bool MEvent::getSizeLimits(MContext* context, int32 /*mode*/, double& lowestStart, double& highestStart,
                           double& lowestEnd, double& highestEnd)
{
    if (!context) return false;
    lowestStart = 0.0;
    // Each edge is limited by the opposite one: an event from 10 to 14 may start at 13.9999 at the
    // latest and end at 10.0001 at the earliest.
    highestStart = context->getEventEnd(this) - kSmallestSize;
    lowestEnd = context->getEventStart(this) + kSmallestSize;
    highestEnd = kLatestEnd;
    return true;
}

bool MEvent::getPositionLimits(MContext* /*context*/, double& lowest, double& highest)
{
    // lowest() is the most negative double; min() would be a tiny positive one and rule out zero
    // and everything below it.
    lowest = std::numeric_limits<double>::lowest();
    highest = std::numeric_limits<double>::max();
    return true;
}

bool MEvent::getSlipRange(MContext* /*context*/, double& lowest, double& highest)
{
    lowest = std::numeric_limits<double>::lowest();
    highest = std::numeric_limits<double>::max();
    return true;
}

// ---------------------------------------------------------------------------
// Searches

bool MEvent::collectMatchingBreadthFirst(MEventFilter* filter, MEvent* event, CmContainer& list,
                                         bool stopAtFirst)
{
    // The result tells whether the list holds anything, earlier entries included, so with
    // stopAtFirst the list has to start out empty for true to mean a match.
    if (!event || !event->getChildNode()) return list.count() > 0;
    if (MAccessor* accessor = event->createChildAccessor(MAccessor::kRead))
    {
        while (MEvent* child = accessor->next())
        {
            if (!accepted(filter, child)) continue;
            list.add(child);
            if (stopAtFirst)
            {
                accessor->release();
                return true;
            }
        }
        // The first pass used the accessor up, so it is rewound before going down. Each child's
        // subtree is finished before the next child's: with A and B as children, a1 under A, x
        // under a1 and b1 under B, the order is A, B, a1, x, b1.
        accessor->first();
        while (MEvent* child = accessor->next())
        {
            if (collectMatchingBreadthFirst(filter, child, list, stopAtFirst) && stopAtFirst)
            {
                accessor->release();
                return true;
            }
        }
        accessor->release();
    }
    return list.count() > 0;
}

bool MEvent::collectMatchingDepthFirst(MEventFilter* filter, MEvent* event, CmContainer& list,
                                       bool stopAtFirst)
{
    if (!event || !event->getChildNode()) return list.count() > 0;
    if (MAccessor* accessor = event->createChildAccessor(MAccessor::kRead))
    {
        while (MEvent* child = accessor->next())
        {
            if (accepted(filter, child))
            {
                list.add(child);
                if (stopAtFirst)
                {
                    accessor->release();
                    return true;
                }
            }
            // Descends whether or not the child was accepted: the filter picks events but does not
            // cut off branches.
            if (collectMatchingDepthFirst(filter, child, list, stopAtFirst) && stopAtFirst)
            {
                accessor->release();
                return true;
            }
        }
        accessor->release();
    }
    return list.count() > 0;
}

bool MEvent::collectMatching(MEvent* event, MEventFilter* filter, CmContainer& list, bool depthFirst)
{
    if (!event) return list.count() > 0;
    // The searches test only what lies below the event they get, so the event itself is tested
    // here.
    if (accepted(filter, event)) list.add(event);
    return depthFirst ? collectMatchingDepthFirst(filter, event, list, false)
                      : collectMatchingBreadthFirst(filter, event, list, false);
}

MEvent* MEvent::findFirstMatching(MEvent* event, MEventFilter* filter, bool depthFirst)
{
    if (!event) return nullptr;
    if (accepted(filter, event)) return event;
    CmLinkedList found;
    const bool any = depthFirst ? collectMatchingDepthFirst(filter, event, found, true)
                                : collectMatchingBreadthFirst(filter, event, found, true);
    // The list began empty and the search stops at its first hit, so at(0) is that hit; the caller
    // gets no reference with it.
    return any ? static_cast<MEvent*>(found.at(0)) : nullptr;
}
