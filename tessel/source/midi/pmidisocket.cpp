/*
 * Ties the endpoints of the system's MIDI backend to ports that devices can connect to. Outgoing
 * events reach an out socket, which turns them into timed bytes and remembers the notes it
 * started, so that a flush can end those still sounding. Incoming bytes are cut into events by a
 * source port and offered to its connections. The system object groups both kinds of socket by
 * device name, compares them with the backend's lists and rebuilds them when the backend
 * generation changes. A stop or locate of the transport flushes the out sockets.
 */
#include "midi/pmidisocket.h"
#include "base/object/fclass.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/object/fuid.h"
#include "midi/pmergedmidiinput.h"
#include "midi/pmidievent.h"
#include "midi/pmidiinterface.h"
#include "model/devices/ports/pportregistry.h"
#include "model/devices/studio/pstudio.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>
#include <string>

CM_IMPLEMENT_CLASS(PMidiOutSocket, PMultiInput, 1);
CM_IMPLEMENT_CLASS(PMidiSourcePort, PMultiOutput, 1);

namespace
{

// Clock seconds to the backend's nanoseconds; a negative time means at once.
std::int64_t dueOf(double seconds)
{
    // Written as a negation so that a NaN time also gives -1; 1.5 seconds gives 1500000000.
    if (!(seconds >= 0.0)) return -1;
    return std::llround(seconds * 1e9);
}

std::string text8(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

void setPortName(PPort& port, const std::string& name)
{
    Veltraxon::String text(name.c_str());
    text.toWideString();
    port.setName(text.text16());
}

bool uidOf(const Platform::Midi::Endpoint& endpoint, Veltraxon::FUID& out)
{
    // Without an identity the caller's value stays untouched and the answer is false.
    if (!endpoint.hasID()) return false;
    Veltraxon::TUID bytes;
    for (std::size_t i = 0; i < 16; ++i)
        bytes[i] = static_cast<char>(endpoint.id[i]);
    out = bytes;
    return true;
}

// A note-on that a note-off of its own ends, whatever its length says.
constexpr uint32 kOpenNote = 0x200;

// The level of the activity lamps: a note's velocity, else full.
int32 activityLevel(const uint8* bytes, std::size_t length)
{
    // The bytes 0x93 0x3C 0x50 light the lamp at 80. A note-on with velocity 0 is a note-off in
    // MIDI and shows as 127 like other messages.
    if (length >= 3 && (bytes[0] & 0xF0) == 0x90 && bytes[2] > 0) return bytes[2];
    return 127;
}

} // namespace

// ---------------------------------------------------------------------------
// PMidiOutSocket

PMidiOutSocket::PMidiOutSocket(FNode* device, const Platform::Midi::Endpoint& endpoint)
    : PMultiInput(device, endpoint.port.c_str()), endpoint(endpoint)
{
}

PMidiOutSocket::PMidiOutSocket(const PMidiOutSocket& other) : PMultiInput(other), endpoint(other.endpoint) {}

PMidiOutSocket::~PMidiOutSocket()
{
    closeEndpoint();
}

bool PMidiOutSocket::getUID(Veltraxon::FUID& out)
{
    return uidOf(endpoint, out);
}

void PMidiOutSocket::renamed(const Platform::Midi::Endpoint& now)
{
    {
        // open() hands the endpoint to the backend under the same lock. The port's name is set
        // after the lock is given up, so that nothing setName sets off runs under it.
        std::lock_guard<std::mutex> guard(lock);
        endpoint.port = now.port;
    }
    setPortName(*this, now.port);
}

bool PMidiOutSocket::notify(FMessage& message)
{
    // Answered here, so the base class does not see this message.
    if (message.isMessage("Reset MIDI")) return true;
    return PMultiInput::notify(message);
}

// A handle counts for the backend generation it was opened in; after a change it is dropped
// without a call to the old backend. Calling this twice is harmless, since the first call clears
// the backend and the handle.
void PMidiOutSocket::closeEndpoint()
{
    std::lock_guard<std::mutex> guard(lock);
    if (backend && handle != Platform::Midi::Backend::kNoHandle &&
        generation == Platform::Midi::backendGeneration())
        backend->closeDestination(handle);
    backend = nullptr;
    handle = Platform::Midi::Backend::kNoHandle;
    notes.clear();
}

// The caller holds the lock. Handle and notes of an earlier generation are forgotten first, as
// they mean nothing to the new backend. A failed opening leaves no handle, so the next event tries
// again.
bool PMidiOutSocket::open()
{
    if (generation != Platform::Midi::backendGeneration())
    {
        handle = Platform::Midi::Backend::kNoHandle;
        notes.clear();
    }
    if (handle != Platform::Midi::Backend::kNoHandle) return true;
    // Opened on first use, and again after a change of backend.
    generation = Platform::Midi::backendGeneration();
    backend = &Platform::Midi::currentBackend();
    handle = backend->openDestination(endpoint);
    return handle != Platform::Midi::Backend::kNoHandle;
}

// Needs the lock and an open handle. The lamp lights after the backend took the bytes, so a
// refused message shows no activity.
bool PMidiOutSocket::sendLocked(const uint8* bytes, std::size_t length, std::int64_t due)
{
    if (!backend->send(handle, bytes, length, due)) return false;
    if (TransportDevice* lamps = TransportDevice::getInstance())
        lamps->noteMidiOutActivity(activityLevel(bytes, length));
    return true;
}

// Records what flush() needs to end the note: the status byte is that of the note-off, and an
// offDue of -1 marks a note whose end is not known yet. Clearing out ended notes on each call
// keeps the list from growing while a long song plays.
void PMidiOutSocket::trackNote(uint8 status, uint8 key, std::int64_t onDue, std::int64_t offDue)
{
    // Notes that ended by now cannot hang any more.
    const std::int64_t now = backend->now();
    notes.erase(std::remove_if(notes.begin(), notes.end(),
                               [now](const Note& note) { return note.offDue >= 0 && note.offDue <= now; }),
                notes.end());
    notes.push_back(Note{status, key, onDue, offDue});
}

// Takes out one open note, the oldest of that key and channel, so two note-ons on a key need two
// note-offs. Notes with a known end are passed over, because their note-off has been sent to the
// backend already.
void PMidiOutSocket::endNote(uint8 channel, uint8 key)
{
    auto open = std::find_if(notes.begin(), notes.end(),
                             [&](const Note& note) {
                                 return note.offDue < 0 && note.key == key && (note.status & 0x0F) == channel;
                             });
    if (open != notes.end()) notes.erase(open);
}

// Answers 1 when the event went out and 0 when it did not, but not kConsumed, so an output
// connected to several sockets reaches the next one as well.
int32 PMidiOutSocket::receive(void* data)
{
    auto* event = static_cast<PMidiEvent*>(data);
    if (!event) return 0;
    // The due times below need clock seconds. The conversion changes the event itself, which is
    // why PMidiOutput::putEvent converts a copy of an event in running time.
    event->convertToClockTime();
    uint8 fixed[3];
    const uint8* bytes = fixed;
    const int32 length = event->isSysex() ? event->getSysexLength() : event->getBytes(fixed, 3);
    // System exclusive data is sent from the event's own buffer, whatever its length; other
    // messages fit into the three bytes.
    if (event->isSysex()) bytes = event->getSysexData();
    if (length <= 0 || !bytes) return 0;

    // Held until the note is recorded, so a flush on another thread cannot fall between sending a
    // note-on and tracking it.
    std::lock_guard<std::mutex> guard(lock);
    if (!open()) return 0;
    const double time = event->getTime();
    const std::int64_t due = dueOf(time);
    if (!sendLocked(bytes, std::size_t(length), due)) return 0;
    if (event->isNoteOn())
    {
        // Note-off status with the channel in the low four bits: channel 2 gives 0x82.
        const uint8 off = uint8(0x80 | event->getChannel());
        // A note with a length ends with its note-off, unless it is an open
        // note that a note-off of its own ends.
        if (event->getLength() > 0.0 && !(event->getFlags() & kOpenNote))
        {
            const uint8 offBytes[3] = {off, event->getData1(), 0x40};
            const std::int64_t end = time >= 0.0 ? dueOf(time + event->getLength()) : -1;
            // A note at 2.0 s with length 0.5 ends at 2500000000. A note to be played at once has
            // no start to add to, so its end is the backend's present time plus 500000000.
            const std::int64_t endDue = end >= 0 ? end : backend->now() + dueOf(event->getLength());
            if (sendLocked(offBytes, 3, end >= 0 ? end : endDue))
                trackNote(off, event->getData1(), due, endDue);
        }
        else
            trackNote(off, event->getData1(), due, -1);
    }
    else if (event->isNoteOff())
        endNote(event->getChannel(), event->getData1());
    return 1;
}

// Drops what still waits in the backend and ends the notes that sound. A socket that was not
// opened in this backend generation has nothing waiting and is not opened for this.
void PMidiOutSocket::flush()
{
    std::lock_guard<std::mutex> guard(lock);
    if (!backend || handle == Platform::Midi::Backend::kNoHandle ||
        generation != Platform::Midi::backendGeneration())
        return;
    backend->flush(handle);
    // Read after the backend's queue was flushed, so that a note which started just before counts
    // as started.
    const std::int64_t now = backend->now();
    // A note that started and whose note-off was still waiting (or that had
    // none) would hang: end it now. A note that had not started is gone.
    std::vector<Note> sounding;
    // The list is left empty, so a second flush does not send the same note-offs again.
    sounding.swap(notes);
    // With now at 10 s, a note from 9 to 11 gets its note-off here, one from 12 to 13 had not
    // begun, and one from 8 to 9 is over. A note sent at once has onDue -1 and so counts as
    // started.
    for (const Note& note : sounding)
        if (note.onDue <= now && (note.offDue < 0 || note.offDue > now))
        {
            const uint8 off[3] = {note.status, note.key, 0x40};
            sendLocked(off, 3, -1);
        }
}

// ---------------------------------------------------------------------------
// PMidiSourcePort

PMidiSourcePort::PMidiSourcePort(FNode* device, const Platform::Midi::Endpoint& endpoint)
    : PMultiOutput(device, endpoint.port.c_str()), endpoint(endpoint)
{
}

PMidiSourcePort::PMidiSourcePort(const PMidiSourcePort& other)
    : PMultiOutput(other), InputHandler(), endpoint(other.endpoint)
{
    // Whatever connections the copy has, it delivers to.
    connections.update(*this);
}

PMidiSourcePort::~PMidiSourcePort()
{
    closeEndpoint();
}

bool PMidiSourcePort::getUID(Veltraxon::FUID& out)
{
    return uidOf(endpoint, out);
}

void PMidiSourcePort::renamed(const Platform::Midi::Endpoint& now)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        endpoint.port = now.port;
    }
    setPortName(*this, now.port);
}

void PMidiSourcePort::closeEndpoint()
{
    Platform::Midi::Backend* closing = nullptr;
    Platform::Midi::Backend::Handle closingHandle = Platform::Midi::Backend::kNoHandle;
    {
        // The fields are cleared before the close, so a second caller finds no handle and the
        // source is not closed twice. A backend of an earlier generation is not called.
        std::lock_guard<std::mutex> guard(lock);
        if (generation == Platform::Midi::backendGeneration()) closing = backend;
        closingHandle = handle;
        backend = nullptr;
        handle = Platform::Midi::Backend::kNoHandle;
    }
    // Outside the lock: closing waits for a delivery in flight.
    if (closing && closingHandle != Platform::Midi::Backend::kNoHandle) closing->closeSource(closingHandle);
}

void PMidiSourcePort::send(void* event)
{
    connections.deliver(event);
}

bool PMidiSourcePort::addConnection(PPort* other)
{
    if (!PMultiOutput::addConnection(other)) return false;
    // The snapshot is replaced before the source opens, so that the first incoming event already
    // finds the new listener.
    connections.update(*this);
    std::lock_guard<std::mutex> guard(lock);
    if (generation != Platform::Midi::backendGeneration()) handle = Platform::Midi::Backend::kNoHandle;
    if (handle == Platform::Midi::Backend::kNoHandle)
    {
        generation = Platform::Midi::backendGeneration();
        backend = &Platform::Midi::currentBackend();
        handle = backend->openSource(endpoint, this);
        // The connection stands even when the source could not be opened; the next connection made
        // tries again.
        if (handle == Platform::Midi::Backend::kNoHandle) backend = nullptr;
    }
    return true;
}

bool PMidiSourcePort::removeConnection(PPort* other)
{
    if (!PMultiOutput::removeConnection(other)) return false;
    connections.update(*this);
    if (getConnectionCount() > 0) return true;
    // Nobody listens: the source goes, without waiting for a delivery in
    // progress (which may wait for what the disconnecting thread holds); the
    // socket itself, which that delivery calls, stays.
    std::lock_guard<std::mutex> guard(lock);
    if (backend && handle != Platform::Midi::Backend::kNoHandle &&
        generation == Platform::Midi::backendGeneration())
        backend->detachSource(handle);
    backend = nullptr;
    handle = Platform::Midi::Backend::kNoHandle;
    return true;
}

// The backend calls this with a block of bytes that may hold several messages. The lamp is lit
// once for the block, by its first message, and each event read from it gets the same arrival
// time.
void PMidiSourcePort::midiReceived(const std::uint8_t* bytes, std::size_t length,
                                   std::int64_t timeNanoseconds)
{
    if (TransportDevice* lamps = TransportDevice::getInstance())
        lamps->noteMidiInActivity(activityLevel(bytes, length));
    int32 at = 0;
    // The reader counts in int32, so a longer block is cut at that limit.
    const int32 size = int32(std::min<std::size_t>(length, 0x7FFFFFFF));
    while (at < size)
    {
        int32 consumed = 0;
        PMidiEvent* event = PMidiEvent::read(bytes + at, size - at, consumed);
        // Without progress the loop would not end, so the rest of the block is given up.
        if (consumed <= 0) break;
        at += consumed;
        if (!event) break;
        // Live input: stamped with its arrival on the clock, played at once.
        event->setTime(double(timeNanoseconds) / 1e9);
        event->setFlags(PMidiEvent::kImmediate);
        send(event);
        // Gives back the reference that came with the read; a receiver that keeps the event needs
        // its own.
        event->release();
    }
}

// ---------------------------------------------------------------------------
// PMidiSystem

// Takes the endpoint notices to the GUI thread.
class PMidiSystem::Receiver : public CmObject
{
public:
    static constexpr const char8* kMessage = "MidiEndpointsChanged";
    CmObject* clone() const override { return nullptr; }
    bool notify(FMessage& message) override
    {
        if (!message.isMessage(kMessage)) return CmObject::notify(message);
        PMidiSystem::instance().synchronize();
        return true;
    }
};

namespace
{

FInitializer gMidiSystemStartUp(&PMidiSystem::startUp, "PMidiSystem", "TransportDevice");

} // namespace

PMidiSystem& PMidiSystem::instance()
{
    // Kept for the run: ports of devices that outlive the tests may still
    // point at its sockets at exit.
    static PMidiSystem* system = new PMidiSystem;
    return *system;
}

PMidiSystem::PMidiSystem() : receiver(new Receiver) {}

PMidiSystem::~PMidiSystem()
{
    reset();
    receiver->release();
}

void PMidiSystem::startUp()
{
    PMidiSystem& system = instance();
    // Must come before synchronize(), so that the interfaces made there enter the studio and their
    // sockets the registry. Listening to the transport is what brings stop() and locate() here.
    system.setRegistering(true);
    if (TGTransport* transport = TGTransport::getGlobal()) transport->addListener(&system);
    system.synchronize();
}

void PMidiSystem::setRegistering(bool on)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    registering = on;
    if (!on) return;
    // Catches up on sockets made before registering was turned on. Turning it off leaves
    // registered ports as they are.
    for (PMidiInterface* device : interfaces)
    {
        for (int32 i = 0; i < device->countInputPorts(); ++i)
            registerSocket(device->getInputPort(i));
        for (int32 i = 0; i < device->countOutputPorts(); ++i)
            registerSocket(device->getOutputPort(i));
    }
}

void PMidiSystem::registerSocket(PPort* port)
{
    // The flag test lets a port be passed again without a second registration.
    if (registering && port && !(port->getFlags() & PPort::kRegistered))
        PPortRegistry::instance()->registerPort(port);
}

void PMidiSystem::reset()
{
    std::vector<PMidiInterface*> dropped;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        // The list is emptied before anything is taken apart, so a lookup during the teardown does
        // not find a half-dismantled interface.
        dropped.swap(interfaces);
    }
    for (PMidiInterface* device : dropped)
    {
        // The casts here and elsewhere rely on make(), which gives an interface PMidiOutSocket as
        // input ports and PMidiSourcePort as output ports.
        for (int32 i = 0; i < device->countInputPorts(); ++i)
            static_cast<PMidiOutSocket*>(device->getInputPort(i))->closeEndpoint();
        for (int32 i = 0; i < device->countOutputPorts(); ++i)
            static_cast<PMidiSourcePort*>(device->getOutputPort(i))->closeEndpoint();
        // Each removal moves the next port to index 0. The node goes before its port because it
        // holds a reference to it.
        while (PPort* port = device->getInputPort(0))
        {
            device->removeSocketNode(port);
            device->removeInputPort(port);
        }
        while (PPort* port = device->getOutputPort(0))
        {
            device->removeSocketNode(port);
            device->removeOutputPort(port);
        }
        dropInterface(device);
    }
}

void PMidiSystem::listen()
{
    Platform::Midi::Backend& backend = Platform::Midi::currentBackend();
    // The lookups come through here each time, so an unchanged backend is not given the listener
    // again.
    if (listening == &backend) return;
    listening = &backend;
    backend.setEndpointListener(this);
}

// Runs under the system's lock at the start of each lookup and of synchronize(), so that sockets
// of a replaced backend are not handed out.
void PMidiSystem::follow()
{
    const std::uint64_t current = Platform::Midi::backendGeneration();
    if (current != generation)
    {
        reset();
        generation = current;
        // Makes listen() register anew even if the new backend lies at the same address as the old
        // one.
        listening = nullptr;
    }
    listen();
}

void PMidiSystem::endpointChanged(Platform::Midi::EndpointChange, const Platform::Midi::Endpoint&, bool)
{
    // Any thread: the sockets change on the GUI thread, once for a burst.
    if (FMessenger* messenger = FMessenger::instance())
    {
        receiver->addRef();
        messenger->postMessage(receiver, new FMessage(Receiver::kMessage), true);
        receiver->release();
    }
}

// Needs the system's lock. Sources and destinations with the same device name share one interface,
// which is made when the first of them turns up.
PMidiInterface* PMidiSystem::interfaceNamed(const char8* name)
{
    for (PMidiInterface* device : interfaces)
        if (text8(device->getID()) == name) return device;
    auto* device = new PMidiInterface(name);
    interfaces.push_back(device);
    // A device of the studio, made anew from the system on every run.
    if (registering)
        if (PStudio* studio = PStudio::instance())
        {
            // This second reference is for the studio and is given back if it refuses the device.
            // The first one belongs to the list and is released by dropInterface().
            device->retain();
            if (!studio->addDevice(device, PStudio::kFromInterface)) device->releaseRef();
        }
    return device;
}

void PMidiSystem::dropInterface(PMidiInterface* device)
{
    // The comparison by address leaves alone another device that the studio knows under the same
    // name.
    if (PStudio* studio = PStudio::instance();
        studio && studio->lookupDevice(text8(device->getID()).c_str()) == device)
        studio->removeDevice(device);
    // Releases the list's reference, so the caller must have taken the device out of the list
    // before.
    device->release();
}

PMidiInterface* PMidiSystem::findInterface(const char8* name)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    follow();
    for (PMidiInterface* device : interfaces)
        if (name && text8(device->getID()) == name) return device;
    return nullptr;
}

int32 PMidiSystem::countInterfaces()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    follow();
    return int32(interfaces.size());
}

PMidiInterface* PMidiSystem::getInterface(int32 index)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    follow();
    return index >= 0 && index < int32(interfaces.size()) ? interfaces[std::size_t(index)] : nullptr;
}

// Needs the system's lock. Directions turn round here: what the system sends in leaves the
// interface through an output port, and a system destination is an input port that takes events.
PPort* PMidiSystem::make(const Platform::Midi::Endpoint& endpoint, bool source)
{
    PMidiInterface* owner = interfaceNamed(endpoint.device.c_str());
    PPort* made = nullptr;
    if (source)
    {
        auto* socket = new PMidiSourcePort(owner, endpoint);
        owner->addOutputPort(socket, false);
        made = socket;
    }
    else
    {
        auto* socket = new PMidiOutSocket(owner, endpoint);
        owner->addInputPort(socket, false);
        made = socket;
    }
    owner->addSocketNode(made);
    registerSocket(made);
    // Sources that appear later join the merged input here; setMergedInput() connects those that
    // were there before it.
    if (source && mergedInput) mergedInput->getInput()->connect(made);
    return made;
}

PPort* PMidiSystem::find(const char8* device, const char8* port, bool source)
{
    if (!device || !port || !*device || !*port) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(lock);
    follow();
    for (PMidiInterface* owner : interfaces)
        if (text8(owner->getID()) == device)
            if (PPort* found = source ? owner->findOutputPort(port) : owner->findInputPort(port))
                return found;
    // An endpoint that came since the last synchronize() has no socket yet; it is looked up by
    // both names and its socket made at once.
    Platform::Midi::Backend& backend = Platform::Midi::currentBackend();
    for (const auto& endpoint : source ? backend.sources() : backend.destinations())
        if (endpoint.device == device && endpoint.port == port) return make(endpoint, source);
    return nullptr;
}

void PMidiSystem::synchronize()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    follow();
    Platform::Midi::Backend& backend = Platform::Midi::currentBackend();
    // Sources are settled first. In the second pass vanished destinations are removed too, so an
    // interface without ports at that point has lost both kinds and can go before new destinations
    // are added.
    for (const bool source : {true, false})
    {
        const auto endpoints = source ? backend.sources() : backend.destinations();
        // Sockets whose endpoint went, and those renamed.
        for (std::size_t d = 0; d < interfaces.size(); ++d)
        {
            PMidiInterface* owner = interfaces[d];
            const int32 count = source ? owner->countOutputPorts() : owner->countInputPorts();
            // Backwards, because ports are removed on the way.
            for (int32 i = count - 1; i >= 0; --i)
            {
                PPort* port = source ? owner->getOutputPort(i) : owner->getInputPort(i);
                // A reference into the port itself: it must not be read after the port is removed,
                // and renamed() changes it in place.
                const Platform::Midi::Endpoint& mine =
                    source ? static_cast<PMidiSourcePort*>(port)->getEndpoint()
                           : static_cast<PMidiOutSocket*>(port)->getEndpoint();
                // Matched by identity and not by name, so a renamed endpoint keeps its socket and
                // its connections.
                auto now = std::find_if(endpoints.begin(), endpoints.end(),
                                        [&](const Platform::Midi::Endpoint& e) { return e.id == mine.id; });
                if (now == endpoints.end())
                {
                    if (source)
                        static_cast<PMidiSourcePort*>(port)->closeEndpoint();
                    else
                        static_cast<PMidiOutSocket*>(port)->closeEndpoint();
                    // By now the endpoint is closed; the node gives up its reference to the socket
                    // before the interface lets the port go.
                    owner->removeSocketNode(port);
                    if (source)
                        owner->removeOutputPort(port);
                    else
                        owner->removeInputPort(port);
                }
                else if (now->port != mine.port)
                {
                    // The identity stays; the registry hears of the new name.
                    if (source)
                        static_cast<PMidiSourcePort*>(port)->renamed(*now);
                    else
                        static_cast<PMidiOutSocket*>(port)->renamed(*now);
                }
            }
        }
        // Sockets of endpoints that came.
        if (!source)
            for (std::size_t d = interfaces.size(); d-- > 0;)
                if (PMidiInterface* owner = interfaces[d];
                    owner->countInputPorts() == 0 && owner->countOutputPorts() == 0)
                {
                    // Out of the list first, as dropInterface() releases the reference the list
                    // held.
                    interfaces.erase(interfaces.begin() + std::ptrdiff_t(d));
                    dropInterface(owner);
                }
        for (const auto& endpoint : endpoints)
        {
            // The search covers the interfaces by identity, so an endpoint already served gets no
            // second socket.
            bool known = false;
            for (PMidiInterface* owner : interfaces)
            {
                const int32 count = source ? owner->countOutputPorts() : owner->countInputPorts();
                for (int32 i = 0; i < count && !known; ++i)
                {
                    PPort* port = source ? owner->getOutputPort(i) : owner->getInputPort(i);
                    known = (source ? static_cast<PMidiSourcePort*>(port)->getEndpoint().id
                                    : static_cast<PMidiOutSocket*>(port)->getEndpoint().id) == endpoint.id;
                }
            }
            if (!known) make(endpoint, source);
        }
    }
}

PMidiSourcePort* PMidiSystem::findSource(const char8* device, const char8* port)
{
    return static_cast<PMidiSourcePort*>(find(device, port, true));
}

PMidiOutSocket* PMidiSystem::findDestination(const char8* device, const char8* port)
{
    return static_cast<PMidiOutSocket*>(find(device, port, false));
}

PPort* PMidiSystem::findPort(const PPortID& id)
{
    if (!id.isValid()) return nullptr;
    Veltraxon::String device;
    Veltraxon::String port;
    if (!id.getDevice(device) || !id.getPort(port)) return nullptr;
    // An output ID names a source, since sources are output ports of their interface; this is why
    // PMidiOutput::addDestination refuses such an ID.
    return find(text8(device).c_str(), text8(port).c_str(), id.isOutputID());
}

void PMidiSystem::setMergedInput(PMergedMidiInput* merged)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Set before synchronize(), so that sockets made there are connected by make(). No reference
    // is taken, so the merged input must be reset to null before it goes; null stops later
    // connections and does not undo present ones.
    mergedInput = merged;
    if (!merged) return;
    synchronize();
    for (PMidiInterface* owner : interfaces)
        for (int32 i = 0; i < owner->countOutputPorts(); ++i)
            merged->getInput()->connect(owner->getOutputPort(i));
}

void PMidiSystem::flushAll()
{
    // Called on the transport's thread under its listener lock: the sockets
    // are flushed outside the system's lock, which the GUI thread may hold
    // while the registry's listeners run.
    std::vector<PMidiOutSocket*> sockets;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        for (PMidiInterface* owner : interfaces)
            for (int32 i = 0; i < owner->countInputPorts(); ++i)
            {
                auto* socket = static_cast<PMidiOutSocket*>(owner->getInputPort(i));
                // Keeps the socket alive if the GUI thread removes it between the unlocking and
                // its flush.
                socket->addRef();
                sockets.push_back(socket);
            }
    }
    for (PMidiOutSocket* socket : sockets)
    {
        socket->flush();
        socket->release();
    }
}

bool PMidiSystem::stop()
{
    // Notes already handed to the backend with later due times would otherwise sound on after the
    // stop.
    flushAll();
    return true;
}

// The new position does not matter: whatever was scheduled from the old one is dropped.
bool PMidiSystem::locate(const TTime&)
{
    flushAll();
    return true;
}
