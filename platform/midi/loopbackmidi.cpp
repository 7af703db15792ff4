#include "platform/midi/loopbackmidi.h"

#include <algorithm>
#include <chrono>

namespace Platform::Midi
{

LoopbackMidi::LoopbackMidi(std::int64_t startNanoseconds) : clock(startNanoseconds)
{
    inputThread = std::thread([this] { run(); });
    std::lock_guard<std::mutex> guard(stateLock);
    inputThreadID = inputThread.get_id();
}

LoopbackMidi::~LoopbackMidi()
{
    {
        std::lock_guard<std::mutex> guard(stateLock);
        stopping = true;
    }
    wake.notify_all();
    inputThread.join();
}

void LoopbackMidi::addSource(const Endpoint& source)
{
    std::lock_guard<std::mutex> guard(stateLock);
    if (std::find(sourceList.begin(), sourceList.end(), keyOf(source)) == sourceList.end())
        sourceList.push_back(keyOf(source));
}

void LoopbackMidi::addDestination(const Endpoint& destination)
{
    std::lock_guard<std::mutex> guard(stateLock);
    if (std::find(destinationList.begin(), destinationList.end(), keyOf(destination)) ==
        destinationList.end())
        destinationList.push_back(keyOf(destination));
}

void LoopbackMidi::removeSource(const Endpoint& source)
{
    std::lock_guard<std::mutex> guard(stateLock);
    sourceList.erase(std::remove(sourceList.begin(), sourceList.end(), keyOf(source)), sourceList.end());
}

void LoopbackMidi::removeDestination(const Endpoint& destination)
{
    std::lock_guard<std::mutex> guard(stateLock);
    destinationList.erase(std::remove(destinationList.begin(), destinationList.end(), keyOf(destination)),
                          destinationList.end());
}

void LoopbackMidi::connectCable(const Endpoint& destination, const Endpoint& source)
{
    std::lock_guard<std::mutex> guard(stateLock);
    cables[keyOf(destination)] = keyOf(source);
}

bool LoopbackMidi::inject(const Endpoint& source, std::vector<std::uint8_t> bytes,
                          std::int64_t stampNanoseconds)
{
    {
        std::lock_guard<std::mutex> guard(stateLock);
        if (bytes.empty() ||
            std::find(sourceList.begin(), sourceList.end(), keyOf(source)) == sourceList.end())
            return false;
        injectLocked(keyOf(source), std::move(bytes), stampNanoseconds);
    }
    wake.notify_all();
    return true;
}

void LoopbackMidi::injectLocked(const Key& source, std::vector<std::uint8_t> bytes, std::int64_t stamp)
{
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
            if (cable != cables.end() &&
                std::find(sourceList.begin(), sourceList.end(), cable->second) != sourceList.end())
                injectLocked(cable->second, it->bytes, it->dueNanoseconds);
            arrivals[destination].push_back(std::move(*it));
        }
        messages.erase(messages.begin(), firstLater);
    }
}

bool LoopbackMidi::hasDueInput() const
{
    return !inputs.empty() && inputs.front().stamp <= clock;
}

bool LoopbackMidi::waitForInput(std::int64_t timeoutMilliseconds)
{
    std::unique_lock<std::mutex> guard(stateLock);
    return idle.wait_for(guard, std::chrono::milliseconds(timeoutMilliseconds),
                         [this] { return !hasDueInput() && !delivering; });
}

void LoopbackMidi::run()
{
    std::unique_lock<std::mutex> guard(stateLock);
    for (;;)
    {
        wake.wait(guard, [this] { return stopping || hasDueInput(); });
        if (stopping) return;
        Input input = std::move(inputs.front());
        inputs.pop_front();
        std::vector<InputHandler*> handlers;
        for (const auto& [handle, opened] : openSources)
            if (opened.endpoint == input.source &&
                std::find(sourceList.begin(), sourceList.end(), opened.endpoint) != sourceList.end())
                handlers.push_back(opened.handler);
        // Set before the state lock goes, so that a source closed from now on
        // waits for this delivery to end.
        delivering = true;
        guard.unlock();
        for (InputHandler* handler : handlers)
            handler->midiReceived(input.bytes.data(), input.bytes.size(), input.stamp);
        guard.lock();
        delivering = false;
        idle.notify_all();
    }
}

std::vector<LoopbackMidi::Message> LoopbackMidi::pending(const Endpoint& destination)
{
    std::lock_guard<std::mutex> guard(stateLock);
    auto found = waiting.find(keyOf(destination));
    return found == waiting.end() ? std::vector<Message>() : found->second;
}

std::vector<LoopbackMidi::Message> LoopbackMidi::arrived(const Endpoint& destination)
{
    std::lock_guard<std::mutex> guard(stateLock);
    auto found = arrivals.find(keyOf(destination));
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
    return int(std::count_if(openSources.begin(), openSources.end(),
                             [&](const auto& entry) { return entry.second.endpoint == keyOf(source); }));
}

int LoopbackMidi::countOpenDestinations(const Endpoint& destination)
{
    std::lock_guard<std::mutex> guard(stateLock);
    return int(std::count_if(openDestinations.begin(), openDestinations.end(),
                             [&](const auto& entry) { return entry.second == keyOf(destination); }));
}

std::vector<Endpoint> LoopbackMidi::sources()
{
    std::lock_guard<std::mutex> guard(stateLock);
    std::vector<Endpoint> list;
    for (const Key& key : sourceList)
        list.push_back({key.first, key.second});
    return list;
}

std::vector<Endpoint> LoopbackMidi::destinations()
{
    std::lock_guard<std::mutex> guard(stateLock);
    std::vector<Endpoint> list;
    for (const Key& key : destinationList)
        list.push_back({key.first, key.second});
    return list;
}

Backend::Handle LoopbackMidi::openSource(const Endpoint& source, InputHandler* handler)
{
    std::lock_guard<std::mutex> guard(stateLock);
    if (!handler || std::find(sourceList.begin(), sourceList.end(), keyOf(source)) == sourceList.end())
        return kNoHandle;
    const Handle handle = nextHandle++;
    openSources[handle] = Opened{keyOf(source), handler};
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

Backend::Handle LoopbackMidi::openDestination(const Endpoint& destination)
{
    std::lock_guard<std::mutex> guard(stateLock);
    if (std::find(destinationList.begin(), destinationList.end(), keyOf(destination)) ==
        destinationList.end())
        return kNoHandle;
    const Handle handle = nextHandle++;
    openDestinations[handle] = keyOf(destination);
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
        if (std::find(destinationList.begin(), destinationList.end(), found->second) == destinationList.end())
            return false;
        Message message;
        message.dueNanoseconds = std::max(dueNanoseconds, std::int64_t(0));
        message.bytes.assign(bytes, bytes + length);
        auto& messages = waiting[found->second];
        auto at = std::upper_bound(messages.begin(), messages.end(), message.dueNanoseconds,
                                   [](std::int64_t due, const Message& m) { return due < m.dueNanoseconds; });
        messages.insert(at, std::move(message));
        arriveDue();
    }
    wake.notify_all();
    return true;
}

} // namespace Platform::Midi
