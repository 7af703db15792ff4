#pragma once
// The ports of a device definition. A port root of the definition owns one
// Output and one Input with the same port index. The definition's parameters,
// presets and the MIDI tracks routed to the node send through the Output; the
// Input takes what the system delivers for the definition and hands it to the
// device, whose receiver passes it to the Output of the same index.
//
// The Output queues events that carry a time while the transport is stopped
// and sends them all on "Trigger", from when on it sends at once until "Flush
// Ports" drops what waits and goes back to queueing. Each event sent is kept
// in the echo queue; at idle time the messages sent so far are shown to every
// definition that sends to the same system port, so a program change sent by
// one definition shows up in all of them.
//
// putEvent runs on the GUI thread (parameters, presets) and on the player's
// and the input's threads; the two queues have a lock each.

#include "base/threads/flock.h"
#include "midi/devices/midimessageclass.h"
#include "midi/imidieventreceiver.h"
#include "midi/pmidiport.h"
#include "transport/transport/itransport.h"

#include <vector>

class FMessage;
class PDevice;
struct MMidiPlaySlice;
class PEvent;
class TGTransport;

namespace Midi::Message
{
class IdentifiedInstance;
class Instance;
} // namespace Midi::Message

namespace Midi::Device
{

class Device;
class NodeBase;

class Output : public PMidiOutput, public ITransport
{
    MIDI_QUALIFIED_CLASS_IDENTITY(Output, PMidiOutput, "Midi::Device::Output")

public:
    Output();
    // Joins the controller's idle clients for the echo and the global
    // transport's listeners.
    Output(FNode* device, const char8* name, int32 index);
    // The queues (each event shared), times and direct flag; own locks. Not
    // an idle client.
    Output(const Output& other);
    Output& operator=(const Output&) = delete;
    ~Output() override;
    CmObject* clone() const override { return new Output(*this); }

    int32 getPortIndex() const { return portIndex; }

    // Queues an event with a time when not sending directly; otherwise sends
    // it and keeps a copy for the echo.
    void putEvent(PMidiEvent* event) override;
    // "Idle": the echo at the transport's cursor time.
    bool notify(FMessage& message) override;
    // Refuses a port of the output's own device.
    bool connect(PPort* other) override;
    bool disconnect(PPort* other) override;

    // "Trigger": sends what waits, in time order, and sends at once from now on.
    void triggerQueue();
    // "Flush Ports" (no source): drops what waits and queues again; with a
    // source only that source's events are dropped.
    void flushQueue(Veltraxon::FUnknown* source);
    void echoSentEvents(double cursorTime);

    bool isSendingDirect();
    int32 countQueued();
    int32 countEchoes();
    // The time of the queued event at the index; 0 outside.
    double getQueuedTime(int32 index);

    // ----- Transport listener: the echo queue empties -----
    bool start() override;
    bool stop() override;
    bool locate(const TTime& position) override;
    bool setLocators(const TTime& left, const TTime& right) override;

private:
    void clearEchoes();
    void reflect(const Midi::Message::Instance& message);

    int32 portIndex = -1;
    std::vector<PEvent*> echoQueue; // copies, one reference each
    double lastEchoTime = 0.0;
    double lastPlayPosition = 0.0;
    std::vector<PMidiEvent*> sendQueue; // one reference each
    bool sendDirect = false;
    FLock sendLock;
    FLock echoLock;
    bool idleClient = false;
    TGTransport* listening = nullptr;
};

class Input : public PMidiInput, private IMidiEventReceiver
{
    MIDI_QUALIFIED_CLASS_IDENTITY(Input, PMidiInput, "Midi::Device::Input")

public:
    Input();
    // The device is the receiver its ports are made with; an input made
    // without one hands events to its device's receiver itself.
    Input(FNode* device, const char8* name, IMidiEventReceiver* receiver, int32 index);
    Input(const Input& other);
    Input& operator=(const Input&) = delete;
    ~Input() override;
    CmObject* clone() const override { return new Input(*this); }

    int32 getPortIndex() const { return portIndex; }
    // The title, and in brackets what the paired output sends to.
    void getDisplayName(Veltraxon::String& out) override;
    // Refuses a port of the input's own device; before it connects, the
    // device's setup window opens (or comes to the front) while an output of
    // the device has no destination.
    bool connect(PPort* other) override;

private:
    int32 onMidiEvent(std::intptr_t context, PMidiEvent* event) override;

    int32 portIndex = -1;
};

// The device's output of that port index; none when it has none.
Output* findDefinitionOutput(PDevice& device, int32 portIndex);
// The device's receiver: the event goes to the output of the same index.
// Always 0.
int32 receiveOnDevice(PDevice& device, std::intptr_t portIndex, PMidiEvent* event);
// The device's port messages: "Trigger" and "Flush Ports" reach every output
// (not handled); "ConnectMidiThru"/"DisconnectMidiThru" go on to the
// interface of the output paired with the message's "Input". True when handled.
bool handleDevicePortMessage(PDevice& device, FMessage& message);

// The sending part of a preset: every message gets the target node's channel
// (when it has one and the message a channel value) and goes out at once, to
// `receiver` when one is given, else to the node's output. False when the
// target has no output, a message is missing or no device manager exists.
bool sendPresetMessages(NodeBase* target, const std::vector<Midi::Message::IdentifiedInstance*>& messages,
                        IMidiEventReceiver* receiver = nullptr);

// A definition's activation: its root node makes the ports of the tree and
// connects them to the studio; false when a node could not have its ports.
bool activateDefinitionPorts(Device& device);
void deactivateDefinitionPorts(Device& device);
// Some output of the device leads to a channel node of the definition.
bool definitionHasChannelNodes(Device& device);
// The ports of a renamed device: the old device name at the start of each
// port's name becomes the new one.
void renameDefinitionPorts(PDevice& device, const Veltraxon::ConstString& oldName,
                           const Veltraxon::ConstString& newName);

// One slice of the MIDI player for a definition: a chase slice flushes the
// ports first, every node plays its automation, and a playback slice while the
// transport runs sends what waits ("Trigger").
void playDefinitionSlice(Device& device, const MMidiPlaySlice& slice);

} // namespace Midi::Device
