#include "storage/streams/fstreamcounter.h"

#include <limits>

namespace
{

// a + b, held at the ends of the 64-bit range instead of wrapping.
int64 saturatedSum(int64 a, int64 b)
{
    int64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<int64>::max() : std::numeric_limits<int64>::min();
}

} // namespace

int64 FStreamCounter::seek(int64 offset, int32 mode)
{
    int64 target = 0;
    switch (mode)
    {
    case 0:
        target = offset;
        break;
    case 1:
        target = saturatedSum(position, offset);
        break;
    case 2:
        target = offset == std::numeric_limits<int64>::min() ? std::numeric_limits<int64>::max()
                                                             : saturatedSum(size, -offset);
        break;
    default:
        return -1;
    }
    position = target < 0 ? 0 : target;
    if (position > size) size = position;
    return position;
}

int64 FStreamCounter::readRaw(void* /*buffer*/, int64 /*count*/)
{
    return 0;
}

int64 FStreamCounter::writeRaw(const void* /*buffer*/, int64 count)
{
    // A negative count would move the position back; it counts nothing.
    if (count <= 0) return 0;
    position = saturatedSum(position, count);
    if (position > size) size = position;
    return count;
}

void FStreamCounter::rewind()
{
    size = 0;
    position = 0;
}
