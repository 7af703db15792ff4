#include "base/threads/flockedqueue.h"

bool FLockedQueue::pushBack(void* item)
{
    FGuard guard(lock);
    if (!list.add(item)) return false;
    itemCount.store(list.count(), std::memory_order_release);
    return true;
}

bool FLockedQueue::pushFront(void* item)
{
    FGuard guard(lock);
    if (!list.addFirst(item)) return false;
    itemCount.store(list.count(), std::memory_order_release);
    return true;
}

void* FLockedQueue::popFront()
{
    FGuard guard(lock);
    void* item = list.removeFirst();
    itemCount.store(list.count(), std::memory_order_release);
    return item;
}
