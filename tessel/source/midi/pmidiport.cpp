#include "midi/pmidiport.h"
#include "base/object/fclass.h"

#include "midi/imidieventreceiver.h"
#include "midi/pmidievent.h"

#include <algorithm>
#include <cmath>
#include <string>

CM_IMPLEMENT_CLASS(PMidiOutput, PMultiOutput, 1);
CM_IMPLEMENT_CLASS(PMidiInput, PMultiInput, 1);
CM_IMPLEMENT_CLASS(PMidiDestinationPort, PMultiInput, 1);
CM_IMPLEMENT_CLASS(PMidiSourcePort, PMultiOutput, 1);

namespace
{

// Clock seconds to the backend's nanoseconds; a negative time means at once.
std::int64_t dueOf(double seconds)
{
    if (!(seconds >= 0.0)) return -1;
    return std::llround(seconds * 1e9);
}

std::string text8(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

} // namespace

// ---------------------------------------------------------------------------
// PMidiOutput

PMidiOutput::PMidiOutput(FNode* device, const char8* name, uint32 flags)
    : PMultiOutput(device, name ? name : "")
{
    setFlags(flags);
    assignRuntimeID();
}

PMidiOutput::PMidiOutput(const PMidiOutput& other) : PMultiOutput(other) {}

bool PMidiOutput::addDestination(const PPortID& id)
{
    // Only a destination ("O") takes what an output sends.
    if (!id.isValid() || id.isOutputID()) return false;
    PPort* port = PMidiSystem::instance().findPort(id);
    return port && connect(port);
}

PPortID PMidiOutput::getDestination(int32 index)
{
    PPortID id;
    if (PPort* port = getConnection(index)) port->getID(id);
    return id;
}

void PMidiOutput::send(void* data)
{
    auto* event = static_cast<PMidiEvent*>(data);
    if (!event) return;
    event->convertToClockTime();
    std::lock_guard<std::recursive_mutex> guard(connectionLock);
    PMultiOutput::send(event);
}

bool PMidiOutput::addConnection(PPort* other)
{
    std::lock_guard<std::recursive_mutex> guard(connectionLock);
    return PMultiOutput::addConnection(other);
}

bool PMidiOutput::removeConnection(PPort* other)
{
    std::lock_guard<std::recursive_mutex> guard(connectionLock);
    return PMultiOutput::removeConnection(other);
}

// ---------------------------------------------------------------------------
// PMidiInput

PMidiInput::PMidiInput(FNode* device, const char8* name, uint32 flags, IMidiEventReceiver* receiver,
                       std::intptr_t context)
    : PMultiInput(device, name ? name : ""), receiver(receiver), context(context)
{
    setFlags(flags);
}

PMidiInput::PMidiInput(const PMidiInput& other)
    : PMultiInput(other), receiver(other.receiver), context(other.context)
{
}

int32 PMidiInput::receive(void* event)
{
    if (!receiver || !event) return 0;
    return receiver->onMidiEvent(context, static_cast<PMidiEvent*>(event));
}

// ---------------------------------------------------------------------------
// PMidiDestinationPort

PMidiDestinationPort::PMidiDestinationPort(FNode* device, const char8* name)
    : PMultiInput(device, name ? name : "")
{
}

PMidiDestinationPort::PMidiDestinationPort(const PMidiDestinationPort& other) : PMultiInput(other) {}

PMidiDestinationPort::~PMidiDestinationPort()
{
    closeEndpoint();
}

void PMidiDestinationPort::closeEndpoint()
{
    std::lock_guard<std::mutex> guard(lock);
    if (backend && handle != Platform::Midi::Backend::kNoHandle &&
        generation == Platform::Midi::backendGeneration())
        backend->closeDestination(handle);
    backend = nullptr;
    handle = Platform::Midi::Backend::kNoHandle;
}

int32 PMidiDestinationPort::receive(void* data)
{
    auto* event = static_cast<PMidiEvent*>(data);
    if (!event) return 0;
    uint8 fixed[3];
    const uint8* bytes = fixed;
    const int32 length = event->isSysex() ? event->getSysexLength() : event->getBytes(fixed, 3);
    if (event->isSysex()) bytes = event->getSysexData();
    if (length <= 0 || !bytes) return 0;

    std::lock_guard<std::mutex> guard(lock);
    if (generation != Platform::Midi::backendGeneration()) handle = Platform::Midi::Backend::kNoHandle;
    if (handle == Platform::Midi::Backend::kNoHandle)
    {
        // Opened on first use, and again after a change of backend.
        Veltraxon::String device;
        getDeviceName(device);
        generation = Platform::Midi::backendGeneration();
        backend = &Platform::Midi::currentBackend();
        handle = backend->openDestination({text8(device), text8(getName())});
        if (handle == Platform::Midi::Backend::kNoHandle) return 0;
    }
    const double time = event->getTime();
    if (!backend->send(handle, bytes, std::size_t(length), dueOf(time))) return 0;
    // A note with a length ends with its note-off.
    if (event->isNoteOn() && event->getLength() > 0.0)
    {
        const uint8 off[3] = {uint8(0x80 | event->getChannel()), event->getData1(), 0x40};
        const double end = time >= 0.0 ? time + event->getLength() : -1.0;
        backend->send(handle, off, 3, dueOf(end));
    }
    return 1;
}

// ---------------------------------------------------------------------------
// PMidiSourcePort

PMidiSourcePort::PMidiSourcePort(FNode* device, const char8* name) : PMultiOutput(device, name ? name : "") {}

PMidiSourcePort::PMidiSourcePort(const PMidiSourcePort& other) : PMultiOutput(other), InputHandler() {}

PMidiSourcePort::~PMidiSourcePort()
{
    closeEndpoint();
}

void PMidiSourcePort::closeEndpoint()
{
    Platform::Midi::Backend* closing = nullptr;
    Platform::Midi::Backend::Handle closingHandle = Platform::Midi::Backend::kNoHandle;
    {
        std::lock_guard<std::recursive_mutex> guard(connectionLock);
        if (generation == Platform::Midi::backendGeneration()) closing = backend;
        closingHandle = handle;
        backend = nullptr;
        handle = Platform::Midi::Backend::kNoHandle;
    }
    // Outside the lock: closing waits for a delivery in flight, which holds it.
    if (closing && closingHandle != Platform::Midi::Backend::kNoHandle) closing->closeSource(closingHandle);
}

void PMidiSourcePort::send(void* event)
{
    std::lock_guard<std::recursive_mutex> guard(connectionLock);
    PMultiOutput::send(event);
}

bool PMidiSourcePort::addConnection(PPort* other)
{
    std::lock_guard<std::recursive_mutex> guard(connectionLock);
    if (!PMultiOutput::addConnection(other)) return false;
    if (generation != Platform::Midi::backendGeneration()) handle = Platform::Midi::Backend::kNoHandle;
    if (handle == Platform::Midi::Backend::kNoHandle)
    {
        Veltraxon::String device;
        getDeviceName(device);
        generation = Platform::Midi::backendGeneration();
        backend = &Platform::Midi::currentBackend();
        handle = backend->openSource({text8(device), text8(getName())}, this);
        if (handle == Platform::Midi::Backend::kNoHandle) backend = nullptr;
    }
    return true;
}

bool PMidiSourcePort::removeConnection(PPort* other)
{
    bool last = false;
    {
        std::lock_guard<std::recursive_mutex> guard(connectionLock);
        if (!PMultiOutput::removeConnection(other)) return false;
        last = getConnectionCount() == 0;
    }
    if (last) closeEndpoint();
    return true;
}

void PMidiSourcePort::midiReceived(const std::uint8_t* bytes, std::size_t length,
                                   std::int64_t timeNanoseconds)
{
    int32 at = 0;
    const int32 size = int32(std::min<std::size_t>(length, 0x7FFFFFFF));
    while (at < size)
    {
        int32 consumed = 0;
        PMidiEvent* event = PMidiEvent::read(bytes + at, size - at, consumed);
        if (consumed <= 0) break;
        at += consumed;
        if (!event) break;
        event->setTime(double(timeNanoseconds) / 1e9);
        send(event);
        event->release();
    }
}

// ---------------------------------------------------------------------------
// PMidiSystem

PMidiSystem& PMidiSystem::instance()
{
    // Kept for the run: ports of devices that outlive the tests may still
    // point at its ports at exit.
    static PMidiSystem* system = new PMidiSystem;
    return *system;
}

PMidiSystem::~PMidiSystem()
{
    reset();
}

void PMidiSystem::reset()
{
    std::vector<PDevice*> dropped;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        dropped.swap(devices);
    }
    for (PDevice* device : dropped)
    {
        for (int32 i = 0; i < device->countInputPorts(); ++i)
            static_cast<PMidiDestinationPort*>(device->getInputPort(i))->closeEndpoint();
        for (int32 i = 0; i < device->countOutputPorts(); ++i)
            static_cast<PMidiSourcePort*>(device->getOutputPort(i))->closeEndpoint();
        device->disconnectAllPorts();
        device->release();
    }
}

void PMidiSystem::follow()
{
    const std::uint64_t current = Platform::Midi::backendGeneration();
    if (current == generation) return;
    reset();
    generation = current;
}

PDevice* PMidiSystem::deviceNamed(const char8* name)
{
    for (PDevice* device : devices)
        if (text8(device->getID()) == name) return device;
    auto* device = new PDevice(name);
    devices.push_back(device);
    return device;
}

PPort* PMidiSystem::find(const char8* device, const char8* port, bool source)
{
    if (!device || !port || !*device || !*port) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(lock);
    follow();
    Platform::Midi::Backend& backend = Platform::Midi::currentBackend();
    const auto endpoints = source ? backend.sources() : backend.destinations();
    const bool present =
        std::any_of(endpoints.begin(), endpoints.end(),
                    [&](const Platform::Midi::Endpoint& e) { return e.device == device && e.port == port; });
    if (!present) return nullptr;
    PDevice* owner = deviceNamed(device);
    if (PPort* found = source ? owner->findOutputPort(port) : owner->findInputPort(port)) return found;
    if (source)
    {
        auto* made = new PMidiSourcePort(owner, port);
        owner->addOutputPort(made, false);
        return made;
    }
    auto* made = new PMidiDestinationPort(owner, port);
    owner->addInputPort(made, false);
    return made;
}

PMidiSourcePort* PMidiSystem::findSource(const char8* device, const char8* port)
{
    return static_cast<PMidiSourcePort*>(find(device, port, true));
}

PMidiDestinationPort* PMidiSystem::findDestination(const char8* device, const char8* port)
{
    return static_cast<PMidiDestinationPort*>(find(device, port, false));
}

PPort* PMidiSystem::findPort(const PPortID& id)
{
    if (!id.isValid()) return nullptr;
    Veltraxon::String device;
    Veltraxon::String port;
    if (!id.getDevice(device) || !id.getPort(port)) return nullptr;
    return find(text8(device).c_str(), text8(port).c_str(), id.isOutputID());
}
