#pragma once
// The system's MIDI endpoints and the flow of MIDI messages to and from them.
//
// A backend lists the endpoints of the machine: sources (where MIDI comes into
// the program) and destinations (where the program sends MIDI), each named by
// a device name and a port name. The program opens a source with a handler
// that receives every complete message, time-stamped in nanoseconds of the
// monotonic clock, on the backend's one input thread; and opens a destination
// to which it sends messages that leave at a monotonic time (at once when that
// time has passed).
//
// Each endpoint has a kind ("system", or "virtual" for a port the program
// publishes itself) and a 16-byte identity the backend gives it when it first
// sees it and keeps through a rename, so that what the user connected finds
// the port again. A listener hears of endpoints that arrive, go or are
// renamed, on whatever thread the backend learns of it.
//
// Two backends exist: the ALSA sequencer for real ports (none, and no error,
// on a machine without /dev/snd/seq) and an in-process loopback whose endpoints,
// input and clock a test scripts (loopbackmidi.h). One backend is current for
// the whole process; tests install the loopback and put the old one back.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Midi
{

using EndpointID = std::array<std::uint8_t, 16>;

// The identity of an endpoint first seen under these names: two 64-bit
// FNV-1a hashes of device name, port name and direction (never the ALSA
// client and port numbers, which change from one run to the next).
EndpointID makeEndpointID(std::string_view device, std::string_view port, bool source);

struct Endpoint
{
    std::string device;
    std::string port;
    // "system", or "virtual" for a port the program publishes.
    std::string kind = "system";
    // All zero when not known (an endpoint named by a caller): names decide.
    EndpointID id{};

    bool hasID() const
    {
        for (std::uint8_t byte : id)
            if (byte) return true;
        return false;
    }
};

enum class EndpointChange
{
    arrived,
    removed,
    renamed
};

// Hears of endpoint changes on the backend's thread (or the caller's for a
// change a test scripts); must not call back into the backend's listing.
class EndpointListener
{
public:
    virtual void endpointChanged(EndpointChange change, const Endpoint& endpoint, bool source) = 0;

protected:
    ~EndpointListener() = default;
};

// What a source delivers; runs on the backend's input thread and must not
// close the source it was opened for.
class InputHandler
{
public:
    // One complete message (a system exclusive message from F0 to F7, or a
    // status byte with its data bytes), stamped on the monotonic clock.
    virtual void midiReceived(const std::uint8_t* bytes, std::size_t length,
                              std::int64_t timeNanoseconds) = 0;

protected:
    ~InputHandler() = default;
};

class Backend
{
public:
    using Handle = std::int32_t;
    static constexpr Handle kNoHandle = 0;

    virtual ~Backend() = default;

    virtual std::vector<Endpoint> sources() = 0;
    virtual std::vector<Endpoint> destinations() = 0;

    // Starts delivery from a source to the handler; kNoHandle when there is no
    // such source. When `closeSource` returns, the handler is no longer called.
    virtual Handle openSource(const Endpoint& source, InputHandler* handler) = 0;
    virtual void closeSource(Handle handle) = 0;
    // Stops delivery to the handler without waiting for a delivery in flight,
    // which may still call it: for a handler that outlives the source.
    virtual void detachSource(Handle handle) = 0;

    // kNoHandle when there is no such destination.
    virtual Handle openDestination(const Endpoint& destination) = 0;
    virtual void closeDestination(Handle handle) = 0;
    // Queues one message to leave at `dueNanoseconds` on the monotonic clock
    // (at once when that time has passed or is negative); false for an unknown
    // handle, an empty message or one the backend cannot carry.
    virtual bool send(Handle destination, const std::uint8_t* bytes, std::size_t length,
                      std::int64_t dueNanoseconds) = 0;

    // Drops what was sent to the destination and still waits for its time
    // (a stop or a locate: the caller then sends what must still leave).
    virtual void flush(Handle destination) = 0;

    // A port of our own that other programs see: a "virtual" source that
    // leaves what is sent to the answered destination handle, or a "virtual"
    // destination whose input arrives through `openSource` under
    // (`virtualDeviceName`, name). kNoHandle when the backend cannot publish.
    virtual Handle publishVirtual(const std::string& name, bool source) = 0;
    virtual void unpublishVirtual(Handle handle) = 0;

    // The backend's monotonic clock in nanoseconds (the loopback's is the test's).
    virtual std::int64_t now() = 0;

    // One listener at a time (null for none); the caller keeps it alive until
    // it is replaced.
    void setEndpointListener(EndpointListener* listener);

    static constexpr const char* virtualDeviceName = "Quivra";

protected:
    void announce(EndpointChange change, const Endpoint& endpoint, bool source);

private:
    std::mutex listenerLock;
    EndpointListener* listener = nullptr;
};

// The current backend: the one installed, else the ALSA sequencer (made on
// first use).
Backend& currentBackend();
// Installs a backend (not owned; null goes back to the system one) and answers
// the one installed before (null for the system one).
Backend* installBackend(Backend* backend);
// Counts installations, so that what holds handles of a backend can tell that
// the current one changed (a new backend may sit where an old one was).
std::uint64_t backendGeneration();

// Installs a backend for a scope, putting back the one before.
class ScopedBackend
{
public:
    explicit ScopedBackend(Backend& backend) : previous(installBackend(&backend)) {}
    ~ScopedBackend() { installBackend(previous); }
    ScopedBackend(const ScopedBackend&) = delete;
    ScopedBackend& operator=(const ScopedBackend&) = delete;

private:
    Backend* previous;
};

} // namespace Platform::Midi
