#include "base/memory/fblockallocator.h"

#include <cstdlib>
#include <cstring>

namespace
{

constexpr uint32 kAlignment = 8;
constexpr uint32 kMinimumData = 8;
// Requests above this cannot be rounded and given a header in 32 bits.
constexpr uint32 kLargestRequest = 0x7FFFFFF0u;

struct Header
{
    uint32 size;
    uint8 inUse;
    uint8 pad[3];
};
static_assert(sizeof(Header) == FBlockAllocator::kHeaderSize);

Header readHeader(const char* at)
{
    Header header;
    std::memcpy(&header, at, sizeof header);
    return header;
}

void writeHeader(char* at, uint32 size, bool inUse)
{
    Header header{size, static_cast<uint8>(inUse ? 1 : 0), {0, 0, 0}};
    std::memcpy(at, &header, sizeof header);
}

} // namespace

FBlockAllocator::FBlockAllocator(uint32 blockSize) : blockSize(blockSize) {}

FBlockAllocator::~FBlockAllocator()
{
    for (const Block& block : blocks)
        std::free(block.memory);
}

void* FBlockAllocator::allocateInBlock(const Block& block, uint32 size)
{
    const uint32 need = size + kHeaderSize;
    char* start = static_cast<char*>(block.memory);
    uint32 cursor = 0;
    uint32 remaining = block.size;
    char* previousFree = nullptr;
    uint32 previousSize = 0;

    while (need <= remaining)
    {
        char* at = start + cursor;
        Header header = readHeader(at);
        if (header.size == 0)
        {
            writeHeader(at, size, true);
            return at + kHeaderSize;
        }
        if (header.inUse)
        {
            previousFree = nullptr;
        }
        else if (size <= header.size)
        {
            uint32 rest = header.size - size;
            // Half or less of the chunk is asked for, and the rest is a chunk of its own.
            if (size * 2 < header.size && rest >= kHeaderSize + kMinimumData)
            {
                writeHeader(at, size, true);
                writeHeader(at + kHeaderSize + size, rest - kHeaderSize, false);
            }
            else
            {
                writeHeader(at, header.size, true);
            }
            return at + kHeaderSize;
        }
        else if (previousFree && size <= previousSize + kHeaderSize + header.size)
        {
            writeHeader(previousFree, previousSize + kHeaderSize + header.size, true);
            return previousFree + kHeaderSize;
        }
        else
        {
            previousFree = at;
            previousSize = header.size;
        }
        cursor += header.size + kHeaderSize;
        remaining -= header.size + kHeaderSize;
    }
    return nullptr;
}

void* FBlockAllocator::allocate(uint32 size)
{
    if (size > kLargestRequest) return nullptr;
    // Multiples of 8 keep every header and answer aligned; the minimum keeps
    // size 0 free to mean the untouched rest.
    size = size < kMinimumData ? kMinimumData : (size + kAlignment - 1) / kAlignment * kAlignment;

    FGuard guard(lock);
    for (const Block& block : blocks)
        if (void* data = allocateInBlock(block, size)) return data;

    uint32 newSize = blockSize < kMinimumData + kHeaderSize ? kMinimumData + kHeaderSize : blockSize;
    while (size > newSize / 2)
    {
        if (newSize >= 0x80000000u) return nullptr;
        newSize *= 2;
    }
    // Zero-filled, so that the untouched rest reads as a header of size 0.
    void* memory = std::calloc(newSize, 1);
    if (!memory) return nullptr;
    blockSize = newSize;
    blocks.push_back({newSize, memory});
    writeHeader(static_cast<char*>(memory), size, true);
    return static_cast<char*>(memory) + kHeaderSize;
}

void FBlockAllocator::free(void* data)
{
    if (!data) return;
    FGuard guard(lock);
    char* at = static_cast<char*>(data) - kHeaderSize;
    Header header = readHeader(at);
    writeHeader(at, header.size, false);
}

uint32 FBlockAllocator::getBlockSize()
{
    FGuard guard(lock);
    return blockSize;
}

int32 FBlockAllocator::countBlocks()
{
    FGuard guard(lock);
    return static_cast<int32>(blocks.size());
}
