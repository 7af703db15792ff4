#pragma once
// The in-process MIDI backend of the tests: the test names the endpoints,
// drives the clock, injects time-stamped input and reads what was sent.
//
// Input injected into a source waits until the clock reaches its stamp and is
// then delivered, in stamp order, on the loopback's own input thread, as the
// system backend delivers on its thread. Output sent to a destination waits
// with its due time; once the clock reaches the due time it has arrived
// (arrivals are in due order, messages due at the same time in sending order).
// A cable routes what arrives at a destination into a source, stamped with its
// due time, so that one part of the program can talk to another.
//
// Injected bytes pass through one assembler per source (midiassembler.h), as
// the system backend's input does, so a test can hand in a dump in pieces or
// messages in running status. Adding, removing and renaming endpoints is
// announced to the listener on the calling thread. A published virtual
// source is listed as a source of kind "virtual": what the program sends to
// it comes back as its input (virtual out to in); a published virtual
// destination is a source of kind "virtual" that the test injects into.

#include "platform/midi/midiassembler.h"
#include "platform/midi/midibackend.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace Platform::Midi
{

class LoopbackMidi final : public Backend
{
public:
    struct Message
    {
        std::int64_t dueNanoseconds = 0;
        // The clock when it arrived; -1 while it waits.
        std::int64_t arrivalNanoseconds = -1;
        std::vector<std::uint8_t> bytes;
    };

    // Starts the input thread; the clock stands at `startNanoseconds`.
    explicit LoopbackMidi(std::int64_t startNanoseconds = 0);
    // Stops the input thread; open handles become invalid.
    ~LoopbackMidi() override;
    LoopbackMidi(const LoopbackMidi&) = delete;
    LoopbackMidi& operator=(const LoopbackMidi&) = delete;

    // ----- Script -----
    void addSource(const Endpoint& source);
    void addDestination(const Endpoint& destination);
    // Sources and destinations may go while open: their handles then deliver
    // and take nothing.
    void removeSource(const Endpoint& source);
    void removeDestination(const Endpoint& destination);
    // Keeps the endpoint's identity and open handles; false when there is none.
    bool renameSource(const Endpoint& source, const std::string& newPort);
    bool renameDestination(const Endpoint& destination, const std::string& newPort);
    void connectCable(const Endpoint& destination, const Endpoint& source);
    // False for an unknown source or an empty message.
    bool inject(const Endpoint& source, std::vector<std::uint8_t> bytes, std::int64_t stampNanoseconds);
    // The clock only moves forward: an earlier time leaves it where it is.
    void setTime(std::int64_t nanoseconds);
    void advance(std::int64_t nanoseconds) { setTime(now() + nanoseconds); }
    // Waits until the input thread has delivered every injected message that
    // is due by now; false when that takes longer than the time limit.
    bool waitForInput(std::int64_t timeoutMilliseconds = 5000);

    // What was sent to a destination and is still waiting, in due order.
    std::vector<Message> pending(const Endpoint& destination);
    // What has arrived, in arrival order.
    std::vector<Message> arrived(const Endpoint& destination);
    // Forgets what arrived at every destination.
    void clearArrived();
    // Sources open now (for tests of who connects to what).
    int countOpenSources(const Endpoint& source);
    int countOpenDestinations(const Endpoint& destination);

    // ----- Backend -----
    std::vector<Endpoint> sources() override;
    std::vector<Endpoint> destinations() override;
    Handle openSource(const Endpoint& source, InputHandler* handler) override;
    void closeSource(Handle handle) override;
    void detachSource(Handle handle) override;
    Handle openDestination(const Endpoint& destination) override;
    void closeDestination(Handle handle) override;
    bool send(Handle destination, const std::uint8_t* bytes, std::size_t length,
              std::int64_t dueNanoseconds) override;
    void flush(Handle destination) override;
    Handle publishVirtual(const std::string& name, bool source) override;
    void unpublishVirtual(Handle handle) override;
    std::int64_t now() override;

private:
    using Key = std::pair<std::string, std::string>;
    struct Input
    {
        EndpointID source;
        std::int64_t stamp;
        std::uint64_t order;
        std::vector<std::uint8_t> bytes;
    };
    struct Opened
    {
        EndpointID endpoint;
        InputHandler* handler = nullptr;
    };
    struct Entry
    {
        Endpoint endpoint;
        Key key() const { return {endpoint.device, endpoint.port}; }
    };

    static Key keyOf(const Endpoint& endpoint) { return {endpoint.device, endpoint.port}; }
    // Under the state lock: by identity when the endpoint has one, else by names.
    const Entry* findEntry(const std::vector<Entry>& list, const Endpoint& endpoint) const;
    const Entry* findEntry(const std::vector<Entry>& list, const EndpointID& id) const;
    bool addEntry(std::vector<Entry>& list, const Endpoint& endpoint, bool source, Endpoint& added);
    bool rename(std::vector<Entry>& list, const Endpoint& endpoint, const std::string& newPort,
                Endpoint& renamed);
    void arriveDue();
    // The identity of a destination listed now, else the one its names make.
    EndpointID destinationID(const Endpoint& destination) const;
    void injectLocked(const EndpointID& source, std::vector<std::uint8_t> bytes, std::int64_t stamp);
    bool hasDueInput() const;
    void run();

    std::mutex stateLock;
    std::condition_variable wake;
    // Told when a delivery ends.
    std::condition_variable idle;
    std::thread::id inputThreadID;

    std::int64_t clock;
    std::uint64_t nextOrder = 0;
    bool stopping = false;
    bool delivering = false;
    std::vector<Entry> sourceList;
    std::vector<Entry> destinationList;
    // Destination identity to source identity.
    std::map<EndpointID, EndpointID> cables;
    std::map<Handle, Opened> openSources;
    std::map<Handle, EndpointID> openDestinations;
    // Published virtual ports: handle to the name they were published under.
    std::map<Handle, std::pair<std::string, bool>> published;
    std::map<EndpointID, MessageAssembler> assemblers;
    Handle nextHandle = 1;
    std::deque<Input> inputs;
    std::map<EndpointID, std::vector<Message>> waiting;
    std::map<EndpointID, std::vector<Message>> arrivals;
    std::thread inputThread;
};

} // namespace Platform::Midi
