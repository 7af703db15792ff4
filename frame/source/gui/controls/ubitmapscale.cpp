/*
 * Shows a level by copying matching parts of two bitmaps and can let the mouse set the value.
 * getLitExtent turns the level into a pixel edge snapped to whole segments, and draw cuts both
 * bitmaps at that edge. draw also stores the extent and maximum level it used, which redrawRect
 * compares with the present ones to skip needless work. During a drag, onMouseDown runs its own
 * loop, mapping each point with rawValueAt and writing only real changes to the value.
 */
#include "gui/controls/ubitmapscale.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/utracking.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <cmath>

CM_IMPLEMENT_CLASS(UBitmapScale, UControl, 0);

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

int32 bitmapScaleTruncated(float f)
{
    // Non-finite levels give 0, as casting them would be undefined.
    if (!std::isfinite(f)) return 0;
    return static_cast<int32>(std::trunc(f));
}

} // namespace

UBitmapScale::UBitmapScale(const Rect& frame, UValue* value, int32 newStyle, UBitmap* lit,
                           UBitmap* background, const UPoint& offset)
    : UBitmapScale(frame, value, nullptr, newStyle, lit, background, offset)
{
}

UBitmapScale::UBitmapScale(const Rect& frame, UValue* value, UValue* maximum, int32 newStyle, UBitmap* lit,
                           UBitmap* background, const UPoint& offset)
    : UControl(frame, nullptr, value), maximumValue(maximum), bitmap(lit), backgroundBitmap(background),
      backgroundOffset(offset), style(newStyle)
{
    // Each reference and the registration taken here have their counterpart in the destructor; the
    // copy constructor takes its own set.
    if (bitmap) bitmap->addRef();
    if (backgroundBitmap) backgroundBitmap->addRef();
    if (maximumValue) maximumValue->addDependent(this);
}

UBitmapScale::UBitmapScale() = default;

UBitmapScale::UBitmapScale(const UBitmapScale& other)
    : UControl(other), segmentSize(other.segmentSize), maximumValue(other.maximumValue), bitmap(other.bitmap),
      backgroundBitmap(other.backgroundBitmap), backgroundOffset(other.backgroundOffset), style(other.style),
      litExtent(other.litExtent), lastMaximumLevel(other.lastMaximumLevel)
{
    if (bitmap) bitmap->addRef();
    if (backgroundBitmap) backgroundBitmap->addRef();
    if (maximumValue) maximumValue->addDependent(this);
}

UBitmapScale::~UBitmapScale()
{
    if (maximumValue) maximumValue->removeDependent(this);
    if (bitmap) bitmap->releaseRef();
    if (backgroundBitmap) backgroundBitmap->releaseRef();
}

float UBitmapScale::getLevel()
{
    UValue* v = getValue();
    return v ? v->getNormalized() : 0.0f;
}

float UBitmapScale::getMaximumLevel()
{
    return maximumValue ? maximumValue->getNormalized() : 0.0f;
}

int32 UBitmapScale::roundToSegments(int32 n) const
{
    // A segment below one pixel is one pixel.
    const int32 segment = std::max(segmentSize, 1);
    // Rounds down to a whole segment: 47 with segments of 5 gives 45.
    return n - n % segment;
}

int32 UBitmapScale::getLitExtent()
{
    if (!bitmap) return 0;
    const float level = getLevel();
    if (style & kVertical)
    {
        // Measured from the top, so a higher level gives a smaller number. With a height of 100,
        // segments of 10 and a level of 0.25, 25 rounds to 20 and the result is 80; the horizontal
        // case gives 20.
        const int32 h = bitmap->getHeight();
        return h - roundToSegments(bitmapScaleTruncated(static_cast<float>(h) * level));
    }
    return roundToSegments(bitmapScaleTruncated(static_cast<float>(bitmap->getWidth()) * level));
}

Rect UBitmapScale::maximumMarker()
{
    if (!maximumValue || !bitmap) return Rect();
    const float m = getMaximumLevel();
    // Written as a negation so that NaN is turned away as well.
    if (!(m > 0)) return Rect();
    const int32 bw = bitmap->getWidth(), bh = bitmap->getHeight();
    const int32 segment = std::max(segmentSize, 1);
    if (style & kVertical)
    {
        const int32 top = bh - roundToSegments(bitmapScaleTruncated(static_cast<float>(bh) * m));
        // Clipped to the bitmap, whose last segment may be shorter. With a height of 100, segments
        // of 10 and m = 0.5 the marker takes rows 50 to 60.
        return Rect(0, top, bw, std::min(top + segment, bh));
    }
    const int32 p = roundToSegments(bitmapScaleTruncated(static_cast<float>(bw) * m));
    return Rect(p, 0, std::min(p + segment, bw), bh);
}

bool UBitmapScale::draw(const Rect&)
{
    if (!bitmap) return true;
    UDrawPort port(this);
    const int32 bw = bitmap->getWidth(), bh = bitmap->getHeight();
    const int32 extent = getLitExtent();
    const bool vertical = (style & kVertical) != 0;
    // Kept for the comparison in redrawRect.
    litExtent = extent;
    const Rect lit = vertical ? Rect(0, extent, bw, bh) : Rect(0, 0, extent, bh);
    if (!lit.isEmpty()) port.drawBitmapRect(bitmap, lit, lit, UBitmap::kPlain);
    // A horizontal rest runs to the view's right edge, which may lie beyond the lit bitmap.
    const Rect rest = vertical ? Rect(0, 0, bw, extent) : Rect(extent, 0, getWidth(), bh);
    if (!rest.isEmpty() && backgroundBitmap)
    {
        Rect src = rest;
        src.offset(backgroundOffset.x, backgroundOffset.y);
        port.drawBitmapRect(backgroundBitmap, src, rest, UBitmap::kPlain);
    }
    if (maximumValue)
    {
        lastMaximumLevel = getMaximumLevel();
        const Rect marker = maximumMarker();
        // Cut from the lit bitmap after the rest is drawn, which would otherwise cover it.
        if (!marker.isEmpty()) port.drawBitmapRect(bitmap, marker, marker, UBitmap::kPlain);
    }
    return true;
}

bool UBitmapScale::redrawRect(const Rect& r)
{
    if (!isVisible()) return false;
    // Changes within one segment cost nothing: with a width of 100 and segments of 10, levels 0.25
    // and 0.28 both give 20. The maximum is compared unrounded, so any change in it redraws. A
    // scale without a maximum skips this test.
    if (maximumValue && litExtent == getLitExtent() && lastMaximumLevel == getMaximumLevel()) return true;
    if (isDeferredDrawing())
    {
        invalidRect(r);
        return true;
    }
    // On a shown window the area goes through the window, which draws and
    // presents it at once; a picture left in its buffer would not show.
    UWindow* window = isAttached() ? getWindow() : nullptr;
    // Direct drawing needs pictures that cover what was there before. Without a background the
    // rest stays unpainted, and a key colour leaves holes, so both cases are invalidated instead.
    if (!window && backgroundBitmap && (!bitmap || !bitmap->hasKeyColor())) return draw(r);
    invalidRect(r);
    if (window) window->updateNow(false);
    return true;
}

void UBitmapScale::update(CmObject* subject, int32 message)
{
    UControl::update(subject, message);
    if (!subject || subject != maximumValue) return;
    if (message == UValue::kChanged)
        redrawRect(Rect(0, 0, getWidth(), getHeight()));
    else if (message == UValue::kDestroyed)
    {
        // Unregisters and forgets the value while the message is handled, so that neither draw nor
        // the destructor touches it later.
        maximumValue->removeDependent(this);
        maximumValue = nullptr;
    }
}

bool UBitmapScale::notify(FMessage& message)
{
    if (message.isMessage("Wheel")) return true;
    return UControl::notify(message);
}

int32 UBitmapScale::rawValueAt(const Point& p)
{
    UValue* v = getValue();
    // The result is not limited to the range, because during a drag the point may lie outside the
    // view; onMouseDown bounds it.
    const int32 range = v->getMax() - v->getMin();
    const bool reversed = (v->getKind() & UValue::kReversed) != 0;
    if (style & kVertical)
    {
        const int32 length = getHeight();
        if (length <= 0) return v->getValue() - v->getMin();
        // The top row gives the full range, or the low end when reversed. With range 100 and
        // length 50, y = 0 gives 100 and y = 49 gives 2; reversed, they give 2 and 100. The
        // product is formed in 64 bits so that it cannot overflow.
        return reversed ? int32(int64(range) * (p.y + 1) / length)
                        : int32(int64(range) * (length - p.y) / length);
    }
    const int32 length = getWidth();
    if (length <= 0) return v->getValue() - v->getMin();
    // Counting in half steps and adding one rounds to the nearest value. With range 10 and length
    // 100, x = 26 gives 6 half steps and so 3, while x = 24 gives 5 and so 2.
    const int32 steps = bitmapScaleTruncated(
        static_cast<float>(p.x) / static_cast<float>(length) * static_cast<float>(2 * range) + 1.0f);
    return reversed ? range - steps / 2 : steps / 2;
}

bool UBitmapScale::onMouseDown(const Point& where)
{
    UValue* v = getValue();
    // This and the next return come before beginEdit, so every edit begun is also ended.
    if (!v->isEnabled() || !(style & kManipulate)) return true;
    // An empty view maps no point to a value.
    if ((style & kVertical) ? getHeight() <= 0 : getWidth() <= 0) return true;
    ControlTracking::Hold holdScale(this);
    ControlTracking::Hold holdValue(v);
    const int32 min = v->getMin();
    int32 current = v->getValue() - min;
    // The starting point for fine movement, in raw units like current.
    int32 reference = current;
    v->beginEdit();
    Point p = where;
    for (;;)
    {
        // The body runs before the button is tested, so a short click also sets the value.
        int32 raw = rawValueAt(p);
        const bool fine = (UController::instance().getModifiers() & UController::kShift) != 0;
        // With Shift held, only a tenth of the distance from the last normal position counts:
        // reference 40 and raw 70 give 43. The reference stays put meanwhile, so the steps do not
        // add up.
        if (fine) raw = reference + (raw - reference) / 10;
        // bound works on real values, so the minimum is added for the call and taken off again.
        const int32 bounded = v->bound(raw + min) - min;
        if (!fine) reference = bounded;
        // Dependents hear of a value only when it differs from the last one set.
        if (bounded != current)
        {
            v->setValueAndUpdate(bounded + min);
            current = bounded;
        }
        p = ControlTracking::mouseIn(this);
        ControlTracking::idleStep();
        // The point read in the pass that finds the button released is not applied.
        if (!ControlTracking::mouseStillDown()) break;
    }
    v->endEdit();
    return true;
}
