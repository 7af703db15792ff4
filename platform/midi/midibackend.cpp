#include "platform/midi/midibackend.h"

#include "platform/midi/alsamidi.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace Platform::Midi
{

namespace
{

std::atomic<Backend*> installed{nullptr};
std::atomic<std::uint64_t> generation{0};

Backend& systemBackend()
{
    // Made on first use and kept for the run: the input thread it may run
    // must not outlive what it calls into at exit.
    static Backend* backend = makeAlsaBackend().release();
    return *backend;
}

} // namespace

Backend& currentBackend()
{
    if (Backend* backend = installed.load(std::memory_order_acquire)) return *backend;
    return systemBackend();
}

Backend* installBackend(Backend* backend)
{
    Backend* previous = installed.exchange(backend, std::memory_order_acq_rel);
    generation.fetch_add(1, std::memory_order_acq_rel);
    return previous;
}

std::uint64_t backendGeneration()
{
    return generation.load(std::memory_order_acquire);
}

} // namespace Platform::Midi
