/*
 * Holds the one current backend of the process, makes endpoint identities and passes endpoint
 * changes on to a listener. currentBackend() prefers the installed pointer and otherwise builds
 * the system backend on first need. installBackend() swaps the pointer before it raises the
 * generation.
 */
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

std::uint64_t fnv1a(std::uint64_t hash, std::string_view text)
{
    for (unsigned char c : text)
    {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    // A separator, so that ("ab", "c") and ("a", "bc") differ.
    hash ^= 0xFF;
    hash *= 0x100000001b3ull;
    return hash;
}

} // namespace

EndpointID makeEndpointID(std::string_view device, std::string_view port, bool source)
{
    EndpointID id{};
    const std::string_view direction = source ? "I" : "O";
    // The second seed is the first with its 32-bit halves swapped, so the same text gives two
    // different hashes.
    std::uint64_t halves[2] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull};
    for (std::uint64_t& half : halves)
        half = fnv1a(fnv1a(fnv1a(half, direction), device), port);
    // Low byte first on every machine: a half of 0x0102030405060708 starts with 0x08 and ends with
    // 0x01.
    for (int i = 0; i < 8; ++i)
    {
        id[std::size_t(i)] = std::uint8_t(halves[0] >> (8 * i));
        id[std::size_t(8 + i)] = std::uint8_t(halves[1] >> (8 * i));
    }
    return id;
}

void Backend::setEndpointListener(EndpointListener* newListener)
{
    std::lock_guard<std::mutex> guard(listenerLock);
    listener = newListener;
}

void Backend::announce(EndpointChange change, const Endpoint& endpoint, bool source)
{
    // Held during the call, so once setEndpointListener() returns the old listener is no longer
    // being called. A listener that replaces itself from inside endpointChanged() would deadlock.
    std::lock_guard<std::mutex> guard(listenerLock);
    if (listener) listener->endpointChanged(change, endpoint, source);
}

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
