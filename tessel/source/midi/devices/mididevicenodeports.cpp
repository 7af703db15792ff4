// The ports of a definition's nodes and their connection to the system's MIDI
// ports: a port root (or a channel root at the top of its tree) owns an
// output and an input of its device with one port index, named after the
// device and the node, and follows the system port its connection record
// names.

#include "midi/devices/mididevicenode.h"
#include "midi/devices/midideviceports.h"
#include "midi/pmidiinterface.h"
#include "midi/pmidisocket.h"
#include "model/devices/ports/pportvalue.h"

#include <string>

namespace Midi::Device
{

namespace
{

std::string nodePortsText(const FString& text)
{
    FString copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

std::u16string nodePortsWide(const Veltraxon::ConstString& text)
{
    FString copy(text);
    copy.toWideString();
    return copy.text16() ? std::u16string(copy.text16()) : std::u16string();
}

} // namespace

bool NodeBase::hasPorts() const { return isPortRoot() || (isChannelRoot() && isTopNode()); }

NodeBase* NodeBase::getTopNode()
{
    NodeBase* node = this;
    while (!node->isTopNode())
        node = node->getParentNode();
    return node;
}

bool NodeBase::createPorts()
{
    bool result = true;
    if (isChannelRoot() && getConnection().channelID < 0)
        getConnection().channelID = getDefaultChannel();
    CmObject** outputCell = getOutputPortCell();
    CmObject** inputCell = getInputPortCell();
    if (hasPorts() && outputCell && !*outputCell)
    {
        Device* device = getDevice();
        if (!device || device->countInputPorts() != device->countOutputPorts())
            result = false;
        else
        {
            const int32 index = device->countInputPorts();
            std::string name = nodePortsText(device->getID());
            const std::string own = nodePortsText(getID());
            if (own != name)
                name += "/" + own;
            auto* output = new Output(device, name.c_str(), index);
            *outputCell = output;
            device->addOutputPort(output, true);
            auto* input = new Input(device, name.c_str(), nullptr, index);
            if (inputCell && !*inputCell)
                *inputCell = input;
            else
                input->release();
            if (inputCell && *inputCell == input)
                device->addInputPort(input, true);
        }
    }
    for (int32 i = 0; i < countChildren(); ++i)
        if (FNode* child = getChild(i); child && child->isA("Midi::Device::NodeBase"))
            result = static_cast<NodeBase*>(child)->createPorts() && result;
    return result;
}

void NodeBase::connectToStudio()
{
    PConnectionInfo& connection = getConnection();
    CmObject* output = *getOutputPortCell();
    if (connection.type == PConnectionInfo::kPort)
    {
        const std::string device = nodePortsText(connection.deviceName);
        const std::string name = nodePortsText(connection.portName);
        // The interface's node of that port (and the channel below it) hear
        // that a definition follows them now.
        CmObject* target = nullptr;
        if (PMidiInterface* interface = PMidiSystem::instance().findInterface(device.c_str()))
            for (int32 i = 0; i < interface->countChildren() && !target; ++i)
            {
                FNode* child = interface->getChild(i);
                if (!child || !child->isA("PMidiPortNode") || !static_cast<PMidiPortNode*>(child)->isActive() ||
                    nodePortsText(child->getID()) != name)
                    continue;
                target = child;
                if (isChannelNode() && connection.channelID >= 0 && connection.channelID < 16)
                    if (FNode* channelNode = child->getChild(connection.channelID))
                        target = channelNode;
            }
        if (output && output->isA("Midi::Device::Output"))
        {
            auto* port = static_cast<Output*>(output);
            PMidiOutSocket* socket = PMidiSystem::instance().findDestination(device.c_str(), name.c_str());
            if (socket && port->getConnectionCount() == 0)
                port->connect(socket);
        }
        if (target)
        {
            target->deferChanged(1);
            if (Device* owner = getDevice())
                owner->deferChanged(1);
        }
    }
    for (int32 i = 0; i < countChildren(); ++i)
        if (FNode* child = getChild(i); child && child->isA("Midi::Device::NodeBase"))
            static_cast<NodeBase*>(child)->connectToStudio();
}

void NodeBase::disconnectFromStudio()
{
    CmObject* output = *getOutputPortCell();
    if (output && output->isA("Midi::Device::Output"))
        static_cast<Output*>(output)->disconnectAll();
    if (Device* device = getDevice())
        device->deferChanged(1);
    for (int32 i = 0; i < countChildren(); ++i)
        if (FNode* child = getChild(i); child && child->isA("Midi::Device::NodeBase"))
            static_cast<NodeBase*>(child)->disconnectFromStudio();
}

void NodeBase::choosePort(PPort* port)
{
    disconnectFromStudio();
    PConnectionInfo& connection = getConnection();
    if (!port)
    {
        connection.type = PConnectionInfo::kNotConnected;
        connection.deviceName = FString("");
        connection.portName = FString("");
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
            chosen = output ? output->getConnection(0) : nullptr;
            owner = chosen ? chosen->getOwner() : nullptr;
        }
        if (owner && owner->isA("PMidiInterface"))
        {
            auto* interface = static_cast<PMidiInterface*>(owner);
            if (PPort* found = interface->findInputPort(nodePortsText(chosen->getName()).c_str()))
            {
                connection.type = PConnectionInfo::kPort;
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
    if (value)
        value->release();
}

UValue* NodeBase::getPortChoice()
{
    if (!portChoice.value)
    {
        CmObject* output = *getOutputPortCell();
        if (!output || !output->isA("PPort"))
            return nullptr;
        PPortFilter filter(PPortFilter::kInputs, "midi");
        filter.addSubType("system");
        portChoice.value = new PPortValue(static_cast<PPort*>(output), filter);
    }
    portChoice.value->setController(this, kPortChoiceTag, false);
    return portChoice.value;
}

void NodeBase::update(CmObject* sender, int32 code)
{
    if (code == UValue::kChanged && sender && portChoice.value &&
        sender == static_cast<CmObject*>(static_cast<UValue*>(portChoice.value)))
    {
        choosePort(portChoice.value->portOfValue());
        return;
    }
    PDeviceNode::update(sender, code);
    if (code == UValue::kChanged && sender && sender->isA("UValue") &&
        static_cast<UValue*>(sender)->getTag() == kReadEnableTag)
        getTopNode()->chaseAutomation();
}

NodeBase* NodeBase::findNodeOfPort(PPort* port, int32 channel)
{
    if (!port)
        return nullptr;
    if (isChannelRoot() && channel >= 0 && getChannel() == channel)
        return this;
    auto childFinding = [&](bool channelRootsOnly) -> NodeBase* {
        for (int32 i = 0; i < countChildren(); ++i)
        {
            FNode* child = getChild(i);
            if (!child || !child->isA("Midi::Device::NodeBase"))
                continue;
            auto* node = static_cast<NodeBase*>(child);
            if (channelRootsOnly && !node->isChannelRoot())
                continue;
            if (NodeBase* found = node->findNodeOfPort(port, channel))
                return found;
        }
        return nullptr;
    };
    if (hasPorts() && (*getOutputPortCell() == port || *getInputPortCell() == port))
        return channel < 0 || (isChannelRoot() && getChannel() == channel) ? this : childFinding(true);
    if (isTopNode())
        return childFinding(false);
    return nullptr;
}

// --- The device's side ---

bool activateDefinitionPorts(Device& device)
{
    Node* root = device.getRootNode();
    if (!root)
        return false;
    const bool made = root->createPorts();
    root->connectToStudio();
    return made;
}

void deactivateDefinitionPorts(Device& device)
{
    if (Node* root = device.getRootNode())
        root->disconnectFromStudio();
}

bool definitionHasChannelNodes(Device& device)
{
    Node* root = device.getRootNode();
    if (!root)
        return false;
    for (int32 i = 0; i < device.countOutputPorts(); ++i)
        for (int32 channel = 0; channel < 16; ++channel)
            if (root->findNodeOfPort(device.getOutputPort(i), channel))
                return true;
    return false;
}

void renameDefinitionPorts(PDevice& device, const Veltraxon::ConstString& oldName,
                           const Veltraxon::ConstString& newName)
{
    const std::u16string before = nodePortsWide(oldName);
    const std::u16string after = nodePortsWide(newName);
    auto rename = [&](PPort* port) {
        if (!port)
            return;
        std::u16string name = nodePortsWide(port->getName());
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
