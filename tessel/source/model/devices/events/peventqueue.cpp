/*
 * Keeps events sorted by time and lets threads share such a queue without waiting for each other.
 * In the locked queue an operation does its list work only if enter answered true, but calls leave
 * in either case. Refused clears and key removals are parked in atomics, which the next insert,
 * key removal or slice read carries out first. Events taken out move to the retired list, which
 * insert empties, so they stay in memory until the next successful insert or the queue's end.
 */
#include "model/devices/events/peventqueue.h"

#include "platform/threads/atomic.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(PEventQueueLocked, PEventQueue, 1);

// ---------------------------------------------------------------------------
// PEventQueue

PEventQueue::PEventQueue(const PEventQueue& other) : CmIDLinkedList()
{
    ownership = 2;
    copyEvents(other);
}

PEventQueue& PEventQueue::operator=(const PEventQueue& other)
{
    if (&other == this) return *this;
    removeAll();
    copyEvents(other);
    return *this;
}

void PEventQueue::copyEvents(const PEventQueue& other)
{
    for (CmIDLink* link = other.head; link; link = link->getNext())
    {
        CmObject* copy = link->clone();
        auto* event = copy && copy->isA("PEvent") ? static_cast<PEvent*>(copy) : nullptr;
        if (event) append(event);
        // The queue holds its own reference now.
        if (copy) copy->releaseRef();
    }
}

bool PEventQueue::insertSorted(PEvent* event)
{
    if (!event) return false;
    CmIDLink* before = tail;
    // Strictly greater, so that equal times keep their order of arrival: a 2 inserted into 1, 2,
    // 2, 5 goes behind the second 2.
    while (before && static_cast<PEvent*>(before)->getTime() > event->getTime())
        before = before->getPrevious();
    if (before)
        insertAfter(before, event);
    else
        prepend(event);
    return true;
}

void PEventQueue::removeByKey(int32 key)
{
    CmIDLink* link = head;
    while (link)
    {
        // Read before unlinking, which may release the last reference to the event.
        CmIDLink* next = link->getNext();
        auto* event = static_cast<PEvent*>(link);
        if (event->isParamEvent() && static_cast<PParamEvent*>(event)->paramID == key) unlink(event);
        link = next;
    }
}

// ---------------------------------------------------------------------------
// PEventQueueLocked

PEventQueueLocked::PEventQueueLocked()
{
    // A slot holding 0 would count as a waiting removal of key 0, so each one needs the explicit
    // empty mark.
    for (auto& slot : pendingKeys)
        slot.store(kNoKey);
}

PEventQueueLocked::PEventQueueLocked(const PEventQueueLocked& other) : PEventQueue(other)
{
    // A copy made while the original was busy would otherwise refuse every
    // party for good.
    pendingClear.store(other.pendingClear.load());
    for (int32 i = 0; i < kPendingSlots; ++i)
        pendingKeys[i].store(other.pendingKeys[i].load());
}

bool PEventQueueLocked::enter()
{
    // The sum is 1 only if nobody was inside. Refused parties count too until they leave, so a
    // newcomer can be refused although the one working on the list has already gone.
    return Platform::atomicAdd(busy, 1) == 1;
}

void PEventQueueLocked::leave()
{
    Platform::atomicAdd(busy, -1);
}

bool PEventQueueLocked::hasPendingRequests() const
{
    if (pendingClear.load()) return true;
    return std::any_of(std::begin(pendingKeys), std::end(pendingKeys),
                       [](const std::atomic<int64>& slot) { return slot.load() != kNoKey; });
}

void PEventQueueLocked::carryOutPending()
{
    if (pendingClear.exchange(false)) retireAll();
    for (auto& slot : pendingKeys)
    {
        // The exchange takes the request and empties the slot in one step, so a key stored by
        // another thread meanwhile is either taken now or waits for the next pass. The slots are
        // 64 bits wide so that kNoKey lies outside the range of int32 keys.
        const int64 key = slot.exchange(kNoKey);
        if (key != kNoKey) retireKey(static_cast<int32>(key));
    }
}

void PEventQueueLocked::retireAll()
{
    while (head)
        moveLinkTo(head, retired);
}

void PEventQueueLocked::retireKey(int32 key)
{
    CmIDLink* link = head;
    while (link)
    {
        CmIDLink* next = link->getNext();
        auto* event = static_cast<PEvent*>(link);
        if (event->isParamEvent() && static_cast<PParamEvent*>(event)->paramID == key) retire(event);
        link = next;
    }
}

void PEventQueueLocked::removeAll()
{
    if (enter())
    {
        // Emptying the queue also settles the removals that were waiting, so
        // that none of them takes away an event inserted later.
        pendingClear.store(false);
        for (auto& slot : pendingKeys)
            slot.store(kNoKey);
        retireAll();
    }
    else
        pendingClear.store(true);
    leave();
}

bool PEventQueueLocked::removeByKey(int32 key)
{
    bool done = true;
    if (enter())
    {
        carryOutPending();
        retireKey(key);
    }
    else
    {
        done = false;
        for (auto& slot : pendingKeys)
        {
            // Set anew for each slot, because a failed exchange overwrites it with the value found
            // there.
            int64 expected = kNoKey;
            // The same key waiting already covers this request.
            if (slot.load() == key || slot.compare_exchange_strong(expected, key))
            {
                done = true;
                break;
            }
        }
    }
    leave();
    return done;
}

bool PEventQueueLocked::insert(PEvent* event)
{
    bool inserted = false;
    if (enter() && event)
    {
        // The waiting removals were requested before this event arrived; run after the insertion,
        // they could take it away again.
        carryOutPending();
        retired.removeAll();
        inserted = insertSorted(event);
    }
    leave();
    return inserted;
}

bool PEventQueueLocked::readSlice(double& from, double& to, float& outStart, float& outEnd, int32& outKey)
{
    if (!enter())
    {
        leave();
        return false;
    }
    carryOutPending();
    bool found = false;
    while (PEvent* event = first())
    {
        // The slice excludes its end: a point event at 10 stays queued during [0, 10) and is
        // delivered in [10, 20).
        if (to <= event->getTime()) break;
        // A ramp has passed when the slice starts at or after its end; a point
        // event only when it lies before the slice, so that one exactly on the
        // boundary of two slices is delivered.
        const bool point = event->getLength() <= 0.0;
        if (point ? event->getTime() < from : from >= event->getEnd())
        {
            retire(event);
            continue;
        }
        if (!event->isParamEvent())
        {
            // Events other than parameter events are dropped undelivered, as they would otherwise
            // block the head of the queue.
            retire(event);
            continue;
        }
        auto* ramp = static_cast<PParamEvent*>(event);
        outKey = ramp->paramID;
        if (point)
        {
            outStart = outEnd = ramp->startValue;
            retire(ramp);
        }
        else
        {
            const double start = ramp->getTime();
            const double end = ramp->getEnd();
            const double span = end - start;
            const double startValue = ramp->startValue;
            const double change = static_cast<double>(ramp->endValue) - startValue;
            // Narrows the caller's own variables to the part the ramp covers. For a ramp from 0 to
            // 1 over 10 to 20 and the slice [12, 15), the values are 0.2 and 0.5.
            from = std::max(from, start);
            to = std::min(to, end);
            outStart = static_cast<float>(startValue + change * (from - start) / span);
            outEnd = static_cast<float>(startValue + change * (to - start) / span);
            // The rest stays queued as a shorter ramp, here 15 to 20 starting at 0.5, so the next
            // slice joins without a jump. Once the end is reached, a point event with the final
            // value remains, which a slice starting exactly there delivers once more.
            ramp->setTime(to);
            ramp->setLength(end - to);
            ramp->startValue = outEnd;
        }
        found = true;
        break;
    }
    leave();
    return found;
}
