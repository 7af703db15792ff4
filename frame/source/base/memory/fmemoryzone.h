#pragma once
// FMemoryZone: a named region of the heap that one kind of memory comes from.
// The audio zone holds every sample block of the audio buffers, so that the
// sample memory can be told apart from the rest of the heap and moved to a
// memory source of its own without touching its users. Allocate, resize and
// free behave as the C heap's, with one exception for safety: resizing never
// frees, so a null answer always means the old block is still valid.

#include <cstddef>

class FMemoryZone
{
public:
    // The name only helps when reading code and debugging; it is not copied.
    explicit FMemoryZone(const char* name) : name(name) {}
    FMemoryZone(const FMemoryZone&) = delete;
    FMemoryZone& operator=(const FMemoryZone&) = delete;

    // A block of `size` bytes, not cleared; null when there is no memory.
    void* allocate(std::size_t size);
    // The block moved or grown to `size` bytes with its content kept up to the
    // smaller size; a null block allocates. Null when the memory cannot be
    // had, the old block then still valid. A size of 0 keeps a minimal block.
    void* resize(void* block, std::size_t size);
    // A null block is ignored.
    void free(void* block);

    const char* getName() const { return name; }

    // The zone of audio sample memory; lives until exit.
    static FMemoryZone& audio();

private:
    const char* name;
};
