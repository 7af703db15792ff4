/*
 * Stores events in a linked list and builds a node on it, with sorted insertion, deep copies,
 * attribute and binary storage, and an index that is rebuilt only when a search needs it. The list
 * links and releases events but leaves parent links to the node, which sets them after copying or
 * restoring and during a binary read. Single insertions and removals go through a write accessor;
 * copying and loading fill the list directly and then mark the index stale. Loading appends in
 * stored order and does not sort.
 */
#include "model/nodes/mlistnode.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "model/access/maccessor.h"
#include "model/events/mevent.h"
#include "transport/time/marchivemode.h"

CM_IMPLEMENT_CLASS(MEventList, CmIDLinkedList, 1);
CM_IMPLEMENT_CLASS(MListNode, MDataNode, 1);
CM_IMPLEMENT_CLASS(MAutoListNode, MListNode, 1);
CM_IMPLEMENT_CLASS(MPartNode, MListNode, 1);

namespace
{

MEvent* following(const MEvent* event)
{
    return static_cast<MEvent*>(event->getNext());
}

MEvent* preceding(const MEvent* event)
{
    return static_cast<MEvent*>(event->getPrevious());
}

} // namespace

// ---------------------------------------------------------------------------
// MEventList

MEventList::MEventList(const MEventList& other) : CmIDLinkedList()
{
    ownership = other.ownership;
    for (MEvent* event = other.firstEvent(); event; event = following(event))
        if (CmObject* copy = event->clone(); copy && !add(copy)) copy->releaseRef();
}

MEventList::MEventList(const CmContainer& other) : CmIDLinkedList()
{
    // With ownership 1 the list takes over the one reference that each clone brings; a clone that
    // the insertion refuses has to be released by hand.
    ownership = 1;
    CmIterator* iterator = other.newIterator();
    while (iterator && !iterator->done())
    {
        CmObject* element = iterator->next();
        if (!element || !element->isA("MEvent")) continue;
        auto* copy = static_cast<MEvent*>(element->clone());
        if (copy && !insertSorted(copy)) copy->releaseRef();
    }
    delete iterator;
}

MEventList::~MEventList()
{
    clear();
}

void MEventList::clear()
{
    while (CmIDLink* link = head)
        unlink(link);
}

void MEventList::assign(const CmContainer& source)
{
    // Without this test, assigning a list to itself would clear the source before anything was
    // copied from it.
    if (&source == this) return;
    const uint16 kept = ownership;
    ownership = 1;
    clear();
    CmIterator* iterator = source.newIterator();
    while (iterator && !iterator->done())
    {
        CmObject* element = iterator->next();
        if (CmObject* copy = element ? element->clone() : nullptr; copy && !add(copy)) copy->releaseRef();
    }
    delete iterator;
    ownership = kept;
}

bool MEventList::add(CmObject* element)
{
    if (!element || !element->isA("MEvent")) return false;
    return append(static_cast<MEvent*>(element));
}

CmObject* MEventList::find(const CmObject*) const
{
    return nullptr;
}

bool MEventList::contains(const CmObject*) const
{
    return false;
}

CmIDLink* MEventList::find(const CmIDLink*) const
{
    return nullptr;
}

bool MEventList::contains(const CmIDLink*) const
{
    return false;
}

MEvent* MEventList::firstEvent() const
{
    return static_cast<MEvent*>(head);
}

MEvent* MEventList::lastEvent() const
{
    return static_cast<MEvent*>(tail);
}

// Walks back from the tail, so an event that belongs near the end is placed after few steps. With
// events at start 4 of vertical 1 and 3, a new one at start 4 and vertical 2 passes the 3 and is
// linked after the 1. An equal vertical other than 0 is passed too, so the newcomer lands before
// it.
bool MEventList::insertSorted(MEvent* event)
{
    // A link belongs to one list at a time: one with neighbours is in a list.
    if (!event || event == head || event->getNext() || event->getPrevious()) return false;
    const double start = event->getStart();
    MEvent* first = firstEvent();
    if (first && first->getStart() > start)
    {
        linkBefore(first, event);
        return true;
    }
    const int32 vertical = event->getVertical();
    for (MEvent* walked = lastEvent(); walked; walked = preceding(walked))
    {
        if (walked == event) return false;
        const double walkedStart = walked->getStart();
        if (walkedStart == start)
        {
            const int32 walkedVertical = walked->getVertical();
            if (walkedVertical >= vertical && (walkedVertical != 0 || vertical != 0)) continue;
        }
        if (start >= walkedStart)
        {
            // For the tail the following event is null, and linking before null has to mean
            // appending.
            linkBefore(following(walked), event);
            return true;
        }
    }
    // Reached by an empty list, where head is null, and by an event whose start equals the first
    // one's but whose vertical puts it in front.
    linkBefore(head, event);
    return true;
}

bool MEventList::storeAttributes(FAttributes& list)
{
    for (MEvent* event = firstEvent(); event; event = following(event))
        list.addListObject("Events", event, false);
    return true;
}

bool MEventList::restoreAttributes(FAttributes& list)
{
    const int32 stored = list.getListCount("Events");
    for (int32 i = 0; i < stored; ++i)
    {
        CmObject* object = list.nextListObject("Events", "MEvent");
        if (!object) continue;
        // A file may name an event that is linked somewhere already (or here).
        auto* event = static_cast<MEvent*>(object);
        // The head test is needed because the only event in a list has no neighbours and would
        // pass the other checks. Parents are not set in this loop, so events appended here are
        // recognised by their links alone.
        if (event->getParentNode() || event->getNext() || event->getPrevious() || head == event)
        {
            object->releaseRef();
            continue;
        }
        // Only a list with ownership 1 takes over the reference that the read handed out; in the
        // other cases it is given back here.
        if (!append(event) || ownership != 1) object->releaseRef();
    }
    return true;
}

bool MEventList::writeEvents(FArchive& archive, const CmIDLinkedList& events)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The position of the count is kept so that it can be rewritten. If the third of five events
    // fails, the count becomes 2, the stream returns to its end, and the result is still false.
    const int64 countAt = stream->tell();
    if (!stream->writeInt32(events.count())) return false;
    int32 written = 0;
    bool result = true;
    for (auto* link = static_cast<CmIDLink*>(events.at(0)); link; link = link->getNext())
    {
        result = archive.writeObject(link, true);
        if (!result) break;
        ++written;
    }
    if (written < events.count())
    {
        // Keep the stream readable: the count tells what was really written.
        const int64 end = stream->tell();
        if (countAt < 0 || stream->seek(countAt, 0) != countAt || !stream->writeInt32(written) ||
            stream->seek(end, 0) != end)
            return false;
    }
    return result;
}

// Appends to what the list already holds and keeps the events read before a failure, so a false
// result can leave a partly filled list. A null parent leaves the parent links unset.
bool MEventList::readEvents(FArchive& archive, CmIDLinkedList& events, MDataNode* parent)
{
    FStream* stream = archive.getStream();
    int32 stored = 0;
    if (!stream || !stream->readInt32(stored) || stored < 0) return false;
    for (int32 i = 0; i < stored; ++i)
    {
        const int64 before = stream->tell();
        CmObject* object = archive.readObject("MEvent", true);
        if (!object)
        {
            const int32 error = archive.getError();
            // An event of a class that cannot be made, or that failed to read
            // itself (its bytes were skipped): go on with the next one. A read
            // that took no bytes (the end of the data) ends the list: a damaged
            // count could otherwise keep it failing for billions of turns.
            const bool skipped = error == FArchive::kBadData || error == FArchive::kLoadFailed || error == 0;
            if (skipped && stream->tell() != before)
            {
                // An error left standing would make the node's readBinary fail at its final check,
                // although the remaining events were read.
                archive.clearError();
                continue;
            }
            return false;
        }
        auto* event = static_cast<MEvent*>(object);
        // A record may refer back to an event read before; linking it a second
        // time would tear the list it is in.
        if (event->getParentNode() || event->getNext() || event->getPrevious() || events.at(0) == event)
        {
            object->releaseRef();
            continue;
        }
        if (!events.append(event))
        {
            object->releaseRef();
            return false;
        }
        if (events.ownership != 1) object->releaseRef();
        if (parent) event->setParentNode(parent);
    }
    return true;
}

bool MEventList::writeBinary(FArchive& archive)
{
    return writeEvents(archive, *this);
}

bool MEventList::readBinary(FArchive& archive)
{
    return readEvents(archive, *this, nullptr);
}

// ---------------------------------------------------------------------------
// MListNode

MListNode::MListNode(const char16* name) : MDataNode(name)
{
    events.ownership = 1;
    setNodeFlags(kNodeKeepIndex);
}

// The copied events get their new parent only after the list is filled, whichever way it was
// filled. Their order is taken over as it is.
MListNode::MListNode(const MListNode& other, MNodeCopier* copier) : MDataNode(other)
{
    events.ownership = 1;
    // The base copy does not carry this flag over, and without it the copy would never build an
    // index.
    if (other.getNodeFlags() & kNodeKeepIndex) setNodeFlags(kNodeKeepIndex);
    if (copier)
    {
        copier->copy(other.getRoot(), other.events, events);
    }
    else
    {
        for (MEvent* event = other.events.firstEvent(); event; event = following(event))
            if (CmObject* copy = event->clone(); copy && !events.add(copy)) copy->releaseRef();
    }
    adoptEvents();
    setNodeFlags(kNodeIndexStale);
}

// Parent links are cleared first because an event may outlive the node through a reference held
// elsewhere. The index is emptied before the events are released, so it never names one that is
// gone.
MListNode::~MListNode()
{
    for (MEvent* event = events.firstEvent(); event; event = following(event))
        event->setParentNode(nullptr);
    index.removeAll();
    events.ownership = 1;
    events.clear();
}

void MListNode::adoptEvents()
{
    for (MEvent* event = events.firstEvent(); event; event = following(event))
        event->setParentNode(this);
}

MEvent* MListNode::eventAt(int32 position) const
{
    MListAccessor accessor(const_cast<MListNode*>(this), MAccessor::kRead);
    return accessor.at(position);
}

MAccessor* MListNode::createAccessor(int32 mode)
{
    return new MListAccessor(this, mode);
}

bool MListNode::removeEvent(MEvent* event)
{
    MListAccessor accessor(this, MAccessor::kWrite);
    return accessor.remove(event);
}

bool MListNode::insertEvent(MEvent* event)
{
    MListAccessor accessor(this, MAccessor::kWrite);
    return accessor.insert(event);
}

// Takes the index lock although indexedStart already holds it, so the lock must allow the same
// thread to enter twice. A list of 450 events gets entries for positions 0, 200 and 400.
void MListNode::rebuildIndex()
{
    FGuard guard(indexLock);
    index.removeAll();
    MEvent* owner = getFirstOwner();
    // The index is already empty here and the stale flag stays set, so searches get null during
    // recording and try again each time.
    if (owner && owner->isRecordingFlag()) return;
    // Cleared before the size test, so that a short list is not examined again at each search.
    clearNodeFlags(kNodeIndexStale);
    if (!(getNodeFlags() & kNodeKeepIndex) || events.count() <= kIndexStep) return;
    int32 position = 0;
    for (MEvent* event = events.firstEvent(); event; event = following(event), ++position)
        if (position % kIndexStep == 0) index.add(event);
}

// Answers the last entry that does not start after the time. With entries starting at 0, 50 and
// 120, time 70 gives the one at 50 and time 130 the one at 120. With fewer than two entries there
// is nothing to gain over starting at the first event.
MEvent* MListNode::indexedStart(double time)
{
    FGuard guard(indexLock);
    if (getNodeFlags() & kNodeIndexStale) rebuildIndex();
    if (time <= 0.0 || index.count() < 2) return nullptr;
    for (int32 i = 1; i < index.count(); ++i)
        if (static_cast<MEvent*>(index.at(i))->getStart() > time)
            return static_cast<MEvent*>(index.at(i - 1));
    return static_cast<MEvent*>(index.at(index.count() - 1));
}

int32 MListNode::getIndexCount() const
{
    FGuard guard(indexLock);
    return index.count();
}

MEvent* MListNode::getIndexEntry(int32 position) const
{
    FGuard guard(indexLock);
    return static_cast<MEvent*>(index.at(position));
}

bool MListNode::storeAttributes(FAttributes& list)
{
    const bool stored = MDataNode::storeAttributes(list);
    // In this archive mode the node's own attributes are stored without its events.
    if (!(MArchiveMode.load() & kArchiveSkipEvents)) events.storeAttributes(list);
    return stored;
}

bool MListNode::restoreAttributes(FAttributes& list)
{
    MDataNode::restoreAttributes(list);
    events.restoreAttributes(list);
    // Must follow the restoring of the list, which turns away events that already have a parent.
    adoptEvents();
    setNodeFlags(kNodeIndexStale);
    return true;
}

// The base data comes before the events, and readBinary relies on the same order.
bool MListNode::writeBinary(FArchive& archive)
{
    return MDataNode::writeBinary(archive) && MEventList::writeEvents(archive, events) &&
           archive.getError() == 0;
}

bool MListNode::readBinary(FArchive& archive)
{
    // No event inside may hold this node as its own content: a cycle that
    // would keep both alive.
    bool read = false;
    {
        const FArchive::ClosedTo closed(archive, this);
        read = MDataNode::readBinary(archive) && MEventList::readEvents(archive, events, this);
    }
    // Set even after a failed read, because some events may have been linked before the failure.
    setNodeFlags(kNodeIndexStale);
    return read && archive.getError() == 0;
}
