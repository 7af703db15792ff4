/*
 * Scrolls a text sideways without a visible seam. Two views of the same text stand side by side in
 * a container inside a scroll view, and a timer advances the position value that the scroll view
 * follows. When the position reaches the second text, it returns to 0, where the picture is the
 * same. A definition object creates the text views and measures them, so plain and bitmap fonts
 * share the rest. Changes of the text or the mode arrive in `update`, which repositions the text
 * and restarts the timer.
 */
#include "gui/controls/uscrolldisplay.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/utracking.h"
#include "gui/graphics/udrawport.h"
#include "gui/text/ubitmapfont.h"
#include "gui/text/ubitmaptextdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/utimer.h"

#include <algorithm>
#include <limits>

CM_IMPLEMENT_CLASS(UScrollDisplayDef, CmObject, 0);
CM_IMPLEMENT_CLASS(UBitmapScrollDisplayDef, UScrollDisplayDef, 0);
CM_IMPLEMENT_CLASS(UScrollDisplay, UControl, 0);

using Veltraxon::Point;
using Veltraxon::Rect;

// ------------------------------------------------------------ full text display

void UFullTextDisplay::drawText(UDrawPort& port, const URect& rect)
{
    Veltraxon::String text;
    getShownText(text);
    applyFillBrush(port);
    applyTextFont(port);
    UFont font(port.getFont());
    font.removeStyle(0x4);
    port.setFont(font);
    port.drawString(text.text16(), rect, alignment, (alignment & 0x1) ? 3 : 1);
}

// ------------------------------------------------------------------ definitions

UView* UScrollDisplayDef::createTextView(const Rect& rect, UValue* value)
{
    return new UFullTextDisplay(rect, UTextDisplay::kTransparent, value, nullptr, -1);
}

int32 UScrollDisplayDef::getTextWidth(UView* view)
{
    // A missing view or one of another class counts as width 0, which `layout` accepts.
    if (!view || !view->isA("UTextDisplay")) return 0;
    auto* display = static_cast<UTextDisplay*>(view);
    Veltraxon::String text;
    display->getText(text);
    return display->getTextFont().getStringWidth(text.text16());
}

UBitmapScrollDisplayDef::UBitmapScrollDisplayDef(UBitmapFont* font) : bitmapFont(font)
{
    if (bitmapFont) bitmapFont->retain();
}

UBitmapScrollDisplayDef::UBitmapScrollDisplayDef() = default;

UBitmapScrollDisplayDef::UBitmapScrollDisplayDef(const UBitmapScrollDisplayDef& other)
    : UScrollDisplayDef(other), bitmapFont(other.bitmapFont)
{
    if (bitmapFont) bitmapFont->retain();
}

UBitmapScrollDisplayDef::~UBitmapScrollDisplayDef()
{
    if (bitmapFont) bitmapFont->releaseRef();
}

UView* UBitmapScrollDisplayDef::createTextView(const Rect& rect, UValue* value)
{
    return new UBitmapTextDisplay(rect, 0, value, bitmapFont, nullptr, -1);
}

int32 UBitmapScrollDisplayDef::getTextWidth(UView* view)
{
    // The width comes from the bitmap font, so without one the text measures 0.
    if (!bitmapFont || !view || !view->isA("UBitmapTextDisplay")) return 0;
    Veltraxon::String text;
    static_cast<UBitmapTextDisplay*>(view)->getText(text);
    return bitmapFont->getStringWidth(text.text16());
}

// ---------------------------------------------------------------- scroll display

UScrollDisplay::UScrollDisplay(const Rect& frame, UValue* value, int32 style, UScrollDisplayDef* def,
                               UValue* mode, const char16* title)
    : UControl(frame, title, value)
{
    // The display takes over the caller's reference to `def`, which the destructor releases.
    // `mode`, in contrast, gets a reference of its own below.
    definition = def ? def : new UScrollDisplayDef;
    modeValue = mode;
    if (modeValue)
        modeValue->retain();
    else
        modeValue = new UIntValue(0, 1);
    modeValue->addDependent(this);
    if (!value) setValue(new UStringValue);
    if (!value) getValue()->releaseRef(); // the control holds the one it needs
    textValue = value;
    if (textValue) textValue->retain();
    build(textValue);
    // The scroll view takes the style's bits and its own horizontal range:
    // the position runs up to the repeat, beyond what the view would allow
    // for a text shorter than the display.
    scrollView->setStyle(uint64(uint32(style)) | kScrollViewBits | UScrollView::kOwnHorizontalRange);
    // The order matters: `layout` needs the views made by `build`, and `startPosition` reads the
    // text width that `layout` has set.
    layout();
    setRunning(true);
    if (getMode() == 1) startPosition();
}

UScrollDisplay::UScrollDisplay() = default;

UScrollDisplay::UScrollDisplay(const UScrollDisplay& other)
    : UControl(other), gap(other.gap), scrollStep(other.scrollStep), interval(other.interval)
{
    // The definition is cloned because each display releases its own, while the mode and text
    // values are shared by reference.
    definition =
        other.definition ? static_cast<UScrollDisplayDef*>(other.definition->clone()) : new UScrollDisplayDef;
    modeValue = other.modeValue ? other.modeValue : new UIntValue(0, 1);
    if (other.modeValue) modeValue->retain();
    modeValue->addDependent(this);
    textValue = other.textValue;
    if (textValue) textValue->retain();
    // The copy has views of its own and no timer of the original's.
    build(textValue);
    if (other.scrollView) scrollView->setStyle(other.scrollView->getStyle());
    layout();
    // `build` made a new position value for the copy, so the two displays scroll independently
    // from here on.
    if (other.positionValue) positionValue->setValue(other.positionValue->getValue());
    if (other.running) setRunning(true);
}

UScrollDisplay::~UScrollDisplay()
{
    // The timer goes first, so that no tick finds a half-released display. The null checks below
    // serve a display made by the default constructor.
    stopTimer();
    if (modeValue)
    {
        modeValue->removeDependent(this);
        modeValue->releaseRef();
    }
    if (positionValue) positionValue->releaseRef();
    if (definition) definition->releaseRef();
    if (textValue) textValue->releaseRef();
}

void UScrollDisplay::build(UValue* value)
{
    const Rect r(0, 0, getWidth(), getHeight());
    textView = definition->createTextView(r, value);
    repeatView = definition->createTextView(r, value);
    auto* container = new UView(r);
    if (textView) container->addView(textView);
    if (repeatView) container->addView(repeatView);
    // The upper limit is provisional, and `layout` replaces it once the text has been measured.
    positionValue = new UIntValue(0, std::numeric_limits<int32>::max());
    // The scroll view follows each tick at once.
    positionValue->setImmediate(true);
    scrollView = new UScrollView(r, container, kScrollViewBits | UScrollView::kOwnHorizontalRange);
    scrollView->setScrollValues(positionValue, nullptr);
    addView(scrollView);
}

void UScrollDisplay::layout()
{
    if (!scrollView) return;
    const int32 w = textView ? std::max(definition->getTextWidth(textView), 0) : 0;
    const int32 h = getHeight();
    if (textView) textView->setFrameRect(Rect(0, 0, w, h), false);
    // The repeat starts after the text and the gap, but never inside the visible width. With width
    // 100 and gap 20, a text of 150 puts it at 170. A text of 40 puts it at 100, just out of sight
    // while the position is 0.
    const int32 d = std::max(w + gap, getWidth());
    if (repeatView) repeatView->setFrameRect(Rect(d, 0, d + w, h), false);
    if (UView* content = scrollView->getContentView())
    {
        // The content keeps its place in the scroll: only its size changes.
        const URect& old = content->getFrameRect();
        content->setFrameRect(Rect(old.left, old.top, old.left + d + w, old.top + h), false);
    }
    // Reaches to the end of the repeat, for example 170 + 150 = 320. `notify` and the drag both
    // wrap earlier, at the repeat's start.
    positionValue->setMax(d + w);
    invalidate();
}

int32 UScrollDisplay::getRepeatStart() const
{
    // This is also the length of one full loop. Without a repeat view it is 0, so each tick puts
    // the position back to 0.
    return repeatView ? repeatView->getFrameRect().left : 0;
}

int32 UScrollDisplay::getPosition() const
{
    return positionValue ? positionValue->getValue() : 0;
}

int32 UScrollDisplay::getMode() const
{
    return modeValue ? modeValue->getValue() : 0;
}

void UScrollDisplay::startPosition()
{
    const int32 w = textView ? textView->getFrameRect().getWidth() : 0;
    // Starts with the end of the text in view, followed by the gap. Text 150, width 100 and gap 20
    // give 70: pixels 70 to 170 show, and the repeat begins just beyond them.
    positionValue->setValue(w - getWidth() + gap);
}

int32 UScrollDisplay::getPeriod() const
{
    // Mode 1 ticks ten times as often. The division drops the remainder, so an interval of 100
    // gives 10, while 5 gives 0 and is raised to 1 below.
    const int32 period = getMode() == 1 ? interval / 10 : interval;
    // A period of 0 would fire as fast as the loop turns.
    return std::max(period, 1);
}

// Leaves `running` as it is, and does nothing when there is no timer.
void UScrollDisplay::stopTimer()
{
    if (!scrollTimer) return;
    scrollTimer->clearReceiver();
    UTimer::destroy(scrollTimer);
    scrollTimer = nullptr;
}

void UScrollDisplay::setRunning(bool run)
{
    running = run;
    // The old timer goes in either case, so there is at most one, and a restart picks up the
    // period of the present mode.
    stopTimer();
    if (run) scrollTimer = new UTimer(this, 0, uint32(getPeriod()));
}

void UScrollDisplay::setMode(int32 mode)
{
    if (!modeValue || modeValue->getValue() == mode) return;
    // The value's notice also restarts the timer and places the text; a
    // running timer takes the new period at once.
    modeValue->setValue(mode);
    if (running) setRunning(true);
}

void UScrollDisplay::setFont(const UFont& font)
{
    for (UView* view : {textView, repeatView})
        if (view && view->isA("UTextDisplay")) static_cast<UTextDisplay*>(view)->setFont(font);
    // Another font changes the text width, and with it the place of the repeat and the scroll
    // range.
    layout();
}

void UScrollDisplay::setBackgroundBrush(const UBrush& brush)
{
    for (UView* view : {textView, repeatView})
        if (view && view->isA("UTextDisplay")) static_cast<UTextDisplay*>(view)->setBackgroundBrush(brush);
    background = brush;
    hasBackground = true;
    invalidate();
}

bool UScrollDisplay::draw(const Rect& update)
{
    // The scroll view has no brush of its own: the strip under its
    // transparent client is filled here.
    if (hasBackground)
    {
        UDrawPort port(this);
        port.setBrush(background);
        port.fillRect(Rect(0, 0, getWidth(), getHeight()));
    }
    return UControl::draw(update);
}

void UScrollDisplay::update(CmObject* subject, int32 message)
{
    // The constructor may set the value before `build` has run. There is nothing to lay out yet,
    // so the base class alone handles the notice.
    if (!positionValue)
    {
        UControl::update(subject, message);
        return;
    }
    if (message == UValue::kChanged && subject && subject == getValue())
    {
        // A new text is measured first, then shown from its beginning. Scrolling starts again even
        // if it had been stopped.
        layout();
        positionValue->setValue(0);
        setRunning(true);
    }
    else if (message == UValue::kChanged && subject && subject == modeValue)
    {
        if (getMode() == 1) startPosition();
        setRunning(true);
    }
    UControl::update(subject, message);
}

bool UScrollDisplay::notify(FMessage& message)
{
    if (!message.isMessage("Timer")) return false;
    if (!positionValue) return true; // made empty by the class registry
    // The sum is taken in 64 bits, so a position near the int32 limit cannot overflow.
    int64 p = int64(positionValue->getValue()) + scrollStep;
    // Mode 1 moves three steps per tick in all: with a step of 2, the position grows by 6.
    if (getMode() == 1) p += 2 * int64(scrollStep);
    // With the repeat at 170, position 168 and step 2 reach 170 and go back to 0. A tick that
    // overshoots, say to 174, also lands on 0.
    if (p < getRepeatStart())
        positionValue->setValue(int32(p));
    else
    {
        // The repeat stands where the text stood: the loop has no seam.
        positionValue->setValue(0);
        // Mode 1 makes a single pass and then stands still at the beginning of the text.
        if (getMode() == 1) setRunning(false);
    }
    return true;
}

bool UScrollDisplay::redrawRect(const Rect& r)
{
    if (!isVisible()) return false;
    if (isDeferredDrawing())
    {
        invalidRect(r);
        return true;
    }
    // Outside deferred drawing the whole display is marked, not just `r`, and the window is asked
    // to update right away.
    invalidate();
    if (UWindow* window = getWindow()) window->updateNow(false);
    return true;
}

int32 UScrollDisplay::wrapPosition(int64 p, int32 repeatStart)
{
    if (repeatStart <= 0) return 0;
    // The remainder keeps the sign of `p`, hence the correction below. With a repeat at 170, 350
    // gives 10, and -30 stays -30 and becomes 140.
    p %= repeatStart;
    if (p < 0) p += repeatStart;
    return int32(p);
}

bool UScrollDisplay::onMouseDown(const Point& where)
{
    // Idle passes run inside: the window may close and release the display.
    ControlTracking::Hold hold(this);
    if (!positionValue) return true;
    // A press that does not turn into a drag toggles between running and standing still.
    if (!UCarbonEventHandler::waitForDrag())
    {
        setRunning(!running);
        return true;
    }
    // The drag moves the text by hand, so the timer pauses and this state is restored at the end.
    const bool wasRunning = running;
    stopTimer();
    const int32 start = positionValue->getValue();
    const int32 pressX = where.x;
    const int32 repeatStart = getRepeatStart();
    UValue* position = positionValue;
    // Keeps the position value alive through the idle passes of the loop until `endEdit` has been
    // called.
    position->retain();
    position->beginEdit();
    int32 last = start;
    while (ControlTracking::mouseStillDown())
    {
        const Point now = ControlTracking::mouseIn(this);
        ControlTracking::idleStep();
        // Without a repeat there is nothing to wrap around: the text stays.
        if (repeatStart <= 0) continue;
        // The text follows the mouse: from start 50, moving 20 to the right gives 30, which shifts
        // the text right. The wrap lets a drag go on past either end.
        const int32 p = wrapPosition(int64(start) - (int64(now.x) - pressX), repeatStart);
        // The value is written only when the position changes, not on each pass of the loop.
        if (p != last)
        {
            last = p;
            position->setValueAndUpdate(p);
        }
    }
    position->endEdit();
    position->releaseRef();
    setRunning(wasRunning);
    return true;
}
