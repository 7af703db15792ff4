/*
 * Events of several contexts are merged here by comparing global start times cached in one record
 * per context. A step first moves accessors on, then select chooses the record to present, looking
 * only at the cached times. For that reason a refresh has to follow whenever an accessor moves, or
 * the choice rests on a stale time. No record is current after construction, so a walk begins with
 * first, last or one of the seeks.
 */
#include "model/contexts/mcontextlistaccessor.h"

#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"

namespace
{

// Starting bound for the searches in select and seekTime. The comparisons are strict, so a start
// time has to lie inside plus or minus this value to be chosen.
constexpr double kFarAway = 1e34;

} // namespace

// ---------------------------------------------------------------------------
// MContextInfo

MContextInfo::MContextInfo(MContext* context, int32 mode) : context(context)
{
    // A null context leaves a record without accessor that refresh can never make valid, so the
    // walks pass over it.
    if (!context) return;
    context->retain();
    if (MDataNode* node = context->getContentNode()) accessor = node->createAccessor(mode);
}

MContextInfo::MContextInfo(const MContextInfo& other)
    : CmObject(other), context(other.context), accessor(other.accessor), time(other.time), valid(other.valid)
{
    // Both records share one accessor, so moving it through either moves it for both, while each
    // keeps its own cached time until its own refresh.
    if (context) context->retain();
    if (accessor) accessor->retain();
}

MContextInfo::~MContextInfo()
{
    if (accessor) accessor->releaseRef();
    if (context) context->releaseRef();
}

void MContextInfo::refresh()
{
    MEvent* event = accessor ? accessor->current() : nullptr;
    // When there is no current event, time keeps its last value, so callers must check isValid
    // before they use it.
    valid = event && context;
    if (valid) time = context->getEventStart(event);
}

// ---------------------------------------------------------------------------
// MContextListAccessor

MContextListAccessor::MContextListAccessor(const CmContainer& contexts, int32 mode) : MAccessor(mode)
{
    entries.ownership = 1;
    CmIterator* walk = contexts.newIterator();
    // Objects of other classes in the container are passed over, so a record's index need not
    // match the position in the container.
    while (walk && !walk->done())
        if (CmObject* context = walk->next(); context && context->isA("MContext"))
            entries.add(new MContextInfo(static_cast<MContext*>(context), mode));
    delete walk;
}

MContextListAccessor::MContextListAccessor(const MContextListAccessor& other)
    : MAccessor(other), currentEntry(other.currentEntry)
{
    // Each list releases its records, so the copy takes a reference on each.
    entries.ownership = 1;
    for (int32 i = 0; i < other.entries.count(); ++i)
    {
        CmObject* entry = other.entries.at(i);
        entry->retain();
        entries.add(entry);
    }
}

MContextListAccessor::~MContextListAccessor() = default;

bool MContextListAccessor::isDone() const
{
    // The list is done only when every accessor is; records without accessor do not count, and an
    // empty list is done at once.
    for (int32 i = 0; i < entries.count(); ++i)
        if (MAccessor* accessor = entryAt(i)->getAccessor(); accessor && !accessor->isDone()) return false;
    return true;
}

MEvent* MContextListAccessor::current() const
{
    if (currentEntry < 0 || currentEntry >= entries.count()) return nullptr;
    MAccessor* accessor = entryAt(currentEntry)->getAccessor();
    return accessor ? accessor->current() : nullptr;
}

MContext* MContextListAccessor::currentContext() const
{
    if (currentEntry < 0 || currentEntry >= entries.count()) return nullptr;
    return entryAt(currentEntry)->getContext();
}

MEvent* MContextListAccessor::next()
{
    // The event is fetched before the step, so the caller gets the one that was current and the
    // accessor already stands on the following one.
    MEvent* event = current();
    advance(true);
    select(true);
    return event;
}

MEvent* MContextListAccessor::previous()
{
    MEvent* event = current();
    advance(false);
    select(false);
    return event;
}

void MContextListAccessor::first()
{
    for (int32 i = 0; i < entries.count(); ++i)
    {
        if (MAccessor* accessor = entryAt(i)->getAccessor()) accessor->first();
        entryAt(i)->refresh();
    }
    select(true);
}

void MContextListAccessor::last()
{
    for (int32 i = 0; i < entries.count(); ++i)
    {
        if (MAccessor* accessor = entryAt(i)->getAccessor()) accessor->last();
        entryAt(i)->refresh();
    }
    select(false);
}

void MContextListAccessor::select(bool forward)
{
    // A lone record is chosen even when it is not valid; current then returns whatever its
    // accessor gives.
    if (entries.count() == 1)
    {
        currentEntry = 0;
        return;
    }
    currentEntry = -1;
    double best = forward ? kFarAway : -kFarAway;
    for (int32 i = 0; i < entries.count(); ++i)
    {
        MContextInfo* entry = entryAt(i);
        if (!entry->isValid()) continue;
        // Strict comparison lets the lowest index win a tie: with times 4, 2, 2 a forward choice
        // takes index 1, and with 4, 4, 2 a backward one takes index 0.
        if (forward ? entry->getTime() < best : entry->getTime() > best)
        {
            best = entry->getTime();
            currentEntry = i;
        }
    }
}

void MContextListAccessor::advance(bool forward)
{
    if (currentEntry < 0 || currentEntry >= entries.count()) return;
    MContextInfo* chosen = entryAt(currentEntry);
    if (chosen->isValid() && entries.count() >= 2)
    {
        for (int32 i = 0; i < entries.count(); ++i)
        {
            MContextInfo* other = entryAt(i);
            MAccessor* accessor = other->getAccessor();
            if (other == chosen || !accessor) continue;
            // Records left behind the chosen one catch up first, as happens after seekTime or a
            // change of direction. With the chosen record at 8 and another at 3, walking forward
            // steps the other until it reaches 8 or later; otherwise select would go back to 3.
            // Equal times stay put, so simultaneous events are still presented.
            while (other->isValid() && !accessor->isDone() &&
                   (forward ? other->getTime() < chosen->getTime() : other->getTime() > chosen->getTime()))
            {
                if (forward)
                    accessor->next();
                else
                    accessor->previous();
                other->refresh();
            }
        }
    }
    if (MAccessor* accessor = chosen->getAccessor())
    {
        if (forward)
            accessor->next();
        else
            accessor->previous();
    }
    chosen->refresh();
}

void MContextListAccessor::seekTime(double time)
{
    for (int32 i = 0; i < entries.count(); ++i)
    {
        MContextInfo* entry = entryAt(i);
        if (MAccessor* accessor = entry->getAccessor())
        {
            // Each accessor works in the local time of its context. The context needs no null
            // check, since the constructor creates an accessor only for a context that exists.
            accessor->seekTime(entry->getContext()->toLocalTime(time));
            entry->refresh();
        }
    }
    currentEntry = -1;
    double best = -kFarAway;
    for (int32 i = 0; i < entries.count(); ++i)
    {
        MContextInfo* entry = entryAt(i);
        // The latest event starting at or before the time wins: seeking 10 with records at 4, 9
        // and 12 chooses 9. If all start later, select takes the earliest instead.
        if (entry->isValid() && entry->getTime() <= time && entry->getTime() > best)
        {
            best = entry->getTime();
            currentEntry = i;
        }
    }
    if (currentEntry < 0) select(true);
}

int32 MContextListAccessor::count() const
{
    int32 total = 0;
    for (int32 i = 0; i < entries.count(); ++i)
        if (MAccessor* accessor = entryAt(i)->getAccessor()) total += accessor->count();
    return total;
}

void MContextListAccessor::setFilter(MEventFilter* newFilter)
{
    for (int32 i = 0; i < entries.count(); ++i)
        if (MAccessor* accessor = entryAt(i)->getAccessor()) accessor->setFilter(newFilter);
    MAccessor::setFilter(newFilter);
}

void MContextListAccessor::seekEventInContext(MEvent* event, MContext* context)
{
    if (!event || !context) return;
    // The global start is the common measure by which the other contexts are positioned, each
    // converting it to its own local time.
    const double global = context->getEventStart(event);
    for (int32 i = 0; i < entries.count(); ++i)
    {
        MContextInfo* entry = entryAt(i);
        MAccessor* accessor = entry->getAccessor();
        if (entry->getContext() == context)
        {
            if (accessor) accessor->seek(event);
            entry->refresh();
            currentEntry = i;
        }
        else if (entry->getContext() && accessor)
        {
            accessor->seekTime(entry->getContext()->toLocalTime(global));
            entry->refresh();
        }
    }
}
