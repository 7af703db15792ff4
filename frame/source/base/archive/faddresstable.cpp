#include "base/archive/faddresstable.h"

#include <cstring>

namespace
{

// Sizes from 2^12 to 2^19 slots are kept: below, the allocator reuses memory
// by itself; above, a thread would hold too much for a rare archive. At most
// about 12 MB per thread that wrote such archives.
constexpr uint32 kSmallestKept = 12;
constexpr uint32 kLargestKept = 19;

struct SpareBlocks
{
    struct Pair
    {
        const void** addresses = nullptr;
        int32* values = nullptr;
    } pairs[kLargestKept - kSmallestKept + 1];

    ~SpareBlocks()
    {
        for (Pair& pair : pairs)
        {
            std::free(pair.addresses);
            std::free(pair.values);
        }
    }
};

thread_local SpareBlocks spares;

// The spare pair for n slots; null when n is no kept size.
SpareBlocks::Pair* pairFor(uint32 n)
{
    for (uint32 bits = kSmallestKept; bits <= kLargestKept; ++bits)
        if (n == (1u << bits)) return &spares.pairs[bits - kSmallestKept];
    return nullptr;
}

} // namespace

bool FAddressTable::takeSpare(uint32 n, const void**& addresses, int32*& values)
{
    SpareBlocks::Pair* pair = pairFor(n);
    if (!pair || !pair->addresses) return false;
    addresses = pair->addresses;
    values = pair->values;
    *pair = {};
    std::memset(static_cast<void*>(addresses), 0, n * sizeof(const void*));
    return true;
}

void FAddressTable::release(const void** addresses, int32* values, uint32 n)
{
    SpareBlocks::Pair* pair = pairFor(n);
    if (pair && !pair->addresses && addresses && values)
    {
        pair->addresses = addresses;
        pair->values = values;
        return;
    }
    std::free(addresses);
    std::free(values);
}
