/*
 * Maps window positions to the inner stream by adding `start`, and keeps `current` as an
 * inner-stream offset between calls. A transfer seeks the inner stream to `current`, cuts the
 * count with `limit`, moves the bytes and takes the inner position back. Seeks are clamped and,
 * except for an end-relative seek in an open-ended window, leave the inner stream alone.
 */
#include "storage/streams/fstreamproxy.h"

#include <limits>

CM_IMPLEMENT_CLASS(FStreamProxy, FStream, 1);

namespace
{

// Positions near the ends of the 64-bit range saturate instead of wrapping.
int64 proxyAddClamped(int64 a, int64 b)
{
    int64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<int64>::max() : std::numeric_limits<int64>::min();
}

} // namespace

FStreamProxy::FStreamProxy(FStream* inner, int64 start, int64 length, bool flag)
    : inner(inner), start(start), current(start), length(length), flag(flag)
{
    if (inner)
    {
        setFileType(inner->getFileType());
        setByteOrder(inner->getByteOrder());
    }
}

void FStreamProxy::flush()
{
    if (inner) inner->flush();
}

int64 FStreamProxy::limit(int64 count) const
{
    if (length <= 0) return count;
    // With start 100, length 50 and current 140 the room is 10, so a count of 20 becomes 10; at
    // current 150 the room is 0, which the transfers answer with 0.
    const int64 room = proxyAddClamped(start, length) - current;
    return count > room ? room : count;
}

int64 FStreamProxy::readRaw(void* buffer, int64 count)
{
    if (!inner) return -1;
    // A transfer from anywhere but `current` would hand out the wrong bytes.
    if (inner->seek(current, 0) != current) return -1;
    const int64 n = limit(count);
    if (n <= 0)
    {
        current = inner->tell();
        return n == 0 ? 0 : -1;
    }
    const int64 result = inner->readRaw(buffer, n);
    // Taken from the inner stream rather than computed from `result`, so that after a short or
    // failed transfer `current` still matches where the inner stream stands.
    current = inner->tell();
    return result;
}

int64 FStreamProxy::writeRaw(const void* buffer, int64 count)
{
    if (!inner) return -1;
    if (inner->seek(current, 0) != current) return -1;
    const int64 n = limit(count);
    if (n <= 0)
    {
        current = inner->tell();
        return n == 0 ? 0 : -1;
    }
    const int64 result = inner->writeRaw(buffer, n);
    current = inner->tell();
    return result;
}

int64 FStreamProxy::seek(int64 position, int32 mode)
{
    if (!inner) return -1;
    // An unknown mode keeps this target and so goes to the window's start.
    int64 target = start;
    switch (mode)
    {
    case 0:
        target = proxyAddClamped(start, position);
        break;
    case 1:
        target = proxyAddClamped(current, position);
        break;
    case 2:
        if (length > 0)
            target = proxyAddClamped(proxyAddClamped(start, length), position);
        else
        {
            // Open-ended: the end is the inner stream's.
            if (inner->seek(position, 2) < 0) return -1;
            target = inner->tell();
        }
        break;
    default:
        break;
    }
    // Also an end-relative target of an open-ended window stays inside it.
    if (target < start) target = start;
    if (length > 0 && target > proxyAddClamped(start, length)) target = proxyAddClamped(start, length);
    current = target;
    return current - start;
}

int64 FStreamProxy::tell()
{
    if (!inner) return -1;
    return current - start;
}
