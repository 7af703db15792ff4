/*
 * Plays the part of a MIDI system in memory, with a clock that moves only when it is set. Sent
 * messages wait in due order until the clock reaches them, then are recorded as arrived and, where
 * a cable leads from that destination to a source, are queued as input. A thread takes queued
 * input once its stamp is due, assembles it into messages and calls the handlers open on that
 * source. One lock guards all of this state, and it is released while handlers run and before
 * changes are announced.
 */
#include "platform/midi/loopbackmidi.h"

#include <algorithm>
#include <chrono>

namespace Platform::Midi
{

LoopbackMidi::LoopbackMidi(std::int64_t startNanoseconds) : clock(startNanoseconds)
{
    // The thread starts in the body, when the other members exist. Its identity is stored under
    // the lock, because closeSource() reads it there to tell whether it is being called from a
    // handler.
    inputThread = std::thread([this] { run(); });
    std::lock_guard<std::mutex> guard(stateLock);
    inputThreadID = inputThread.get_id();
}

LoopbackMidi::~LoopbackMidi()
{
    {
        std::lock_guard<std::mutex> guard(stateLock);
        // Changed under the lock so that the thread cannot miss it between testing its condition
        // and going to sleep. Input still queued is dropped, since run() looks at this flag first.
        stopping = true;
    }
    wake.notify_all();
    inputThread.join();
}

// An identity takes precedence over names, so a renamed endpoint is still found by an older copy
// of it. The pointer leads into the vector and is good only while the lock is held and the list is
// unchanged.
const LoopbackMidi::Entry* LoopbackMidi::findEntry(const std::vector<Entry>& list,
                                                   const Endpoint& endpoint) const
{
    if (endpoint.hasID()) return findEntry(list, endpoint.id);
    for (const Entry& entry : list)
        if (entry.endpoint.device == endpoint.device && entry.endpoint.port == endpoint.port) return &entry;
    return nullptr;
}

const LoopbackMidi::Entry* LoopbackMidi::findEntry(const std::vector<Entry>& list, const EndpointID& id) const
{
    for (const Entry& entry : list)
        if (entry.endpoint.id == id) return &entry;
    return nullptr;
}

bool LoopbackMidi::addEntry(std::vector<Entry>& list, const Endpoint& endpoint, bool source, Endpoint& added)
{
    // Any identity the caller passed is left out, so the search for a duplicate goes by device and
    // port name. The new identity is made from the names, and added is filled only when the result
    // is true.
    Endpoint named{endpoint.device, endpoint.port, endpoint.kind, {}};
    if (findEntry(list, named)) return false;
    named.id = makeEndpointID(named.device, named.port, source);
    list.push_back(Entry{named});
    added = named;
    return true;
}

// Gives an identity even for a destination no longer in the list, made by the same call as in
// addEntry(). This keeps pending() and arrived() usable after a removal, which does not touch
// those records.
EndpointID LoopbackMidi::destinationID(const Endpoint& destination) const
{
    if (const Entry* entry = findEntry(destinationList, destination)) return entry->endpoint.id;
    return destination.hasID() ? destination.id : makeEndpointID(destination.device, destination.port, false);
}

void LoopbackMidi::addSource(const Endpoint& source)
{
    Endpoint added;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        if (!addEntry(sourceList, source, true, added)) return;
    }
    announce(EndpointChange::arrived, added, true);
}

void LoopbackMidi::addDestination(const Endpoint& destination)
{
    Endpoint added;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        if (!addEntry(destinationList, destination, false, added)) return;
    }
    announce(EndpointChange::arrived, added, false);
}

void LoopbackMidi::removeSource(const Endpoint& source)
{
    Endpoint removed;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        const Entry* entry = findEntry(sourceList, source);
        if (!entry) return;
        removed = entry->endpoint;
        // Drops a half-received message, so that a source added later under the same identity does
        // not continue it.
        assemblers.erase(removed.id);
        sourceList.erase(sourceList.begin() + (entry - sourceList.data()));
    }
    announce(EndpointChange::removed, removed, true);
}

void LoopbackMidi::removeDestination(const Endpoint& destination)
{
    Endpoint removed;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        const Entry* entry = findEntry(destinationList, destination);
        if (!entry) return;
        removed = entry->endpoint;
        destinationList.erase(destinationList.begin() + (entry - destinationList.data()));
    }
    announce(EndpointChange::removed, removed, false);
}

bool LoopbackMidi::rename(std::vector<Entry>& list, const Endpoint& endpoint, const std::string& newPort,
                          Endpoint& renamed)
{
    const Entry* entry = findEntry(list, endpoint);
    if (!entry) return false;
    // Only the port name changes. Handles, cables and waiting messages refer to the identity, so
    // they stay attached to the renamed endpoint.
    Entry& changed = list[std::size_t(entry - list.data())];
    changed.endpoint.port = newPort;
    renamed = changed.endpoint;
    return true;
}

bool LoopbackMidi::renameSource(const Endpoint& source, const std::string& newPort)
{
    Endpoint renamed;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        if (!rename(sourceList, source, newPort, renamed)) return false;
    }
    announce(EndpointChange::renamed, renamed, true);
    return true;
}

bool LoopbackMidi::renameDestination(const Endpoint& destination, const std::string& newPort)
{
    Endpoint renamed;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        if (!rename(destinationList, destination, newPort, renamed)) return false;
    }
    announce(EndpointChange::renamed, renamed, false);
    return true;
}

void LoopbackMidi::connectCable(const Endpoint& destination, const Endpoint& source)
{
    std::lock_guard<std::mutex> guard(stateLock);
    const Entry* from = findEntry(destinationList, destination);
    const Entry* to = findEntry(sourceList, source);
    // Both ends must exist, or nothing happens. A destination has one cable, and a later call
    // replaces it, but several destinations may lead to the same source.
    if (from && to) cables[from->endpoint.id] = to->endpoint.id;
}

// Queues bytes as if they came from the source. A stamp ahead of the clock holds them back until
// setTime() reaches it; empty bytes or an unknown source give false.
bool LoopbackMidi::inject(const Endpoint& source, std::vector<std::uint8_t> bytes,
                          std::int64_t stampNanoseconds)
{
    {
        std::lock_guard<std::mutex> guard(stateLock);
        const Entry* entry = findEntry(sourceList, source);
        if (bytes.empty() || !entry) return false;
        injectLocked(entry->endpoint.id, std::move(bytes), stampNanoseconds);
    }
    wake.notify_all();
    return true;
}

void LoopbackMidi::injectLocked(const EndpointID& source, std::vector<std::uint8_t> bytes, std::int64_t stamp)
{
    // The growing order number settles equal stamps. With stamps 10, 20 and 30 queued, another 20
    // goes between the old 20 and the 30.
    Input input{source, stamp, nextOrder++, std::move(bytes)};
    // In stamp order, equal stamps in injection order.
    auto at = std::upper_bound(inputs.begin(), inputs.end(), input,
                               [](const Input& a, const Input& b)
                               { return a.stamp < b.stamp || (a.stamp == b.stamp && a.order < b.order); });
    inputs.insert(at, std::move(input));
}

void LoopbackMidi::setTime(std::int64_t nanoseconds)
{
    {
        std::lock_guard<std::mutex> guard(stateLock);
        // The clock never runs backwards: at 500, setting 300 leaves it at 500.
        clock = std::max(clock, nanoseconds);
        arriveDue();
    }
    wake.notify_all();
}

std::int64_t LoopbackMidi::now()
{
    std::lock_guard<std::mutex> guard(stateLock);
    return clock;
}

// Moves due messages on, with the lock held by the caller. At a clock of 1000, messages due at 400
// and 900 arrive and one due at 1500 stays. Both record 1000 as their arrival, but travel along a
// cable with their own due times as stamps.
void LoopbackMidi::arriveDue()
{
    for (auto& [destination, messages] : waiting)
    {
        // `waiting` is kept in due order.
        auto firstLater = std::find_if(messages.begin(), messages.end(),
                                       [this](const Message& m) { return m.dueNanoseconds > clock; });
        for (auto it = messages.begin(); it != firstLater; ++it)
        {
            it->arrivalNanoseconds = clock;
            auto cable = cables.find(destination);
            // A cable whose source has been removed carries nothing. The bytes are copied into the
            // input here, before the message itself is moved into the arrivals.
            if (cable != cables.end() && findEntry(sourceList, cable->second))
                injectLocked(cable->second, it->bytes, it->dueNanoseconds);
            arrivals[destination].push_back(std::move(*it));
        }
        messages.erase(messages.begin(), firstLater);
    }
}

bool LoopbackMidi::hasDueInput() const
{
    // The queue is in stamp order, so looking at the first entry is enough.
    return !inputs.empty() && inputs.front().stamp <= clock;
}

bool LoopbackMidi::waitForInput(std::int64_t timeoutMilliseconds)
{
    std::unique_lock<std::mutex> guard(stateLock);
    // Input stamped later than the clock does not count, so the wait can succeed while some is
    // still queued. The result is false when the time runs out first.
    return idle.wait_for(guard, std::chrono::milliseconds(timeoutMilliseconds),
                         [this] { return !hasDueInput() && !delivering; });
}

void LoopbackMidi::run()
{
    std::unique_lock<std::mutex> guard(stateLock);
    std::vector<std::vector<std::uint8_t>> messages;
    for (;;)
    {
        wake.wait(guard, [this] { return stopping || hasDueInput(); });
        if (stopping) return;
        Input input = std::move(inputs.front());
        inputs.pop_front();
        messages.clear();
        if (!findEntry(sourceList, input.source))
        {
            // An input went without any delivery, which may have been the last thing
            // waitForInput() was waiting for. Without this wake-up it could sleep until its
            // timeout.
            idle.notify_all();
            continue;
        }
        // The bytes are fed even when no handler is open, so the assembler's state follows the
        // whole stream and not just the part someone listened to.
        assemblers[input.source].feed(input.bytes.data(), input.bytes.size(),
                                      [&](const std::uint8_t* bytes, std::size_t length)
                                      { messages.emplace_back(bytes, bytes + length); });
        std::vector<InputHandler*> handlers;
        for (const auto& [handle, opened] : openSources)
            if (opened.endpoint == input.source) handlers.push_back(opened.handler);
        if (messages.empty() || handlers.empty())
        {
            idle.notify_all();
            continue;
        }
        // Set before the state lock goes, so that a source closed from now on
        // waits for this delivery to end.
        delivering = true;
        guard.unlock();
        for (const auto& message : messages)
            for (InputHandler* handler : handlers)
                handler->midiReceived(message.data(), message.size(), input.stamp);
        // The lock is taken back before the flag is cleared, so a thread waiting in closeSource()
        // or waitForInput() sees the change under the same lock.
        guard.lock();
        delivering = false;
        idle.notify_all();
    }
}

std::vector<LoopbackMidi::Message> LoopbackMidi::pending(const Endpoint& destination)
{
    std::lock_guard<std::mutex> guard(stateLock);
    auto found = waiting.find(destinationID(destination));
    return found == waiting.end() ? std::vector<Message>() : found->second;
}

std::vector<LoopbackMidi::Message> LoopbackMidi::arrived(const Endpoint& destination)
{
    std::lock_guard<std::mutex> guard(stateLock);
    auto found = arrivals.find(destinationID(destination));
    return found == arrivals.end() ? std::vector<Message>() : found->second;
}

void LoopbackMidi::clearArrived()
{
    std::lock_guard<std::mutex> guard(stateLock);
    arrivals.clear();
}

int LoopbackMidi::countOpenSources(const Endpoint& source)
{
    std::lock_guard<std::mutex> guard(stateLock);
    const Entry* entry = findEntry(sourceList, source);
    // A removed source counts as zero even if handles to it remain, whereas
    // countOpenDestinations() still counts those of a removed destination.
    if (!entry) return 0;
    return int(std::count_if(openSources.begin(), openSources.end(),
                             [&](const auto& item) { return item.second.endpoint == entry->endpoint.id; }));
}

int LoopbackMidi::countOpenDestinations(const Endpoint& destination)
{
    std::lock_guard<std::mutex> guard(stateLock);
    const EndpointID id = destinationID(destination);
    return int(std::count_if(openDestinations.begin(), openDestinations.end(),
                             [&](const auto& item) { return item.second == id; }));
}

std::vector<Endpoint> LoopbackMidi::sources()
{
    std::lock_guard<std::mutex> guard(stateLock);
    std::vector<Endpoint> list;
    for (const Entry& entry : sourceList)
        list.push_back(entry.endpoint);
    return list;
}

std::vector<Endpoint> LoopbackMidi::destinations()
{
    std::lock_guard<std::mutex> guard(stateLock);
    std::vector<Endpoint> list;
    for (const Entry& entry : destinationList)
        list.push_back(entry.endpoint);
    return list;
}

Backend::Handle LoopbackMidi::openSource(const Endpoint& source, InputHandler* handler)
{
    std::lock_guard<std::mutex> guard(stateLock);
    const Entry* entry = findEntry(sourceList, source);
    if (!handler || !entry) return kNoHandle;
    // One counter serves sources, destinations and virtual ports, so handles of different kinds do
    // not coincide.
    const Handle handle = nextHandle++;
    openSources[handle] = Opened{entry->endpoint.id, handler};
    return handle;
}

void LoopbackMidi::closeSource(Handle handle)
{
    std::unique_lock<std::mutex> guard(stateLock);
    if (!openSources.erase(handle)) return;
    // A delivery in flight may still call the handler: wait for it to end
    // (unless this is that delivery).
    if (std::this_thread::get_id() != inputThreadID) idle.wait(guard, [this] { return !delivering; });
}

// Unlike closeSource() this does not wait, so a delivery already under way may still call the
// handler after the return.
void LoopbackMidi::detachSource(Handle handle)
{
    std::lock_guard<std::mutex> guard(stateLock);
    openSources.erase(handle);
}

Backend::Handle LoopbackMidi::openDestination(const Endpoint& destination)
{
    std::lock_guard<std::mutex> guard(stateLock);
    const Entry* entry = findEntry(destinationList, destination);
    if (!entry) return kNoHandle;
    const Handle handle = nextHandle++;
    openDestinations[handle] = entry->endpoint.id;
    return handle;
}

void LoopbackMidi::closeDestination(Handle handle)
{
    std::lock_guard<std::mutex> guard(stateLock);
    openDestinations.erase(handle);
}

bool LoopbackMidi::send(Handle destination, const std::uint8_t* bytes, std::size_t length,
                        std::int64_t dueNanoseconds)
{
    {
        std::lock_guard<std::mutex> guard(stateLock);
        auto found = openDestinations.find(destination);
        if (found == openDestinations.end() || !bytes || length == 0) return false;
        // A handle outlives the removal of its destination, but sending to it then fails.
        if (!findEntry(destinationList, found->second)) return false;
        Message message;
        // A negative due time counts as zero. The search below places a message after those with
        // the same due time, so they keep the order in which they were sent.
        message.dueNanoseconds = std::max(dueNanoseconds, std::int64_t(0));
        message.bytes.assign(bytes, bytes + length);
        auto& messages = waiting[found->second];
        auto at = std::upper_bound(messages.begin(), messages.end(), message.dueNanoseconds,
                                   [](std::int64_t due, const Message& m) { return due < m.dueNanoseconds; });
        messages.insert(at, std::move(message));
        // A message already due arrives within the send itself, without waiting for the next
        // setTime().
        arriveDue();
    }
    wake.notify_all();
    return true;
}

// Drops only what still waits; messages that have arrived or gone on along a cable stay. The queue
// belongs to the destination, so messages sent through its other handles go as well.
void LoopbackMidi::flush(Handle destination)
{
    std::lock_guard<std::mutex> guard(stateLock);
    auto found = openDestinations.find(destination);
    if (found != openDestinations.end()) waiting.erase(found->second);
}

Backend::Handle LoopbackMidi::publishVirtual(const std::string& name, bool source)
{
    const Endpoint endpoint{virtualDeviceName, name, "virtual", {}};
    Endpoint input;
    Endpoint output;
    bool newInput = false;
    bool newOutput = false;
    Handle handle = kNoHandle;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        // Either way the program reads the port back as a source.
        newInput = addEntry(sourceList, endpoint, true, input);
        // The name must be new among the virtual sources, and a second port with the same name is
        // refused before anything has changed.
        if (!newInput) return kNoHandle;
        handle = nextHandle++;
        if (source)
        {
            // A virtual source also gets a destination, opened under the returned handle and
            // cabled to the source, so what the program sends comes back as input. If a
            // destination with these names already exists it is used as it is, and no arrival is
            // announced for it.
            newOutput = addEntry(destinationList, endpoint, false, output);
            const EndpointID id = findEntry(destinationList, endpoint)->endpoint.id;
            openDestinations[handle] = id;
            cables[id] = input.id;
        }
        published[handle] = {name, source};
    }
    announce(EndpointChange::arrived, input, true);
    if (newOutput) announce(EndpointChange::arrived, output, false);
    return handle;
}

void LoopbackMidi::unpublishVirtual(Handle handle)
{
    std::pair<std::string, bool> entry;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        auto found = published.find(handle);
        if (found == published.end()) return;
        entry = found->second;
        published.erase(found);
        openDestinations.erase(handle);
    }
    const Endpoint endpoint{virtualDeviceName, entry.first, "virtual", {}};
    // Called after the lock is released, because the remove methods take it themselves and
    // announce the change. The destination goes only for a port published as a source, the one
    // case in which publishVirtual() sets one up.
    removeSource(endpoint);
    if (entry.second) removeDestination(endpoint);
}

} // namespace Platform::Midi
