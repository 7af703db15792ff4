/*
 * Events are held twice in the same order: in the slots of a sorted array and in a linked list
 * that runs through the events themselves. Every insertion and removal in MEventArray updates
 * both, and the binary search in MArrayNode::indexOf relies on the order they keep. MArrayNode
 * wraps such an array, sends single edits through a write accessor, and sets itself as parent of
 * the events after a bulk copy or load.
 */
#include "model/nodes/marraynode.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "base/threads/frwlock.h"
#include "model/access/maccessor.h"
#include "model/events/mevent.h"
#include "model/root/mroot.h"

#include <cstring>
#include <limits>

CM_IMPLEMENT_CLASS(MEventArray, CmOrderedArray, 1);
CM_IMPLEMENT_CLASS(MArrayNode, MDataNode, 1);

// ---------------------------------------------------------------------------
// MEventArray

MEventArray::MEventArray() : CmOrderedArray(0, 10)
{
    ownership = 1;
}

MEventArray::MEventArray(const MEventArray& other) : CmOrderedArray(0, other.getGrowthStep())
{
    ownership = other.ownership;
    // When add refuses a copy, nobody else holds it, so it is released here. The same pattern
    // follows wherever events are cloned.
    for (int32 i = 0; i < other.count(); ++i)
        if (CmObject* copy = other.at(i)->clone(); copy && !add(copy)) copy->releaseRef();
}

MEventArray::MEventArray(const CmContainer& other) : CmOrderedArray(0, 10)
{
    ownership = 1;
    CmIterator* iterator = other.newIterator();
    while (iterator && !iterator->done())
    {
        CmObject* element = iterator->next();
        // Elements that are not events are passed over without an error.
        if (!element || !element->isA("MEvent")) continue;
        if (CmObject* copy = element->clone(); copy && !add(copy)) copy->releaseRef();
    }
    delete iterator;
}

MEventArray::~MEventArray()
{
    // The links sit inside the events, so they are undone before the base destructor deals with
    // the elements.
    unlinkAll();
}

void MEventArray::unlinkAll()
{
    // Unlinking the head makes the next event the head, so the loop ends when the list is empty.
    while (CmIDLink* link = static_cast<CmIDLink*>(links.at(0)))
        links.unlink(link);
}

void MEventArray::assign(const CmContainer& source)
{
    if (&source == this) return;
    const uint16 kept = ownership;
    ownership = 1;
    removeAll();
    for (int32 i = 0; i < source.count(); ++i)
    {
        CmObject* element = source.at(i);
        if (!element) continue;
        if (CmObject* copy = element->clone(); copy && !add(copy)) copy->releaseRef();
    }
    // The copies were added with the array as owner; the caller's setting returns only now.
    ownership = kept;
}

MEvent* MEventArray::eventAt(int32 index) const
{
    return static_cast<MEvent*>(at(index));
}

MEvent* MEventArray::firstLinked() const
{
    return static_cast<MEvent*>(links.at(0));
}

MEvent* MEventArray::lastLinked() const
{
    // Taken from the last slot, which holds the same event as the tail of the list.
    return elementCount > 0 ? eventAt(elementCount - 1) : nullptr;
}

bool MEventArray::add(CmObject* element)
{
    if (!element || !element->isA("MEvent")) return false;
    // countField is the number of slots, elementCount the number in use. A full array grows by one
    // step, and a step of zero or less makes its size fixed.
    if (elementCount == countField)
    {
        if (growthStep <= 0) return false;
        // Summed in 64 bits so that the limit test works: 2147483640 slots plus 10 gives
        // 2147483650, which is refused instead of wrapping to a negative size.
        const int64 wanted = static_cast<int64>(countField) + growthStep;
        if (wanted > std::numeric_limits<int32>::max() || !resize(static_cast<int32>(wanted))) return false;
    }
    const int32 position = findInsertPosition(element);
    if (position < 0) return false;
    auto* event = static_cast<MEvent*>(element);
    // The links are set before the slots move, because eventAt(position) must still return the
    // event that will follow the new one. In an empty array position is 0 and prepend applies.
    if (position == 0)
        links.prepend(event);
    else if (position == elementCount)
        links.append(event);
    else
        links.insertBefore(eventAt(position), event);
    // Opens a gap at position: with 5 events and position 2, the three pointers in slots 2 to 4
    // move to 3 to 5.
    std::memmove(slots + position + 1, slots + position,
                 sizeof(CmObject*) * static_cast<size_t>(elementCount - position));
    slots[position] = element;
    retainElement(element);
    ++elementCount;
    return true;
}

// The caller answers for the order. Unlike add, this neither searches for a place nor checks the
// class, so it suits events that arrive in their stored sequence.
bool MEventArray::append(MEvent* event)
{
    if (!event) return false;
    if (elementCount == countField)
    {
        if (growthStep <= 0) return false;
        const int64 wanted = static_cast<int64>(countField) + growthStep;
        if (wanted > std::numeric_limits<int32>::max() || !resize(static_cast<int32>(wanted))) return false;
    }
    links.append(event);
    slots[elementCount++] = event;
    retainElement(event);
    return true;
}

bool MEventArray::removeAt(int32 index)
{
    MEvent* event = eventAt(index);
    if (!event) return false;
    // Unlinked first, since the base call may drop the last reference to the event.
    links.unlink(event);
    return CmOrderedArray::removeAt(index);
}

void MEventArray::removeAll()
{
    // Same order as in removeAt: links first, while the events surely still exist.
    unlinkAll();
    CmOrderedArray::removeAll();
}

bool MEventArray::storeAttributes(FAttributes& list)
{
    for (int32 i = 0; i < elementCount; ++i)
        list.addListObject("Events", slots[i], false);
    return true;
}

bool MEventArray::restoreAttributes(FAttributes& list)
{
    const int32 stored = list.getListCount("Events");
    for (int32 i = 0; i < stored; ++i)
    {
        CmObject* object = list.nextListObject("Events", "MEvent");
        if (!object) continue;
        if (!append(static_cast<MEvent*>(object)))
        {
            // The reference received with the object was not taken over, so it is given back.
            // Events appended before the failure stay in the array.
            object->releaseRef();
            return false;
        }
        // The array holds what it was handed only when it owns its events.
        if (ownership != 1) object->releaseRef();
    }
    return true;
}

bool MEventArray::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt32(elementCount)) return false;
    for (int32 i = 0; i < elementCount; ++i)
        if (!archive.writeObject(slots[i], true)) return false;
    return true;
}

bool MEventArray::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 stored = 0;
    if (!stream || !stream->readInt32(stored) || stored < 0) return false;
    // The array grows as events arrive: a damaged count reserves nothing.
    for (int32 i = 0; i < stored; ++i)
    {
        CmObject* object = archive.readObject("MEvent", true);
        // Reading stops at the first missing object; the events read so far remain.
        if (!object) return false;
        if (!append(static_cast<MEvent*>(object)))
        {
            object->releaseRef();
            return false;
        }
        if (ownership != 1) object->releaseRef();
    }
    return true;
}

// ---------------------------------------------------------------------------
// MArrayNode

MArrayNode::MArrayNode(const char16* name) : MDataNode(name) {}

MArrayNode::MArrayNode(const MArrayNode& other, MNodeCopier* copier) : MDataNode(other)
{
    if (copier)
        copier->copy(other.getRoot(), other.events, events);
    else
        events.assign(other.events);
    // Neither way of copying sets the parent, so the copies are adopted afterwards.
    adoptEvents();
}

MArrayNode::~MArrayNode()
{
    // Events that outlive the node must not point back at it.
    for (int32 i = 0; i < events.count(); ++i)
        events.eventAt(i)->setParentNode(nullptr);
    events.ownership = 1;
    events.removeAll();
}

void MArrayNode::adoptEvents()
{
    for (int32 i = 0; i < events.count(); ++i)
        events.eventAt(i)->setParentNode(this);
}

MEvent* MArrayNode::eventAt(int32 index) const
{
    // A node without a root has no model lock to take. With one, the lock covers the lookup only,
    // and no reference is taken for the caller.
    MRoot* root = getRoot();
    if (!root) return events.eventAt(index);
    root->getModelLock().lockRead();
    MEvent* event = events.eventAt(index);
    root->getModelLock().unlockRead();
    return event;
}

MAccessor* MArrayNode::createAccessor(int32 mode)
{
    return new MArrayAccessor(this, mode);
}

bool MArrayNode::removeEvent(MEvent* event)
{
    // The accessor lives on the stack, so its write access ends when this method returns.
    MArrayAccessor accessor(this, MAccessor::kWrite);
    return accessor.remove(event);
}

bool MArrayNode::insertEvent(MEvent* event)
{
    MArrayAccessor accessor(this, MAccessor::kWrite);
    return accessor.insert(event);
}

int32 MArrayNode::indexOf(const MEvent* event) const
{
    const int32 n = events.count();
    if (!event || n == 0) return -1;
    // Up to three events are compared one by one, which needs no order. From four on, the result
    // depends on ascending starts.
    if (n <= 3)
    {
        for (int32 i = 0; i < n; ++i)
            if (events.eventAt(i) == event) return i;
        return -1;
    }
    const double start = event->getStart();
    int32 low = 0;
    int32 high = n - 1;
    while (low <= high)
    {
        const int32 middle = (low + high) >> 1;
        MEvent* probe = events.eventAt(middle);
        if (probe == event) return middle;
        const double probeStart = probe->getStart();
        // Equal starts do not identify an event, so the whole run of equals is searched, forwards
        // and then backwards. With starts 0, 2, 2, 2, 5 and the event at index 3 wanted, the first
        // probe is index 2; the forward scan finds the event at 3.
        if (probeStart == start)
        {
            for (int32 i = middle + 1; i < n && events.eventAt(i)->getStart() == start; ++i)
                if (events.eventAt(i) == event) return i;
            for (int32 i = middle - 1; i >= 0 && events.eventAt(i)->getStart() == start; --i)
                if (events.eventAt(i) == event) return i;
            return -1;
        }
        if (probeStart > start)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}

bool MArrayNode::storeAttributes(FAttributes& list)
{
    const bool stored = MDataNode::storeAttributes(list);
    events.storeAttributes(list);
    return stored;
}

bool MArrayNode::restoreAttributes(FAttributes& list)
{
    MDataNode::restoreAttributes(list);
    events.restoreAttributes(list);
    adoptEvents();
    return true;
}

bool MArrayNode::writeBinary(FArchive& archive)
{
    // The node's own data comes before the events, and readBinary expects that order.
    return MDataNode::writeBinary(archive) && events.writeBinary(archive) && archive.getError() == 0;
}

bool MArrayNode::readBinary(FArchive& archive)
{
    // No event inside may hold this node as its own content: a cycle that
    // would keep both alive.
    bool read = false;
    {
        const FArchive::ClosedTo closed(archive, this);
        read = MDataNode::readBinary(archive) && events.readBinary(archive);
    }
    // Done even after a failed read, so that the events which did arrive know their parent.
    adoptEvents();
    return read && archive.getError() == 0;
}
