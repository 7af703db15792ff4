/*
 * Ties a view to a UValue that holds the number, range and enabled state. bind() and unbind()
 * manage the control's reference and its registration as a dependent; changes then come back
 * through update(), which copies the enabled state and redraws. Wheel messages edit the value
 * inside a begin and end pair. Tool tips and value names are asked of the window's controller or
 * the value's owner before the view's own text is used. Methods here use the value without a null
 * test, so a replacement must follow every unbind() outside destruction.
 */
#include "gui/controls/ucontrol.h"

#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/object/iids.h"
#include "base/strings/fstring.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/views/geditmodifierpool.h"
#include "gui/views/uwindow.h"

#include <algorithm>

QUIVRA_DEFINE_IID(Veltraxon::IValueTouch, "5E1D7C0A93B24F6E8A4D2C71B09F3E58");

namespace
{

constexpr int32 kTwoState = 1;
constexpr int32 kReversed = 4;

const FInitializer controlEditModifiersRecord(&UControl::registerEditModifiers, "UControl");

} // namespace

UControl::UControl(const Veltraxon::Rect& frame, const char16* title, int32 number, int32 min, int32 max)
    : UView(frame, title)
{
    auto* fresh = new UIntValue(min, max);
    fresh->setValue(number);
    bind(fresh);
    // bind() holds its own reference, so the creation reference is dropped, leaving the control's.
    fresh->releaseRef();
    // bind() does not touch the view's enabled state, so it is copied here.
    setEnabled(value->isEnabled());
}

UControl::UControl(const Veltraxon::Rect& frame, const char16* title, int32 number, int32 min, int32 max,
                   int32 defaultValue)
    : UView(frame, title)
{
    auto* fresh = new UIntDefValue(min, max, defaultValue);
    fresh->setValue(number);
    bind(fresh);
    fresh->releaseRef();
    setEnabled(value->isEnabled());
}

UControl::UControl(const Veltraxon::Rect& frame, const char16* title, UValue* given) : UView(frame, title)
{
    bind(given);
    setEnabled(value->isEnabled());
}

UControl::UControl(int32 kind, const URect& rect, UValue* given, const char16* title)
    : UControl(rect, title, given)
{
    this->kind = kind;
}

UControl::UControl() : value(new UIntValue(0, 100)) {}

UControl::UControl(const UControl& other) : UView(other), kind(other.kind)
{
    // Original and copy share one value and both depend on it, so a change through either reaches
    // both.
    bind(other.value);
}

UControl::~UControl()
{
    unbind();
}

// Overwrites the pointer without releasing it, so any earlier value must be unbound first. Either
// branch leaves the control with exactly one reference: a given value is retained, while a new one
// keeps its creation reference.
void UControl::bind(UValue* newValue)
{
    if (newValue)
        newValue->retain();
    else
        newValue = new UIntValue(0, 100);
    value = newValue;
    value->addDependent(this);
}

void UControl::unbind()
{
    if (!value) return;
    // Deregisters first, because the release may destroy the value.
    value->removeDependent(this);
    value->releaseRef();
    value = nullptr;
}

void UControl::setValue(UValue* newValue)
{
    // Null passes this test and leads to a fresh 0..100 value.
    if (newValue && newValue == value) return;
    unbind();
    bind(newValue);
    // Sends the change through update(), so an attached control takes on the new value's enabled
    // state and redraws.
    if (isAttached()) value->changed(UValue::kChanged);
}

void UControl::update(CmObject* subject, int32 message)
{
    if (subject != value) return;
    if (message == UValue::kChanged)
    {
        setEnabled(value->isEnabled());
        // A disabled control gives up the window's focus, so it does not remain the focus view.
        if (!value->isEnabled())
            if (UWindow* window = getWindow(); window && window->hasFocus(this)) window->setFocus(nullptr);
        redrawRect(Veltraxon::Rect(0, 0, getWidth(), getHeight()));
    }
    else if (message == 2)
    {
        value->removeDependent(this);
        // The value is on its way out: the last reference is its owner's.
        if (value->getRefCount() > 1) value->releaseRef();
        // Puts a 0..100 value in place at once, so the other methods still find one after the old
        // value goes.
        value = new UIntValue(0, 100);
        value->addDependent(this);
    }
}

// True means the wheel message was used up. Disabled and two-state values answer false and leave
// it to others.
bool UControl::notify(FMessage& message)
{
    if (!message.isMessage("Wheel")) return false;
    if (message.getInt("Axis") == 2) return true; // horizontal movement reaches no enclosing view
    if (!value->isEnabled() || value->getKind() == kTwoState) return false;
    value->beginEdit();
    int64 delta = message.getInt("Distance");
    if (value->getKind() == kReversed) delta = -delta;
    // Wide ranges move by a share of the range per unit of distance: from 0.5, a distance of 3
    // gives 0.53, or 0.506 with Shift. Spans up to 149 and display-only values move one step per
    // message, and only the sign of the distance matters.
    if (!value->isDisplayOnly() && value->getMax() - value->getMin() > 149)
    {
        const bool fine = (UController::instance().getModifiers() & UController::kShift) != 0;
        const double step = fine ? 0.002 : 0.01;
        // Clamped so a large distance stops at the end of the range.
        const double n = std::clamp(value->getNormalized() + double(delta) * step, 0.0, 1.0);
        value->setNormalized(static_cast<float>(n));
        value->update();
    }
    else if (delta < 0)
        value->decrement();
    else
        value->increment();
    // One begin and one end per message: the bracket always closes.
    value->endEdit();
    return true;
}

bool UControl::registerEditModifiers()
{
    // Command-click puts a control back to its default value.
    if (GEditModifierPool::find("Controls")) return true;
    auto* group = new GEditModifiers("Controls");
    group->addAction("Reset to Default Value", UController::kCommand);
    return GEditModifierPool::add(group);
}

bool UControl::handleResetClick()
{
    UController& controller = UController::instance();
    // Exactly this one button state qualifies; a combination of buttons does not.
    if (controller.getClickButtons() != 1) return false;
    if (!GEditModifierPool::isHeld("Controls", "Reset to Default Value")) return false;
    return value->resetToDefault();
}

void UControl::getToolTip(Veltraxon::String& out, const Veltraxon::Point& where)
{
    CmObject* receiver = nullptr;
    if (UWindow* window = getWindow()) receiver = window->getController();
    if (!receiver) receiver = value->getOwner();
    if (!receiver)
    {
        UView::getToolTip(out, where);
        return;
    }
    FMessage message("GetToolTip");
    message.setObject("control", this, 0);
    message.setObject("result", new CmString, 1);
    message.setObject("where", new UPoint(where.x, where.y), 1);
    // A true answer is final, even when the result is not a string; the output is then left as it
    // was. False falls back to the view's own tip.
    if (receiver->notify(message))
    {
        if (auto* result = dynamic_cast<CmString*>(message.getObject("result"))) out.assign(*result);
        return;
    }
    UView::getToolTip(out, where);
}

// Tries the title, then the name given by the value's owner, then the tool tip, and stops at the
// first text that is not empty. If the value has to be shown in tool tips and isn't, both outputs
// stay untouched.
bool UControl::getValueDescription(const Veltraxon::Point& where, bool onlyIfShown, UValue*& out,
                                   Veltraxon::String& text)
{
    if (onlyIfShown && !showsValueInToolTip()) return false;
    out = value;
    text = getTitle();
    if (!value) return false;
    if (!text.isEmpty()) return true;
    if (CmObject* formatter = value->getOwner())
    {
        FMessage message("Get Value Name");
        message.setObject("Value", value, 0);
        auto* string = new CmString;
        message.setObject("String", string, 1);
        // The answer is not checked; an empty string afterwards is what leads to the tool tip.
        formatter->notify(message);
        text.assign(*string);
    }
    if (text.isEmpty()) getToolTip(text, where);
    return true;
}

void UControl::setIntValue(int32 number)
{
    value->setValue(number);
}

int32 UControl::getIntValue()
{
    return value->getValue();
}

int32 UControl::getMin()
{
    return value->getMin();
}

void UControl::setMin(int32 number)
{
    value->setMin(number);
}

int32 UControl::getMax()
{
    return value->getMax();
}

void UControl::setMax(int32 number)
{
    value->setMax(number);
}

int32 UControl::bound(int32 number)
{
    return value->bound(number);
}

void UControl::setControlEnabled(bool state)
{
    // Both are set because update() copies the value's state into the view; disabling the view
    // alone would be undone by the next change.
    value->setEnabled(state);
    setEnabled(state);
}

bool UControl::isControlEnabled()
{
    return value->isEnabled();
}

void UControl::setFormatter(CmObject* formatter, int32 tag)
{
    value->setFormatter(formatter, tag, false);
}

void UControl::setTag(int32 tag)
{
    value->setTag(tag);
}

int32 UControl::getTag()
{
    return value->getTag();
}

// Does nothing unless the value's owner implements IValueTouch.
void UControl::announceValueTouch()
{
    CmObject* formatter = value->getOwner();
    if (!formatter) return;
    void* answer = nullptr;
    if (formatter->queryInterface(Veltraxon::IValueTouch::iid, &answer) != Veltraxon::kResultOk || !answer)
        return;
    auto* touch = static_cast<Veltraxon::IValueTouch*>(answer);
    // The value's value interface where it has one, else the value itself.
    void* valueInterface = nullptr;
    Veltraxon::FUnknown* asked = value;
    if (value->queryInterface(Veltraxon::kIValue2Iid, &valueInterface) == Veltraxon::kResultOk &&
        valueInterface)
        asked = static_cast<Veltraxon::FUnknown*>(valueInterface);
    touch->valueTouched(asked, UController::instance().getModifiers());
    // Only a queried interface carries a reference to give back; the plain value was borrowed.
    if (valueInterface) asked->release();
    touch->release();
}

bool UControl::activateController()
{
    // Base views that hand their controller to the window come with the
    // editing layer; none answers yet.
    return false;
}
