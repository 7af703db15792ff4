/*
 * Keeps the parameter changes and events of one block in reusable storage, and carries single
 * changes between two threads. The lists are filled through addQueue, findOrAddQueue, addPoint and
 * addEvent and read back by index; clear() only resets counters, so the next block writes over the
 * same objects. QebParameterChanges starts without queues and refuses additions until allocate()
 * has run. The ring is independent of the lists and rests on two indexes, one moved by push and
 * the other by pop.
 */
#include "audio/plugins/host/qebparameterchanges.h"

#include <algorithm>
#include <cstring>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

tresult answerChanges(FUnknown* self, void** obj)
{
    // The reference is taken for the receiver of the pointer, who has to release it.
    self->addRef();
    *obj = self;
    return kResultOk;
}

} // namespace

// ----- QebParamValueQueue -----

QebParamValueQueue::QebParamValueQueue() = default;

tresult QebParamValueQueue::queryInterface(const TUID iid, void** obj)
{
    // The cast picks the interface base: the object also derives from CmObject, and the caller
    // must get the address that belongs to the interface it asked for.
    if (sameIid(iid, IParamValueQueue::iid)) return answerChanges(static_cast<IParamValueQueue*>(this), obj);
    return CmObject::queryInterface(iid, obj);
}

tresult QebParamValueQueue::pointAt(int32 index, int32& sampleOffset, ParamValue& value) QUIVRA_NONBLOCKING
{
    // Slots from pointCount() up to the array's end pass this test and still hold earlier or
    // initial values, so a reader has to stop at pointCount().
    if (index < 0 || index >= kMaxPoints) return kResultFalse;
    sampleOffset = points[index].sampleOffset;
    value = static_cast<double>(points[index].value);
    return kResultOk;
}

tresult QebParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) QUIVRA_NONBLOCKING
{
    if (count >= kMaxPoints) return kResultFalse;
    points[count].sampleOffset = sampleOffset;
    // Values are stored in single precision, so pointAt can return a slightly different double
    // than was added.
    points[count].value = static_cast<float>(value);
    index = count++;
    return kResultOk;
}

// ----- QebParameterChanges -----

QebParameterChanges::~QebParameterChanges()
{
    // Each queue still has the reference from its creation in allocate(). Without any allocation
    // the loop does not run, and deleting the null array does nothing.
    for (int32 i = 0; i < allocated; ++i)
        queues[i]->release();
    delete[] queues;
}

tresult QebParameterChanges::queryInterface(const TUID iid, void** obj)
{
    if (sameIid(iid, IParameterChanges::iid))
        return answerChanges(static_cast<IParameterChanges*>(this), obj);
    return CmObject::queryInterface(iid, obj);
}

IParamValueQueue* QebParameterChanges::queueAt(int32 index) QUIVRA_NONBLOCKING
{
    return index >= 0 && index < used && index < allocated ? queues[index] : nullptr;
}

IParamValueQueue* QebParameterChanges::addQueue(ParamID id, int32& index) QUIVRA_NONBLOCKING
{
    if (used >= allocated) return nullptr;
    // The queue object is a reused one. It has no points at this stage because clear() emptied it
    // before giving it back, so only the id has to be set.
    QebParamValueQueue* queue = queues[used];
    queue->setParameterId(id);
    index = used++;
    return queue;
}

IParamValueQueue* QebParameterChanges::findOrAddQueue(ParamID id, int32& index) QUIVRA_NONBLOCKING
{
    // The search runs from the front, so if addQueue made two queues for one id, the earlier one
    // is returned. When nothing matches and no queue is free, the result is null and index is left
    // as it was.
    for (int32 i = 0; i < used; ++i)
        if (queues[i]->parameterId() == id)
        {
            index = i;
            return queues[i];
        }
    return addQueue(id, index);
}

bool QebParameterChanges::contains(ParamID id) const QUIVRA_NONBLOCKING
{
    for (int32 i = 0; i < used; ++i)
        if (queues[i]->parameterId() == id) return true;
    return false;
}

void QebParameterChanges::clear() QUIVRA_NONBLOCKING
{
    // The queues must be emptied before used drops to zero, since used is what tells which ones
    // were filled.
    for (int32 i = 0; i < used; ++i)
        queues[i]->clear();
    used = 0;
}

void QebParameterChanges::allocate(int32 count)
{
    // A negative count adds nothing, and the total stops at the limit: with 100 queues present,
    // asking for 50 more gives 128, so 28 are made.
    const int32 total = std::min(allocated + std::max(count, 0), kMaxQueues);
    if (total <= allocated) return;
    auto** grown = new QebParamValueQueue*[static_cast<size_t>(total)];
    // Only the pointers are copied, so queues handed out earlier stay valid. The array itself is
    // replaced, which is why nobody may be reading it during this call.
    std::copy(queues, queues + allocated, grown);
    for (int32 i = allocated; i < total; ++i)
        grown[i] = new QebParamValueQueue;
    delete[] queues;
    queues = grown;
    allocated = total;
}

// ----- QebEventList -----

QebEventList::QebEventList()
{
    std::memset(events, 0, sizeof(events));
}

tresult QebEventList::queryInterface(const TUID iid, void** obj)
{
    if (sameIid(iid, IEventList::iid)) return answerChanges(static_cast<IEventList*>(this), obj);
    return CmObject::queryInterface(iid, obj);
}

tresult QebEventList::eventAt(int32 index, Event& event) QUIVRA_NONBLOCKING
{
    if (index < 0 || index >= count) return kResultFalse;
    std::memcpy(&event, &events[index], sizeof(Event));
    return kResultOk;
}

tresult QebEventList::addEvent(Event& event) QUIVRA_NONBLOCKING
{
    // The last slot is never filled: the event that brings count to 2047 is accepted and the next
    // one is refused.
    if (count >= kSlots - 1) return kOutOfMemory;
    std::memcpy(&events[count++], &event, sizeof(Event));
    return kResultOk;
}

// ----- SChangeRing -----

void SChangeRing::allocate(int32 count)
{
    // Allocating anew drops whatever was still waiting, because the records are replaced and both
    // indexes return to zero. A count of zero or less leaves a ring that refuses each push and
    // pop.
    capacity = std::clamp(count, 0, kMaxCapacity);
    records = capacity > 0 ? std::make_unique<SChange[]>(static_cast<size_t>(capacity)) : nullptr;
    readIndex.store(0, std::memory_order_relaxed);
    writeIndex.store(0, std::memory_order_relaxed);
    entries.store(0, std::memory_order_relaxed);
}

bool SChangeRing::push(uint32 id, float value, double time) QUIVRA_NONBLOCKING
{
    if (capacity <= 0) return false;
    const uint32 size = static_cast<uint32>(capacity);
    const uint32 write = writeIndex.load(std::memory_order_relaxed);
    const uint32 read = readIndex.load(std::memory_order_acquire);
    // The distance from read to write equals the capacity only when the ring is full. With
    // capacity 4 the indexes run from 0 to 7: write 1 and read 5 give (1 + 8 - 5) % 8 = 4, so the
    // push is refused, while equal indexes mean empty.
    if ((write + 2 * size - read) % (2 * size) == size) return false;
    SChange& record = records[write % size];
    record.id = id;
    record.value = value;
    record.time = time;
    writeIndex.store((write + 1) % (2 * size), std::memory_order_release);
    // This counter serves getCount() only. It is updated after the index, so it can lag for a
    // moment, and full or empty must be judged from the indexes.
    entries.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool SChangeRing::pop(double now, uint32& id, float& value) QUIVRA_NONBLOCKING
{
    if (capacity <= 0) return false;
    const uint32 size = static_cast<uint32>(capacity);
    const uint32 read = readIndex.load(std::memory_order_relaxed);
    if (read == writeIndex.load(std::memory_order_acquire)) return false;
    SChange& record = records[read % size];
    // The record stays in place and is tried again by a later pop with a larger now.
    if (record.time > now) return false;
    id = record.id;
    value = record.value;
    record.time = SChange::kEmpty;
    // The slot may be overwritten by push as soon as this store is seen, so the record has to be
    // read and reset before it.
    readIndex.store((read + 1) % (2 * size), std::memory_order_release);
    entries.fetch_sub(1, std::memory_order_relaxed);
    return true;
}
