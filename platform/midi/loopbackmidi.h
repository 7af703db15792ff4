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
    Handle openDestination(const Endpoint& destination) override;
    void closeDestination(Handle handle) override;
    bool send(Handle destination, const std::uint8_t* bytes, std::size_t length,
              std::int64_t dueNanoseconds) override;
    std::int64_t now() override;

private:
    using Key = std::pair<std::string, std::string>;
    struct Input
    {
        Key source;
        std::int64_t stamp;
        std::uint64_t order;
        std::vector<std::uint8_t> bytes;
    };
    struct Opened
    {
        Key endpoint;
        InputHandler* handler = nullptr;
    };

    static Key keyOf(const Endpoint& endpoint) { return {endpoint.device, endpoint.port}; }
    // Under the state lock.
    void arriveDue();
    void injectLocked(const Key& source, std::vector<std::uint8_t> bytes, std::int64_t stamp);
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
    std::vector<Key> sourceList;
    std::vector<Key> destinationList;
    std::map<Key, Key> cables;
    std::map<Handle, Opened> openSources;
    std::map<Handle, Key> openDestinations;
    Handle nextHandle = 1;
    std::deque<Input> inputs;
    std::map<Key, std::vector<Message>> waiting;
    std::map<Key, std::vector<Message>> arrivals;
    std::thread inputThread;
};

} // namespace Platform::Midi
