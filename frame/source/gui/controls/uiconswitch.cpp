#include "gui/controls/uiconswitch.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/urect.h"

CM_IMPLEMENT_CLASS(UIconSwitch, USwitch, 0);
CM_IMPLEMENT_CLASS(UBlinkSwitch, USwitch, 0);
CM_IMPLEMENT_CLASS(UCustomSwitch, USwitch, 0);

using Veltraxon::Point;
using Veltraxon::Rect;

// ============================================================ UIconSwitch

UIconSwitch::UIconSwitch(const Rect& frame, UBitmap* bitmap, UBitmap* newIcon, int32 style, UValue* value)
    : USwitch(frame, value, bitmap, style), icon(newIcon)
{
    if (icon) icon->retain();
}

UIconSwitch::UIconSwitch(const Rect& frame, UBitmap* bitmap, UBitmap* newIcon, int32 style)
    : USwitch(frame, bitmap, style), icon(newIcon)
{
    if (icon) icon->retain();
}

UIconSwitch::UIconSwitch(const UIconSwitch& other)
    : USwitch(other), iconOffset(other.iconOffset), icon(other.icon)
{
    if (icon) icon->retain();
}

UIconSwitch::~UIconSwitch()
{
    if (icon) icon->releaseRef();
}

void UIconSwitch::setIcon(UBitmap* newIcon)
{
    if (newIcon) newIcon->retain();
    if (icon) icon->releaseRef();
    icon = newIcon;
    if (isAttached() && isVisible()) draw(Rect(0, 0, getWidth(), getHeight()));
}

bool UIconSwitch::draw(const Rect&)
{
    UDrawPort port(this);
    // The frame keeps its normal look; only the icon shows the disabled state.
    drawFrame(port, UBitmap::kPlain);
    if (!icon) return true;
    Rect placed(0, 0, icon->getWidth(), icon->getHeight());
    placed.center(Rect(0, 0, getWidth(), getHeight()));
    placed.offset(iconOffset.x, iconOffset.y);
    port.drawBitmap(icon, Point(placed.left, placed.top),
                    getValue()->isEnabled() ? UBitmap::kKeyWhite : UBitmap::kDisabledTint);
    return true;
}

// =========================================================== UBlinkSwitch

UBlinkSwitch::UBlinkSwitch(const Rect& frame, UBitmap* bitmap, UValue* value, UValue* blink)
    : USwitch(frame, value, bitmap, kBlinkStyle), blinkValue(blink)
{
    if (blinkValue)
    {
        blinkValue->addDependent(this);
        applyBlinkRule();
    }
}

UBlinkSwitch::UBlinkSwitch(const UBlinkSwitch& other) : USwitch(other), blinkValue(other.blinkValue)
{
    // The copy starts idle and blinks by its own registration.
    flags &= ~kBlinking;
    setPressed(false);
    if (blinkValue)
    {
        blinkValue->addDependent(this);
        applyBlinkRule();
    }
}

UBlinkSwitch::~UBlinkSwitch()
{
    if (isBlinking()) UController::instance().removeIdleClient(this);
    flags &= ~kBlinking;
    if (blinkValue) blinkValue->removeDependent(this);
    blinkValue = nullptr;
}

void UBlinkSwitch::applyBlinkRule()
{
    if (!blinkValue) return;
    UValue* v = getValue();
    const bool on = v->getValue() != v->getMin();
    const bool waiting = blinkValue->getValue() == blinkValue->getMin();
    if (!isBlinking() && on && waiting)
    {
        UController::instance().addIdleClient(this);
        flags |= kBlinking;
    }
    else if (isBlinking() && !(on && waiting))
        stopBlinking(true);
}

void UBlinkSwitch::stopBlinking(bool redraw)
{
    flags &= ~kBlinking;
    UController::instance().removeIdleClient(this);
    setPressed(false);
    if (redraw) redrawWhole();
}

void UBlinkSwitch::update(CmObject* subject, int32 message)
{
    if (blinkValue && subject == blinkValue && message == UValue::kDestroyed)
    {
        // Never touched again after this.
        if (isBlinking())
        {
            flags &= ~kBlinking;
            UController::instance().removeIdleClient(this);
        }
        blinkValue->removeDependent(this);
        blinkValue = nullptr;
        return;
    }
    if (message == UValue::kChanged) applyBlinkRule();
    USwitch::update(subject, message);
}

bool UBlinkSwitch::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        const int64 phase = UController::getSystemTime() % kPeriodMilliseconds;
        const uint32 before = flags;
        setPressed(phase > kPeriodMilliseconds / 2);
        if (flags != before) redrawWhole();
        return true;
    }
    return USwitch::notify(message);
}

// ========================================================== UCustomSwitch

UCustomSwitch::UCustomSwitch(const Rect& frame, UValue* value, DrawProc proc, int32 style, UBitmap* bitmap)
    : USwitch(frame, value, bitmap, style), drawProc(proc)
{
}

UCustomSwitch::UCustomSwitch(const Rect& frame, DrawProc proc, int32 style, UBitmap* bitmap)
    : USwitch(frame, bitmap, style), drawProc(proc)
{
}

bool UCustomSwitch::draw(const Rect& update)
{
    if (bitmap) USwitch::draw(update);
    if (!drawProc) return true;
    UDrawPort port(this);
    drawProc(port, URect(0, 0, getWidth(), getHeight()), getPressState() == 1, getValue());
    return true;
}
