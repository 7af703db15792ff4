#include "base/memory/fmemoryzone.h"

#include <cstdlib>

void* FMemoryZone::allocate(std::size_t size)
{
    return std::malloc(size);
}

void* FMemoryZone::resize(void* block, std::size_t size)
{
    // realloc of 0 bytes may free the block and answer null, which would read
    // as a failure that left the block valid.
    return std::realloc(block, size == 0 ? 1 : size);
}

void FMemoryZone::free(void* block)
{
    std::free(block);
}

// Made on first use so that it exists whatever order static initialisers run in.
FMemoryZone& FMemoryZone::audio()
{
    static FMemoryZone zone("Audio");
    return zone;
}
