#pragma once
// FChunkPool carves chunks of one size out of arrays it allocates a batch at a
// time, and takes them back into a free list linked through each chunk's first
// word; arrays go back to the heap only when the pool is destroyed. Chunks are
// laid out at the largest fundamental alignment so that any object fits in one.
// May be used from any thread: every change happens under the pool's lock.

#include "base/object/ftypes.h"
#include "base/threads/flock.h"

#include <vector>

class FChunkPool
{
public:
    FChunkPool(uint32 chunksPerArray, uint32 chunkSize);
    // Frees every array; chunks still handed out become invalid.
    ~FChunkPool();

    FChunkPool(const FChunkPool&) = delete;
    FChunkPool& operator=(const FChunkPool&) = delete;

    // A free chunk; when none is left, a new array of chunks is made first.
    // Null only when the heap has no room for a new array.
    void* allocate();
    // Links the chunk back into the free list. Null is ignored.
    void free(void* chunk);

    uint32 getChunksPerArray() const { return chunksPerArray; }
    // Every chunk starts at a multiple of this from its array's start.
    uint32 getChunkSize() const { return chunkSize; }
    int32 countArrays();

private:
    uint32 chunksPerArray;
    uint32 chunkSize;
    void* freeList = nullptr;
    std::vector<void*> arrays;
    FLock lock;
};
