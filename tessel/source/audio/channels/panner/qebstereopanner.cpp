/*
 * Shows and edits a stereo pan position in three forms: a control that follows the stereo pan
 * mode, a plain single slider, and a numeric display. The first and last register as dependents of
 * the values they are given, rebuild their subviews when the mode changes, and drop their pointer
 * to a value that reports its destruction. In modes 0 and 2 the first control leaves drawing and
 * dragging to slider subviews. In mode 1 it has no subviews and does its own painting, hit
 * testing, dragging and wheel handling around one computed range. Edits go to the values, and the
 * mode 1 repaint comes back through update().
 */
#include "audio/channels/panner/qebstereopanner.h"

#include "audio/channels/panner/qebpannertypes.h"
#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ubitmapslider.h"
#include "gui/controls/utracking.h"
#include "gui/controls/uvaluebox.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/uscreen.h"
#include "gui/menus/umenu.h"
#include "gui/menus/uviewcontextmenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uimage.h"
#include "gui/views/uwindow.h"
#include "model/devices/nodes/pdevicenode.h"

#include <algorithm>
#include <cmath>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// The sliders take right clicks themselves, so the context menu reaches the panner.
class StereoPanSlider : public UBitmapSlider
{
public:
    StereoPanSlider(const Rect& frame, int32 style, UValue* value, UBitmap* handle, UBitmap* background,
                    const UPoint& origin)
        : UBitmapSlider(frame, style, value, handle, background, origin)
    {
        setFlag(UWindow::kTakesRightClick, true);
    }
};

bool stereoPanContextClick()
{
    return UController::instance().getClickButtons() == 4;
}

// The scheme's colour wins; the standard index serves when there is no scheme or it lacks the
// name.
UColor stereoPanColor(const char* name, int standardIndex)
{
    UColor color;
    if (UScheme* scheme = UScheme::getDefault())
        if (scheme->findColor(name, color)) return color;
    return UColor(standardIndex);
}

// Sets a value to n inside one edit bracket.
void stereoPanWrite(UValue* value, int32 n)
{
    value->beginEdit();
    value->editValue(n);
    value->endEdit();
}

// Shared by both views that offer the mode menu. "ContextMenu" fills the menu with items tagged by
// mode number, and "MenuSelect" writes the chosen tag straight back as the mode.
bool stereoPanModeMenu(FMessage& message, UValue* mode, CmObject* target)
{
    if (message.isMessage("ContextMenu"))
    {
        auto* menu = static_cast<UMenu*>(message.getObject("Menu"));
        if (!menu) return false;
        QebStereoPanner::addModeItems(menu, mode, target);
        return true;
    }
    if (message.isMessage("MenuSelect"))
    {
        if (mode) mode->editValue(static_cast<int32>(message.getInt("Tag")));
        return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------- QebStereoPanner

QebStereoPanner::QebStereoPanner(const Rect& frame, int32 controlStyle, UValue* leftPosition,
                                 UValue* rightPosition, UValue* stereoMode, UBitmap* handleBitmap,
                                 UBitmap* backgroundBitmap)
    : UControl(frame, nullptr, 0, 0, 1), left(leftPosition), right(rightPosition), mode(stereoMode),
      handle(handleBitmap), background(backgroundBitmap), style(controlStyle)
{
    // Each value may be null. The destructor undoes this registration for those still held;
    // update() has already cleared any that were destroyed.
    for (UValue* value : {left, right, mode})
        if (value) value->addDependent(this);
    // Kept for the control's lifetime, because every later layOut() and paint() uses the bitmaps
    // again.
    if (handle) handle->retain();
    if (background) background->retain();
    setFlag(UWindow::kTakesRightClick, true);
    // Comes last, since it reads the mode, the style and both bitmaps.
    layOut();
}

QebStereoPanner::~QebStereoPanner()
{
    for (UValue* value : {left, right, mode})
        if (value) value->removeDependent(this);
    if (handle) handle->releaseRef();
    if (background) background->releaseRef();
}

int32 QebStereoPanner::getMode() const
{
    // Without a mode value the result is -1, which matches no layout, so the control stays empty.
    return mode ? mode->getValue() : -1;
}

void QebStereoPanner::addModeItems(UMenu* menu, UValue* modeValue, CmObject* target)
{
    QebStereoPanTypeValue modes;
    const int32 current = modeValue ? modeValue->getValue() : -1;
    // The tag of an item is the mode itself, which is what the menu handler writes. A current mode
    // outside the offered range leaves no item checked.
    for (int32 m = modes.getMin(); m <= modes.getMax(); ++m)
    {
        UCommandMenuItem* item = menu->addCommandItem(QebStereoPanTypeValue::nameOf(m), m, target);
        if (item && m == current) item->setChecked(true);
    }
}

// Walks from the value to the device that controls it and flips that device's bypass: 0 becomes 1,
// anything else becomes 0. True only when a bypass value was found and written.
bool QebStereoPanner::switchBypassOf(UValue* value)
{
    CmObject* owner = value ? value->getController() : nullptr;
    if (!owner || !owner->isA("PDevice")) return false;
    UValue* bypass = static_cast<PDeviceNode*>(owner)->findValueByPath("bypass");
    if (!bypass) return false;
    bypass->editValue(bypass->getValue() == 0 ? 1 : 0);
    return true;
}

// Discards all subviews and builds those of the current mode, so pointers to earlier sliders must
// not be kept across a mode change.
void QebStereoPanner::layOut()
{
    removeAllViews();
    invalidate();
    const int32 w = getWidth();
    const int32 h = getHeight();
    const int32 sliderStyle = style | 8;
    const auto slider = [&](const Rect& r, UValue* value, const UPoint& origin)
    { return new StereoPanSlider(r, sliderStyle, value, handle, background, origin); };
    switch (getMode())
    {
    case 1:
        // Mode 1 adds no subviews, as paint() draws it. The positions a command click restores are
        // set here: left at its minimum, right at its maximum, the full range.
        if (left) resetLeft = left->getMin();
        if (right) resetRight = right->getMax();
        computeRange();
        break;
    case 0:
    {
        if (!handle) break;
        const Rect r(0, 0, w, h - 1);
        // Two sliders with one free row between them: a height of 21 gives half = 10, so they span
        // 0 to 10 and 11 to 21.
        const int32 half = (h - 1) / 2;
        addView(new UImage(URect(r), background));
        if (!handle->hasKeyColor())
        {
            addView(slider(Rect(0, 0, w, half), left, UPoint(0, 0)));
            addView(slider(Rect(0, half + 1, w, 2 * half + 1), right, UPoint(0, half + 1)));
        }
        else
        {
            // With a key colour each slider is 6 high but sits 2 above the top of a container 3
            // high, so only its rows 2 to 4 fall inside. This layout does not depend on the
            // control's height.
            auto* top = new UView(Rect(0, 0, w, 3));
            top->addView(slider(Rect(0, -2, w, 4), left, UPoint(0, 0)));
            addView(top);
            auto* bottom = new UView(Rect(0, 3, w, 6));
            bottom->addView(slider(Rect(0, -2, w, 4), right, UPoint(0, 4)));
            addView(bottom);
        }
        break;
    }
    case 2:
        // Balance needs one position, and the left value carries it.
        if (handle) addView(slider(Rect(0, 0, w, h), left, UPoint(0, 0)));
        break;
    default:
        break;
    }
    redraw();
}

void QebStereoPanner::computeRange()
{
    if (!left || !right) return;
    const int32 w = getWidth();
    int32 a = static_cast<int32>(std::trunc(w * left->getNormalized() + 0.5f));
    int32 b = static_cast<int32>(std::trunc(w * right->getNormalized() + 0.5f));
    reversed = b < a;
    if (reversed) std::swap(a, b);
    range = URect(a, 0, b, handle ? handle->getHeight() : getHeight() - 1);
    if (handle && handle->hasKeyColor())
    {
        range.top += 2;
        range.bottom -= 2;
    }
}

// Tells whether x is nearer the end that belongs to the left value. For a range of 25..75 the
// middle is 50: x = 30 means the left value normally, and the right value when reversed. Relies on
// the last computeRange().
bool QebStereoPanner::leftEndAt(int32 x) const
{
    const bool leftHalf = x < (range.left + range.right) / 2;
    return leftHalf != reversed;
}

bool QebStereoPanner::draw(const Rect& update)
{
    // paint() dereferences both positions, so a control that has lost a value draws nothing.
    if (!left || !right || !mode) return true;
    if (getMode() != 1) return UControl::draw(update);
    UDrawPort port(this);
    paint(port);
    return true;
}

bool QebStereoPanner::redrawRect(const Rect& r)
{
    if (getMode() != 1) return UControl::redrawRect(r);
    if (!isVisible()) return true;
    // While drawing is deferred the area is only marked invalid, and nothing is painted now.
    if (isDeferredDrawing()) return invalidRect(r);
    if (left && right && mode)
    {
        UDrawPort port(this, new UOffscreen(this, r), &r, UBitmap::kPlain);
        paint(port);
    }
    presentDrawnArea(r);
    return true;
}

// Needs left and right to be non-null; both callers check. The range is computed afresh because
// the values may have moved since the last call.
void QebStereoPanner::paint(UDrawDevice& port)
{
    computeRange();
    const int32 w = getWidth();
    const int32 h = getHeight();
    if (background)
        port.drawBitmapRect(background, Rect(0, 0, w, h), Rect(0, 0, w, h), UBitmap::kPlain);
    else
    {
        port.setFillColor(0);
        port.fillRect(Rect(0, 0, w, h));
    }
    const UColor color =
        reversed ? stereoPanColor("panRangeInvert", 12) : stereoPanColor("panRangeNormal", 18);
    // A disabled panner shows no bar, and its handles are drawn in the disabled style.
    if (left->isEnabled())
    {
        port.setBrush(UBrush(color));
        port.fillRect(range);
    }
    if (handle)
    {
        const int32 hw = handle->getWidth();
        const int32 hh = handle->getHeight();
        const int32 transfer = left->isEnabled() ? UBitmap::kPlain : UBitmap::kDisabled;
        // Both handles lie inward from the ends of the range. When it is narrower than two handles
        // they overlap, with the one at range.left on top.
        port.drawBitmapRect(handle, Rect(0, 0, hw, hh), Rect(range.right - hw, 0, range.right, hh), transfer);
        port.drawBitmapRect(handle, Rect(0, 0, hw, hh), Rect(range.left, 0, range.left + hw, hh), transfer);
    }
    else
    {
        UPen pen(19);
        pen.setWidth(2);
        port.setPen(pen);
        port.moveTo(Point(range.right, 0));
        port.lineTo(Point(range.right, h - 2));
        port.moveTo(Point(range.left, 0));
        port.lineTo(Point(range.left, h - 2));
    }
}

bool QebStereoPanner::onMouseEnter(const Point&)
{
    if (getMode() == 1) UController::instance().setCursor(1, this);
    return true;
}

bool QebStereoPanner::onMouseLeave(const Point&)
{
    if (getMode() == 1) UCursor::showArrow();
    return true;
}

bool QebStereoPanner::onMouseDown(const Point& where)
{
    // Tested before the enabled state, so the menu also opens on a disabled panner.
    if (stereoPanContextClick())
    {
        ViewPopupContextMenu(this, true);
        return true;
    }
    if (UController::instance().getModifiers() == (UController::kShift | UController::kOption))
        switchBypassOf(left);
    if (!left || !left->isEnabled()) return true;
    const int32 m = getMode();
    // The slider subviews handle the click in these modes.
    if (m == 0 || m == 2) return UView::onMouseDown(where);
    if (m != 1 || !right) return true;
    if (UController::instance().getModifiers() & UController::kCommand)
    {
        // Comparing first avoids an empty edit bracket on a value that is already at its reset
        // position.
        if (left->getValue() != resetLeft) stereoPanWrite(left, resetLeft);
        if (right->getValue() != resetRight) stereoPanWrite(right, resetRight);
        return true;
    }
    dragRange(where);
    return true;
}

// Drags the range in mode 1 until the button is released. A plain drag moves both ends, shift
// changes the width symmetrically, and option alone moves the nearer end. Shift takes precedence
// over option, and the choice is made once, so it holds even if the ends cross during the drag.
void QebStereoPanner::dragRange(const Point& where)
{
    ControlTracking::Hold holdView(this);
    const int32 modifiers = UController::instance().getModifiers();
    const bool widthMode = (modifiers & UController::kShift) != 0;
    bool movesLeft = true;
    bool movesRight = true;
    if (!widthMode && (modifiers & UController::kOption))
    {
        movesLeft = leftEndAt(where.x);
        movesRight = !movesLeft;
    }
    const float w = static_cast<float>(std::max(1, getWidth()));
    const float a0 = left->getNormalized();
    const float b0 = right->getNormalized();
    float a = a0;
    float b = b0;
    // update() can null the members while the loop runs. These copies, each under a hold, make
    // sure that the edits begun below are ended on the same objects.
    UValue* l = left;
    UValue* r = right;
    ControlTracking::Hold holdLeft(l);
    ControlTracking::Hold holdRight(r);
    l->beginEdit();
    r->beginEdit();
    UCursor::showArrow();
    // Maps 0..1 to the value's own range and truncates towards zero: for -100 to 100, 0.75 gives
    // 50.
    const auto written = [](UValue* value, float n)
    { return static_cast<int32>(std::trunc((value->getMax() - value->getMin()) * n + value->getMin())); };
    while (ControlTracking::mouseStillDown())
    {
        const Point m = ControlTracking::mouseIn(this);
        // Offsets are measured from the click and added to the starting positions, so rounding
        // never accumulates. Vertical movement counts a quarter: at width 200, 20 pixels right or
        // 80 pixels up each give 0.1.
        const float dx = static_cast<float>(m.x - where.x) / w;
        const float dy = static_cast<float>(where.y - m.y) / w * 0.25f;
        float na = a0 + dx + dy;
        // Sideways movement shifts both ends together in a plain drag, while upward movement pulls
        // them towards each other. With 0.2 and 0.8, dx = 0.1 gives 0.3 and 0.9, but dy = 0.1
        // gives 0.3 and 0.7. In width mode both directions act like dy.
        float nb = widthMode ? b0 - dx - dy : b0 + dx - dy;
        if (widthMode)
        {
            // If either end would leave 0..1, both keep their last accepted positions. Clamping
            // one alone would break the symmetry.
            if (na < 0.0f || na > 1.0f || nb < 0.0f || nb > 1.0f)
            {
                na = a;
                nb = b;
            }
        }
        else
        {
            na = std::clamp(na, 0.0f, 1.0f);
            nb = std::clamp(nb, 0.0f, 1.0f);
        }
        // Writes only on a change, so a mouse at rest causes no edits. The member is tested
        // because its value may have gone since the last pass.
        if (movesLeft && na != a && left) left->editValue(written(left, na));
        if (movesRight && nb != b && right) right->editValue(written(right, nb));
        if (movesLeft) a = na;
        if (movesRight) b = nb;
        ControlTracking::idleStep();
    }
    l->endEdit();
    r->endEdit();
}

bool QebStereoPanner::notify(FMessage& message)
{
    if (message.isMessage("ContextMenu") && message.getObject("Menu"))
        return stereoPanModeMenu(message, mode, this);
    if (message.isMessage("MenuSelect")) return stereoPanModeMenu(message, mode, this);
    if (message.isMessage("Wheel"))
    {
        // Outside mode 1, or when disabled, the wheel message is consumed without an effect.
        if (!left || !right || !left->isEnabled() || getMode() != 1) return true;
        const float step = (UController::instance().getModifiers() & UController::kShift) ? 0.002f : 0.01f;
        const Point m = ControlTracking::mouseIn(this);
        UValue* end = leftEndAt(m.x) ? left : right;
        end->beginEdit();
        // A positive distance lowers the position: 3 units take 0.5 to 0.47, or to 0.494 with
        // shift. Only the end nearer the mouse moves.
        end->setNormalized(std::clamp(
            end->getNormalized() - static_cast<float>(message.getFloat("Distance")) * step, 0.0f, 1.0f));
        end->endEdit();
        return true;
    }
    return UControl::notify(message);
}

// Takes the member by reference so that registration and pointer go together. The caller makes
// sure it is not null.
void QebStereoPanner::forget(UValue*& value)
{
    value->removeDependent(this);
    value = nullptr;
}

void QebStereoPanner::update(CmObject* sender, int32 code)
{
    if (sender && (sender == left || sender == right || sender == mode))
    {
        if (code == UValue::kChanged)
        {
            // A new mode needs other subviews. A new position needs a repaint only in mode 1,
            // where no slider shows it.
            if (sender == mode)
                layOut();
            else if (getMode() == 1)
                redraw();
            return;
        }
        if (code == UValue::kDestroyed)
        {
            // Separate tests rather than a chain, so a value that serves in two roles is cleared
            // from both.
            if (sender == left) forget(left);
            if (sender == right) forget(right);
            if (sender == mode) forget(mode);
        }
    }
    UControl::update(sender, code);
}

// ---------------------------------------------------------------- QebStereoStdPanner

QebStereoStdPanner::QebStereoStdPanner(const Rect& frame, int32 controlStyle, UValue* leftPosition,
                                       UBitmap* handleBitmap, UBitmap* backgroundBitmap, const UPoint& origin)
    : UControl(frame, nullptr, 0, 0, 1)
{
    // The slider covers the whole control in local coordinates. It is the only subview added here,
    // and onMouseDown() finds it as the first one.
    addView(new StereoPanSlider(Rect(0, 0, frame.right - frame.left, frame.bottom - frame.top), controlStyle,
                                leftPosition, handleBitmap, backgroundBitmap, origin));
}

bool QebStereoStdPanner::onMouseDown(const Point& where)
{
    UView* first = getFirstSubView();
    // Needs exactly shift and option; any further modifier lets the click go on to the slider.
    // Once the slider has a value the click is consumed, whether or not a bypass was found.
    if (UController::instance().getModifiers() == (UController::kShift | UController::kOption) && first &&
        first->isA("UControl"))
    {
        if (UValue* value = static_cast<UControl*>(first)->getValue())
        {
            QebStereoPanner::switchBypassOf(value);
            return true;
        }
    }
    return UView::onMouseDown(where);
}

// ---------------------------------------------------------------- QebStereoDisplayPanner

QebStereoDisplayPanner::QebStereoDisplayPanner(const Rect& frame, UValue* leftPosition, UValue* rightPosition,
                                               UValue* stereoMode)
    : UView(frame), left(leftPosition), right(rightPosition), mode(stereoMode)
{
    for (UValue* value : {left, right, mode})
        if (value) value->addDependent(this);
    layOut();
}

QebStereoDisplayPanner::~QebStereoDisplayPanner()
{
    for (UValue* value : {left, right, mode})
        if (value) value->removeDependent(this);
}

// Modes 0 and 1 get a box for each position, mode 2 a single box for the left one, and any other
// mode none.
void QebStereoDisplayPanner::layOut()
{
    removeAllViews();
    const int32 m = mode ? mode->getValue() : -1;
    const int32 w = getWidth();
    const int32 h = getHeight();
    UScheme* scheme = UScheme::getDefault();
    // Without a scheme the box keeps its own font and colour; `less` selects the colour that sets
    // the right position apart.
    const auto box = [&](const Rect& r, UValue* value, int32 fontIndex, bool less, uint8 alignment)
    {
        auto* made = new UValueBox(URect(r), value, 0x8400);
        if (scheme)
        {
            UFont font(scheme->getFont(fontIndex));
            font.setMode(0);
            UColor color = scheme->getBrush(13).getColor();
            if (less) scheme->findColor("datafieldless", color);
            font.setColor(color);
            made->setFont(font);
        }
        made->setAlignment(alignment);
        addView(made);
    };
    constexpr uint8 kLeft = 0x1;
    constexpr uint8 kRight = 0x2;
    constexpr uint8 kCentre = 0;
    if (m == 0 || m == 1)
    {
        // Below 17 pixels of height the boxes stand side by side, otherwise one above the other.
        // Stacked boxes are centred when the width is 20 or less.
        if (h < 17)
        {
            box(Rect(0, 0, w / 2, h), left, 3, false, kLeft);
            box(Rect(w / 2 + 1, 0, w + 1, h), right, 3, true, kRight);
        }
        else
        {
            const bool wide = w > 20;
            box(Rect(0, 0, w, h / 2), left, 3, false, wide ? kLeft : kCentre);
            box(Rect(0, h / 2, w, h / 2 + h / 2), right, 3, true, wide ? kRight : kCentre);
        }
    }
    else if (m == 2)
        box(Rect(0, 0, w, h), left, h < 11 ? 3 : 2, false, kCentre);
}

bool QebStereoDisplayPanner::onMouseDown(const Point& where)
{
    if (stereoPanContextClick())
    {
        ViewPopupContextMenu(this, true);
        return true;
    }
    return UView::onMouseDown(where);
}

bool QebStereoDisplayPanner::notify(FMessage& message)
{
    // A request that carries no menu goes to the base class, so the shared handler gets only those
    // it can fill.
    if (message.isMessage("ContextMenu") && !message.getObject("Menu")) return UView::notify(message);
    if (message.isMessage("ContextMenu") || message.isMessage("MenuSelect"))
        return stereoPanModeMenu(message, mode, this);
    return false;
}

void QebStereoDisplayPanner::update(CmObject* sender, int32 code)
{
    if (!sender) return;
    // Position changes need no action here, since each box was given its value directly.
    if (code == UValue::kChanged && sender == mode)
    {
        layOut();
        return;
    }
    if (code != UValue::kDestroyed) return;
    // Checks all three, because one value may fill more than one role.
    for (UValue** value : {&left, &right, &mode})
        if (*value == sender)
        {
            (*value)->removeDependent(this);
            *value = nullptr;
        }
}
