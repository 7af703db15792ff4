// The ports of a definition's nodes and their connection to the system's MIDI
// ports: a port root (or a channel root at the top of its tree) owns an
// output and an input of its device with one port index, named after the
// device and the node, and follows the system port its connection record
// names.

#include "base/strings/utf8text.h"
#include "base/values/ustringlistvalue.h"
#include "midi/devices/mididevicenode.h"
#include "midi/devices/midideviceports.h"
#include "midi/pmidiinterface.h"
#include "midi/pmidisocket.h"
#include "model/devices/ports/pportvalue.h"
#include "model/devices/presets/ppresetbank.h"
#include "model/devices/presets/ppresetchoicevalue.h"

#include <algorithm>
#include <string>

namespace Midi::Device
{

namespace
{

// Works on a copy because toMultiByte() converts the string in place and the argument is const. A
// null text8() becomes an empty string, since a std::string must not be built from null.
std::string nodePortsText(const FString& text)
{
    FString copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

} // namespace

// A channel root that sits below another node has no ports of its own. Only at the top of the tree
// does it take the place of a port root.
bool NodeBase::hasPorts() const
{
    return isPortRoot() || (isChannelRoot() && isTopNode());
}

NodeBase* NodeBase::getTopNode()
{
    // The walk stops at isTopNode() and not at a null parent, so it relies on the chain of parents
    // reaching a top node.
    NodeBase* node = this;
    while (!node->isTopNode())
        node = node->getParentNode();
    return node;
}

// Makes the missing ports of this node and of the nodes below it. False means that at least one
// node could not get its pair; the others are still handled.
bool NodeBase::createPorts()
{
    bool result = true;
    // A negative channel means none is set yet. The default goes into the record here because
    // connectToStudio() later reads it to pick the channel node; a channel already set is kept.
    if (isChannelRoot() && getConnection().channelID < 0) getConnection().channelID = getDefaultChannel();
    CmObject** outputCell = getOutputPortCell();
    CmObject** inputCell = getInputPortCell();
    // A filled output cell marks a node that already has its ports, so a second call makes no
    // duplicates.
    if (hasPorts() && outputCell && !*outputCell)
    {
        Device* device = getDevice();
        // Output and input share one index, which works only while the device has as many inputs
        // as outputs. With two of each the new pair gets index 2; with two outputs and one input
        // nothing is made and the result is false.
        if (!device || device->countInputPorts() != device->countOutputPorts())
            result = false;
        else
        {
            const int32 index = device->countInputPorts();
            std::string name = nodePortsText(device->getID());
            const std::string own = nodePortsText(getID());
            // Device "Rack" and node "Synth B" give "Rack/Synth B", while a node with the device's
            // own ID gives just "Rack". renameDefinitionPorts() depends on the device name coming
            // first.
            if (own != name) name += "/" + own;
            auto* output = new Output(device, name.c_str(), index);
            *outputCell = output;
            device->addOutputPort(output, true);
            auto* input = new Input(device, name.c_str(), device, index);
            if (inputCell && !*inputCell)
                *inputCell = input;
            else
                input->release();
            if (inputCell && *inputCell == input) device->addInputPort(input, true);
        }
    }
    for (int32 i = 0; i < countChildren(); ++i)
        if (FNode* child = getChild(i); child && child->isA("Midi::Device::NodeBase"))
            result = static_cast<NodeBase*>(child)->createPorts() && result;
    return result;
}

// Connects this node before its children. A child that records only a channel finds its place
// through findStudioNode(), which climbs to a parent's output and follows the connection made
// here.
void NodeBase::connectToStudio()
{
    PConnectionInfo& connection = getConnection();
    CmObject* output = *getOutputPortCell();
    CmObject* target = nullptr;
    if (connection.type == PConnectionInfo::kPort)
    {
        const std::string device = nodePortsText(connection.deviceName);
        const std::string name = nodePortsText(connection.portName);
        // The interface's node of that port (and the channel below it) hear
        // that a definition follows them now. The socket is asked for first:
        // the system makes its interfaces when asked for a port.
        PMidiOutSocket* socket = PMidiSystem::instance().findDestination(device.c_str(), name.c_str());
        if (PMidiInterface* interface = PMidiSystem::instance().findInterface(device.c_str()))
            for (int32 i = 0; i < interface->countChildren() && !target; ++i)
            {
                FNode* child = interface->getChild(i);
                // Inactive port nodes are passed over even when their name fits; the first active
                // one with the recorded name ends the loop.
                if (!child || !child->isA("PMidiPortNode") ||
                    !static_cast<PMidiPortNode*>(child)->isActive() || nodePortsText(child->getID()) != name)
                    continue;
                target = child;
                // Channel 9 moves the target from the port node to its child 9. If the channel is
                // outside 0 to 15 or that child is absent, the port node itself stays the target.
                if (isChannelNode() && connection.channelID >= 0 && connection.channelID < 16)
                    if (FNode* channelNode = child->getChild(connection.channelID)) target = channelNode;
            }
        if (output && output->isA("Midi::Device::Output"))
        {
            auto* port = static_cast<Output*>(output);
            // An output that already has a connection is left alone, so repeated calls do not add
            // a second destination.
            if (socket && port->getConnectionCount() == 0) port->connect(socket);
        }
    }
    else if (connection.channelID >= 0)
    {
        // Below a port root: the interface's channel node of that channel.
        FNode* found = findStudioNode(connection.channelID);
        if (found && found->isA("PMidiChannelNode")) target = found;
    }
    if (target)
    {
        std::vector<CmObject*> collected;
        // Collected after the connection is made, because findStudioNode() follows the output's
        // connection and would otherwise miss the port node just reached.
        collectStudioObjects(collected);
        target->deferChanged(1);
        for (CmObject* object : collected)
            object->deferChanged(1);
    }
    for (int32 i = 0; i < countChildren(); ++i)
        if (FNode* child = getChild(i); child && child->isA("Midi::Device::NodeBase"))
            static_cast<NodeBase*>(child)->connectToStudio();
}

// Climbs from this node until it meets a port node, a channel node or a definition node whose
// output leads to an interface. A channel from 0 to 15 asks for the channel node below the port;
// any other value, or a missing child, gives the port node. Returns null when no step of the climb
// leads to one.
FNode* NodeBase::findStudioNode(int32 channel)
{
    const bool inRange = channel >= 0 && channel < 16;
    for (FNode* walk = this; walk; walk = walk->getParent())
    {
        if (walk->isA("PMidiPortNode"))
            return inRange && walk->getChild(channel) ? walk->getChild(channel) : walk;
        if (walk->isA("PMidiChannelNode")) return walk;
        if (!walk->isA("Midi::Device::NodeBase")) continue;
        CmObject* output = *static_cast<NodeBase*>(walk)->getOutputPortCell();
        // Just the first connection of the output counts as the port the node follows.
        PPort* destination =
            output && output->isA("PPort") ? static_cast<PPort*>(output)->getConnection(0) : nullptr;
        FNode* interface = destination ? destination->getOwner() : nullptr;
        if (!interface || !interface->isA("PMidiInterface")) continue;
        for (int32 i = 0; i < interface->countChildren(); ++i)
        {
            FNode* child = interface->getChild(i);
            // The port node is recognised by the identity of its socket, not by name, so this
            // depends on the live connection and not on the connection record.
            if (child && child->isA("PMidiPortNode") &&
                static_cast<PMidiPortNode*>(child)->getSocket() == destination)
                return inRange && child->getChild(channel) ? child->getChild(channel) : child;
        }
    }
    return nullptr;
}

// Appends the objects to be told of a change for this node and the nodes below it. The container
// holds plain pointers without added references, so it is meant for use right away.
void NodeBase::collectStudioObjects(std::vector<CmObject*>& container)
{
    // Channel -1 is out of range on purpose: it asks for the port node instead of one of its
    // channels.
    CmObject* object = findStudioNode(-1);
    if (!object)
    {
        FNode* parent = getParent();
        // Without a studio node the change goes to the definition's own side: a parent that is a
        // device, else the device itself when its root is a channel node or port root, else the
        // root node.
        if (parent && parent->isA("PDevice"))
            object = parent;
        else if (Device* device = getDevice())
        {
            Node* root = device->getRootNode();
            object = root && (root->isChannelNode() || root->isPortRoot()) ? static_cast<CmObject*>(device)
                                                                           : static_cast<CmObject*>(root);
        }
    }
    // Several nodes below one port resolve to the same port node; the search keeps it in the list
    // once.
    if (object && std::find(container.begin(), container.end(), object) == container.end())
        container.push_back(object);
    for (int32 i = 0; i < countChildren(); ++i)
        if (FNode* child = getChild(i); child && child->isA("Midi::Device::NodeBase"))
            static_cast<NodeBase*>(child)->collectStudioObjects(container);
}

void NodeBase::disconnectFromStudio()
{
    // Must come before disconnectAll(): the studio nodes are found through the connection, and
    // once it is gone the port node being left could no longer be told. The connection record
    // stays untouched, so connectToStudio() can restore the link.
    std::vector<CmObject*> collected;
    collectStudioObjects(collected);
    CmObject* output = *getOutputPortCell();
    if (output && output->isA("Midi::Device::Output")) static_cast<Output*>(output)->disconnectAll();
    if (Device* device = getDevice()) device->deferChanged(1);
    for (CmObject* object : collected)
        object->deferChanged(1);
    for (int32 i = 0; i < countChildren(); ++i)
        if (FNode* child = getChild(i); child && child->isA("Midi::Device::NodeBase"))
            static_cast<NodeBase*>(child)->disconnectFromStudio();
}

// Drops the old link, rewrites the record and connects again from it. Null clears the record. A
// port that does not lead to an interface leaves the record as it was, so the node goes back to
// the port it followed before.
void NodeBase::choosePort(PPort* port)
{
    // Has to precede connectToStudio(), which connects an output only when it has no connections.
    disconnectFromStudio();
    PConnectionInfo& connection = getConnection();
    if (!port)
    {
        connection.type = PConnectionInfo::kNotConnected;
        connection.deviceName = FString("");
        connection.portName = FString("");
        // With the type not connected, a channel of 0 or more would still send connectToStudio()
        // looking for a channel node; -1 prevents that.
        connection.channelID = -1;
    }
    else
    {
        PPort* chosen = port;
        FNode* owner = port->getOwner();
        // An instrument stands for the interface port its first output sends to.
        if (owner && owner->isA("PMidiInstrument"))
        {
            PPort* output = static_cast<PDevice*>(owner)->getOutputPort(0);
            // From here on the chosen port is the destination of the instrument's output, so the
            // owner must be read anew. An instrument without an output or connection yields null
            // for both and fails the test below.
            chosen = output ? output->getConnection(0) : nullptr;
            owner = chosen ? chosen->getOwner() : nullptr;
        }
        if (owner && owner->isA("PMidiInterface"))
        {
            auto* interface = static_cast<PMidiInterface*>(owner);
            if (PPort* found = interface->findInputPort(nodePortsText(chosen->getName()).c_str()))
            {
                connection.type = PConnectionInfo::kPort;
                // The record keeps names and no pointer; connectToStudio() looks the port up by
                // them each time.
                connection.deviceName = interface->getID();
                connection.portName = found->getName();
                connection.channelID = getChannel();
            }
        }
    }
    connectToStudio();
}

NodeBase::PortChoiceCell::~PortChoiceCell()
{
    if (value) value->release();
}

// The value is made once, on the node's output port, and kept in the cell that releases it. Null
// is returned as long as no output exists, so createPorts() has to run first.
UValue* NodeBase::getPortChoice()
{
    if (!portChoice.value)
    {
        CmObject* output = *getOutputPortCell();
        if (!output || !output->isA("PPort")) return nullptr;
        PPortFilter filter(PPortFilter::kInputs, "midi");
        filter.addSubType("system");
        portChoice.value = new PPortValue(static_cast<PPort*>(output), filter);
    }
    portChoice.value->setController(this, kPortChoiceTag, false);
    return portChoice.value;
}

NodeBase::BankChoiceCell::~BankChoiceCell()
{
    // The cell holds one reference, given up here after the controller is cleared.
    if (!value) return;
    // A menu may still hold the value: it must not reach the node any more.
    value->setController(nullptr, 0, false);
    value->release();
}

// Refills the same list value on each call, so that it matches the device's present banks. Entry i
// is bank i of the device, which is why chooseBank() can take the chosen value as an index.
UValue* NodeBase::getBankChoice()
{
    Device* device = getDevice();
    if (!device) return nullptr;
    if (!bankChoice.value) bankChoice.value = new UStringListValue;
    UStringListValue* value = bankChoice.value;
    value->removeAll();
    // Stays 0 when the node has no bank or its first one is not among the device's banks.
    int32 chosen = 0;
    std::vector<PPresetBank*>& own = getBanks();
    for (int32 i = 0; i < device->countPresetBanks(); ++i)
    {
        PPresetBank* bank = device->getPresetBank(i);
        value->appendString(bank->getTitle().text16());
        if (!own.empty() && own.front() == bank) chosen = i;
    }
    if (value->count() > 0)
    {
        value->setEnabled(true);
        value->setValue(chosen);
    }
    else
        value->setEnabled(false);
    value->setController(this, kBankChoiceTag, false);
    return value;
}

// The first entry of getBanks() is the node's chosen bank; entries after it keep their order.
// Returns false for an index without a bank and leaves everything as it was.
bool NodeBase::chooseBank(int32 index)
{
    Device* device = getDevice();
    PPresetBank* bank = device ? device->getPresetBank(index) : nullptr;
    if (!bank) return false;
    std::vector<PPresetBank*>& own = getBanks();
    // Choosing the current bank again ends here, so the preset choice is not reset.
    if (!own.empty() && own.front() == bank) return true;
    if (!own.empty())
    {
        own.front()->release();
        own.erase(own.begin());
    }
    // The vector holds plain pointers, so the reference is counted by hand: one is added for the
    // new entry, as one was released for the entry it replaces.
    bank->addRef();
    own.insert(own.begin(), bank);
    if (PPresetChoiceValue* choice = getPresetChoice(); choice && choice->isA("PPresetChoiceValue"))
        choice->setBank(bank, 0);
    return true;
}

// Changes of the node's own two choice values are told apart by the sender's identity and handled
// here without reaching the base class. All else goes to PDeviceNode first.
void NodeBase::update(CmObject* sender, int32 code)
{
    if (code == UValue::kChanged && sender && bankChoice.value &&
        sender == static_cast<CmObject*>(static_cast<UValue*>(bankChoice.value)))
    {
        chooseBank(bankChoice.value->getValue());
        return;
    }
    if (code == UValue::kChanged && sender && portChoice.value &&
        sender == static_cast<CmObject*>(static_cast<UValue*>(portChoice.value)))
    {
        choosePort(portChoice.value->portOfValue());
        return;
    }
    // The base class runs before the automation is chased, so the chase follows its handling of
    // the changed read-enable value.
    PDeviceNode::update(sender, code);
    if (code == UValue::kChanged && sender && sender->isA("UValue") &&
        static_cast<UValue*>(sender)->getTag() == kReadEnableTag)
        getTopNode()->chaseAutomation();
}

// Finds the node that answers for a port and channel; a negative channel asks for the node that
// owns the port. For a port root with channel roots 0 and 9, channel 9 gives the second child, -1
// gives the port root and 4 gives null.
NodeBase* NodeBase::findNodeOfPort(PPort* port, int32 channel)
{
    if (!port) return nullptr;
    if (isChannelRoot() && channel >= 0 && getChannel() == channel) return this;
    auto childFinding = [&](bool channelRootsOnly) -> NodeBase*
    {
        for (int32 i = 0; i < countChildren(); ++i)
        {
            FNode* child = getChild(i);
            if (!child || !child->isA("Midi::Device::NodeBase")) continue;
            auto* node = static_cast<NodeBase*>(child);
            if (channelRootsOnly && !node->isChannelRoot()) continue;
            if (NodeBase* found = node->findNodeOfPort(port, channel)) return found;
        }
        return nullptr;
    };
    // Once the port matches, the search goes down through channel roots alone, since those are the
    // nodes that stand for a channel of this port.
    if (hasPorts() && (*getOutputPortCell() == port || *getInputPortCell() == port))
        return channel < 0 || (isChannelRoot() && getChannel() == channel) ? this : childFinding(true);
    // The top node passes the search on to its children even when the port is not its own; any
    // other node without a match ends its branch.
    if (isTopNode()) return childFinding(false);
    return nullptr;
}

// --- The device's side ---

bool activateDefinitionPorts(Device& device)
{
    Node* root = device.getRootNode();
    if (!root) return false;
    // Ports come before connections, because connectToStudio() connects the output found in the
    // cell. The result speaks of the making alone: a missing system port does not make it false.
    const bool made = root->createPorts();
    root->connectToStudio();
    return made;
}

// Ends the connections but leaves the ports and the connection records in place for a later
// activateDefinitionPorts().
void deactivateDefinitionPorts(Device& device)
{
    if (Node* root = device.getRootNode()) root->disconnectFromStudio();
}

bool definitionHasChannelNodes(Device& device)
{
    Node* root = device.getRootNode();
    if (!root) return false;
    for (int32 i = 0; i < device.countOutputPorts(); ++i)
        for (int32 channel = 0; channel < 16; ++channel)
            if (root->findNodeOfPort(device.getOutputPort(i), channel)) return true;
    return false;
}

void Device::update(CmObject* sender, int32 code)
{
    // While setDisplayName() is at work the renaming flag sends title changes on to the base
    // class, so its own setTitle() does not start another rename.
    if (!renaming && code == UValue::kChanged && sender &&
        sender == static_cast<CmObject*>(static_cast<UValue*>(getTitleValue())))
    {
        const std::u16string text = utf16Of(getTitleString());
        setDisplayName(text.c_str());
        return;
    }
    PDevice::update(sender, code);
}

void Device::setDisplayName(const char16* name)
{
    if (renaming) return;
    renaming = true;
    // The ports were named after the device's name, which may differ from
    // what it shows (a device made in code shows "Midi Device").
    const std::u16string before = utf16Of(getID());
    const std::u16string after = name ? name : u"";
    const std::string narrow = nodePortsText(FString(after.c_str()));
    setTitle(after.c_str());
    setID(narrow.c_str());
    if (Node* root = getRootNode())
    {
        root->setTitle(after.c_str());
        // The root gets the same ID as the device, the case in which createPorts() leaves out the
        // "/" part of a port name.
        root->setID(narrow.c_str());
    }
    setDeviceClass("Midi Device");
    renameDefinitionPorts(*this, FString(before.c_str()), FString(after.c_str()));
    renaming = false;
}

// Swaps the leading device name in the names of the device's outputs and inputs. It goes by the
// length of the old name, so it expects names built as in createPorts(). A port name no longer
// than the old device name becomes the new name alone.
void renameDefinitionPorts(PDevice& device, const Veltraxon::ConstString& oldName,
                           const Veltraxon::ConstString& newName)
{
    const std::u16string before = utf16Of(oldName);
    const std::u16string after = utf16Of(newName);
    auto rename = [&](PPort* port)
    {
        if (!port) return;
        std::u16string name = utf16Of(port->getName());
        // The part after the old device name stays: "Rack/Synth B" becomes
        // "Studio Rack/Synth B".
        name = after + (name.size() > before.size() ? name.substr(before.size()) : std::u16string());
        port->setName(name.c_str());
    };
    for (int32 i = 0; i < device.countOutputPorts(); ++i)
        rename(device.getOutputPort(i));
    for (int32 i = 0; i < device.countInputPorts(); ++i)
        rename(device.getInputPort(i));
}

} // namespace Midi::Device
