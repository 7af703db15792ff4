/*
 * Hands out fixed-size chunks by popping the head of the free list and takes them back by pushing
 * onto it, so the chunk freed last is the next one reused. A new array is made only when the list
 * runs empty. The destructor takes no lock, so all users must be finished before it runs.
 */
#include "base/memory/fchunkpool.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace
{

void* nextOf(void* chunk)
{
    void* next;
    std::memcpy(&next, chunk, sizeof next);
    return next;
}

void setNext(void* chunk, void* next)
{
    std::memcpy(chunk, &next, sizeof next);
}

// At least a pointer (the free-list link), rounded up so that every chunk of an
// array is aligned for any object placed in it.
uint32 chunkSizeFor(uint32 size)
{
    // With an alignment of 16 and 8-byte pointers, 20 becomes (20 + 15) / 16 * 16 = 32, and 0 is
    // first raised to 8, then to 16.
    constexpr uint32 alignment = alignof(std::max_align_t);
    if (size < sizeof(void*)) size = sizeof(void*);
    return (size + alignment - 1) / alignment * alignment;
}

} // namespace

FChunkPool::FChunkPool(uint32 chunksPerArray, uint32 chunkSize)
    : chunksPerArray(chunksPerArray < 1 ? 1 : chunksPerArray), chunkSize(chunkSizeFor(chunkSize))
{
}

FChunkPool::~FChunkPool()
{
    for (void* array : arrays)
        std::free(array);
}

void* FChunkPool::allocate()
{
    FGuard guard(lock);
    if (!freeList)
    {
        // Widened before multiplying, because two 32-bit factors can give a product beyond 32
        // bits.
        std::size_t bytes = static_cast<std::size_t>(chunksPerArray) * chunkSize;
        auto* array = static_cast<char*>(std::malloc(bytes));
        if (!array) return nullptr;
        arrays.push_back(array);
        for (uint32 i = 0; i < chunksPerArray; ++i)
        {
            char* chunk = array + static_cast<std::size_t>(i) * chunkSize;
            // The last chunk gets a null link, which ends the list.
            setNext(chunk, i + 1 < chunksPerArray ? chunk + chunkSize : nullptr);
        }
        freeList = array;
    }
    void* chunk = freeList;
    freeList = nextOf(chunk);
    return chunk;
}

void FChunkPool::free(void* chunk)
{
    if (!chunk) return;
    FGuard guard(lock);
    // Overwrites the chunk's first bytes, so its old content is lost from here on.
    setNext(chunk, freeList);
    freeList = chunk;
}

int32 FChunkPool::countArrays()
{
    FGuard guard(lock);
    return static_cast<int32>(arrays.size());
}
