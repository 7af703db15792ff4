/*
 * Runs a scroll bar: it mirrors a value's range, position and visible extent, paints the parts
 * from the theme, and turns presses and wheel turns into edits of that value. The mirror, native,
 * exists only while the bar is attached to a window; update fills it, and the part geometry, hit
 * testing and drawing all read it rather than the value. A press runs a tracking loop that stays
 * inside the mouse-down call until the button is released or the window goes. Edits go to the
 * value, whose notices come back through update.
 */
#include "gui/views/uscrollbar.h"

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uphysicaldrawdevice.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/utrackingpass.h"
#include "gui/views/uwindow.h"
#include "platform/theme/theme.h"

#include <algorithm>
#include <cmath>

using Veltraxon::Point;
using Veltraxon::Rect;

CM_IMPLEMENT_CLASS(UScrollValue, UIntValue, 1);

// ---------------------------------------------------------------- scroll value

UScrollValue::UScrollValue() : UIntValue(0, 0) {}

void UScrollValue::setVisible(int32 extent)
{
    if (extent == visible) return;
    visible = extent;
    changed(kChanged);
}

int32 UScrollValue::getLineStep()
{
    if (snapper)
    {
        // With a snapper the step is the gap between the snapped positions on either side of the
        // current value: at 25, with 40 ahead and 20 behind, it is 20. The fixed line step is then
        // not used.
        const int32 current = getValue();
        return snapper->snap(current, IScrollSnapper::kForward) -
               snapper->snap(current, IScrollSnapper::kBackward);
    }
    return lineStep;
}

void UScrollValue::setValue(int32 number)
{
    // Writing the current value again is passed on unsnapped, so a value resting between snap
    // points is not moved by a mere repeat.
    if (snapper && number != getValue()) number = snapper->snap(number, IScrollSnapper::kNearest);
    UIntValue::setValue(number);
}

bool UScrollValue::allowAutoScrollStep(double ratio)
{
    const int64 now = UController::getSystemTime();
    // Closed until the granted interval has run out. The second test handles a clock that was set
    // back: the remaining wait would then exceed the interval itself, and the gate opens instead
    // of staying shut for long.
    if (now <= nextStepTime && nextStepTime - now <= stepInterval) return false;
    if (!(ratio >= 0)) ratio = 0; // also NaN
    // The wait shrinks as the ratio grows: 0 gives 500, 0.5 gives 275 and 1 gives 50, in units of
    // the system time. A refused call leaves the running interval as it is, whatever its ratio.
    ratio = std::min(ratio, 1.0);
    // The interval granted is kept, so the gate stays closed until it ran out.
    stepInterval = static_cast<int64>((1 - ratio) * 450 + 50);
    nextStepTime = now + stepInterval;
    return true;
}

// ---------------------------------------------------------------- scroll bar

namespace
{

void endActiveTextEdit()
{
    // The editor is told it lost the focus before the controller forgets it; track does this
    // before the value can move.
    UController& controller = UController::instance();
    if (auto* editor = static_cast<UView*>(controller.getActiveTextEditor()))
    {
        editor->onFocusOut();
        controller.setFocusView(nullptr);
    }
}

} // namespace

UScrollBar::UScrollBar(const Rect& frame, int16 orientation, UValue* value)
    : UControl(UScheme::kScrollBar, frame, value ? value : new UScrollValue, nullptr),
      orientation(orientation == kVertical ? kVertical : kHorizontal)
{
    // The control holds the value it was handed; ours goes with it.
    if (!value) getValue()->releaseRef();
    forceThickness();
}

UScrollBar::UScrollBar() = default;

// The mirror and the pressed part are not copied, since both belong to a bar in a window; attached
// builds the mirror for the copy.
UScrollBar::UScrollBar(const UScrollBar& other) : UControl(other), orientation(other.orientation) {}

UScrollBar::~UScrollBar() = default;

void UScrollBar::forceThickness()
{
    const int32 width = UScheme::getDefault()->getMetric(UScheme::kScrollBarWidth);
    // Only the right or bottom edge moves, so the bar keeps its origin and its length.
    URect r = frame;
    if (isVertical())
        r.right = r.left + width;
    else
        r.bottom = r.top + width;
    if (Rect(r) != Rect(frame)) UView::setFrameRect(r, false);
}

int32 UScrollBar::thickness() const
{
    return isVertical() ? frame.getWidth() : frame.getHeight();
}

int32 UScrollBar::getSmallThreshold()
{
    // Asked of the theme once, at the first call; a later theme change does not alter the
    // threshold for the rest of the run.
    static const int32 threshold = []
    {
        int width = 15;
        Platform::Theme::current().getMetric(Platform::Theme::kMetricScrollBarWidth, width);
        return static_cast<int32>(width);
    }();
    return threshold;
}

bool UScrollBar::chooseSize()
{
    const bool small = thickness() < getSmallThreshold();
    // Answers true only when the bar crosses the threshold, so onSize does not ask for a redraw
    // here at every resize.
    if (small == native.small) return false;
    native.small = small;
    return true;
}

int32 UScrollBar::getLineStep()
{
    UValue* value = getValue();
    // A bar may be given a value of another class, which has no steps or visible extent. The class
    // test must precede the cast; such values get the fixed fallbacks in this method and the two
    // below.
    if (value && value->isA("UScrollValue")) return static_cast<UScrollValue*>(value)->getLineStep();
    return 1;
}

int32 UScrollBar::getPageStep()
{
    UValue* value = getValue();
    if (value && value->isA("UScrollValue")) return static_cast<UScrollValue*>(value)->getPageStep();
    return 5;
}

int32 UScrollBar::getThumbProportion()
{
    UValue* value = getValue();
    if (value && value->isA("UScrollValue")) return static_cast<UScrollValue*>(value)->getVisible();
    return 1;
}

bool UScrollBar::attached(UView* parent)
{
    if (!getWindow()) return false;
    native = Native();
    native.exists = true;
    native.small = thickness() < getSmallThreshold();
    UView::attached(parent);
    // Must follow the setting of native.exists, because update leaves the mirror alone without it.
    // This first call fills the fresh mirror from the value.
    update(getValue(), UValue::kChanged);
    return true;
}

bool UScrollBar::removed(UView* parent)
{
    // Cleared before the base class detaches the view, so a notice arriving from then on goes to
    // the base class and no longer touches the mirror.
    native = Native();
    return UView::removed(parent);
}

bool UScrollBar::onSize(const Rect& oldContent)
{
    if (native.exists && chooseSize()) invalidate();
    return UControl::onSize(oldContent);
}

void UScrollBar::update(CmObject* subject, int32 message)
{
    if (message == UValue::kDestroyed || !native.exists || !getValue())
    {
        UControl::update(subject, message);
        return;
    }
    UValue* value = getValue();
    bool changedAny = false;
    // Collects differences, so a notice that changes several fields asks for one redraw and one
    // that changes nothing asks for none.
    auto sync = [&changedAny](int32& field, int32 wanted)
    {
        if (field == wanted) return;
        field = wanted;
        changedAny = true;
    };
    sync(native.minimum, value->getMin());
    sync(native.maximum, value->getMax());
    sync(native.value, value->getValue());
    sync(native.viewSize, getThumbProportion());
    if (value->isEnabled() != isEnabled()) setEnabled(value->isEnabled());
    // The native part redraws with the next update, deferred or not.
    if (changedAny) invalidate();
}

bool UScrollBar::drawBackground(const Rect&)
{
    // The parts paint the whole bar in draw; asking for a redraw here would
    // redraw for ever.
    return true;
}

void UScrollBar::thumbGeometry(int32& trackStart, int32& trackLength, int32& thumbLength)
{
    const int32 length = isVertical() ? getHeight() : getWidth();
    // Arrows are square, but on a very short bar they share the length between them, so they never
    // overlap.
    const int32 arrow = std::min(thickness(), length / 2);
    trackStart = arrow;
    trackLength = std::max(0, length - 2 * arrow);
    const int64 range = int64(native.maximum) - native.minimum;
    thumbLength = 0;
    // A thumb length of 0 means there is no thumb: nothing to scroll, or too little track to hold
    // one. The other methods rely on this meaning, and it also keeps the division below from a
    // zero range.
    if (range <= 0 || trackLength < 8) return;
    const int64 view = std::max<int64>(native.viewSize, 0);
    // The thumb takes the share of the track that the view has of the whole content. Length 200
    // and thickness 15 leave a track of 170; range 100 with view 50 gives 170 x 50 / 150 = 56.
    // Without a view the thumb is as long as the bar is thick.
    int64 wanted = view > 0 ? trackLength * view / (range + view) : thickness();
    const int32 smallest = std::min<int32>(trackLength, std::max<int32>(8, thickness() / 2 + 2));
    thumbLength = static_cast<int32>(std::clamp<int64>(wanted, smallest, trackLength));
}

URect UScrollBar::getPartRect(int32 part)
{
    const int32 length = isVertical() ? getHeight() : getWidth();
    const int32 across = isVertical() ? getWidth() : getHeight();
    int32 trackStart = 0, trackLength = 0, thumbLength = 0;
    thumbGeometry(trackStart, trackLength, thumbLength);
    int32 from = 0, to = 0;
    int32 thumbStart = trackStart;
    if (thumbLength > 0)
    {
        const int64 range = int64(native.maximum) - native.minimum;
        const int64 offset = std::clamp<int64>(int64(native.value) - native.minimum, 0, range);
        // The thumb's start moves over the track left beside it. With track 170 from 15, thumb 56
        // and offset 50 of 100, it starts at 15 + 114 x 50 / 100 = 72. Page up then covers 15 to
        // 72, the thumb 72 to 128 and page down 128 to 185.
        thumbStart = trackStart + static_cast<int32>((trackLength - thumbLength) * offset / range);
    }
    switch (part)
    {
    case kPartUp:
        to = trackStart;
        break;
    case kPartDown:
        from = length - trackStart;
        to = length;
        break;
    case kPartPageUp:
        from = trackStart;
        to = thumbLength > 0 ? thumbStart : trackStart;
        break;
    case kPartPageDown:
        from = thumbLength > 0 ? thumbStart + thumbLength : trackStart;
        to = thumbLength > 0 ? trackStart + trackLength : trackStart;
        break;
    case kPartThumb:
        from = thumbStart;
        to = thumbLength > 0 ? thumbStart + thumbLength : thumbStart;
        break;
    default:
        break;
    }
    if (to <= from) return URect();
    return isVertical() ? URect(0, from, across, to) : URect(from, 0, to, across);
}

int32 UScrollBar::partAt(const Point& where)
{
    // Without a thumb both page areas are empty too, so a point on the track between the arrows
    // yields kPartNone and onMouseDown starts no tracking.
    for (int32 part : {kPartThumb, kPartUp, kPartDown, kPartPageUp, kPartPageDown})
    {
        URect r = getPartRect(part);
        if (!r.isEmpty() && r.pointInside(where)) return part;
    }
    return kPartNone;
}

void UScrollBar::applyPart(int32 part)
{
    UValue* value = getValue();
    if (!value) return;
    const int32 current = value->getValue();
    int32 target = current;
    switch (part)
    {
    case kPartUp:
        target = current - getLineStep();
        break;
    case kPartDown:
        target = current + getLineStep();
        break;
    case kPartPageUp:
        target = current - getPageStep();
        break;
    case kPartPageDown:
        target = current + getPageStep();
        break;
    case kPartThumb:
        // The drag loop has already put the wanted position into the mirror; the other parts step
        // from the value itself.
        target = native.value;
        break;
    default:
        return;
    }
    value->editValue(target);
}

bool UScrollBar::draw(const Rect& update)
{
    if (!native.exists) return UView::draw(update);
    using Platform::ThemeElement;
    UDrawPort port(this);
    port.prepare();
    UPhysicalDrawDevice* device = port.getDevice();
    if (!device || !device->applyClip() || !device->getContext()) return true;
    const Platform::Theme& theme = Platform::Theme::current();
    auto paint = [&](ThemeElement element, const URect& local)
    {
        if (local.isEmpty()) return;
        Rect r = local;
        port.getTransform().transform(r);
        theme.drawElement(*device->getContext(), element, r.left, r.top, r.right - r.left, r.bottom - r.top);
    };
    URect all;
    getLocalRect(all);
    // An empty range draws the bar as disabled and without a thumb, even if the control itself is
    // enabled.
    const bool enabled = isEnabled() && native.maximum > native.minimum;
    // Painted first because it covers the whole bar; the pressed page area, arrows and thumb go on
    // top of it.
    paint(enabled ? ThemeElement::ScrollBarTrack : ThemeElement::ScrollBarTrackDisabled, all);
    if (pressedPart == kPartPageUp || pressedPart == kPartPageDown)
        paint(ThemeElement::ScrollBarPagePressed, getPartRect(pressedPart));
    const bool up = pressedPart == kPartUp, down = pressedPart == kPartDown;
    if (isVertical())
    {
        paint(up ? ThemeElement::ScrollBarArrowUpPressed : ThemeElement::ScrollBarArrowUp,
              getPartRect(kPartUp));
        paint(down ? ThemeElement::ScrollBarArrowDownPressed : ThemeElement::ScrollBarArrowDown,
              getPartRect(kPartDown));
    }
    else
    {
        paint(up ? ThemeElement::ScrollBarArrowLeftPressed : ThemeElement::ScrollBarArrowLeft,
              getPartRect(kPartUp));
        paint(down ? ThemeElement::ScrollBarArrowRightPressed : ThemeElement::ScrollBarArrowRight,
              getPartRect(kPartDown));
    }
    if (enabled)
        paint(pressedPart == kPartThumb ? ThemeElement::ScrollBarThumbPressed : ThemeElement::ScrollBarThumb,
              getPartRect(kPartThumb));
    return true;
}

bool UScrollBar::onMouseDown(const Point& where)
{
    // A bar outside a window has no native part to press.
    if (!native.exists || !getWindow()) return true;
    const int32 part = partAt(where);
    if (part == kPartNone) return true;
    track(part, where);
    return true;
}

void UScrollBar::track(int32 part, const Point& where)
{
    endActiveTextEdit();
    UWindow* window = getWindow();
    // An event pass inside the loop may close the window: keep both until the
    // loop is done, and end it when the window went.
    retain();
    window->retain();
    window->notifyMessage(isVertical() ? "VerticalScroll" : "HorizontalScroll");
    UCarbonEventHandler& handler = UCarbonEventHandler::instance();
    handler.retainIdleTimer();

    pressedPart = part;
    invalidate();
    const Point start = where;
    const int32 startValue = native.value;
    int32 trackStart = 0, trackLength = 0, thumbLength = 0;
    // Measured once for the whole drag, together with the start point and value, so each mouse
    // position is judged against the same lengths.
    thumbGeometry(trackStart, trackLength, thumbLength);
    // An arrow or page area acts at once on the press; the thumb waits for the mouse to move.
    if (part != kPartThumb) applyPart(part);
    // Taken after the first step, so time spent in that step does not shorten the pause before
    // repeating.
    int64 nextRepeat = UController::getSystemTime() + Platform::Theme::kScrollFirstRepeatDelay;
    Point last = where;
    while (!window->isDisposed() && getWindow() == window && UView::getButtonState() != 0)
    {
        UTrackingPass::run();
        // The pass may have handled events that closed the window, moved the bar elsewhere or
        // released the button, so the loop condition is tested again before anything is used.
        if (window->isDisposed() || getWindow() != window || UView::getButtonState() == 0) break;
        Point now;
        getMousePosition(now);
        if (part == kPartThumb)
        {
            if (now == last) continue;
            last = now;
            const int32 room = trackLength - thumbLength;
            if (room <= 0) continue;
            const int32 moved = isVertical() ? now.y - start.y : now.x - start.x;
            const int64 range = int64(native.maximum) - native.minimum;
            // Computed from the start of the drag rather than from the last position, so rounding
            // does not build up. With room 114 and range 100, moving 57 pixels adds 50 to the
            // start value.
            const int64 wanted = startValue + std::llround(double(moved) * double(range) / room);
            native.value = static_cast<int32>(std::clamp<int64>(wanted, native.minimum, native.maximum));
            applyPart(kPartThumb);
            continue;
        }
        const int64 time = UController::getSystemTime();
        if (time < nextRepeat) continue;
        // Counted from the present time, not from the missed moment, so a slow pass is not
        // followed by a burst of steps.
        nextRepeat = time + Platform::Theme::kScrollRepeatInterval;
        // A page area repeats only while the mouse stays in it (the thumb
        // moves toward the mouse and stops there).
        if ((part == kPartPageUp || part == kPartPageDown) && partAt(now) != part) continue;
        // Arrows go on repeating while the button is held, even when the mouse has left them.
        if (part == kPartUp || part == kPartDown || partAt(now) == part) applyPart(part);
    }
    pressedPart = kPartNone;
    handler.releaseIdleTimer();
    if (!window->isDisposed())
    {
        invalidate();
        window->notifyMessage("ScrollDone");
    }
    // These releases pair with the two retains above and come last: either may drop the final
    // reference, so no member may be touched after them.
    window->releaseRef();
    releaseRef();
}

bool UScrollBar::notify(FMessage& message)
{
    if (!message.isMessage("Wheel")) return UControl::notify(message);
    const int64 axis = message.getInt("Axis");
    // The message counts as handled even when its axis is not for this bar, so it is not offered
    // to the base class.
    if ((isVertical() && axis == 2) || (!isVertical() && axis == 1)) return true;
    UValue* value = getValue();
    if (!value || !value->isEnabled() || value->getKind() == UValue::kPlain) return true;
    int64 distance = message.getInt("Distance");
    // On a vertical bar this cancels against the negation below, so a reversed value there keeps
    // the sign of the message.
    if (value->getKind() == UValue::kReversed) distance = -distance;
    // Notches count away from the user; a vertical bar's values grow downwards.
    if (isVertical()) distance = -distance;
    if (int64(value->getMax()) - value->getMin() > 149)
    {
        // On a long range each notch moves one hundredth of it: distance 3 on a vertical bar takes
        // a normalized 0.5 to 0.47, unless the value is reversed. Shorter ranges move by one
        // increment or decrement, however large the distance.
        const double n = std::clamp(double(value->getNormalized()) + double(distance) * 0.01, 0.0, 1.0);
        value->setNormalized(static_cast<float>(n));
        value->editValue(value->getValue());
    }
    else if (distance >= 0)
        value->increment();
    else
        value->decrement();
    return true;
}
