#include "base/threads/flockedqueue.h"

bool FLockedQueue::append(void* element)
{
    FGuard guard(lock);
    if (!list.add(element)) return false;
    elementCount.store(list.count(), std::memory_order_release);
    return true;
}

bool FLockedQueue::prepend(void* element)
{
    FGuard guard(lock);
    if (!list.addFirst(element)) return false;
    elementCount.store(list.count(), std::memory_order_release);
    return true;
}

void* FLockedQueue::removeFirst()
{
    FGuard guard(lock);
    void* element = list.removeFirst();
    elementCount.store(list.count(), std::memory_order_release);
    return element;
}

void* FLockedQueue::removeLast()
{
    FGuard guard(lock);
    auto* tail = list.getTail();
    if (!tail) return nullptr;
    void* element = tail->value;
    // The last index is the tail itself: no walk.
    list.removeAt(list.count() - 1);
    elementCount.store(list.count(), std::memory_order_release);
    return element;
}
