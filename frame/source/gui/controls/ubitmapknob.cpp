/*
 * Draws two kinds of knob in pictures on top of the geometry and input handling of UKnob. The
 * bitmap knob restores the background under the old handle, then draws the handle at its new point
 * and remembers that point for the next erase. If the handle turns with the value, it is first
 * rotated into a buffer the knob owns. The animated knob replaces the whole picture with one
 * frame, so it has nothing to erase. Both send redraws through the window when their picture has a
 * key colour, and otherwise leave them to UKnob.
 */
#include "gui/controls/ubitmapknob.h"

#include "base/values/uvalue.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufilmstrip.h"
#include "gui/graphics/ufont.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"

#include <cmath>
#include <numbers>

CM_IMPLEMENT_CLASS(UBitmapKnob, UKnob, 0);
CM_IMPLEMENT_CLASS(UAnimatedKnob, UKnob, 0);

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// The value's text in white over the knob.
void drawValueText(UView* view, UDrawPort& port, UValue* value)
{
    Veltraxon::String text;
    value->toString(text);
    // Converted first because text16 is read below.
    text.toWideString();
    UFont font = UScheme::getDefault()->getFont(5);
    font.setColor(UColor(UColor::kWhite));
    port.setFont(font);
    port.drawString(text.text16(), Rect(2, 1, view->getWidth(), view->getHeight()), 0, 0);
}

// Transparent pictures need whatever lies behind them drawn first.
bool redrawThroughWindow(UView* view, UBitmap* picture, const Rect& r)
{
    // False means nothing was done and the caller must go on with its normal redraw. True is also
    // returned without a window; the area is then only invalidated.
    if (!view->isVisible() || view->isDeferredDrawing() || !picture || !picture->hasKeyColor()) return false;
    view->invalidRect(r);
    if (UWindow* window = view->getWindow()) window->updateNow(false);
    return true;
}

} // namespace

// ------------------------------------------------------------ bitmap knob

UBitmapKnob::UBitmapKnob(const Rect& frame, int16 newStyle, UValue* value, UBitmap* handle,
                         UBitmap* background, const UPoint& offset)
    : UKnob(frame, newStyle, value), handleBitmap(handle), backgroundBitmap(background),
      backgroundOffset(offset)
{
    init();
}

UBitmapKnob::UBitmapKnob(const Rect& frame, int16 newStyle, int32 defaultValue, int32 min, int32 max,
                         UBitmap* handle, UBitmap* background, const UPoint& offset)
    : UKnob(frame, newStyle, defaultValue, min, max), handleBitmap(handle), backgroundBitmap(background),
      backgroundOffset(offset)
{
    init();
}

UBitmapKnob::UBitmapKnob() = default;

UBitmapKnob::UBitmapKnob(const UBitmapKnob& other)
    : UKnob(other), handleBitmap(other.handleBitmap), backgroundBitmap(other.backgroundBitmap),
      backgroundOffset(other.backgroundOffset)
{
    // init is not called here, so the reference that the destructor releases has to be taken
    // separately. The rotation buffer is made anew, as each knob draws its own angle into it. A
    // buffer in the other knob implies a handle bitmap, because init makes one only after testing
    // for it.
    if (backgroundBitmap) backgroundBitmap->addRef();
    if (other.rotationBuffer)
        rotationBuffer = new UDIBitmap(UPoint(handleBitmap->getWidth(), handleBitmap->getHeight()), 24);
}

UBitmapKnob::~UBitmapKnob()
{
    // The handle bitmap is left alone, since no reference was taken on it.
    if (backgroundBitmap) backgroundBitmap->releaseRef();
    if (rotationBuffer) rotationBuffer->releaseRef();
}

void UBitmapKnob::init()
{
    // Comes before the early return so that the release in the destructor is matched even without
    // a handle. A knob 60 wide with a handle 10 wide then gets a radius of 25.
    if (backgroundBitmap) backgroundBitmap->addRef();
    if (!handleBitmap) return;
    // The handle's top-left corner runs on the circle, so the picture stays
    // inside the frame.
    radius = (getWidth() - handleBitmap->getWidth()) / 2;
    if (style & kRotateHandle)
        rotationBuffer = new UDIBitmap(UPoint(handleBitmap->getWidth(), handleBitmap->getHeight()), 24);
}

float UBitmapKnob::handleAngle()
{
    const int32 min = getMin(), max = getMax();
    // An empty range has no angle to map to: the handle rests at the start.
    const double quotient =
        max != min ? double(getIntValue() - min) * (1.5 * std::numbers::pi) / double(max - min) : 0.0;
    // The range is spread over 1.5π from the start angle. For 0 to 100, a value of 50 gives 0.75π
    // + 1.25π = 2π, and 100 gives 2.75π.
    return static_cast<float>(quotient) + 5.0f * std::numbers::pi_v<float> / 4.0f;
}

void UBitmapKnob::drawKnobBackground(UDrawPort& port, bool force)
{
    // With this flag set, the background is drawn only when the caller forces it.
    if ((getFlags() & kAttachBottom) && !force) return;
    if (!backgroundBitmap) return;
    Rect dst(0, 0, getWidth(), getHeight());
    Rect src = dst;
    // The offset says where the knob lies within the background bitmap: a 30 by 30 knob with
    // offset (40, 10) shows the source from (40, 10) to (70, 40).
    src.offset(backgroundOffset.x, backgroundOffset.y);
    port.drawBitmapRect(backgroundBitmap, src, dst, UBitmap::kPlain);
}

void UBitmapKnob::eraseHandle(UDrawPort& port, bool force)
{
    if ((getFlags() & kAttachBottom) && !force) return;
    // Once a handle position is known, only that spot is restored, one pixel wider and higher than
    // the handle. An x of -1 stands for no position and leads to the whole background below.
    if (handleBitmap && handlePosition.x != -1)
    {
        if (!backgroundBitmap) return;
        const Rect dst(handlePosition.x, handlePosition.y, handlePosition.x + handleBitmap->getWidth() + 1,
                       handlePosition.y + handleBitmap->getHeight() + 1);
        Rect src = dst;
        src.offset(backgroundOffset.x, backgroundOffset.y);
        port.drawBitmapRect(backgroundBitmap, src, dst, UBitmap::kPlain);
        return;
    }
    drawKnobBackground(port, force);
}

void UBitmapKnob::drawHandle(UDrawPort& port, const Point& handle, bool force)
{
    if (!handleBitmap)
        UKnob::drawHandle(port, handle, force);
    else
    {
        if ((style & kRotateHandle) && rotationBuffer)
        {
            const int32 w = handleBitmap->getWidth(), h = handleBitmap->getHeight();
            // The rotation reads a pixel buffer; other kinds of picture are
            // drawn into one first.
            UDIBitmap* source = dynamic_cast<UDIBitmap*>(handleBitmap);
            UDIBitmap copy(UPoint(w, h), 32);
            if (!source)
            {
                const URect whole(0, 0, w, h);
                // White goes under the picture because white is the key colour when the result is
                // drawn, so areas the picture leaves open stay transparent.
                copy.fill(UColor(UColor::kWhite));
                copy.drawBitmapInto(handleBitmap, whole, whole, UBitmap::kPlain);
                source = &copy;
            }
            rotationBuffer->removeKeyColor();
            // The buffer still holds the last angle, so it is cleared before each rotation.
            // Corners the turned picture does not cover stay white, and the white key set
            // afterwards keeps them from showing.
            rotationBuffer->fill(UColor(UColor::kWhite));
            rotationBuffer->rotateFrom(source, handleAngle());
            rotationBuffer->setKeyColor(UColor(UColor::kWhite));
            rotationBuffer->pixelsModified();
            port.drawBitmap(rotationBuffer, handle, UBitmap::kKeyWhite);
        }
        else
            port.drawBitmap(handleBitmap, handle, UBitmap::kKeyWhite);
        // eraseHandle reads this on the next move; without it the old handle would stay on screen.
        handlePosition = handle;
    }
    // Last, so that the text lies over the handle.
    if (style & kShowValue) drawValueText(this, port, getValue());
}

bool UBitmapKnob::redrawRect(const Rect& r)
{
    if (redrawThroughWindow(this, backgroundBitmap, r)) return true;
    return UKnob::redrawRect(r);
}

// ---------------------------------------------------------- animated knob

UAnimatedKnob::UAnimatedKnob(const Rect& frame, int16 newStyle, UValue* value, UFilmStrip* strip)
    : UKnob(frame, newStyle, value), filmStrip(strip)
{
    if (filmStrip) filmStrip->addRef();
}

UAnimatedKnob::UAnimatedKnob() = default;

UAnimatedKnob::UAnimatedKnob(const UAnimatedKnob& other) : UKnob(other), filmStrip(other.filmStrip)
{
    if (filmStrip) filmStrip->addRef();
}

UAnimatedKnob::~UAnimatedKnob()
{
    if (filmStrip) filmStrip->releaseRef();
}

void UAnimatedKnob::drawHandle(UDrawPort& port, const Point& handle, bool)
{
    // The strip is always drawn from the view's origin. The handle point has no influence on the
    // picture and is only recorded below.
    if (filmStrip && filmStrip->getWidth() > 0 && filmStrip->getHeight() > 0)
    {
        float n = getValue()->getNormalized();
        // A value that is no number picks no frame of its own.
        if (!std::isfinite(n)) n = 0.0f;
        filmStrip->drawValue(port, UPoint(0, 0), n, UBitmap::kPlain);
    }
    handlePosition = handle;
}

bool UAnimatedKnob::redrawRect(const Rect& r)
{
    if (redrawThroughWindow(this, filmStrip, r)) return true;
    return UKnob::redrawRect(r);
}
