#pragma once
// FAddressTable, the table a writing archive keeps of what it has written: for
// each address (an object or a class record) the number that stands for it in
// the data, an offset or an index.
//
// An archive looks up every object and class it writes, so the table must stay
// fast however many there are: open addressing over a block of addresses, with
// the numbers in a block of their own beside it (a lookup that misses, the
// common case, reads addresses only), both doubled whenever the table becomes
// half full. An address's first slot keeps the order of addresses (the address
// over 16 with its higher bits added in), so that objects made one after the
// other, as they mostly are, sit side by side and a long run of lookups walks
// through memory instead of missing the cache at every object. Objects
// spread over more memory than the table has slots for (a heap in use, not
// one fresh run) wrap around and meet objects of another stretch at their
// first slots, so a taken slot first leads on to its next few neighbours,
// which sit in the cache line the search is on; only then does the walk go on
// by a step derived from a mixing hash of the address (double hashing), so
// that no long clusters form where objects lie densely. The first number
// entered for an address stays; nothing is ever removed.

#include "base/object/ftypes.h"

#include <cstdint>
#include <cstdlib>

class FAddressTable
{
public:
    // Room for `expected` entries before the first doubling.
    explicit FAddressTable(int32 expected)
    {
        uint32 wanted = 16;
        while (wanted < static_cast<uint32>(expected > 0 ? expected : 1) * 2u && wanted < kMaxSlots)
            wanted *= 2;
        allocate(wanted);
    }
    ~FAddressTable() { release(addresses, values, slotCount); }
    FAddressTable(const FAddressTable&) = delete;
    FAddressTable& operator=(const FAddressTable&) = delete;

    // The number of the address; false when it is not in the table.
    bool find(const void* address, int32& value) const
    {
        if (!address || count == 0) return false;
        const uint32 step = stepOf(address);
        for (uint32 i = home(address), tries = 0;; i = next(i, step, ++tries))
        {
            if (addresses[i] == address)
            {
                value = values[i];
                return true;
            }
            if (!addresses[i])
            {
                // Writers look an object up and enter it soon after: the
                // slot where the search ended is where it goes, unless the
                // table grew or the slot was taken in between.
                missed = Miss{address, i, slotCount};
                return false;
            }
        }
    }

    // Enters the address with its number unless it is there already. False
    // for a null address, and when the table is full and cannot grow.
    bool add(const void* address, int32 value)
    {
        if (!address) return false;
        if ((count + 1) * 2 > slotCount) grow();
        if (count + 1 >= slotCount) return false;
        uint32 i = missed.slot;
        if (missed.address != address || missed.slotCount != slotCount || addresses[i])
        {
            const uint32 step = stepOf(address);
            uint32 tries = 0;
            for (i = home(address); addresses[i]; i = next(i, step, ++tries))
                if (addresses[i] == address) return true;
        }
        missed.address = nullptr;
        addresses[i] = address;
        values[i] = value;
        ++count;
        return true;
    }

    int32 getCount() const { return static_cast<int32>(count); }

private:
    static constexpr uint32 kMaxSlots = 1u << 30;
    // Taken slots passed one by one before the walk jumps: they share the
    // cache line the search is already on.
    static constexpr uint32 kNeighbours = 4;

    static uint64 keyOf(const void* address)
    {
        return static_cast<uint64>(reinterpret_cast<std::uintptr_t>(address)) >> 4;
    }

    uint32 home(const void* address) const
    {
        // Adding, not exclusive-or: a constant added keeps neighbours together.
        const uint64 key = keyOf(address);
        return static_cast<uint32>(key + (key >> bits) + (key >> (2 * bits))) & (slotCount - 1);
    }

    // Odd, so that a walk visits every slot of the power-of-two block.
    static uint32 stepOf(const void* address)
    {
        return static_cast<uint32>((keyOf(address) * 0x9E3779B97F4A7C15ull) >> 40) | 1u;
    }

    // The slot to try after i, the tries-th taken one on the way: the next
    // few neighbours first, then by the address's step.
    uint32 next(uint32 i, uint32 step, uint32 tries) const
    {
        return (i + (tries <= kNeighbours ? 1u : step)) & (slotCount - 1);
    }

    // Empty blocks of n slots; false, with the table as it was, when they
    // cannot be had. calloc takes fresh pages from the system as they are,
    // already zero, instead of clearing them once more.
    bool allocate(uint32 n)
    {
        const void** freshAddresses = nullptr;
        int32* freshValues = nullptr;
        if (!takeSpare(n, freshAddresses, freshValues))
        {
            freshAddresses = static_cast<const void**>(std::calloc(n, sizeof(const void*)));
            freshValues = static_cast<int32*>(std::malloc(n * sizeof(int32)));
        }
        if (!freshAddresses || !freshValues)
        {
            std::free(freshAddresses);
            std::free(freshValues);
            return false;
        }
        addresses = freshAddresses;
        values = freshValues;
        slotCount = n;
        bits = 0;
        while ((1u << bits) < n)
            ++bits;
        return true;
    }

    // Doubles the blocks; when that fails the table stays as it is.
    void grow()
    {
        if (slotCount >= kMaxSlots) return;
        const void** oldAddresses = addresses;
        int32* oldValues = values;
        const uint32 oldCount = slotCount;
        if (!allocate(slotCount ? slotCount * 2 : 16)) return;
        for (uint32 j = 0; j < oldCount; ++j)
        {
            const void* address = oldAddresses[j];
            if (!address) continue;
            const uint32 step = stepOf(address);
            uint32 i = home(address);
            for (uint32 tries = 0; addresses[i];)
                i = next(i, step, ++tries);
            addresses[i] = address;
            values[i] = oldValues[j];
        }
        release(oldAddresses, oldValues, oldCount);
    }

    // Large blocks are kept per thread for the next table of the same size
    // (one pair per size): the system hands freed large blocks back to the
    // kernel, and faulting their pages in again cost more than the writing.
    // A kept block comes back with its addresses cleared.
    static bool takeSpare(uint32 n, const void**& addresses, int32*& values);
    static void release(const void** addresses, int32* values, uint32 n);

    // Where the last search for an absent address ended.
    struct Miss
    {
        const void* address = nullptr;
        uint32 slot = 0;
        uint32 slotCount = 0;
    };
    mutable Miss missed;

    const void** addresses = nullptr;
    int32* values = nullptr;
    uint32 slotCount = 0;
    // log2 of slotCount.
    uint32 bits = 0;
    uint32 count = 0;
};
