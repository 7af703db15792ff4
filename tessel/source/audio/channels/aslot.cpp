/*
 * Keeps one plug-in device as the slot's child node and tells the rest of the mixer whether it is
 * there. setDevice is the one place here where the device changes: it unhooks the old one, then
 * adds, stores and observes the new one, moving hasDevice along with it. Lookups for operators,
 * interfaces and child nodes then go through that stored device. The destructor empties the slot
 * through the same path before it lets go of the operator and the routing.
 */
#include "audio/channels/aslot.h"

#include "audio/channels/asynthslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/engine/qeboperator.h"
#include "audio/mixer/qebpluginrecord.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/patchers/qeboppatcher.h"
#include "audio/plugins/qebopeffect.h"
#include "audio/plugins/qebpluginregistry.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/object/cmref.h"
#include "base/streams/fmemorystream.h"
#include "model/devices/plugins/qebctrleffect.h"

#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------
// ASlot

ASlot::ASlot(const char8* name) : PDeviceNode(name)
{
    hasDevice.setValue(0);
}

ASlot::ASlot(const ASlot& other)
    : PDeviceNode(other), hasDevice(other.hasDevice), index(other.index), kind(other.kind),
      automationAllowed(other.automationAllowed), active(other.active)
{
    // The initializer copied the other slot's value, which may be 1, while this slot's device
    // starts out null.
    hasDevice.setValue(0);
}

ASlot::~ASlot()
{
    // Derived parts are already destroyed here, so this runs ASlot's own setDevice and not an
    // override.
    setDevice(nullptr, true);
    holdOperator(nullptr);
    // setRouting stored the caller's reference without adding one; this gives it back.
    if (routing) routing->releaseRef();
    routing = nullptr;
}

void ASlot::setDevice(PDevice* newDevice, bool release)
{
    if (newDevice == device) return;
    if (device)
    {
        PDevice* old = device;
        old->removeDependent(this);
        // Cleared before the child is removed, so that findChild and getOperator stop answering
        // the outgoing device.
        device = nullptr;
        // Taking the device out of the children hands the list's reference
        // to us: released here, or passed on to the caller.
        if (release)
        {
            if (old->isA("QebCtrlEffect")) static_cast<QebCtrlEffect*>(old)->unloadPlugin();
            removeChild(old);
            old->releaseRef();
        }
        else
            FNode::removeChild(old);
        hasDevice.setValue(0);
    }
    if (!newDevice) return;
    newDevice->retain();
    // The child list holds the slot's reference; a device that is a child
    // already keeps the one it has. Added before the field is set, so that
    // findChild does not answer the device for the name check.
    if (indexOfChild(newDevice) >= 0)
        newDevice->releaseRef();
    else
        addChild(newDevice);
    device = newDevice;
    // Applies to a device arriving while automation is barred; writeEnable is looked up only if
    // readEnable exists.
    if (!automationAllowed && newDevice->findValueByPath("readEnable"))
    {
        if (UValue* read = newDevice->findValueByPath("readEnable")) read->setEnabled(false);
        if (UValue* write = newDevice->findValueByPath("writeEnable")) write->setEnabled(false);
    }
    newDevice->addDependent(this);
    hasDevice.setValue(1);
}

QebOperator* ASlot::getOperator() const
{
    if (op) return op;
    if (device && device->isA("QebCtrlEffect")) return static_cast<QebCtrlEffect*>(device)->getOperator();
    return nullptr;
}

Veltraxon::FUnknown* ASlot::getInterface(const char8* name)
{
    if (!device || !name || std::strcmp(name, "fxdevice") != 0) return nullptr;
    // The cast yields the device's IController part; no reference is added for the caller.
    return static_cast<IController*>(device);
}

void ASlot::setAutomationAllowed(bool allowed)
{
    automationAllowed = allowed;
    // Only bit 4 changes: flags 5 become 1 when allowed, and 1 becomes 5 when barred.
    setNodeFlags(allowed ? (getNodeFlags() & ~kNoAutomationFlag) : (getNodeFlags() | kNoAutomationFlag));
    if (device && device->isA("QebCtrlPanner"))
        static_cast<QebCtrlEffect*>(device)->setAutomationEnabled(allowed);
}

bool ASlot::loadCopy(FArchive& archive)
{
    // The call is virtual, so a derived slot reads its own binary form.
    return readBinary(archive);
}

FNode* ASlot::findChild(const char8* id) const
{
    if (FNode* child = PDeviceNode::findChild(id)) return child;
    // A non-null answer does not prove that a child of that name exists.
    return device;
}

UValue* ASlot::findValueByPath(const char8* path)
{
    if (path && std::strcmp(path, "hasDevice") == 0) return &hasDevice;
    return PDeviceNode::findValueByPath(path);
}

bool ASlot::isAutomatable(int32 tag)
{
    return automationAllowed && PDeviceNode::isAutomatable(tag);
}

void ASlot::setActive(bool state)
{
    if (state == active) return;
    // Stored before the message goes out, so a dependent that asks during it reads the new state.
    active = state;
    changed(kActiveSwitched);
}

void ASlot::holdOperator(QebOperator* newOperator)
{
    cmHoldInstead(op, newOperator);
}
