/*
 * Connects a remote to one MIDI input and one MIDI output and moves incoming events from the
 * delivery thread to the GUI thread. receive puts retained events into a locked queue, and the
 * idle message drains it into handleMidiEvent. The chosen ports are kept as device and port
 * preferences, from which activation rebuilds the connections. Changes of connection post
 * "ResetAll", so the reset runs later from notify and not inside the call that made the change.
 */
#include "remote/remotetext.h"
#include "remote/pmidiremote.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "gui/controller/ucontroller.h"
#include "midi/pmididevice.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/pmidisocket.h"
#include "model/devices/ports/pportregistry.h"
#include "model/devices/studio/pstudio.h"
#include "remote/premotesetupcontroller.h"
#include "transport/transport/tgtransport.h"

#include <string>
#include <vector>

CM_IMPLEMENT_ABSTRACT_CLASS(PMidiRemote, PRemote, 1);

using RemoteText::translated;
using RemoteText::utf8Of;

namespace
{


// found tells a missing or wrongly typed preference from a stored empty text, which also returns
// "" but sets found to true.
std::string storedText(PRemote& remote, const char8* key, bool& found)
{
    CmObject* object = remote.getPreference(key, "CmString");
    found = object && object->isA("CmString");
    return found ? utf8Of(*static_cast<CmString*>(object)) : std::string();
}

} // namespace

PMidiRemote::PMidiRemote(const char8* name) : PRemote(name)
{
    const std::string base = name ? name : "";
    input = new PMidiInput(this, (base + " Input").c_str(), 0, this, 0);
    addInputPort(input, false);
    output = new PMidiOutput(this, (base + " Output").c_str());
    addOutputPort(output, false);
}

// Intake is closed and the input's receiver cleared before the queue is emptied, and posted
// messages are cancelled because they would otherwise reach a deleted object.
PMidiRemote::~PMidiRemote()
{
    // Destruction does not deactivate, but nothing may call a gone remote.
    accepting.store(false);
    if (input) input->setReceiver(nullptr);
    UController::instance().removeIdleClient(this);
    if (TGTransport* transport = TGTransport::getGlobal()) transport->removeListener(this);
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    releaseQueue();
}

// The events are swapped out under the lock and released after it, so the delivery thread is not
// held up while they are freed.
void PMidiRemote::releaseQueue()
{
    std::deque<PMidiEvent*> taken;
    {
        std::lock_guard<std::mutex> guard(queueLock);
        taken.swap(eventQueue);
    }
    for (PMidiEvent* event : taken)
        event->releaseRef();
}

int32 PMidiRemote::countQueuedEvents()
{
    std::lock_guard<std::mutex> guard(queueLock);
    return static_cast<int32>(eventQueue.size());
}

int32 PMidiRemote::onMidiEvent(std::intptr_t context, PMidiEvent* event)
{
    return receive(context, event) ? 1 : 0;
}

// Runs on the delivery thread, so it touches just atomics and the locked queue. The reference
// taken here belongs to the queue and is given back by handleQueuedEvents or releaseQueue. The
// answer is true when consumeInput is set and the input is not the merged one; a turned-away event
// answers false.
bool PMidiRemote::receive(std::intptr_t /*context*/, PMidiEvent* event)
{
    if (!event || !accepting.load()) return false;
    event->retain();
    {
        std::lock_guard<std::mutex> guard(queueLock);
        eventQueue.push_back(event);
    }
    return consumeInput.load() && !inputIsMerged.load();
}

// The batch is handled outside the lock, so new events can arrive meanwhile; they wait for the
// next idle pass. Since the batch is separate from the queue, a handler that calls releaseQueue
// does not free the events still being worked through.
void PMidiRemote::handleQueuedEvents()
{
    std::vector<PMidiEvent*> taken;
    {
        std::lock_guard<std::mutex> guard(queueLock);
        if (eventQueue.empty()) return;
        taken.reserve(eventQueue.size());
        taken.assign(eventQueue.begin(), eventQueue.end());
        eventQueue.clear();
    }
    for (PMidiEvent* event : taken)
    {
        handleMidiEvent(event);
        event->releaseRef();
    }
}

void PMidiRemote::post(const char8* name, bool unique)
{
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(static_cast<CmObject*>(this), new FMessage(name), unique);
}

bool PMidiRemote::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        handleQueuedEvents();
        return true;
    }
    if (message.isMessage("ReleaseLocks"))
    {
        releaseLocks();
        return true;
    }
    // An inactive remote swallows the message without resetting. The merged flag is refreshed
    // first because the connection may have changed since the message was posted.
    if (message.isMessage("ResetAll"))
    {
        if (active)
        {
            updateMergedFlag();
            reset();
        }
        return true;
    }
    return PRemote::notify(message);
}

bool PMidiRemote::stop()
{
    // The transport's thread: posting is safe from any thread.
    post("ReleaseLocks", false);
    return true;
}

bool PMidiRemote::activatePorts()
{
    return activateMidiPorts();
}

bool PMidiRemote::deactivatePorts()
{
    return deactivateMidiPorts();
}

// Intake opens before the ports connect, so events arriving straight after the connection are
// queued. Calling this again while active does not double the registrations: the idle client is
// checked first, and the transport listener is removed before it is added. The merged flag comes
// after reconnect because it is read from the input's connection.
bool PMidiRemote::activateMidiPorts()
{
    PRemote::activatePorts();
    accepting.store(true);
    UController& controller = UController::instance();
    if (!controller.isIdleClient(this)) controller.addIdleClient(this);
    reconnect(true);
    reconnect(false);
    updateMergedFlag();
    if (TGTransport* transport = TGTransport::getGlobal())
    {
        transport->removeListener(this);
        transport->addListener(this);
    }
    return true;
}

// Intake closes before the queue is emptied; otherwise new events would keep filling it with
// nothing left to drain it. With the input disconnected, the final flag update yields false.
bool PMidiRemote::deactivateMidiPorts()
{
    accepting.store(false);
    PRemote::deactivatePorts();
    UController::instance().removeIdleClient(this);
    if (TGTransport* transport = TGTransport::getGlobal()) transport->removeListener(this);
    releaseQueue();
    if (input) input->disconnectAll();
    if (output) output->disconnectAll();
    updateMergedFlag();
    return true;
}

// Builds a port ID from the stored choice: device "Keys" and port "Main" on the input side give
// "I|Keys|Main". The registry is asked first, then the MIDI system. If a preference is missing,
// the ID is invalid or no port is found, the present connections stay as they are.
void PMidiRemote::reconnect(bool inputSide)
{
    bool hasDevice = false;
    bool hasPort = false;
    const std::string device = storedText(*this, inputSide ? "InputDevice" : "OutputDevice", hasDevice);
    const std::string port = storedText(*this, inputSide ? "InputPort" : "OutputPort", hasPort);
    if (!hasDevice || !hasPort) return;
    const std::string id = std::string(inputSide ? "I|" : "O|") + device + "|" + port;
    if (!PPort::isValidID(id.c_str())) return;
    PPort* system = nullptr;
    if (PPortRegistry* registry = PPortRegistry::instance()) system = registry->findPortByID(PPortID(id.c_str()), false);
    if (!system) system = PMidiSystem::instance().findPort(PPortID(id.c_str()));
    if (!system) return;
    if (inputSide)
        connectInput(system);
    else
        connectOutput(system);
}

// Replaces whatever was connected. A null port just disconnects and still answers true; false
// means there is no input.
bool PMidiRemote::connectInput(PPort* port)
{
    if (!input) return false;
    input->disconnectAll();
    if (port) input->connect(port);
    return true;
}

bool PMidiRemote::connectOutput(PPort* port)
{
    if (!output) return false;
    output->disconnectAll();
    if (port) output->connect(port);
    return true;
}

// Besides connecting, stores the peer as the preferred port, so the next activation finds it
// again. The parts of the peer's ID take precedence; without an ID, the device is stored as
// kNotConnected and the port under the peer's own name. A failed connect leaves the preferences
// untouched.
tresult PMidiRemote::connect(Veltraxon::FUnknown* other)
{
    const tresult result = PDevice::connect(other);
    if (result != Veltraxon::kResultOk) return result;
    if (auto* peer = static_cast<PPort*>(CmObject::castFromUnknown(other, "PPort")))
    {
        // An outside output feeds our input.
        const bool inputSide = peer->isOutput();
        std::string device = kNotConnected;
        std::string port = utf8Of(peer->getName());
        PPortID id;
        Veltraxon::String part;
        if (peer->getID(id))
        {
            if (PPort::deviceOfID(id.text8(), part)) device = utf8Of(part);
            part.assign("");
            if (PPort::portOfID(id.text8(), part)) port = utf8Of(part);
        }
        setPreference(inputSide ? "InputDevice" : "OutputDevice", new CmString(device.c_str()));
        setPreference(inputSide ? "InputPort" : "OutputPort", new CmString(port.c_str()));
    }
    post("ResetAll", true);
    return Veltraxon::kResultOk;
}

// Looks at the input's first connection, which is enough as long as connectInput keeps a single
// one. Call it after a change of connection, because receive reads the stored flag and does not
// work it out itself.
void PMidiRemote::updateMergedFlag()
{
    bool merged = false;
    PPort* source = input && input->getConnectionCount() > 0 ? input->getConnection(0) : nullptr;
    if (source)
    {
        PDevice* device = PStudio::instance() ? PStudio::instance()->findDeviceOfClass("PMergedMidiInput") : nullptr;
        merged = device && device->isA("PMergedMidiInput") && source->getOwner() == device;
    }
    inputIsMerged.store(merged);
}

// The release after sending gives up the reference held since creation.
void PMidiRemote::sendMidi(uint8 status, uint8 data1, uint8 data2)
{
    if (!output) return;
    auto* event = new PMidiEvent(status, data1, data2);
    output->send(event);
    event->releaseRef();
}

// Channels count from 0, and the mask keeps the status byte a controller message: channel 2 gives
// 0xB2, and 17 wraps to channel 1.
void PMidiRemote::sendController(uint8 channel, uint8 controller, uint8 value)
{
    sendMidi(static_cast<uint8>(0xB0 | (channel & 0x0F)), controller, value);
}

void PMidiRemote::sendSysex(const uint8* bytes, int32 size)
{
    if (!output || !bytes || size <= 0) return;
    auto* event = new PMidiEvent(bytes, 0, size);
    output->send(event);
    event->releaseRef();
}

UView* PMidiRemote::createPortView(bool retain)
{
    return new PMidiSetupView(this, this, retain);
}

// A base view of zero height is released and left out. With ports 120 high and commands 80 high,
// the container becomes 200 high and as wide as the port view.
CmObject* PMidiRemote::createView(int32 kind, int32 flags)
{
    if (kind != kSetupView) return nullptr;
    UView* ports = createPortView();
    UView* commands = nullptr;
    if (CmObject* made = PRemote::createView(kind, flags))
    {
        if (made->isA("UView") && static_cast<UView*>(made)->getFrameRect().getHeight() != 0)
            commands = static_cast<UView*>(made);
        else
            made->releaseRef();
    }
    const int32 height = ports->getHeight() + (commands ? commands->getHeight() : 0);
    auto* container = new PRemoteContainerView(URect(0, 0, ports->getWidth(), height));
    container->addView(ports);
    if (commands) container->addView(commands);
    container->arrange();
    container->setAttachment(UView::kAttachAll);
    return container;
}

// Returns two empty strings unless both device and port are stored and non-empty, so callers never
// see half a choice. The const_cast is there because storedText takes a non-const remote.
std::pair<std::string, std::string> PMidiRemote::getPortChoice(bool inputSide) const
{
    bool hasDevice = false;
    bool hasPort = false;
    auto* self = const_cast<PMidiRemote*>(this);
    std::string device = storedText(*self, inputSide ? "InputDevice" : "OutputDevice", hasDevice);
    std::string port = storedText(*self, inputSide ? "InputPort" : "OutputPort", hasPort);
    if (!hasDevice || !hasPort || device.empty() || port.empty()) return {};
    return {device, port};
}

// The preferences must be written before reconnect, which reads them back. Null or empty names are
// stored as empty text and leave that side disconnected. An inactive remote stores the choice and
// drops the old connection without making a new one.
void PMidiRemote::choosePort(bool inputSide, const char8* device, const char8* port)
{
    const std::string deviceText = device ? device : "";
    const std::string portText = port ? port : "";
    setPreference(inputSide ? "InputDevice" : "OutputDevice", new CmString(deviceText.c_str()));
    setPreference(inputSide ? "InputPort" : "OutputPort", new CmString(portText.c_str()));
    // The choice replaces every connection of that side, even when its port
    // is missing now (it is taken up at the next activation).
    if (inputSide)
        connectInput(nullptr);
    else
        connectOutput(nullptr);
    if (!deviceText.empty() && !portText.empty() && isActive()) reconnect(inputSide);
    updateMergedFlag();
    post("ResetAll", true);
}
