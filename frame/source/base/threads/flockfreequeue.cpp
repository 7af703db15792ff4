#include "base/threads/flockfreequeue.h"

FLockFreeQueue::FLockFreeQueue(int32 capacity, DisposeCallback dispose)
    : CmTLockFreeQueue<void*>(capacity), dispose(dispose)
{
}

FLockFreeQueue::~FLockFreeQueue()
{
    drain();
}

int32 FLockFreeQueue::drain()
{
    void* item = nullptr;
    while (pop(item))
    {
        if (item == nullptr) return 0;
        if (dispose) dispose(item);
    }
    return -1;
}
