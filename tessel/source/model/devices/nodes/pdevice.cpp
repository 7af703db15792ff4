/*
 * Keeps a device's ports in two arrays and its channels in a child folder, and carries out the
 * port and channel operations on them. Ports are looked up by index, type or name through shared
 * static helpers, and removal disconnects and unregisters them before the array lets go. The
 * folder is made by the first insertChannel unless adoptChannelsNode supplied one earlier;
 * channelsNode merely points at that child, so removeChild has to clear it. connect and
 * isConnected consider only the first port of a direction. The tree at the end hangs devices under
 * a root node it owns.
 */
#include "model/devices/nodes/pdevice.h"

#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "model/devices/ports/pport.h"
#include "model/devices/ports/pportregistry.h"

#include <cstring>

using Veltraxon::String;

CM_IMPLEMENT_CLASS(PDevice, PDeviceNode, 1);
CM_IMPLEMENT_CLASS(PDeviceTree, FTree, 1);

namespace
{

PDeviceNode* deviceNodeOf(FNode* node)
{
    return node && node->isA("PDeviceNode") ? static_cast<PDeviceNode*>(node) : nullptr;
}

PPort* asPort(CmObject* object)
{
    return object && object->isA("PPort") ? static_cast<PPort*>(object) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

PDevice::PDevice(const char8* name, const char16* title)
    : PDeviceNode(name, title, nullptr), inputs(0, 5), outputs(0, 5)
{
    // With ownership set, the arrays release their ports when they are destroyed, which is why the
    // destructor has no release loop for them.
    inputs.ownership = 1;
    outputs.ownership = 1;
}

PDevice::PDevice(const PDevice& other)
    : PDeviceNode(other), Veltraxon::IConnector(), deviceClass(other.deviceClass), inputs(0, 5), outputs(0, 5)
{
    inputs.ownership = 1;
    outputs.ownership = 1;
    // The clone shares the ports: each holds a reference of its own, so that
    // every release is matched. The ports keep the original as their owner.
    inputs.addAll(other.inputs, true);
    outputs.addAll(other.outputs, true);
}

PDevice::~PDevice()
{
    // This must come first, while the arrays still hold the ports: they are members and release
    // their contents only after the destructor body has run.
    takeOutOfService(inputs);
    takeOutOfService(outputs);
    if (channelsNode && countChildren() > 0)
    {
        PDeviceNode* folder = channelsNode;
        channelsNode = nullptr;
        // The qualified call goes straight to the node's own removal, past the override in this
        // class. A successful removal hands the folder's reference back, so it is released here.
        if (FNode::removeChild(folder)) folder->releaseRef();
    }
}

// Leaves the ports in the array; only their connections, registration and, where needed, the link
// to their owner are undone.
void PDevice::takeOutOfService(CmArray& ports)
{
    for (int32 i = 0; i < ports.count(); ++i)
    {
        PPort* port = asPort(ports.at(i));
        // Ports shared with a clone belong to the device that made them.
        if (!port || port->getOwner() != this) continue;
        port->disconnectAll();
        if (port->getFlags() & PPort::kRegistered) PPortRegistry::instance()->removePort(port);
        // A port someone else still holds must not point at a device that is gone.
        if (port->getRefCount() > 1) port->setOwner(nullptr);
    }
}

tresult PDevice::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::IConnector::iid))
    {
        // The reference is counted on the whole object, which both bases share. The cast matters
        // because the IConnector part has an address of its own within the device.
        addRef();
        *obj = static_cast<Veltraxon::IConnector*>(this);
        return Veltraxon::kResultOk;
    }
    return PDeviceNode::queryInterface(queried, obj);
}

// ---------------------------------------------------------------------------
// Tree, views, freeze lock

UValue* PDevice::getParameterByTag(int32 tag)
{
    UValue* value = tag == kSelectionTag ? &selection : tag == kRecordEnableTag ? &recordEnable : nullptr;
    if (!value) return PDeviceNode::getParameterByTag(tag);
    // An owner marks the value as already bound, so the set-up runs once and later calls answer
    // the same object.
    if (!value->getOwner())
    {
        bindOwnValue(*value, tag);
        value->setValueKind(1);
    }
    return value;
}

bool PDevice::removeChild(FNode* node)
{
    const bool removed = PDeviceNode::removeChild(node);
    // Only the pointer is compared, so this holds whatever has become of the node. Without it the
    // channel operations would go on using a folder that is no longer a child.
    if (removed && node == channelsNode) channelsNode = nullptr;
    return removed;
}

CmObject* PDevice::createView(int32 kind, int32 /*flags*/)
{
    if (kind != kSetupView) return nullptr;
    return FComponentRegistry::instance()->createView(this, nullptr, "Setup", 0);
}

void PDevice::setFreezeLock(bool on)
{
    // Has to be read before the base call, which changes the flag. Setting the state the device
    // already has sends no message.
    const bool changes = ((getNodeFlags() & kFreezeLock) != 0) != on;
    PDeviceNode::setFreezeLock(on);
    if (!changes) return;
    const int32 count = countInputPorts("midi");
    if (count == 0) return;
    // One message serves all the MIDI inputs, so it is released once, after the last of them has
    // received it.
    auto* message = new FMessage("SetFreezeLock");
    message->setInt("State", on ? 1 : 0);
    message->setObject("Device", this, 0);
    for (int32 i = 0; i < count; ++i)
        getInputPort(i, "midi")->sendMessage(message);
    message->releaseRef();
}

// ---------------------------------------------------------------------------
// Ports

bool PDevice::activatePorts()
{
    for (int32 i = 0; i < outputs.count(); ++i)
        asPort(outputs.at(i))->activate();
    for (int32 i = 0; i < inputs.count(); ++i)
        asPort(inputs.at(i))->activate();
    return true;
}

bool PDevice::deactivatePorts()
{
    for (int32 i = 0; i < outputs.count(); ++i)
        asPort(outputs.at(i))->deactivate();
    for (int32 i = 0; i < inputs.count(); ++i)
        asPort(inputs.at(i))->deactivate();
    return true;
}

bool PDevice::resetPorts()
{
    deactivatePorts();
    activatePorts();
    // Told only after both passes, when the ports are active again.
    portsReset();
    return true;
}

PPort* PDevice::findPort(const char8* deviceID, const char8* portName, bool input)
{
    // A null device identity skips the check, so the search then goes by port name alone.
    if (deviceID && getID() != deviceID) return nullptr;
    return input ? findInputPort(portName) : findOutputPort(portName);
}

void PDevice::disconnectAllPorts()
{
    for (int32 i = 0; i < inputs.count(); ++i)
        asPort(inputs.at(i))->disconnectAll();
    for (int32 i = 0; i < outputs.count(); ++i)
        asPort(outputs.at(i))->disconnectAll();
}

bool PDevice::addInputPort(PPort* port, bool registerIt)
{
    if (!port || !inputs.add(port)) return false;
    // Registration follows only when the array has accepted the port, so a refused port never
    // reaches the registry.
    if (registerIt) PPortRegistry::instance()->registerPort(port);
    return true;
}

bool PDevice::addOutputPort(PPort* port, bool registerIt)
{
    if (!port || !outputs.add(port)) return false;
    if (registerIt) PPortRegistry::instance()->registerPort(port);
    return true;
}

bool PDevice::removeInputPort(PPort* port)
{
    if (!port) return false;
    port->disconnectAll();
    if (port->getFlags() & PPort::kRegistered) PPortRegistry::instance()->removePort(port);
    inputs.remove(port);
    return true;
}

bool PDevice::removeOutputPort(PPort* port)
{
    if (!port) return false;
    port->disconnectAll();
    if (port->getFlags() & PPort::kRegistered) PPortRegistry::instance()->removePort(port);
    outputs.remove(port);
    return true;
}

PPort* PDevice::portOf(const CmArray& ports, int32 index, const char8* type)
{
    if (!type) return asPort(ports.at(index));
    if (index < 0) return nullptr;
    for (int32 i = 0; i < ports.count(); ++i)
    {
        PPort* port = asPort(ports.at(i));
        // The index counts down on matching ports only, because the type is tested first. For
        // ports midi, audio, midi and index 1, the first match lowers it to 0, the audio port
        // leaves it alone, and the third port is answered.
        if (port && port->isType(type) && index-- == 0) return port;
    }
    return nullptr;
}

int32 PDevice::countOf(const CmArray& ports, const char8* type)
{
    // Without a type the array's count is answered directly; with one, each entry is checked.
    if (!type) return ports.count();
    int32 count = 0;
    for (int32 i = 0; i < ports.count(); ++i)
        if (PPort* port = asPort(ports.at(i)); port && port->isType(type)) ++count;
    return count;
}

PPort* PDevice::portNamed(const CmArray& ports, const char8* name)
{
    if (!name) return nullptr;
    // When several ports share a name, the one added first among those in the array is answered.
    for (int32 i = 0; i < ports.count(); ++i)
        if (PPort* port = asPort(ports.at(i)); port && port->getName() == name) return port;
    return nullptr;
}

PPort* PDevice::getInputPort(int32 index, const char8* type) const
{
    return portOf(inputs, index, type);
}

PPort* PDevice::getOutputPort(int32 index, const char8* type) const
{
    return portOf(outputs, index, type);
}

int32 PDevice::countInputPorts(const char8* type) const
{
    return countOf(inputs, type);
}

int32 PDevice::countOutputPorts(const char8* type) const
{
    return countOf(outputs, type);
}

PPort* PDevice::findInputPort(const char8* name) const
{
    return portNamed(inputs, name);
}

PPort* PDevice::findOutputPort(const char8* name) const
{
    return portNamed(outputs, name);
}

void PDevice::setDeviceClass(const char8* text)
{
    if (text && std::strcmp(text, kDefaultDeviceClass) == 0)
    {
        if (!deviceClass.isEmpty()) deviceClass.assign("");
        return;
    }
    deviceClass.assign(text ? text : "");
}

const char8* PDevice::getDeviceClass() const
{
    // An empty label reads as the default, which lets setDeviceClass leave the default text
    // unstored.
    return deviceClass.isEmpty() ? kDefaultDeviceClass : deviceClass.text8();
}

// ---------------------------------------------------------------------------
// The connector

tresult PDevice::connect(Veltraxon::FUnknown* other)
{
    if (!other)
    {
        // A null peer means disconnect, and it clears every port of the device, not just the
        // first.
        disconnectAllPorts();
        return Veltraxon::kResultOk;
    }
    auto* peer = static_cast<PPort*>(CmObject::castFromUnknown(other, "PPort"));
    if (!peer) return Veltraxon::kInvalidArgument;
    // Opposite directions belong together: an output peer is matched with the first input here, an
    // input peer with the first output.
    PPort* own = peer->isOutput() ? getInputPort(0) : getOutputPort(0);
    if (!own) return 4;
    if (!own->isType(peer->getType())) return Veltraxon::kInvalidArgument;
    // Both checks come before this, so a refused peer leaves the existing connections as they
    // were. After it the port's only connection is the new one; the device's other ports are
    // untouched.
    own->disconnectAll();
    own->connect(peer);
    return Veltraxon::kResultOk;
}

bool PDevice::isConnected(Veltraxon::FUnknown* other)
{
    auto* peer = static_cast<PPort*>(CmObject::castFromUnknown(other, "PPort"));
    if (!peer) return false;
    // Picks the port the same way as connect does, so a peer joined to a later port of the device
    // is not reported.
    PPort* own = peer->isOutput() ? getInputPort(0) : getOutputPort(0);
    return own && own->isConnectedTo(peer);
}

// ---------------------------------------------------------------------------
// Channels

int32 PDevice::countChannels()
{
    return channelsNode && countChildren() > 0 ? channelsNode->countChildren() : 0;
}

PDeviceNode* PDevice::getChannel(int32 index)
{
    if (!channelsNode || countChildren() == 0) return nullptr;
    // A child of the folder that is not a device node is answered as null, although countChannels
    // counts it.
    return deviceNodeOf(channelsNode->getChild(index));
}

int32 PDevice::indexOfChannel(PDeviceNode* node)
{
    return channelsNode ? channelsNode->indexOfChild(node) : -1;
}

bool PDevice::addChannel(PDeviceNode* node)
{
    return insertChannel(node, -1);
}

bool PDevice::insertChannel(PDeviceNode* node, int32 index)
{
    if (!node) return false;
    if (!channelsNode)
    {
        // The folder has the identity "Channels" and no title.
        channelsNode = new PDeviceNode(kChannelsFolder, u"", this);
        // The folder has to hang in the tree before it can be used. If the device refuses it, the
        // pointer is cleared again so that a later insertion can make a new one.
        if (!addChild(channelsNode))
        {
            channelsNode->releaseRef();
            channelsNode = nullptr;
            return false;
        }
    }
    return channelsNode->insertChild(node, index);
}

bool PDevice::adoptChannelsNode(PDeviceNode* folder)
{
    if (!folder || channelsNode) return false;
    if (!addChild(folder)) return false;
    // Remembered only after the device has accepted it as a child, so after a failure
    // insertChannel can still make the plain folder.
    channelsNode = folder;
    return true;
}

bool PDevice::removeChannel(PDeviceNode* node)
{
    if (!channelsNode || countChildren() == 0) return false;
    // The folder stays even when its last channel goes, and the next insertion uses it again.
    return channelsNode->removeChild(node);
}

bool PDevice::removeChannelAt(int32 index)
{
    PDeviceNode* channel = getChannel(index);
    if (!channel || !removeChannel(channel)) return false;
    // Here nobody else receives the reference that removeChannel hands back, so it has to be
    // dropped; callers of removeChannel itself must do this on their own.
    channel->releaseRef();
    return true;
}

// ---------------------------------------------------------------------------
// PDeviceTree

PDeviceTree::PDeviceTree() : root(new PDeviceNode("Device Root", u"Device Root", nullptr)), name("Devices") {}

// The name is copied but the devices are not: the new root starts without children, so no node
// ends up under two parents.
PDeviceTree::PDeviceTree(const PDeviceTree& other)
    : FTree(other), root(new PDeviceNode("Device Root", u"Device Root", nullptr)), name(other.name)
{
}

PDeviceTree::~PDeviceTree()
{
    // Drops the reference the root has had since its construction.
    root->releaseRef();
}

bool PDeviceTree::addDevice(PDeviceNode* node)
{
    return root->addChild(node);
}

bool PDeviceTree::removeDevice(PDeviceNode* node)
{
    // As with a channel, the reference comes back to the caller on success, who must release the
    // node or keep it.
    return root->removeChild(node);
}
