#pragma once
// FIDSet hands out integer ids, lowest free first, from a base number upward.
// Bit i of its bit set stands for id base + i; a full set grows by the capacity
// it started with, so ids stay small and are reused once freed.

#include "base/containers/cmbitset.h"

class FIDSet
{
public:
    // A negative base counts as 0, so that -1 stays free to report failure; a
    // capacity below 1 grows one id at a time.
    explicit FIDSet(int32 base = 1000, int32 capacity = 128);

    FIDSet(const FIDSet&) = delete;
    FIDSet& operator=(const FIDSet&) = delete;

    // The lowest free id at or above the base, now marked used; -1 when the set
    // is full and cannot grow (no memory, or ids would pass the int32 range).
    int32 newId();
    // Marks the id unused again. Ids outside the set are ignored: a stray id
    // must neither clear another bit nor grow the set.
    void freeId(int32 id);

    // The number of ids the set holds room for now.
    int32 size() const { return bits.size(); }
    int32 getFirstId() const { return firstId; }

private:
    CmBitSet bits;
    int32 firstId;
    int32 growStep;
};
