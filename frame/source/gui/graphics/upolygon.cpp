/*
 * Stores the vertices in one owned array that moveTo and lineTo fill and grow() replaces when it
 * is too small. Both also widen the bounds, whereas offset and readBinary change coordinates
 * without touching them, so a caller that needs the bounds after either must set them itself. When
 * an allocation fails the array stays as it was and the vertex being added is dropped.
 */
#include "gui/graphics/upolygon.h"

#include "base/archive/farchive.h"
#include "base/streams/fstream.h"

#include <algorithm>
#include <new>
#include <vector>

CM_IMPLEMENT_CLASS(UPolygon, CmObject, 0);

// The bounds start inside out, so that the first vertex sets all four edges: (10, 20) gives (10,
// 20, 10, 20).
UPolygon::UPolygon(int16 initialCapacity) : bounds(32000, 32000, -32000, -32000)
{
    if (initialCapacity > 0) grow(initialCapacity);
}

UPolygon::UPolygon(const UPolygon& other) : CmObject(other), bounds(other.bounds)
{
    if (other.capacity > 0 && grow(other.capacity))
    {
        std::copy_n(other.points, other.count, points);
        count = other.count;
    }
}

UPolygon::~UPolygon()
{
    delete[] points;
}

bool UPolygon::grow(int32 newCapacity)
{
    int32* grown = new (std::nothrow) int32[size_t(newCapacity)];
    if (!grown) return false;
    // newCapacity must be at least count, as the whole used part is copied; pointers taken from
    // getPoints() earlier dangle afterwards.
    std::copy_n(points, count, grown);
    delete[] points;
    points = grown;
    capacity = newCapacity;
    return true;
}

void UPolygon::extendBounds(const UPoint& p)
{
    bounds.left = std::min(bounds.left, p.x);
    bounds.top = std::min(bounds.top, p.y);
    bounds.right = std::max(bounds.right, p.x);
    bounds.bottom = std::max(bounds.bottom, p.y);
}

void UPolygon::moveTo(const UPoint& p)
{
    count = 0;
    if (capacity < 2 && !grow(capacity + kGrowth)) return;
    points[0] = p.x;
    points[1] = p.y;
    count = 2;
    extendBounds(p);
}

void UPolygon::lineTo(const UPoint& p)
{
    if (count + 2 > capacity && !grow(capacity + kGrowth)) return;
    points[count] = p.x;
    points[count + 1] = p.y;
    count += 2;
    extendBounds(p);
}

void UPolygon::setRect(const URect& r)
{
    moveTo(r.left, r.top);
    lineTo(r.right, r.top);
    lineTo(r.right, r.bottom);
    lineTo(r.left, r.bottom);
    lineTo(r.left, r.top);
}

void UPolygon::offset(int32 dx, int32 dy)
{
    for (int32 i = 0; i + 1 < count; i += 2)
    {
        points[i] += dx;
        points[i + 1] += dy;
    }
}

bool UPolygon::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    stream->writeInt32(count);
    stream->writeInt32Array(points, count);
    return archive.getError() == 0;
}

bool UPolygon::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    int32 stored = 0;
    if (!stream->readInt32(stored) || stored < 0) return false;
    // A count the stream cannot hold is damage, not a reason to allocate.
    int64 position = stream->tell();
    int64 end = stream->seek(0, 2);
    stream->seek(position, 0);
    // The product is taken in 64 bits, since four times a large count overflows int32.
    if (position >= 0 && end >= position && int64(stored) * 4 > end - position) return false;
    // Read into a temporary first, so that a failing read leaves the polygon's own vertices alone.
    std::vector<int32> read(static_cast<size_t>(stored));
    if (!stream->readInt32Array(read.data(), stored) || archive.getError() != 0) return false;
    if (stored > capacity && !grow(stored)) return false;
    std::copy(read.begin(), read.end(), points);
    count = stored;
    return true;
}
