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
// Two backends exist: the ALSA sequencer for real ports (none, and no error,
// on a machine without /dev/snd/seq) and an in-process loopback whose endpoints,
// input and clock a test scripts (loopbackmidi.h). One backend is current for
// the whole process; tests install the loopback and put the old one back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform::Midi
{

struct Endpoint
{
    std::string device;
    std::string port;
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

    // kNoHandle when there is no such destination.
    virtual Handle openDestination(const Endpoint& destination) = 0;
    virtual void closeDestination(Handle handle) = 0;
    // Queues one message to leave at `dueNanoseconds` on the monotonic clock
    // (at once when that time has passed or is negative); false for an unknown
    // handle, an empty message or one the backend cannot carry.
    virtual bool send(Handle destination, const std::uint8_t* bytes, std::size_t length,
                      std::int64_t dueNanoseconds) = 0;

    // The backend's monotonic clock in nanoseconds (the loopback's is the test's).
    virtual std::int64_t now() = 0;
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
