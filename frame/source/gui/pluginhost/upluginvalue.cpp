/*
 * Adapts a plug-in parameter to the host's value class. Reads and writes go down to the parameter,
 * through its value interface when it answers one and through its own operations otherwise.
 * Changes come back by one of two routes, the controller link into valueChanged() or the
 * dependency registry into update(), and both end in changed(). The constructor picks the
 * interface and the route once, and the later methods and the destructor rely on that choice.
 */
#include "gui/pluginhost/upluginvalue.h"

#include "base/notify/fdependencies.h"

#include <vector>

using namespace Veltraxon;

// A null name becomes an empty string, since std::string cannot be built from null. With a null
// parameter nothing is linked, reads of the value and its range give 0, and writes are dropped.
UPluginValue::UPluginValue(IParameter* parameter, const char8* name) : name(name ? name : ""), parameter(parameter)
{
    // Notices wait for the GUI thread's idle pass.
    setImmediateNotify(false);
    if (!parameter) return;
    parameter->addRef();
    void* obj = nullptr;
    if (parameter->queryInterface(kIValueIid.toTUID(), &obj) == kResultOk && obj)
    {
        // The parameter keeps its own interface alive.
        valueInterface = static_cast<IValue2*>(obj);
        valueInterface->release();
    }
    // Cleared so that the null test below speaks only of the second query, not of the pointer left
    // by the first.
    obj = nullptr;
    if (parameter->queryInterface(IParameterControllerLink::iid.toTUID(), &obj) == kResultOk && obj)
    {
        // The link is preferred and the registry is used only without it, so one change does not
        // arrive by both routes.
        link = static_cast<IParameterControllerLink*>(obj);
        link->addController(static_cast<IPlugController*>(this));
        link->release();
    }
    else if (FPlugDependencies* registry = FPlugDependencies::instance())
    {
        registry->addDependent(parameter, static_cast<IDependent*>(this));
    }
}

// Undoes the route the constructor took, and does so before the release: link holds no reference
// of its own, and this release may be the parameter's last.
UPluginValue::~UPluginValue()
{
    if (!parameter) return;
    if (link)
        link->removeController(static_cast<IPlugController*>(this));
    else if (FPlugDependencies* registry = FPlugDependencies::existingInstance())
        registry->removeDependent(parameter, static_cast<IDependent*>(this));
    parameter->release();
}

namespace
{

// Used only where valueInterface is null; the callers have already tested the parameter for null.
IParameterOperations* pluginValueOwn(IParameter* parameter)
{
    return static_cast<IParameterOperations*>(parameter);
}

} // namespace

int32 UPluginValue::ownValue() const
{
    if (!parameter) return 0;
    return valueInterface ? valueInterface->getIntValue() : pluginValueOwn(parameter)->getIntValue();
}

void UPluginValue::ownEdit(int32 value) const
{
    if (valueInterface)
        valueInterface->editValue(value);
    else if (parameter)
        pluginValueOwn(parameter)->editValue(value);
}

tresult UPluginValue::queryInterface(const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    // FUnknown is answered through the IDependent base every time, so that identity comparisons
    // see one pointer for this object.
    if (iidEqual(iid, FUnknown::iid) || iidEqual(iid, IDependent::iid.toTUID()))
    {
        *obj = static_cast<IDependent*>(this);
        return kResultOk;
    }
    if (iidEqual(iid, IPlugController::iid.toTUID()))
    {
        *obj = static_cast<IPlugController*>(this);
        return kResultOk;
    }
    return UValue::queryInterface(iid, obj);
}

void UPluginValue::update(FUnknown*, int32 message)
{
    changed(message);
}

tresult UPluginValue::getParameter(const char8* wanted, IParameter** out)
{
    if (!out) return kInvalidArgument;
    // The parameter is handed out without an added reference. A null or different name gives a
    // null pointer and kResultFalse.
    if (wanted && name == wanted)
    {
        *out = parameter;
        return kResultOk;
    }
    *out = nullptr;
    return kResultFalse;
}

tresult UPluginValue::valueChanged(IValue2*, int32)
{
    changed(kChanged);
    return kResultOk;
}

void UPluginValue::setValue(int32 value)
{
    if (!parameter) return;
    // Bounding comes before the comparison, so a request that is bounded to the present value
    // counts as no change. If bound() turns 120 into a current 100, the call ends without a write.
    value = bound(value);
    if (value == ownValue()) return;
    if (valueInterface)
        valueInterface->setIntValue(value, false);
    else
        ownEdit(value);
}

// Unlike setValue(), this neither bounds nor compares, so an equal value still reaches the
// parameter.
void UPluginValue::editValue(int32 value)
{
    if (!parameter) return;
    if (valueInterface)
        valueInterface->setIntValue(value, true);
    else
        ownEdit(value);
}

int32 UPluginValue::getValue() const
{
    return ownValue();
}

int32 UPluginValue::getMin() const
{
    if (!parameter) return 0;
    return valueInterface ? valueInterface->getIntMin() : pluginValueOwn(parameter)->getIntMin();
}

int32 UPluginValue::getMax() const
{
    if (!parameter) return 0;
    return valueInterface ? valueInterface->getIntMax() : pluginValueOwn(parameter)->getIntMax();
}

void UPluginValue::setMin(int32 value)
{
    // The range can be changed only through the value interface; without it the call has no
    // effect.
    if (valueInterface) valueInterface->setIntMin(value);
}

void UPluginValue::setMax(int32 value)
{
    if (valueInterface) valueInterface->setIntMax(value);
}

float UPluginValue::getNormalized() const
{
    return valueInterface ? valueInterface->getNormalized() : UValue::getNormalized();
}

void UPluginValue::setNormalized(float normalized)
{
    if (valueInterface)
        valueInterface->setNormalizedValue(normalized, false);
    else
        UValue::setNormalized(normalized);
}

void UPluginValue::enableNotify(bool on)
{
    UValue::enableNotify(on);
    if (valueInterface) valueInterface->setNotifyEnabled(on);
    // A parameter may offer its own notification switch besides the value interface. It is looked
    // up for this one call and released at once.
    void* obj = nullptr;
    if (parameter && parameter->queryInterface(IParameterNotification::iid.toTUID(), &obj) == kResultOk && obj)
    {
        auto* notification = static_cast<IParameterNotification*>(obj);
        notification->setNotification(1, on);
        notification->release();
    }
}

void UPluginValue::beginEdit()
{
    if (valueInterface) valueInterface->setEditing(true);
    UValue::beginEdit();
}

void UPluginValue::endEdit()
{
    if (valueInterface) valueInterface->setEditing(false);
    UValue::endEdit();
}

bool UPluginValue::isEditing() const
{
    return valueInterface ? valueInterface->getEditing() : UValue::isEditing();
}

void UPluginValue::setEditing(bool state)
{
    if (valueInterface) valueInterface->setEditing(state);
    setEditingFlag(state);
}

void UPluginValue::toString(String& out) const
{
    out = String();
    if (!parameter) return;
    if (valueInterface)
    {
        int32 length = 0;
        // The first call passes no buffer and only asks for the length. For a length of 5 the
        // buffer gets 6 units, room is 6 to count the terminator, and index 5 is set to zero
        // whatever the second call wrote there.
        valueInterface->getTextBuffer(nullptr, &length);
        if (length <= 0) return;
        std::vector<char16> buffer(size_t(length) + 1, 0);
        int32 room = length + 1;
        valueInterface->getTextBuffer(buffer.data(), &room);
        buffer.back() = 0;
        out.assign(buffer.data());
        return;
    }
    std::vector<char16> buffer(kTextCharacters, 0);
    pluginValueOwn(parameter)->getText(buffer.data());
    // Ends a text that filled all 512 units, leaving 511 of them.
    buffer.back() = 0;
    out.assign(buffer.data());
}

void UPluginValue::fromString(const char16* text)
{
    if (valueInterface)
        valueInterface->fromString(text);
    else if (parameter)
        pluginValueOwn(parameter)->fromString(text);
}
