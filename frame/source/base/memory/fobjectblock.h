#pragma once
// FObjectBlock holds room for 65535 objects of one size together with a table
// of 65535 16-bit indexes; FObjectAllocator is the lock-guarded list of such
// blocks for one object size, made with its first block. Neither hands out or
// takes back objects yet.

#include "base/object/ftypes.h"
#include "base/threads/flock.h"

#include <vector>

struct FObjectBlock
{
    static constexpr uint32 kObjectCount = 65535;

    // Both arrays are allocated at once; either is null when the heap has no room.
    explicit FObjectBlock(uint16 objectSize);
    ~FObjectBlock();

    FObjectBlock(const FObjectBlock&) = delete;
    FObjectBlock& operator=(const FObjectBlock&) = delete;

    uint16* indexTable;
    void* data;
    uint16 counters[2] = {0, 0};
    uint16 objectSize;
};

class FObjectAllocator
{
public:
    explicit FObjectAllocator(uint16 objectSize);
    ~FObjectAllocator();

    FObjectAllocator(const FObjectAllocator&) = delete;
    FObjectAllocator& operator=(const FObjectAllocator&) = delete;

    uint16 getObjectSize() const { return objectSize; }
    int32 countBlocks();
    FObjectBlock* getBlock(int32 index);

private:
    FLock lock;
    uint16 objectSize;
    std::vector<FObjectBlock*> blocks;
};
