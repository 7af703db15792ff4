#pragma once
// Range tests on times: each compares in the first argument's domain after
// converting the others into it.

#include "transport/time/ttime.h"

// `time` lies in [start, end], both ends included.
inline bool isWithin(const TTime& time, const TTime& start, const TTime& end)
{
    return time >= start && time <= end;
}

// One range lies inside the other (equal ranges do).
inline bool isNested(const TTime& start1, const TTime& end1, const TTime& start2, const TTime& end2)
{
    return (start1 >= start2 && end1 <= end2) || (start1 <= start2 && end1 >= end2);
}
