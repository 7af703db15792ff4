/*
 * Draws a slider from a background picture and a handle picture, with an optional coloured strip
 * and the value as text on the handle. The public constructors that take pictures end in
 * initBitmaps, which takes the references, sets handleSize and looks up the colour. When painting,
 * drawTrack picks one way of laying out the background from the style bits, and drawHandle adds
 * strip, handle and text on top. redrawRect decides whether the slider may paint directly or must
 * have the window paint what lies behind it first.
 */
#include "gui/controls/ubitmapslider.h"

#include "base/values/uvalue.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <cmath>

CM_IMPLEMENT_CLASS(UBitmapSlider, USlider, 0);

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

constexpr int32 kHorizontalAny =
    USlider::kHorizontal | USlider::kHorizontalSmall | USlider::kHorizontalSmallReversed;

// Skin pictures carry their transparency as a key colour or an alpha channel.
bool hasTransparency(UBitmap* bitmap)
{
    // A missing picture counts as opaque, which is why redrawRect asks for the background
    // separately.
    return bitmap && bitmap->hasKeyColor();
}

// A position from a float product; a value that is no number gives none.
int32 truncateToPosition(float f)
{
    if (!std::isfinite(f)) return 0;
    return static_cast<int32>(std::trunc(f));
}

// The drawing code multiplies picture sizes by this, so it is held within 0 to 1. A missing value
// or one that is no number draws like the minimum.
float finiteNormalized(UValue* value)
{
    const float n = value ? value->getNormalized() : 0.0f;
    return std::isfinite(n) ? std::clamp(n, 0.0f, 1.0f) : 0.0f;
}

// Dropping empty areas here lets callers pass parts of no length, such as the filled part of
// drawSplit at position 0.
void drawPiece(UDrawPort& port, UBitmap* bitmap, const Rect& src, const Rect& dst)
{
    if (src.isEmpty() || dst.isEmpty()) return;
    port.drawBitmapRect(bitmap, src, dst, UBitmap::kPlain);
}

} // namespace

// ------------------------------------------------------------ construction

UBitmapSlider::UBitmapSlider(const Rect& frame, int32 newStyle, UValue* value, UBitmap* handle,
                             UBitmap* background, const UPoint& offset)
    : USlider(frame, newStyle & ~kImmediateTrackOnly, value), backgroundBitmap(background),
      backgroundOffset(offset), handleBitmap(handle)
{
    // Runs last, since it reads the style and both picture pointers. The references it takes are
    // given back in the destructor.
    initBitmaps();
}

// Like its two siblings it removes kImmediateTrackOnly from the style it hands to USlider; with
// that bit set, drawTrack would skip the calls that are not immediate.
UBitmapSlider::UBitmapSlider(const Rect& frame, int32 newStyle, int32 value, int32 min, int32 max,
                             UBitmap* handle, UBitmap* background, const UPoint& offset)
    : USlider(frame, newStyle & ~kImmediateTrackOnly, value, min, max), backgroundBitmap(background),
      backgroundOffset(offset), handleBitmap(handle)
{
    initBitmaps();
}

UBitmapSlider::UBitmapSlider(const Rect& frame, int32 newStyle, int32 value, int32 min, int32 max,
                             int32 defaultValue, UBitmap* handle, UBitmap* background, const UPoint& offset)
    : USlider(frame, newStyle & ~kImmediateTrackOnly, value, min, max, defaultValue),
      backgroundBitmap(background), backgroundOffset(offset), handleBitmap(handle)
{
    initBitmaps();
}

UBitmapSlider::UBitmapSlider() = default;

// Does not go through initBitmaps: the colour is copied as it is, and the references are taken
// directly so that each slider can release its own.
UBitmapSlider::UBitmapSlider(const UBitmapSlider& other)
    : USlider(other), backgroundBitmap(other.backgroundBitmap), backgroundOffset(other.backgroundOffset),
      handleBitmap(other.handleBitmap), lightstripColor(other.lightstripColor)
{
    if (backgroundBitmap) backgroundBitmap->addRef();
    if (handleBitmap) handleBitmap->addRef();
}

UBitmapSlider::~UBitmapSlider()
{
    if (backgroundBitmap) backgroundBitmap->releaseRef();
    if (handleBitmap) handleBitmap->releaseRef();
}

// Adds 12 pixels to the text and then the remainder by 8: a text of 34 gives 46 + 6 = 52. A number
// and its remainder by 8 are both odd or both even, so the sum is even and drawHandle can halve it
// without losing a pixel.
int32 UBitmapSlider::handleSizeForText(int32 textWidth)
{
    const int32 m = textWidth + 12;
    return m + m % 8;
}

void UBitmapSlider::setHandleBitmap(UBitmap* handle)
{
    if (handle == handleBitmap) return;
    // Null is accepted and removes the handle; the drawing methods test for it.
    if (handle) handle->addRef();
    if (handleBitmap) handleBitmap->release();
    handleBitmap = handle;
    invalidate();
}

void UBitmapSlider::initBitmaps()
{
    if (backgroundBitmap) backgroundBitmap->addRef();
    if (handleBitmap) handleBitmap->addRef();
    // handleSize is measured along the slider's axis, and is 1 when there is no picture.
    if (handleBitmap)
        handleSize = isVertical() ? handleBitmap->getHeight() : handleBitmap->getWidth();
    else
        handleSize = 1;
    UScheme* scheme = UScheme::getDefault();
    // The picture's width is overruled here: the handle is sized once for the wider of the two
    // limit texts, so it does not change its width as the value moves.
    if ((style & kHorizontal) && (style & kShowValue))
    {
        UValue* v = getValue();
        UFont font = scheme->getFont(5);
        Veltraxon::String low, high;
        v->valueToString(v->getMin(), low);
        v->valueToString(v->getMax(), high);
        low.toWideString();
        high.toWideString();
        const int32 w1 = font.getStringWidth(low.text16());
        const int32 w2 = font.getStringWidth(high.text16());
        handleSize = handleSizeForText(std::max(w1, w2));
    }
    // This colour serves both the strip and the value text in drawHandle.
    scheme->lookupColor("lightstrip", 15, lightstripColor);
}

bool UBitmapSlider::onSize(const Rect&)
{
    invalidate();
    return true;
}

// -------------------------------------------------------------- drawing

void UBitmapSlider::drawTrack(UDrawPort& port, const Rect& update, bool immediate)
{
    if (!backgroundBitmap) return;
    if ((style & kImmediateTrackOnly) && !immediate) return;
    const float n = finiteNormalized(getValue());
    // The order of the tests sets the precedence when several bits are on: kScale wins over
    // kTiled, then kSplit, then kSegments.
    if (style & kScale)
    {
        URect whole, local;
        backgroundBitmap->getRect(whole);
        getLocalRect(local);
        if (!local.isEmpty()) port.drawBitmapRect(backgroundBitmap, whole, local, UBitmap::kPlain);
    }
    else if (style & kTiled)
        drawTiled(port);
    else if (style & kSplit)
        drawSplit(port, n);
    else if (style & kSegments)
        drawSegments(port, n);
    else
    {
        // Copies the updated area one to one from the shifted place in the picture: an update of x
        // 10 to 30 with an offset of 5 reads x 15 to 35.
        Rect src = update;
        src.offset(backgroundOffset.x, backgroundOffset.y);
        drawPiece(port, backgroundBitmap, src, update);
    }
}

void UBitmapSlider::drawTiled(UDrawPort& port)
{
    const int32 w = backgroundBitmap->getWidth(), h = backgroundBitmap->getHeight();
    if (isVertical())
    {
        const int32 H = getHeight();
        // Half a handle at each end of the picture is kept as a fixed cap, and the part between is
        // repeated. With a picture 100 high, a handle of 20 and a slider 200 high, copies start at
        // 10, 90 and 170, and the last is cut to 20 rows to end at the lower cap. Without a handle
        // the caps are 0 and the whole picture repeats.
        const int32 c = handleBitmap ? handleBitmap->getHeight() / 2 : 0;
        drawPiece(port, backgroundBitmap, Rect(0, 0, w, c), Rect(0, 0, w, c));
        const int32 middle = h - 2 * c;
        // A middle of height 0 would never advance: it is drawn once, empty.
        if (middle > 0)
            for (int32 y = c; y < H - c; y += middle)
            {
                const int32 piece = std::min(middle, H - c - y);
                drawPiece(port, backgroundBitmap, Rect(0, c, w, c + piece), Rect(0, y, w, y + piece));
            }
        drawPiece(port, backgroundBitmap, Rect(0, h - c, w, h), Rect(0, H - c, w, H));
        return;
    }
    // The same layout along the width.
    const int32 W = getWidth();
    const int32 c = handleBitmap ? handleBitmap->getWidth() / 2 : 0;
    drawPiece(port, backgroundBitmap, Rect(0, 0, c, h), Rect(0, 0, c, h));
    const int32 middle = w - 2 * c;
    if (middle > 0)
        for (int32 x = c; x < W - c; x += middle)
        {
            const int32 piece = std::min(middle, W - c - x);
            drawPiece(port, backgroundBitmap, Rect(c, 0, c + piece, h), Rect(x, 0, x + piece, h));
        }
    drawPiece(port, backgroundBitmap, Rect(w - c, 0, w, h), Rect(W - c, 0, W, h));
}

void UBitmapSlider::drawSplit(UDrawPort& port, float n)
{
    UBitmap* b = backgroundBitmap;
    const int32 bw = b->getWidth(), bh = b->getHeight();
    if (!isVertical())
    {
        // Empty state in the upper half, filled state in the lower half.
        const int32 h2 = bh / 2;
        const int32 hw = handleBitmap ? handleBitmap->getWidth() : 0;
        // The split follows the handle's centre: a picture 200 wide and a handle of 20 give 180 *
        // 0.5 + 10 = 100 at half value, and 10 to 190 over the full span.
        int32 pos = truncateToPosition(static_cast<float>(bw - hw) * n + static_cast<float>(hw / 2));
        if (style & kHorizontalSmallReversed) pos = bw - pos;
        // A handle wider than the picture makes the travel negative, so the position is forced
        // back into the picture. The inner max keeps the upper bound from falling below the lower
        // one, which std::clamp requires.
        pos = std::clamp(pos, 0, std::max(bw, 0));
        auto empty = [&](int32 from, int32 to)
        { drawPiece(port, b, Rect(from, 0, to, h2), Rect(from, 0, to, h2)); };
        // Differs from empty only in the source rows; positions along the slider are the same in
        // source and destination, so the picture is drawn at its own size.
        auto filled = [&](int32 from, int32 to)
        { drawPiece(port, b, Rect(from, h2, to, 2 * h2), Rect(from, 0, to, h2)); };
        if (style & kSplitCentered)
        {
            const int32 centre = bw / 2;
            // The filled part spans from the centre to the handle with 3 pixels added at both
            // ends, so a strip stays visible at the centre: with a width of 200, position 100
            // fills 97 to 103 and position 150 fills 97 to 153.
            const int32 left = std::max(std::min(pos, centre) - 3, 0);
            const int32 right = std::min(std::max(pos, centre) + 3, bw);
            empty(0, left);
            empty(right, bw);
            filled(left, right);
        }
        else if (style & kSplitReversed)
        {
            empty(0, pos);
            filled(pos, bw);
        }
        else
        {
            filled(0, pos);
            empty(pos, bw);
        }
        return;
    }
    // Empty state in the left half, filled state in the right half; the
    // value grows from the bottom.
    const int32 w2 = bw / 2;
    const int32 hh = handleBitmap ? handleBitmap->getHeight() : 0;
    const float travel = static_cast<float>(bh - hh);
    // Subtracting from travel turns the direction round, as y grows downward: a picture 200 high,
    // a handle of 20 and n at 0.25 give 180 - 45 + 10 = 145, so rows 145 to 200 are filled.
    int32 pos = truncateToPosition(travel - n * travel + static_cast<float>(hh / 2));
    pos = std::clamp(pos, 0, std::max(bh, 0));
    auto empty = [&](int32 from, int32 to)
    { drawPiece(port, b, Rect(0, from, w2, to), Rect(0, from, w2, to)); };
    auto filled = [&](int32 from, int32 to)
    { drawPiece(port, b, Rect(w2, from, 2 * w2, to), Rect(0, from, w2, to)); };
    if (style & kSplitCentered)
    {
        const int32 centre = bh / 2;
        // Same rule as the horizontal case with a margin of 2: position 145 in a height of 200
        // fills 98 to 147.
        const int32 top = std::max(std::min(pos, centre) - 2, 0);
        const int32 bottom = std::min(std::max(pos, centre) + 2, bh);
        empty(0, top);
        empty(bottom, bh);
        filled(top, bottom);
    }
    else if (style & kSplitReversed)
    {
        // Mirrors the horizontal rule: filled above the handle.
        filled(0, pos);
        empty(pos, bh);
    }
    else
    {
        empty(0, pos);
        filled(pos, bh);
    }
}

void UBitmapSlider::drawSegments(UDrawPort& port, float n)
{
    UBitmap* b = backgroundBitmap;
    const int32 bw = b->getWidth(), bh = b->getHeight();
    if (!isVertical())
    {
        const int32 h2 = bh / 2;
        // Unlike drawSplit this leaves no allowance for the handle, so the split covers the full
        // picture: a width of 120 at 0.25 is filled up to 30, and at 1 up to 120.
        const int32 split = truncateToPosition(static_cast<float>(bw) * n);
        drawPiece(port, b, Rect(0, h2, split, 2 * h2), Rect(0, 0, split, h2));
        drawPiece(port, b, Rect(split, 0, getWidth(), h2), Rect(split, 0, getWidth(), h2));
        return;
    }
    // The horizontal rule mirrored: empty left half above, filled right half
    // from the bottom.
    const int32 w2 = bw / 2;
    // Measured from the bottom: a height of 120 at 0.25 splits at 90, leaving the lowest 30 rows
    // filled.
    const int32 split = bh - truncateToPosition(static_cast<float>(bh) * n);
    drawPiece(port, b, Rect(0, 0, w2, split), Rect(0, 0, w2, split));
    drawPiece(port, b, Rect(w2, split, 2 * w2, bh), Rect(0, split, w2, bh));
}

// Starts from the whole slider and cuts it along the axis. Linear keeps the side from the minimum
// up to the handle, linear max the side beyond it, and bilinear the stretch between the centre and
// the handle.
void UBitmapSlider::calcLightstripRect(Rect& out, const Rect& handle)
{
    URect local;
    getLocalRect(local);
    out = local;
    if (style & kHorizontalAny)
    {
        const int32 handleWidth = handleBitmap ? handleBitmap->getWidth() : 10;
        if (style & kLightstripLinear)
            out.right = handle.left;
        else if (style & kLightstripLinearMax)
            out.left = handle.right;
        else if (style & kLightstripBilinear)
        {
            // With a width of 200 the centre is 100: a handle starting at 140 gives a strip from
            // 100 to 140, and one starting at 40 with a width of 20 gives 60 to 100.
            const int32 c = local.left + local.getWidth() / 2;
            if (handle.left >= c)
            {
                out.left = c;
                out.right = handle.left;
            }
            else
            {
                out.left = handle.left + handleWidth;
                out.right = c;
            }
        }
        out.inset(0, 2);
        // The inset can use up a low slider: a height of 5 would leave one row, so the strip is
        // widened to 2.
        if (out.bottom - out.top < 2) out.bottom = out.top + 2;
    }
    else if (isVertical())
    {
        const int32 handleHeight = handleBitmap ? handleBitmap->getHeight() : 10;
        // The sides are swapped against the horizontal case, since the minimum lies at the bottom.
        if (style & kLightstripLinear)
            out.top = handle.top + handleHeight;
        else if (style & kLightstripLinearMax)
            out.bottom = handle.top;
        else if (style & kLightstripBilinear)
        {
            const int32 c = local.top + local.getHeight() / 2;
            if (handle.top >= c)
            {
                out.top = c;
                out.bottom = handle.top;
            }
            else
            {
                out.top = handle.top + handleHeight;
                out.bottom = c;
            }
        }
        out.inset(2, 0);
    }
}

void UBitmapSlider::drawHandle(UDrawPort& port, const Rect& r, bool)
{
    // Painted before the handle, so that the handle lies on top of it. The strip also appears when
    // there is no handle picture.
    if (style & kLightstripAny)
    {
        Rect strip;
        calcLightstripRect(strip, r);
        if (!strip.isEmpty())
        {
            port.setBrush(UBrush(lightstripColor));
            port.fillRect(strip);
        }
    }
    if (!handleBitmap) return;
    // The small horizontal styles show no text, even with kShowValue set.
    const bool showText = (style & kShowValue) && ((style & kHorizontal) || isVertical());
    if (!showText)
    {
        port.drawBitmap(handleBitmap, Point(r.left, r.top), UBitmap::kPlain);
        return;
    }
    const int32 hw = handleBitmap->getWidth(), hh = handleBitmap->getHeight();
    Rect textArea;
    if (style & kHorizontal)
    {
        // The picture stretches or shrinks from its middle.
        const int32 half = r.getWidth() / 2;
        // Each half is copied unscaled from its own end of the picture. For a picture 40 wide and
        // a handle of 52, the left half takes columns 0 to 26 and the right half 14 to 40, so the
        // middle columns appear twice. Half the handle must not exceed the picture's width, or the
        // source would reach outside it.
        drawPiece(port, handleBitmap, Rect(0, 0, half, hh), Rect(r.left, r.top, r.left + half, r.top + hh));
        drawPiece(port, handleBitmap, Rect(hw - half, 0, hw, hh),
                  Rect(r.left + half, r.top, r.left + 2 * half, r.top + hh));
        textArea = Rect(r.left, r.top, r.right, r.top + hh);
    }
    else
    {
        port.drawBitmap(handleBitmap, Point(r.left, r.top), UBitmap::kPlain);
        const int32 bw = backgroundBitmap ? backgroundBitmap->getWidth() : r.getWidth();
        textArea = Rect(r.left, r.top, r.left + bw, r.bottom);
    }
    Veltraxon::String text;
    getValue()->toString(text);
    text.toWideString();
    UFont font = UScheme::getDefault()->getFont(5);
    font.setColor(lightstripColor);
    port.setFont(font);
    port.drawString(text.text16(), textArea, 0, 0);
}

bool UBitmapSlider::redrawRect(const Rect& r)
{
    // Direct drawing is enough only when an opaque background covers whatever was there before.
    // Without a background, old handle positions would stay on screen.
    if (backgroundBitmap && !hasTransparency(backgroundBitmap) && !hasTransparency(handleBitmap))
        return USlider::redrawRect(r);
    UWindow* window = isAttached() ? getWindow() : nullptr;
    if (!window) return USlider::redrawRect(r);
    // Whatever lies behind a transparent picture is drawn first: the slider
    // only records its new position, and the window draws the area at once.
    const bool wasLocked = window->isUpdateLocked();
    window->setUpdateLocked(true);
    USlider::redrawRect(r);
    // The earlier state is put back instead of plain false, so a lock set by a caller survives
    // this call.
    window->setUpdateLocked(wasLocked);
    // Marked after the lock is restored and before updateNow, which needs the area in order to
    // paint it.
    invalidRect(r);
    window->updateNow(false);
    return true;
}
