#pragma once
// The sockets: ports that stand for the system's MIDI endpoints.
//
// A PMidiOutSocket takes what outputs send to it and schedules the bytes with
// the MIDI backend at the event's clock time (at once for a negative time); a
// note-on with a length that is no open note (0x200) leaves with its note-off
// at its end. Senders on several threads (thru on the input thread, the
// player, the GUI) share a socket, so it serialises them with a short lock of
// its own. It keeps the notes it sent that may still sound, so that a flush
// (stop, locate) drops what waits in the backend and ends those notes at once.
//
// A PMidiSourcePort is an input socket: the backend's input thread hands it
// whole messages (the backend joins pieces and running status), which it
// turns into events (live input: sent now, stamped with the arrival) and
// delivers to its connections. A source is opened with the backend at its
// first connection and let go at the last one without waiting for a delivery
// in progress (which may wait for what the disconnecting thread holds); only
// closing the socket (the endpoint went, the backend changed) waits for it.
//
// PMidiSystem keeps the sockets. It holds one PMidiInterface device for each
// device name of the current backend, with the sockets as its ports (a device
// of the studio once the start-up made the system register its sockets); it hears
// of endpoints that come, go or are renamed from the backend's thread and
// hands that to the GUI thread through the messenger, where it makes or drops
// the sockets and (un)registers them with the port registry (which tells the
// studio, so that it posts "DetectDevices"). A socket keeps the endpoint's
// identity through a rename. It follows a change of backend (tests install
// the loopback) by dropping the old sockets.

#include "midi/pmidiport.h"
#include "model/devices/nodes/pdevice.h"
#include "platform/midi/midibackend.h"
#include "transport/transport/itransport.h"

#include <cstdint>
#include <mutex>
#include <vector>

class PMergedMidiInput;
class PMidiInterface;

class PMidiOutSocket : public PMultiInput
{
    CM_DECLARE_CLASS(PMidiOutSocket, PMultiInput)

    PMidiOutSocket(FNode* device = nullptr, const Platform::Midi::Endpoint& endpoint = {});
    PMidiOutSocket(const PMidiOutSocket& other);
    ~PMidiOutSocket() override;

    const char8* getType() override { return "midi"; }
    // "system", or "virtual" for a port the program publishes.
    const char8* getSubType() override { return endpoint.kind.c_str(); }
    bool getUID(Veltraxon::FUID& out) override;

    // Schedules the event's bytes; answers 1 (taken, sending goes on), 0 when
    // nothing could be scheduled. The audio thread's events arrive here from
    // the outputs' sender thread (PMidiOutput::sendNonBlocking).
    int32 receive(void* event) override;
    // "Reset MIDI" is taken and does nothing: no reset burst is sent.
    bool notify(FMessage& message) override;

    // Drops what waits in the backend and ends the notes that may still sound.
    void flush();
    // Drops the backend's destination (the endpoint went, the backend changes).
    void closeEndpoint();

    const Platform::Midi::Endpoint& getEndpoint() const { return endpoint; }
    void renamed(const Platform::Midi::Endpoint& now);
    // The outputs connected to the socket.
    int32 countOutputs() { return getConnectionCount(); }
    PPort* getOutput(int32 index) { return getConnection(index); }

private:
    struct Note
    {
        uint8 status; // note-off status with the channel
        uint8 key;
        std::int64_t onDue;
        std::int64_t offDue; // -1: open until a note-off
    };
    // Under the lock.
    bool open();
    bool sendLocked(const uint8* bytes, std::size_t length, std::int64_t due);
    void trackNote(uint8 status, uint8 key, std::int64_t onDue, std::int64_t offDue);
    void endNote(uint8 channel, uint8 key);

    std::mutex lock;
    Platform::Midi::Endpoint endpoint;
    // The backend the handle belongs to, and its installation: a backend
    // installed for a scope is gone once another is installed, and takes its
    // handles with it.
    Platform::Midi::Backend* backend = nullptr;
    std::uint64_t generation = 0;
    Platform::Midi::Backend::Handle handle = Platform::Midi::Backend::kNoHandle;
    std::vector<Note> notes;
};

// An input socket: a source of the backend, as a multi output port of its
// interface device.
class PMidiSourcePort : public PMultiOutput, private Platform::Midi::InputHandler
{
    CM_DECLARE_CLASS(PMidiSourcePort, PMultiOutput)

    PMidiSourcePort(FNode* device = nullptr, const Platform::Midi::Endpoint& endpoint = {});
    PMidiSourcePort(const PMidiSourcePort& other);
    ~PMidiSourcePort() override;

    const char8* getType() override { return "midi"; }
    const char8* getSubType() override { return endpoint.kind.c_str(); }
    bool getUID(Veltraxon::FUID& out) override;

    // Delivery to the connected ports, from the snapshot.
    void send(void* event) override;
    // The first connection opens the backend's source.
    bool addConnection(PPort* other) override;
    bool removeConnection(PPort* other) override;
    // From the snapshot: safe while the GUI thread rewires (the port is not
    // held).
    int32 getConnectionCount() override { return connections.count(); }
    PPort* getConnection(int32 index) override { return connections.at(index); }

    // Waits until no delivery of this socket runs.
    void closeEndpoint();
    const Platform::Midi::Endpoint& getEndpoint() const { return endpoint; }
    void renamed(const Platform::Midi::Endpoint& now);

private:
    void midiReceived(const std::uint8_t* bytes, std::size_t length, std::int64_t timeNanoseconds) override;

    std::mutex lock;
    Platform::Midi::Endpoint endpoint;
    PMidiConnections connections;
    Platform::Midi::Backend* backend = nullptr;
    std::uint64_t generation = 0;
    Platform::Midi::Backend::Handle handle = Platform::Midi::Backend::kNoHandle;
};

class PMidiSystem : private Platform::Midi::EndpointListener, public ITransport
{
public:
    static PMidiSystem& instance();

    // The socket of that identity ("I|device|port" a source, "O|device|port" a
    // destination) when the current backend has it; null otherwise.
    PPort* findPort(const PPortID& id);
    PMidiSourcePort* findSource(const char8* device, const char8* port);
    PMidiOutSocket* findDestination(const char8* device, const char8* port);
    PMidiOutSocket* findOutSocket(const char8* device, const char8* port)
    {
        return findDestination(device, port);
    }
    // Disconnects and drops every socket (the backend went away).
    void reset();

    // GUI thread: makes a socket for every endpoint of the backend, drops the
    // sockets of endpoints that went and renames the others; sockets that
    // come and go are (un)registered with the port registry.
    void synchronize();
    // Registers with the port registry the sockets made from here on (and
    // those made so far): the program's start-up does, tests may.
    void setRegistering(bool on);

    // Every out socket drops what waits and ends its sounding notes.
    void flushAll();

    // The interface device of that device name; null when there is none.
    PMidiInterface* findInterface(const char8* device);
    int32 countInterfaces();
    PMidiInterface* getInterface(int32 index);

    // Source sockets made from here on are connected to it as well.
    void setMergedInput(PMergedMidiInput* merged);
    PMergedMidiInput* getMergedInput() const { return mergedInput; }

    // ----- ITransport: a stop or a locate flushes the out sockets -----
    bool start() override { return true; }
    bool stop() override;
    bool locate(const TTime& position) override;
    bool setLocators(const TTime&, const TTime&) override { return true; }

    static void startUp();

private:
    PMidiSystem();
    ~PMidiSystem();
    // Under the lock: drops the sockets of a backend no longer current.
    void follow();
    PMidiInterface* interfaceNamed(const char8* name);
    // Takes it out of the studio and releases the system's reference.
    void dropInterface(PMidiInterface* device);
    PPort* find(const char8* device, const char8* port, bool source);
    PPort* make(const Platform::Midi::Endpoint& endpoint, bool source);
    void registerSocket(PPort* port);
    void endpointChanged(Platform::Midi::EndpointChange change, const Platform::Midi::Endpoint& endpoint,
                         bool source) override;
    void listen();

    class Receiver;

    std::recursive_mutex lock;
    std::uint64_t generation = 0;
    Platform::Midi::Backend* listening = nullptr;
    bool registering = false;
    // One reference each.
    std::vector<PMidiInterface*> interfaces;
    PMergedMidiInput* mergedInput = nullptr;
    Receiver* receiver = nullptr;
};
