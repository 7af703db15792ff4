/*
 * Allocates and frees the memory behind object blocks. The allocator owns its blocks and deletes
 * them with itself, and its list is read under the lock.
 */
#include "base/memory/fobjectblock.h"

#include <cstdlib>

// Neither array is cleared. For objects of 16 bytes the data takes 65535 * 16 = 1048560 bytes, the
// index table 131070.
FObjectBlock::FObjectBlock(uint16 objectSize)
    : indexTable(static_cast<uint16*>(std::malloc(kObjectCount * sizeof(uint16)))),
      data(std::malloc(static_cast<std::size_t>(kObjectCount) * objectSize)), objectSize(objectSize)
{
}

FObjectBlock::~FObjectBlock()
{
    std::free(indexTable);
    std::free(data);
}

FObjectAllocator::FObjectAllocator(uint16 objectSize) : objectSize(objectSize)
{
    blocks.push_back(new FObjectBlock(objectSize));
}

FObjectAllocator::~FObjectAllocator()
{
    for (FObjectBlock* block : blocks)
        delete block;
}

int32 FObjectAllocator::countBlocks()
{
    FGuard guard(lock);
    return static_cast<int32>(blocks.size());
}

// An index outside the list gives null; the block stays the allocator's.
FObjectBlock* FObjectAllocator::getBlock(int32 index)
{
    FGuard guard(lock);
    return index >= 0 && index < static_cast<int32>(blocks.size()) ? blocks[static_cast<std::size_t>(index)]
                                                                   : nullptr;
}
