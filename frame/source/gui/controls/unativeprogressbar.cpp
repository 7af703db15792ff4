/*
 * Shows a value as a filled bar, or as moving stripes when the style is indeterminate. The value
 * is turned into a whole number from 0 to 10000, which update() compares with the one last shown
 * and draw() turns back into a fraction. The `bar` record counts only while attachedBar is set;
 * style changes made before that are stored and take effect in attached(). The stripes are driven
 * by a timer that lives from startBusy() to stopBusy() and advances one step per message in
 * notify().
 */
#include "gui/controls/unativeprogressbar.h"
#include "gui/dialogs/uprogressdialog.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "gui/windows/utimer.h"

#include <algorithm>
#include <cmath>

namespace
{

// The busy pattern: stripes of the bar's colour this wide, one gap of the
// same width apart, moved this far each step.
constexpr int32 kProgressBarStripe = 8;
// Stripes and gaps repeat every 16 pixels, so the pattern is back at its start after 8 steps.
constexpr int32 kProgressBarStepPixels = 2;

} // namespace

UNativeProgressBar::UNativeProgressBar(const Veltraxon::Rect& frame, UValue* value, int32 style)
    : UControl(frame, u"", value), style(style)
{
    URect size;
    updateSizeRect(size);
}

UNativeProgressBar::UNativeProgressBar(const Veltraxon::Rect& frame, int32 style)
    : UControl(frame, u"", nullptr), style(style)
{
    // The control holds the value after setValue(), so the reference from `new` is given back at
    // once.
    auto* own = new UProgressIntValue(0, 1);
    setValue(own);
    own->releaseRef();
    URect size;
    updateSizeRect(size);
}

UNativeProgressBar::UNativeProgressBar(const UNativeProgressBar& other)
    : UControl(other), style(other.style), text(other.text)
{
}

UNativeProgressBar::~UNativeProgressBar()
{
    stopBusy();
}

int32 UNativeProgressBar::barOffset(int32 height, int32& thickness, bool& large)
{
    thickness = kLargeThickness;
    large = height >= thickness;
    if (!large) thickness = kNormalThickness;
    // A view 20 high takes the large bar: (20 - 16) / 2 - 1 = 1. One 10 high takes the normal bar:
    // (10 - 14) / 2 - 1 = -3, which is above the view's top.
    return (height - thickness) / 2 - 1;
}

int32 UNativeProgressBar::barValueOf(UValue* value)
{
    if (!value) return 0;
    const float low = value->getFloatMin(), high = value->getFloatMax();
    float fraction;
    if (!(high != low))
        fraction = value->getFloatValue() >= high ? 1.0f : 0.0f;
    else
        fraction = value->getNormalized();
    // Tested before the clamp, which would let a NaN through to the integer conversion.
    if (!std::isfinite(fraction)) fraction = 0;
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    // A fraction of 0.25 gives 2500.
    return int32(fraction * float(kRange));
}

void UNativeProgressBar::setStyle(int32 flags)
{
    style = flags;
    updateIndeterminate();
    invalidate();
}

void UNativeProgressBar::updateIndeterminate()
{
    // Without a bar the style is merely kept; attached() calls this again once there is one.
    if (!attachedBar) return;
    bar.indeterminate = (style & kIndeterminate) != 0;
    if (bar.indeterminate)
        startBusy();
    else
        stopBusy();
}

void UNativeProgressBar::setText(const char16* newText)
{
    text.assign(newText ? newText : u"");
    if (attachedBar) redrawRect(Veltraxon::Rect(0, 0, getWidth(), getHeight()));
}

void UNativeProgressBar::startBusy()
{
    // The test keeps it to one timer however often the style is applied.
    if (!busyTimer) busyTimer = new UTimer(this, 1, kBusyInterval);
}

void UNativeProgressBar::stopBusy()
{
    if (!busyTimer) return;
    // The receiver is cleared before the timer is destroyed, and the pointer is nulled after it,
    // so notify() matches no old timer and startBusy() can make a new one.
    busyTimer->clearReceiver();
    UTimer::destroy(busyTimer);
    busyTimer = nullptr;
}

bool UNativeProgressBar::notify(FMessage& message)
{
    // Compared by identity: messages of other timers go on to the base class.
    if (message.isMessage("Timer") && busyTimer && message.getObject("Timer") == busyTimer)
    {
        if (attachedBar && bar.indeterminate)
        {
            ++bar.busyStep;
            invalidate();
        }
        return true;
    }
    return UControl::notify(message);
}

void UNativeProgressBar::update(CmObject* sender, int32 message)
{
    // The end of the value is left to the base class, as is everything while no bar exists.
    if (message != UValue::kDestroyed && attachedBar && sender == getValue())
    {
        const int32 shown = barValueOf(getValue());
        // Changes too small to show cost no redraw: fractions 0.50001 and 0.50005 both give 5000.
        if (shown != bar.value)
        {
            bar.value = shown;
            invalidate();
        }
        return;
    }
    UControl::update(sender, message);
}

bool UNativeProgressBar::draw(const Veltraxon::Rect&)
{
    if (!attachedBar) return true;
    UScheme* scheme = UScheme::getDefault();
    if (!scheme) return true;
    UDrawPort port(this);
    const URect area(0, bar.top, getWidth(), bar.bottom);
    const int32 span = bar.maximum - bar.minimum;
    if (!bar.indeterminate)
    {
        // A disabled bar has the range 0..0, so the span is 0 and the bar is drawn empty whatever
        // its value.
        const float fraction = span > 0 ? float(bar.value - bar.minimum) / float(span) : 0.0f;
        scheme->drawProgress(&port, area, std::clamp(fraction, 0.0f, 1.0f), nullptr);
        return true;
    }
    // Busy: the empty bar, then stripes of full bar moving right.
    scheme->drawProgress(&port, area, 0.0f, nullptr);
    if (span <= 0) return true;
    const int32 period = 2 * kProgressBarStripe;
    // At step 3 the shift is 6: the first stripe, -10 to -2, is clipped away and the next ones
    // start at 6 and 22. Starting one period left of the area lets stripes slide in at the edge.
    const int32 shift = (bar.busyStep * kProgressBarStepPixels) % period;
    UFont font(scheme->getFont(UScheme::kDataFont));
    for (int32 left = area.left - period + shift; left < area.right; left += period)
    {
        const URect stripe(std::max(left, area.left), area.top,
                           std::min(left + kProgressBarStripe, area.right), area.bottom);
        if (stripe.left < stripe.right)
            scheme->drawProgressBar(&port, stripe, 1.0f, nullptr, UBrush(UColor(UColor::kBlue)), font);
    }
    return true;
}

bool UNativeProgressBar::redrawRect(const Veltraxon::Rect& r)
{
    if (!isVisible()) return true;
    // With deferred drawing the area is just marked; otherwise it is drawn and presented before
    // this returns.
    if (isDeferredDrawing()) return invalidRect(r);
    draw(r);
    presentDrawnArea(r);
    return true;
}

bool UNativeProgressBar::attached(UView* parent)
{
    // A parent that is not yet in a window gives no bar; a later call, once there is a window,
    // still can. The flag keeps a repeated call from resetting a running bar.
    if (!attachedBar && getWindow())
    {
        int32 thickness = 0;
        bool large = false;
        const int32 offset = barOffset(getHeight(), thickness, large);
        bar = Bar();
        bar.large = large;
        bar.top = offset;
        bar.bottom = getHeight() - offset;
        bar.minimum = 0;
        bar.maximum = isEnabled() ? kRange : 0;
        // Has to be set before updateIndeterminate(), which does nothing without it.
        attachedBar = true;
        // The bar shows the value from the start, not only after its next change.
        bar.value = barValueOf(getValue());
        updateIndeterminate();
        changed(1);
    }
    UControl::attached(parent);
    return true;
}

bool UNativeProgressBar::removed(UView* parent)
{
    stopBusy();
    attachedBar = false;
    return UControl::removed(parent);
}

bool UNativeProgressBar::setEnabled(bool enable)
{
    const bool answer = UControl::setEnabled(enable);
    if (attachedBar)
    {
        bar.minimum = 0;
        // bar.value is left alone, so enabling the view again shows the same fill as before.
        bar.maximum = enable ? kRange : 0;
        invalidate();
    }
    return answer;
}
