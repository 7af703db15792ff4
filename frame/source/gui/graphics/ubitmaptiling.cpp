// The class operations of UBitmap that lay a bitmap over a larger area:
// tiled, fitted, and framed from margins.

#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawdevice.h"

#include <algorithm>

// Lays whole tiles from the left and then one cut tile for the rest. An area from 0 to 25 with a
// tile 10 wide gets tiles at 0 and 10 and a 5-wide piece at 20. The source rectangle takes its
// height from the area, so source and target have the same size.
void UBitmap::tileHorizontally(UDrawDevice& port, UBitmap* bitmap, const URect& area, const URect& clip)
{
    if (!bitmap) return;
    const int32 w = bitmap->getWidth();
    // A width of 0 would keep the loop from ever advancing.
    if (w <= 0) return;
    const int32 ah = area.getHeight();
    int32 x = area.left;
    for (; x <= area.right - w; x += w)
        if (x <= clip.right && x + w >= clip.left)
            port.drawBitmapRect(bitmap, URect(0, 0, w, ah), URect(x, area.top, x + w, area.bottom), kPlain);
    // Here x is the first column not yet covered. In an area narrower than one tile the loop never
    // ran, and this draws everything.
    if (x < area.right && x <= clip.right)
        port.drawBitmapRect(bitmap, URect(0, 0, area.right - x, ah),
                            URect(x, area.top, area.right, area.bottom), kPlain);
}

// The same scheme turned by 90 degrees: the source is as wide as the area, and the last tile is
// cut at the bottom.
void UBitmap::tileVertically(UDrawDevice& port, UBitmap* bitmap, const URect& area, const URect& clip)
{
    if (!bitmap) return;
    const int32 h = bitmap->getHeight();
    if (h <= 0) return;
    const int32 aw = area.getWidth();
    int32 y = area.top;
    for (; y <= area.bottom - h; y += h)
        if (y <= clip.bottom && y + h >= clip.top)
            port.drawBitmapRect(bitmap, URect(0, 0, aw, h), URect(area.left, y, area.right, y + h), kPlain);
    if (y < area.bottom && y <= clip.bottom)
        port.drawBitmapRect(bitmap, URect(0, 0, aw, area.bottom - y),
                            URect(area.left, y, area.right, area.bottom), kPlain);
}

// Cuts the area into strips one tile high and leaves each to tileHorizontally. This level skips
// strips above or below the clip, the inner one skips tiles to its left or right; a tile that only
// touches the clip is still drawn.
void UBitmap::tileBoth(UDrawDevice& port, UBitmap* bitmap, const URect& area, const URect& clip)
{
    if (!bitmap) return;
    const int32 h = bitmap->getHeight();
    if (h <= 0) return;
    int32 y = area.top;
    for (; y <= area.bottom - h; y += h)
        if (y <= clip.bottom && y + h >= clip.top)
            tileHorizontally(port, bitmap, URect(area.left, y, area.right, y + h), clip);
    if (y < area.bottom && y <= clip.bottom)
        tileHorizontally(port, bitmap, URect(area.left, y, area.right, area.bottom), clip);
}

// A bitmap that fits is centred at its own size unless alwaysScale is set; otherwise it is scaled
// to the largest size that keeps its proportions inside the area, and centred on the free axis.
void UBitmap::drawFitted(UDrawDevice& port, UBitmap* bitmap, const URect& area, bool alwaysScale)
{
    if (!bitmap) return;
    URect b;
    bitmap->getRect(b);
    const int32 w = b.getWidth(), h = b.getHeight();
    const int32 aw = area.getWidth(), ah = area.getHeight();
    if (!alwaysScale && w <= aw && h <= ah)
    {
        URect placed = b;
        placed.center(area);
        port.drawBitmap(bitmap, placed.getTopLeft(), kKeyWhite);
        return;
    }
    // Both sides are divisors below.
    if (w <= 0 || h <= 0) return;
    URect target = area;
    // 64-bit products: a large picture in a large area must not overflow.
    auto nh = static_cast<int32>(int64(h) * aw / w);
    // The full width was tried first; if the height is then too much, the height decides. A 100 by
    // 200 picture in a 100 by 100 area gives nh = 200, so nw = 100 * 100 / 200 = 50 and the target
    // moves right by 25.
    if (nh > ah)
    {
        auto nw = static_cast<int32>(int64(w) * ah / h);
        target.right = target.left + nw;
        target.offset((aw - nw) / 2, 0);
    }
    else
    {
        // A 200 by 100 picture in the same area gives nh = 50 and moves down by 25.
        target.bottom = target.top + nh;
        target.offset(0, (ah - nh) / 2);
    }
    port.drawBitmapRect(bitmap, b, target, kPlain);
}

namespace
{

// The framed drawing of one area: pieces go through the port in mode 3 and
// only when their target overlaps the clip (touching counts).
struct FramePainter
{
    // Port and rectangles are held by reference, so a painter must not outlive the call that made
    // it.
    UDrawDevice& port;
    UBitmap* bitmap;
    const URect& area;
    const URect& clip;
    // The order matters: members are initialised as declared, and cw and ch are computed from the
    // six before them.
    int32 w, h, ml, mt, mr, mb, cw, ch;

    FramePainter(UDrawDevice& port, UBitmap* bitmap, const URect& area, const URect& clip,
                 const URect& margins)
        : port(port), bitmap(bitmap), area(area), clip(clip), w(bitmap->getWidth()), h(bitmap->getHeight()),
          ml(margins.left), mt(margins.top), mr(margins.right), mb(margins.bottom), cw(w - (ml + mr)),
          ch(h - (mt + mb))
    {
    }

    // The target takes its size from the source, so nothing is scaled; callers cut the source
    // instead.
    void piece(const URect& source, int32 x, int32 y) const
    {
        URect target(UPoint(x, y), source.getWidth(), source.getHeight());
        if (target.rectOverlap(clip)) port.drawBitmapRect(bitmap, source, target, UBitmap::kKeyWhite);
    }

    // The middle column repeated from the left margin to the right one. A
    // bitmap no wider than its margins has no middle column: no run then
    // (stepping by 0 or less would never end).
    void run(int32 sourceTop, int32 sourceBottom, int32 y) const
    {
        if (cw <= 0) return;
        const int32 limit = area.right - mr;
        for (int32 x = area.left + ml; x < limit; x += cw)
        {
            // The last column is cut at the right margin. With an area from 0 to 100, margins of
            // 10 and a bitmap 50 wide, cw is 30 and the limit 90: columns start at 10, 40 and 70,
            // the last one 20 wide.
            int32 width = std::min(x + cw, limit) - x;
            piece(URect(ml, sourceTop, ml + width, sourceBottom), x, y);
        }
    }

    // Calls `row(y, rowHeight)` for each middle row, the last one cut at the
    // bottom margin; none when the middle height is 0 or less.
    template <class Row>
    void middleRows(Row row) const
    {
        if (ch <= 0) return;
        const int32 limit = area.bottom - mb;
        for (int32 y = area.top + mt;; y += ch)
        {
            int32 bottom = std::min(y + ch, limit);
            // Ends the loop, and also gives no row at all when the area is no taller than its two
            // margins. With an area from 0 to 65, margins of 10 and ch = 20, the rows start at 10,
            // 30 and 50, the last one 5 high.
            if (bottom <= y) break;
            row(y, bottom - y);
        }
    }

    // Tests a band over the full width of the area, so that a band outside the clip is skipped
    // without testing its pieces.
    bool overlaps(int32 top, int32 bottom) const
    {
        return URect(area.left, top, area.right, bottom).rectOverlap(clip);
    }

    void topBand() const
    {
        if (!overlaps(area.top, area.top + mt)) return;
        piece(URect(0, 0, ml, mt), area.left, area.top);
        run(0, mt, area.top);
        // Placed from the right edge of the area, so the corner keeps its size however wide the
        // area is.
        piece(URect(w - mr, 0, w, mt), area.right - mr, area.top);
    }

    void bottomBand() const
    {
        // Measured from the bottom edge, where middleRows stops.
        const int32 y = area.bottom - mb;
        if (!overlaps(y, area.bottom)) return;
        piece(URect(0, h - mb, ml, h), area.left, y);
        run(h - mb, h, y);
        piece(URect(w - mr, h - mb, w, h), area.right - mr, y);
    }
};

} // namespace

// Draws the corners once, repeats the edges along their sides and fills the centre with the
// repeated middle of the bitmap.
void UBitmap::drawTiledFrame(UDrawDevice& port, const URect& area, const URect& clip, UBitmap* bitmap,
                             const URect& margins)
{
    if (!bitmap) return;
    FramePainter painter(port, bitmap, area, clip, margins);
    painter.topBand();
    if (painter.overlaps(area.top + painter.mt, area.bottom - painter.mb))
        painter.middleRows(
            [&](int32 y, int32 height)
            {
                const int32 mt = painter.mt;
                // Each row starts again at source line mt, so a cut last row shows the upper part
                // of the middle.
                painter.piece(URect(0, mt, painter.ml, mt + height), area.left, y);
                painter.run(mt, mt + height, y);
                painter.piece(URect(painter.w - painter.mr, mt, painter.w, mt + height),
                              area.right - painter.mr, y);
            });
    painter.bottomBand();
}

// Like drawTiledFrame, but the middle rows get only their left and right pieces, so nothing is
// drawn in the centre.
void UBitmap::drawTiledBorder(UDrawDevice& port, const URect& area, const URect& clip, UBitmap* bitmap,
                              const URect& margins)
{
    if (!bitmap) return;
    FramePainter painter(port, bitmap, area, clip, margins);
    painter.topBand();
    if (painter.overlaps(area.top + painter.mt, area.bottom - painter.mb))
    {
        const int32 mt = painter.mt;
        // The left side is finished from top to bottom before the right side begins.
        painter.middleRows([&](int32 y, int32 height)
                           { painter.piece(URect(0, mt, painter.ml, mt + height), area.left, y); });
        painter.middleRows(
            [&](int32 y, int32 height) {
                painter.piece(URect(painter.w - painter.mr, mt, painter.w, mt + height),
                              area.right - painter.mr, y);
            });
    }
    painter.bottomBand();
}

// One band of fixed ends and a repeated middle, at the bitmap's full height. The area gives only
// the left, right and top positions; its bottom and the upper and lower margins do not affect the
// drawing.
void UBitmap::drawThreePartBar(UDrawDevice& port, const URect& area, const URect& clip, UBitmap* bitmap,
                               const URect& margins)
{
    if (!bitmap) return;
    FramePainter painter(port, bitmap, area, clip, margins);
    const int32 h = painter.h;
    painter.piece(URect(0, 0, painter.ml, h), area.left, area.top);
    painter.run(0, h, area.top);
    painter.piece(URect(painter.w - painter.mr, 0, painter.w, h), area.right - painter.mr, area.top);
}
