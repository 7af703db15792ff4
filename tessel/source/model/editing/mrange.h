#pragma once
// MRange, a time range (start, end), and MRangeList, a sorted list of
// disjoint ranges in which ranges that overlap or touch merge into one.

#include "base/object/cmobject.h"

#include <vector>

class MRange : public CmObject
{
    CM_DECLARE_CLASS(MRange, CmObject)

    MRange() = default;
    MRange(double start, double end) { set(start, end); }
    MRange(const MRange& other) = default;
    MRange& operator=(const MRange& other);

    // The end never lies before the start.
    void set(double newStart, double newEnd);
    // Keeps the length.
    void moveTo(double newStart);
    // Widens the range to cover both.
    void unite(double otherStart, double otherEnd);

    double getStart() const { return start; }
    double getEnd() const { return end; }
    double getLength() const { return end - start; }

private:
    double start = 0.0;
    double end = 0.0;
};

class MRangeList
{
public:
    MRangeList() = default;

    // Merges the range with every range it overlaps or touches.
    void add(double start, double end);
    int32 count() const { return static_cast<int32>(ranges.size()); }
    // False for an index outside the list.
    bool get(int32 index, double& start, double& end) const;
    void removeAll() { ranges.clear(); }

private:
    struct Span
    {
        double start;
        double end;
    };
    std::vector<Span> ranges;
};
