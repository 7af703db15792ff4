#pragma once
// FRecyclePool keeps up to a maximum of returned heap blocks of one size in a
// free list linked through each block's first word, so that small objects made
// and destroyed in large numbers do not go to the general heap each time. May
// be used from any thread: every change of the list happens under its lock.

#include "base/object/ftypes.h"
#include "base/threads/flock.h"

#include <atomic>

class FRecyclePool
{
public:
    FRecyclePool(int32 maximumFree, uint32 blockSize);
    // Frees the blocks in the free list; blocks still handed out are not freed.
    ~FRecyclePool();

    FRecyclePool(const FRecyclePool&) = delete;
    FRecyclePool& operator=(const FRecyclePool&) = delete;

    // A recycled block when one is free, else a new one from the heap (null
    // when the heap has none).
    void* allocate();
    // Keeps the block for reuse while fewer than the maximum are kept,
    // otherwise gives it back to the heap. Null is ignored.
    void free(void* block);

    uint32 getBlockSize() const { return blockSize; }
    int32 getMaximumFree() const { return maximumFree; }
    int32 getFreeCount() const { return freeCount.load(std::memory_order_relaxed); }

private:
    int32 maximumFree;
    uint32 blockSize;
    // Read without the lock only to decide whether to take it.
    std::atomic<int32> freeCount{0};
    std::atomic<void*> freeList{nullptr};
    FLock lock;
};
