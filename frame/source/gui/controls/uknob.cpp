/*
 * Maps a normalized value to a handle point on a circle and mouse positions back to a value.
 * handlePointFor and valueForPoint are two directions of one mapping about (radius, radius), so a
 * change to the angles in one needs its match in the other. onMouseDown tracks the mouse in its
 * own loop until release, writing to the bound value inside one beginEdit and endEdit pair.
 */
#include "gui/controls/uknob.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/upopupslider.h"
#include "gui/controls/utracking.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/views/uwindow.h"

#include <atomic>
#include <cmath>
#include <numbers>

CM_IMPLEMENT_CLASS(UKnob, UControl, 0);

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

std::atomic<int16> knobMode{0};

constexpr float kPiF = std::numbers::pi_v<float>;

} // namespace

// The radius is half the frame's width in whole pixels, so a width of 41 gives 20. The handle
// point stays at (-1, -1) until drawHandle stores one.
UKnob::UKnob(const Rect& frame, int16 newStyle, UValue* value)
    : UControl(frame, nullptr, value), radius(URect(frame).getWidth() / 2), handlePosition(-1, -1),
      style(newStyle)
{
}

UKnob::UKnob(const Rect& frame, int16 newStyle, int32 defaultValue, int32 min, int32 max)
    : UControl(frame, nullptr, defaultValue, min, max, defaultValue), radius(URect(frame).getWidth() / 2),
      handlePosition(-1, -1), style(newStyle)
{
}

UKnob::UKnob() = default;

int16 UKnob::getKnobMode()
{
    return knobMode.load();
}

void UKnob::setKnobMode(int16 mode)
{
    knobMode.store(mode);
}

// ------------------------------------------------------------- geometry

Point UKnob::handlePointFor(float v) const
{
    // Angles run clockwise from the top. Without kAlphaDial, 0 lies at 225 degrees (lower left)
    // and 1 at 135 (lower right); with it, both lie at the bottom. With radius 20, a value of 0
    // gives 6.36 and 34.64, cut to (6, 34).
    const float a =
        (style & kAlphaDial) ? v * 2.0f * kPiF + kPiF : v * 3.0f * kPiF / 2.0f + 5.0f * kPiF / 4.0f;
    const float r = static_cast<float>(radius);
    const float x = r + r * std::sin(a) + 0.5f;
    const float y = r - r * std::cos(a) + 0.5f;
    // A NaN or infinite value lands on the centre, because converting it to an integer would be
    // undefined.
    if (!std::isfinite(x) || !std::isfinite(y)) return Point(radius, radius);
    return Point(static_cast<int32>(x), static_cast<int32>(y));
}

void UKnob::getHandlePosition(Point& out)
{
    out = handlePointFor(getValue()->getNormalized());
}

float UKnob::valueForPoint(const Point& p) const
{
    const double dx = double(p.x) - radius, dy = double(radius) - p.y;
    double phi = 0;
    // phi runs anticlockwise from the right. atan covers only half a turn, so points below the
    // centre get pi added; a dy of zero cannot be divided by.
    if (dy != 0)
    {
        phi = std::numbers::pi / 2 - std::atan(dx / dy);
        if (dy < 0) phi += std::numbers::pi;
    }
    else
        phi = dx > 0 ? 0 : std::numbers::pi;
    const double f = phi / (2 * std::numbers::pi);
    if (style & kAlphaDial)
    {
        const double g = f >= 0.75 ? f - 0.75 : f + 0.25;
        return static_cast<float>(1 - g);
    }
    // The bottom quarter holds no values of its own: its right half reads as 1, its left half as
    // 0. Elsewhere g is the turn back from the upper end, so the top (f = 0.25) gives g = 0.375
    // and a value of 0.5.
    if (f > 0.625 && f < 0.875) return f >= 0.75 ? 1.0f : 0.0f;
    const double g = f >= 0.875 ? f - 0.875 : f + 0.125;
    return static_cast<float>(1 - g * 4 / 3);
}

bool UKnob::containsPoint(const Point& where)
{
    const int64 dx = where.x - getWidth() / 2, dy = where.y - getHeight() / 2;
    const int64 r = getWidth() / 2;
    return dx * dx + dy * dy <= r * r;
}

// ---------------------------------------------------------------- input

bool UKnob::notify(FMessage& message)
{
    if (message.isMessage("Wheel") && message.getInt("Axis") == 2)
    {
        FMessage turned("Wheel");
        turned.setInt("Distance", message.getInt("Distance"));
        turned.setInt("Axis", 1);
        return UControl::notify(turned);
    }
    return UControl::notify(message);
}

bool UKnob::onMouseDown(const Point& where)
{
    if (handleResetClick()) return true;
    UController& controller = UController::instance();
    UValue* v = getValue();
    const int32 modifiers = controller.getModifiers();
    if (((style & kPopupSlider) && controller.getClickButtons() == 1) || modifiers == UController::kOption)
    {
        Point p(getWidth() + 1, getSizeRect().top + getHeight() / 2);
        localToGlobal(p);
        UPopupSlider::popupFor(this, p, v, UPopupSlider::kVertical);
        return true;
    }

    // The idle processing may close the window and release the knob and
    // its value.
    ControlTracking::Hold holdKnob(this);
    ControlTracking::Hold holdValue(v);
    Point last(-1, -1);
    v->beginEdit();

    const int16 m = getKnobMode();
    const bool shift = (modifiers & UController::kShift) != 0;
    bool linear = m == kLinear;
    bool relative = m == kRelativeCircular;
    bool fine = shift;
    // Option on its own has already opened the popup, so here it comes with another modifier.
    // Shift alone swaps the two circular modes; in linear mode it only selects the fine step.
    if (modifiers & UController::kOption)
        linear = !linear;
    else if (shift)
        relative = m == kCircular;
    if (style & kAlphaDial) linear = false;

    Point anchor = where;
    float c = v->getNormalized();
    float r0 = 0;
    float step = fine ? kFineLinearStep : kLinearStep;
    float base = c;
    if (!linear) r0 = relative ? c : valueForPoint(where);
    bool firstPass = true;
    float cosDelta = 1, sinDelta = 0;
    const float r = static_cast<float>(radius);

    for (;;)
    {
        ControlTracking::idleStep();
        if (!ControlTracking::mouseStillDown()) break;
        const Point p = ControlTracking::mouseIn(this);
        if (p == last) continue;
        last = p;
        float value = c;
        if (linear)
        {
            const bool shiftNow = (controller.getModifiers() & UController::kShift) != 0;
            if (shiftNow != fine)
            {
                // Re-anchored, so that changing the speed does not jump.
                anchor = p;
                base = c;
                fine = shiftNow;
                step = fine ? kFineLinearStep : kLinearStep;
            }
            // Up and right both raise the value: 10 pixels up and 4 right at kLinearStep add 0.07.
            value = base + static_cast<float>((anchor.y - p.y) + (p.x - anchor.x)) * step;
        }
        else
        {
            if (relative)
            {
                if (firstPass)
                {
                    // The first pass fixes the angle from pointer to handle, and later passes turn
                    // the pointer by it, so the handle does not jump to the press. With the
                    // pointer at the right and the handle at the top, a point 10 right of the
                    // centre then reads as 10 above it.
                    const float a0 = std::atan2(r - static_cast<float>(p.y), static_cast<float>(p.x) - r);
                    const Point h = handlePointFor(c);
                    const float a1 = std::atan2(r - static_cast<float>(h.y), static_cast<float>(h.x) - r);
                    const float delta = a1 - a0;
                    cosDelta = std::cos(delta);
                    sinDelta = std::sin(delta);
                    value = c;
                }
                else
                {
                    const float dx = static_cast<float>(p.x) - r, dy = r - static_cast<float>(p.y);
                    const float x = cosDelta * dx - sinDelta * dy + r;
                    const float y = r - (sinDelta * dx + cosDelta * dy);
                    value = valueForPoint(Point(static_cast<int32>(x), static_cast<int32>(y)));
                }
            }
            else
                value = valueForPoint(p);
            // Across the bottom gap the value stays at the end it came from.
            if (!(style & kAlphaDial))
            {
                // r0 is the last value taken without a jump and stays put while the value is
                // pinned. From 0.95, a reading of 0.1 gives 1, which holds until a reading comes
                // back within 0.5 of 0.95.
                if (r0 - value > 0.5f)
                    value = 1.0f;
                else if (value - r0 > 0.5f)
                    value = 0.0f;
                else
                    r0 = value;
            }
        }
        // Cleared before the test below, because the first relative pass yields c itself and stops
        // there; otherwise the angle would be fixed anew on every move.
        firstPass = false;
        if (value == c) continue;
        v->setNormalizedValue(value, true);
        c = value;
    }
    v->endEdit();
    return true;
}

// -------------------------------------------------------------- drawing

bool UKnob::draw(const Rect&)
{
    UDrawPort port(this);
    Point handle;
    getHandlePosition(handle);
    drawKnobBackground(port, false);
    drawHandle(port, handle, false);
    return true;
}

// With deferred drawing the marked area waits for a later update; otherwise the window is updated
// before returning.
bool UKnob::redrawRect(const Rect& r)
{
    if (isVisible()) invalidRect(r);
    if (!isDeferredDrawing())
        if (UWindow* window = getWindow()) window->updateNow(false);
    return true;
}

namespace
{

UPen ringPen()
{
    UPen pen(UColor::kGray70);
    pen.setWidth(3);
    pen.antialias = true;
    return pen;
}

} // namespace

void UKnob::eraseHandle(UDrawPort& port, bool)
{
    drawKnobBackground(port, true);
}

void UKnob::drawKnobBackground(UDrawPort& port, bool)
{
    port.setPen(ringPen());
    Rect ring(0, 0, getWidth(), getHeight());
    ring.inset(1);
    port.drawOval(ring);
}

void UKnob::drawHandle(UDrawPort& port, const Point& handle, bool)
{
    port.setPen(ringPen());
    port.moveTo(Point(getWidth() / 2, getHeight() / 2));
    port.lineTo(handle);
    // An override of drawHandle has to store this itself, or getDrawnHandlePosition keeps
    // returning the old point.
    handlePosition = handle;
}
