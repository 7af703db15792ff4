/*
 * Draws arrow boxes and runs their press loops. onMouseDown takes references on the box and its
 * value, then hands over to trackPair for two halves or trackSingle for one momentary arrow. Both
 * loops do a step or pulse, run one idle pass, and then check that the window is still there,
 * since that pass may have closed it. getHalf serves drawing and hit testing alike, so the picture
 * and the active areas agree.
 */
#include "gui/controls/uupdownbox.h"

#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/utracking.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upolygon.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiconstructiontable.h"
#include "gui/text/utextdisplay.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(UUpDownBox, UControl, 0);

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

constexpr int32 kFaceKind = 9;
constexpr int32 kPressedFaceKind = 10;

UScheme& upDownBoxScheme()
{
    return *UScheme::getDefault();
}

// The triangle of a direction in its s-by-2s box, placed centred in `r`.
void fillArrow(UDrawPort& port, int32 direction, int32 s, const Rect& r, int32 dx, int32 dy,
               const UColor& color)
{
    // Boxes under three pixels per half, or five for a single arrow, divide down to zero and get
    // no arrow.
    if (s <= 0) return;
    UPolygon arrow(8);
    int32 boxW = 2 * s, boxH = s;
    switch (direction)
    {
    case UUpDownBox::kArrowUp:
        arrow.moveTo(s, 0);
        arrow.lineTo(2 * s, s);
        arrow.lineTo(0, s);
        break;
    case UUpDownBox::kArrowDown:
        arrow.moveTo(s, s);
        arrow.lineTo(2 * s, 0);
        arrow.lineTo(0, 0);
        break;
    case UUpDownBox::kArrowLeft:
        arrow.moveTo(0, s);
        arrow.lineTo(s, 0);
        arrow.lineTo(s, 2 * s);
        boxW = s;
        boxH = 2 * s;
        break;
    case UUpDownBox::kArrowRight:
        arrow.moveTo(0, 0);
        arrow.lineTo(s, s);
        arrow.lineTo(0, 2 * s);
        boxW = s;
        boxH = 2 * s;
        break;
    default:
        return;
    }
    // The shape is built at the origin and moved here. In a 20 by 15 half, s is 5, so an up
    // arrow's box is 10 by 5 and lands 5 pixels from the left and 5 from the top, before dx and dy
    // are added.
    arrow.offset(r.left + (r.getWidth() - boxW) / 2 + dx, r.top + (r.getHeight() - boxH) / 2 + dy);
    port.setBrush(UBrush(color));
    port.setPen(UPen(color));
    port.fillPolygon(arrow);
    port.drawPolygon(arrow);
}

} // namespace

UUpDownBox::UUpDownBox(const Rect& frame, int32 newStyle, UValue* value, const char16* title)
    : UControl(frame, title, value), arrowColor(0), ledBrush(1), style(newStyle)
{
    // The LED look replaces the default arrow colour with the one the text displays use for their
    // gadgets.
    if (style & kLed) arrowColor = UTextDisplay::getLedGadgetColor();
    URect size;
    updateSizeRect(size);
}

Rect UUpDownBox::getHalf(bool first) const
{
    const int32 w = getWidth(), h = getHeight();
    // Stacked wins if both pair bits are set. The division rounds down and the second half takes
    // the rest: a height of 21 gives 0 to 10 and 10 to 21, with no gap between them.
    if (style & kVertical) return first ? Rect(0, 0, w, h / 2) : Rect(0, h / 2, w, h);
    if (style & kHorizontal) return first ? Rect(0, 0, w / 2, h) : Rect(w / 2, 0, w, h);
    return Rect();
}

void UUpDownBox::stepDown()
{
    getValue()->decrement();
}

void UUpDownBox::stepUp()
{
    getValue()->increment();
}

// ------------------------------------------------------------------ drawing

bool UUpDownBox::redrawRect(const Rect& r)
{
    if (style & kInvisible) return false;
    return UControl::redrawRect(r);
}

bool UUpDownBox::draw(const Rect&)
{
    if (style & kInvisible) return true;
    UDrawPort port(this);
    const bool led = (style & kLed) != 0;
    if (isPair())
    {
        const bool vertical = (style & kVertical) != 0;
        // The arrow sits one pixel up and left on the raised face; the LED look has no such face
        // and keeps it centred.
        const int32 offset = led ? 0 : -1;
        for (bool first : {true, false})
        {
            const Rect half = getHalf(first);
            if (led)
            {
                port.setBrush(ledBrush);
                port.fillRect(half);
            }
            else
            {
                port.setBrush(upDownBoxScheme().getBrush(0));
                port.fillRect(half);
                upDownBoxScheme().drawElement(&port, half, kFaceKind, nullptr);
            }
            const int32 s = std::min(half.getWidth() / 3, half.getHeight() / 3);
            const int32 direction =
                vertical ? (first ? kArrowUp : kArrowDown) : (first ? kArrowLeft : kArrowRight);
            fillArrow(port, direction, s, half, offset, offset, arrowColor);
        }
        return true;
    }
    const Rect r(0, 0, getWidth(), getHeight());
    const bool pressed = getValue()->getValue() != 0;
    if (led)
    {
        port.setBrush(upDownBoxScheme().getBrush(38));
        port.fillRect(r);
    }
    else
    {
        port.setBrush(upDownBoxScheme().getBrush(0));
        port.fillRect(r);
        upDownBoxScheme().drawElement(&port, r, pressed ? kPressedFaceKind : kFaceKind, nullptr);
    }
    const int32 s = std::min(r.getWidth() / 5, r.getHeight() / 5);
    // The lowest bit wins when several are set: up and down together are 0xC, and 0xC & -0xC is
    // 0x4, the up arrow. With no direction bit the result is 0 and fillArrow draws nothing.
    const int32 direction = style & (kArrowUp | kArrowDown | kArrowLeft | kArrowRight);
    // The first direction bit names the arrow.
    const int32 first = direction & -direction;
    fillArrow(port, first, s, r, pressed ? 1 : 0, pressed ? 0 : -1, arrowColor);
    return true;
}

void UUpDownBox::drawPressedHalf(const Rect& half)
{
    if (style & kInvisible) return;
    // A stacked pair in the LED look shows no pressed half; a side-by-side one does.
    if ((style & kVertical) && (style & kLed)) return;
    UDrawPort port(this);
    upDownBoxScheme().drawElement(&port, half, kPressedFaceKind, nullptr);
}

// ------------------------------------------------------------------ tracking

bool UUpDownBox::onMouseDown(const Point&)
{
    UValue* v = getValue();
    // A disabled box still reports the press as handled, but no loop starts.
    if (!v->isEnabled()) return true;
    // Idle processing may close the window and release the box or its value.
    ControlTracking::Hold holdSelf(this);
    ControlTracking::Hold holdValue(v);
    if (isPair())
        trackPair();
    else
        trackSingle();
    return true;
}

void UUpDownBox::trackSingle()
{
    UValue* v = getValue();
    // A box that had no window from the start must not end its loop for lacking one, so only the
    // loss of a window counts.
    const bool hadWindow = getWindow() != nullptr;
    if (!(style & kInvisible))
    {
        UDrawPort port(this);
        upDownBoxScheme().drawElement(&port, Rect(0, 0, getWidth(), getHeight()), kPressedFaceKind, nullptr);
    }
    // The press itself is the first pulse, sent before the loop, so even a click shorter than one
    // pass reaches the listeners.
    v->editValue(v->getMax());
    int64 due = UController::getSystemTime() + kSingleFirstRepeat;
    while (ControlTracking::mouseStillDown())
    {
        if ((style & kRepeat) && UController::getSystemTime() >= due)
        {
            // A repeat drops to the minimum and returns to the maximum, because staying at the
            // maximum would give listeners no new edge. A press at 1000 ms repeats from 1300 ms
            // on, then at 1350 and 1400.
            v->editValue(v->getMin());
            v->editValue(v->getMax());
            due += kRepeatInterval;
        }
        ControlTracking::idleStep();
        if (hadWindow && !getWindow()) break;
    }
    // Runs after a lost window too, so the value does not stay at its maximum. It touches only the
    // value, which onMouseDown still holds.
    v->editValue(v->getMin());
}

void UUpDownBox::trackPair()
{
    const bool hadWindow = getWindow() != nullptr;
    const bool vertical = (style & kVertical) != 0;
    // Due at once, so the first pass steps without waiting. The button is tested after the step,
    // which gives a very short click its one step as well.
    int64 due = UController::getSystemTime();
    bool first = true;
    int32 pressedHalf = 0;
    for (;;)
    {
        // The mouse is read again on each pass, so sliding to the other half during one press
        // reverses the direction.
        const Point p = ControlTracking::mouseIn(this);
        const Rect upper = getHalf(true), lower = getHalf(false);
        const bool inFirst = upper.pointInside(p);
        const bool inSecond = !inFirst && lower.pointInside(p);
        // The pressed look follows the mouse from half to half.
        const int32 half = inFirst ? 1 : inSecond ? 2 : 0;
        if (half != pressedHalf)
        {
            // Redrawing the whole box first wipes the old pressed half; the new one is then
            // painted over it. Leaving both halves only wipes.
            if (pressedHalf && !(style & kInvisible)) draw(Rect(0, 0, getWidth(), getHeight()));
            if (half) drawPressedHalf(inFirst ? upper : lower);
            pressedHalf = half;
        }
        // The steps keep the press's rhythm; a due step with the mouse
        // outside both halves is skipped.
        if (UController::getSystemTime() >= due)
        {
            // Up (stacked, upper half) and right (side by side, right half) increment.
            if (inFirst || inSecond)
            {
                // For the left half of a side-by-side box, inFirst is true and vertical is false,
                // so the value goes down.
                if (inFirst == vertical)
                    stepUp();
                else
                    stepDown();
            }
            // The next time is counted from the due time, not from now: a press at 1000 ms is due
            // again at 1200, 1250 and 1300. After a slow pass the missed steps are made up, one
            // per pass.
            due += first ? kPairFirstRepeat : kRepeatInterval;
            first = false;
        }
        if (!ControlTracking::mouseStillDown()) break;
        ControlTracking::idleStep();
        // With the window gone there is nothing left to repaint, so the final invalidate is
        // skipped.
        if (hadWindow && !getWindow()) return;
    }
    if (!(style & kInvisible)) invalidate();
}

namespace
{

// The skin's up/down element makes the box through the class makers.
UView* makeUpDownBox(const UIClassArguments& arguments)
{
    return new UUpDownBox(arguments.rect, arguments.style, arguments.value, arguments.title.text16());
}

// Registers the maker under the class name through a file-level initializer, so no other code here
// has to call it.
const FInitializer upDownBoxMaker([] { UIConstructionTable::setClassMaker("UUpDownBox", &makeUpDownBox); },
                                  "UUpDownBox");

} // namespace
