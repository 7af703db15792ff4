/*
 * Turns the bound value into a handle rectangle and pointer positions back into values.
 * calcHandleRect and positionToNormalized are inverses of each other, so a change to the one
 * (mirroring, arrow zones, handle size) has to be made in the other. A press goes through
 * onMouseDown, which settles the click mode and then runs a blocking loop, track or rampStep, that
 * writes the value until the button goes up. redrawRect repaints only what the handle uncovered,
 * and for that drawnPosition must hold the position last painted, with -1 for no handle on screen.
 */
#include "gui/controls/uslider.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/upopupslider.h"
#include "gui/controls/utracking.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/upolygon.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <algorithm>
#include <atomic>
#include <cmath>

CM_IMPLEMENT_CLASS(USlider, UControl, 0);

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Shared by every slider; getClickMode falls back on it only when the style has none of kJump,
// kTouch and kRamp.
std::atomic<int16> sliderMode{0};

// Virtual keys the slider answers.
constexpr uint8 kKeyEnd = 9;
constexpr uint8 kKeyHome = 10;
constexpr uint8 kKeyLeft = 11;
constexpr uint8 kKeyUp = 12;
constexpr uint8 kKeyRight = 13;
constexpr uint8 kKeyDown = 14;
constexpr uint8 kKeyPageUp = 15;
constexpr uint8 kKeyPageDown = 16;

// floor of a single-precision product as a frame position; a product that
// is not finite (a NaN value) is no position and gives 0.
int32 floorToPosition(float f)
{
    if (!std::isfinite(f)) return 0;
    // Rounds down rather than towards zero, so a length of 83 at 0.5 gives 41 and a product of
    // -0.5 would give -1.
    return static_cast<int32>(std::floor(f));
}

} // namespace

// ------------------------------------------------------------ construction

USlider::USlider(const Rect& frame, int32 newStyle, UValue* value)
    : UControl(5, URect(frame), value, nullptr), style(newStyle)
{
    // Runs in the body because it reads the frame rectangle, which the base constructor has to set
    // first.
    initStyle();
}

USlider::USlider(const Rect& frame, int32 newStyle, int32 value, int32 min, int32 max)
    : UControl(frame, nullptr, value, min, max), style(newStyle)
{
    initStyle();
}

USlider::USlider(const Rect& frame, int32 newStyle, int32 value, int32 min, int32 max, int32 defaultValue)
    : UControl(frame, nullptr, value, min, max, defaultValue), style(newStyle)
{
    initStyle();
}

USlider::USlider() = default;

// Copies the handle size instead of calling initStyle, so a size given through setHandleSize
// carries over to the copy.
USlider::USlider(const USlider& other)
    : UControl(other), style(other.style), handleSize(other.handleSize), drawnPosition(other.drawnPosition)
{
}

// The handle size is its extent along the track. A popup slider takes the shorter side of its
// frame, so 80 by 20 gives 20, and kPopup wins over the small styles.
void USlider::initStyle()
{
    const URect& f = getFrameRect();
    if (style & kPopup)
        handleSize = std::min(f.getWidth(), f.getHeight());
    else if (style & (kVerticalSmall | kVerticalSmallReversed | kHorizontalSmall | kHorizontalSmallReversed))
        handleSize = 10;
    else
        handleSize = 16;
    // The rectangle itself is not used; the call is made for its effect on contentRect, which
    // kBorder insets. While a constructor runs, this class's version is called even for a derived
    // slider.
    URect r;
    updateSizeRect(r);
    drawnPosition = 0;
}

int16 USlider::getSliderMode()
{
    return sliderMode.load();
}

void USlider::setSliderMode(int16 mode)
{
    sliderMode.store(mode);
}

URect& USlider::updateSizeRect(URect& out)
{
    UView::updateSizeRect(out);
    if (style & kBorder)
    {
        // Framed: the content lies 2 pixels inside the frame.
        contentRect.inset(2);
        out = contentRect;
    }
    return out;
}

bool USlider::attached(UView* parent)
{
    UValue* v = getValue();
    // A disabled value is recorded as -1, which redrawRect compares exactly: the next redraw with
    // the value enabled then draws a handle without erasing an old one.
    drawnPosition = v->isEnabled() ? v->getNormalized() : -1.0f;
    return UControl::attached(parent);
}

bool USlider::isValueReversed() const
{
    // kNoReverse hides only the value's own reversal; the reversed style bits still mirror the
    // slider. isMirrored joins the two with "or", so a reversed style on a reversed value mirrors
    // once and does not cancel out.
    return !(style & kNoReverse) && (getValue()->getKind() & UValue::kReversed) != 0;
}

int32 USlider::getClickMode(const Point& where) const
{
    // The order ranks the style bits: jump before touch before ramp, and any of them before the
    // program-wide mode. Relative mode has no style bit and can come only from that setting.
    if (style & kJump) return kModeJump;
    if (style & kTouch) return kModeTouch;
    if (style & kRamp)
    {
        if (!hasArrows()) return kModeRamp;
        const int32 along = isVertical() ? where.y : where.x;
        const int32 length = isVertical() ? getHeight() : getWidth();
        // On a slider 100 pixels long, 0 to 11 and 88 to 99 are the arrow zones and ramp, while a
        // press from 12 to 87 jumps.
        const bool inArrow = along < kArrowZone || along >= length - kArrowZone;
        return inArrow ? kModeRamp : kModeJump;
    }
    return getSliderMode();
}

// ------------------------------------------------------------- geometry

void USlider::calcHandleRect(Rect& out, float n, int32* trackLength)
{
    const bool vertical = isVertical();
    // L is the distance the handle can travel, not the slider's length. A width of 200 with a 16
    // pixel handle leaves 184; with arrows and a 10 pixel handle it is 200 - 10 - 24 = 166.
    const int32 L = (vertical ? getHeight() : getWidth()) - handleSize - (hasArrows() ? 2 * kArrowZone : 0);
    // Handed out even when it is 0 or negative, so callers have to test it before dividing by it.
    if (trackLength) *trackLength = L;
    int32 lead = 0;
    if (L > 0)
    {
        const float length = static_cast<float>(L);
        const float product = length * n;
        // Vertical tracks run upwards, horizontal ones to the right; a
        // mirrored slider the other way.
        if (vertical)
            lead = floorToPosition(isMirrored() ? product : length - product);
        else
            lead = floorToPosition(isMirrored() ? length - product : product);
    }
    // Added after the scaling, as L already leaves out both arrow zones: with L 166 and a position
    // of 0.5 the handle starts at 83 + 12 = 95.
    if (hasArrows()) lead += kArrowZone;
    if (vertical)
        out = Rect(0, lead, getWidth(), lead + handleSize);
    else
        out = Rect(lead, 0, lead + handleSize, getHeight());
}

float USlider::positionToNormalized(const Point& p, int32 L, bool fine, float anchor, int32 grab)
{
    if (L <= 0) return std::clamp(anchor, 0.0f, 1.0f);
    const float length = static_cast<float>(L);
    // Taking off the grab offset gives the handle's leading edge: with L 184, a press at x 100 and
    // a grab of 8, 92 / 184 is 0.5. Vertical tracks count from the bottom, hence the 1 - f.
    float f = isVertical() ? 1.0f - static_cast<float>(p.y - grab) / length
                           : static_cast<float>(p.x - grab) / length;
    if (isMirrored()) f = 1.0f - f;
    // Fine movement covers a tenth of the way from the anchor: with the anchor at 0.5, a pointer
    // at 0.6 gives 0.51. It follows the mirroring so that f and the anchor are on the same scale.
    if (fine) f = (f - anchor) / 10.0f + anchor;
    return std::clamp(f, 0.0f, 1.0f);
}

// ---------------------------------------------------------------- input

bool USlider::onMouseDown(const Point& where)
{
    UValue* v = getValue();
    // A press on a disabled slider counts as handled and changes nothing.
    if (!v->isEnabled()) return true;
    if (handleResetClick()) return true;
    UController& controller = UController::instance();
    const int32 modifiers = controller.getModifiers();
    const bool vertical = isVertical();

    // A popup slider does no tracking of its own; the popup gets the value and opens 10 pixels
    // right of a vertical slider's middle, or 5 below a horizontal one's.
    if (style & kPopup)
    {
        URect local;
        getLocalRect(local);
        Point p = vertical ? Point(local.right + 10, local.top + local.getHeight() / 2)
                           : Point(local.left + local.getWidth() / 2, local.bottom + 5);
        localToGlobal(p);
        UPopupSlider::popupFor(this, p, v, vertical ? UPopupSlider::kVertical : UPopupSlider::kHorizontal);
        return true;
    }

    Rect handle;
    int32 L = 0;
    // The hit test uses the value's present position, not drawnPosition. L is kept for track.
    calcHandleRect(handle, v->getNormalized(), &L);
    bool onHandle = handle.pointInside(where);
    // Tested before the click mode, so off the handle such a slider reports every press as not
    // handled, even in jump or ramp mode.
    if ((style & kMouseTransparent) && !onHandle) return false;

    int32 mode = getClickMode(where);
    const bool option = (modifiers & UController::kOption) != 0;
    // Relative mode on the handle is a plain drag, the same as touch mode. In touch mode a press
    // beside the handle is swallowed unless the option key is down, which lets the handle jump
    // there.
    if (mode == kModeRelative && onHandle) mode = kModeTouch;
    if (mode == kModeTouch && !option && !onHandle) return true;

    // The distance from the handle's leading edge to the pointer. On the handle it keeps the
    // handle from hopping at the start of a drag; elsewhere it puts the handle's middle, or one
    // pixel before it, under the pointer.
    int32 grab = 0;
    if (vertical)
        grab = onHandle ? where.y - handle.top : handleSize / 2;
    else
        grab = onHandle ? where.x - handle.left : handleSize / 2 - 1;
    // calcHandleRect adds the arrow zone to the handle's edge, so the offset has to contain it
    // too, or the handle would land 12 pixels off.
    if (hasArrows()) grab += kArrowZone;

    int32 shift = 0;
    if (mode == kModeRelative && !onHandle)
    {
        // Makes the press count as one on the handle's middle. Vertically, with a 16 pixel handle
        // at 50 and a press at 120, the shift is 62, so track sees 58, and less the grab of 8 that
        // is 50, where the handle already stands.
        shift = (vertical ? where.y - handle.top : where.x - handle.left) - handleSize / 2;
        onHandle = true;
    }

    // The loops run the idle processing, which may close the window and
    // release the slider and its value.
    ControlTracking::Hold holdSlider(this);
    ControlTracking::Hold holdValue(v);
    // Every early return lies above this line, so each beginEdit has its endEdit and the whole
    // gesture is one edit.
    v->beginEdit();
    // Ramping needs a press beside the handle without the option key; on the handle a ramp slider
    // is dragged like the others.
    if (mode == kModeRamp && !option && !onHandle)
        rampStep(where, handle, grab);
    else
        track(where, onHandle, L, grab, shift);
    v->endEdit();
    return true;
}

void USlider::track(const Point& click, bool onHandle, int32 L, int32 grab, int32 shift)
{
    UValue* v = getValue();
    const bool vertical = isVertical();

    float d = -1.0f;
    bool snapping = false;
    float defaultValue = 0;
    const int32 min = getMin(), max = getMax();
    // Snapping needs a default value and a range that is not empty, which also keeps the division
    // below from dividing by 0. A default of 50 in 0..100 gives d = 0.5.
    if (v->getDefaultValue(defaultValue) && max - min > 0)
    {
        d = (defaultValue - static_cast<float>(min)) / static_cast<float>(max - min);
        snapping = true;
    }

    float applied = v->getNormalized();
    // Starts at the current position, so a drag begun with Shift held moves finely around the
    // value it found.
    float anchor = applied;
    int32 lastAlong = vertical ? click.y - shift : click.x - shift;
    // The button is asked before the pointer, so that the pass that finds it
    // released still takes the pointer where it went up: a drag released
    // between two passes (or before the press was handled) ends where the
    // user let go.
    for (;;)
    {
        const bool down = ControlTracking::mouseStillDown();
        Point m = ControlTracking::mouseIn(this);
        m.x -= shift;
        m.y -= shift;
        const int32 along = vertical ? m.y : m.x;
        // A press on the handle that does not move leaves the value alone. Beside the handle the
        // test never skips, so the first pass already jumps. With no travel the value stays as it
        // is.
        if (!(onHandle && along == lastAlong) && L > 0)
        {
            lastAlong = along;
            const bool fine = (UController::instance().getModifiers() & UController::kShift) != 0;
            float n = positionToNormalized(m, L, fine, anchor, grab);
            if (snapping)
            {
                // A pixel stands for a span of positions, and the default may lie between two of
                // them. With L 184 and d = 0.33, pixel 60 is 0.326 and pixel 61 is 0.332, so pixel
                // 60 gives exactly 0.33. Both coordinates go up by 1 so that either orientation
                // works; the second test below serves tracks where the position falls as the
                // coordinate grows.
                const float next = positionToNormalized(Point(m.x + 1, m.y + 1), L, fine, anchor, grab);
                if ((n < d && d < next) || (next < d && d < n)) n = d;
            }
            // Left alone while Shift is held, so fine movement is measured from where it began.
            // Pressing Shift in a drag therefore causes no jump, and the first movement after its
            // release brings the handle back to the pointer.
            if (!fine) anchor = n;
            // Compares with the last position sent, not with what the value made of it, so a value
            // that rounds is not set again while the pointer rests.
            if (n != applied)
            {
                v->setNormalizedValue(n, true);
                applied = n;
            }
        }
        if (!down) break;
        ControlTracking::idleStep();
    }
}

bool USlider::rampStep(const Point& click, const Rect& startHandle, int32 grab)
{
    UValue* v = getValue();
    const bool vertical = isVertical();
    const bool mirroredValue = isValueReversed();
    // For a reversed value the steps run on the complement: a normalized value of 0.3 is w = 0.7,
    // and a step down to 0.69 is written back as 0.31.
    float w = mirroredValue ? 1.0f - v->getNormalized() : v->getNormalized();
    // Fixed by the press for the whole ramp. A pointer that crosses to the handle's other side
    // ends the ramp and does not turn it round.
    const bool down = vertical ? click.y >= startHandle.bottom : click.x < startHandle.left;

    Rect handle = startHandle;
    // Due at once, so the first pass steps immediately. The next step comes 500 later and the
    // following ones 50 apart: 0, 500, 550, 600.
    int64 due = UController::getSystemTime();
    int64 interval = kRampFirstDelay;
    for (;;)
    {
        // Unlike track, the release is acted on before anything else, so a press already released
        // when the loop starts makes no step.
        if (!ControlTracking::mouseStillDown()) break;
        const Point m = ControlTracking::mouseIn(this);
        // Stop once the handle has reached the mouse.
        if (vertical)
        {
            // Without arrows this is the handle's middle: a 16 pixel handle with its bottom at 66
            // gives 58, and a downward ramp goes on while the pointer is below that.
            const int32 edge = handle.bottom - grab;
            if (down ? !(m.y > edge) : !(m.y <= edge)) break;
        }
        else
        {
            const int32 edge = handle.left + grab;
            if (down ? !(m.x < edge) : !(m.x >= edge)) break;
        }
        const int64 now = UController::getSystemTime();
        if (now >= due)
        {
            const bool fine = (UController::instance().getModifiers() & UController::kShift) != 0;
            const float step = fine ? kFineRampStep : kRampStep;
            w = std::clamp(down ? w - step : w + step, 0.0f, 1.0f);
            // The handle is placed from what the value accepted, while w keeps the unrounded sum.
            // Reading w back from a value with coarse steps could lose each small step, and the
            // ramp would never get on.
            v->setNormalizedValue(mirroredValue ? 1.0f - w : w, true);
            calcHandleRect(handle, v->getNormalized(), nullptr);
            // Counted from now and not from the missed due time, so a slow pass delays the ramp
            // instead of causing a burst of steps.
            due = now + interval;
            interval = kRampRepeat;
            // An arrow zone never reaches the handle: the end of the range
            // ends the ramp.
            if (down ? w <= 0.0f : w >= 1.0f) break;
        }
        ControlTracking::idleStep();
    }
    return true;
}

bool USlider::onKeyDown(const UKeyCode& key)
{
    UValue* v = getValue();
    // A disabled slider takes every key and does nothing with it.
    if (!v->isEnabled()) return true;
    // Keys with a modifier are left unhandled, as are all keys on a slider that does not want the
    // focus.
    if (!(getFlags() & kWantsFocus) || key.modifiers != 0) return false;
    switch (key.virtualKey)
    {
    case UKeyCode::kSpace:
        v->resetToDefault();
        return true;
    // End goes to the minimum and Home to the maximum, in keeping with a vertical slider whose top
    // is its maximum. Orientation and mirroring play no part in the keys.
    case kKeyEnd:
        v->setValueAndUpdate(v->getMin());
        return true;
    case kKeyHome:
        v->setValueAndUpdate(v->getMax());
        return true;
    case kKeyLeft:
    case kKeyDown:
        v->decrement();
        return true;
    case kKeyUp:
    case kKeyRight:
        v->increment();
        return true;
    // Ten single increments, so the page size follows the value's own step.
    case kKeyPageUp:
        for (int i = 0; i < 10; ++i)
            v->increment();
        return true;
    case kKeyPageDown:
        for (int i = 0; i < 10; ++i)
            v->decrement();
        return true;
    default:
        return false;
    }
}

bool USlider::notify(FMessage& message)
{
    if (message.isMessage("Wheel"))
    {
        const int64 axis = message.getInt("Axis");
        const int64 distance = message.getInt("Distance");
        // The base class gets axis 2 as axis 1 on a horizontal slider. The new message carries
        // only Distance and Axis; anything else in the original does not reach the base class.
        if (axis == 2 && !isVertical())
        {
            FMessage turned("Wheel");
            turned.setInt("Distance", distance);
            turned.setInt("Axis", 1);
            return UControl::notify(turned);
        }
        // A slider reversed by style passes the distance with its sign turned, 1 as -1. A reversal
        // that comes from the value is not looked at here.
        if (!(style & kNoReverse) && (style & (kVerticalSmallReversed | kHorizontalSmallReversed)))
        {
            FMessage turned("Wheel");
            turned.setInt("Distance", -distance);
            turned.setInt("Axis", axis);
            return UControl::notify(turned);
        }
    }
    return UControl::notify(message);
}

// -------------------------------------------------------------- drawing

bool USlider::draw(const Rect& update)
{
    UDrawPort port(this);
    drawTrack(port, update, false);
    if (getValue()->isEnabled())
    {
        Rect handle;
        // Draws at drawnPosition and not at the value, so a repaint between a value change and its
        // redrawRect leaves on screen what redrawRect will erase.
        calcHandleRect(handle, drawnPosition, nullptr);
        drawHandle(port, handle, false);
    }
    return true;
}

bool USlider::drawBackground(const Rect&)
{
    if (!(style & kBorder)) return true;
    UDrawPort port(this);
    // The border lies outside the content, so the area is the full frame moved to 0, 0 and not the
    // local rectangle.
    const URect& f = getFrameRect();
    const URect all(0, 0, f.getWidth(), f.getHeight());
    if (UBrush* brush = getBackgroundBrush()) port.setBrush(*brush);
    port.fillRect(all);
    UScheme::getDefault()->drawTextFieldFrame(&port, all);
    return true;
}

void USlider::drawTrack(UDrawPort& given, const Rect& update, bool)
{
    UScheme* scheme = UScheme::getDefault();
    const bool vertical = isVertical();
    const int32 w = getWidth(), h = getHeight();
    // The popup and volume looks paint themselves whole whatever `update` holds, which is why
    // redrawRect treats both apart from the strip-wise redraw.
    if (style & kPopup)
    {
        UDrawPort port(this);
        const URect& f = getFrameRect();
        port.setPen(UPen(scheme->getColor(12)));
        port.drawRect(Rect(0, 0, f.getWidth(), f.getHeight()));
        UColor back;
        scheme->lookupColor("valuebarback", 15, back);
        URect local;
        getLocalRect(local);
        port.setBrush(UBrush(back));
        port.fillRect(local);
        return;
    }
    if (style & kVolume)
    {
        // At 100 by 20 the wedge has its corners at (3, 17), (97, 17) and (97, 1): a point at the
        // left and full height at the right.
        const Rect r(3, 1, w - 3, h - 3);
        UPolygon wedge;
        wedge.moveTo(r.left, r.bottom);
        wedge.lineTo(r.right, r.bottom);
        wedge.lineTo(r.right, r.top);
        wedge.lineTo(r.left, r.bottom);
        given.setBrush(UBrush(UColor::kGray30));
        given.fillPolygon(wedge);
        given.setPen(UPen(UColor::kGray20));
        given.moveTo(Point(r.left, r.bottom));
        given.lineTo(Point(r.right, r.bottom));
        given.lineTo(Point(r.right, r.top));
        given.setPen(UPen(UColor::kGray80));
        given.moveTo(Point(r.right, r.top));
        given.lineTo(Point(r.left, r.bottom));
        return;
    }

    UBrush background;
    if (UBrush* brush = getBackgroundBrush()) background = *brush;
    given.setBrush(background);
    given.fillRect(update);
    // Keeps the groove within the area just filled, so that erasing an old handle does not paint
    // over the rest of the track. The clip is widened again for the arrows.
    given.setClipRect(update);

    URect local;
    getLocalRect(local);
    Rect bed = local;
    const bool arrows = hasArrows();
    if (vertical)
    {
        // The groove starts half a handle in, where the handle's middle stands at the end of its
        // travel without arrows. Across, a width of 20 leaves the 2 pixels from 9 to 11.
        bed.inset(w / 2 - 1, handleSize / 2);
        if (arrows)
        {
            bed.top += 6;
            bed.bottom -= 7;
        }
    }
    else
    {
        bed.inset(handleSize / 2, h / 2 - 1);
        if (arrows)
        {
            bed.left += 6;
            bed.right -= 7;
        }
    }
    scheme->drawFrameLines(&given, URect(bed), false);
    given.setClipRect(local);

    if (!arrows) return;
    int hue = 0, lightness = 0, saturation = 0;
    background.color.getHSL(hue, lightness, saturation);
    // Contrasts with the background: white arrows on the darker half of the lightness scale, black
    // ones on the lighter.
    const int colour = lightness <= 127 ? UColor::kWhite : UColor::kBlack;
    given.setBrush(UBrush(colour));
    given.setPen(UPen(colour));
    UPolygon first, second;
    if (!vertical)
    {
        // The arrows scale with the slider's thickness. A height of 20 gives d = 4 and a left
        // arrow with its tip at (3, 9) and its back from (7, 5) to (7, 13).
        const int32 d = h / 5;
        // Left arrow centred vertically in the square at the start.
        const int32 top1 = (h - 2 * d) / 2 - 1;
        first.moveTo(3, top1 + d);
        first.lineTo(3 + d, top1);
        first.lineTo(3 + d, top1 + 2 * d);
        first.lineTo(3, top1 + d);
        const int32 left2 = w - d - 4;
        const int32 top2 = local.top + (local.getHeight() - 2 * d) / 2 - 1;
        second.moveTo(left2, top2);
        second.lineTo(left2 + d, top2 + d);
        second.lineTo(left2, top2 + 2 * d);
        second.lineTo(left2, top2);
    }
    else
    {
        // The same shapes turned: the first points up at the top, the second down at the bottom.
        const int32 d = w / 5;
        const int32 left1 = (w - 2 * d) / 2 - 1;
        first.moveTo(left1 + d, 2);
        first.lineTo(left1 + 2 * d, 2 + d);
        first.lineTo(left1, 2 + d);
        first.lineTo(left1 + d, 2);
        const int32 left2 = local.left + (local.getWidth() - 2 * d) / 2 - 1;
        const int32 top2 = h - d - 4;
        second.moveTo(left2 + d, top2 + d);
        second.lineTo(left2 + 2 * d, top2);
        second.lineTo(left2, top2);
        second.lineTo(left2 + d, top2 + d);
    }
    given.fillPolygon(first);
    given.drawPolygon(first);
    given.fillPolygon(second);
    given.drawPolygon(second);
}

void USlider::drawHandle(UDrawPort& port, const Rect& handle, bool)
{
    UScheme* scheme = UScheme::getDefault();
    if (style & kPopup)
    {
        URect local;
        getLocalRect(local);
        // The bar grows from the left or the bottom whatever the reversal.
        Rect bar = local;
        if (isVertical())
            bar.top = handle.bottom;
        else
            bar.right = handle.left;
        // With the handle at the start of the bar nothing is left to fill.
        if (bar.right > bar.left && bar.bottom > bar.top)
        {
            UColor colour;
            scheme->lookupColor("valuebar", 15, colour);
            port.setBrush(UBrush(colour));
            port.fillRect(bar);
        }
        UColor colour;
        scheme->lookupColor("valuebarhandle", 15, colour);
        port.setBrush(UBrush(colour));
        port.fillRect(handle);
        return;
    }
    port.setBrush(scheme->getBrush(0));
    port.fillRect(handle);
    scheme->drawFrameLines(&port, URect(handle), true);
}

bool USlider::redrawRect(const Rect& r)
{
    if (!isVisible()) return true;
    UValue* v = getValue();
    if (style & kVolume)
    {
        // Set before the area is invalidated, since the repaint takes the position from here. A
        // disabled value keeps the old one, as draw then leaves the handle out.
        if (v->isEnabled()) drawnPosition = v->getNormalized();
        invalidRect(r);
        if (!isDeferredDrawing())
            if (UWindow* window = getWindow()) window->updateNow(false);
        return true;
    }
    if (isDeferredDrawing())
    {
        if (v->isEnabled()) drawnPosition = v->getNormalized();
        invalidRect(r);
        return true;
    }
    if (style & kPopup)
    {
        drawnPosition = v->getNormalized();
        draw(r);
        return true;
    }
    UDrawPort port(this);
    if (!v->isEnabled())
    {
        // The track painted over the area wipes the handle, and -1 records that none is left to
        // erase.
        drawnPosition = -1.0f;
        drawTrack(port, r, true);
        presentArea(r);
        return true;
    }
    const float n = v->getNormalized();
    Rect now;
    calcHandleRect(now, n, nullptr);
    if (drawnPosition == -1.0f)
        drawHandle(port, now, true);
    else
    {
        Rect old;
        calcHandleRect(old, drawnPosition, nullptr);
        // A change too small to move the handle by a pixel draws nothing. drawnPosition may stay,
        // as it still gives the rectangle on screen.
        if (old == now) return true;
        // Only the part of the old handle the new one does not cover.
        if (isVertical() && old.top < now.top && now.top < old.bottom)
            old.bottom = now.top;
        else if (!isVertical() && old.left < now.left && now.left < old.right)
            old.right = now.left;
        // The track goes first because the old area can still overlap the new handle. Moving right
        // from 50..66 to 53..69 repaints only 50..53, which avoids flicker; moving left repaints
        // the whole old area and the handle then covers part of it.
        drawTrack(port, old, true);
        drawHandle(port, now, true);
        // Joined so that one present covers both the uncovered strip and the new handle, 50..69 in
        // that example.
        now.join(old);
    }
    presentArea(now);
    // Updated last, because the old rectangle above is computed from it.
    drawnPosition = n;
    return true;
}

void USlider::presentArea(const Rect& r)
{
    // Drawing at once goes into the window's back buffer; on a shown window
    // the drawn area is brought to the screen here, since nothing else would
    // until the next exposure (a drag would not show).
    UWindow* window = isAttached() ? getWindow() : nullptr;
    if (!window || !window->getPlatformWindow()) return;
    URect visible;
    if (!getVisibleRect(visible)) return;
    Rect area = r;
    // Cut to the visible part, so that nothing beyond it is sent to the screen.
    if (!area.bound(visible)) return;
    Point topLeft(area.left, area.top);
    // Only the corner needs converting; the size is taken from the local rectangle.
    toWindowCoords(topLeft);
    UPlatformDisplay::get().present(window->getPlatformWindow(),
                                    {topLeft.x, topLeft.y, area.getWidth(), area.getHeight()});
}
