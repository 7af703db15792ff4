/*
 * Collects a time range per context and turns the ranges into commands that enlarge the events
 * owning those contexts. includeRange goes through find, so a context keeps a single record
 * however often it is reported. addEnlargeCommands reads the finished records and only adds
 * commands to the caller's macro; it performs none itself.
 */
#include "editors/timeview/pnodesizingarray.h"

#include "editors/timescale/ptimescale.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "transport/time/ttime.h"

#include <algorithm>

namespace
{

// A global time on the scale's grid in the given direction; the time itself
// without a scale.
double nodeSizingOnGrid(PTimeScale* timeScale, double seconds, int32 direction)
{
    if (!timeScale) return seconds;
    TTime time(TTimeDomain::secondsDomain, seconds);
    if (!timeScale->snap(time, direction)) return seconds;
    return time.seconds();
}

} // namespace

PNodeSizingArray::PNodeSizingArray() : CmArray(0, 10)
{
    ownership = 1;
}

PNodeSizingData* PNodeSizingArray::find(const MContext* context) const
{
    for (int32 i = 0; i < count(); ++i)
    {
        auto* record = static_cast<PNodeSizingData*>(at(i));
        if (record && record->context == context) return record;
    }
    return nullptr;
}

void PNodeSizingArray::includeRange(MContext* context, double start, double end)
{
    if (PNodeSizingData* record = find(context))
    {
        // Minimum and maximum can only widen the record, so the order in which events are reported
        // does not matter.
        record->minStart = std::min(record->minStart, start);
        record->maxEnd = std::max(record->maxEnd, end);
        return;
    }
    add(new PNodeSizingData(context, start, end));
}

void PNodeSizingArray::addEnlargeCommands(MMacroCommand* macro, PTimeScale* timeScale)
{
    if (!macro) return;
    for (int32 i = 0; i < count(); ++i)
    {
        auto* record = static_cast<PNodeSizingData*>(at(i));
        MContext* context = record ? record->context : nullptr;
        if (!context || !context->isA("MEditContext")) continue;
        // The part is placed in the context around its own, so its borders are read from there,
        // and the new times are made local to that same context.
        MEditContext* enclosing = static_cast<MEditContext*>(context)->getParent();
        MEvent* part = context->getOwner();
        if (!enclosing || !part || (part->getFlags() & MEvent::kSizeLocked)) continue;
        const double partStart = enclosing->getEventStart(part);
        const double partEnd = enclosing->getEventEnd(part);
        double start = partStart;
        const bool grows = partStart > record->minStart;
        if (grows)
        {
            start = nodeSizingOnGrid(timeScale, record->minStart, PTimeScale::kNearest);
            if (start > record->minStart)
                start = nodeSizingOnGrid(timeScale, record->minStart, PTimeScale::kBackward);
            macro->add(new MSizeStartCommand(part, enclosing, enclosing->toLocalTime(start)));
        }
        if (record->maxEnd > partEnd)
        {
            double end = nodeSizingOnGrid(timeScale, record->maxEnd, PTimeScale::kNearest);
            if (end < record->maxEnd) end = nodeSizingOnGrid(timeScale, record->maxEnd, PTimeScale::kForward);
            // Measured from the new start when the start moves too: the end
            // command's length is counted from the start it is given.
            macro->add(
                new MSizeEndCommand(part, enclosing, enclosing->toLocalTime(end), grows ? &start : nullptr));
        }
    }
}
