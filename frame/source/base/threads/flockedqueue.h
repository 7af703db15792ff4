#pragma once
// FLockedQueue: a queue of untyped pointers that any thread may add to at
// either end and take from at the front. Every change happens under the
// queue's recursive lock; the queue neither owns nor inspects its items.
// Callers that must make several steps in one go (the worker threads, which
// also guard their current job with it) hold the lock through `getLock`.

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

    // True when the item was added; false only when no memory could be had.
    bool pushBack(void* item);
    bool pushFront(void* item);
    // The front item, or null when the queue is empty.
    void* popFront();
    // Takes no lock, so the answer may be stale by the time it is read.
    bool isEmpty() const { return itemCount.load(std::memory_order_acquire) == 0; }

    FLock& getLock() { return lock; }

private:
    CmTDLinkedList<void*> list;
    FLock lock;
    // Mirrors the list's count so that isEmpty can read it without the lock.
    std::atomic<int32> itemCount{0};
};
