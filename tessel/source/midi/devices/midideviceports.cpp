/*
 * Queues, sends and echoes the MIDI events of a device definition and routes its port messages to
 * the output with the matching port index. An event enters through Output::putEvent, waits in
 * sendQueue or goes straight to the base port, and once sent leaves a clone in echoQueue. The idle
 * notice takes out the clones that are due and applies them to the parameters of definitions
 * connected to the same socket. What an Input hears comes back to putEvent through the device. No
 * method holds both queue locks at once, and events are sent, applied and released with neither
 * held.
 */
#include "midi/devices/midideviceports.h"

#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "gui/controller/ucontroller.h"
#include "midi/devices/mididevicemanager.h"
#include "midi/devices/mididevicenode.h"
#include "midi/devices/midimessageinstance.h"
#include "midi/pmidisocket.h"
#include "midi/pmidistring.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/ports/pportregistry.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>

namespace Midi::Device
{

MIDI_IMPLEMENT_QUALIFIED_CLASS(Output, PMidiOutput, "Midi::Device::Output");
MIDI_IMPLEMENT_QUALIFIED_CLASS(Input, PMidiInput, "Midi::Device::Input");

namespace
{

constexpr const char8* kPortsKind = "proxy";

UTranslatedString portsNotConnectedText("Not Connected");

// Two missing owners do not count as the same one: with a null port or owner the answer is false,
// so a port without a device refuses nothing on this ground.
bool portsOwnedBy(PPort* port, FNode* owner) { return port && owner && port->getOwner() == owner; }

// Keeps the queue ordered by time; an event goes behind those of its time.
template <typename Event>
void portsInsertByTime(std::vector<Event*>& queue, Event* event)
{
    const double time = event->getTime();
    // The search needs a queue that is already in order. With events at 1, 2, 2 and 3, a new one
    // at 2 goes to index 3, just before the 3.
    auto at = std::upper_bound(queue.begin(), queue.end(), time,
                               [](double t, const Event* queued) { return t < queued->getTime(); });
    queue.insert(at, event);
}

} // namespace

// ---------------------------------------------------------------------------
// Output

Output::Output() : PMidiOutput(nullptr, nullptr, 0, kPortsKind) {}

Output::Output(FNode* device, const char8* name, int32 index)
    : PMidiOutput(device, name, 0, kPortsKind), portIndex(index)
{
    UController::instance().addIdleClient(this);
    // The destructor leaves the idle clients by this flag; a default-made or copied output never
    // joined them and keeps it false.
    idleClient = true;
    // A start, stop or locate makes the echoes of what was sent before stale.
    if ((listening = TGTransport::getGlobal()))
        listening->addListener(this);
}

// The copy starts with the same events waiting, but joins neither the idle clients nor the
// transport's listeners: `listening` stays null, so the destructor has nothing to undo.
Output::Output(const Output& other)
    : PMidiOutput(other), ITransport(other), portIndex(other.portIndex), lastEchoTime(other.lastEchoTime),
      lastPlayPosition(other.lastPlayPosition)
{
    // Taking a lock changes it, so the source cannot stay const here. Its queues may be in use on
    // another thread; those of the new object are not known to anyone yet and need no lock.
    auto& source = const_cast<Output&>(other);
    {
        FGuard guard(source.echoLock);
        for (PEvent* event : source.echoQueue)
        {
            event->addRef();
            echoQueue.push_back(event);
        }
    }
    FGuard guard(source.sendLock);
    for (PMidiEvent* event : source.sendQueue)
    {
        event->addRef();
        sendQueue.push_back(event);
    }
    sendDirect = source.sendDirect;
}

Output::~Output()
{
    // Each entry of both queues holds a reference that has to be given back.
    clearEchoes();
    flushQueue(nullptr);
    if (idleClient)
        UController::instance().removeIdleClient(this);
    // A transport that is no longer the global one has gone with its list.
    if (listening && listening == TGTransport::getGlobal())
        listening->removeListener(this);
}

bool Output::isSendingDirect()
{
    FGuard guard(sendLock);
    return sendDirect;
}

int32 Output::countQueued()
{
    FGuard guard(sendLock);
    return static_cast<int32>(sendQueue.size());
}

double Output::getQueuedTime(int32 index)
{
    // The index is checked under the same lock as the read, since a count fetched earlier may be
    // out of date by now. A result of 0 can also be the real time of an event.
    FGuard guard(sendLock);
    if (index < 0 || static_cast<size_t>(index) >= sendQueue.size())
        return 0.0;
    return sendQueue[static_cast<size_t>(index)]->getTime();
}

int32 Output::countEchoes()
{
    FGuard guard(echoLock);
    return static_cast<int32>(echoQueue.size());
}

// The caller keeps its own reference in every case; a queued event gets an additional one.
void Output::putEvent(PMidiEvent* event)
{
    if (!event)
        return;
    {
        // The flag is tested and the event inserted under one lock. Otherwise triggerQueue could
        // empty the queue between the two steps, and the event would be left waiting while the
        // output already sends directly.
        FGuard guard(sendLock);
        // While queueing, an event at 0.0 waits, whereas one at -1.0 or one flagged immediate goes
        // out now.
        if (!sendDirect && !(event->getFlags() & PMidiEvent::kImmediate) && event->getTime() >= 0.0)
        {
            event->addRef();
            portsInsertByTime(sendQueue, event);
            return;
        }
    }
    // Without a transport the event is neither sent nor kept for the echo.
    if (!TGTransport::getGlobal())
        return;
    if (event->isA("Midi::Message::PIdentifiedStringEvent"))
    {
        auto* identified = static_cast<Midi::Message::PIdentifiedStringEvent*>(event);
        // A message made of several parts goes out part by part. Each part is cloned, so that the
        // flag, source and time of the whole can be written without changing the original.
        const int32 count = identified->countEvents();
        for (int32 i = 0; i < count; ++i)
        {
            PEvent* part = identified->getEventAt(i);
            if (!part || !part->isA("PMidiEvent"))
                continue;
            auto* copy = static_cast<PMidiEvent*>(part->clone());
            if (!copy)
                continue;
            // The bit is cleared before it is taken from the whole event, so a part that carried
            // it by itself does not keep it.
            copy->clearFlags(PEvent::kRunningTime);
            copy->setFlags(event->getFlags() & PEvent::kRunningTime);
            copy->setSource(event->getSource());
            copy->setTime(event->getTime());
            // Called on the base class: this override would test for queueing again and keep a
            // separate echo of every part, while the echo needs the whole message once.
            PMidiOutput::putEvent(copy);
            copy->release();
        }
        // Converted after the parts have taken the original time. The clone made below carries the
        // converted time, which echoSentEvents compares with the play position.
        event->convertToClockTime();
    }
    else if (event->isA("PMidiStringBase"))
        return; // a plain string is not sent
    else
        PMidiOutput::putEvent(event);

    // The queue takes over the reference the clone was made with, hence no addRef. If cloning
    // fails, the event has been sent and just has no echo.
    if (auto* copy = static_cast<PEvent*>(event->clone()))
    {
        FGuard guard(echoLock);
        portsInsertByTime(echoQueue, copy);
    }
}

void Output::triggerQueue()
{
    // Sent outside the lock, as every port delivers: a destination may take
    // locks of its own.
    std::vector<PMidiEvent*> waiting;
    {
        FGuard guard(sendLock);
        // Set together with the swap, so that no event can be queued behind the ones taken out
        // here. It also makes putEvent send these events in the loop below instead of queueing
        // them again.
        sendDirect = true;
        waiting.swap(sendQueue);
    }
    for (PMidiEvent* event : waiting)
    {
        putEvent(event);
        event->release();
    }
}

void Output::flushQueue(Veltraxon::FUnknown* source)
{
    std::vector<PMidiEvent*> dropped;
    {
        FGuard guard(sendLock);
        if (source)
        {
            // The partition must be stable, because portsInsertByTime relies on the time order of
            // what remains. With A at 1, B at 2, C at 3 and A at 4, flushing A leaves B, C. The
            // direct flag stays as it is.
            auto kept = std::stable_partition(sendQueue.begin(), sendQueue.end(),
                                              [source](PMidiEvent* event) { return event->getSource() != source; });
            dropped.assign(kept, sendQueue.end());
            sendQueue.erase(kept, sendQueue.end());
        }
        else
        {
            dropped.swap(sendQueue);
            sendDirect = false;
        }
    }
    // The last reference may end here and run an event's destructor, which should not happen while
    // other threads wait for the lock.
    for (PMidiEvent* event : dropped)
        event->release();
}

void Output::clearEchoes()
{
    std::vector<PEvent*> dropped;
    {
        FGuard guard(echoLock);
        dropped.swap(echoQueue);
    }
    for (PEvent* event : dropped)
        event->release();
}

bool Output::notify(FMessage& message)
{
    if (!message.isMessage("Idle"))
        return PMidiOutput::notify(message);
    if (TGTransport* transport = TGTransport::getGlobal())
        echoSentEvents(transport->getCursorTime());
    return false;
}

void Output::echoSentEvents(double cursorTime)
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport)
        return;
    if (lastEchoTime > cursorTime)
        lastEchoTime = 0.0;
    std::vector<PEvent*> batch;
    std::vector<PEvent*> dropped;
    double position = 0.0;
    {
        FGuard guard(echoLock);
        // Read once, so that all events are judged by the same position. At position 4.0 an event
        // at 4.0 is echoed and one at 4.5 stays. The kept events stay in time order, since the
        // loop runs from front to back.
        position = transport->getPlayPosition();
        std::vector<Midi::Message::Creator*> creators;
        std::vector<PEvent*> kept;
        for (PEvent* event : echoQueue)
        {
            if (event->getTime() > position)
            {
                kept.push_back(event);
                continue;
            }
            if (event->isA("Midi::Message::PIdentifiedStringEvent"))
            {
                auto* identified = static_cast<Midi::Message::PIdentifiedStringEvent*>(event);
                Midi::Message::Creator* creator =
                    identified->getMessage() ? identified->getMessage()->getCreator() : nullptr;
                // Of several messages of one creator only the first is echoed.
                if (creator && std::find(creators.begin(), creators.end(), creator) != creators.end())
                {
                    dropped.push_back(event);
                    continue;
                }
                if (creator)
                    creators.push_back(creator);
            }
            // The queue's reference moves along with the pointer and is released after the event
            // was reflected.
            batch.push_back(event);
        }
        echoQueue.swap(kept);
    }
    for (PEvent* event : dropped)
        event->release();
    // Applied after the lock is given up: changing values sends notices, and putEvent on the
    // player's thread would have to wait for all of them before it could add its clone.
    for (PEvent* event : batch)
    {
        if (event->isA("Midi::Message::PIdentifiedStringEvent"))
        {
            if (auto* message = static_cast<Midi::Message::PIdentifiedStringEvent*>(event)->getMessage())
                reflect(*message);
        }
        else if (!event->isA("PMidiStringBase") && event->isA("PMidiEvent"))
        {
            // A plain event carries no message object; the wrapper lets it be matched like one.
            Midi::Message::PEventBufferWrapper wrapper(event);
            reflect(wrapper);
        }
        event->release();
    }
    lastEchoTime = cursorTime;
    lastPlayPosition = position;
}

void Output::reflect(const Midi::Message::Instance& message)
{
    FNode* owner = getOwner();
    // With no connection, or with two or more, there is no single destination whose senders could
    // be compared, and nothing is reflected.
    if (!owner || !owner->isA("Midi::Device::Device") || getConnectionCount() != 1)
        return;
    PPort* destination = getConnection(0);
    if (!destination || !destination->isA("PMidiOutSocket"))
        return;
    auto* socket = static_cast<PMidiOutSocket*>(destination);
    // The socket's senders change only on the GUI thread, where the echo runs.
    for (int32 i = 0; i < socket->countOutputs(); ++i)
    {
        // The output that sent the message is not skipped, so its own definition is updated in the
        // same way as the others.
        PPort* sender = socket->getOutput(i);
        FNode* device = sender ? sender->getOwner() : nullptr;
        if (!device || !device->isA("Midi::Device::Device"))
            continue;
        Node* root = static_cast<Device*>(device)->getRootNode();
        NodeBase* node = root ? root->findNodeOfPort(sender, -1) : nullptr;
        if (!node)
            continue;
        std::vector<ParameterBase*> matching;
        // Matching is finished before the first value changes, so applying the message to one
        // parameter cannot alter which others are found. All that match get it.
        node->collectMatchingParameters(message, matching);
        for (ParameterBase* parameter : matching)
            parameter->applyMessage(message);
    }
}

bool Output::connect(PPort* other)
{
    // The device passes what an input hears to its output of the same index, so a connection
    // within one device could feed events back to itself.
    if (!other || portsOwnedBy(other, getOwner()))
        return false;
    if (!PMidiOutput::connect(other))
        return false;
    // The paired input shows this output's destination in its display name, so a changed
    // connection changes a visible name. The registry hears of it only after the base class has
    // accepted the change.
    PPortRegistry::instance()->changed(PPortRegistry::kUserNameChanged);
    return true;
}

bool Output::disconnect(PPort* other)
{
    if (!PMidiOutput::disconnect(other))
        return false;
    PPortRegistry::instance()->changed(PPortRegistry::kUserNameChanged);
    return true;
}

bool Output::start()
{
    // Only the echoes go. Events in sendQueue still wait for a trigger or a flush.
    clearEchoes();
    return true;
}

bool Output::stop()
{
    clearEchoes();
    return true;
}

bool Output::locate(const TTime&)
{
    clearEchoes();
    return true;
}

bool Output::setLocators(const TTime&, const TTime&)
{
    clearEchoes();
    return true;
}

// ---------------------------------------------------------------------------
// Input

Input::Input() : PMidiInput(nullptr, nullptr, 0, nullptr, 0) { setKind(kPortsKind); }

Input::Input(FNode* device, const char8* name, IMidiEventReceiver* receiver, int32 index)
    : PMidiInput(device, name, 0, receiver, index), portIndex(index)
{
    setKind(kPortsKind);
    // This can only be set here: the receiver part of the object is not built yet while the
    // PMidiInput constructor runs.
    if (!receiver)
        setReceiver(this);
}

Input::Input(const Input& other) : PMidiInput(other), IMidiEventReceiver(), portIndex(other.portIndex)
{
    setKind(kPortsKind);
    // An input that receives for itself must give a copy that does the same. A receiver still
    // pointing at the source would dangle once the source is deleted.
    if (other.getReceiver() == static_cast<const IMidiEventReceiver*>(&other))
        setReceiver(this);
}

Input::~Input()
{
    // The receiver part is destroyed before the PMidiInput part, which must not be left with a
    // pointer to it.
    if (getReceiver() == static_cast<IMidiEventReceiver*>(this))
        setReceiver(nullptr);
}

int32 Input::onMidiEvent(std::intptr_t context, PMidiEvent* event)
{
    // Made without a receiver: the device's own receiver takes the event.
    FNode* owner = getOwner();
    // A definition is asked through its own receiver method; any other PDevice is routed directly.
    // Without an owner of either kind the event is dropped.
    if (owner && owner->isA("Midi::Device::Device"))
        return static_cast<Device*>(owner)->onMidiEvent(context, event);
    if (!owner || !owner->isA("PDevice"))
        return 0;
    return receiveOnDevice(*static_cast<PDevice*>(owner), context, event);
}

void Input::getDisplayName(Veltraxon::String& out)
{
    PMidiInput::getDisplayName(out);
    FNode* owner = getOwner();
    if (!owner || !owner->isA("Midi::Device::Device"))
        return;
    // An input titled "Keys" whose paired output leads to "Port 1" reads "Keys (Port 1)". Without
    // a paired output the title stays bare, and of several connections the first is named.
    Output* paired = findDefinitionOutput(*static_cast<PDevice*>(owner), portIndex);
    if (!paired)
        return;
    out.append(u" (");
    if (PPort* destination = paired->getConnection(0))
    {
        Veltraxon::String text;
        destination->getDisplayName(text);
        out.append(text);
    }
    else
        out.append(portsNotConnectedText.getText());
    out.append(u")");
}

bool Input::connect(PPort* other)
{
    if (!other || portsOwnedBy(other, getOwner()))
        return false;
    // What the device hears goes nowhere while an output of it sends nowhere:
    // its setup window asks for the port first.
    if (CmObject* owner = getOwner(); owner && owner->isA("Midi::Device::Device"))
        static_cast<Device*>(owner)->openSetupWindow(false);
    return PMidiInput::connect(other);
}

// ---------------------------------------------------------------------------
// The device's side

Output* findDefinitionOutput(PDevice& device, int32 portIndex)
{
    // Searched by port index and not by position, because the device may hold other ports in
    // between. The first match wins.
    for (int32 i = 0; i < device.countOutputPorts(); ++i)
    {
        PPort* port = device.getOutputPort(i);
        if (port && port->isA("Midi::Device::Output") && static_cast<Output*>(port)->getPortIndex() == portIndex)
            return static_cast<Output*>(port);
    }
    return nullptr;
}

int32 receiveOnDevice(PDevice& device, std::intptr_t portIndex, PMidiEvent* event)
{
    // An index that no output has drops the event.
    if (Output* output = findDefinitionOutput(device, static_cast<int32>(portIndex)))
        output->putEvent(event);
    return 0;
}

bool handleDevicePortMessage(PDevice& device, FMessage& message)
{
    const bool trigger = message.isMessage("Trigger");
    if (trigger || message.isMessage("Flush Ports"))
    {
        for (int32 i = 0; i < device.countOutputPorts(); ++i)
        {
            PPort* port = device.getOutputPort(i);
            if (!port || !port->isA("Midi::Device::Output"))
                continue;
            if (trigger)
                static_cast<Output*>(port)->triggerQueue();
            else
                static_cast<Output*>(port)->flushQueue(nullptr);
        }
        // Reported as not handled, so that Device::notify passes the message on to PDevice as
        // well.
        return false;
    }
    if (!message.isMessage("ConnectMidiThru") && !message.isMessage("DisconnectMidiThru"))
        return false;
    CmObject* object = message.getObject("Input");
    if (!object || !object->isA("PMidiInput"))
        return false;
    // A plain PMidiInput carries the port index as its context; an Input knows it itself.
    int32 index = static_cast<PMidiInput*>(object)->getContext();
    if (object->isA("Midi::Device::Input"))
        index = static_cast<Input*>(object)->getPortIndex();
    Output* output = findDefinitionOutput(device, index);
    PPort* destination = output ? output->getConnection(0) : nullptr;
    FNode* interface = destination ? destination->getOwner() : nullptr;
    // If any link from input to output to destination to owner is missing, the message is left
    // unchanged and counts as not handled.
    if (!interface)
        return false;
    // The interface gets its own port in place of the definition's input. The message is changed
    // in place, so the caller finds the destination in it afterwards.
    message.setObject("Input", destination, 0);
    return interface->notify(message);
}

// ----- The definition's hooks -----

bool Device::notify(FMessage& message)
{
    return handleDevicePortMessage(*this, message) || PDevice::notify(message);
}

int32 Device::onMidiEvent(std::intptr_t portIndex, PMidiEvent* event)
{
    return receiveOnDevice(*this, portIndex, event);
}

bool Device::activatePorts()
{
    // Kept in a variable so that the base class activates its ports even when the definition's
    // could not all be made; the result is true when both succeeded.
    const bool made = activateDefinitionPorts(*this);
    return PDevice::activatePorts() && made;
}

bool Device::deactivatePorts()
{
    deactivateDefinitionPorts(*this);
    return PDevice::deactivatePorts();
}

void Manager::playSlice(Device* device, const void* slice)
{
    // The cast is unchecked: the caller must pass a pointer to an MMidiPlaySlice.
    if (device && slice)
        playDefinitionSlice(*device, *static_cast<const MMidiPlaySlice*>(slice));
}

} // namespace Midi::Device
