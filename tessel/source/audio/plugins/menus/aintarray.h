#pragma once
// The instrument slot's growable array of integers: a count and a block of
// that many values, owned. Growing keeps the values that fit; a block that
// cannot be had leaves the array as it was.

#include "base/object/ftypes.h"

class AIntArray
{
public:
    AIntArray() = default;
    // A block of its own with the same values.
    AIntArray(const AIntArray& other);
    AIntArray& operator=(const AIntArray& other);
    ~AIntArray();

    // 0 frees the block; otherwise a new block receives the first values
    // that fit. False, unchanged, for a negative count or when no block can
    // be had.
    bool resize(int32 newCount);
    // Resizes and copies `valueCount` values; nothing for none.
    void assign(const int32* values, int32 valueCount);

    int32 count() const { return size; }
    const int32* data() const { return values; }
    int32* data() { return values; }
    // Unchecked, as the block's users index it.
    int32 operator[](int32 index) const { return values[index]; }
    int32& operator[](int32 index) { return values[index]; }

private:
    int32 size = 0;
    int32* values = nullptr;
};
