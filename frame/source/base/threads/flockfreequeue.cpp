#include "base/threads/flockfreequeue.h"

FLockFreeQueue::FLockFreeQueue(int32 capacity, ReleaseCallback release)
    : CmTLockFreeQueue<void*>(capacity), release(release)
{
}

FLockFreeQueue::~FLockFreeQueue()
{
    flush();
}

void FLockFreeQueue::flush()
{
    void* item = nullptr;
    while (pop(item))
    {
        if (item == nullptr) return;
        if (release) release(item);
    }
}
