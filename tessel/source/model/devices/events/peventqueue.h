#pragma once
// Event queues: events kept in ascending order of time, each queue holding a
// reference to every event in it.
//
// PEventQueue is used by one thread at a time (its owner's). Sorted insertion
// scans from the tail, because new events are usually later than those queued:
// appending in time order costs one comparison. Events with equal times leave
// in the order they came.
//
// PEventQueueLocked hands events from one thread to another (parameter ramps
// from the GUI or MIDI thread to the audio thread) without a mutex and without
// waiting. Every operation enters by adding 1 to a busy count (atomic, full
// barrier) and leaves by taking it off; only a party that found the count at 0
// works on the list, and it first carries out what was left pending. A party
// that finds the queue busy does not wait: an insert or a slice read answers
// false (the caller keeps its event or tries in its next slice), while a clear
// or a removal by key is left pending for the next party that gets in. What
// the nonblocking operations take out is released later by `insert`, never on
// the audio thread. Pending requests are atomic and none
// is lost: the keys wait in a small set of slots; when every slot is taken, `removeByKey` answers false so
// that its caller asks again.

#include "base/containers/cmdlinkedlist.h"
#include "model/devices/events/pevent.h"
#include "platform/threads/nonblocking.h"

#include <atomic>

class PEventQueue : public CmIDLinkedList
{
    CM_DECLARE_CLASS_NO_RECORD(PEventQueue, CmIDLinkedList)

    PEventQueue() { ownership = 2; }
    // Holds copies of the other queue's events: an event can sit in one queue only.
    PEventQueue(const PEventQueue& other);
    PEventQueue& operator=(const PEventQueue& other);
    ~PEventQueue() override = default;

    // Placing an element anywhere or searching foreign objects does nothing
    // in a queue: events go in by time.
    bool add(CmObject* /*element*/) override { return false; }
    bool remove(CmObject* /*element*/) override { return false; }
    CmObject* find(const CmObject* /*object*/) const override { return nullptr; }
    bool contains(const CmObject* /*object*/) const override { return false; }
    using CmIDLinkedList::contains;
    using CmIDLinkedList::find;

    // Behind every queued event whose time is not greater; adds the queue's
    // reference. False for null.
    bool insertSorted(PEvent* event);
    // Removes (and so releases) every parameter event of the key.
    void removeByKey(int32 key);

    PEvent* first() const { return static_cast<PEvent*>(head); }

protected:
    void copyEvents(const PEventQueue& other);
};

class PEventQueueLocked : public PEventQueue
{
    CM_DECLARE_CLASS(PEventQueueLocked, PEventQueue)

    // How many removals by key can wait at once.
    static constexpr int32 kPendingSlots = 8;

    PEventQueueLocked();
    // Copies the events and the pending requests; the copy starts not busy.
    PEventQueueLocked(const PEventQueueLocked& other);
    PEventQueueLocked& operator=(const PEventQueueLocked&) = delete;
    ~PEventQueueLocked() override = default;

    // These are the only operations that may be used while another thread
    // uses the queue.
    // Done now, or by the next party when the queue is busy.
    void removeAll() QUIVRA_NONBLOCKING override;
    // False, the event not taken, when the queue is busy.
    bool insert(PEvent* event);
    // Done now, or left pending; false when it could be neither (ask again).
    bool removeByKey(int32 key) QUIVRA_NONBLOCKING;
    // The next step or ramp of the slice [from, to) for a consumer of
    // parameter ramps: the key in `outKey`, the values at the (narrowed) from
    // and to. False when nothing (more) is due in the slice or the queue is
    // busy. A consumer asks until it answers false.
    bool readSlice(double& from, double& to, float& outStart, float& outEnd,
                   int32& outKey) QUIVRA_NONBLOCKING;

    bool isBusy() const { return busy.load() > 0; }
    bool hasPendingRequests() const;

private:
    // Entering: true when this party is the only one inside.
    bool enter() QUIVRA_NONBLOCKING;
    void leave() QUIVRA_NONBLOCKING;
    void carryOutPending() QUIVRA_NONBLOCKING;

    // Events taken out by the operations above leave their memory here,
    // for `insert` (which may free) to release: those operations also run
    // on the audio thread.
    void retire(PEvent* event) QUIVRA_NONBLOCKING { moveLinkTo(event, retired); }
    void retireAll() QUIVRA_NONBLOCKING;
    void retireKey(int32 key) QUIVRA_NONBLOCKING;

    static constexpr int64 kNoKey = INT64_MIN;

    PEventQueue retired;

    std::atomic<int32> busy{0};
    std::atomic<bool> pendingClear{false};
    std::atomic<int64> pendingKeys[kPendingSlots];
};

// Walks a queue from its first event, forward and backward.
class PEventQueueIterator : public CmIDLinkedListIterator
{
public:
    explicit PEventQueueIterator(PEventQueue& queue) : CmIDLinkedListIterator(&queue) {}
};
