/*
 * Turns clicks and the Return key into value changes, and picks the film strip frame that shows
 * the result. A gesture sets the pressed flag, redraws, changes the value according to the mode
 * and then clears the flag; getFrameIndex combines that flag, the hover flag and the value into
 * one frame number. Holding and timing are done by nested loops built on idleStep, which lets
 * other code run, so state read before a loop may be out of date after it. USwitch adds sizing to
 * the bitmap, hit tests on opaque pixels and the choice between direct drawing and a window
 * update. Styles with kAction pass through update, which runs the command and returns the value to
 * 0.
 */
#include "gui/controls/uswitch.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/fseam.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/utracking.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uieventcollection.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <atomic>
#include <functional>

CM_IMPLEMENT_CLASS(USwitchBase, UControl, 0);
CM_IMPLEMENT_CLASS(USwitch, USwitchBase, 0);

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// One handler shared by all switches; null means the menu modes show no menu.
std::atomic<USwitchBase::MenuPopup> menuPopup{nullptr};

} // namespace

// ------------------------------------------------------------ construction

USwitchBase::USwitchBase(const Rect& frame, UBitmap* newBitmap, int32 newStyle)
    : USwitchBase(frame, nullptr, newBitmap, newStyle)
{
}

USwitchBase::USwitchBase(const Rect& frame, UValue* given, UBitmap* newBitmap, int32 newStyle)
    : UControl(frame, nullptr, given)
{
    if (!given)
    {
        // The control made a 0..100 value for null; a switch wants a plain
        // two-state one, held by the control alone.
        auto* plain = new UValue;
        // The control takes its own reference in setValue, so the one from new is dropped right
        // after.
        UControl::setValue(plain);
        plain->releaseRef();
        // The enabled state was set up for the value just replaced, so it is taken again from the
        // new one.
        setEnabled(getValue()->isEnabled());
    }
    init(newBitmap, newStyle);
}

USwitchBase::USwitchBase() = default;

USwitchBase::USwitchBase(const USwitchBase& other) : UControl(other)
{
    init(other.bitmap, other.style);
    if (other.action)
    {
        // The copy gets an action object of its own, because setAction changes an existing action
        // in place and would otherwise alter both switches.
        action = new GAction(other.action->getCategory().text8(), other.action->getName().text8());
    }
    // A copy made during a press has no gesture of its own that would clear the pressed look.
    setPressed(false);
}

// For constructors only: a bitmap already held would not be released here, which is why later
// changes go through setBitmap.
void USwitchBase::init(UBitmap* newBitmap, int32 newStyle)
{
    style = newStyle;
    bitmap = newBitmap;
    if (bitmap) bitmap->retain();
}

USwitchBase::~USwitchBase()
{
    if (bitmap) bitmap->releaseRef();
    if (action) action->releaseRef();
}

QUIVRA_SEAM(uSwitchBaseSetMenuPopupSeam, "USwitchBase::setMenuPopup", "frame_gui");

// Returns the former handler, so a caller can put it back later.
USwitchBase::MenuPopup USwitchBase::setMenuPopup(MenuPopup popup)
{
    uSwitchBaseSetMenuPopupSeam.setInstalled(popup != nullptr);
    return menuPopup.exchange(popup);
}

// --------------------------------------------------------------- fields

void USwitchBase::setBitmap(UBitmap* newBitmap)
{
    // Retain comes before release, so setting the bitmap already held cannot destroy it when the
    // switch has the last reference.
    if (newBitmap) newBitmap->retain();
    if (bitmap) bitmap->releaseRef();
    bitmap = newBitmap;
    invalidate();
}

void USwitchBase::setAction(const char8* category, const char8* name)
{
    if (!action)
        action = new GAction(category, name);
    else
    {
        action->setCategory(category);
        action->setName(name);
    }
}

// ------------------------------------------------------------ film strip

int32 USwitchBase::getStateCount()
{
    switch (getMode())
    {
    case kOnOff:
    case kOn:
    case kMenu:
    case kCommandMenu:
        return 2;
    case kMultiple:
        // A maximum of 0 or below would divide by zero or turn the height
        // negative.
        return std::max(1, getValue()->getMax());
    default:
        return 1;
    }
}

// Answers the frame inside a group: 0 normal, 1 pressed, 2 hover. A real press wins over hover,
// and hover wins over the lit look. Frame 2 is only answered with kRollover, the one case in which
// a group has three frames.
int32 USwitchBase::getPressState()
{
    if (isPressed()) return 1;
    if ((style & kRollover) && (flags & kHighlight)) return 2;
    UValue* v = getValue();
    const int32 mode = getMode();
    // Some modes show their value through the pressed frame: a kPush switch with kToggle when the
    // value is off its minimum, kOff and kMenu when it is above it.
    const bool lit = (mode == kPush && (style & kToggle) && v->getValue() != v->getMin()) ||
                     ((mode == kOff || mode == kMenu) && v->getValue() > v->getMin());
    return lit ? 1 : 0;
}

int32 USwitchBase::getValueState()
{
    UValue* v = getValue();
    // A disabled switch shows the first group whatever its value.
    if (!v->isEnabled()) return 0;
    switch (getMode())
    {
    case kOnOff:
    case kOn:
        return v->getValue() != v->getMin() ? 1 : 0;
    case kMultiple:
        return v->getValue();
    default:
        return 0;
    }
}

// A bitmap 120 high in kOnOff mode with rollover holds 2 x 3 frames of 20 each. The divisor cannot
// be 0, since getStateCount answers at least 1. Without a bitmap the view's own height stands in.
int32 USwitchBase::getFrameHeight()
{
    if (!bitmap) return getHeight();
    const int32 perState = (style & kRollover) ? 3 : 2;
    return bitmap->getHeight() / (getStateCount() * perState);
}

// For kMultiple with a maximum of 4 and rollover, value 2 while pressed gives 2 * 3 + 1 = 7, the
// eighth frame from the top.
int32 USwitchBase::getFrameIndex()
{
    const int32 perState = (style & kRollover) ? 3 : 2;
    // A "multiple" value at (or beyond) its maximum shows the last group.
    const int32 valueState = std::clamp(getValueState(), 0, getStateCount() - 1);
    return valueState * perState + getPressState();
}

void USwitchBase::drawFrame(UDrawPort& port, int16 mode)
{
    if (!bitmap) return;
    const int32 h = getFrameHeight();
    // A bitmap with fewer rows than frames gives a height of 0, and nothing is drawn.
    if (h < 1) return;
    const int32 top = h * getFrameIndex();
    port.drawBitmapRect(bitmap, Rect(0, top, getWidth(), top + getHeight()),
                        Rect(0, 0, getWidth(), getHeight()), mode);
}

void USwitchBase::redrawWhole()
{
    redrawRect(Rect(0, 0, getWidth(), getHeight()));
}

// ------------------------------------------------------------- gestures

void USwitchBase::set(int32 number)
{
    getValue()->setValueAndUpdate(number);
}

bool USwitchBase::idleStep(bool hadWindow)
{
    // The gesture's loop stands in for the event loop.
    ControlTracking::idleStep();
    // A switch that had no window when the gesture began is never stopped by this test.
    return !hadWindow || hasWindow();
}

// When the button is already up on entry, pass never runs and the answer is true, so callers see
// an ordinary release.
bool USwitchBase::whileHeld(bool hadWindow, const std::function<void()>& pass)
{
    while (ControlTracking::mouseStillDown())
    {
        pass();
        if (!idleStep(hadWindow)) return false;
    }
    return true;
}

void USwitchBase::waitForRelease(bool hadWindow, bool repeat)
{
    int64 last = UController::getSystemTime();
    int64 interval = kFirstRepeatMilliseconds;
    whileHeld(hadWindow,
              [&]
              {
                  if (!repeat) return;
                  const int64 now = UController::getSystemTime();
                  // The first repeat comes once more than 650 ms have passed, later ones after
                  // more than 50 ms. Counting restarts from the time of the repeat, so one slow
                  // idle pass does not cause a burst of them.
                  if (now - last > interval)
                  {
                      set(getValue()->getMax());
                      last = now;
                      interval = kRepeatMilliseconds;
                  }
              });
}

void USwitchBase::sleepUntil(int64 start, int64 milliseconds, bool hadWindow)
{
    for (;;)
    {
        // The remaining time is taken from the clock on each turn, so long idle passes shorten the
        // wait instead of adding to it.
        const int64 left = milliseconds - (UController::getSystemTime() - start);
        if (left <= 0) return;
        if (!idleStep(hadWindow)) return;
    }
}

void USwitchBase::fireEvent(int32 event)
{
    UIEventCollection::instance().trigger(this, event);
}

// Works in two stages. Modes that act on release first track the mouse and give up if it is let go
// outside; the others go straight to the switch statement and do their waiting there, if they wait
// at all. The mode is read once and stays the same for the whole gesture.
bool USwitchBase::onMouseDown(const Point&)
{
    UValue* v = getValue();
    if (!v->isEnabled()) return true;
    UController& controller = UController::instance();
    // Refused before anything is changed or drawn.
    if ((style & kModifiedClick) && controller.getModifiers() == 0) return false;

    ControlTracking::Hold hold(this);
    const bool hadWindow = hasWindow();
    const bool bracketing = v->hasEditBracketing();
    const int32 mode = getMode();
    // What remains for tracking is kPush, kOnOff, kOn, kButton and kMultiple, and those only
    // without kImmediate, kClickThrough and edit bracketing.
    const bool atOnce = (style & (kImmediate | kClickThrough)) || bracketing || mode == kOff ||
                        mode == kMenu || mode == kCommandMenu || mode == kRepeat || mode == kNotify ||
                        mode == kPostMessage;

    bool tracked = false;
    if (!atOnce)
    {
        setPressed(true);
        redrawWhole();
        // Starts as true so that a click released before the first pass still counts as one
        // inside.
        bool inside = true;
        const bool stayed = whileHeld(hadWindow,
                                      [&]
                                      {
                                          // Dragging out lifts the pressed look and dragging back
                                          // restores it; a redraw happens only when the flag
                                          // really changed.
                                          const Point p = ControlTracking::mouseIn(this);
                                          inside = Rect(0, 0, getWidth(), getHeight()).pointInside(p);
                                          const uint32 before = flags;
                                          setPressed(inside);
                                          if (flags != before) redrawWhole();
                                          tracked = true;
                                      });
        // The switch has left its window, so the click ends without touching the value.
        if (!stayed) return true;
        setPressed(false);
        if (!inside)
        {
            redrawWhole();
            return true;
        }
    }

    // The value may have been replaced while the loop ran.
    v = getValue();
    switch (mode)
    {
    case kOnOff:
        touch();
        if (bracketing) v->beginEdit();
        // Any value off the minimum switches off: with a range of 0 to 10, a value of 4 goes to 0,
        // not to 10. The event is fired before the value changes, so its listeners still find the
        // old one.
        if (v->getValue() == v->getMin())
        {
            fireEvent(kEventSwitchOn);
            set(v->getMax());
        }
        else
        {
            fireEvent(kEventSwitchOff);
            set(v->getMin());
        }
        if (bracketing)
        {
            // The new state is shown while the edit stays open until the button is released.
            redrawWhole();
            waitForRelease(hadWindow, false);
            v->endEdit();
        }
        break;
    case kOn:
        touch();
        fireEvent(kEventSwitchOn);
        set(v->getMax());
        redrawWhole();
        break;
    case kOff:
        touch();
        fireEvent(kEventSwitchOff);
        set(v->getMin());
        redrawWhole();
        break;
    case kMenu:
    case kCommandMenu:
    {
        setPressed(true);
        redrawWhole();
        touch();
        // The menu opens at the bottom left corner of the switch, given in screen coordinates.
        Point corner(0, getHeight());
        localToGlobal(corner);
        // Loaded once into a local, so a handler removed in the meantime cannot turn the call into
        // one through null.
        if (MenuPopup popup = menuPopup.load()) popup(corner, v, false, mode == kCommandMenu);
        // The handler may have closed the window; the switch then skips its remaining redraws.
        if (hadWindow && !hasWindow()) return (style & kClickThrough) == 0;
        redrawWhole();
        // A command menu does not keep the chosen entry as its value.
        if (mode == kCommandMenu) v->setValue(0);
        setPressed(false);
        redrawWhole();
        break;
    }
    case kNotify:
    case kPostMessage:
        setPressed(true);
        redrawWhole();
        touch();
        sendMouseDownMessage();
        // The message goes out on the press, and the pressed look then lasts until the release.
        waitForRelease(hadWindow, false);
        setPressed(false);
        redrawWhole();
        break;
    // Serves kPush, kButton, kRepeat and kMultiple. A range wider than 1 steps through its values
    // and wraps, so 0 to 3 runs 0, 1, 2, 3, 0; otherwise, and for kRepeat in every case, the value
    // is pulsed to its maximum and back.
    default:
    {
        setPressed(true);
        redrawWhole();
        touch();
        if (bracketing) v->beginEdit();
        bool stepped = false;
        if (mode != kRepeat && v->getMax() - v->getMin() > 1)
        {
            stepped = true;
            if (v->getValue() == v->getMax())
                set(v->getMin());
            else
                v->increment();
        }
        else
            set(v->getMax());
        // If tracking ran, the button is already up and there is nothing left to wait for.
        if (!tracked) waitForRelease(hadWindow, mode == kRepeat);
        // A stepped value has to stay where it is. With kAction the way back is left to update,
        // which sets the value to 0 after running the command.
        if (!stepped && !(style & kAction))
        {
            if (mode == kButton)
                v->setValue(v->getMin());
            else
                set(v->getMin());
        }
        if (bracketing) v->endEdit();
        setPressed(false);
        redrawWhole();
        break;
    }
    }
    return (style & kClickThrough) == 0;
}

// Keys other than Return are refused, while a disabled switch accepts Return and does nothing. As
// no key release is awaited, a fixed delay stands in for the time a mouse button would be held.
bool USwitchBase::onKeyDown(const UKeyCode& key)
{
    if (key.virtualKey != UKeyCode::kReturn) return false;
    UValue* v = getValue();
    if (!v) return false;
    if (!v->isEnabled()) return true;

    ControlTracking::Hold hold(this);
    const bool hadWindow = hasWindow();
    const bool bracketing = v->hasEditBracketing();
    const int32 mode = getMode();
    switch (mode)
    {
    case kOnOff:
        touch();
        if (bracketing) v->beginEdit();
        set(v->getValue() == v->getMin() ? v->getMax() : v->getMin());
        if (bracketing)
        {
            redrawWhole();
            // Keeps the edit open for the length of a key press, as the mouse path does until the
            // release.
            sleepUntil(UController::getSystemTime(), kKeyPressMilliseconds, hadWindow);
            v->endEdit();
        }
        break;
    case kPush:
    case kOn:
    case kButton:
    case kRepeat:
    {
        setPressed(true);
        redrawWhole();
        if (bracketing) v->beginEdit();
        bool stepped = false;
        if ((mode == kPush || mode == kButton) && v->getMax() - v->getMin() > 1)
        {
            stepped = true;
            if (v->getValue() == v->getMax())
                set(v->getMin());
            else
                v->increment();
        }
        else
            set(v->getMax());
        sleepUntil(UController::getSystemTime(), kKeyPressMilliseconds, hadWindow);
        if (!stepped)
        {
            if (mode == kButton)
                v->setValue(v->getMin());
            else
                set(v->getMin());
        }
        if (bracketing) v->endEdit();
        setPressed(false);
        redrawWhole();
        break;
    }
    case kNotify:
    case kPostMessage:
    {
        setPressed(true);
        redrawWhole();
        // Taken before the message is sent, so time spent in the owner counts: after a handler of
        // 100 ms only 30 ms of waiting remain.
        const int64 start = UController::getSystemTime();
        sendMouseDownMessage();
        sleepUntil(start, kKeyPressMilliseconds, hadWindow);
        setPressed(false);
        redrawWhole();
        break;
    }
    // kOff, kMenu, kCommandMenu and kMultiple accept the key without acting on it.
    default:
        break;
    }
    return true;
}

// Answers false without building a message when the value has no owner, is disabled, or the mode
// is not one of the two message modes. For kNotify the result is the owner's own answer; for
// kPostMessage true only says that the message was posted.
bool USwitchBase::sendMouseDownMessage()
{
    UValue* v = getValue();
    CmObject* owner = v->getOwner();
    if (!owner || !v->isEnabled()) return false;
    const int32 mode = getMode();
    if (mode != kNotify && mode != kPostMessage) return false;
    auto* message = new FMessage("Switch Mouse Down");
    message->setInt("Tag", v->getTag());
    message->setObject("Value", v, 2);
    message->setObject("Control", this, 2);
    if (mode == kNotify)
    {
        const bool answer = owner->notify(*message);
        message->releaseRef();
        return answer;
    }
    if (FMessenger* messenger = FMessenger::instance())
    {
        messenger->postMessage(owner, message, false);
        return true;
    }
    message->releaseRef();
    return false;
}

// ----------------------------------------------------------- the rest

void USwitchBase::update(CmObject* subject, int32 message)
{
    UValue* v = getValue();
    // The command runs only for a value other than 0, so the change back to 0 cannot run it again.
    // The reset comes before UControl::update, which therefore works with the value already back
    // at 0.
    if ((style & kAction) && subject == v && message == UValue::kChanged)
    {
        if (action && v->getValue() != 0) GCommandManager::instance().interpret(action);
        v->setValue(0);
    }
    UControl::update(subject, message);
}

bool USwitchBase::onMouseEnter(const Point&)
{
    if (!(style & kRollover)) return false;
    setHighlight(true);
    return true;
}

bool USwitchBase::onMouseLeave(const Point&)
{
    if (style & kRollover) setHighlight(false);
    return true;
}

void USwitchBase::drawFocus(bool on)
{
    if (!getValue()->isEnabled()) return;
    if (!on)
    {
        // Taking the outline away means drawing the whole switch again. USwitch::draw adds the
        // outline itself while isFocusView() holds, so the focus must have moved on before this
        // call.
        draw(Rect(0, 0, getWidth(), getHeight()));
        return;
    }
    UDrawPort port(this);
    // The outline moves one pixel right and down with a pressed or nonzero switch: at 40 x 20 it
    // runs from (3, 3) to (36, 16), shifted from (4, 4) to (37, 17).
    const int32 shift = (isPressed() || getValue()->getValue() != 0) ? 1 : 0;
    const int32 l = 3 + shift, t = 3 + shift, r = getWidth() - 4 + shift, b = getHeight() - 4 + shift;
    UPen pen{UColor(0, 0, 0)};
    pen.style = 10;
    pen.width = 1;
    port.setPen(pen);
    port.moveTo(Point(l, t));
    port.lineTo(Point(r, t));
    port.lineTo(Point(r, b));
    port.lineTo(Point(l, b));
    port.lineTo(Point(l, t));
}

// ================================================================ USwitch

USwitch::USwitch(const Rect& frame, UBitmap* newBitmap, int32 newStyle)
    : USwitchBase(frame, newBitmap, newStyle)
{
    // Has to follow the base constructor, since the frame height depends on the bitmap, the style
    // and, for kMultiple, the value's maximum.
    sizeToBitmap();
}

USwitch::USwitch(const Rect& frame, UValue* value, UBitmap* newBitmap, int32 newStyle)
    : USwitchBase(frame, value, newBitmap, newStyle)
{
    sizeToBitmap();
}

// Answers null for no bitmap, for a skin with nothing loaded and for other kinds of bitmap, so
// callers have to test the result.
UDIBitmap* USwitch::getPixelBitmap() const
{
    UBitmap* b = bitmap;
    if (auto* skin = dynamic_cast<USkinBitmap*>(b)) b = skin->getLoaded();
    return dynamic_cast<UDIBitmap*>(b);
}

bool USwitch::hasOpticalShape()
{
    if (!(style & kShaped)) return false;
    UDIBitmap* pixels = getPixelBitmap();
    // A pixel bitmap that is not opaque answers a key colour.
    return pixels && pixels->hasKeyColor();
}

bool USwitch::isOpaqueAt(const Point& where)
{
    UDIBitmap* pixels = getPixelBitmap();
    // Without pixels to look at, the whole rectangle counts as opaque and takes the mouse.
    if (!pixels || !pixels->getPixels()) return true;
    const int64 x = where.x;
    // The point is moved down to the frame now shown: with frames 20 high and index 3, y 5 reads
    // row 65. The 64-bit sum cannot overflow before the range check.
    const int64 y = int64(getFrameHeight()) * getFrameIndex() + where.y;
    // A skin may supply a strip shorter than the view: nothing there is opaque.
    if (x < 0 || y < 0 || x >= pixels->getWidth() || y >= pixels->getHeight()) return false;
    return pixels->getPixel(int32(x), int32(y))[0] != 0;
}

bool USwitch::notify(FMessage& message)
{
    if (message.isMessage("Wheel")) return false;
    if (message.isMessage("GetOpticalClientRect"))
    {
        const double threshold = message.getFloat("Threshold");
        auto* rect = new URect(getSizeRect());
        // Without a pixel bitmap the answer stays the full size rectangle.
        if (UDIBitmap* pixels = getPixelBitmap()) pixels->getOpaqueBounds(*rect, float(threshold));
        message.setObject("OpticalClient", rect, 1);
        return true;
    }
    return USwitchBase::notify(message);
}

bool USwitch::draw(const Rect&)
{
    const bool enabled = getValue()->isEnabled();
    UDrawPort port(this);
    drawFrame(port, enabled ? UBitmap::kPlain : UBitmap::kDisabled);
    if (enabled && isFocusView()) drawFocus(true);
    return true;
}

// An enabled switch with an opaque bitmap covers its area, so it is drawn at once and presented. A
// transparent or disabled one goes through the window's update, so that what lies behind it is
// painted first and no old frame shows through.
bool USwitch::redrawRect(const Rect& r)
{
    if (!isVisible()) return false;
    if (isDeferredDrawing()) return invalidRect(r);
    UDIBitmap* pixels = getPixelBitmap();
    const bool transparent = bitmap && (pixels ? pixels->hasKeyColor() : bitmap->hasKeyColor());
    if (!transparent && getValue()->isEnabled())
    {
        const bool drawn = draw(r);
        presentDrawnArea(r);
        return drawn;
    }
    invalidRect(r);
    if (UWindow* window = getWindow()) window->updateNow(false);
    return true;
}

bool USwitch::onMouseDown(const Point& where)
{
    if (hasOpticalShape() && !isOpaqueAt(where)) return false;
    return USwitchBase::onMouseDown(where);
}

bool USwitch::onMouseMove(const Point& where)
{
    if (hasOpticalShape() && !isOpaqueAt(where))
    {
        // Over a transparent pixel the mouse is still inside the rectangle, so the hover look has
        // to be ended by hand.
        onMouseLeave(where);
        return false;
    }
    return USwitchBase::onMouseMove(where);
}

bool USwitch::onMouseEnter(const Point& where)
{
    if (hasOpticalShape() && !isOpaqueAt(where)) return false;
    return USwitchBase::onMouseEnter(where);
}

// Keeps the top left corner and takes the bitmap's width and the height of one frame: a 60 x 120
// strip of four frames gives 60 x 30. Without a bitmap a frame that is not empty stays as given,
// and an empty one gets its size from the default scheme, or 0 x 0 when there is none.
void USwitch::sizeToBitmap()
{
    if (bitmap)
    {
        URect r = frame;
        r.right = r.left + bitmap->getWidth();
        r.bottom = r.top + getFrameHeight();
        frame = r;
        URect size;
        updateSizeRect(size);
        return;
    }
    if (frame.isEmpty())
    {
        UScheme* scheme = UScheme::getDefault();
        const int32 w = scheme ? scheme->getMetric(2) : 0, h = scheme ? scheme->getMetric(1) : 0;
        setFrameRect(Rect(0, 0, w, h), true);
    }
}
