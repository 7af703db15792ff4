/*
 * Number fields that can be typed into, stepped and dragged. A press in the field goes to
 * onMouseDown, which chooses a popup slider, text entry or a tracking loop by button, style and
 * the shared mouse mode; a press beside or under it reaches the arrows or bar through
 * onFrameMouseDown. The loops run nested event passes, so they hold box, window and value and
 * check the window after a pass. Value changes return through update, which redraws the bar or, in
 * the fraction box, keeps two arrow boxes and a text edit in step.
 */
#include "gui/controls/uvaluebox.h"

#include "gui/controller/ucontroller.h"
#include "gui/controller/uinputrouting.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/values/ustringlistvalue.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/urationalvalue.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controls/upopupslider.h"
#include "gui/controls/uslider.h"
#include "gui/controls/utracking.h"
#include "gui/controls/uupdownbox.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <cmath>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// One mode for all value boxes, not a setting per box: 0 types on a click, 1 steps while held, 2
// steps by dragging.
int32 gMouseMode = 0;

// The order is the mode number. mouseModeChanged copies the choice's value straight into
// gMouseMode, so moving or inserting a text changes what a choice does.
const UTranslatedString kModeTexts[] = {
    UTranslatedString(u"Text Input on Left-Click"),
    UTranslatedString(u"Increment/Decrement on Left/Right-Click"),
    UTranslatedString(u"Increment/Decrement on Left-Click and Drag"),
};
const UTranslatedString kModeTitle(u"Value Box/Time Control Mode");
const UTranslatedString kEditingPage(u"Editing");
const UTranslatedString kControlsPage(u"Controls");

// The start-up: the drag mode, and the preference that edits it.
void startValueBoxes()
{
    // The mode comes before the preference, because adding the preference shows the current mode
    // in its value.
    UValueBox::setMouseMode(2);
    UValueBox::addPreferences();
}
// Stands below the texts on purpose of order: objects in one source file are constructed from top
// to bottom, so the start-up function finds them ready.
FInitializer gValueBoxStart(&startValueBoxes, "UValueBox");

UScheme& boxScheme()
{
    return *UScheme::getDefault();
}

// Bits, yet onMouseDown compares them with ==, so a press with two buttons down matches none of
// the three.
constexpr int32 kLeftButton = 1;
constexpr int32 kMiddleButton = 2;
constexpr int32 kRightButton = 4;

int32 clickButtons()
{
    return UController::instance().getClickButtons();
}

// The box and its window stay referenced while a loop runs; the loop ends
// when the window went (a close posted from inside a pass).
class LoopGuard
{
public:
    explicit LoopGuard(UView* view) : box(view), window(view->getWindow())
    {
        // The box is retained before its window and released after it, so it outlives whatever
        // letting go of the window sets off.
        box->retain();
        if (window) window->retain();
    }
    ~LoopGuard()
    {
        if (window) window->releaseRef();
        box->releaseRef();
    }
    LoopGuard(const LoopGuard&) = delete;
    LoopGuard& operator=(const LoopGuard&) = delete;
    // A box without a window counts as alive. Otherwise the window must not be disposed and must
    // still be the one the box belongs to; moving the box to another window ends the loop too.
    bool alive() const { return !window || (!window->isDisposed() && box->getWindow() == window); }

private:
    UView* box;
    UWindow* window;
};

UValue* newBoxValue(UValue* given)
{
    // Without a value the box works on a fresh integer from 0 to 100. The caller must then drop
    // the creator's reference once the base has taken its own.
    return given ? given : new UIntValue(0, 100);
}

} // namespace

// ---------------------------------------------------------------------------
// UValueBox

UValueBox::UValueBox(const URect& rect, UValue* given, int32 newStyle, const char16* title, int32 limit)
    : UTextDisplay(rect, newStyle, newBoxValue(given), title, limit)
{
    // The base took its own reference to a value made here.
    if (!given) getValue()->releaseRef();
    init();
}

UValueBox::UValueBox(const URect& rect, int32 newStyle, int32 current, int32 min, int32 max,
                     const char16* title, int32 limit)
    : UTextDisplay(rect, newStyle, new UIntValue(min, max), title, limit)
{
    UValue* value = getValue();
    // The pointer stays usable after this release, because the base holds its own reference to the
    // value.
    value->releaseRef();
    value->setValue(current);
    // The value is new: no stale notice of its setting is to be delivered.
    if (FDependencies* registry = FDependencies::instance()) registry->cancelDeferred(value);
    init();
}

UValueBox::UValueBox(const UValueBox& other) : UTextDisplay(other), cell(other.cell)
{
    // The cell was copied with the other box's owner and value, so both are set again to this box
    // and the value it holds.
    cell.setOwner(this);
    cell.setValue(getValue());
}

UValueBox::~UValueBox()
{
    // An edit still open refers to this box as its owner, so it is ended before the members go.
    cell.endEdit();
}

void UValueBox::init()
{
    // Sizing comes first because it can widen the frame, and updateSizeRect below derives the
    // field from that frame.
    if (!(style & kNoSizeToFit) && !getTitle().isEmpty()) sizeToFit(0, 0);
    URect size;
    updateSizeRect(size);
    cell.setOwner(this);
    cell.setValue(getValue());
    cell.syncFromValue();
    cell.changeFlag(UTextEditCell::kCloseWindow, (style & kCellClosesWindow) != 0);
    setWantsFocus(true);
    setFlag(UWindow::kTakesRightClick, true);
}

int32 UValueBox::getMouseMode()
{
    return gMouseMode;
}

void UValueBox::setMouseMode(int32 mode)
{
    gMouseMode = mode;
}

void UValueBox::addPreferences()
{
    GPreferenceManager* manager = GPreferenceManager::instance();
    // Without a preference manager the boxes still work, in the mode already set.
    if (!manager) return;
    auto* modes = new UStringListValue;
    for (const UTranslatedString& text : kModeTexts)
        modes->appendString(text.getText());
    // The callback shows the current mode in the value at once.
    auto* preference = new GPreferenceValue(GPreferenceValue::kChoice, kModeTitle.getText(), &mouseModeChanged,
                                            kMousePreferenceId, modes);
    preference->setDefaultsLocation("UValueBox", "Mouse Mode");
    const char16* path[] = {kEditingPage.getText(), kControlsPage.getText(), nullptr};
    manager->addPreference(preference, path);
}

void UValueBox::mouseModeChanged(UValue* value, int32 direction)
{
    // Other values are ignored by tag. Writing takes the mode from the value; any other direction
    // shows the current mode in it.
    if (!value || value->getTag() != kMousePreferenceId) return;
    if (direction == GPreferenceValue::kWriteState)
        gMouseMode = value->getValue();
    else
        value->setValue(gMouseMode);
}

void UValueBox::setValue(UValue* newValue)
{
    // The cell moves to the new value before the base switches, so it does not refer to the old
    // one during the change. It is set again afterwards from getValue, which is what the base
    // really holds.
    cell.setValue(newValue);
    UTextDisplay::setValue(newValue);
    cell.setValue(getValue());
    cell.syncFromValue();
}

// ------------------------------------------------------------------ stepping

void UValueBox::stepValue(int32 n)
{
    UValue* value = getValue();
    if (!value || n == 0) return;
    // Wide ranges move by a hundredth of their span instead of by units: on 0 to 1000 one step is
    // about 10, and with fine steps 0.05 of that, about 0.5. Ranges of up to 149, and values that
    // ask for unit steps, take n single steps below.
    if (!value->hasUnitSteps() && value->getMax() - value->getMin() > 149)
    {
        float d = static_cast<float>(n) * 0.01f;
        if (value->hasFineSteps()) d *= 0.05f;
        // Clamping makes a step past either end stop there: 0.995 plus 0.01 becomes 1.
        const float next = std::clamp(value->getNormalized() + d, 0.0f, 1.0f);
        value->setNormalized(next);
        value->update();
        return;
    }
    for (int32 i = 0; i < std::abs(n); ++i)
        if (n > 0)
            value->increment();
        else
            value->decrement();
}

int32 UValueBox::userDirection(int32 direction) const
{
    // Values of kind 4 run the other way, so the mouse and wheel paths pass their direction
    // through here before stepping.
    return getValue() && getValue()->getKind() == 4 ? -direction : direction;
}

void UValueBox::beginValueEdit()
{
    // Only values that support it are bracketed. Each call needs a matching endEdit, also on the
    // paths where the window has gone.
    if (UValue* value = getValue(); value && value->hasEditBracketing()) value->beginEdit();
}

void UValueBox::endValueEdit()
{
    if (UValue* value = getValue(); value && value->hasEditBracketing()) value->endEdit();
    // Besides closing the bracket, a finished edit closes a window whose box has that style.
    closeWindowIfStyled();
}

void UValueBox::closeWindowIfStyled()
{
    if (!(style & kClosesWindow)) return;
    // The close is deferred rather than done here, since the caller is often still running inside
    // this box.
    if (UWindow* window = getWindow()) UWindow::deferClose(window);
}

void UValueBox::openPopupSlider(bool below)
{
    Point at;
    if (below)
        at = Point(getWidth() / 2, getHeight() + 5);
    else
        at = Point(getWidth() + 10, getHeight() / 2);
    localToGlobal(at);
    UPopupSlider::popupFor(this, at, getValue(), below ? UPopupSlider::kHorizontal : UPopupSlider::kVertical);
}

bool UValueBox::startTextEntry()
{
    // False here means that no new entry was started. Callers that want a press in an open edit to
    // count as handled add cell.isEditing() themselves.
    if (isFocusView() || cell.isEditing()) return false;
    if (UWindow* window = getWindow())
        window->setFocus(this);
    else
        UController::instance().setFocusView(this);
    return true;
}

// --------------------------------------------------------------------- mouse

bool UValueBox::inBarStrip(const Point& where) const
{
    // Measured up from the field's bottom edge, so a point below the field also counts.
    return (style & kValueBar) && getHeight() - where.y <= kBarStrip;
}

bool UValueBox::onMouseDown(const Point& where)
{
    UValue* value = getValue();
    // A missing or disabled value swallows the press, so none of the paths below has to test for
    // it again.
    if (!value || !value->isEnabled()) return true;
    if (handleResetClick()) return true;
    const int32 buttons = clickButtons();
    const bool right = buttons == kRightButton;
    // The order of these tests sets their priority: the bar strip, then the option key, the middle
    // button and the slider styles all come before the mouse mode.
    if ((style & kValueBar) && buttons == kLeftButton && inBarStrip(where))
    {
        if (USlider::getSliderMode() == 1) return false;
        openPopupSlider(true);
        return true;
    }
    // The modifiers must equal option exactly; option together with shift does not open the
    // slider.
    if (UController::instance().getModifiers() == UKeyCode::kOption && !(style & kNoOptionSlider))
    {
        openPopupSlider(false);
        return true;
    }
    if (buttons == kMiddleButton)
    {
        middleButtonLoop(where);
        return true;
    }
    if (style & (kSliderBelow | kSliderBeside))
    {
        if (right)
            startTextEntry();
        else
            openPopupSlider((style & kSliderBeside) == 0);
        return true;
    }
    const int32 mode = gMouseMode;
    if (mode == 0)
    {
        if (right) return false;
        // If the box is already being edited, startTextEntry returns false and the second test
        // still reports the press as handled.
        return startTextEntry() || cell.isEditing();
    }
    if (mode == 2 && right) return startTextEntry() || cell.isEditing();
    // Tested before the loops, because a second press would otherwise step the value again instead
    // of opening the text. Mode 0 has returned already.
    if ((mode == 1 || mode == 2) && UInputRouting::isDoubleClick())
    {
        if (!isFocusView()) startTextEntry();
        return true;
    }
    if (mode == 1)
    {
        repeatLoop(right);
        return true;
    }
    if (mode == 2 && buttons == kLeftButton)
    {
        dragLoop();
        return true;
    }
    // Reached in drag mode by button combinations that matched neither left, middle nor right.
    if (mode == 2) return startTextEntry() || cell.isEditing();
    return false;
}

void UValueBox::middleButtonLoop(const Point& where)
{
    LoopGuard guard(this);
    ControlTracking::Hold holdValue(getValue());
    beginValueEdit();
    int32 last = 1;
    Point mouse = where;
    while (ControlTracking::mouseStillDown())
    {
        // The idle pass comes before the step, so a button released during the first pass changes
        // nothing.
        ControlTracking::idleStep();
        if (!guard.alive() || !ControlTracking::mouseStillDown()) break;
        // The direction follows the mouse relative to the press point: above it counts up, below
        // it down. Level with it the last direction stays, and at the start that is up.
        if (mouse.y < where.y)
            last = 1;
        else if (mouse.y > where.y)
            last = -1;
        const int32 direction = userDirection(last);
        // Shift doubles the speed with two steps per pass. No timer is used here, so the pace is
        // that of the idle passes.
        const int32 times = (UController::instance().getModifiers() & UKeyCode::kShift) ? 2 : 1;
        for (int32 i = 0; i < times; ++i)
            if (direction > 0)
                getValue()->increment();
            else
                getValue()->decrement();
        mouse = ControlTracking::mouseIn(this);
    }
    if (guard.alive())
        endValueEdit();
    else if (UValue* value = getValue(); value && value->hasEditBracketing())
        value->endEdit();
}

void UValueBox::repeatLoop(bool rightClick)
{
    LoopGuard guard(this);
    ControlTracking::Hold holdValue(getValue());
    beginValueEdit();
    const int32 direction = userDirection(rightClick ? 1 : -1);
    int32 steps = 0;
    bool going = true;
    while (going)
    {
        // The first step is made before any wait, so a short click steps once.
        stepValue(direction);
        ++steps;
        // The waits shrink as the button is held: 300 ms after the first step, 100 ms after the
        // second, then 30 ms each.
        const int64 wait = steps == 1 ? 300 : steps == 2 ? 100 : 30;
        const int64 due = UController::getSystemTime() + wait;
        // Events are handled at least once between steps, even if the step itself took longer than
        // the wait.
        do
        {
            ControlTracking::idleStep();
            if (!guard.alive() || !ControlTracking::mouseStillDown())
            {
                going = false;
                break;
            }
        } while (UController::getSystemTime() < due);
    }
    if (guard.alive())
        endValueEdit();
    else if (UValue* value = getValue(); value && value->hasEditBracketing())
        value->endEdit();
}

void UValueBox::dragLoop()
{
    LoopGuard guard(this);
    ControlTracking::Hold holdValue(getValue());
    beginValueEdit();
    // Screen coordinates are compared here, so the drag does not depend on where the box lies in
    // its window.
    int32 previous = ControlTracking::mouseOnScreen().y;
    int32 accumulated = 0;
    bool first = true;
    while (ControlTracking::mouseStillDown())
    {
        const int32 y = ControlTracking::mouseOnScreen().y;
        if (y != previous)
        {
            // Screen y grows downward, so previous minus y is positive when the mouse moves up.
            accumulated += previous - y;
            previous = y;
            int32 step;
            if (first)
            {
                // The first movement gives one step at once, whatever its length, so the drag
                // answers without a dead zone. Its pixels stay in the accumulator and count toward
                // the next step.
                step = accumulated > 0 ? 1 : accumulated < 0 ? -1 : 0;
                first = false;
            }
            else
            {
                // After that three pixels make a step and the remainder is carried: 7 accumulated
                // pixels give 2 steps and leave 1, and -7 gives -2 and leaves -1. Slow drags
                // therefore lose nothing.
                step = accumulated / 3;
                if (step != 0) accumulated %= 3;
            }
            if (step != 0) stepValue(userDirection(step));
        }
        ControlTracking::idleStep();
        if (!guard.alive()) break;
    }
    if (guard.alive())
        endValueEdit();
    else if (UValue* value = getValue(); value && value->hasEditBracketing())
        value->endEdit();
}

URect UValueBox::upArrowRect() const
{
    const int32 half = frame.getHeight() / 2;
    // Relative to the field, whose top lies contentRect.top below the frame's. With a frame 21
    // high and a top of 2, the up arrow runs from -2 to 8 and the down arrow from 8 to 19; the
    // lower one takes the odd pixel.
    return URect(getWidth(), -contentRect.top, getWidth() + arrowColumnWidth(), half - contentRect.top);
}

URect UValueBox::downArrowRect() const
{
    const int32 half = frame.getHeight() / 2;
    return URect(getWidth(), half - contentRect.top, getWidth() + arrowColumnWidth(),
                 frame.getHeight() - contentRect.top);
}

URect UValueBox::barRect() const
{
    URect bar(1, getHeight(), getWidth() - 1, getHeight() + kBarHeight);
    if (style & kFramed)
    {
        // The frame's width is metric 5. A width of 1 leaves the bar as it is; a width of 3 makes
        // d equal -2, so the bar grows by 2 pixels on each side.
        const int32 d = 1 - boxScheme().getMetric(5);
        bar = URect(bar.left + d, bar.top + d, bar.right - d, bar.bottom - d);
    }
    return bar;
}

bool UValueBox::onFrameMouseDown(const Point& framePoint)
{
    UValue* value = getValue();
    if (!value || !value->isEnabled()) return true;
    if (handleResetClick()) return false;
    // From frame to field coordinates, the ones in which the arrow and bar rectangles are given.
    const Point where(framePoint.x - contentRect.left, framePoint.y - contentRect.top);
    if (!(style & kNoArrows) && (upArrowRect().pointInside(where) || downArrowRect().pointInside(where)))
    {
        arrowLoop();
        return true;
    }
    if (style & kValueBar)
    {
        const URect bar = barRect();
        if (!bar.pointInside(where)) return false;
        // The same formula as in drawValueBar; the two must stay alike or the hit area leaves the
        // painted handle. The 3 is the handle's width, taken off so that it still fits at the
        // maximum.
        const int32 handle =
            bar.left +
            static_cast<int32>(std::lround(value->getNormalized() * static_cast<float>(bar.getWidth() - 3)));
        // In slider mode 1 only the handle itself reacts: with the handle at 26, x must be 26, 27
        // or 28.
        if (USlider::getSliderMode() == 1 && (where.x < handle || where.x >= handle + 3)) return false;
        openPopupSlider(true);
        return true;
    }
    return false;
}

void UValueBox::arrowLoop()
{
    LoopGuard guard(this);
    ControlTracking::Hold holdValue(getValue());
    int64 deadline = UController::getSystemTime();
    int64 interval = 200;
    while (true)
    {
        // The arrow under the mouse is found anew on each pass, so the press can slide from one to
        // the other or off both, which pauses the steps.
        const Point mouse = ControlTracking::mouseIn(this);
        const int32 under = upArrowRect().pointInside(mouse)     ? 1
                            : downArrowRect().pointInside(mouse) ? -1
                                                                 : 0;
        if (under != pressedArrow)
        {
            pressedArrow = under;
            if (!(style & kSmall)) redrawArrows();
        }
        if (under != 0 && UController::getSystemTime() >= deadline)
        {
            // Here each step is an edit of its own, unlike in the other loops, which put one
            // bracket around the whole press.
            beginValueEdit();
            if (userDirection(under) > 0)
                getValue()->increment();
            else
                getValue()->decrement();
            endValueEdit();
            // Counted from the end of the step: 200 ms before the first repeat, 50 ms after that.
            // A slow step delays the next one instead of causing a burst.
            deadline = UController::getSystemTime() + interval;
            interval = 50;
        }
        ControlTracking::idleStep();
        if (!guard.alive() || !ControlTracking::mouseStillDown()) break;
    }
    // Cleared even when the window is gone, so no arrow is left marked as pressed; only the
    // repaint needs the window.
    pressedArrow = 0;
    if (guard.alive()) redrawArrows();
}

// ---------------------------------------------------------------------- keys

bool UValueBox::onKeyDown(const UKeyCode& key)
{
    UValue* value = getValue();
    if (!value || !value->isEnabled()) return false;
    int32 steps = 0;
    // The plain keys need an empty modifier set; the two characters need command alone and no
    // virtual key.
    if (key.modifiers == 0)
    {
        switch (key.virtualKey)
        {
        case 12:
            steps = 1;
            break;
        case 14:
            steps = -1;
            break;
        case 15:
            steps = 10;
            break;
        case 16:
            steps = -10;
            break;
        default:
            break;
        }
    }
    else if (key.modifiers == UKeyCode::kCommand && key.virtualKey == 0 && key.character == u'+')
        steps = 1;
    else if (key.modifiers == UKeyCode::kCommand && key.virtualKey == 0 && key.character == u'-')
        steps = -1;
    if (steps == 0)
    {
        // Keys that do not step go to the cell. While text is being edited, a key it refuses is
        // marked on the key itself, although the result is still false.
        if (cell.handleKey(key)) return true;
        if (cell.isEditing()) key.setPastFramework();
        return false;
    }
    // Keeps the box in existence through the steps, since endValueEdit uses it afterwards.
    ControlTracking::Hold holdSelf(this);
    beginValueEdit();
    // Ten steps are ten single increments here, even on a wide range, where stepValue would move
    // by a tenth of the span.
    for (int32 i = 0; i < std::abs(steps); ++i)
        if (steps > 0)
            value->increment();
        else
            value->decrement();
    endValueEdit();
    return true;
}

bool UValueBox::onKeyUp(const UKeyCode& key)
{
    cell.onKeyUp(key);
    if (cell.isEditing()) key.setPastFramework();
    return false;
}

bool UValueBox::notify(FMessage& message)
{
    // Messages other than the wheel go to the base unchanged.
    if (!message.isMessage("Wheel")) return UTextDisplay::notify(message);
    UValue* value = getValue();
    // Wheel movement on axis 2, or over a missing or disabled value, is reported as handled and
    // changes nothing.
    if (message.getInt("Axis") == 2 || !value || !value->isEnabled()) return true;
    const int64 distance = message.getInt("Distance");
    // Just the sign of the distance matters; a large turn in one message is still one step.
    const int32 direction = userDirection(distance > 0 ? 1 : -1);
    value->beginEdit();
    stepValue(direction);
    value->setEditingFlag(false);
    return true;
}

// --------------------------------------------------------------------- focus

bool UValueBox::wantsFocus()
{
    // Focus is accepted here only in mode 0 and without a slider style. In the other modes
    // startTextEntry sets the focus explicitly.
    if (gMouseMode != 0 || !(flags & kWantsFocus) || (style & (kSliderBelow | kSliderBeside))) return false;
    // A left press on the bar strip is meant for the slider, so it must not open the text edit
    // through the focus.
    if ((style & kValueBar) && clickButtons() == kLeftButton)
    {
        const Point mouse = ControlTracking::mouseIn(this);
        if (inBarStrip(mouse)) return false;
    }
    return true;
}

void UValueBox::onFocusIn()
{
    cell.changeFlag(UTextEditCell::kKeepFocus, (style & kCellKeepsFocus) != 0);
    // A fill brush set on the box itself wins over the scheme's, which depends on the small style.
    UBrush brush = (ownLook & 0x1) ? fillBrush : boxScheme().getBrush((style & kSmall) ? 38 : 12);
    cell.beginEdit(getTextFont(), brush, alignment);
}

void UValueBox::onFocusOut()
{
    cell.endEdit();
}

// ------------------------------------------------------------------- changes

void UValueBox::update(CmObject* sender, int32 message)
{
    // Only the bar is redrawn here; the text is left to the base call that follows.
    if (sender && sender == getValue() && message == UValue::kChanged && (style & kValueBar) && isVisible())
        redrawBar();
    UTextDisplay::update(sender, message);
}

// ------------------------------------------------------------------ geometry

URect& UValueBox::updateSizeRect(URect& out)
{
    UTextDisplay::updateSizeRect(out);
    // The base's field is cut down for what lies around it: the arrow column on the right, then 2
    // pixels above and 4 below for the bar. A field from 0 to 20 ends up from 2 to 16. The max
    // calls keep a tiny box from turning inside out.
    if (!(style & kNoArrows))
        contentRect.right = std::max(contentRect.left, contentRect.right - arrowColumnWidth());
    if (style & kValueBar)
    {
        contentRect.top += 2;
        contentRect.bottom = std::max(contentRect.top, contentRect.bottom - 4);
    }
    out = contentRect;
    return out;
}

void UValueBox::sizeToFit(int32, int32)
{
    if (getTitle().isEmpty()) return;
    UFont font(boxScheme().getFont((style & kSmall) ? 2 : 1));
    // The title's room is added to the present frame, so every call with a title widens it again.
    // A frame 60 wide with a 40 pixel title becomes 113, before the extra for boxes that are not
    // small.
    int32 width = frame.getWidth() + font.getStringWidth(getTitle().text16()) + 13;
    if (!(style & kSmall)) width += 6 + 2 * boxScheme().getMetric(5);
    const int32 height = frame.getHeight() + ((style & kValueBar) ? kBarHeight : 0);
    Rect r(frame.left, frame.top, frame.left + width, frame.top + height);
    if (r == Rect(frame)) return;
    // Inside a parent the change goes through the parent; a box not yet placed sets its frame
    // directly.
    if (parent)
        parent->setChildFrame(this, r, true);
    else
        setFrameRect(r, false);
}

// ------------------------------------------------------------------- drawing

bool UValueBox::draw(const Rect& update)
{
    // While an edit is open its field draws the whole content, and the display's own text is not
    // drawn beneath it.
    if (UEditField* field = cell.getField())
    {
        UDrawPort port(this);
        field->draw(port);
        return true;
    }
    return UTextDisplay::draw(update);
}

bool UValueBox::redrawRect(const Rect& r)
{
    if (UEditField* field = cell.getField())
    {
        cell.syncFromValue();
        const Veltraxon::String& now = cell.getCellText();
        const std::u16string text(now.text16() ? now.text16() : u"");
        // The field's text is replaced only if it differs. Doing it on each redraw would reset the
        // selection under the user's typing.
        if (field->getText() != text)
        {
            field->setText(text);
            field->selectAll();
        }
        invalidate();
        return true;
    }
    return UTextDisplay::redrawRect(r);
}

bool UValueBox::drawBackground(const Rect&)
{
    // Without arrows, frame, bar and title nothing lies outside the field, so no port is set up.
    if ((style & kNoArrows) && !(style & kFramed) && !(style & kValueBar) && getTitle().isEmpty())
        return true;
    UDrawPort port(this);
    port.prepare();
    const int32 column = (style & kNoArrows) ? 0 : arrowColumnWidth();
    // The field together with its arrow column and bar. The frame is drawn around this rectangle
    // and the title is placed by it.
    URect whole(contentRect.left, contentRect.top, contentRect.right + column,
                contentRect.bottom + ((style & kValueBar) ? kBarHeight : 0));
    if (style & kFramed)
    {
        const int32 m = boxScheme().getMetric(5);
        URect outline(whole.left - m, whole.top - m, whole.right + m, whole.bottom + m);
        if (style & kSmall)
        {
            port.setBrush(UBrush(getTextFont().getColor()));
            port.fillRect(outline);
        }
        else
            boxScheme().drawElement(&port, outline, getValue()->isEnabled() ? 7 : 8, nullptr);
    }
    // The arrows and the bar lie in the frame, beside and under the field.
    if (column) drawArrows(port);
    if (style & kValueBar) drawValueBar(port);
    if (!getTitle().isEmpty()) drawTitle(port, whole);
    return true;
}

void UValueBox::drawArrows(UDrawPort& port)
{
    const URect up = inFrame(upArrowRect());
    const URect down = inFrame(downArrowRect());
    const bool enabled = getValue()->isEnabled();
    port.setPen(UPen(enabled ? getTextFont().getColor() : boxScheme().getColor(21)));
    for (const URect& r : {up, down})
    {
        const bool isUp = &r == &up;
        const bool pressed = pressedArrow == (isUp ? 1 : -1);
        if (pressed)
        {
            port.setBrush(UBrush(boxScheme().getColor(UScheme::kSelect)));
            port.fillRect(r);
        }
        const int32 cx = (r.left + r.right) / 2;
        const int32 cy = (r.top + r.bottom) / 2;
        const int32 rows = (style & kSmall) ? 2 : 3;
        // Row i runs from cx - i to cx + i + 1, so each row reaches one pixel further on both
        // sides: with cx at 50 the spans are 50 to 51, 49 to 52 and 48 to 53.
        for (int32 i = 0; i < rows; ++i)
        {
            const int32 y = isUp ? cy - 1 + i : cy + 1 - i;
            port.moveTo(Point(cx - i, y));
            port.lineTo(Point(cx + i + 1, y));
        }
    }
}

void UValueBox::drawValueBar(UDrawPort& port)
{
    const URect bar = inFrame(barRect());
    if (!(style & kBarNotCleared))
    {
        port.setBrush(getFillBrush());
        port.fillRect(bar);
    }
    auto color = [](const char* name)
    {
        UColor out;
        // Schemes without the named colour fall back to colour 15.
        if (!boxScheme().findColor(name, out)) out = boxScheme().getColor(15);
        return out;
    };
    const URect back(bar.left + 1, bar.top + 1, bar.right - 1, bar.bottom - 4);
    port.setBrush(UBrush(color("valuebarback")));
    port.fillRect(back);
    const float normalized = getValue()->getNormalized();
    const int32 handle =
        bar.left + static_cast<int32>(std::lround(normalized * static_cast<float>(bar.getWidth() - 3)));
    // A bipolar bar fills from its middle, others from the left. For a bar from 1 to 104 at 0.25
    // the handle is at 26, so the fill runs from 26 to 52 or from 2 to 26; min and max keep the
    // rectangle upright on either side of the middle.
    const int32 from = (style & kBipolarBar) ? (bar.left + bar.right) / 2 : back.left;
    port.setBrush(UBrush(color("valuebar")));
    port.fillRect(URect(std::min(from, handle), back.top, std::max(from, handle), back.bottom));
    port.setBrush(UBrush(color("valuebarhandle")));
    port.fillRect(URect(handle, back.top, handle + 3, back.bottom));
}

void UValueBox::redrawArrows()
{
    if (style & kNoArrows) return;
    URect area = upArrowRect();
    // One rectangle spans both arrows, so a press moving between them is repainted in one go.
    area.bottom = downArrowRect().bottom;
    redrawRect(area);
}

void UValueBox::redrawBar()
{
    redrawRect(barRect());
}

// ---------------------------------------------------------------------------
// USegmentedValueBox

USegmentedValueBox::USegmentedValueBox(const URect& rect, int32 newStyle, const char16* title, UValue* value)
    : UTextDisplay(rect, newStyle, value, title, -1)
{
    setBackgroundBrush(UScheme::getDefault()->getBrush(12));
    URect size;
    updateSizeRect(size);
    if (!getTitle().isEmpty()) fieldWidth = std::min(frame.getWidth(), 100);
    setWantsFocus(true);
    // No change notice has come for the value yet, so this call fills valueText for the first
    // drawing.
    update(getValue(), UValue::kChanged);
}

USegmentedValueBox::USegmentedValueBox(const USegmentedValueBox& other)
    : UTextDisplay(other), valueText(other.valueText), extraText(other.extraText)
{
}

void USegmentedValueBox::update(CmObject* sender, int32 message)
{
    // The text is refreshed before the base handles the change, so a redraw from there already
    // shows the new value.
    if (sender && sender == getValue() && message == UValue::kChanged) getValue()->toString(valueText);
    UTextDisplay::update(sender, message);
}

bool USegmentedValueBox::draw(const Rect&)
{
    UDrawPort port(this);
    const URect local(0, 0, getWidth(), getHeight());
    applyFillBrush(port);
    port.fillRect(local);
    drawSegments(port, local);
    return true;
}

bool USegmentedValueBox::redrawRect(const Rect& r)
{
    return UTextDisplay::redrawRect(r);
}

// ---------------------------------------------------------------------------
// URationalValueBox

URationalValueBox::URationalValueBox(const URect& rect, int32 newStyle, const char16* title, UValue* value)
    : UTextDisplay(rect, newStyle, value ? value : new URationalValue, title, -1)
{
    // The base holds its own reference to a value made here, so the creator's is dropped.
    if (!value) getValue()->releaseRef();
    build();
}

URationalValueBox::~URationalValueBox()
{
    // The boxes' values use this object as their formatter. It is taken out here because a value
    // that someone else still holds would otherwise call into a destroyed box.
    for (UUpDownBox* box : {numeratorBox, denominatorBox})
        if (box && box->getValue()) box->getValue()->setFormatter(nullptr, 0, false);
}

void URationalValueBox::build()
{
    const bool small = (style & 0x20) != 0;
    const int32 width = frame.getWidth();
    const int32 height = frame.getHeight();
    const int32 inset = small ? 7 : 9;
    // A value that is not a URationalValue leaves the boxes at 1 and 1.
    int32 numerator = 1, denominator = 1;
    if (UValue* value = getValue(); value && value->isA("URationalValue"))
        static_cast<URationalValue*>(value)->getFraction(numerator, denominator);

    // Both styles are a stacked pair; the small one adds the LED look, 0x100.
    const int32 boxStyle = small ? 0x101 : 1;
    auto makeBox = [&](const URect& r, int32 tag, int32 start)
    {
        auto* part = new UIntValue(-9999, 9999);
        part->setValue(start);
        part->setFormatter(this, tag, false);
        part->setUnitSteps(true);
        auto* box = new UUpDownBox(r, boxStyle, part, nullptr);
        // The arrow box keeps its own reference, so the part value now lives as long as the box
        // does.
        part->releaseRef();
        box->setTag(tag);
        return box;
    };
    numeratorBox = makeBox(URect(0, 0, small ? 7 : 10, height + 1), kNumeratorTag, numerator);
    denominatorBox =
        makeBox(small ? URect(width - 7, 0, width, height + 1) : URect(width - 9, 0, width + 1, height + 1),
                kDenominatorTag, denominator);
    addView(numeratorBox);
    addView(denominatorBox);

    // The edit works on the fraction itself, not on the parts, and lies between the two arrow
    // boxes.
    edit = new UTextEdit(URect(inset, 0, width - inset, height), style & ~0x1, getValue(), nullptr, -1);
    edit->setAttachment(static_cast<uint16>(kAttachAll));
    addView(edit);
    setWantsFocus(true);
}

void URationalValueBox::syncBoxes()
{
    UValue* value = getValue();
    // A disabled fraction leaves the boxes' numbers as they were.
    if (!value || !value->isA("URationalValue") || !value->isEnabled()) return;
    int32 numerator = 1, denominator = 1;
    static_cast<URationalValue*>(value)->getFraction(numerator, denominator);
    // Setting a part sends a change back to update. It finds the part equal to the fraction and
    // edits nothing, which ends the round trip.
    if (numeratorBox) numeratorBox->getValue()->setValue(numerator);
    if (denominatorBox) denominatorBox->getValue()->setValue(denominator);
}

void URationalValueBox::update(CmObject* sender, int32 message)
{
    UValue* value = getValue();
    auto* fraction = value && value->isA("URationalValue") ? static_cast<URationalValue*>(value) : nullptr;
    if (sender && sender == value && message == UValue::kChanged)
    {
        setEnabled(value->isEnabled());
        syncBoxes();
        UTextDisplay::update(sender, message);
        return;
    }
    auto* part = sender && sender->isA("UValue") ? static_cast<UValue*>(sender) : nullptr;
    if (part && fraction && message == UValue::kChanged)
    {
        int32 numerator = 1, denominator = 1;
        fraction->getFraction(numerator, denominator);
        if (numeratorBox && part == numeratorBox->getValue())
        {
            // Only a real difference is written to the fraction, so numbers that came from
            // syncBoxes do not start a new edit.
            if (part->getValue() != numerator) fraction->editFraction(part->getValue(), denominator);
            // The fraction is read back because editFraction may settle on other numbers than it
            // was given; the part then shows what was really stored.
            fraction->getFraction(numerator, denominator);
            part->setValue(numerator);
            return;
        }
        if (denominatorBox && part == denominatorBox->getValue())
        {
            if (part->getValue() != denominator) fraction->editFraction(numerator, part->getValue());
            fraction->getFraction(numerator, denominator);
            part->setValue(denominator);
            return;
        }
    }
    UTextDisplay::update(sender, message);
}

bool URationalValueBox::redrawRect(const Rect& r)
{
    // The edit is redrawn whole in its own coordinates, as r is given in those of this box.
    if (edit) edit->redrawRect(Rect(0, 0, edit->getWidth(), edit->getHeight()));
    return UTextDisplay::redrawRect(r);
}

void URationalValueBox::setFont(const UFont& font)
{
    UTextDisplay::setFont(font);
    // The text is shown by the child edit, so it needs the font as well; the pointer is tested
    // because the edit exists only after build. The two setters below work the same way.
    if (edit) edit->setFont(font);
}

void URationalValueBox::setAlignment(uint8 flags)
{
    UTextDisplay::setAlignment(flags);
    if (edit) edit->setAlignment(flags);
}

void URationalValueBox::setBackgroundBrush(const UBrush& brush)
{
    UTextDisplay::setBackgroundBrush(brush);
    if (edit) edit->setBackgroundBrush(brush);
}
