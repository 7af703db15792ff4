/*
 * Runs a MIDI effect in an insert or send slot of a channel, between an input port that feeds it
 * and an output port that passes its events on. Timed input is cloned into an inbox, drained into
 * a sorted queue in ticks and worked off by playSlice. Output leaves through the direct queue,
 * flushed with the slice, or the scheduled queue, which is kept in seconds. The inboxes let other
 * threads hand events over, while queues are changed by the draining side, with atomic flags
 * asking it to clear them. Transport messages pass from effect to effect through notify and
 * handOn. PMidiEffect adds activation with the ports and wakeups from the transport for effects
 * that play in stop.
 */
#include "midi/effects/base/pmidieffectbase.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/streams/fstream.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "midi/channel/pmidichannel.h"
#include "midi/effects/base/peventreader.h"
#include "midi/pmidievent.h"
#include "transport/time/isignaturetrack.h"
#include "transport/time/ttime.h"

#include <cstring>

// The slice and input paths call the ports', the queues' and the events'
// operations, which are not marked; nothing on them locks or allocates (the
// events come from the reserve), which the realtime tree checks.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

CM_IMPLEMENT_CLASS(PMidiEffectBase, PDevice, 1);
CM_IMPLEMENT_CLASS(PMidiEffect, PMidiEffectBase, 1);

const Veltraxon::FUID PMidiEffectBase::kNoEffectId(0x22334455, 0x00556677, 0x06610988, 0x00000774);

namespace
{

const UTranslatedString gSendWord("Snd");
const UTranslatedString gInsertWord("Ins");
const UTranslatedString gNoEffectName("No Effect");

// Function tables installed from outside; null until then, so readers test the table and the
// function they call. The release store and acquire load make a table's contents visible along
// with its pointer.
std::atomic<const PMidiEffectBase::AutomationReader*> gEffectAutomation{nullptr};
std::atomic<const PMidiEffectBase::ViewSeam*> gEffectViews{nullptr};

// storeAttributes and restoreAttributes share these keys. Changing one means that values stored
// under the old key are no longer found and the field keeps what it had.
constexpr const char8* kKeyName = "Name";
constexpr const char8* kKeyIndex = "Index";
constexpr const char8* kKeyIsInsert = "IsInsert";
constexpr const char8* kKeyPlayInStop = "PlayInStop";
constexpr const char8* kKeyInputs = "Inputs";
constexpr const char8* kKeyOutputs = "Outputs";

// A slot index read from a file; the channel attaching the effect sets the
// real one, and the device identifier's first character is made of it.
int32 storedIndex(int32 number)
{
    // -3 becomes 0 and 20 becomes 15, which holds the first character of the device identifier to
    // 32 + 10 + 15 = 57 at most.
    return number < 0 ? 0 : (number > 15 ? 15 : number);
}

// A message whose name is not listed stops at the effect that receives it, so a new message meant
// for the whole chain has to be added here.
bool isChainMessage(FMessage& message)
{
    for (const char8* name :
         {"Advance", "Locate", "Reset MIDI", "Send Settings", "Relocate", "Deactivate", "Slice Ready"})
        if (message.isMessage(name)) return true;
    return false;
}

bool isRunning(TGTransport* transport)
{
    return transport && transport->getRunPhase() == TGTransport::kRunning;
}

bool isEffectNoteOff(const PMidiEvent& event)
{
    return event.isNoteOff();
}

// The effect's "No Effect" component: a base by its default constructor.
CmObject* makeNoEffect(Veltraxon::FUnknown* /*context*/, FComponentDescription* /*description*/)
{
    return new PMidiEffectBase;
}

FInitializer gNoEffectInitializer(&PMidiEffectBase::registerNoEffect, "MModulBase");

// Writes a port array in the form of a CmArray: growth step, mode, count,
// the ports as objects.
bool writePorts(FArchive& archive, PDevice& device, bool inputs)
{
    FStream* stream = archive.getStream();
    const int32 count = inputs ? device.countInputPorts() : device.countOutputPorts();
    // readPorts and skipBinary depend on this order and these widths: 32-bit growth step, 16-bit
    // mode, 32-bit count, then the objects. The first failed write ends the chain.
    bool ok = stream->writeInt32(10) && stream->writeInt16u(1) && stream->writeInt32(count);
    for (int32 i = 0; ok && i < count; ++i)
        ok = archive.writeObject(inputs ? device.getInputPort(i) : device.getOutputPort(i), false);
    return ok;
}

// Reads such an array: the first port is kept when the device has none of
// its kind yet; the rest are read and released. A stored count larger than
// the bytes left stops at the first object that does not read.
bool readPorts(FArchive& archive, PDevice* device, bool inputs)
{
    FStream* stream = archive.getStream();
    int32 growth = 0;
    uint16 mode = 0;
    int32 count = 0;
    if (!stream->readInt32(growth) || !stream->readInt16u(mode) || !stream->readInt32(count)) return false;
    if (count < 0) return false;
    for (int32 i = 0; i < count; ++i)
    {
        CmObject* object = archive.readObject(nullptr, false);
        if (!object)
        {
            // A null object without an archive error is an empty entry and is skipped; with an
            // error the rest of the stream cannot be trusted to line up, so reading ends.
            if (archive.getError() != 0) return false;
            continue;
        }
        // Without a device, as when skipBinary passes null, nothing is taken: the objects are read
        // to move the stream on and then released.
        const bool take = device && i == 0 && object->isA("PPort") &&
                          (inputs ? device->countInputPorts() : device->countOutputPorts()) == 0;
        if (take)
        {
            auto* port = static_cast<PPort*>(object);
            port->setOwner(device);
            if (inputs)
                device->addInputPort(port, false);
            else
                device->addOutputPort(port, false);
        }
        else
            object->releaseRef();
        if (archive.getError() != 0) return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

PMidiEffectBase::PMidiEffectBase() : PDevice("MidiEffect"), classId(kNoEffectId)
{
    // No ports and no device identifier are made here; attach or a restore supplies them once the
    // slot is known.
    initQueues();
    setEffectName(gNoEffectName.getText());
    emptyEffect = true;
}

PMidiEffectBase::PMidiEffectBase(const Veltraxon::FUID& id, const char16* name, PMidiChannel* channel,
                                 int32 slot, bool insert, bool send)
    : PDevice("MidiEffect"), classId(id), owner(channel), isInsert(insert), isSend(send), index(slot)
{
    // The order matters: the device identifier needs the class id, slot and send flag, and
    // createPorts names the ports after the title. createPorts also works out emptyEffect again,
    // so an effect built with kNoEffectId ends up as empty.
    initQueues();
    setDeviceId();
    emptyEffect = false;
    setEffectName(name);
    createPorts();
    cycleEnd = 0.0;
}

void PMidiEffectBase::initQueues()
{
    // With ownership 1 a queue takes over the reference it is given; with 2 it holds its own and
    // the caller still releases. That is why drainInput and drainHeld do not release after
    // inserting, while drainDirect and drainScheduled do.
    inputQueue.ownership = 1;
    heldQueue.ownership = 1;
    directQueue.ownership = 2;
    scheduledQueue.ownership = 2;
    editSwitches.ownership = 2;
    parameterMap.reserve(32);
}

PMidiEffectBase::~PMidiEffectBase()
{
    // No slice plays any more: the queues go at once.
    clearInputQueues();
    // clearInputQueues empties the inboxes but merely requests that the queues be cleared; these
    // two drains carry the requests out.
    drainInput();
    drainHeld();
    dropOutputFrom(false, 0.0);
    emptyInbox(directInbox);
    emptyInbox(scheduledInbox);
    setActivityMonitoring(false);
    if (idleClient) UController::instance().removeIdleClient(this);
    // Inside a destructor calls resolve to this class's own versions, so PMidiEffect has to remove
    // its wakeups in its own destructor.
    deactivate();
    closeViews();
    // The ports may live on in a sender's snapshot; they forget the effect.
    if (auto* reader = dynamic_cast<PEventReader*>(getInputPort(0))) reader->setEffect(nullptr);
    if (auto* duplicator = dynamic_cast<PDuplicator*>(getOutputPort(0))) duplicator->setEffect(nullptr);
}

tresult PMidiEffectBase::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    return PDevice::queryInterface(iid, obj);
}

void PMidiEffectBase::setEffectName(const char16* name)
{
    setTitle(name ? name : u"");
}

// The class id is not copied. The device identifier is rebuilt from this effect's own class id and
// the copied slot.
void PMidiEffectBase::copyEffectSettings(const PMidiEffectBase& other)
{
    setEffectName(other.getTitleString().text16());
    isInsert = other.isInsert;
    isSend = other.isSend;
    index = other.index;
    playInStop = other.playInStop;
    tempo.store(other.getTempo(), std::memory_order_relaxed);
    setDeviceId();
}

// The device identifier is not renewed here; it follows the new class id at the next setDeviceId,
// which attach and the restoring methods call.
void PMidiEffectBase::setClassId(const Veltraxon::FUID& id)
{
    classId = id;
    emptyEffect = classId == kNoEffectId;
}

void PMidiEffectBase::setDeviceId()
{
    char text[40];
    // Slot and kind go into the first character, so the same effect class has different
    // identifiers in different slots: insert slot 3 gives 32 + 3 = 35 ('#'), send slot 3 gives 32
    // + 10 + 3 = 45 ('-'). The class id follows as text.
    text[0] = static_cast<char>(32 + 10 * (isSend ? 1 : 0) + index);
    classId.toString(text + 1);
    setID(text);
}

void PMidiEffectBase::createPorts()
{
    emptyEffect = classId == kNoEffectId;
    Veltraxon::String name(getTitleString());
    const char8* text = name.text8();
    PDuplicator* output =
        isSend ? new PExtendedDuplicator(this, text ? text : "") : new PDuplicator(this, text ? text : "");
    addOutputPort(output, false);
    addInputPort(new PEventReader(this, text ? text : ""), false);
    // Keeps a later attach from adding a second pair of ports.
    portsReady = true;
}

void PMidiEffectBase::attach(PMidiChannel* channel, int32 slot, bool insert, bool send)
{
    owner = channel;
    setNodeFlags(getNodeFlags() & ~kAutomationOwner);
    // A slot of -1 keeps the present index. The slot and both flags must be set before
    // setDeviceId, which builds the identifier from them.
    if (slot != -1) index = slot;
    isInsert = insert;
    isSend = send;
    setDeviceId();
    if (!portsReady) createPorts();
    if (auto* duplicator = dynamic_cast<PDuplicator*>(getOutputPort(0)))
        duplicator->setOwner(channel ? static_cast<FNode*>(channel) : static_cast<FNode*>(this));
    if (auto* reader = dynamic_cast<PEventReader*>(getInputPort(0))) reader->setEffect(this);
    // The flag prevents a second registration, since attach may run again and
    // setActivityMonitoring may have registered the effect already. The destructor uses it to know
    // whether to unregister.
    if (!idleClient)
    {
        UController::instance().addIdleClient(this);
        idleClient = true;
    }
}

// ---------------------------------------------------------------------------
// Ports and messages

int32 PMidiEffectBase::countOutputConnections() QUIVRA_NONBLOCKING
{
    PPort* out = getOutputPort(0);
    return out ? out->getConnectionCount() : 0;
}

void PMidiEffectBase::sendThroughOutput(PEvent* event) QUIVRA_NONBLOCKING
{
    if (PPort* out = getOutputPort(0)) out->send(event);
}

void PMidiEffectBase::handOn(FMessage& message) QUIVRA_NONBLOCKING
{
    // A missing port, or one that is not a PMidiOutput, ends the message here. The lambda captures
    // nothing, so the message travels as the context pointer.
    auto* out = dynamic_cast<PMidiOutput*>(getOutputPort(0));
    if (!out) return;
    // Through the connection snapshot: the GUI thread may rewire meanwhile.
    out->visitConnections(
        [](PPort* port, void* context)
        {
            if (FNode* device = port ? port->getOwner() : nullptr)
                device->notify(*static_cast<FMessage*>(context));
        },
        &message);
}

bool PMidiEffectBase::notify(FMessage& message)
{
    // Meters are updated here for every effect, not handed on: each effect is
    // an idle client of its own.
    if (message.isMessage("Idle"))
    {
        updateActivity();
        // The exchange reads and clears the request in one step, so a request made while syncOnGui
        // runs stays set for the next idle pass.
        if (guiSyncPending.exchange(false, std::memory_order_acq_rel))
        {
            followingLive = true;
            syncOnGui();
            followingLive = false;
        }
        return false;
    }
    // An effect whose output leads nowhere neither plays slices nor locates.
    if (countOutputConnections() == 0) return false;
    // Only the chain's own messages travel down it: a message meant for this
    // effect alone ("Reset Parameter") must not reach the effects behind it.
    if (!isChainMessage(message)) return false;
    if (message.isMessage("Advance"))
    {
        // The effect plays its slice before handOn passes the message further. What it sends is
        // therefore already in the next effect's inbox when that effect drains its input for the
        // same slice.
        if (auto* slice = static_cast<PMidiSliceRecord*>(message.getPointer("PlaySlice"))) playSlice(*slice);
    }
    else if (message.isMessage("Locate"))
    {
        if (CmObject* time = message.getObject("TTime"); time && time->isA("TTime"))
            locateTo(*static_cast<TTime*>(time));
    }
    else if (message.isMessage("Reset MIDI") && isSend && owner)
    {
        // The send's channel travels with the message, then it is put back.
        int64 before = 0;
        const bool had = message.getInt("Channel", before) == Veltraxon::kResultOk;
        // A send channel of 9 goes out as 10. If the message had no "Channel" before, the
        // attribute is removed again afterwards instead of being left behind.
        message.setInt("Channel", owner->getSendChannel(index) + 1);
        handOn(message);
        if (had)
            message.setInt("Channel", before);
        else
            message.removeAttribute("Channel");
        return false;
    }
    handOn(message);
    return false;
}

tresult PMidiEffectBase::handleMessage(FMessage* message)
{
    if (!message) return 0;
    if (message->isMessage("ModelCompare")) return message->getObject("Model") == this ? 1 : 0;
    if (message->isMessage("MsgCloseRequest"))
    {
        // The edit switches are set to 0 before the list lets go of them, so whatever shows them
        // sees the editor as closed.
        for (int32 i = editSwitches.count() - 1; i >= 0; --i)
            if (auto* value = dynamic_cast<UValue*>(editSwitches.at(i))) value->setValue(0);
        editSwitches.removeAll();
        return 0;
    }
    if (message->isMessage("Hello MidiEffect"))
    {
        // The answer findMidiEffect looks for: it sends this message to a window's controller,
        // needs a result above 0 and reads the effect from this attribute.
        message->setObject("PMidiEffectBase", this, 0);
        return 1;
    }
    return 0;
}

UView* PMidiEffectBase::createSubView(FViewNode* node)
{
    if (!node) return nullptr;
    const std::string& name = node->getName();
    const bool input = name == "InActivity";
    if (!input && name != "OutActivity") return PDevice::createSubView(node);
    // Must come first, because setActivityMonitoring returns at once while no activity is wanted.
    // Both stay on even if no meter view can be made.
    activityWanted.store(true);
    setActivityMonitoring(true);
    const ViewSeam* seam = getViewSeam();
    if (!seam || !seam->createMeter) return nullptr;
    return seam->createMeter(*this, node, input ? inActivity : outActivity);
}

void PMidiEffectBase::registerNoEffect()
{
    static std::atomic<bool> done{false};
    // The first caller registers the component; later calls return without registering it twice.
    if (done.exchange(true)) return;
    registerEffectComponent("No Effect", kNoEffectId, &makeNoEffect);
}

bool PMidiEffectBase::registerEffectComponent(const char8* name, const Veltraxon::FUID& id,
                                              ComponentCreateFunction create)
{
    char bytes[16];
    id.toBytes(bytes);
    return FComponentRegistry::instance()->registerComponent(kCategory, name, kPriority, create, bytes);
}

// ---------------------------------------------------------------------------
// Receiving

bool PMidiEffectBase::processEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    // False tells the caller that the event was not taken, because nothing is connected behind the
    // effect.
    if (!event || countOutputConnections() == 0) return false;
    const bool immediate = (event->getFlags() & PMidiEvent::kImmediate) != 0;
    // An event at 960 without the immediate flag waits in the input queue for its slice. One at
    // -1, or flagged immediate, goes straight out and does not pass through processSlice.
    if (!immediate && event->getTime() >= 0.0)
        queueInput(event);
    else
        sendEvent(event);
    return true;
}

bool PMidiEffectBase::sendEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return false;
    // The flag is tested before the cast, since other kinds of event have no MIDI channel.
    // applySendChannel gets the event itself, not a copy.
    if (isSend && owner && (event->getFlags() & PEvent::kMidiEvent))
        owner->applySendChannel(index, *static_cast<PMidiEvent*>(event));
    sendThroughOutput(event);
    return true;
}

bool PMidiEffectBase::receiveEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return false;
    // A bypassed effect passes the event on unqueued and does not see it. This way leaves out
    // sendEvent, so no send channel is applied.
    if (isBypassedNow())
    {
        sendThroughOutput(event);
        return true;
    }
    return processEvent(event);
}

// ---------------------------------------------------------------------------
// Queues

bool PMidiEffectBase::putInbox(FBoundedQueue<PEvent*>& inbox, PEvent* event) QUIVRA_NONBLOCKING
{
    // When the inbox is full the event is counted as dropped and its reference stays with the
    // caller, who has to release it.
    if (inbox.put(event)) return true;
    dropped.fetch_add(1, std::memory_order_relaxed);
    return false;
}

void PMidiEffectBase::emptyInbox(FBoundedQueue<PEvent*>& inbox) QUIVRA_NONBLOCKING
{
    // The inbox holds bare pointers that each stand for one reference, so an event taken out must
    // be released or handed on.
    PEvent* event = nullptr;
    while (inbox.take(event))
        event->releaseRef();
}

void PMidiEffectBase::queueInput(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return;
    // A copy is queued, so the sender may go on to change or release its own event. If no copy can
    // be made, the event is left out.
    CmObject* copy = event->clone();
    if (!copy) return;
    if (!putInbox(inputInbox, static_cast<PEvent*>(copy))) copy->releaseRef();
}

void PMidiEffectBase::drainInput() QUIVRA_NONBLOCKING
{
    // The clear request is honoured before the inbox is read: events that arrived after
    // clearInputQueues had emptied the inbox belong to the new position and must survive.
    if (clearInputRequested.exchange(false, std::memory_order_acq_rel)) inputQueue.removeAll();
    PEvent* event = nullptr;
    // The input queue owns its events: the inbox's reference goes over.
    while (inputInbox.take(event))
        inputQueue.insertSorted(event);
}

void PMidiEffectBase::queueOutput(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return;
    // A mute keeps new notes and other events out, never the ends of notes
    // that sound already.
    if (isMuted())
    {
        const bool noteOff =
            (event->getFlags() & PEvent::kMidiEvent) && isEffectNoteOff(*static_cast<PMidiEvent*>(event));
        if (!noteOff) return;
    }
    // The inbox needs its own reference, as the caller may release the event right after this
    // call. If the inbox is full, that reference is given back.
    event->retain();
    if (!putInbox(directInbox, event)) event->releaseRef();
}

void PMidiEffectBase::drainDirect() QUIVRA_NONBLOCKING
{
    // A reset drops what was queued before it, never what came since: the
    // inbox it emptied holds only newer output.
    if (dropOutputRequested.exchange(false, std::memory_order_acq_rel)) directQueue.removeAll();
    PEvent* event = nullptr;
    while (directInbox.take(event))
    {
        directQueue.insertSorted(event);
        event->releaseRef();
    }
}

void PMidiEffectBase::scheduleOutput(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return;
    // Start and end are both read before the event's time is overwritten with seconds.
    const double start = event->getTime();
    const double end = event->getEnd();
    if (isFreeRunning())
    {
        // When free running, the seconds come from the effect's own tick conversion and the
        // running-time flag is cleared. recordActivity later uses this flag to choose the clock
        // that the event is compared with.
        event->setTime(secondsFromTicks(start));
        event->setLength(secondsFromTicks(end - start));
        event->clearFlags(PEvent::kRunningTime);
    }
    else
    {
        // Both ends are converted, not the length, because the tempo may change between them. With
        // no transport and no offset, ticks 480 to 960 become 0.5 to 1.0 seconds, a length of 0.5.
        const double from = transportSeconds(start);
        const double to = transportSeconds(end);
        event->setTime(from);
        event->setLength(to > from ? to - from : 0.0);
        event->setFlags(PEvent::kRunningTime);
    }
    recordActivity(event, false, 0.0, true);
    event->retain();
    if (!putInbox(scheduledInbox, event)) event->releaseRef();
}

void PMidiEffectBase::drainScheduled() QUIVRA_NONBLOCKING
{
    // The caller must hold flushingScheduled, as flushScheduled does, because the scheduled queue
    // itself has no lock.
    if (dropScheduledRequested.exchange(false, std::memory_order_acq_rel)) scheduledQueue.removeAll();
    PEvent* event = nullptr;
    while (scheduledInbox.take(event))
    {
        scheduledQueue.insertSorted(event);
        event->releaseRef();
    }
}

void PMidiEffectBase::sendOutput(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event || event->isParamEvent()) return;
    // Immediate or negative-time events go by the clock through the scheduled queue; the others
    // wait in the direct queue for the flush at the end of the slice.
    if ((event->getFlags() & PMidiEvent::kImmediate) || event->getTime() < 0.0)
        scheduleOutput(event);
    else
        queueOutput(event);
}

void PMidiEffectBase::holdInput(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return;
    CmObject* made = event->clone();
    if (!made) return;
    auto* copy = static_cast<PEvent*>(made);
    if (copy->getTime() >= 0.0)
    {
        // Live input comes in seconds and is held in ticks. The times are read from the original
        // event, so setting the copy's start cannot shift its end.
        const double start = ticksFromSeconds(event->getTime());
        const double end = ticksFromSeconds(event->getEnd());
        copy->setTime(start);
        copy->setLength(end > start ? end - start : 0.0);
    }
    else if (TGTransport* transport = TGTransport::getGlobal())
        copy->setTime(isFreeRunning() ? ticksFromSeconds(transport->getPlayPosition())
                                      : transport->getPositionPpq());
    if (!putInbox(heldInbox, copy)) copy->releaseRef();
}

void PMidiEffectBase::drainHeld() QUIVRA_NONBLOCKING
{
    if (clearHeldRequested.exchange(false, std::memory_order_acq_rel)) heldQueue.removeAll();
    PEvent* event = nullptr;
    while (heldInbox.take(event))
        heldQueue.insertSorted(event);
}

PEventQueue& PMidiEffectBase::getHeldQueue()
{
    // The caller sees what has arrived up to now. Call it on the thread that drains the held
    // queue, since the queue is not locked.
    drainHeld();
    return heldQueue;
}

// Takes events out of a sorted queue until it finds a MIDI event before `to`, and hands that one
// over with a reference the caller must release. Parameter events met on the way are applied
// first, so a change at tick 100 is in force for a note at 120. There is no lower limit: an event
// left over from before the slice is still handed out.
PMidiEvent* PMidiEffectBase::nextDueInput(double /*from*/, double to, PEventQueue& queue) QUIVRA_NONBLOCKING
{
    if (&queue == &inputQueue) drainInput();
    if (&queue == &heldQueue) drainHeld();
    PEvent* event = queue.first();
    while (event)
    {
        auto* next = static_cast<PEvent*>(event->getNext());
        const double time = event->getTime();
        // Negative times are passed over and stay in the queue.
        if (time < 0.0)
        {
            event = next;
            continue;
        }
        if (time >= to) return nullptr;
        // The queue's reference goes to whoever takes it.
        event->retain();
        queue.unlink(event);
        if (event->getFlags() & PEvent::kMidiEvent) return static_cast<PMidiEvent*>(event);
        if (event->isParamEvent())
        {
            auto* parameter = static_cast<PParamEvent*>(event);
            if (!applyParameterEvent(parameter)) handleParameterEvent(parameter);
        }
        // Reached by parameter events and by other events that are not MIDI events; the latter end
        // here without being sent.
        event->releaseRef();
        // The handled event has left the queue, so the walk goes on from the new head.
        event = queue.first();
    }
    return nullptr;
}

bool PMidiEffectBase::processSlice(double from, double to, bool /*immediate*/) QUIVRA_NONBLOCKING
{
    // The base effect changes nothing and sends its input through. An effect with processing of
    // its own can use the same loop and must likewise release what nextDueInput returns.
    while (PMidiEvent* event = nextDueInput(from, to, inputQueue))
    {
        sendEvent(event);
        event->releaseRef();
    }
    return true;
}

void PMidiEffectBase::passAllInput() QUIVRA_NONBLOCKING
{
    drainInput();
    while (PEvent* event = inputQueue.first())
    {
        // Unlike processSlice, this also sends parameter events and events with negative times,
        // and leaves out the send channel.
        if (event->getTime() >= kPassAllBound) break;
        event->retain();
        inputQueue.unlink(event);
        sendThroughOutput(event);
        event->releaseRef();
    }
}

void PMidiEffectBase::dropOutputFrom(bool spareParameters, double time) QUIVRA_NONBLOCKING
{
    // Drained first, so that output still in the inbox is judged by its time too. The scheduled
    // output further down is dropped whole, whatever its time.
    drainDirect();
    PEvent* event = directQueue.first();
    while (event)
    {
        // Read before the unlink, which may free the event.
        auto* next = static_cast<PEvent*>(event->getNext());
        if (event->getTime() >= time && !(spareParameters && event->isParamEvent()))
            directQueue.unlink(event);
        event = next;
    }
    emptyInbox(scheduledInbox);
    if (flushingScheduled.exchange(true, std::memory_order_acquire))
    {
        // Another thread flushes now: it empties the queue when it next looks.
        dropScheduledRequested.store(true, std::memory_order_release);
        return;
    }
    scheduledQueue.removeAll();
    flushingScheduled.store(false, std::memory_order_release);
}

void PMidiEffectBase::flushScheduled(double /*from*/, double to) QUIVRA_NONBLOCKING
{
    // One thread flushes at a time; another that comes meanwhile leaves it
    // to the one inside.
    if (flushingScheduled.exchange(true, std::memory_order_acquire)) return;
    drainScheduled();
    while (PEvent* event = scheduledQueue.first())
    {
        // The lower bound is not used, so events that are already late still go out.
        if (event->getTime() >= to) break;
        event->retain();
        scheduledQueue.unlink(event);
        sendThroughOutput(event);
        event->releaseRef();
    }
    flushingScheduled.store(false, std::memory_order_release);
}

void PMidiEffectBase::clearInputQueues() QUIVRA_NONBLOCKING
{
    // The inboxes take any thread; each queue belongs to the thread that
    // drains it (the input queue the slices', the held queue the live
    // pass's), which empties it at its next drain, before it looks at it
    // again (the GUI thread locates and stops while they play).
    emptyInbox(inputInbox);
    emptyInbox(heldInbox);
    clearInputRequested.store(true, std::memory_order_release);
    clearHeldRequested.store(true, std::memory_order_release);
}

void PMidiEffectBase::resetOutput()
{
    emptyInbox(directInbox);
    dropOutputRequested.store(true, std::memory_order_release);
    dropScheduledRequested.store(true, std::memory_order_release);
}

void PMidiEffectBase::deliverOutput(const PMidiSliceRecord& slice) QUIVRA_NONBLOCKING
{
    flushDirect(slice);
}

void PMidiEffectBase::sendResetMidi()
{
    // Starts with the devices behind this effect. Its own notify does not run, so the message
    // carries no "Channel" even from a send.
    FMessage message("Reset MIDI");
    handOn(message);
}

// ---------------------------------------------------------------------------
// Bypass and mute

bool PMidiEffectBase::isBypassed() const QUIVRA_NONBLOCKING
{
    if (!owner) return false;
    if (isInsert) return owner->isInsertBypassed(index);
    return owner->isSendBypassed(index);
}

bool PMidiEffectBase::isBypassedNow() const QUIVRA_NONBLOCKING
{
    // While the transport runs the channel's switch is asked directly. At a standstill the cached
    // state counts, which locateTo refreshes and immediate switch events update.
    if (isRunning(TGTransport::getGlobal())) return isBypassed();
    return cachedBypass.load(std::memory_order_acquire);
}

bool PMidiEffectBase::isMuted() const QUIVRA_NONBLOCKING
{
    return owner && owner->isMuted();
}

void PMidiEffectBase::buildBypassMap(double start, double end) QUIVRA_NONBLOCKING
{
    bypassCount = 0;
    // The map lists the bypass state over the slice, beginning with the state now in force. For a
    // slice from 0 to 480 that starts switched on and has an off event at 240, it holds {false, 0}
    // and {true, 240}.
    bypassMap[0] = {isBypassed(), start};
    bypassCount = 1;
    for (PEvent* event = inputQueue.first(); event; event = static_cast<PEvent*>(event->getNext()))
    {
        const double time = event->getTime();
        if (time >= end) break;
        if (time < start || !event->isParamEvent()) continue;
        auto* parameter = static_cast<PParamEvent*>(event);
        const int32 tag = parameter->paramID;
        // A base tag without an offset counts for any slot; a tag with an offset counts when it
        // names this slot and kind.
        const bool slotSwitch = (isInsert && tag == kInsertOnTag + index) ||
                                (!isInsert && tag == kSendOnTag + index) || tag == kInsertOnTag ||
                                tag == kSendOnTag;
        if (!slotSwitch) continue;
        const BypassEntry entry{parameter->startValue == 0.0f, time};
        // A full map keeps its last entry current rather than growing.
        if (bypassCount < kBypassEntries)
            bypassMap[size_t(bypassCount++)] = entry;
        else
            bypassMap[size_t(kBypassEntries - 1)] = entry;
    }
}

bool PMidiEffectBase::bypassAt(double time) const QUIVRA_NONBLOCKING
{
    bool bypassed = false;
    // The last entry at or before the time decides. With {false, 0} and {true, 240}, time 239
    // gives false and 240 gives true; a time before the first entry counts as not bypassed.
    for (int32 i = 0; i < bypassCount; ++i)
    {
        if (bypassMap[size_t(i)].time > time) break;
        bypassed = bypassMap[size_t(i)].bypassed;
    }
    return bypassed;
}

void PMidiEffectBase::passBypassedInput(double end) QUIVRA_NONBLOCKING
{
    PEvent* event = inputQueue.first();
    while (event)
    {
        auto* next = static_cast<PEvent*>(event->getNext());
        const double time = event->getTime();
        if (time > end) break;
        // Takes the MIDI events of the bypassed stretches out of the queue and sends them
        // unchanged, so processSlice finds just those it should work on. Parameter events stay
        // queued for the steps that follow.
        if (time >= 0.0 && time < end && (event->getFlags() & PEvent::kMidiEvent) && bypassAt(time))
        {
            event->retain();
            inputQueue.unlink(event);
            sendThroughOutput(event);
            event->releaseRef();
        }
        event = next;
    }
}

void PMidiEffectBase::applyDueParameters(double end) QUIVRA_NONBLOCKING
{
    PEvent* event = inputQueue.first();
    while (event)
    {
        // Kept before the event is unlinked and released, as its own link cannot be followed
        // afterwards.
        auto* next = static_cast<PEvent*>(event->getNext());
        const double time = event->getTime();
        if (time >= end) break;
        if (time >= 0.0 && event->isParamEvent())
        {
            event->retain();
            inputQueue.unlink(event);
            auto* parameter = static_cast<PParamEvent*>(event);
            if (!applyParameterEvent(parameter)) handleParameterEvent(parameter);
            event->releaseRef();
        }
        event = next;
    }
}

void PMidiEffectBase::recordInputActivity(double offset) QUIVRA_NONBLOCKING
{
    if (!activityWanted.load(std::memory_order_relaxed) ||
        !activityRegistered.load(std::memory_order_relaxed))
        return;
    for (PEvent* event = inputQueue.first(); event; event = static_cast<PEvent*>(event->getNext()))
        recordActivity(event, true, offset, false);
}

void PMidiEffectBase::flushDirect(const PMidiSliceRecord& slice) QUIVRA_NONBLOCKING
{
    drainDirect();
    while (PEvent* event = directQueue.first())
    {
        event->retain();
        directQueue.unlink(event);
        // The queue is emptied completely: events at or after the bound are released without being
        // sent. Those in a bypassed stretch are not sent either, though they still count as
        // activity.
        if (event->getTime() < slice.bound)
        {
            if (!bypassAt(event->getTime())) sendThroughOutput(event);
            recordActivity(event, false, slice.displayOffset, false);
        }
        event->releaseRef();
    }
}

// ---------------------------------------------------------------------------
// The slice

void PMidiEffectBase::musicalPositionOf(double ticks, Veltraxon::BarBeatPosition& out)
{
    out = Veltraxon::BarBeatPosition{};
    if (TGTransport* transport = TGTransport::getGlobal())
        if (Veltraxon::ISignatureTrack* signature = transport->getSignatureTrack())
        {
            signature->getBarInfo(ticks, out);
            // getSignatureTrack returns a reference that has to be given back.
            signature->release();
            return;
        }
    // Without a signature track: 4/4 from 0.
    const auto bar = static_cast<int64>(ticks >= 0.0 ? ticks / 1920.0 : 0.0);
    // A bar of 4/4 is 4 * 480 = 1920 ticks. Tick 4000 lies in bar 2, from 3840 to 5760; negative
    // ticks fall into bar 0.
    out.barStart = bar * 1920;
    out.barEnd = out.barStart + 1920;
    out.bar = bar;
    out.numerator = 4;
    out.denominator = 4;
}

bool PMidiEffectBase::playSlice(const PMidiSliceRecord& slice) QUIVRA_NONBLOCKING
{
    Veltraxon::BarBeatPosition record;
    musicalPositionOf(slice.start, record);
    // The end of the cycle is remembered for the slice that carries the jump, since that slice
    // starts at the new position and no longer knows where the old pass ended.
    if (slice.cycleEnd) cycleEnd = slice.end;
    if (slice.cycleJump) cycleJump(cycleEnd, slice.start, record);
    keepOffset = false;
    // Taken before automation and parameters can move the switch, so that stopped() runs once, in
    // the slice where the effect becomes bypassed.
    const bool wasBypassed = isBypassed();
    // Automation comes before the drain because its timed values enter through the input inbox.
    // The bypass map then needs the drained queue, and passBypassedInput needs the map.
    playAutomation(slice);
    drainInput();
    buildBypassMap(slice.start, slice.end);
    passBypassedInput(slice.end);
    // In a bypassed effect the parameters are applied ahead of the processing, so an event that
    // switches it on takes effect within this slice.
    if (isBypassed()) applyDueParameters(slice.end);
    recordInputActivity(slice.displayOffset);
    processSlice(slice.start, slice.end, false);
    // Picks up parameter events that processSlice left in the queue, for instance when an effect
    // does not work through its input to the end.
    applyDueParameters(slice.end);
    flushDirect(slice);
    if (!wasBypassed && isBypassed()) stopped();
    return true;
}

void PMidiEffectBase::playAutomation(const PMidiSliceRecord& slice) QUIVRA_NONBLOCKING
{
    if (IMidiOfflineRenderer* renderer = activeOfflineRenderer())
        if (!renderer->playsAutomation()) return;
    const AutomationReader* reader = gEffectAutomation.load(std::memory_order_acquire);
    if (!reader) return;
    // A chased slice begins at a new place, so the values that hold at its start are set before
    // the slice's own values are read.
    if (slice.chase && reader->locate) reader->locate(*this, slice.start, false);
    if (!reader->playSlice) return;
    // The reader gets a copy in seconds. transportSeconds adds the effect's time offset, which is
    // subtracted again because the lanes are read at the plain transport time.
    PMidiSliceRecord seconds = slice;
    const double offset = getTimeOffset();
    seconds.start = transportSeconds(slice.start) - offset;
    seconds.end = transportSeconds(slice.end) - offset;
    seconds.bound = transportSeconds(slice.bound) - offset;
    reader->playSlice(*this, seconds);
}

QUIVRA_SEAM(pMidiEffectBaseSetAutomationReaderSeam, "PMidiEffectBase::setAutomationReader", "tessel_midi");

void PMidiEffectBase::setAutomationReader(const AutomationReader* reader)
{
    pMidiEffectBaseSetAutomationReaderSeam.setInstalled(reader != nullptr);
    gEffectAutomation.store(reader, std::memory_order_release);
}

const PMidiEffectBase::AutomationReader* PMidiEffectBase::getAutomationReader()
{
    return gEffectAutomation.load(std::memory_order_acquire);
}

void PMidiEffectBase::setAutomationLink(IDeviceAutomation* link)
{
    PDevice::setAutomationLink(link);
    // A second, atomic copy of the link, so that a reader on another thread gets either the old or
    // the new pointer.
    automationPlayback.store(link, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Parameter events and automation

bool PMidiEffectBase::applyParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    // False means the tag is not a slot switch and the caller should pass the event to
    // handleParameterEvent. A recognised switch returns true even when the channel already has
    // that state and is not called.
    if (!event) return false;
    const int32 tag = event->paramID;
    const bool on = event->startValue != 0.0f;
    const bool immediate = event->getTime() < 0.0;
    if (tag == kSendOnTag || tag == kSendOnTag + index)
    {
        if (owner && !isInsert && owner->isSendOn(index) != on) owner->setSendOn(index, on);
    }
    else if (tag == kInsertOnTag || tag == kInsertOnTag + index)
    {
        if (owner && isInsert && owner->isInsertOn(index) != on) owner->setInsertOn(index, on);
    }
    else
        return false;
    // A negative time means "now". The cached state has to follow at once, because isBypassedNow
    // relies on it while the transport stands still.
    if (immediate) cachedBypass.store(!on, std::memory_order_release);
    return true;
}

void PMidiEffectBase::handleParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    applyParameterEvent(event);
}

void PMidiEffectBase::queueParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return;
    const int32 tag = event->paramID;
    // Slot switches are moved a little forward so that they sort ahead of the notes at the same
    // tick: a switch for 480 is queued at 479.999. The caller's event itself is changed.
    if ((tag >= kSendOnTag && tag < kSendOnTag + PMidiChannel::kSendCount) ||
        (tag >= kInsertOnTag && tag < kInsertOnTag + PMidiChannel::kInsertCount))
        event->setTime(event->getTime() - 0.001);
    queueInput(event);
}

bool PMidiEffectBase::automationValue(double time, int32 tag, double value) QUIVRA_NONBLOCKING
{
    // A muted channel reports the value as taken and ignores it; false is kept for the case that
    // no event could be made.
    if (isMuted()) return true;
    PParamEvent* event = PParamEvent::makeNonblocking(0, tag, time, static_cast<float>(value));
    if (!event) return false;
    event->endValue = static_cast<float>(value);
    if (time < 0.0)
        applyParameterEvent(event);
    else
        queueInput(event);
    // queueInput stores a clone, so the event made here can be released on both paths.
    event->releaseRef();
    return true;
}

int32 PMidiEffectBase::tagForIndex(int32 parameterIndex)
{
    // An index outside the registered ones, or one mapped to a negative tag, gets a tag counted
    // from kFirstIndexTag instead.
    if (parameterIndex < 0) return parameterIndex + kFirstIndexTag;
    if (parameterIndex >= countRegisteredParameters() || parameterMap[size_t(parameterIndex)] < 0)
        return parameterIndex + kFirstIndexTag;
    return parameterMap[size_t(parameterIndex)];
}

void PMidiEffectBase::registerParameter(int32 tag)
{
    if (UValue* value = getParameterByTag(tag)) value->setEditBracketing(true);
    // The position in the map is the parameter's index, so the order of the calls decides which
    // index belongs to which tag.
    parameterMap.push_back(tag);
}

bool PMidiEffectBase::isAutomatable(int32 tag)
{
    if (getParameterByTag(tag)) return true;
    // A registered tag counts as automatable even without a value object behind it.
    for (int32 each : parameterMap)
        if (each == tag) return true;
    return PDevice::isAutomatable(tag);
}

bool PMidiEffectBase::getAutomatableTag(int32 parameterIndex, int32& tag)
{
    if (parameterIndex >= 0 && parameterIndex < countRegisteredParameters())
    {
        tag = parameterMap[size_t(parameterIndex)];
        return true;
    }
    return PDevice::getAutomatableTag(parameterIndex, tag);
}

// ---------------------------------------------------------------------------
// Timing

double PMidiEffectBase::transportSeconds(double ticks) const QUIVRA_NONBLOCKING
{
    const double offset = getTimeOffset();
    if (TGTransport* transport = TGTransport::getGlobal()) return transport->ppqToSeconds(ticks) + offset;
    // Without a transport the conversion assumes 120 BPM and 480 ticks to the quarter: 960 ticks
    // are 1.0 second, plus the offset.
    return ticks * 0.5 / 480.0 + offset;
}

void PMidiEffectBase::setTempoFromTransport(double ticks)
{
    if (TGTransport* transport = TGTransport::getGlobal())
    {
        const float at = transport->getTempoAtPpq(ticks);
        // A tempo of 0 or less is ignored and the last valid one stays.
        if (at > 0.0f) tempo.store(at, std::memory_order_relaxed);
    }
}

bool PMidiEffectBase::activate()
{
    TGTransport* transport = TGTransport::getGlobal();
    freeRunning.store(!isRunning(transport), std::memory_order_release);
    // The qualified call goes past PMidiEffect::activatePorts, which calls activate itself and
    // would lead back here.
    PDevice::activatePorts();
    position = freePosition = transport ? transport->getPositionPpq() : 0.0;
    // Has to be read before enterFreeRunning, which sets the free-running flag whatever the
    // transport does; resetTime corrects the flag afterwards.
    keepOffset = !isFreeRunning();
    enterFreeRunning();
    Veltraxon::BarBeatPosition record;
    musicalPositionOf(position, record);
    locate(record);
    // resetTime sets the offset to 0, so it is saved here and put back if keepOffset still holds
    // after the locate.
    const double offset = getTimeOffset();
    resetTime();
    if (keepOffset) timeOffset.store(offset);
    active.store(true, std::memory_order_release);
    // The second call is needed because PMidiEffect::enterFreeRunning adds its wakeup just for an
    // active effect, and the first call came before the effect was marked active.
    if (isFreeRunning()) enterFreeRunning();
    setTempoFromTransport(0.0);
    if (activityWanted) setActivityMonitoring(true);
    return true;
}

bool PMidiEffectBase::deactivate()
{
    // The flag is cleared before enterFreeRunning so that no new wakeup is added on the way out.
    // The exchange also turns a second call into a no-op.
    if (!active.exchange(false, std::memory_order_acq_rel)) return true;
    enterFreeRunning();
    clearActivity();
    if (activityWanted) setActivityMonitoring(false);
    return true;
}

bool PMidiEffectBase::prepareAt(const TTime& time)
{
    TGTransport* transport = TGTransport::getGlobal();
    // Without a transport there is no domain to convert to, so the bare value is taken as ticks.
    position = freePosition = transport ? time.convertTo(transport->getMusicalDomain()) : time.value;
    if (owner && !owner->isWriteEnabled() && !isBypassed()) sendSettings(position);
    return true;
}

bool PMidiEffectBase::resetTime()
{
    timeOffset.store(0.0);
    freeRunning.store(!isRunning(TGTransport::getGlobal()), std::memory_order_release);
    return true;
}

bool PMidiEffectBase::enterFreeRunning()
{
    TGTransport* transport = TGTransport::getGlobal();
    // Without a transport nothing changes, not even the free-running flag.
    if (!transport) return false;
    freePosition = transport->getPositionPpq();
    setTempoFromTransport(freePosition);
    freeRunning.store(true, std::memory_order_release);
    cycleEnd = transport->getRightLocator().convertTo(transport->getMusicalDomain());
    return true;
}

void PMidiEffectBase::locateTo(const TTime& time)
{
    // Refreshed before the automation is read below, since an immediate switch value from the
    // reader may update this cache and must have the last word.
    cachedBypass.store(isBypassed(), std::memory_order_release);
    // Input queued for the old position must not sound at the new one.
    clearInputQueues();
    TGTransport* transport = TGTransport::getGlobal();
    position = freePosition = transport ? time.convertTo(transport->getMusicalDomain()) : time.value;
    Veltraxon::BarBeatPosition record;
    musicalPositionOf(position, record);
    locate(record);
    // Comes after the effect's own locate, so the automation values for the new position are not
    // overwritten by it.
    if (const AutomationReader* reader = gEffectAutomation.load(std::memory_order_acquire))
        if (reader->locate) reader->locate(*this, position, true);
}

int32 PMidiEffectBase::getMidiChannel()
{
    IMidiChannelTrack* track = owner ? owner->getOwnerTrack() : nullptr;
    return track ? (track->getTrackMidiChannel() & 0x0F) : 0;
}

void PMidiEffectBase::refreshOwnerTrack()
{
    if (!isFreeRunning() || !owner) return;
    if (IMidiChannelTrack* track = owner->getOwnerTrack()) track->refreshPlayback();
}

void PMidiEffectBase::appendSlotTitle(Veltraxon::String& text) const
{
    text.append(u" ");
    if (isSend)
    {
        text.append(gSendWord.getText());
        char number[16];
        // Send slots are shown from 1 and insert slots by their stored index: send index 0 reads
        // "Snd 1", insert index 1 reads "Ins 1" when the words are untranslated.
        std::snprintf(number, sizeof number, " %d", index + 1);
        text.append(number);
    }
    else
    {
        text.append(gInsertWord.getText());
        char number[16];
        std::snprintf(number, sizeof number, " %d", index);
        text.append(number);
    }
}

// ---------------------------------------------------------------------------
// Views

QUIVRA_SEAM(pMidiEffectBaseSetViewSeamSeam, "PMidiEffectBase::setViewSeam", "tessel_editors");

void PMidiEffectBase::setViewSeam(const ViewSeam* seam)
{
    pMidiEffectBaseSetViewSeamSeam.setInstalled(seam != nullptr);
    gEffectViews.store(seam, std::memory_order_release);
}

const PMidiEffectBase::ViewSeam* PMidiEffectBase::getViewSeam()
{
    return gEffectViews.load(std::memory_order_acquire);
}

CmObject* PMidiEffectBase::openStandardView(int32 kind, const char16* title, const char8* windowTemplate,
                                            const char8* viewTemplate)
{
    if (kind != 0 && kind != 1) return nullptr;
    const ViewSeam* seam = getViewSeam();
    if (!seam || !seam->openView) return nullptr;
    return seam->openView(*this, kind, title, windowTemplate, viewTemplate);
}

bool PMidiEffectBase::closeViews()
{
    // The result speaks of the window alone. Switches and meters are cleared even if none was
    // open.
    bool found = false;
    if (const ViewSeam* seam = getViewSeam(); seam && seam->findWindow)
        if (CmObject* window = seam->findWindow(*this))
        {
            found = true;
            if (seam->closeWindow) seam->closeWindow(window);
        }
    for (int32 i = editSwitches.count() - 1; i >= 0; --i)
        if (auto* value = dynamic_cast<UValue*>(editSwitches.at(i))) value->setValue(0);
    editSwitches.removeAll();
    clearActivity();
    return found;
}

PMidiEffectBase* PMidiEffectBase::findMidiEffect(CmObject* window)
{
    if (!window) return nullptr;
    FMessage message("Hello MidiEffect");
    // The window's controller answers through the message handler.
    if (auto* controller = dynamic_cast<IController*>(window))
        if (controller->handleMessage(&message) > 0)
            return dynamic_cast<PMidiEffectBase*>(message.getObject("PMidiEffectBase"));
    return nullptr;
}

// ---------------------------------------------------------------------------
// Activity

void PMidiEffectBase::recordActivity(PEvent* event, bool input, double offset,
                                     bool leaveTime) QUIVRA_NONBLOCKING
{
    // Tested first to keep the playing thread's work small while no meter is shown.
    if (!activityWanted.load(std::memory_order_relaxed) ||
        !activityRegistered.load(std::memory_order_relaxed) || !event)
        return;
    if (!(event->getFlags() & PEvent::kMidiEvent) || isEffectNoteOff(*static_cast<PMidiEvent*>(event)))
        return;
    double time = event->getTime();
    // Events from scheduleOutput are already in seconds; converting them again would move them.
    if (!leaveTime)
    {
        TGTransport* transport = TGTransport::getGlobal();
        time = (transport ? transport->ppqToSeconds(time) : time * 0.5 / 480.0) + offset;
    }
    const bool timeLine = (event->getFlags() & PEvent::kRunningTime) != 0;
    // Times are sorted by clock: updateActivity compares the plain inboxes with the play position
    // and the "Seconds" ones with the cursor time.
    FBoundedQueue<double>& inbox = input ? (timeLine ? inputActivitySeconds : inputActivity)
                                         : (timeLine ? outputActivitySeconds : outputActivity);
    // A full inbox loses a flash of the meter, nothing else.
    inbox.put(time);
    nextDecay.store(0.0, std::memory_order_relaxed);
}

void PMidiEffectBase::readActivity(FBoundedQueue<double>& inbox, double now, UIntValue& meter)
{
    // Times not yet reached go back in; a fixed number of rounds, since they
    // may be taken again.
    for (int32 rounds = inbox.count(); rounds > 0; --rounds)
    {
        double time = 0.0;
        if (!inbox.take(time)) break;
        if (time < now)
            meter.setValue(100);
        else
            inbox.put(time);
    }
}

void PMidiEffectBase::updateActivity()
{
    TGTransport* transport = TGTransport::getGlobal();
    // The meters look 0.025 seconds ahead: at play position 2.0 an event at 2.02 already lights
    // up.
    const double now = (transport ? transport->getPlayPosition() : 0.0) + 0.025;
    const double cursor = (transport ? transport->getCursorTime() : 0.0) + 0.025;
    const int32 inBefore = inActivity.getValue();
    const int32 outBefore = outActivity.getValue();
    readActivity(inputActivity, now, inActivity);
    readActivity(outputActivity, now, outActivity);
    readActivity(inputActivitySeconds, cursor, inActivity);
    readActivity(outputActivitySeconds, cursor, outActivity);
    if (nextDecay.load(std::memory_order_relaxed) <= now)
    {
        // A decay step of 10 falls due once the play position has moved 0.05 seconds past the last
        // one, so ten steps bring a meter from 100 down to 0.
        nextDecay.store(now + 0.05, std::memory_order_relaxed);
        if (inBefore > 9) inActivity.setValue(inBefore - 10);
        if (outBefore > 9) outActivity.setValue(outBefore - 10);
    }
}

void PMidiEffectBase::clearActivity()
{
    double time = 0.0;
    for (FBoundedQueue<double>* inbox :
         {&inputActivity, &outputActivity, &inputActivitySeconds, &outputActivitySeconds})
        while (inbox->take(time))
        {
        }
    inActivity.setValue(0);
    outActivity.setValue(0);
    nextDecay.store(0.0, std::memory_order_relaxed);
}

void PMidiEffectBase::setActivityMonitoring(bool on)
{
    if (!activityWanted.load() || activityRegistered.load() == on) return;
    inActivity.setMin(0);
    inActivity.setMax(100);
    outActivity.setMin(0);
    outActivity.setMax(100);
    inActivity.setValue(0);
    outActivity.setValue(0);
    // The meters are read in the idle pass the effect takes part in anyway.
    if (on && !idleClient)
    {
        UController::instance().addIdleClient(this);
        idleClient = true;
    }
    // Stored last, so recording starts when the ranges are set and the meters stand at 0.
    activityRegistered.store(on);
}

// ---------------------------------------------------------------------------
// Storage

bool PMidiEffectBase::storeAttributes(FAttributes& attributes)
{
    Veltraxon::String name(getTitleString());
    attributes.setStringObject(kKeyName, name);
    attributes.setInt(kKeyIndex, index);
    attributes.setInt(kKeyIsInsert, isInsert ? 1 : 0);
    attributes.setInt(kKeyPlayInStop, playInStop ? 1 : 0);
    for (int32 i = 0; i < countInputPorts(); ++i)
    {
        PPort* port = getInputPort(i);
        // The attribute list gets a reference of its own, so the effect keeps its hold on the port
        // when the attributes are released.
        port->retain();
        attributes.addListObject(kKeyInputs, port, true);
    }
    for (int32 i = 0; i < countOutputPorts(); ++i)
    {
        PPort* port = getOutputPort(i);
        port->retain();
        attributes.addListObject(kKeyOutputs, port, true);
    }
    return true;
}

bool PMidiEffectBase::restoreAttributes(FAttributes& attributes)
{
    Veltraxon::String name;
    if (attributes.getString(kKeyName, name)) setEffectName(name.text16());
    int32 number = 0;
    if (attributes.getInt(kKeyIndex, number)) index = storedIndex(number);
    if (attributes.getInt(kKeyIsInsert, number))
    {
        isInsert = number != 0;
        // The send flag is not stored; it is the opposite of the insert flag in both storage
        // forms.
        isSend = !isInsert;
    }
    if (attributes.getInt(kKeyPlayInStop, number)) playInStop = number != 0;
    for (bool inputs : {true, false})
    {
        const char8* key = inputs ? kKeyInputs : kKeyOutputs;
        // Taken once before the loop, so that the first port added does not make the following
        // ones look surplus. An effect that already has ports of this kind keeps them and releases
        // the stored ones.
        const bool empty = (inputs ? countInputPorts() : countOutputPorts()) == 0;
        attributes.rewindList(key);
        while (CmObject* object = attributes.nextListObject(key, "PPort"))
        {
            if (!empty)
            {
                object->releaseRef();
                continue;
            }
            auto* port = static_cast<PPort*>(object);
            port->setOwner(this);
            if (inputs)
                addInputPort(port, false);
            else
                addOutputPort(port, false);
        }
    }
    if (auto* duplicator = dynamic_cast<PDuplicator*>(getOutputPort(0))) duplicator->setEffect(this);
    if (auto* reader = dynamic_cast<PEventReader*>(getInputPort(0))) reader->setEffect(this);
    // Tells attach whether it still has to create the ports.
    portsReady = countInputPorts() > 0 && countOutputPorts() > 0;
    emptyEffect = classId == kNoEffectId;
    setDeviceId();
    return true;
}

bool PMidiEffectBase::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    FString name(getTitleString());
    // Fixed order: name, index, insert flag, play-in-stop flag, input ports, output ports.
    // readBinary and skipBinary read the same sequence, so a change here has to be made in all
    // three.
    bool ok = name.writeBinary(archive) && stream->writeInt32(index) && stream->writeBool(isInsert) &&
              stream->writeBool(playInStop);
    ok = ok && writePorts(archive, *this, true) && writePorts(archive, *this, false);
    return ok && archive.getError() == 0;
}

bool PMidiEffectBase::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    FString name;
    if (!name.readBinary(archive)) return false;
    // Fields are set as they are read, so a stream that fails halfway leaves the earlier ones
    // changed.
    setEffectName(name.text16());
    int32 number = 0;
    bool flag = false;
    if (!stream->readInt32(number)) return false;
    index = storedIndex(number);
    if (!stream->readBool(flag)) return false;
    isInsert = flag;
    isSend = !isInsert;
    if (!stream->readBool(flag)) return false;
    playInStop = flag;
    if (!readPorts(archive, this, true) || !readPorts(archive, this, false)) return false;
    if (auto* duplicator = dynamic_cast<PDuplicator*>(getOutputPort(0))) duplicator->setEffect(this);
    if (auto* reader = dynamic_cast<PEventReader*>(getInputPort(0))) reader->setEffect(this);
    portsReady = countInputPorts() > 0 && countOutputPorts() > 0;
    emptyEffect = classId == kNoEffectId;
    // Last, because the identifier is made from the index and send flag just read.
    setDeviceId();
    return archive.getError() == 0;
}

bool PMidiEffectBase::skipBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    FString name;
    int32 number = 0;
    bool flag = false;
    // Runs over the same fields as readBinary without keeping them; the null device makes
    // readPorts release what it reads.
    return name.readBinary(archive) && stream->readInt32(number) && stream->readBool(flag) &&
           stream->readBool(flag) && readPorts(archive, nullptr, true) &&
           readPorts(archive, nullptr, false) && archive.getError() == 0;
}

namespace
{
std::atomic<PMidiEffectBase::PluginHostMaker> gPluginHostMaker{nullptr};
}

QUIVRA_SEAM(pMidiEffectBaseSetPluginHostMakerSeam, "PMidiEffectBase::setPluginHostMaker", "tessel_midi");

void PMidiEffectBase::setPluginHostMaker(PluginHostMaker maker)
{
    pMidiEffectBaseSetPluginHostMakerSeam.setInstalled(maker != nullptr);
    gPluginHostMaker.store(maker, std::memory_order_release);
}

PMidiEffectBase::PluginHostMaker PMidiEffectBase::getPluginHostMaker()
{
    return gPluginHostMaker.load(std::memory_order_acquire);
}

PMidiEffectBase* PMidiEffectBase::wrapMidiEffect(CmObject* object, const Veltraxon::FUID& classId)
{
    if (!object) return nullptr;
    // An object that is an effect already is returned as it is. For others the result is null when
    // no maker is installed or the maker gives none.
    if (auto* effect = dynamic_cast<PMidiEffectBase*>(object)) return effect;
    // Plug-in effects get a host when the plug-in hosting is installed.
    PluginHostMaker maker = gPluginHostMaker.load(std::memory_order_acquire);
    return maker ? maker(object, classId) : nullptr;
}

// ---------------------------------------------------------------------------
// PMidiEffect

PMidiEffect::PMidiEffect() : PMidiEffectBase()
{
    freeRunning.store(!isRunning(TGTransport::getGlobal()));
}

PMidiEffect::PMidiEffect(const Veltraxon::FUID& id, const char16* name, PMidiChannel* channel, int32 slot,
                         bool insert, bool send)
    : PMidiEffectBase(id, name, channel, slot, insert, send)
{
    freeRunning.store(!isRunning(TGTransport::getGlobal()));
}

PMidiEffect::~PMidiEffect()
{
    // Done here because the base destructor no longer reaches this class's versions. The wakeups
    // are then removed once more, as deactivate leaves them alone when playInStop is off, and a
    // task left behind would call an object that is gone.
    deactivate();
    PDevice::deactivatePorts();
    removeFreeWakeup();
    removeMusicalWakeup();
}

bool PMidiEffect::notify(FMessage& message)
{
    PDevice::notify(message);
    // The base's idle pass: the meters, and what the other threads asked of
    // the GUI thread (`requestGuiSync`).
    if (message.isMessage("Idle")) return PMidiEffectBase::notify(message);
    // These actions come before the base passes the message on, so this effect is up to date
    // before the ones behind it. They also run when the output is not connected, which the base
    // method requires for its own work.
    if (message.isMessage("Send Settings"))
        sendSettings(static_cast<double>(message.getInt("SongPosition")));
    else if (message.isMessage("Relocate"))
    {
        deactivate();
        activate();
    }
    else if (message.isMessage("Deactivate"))
        deactivate();
    return PMidiEffectBase::notify(message);
}

bool PMidiEffect::activatePorts()
{
    const bool done = PDevice::activatePorts();
    activate();
    return done;
}

bool PMidiEffect::deactivatePorts()
{
    deactivate();
    return PDevice::deactivatePorts();
}

bool PMidiEffect::resetPorts()
{
    // Read before the reset, which may leave the effect inactive; an effect that was off stays
    // off.
    const bool was = isActive();
    const bool done = PDevice::resetPorts();
    if (was) activate();
    return done;
}

bool PMidiEffect::activate()
{
    if (!isActive()) PMidiEffectBase::activate();
    // The handle test prevents a second task when activate is called again. Without a set period
    // the task comes every tick.
    if (playInStop && !musicalWakeup)
        if (TGTransport* transport = TGTransport::getGlobal())
            musicalWakeup = transport->addTask(this, 0, wakeupPeriod > 0.0 ? wakeupPeriod : 1.0, 0, false);
    return true;
}

bool PMidiEffect::deactivate()
{
    // The base clears the active flag first, so the free-running wakeup is not added again while
    // the tasks are removed here.
    if (isActive()) PMidiEffectBase::deactivate();
    if (playInStop)
    {
        removeFreeWakeup();
        removeMusicalWakeup();
    }
    return true;
}

void PMidiEffect::removeFreeWakeup()
{
    if (!freeWakeup) return;
    if (TGTransport* transport = TGTransport::getGlobal()) transport->removeTask(freeWakeup);
    // A cleared handle also makes onWakeup return early should a call still arrive.
    freeWakeup = nullptr;
}

void PMidiEffect::removeMusicalWakeup()
{
    if (!musicalWakeup) return;
    if (TGTransport* transport = TGTransport::getGlobal()) transport->removeTask(musicalWakeup);
    musicalWakeup = nullptr;
}

bool PMidiEffect::enterFreeRunning()
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return false;
    freePosition = transport->getPositionPpq();
    setTempoFromTransport(freePosition);
    freeRunning.store(true, std::memory_order_release);
    // The old task goes before a new one is added; otherwise two would run with the second handle
    // replacing the first.
    removeFreeWakeup();
    clockStart = transport->getPlayPosition();
    stopped();
    if (playInStop && isActive())
    {
        // This task runs in seconds, so the period in ticks is converted. At 120 BPM and 480 ticks
        // to the quarter, one tick is about 0.00104 seconds.
        const double period = secondsFromTicks(wakeupPeriod > 0.0 ? wakeupPeriod : 1.0);
        freeWakeup = transport->addTask(this, 1, period, 1, true);
    }
    return true;
}

bool PMidiEffect::resetTime()
{
    timeOffset.store(0.0);
    removeFreeWakeup();
    TGTransport* transport = TGTransport::getGlobal();
    const bool running = isRunning(transport);
    // A stopped transport counts as a reason to start when the effect plays in stop; it then runs
    // free. Otherwise started() is not called, the free-running flag stays and the result is
    // false.
    if (running || playInStop)
    {
        freeRunning.store(!running, std::memory_order_release);
        started();
        return true;
    }
    return false;
}

bool PMidiEffect::addTransportOffset()
{
    if (TGTransport* transport = TGTransport::getGlobal())
        timeOffset.store(getTimeOffset() + transport->getCycleLength());
    drainHeld();
    heldQueue.removeAll();
    // The bound lies below any usual time, so direct output with negative times is dropped as
    // well.
    dropOutputFrom(false, -1.0e300);
    return true;
}

void PMidiEffect::onWakeup(int32 /*id*/, double /*time*/)
{
    if (!freeWakeup) return;
    // The base class uses its wakeup just to follow the tempo at the present position.
    if (TGTransport* transport = TGTransport::getGlobal()) setTempoFromTransport(transport->getPositionPpq());
}
