/*
 * Keeps a time span together with a reference-counted list of the events in it, and lets spans
 * grow and merge. A range has no list once takeEvents has run, and the merging methods then create
 * one on demand. The cache entry holds a reference to its object, while the filter only compares
 * pointers.
 */
#include "model/folders/mfolderrange.h"

#include "model/contexts/mcandidatelists.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"

#include <algorithm>

MFolderRange::MFolderRange(double start, double end, MEvent* event, MEditContext* context)
    : start(start), end(end), events(new MContextCandidateList(MContextCandidateList::kHoldContexts))
{
    if (event) events->add(event, context);
}

MFolderRange::MFolderRange(const MFolderRange& other)
    : CmObject(other), start(other.start), end(other.end), events(other.events)
{
    if (events) events->retain();
}

MFolderRange::~MFolderRange()
{
    if (events) events->releaseRef();
}

// Takes the smaller start and the larger end: uniting 2..5 with 8..9 gives 2..9, gap included. The
// self test keeps takeAll from moving a list into itself.
void MFolderRange::unite(MFolderRange& other)
{
    if (&other == this) return;
    start = std::min(start, other.start);
    end = std::max(end, other.end);
    if (!other.events) return;
    if (!events) events = new MContextCandidateList(MContextCandidateList::kHoldContexts);
    events->takeAll(*other.events);
}

void MFolderRange::extend(double newStart, double newEnd, MEvent* event, MEditContext* context)
{
    start = std::min(start, newStart);
    end = std::max(end, newEnd);
    if (!event) return;
    if (!events) events = new MContextCandidateList(MContextCandidateList::kHoldContexts);
    events->add(event, context);
}

MContextCandidateList* MFolderRange::takeEvents()
{
    MContextCandidateList* taken = events;
    events = nullptr;
    return taken;
}

MFolderMapChache::MFolderMapChache(int32 value, void* first, void* second, CmObject* object)
    : value(value), first(first), second(second), object(object)
{
    if (object) object->retain();
}

MFolderMapChache::MFolderMapChache(const MFolderMapChache& other)
    : CmObject(other), value(other.value), first(other.first), second(other.second), object(other.object)
{
    if (object) object->retain();
}

MFolderMapChache::~MFolderMapChache()
{
    if (object) object->releaseRef();
}

bool MObjFilter::accepts(MEvent* event)
{
    // A null object matches nothing; without this test it would equal the null child node of an
    // event that has none.
    if (!event || !object) return false;
    return event == object || event->getChildNode() == object;
}
