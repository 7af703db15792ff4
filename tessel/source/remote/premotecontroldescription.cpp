/*
 * Wraps one entry of a control table as an object that can be listed, renamed and sorted by name.
 * One retain in the constructor is paired with one release in the destructor. Without an entry the
 * getters answer null, empty or false and the setters do nothing.
 */
#include "remote/premotecontroldescription.h"

#include "remote/puniremotecontrolmap.h"

CM_IMPLEMENT_CLASS(PRemoteControlDescription, CmObject, 1);

PRemoteControlDescription::PRemoteControlDescription(PUniRemoteControlEntry* control) : control(control)
{
    if (control) control->retain();
}

PRemoteControlDescription::~PRemoteControlDescription()
{
    if (control) control->releaseRef();
}

UniControlData* PRemoteControlDescription::getControlData() const
{
    return control ? &control->getData() : nullptr;
}

Veltraxon::String PRemoteControlDescription::getName() const
{
    return control ? Veltraxon::String(control->getName()) : Veltraxon::String();
}

void PRemoteControlDescription::setName(const char8* name)
{
    if (control) control->getData().name.assign(name ? name : "");
}

bool PRemoteControlDescription::isRelative() const
{
    return control && (control->getData().flags & PUniRemoteControlEntry::kRelative) != 0;
}

void PRemoteControlDescription::setRelative(int32 state)
{
    if (!control) return;
    uint32& flags = control->getData().flags;
    if (state == 1) flags |= PUniRemoteControlEntry::kRelative;
    else if (state == 0) flags &= ~PUniRemoteControlEntry::kRelative;
}

int32 PRemoteControlDescription::compare(const CmObject* other) const
{
    if (other == this) return 0;
    if (!other) return 1;
    // An object of another class is left to the base comparison, so the cast below is only reached
    // for a description. A description without a control takes part with an empty name.
    if (!other->isA("PRemoteControlDescription")) return CmObject::compare(other);
    const auto* description = static_cast<const PRemoteControlDescription*>(other);
    return getName().compareAt(0, description->getName());
}
