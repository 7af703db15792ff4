/*
 * Draws a slider whose track is one frame of a film strip, picked from the normalized value of the
 * control, with an optional overlay drawn at the handle's corner. Strip and overlay may both be
 * null, and each drawing step then does nothing. The volume slider adds no behaviour and just
 * passes a fixed style to the base.
 */
#include "gui/controls/uribbonslider.h"

#include "base/values/uvalue.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufilmstrip.h"

#include <cmath>

CM_IMPLEMENT_CLASS(URibbonSlider, USlider, 0);
CM_IMPLEMENT_CLASS(UVolumeSlider, USlider, 0);

using Veltraxon::Point;
using Veltraxon::Rect;

URibbonSlider::URibbonSlider(const Rect& frame, int16 newStyle, UValue* value, UFilmStrip* strip,
                             int32 repeats, UBitmap* overlay)
    : USlider(frame, static_cast<int32>(newStyle), value), ribbon(strip), overlayBitmap(overlay),
      repeatCount(repeats)
{
    if (ribbon) ribbon->addRef();
    if (overlayBitmap) overlayBitmap->addRef();
}

URibbonSlider::URibbonSlider() = default;

URibbonSlider::URibbonSlider(const URibbonSlider& other)
    : USlider(other), ribbon(other.ribbon), overlayBitmap(other.overlayBitmap), repeatCount(other.repeatCount)
{
    // The destructor releases both pictures, so the copy must take references of its own.
    if (ribbon) ribbon->addRef();
    if (overlayBitmap) overlayBitmap->addRef();
}

URibbonSlider::~URibbonSlider()
{
    if (ribbon) ribbon->releaseRef();
    if (overlayBitmap) overlayBitmap->releaseRef();
}

float URibbonSlider::ribbonPosition(float n) const
{
    // A value that is no number shows the first frame.
    if (!std::isfinite(n)) return 0.0f;
    // With 3 repeats, 0.5 becomes 1.5 and shows position 0.5. The very end, 1.0, becomes 3.0 and
    // wraps to 0, the first frame.
    if (repeatCount > 0) return static_cast<float>(std::fmod(double(repeatCount) * double(n), 1.0));
    return n;
}

void URibbonSlider::drawTrack(UDrawPort& port, const Rect&, bool)
{
    // An empty strip has no frame to pick.
    if (!ribbon || ribbon->getWidth() <= 0 || ribbon->getHeight() <= 0) return;
    ribbon->drawValue(port, UPoint(0, 0), ribbonPosition(getValue()->getNormalized()), UBitmap::kPlain);
}

void URibbonSlider::drawHandle(UDrawPort& port, const Rect& handle, bool)
{
    if (overlayBitmap) port.drawBitmap(overlayBitmap, Point(handle.left, handle.top), UBitmap::kPlain);
}

UVolumeSlider::UVolumeSlider(const Rect& frame, UValue* value) : USlider(frame, kVolumeStyle, value) {}
