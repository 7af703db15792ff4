#include "base/containers/fidset.h"

#include <limits>

FIDSet::FIDSet(int32 base, int32 capacity)
    : bits(capacity > 0 ? capacity : 0), firstId(base > 0 ? base : 0), growStep(capacity > 0 ? capacity : 1)
{
}

int32 FIDSet::newId()
{
    int32 index = bits.size() > 0 ? bits.firstClear() : -1;
    // firstClear also looks at the unused bits of the last word; those are not ids yet.
    if (index < 0 || index >= bits.size())
    {
        index = bits.size();
        const int64 newSize = static_cast<int64>(index) + growStep;
        if (static_cast<int64>(firstId) + newSize - 1 > std::numeric_limits<int32>::max()) return -1;
        if (!bits.setSize(static_cast<int32>(newSize))) return -1;
    }
    bits.setBit(index);
    return firstId + index;
}

void FIDSet::freeId(int32 id)
{
    if (id < firstId) return;
    const int32 index = id - firstId;
    if (index < bits.size()) bits.clearBit(index);
}
