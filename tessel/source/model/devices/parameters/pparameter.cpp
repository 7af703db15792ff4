/*
 * Ties a name to a value and keeps the link two-way: attachValue makes the parameter the value's
 * owner, and detachValue undoes that before another value or the end. Calls for the number pass
 * straight to the value.
 */
#include "model/devices/parameters/pparameter.h"

CM_IMPLEMENT_CLASS(PParameter, CmObject, 1);

PParameter::PParameter(const char16* text, UValue* newValue) : name(text ? text : u"")
{
    name.toWideString();
    if (newValue) attachValue(newValue);
}

PParameter::PParameter(const PParameter& other) : CmObject(other), name(other.name), value(other.value) {}

PParameter::~PParameter()
{
    // Detaching comes before the message, so a dependent that asks for the tag or number on
    // hearing 2 gets -1.
    detachValue();
    changed(2);
}

void PParameter::detachValue()
{
    // A value that outlives its parameter must not tell a parameter that is
    // gone; a copy never became the owner, so it leaves the value alone.
    if (value && value->getOwner() == this) value->setFormatter(nullptr, value->getTag(), false);
    value = nullptr;
}

bool PParameter::isEqual(const CmObject* other) const
{
    // Stands before the identity test, so a parameter without a value does not even equal itself.
    if (!other || !value) return false;
    if (other == this) return true;
    if (!other->isA("PParameter")) return false;
    auto* parameter = static_cast<const PParameter*>(other);
    if (parameter->name.compareAt(0, name) != 0 || parameter->name.length() != name.length()) return false;
    return parameter->getTag() == getTag();
}

int32 PParameter::getTag() const
{
    return value ? value->getTag() : -1;
}

void PParameter::attachValue(UValue* newValue)
{
    if (newValue != value) detachValue();
    value = newValue;
    if (value) value->setFormatter(this, value->getTag(), false);
}

void PParameter::setIntValue(int32 number)
{
    if (!value) return;
    value->setValue(number);
    changed(1);
}

int32 PParameter::getIntValue() const
{
    return value ? value->getValue() : -1;
}
