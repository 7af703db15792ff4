/*
 * Keeps two colour tables on the heap: a plain one that holds only colours, and one that pairs
 * each colour with a reference count. Lookups are linear scans that answer the first match or -1.
 * In the counted table, store and release raise the changed flag, which stays up until setChanged
 * lowers it.
 */
#include "gui/graphics/upalette.h"

#include <algorithm>

UDibPalette::UDibPalette(int32 newCount) : count(newCount > 0 ? newCount : 0)
{
    if (count > 0) entries = new uint32[size_t(count)]();
}

UDibPalette::UDibPalette(const UDibPalette& other) : UAbstractPalette(other), count(other.count)
{
    // With a count of 0, entries stays null, and delete[] on null does nothing.
    if (count > 0)
    {
        entries = new uint32[size_t(count)];
        std::copy_n(other.entries, count, entries);
    }
}

UDibPalette::~UDibPalette()
{
    delete[] entries;
}

bool UDibPalette::getColorInto(int32 index, UColor& color)
{
    if (index < 0 || index >= count) return false;
    color.setRGB(entries[index]);
    return true;
}

int32 UDibPalette::indexOf(uint32 color)
{
    for (int32 i = 0; i < count; ++i)
        if (entries[i] == color) return i;
    return -1;
}

UPalette::UPalette(uint32 newCount) : count(newCount), changed(true)
{
    if (count == 0) return;
    entries = new uint32[count];
    counts = new int32[count]();
    std::fill_n(entries, count, 0xFFFFFFFFu);
    if (count > 1) entries[1] = 0;
    realize();
}

UPalette::UPalette(const UPalette& other)
    : UAbstractPalette(other), count(other.count), changed(other.changed), handle(other.handle)
{
    if (count == 0) return;
    // The copy needs arrays of its own, because each destructor deletes the ones it holds.
    entries = new uint32[count];
    counts = new int32[count];
    std::copy_n(other.entries, count, entries);
    std::copy_n(other.counts, count, counts);
}

UPalette::~UPalette()
{
    delete[] entries;
    delete[] counts;
}

int32 UPalette::getUsedCount()
{
    return int32(std::count_if(counts, counts + count, [](int32 c) { return c != 0; }));
}

int32 UPalette::indexOf(uint32 color)
{
    for (uint32 i = 0; i < count; ++i)
        if (entries[i] == color) return int32(i);
    return -1;
}

int32 UPalette::allocateColor(uint32 color)
{
    int32 index = indexOf(color);
    if (index < 0) return 0;
    retain(uint32(index));
    return index;
}

void UPalette::store(uint32 color, uint32 index)
{
    // Storing the colour an entry already has leaves the changed flag alone.
    if (index < count && entries[index] != color)
    {
        entries[index] = color;
        changed = true;
    }
}

int32 UPalette::setColor(uint32 color, uint32 index)
{
    store(color, index);
    return retain(index);
}

void UPalette::setColorAndCount(uint32 color, uint32 index, int32 newCount)
{
    store(color, index);
    if (index < count) counts[index] = newCount;
}

int32 UPalette::retain(uint32 index)
{
    return index < count ? ++counts[index] : 0;
}

int32 UPalette::release(uint32 index)
{
    // releaseColor relies on this range test: a colour not found gives index -1, which becomes
    // 0xFFFFFFFF as uint32 and is refused with 0.
    if (index >= count || counts[index] <= 0) return 0;
    if (--counts[index] == 0) changed = true;
    return counts[index];
}
