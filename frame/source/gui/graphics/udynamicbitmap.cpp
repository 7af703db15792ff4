#include "gui/graphics/udynamicbitmap.h"

#include "gui/graphics/udrawdevice.h"

#include <algorithm>

namespace
{

// The part of `piece` inside `clip`, empty when they do not overlap.
URect clipped(const URect& piece, const URect& clip)
{
    Veltraxon::Rect out;
    if (!Veltraxon::Rect::intersect(piece, clip, out)) return URect();
    return URect(out);
}

// Repeats the source span [p0, p1) over the target span [from, to); the first
// tile starts `k` pixels into the span, the last one is cut at `to`. Calls
// `draw(sourceStart, sourceEnd, targetStart, targetEnd)` per tile.
template <class Draw>
void repeatSpan(int32 p0, int32 p1, int32 k, int32 from, int32 to, Draw draw)
{
    int32 pw = p1 - p0;
    if (pw <= 0 || from >= to) return;
    int32 t = from;
    int32 skip = k > 0 ? k % pw : 0;
    if (skip != 0)
    {
        int32 end = std::min(t + pw - skip, to);
        draw(p0 + skip, p0 + skip + (end - t), t, end);
        t = end;
    }
    while (t + pw <= to)
    {
        draw(p0, p1, t, t + pw);
        t += pw;
    }
    if (t < to) draw(p0, p1 - (t + pw - to), t, to);
}

} // namespace

UDynamicBitmap::UDynamicBitmap(UBitmap* delegate, int32 flags, const URect& centre)
    : UDelegatedBitmap(delegate), centre(centre), flags(flags),
      repeatHorizontally((flags & kRepeatHorizontally) != 0),
      repeatVertically((flags & kRepeatVertically) != 0)
{
    if (delegate) size = UPoint(delegate->getWidth(), delegate->getHeight());
}

bool UDynamicBitmap::draw(UDrawDevice& device, const URect& src, const URect& dst, int16 mode)
{
    UBitmap* d = delegate;
    if (!d) return false;
    const int32 w = size.x, h = size.y;
    // A centre that reaches past the picture (a skin's "*" stands for the
    // largest size) ends at its edges, so every piece stays inside it.
    const auto within = [](int32 v, int32 limit) { return std::max(0, std::min(v, limit)); };
    const int32 l = within(centre.left, w), t = within(centre.top, h);
    const int32 r = within(centre.right, w), b = within(centre.bottom, h);

    const int32 cl = std::max(l, src.left), cr = std::min(r, src.right);
    const int32 ct = std::max(t, src.top), cb = std::min(b, src.bottom);
    const int32 x0 = dst.left, x1 = x0 + cl, x2 = dst.right - (w - cr), x3 = dst.right;
    const int32 y0 = dst.top, y1 = y0 + ct, y2 = dst.bottom - (h - cb), y3 = dst.bottom;
    const int32 m = dst.getHeight() - ((h - cb) + t);

    // A piece at its own size with its top-left corner at (x, y).
    auto atOwnSize = [&](const URect& piece, int32 x, int32 y)
    {
        URect part = clipped(piece, src);
        if (part.isEmpty()) return;
        d->draw(device, part, URect(UPoint(x, y), part.getWidth(), part.getHeight()), mode);
    };
    // A piece repeated along x over [from, to) between the rows top and bottom.
    auto alongX = [&](const URect& piece, const URect& part, int32 from, int32 to, int32 top, int32 bottom)
    {
        repeatSpan(
            piece.left, piece.right, part.left - piece.left, from, to,
            [&](int32 s0, int32 s1, int32 t0, int32 t1)
            { d->draw(device, URect(s0, part.top, s1, part.bottom), URect(t0, top, t1, bottom), mode); });
    };
    auto alongY = [&](const URect& piece, const URect& part, int32 from, int32 to, int32 left, int32 right)
    {
        repeatSpan(
            piece.top, piece.bottom, part.top - piece.top, from, to,
            [&](int32 s0, int32 s1, int32 t0, int32 t1)
            { d->draw(device, URect(part.left, s0, part.right, s1), URect(left, t0, right, t1), mode); });
    };

    // Top row; a destination lower than the two fixed rows cuts it.
    if (t >= src.top)
    {
        const int32 th = m < 0 ? t + m : t;
        atOwnSize(URect(0, 0, l, th), x0, y0);
        URect edge(l, 0, r, th);
        URect part = clipped(edge, src);
        if (!part.isEmpty())
        {
            // The edge ends where the bottom row starts when the row was cut.
            if (!repeatHorizontally)
                device.drawBitmapRect(d, edge, URect(x1, y0, x2, y0 + th), mode);
            else
                alongX(edge, part, x1, x2, y0, y0 + part.getHeight());
        }
        atOwnSize(URect(r, 0, w, th), x2, y0);
    }

    // Middle row.
    if (t <= src.bottom && b >= src.top && m > 0)
    {
        URect left(0, t, l, b);
        URect part = clipped(left, src);
        if (!part.isEmpty())
        {
            if (!repeatVertically)
                device.drawBitmapRect(d, left, URect(x0, y1, x1, y2), mode);
            else
                alongY(left, part, y1, y2, x0, x0 + part.getWidth());
        }

        URect middle(l, t, r, b);
        part = clipped(middle, src);
        if (!part.isEmpty())
        {
            if (!repeatHorizontally && !repeatVertically)
                device.drawBitmapRect(d, middle, URect(x1, y1, x2, y2), mode);
            else if (!repeatVertically)
                alongX(middle, part, x1, x2, y1, y2);
            else if (!repeatHorizontally)
                alongY(middle, part, y1, y2, x1, x2);
            else
                repeatSpan(middle.left, middle.right, part.left - middle.left, x1, x2,
                           [&](int32 s0, int32 s1, int32 t0, int32 t1)
                           {
                               URect column(s0, part.top, s1, part.bottom);
                               alongY(URect(s0, middle.top, s1, middle.bottom), column, y1, y2, t0, t1);
                           });
        }

        URect right(r, t, w, b);
        part = clipped(right, src);
        if (!part.isEmpty())
        {
            if (!repeatVertically)
                device.drawBitmapRect(d, right, URect(x2, y1, x3, y2), mode);
            else
                alongY(right, part, y1, y2, x2, x2 + part.getWidth());
        }
    }

    // Bottom row.
    if (b <= src.bottom)
    {
        atOwnSize(URect(0, b, l, h), x0, y2);
        URect edge(l, b, r, h);
        URect part = clipped(edge, src);
        if (!part.isEmpty())
        {
            if (!repeatHorizontally)
                device.drawBitmapRect(d, edge, URect(x1, y2, x2, y3), mode);
            else
                alongX(edge, part, x1, x2, y2, y2 + part.getHeight());
        }
        atOwnSize(URect(r, b, w, h), x2, y2);
    }
    return true;
}
