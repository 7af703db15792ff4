/*
 * Does the geometry that takes several steps, and stores points and rectangles in archives. The
 * calculations work in place on the plain Veltraxon records, so the object, or for clipLine the
 * two points passed in, ends up holding the result. Binary storage depends on a fixed order of
 * fields, attribute storage on keys.
 */
#include "gui/graphics/urect.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"

namespace Veltraxon
{

Point& Point::project(const Point& v)
{
    // The products in 64 bits: in 32 they overflow for coordinates beyond
    // about 32000, where the result would be undefined.
    int64 numerator = int64(v.x) * x + int64(v.y) * y;
    int64 denominator = int64(v.x) * v.x + int64(v.y) * v.y;
    // A zero direction makes the numerator zero too, so dividing by 1 gives t = 0. Otherwise (10,
    // 0) onto (3, 4) gives t = 30 / 25 = 1.2 and, cut towards zero, (3, 4).
    double t = double(numerator) / double(denominator == 0 ? 1 : denominator);
    x = int32(std::trunc(t * v.x));
    y = int32(std::trunc(t * v.y));
    return *this;
}

bool Rect::moveInside(const Rect& r)
{
    // Once the size fits, at most one side per axis can stick out, so one shift per axis is
    // enough: (-5, 0, 5, 10) moves to (0, 0, 10, 10) in a 100 by 100 rectangle.
    if (getWidth() > r.getWidth() || getHeight() > r.getHeight()) return false;
    if (r.left > left)
        offset(r.left - left, 0);
    else if (r.right < right)
        offset(r.right - right, 0);
    if (r.top > top)
        offset(0, r.top - top);
    else if (r.bottom < bottom)
        offset(0, r.bottom - bottom);
    return true;
}

void Rect::subtract(const Rect& r)
{
    if (r.left <= left && r.top <= top && right <= r.right && bottom <= r.bottom)
    {
        *this = Rect();
        return;
    }
    Rect i(left > r.left ? left : r.left, top > r.top ? top : r.top, right < r.right ? right : r.right,
           bottom < r.bottom ? bottom : r.bottom);
    if (i.bottom < i.top) i.bottom = i.top;
    if (!(i.right > i.left && i.bottom > i.top)) return;
    // Cuts top or bottom only where the overlap spans the full width; a corner overlap, such as
    // (5, 5, 20, 20) on (0, 0, 10, 10), spans neither axis and changes nothing. With r across the
    // middle the part above is kept: (0, 4, 10, 6) leaves (0, 0, 10, 4).
    if (i.getWidth() >= getWidth())
    {
        if (top < i.top)
            bottom = i.top;
        else if (i.bottom < bottom)
            top = i.bottom;
    }
    // After a cut above this may hold as well, but i then has the same left and right, so nothing
    // more is removed.
    if (i.getHeight() >= getHeight())
    {
        if (left < i.left)
            right = i.left;
        else if (i.right < right)
            left = i.right;
    }
}

bool Rect::clipLine(Point& p1, Point& p2) const
{
    // One bit for each side p lies beyond: 1 below, 2 above, 4 right, 8 left; 0 is inside or on an
    // edge.
    auto code = [this](const Point& p)
    {
        int32 c = 0;
        if (p.y > bottom)
            c |= 1;
        else if (p.y < top)
            c |= 2;
        if (p.x > right)
            c |= 4;
        else if (p.x < left)
            c |= 8;
        return c;
    };
    int32 c1 = code(p1), c2 = code(p2);
    if (c1 == 0 && c2 == 0) return true;
    // A shared bit puts both ends beyond the same side, so no part can be visible.
    if (c1 & c2) return false;

    // Slope and intercept from the unclipped ends; a vertical segment keeps
    // its x (its slope is never used for x, and never for y at the sides,
    // where both ends lie on the same side and were refused above).
    const bool vertical = p1.x == p2.x;
    const double m = vertical ? 0.0 : double(p2.y - p1.y) / double(p2.x - p1.x);
    const double b = double(p1.y) - double(p1.x) * m;
    // (-5, 0) to (15, 10) in (0, 0, 10, 10) has m = 0.5 and b = 2.5, so the ends become (0, 2) and
    // (10, 7).
    const int32 yAtLeft = int32(std::trunc(left * m + b));
    const int32 yAtRight = int32(std::trunc(right * m + b));
    auto move = [&](Point& p, int32 c)
    {
        if (c & 1)
        {
            p.x = vertical || m == 0 ? p.x : int32(std::trunc((bottom - b) / m));
            p.y = bottom;
        }
        else if (c & 2)
        {
            p.x = vertical || m == 0 ? p.x : int32(std::trunc((top - b) / m));
            p.y = top;
        }
        else if (c & 4)
        {
            p.x = right;
            p.y = yAtRight;
        }
        else if (c & 8)
        {
            p.x = left;
            p.y = yAtLeft;
        }
    };
    // A segment passing outside a corner would send a point back and forth
    // between two edges for ever; two moves per axis are all a visible
    // segment needs, so more answer false.
    for (int steps = 0; c1 != 0; ++steps)
    {
        if (steps == 4) return false;
        move(p1, c1);
        c1 = code(p1);
        if (c1 != 0 && (c1 & c2)) return false;
    }
    // p1 is inside by now, so c1 has no bit left to share with c2 and only the step limit can
    // refuse.
    for (int steps = 0; c2 != 0 && steps < 4; ++steps)
    {
        move(p2, c2);
        c2 = code(p2);
    }
    return c2 == 0;
}

} // namespace Veltraxon

CM_IMPLEMENT_CLASS(UPoint, CmObject, 0);
CM_IMPLEMENT_CLASS(URect, CmObject, 0);

bool UPoint::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (stream)
    {
        stream->writeInt32(x);
        stream->writeInt32(y);
    }
    return stream && archive.getError() == 0;
}

bool UPoint::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (stream)
    {
        stream->readInt32(x);
        stream->readInt32(y);
    }
    return stream && archive.getError() == 0;
}

bool UPoint::storeAttributes(FAttributes& attributes)
{
    attributes.setInt("H", x);
    attributes.setInt("V", y);
    return true;
}

bool UPoint::restoreAttributes(FAttributes& attributes)
{
    attributes.getInt("H", x);
    attributes.getInt("V", y);
    return true;
}

bool URect::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (stream)
    {
        // Must match the order in readBinary, which differs from the order of the members;
        // changing one alone swaps the edges of stored rectangles.
        stream->writeInt32(top);
        stream->writeInt32(left);
        stream->writeInt32(bottom);
        stream->writeInt32(right);
    }
    return stream && archive.getError() == 0;
}

bool URect::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (stream)
    {
        stream->readInt32(top);
        stream->readInt32(left);
        stream->readInt32(bottom);
        stream->readInt32(right);
    }
    return stream && archive.getError() == 0;
}

bool URect::storeAttributes(FAttributes& attributes)
{
    attributes.setInt("L", left);
    attributes.setInt("T", top);
    attributes.setInt("R", right);
    attributes.setInt("B", bottom);
    return true;
}

bool URect::restoreAttributes(FAttributes& attributes)
{
    attributes.getInt("L", left);
    attributes.getInt("T", top);
    attributes.getInt("R", right);
    attributes.getInt("B", bottom);
    return true;
}
