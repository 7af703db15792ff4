// The edits of the events inside a container that go through a command
// preparer: single-event edits, gluing and the range edits over a span of
// global seconds [start, start + length).

#include "model/editing/meditmethods.h"

#include "base/containers/cmcontainer.h"
#include "base/object/cmref.h"
#include "model/access/maccessor.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mmovecommand.h"
#include "model/commands/mnodecommands.h"
#include "model/commands/mpostcommands.h"
#include "model/commands/mreplacecommand.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/mtimerangepair.h"
#include "model/events/mevent.h"
#include "model/events/mvirtualgroup.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

// The accessor an operation walks: the one handed in (whose reference the
// operation takes over) or a read accessor on the context's node.
class RangeWalk
{
public:
    // A null accessor combined with a null context, or with a context that has no content node,
    // leaves the walk empty: next() then answers null at once. That is why the operations below
    // can build their walk before they check the context. Doing it first also means a handed-in
    // accessor is taken over even when the operation returns early.
    RangeWalk(MAccessor* given, MContext* context) : accessor(given)
    {
        if (!accessor && context)
            if (MDataNode* node = context->getContentNode())
                accessor.reset(node->createAccessor(MAccessor::kRead));
    }

    MEvent* next() { return accessor ? accessor->next() : nullptr; }

private:
    CmRef<MAccessor> accessor;
};

bool hasFlag(MEvent* event, uint32 bit)
{
    // True when at least one of the given bits is set, so a combined mask asks for any of them,
    // not for all. The event must not be null.
    return (event->getFlags() & bit) != 0;
}

// Drops one piece of a split that the edit does not keep.
void dropPiece(MEvent* piece)
{
    if (piece) piece->releaseRef();
}

} // namespace

// The answer is the preparer's own, so false can mean a missing argument as well as a removal that
// the preparer did not accept.
bool MEditMethods::removeEvent(MCommandPreparer* preparer, MContext* context, MEvent* event)
{
    return preparer && event && preparer->prepareRemove(event, context, false, false);
}

bool MEditMethods::mute(MCommandPreparer* preparer, MContext* context, MEvent* event, bool muted)
{
    // Only kLocked blocks muting; a position or size lock alone is not looked at. The context may
    // be null, in which case the command simply gets no node.
    if (!preparer || !event || hasFlag(event, MEvent::kLocked)) return false;
    preparer->addCommand(new MMuteCommand(event, context ? context->getContentNode() : nullptr, muted));
    return true;
}

// Moves or sizes one edge of an event to a global time. The kEditEnd bit picks the edge and
// kEditSize picks sizing over moving. The time is turned into the context's local units first,
// because both the comparison and the prepare calls work on local values.
bool MEditMethods::setEventTime(int32 mode, MEvent* event, MContext* context, MCommandPreparer* preparer,
                                double time)
{
    if (!event || !context || !preparer) return false;
    const bool atEnd = (mode & kEditEnd) != 0;
    // Stretching is decided before anything else, so the adjust and size bits have no effect once
    // kEditStretch is set. It writes into the preparer's macro and its result is returned
    // directly.
    if (mode & kEditStretch) return sizeStretched(event, context, preparer->getMacro(), time, !atEnd);
    // Both bits have to be present, hence the comparison with the full mask. The fit runs before
    // the current edge is read below, so the comparison sees the event as the fit left it.
    if ((mode & (kEditAdjust | kEditSize)) == (kEditAdjust | kEditSize)) event->fitToContext(context, time);
    const double local = context->toLocalTime(time);
    const double current = atEnd ? context->getEventLocalEnd(event) : event->getStart();
    // An edge that is already at the wanted local time adds no command, and the false tells the
    // caller that nothing was prepared. The comparison is exact, without a tolerance.
    if (current == local) return false;
    if (mode & kEditSize)
    {
        if (atEnd)
            preparer->prepareSizeEnd(event, context, local, nullptr);
        else
            preparer->prepareSizeStart(event, context, local);
    }
    else if (atEnd)
        preparer->prepareMoveEnd(event, context, local);
    else
        preparer->prepareMoveStart(event, context, local);
    return true;
}

// Only ever pulls an edge inwards. For an event from 2 s to 6 s, a start trim to 3 s is prepared,
// while one to 1 s or to exactly 2 s returns false. In a test run the preparer may be null, since
// it is then never touched.
bool MEditMethods::trimEdge(MCommandPreparer* preparer, bool atStart, MEvent* event, MContext* context,
                            double time, bool testOnly)
{
    if (!event || !context || (!testOnly && !preparer)) return false;
    if (atStart)
    {
        // Written as a negated greater-than so that a time that is not a number is refused too;
        // the end test below has the same form.
        if (!(time > context->getEventStart(event))) return false;
        if (!testOnly) preparer->prepareSizeStart(event, context, context->toLocalTime(time));
        return true;
    }
    if (!(time < context->getEventEnd(event))) return false;
    if (!testOnly) preparer->prepareSizeEnd(event, context, context->toLocalTime(time), nullptr);
    return true;
}

// Joins the events pairwise in the container's order. With A, B and C, A takes in B to give AB,
// then AB takes in C to give ABC; AB is released on the way, and one replace command swaps A, B
// and C for ABC.
bool MEditMethods::glue(MCommandPreparer* preparer, CmContainer& events, MContext* context)
{
    if (!preparer || !context || events.count() < 2) return false;
    if (MEvent* track = context->getTrack(); track && track->isLocked()) return false;

    std::vector<MEvent*> joined;
    MEvent* result = nullptr;
    std::unique_ptr<CmIterator> walk(events.newIterator());
    while (walk && !walk->done())
    {
        CmObject* object = walk->next();
        // A foreign object ends the walk instead of being skipped, so what was joined up to that
        // point is still used.
        if (!object || !object->isA("MEvent")) break;
        auto* event = static_cast<MEvent*>(object);
        if (!result)
        {
            result = event;
            joined.push_back(event);
            continue;
        }
        // A null answer stops the joining but keeps what has been achieved. If AB cannot take in
        // C, then AB replaces A and B, and C stays untouched because it never enters the joined
        // list.
        MEvent* made = result->glue(context, event);
        if (!made) break;
        // Only the first event is the caller's; joined results in between are ours.
        if (result != joined.front()) result->releaseRef();
        result = made;
        joined.push_back(event);
    }
    // Reached with a single usable event or when the very first join failed. The result is then
    // still the caller's own event, which must be neither released nor put into a command as its
    // own replacement.
    if (!result || result == joined.front()) return false;

    auto* command = new MReplaceCommand(context->getContentNode(), nullptr, nullptr);
    for (MEvent* event : joined)
        command->addOldEvent(event);
    command->addNewEvent(result);
    preparer->addCommand(command);
    return true;
}

// Gives the event a clone of its child node, so that it no longer works on the node it had before.
bool MEditMethods::replaceChildNode(MCommandPreparer* preparer, MContext* context, MEvent* event)
{
    MDataNode* node = event ? event->getChildNode() : nullptr;
    if (!preparer || !node) return false;
    CmObject* made = node->clone();
    if (!made) return false;
    auto* copy = static_cast<MDataNode*>(made);
    preparer->addCommand(new MSetNodeCommand(event, context ? context->getContentNode() : nullptr, copy));
    // Gives up the reference that clone() returned. The copy lives on through the command, so this
    // has to come after the command has been built.
    copy->releaseRef();
    return true;
}

// ----- Range edits -----

bool MEditMethods::insertTime(MCommandPreparer* preparer, MContext* context, const MTimeRangePair& range,
                              bool testOnly, bool keepLocalDistance, MAccessor* accessor, int32 /*extra*/,
                              const MBarsRecord* /*bars*/)
{
    // The walk comes before the checks so that the accessor's reference is settled on every path,
    // including the early returns.
    RangeWalk walk(accessor, context);
    const double start = range.getSecondsRange().getStart();
    const double length = range.getSecondsRange().getLength();
    if (!context || !(length > 0.0) || (!testOnly && !preparer)) return false;

    // The two kinds of domain shift later events differently. In a linear one the new start is
    // worked out from global seconds; in a musical one the span's musical length is added to the
    // local start, and that length is left at zero when it will not be needed.
    const bool linear = !context->getDomain().isMusical();
    const double ppqLength = linear ? 0.0 : range.getPpqRange().getLength();
    const double localLength =
        keepLocalDistance ? context->toLocalTime(start + length) - context->toLocalTime(start) : 0.0;
    MDataNode* node = context->getContentNode();

    // Inserting 2 s at 4 s: an event from 3 s to 7 s is cut into 3 to 4 and 4 to 7, and the right
    // piece then moves to 6 to 9. An event from 5 s on moves as a whole to 7 s. One that ends
    // exactly at 4 s fits neither branch and stays.
    while (MEvent* event = walk.next())
    {
        const double eventStart = context->getEventStart(event);
        const double eventEnd = context->getEventEnd(event);
        if (eventStart < start && eventEnd > start)
        {
            // The locks are checked before the test answer, so a test run reports false when the
            // first affected event is locked. In a real run the walk ends here too, and commands
            // added for earlier events remain in the preparer.
            if (hasFlag(event, MEvent::kLocked)) return false;
            if (testOnly) return true;
            MEvent* left = nullptr;
            MEvent* right = nullptr;
            // An event that cannot be split stays as it is: a split command
            // without pieces would remove it.
            if (!event->splitAt(context, start, left, right) || !left || !right)
            {
                dropPiece(left);
                dropPiece(right);
                continue;
            }
            // The right piece is moved directly, not by a command, because it is not in the
            // container yet; the split command brings it in at its final place.
            context->moveEventTo(right, start + length, false);
            auto* split = new MSplitCommand(node, event, left, right);
            split->setStructural(true);
            preparer->addCommand(split);
        }
        else if (eventStart >= start)
        {
            // An event that only moves is held back by the position lock, whereas the cut above
            // asks for the full lock.
            if (hasFlag(event, MEvent::kPositionLocked)) return false;
            if (testOnly) return true;
            double moved;
            // Keeping the local distance adds the same local amount to every later event, measured
            // once at the insertion point. Otherwise the shift follows the domain, as chosen
            // above.
            if (keepLocalDistance)
                moved = event->getStart() + localLength;
            else if (linear)
                moved = context->toLocalTime(eventStart + length);
            else
                moved = event->getStart() + ppqLength;
            preparer->addCommand(new MMoveInsideCommand(event, node, moved, event->getPriority(), -1));
        }
    }
    // A real run answers true even when no event was affected; a test run that gets this far found
    // nothing to do and answers false.
    return !testOnly;
}

// Removes the span and closes the gap. With the span 4 s to 6 s, an event at 3 to 9 becomes 3 to 4
// plus a tail 6 to 9 moved to 4 to 7; one at 5 to 9 becomes 4 to 7; one at 4 to 5 goes; one at 8
// to 9 moves to 6 to 7. The walk never breaks off early, since everything behind the span has to
// move.
bool MEditMethods::deleteTime(MCommandPreparer* preparer, MContext* context, double start, double length,
                              bool testOnly, bool keepLocalDistance, MAccessor* accessor, int32 /*extra*/,
                              const MBarsRecord* /*bars*/)
{
    RangeWalk walk(accessor, context);
    if (!context || !(length > 0.0) || (!testOnly && !preparer)) return false;
    const double end = start + length;
    const double localLength = context->toLocalTime(end) - context->toLocalTime(start);
    MDataNode* node = context->getContentNode();

    // The piece from the span's end on, moved to the span's start; null when
    // the event cannot be split there.
    auto tailFromEnd = [&](MEvent* event) -> MEvent*
    {
        MEvent* left = nullptr;
        MEvent* right = nullptr;
        // The cut is made on the whole event at the span's end, independently of the cut at the
        // span's start, so the order of the two does not matter. The caller gets the returned
        // piece's reference and hands it to a replace command.
        if (!event->splitAt(context, end, left, right) || !right)
        {
            dropPiece(left);
            dropPiece(right);
            return nullptr;
        }
        dropPiece(left);
        context->moveEventTo(right, start, false);
        return right;
    };

    while (MEvent* event = walk.next())
    {
        // Such an event is passed over altogether: it is neither cut nor removed, and it does not
        // move up when the gap closes.
        if (!event->isRemovable()) continue;
        const double eventStart = context->getEventStart(event);
        const double eventEnd = context->getEventEnd(event);
        // Tested first, so an event of zero length exactly at the span's end moves to the span's
        // start instead of counting as inside and being removed.
        if (eventStart >= end)
        {
            if (testOnly) return true;
            const double moved = keepLocalDistance ? event->getStart() - localLength
                                                   : context->toLocalTime(eventStart - length);
            preparer->addCommand(new MMoveInsideCommand(event, node, moved, event->getPriority(), -1));
        }
        else if (eventStart < start && start < eventEnd)
        {
            if (testOnly) return true;
            // Prepared even when a split fails: the event then goes.
            auto* replace = new MReplaceCommand(node, event, nullptr);
            MEvent* left = nullptr;
            MEvent* right = nullptr;
            if (event->splitAt(context, start, left, right))
            {
                dropPiece(right);
                if (left) replace->addNewEvent(left);
            }
            if (eventEnd > end)
                if (MEvent* tail = tailFromEnd(event)) replace->addNewEvent(tail);
            preparer->addCommand(replace);
        }
        else if (eventStart >= start && eventEnd <= end)
        {
            if (testOnly) return true;
            preparer->prepareRemove(event, context, false, false);
        }
        else if (eventStart < end && end < eventEnd)
        {
            if (testOnly) return true;
            auto* replace = new MReplaceCommand(node, event, nullptr);
            if (MEvent* tail = tailFromEnd(event)) replace->addNewEvent(tail);
            preparer->addCommand(replace);
        }
    }
    return !testOnly;
}

// ----- Play ranges: they move and size, never split -----

bool MPlayRangeTrackEditMethods::insertTime(MCommandPreparer* preparer, MContext* context,
                                            const MTimeRangePair& range, bool testOnly,
                                            bool keepLocalDistance, MAccessor* accessor, int32 /*extra*/,
                                            const MBarsRecord* /*bars*/)
{
    // Works like the general version except for events that reach across the insertion point:
    // these grow by the inserted length and stay in one piece.
    RangeWalk walk(accessor, context);
    const double start = range.getSecondsRange().getStart();
    const double length = range.getSecondsRange().getLength();
    if (!context || !(length > 0.0) || (!testOnly && !preparer)) return false;
    const double localLength = context->toLocalTime(start + length) - context->toLocalTime(start);
    MDataNode* node = context->getContentNode();
    while (MEvent* event = walk.next())
    {
        const double eventStart = context->getEventStart(event);
        const double eventEnd = context->getEventEnd(event);
        if (eventStart >= start)
        {
            if (hasFlag(event, MEvent::kPositionLocked)) return false;
            if (testOnly) return true;
            const double moved = keepLocalDistance ? event->getStart() + localLength
                                                   : context->toLocalTime(eventStart + length);
            preparer->addCommand(new MMoveInsideCommand(event, node, moved, event->getPriority(), -1));
        }
        else if (eventEnd > start)
        {
            if (hasFlag(event, MEvent::kLocked)) return false;
            if (testOnly) return true;
            // A local length, taken from the shifted global end to the unchanged local start.
            // Inserting 2 s into a range from 3 s to 7 s puts its end at 9 s.
            const double grown = context->toLocalTime(eventEnd + length) - event->getStart();
            auto* size = new MSizeCommand(event, node, 0.0, grown, 0.0, false);
            // The command takes start, length and offset together. Clearing these two flags leaves
            // the length as the value to apply, so the zeros passed for start and offset are only
            // placeholders.
            size->clearFlags(MSizeCommand::kSizeStart | MSizeCommand::kSizeOffset);
            preparer->addCommand(size);
        }
    }
    return !testOnly;
}

bool MPlayRangeTrackEditMethods::deleteTime(MCommandPreparer* preparer, MContext* context, double start,
                                            double length, bool testOnly, bool keepLocalDistance,
                                            MAccessor* accessor, int32 /*extra*/, const MBarsRecord* /*bars*/)
{
    RangeWalk walk(accessor, context);
    if (!context || !(length > 0.0) || (!testOnly && !preparer)) return false;
    const double end = start + length;
    const double localLength = context->toLocalTime(end) - context->toLocalTime(start);
    MDataNode* node = context->getContentNode();
    while (MEvent* event = walk.next())
    {
        const double eventStart = context->getEventStart(event);
        const double eventEnd = context->getEventEnd(event);
        if (eventStart >= end)
        {
            if (testOnly) return true;
            const double moved = keepLocalDistance ? event->getStart() - localLength
                                                   : context->toLocalTime(eventStart - length);
            preparer->addCommand(new MMoveInsideCommand(event, node, moved, event->getPriority(), -1));
        }
        else if (eventStart >= start && eventEnd <= end)
        {
            if (testOnly) return true;
            preparer->prepareRemove(event, context, false, false);
        }
        else if (eventStart < start && eventEnd > start)
        {
            if (testOnly) return true;
            // Up to the span's start, and what lies beyond its end.
            const double kept = (start - eventStart) + std::max(0.0, eventEnd - end);
            auto* size = new MSizeCommand(
                event, node, 0.0, context->toLocalTime(eventStart + kept) - event->getStart(), 0.0, false);
            size->clearFlags(MSizeCommand::kSizeStart | MSizeCommand::kSizeOffset);
            preparer->addCommand(size);
        }
        else if (eventStart < end && eventEnd > end)
        {
            // The start lies in the span and the end behind it. What remains begins at the span's
            // start: with 4 s to 6 s removed, a range from 5 to 9 becomes 4 to 7. The start flag
            // stays set this time, because the start really changes.
            if (testOnly) return true;
            const double newStart = context->toLocalTime(start);
            auto* size = new MSizeCommand(
                event, node, newStart, context->toLocalTime(start + (eventEnd - end)) - newStart, 0.0, false);
            size->clearFlags(MSizeCommand::kSizeOffset);
            preparer->addCommand(size);
        }
    }
    return !testOnly;
}

// Clears the span without moving what lies behind it, unless the preparer is in shuffle mode. An
// event that cannot be split stays whole here, whereas deleteTime lets it go.
bool MEditMethods::deleteRange(MCommandPreparer* preparer, MContext* context, double start, double length,
                               bool testOnly, MAccessor* accessor, bool force)
{
    RangeWalk walk(accessor, context);
    if (!context || !(length > 0.0) || (!testOnly && !preparer)) return false;
    const double end = start + length;
    MDataNode* node = context->getContentNode();

    // Removals must not shuffle by themselves; the gap closes once, behind
    // every other command of the edit.
    bool shuffled = false;
    if (!testOnly)
    {
        // The mode is remembered and switched back at the end. The returns inside the loop are all
        // in test runs, which never change it; a new return in a real run would have to restore it
        // as well.
        shuffled = preparer->isShuffle();
        preparer->setShuffle(false);
        if (shuffled)
        {
            const double localStart = context->toLocalTime(start);
            const double localEnd = context->toLocalTime(end);
            // The distance is negative: for a span of 4 to 6 in local units, the events from 4 on
            // move by 4 - 6 = -2.
            preparer->addPostCommand(
                new MShuffleMoveVCommand(node, localStart, localStart - localEnd, nullptr));
        }
    }

    while (MEvent* event = walk.next())
    {
        if (event->isRecordingFlag()) continue;
        // Forcing replaces the general removability test by the position lock alone, so that lock
        // still protects an event.
        if (force ? hasFlag(event, MEvent::kPositionLocked) : !event->isRemovable()) continue;
        const double eventStart = context->getEventStart(event);
        const double eventEnd = context->getEventEnd(event);
        // Point events are handled before the break below because they count at both limits: one
        // exactly at the span's end is removed, while a longer event that starts there is outside.
        // Both breaks rely on the walk delivering events in order of their starts.
        if (event->isPointEvent())
        {
            if (eventStart > end) break;
            if (eventStart >= start)
            {
                if (testOnly) return true;
                preparer->prepareRemove(event, context, force, false);
            }
            continue;
        }
        if (eventStart >= end) break;
        if (eventStart < start && start < eventEnd)
        {
            if (testOnly) return true;
            MEvent* head = nullptr;
            MEvent* rest = nullptr;
            if (!event->splitAt(context, start, head, rest) || !head)
            {
                dropPiece(head);
                dropPiece(rest);
                continue;
            }
            dropPiece(rest);
            MEvent* tail = nullptr;
            if (eventEnd > end)
            {
                MEvent* middle = nullptr;
                // The command is only built once all needed pieces exist, so a failed second cut
                // leaves no half-finished replacement. With the span 4 s to 6 s, an event from 3
                // to 9 ends up as 3 to 4 and 6 to 9, and the middle is dropped.
                if (!event->splitAt(context, end, middle, tail) || !tail)
                {
                    // The event stays whole.
                    dropPiece(middle);
                    dropPiece(tail);
                    dropPiece(head);
                    continue;
                }
                dropPiece(middle);
            }
            auto* replace = new MReplaceCommand(node, event, nullptr);
            if (tail) replace->addNewEvent(tail);
            replace->addNewEvent(head);
            preparer->addCommand(replace);
        }
        else if (eventStart >= start && eventEnd <= end)
        {
            if (testOnly) return true;
            preparer->prepareRemove(event, context, force, false);
        }
        else if (eventStart < end && end < eventEnd)
        {
            if (testOnly) return true;
            MEvent* left = nullptr;
            MEvent* right = nullptr;
            if (!event->splitAt(context, end, left, right) || !right)
            {
                dropPiece(left);
                dropPiece(right);
                continue;
            }
            dropPiece(left);
            preparer->addCommand(new MReplaceCommand(node, event, right));
        }
    }
    if (testOnly) return false;
    preparer->setShuffle(shuffled);
    return true;
}

// Pulls in the edges that cross the span's limits and leaves other events alone, including those
// entirely outside. With the span 4 s to 8 s, an event from 2 to 9 is sized to 4 to 8, and one
// from 5 to 6 keeps its size.
bool MEditMethods::cropRange(MCommandPreparer* preparer, MContext* context, double start, double length,
                             bool testOnly, MAccessor* accessor)
{
    RangeWalk walk(accessor, context);
    if (!context || !(length > 0.0) || (!testOnly && !preparer)) return false;
    const double end = start + length;
    const double localStart = context->toLocalTime(start);
    const double localEnd = context->toLocalTime(end);

    while (MEvent* event = walk.next())
    {
        const double eventStart = context->getEventStart(event);
        const double eventEnd = context->getEventEnd(event);
        if (eventStart >= end) break;
        if (hasFlag(event, MEvent::kSizeLocked)) continue;
        if (testOnly)
        {
            if (eventEnd >= start && eventStart <= end) return true;
            continue;
        }
        if (eventStart < start && start < eventEnd)
        {
            preparer->prepareSizeStart(event, context, localStart);
            // The end is sized on top of the start change prepared just before, so the new local
            // start is handed along; the branch below changes only the end and passes null.
            if (eventEnd > end) preparer->prepareSizeEnd(event, context, localEnd, &localStart);
        }
        else if (eventStart < end && end < eventEnd)
            preparer->prepareSizeEnd(event, context, localEnd, nullptr);
    }
    return !testOnly;
}

// Unlike the other range edits, this one accepts a length of zero, which means a single cut at the
// start. With 4 s to 6 s, an event from 3 to 9 is cut at both times and one from 5 to 9 only at 6.
bool MEditMethods::splitRange(MCommandPreparer* preparer, MContext* context, double start, double length,
                              bool testOnly, bool selectedOnly, MAccessor* accessor)
{
    RangeWalk walk(accessor, context);
    if (!context || length < 0.0 || (!testOnly && !preparer)) return false;
    const double end = start + length;
    MRoot* root = context->getRoot();

    std::vector<MEvent*> splitEvents;
    std::vector<MVirtualGroupEvent*> groups;
    auto chosen = [&](MEvent* event)
    { return !selectedOnly || event->isSelected() || isSelectedThroughOwner(event, context); };

    while (MEvent* event = walk.next())
    {
        if (!canSplit(event)) continue;
        const double eventStart = context->getEventStart(event);
        const double eventEnd = context->getEventEnd(event);
        if (eventStart >= end) break;
        if (testOnly)
        {
            if (eventEnd >= start && eventStart <= end) return true;
            continue;
        }
        bool split = false;
        if (eventStart < start && start < eventEnd)
        {
            if (!chosen(event)) continue;
            MSplitCommand* command = preparer->prepareSplit(event, context, start);
            // The second cut is added to the same split command, because the event must be
            // replaced by its three pieces in one step. With a length of zero, both times are
            // equal and one cut is enough.
            if (eventEnd > end && length > 0.0) preparer->addSplitTime(command, end);
            split = true;
        }
        else if (eventStart < end && end < eventEnd)
        {
            if (!chosen(event)) continue;
            preparer->prepareSplit(event, context, end);
            split = true;
        }
        if (!split) continue;
        splitEvents.push_back(event);
        // Each group is noted once, however many of its members were cut. The groups are dealt
        // with after the walk, when it is known which members already have a split command.
        if (event->isInGroup() && root)
            if (MVirtualGroupEvent* group = root->findVirtualGroupOf(event);
                group && std::find(groups.begin(), groups.end(), group) == groups.end())
                groups.push_back(group);
    }
    if (testOnly) return false;

    // The other members of a group that was cut are cut with it.
    MDataNode* node = context->getContentNode();
    for (MVirtualGroupEvent* group : groups)
    {
        MAccessor* members = group->createChildAccessor(MAccessor::kRead);
        if (!members) continue;
        std::vector<MEvent*> others;
        // Members in other containers are left out, and so are those already cut above, which
        // would otherwise get a second split command.
        while (MEvent* member = members->next())
            if (member->getParentNode() == node &&
                std::find(splitEvents.begin(), splitEvents.end(), member) == splitEvents.end())
                others.push_back(member);
        members->release();
        for (MEvent* member : others)
            preparer->prepareSplit(member, context, start);
    }
    return true;
}

// Climbs from the context's track to the track that owns its parent node, and so on, asking each
// level whether it makes this event count as selected. The climb ends with false at the first
// owner that is not a track event.
bool MEditMethods::isSelectedThroughOwner(MEvent* event, MContext* context)
{
    MEvent* owner = context ? context->getTrack() : nullptr;
    while (owner)
    {
        MEditMethods* methods = owner->getEditMethods();
        if (methods && methods->isSelectedViaFolder(owner, event, context)) return true;
        MDataNode* node = owner->getParentNode();
        MEvent* next = node ? node->getFirstOwner() : nullptr;
        if (!next || !next->isA("MTrackEvent")) return false;
        owner = next;
    }
    return false;
}
