#pragma once
// MRange, an interval of doubles (start >= end is empty), and MRangeList, an
// owning array of ranges kept in ascending order of start in which no two
// ranges overlap or touch: every range added merges with its neighbours.

#include "base/containers/cmarray.h"
#include "base/object/cmobject.h"

#include <algorithm>

class MRange : public CmObject
{
    CM_DECLARE_CLASS(MRange, CmObject)

    MRange() = default;
    // Both stored as given.
    MRange(double start, double end) : start(start), end(end) {}
    MRange(const MRange& other) = default;
    MRange& operator=(const MRange& other);

    // The end never lies before the start.
    void set(double a, double b);
    // Widens the range to cover a..b.
    void include(double a, double b);
    // An empty range becomes a..b; any other takes a..b in.
    void extend(double a, double b);
    // Keeps the length (an empty range stays empty at a).
    void moveTo(double a);
    // The older name of include.
    void unite(double a, double b) { include(a, b); }

    double getStart() const { return start; }
    double getEnd() const { return end; }
    double getLength() const { return end - start; }
    bool isEmpty() const { return start >= end; }

private:
    double start = 0.0;
    double end = 0.0;
};

class MRangeList : public CmArray
{
public:
    MRangeList() : CmArray(0, 10) { ownership = 1; }
    MRangeList(const MRangeList& other) : CmArray(other) {}

    // Merges a..b (a <= b expected) with every range it overlaps or touches.
    void addRange(double a, double b);
    // False when the index lies outside the list.
    bool getRangeAt(int32 index, double& start, double& end) const;

    // The older names.
    using CmArray::add;
    // Takes the two ends in either order.
    void add(double a, double b) { addRange(std::min(a, b), std::max(a, b)); }
    bool get(int32 index, double& start, double& end) const { return getRangeAt(index, start, end); }
};
