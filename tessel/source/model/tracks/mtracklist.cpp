/*
 * Holds tracks as a linked list in the order they were placed and stores them either as a binary
 * stream or as named attributes. Inserting and removing go through a short-lived
 * MTrackListAccessor in write mode, while refreshContent and invalidateContexts walk the tracks
 * unlocked. The accessor's inserts and restoreAttributes let isFree check an event before they
 * link it. Both ways of reading and the inserts at a given place mark the node index stale.
 */
#include "model/tracks/mtracklist.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "model/events/mevent.h"
#include "transport/time/marchivemode.h"

CM_IMPLEMENT_CLASS(MTrackList, MListNode, 1);

namespace
{

constexpr uint16 kTrackListVersion = 0;

// Whether the event may be linked into a list: it is in none and in no node.
bool isFree(const MListNode* node, const MEvent* event)
{
    // The only event of a list has no neighbours, so comparing it with the first event finds it
    // even when its parent is not set.
    return event && !event->getParentNode() && !event->getNext() && !event->getPrevious() &&
           node->getEvents().firstEvent() != event;
}

} // namespace

MTrackList::MTrackList(const char16* name) : MListNode(name)
{
    clearNodeFlags(kNodeKeepIndex);
}

MTrackList::MTrackList(const MTrackList& other) : MListNode(other) {}

MAccessor* MTrackList::createAccessor(int32 mode)
{
    return new MTrackListAccessor(this, mode);
}

bool MTrackList::removeEvent(MEvent* event)
{
    MTrackListAccessor accessor(this, MAccessor::kWrite);
    return accessor.remove(event);
}

bool MTrackList::insertEvent(MEvent* event)
{
    MTrackListAccessor accessor(this, MAccessor::kWrite);
    return accessor.insert(event);
}

bool MTrackList::refreshContent()
{
    MTrackListAccessor accessor(this, MAccessor::kUnlocked);
    while (MEvent* track = accessor.next())
        track->refreshContent();
    return true;
}

bool MTrackList::invalidateContexts()
{
    // The list's own contexts go first, then those of the tracks from last to first.
    MListNode::invalidateContexts();
    MTrackListAccessor accessor(this, MAccessor::kUnlocked);
    accessor.last();
    while (MEvent* track = accessor.previous())
        track->invalidateContexts();
    return true;
}

// ---------------------------------------------------------------------------
// Persistence

bool MTrackList::writeBinary(FArchive& archive)
{
    // Base data, version, events: readBinary takes them in exactly this order, so a change here
    // needs the same change there.
    if (!MDataNode::writeBinary(archive)) return false;
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt16u(kTrackListVersion)) return false;
    return MEventList::writeEvents(archive, getEvents()) && archive.getError() == 0;
}

bool MTrackList::readBinary(FArchive& archive)
{
    if (!MDataNode::readBinary(archive)) return false;
    FStream* stream = archive.getStream();
    uint16 version = 0;
    if (!stream || !stream->readInt16u(version)) return false;
    const bool read = MEventList::readEvents(archive, getEvents(), this);
    // Set even when reading failed, since some events may have been linked before the error.
    setNodeFlags(kNodeIndexStale);
    return read && archive.getError() == 0;
}

bool MTrackList::storeAttributes(FAttributes& list)
{
    // While a track preset is stored, track lists contribute nothing; the
    // preset writer marks this with the bit that also keeps locations out.
    if (MArchiveMode.load() & kArchiveNoLocations) return true;
    MDataNode::storeAttributes(list);
    for (MEvent* track = getEvents().firstEvent(); track; track = static_cast<MEvent*>(track->getNext()))
        list.addListObject("Tracks", track, false);
    return true;
}

bool MTrackList::restoreAttributes(FAttributes& list)
{
    MDataNode::restoreAttributes(list);
    const int32 stored = list.getListCount("Tracks");
    for (int32 i = 0; i < stored; ++i)
    {
        CmObject* object = list.nextListObject("Tracks", "MEvent");
        // An entry that yields no event is passed over, and the rest are still restored.
        if (!object) continue;
        auto* track = static_cast<MEvent*>(object);
        // An object listed twice already has this list as its parent the second time, so it is
        // refused and its reference given back.
        if (!isFree(this, track) || !getEvents().append(track))
        {
            object->releaseRef();
            continue;
        }
        track->setParentNode(this);
    }
    setNodeFlags(kNodeIndexStale);
    return true;
}

// ---------------------------------------------------------------------------
// MTrackListAccessor

bool MTrackListAccessor::insertSorted(MEvent* event)
{
    MListNode* list = getNode();
    // No position is worked out: a new track goes to the end.
    return list && isFree(list, event) && list->getEvents().append(event);
}

bool MTrackListAccessor::canLink(MEvent* reference, MEvent* event) const
{
    MListNode* list = getNode();
    // The reference must belong to this very list; otherwise the event would be linked into the
    // chain of another one.
    return list && reference && reference->getParentNode() == list && isFree(list, event);
}

bool MTrackListAccessor::insertBefore(MEvent* reference, MEvent* event)
{
    if (!canLink(reference, event) || !getNode()->getEvents().insertBefore(reference, event)) return false;
    // Called only once the event is linked; a refused insert returns earlier and leaves the list
    // and its index flag untouched.
    getNode()->afterInsert(event);
    getNode()->setNodeFlags(MDataNode::kNodeIndexStale);
    return true;
}

bool MTrackListAccessor::insertAfter(MEvent* reference, MEvent* event)
{
    if (!canLink(reference, event) || !getNode()->getEvents().insertAfter(reference, event)) return false;
    getNode()->afterInsert(event);
    getNode()->setNodeFlags(MDataNode::kNodeIndexStale);
    return true;
}
