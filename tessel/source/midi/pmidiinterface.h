#pragma once
// PMidiInterface, the device that stands for one MIDI device of the system
// (one device name of the backend): its input sockets are its output ports
// and its out sockets its input ports. Each socket has a port node
// (PMidiPortNode) with a node for each of the 16 MIDI channels
// (PMidiChannelNode), by which connection records name a port and channel.
//
// MIDI thru: "ConnectMidiThru" with the object "Input", one of the
// interface's out sockets, connects the interface's input sockets to it, so
// that what arrives is played at once through that socket; "DisconnectMidiThru"
// with the same object takes those connections away again.
//
// PMidiInstrument is a MIDI device whose first output sends to the port of an
// interface (a synthesizer attached to it).

#include "midi/pmididevice.h"
#include "model/devices/nodes/pdevicenode.h"

class PMidiOutSocket;

class PMidiInterface : public PDevice
{
    CM_DECLARE_CLASS(PMidiInterface, PDevice)

    explicit PMidiInterface(const char8* name = nullptr);
    PMidiInterface(const PMidiInterface& other);

    const char8* getDeviceKind() override { return "MIDI"; }
    bool notify(FMessage& message) override;

    // A port node (with its channel nodes) for the socket.
    void addSocketNode(PPort* socket);
    void removeSocketNode(PPort* socket);
};

class PMidiPortNode : public PDeviceNode
{
    CM_DECLARE_CLASS(PMidiPortNode, PDeviceNode)

    // Holds a reference to the socket.
    explicit PMidiPortNode(PPort* socket = nullptr);
    PMidiPortNode(const PMidiPortNode& other);
    ~PMidiPortNode() override;

    // Whether the socket's endpoint is present (the node was not let go).
    bool isActive() const { return socket != nullptr; }
    PPort* getSocket() const { return socket; }
    // The socket is gone: the node stays, inactive, until it is removed.
    void deactivateNode();

private:
    PPort* socket;
};

class PMidiChannelNode : public PDeviceNode
{
    CM_DECLARE_CLASS(PMidiChannelNode, PDeviceNode)

    explicit PMidiChannelNode(int32 channel = 0);
    PMidiChannelNode(const PMidiChannelNode& other) = default;

    // 0 to 15.
    int32 getChannel() const { return channel; }

private:
    int32 channel;
};

class PMidiInstrument : public PMidiDevice
{
    CM_DECLARE_CLASS(PMidiInstrument, PMidiDevice)

    // Makes its MIDI output, "MIDI Out".
    explicit PMidiInstrument(const char8* name = nullptr, uint32 flags = 0);
    PMidiInstrument(const PMidiInstrument& other);

    // The interface whose port the first output sends to; null when none.
    PMidiInterface* getInterface();
};
