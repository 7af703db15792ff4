/*
 * Draws and tracks a push button through the theme, and builds on it a button that opens online
 * help. A mouse press is followed in a loop inside onMouseDown; a release inside the view and the
 * Return key both end in pressValue, which sets the bound value. The help button reacts to that
 * value in update and opens its page from there. The pulse passes through three methods: attached
 * resets it and creates the timer, the first draw starts its clock, and timer messages move
 * pulseTick on before they redraw.
 */
#include "gui/controls/utextbutton.h"

#include "base/messages/fmessage.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/uthemebutton.h"
#include "gui/controls/utracking.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/udrawrecord.h"
#include "gui/graphics/ufonttable.h"
#include "gui/help/uonlinehelp.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "gui/windows/utimer.h"

CM_IMPLEMENT_CLASS(UTextButton, UControl, 0);

using Platform::Theme;
using Platform::ThemeButton;
using Platform::ThemeButtonKind;
using Platform::ThemeButtonState;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// The theme's push-button heights; -1 until the first button reads them.
int32 pushButtonHeight = -1;
// Filled together with pushButtonHeight, so the test of that one variable in readHeights covers
// both.
int32 smallPushButtonHeight = -1;

void readHeights()
{
    if (pushButtonHeight != -1) return;
    pushButtonHeight = ThemeButtons::metric(Theme::kMetricPushButtonHeight, 20);
    smallPushButtonHeight = ThemeButtons::metric(Theme::kMetricSmallPushButtonHeight, 17);
}

// The pulse's clock: seconds on the controller's clock, so that the look at
// a moment can be reproduced.
double nowSeconds()
{
    return double(UController::getSystemTime()) / 1000.0;
}

UScheme& textButtonScheme()
{
    return *UScheme::getDefault();
}

} // namespace

UTextButton::UTextButton(const Rect& frame, int32 newStyle, UValue* value, const char16* text)
    : UControl(frame, text, value)
{
    init(newStyle);
    // The size is set once the base class is built. A virtual call in a constructor stops at this
    // class, so an override of setFrameRect in a derived class does not run here.
    if (frame.isEmpty())
        setFrameRect(Rect(0, 0, textButtonScheme().getMetric(2), textButtonScheme().getMetric(1)), false);
}

UTextButton::UTextButton()
{
    init(0);
}

// The timer pointer keeps its null default, since a timer reports to one button only. The pressed
// flag is cleared so that a copy taken during a press does not look held down.
UTextButton::UTextButton(const UTextButton& other)
    : UControl(other), isDefault(other.isDefault), style(other.style), windowActive(other.windowActive),
      pulseStart(other.pulseStart), pulseTick(other.pulseTick)
{
    setFlag(kHilited, false);
}

void UTextButton::init(int32 newStyle)
{
    style = newStyle;
    setWantsFocus(true);
    readHeights();
}

// Covers a button destroyed without removed() being called; removed() nulls the pointer, so the
// timer is never destroyed twice.
UTextButton::~UTextButton()
{
    if (timer)
    {
        timer->clearReceiver();
        UTimer::destroy(timer);
        timer = nullptr;
    }
}

int32 UTextButton::getPushButtonHeight()
{
    readHeights();
    return pushButtonHeight;
}

int32 UTextButton::getSmallPushButtonHeight()
{
    readHeights();
    return smallPushButtonHeight;
}

// Both limits belong to the larger kind. With heights 20 and 17, a height of 20 gives 0, 19 down
// to 17 give 26, and 16 gives 27.
int32 UTextButton::kindForHeight(int32 h)
{
    readHeights();
    if (h >= pushButtonHeight) return 0;
    return h < smallPushButtonHeight ? 27 : 26;
}

UFont UTextButton::getTitleFont()
{
    UFontTable* table = UFontTable::instance();
    UFont font = table && table->getDefaultFont() ? UFont(*table->getDefaultFont())
                                                  : UFont(textButtonScheme().getFont(1));
    int32 size = kTitleSize;
    if (getHeight() < textButtonScheme().getMetric(1)) size = kSmallTitleSize;
    // Keeps the title two units lower than the view, whichever size was chosen above: a view 12
    // high gets size 10.
    if (getHeight() - 2 < size) size = getHeight() - 2;
    font.setSize(size);
    return font;
}

bool UTextButton::draw(const Rect&)
{
    Rect r = getSizeRect();
    r.inset(kInset);
    UDrawPort port(this);
    port.prepare();
    // The device rectangle serves only to choose the kind; the button itself is drawn with the
    // view's own rectangle.
    const Rect device = ThemeButtons::toDevice(port, r);

    const bool enabled = isControlEnabled();
    ThemeButton button;
    // Inactive is tested first, so a disabled button or one in an inactive window never shows as
    // pressed.
    button.state = !enabled || !windowActive ? ThemeButtonState::Inactive
                   : isPressed()             ? ThemeButtonState::Pressed
                                             : ThemeButtonState::Active;
    switch (kindForHeight(device.getHeight()))
    {
    case 26:
        button.kind = ThemeButtonKind::SmallPushButton;
        break;
    case 27:
        button.kind = ThemeButtonKind::MiniPushButton;
        break;
    default:
        button.kind = ThemeButtonKind::PushButton;
        break;
    }
    button.on = true;
    // A default button loses its default look while it is held down, but its pulse clock runs on.
    button.isDefault = isDefault && !isPressed();
    button.focused = isFocusView();
    if (isDefault)
    {
        // Start and tick are set to the same moment, so the first face is drawn at 0 seconds. With
        // a start of 12.0 and a last tick of 12.3, later draws use 0.3.
        if (pulseStart < 0) pulseStart = pulseTick = nowSeconds();
        button.pulseSeconds = pulseTick - pulseStart;
    }
    ThemeButtons::draw(port, r, button);

    UFont font = getTitleFont();
    uint32_t rgb = 0;
    Theme::current().getTextColor(
        enabled && windowActive ? Theme::kTextPushButtonActive : Theme::kTextPushButtonInactive, rgb);
    font.setColor(UColor::fromRgb(rgb));
    font.setMode(0);
    port.setFont(font);
    Rect text = r;
    text.top += 1;
    port.drawString(title.text16(), text, 0, 0);
    return true;
}

bool UTextButton::notify(FMessage& message)
{
    if (message.isMessage("Timer") && isDefault)
    {
        // Before the first draw there is no pulse to move on; that draw sets both times itself.
        if (pulseStart >= 0) pulseTick = nowSeconds();
        redrawRect(getSizeRect());
        return true;
    }
    if (message.isMessage("Wheel")) return false;
    return UControl::notify(message);
}

bool UTextButton::windowActivated(bool active)
{
    windowActive = active;
    invalidate();
    return UControl::windowActivated(active);
}

bool UTextButton::redrawRect(const Rect& r)
{
    if (!isVisible()) return false;
    // With deferred drawing the area is only marked. Otherwise the window is updated at once,
    // which lets the tracking loop in onMouseDown show each change while it still holds control.
    if (isDeferredDrawing()) return invalidRect(r);
    invalidRect(r);
    if (UWindow* window = getWindow()) window->updateNow(false);
    return true;
}

void UTextButton::redrawWhole()
{
    redrawRect(Rect(0, 0, getWidth(), getHeight()));
}

void UTextButton::pressValue()
{
    if (UValue* v = getValue()) v->setValueAndUpdate(getMax());
}

bool UTextButton::onMouseDown(const Point&)
{
    // Without a value the click is left to others, while a disabled button consumes it without any
    // effect.
    if (!getValue()) return false;
    if (!isControlEnabled()) return true;
    ControlTracking::Hold hold(this);
    const bool hadWindow = getWindow() != nullptr;
    setFlag(kHilited, true);
    redrawWhole();
    uint32 drawn = flags;
    while (ControlTracking::mouseStillDown())
    {
        // The pressed look follows the mouse: leaving the view lifts the button and coming back
        // presses it again. A redraw happens only when the flags differ from those last drawn.
        const Point p = ControlTracking::mouseIn(this);
        setFlag(kHilited, Rect(0, 0, getWidth(), getHeight()).pointInside(p));
        if (flags != drawn)
        {
            redrawWhole();
            drawn = flags;
        }
        ControlTracking::idleStep();
        // The idle step can run code that takes the button out of its window. Tracking then ends
        // without a press being reported.
        if (hadWindow && !getWindow()) return true;
    }
    // Read before the flag is cleared, as it decides whether the release counts. The value is set
    // last, when the button is already drawn released.
    const bool inside = isPressed();
    setFlag(kHilited, false);
    redrawWhole();
    if (inside) pressValue();
    return true;
}

bool UTextButton::onKeyDown(const UKeyCode& key)
{
    if (key.virtualKey != UKeyCode::kReturn || !getValue()) return false;
    pressValue();
    return true;
}

void UTextButton::onFocusIn()
{
    invalidate();
    if (UWindow* window = getWindow()) window->updateNow(false);
}

void UTextButton::onFocusOut()
{
    onFocusIn();
}

void UTextButton::setTitle(const char16* text)
{
    UControl::setTitle(text);
    redrawWhole();
}

bool UTextButton::setFrameRect(const Rect& newFrame, bool redraw)
{
    // The old area has to be marked before the base class stores the new frame, because both the
    // size and the window position are taken from the present one.
    if (newFrame != frame && isVisible())
        if (UWindow* window = getWindow())
        {
            // The theme's button has no shadow beyond the view: the old
            // view area is what must go.
            Point origin(0, 0);
            toWindowCoords(origin);
            Rect old = getSizeRect();
            old.offset(origin.x - old.left, origin.y - old.top);
            window->invalidRect(old);
        }
    return UControl::setFrameRect(newFrame, redraw);
}

void UTextButton::sizeToFit(int32, int32)
{
    if (title.isEmpty()) return;
    UFont font(textButtonScheme().getFont(0));
    const int32 needed = font.getStringWidth(title.text16()) + kFitExtra;
    if (frame.getWidth() >= needed) return;
    Rect r = frame;
    // A view attached to both sides, or to neither, takes the last branch and grows around its
    // centre. A frame from 100 to 150 that needs 80 becomes 85 to 165.
    const uint32 attach = getAttachment() & (kAttachLeft | kAttachRight);
    if (attach == kAttachLeft)
        r.right = r.left + needed;
    else if (attach == kAttachRight)
        r.left = r.right - needed;
    else
    {
        r.left = (r.left + r.right - needed) / 2;
        r.right = r.left + needed;
    }
    if (parent)
        parent->setChildFrame(this, r, isVisible());
    else
        setFrameRect(r, false);
}

bool UTextButton::removed(UView* parentView)
{
    if (timer)
    {
        timer->clearReceiver();
        UTimer::destroy(timer);
        timer = nullptr;
    }
    return UControl::removed(parentView);
}

bool UTextButton::attached(UView* parentView)
{
    // The pulse begins when the button is first drawn: a dialog is built
    // before it shows, and a busy machine draws it late, so a start taken here
    // would open every dialog at a different tint.
    pulseStart = -1;
    // A button attached again without removed() in between would otherwise leave its former timer
    // behind.
    if (timer)
    {
        timer->clearReceiver();
        UTimer::destroy(timer);
    }
    // Created for every button, default or not, because setDefaultButton only sets a flag and
    // starts nothing.
    timer = new UTimer(this, 0, kPulseMilliseconds);
    return UControl::attached(parentView);
}

// ---------------------------------------------------------------------------

namespace
{
const UTranslatedString helpButtonTitle(u"Help");
} // namespace

UHelpButton::UHelpButton(const Veltraxon::Rect& frame, int32 style, UValue* value, const char16* title,
                         const char16* id)
    : UTextButton(frame, style, value, title ? title : helpButtonTitle.getText()), helpId(id ? id : u"")
{
    if (UValue* own = getValue())
    {
        own->setFormatter(this, 0, false);
        own->removeDependent(this);
    }
}

// A null id empties the stored one. The window is told even of an empty id, unlike in attached().
void UHelpButton::setHelpId(const char16* id)
{
    helpId.assign(id ? id : u"");
    if (UWindow* window = getWindow()) window->setHelpTopic(helpId.text16());
}

bool UHelpButton::attached(UView* parent)
{
    const bool result = UTextButton::attached(parent);
    // An empty id leaves the window's topic alone, since update() falls back on that topic.
    if (!helpId.isEmpty())
    {
        if (UWindow* window = getWindow()) window->setHelpTopic(helpId.text16());
        // The topic is a name no label shows: the draw record's reader holds
        // the drawn texts against it.
        if (UDrawRecord::isOn()) UDrawRecord::note("topic\t" + utf8Of(helpId));
    }
    return result;
}

void UHelpButton::update(CmObject* sender, int32 message)
{
    UValue* own = getValue();
    if (sender && sender == own && message == 1)
    {
        UOnlineHelp* help = UOnlineHelp::instance();
        // Only a value other than 0 counts as a press, so setting the value back to 0 opens no
        // help.
        if (!help || own->getValue() == 0) return;
        Veltraxon::String id(helpId);
        if (id.isEmpty())
            if (UWindow* window = getWindow()) id = window->getHelpTopic();
        if (!id.isEmpty()) help->showHelp(utf8Of(id).c_str());
        return;
    }
    UTextButton::update(sender, message);
}
