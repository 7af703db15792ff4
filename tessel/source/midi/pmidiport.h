#pragma once
// MIDI ports of devices and the ports that stand for the system's MIDI
// endpoints.
//
// A device sends through its PMidiOutput, which is connected to system
// destinations (or to other ports): `send` hands the event to each connected
// port in connection order and stops after the first that consumes it. A
// system destination port schedules the event's bytes with the MIDI backend at
// the event's clock time; a note with a length leaves as a note-on at its time
// and a note-off at its end.
//
// Incoming MIDI enters through a system source port (a multi output, as the
// hardware inputs of the studio are): the backend's input thread turns the
// bytes into events and sends them to the connected PMidiInputs, which hand
// them to their receiver on that thread. A source is opened with the backend
// while something is connected to it. Connection changes of these ports take
// a lock that delivery also holds, so once a port is disconnected no delivery
// to it is still running.
//
// PMidiSystem keeps one device node for each device name of the current
// backend, holding its ports; it follows a change of backend (tests install
// the loopback) by dropping the old ports.

#include "model/devices/nodes/pdevice.h"
#include "model/devices/ports/pport.h"
#include "platform/midi/midibackend.h"

#include <cstdint>
#include <mutex>
#include <vector>

class IMidiEventReceiver;
class PMidiEvent;

// A multi output: one device may send to several destinations at once.
class PMidiOutput : public PMultiOutput
{
    CM_DECLARE_CLASS(PMidiOutput, PMultiOutput)

    // `flags` are port flag bits added to the port's own.
    PMidiOutput(FNode* device = nullptr, const char8* name = nullptr, uint32 flags = 0);
    PMidiOutput(const PMidiOutput& other);

    const char8* getType() override { return "midi"; }

    // Connects to the system destination of that identity ("O|device|port");
    // false when there is none.
    bool addDestination(const PPortID& id);
    int32 getDestinationCount() { return getConnectionCount(); }
    // The identity of the connected port at the index; empty out of range.
    PPortID getDestination(int32 index);

    // A running time becomes clock time first; then each connected port in
    // order until one answers kConsumed. The caller still owns the event.
    void send(void* event) override;
    void send(PMidiEvent* event) { send(static_cast<void*>(event)); }

    bool addConnection(PPort* other) override;
    bool removeConnection(PPort* other) override;

private:
    std::recursive_mutex connectionLock;
};

// A multi input: one receiver may listen to several sources.
class PMidiInput : public PMultiInput
{
    CM_DECLARE_CLASS(PMidiInput, PMultiInput)

    // The receiver is not held; it gets `context` with every event.
    PMidiInput(FNode* device = nullptr, const char8* name = nullptr, uint32 flags = 0,
               IMidiEventReceiver* receiver = nullptr, std::intptr_t context = 0);
    PMidiInput(const PMidiInput& other);

    const char8* getType() override { return "midi"; }

    // Hands a PMidiEvent to the receiver; answers what it answers (0 without one).
    int32 receive(void* event) override;

    IMidiEventReceiver* getReceiver() const { return receiver; }
    std::intptr_t getContext() const { return context; }

private:
    IMidiEventReceiver* receiver;
    std::intptr_t context;
};

// A destination of the backend, as an input port of its system device.
class PMidiDestinationPort : public PMultiInput
{
    CM_DECLARE_CLASS(PMidiDestinationPort, PMultiInput)

    PMidiDestinationPort(FNode* device = nullptr, const char8* name = nullptr);
    PMidiDestinationPort(const PMidiDestinationPort& other);
    ~PMidiDestinationPort() override;

    const char8* getType() override { return "midi"; }
    const char8* getSubType() override { return "system"; }

    // Schedules the event's bytes; answers 1 (taken, sending goes on), 0 when
    // nothing could be scheduled.
    int32 receive(void* event) override;

    // Drops the backend's destination (the system is changing backends).
    void closeEndpoint();

private:
    std::mutex lock;
    // The backend the handle belongs to, and its installation: a backend
    // installed for a scope is gone once another is installed, and takes its
    // handles with it.
    Platform::Midi::Backend* backend = nullptr;
    std::uint64_t generation = 0;
    Platform::Midi::Backend::Handle handle = Platform::Midi::Backend::kNoHandle;
};

// A source of the backend, as a multi output port of its system device.
class PMidiSourcePort : public PMultiOutput, private Platform::Midi::InputHandler
{
    CM_DECLARE_CLASS(PMidiSourcePort, PMultiOutput)

    PMidiSourcePort(FNode* device = nullptr, const char8* name = nullptr);
    PMidiSourcePort(const PMidiSourcePort& other);
    ~PMidiSourcePort() override;

    const char8* getType() override { return "midi"; }
    const char8* getSubType() override { return "system"; }

    // Delivery to the connected ports, under the connection lock.
    void send(void* event) override;
    // The first connection opens the backend's source, the last one closes it.
    bool addConnection(PPort* other) override;
    bool removeConnection(PPort* other) override;

    void closeEndpoint();

private:
    void midiReceived(const std::uint8_t* bytes, std::size_t length, std::int64_t timeNanoseconds) override;

    std::recursive_mutex connectionLock;
    Platform::Midi::Backend* backend = nullptr;
    std::uint64_t generation = 0;
    Platform::Midi::Backend::Handle handle = Platform::Midi::Backend::kNoHandle;
};

class PMidiSystem
{
public:
    static PMidiSystem& instance();

    // The port of that identity ("I|device|port" a source, "O|device|port" a
    // destination) when the current backend has it; null otherwise.
    PPort* findPort(const PPortID& id);
    PMidiSourcePort* findSource(const char8* device, const char8* port);
    PMidiDestinationPort* findDestination(const char8* device, const char8* port);
    // Disconnects and drops every system port (the backend went away).
    void reset();

private:
    PMidiSystem() = default;
    ~PMidiSystem();
    // Under the lock: drops the ports of a backend no longer current.
    void follow();
    PDevice* deviceNamed(const char8* name);
    PPort* find(const char8* device, const char8* port, bool source);

    std::recursive_mutex lock;
    std::uint64_t generation = 0;
    // One reference each.
    std::vector<PDevice*> devices;
};
