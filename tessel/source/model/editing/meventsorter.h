#pragma once
// MEventSorter orders events by vertical position, then secondary position,
// then start, each ascending; MEventSorterArray keeps them in that order, a new event
// behind its equals.

#include "base/containers/cmtorderedarray.h"
#include "base/object/ftypes.h"

class MEvent;

class MEventSorter
{
public:
    MEventSorter() = default;
    // Takes the keys from the event as they are now.
    explicit MEventSorter(MEvent* event);

    MEvent* getEvent() const { return event; }

    bool operator<(const MEventSorter& other) const;
    bool operator>(const MEventSorter& other) const { return other < *this; }
    bool operator==(const MEventSorter& other) const;

private:
    MEvent* event = nullptr;
    int32 vertical = 0;
    int32 secondary = 0;
    double start = 0.0;
};

class MEventSorterArray : public CmTOrderedArray<MEventSorter>
{
public:
    explicit MEventSorterArray(int32 capacity = 0) : CmTOrderedArray<MEventSorter>(capacity, 10) {}

    bool add(MEvent* event) { return CmTOrderedArray<MEventSorter>::add(MEventSorter(event)); }
    using CmTOrderedArray<MEventSorter>::add;
    MEvent* eventAt(int32 index) const
    {
        MEventSorter* sorter = at(index);
        return sorter ? sorter->getEvent() : nullptr;
    }
};
