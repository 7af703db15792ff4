/*
 * Does interval arithmetic and keeps a list of intervals sorted and disjoint as new ones arrive.
 * Insertion relies on the list already being in that state, so one forward pass finds the place
 * and the neighbours to absorb.
 */
#include "model/editing/mrange.h"

#include <algorithm>
#include <vector>

CM_IMPLEMENT_CLASS(MRange, CmObject, 0);

MRange& MRange::operator=(const MRange& other)
{
    start = other.start;
    end = other.end;
    return *this;
}

void MRange::set(double a, double b)
{
    start = a;
    end = std::max(a, b);
}

void MRange::include(double a, double b)
{
    start = std::min(start, a);
    end = std::max(end, b);
}

void MRange::extend(double a, double b)
{
    // Stored ends of an empty range are dropped: 0..0 extended by 5..7 gives 5..7, where include
    // would give 0..7.
    if (isEmpty())
        set(a, b);
    else
        include(a, b);
}

void MRange::moveTo(double a)
{
    // Needs the old start, so it must run before start is overwritten.
    end = std::max(a, a + (end - start));
    start = a;
}

void MRangeList::addRange(double a, double b)
{
    MRange* target = nullptr;
    std::vector<int32> merged;
    const int32 n = count();
    int32 i = 0;
    for (; i < n; ++i)
    {
        auto* range = static_cast<MRange*>(at(i));
        if (!target)
        {
            if (range->getStart() > b)
            {
                insertAt(i, new MRange(a, b));
                return;
            }
            if (range->getEnd() < a) continue;
            range->include(a, b);
            target = range;
            continue;
        }
        // With 0..2, 4..6, 8..10, adding 1..9 widens the first to 0..9, swallows 4..6, then
        // reaches 10 through 8..10.
        if (target->getEnd() >= range->getEnd())
        {
            merged.push_back(i);
            continue;
        }
        if (target->getEnd() >= range->getStart())
        {
            target->include(range->getStart(), range->getEnd());
            merged.push_back(i);
        }
        break;
    }
    if (!target)
    {
        add(new MRange(a, b));
        return;
    }
    // Back to front, so the remaining indices stay valid.
    for (auto index = merged.rbegin(); index != merged.rend(); ++index)
        removeAt(*index);
}

bool MRangeList::getRangeAt(int32 index, double& start, double& end) const
{
    if (index < 0 || index >= count()) return false;
    const auto* range = static_cast<const MRange*>(at(index));
    start = range->getStart();
    end = range->getEnd();
    return true;
}
