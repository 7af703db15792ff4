#pragma once
// FBlockAllocator serves variable-size arrays from a few large zero-filled
// blocks instead of the general heap. Inside a block, allocations lie back to
// back, each behind an 8-byte header (data size, in-use byte); a header of size
// 0 marks the untouched rest of the block. Allocation takes the first free
// chunk that fits, splitting off what it does not need, or merges it with the
// free chunk just before it; freeing only clears the in-use byte. When no block
// can serve a request a new one is made, doubling the block size until the
// request is at most half of it.
//
// Data sizes are kept to multiples of 8, so every header and every answer is
// 8-byte aligned, and no chunk is ever smaller than 8 bytes: a size of 0 can
// only mean the untouched rest. A split happens only when the rest holds a
// header and such a minimal chunk. Every call takes the allocator's lock.

#include "base/object/ftypes.h"
#include "base/threads/flock.h"

#include <vector>

class FBlockAllocator
{
public:
    struct Block
    {
        uint32 size;
        void* memory;
    };

    static constexpr uint32 kHeaderSize = 8;

    explicit FBlockAllocator(uint32 blockSize);
    // Frees every block; data still handed out becomes invalid.
    ~FBlockAllocator();

    FBlockAllocator(const FBlockAllocator&) = delete;
    FBlockAllocator& operator=(const FBlockAllocator&) = delete;

    // At least `size` bytes, 8-byte aligned; null when the heap has no room.
    void* allocate(uint32 size);
    // Marks the chunk free; null is ignored. Must come from this allocator.
    void free(void* data);

    // The size of the next block to make; it only grows.
    uint32 getBlockSize();
    int32 countBlocks();

private:
    void* allocateInBlock(const Block& block, uint32 size);

    std::vector<Block> blocks;
    uint32 blockSize;
    FLock lock;
};
