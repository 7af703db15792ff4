#include "model/editing/mrange.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(MRange, CmObject, 0);

MRange& MRange::operator=(const MRange& other)
{
    start = other.start;
    end = other.end;
    return *this;
}

void MRange::set(double newStart, double newEnd)
{
    start = newStart;
    end = std::max(newStart, newEnd);
}

void MRange::moveTo(double newStart)
{
    const double length = end - start;
    start = newStart;
    end = newStart + length;
}

void MRange::unite(double otherStart, double otherEnd)
{
    start = std::min(start, otherStart);
    end = std::max(end, std::max(otherStart, otherEnd));
}

void MRangeList::add(double start, double end)
{
    Span merged{std::min(start, end), std::max(start, end)};
    // Every range that overlaps or touches the new one is folded into it.
    auto first = std::lower_bound(ranges.begin(), ranges.end(), merged.start,
                                  [](const Span& span, double value) { return span.end < value; });
    auto last = first;
    while (last != ranges.end() && last->start <= merged.end)
    {
        merged.start = std::min(merged.start, last->start);
        merged.end = std::max(merged.end, last->end);
        ++last;
    }
    first = ranges.erase(first, last);
    ranges.insert(first, merged);
}

bool MRangeList::get(int32 index, double& start, double& end) const
{
    if (index < 0 || index >= count()) return false;
    start = ranges[static_cast<std::size_t>(index)].start;
    end = ranges[static_cast<std::size_t>(index)].end;
    return true;
}
