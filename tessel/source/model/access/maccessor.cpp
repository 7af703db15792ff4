/*
 * Walks, searches and edits the events of a node while holding, in the read and write modes, the
 * lock of the node's root. The base class builds time seeking, nearest search and plug-in access
 * out of the virtual steps first, next, previous and current; the array and list classes supply
 * those steps over an index or an event pointer. A filter, when set, makes the steps pass over the
 * events it rejects. Removals call prepareRemove on the node while the event is still in it,
 * insertions call afterInsert once it is in. Accessor memory comes from a shared pool of blocks.
 */
#include "model/access/maccessor.h"

#include "base/memory/frecyclepool.h"
#include "base/threads/frwlock.h"
#include "model/events/mevent.h"
#include "model/events/meventfilter.h"
#include "model/nodes/marraynode.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"

#include <new>

using namespace Veltraxon;

// ---------------------------------------------------------------------------
// MAccessorIteratorPart

tresult MAccessorIteratorPart::queryInterface(const TUID iid, void** obj)
{
    return accessor.queryInterface(iid, obj);
}

uint32 MAccessorIteratorPart::addRef()
{
    // A reference taken on the part keeps the whole accessor alive, and with it the model lock.
    return accessor.addRef();
}

uint32 MAccessorIteratorPart::release()
{
    return accessor.release();
}

IProjectObject2* MAccessorIteratorPart::nextObject()
{
    return accessor.nextObject();
}

bool MAccessorIteratorPart::isDone()
{
    return accessor.isDone();
}

void MAccessorIteratorPart::first()
{
    accessor.first();
}

void MAccessorIteratorPart::last()
{
    accessor.last();
}

int32 MAccessorIteratorPart::countObjects()
{
    return accessor.countObjects();
}

IProjectObject2* MAccessorIteratorPart::objectAt(int32 index)
{
    return accessor.objectAt(index);
}

// ---------------------------------------------------------------------------
// MAccessor

tresult MAccessor::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IProjectIterator::iid))
    {
        addRef();
        *obj = static_cast<IProjectIterator*>(&iteratorPart);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

bool MAccessor::passes(MEvent* event) const
{
    return !filter || filter->accepts(event);
}

void MAccessor::lockNode(MDataNode* node)
{
    // The root is remembered so that unlockNode gives the lock back to the very root that granted
    // it, even if the node has changed roots by then. A node without a root is walked without a
    // lock.
    lockedRoot = node ? node->getRoot() : nullptr;
    if (!lockedRoot) return;
    if (mode == kRead)
        lockedRoot->getModelLock().lockRead();
    else if (mode == kWrite)
        lockedRoot->getModelLock().lockWrite();
}

void MAccessor::unlockNode(MDataNode* node)
{
    if (lockedRoot)
    {
        if (mode == kRead)
            lockedRoot->getModelLock().unlockRead();
        else if (mode == kWrite)
            lockedRoot->getModelLock().unlockWrite();
        lockedRoot = nullptr;
    }
    // Changes are announced once the write access has ended, also on a node
    // that belongs to no root yet.
    if (mode == kWrite && node && node->getFlags() != 0) node->deferChanged(1);
}

void MAccessor::seekTime(double time)
{
    if (isDone()) first();
    if (isDone()) return;
    MEvent* event = current();
    if (event->getStart() == time) return;
    if (event->getStart() > time)
    {
        // Walks back to the last event that starts at or before the time. With starts 0, 4 and 8,
        // standing on 8 and seeking 5 stops on 4; seeking -1 runs off the front, and first()
        // brings the position back to 0.
        while (!isDone())
        {
            if (current()->getStart() <= time) return;
            previous();
        }
        first();
        return;
    }
    while (!isDone())
    {
        event = current();
        if (event->getStart() == time) return;
        if (event->getStart() > time)
        {
            // One step too far: from 0, seeking 5 gets to 8 and steps back to 4.
            previous();
            return;
        }
        next();
    }
    last();
}

MEvent* MAccessor::findNearest(double time)
{
    // next() hands out the event seekTime stopped on and moves on, so current() is its follower.
    // With starts 0, 4 and 8, time 7 compares 1 with 3 and gives 8, while time 6 compares 2 with 2
    // and keeps 4.
    seekTime(time);
    MEvent* before = next();
    if (!before) return nullptr;
    if (before->getStart() >= time) return before;
    MEvent* after = current();
    if (!after) return before;
    return (after->getStart() - time) < (time - before->getStart()) ? after : before;
}

void MAccessor::setFilter(MEventFilter* newFilter)
{
    filter = newFilter;
    // The old position may stand on an event the new filter rejects.
    first();
}

IProjectObject2* MAccessor::nextObject()
{
    MEvent* event = next();
    return event ? event->getObjectPart() : nullptr;
}

IProjectObject2* MAccessor::objectAt(int32 index) const
{
    MEvent* event = at(index);
    return event ? event->getObjectPart() : nullptr;
}

// ---------------------------------------------------------------------------
// MArrayAccessor

MArrayAccessor::MArrayAccessor(MArrayNode* node, int32 mode) : MAccessor(mode), node(node), index(0)
{
    lockNode(node);
    if (size() == 0) index = -1;
}

MArrayAccessor::MArrayAccessor(const MArrayAccessor& other)
    : MAccessor(other), node(other.node), index(other.index)
{
    lockNode(node);
}

MArrayAccessor::~MArrayAccessor()
{
    // After write access unlockNode still uses the node, so the node must outlive its accessor.
    unlockNode(node);
}

int32 MArrayAccessor::size() const
{
    return node ? node->getEvents().count() : 0;
}

MEvent* MArrayAccessor::eventAtIndex(int32 position) const
{
    return node ? node->getEvents().eventAt(position) : nullptr;
}

bool MArrayAccessor::isDone() const
{
    // Both ends count: stepping back from the first event leaves -1, stepping on from the last
    // leaves size().
    return index < 0 || index >= size();
}

MEvent* MArrayAccessor::next()
{
    MEvent* event = eventAtIndex(index);
    if (isDone()) return nullptr;
    ++index;
    // With events A, B and C and B rejected, next() on A returns A and leaves index 2.
    if (filter)
        while (!isDone() && !passes(eventAtIndex(index)))
            ++index;
    return event;
}

MEvent* MArrayAccessor::previous()
{
    MEvent* event = eventAtIndex(index);
    if (isDone()) return nullptr;
    --index;
    if (filter)
        while (!isDone() && !passes(eventAtIndex(index)))
            --index;
    return event;
}

MEvent* MArrayAccessor::current() const
{
    return isDone() ? nullptr : eventAtIndex(index);
}

void MArrayAccessor::seek(MEvent* event)
{
    // Searches from the start without asking the filter; an event that is not in the array leaves
    // the accessor done.
    index = 0;
    while (!isDone() && eventAtIndex(index) != event)
        ++index;
}

void MArrayAccessor::first()
{
    index = 0;
    if (filter && !isDone() && !passes(eventAtIndex(index))) next();
}

void MArrayAccessor::last()
{
    index = size() > 0 ? size() - 1 : 0;
    if (filter && !isDone() && !passes(eventAtIndex(index))) previous();
}

void MArrayAccessor::seekTime(double time)
{
    const int32 n = size();
    if (n == 2)
    {
        MAccessor::seekTime(time);
        return;
    }
    if (n < 2)
    {
        index = n - 1;
        return;
    }
    if (isDone()) first();
    if (MEvent* event = current(); event && event->getStart() == time) return;

    // The filter is not consulted on this path.
    int32 low = 0;
    // Binary search, so the array must be sorted by start. With starts 0, 4, 8 and 12 and time 5,
    // middle goes 1, then 2, and the loop ends with low 2 and high 1.
    int32 high = n - 1;
    while (low <= high)
    {
        const int32 middle = (low + high) >> 1;
        const double start = eventAtIndex(middle)->getStart();
        if (start == time)
        {
            index = middle;
            // Among equal starts the search may land on any of them, so go back to the first.
            while (index > 0 && eventAtIndex(index - 1)->getStart() == time)
                --index;
            return;
        }
        if (start <= time)
            low = middle + 1;
        else
            high = middle - 1;
    }
    // Here low is high + 1, so the halved sum is high, the last event that starts before the time:
    // (2 + 1) >> 1 is 1 in the example. A time before all events ends with high at -1, which the
    // next line raises to 0.
    index = (low + high) >> 1;
    if (index < 0) index = 0;
}

bool MArrayAccessor::removeCurrent()
{
    MEvent* event = current();
    if (!event) return false;
    // The node is told while the event is still in its place. The index stays, so it then stands
    // on the event that followed.
    node->prepareRemove(event);
    return node->getEvents().removeAt(index);
}

bool MArrayAccessor::remove(MEvent* event)
{
    if (!node || !event) return false;
    const int32 position = node->indexOf(event);
    if (position < 0) return false;
    node->prepareRemove(event);
    return node->getEvents().removeAt(position);
}

bool MArrayAccessor::insert(MEvent* event)
{
    if (!node || !node->getEvents().add(event)) return false;
    node->afterInsert(event);
    return true;
}

bool MArrayAccessor::contains(MEvent* event) const
{
    return node && node->indexOf(event) >= 0;
}

int32 MArrayAccessor::indexOf(MEvent* event) const
{
    if (!node) return -1;
    if (!filter) return node->indexOf(event);
    // Under a filter, indices count accepted events: with B rejected in A, B, C, the index of C is
    // 1, while getIndex() gives 2 when standing on C.
    int32 counter = -1;
    for (int32 i = 0; i < size(); ++i)
    {
        MEvent* walked = eventAtIndex(i);
        if (passes(walked)) ++counter;
        if (walked == event) return counter;
    }
    return -1;
}

MEvent* MArrayAccessor::at(int32 position) const
{
    if (!filter) return eventAtIndex(position);
    if (position < 0) return nullptr;
    for (int32 i = 0; i < size(); ++i)
    {
        MEvent* event = eventAtIndex(i);
        // The position counts down on accepted events alone, because && skips the decrement for a
        // rejected one.
        if (passes(event) && position-- == 0) return event;
    }
    return nullptr;
}

int32 MArrayAccessor::count() const
{
    if (!filter) return size();
    int32 accepted = 0;
    for (int32 i = 0; i < size(); ++i)
        if (passes(eventAtIndex(i))) ++accepted;
    return accepted;
}

bool MArrayAccessor::removeAll()
{
    // Runs backwards so that a removal does not shift the events still to be visited. A null node
    // has size 0, so the loop never touches it.
    for (int32 i = size() - 1; i >= 0; --i)
    {
        MEvent* event = eventAtIndex(i);
        if (!passes(event)) continue;
        node->prepareRemove(event);
        node->getEvents().removeAt(i);
    }
    index = size() > 0 ? 0 : -1;
    return true;
}

// ---------------------------------------------------------------------------
// MListAccessor

MListAccessor::MListAccessor(MListNode* node, int32 mode) : MAccessor(mode), node(node), currentEvent(nullptr)
{
    lockNode(node);
    // Read only after lockNode, since another thread may change the list until the lock is held.
    currentEvent = node ? node->getEvents().firstEvent() : nullptr;
}

MListAccessor::MListAccessor(const MListAccessor& other)
    : MAccessor(other), node(other.node), currentEvent(other.currentEvent)
{
    lockNode(node);
}

MListAccessor::~MListAccessor()
{
    unlockNode(node);
}

namespace
{

MEvent* following(MEvent* event)
{
    return static_cast<MEvent*>(event->getNext());
}

MEvent* preceding(MEvent* event)
{
    return static_cast<MEvent*>(event->getPrevious());
}

} // namespace

MEvent* MListAccessor::next()
{
    MEvent* event = currentEvent;
    if (!event) return nullptr;
    currentEvent = following(event);
    while (currentEvent && !passes(currentEvent))
        currentEvent = following(currentEvent);
    return event;
}

MEvent* MListAccessor::previous()
{
    MEvent* event = currentEvent;
    if (!event) return nullptr;
    currentEvent = preceding(event);
    while (currentEvent && !passes(currentEvent))
        currentEvent = preceding(currentEvent);
    return event;
}

void MListAccessor::first()
{
    currentEvent = node ? node->getEvents().firstEvent() : nullptr;
    while (currentEvent && !passes(currentEvent))
        currentEvent = following(currentEvent);
}

void MListAccessor::last()
{
    currentEvent = node ? node->getEvents().lastEvent() : nullptr;
    while (currentEvent && !passes(currentEvent))
        currentEvent = preceding(currentEvent);
}

void MListAccessor::seekTime(double time)
{
    if (MEvent* start = node ? node->indexedStart(time) : nullptr)
    {
        // The node's index supplies the event from which the base version starts its linear walk.
        // If the filter rejects it, the walk starts from the accepted event before it; with none
        // there, the base version begins at first().
        seek(start);
        if (!passes(start)) previous();
    }
    MAccessor::seekTime(time);
}

bool MListAccessor::removeCurrent()
{
    MEvent* event = currentEvent;
    if (!event) return false;
    // Steps off the event while its links still lead to the next one; afterwards the accessor
    // stands on the accepted event that followed, or is done.
    next();
    return remove(event);
}

bool MListAccessor::remove(MEvent* event)
{
    // Only an event of this node: a foreign event keeps its parent node and
    // its links.
    if (!contains(event)) return false;
    if (event == currentEvent) next();
    node->prepareRemove(event);
    // The node's index may refer to the event that is leaving, and seekTime starts from that
    // index.
    node->setNodeFlags(MDataNode::kNodeIndexStale);
    return node->getEvents().unlink(event);
}

bool MListAccessor::insert(MEvent* event)
{
    if (!insertSorted(event)) return false;
    node->afterInsert(event);
    node->setNodeFlags(MDataNode::kNodeIndexStale);
    return true;
}

bool MListAccessor::contains(MEvent* event) const
{
    return node && event && event->getParentNode() == node;
}

int32 MListAccessor::indexOf(MEvent* event) const
{
    if (!node) return -1;
    int32 counter = -1;
    for (MEvent* walked = node->getEvents().firstEvent(); walked; walked = following(walked))
    {
        if (passes(walked)) ++counter;
        if (walked == event) return counter;
    }
    return -1;
}

MEvent* MListAccessor::at(int32 position) const
{
    if (!node || position < 0) return nullptr;
    for (MEvent* event = node->getEvents().firstEvent(); event; event = following(event))
        if (passes(event) && position-- == 0) return event;
    return nullptr;
}

int32 MListAccessor::count() const
{
    if (!node) return 0;
    if (!filter) return node->getEvents().count();
    int32 accepted = 0;
    for (MEvent* event = node->getEvents().firstEvent(); event; event = following(event))
        if (passes(event)) ++accepted;
    return accepted;
}

bool MListAccessor::removeAll()
{
    if (!node) return true;
    MEvent* event = node->getEvents().firstEvent();
    while (event)
    {
        // Fetched first, because unlinking takes the event out of the chain the walk follows.
        MEvent* after = following(event);
        if (passes(event))
        {
            node->prepareRemove(event);
            node->getEvents().unlink(event);
        }
        event = after;
    }
    node->setNodeFlags(MDataNode::kNodeIndexStale);
    // The current event may be one of those just unlinked, so the position is set anew.
    first();
    return true;
}

bool MListAccessor::insertSorted(MEvent* event)
{
    return node && node->getEvents().insertSorted(event);
}

// ---------------------------------------------------------------------------
// Accessor blocks

namespace
{
constexpr int32 kAccessorPoolKeeps = 256;

FRecyclePool& accessorPool()
{
    // Never destroyed: a block may come back while static objects go at exit.
    static FRecyclePool* pool = new FRecyclePool(kAccessorPoolKeeps, uint32(MAccessor::kPoolBlockSize));
    return *pool;
}
} // namespace

void* MAccessor::operator new(std::size_t size)
{
    // A larger accessor uses the general heap.
    if (size > kPoolBlockSize) return ::operator new(size);
    void* block = accessorPool().allocate();
    // A plain new expression does not test for null, so a failed allocation has to throw.
    if (!block) throw std::bad_alloc();
    return block;
}

void MAccessor::operator delete(void* block, std::size_t size)
{
    if (!block) return;
    // The size is that of the object's real class, thanks to the virtual destructor, so this test
    // repeats the one in operator new. The two must agree, or a block would go back to the wrong
    // allocator.
    if (size > kPoolBlockSize)
        ::operator delete(block);
    else
        accessorPool().free(block);
}
