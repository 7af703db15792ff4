#pragma once
// FLockedQueue: a queue of untyped pointers open at both ends, that any
// thread may add to and take from. Every change of the list happens under the
// queue's recursive lock; the queue owns its nodes, never its elements.
// Callers that must make several steps in one go (the worker threads, which
// also guard their current job with it) hold the lock through `getLock`.
// `isEmpty` takes no lock: a caller that drains with `isEmpty` followed by
// `removeFirst` must be the queue's only remover to rely on the answer.

#include "base/containers/cmtdlinkedlist.h"
#include "base/object/ftypes.h"
#include "base/threads/flock.h"

#include <atomic>

class FLockedQueue
{
public:
    FLockedQueue() = default;

    FLockedQueue(const FLockedQueue&) = delete;
    FLockedQueue& operator=(const FLockedQueue&) = delete;

    // True when the element was added; false only when no node could be had,
    // and the queue is then unchanged.
    bool append(void* element);
    bool prepend(void* element);
    // The element at the head or the tail, or null when the queue is empty.
    void* removeFirst();
    void* removeLast();
    bool isEmpty() const { return elementCount.load(std::memory_order_acquire) == 0; }
    int32 count() const { return elementCount.load(std::memory_order_acquire); }

    FLock& getLock() { return lock; }

private:
    CmTDLinkedList<void*> list;
    FLock lock;
    // Mirrors the list's count so that isEmpty can read it without the lock.
    std::atomic<int32> elementCount{0};
};
