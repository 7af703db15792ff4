#pragma once
// What the two object arrays share: a zeroed block of slots, and the iterator
// that walks it by index. The iterator reads the array's block pointer and
// element count through references, so it follows the array when it grows.

#include "base/containers/cmcontainer.h"

#include <cstddef>
#include <new>

// A zeroed block of `n` slots; null when it cannot be had.
inline CmObject** allocateCmSlots(int32 n)
{
    return new (std::nothrow) CmObject*[static_cast<std::size_t>(n)]();
}

class CmSlotIterator : public CmIterator
{
public:
    CmSlotIterator(CmObject** const& slots, const int32& count) : slots(slots), count(count) {}

    bool done() const override { return index < 0 || index >= count; }
    CmObject* next() override { return done() ? nullptr : slots[index++]; }
    CmObject* previous() override { return done() ? nullptr : slots[index--]; }
    CmObject* current() const override { return done() ? nullptr : slots[index]; }
    void first() override { index = 0; }
    void last() override { index = count - 1; }

protected:
    CmObject** const& slots;
    const int32& count;
    int32 index = 0;
};
