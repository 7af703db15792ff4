#pragma once
// The loopback backend behind two named pipes, for tests that run the whole
// program: started with QUIVRA_MIDI_LOOPBACK=<folder>, the program talks MIDI
// to one source ("Loopback", "In") and one destination ("Loopback", "Out")
// instead of the ALSA sequencer. Bytes a test writes into <folder>/in arrive
// at the source, stamped with the monotonic clock (through the loopback's
// message assembler, so pieces and running status are fine); every message
// the program sends to the destination is written into <folder>/out when it
// is due, as a port delivers it (in due order, those due at once in sending
// order). Both pipes are made when missing and held open both ways, so neither
// side blocks on the other being there; output nobody reads is dropped once
// the pipe is full.

#include "platform/midi/loopbackmidi.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Platform::Midi
{

class LoopbackPipes final : public Backend
{
public:
    static inline const Endpoint kSource{"Loopback", "In"};
    static inline const Endpoint kDestination{"Loopback", "Out"};

    // Null when the folder or its pipes cannot be made or opened. The backend
    // is current from here until it goes.
    static std::unique_ptr<LoopbackPipes> open(const std::string& folder);
    ~LoopbackPipes() override;
    LoopbackPipes(const LoopbackPipes&) = delete;
    LoopbackPipes& operator=(const LoopbackPipes&) = delete;

    // ----- Backend: the loopback's, with the monotonic clock -----
    std::vector<Endpoint> sources() override { return loopback.sources(); }
    std::vector<Endpoint> destinations() override { return loopback.destinations(); }
    Handle openSource(const Endpoint& source, InputHandler* handler) override
    {
        return loopback.openSource(source, handler);
    }
    void closeSource(Handle handle) override { loopback.closeSource(handle); }
    void detachSource(Handle handle) override { loopback.detachSource(handle); }
    Handle openDestination(const Endpoint& destination) override { return loopback.openDestination(destination); }
    void closeDestination(Handle handle) override { loopback.closeDestination(handle); }
    bool send(Handle destination, const std::uint8_t* bytes, std::size_t length,
              std::int64_t dueNanoseconds) override;
    void flush(Handle destination) override { loopback.flush(destination); }
    Handle publishVirtual(const std::string& name, bool source) override
    {
        return loopback.publishVirtual(name, source);
    }
    void unpublishVirtual(Handle handle) override { loopback.unpublishVirtual(handle); }
    std::int64_t now() override;

private:
    LoopbackPipes(int inFd, int outFd, int stopFd);
    void readInput();
    void writeOutput();

    LoopbackMidi loopback;
    int inFd;
    int outFd;
    int stopFd;
    Backend* previous = nullptr;
    std::thread reader;
    // What was sent and is not yet due, by due time; a multimap keeps those
    // due at once in sending order.
    std::mutex outLock;
    std::condition_variable outWake;
    std::multimap<std::int64_t, std::vector<std::uint8_t>> pending;
    bool stopping = false;
    std::thread writer;
};

} // namespace Platform::Midi
