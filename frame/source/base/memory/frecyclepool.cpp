#include "base/memory/frecyclepool.h"

#include <cstdlib>
#include <cstring>

namespace
{

// The free list is linked through each block's first word.
void* recycleNextOf(void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
}

void recycleSetNext(void* block, void* next)
{
    std::memcpy(block, &next, sizeof next);
}

} // namespace

FRecyclePool::FRecyclePool(int32 maximumFree, uint32 blockSize)
    // A free block must hold the link to the next one.
    : maximumFree(maximumFree), blockSize(blockSize < sizeof(void*) ? sizeof(void*) : blockSize)
{
}

FRecyclePool::~FRecyclePool()
{
    void* block = freeList.load();
    while (block)
    {
        void* next = recycleNextOf(block);
        std::free(block);
        block = next;
    }
}

void* FRecyclePool::allocate()
{
    if (freeList.load(std::memory_order_relaxed))
    {
        FGuard guard(lock);
        if (void* block = freeList.load(std::memory_order_relaxed))
        {
            freeList.store(recycleNextOf(block), std::memory_order_relaxed);
            freeCount.fetch_sub(1, std::memory_order_relaxed);
            return block;
        }
    }
    return std::malloc(blockSize);
}

void FRecyclePool::free(void* block)
{
    if (!block) return;
    // The unlocked look spares a full list the lock; the count is looked at
    // again under it, so that threads freeing at once never keep more than
    // the maximum.
    if (freeCount.load(std::memory_order_relaxed) < maximumFree)
    {
        FGuard guard(lock);
        if (freeCount.load(std::memory_order_relaxed) < maximumFree)
        {
            recycleSetNext(block, freeList.load(std::memory_order_relaxed));
            freeList.store(block, std::memory_order_relaxed);
            freeCount.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    std::free(block);
}
