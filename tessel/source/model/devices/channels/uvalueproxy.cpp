/*
 * Forwards reads and edits to a target value while one is set; otherwise reads come from the base
 * class and edits are dropped. setTarget keeps the pointer and the dependency registration in
 * step, so that update can tell the target's messages from others.
 */
#include "model/devices/channels/uvalueproxy.h"

void UValueProxy::setTarget(UValue* value)
{
    if (value == target) return;
    if (target) target->removeDependent(this);
    target = value;
    if (target) target->addDependent(this);
}

void UValueProxy::setValue(int32 number)
{
    if (target) target->setValue(number);
}

int32 UValueProxy::getValue() const
{
    return target ? target->getValue() : UValue::getValue();
}

int32 UValueProxy::getMin() const
{
    return target ? target->getMin() : UValue::getMin();
}

int32 UValueProxy::getMax() const
{
    return target ? target->getMax() : UValue::getMax();
}

void UValueProxy::toString(Veltraxon::String& out) const
{
    if (target)
        target->toString(out);
    else
        UValue::toString(out);
}

void UValueProxy::fromString(const char16* text)
{
    if (target) target->fromString(text);
}

bool UValueProxy::isTargetEnabled() const
{
    return target ? target->isEnabled() : isEnabled();
}

void UValueProxy::update(CmObject* sender, int32 code)
{
    // Without a target a null sender would compare equal, hence the second test.
    if (sender != target || !target) return;
    if (code == 2)
    {
        // The target goes: its dependency list goes with it.
        target = nullptr;
        return;
    }
    changed(code);
}
