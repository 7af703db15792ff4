/*
 * Keeps the port nodes of a MIDI device in step with its sockets, switches MIDI thru by message,
 * and finds the interface an instrument plays to. Thru connections go through the sockets' own
 * connect and disconnect, while nodes are added and removed by whoever makes or drops a socket. A
 * port node holds one counted reference to its socket and gives it up when it is deactivated.
 */
#include "midi/pmidiinterface.h"
#include "base/object/fclass.h"

#include "base/messages/fmessage.h"
#include "midi/pmidiport.h"
#include "midi/pmidisocket.h"

#include <string>

CM_IMPLEMENT_CLASS(PMidiInterface, PDevice, 1);
CM_IMPLEMENT_CLASS(PMidiPortNode, PDeviceNode, 1);
CM_IMPLEMENT_CLASS(PMidiChannelNode, PDeviceNode, 1);
CM_IMPLEMENT_CLASS(PMidiInstrument, PMidiDevice, 1);

namespace
{

std::string nodeName(PPort* socket)
{
    // The conversion works on a copy, so the port keeps its own name; a null text becomes ""
    // because std::string may not be built from null.
    Veltraxon::String text(socket->getName());
    text.toMultiByte();
    return text.text8() ? text.text8() : "";
}

} // namespace

// ---------------------------------------------------------------------------
// PMidiInterface

PMidiInterface::PMidiInterface(const char8* name) : PDevice(name) {}

PMidiInterface::PMidiInterface(const PMidiInterface& other) : PDevice(other) {}

bool PMidiInterface::notify(FMessage& message)
{
    const bool connecting = message.isMessage("ConnectMidiThru");
    if (!connecting && !message.isMessage("DisconnectMidiThru")) return PDevice::notify(message);
    CmObject* object = message.getObject("Input");
    auto* socket = object && object->isA("PMidiOutSocket") ? static_cast<PMidiOutSocket*>(object) : nullptr;
    // A socket of another interface is refused with false, so one device cannot rewire another.
    if (!socket || socket->getOwner() != this) return false;
    for (int32 i = 0; i < countOutputPorts(); ++i)
    {
        PPort* input = getOutputPort(i);
        // Testing the present state first makes a repeated message harmless: a second
        // "ConnectMidiThru" adds no second connection.
        if (connecting && !input->isConnectedTo(socket))
            input->connect(socket);
        else if (!connecting && input->isConnectedTo(socket))
            input->disconnect(socket);
    }
    return true;
}

void PMidiInterface::addSocketNode(PPort* socket)
{
    if (socket) addChild(new PMidiPortNode(socket));
}

void PMidiInterface::removeSocketNode(PPort* socket)
{
    // Runs backwards, since a removal shifts the children behind it and a forward loop would skip
    // one.
    for (int32 i = countChildren() - 1; i >= 0; --i)
        if (FNode* child = getChild(i); child && child->isA("PMidiPortNode"))
            if (auto* node = static_cast<PMidiPortNode*>(child); node->getSocket() == socket)
            {
                // Others may still hold the node, so it lets go of the socket now rather than in
                // its destructor.
                node->deactivateNode();
                // The list's reference comes back to us.
                if (removeChild(node)) node->release();
            }
}

// ---------------------------------------------------------------------------
// PMidiPortNode, PMidiChannelNode

PMidiPortNode::PMidiPortNode(PPort* socket)
    : PDeviceNode(socket ? nodeName(socket).c_str() : nullptr), socket(socket)
{
    if (!socket) return;
    socket->addRef();
    for (int32 channel = 0; channel < 16; ++channel)
        addChild(new PMidiChannelNode(channel));
}

PMidiPortNode::PMidiPortNode(const PMidiPortNode& other) : PDeviceNode(other), socket(other.socket)
{
    // The destructor releases one reference, so the copy must take its own.
    if (socket) socket->addRef();
}

PMidiPortNode::~PMidiPortNode()
{
    deactivateNode();
}

void PMidiPortNode::deactivateNode()
{
    if (socket) socket->release();
    // Null makes a second call do nothing, as when the destructor follows removeSocketNode.
    socket = nullptr;
}

// Channels count from 0 but are named from 1: channel 9 is shown as "Channel 10".
PMidiChannelNode::PMidiChannelNode(int32 channel)
    : PDeviceNode(("Channel " + std::to_string(channel + 1)).c_str()), channel(channel)
{
}

// ---------------------------------------------------------------------------
// PMidiInstrument

PMidiInstrument::PMidiInstrument(const char8* name, uint32 flags) : PMidiDevice(name, flags)
{
    addOutputPort(new PMidiOutput(this, "MIDI Out", 0), false);
}

PMidiInstrument::PMidiInstrument(const PMidiInstrument& other) : PMidiDevice(other) {}

// With several interfaces connected, the first in connection order is answered.
PMidiInterface* PMidiInstrument::getInterface()
{
    PPort* output = getOutputPort(0);
    if (!output) return nullptr;
    for (int32 i = 0; i < output->getConnectionCount(); ++i)
        if (PPort* peer = output->getConnection(i))
            if (FNode* owner = peer->getOwner(); owner && owner->isA("PMidiInterface"))
                return static_cast<PMidiInterface*>(owner);
    return nullptr;
}
