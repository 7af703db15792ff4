#include "gui/controls/ubitmapdisplay.h"

#include "base/values/uvalue.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/views/uwindow.h"

CM_IMPLEMENT_CLASS(UBitmapDisplay, UControl, 0);

using Veltraxon::Rect;

UBitmapDisplay::UBitmapDisplay(const Rect& frame, UValue* value, UBitmap* strip, int32 newStyle)
    : UControl(frame, nullptr, value), bitmap(strip), style(newStyle)
{
    if (bitmap) bitmap->addRef();
}

UBitmapDisplay::UBitmapDisplay() = default;

UBitmapDisplay::UBitmapDisplay(const UBitmapDisplay& other)
    : UControl(other), bitmap(other.bitmap), style(other.style)
{
    if (bitmap) bitmap->addRef();
}

UBitmapDisplay::~UBitmapDisplay()
{
    if (bitmap) bitmap->releaseRef();
}

Rect UBitmapDisplay::frameSource()
{
    if (!bitmap) return Rect();
    UValue* v = getValue();
    const int64 frames = int64(v->getMax()) - int64(v->getMin()) + 1;
    // A range without frames (an empty string list runs 0..-1) shows none.
    if (frames < 1) return Rect();
    const int32 frameHeight = static_cast<int32>(bitmap->getHeight() / frames);
    const int32 top = (v->getValue() - v->getMin()) * frameHeight;
    return Rect(0, top, getWidth(), top + getHeight());
}

bool UBitmapDisplay::draw(const Rect&)
{
    if (!bitmap) return true;
    UValue* v = getValue();
    const bool disabled = !v->isEnabled();
    if ((style & kInactiveNoDraw) && disabled) return true;
    const Rect src = frameSource();
    if (src.isEmpty()) return true;
    UDrawPort port(this);
    port.drawBitmapRect(bitmap, src, Rect(0, 0, getWidth(), getHeight()),
                        (style & kInactiveDimmed) && disabled ? UBitmap::kDisabled : UBitmap::kPlain);
    return true;
}

bool UBitmapDisplay::redrawRect(const Rect& r)
{
    if (!isVisible()) return false;
    if (!bitmap)
    {
        invalidRect(r);
        return true;
    }
    // A hidden or dimmed frame does not cover the one drawn before.
    const bool disabledLook = !getValue()->isEnabled() && (style & (kInactiveDimmed | kInactiveNoDraw));
    UWindow* window = isAttached() ? getWindow() : nullptr;
    if (isDeferredDrawing() || bitmap->hasKeyColor())
    {
        invalidRect(r);
        return true;
    }
    // On a shown window the area goes through the window, which draws and
    // presents it at once (a picture left in its buffer would not show, and
    // the parent draws first under a hidden or dimmed frame).
    if (!window) return disabledLook ? invalidRect(r) : draw(r);
    invalidRect(r);
    window->updateNow(false);
    return true;
}
