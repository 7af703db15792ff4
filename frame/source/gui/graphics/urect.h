#pragma once
// Integer geometry of the GUI toolkit. Veltraxon::Rect and Veltraxon::Point
// are plain records (y grows downwards; rectangles are left, top, right,
// bottom, right- and bottom-exclusive for containment, empty when right <=
// left or bottom <= top, and never normalised behind the caller's back).
// URect and UPoint are their reference-counted, archivable object forms.
// Every operation here is inline-sized and allocation-free: views and draw
// devices call them on every drawing and hit test.

#include "base/object/cmobject.h"

#include <cmath>
#include <cstdint>

namespace Veltraxon
{

struct Rect;

struct Point
{
    int32 x = 0;
    int32 y = 0;

    Point() = default;
    Point(int32 x, int32 y) : x(x), y(y) {}

    bool operator==(const Point& other) const { return x == other.x && y == other.y; }
    Point& offset(int32 dx, int32 dy)
    {
        x += dx;
        y += dy;
        return *this;
    }

    // Clamps into the rectangle, both ends included: the result may lie on
    // the right or bottom edge, which pointInside does not count. True.
    inline bool bound(const Rect& r);
    inline bool isInside(const Rect& r) const;
    double distance(const Point& q) const
    {
        double dx = double(q.x) - x, dy = double(q.y) - y;
        return std::sqrt(dx * dx + dy * dy);
    }
    double length() const { return std::sqrt(double(x) * x + double(y) * y); }
    // This point projected onto the direction v; a zero direction gives (0, 0).
    Point& project(const Point& v);
};

struct Rect
{
    int32 left = 0;
    int32 top = 0;
    int32 right = 0;
    int32 bottom = 0;

    Rect() = default;
    Rect(int32 left, int32 top, int32 right, int32 bottom)
        : left(left), top(top), right(right), bottom(bottom)
    {
    }
    Rect(int32 width, int32 height) : right(width), bottom(height) {}
    Rect(const Point& topLeft, const Point& bottomRight)
        : left(topLeft.x), top(topLeft.y), right(bottomRight.x), bottom(bottomRight.y)
    {
    }
    inline Rect(const Point& topLeft, int32 width, int32 height);

    // 64-bit differences: a skin's "*" is the largest coordinate, so right -
    // left of what a skin describes need not fit in 32 bits. The 32-bit
    // forms saturate.
    int64 getWidth64() const { return int64(right) - left; }
    int64 getHeight64() const { return int64(bottom) - top; }
    inline int32 getWidth() const;
    inline int32 getHeight() const;
    Point getTopLeft() const { return {left, top}; }
    Point getBottomRight() const { return {right, bottom}; }

    Rect& offset(const Point& d) { return offset(d.x, d.y); }
    Rect& offset(int32 dx, int32 dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    // Moves the top left corner to p, keeping the size.
    Rect& moveTo(const Point& p) { return offset(p.x - left, p.y - top); }
    Rect& inset(int32 d) { return inset(d, d); }
    Rect& inset(int32 dx, int32 dy)
    {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    Rect& inset(int32 dl, int32 dt, int32 dr, int32 db)
    {
        left += dl;
        top += dt;
        right -= dr;
        bottom -= db;
        return *this;
    }

    // The smallest rectangle around both, without a test for empty ones (the
    // zero rectangle joined with (10, 10, 20, 20) is (0, 0, 20, 20)). True
    // when the result is not empty.
    bool join(const Rect& r)
    {
        if (r.left < left) left = r.left;
        if (r.top < top) top = r.top;
        if (r.right > right) right = r.right;
        if (r.bottom > bottom) bottom = r.bottom;
        return !isEmpty();
    }
    // Intersection in place; an empty result keeps its corner with right and
    // bottom raised to left and top. True when not empty.
    bool bound(const Rect& r)
    {
        if (r.left > left) left = r.left;
        if (r.top > top) top = r.top;
        if (r.right < right) right = r.right;
        if (r.bottom < bottom) bottom = r.bottom;
        if (bottom < top) bottom = top;
        if (right < left) right = left;
        return !isEmpty();
    }
    // out = the intersection; true when the two overlap or only touch (then
    // out has no width or height); otherwise out is the zero rectangle.
    static bool intersect(const Rect& a, const Rect& b, Rect& out)
    {
        out = Rect(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                   a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom);
        if (out.left <= out.right && out.top <= out.bottom) return true;
        out = Rect();
        return false;
    }
    // True when the two overlap; touching edges count.
    bool rectOverlap(const Rect& r) const
    {
        return (left > r.left ? left : r.left) <= (right < r.right ? right : r.right) &&
               (top > r.top ? top : r.top) <= (bottom < r.bottom ? bottom : r.bottom);
    }
    bool contains(const Rect& r) const
    {
        return r.left >= left && r.top >= top && r.right <= right && r.bottom <= bottom;
    }
    bool pointInside(const Point& p) const
    {
        return left <= p.x && p.x < right && top <= p.y && p.y < bottom;
    }
    bool isEmpty() const { return right <= left || bottom <= top; }

    bool operator==(const Rect& r) const
    {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }
    void copyTo(Rect& out) const { out = *this; }
    void copyFrom(const Rect& in) { *this = in; }

    // Centres this rectangle in r, keeping its size (truncating towards zero).
    Rect& center(const Rect& r)
    {
        centerHorizontally(r);
        return centerVertically(r);
    }
    Rect& centerHorizontally(const Rect& r)
    {
        return offset(r.left + (r.getWidth() - getWidth()) / 2 - left, 0);
    }
    Rect& centerVertically(const Rect& r)
    {
        return offset(0, r.top + (r.getHeight() - getHeight()) / 2 - top);
    }

    // Moves this rectangle into r without resizing it; false, unchanged, when
    // it is wider or taller than r.
    bool moveInside(const Rect& r);
    // Removes r from this rectangle where what remains is still a rectangle.
    void subtract(const Rect& r);
    // Clips the segment to this rectangle, right and bottom edges included;
    // false when nothing of it is visible (the points are then as far as the
    // clipping got).
    bool clipLine(Point& p1, Point& p2) const;
};

// A coordinate summed in 64 bits, saturated to 32: a sum with a skin's "*"
// (the largest coordinate) stays at the edge instead of wrapping round.
inline int32 saturatedCoordinate(int64 value)
{
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32(value);
}

inline Rect::Rect(const Point& topLeft, int32 width, int32 height)
    : left(topLeft.x), top(topLeft.y), right(saturatedCoordinate(int64(topLeft.x) + width)),
      bottom(saturatedCoordinate(int64(topLeft.y) + height))
{
}

inline int32 Rect::getWidth() const
{
    return saturatedCoordinate(getWidth64());
}

inline int32 Rect::getHeight() const
{
    return saturatedCoordinate(getHeight64());
}

inline bool Point::bound(const Rect& r)
{
    if (x < r.left) x = r.left;
    if (x > r.right) x = r.right;
    if (y < r.top) y = r.top;
    if (y > r.bottom) y = r.bottom;
    return true;
}

inline bool Point::isInside(const Rect& r) const
{
    return r.pointInside(*this);
}

} // namespace Veltraxon

class UPoint : public CmObject, public Veltraxon::Point
{
    CM_DECLARE_CLASS(UPoint, CmObject)

    UPoint() = default;
    UPoint(int32 x, int32 y) : Veltraxon::Point(x, y) {}
    UPoint(const Veltraxon::Point& p) : Veltraxon::Point(p) {}
    UPoint(const UPoint& other) : CmObject(other), Veltraxon::Point(other) {}
    UPoint& operator=(const UPoint& other)
    {
        Veltraxon::Point::operator=(other);
        return *this;
    }
    UPoint& operator=(const Veltraxon::Point& other)
    {
        Veltraxon::Point::operator=(other);
        return *this;
    }
    bool operator==(const UPoint& other) const { return Veltraxon::Point::operator==(other); }
    bool operator==(const Veltraxon::Point& other) const { return Veltraxon::Point::operator==(other); }

    // x then y, 32 bits each.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    // "H" and "V"; a missing key leaves its coordinate. Both answer true.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
};

class URect : public CmObject, public Veltraxon::Rect
{
    CM_DECLARE_CLASS(URect, CmObject)

    URect() = default;
    URect(int32 left, int32 top, int32 right, int32 bottom) : Veltraxon::Rect(left, top, right, bottom) {}
    URect(int32 width, int32 height) : Veltraxon::Rect(width, height) {}
    URect(const Veltraxon::Point& topLeft, const Veltraxon::Point& bottomRight)
        : Veltraxon::Rect(topLeft, bottomRight)
    {
    }
    URect(const Veltraxon::Point& topLeft, int32 width, int32 height)
        : Veltraxon::Rect(topLeft, width, height)
    {
    }
    URect(const Veltraxon::Rect& r) : Veltraxon::Rect(r) {}
    URect(const URect& other) : CmObject(other), Veltraxon::Rect(other) {}
    URect& operator=(const URect& other)
    {
        Veltraxon::Rect::operator=(other);
        return *this;
    }
    URect& operator=(const Veltraxon::Rect& other)
    {
        Veltraxon::Rect::operator=(other);
        return *this;
    }
    bool operator==(const URect& other) const { return Veltraxon::Rect::operator==(other); }
    bool operator==(const Veltraxon::Rect& other) const { return Veltraxon::Rect::operator==(other); }

    // Top, left, bottom, right as 32-bit integers; false when the archive
    // reports an error.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    // "L", "T", "R", "B"; a missing key leaves its edge. Both answer true.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
};
