/*
 * Works out sub-commands on the first run from the events as they are then, and leaves running
 * them to MMacroCommand::doIt. The check for kCommandNew keeps later runs from computing again, so
 * they replay the same list. Events are copied out of the node under a read accessor that is
 * released before the sub-commands run, as those take write access. The two commands built on a
 * context hold a reference on it and drop it once their sub-commands are made.
 */
#include "model/commands/mpostcommands.h"

#include "base/messages/fmessage.h"
#include "base/object/cmref.h"
#include "model/access/maccessor.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmovecommand.h"
#include "model/commands/mreplacecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/editing/meventsorter.h"
#include "model/editing/mrange.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"

#include <algorithm>
#include <vector>

namespace
{

// Seconds no project reaches: the running end before any event and the
// lowest start before any span.
constexpr double kPostFarTime = 432000.0;

// A read accessor of a node for the caller, or null without one.
MAccessor* postReadAccessor(MDataNode* node)
{
    return node ? node->createAccessor(MAccessor::kRead) : nullptr;
}

// The events of a node in node order, read under the accessor.
std::vector<MEvent*> postEventsOf(MAccessor* accessor)
{
    // The list outlives the accessor, but its pointers carry no references.
    std::vector<MEvent*> events;
    accessor->first();
    while (MEvent* event = accessor->next())
        events.push_back(event);
    return events;
}

void postRelease(MEvent* event)
{
    if (event) event->releaseRef();
}

bool postSizeLocked(MEvent* event)
{
    return (event->getFlags() & MEvent::kSizeLocked) != 0;
}

} // namespace

// ---------------------------------------------------------------------------
// MShuffleMoveCommand

MShuffleMoveCommand::MShuffleMoveCommand(MDataNode* node, MEvent* reference, double distance,
                                         bool includeReference)
    : node(node), distance(distance), reference(reference), includeReference(includeReference)
{
}

void MShuffleMoveCommand::doIt()
{
    if (getState() == kCommandNew && reference)
    {
        // Read once, before any move has run, as the threshold for the loop below.
        const double from = reference->getStart();
        // The moves take write access when they run: the read access ends first.
        std::vector<MEvent*> events;
        {
            CmRef<MAccessor> access(postReadAccessor(node));
            if (access) events = postEventsOf(access.get());
        }
        for (MEvent* event : events)
        {
            // The comparison is by start alone and includes equal starts. With the reference at 10
            // and a distance of 2, an event at 8 stays, another at 10 goes to 12 and one at 14
            // goes to 16.
            if (event->getStart() < from) continue;
            if (event == reference && !includeReference) continue;
            // The target start is fixed here as an absolute time, so a replay no longer depends on
            // distance. The -1 leaves the vertical position alone.
            add(new MMoveInsideCommand(event, node, event->getStart() + distance, event->getPriority(), -1));
        }
    }
    MMacroCommand::doIt();
}

// ---------------------------------------------------------------------------
// MShuffleMoveVCommand

MShuffleMoveVCommand::MShuffleMoveVCommand(MDataNode* node, double from, double distance,
                                           MEvent* excludedEvent)
    : node(node), from(from), distance(distance)
{
    addExcluded(excludedEvent);
}

void MShuffleMoveVCommand::addExcluded(MEvent* event)
{
    if (event) excluded.add(event);
}

void MShuffleMoveVCommand::doIt()
{
    if (getState() == kCommandNew)
    {
        std::vector<MEvent*> events;
        {
            CmRef<MAccessor> access(postReadAccessor(node));
            if (access) events = postEventsOf(access.get());
        }
        for (MEvent* event : events)
        {
            // An event that starts exactly at the limit moves too. Exclusion goes by identity, not
            // by equal content.
            if (event->getStart() < from || excluded.containsIdentical(event)) continue;
            add(new MMoveInsideCommand(event, node, event->getStart() + distance, event->getPriority(), -1));
        }
    }
    MMacroCommand::doIt();
}

// ---------------------------------------------------------------------------
// MRemoveRangePostCommand

MRemoveRangePostCommand::MRemoveRangePostCommand(MContext* context, double start, double length,
                                                 int32 automationFill)
    : context(context), start(start), length(length), automationFill(automationFill)
{
    if (context) context->retain();
}

MRemoveRangePostCommand::MRemoveRangePostCommand(const MRemoveRangePostCommand& other)
    : MMacroCommand(other), context(other.context), start(other.start), length(other.length),
      automationFill(other.automationFill)
{
    if (context) context->retain();
}

MRemoveRangePostCommand::~MRemoveRangePostCommand()
{
    if (context) context->releaseRef();
}

void MRemoveRangePostCommand::doIt()
{
    if (getState() == kCommandNew && context)
    {
        {
            // Its block closes before the context is released and before the sub-commands run, so
            // the preparer is gone by then.
            MCommandPreparer preparer(context->getRoot(), this, false);
            MEvent* owner = context->getOwner();
            MEditMethods* methods = owner ? owner->getEditMethods() : nullptr;
            // The lane is sought only for a fill of 0 or more. If the owner's edit methods are of
            // another class, the cast gives null and the plain range delete runs instead; without
            // edit methods nothing is added.
            auto* lane = automationFill >= 0 ? dynamic_cast<MAutomationTrackEditMethods*>(methods) : nullptr;
            if (lane)
                lane->eraseRange(&preparer, context, start, length, false, nullptr, automationFill);
            else if (methods)
                methods->deleteRange(&preparer, context, start, length, false, nullptr, false);
        }
        // The parameters have served their purpose after the first run. Clearing the pointer keeps
        // the destructor from releasing it a second time, and getContext returns null from here
        // on.
        context->releaseRef();
        context = nullptr;
    }
    MMacroCommand::doIt();
}

// ---------------------------------------------------------------------------
// MRemoveOverlapsPostCommand

MRemoveOverlapsPostCommand::MRemoveOverlapsPostCommand(MContext* context, MEvent* edited) : context(context)
{
    if (context) context->retain();
    addEvent(edited);
}

MRemoveOverlapsPostCommand::MRemoveOverlapsPostCommand(const MRemoveOverlapsPostCommand& other)
    : MMacroCommand(other), context(other.context), trimEdited(other.trimEdited),
      editedEvents(other.editedEvents)
{
    if (context) context->retain();
}

MRemoveOverlapsPostCommand::~MRemoveOverlapsPostCommand()
{
    if (context) context->releaseRef();
}

void MRemoveOverlapsPostCommand::addEvent(MEvent* event)
{
    if (event) editedEvents.add(event);
}

void MRemoveOverlapsPostCommand::doIt()
{
    if (getState() == kCommandNew && context && editedEvents.count() > 0)
    {
        MDataNode* node = context->getContentNode();
        // Both passes only add sub-commands, which run at the end of doIt, so cutNeighbours still
        // measures the edited events by their untrimmed spans.
        if (trimEdited) trimEditedEvents(node);
        cutNeighbours(node);
        editedEvents.removeAll();
        context->releaseRef();
        context = nullptr;
    }
    MMacroCommand::doIt();
}

// Walks the sorted edited events and lets the earlier one win. With spans 0 to 4, 3 to 6 and 4 to
// 5, the second is split at 4 and replaced by its part from 4 to 6; the third ends before 6 and is
// removed.
void MRemoveOverlapsPostCommand::trimEditedEvents(MDataNode* node)
{
    MEventSorterArray sorted(editedEvents.count());
    for (int32 i = 0; i < editedEvents.count(); ++i)
        sorted.add(static_cast<MEvent*>(editedEvents.at(i)));

    double runningEnd = -kPostFarTime;
    for (int32 i = 0; i < sorted.count(); ++i)
    {
        MEvent* event = sorted.eventAt(i);
        // A size-locked event is neither trimmed nor counted in runningEnd, so the others are not
        // trimmed against it either.
        if (postSizeLocked(event)) continue;
        const double start = context->getEventStart(event);
        const double end = context->getEventEnd(event);
        if (start < runningEnd)
        {
            if (runningEnd <= end)
            {
                MEvent* left = nullptr;
                MEvent* right = nullptr;
                if (event->splitAt(context, runningEnd, left, right))
                {
                    // Only the part after runningEnd is wanted. If the split gives no right part,
                    // nothing of the event lies beyond it and the event is removed.
                    postRelease(left);
                    if (!right)
                    {
                        add(new MRemoveCommand(event, node));
                    }
                    else
                    {
                        // The replacement is a new event, so the selection has to be carried over
                        // by hand.
                        if (event->isSelected()) right->setSelected(true);
                        add(new MReplaceCommand(node, event, right));
                    }
                }
            }
            else
            {
                add(new MRemoveCommand(event, node));
            }
        }
        // The maximum matters when an event lies wholly inside an earlier one: its end must not
        // pull the running end back.
        runningEnd = std::max(runningEnd, end);
    }
}

// Collects the spans of the edited events, then cuts each of them out of the other events in the
// node. low and high enclose all the spans and serve to pass over distant events quickly.
void MRemoveOverlapsPostCommand::cutNeighbours(MDataNode* node)
{
    MRangeList ranges;
    double low = kPostFarTime;
    double high = 0.0;
    for (int32 i = 0; i < editedEvents.count(); ++i)
    {
        auto* event = static_cast<MEvent*>(editedEvents.at(i));
        const double start = context->getEventStart(event);
        const double end = context->getEventEnd(event);
        ranges.add(start, end);
        low = std::min(low, start);
        high = std::max(high, end);
    }
    // Without a span of some length there is nothing to cut, as with a single edited event of zero
    // length at 5, where low and high are both 5.
    if (!(low < high)) return;

    std::vector<MEvent*> events;
    {
        CmRef<MAccessor> access(postReadAccessor(node));
        if (!access) return;
        events = postEventsOf(access.get());
    }
    // Carries the edited events to each neighbour, and a neighbour that answers true keeps its
    // overlaps. One message serves the whole loop and is released after it.
    auto* ask = new FMessage("Should Keep Overlaps");
    ask->setObject("Others", &editedEvents, 0);

    for (MEvent* other : events)
    {
        if (editedEvents.containsIdentical(other)) continue;
        if (other->notify(*ask)) continue;
        const double start = context->getEventStart(other);
        const double end = context->getEventEnd(other);
        // Ending the loop here relies on the node keeping its events in order of start: once one
        // begins after high, so do the rest.
        if (start > high) break;
        if (end < low || postSizeLocked(other)) continue;

        // pieces gathers the parts of the neighbour that survive, and current is the part that the
        // next range cuts. For a neighbour from 0 to 10 and ranges 2 to 3 and 5 to 6, the first
        // range leaves 0 to 2 and 3 to 10; the second splits the latter into 3 to 5 and 6 to 10.
        // This needs the ranges in ascending order.
        std::vector<MEvent*> pieces;
        MEvent* current = other;
        auto dropPiece = [&pieces](MEvent* piece)
        {
            auto found = std::find(pieces.begin(), pieces.end(), piece);
            // The neighbour itself is never in the list, so when current is still the original
            // event it is not released here.
            if (found == pieces.end()) return;
            pieces.erase(found);
            postRelease(piece);
        };
        for (int32 r = 0; r < ranges.count(); ++r)
        {
            double rangeStart = 0.0;
            double rangeEnd = 0.0;
            ranges.get(r, rangeStart, rangeEnd);
            // start and end remain those of the whole neighbour, even after current has become one
            // of its pieces.
            if (start < rangeStart && rangeStart < end)
            {
                // The range begins inside: keep the head, and the tail when
                // the range ends inside too.
                if (!current) continue;
                MEvent* left = nullptr;
                MEvent* right = nullptr;
                if (current->splitAt(context, rangeStart, left, right))
                {
                    // The right half still contains the range, so it is of no use; the tail is cut
                    // from current by the second split.
                    postRelease(right);
                    pieces.push_back(left);
                }
                if (rangeEnd < end && current->splitAt(context, rangeEnd, left, right))
                {
                    postRelease(left);
                    pieces.push_back(right);
                }
                // Must follow both splits, since both cut the same event. A piece divided in this
                // way is replaced by its parts.
                dropPiece(current);
                current = pieces.empty() ? nullptr : pieces.back();
            }
            else if (rangeStart <= start && rangeEnd >= end && pieces.empty())
            {
                // Equal bounds count as covered, so a neighbour from 4 to 6 under a range from 4
                // to 6 goes entirely.
                add(new MRemoveCommand(other, node));
            }
            else if (start < rangeEnd && rangeEnd < end)
            {
                if (!current) continue;
                MEvent* left = nullptr;
                MEvent* right = nullptr;
                // The range covers the beginning but not the end, so only the tail remains: a
                // neighbour from 4 to 10 under a range from 2 to 6 keeps 6 to 10.
                if (current->splitAt(context, rangeEnd, left, right))
                {
                    dropPiece(current);
                    pieces.push_back(right);
                    current = right;
                    postRelease(left);
                }
            }
        }
        if (!pieces.empty())
        {
            // One command swaps the neighbour for all its surviving parts together, so they are
            // replayed and undone as a unit.
            auto* replace = new MReplaceCommand(node, other, nullptr);
            for (MEvent* piece : pieces)
                replace->addNewEvent(piece);
            add(replace);
        }
    }
    ask->releaseRef();
}
