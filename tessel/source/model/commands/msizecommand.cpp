/*
 * Changes start, length and offset of one event, with flag bits telling which of the three a
 * command applies. A run swaps the stored values with the event's own, so running the same command
 * again restores the event. The derived commands only work out the values at construction, from a
 * dragged start or end in a context, and narrow the bits to what they change. Where event and
 * context count in different domains, they convert both positions by way of global seconds before
 * subtracting.
 */
#include "model/commands/msizecommand.h"

#include "base/containers/cmcontainer.h"
#include "model/commands/mwriteaccess.h"
#include "model/contexts/mcontext.h"

#include <cstring>

namespace
{

// Same kind of domain: the same type and period. Musical domains of other
// tracks still count in the same units.
bool sameKindOfDomain(const TTimeDomain& a, const TTimeDomain& b)
{
    // When this holds, positions of the two domains can be subtracted directly without going
    // through seconds.
    return a.getType() == b.getType() && a.getPeriod() == b.getPeriod();
}

// A global time (seconds) counted in the domain.
double secondsIn(const TTimeDomain& domain, double seconds)
{
    return TTimeDomain::convert(TTimeDomain::secondsDomain, domain, seconds);
}

} // namespace

// ---------------------------------------------------------------------------
// MSizeCommand

MSizeCommand::MSizeCommand(MEvent* event, MDataNode* node, double start, double length, double offset,
                           bool adjust)
    : start(start), length(length), offset(offset), adjust(adjust), event(event), node(node)
{
    // All three values apply at first; derived commands narrow this in their own constructors.
    setFlags(kSizeBits);
}

void MSizeCommand::applyStart(double value)
{
    // Sets the bit along with the value, so a command narrowed to other values starts to apply
    // this one too.
    start = value;
    setFlags(kSizeStart);
}

void MSizeCommand::applyLength(double value)
{
    length = value;
    setFlags(kSizeLength);
}

void MSizeCommand::applyOffset(double value)
{
    offset = value;
    setFlags(kSizeOffset);
}

void MSizeCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    if (nodes && node) nodes->add(node);
    if (events && event) events->add(event);
}

// Nothing is copied from the newer command. After its run this one holds the values from before
// the gesture, and those are what an undo needs; the newest values are already in the event.
// Different bits prevent a union, because this command could not restore a value it does not
// apply.
bool MSizeCommand::uniteWith(MCommand* newer)
{
    if (!newer || std::strcmp(newer->className(), className()) != 0) return false;
    const auto* other = static_cast<const MSizeCommand*>(newer);
    return other->event == event && other->node == node &&
           (other->getFlags() & kSizeBits) == (getFlags() & kSizeBits);
}

void MSizeCommand::doIt()
{
    if (!event)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    const double currentStart = event->getStart();
    const double currentLength = event->getLength();
    const double currentOffset = event->getOffset();

    // Only values whose bit is set are compared, and exactly. A run that would change nothing
    // leaves no undo step and asks for no write access.
    const bool changes = ((flags & kSizeStart) && start != currentStart) ||
                         ((flags & kSizeLength) && length != currentLength) ||
                         ((flags & kSizeOffset) && offset != currentOffset);
    if (!changes)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    MWriteAccess access(node);
    if (!access)
    {
        clearFlags(kCommandUndoable);
        return;
    }

    MEventCarrier carrier(event);
    const bool moves = (flags & kSizeStart) != 0;
    bool removed = false;
    // An event whose start changes is taken out of the node first and put back afterwards, so its
    // place is not altered while the node holds it. Other changes leave it in the node and are
    // announced instead.
    if (moves)
        removed = carrier.remove(*access.get());
    else
        node->notifyEventChanged(event, true);

    if (moves)
    {
        event->setStart(start);
        // Only an undo hands the event the distance it moved back.
        if (adjust && state == kCommandDone) event->setExtraValue(currentStart - start);
    }
    if (flags & kSizeLength) event->setLength(length);
    if (flags & kSizeOffset) event->setOffset(offset);

    // The swap that makes the command its own reverse: after a move from 10 to 14 it holds 10, and
    // after the next run 14 again. Values without their bit are overwritten too, but are neither
    // compared nor applied.
    start = currentStart;
    length = currentLength;
    offset = currentOffset;

    if (moves)
    {
        // An event that could not be removed is not inserted, so it cannot end up in the node
        // through this command.
        if (removed) carrier.insert(*access.get());
    }
    else if (flags & kSizeLength)
    {
        // Announced a second time, now with the new length; the call above came while the event
        // still had the old one.
        node->notifyEventChanged(event, true);
    }
}

// ---------------------------------------------------------------------------
// Lengths and offsets

MLengthCommand::MLengthCommand(MEvent* event, MDataNode* node, double length)
    : MSizeCommand(event, node, 0.0, length, 0.0, false)
{
    keepOnly(kSizeLength);
}

MOffsetCommand::MOffsetCommand(MEvent* event, MDataNode* node, double offset)
    : MSizeCommand(event, node, 0.0, 0.0, offset, false)
{
    keepOnly(kSizeOffset);
}

// ---------------------------------------------------------------------------
// Gestures at the end

MSizeEndCommand::MSizeEndCommand(MEvent* event, MContext* context, double end, const double* startTime)
    : MSizeCommand(event, context ? context->getContentNode() : nullptr, event ? event->getStart() : 0.0,
                   event ? event->getLength() : 0.0, event ? event->getOffset() : 0.0, false)
{
    // The base was given the event's own values, so without a context the length equals the
    // current one and the run finds nothing to change.
    keepOnly(kSizeLength);
    if (!event || !context) return;
    const TTimeDomain& eventDomain = context->getEventDomain(event);
    if (sameKindOfDomain(eventDomain, context->getDomain()))
    {
        // `startTime`, when given, is in global seconds and replaces the event's own start as the
        // point to measure from. An event at 4 dragged to an end of 10 gets length 6.
        const double from = startTime ? context->toLocalTime(*startTime) : event->getStart();
        length = end - from;
    }
    else
    {
        const double from = startTime ? *startTime : context->getEventStart(event);
        // Both ends are converted and then subtracted. Under a changing tempo the same number of
        // seconds is a different length depending on where it lies.
        length = secondsIn(eventDomain, context->toGlobalTime(end)) - secondsIn(eventDomain, from);
    }
}

MMoveEndCommand::MMoveEndCommand(MEvent* event, MContext* context, double end)
    : MSizeEndCommand(event, context, end, nullptr)
{
    // The offset moves by as much as the end does, so the content at the old end is found at the
    // new one. With start 0, length 10 and offset 0, an end of 7 gives length 7 and offset 3.
    setFlags(kSizeOffset);
    if (!event || !context) return;
    const TTimeDomain& eventDomain = context->getEventDomain(event);
    if (sameKindOfDomain(eventDomain, context->getDomain()))
        offset = event->getOffset() + (event->getStart() + event->getLength() - end);
    else
        offset = event->getOffset() + (secondsIn(eventDomain, context->getEventEnd(event)) -
                                       secondsIn(eventDomain, context->toGlobalTime(end)));
}

// ---------------------------------------------------------------------------
// Gestures at the start

MSizeStartCommand::MSizeStartCommand(MEvent* event, MContext* context, double startTime)
    : MSizeCommand(event, context ? context->getContentNode() : nullptr, startTime, 0.0, 0.0, false)
{
    if (!event || !context)
    {
        // Nothing to measure from: apply nothing rather than zero the event.
        keepOnly(0);
        return;
    }
    const TTimeDomain& eventDomain = context->getEventDomain(event);
    double moved = 0.0;
    if (sameKindOfDomain(eventDomain, context->getDomain()))
    {
        // Start and offset go up by the distance moved and the length goes down by it, so the end
        // stays. With start 4, length 10 and offset 1, a new start of 6 gives offset 3 and length
        // 8, and the end remains at 14.
        moved = startTime - event->getStart();
    }
    else if (eventDomain.isMusical())
    {
        // Measured in musical units to the unchanged end, so the end stays.
        const double oldStart = secondsIn(eventDomain, context->getEventStart(event));
        const double newStart = secondsIn(eventDomain, context->toGlobalTime(startTime));
        const double endTime = secondsIn(eventDomain, context->getEventEnd(event));
        offset = event->getOffset() + (newStart - oldStart);
        length = endTime - newStart;
        return;
    }
    else if (eventDomain.getType() == TTimeDomain::kSeconds)
    {
        // getEventStart and toGlobalTime both count in seconds already, so no conversion is needed
        // here.
        moved = context->toGlobalTime(startTime) - context->getEventStart(event);
    }
    else
    {
        moved = secondsIn(eventDomain, context->toGlobalTime(startTime)) -
                secondsIn(eventDomain, context->getEventStart(event));
    }
    offset = event->getOffset() + moved;
    length = event->getLength() - moved;
}

MMoveStartCommand::MMoveStartCommand(MEvent* event, MContext* context, double startTime)
    : MSizeStartCommand(event, context, startTime)
{
    // The start and length still change, but the content now travels with the start. In the
    // example of start 4 moved to 6, the length becomes 8 and the offset stays 1.
    clearFlags(kSizeOffset);
}
