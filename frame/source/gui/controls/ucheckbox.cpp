#include "gui/controls/ucheckbox.h"

#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/uthemebutton.h"
#include "gui/controls/utracking.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"

CM_IMPLEMENT_CLASS(UCheckBoxBase, UControl, 0);
CM_IMPLEMENT_CLASS(UCustomCheckBox, UCheckBoxBase, 0);
CM_IMPLEMENT_CLASS(UCheckBox, UCustomCheckBox, 0);
CM_IMPLEMENT_CLASS(UCustomRadioButton, UCheckBoxBase, 0);
CM_IMPLEMENT_CLASS(URadioButton, UCustomRadioButton, 0);

using Platform::Theme;
using Platform::ThemeButton;
using Platform::ThemeButtonKind;
using Platform::ThemeButtonState;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

constexpr int32 kCheckBoxColorTitle = 20;
constexpr int32 kCheckBoxColorDisabledTitle = 21;
constexpr int32 kColorCross = 13;
constexpr int32 kCheckBoxTitleFont = 1;
constexpr int32 kFrameRaised = 7;
constexpr int32 kFramePressed = 8;
// What the theme kinds use when the theme has no metrics.
constexpr int32 kFallbackBoxSize = 14;

UScheme& checkBoxScheme()
{
    return *UScheme::getDefault();
}

} // namespace

// ========================================================== UCheckBoxBase

UCheckBoxBase::UCheckBoxBase(const Rect& frame, UValue* value, const char16* text)
    : UControl(frame, text, value)
{
    setWantsFocus(true);
    URect size;
    updateSizeRect(size);
    // Fitted with the base's box width of 0; the kinds with a box of their
    // own fit again once it is in force.
    UCheckBoxBase::sizeToFit(0, 0);
}

UCheckBoxBase::UCheckBoxBase()
{
    setWantsFocus(true);
}

UCheckBoxBase::UCheckBoxBase(const UCheckBoxBase& other)
    : UControl(other), font(other.font), checkFlags(other.checkFlags)
{
    setFlag(kHilited, false);
}

bool UCheckBoxBase::isOn()
{
    return getIntValue() != getMin();
}

Rect UCheckBoxBase::boxRect(int32 boxHeight)
{
    const int32 top = (getHeight() - boxHeight) / 2;
    return Rect(0, top, getBoxWidth(), top + boxHeight);
}

void UCheckBoxBase::redrawWhole()
{
    redrawRect(Rect(0, 0, getWidth(), getHeight()));
}

void UCheckBoxBase::toggle()
{
    UValue* v = getValue();
    v->setValueAndUpdate(isOn() ? getMin() : getMax());
}

UFont UCheckBoxBase::titleFont()
{
    return (checkFlags & kOwnFont) ? font : UFont(checkBoxScheme().getFont(kCheckBoxTitleFont));
}

bool UCheckBoxBase::draw(const Rect&)
{
    UDrawPort port(this);
    drawBox(port);
    drawTitle(port);
    return true;
}

void UCheckBoxBase::drawBox(UDrawPort&) {}

void UCheckBoxBase::drawTitle(UDrawPort& port)
{
    UFont f = titleFont();
    if (!isControlEnabled())
        f.setColor(checkBoxScheme().getColor(kCheckBoxColorDisabledTitle));
    else if (!(checkFlags & kOwnFont))
        f.setColor(checkBoxScheme().getColor(kCheckBoxColorTitle));
    port.setFont(f);
    TextMetrics metrics;
    port.getFontMetrics(metrics);
    const int32 ascent = int32(metrics.ascent), descent = int32(metrics.descent);
    const int32 y = ascent + (getHeight() - (ascent + descent)) / 2;
    port.drawStringAt(title.text16(), Point(getBoxWidth() + kTitleGap, y));
}

bool UCheckBoxBase::windowActivated(bool active)
{
    setCheckFlag(kWindowActive, active);
    invalidate();
    return UControl::windowActivated(active);
}

bool UCheckBoxBase::redrawRect(const Rect& r)
{
    if (!isVisible()) return false;
    if (isDeferredDrawing()) return invalidRect(r);
    if (UWindow* window = getWindow())
    {
        invalidRect(r);
        window->updateNow(false);
    }
    return true;
}

bool UCheckBoxBase::onMouseDown(const Point&)
{
    if (!isControlEnabled()) return true;
    ControlTracking::Hold hold(this);
    const bool hadWindow = getWindow() != nullptr;
    setFlag(kHilited, true);
    redrawWhole();
    bool inside = true;
    uint32 drawn = flags;
    while (ControlTracking::mouseStillDown())
    {
        const Point p = ControlTracking::mouseIn(this);
        inside = Rect(0, 0, getWidth(), getHeight()).pointInside(p);
        setFlag(kHilited, inside);
        if (flags != drawn)
        {
            redrawWhole();
            drawn = flags;
        }
        ControlTracking::idleStep();
        // The idle pass may have closed the window.
        if (hadWindow && !getWindow()) return true;
    }
    setFlag(kHilited, false);
    if (inside && !((checkFlags & kStaysOn) && isOn()))
    {
        UValue* v = getValue();
        if (checkFlags & kMomentary)
        {
            v->setValueAndUpdate(getMax());
            v->setValueAndUpdate(getMin());
        }
        else
            toggle();
    }
    redrawWhole();
    return true;
}

bool UCheckBoxBase::onKeyDown(const UKeyCode& key)
{
    if (key.virtualKey != UKeyCode::kSpace || !getValue()) return false;
    if (!isControlEnabled()) return true;
    UWindow* window = getWindow();
    if (!window || !window->isA("UModalDialog")) return false;
    if ((checkFlags & kStaysOn) && isOn()) return true;
    toggle();
    return true;
}

void UCheckBoxBase::onFocusIn()
{
    invalidate();
}

void UCheckBoxBase::onFocusOut()
{
    invalidate();
    if (UWindow* window = getWindow(); window && !isDeferredDrawing()) window->updateNow(false);
}

void UCheckBoxBase::drawFocus(bool show)
{
    if (!isControlEnabled() || !show) return;
    UDrawPort port(this);
    port.setFont(titleFont());
    Rect bounds;
    port.getStringRect(title.text16(), bounds);
    const int32 w = bounds.getWidth(), h = bounds.getHeight();
    Rect r(0, 0, w, h);
    r.offset(getBoxWidth() + kTitleGap, (getHeight() - h) / 2);
    UPen pen{UColor(0)};
    pen.width = 1;
    pen.style = 10;
    port.setPen(pen);
    port.moveTo(Point(r.left, r.top));
    port.lineTo(Point(r.right, r.top));
    port.lineTo(Point(r.right, r.bottom));
    port.lineTo(Point(r.left, r.bottom));
    port.lineTo(Point(r.left, r.top));
}

void UCheckBoxBase::sizeToFit(int32, int32)
{
    int32 width = getBoxWidth() + 1;
    if (!title.isEmpty())
    {
        UFont f(checkBoxScheme().getFont(kCheckBoxTitleFont));
        width = getBoxWidth() + kFitExtra + f.getStringWidth(title.text16());
    }
    if (width == frame.getWidth()) return;
    const Rect r(frame.left, frame.top, frame.left + width, frame.bottom);
    if (parent)
        parent->setChildFrame(this, r, isVisible());
    else
        setFrameRect(r, false);
}

void UCheckBoxBase::setFont(const UFont& newFont)
{
    font = newFont;
    checkFlags |= kOwnFont;
}

// ============================================================ theme kinds

namespace
{

ThemeButtonState stateOf(UCheckBoxBase& box)
{
    if (!box.isControlEnabled() || !(box.getCheckFlags() & UCheckBoxBase::kWindowActive))
        return ThemeButtonState::Inactive;
    return box.isPressed() ? ThemeButtonState::Pressed : ThemeButtonState::Active;
}

void drawThemeBox(UCheckBoxBase& box, UDrawPort& port, ThemeButtonKind kind, int32 boxHeight)
{
    ThemeButton button;
    button.kind = kind;
    button.state = stateOf(box);
    // The theme ticks any non-zero value, also one at the minimum.
    button.on = box.getIntValue() != 0;
    button.focused = box.isFocusView();
    ThemeButtons::draw(port, box.boxRect(boxHeight), button);
}

} // namespace

UCustomCheckBox::UCustomCheckBox(const Rect& frame, UValue* value, const char16* text)
    : UCheckBoxBase(frame, value, text)
{
}

int32 UCustomCheckBox::getBoxWidth()
{
    return ThemeButtons::metric(Theme::kMetricCheckBoxWidth, kFallbackBoxSize);
}

void UCustomCheckBox::drawBox(UDrawPort& port)
{
    drawThemeBox(*this, port, ThemeButtonKind::CheckBox,
                 ThemeButtons::metric(Theme::kMetricCheckBoxHeight, kFallbackBoxSize));
}

UCheckBox::UCheckBox(const Rect& frame, UValue* value, const char16* text)
    : UCustomCheckBox(frame, value, text)
{
    setKind(kCheckBox);
    sizeToFit(0, 0);
}

UCustomRadioButton::UCustomRadioButton(const Rect& frame, UValue* value, const char16* text)
    : UCheckBoxBase(frame, value, text)
{
    checkFlags |= kStaysOn;
}

int32 UCustomRadioButton::getBoxWidth()
{
    return ThemeButtons::metric(Theme::kMetricRadioButtonWidth, kFallbackBoxSize);
}

void UCustomRadioButton::drawBox(UDrawPort& port)
{
    drawThemeBox(*this, port, ThemeButtonKind::RadioButton,
                 ThemeButtons::metric(Theme::kMetricRadioButtonWidth, kFallbackBoxSize));
}

URadioButton::URadioButton(const Rect& frame, UValue* value, const char16* text)
    : UCustomRadioButton(frame, value, text)
{
    setKind(kRadioButton);
    sizeToFit(0, 0);
}

// ============================================================== UCrossBox

UCrossBox::UCrossBox(const Rect& frame, UValue* value, const char16* text) : UCheckBoxBase(frame, value, text)
{
}

void UCrossBox::drawBox(UDrawPort& port)
{
    const Rect box = boxRect(kBoxSize);
    const bool sunken = !isControlEnabled() || isPressed();
    checkBoxScheme().drawElement(&port, URect(box), sunken ? kFramePressed : kFrameRaised, nullptr);
    UValue* v = getValue();
    if (v->getValue() != v->getMin())
    {
        Rect cross = box;
        cross.inset(3);
        checkBoxScheme().drawCross(&port, URect(cross), checkBoxScheme().getColor(kColorCross));
    }
}

// ============================================================ bitmap kinds

UBitmapCheckBox::UBitmapCheckBox(const Rect& frame, UValue* value, const char16* text, UBitmap* newBitmap)
    : UCheckBoxBase(frame, value, text), bitmap(newBitmap)
{
    if (bitmap) bitmap->retain();
    sizeToFit(0, 0);
}

UBitmapCheckBox::~UBitmapCheckBox()
{
    if (bitmap) bitmap->releaseRef();
}

int32 UBitmapCheckBox::getBoxWidth()
{
    return bitmap ? bitmap->getWidth() : 0;
}

int32 UBitmapCheckBox::getFrameHeight()
{
    return bitmap ? bitmap->getHeight() / kFrames : 0;
}

int32 UBitmapCheckBox::getFrameIndex()
{
    int32 index = isOn() ? 3 : 0;
    if (!isControlEnabled())
        index += 2;
    else if (isPressed())
        index += 1;
    return index;
}

Rect UBitmapCheckBox::getSourceRect()
{
    const int32 fh = getFrameHeight(), index = getFrameIndex();
    return Rect(0, index * fh, getBoxWidth(), (index + 1) * fh);
}

void UBitmapCheckBox::drawBox(UDrawPort& port)
{
    if (!bitmap) return;
    const int32 fh = getFrameHeight();
    if (fh < 1) return;
    const int32 top = (getHeight() - fh) / 2;
    port.drawBitmapRect(bitmap, getSourceRect(), Rect(0, top, bitmap->getWidth(), top + fh), UBitmap::kPlain);
}

bool UBitmapCheckBox::redrawRect(const Rect& r)
{
    if (!isVisible()) return false;
    if (isDeferredDrawing()) return invalidRect(r);
    if (bitmap && bitmap->hasKeyColor())
    {
        invalidRect(r);
        if (UWindow* window = getWindow()) window->updateNow(true);
        return true;
    }
    const bool drawn = draw(r);
    presentDrawnArea(r);
    return drawn;
}

UBitmapRadioButton::UBitmapRadioButton(const Rect& frame, UValue* value, const char16* text,
                                       UBitmap* newBitmap)
    : UBitmapCheckBox(frame, value, text, newBitmap)
{
    checkFlags |= kStaysOn;
}
