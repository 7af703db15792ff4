/*
 * Binds hardware faders and buttons to program values and translates between a control's position
 * and the value's own range. A control holds a reference to its value and is registered as its
 * dependent, so changes reach it through update, while setPosition, press and setTouched act in
 * the other direction. Command buttons run a program command instead. The connector at the end
 * collects a touched value and a moved control and offers the pair to its target once both are
 * known.
 */
#include "remote/premotecontrol.h"

#include "base/values/uvalue.h"
#include "gui/commands/gcommand.h"
#include "gui/commands/gcommandmanager.h"
#include "remote/premote.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(PRemoteControl, CmObject, 1);
CM_IMPLEMENT_CLASS(PRemoteFader, PRemoteControl, 1);
CM_IMPLEMENT_CLASS(PRemoteButton, PRemoteControl, 1);
CM_IMPLEMENT_CLASS(PRemoteCommandButton, PRemoteControl, 1);

PRemoteControl::PRemoteControl(const char8* text, UValue* newValue)
{
    setName(text);
    if (newValue) setValue(newValue);
}

PRemoteControl::PRemoteControl(const PRemoteControl& other)
    : CmObject(other), name(other.name), value(other.value), position(other.position), range(other.range),
      flags(other.flags)
{
    // The copied pointer needs its own reference and registration, because the destructor of each
    // copy gives up one of both.
    if (value)
    {
        value->retain();
        value->addDependent(this);
    }
}

PRemoteControl::~PRemoteControl()
{
    // Not the virtual one: a derived class has gone already.
    PRemoteControl::setValue(nullptr);
}

// Scales the value to 0..range and cuts off the fraction. A value of 50 in 0..100 with range 127
// gives 50 * 127 = 6350, then 63.5, so 63. Equal limits return 0, which avoids a division by zero.
int32 PRemoteControl::positionOf(UValue& bound, int32 range)
{
    const int32 minimum = bound.getIntMin();
    const int32 maximum = bound.getIntMax();
    if (maximum == minimum) return 0;
    const float scaled =
        static_cast<float>(static_cast<int32>(static_cast<float>(bound.getIntValue() - minimum) * range));
    return static_cast<int32>(scaled / static_cast<float>(maximum - minimum));
}

void PRemoteControl::setValue(UValue* newValue)
{
    if (value)
    {
        value->removeDependent(this);
        UValue* old = value;
        // Cleared before the release, so that an update arriving while the old value goes away
        // finds no value and returns at once.
        value = nullptr;
        old->releaseRef();
    }
    value = newValue;
    if (value)
    {
        value->retain();
        value->addDependent(this);
        // Called directly because binding is not itself a change of the value; the control still
        // has to react to what it now shows.
        update(value, UValue::kChanged);
        position = positionOf(*value, range);
    }
    setFlag(kTouched, false);
}

void PRemoteControl::update(CmObject* sender, int32 code)
{
    if (!value || sender != value) return;
    if (code == UValue::kChanged)
        valueChanged();
    else if (code == UValue::kDestroyed)
    {
        // The value is going: no release of it; a placeholder keeps the
        // control working until it is bound again.
        value->removeDependent(this);
        // The creation reference becomes the control's own, so there is no retain here, and a
        // later setValue can release the placeholder like any other value.
        auto* placeholder = new UIntValue(0, 100);
        value = placeholder;
        value->addDependent(this);
        update(value, UValue::kChanged);
    }
}

bool PRemoteControl::isEditing() const
{
    return value && value->isEditing();
}

void PRemoteControl::finishEdit()
{
    if (value && value->isEditing()) value->endEdit();
}

// Opens an edit on touch and closes it on release. Checking isEditing first keeps a repeated touch
// from beginning a second edit and a repeated release from ending one that is not open.
void PRemoteControl::setTouched(bool touched)
{
    if (!value) return;
    setFlag(kTouched, touched);
    if (touched)
    {
        if (!value->isEditing()) value->beginEdit();
    }
    else if (value->isEditing())
        value->endEdit();
}

// Toggles on every call, whatever the argument. In a range of 0..127 a value of 5 goes to 0, and
// the next call takes it to 127.
void PRemoteControl::press(bool /*down*/)
{
    if (!value) return;
    if (value->getIntValue() > value->getIntMin())
        value->setValueAndUpdate(value->getIntMin());
    else
        value->setValueAndUpdate(value->getIntMax());
}

bool PRemoteControl::getValueState4() const
{
    return value && (value->getFlags() & UValue::kState4) != 0;
}

// Out-of-range positions are clamped and kept even without a value. With range 127 and a value of
// 0..100, position 64 gives 100 * 0.504, cut to 50. A range of 0 selects the minimum.
void PRemoteControl::setPosition(int32 p)
{
    position = std::clamp(p, 0, std::max(range, 0));
    if (!value) return;
    const float ratio = range != 0 ? static_cast<float>(position) / static_cast<float>(range) : 0.0f;
    const int32 minimum = value->getIntMin();
    const int32 maximum = value->getIntMax();
    value->setValueAndUpdate(minimum +
                             static_cast<int32>(static_cast<float>(maximum - minimum) * ratio));
}

int32 PRemoteControl::getTag() const
{
    return value ? value->getTag() : -1;
}

void PRemoteControl::setTag(int32 tag)
{
    if (value) value->setTag(tag);
}

void PRemoteControl::setValueFormatter(CmObject* formatter, int32 tag)
{
    if (value) value->setFormatter(formatter, tag, false);
}

// The value is not passed to the base constructor, because binding computes the position from
// range, which has to be 127 first.
PRemoteFader::PRemoteFader(const char8* text, UValue* newValue) : PRemoteControl(text)
{
    range = 127;
    if (newValue) setValue(newValue);
}

PRemoteButton::PRemoteButton(const char8* text, UValue* newValue) : PRemoteControl(text)
{
    range = 1;
    if (newValue) setValue(newValue);
}

PRemoteCommandButton::PRemoteCommandButton(const char8* text) : PRemoteControl(text)
{
    range = 1;
}

void PRemoteCommandButton::setCommand(const char8* newCategory, const char8* newCommand)
{
    category.assign(newCategory ? newCategory : "");
    command.assign(newCommand ? newCommand : "");
}

void PRemoteCommandButton::press(bool down)
{
    // Runs on the press only, so one push and release executes the command once.
    if (!down) return;
    Veltraxon::String categoryText(category);
    categoryText.toMultiByte();
    Veltraxon::String commandText(command);
    commandText.toMultiByte();
    // These pointers lead into the two local strings, which must therefore live until the command
    // has run.
    const char8* c = categoryText.text8() ? categoryText.text8() : "";
    const char8* n = commandText.text8() ? commandText.text8() : "";
    if (GCommand* found = GCommandManager::instance().findCommand(c, n))
    {
        found->execute();
        return;
    }
    // No registered command matched, so a temporary one with the same names is executed and
    // released.
    auto* once = new GCommand(c, n);
    once->execute();
    once->releaseRef();
}

// ---------------------------------------------------------------------------
// The dynamic connector

namespace Remote
{

// The value is kept only as a number for comparison and no reference is taken. Repeated touches of
// the same value return early, so they cause no further connection attempts.
void DynamicConnector::valueTouched(UValue* value)
{
    const auto id = reinterpret_cast<std::intptr_t>(value);
    if (id == touchedValue) return;
    touchedValue = id;
    tryConnect();
}

void DynamicConnector::controlMoved(std::intptr_t control)
{
    if (control == movedControl) return;
    movedControl = control;
    tryConnect();
}

void DynamicConnector::tryConnect()
{
    if (target && touchedValue && effectiveControl()) target->connectDynamic(touchedValue, effectiveControl());
}

// Refused while running, because start and stop both look at fixedControl to decide about the
// target's hook; a change in between would make them disagree.
bool DynamicConnector::setFixedControl(std::intptr_t id)
{
    if (running) return false;
    fixedControl = id;
    return true;
}

bool DynamicConnector::start()
{
    if (running) return false;
    UValue::setLearnObserver(this);
    if (target && !fixedControl) target->setRemoteControlHook(this);
    clearIds();
    running = true;
    return true;
}

bool DynamicConnector::stop()
{
    if (!running) return false;
    // The observer and the hook are removed only if they are still this connector, so one
    // installed by somebody else in the meantime stays.
    if (UValue::getLearnObserver() == this) UValue::setLearnObserver(nullptr);
    if (target && !fixedControl && target->getRemoteControlHook() == this) target->setRemoteControlHook(nullptr);
    clearIds();
    return true;
}

bool DynamicConnector::clear()
{
    if (!running) return false;
    clearIds();
    return true;
}

void DynamicConnector::clearIds()
{
    touchedValue = 0;
    movedControl = 0;
}

// Both outputs are written even when the result is false; a 0 marks the half that is still
// missing.
bool DynamicConnector::getIds(std::intptr_t& valueOut, std::intptr_t& controlOut) const
{
    valueOut = touchedValue;
    controlOut = effectiveControl();
    return valueOut && controlOut;
}

bool DynamicConnector::isComplete() const
{
    return touchedValue && effectiveControl();
}

} // namespace Remote
