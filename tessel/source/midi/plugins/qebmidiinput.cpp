/*
 * Carries MIDI into and out of a plug-in device. Incoming events are stamped with a sample
 * position and pass through a bounded queue that several threads may fill; once per block the
 * collector, holding the list lock, sorts them into a time-ordered list and turns the due ones
 * into plug-in records or parameter points. The collector does not release events itself but parks
 * them in a ring that the senders and other callers empty later. In the other direction, plug-in
 * records are written into events from pools made in advance and sent on without blocking.
 */
#include "midi/plugins/qebmidiinput.h"

#include "audio/channels/asynthslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/host/qebaudiocomponent.h"
#include "audio/plugins/interface/qebeventrecords.h"
#include "base/messages/fmessage.h"
#include "midi/imidieventreceiver.h"
#include "midi/pmidievent.h"
#include "midi/psysexevent.h"
#include "model/devices/channels/psolomanager.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

CM_IMPLEMENT_CLASS(QebMidiInput, PMultiInput, 1);
CM_IMPLEMENT_CLASS(QebMidiOutput, PMidiOutput, 1);

namespace
{

// The bus is not stored in the port, because collectBlockEvents is given it with each block. The
// 8-bit name is widened first, and a null name becomes an empty one.
PPort* makeInputPort(QebCtrlInternalEffect& device, int32 /*bus*/, const char8* name, bool sideChain)
{
    Veltraxon::String text(name ? name : "");
    text.toWideString();
    return new QebMidiInput(text.text16(), &device, sideChain);
}

PPort* makeOutputPort(QebCtrlInternalEffect& device, int32 /*bus*/, const char8* name)
{
    return new QebMidiOutput(name ? name : "", &device);
}

// Off: the releases of the sounding notes first, then nothing more.
void activateInputPort(PPort* port, bool state)
{
    auto* input = dynamic_cast<QebMidiInput*>(port);
    if (!input) return;
    if (state)
    {
        input->setClosed(false);
        return;
    }
    input->flushAll();
    input->setClosed(true);
    input->reset();
}

// Plug-in devices make their MIDI ports through these from start-up on.
const bool gPortsInstalled =
    (QebCtrlInternalEffect::setMidiPortMaker({&makeInputPort, &makeOutputPort, &activateInputPort}), true);

} // namespace

// ----- QebMidiEventList -----

QebMidiEventList::QebMidiEventList()
    : nodes(new Node[kNodes]), cells(new Cell[kNodes]), retired(new PMidiEvent*[kRetireSlots]())
{
    // Nodes are chained into a free list so that insert never allocates. Cell i starts with
    // sequence i, which marks it as free for the producer that claims position i.
    for (int32 i = 0; i < kNodes; ++i)
    {
        nodes[i].next = i + 1 < kNodes ? &nodes[i + 1] : nullptr;
        cells[i].sequence.store(i, std::memory_order_relaxed);
    }
    freeNodes = &nodes[0];
}

QebMidiEventList::~QebMidiEventList()
{
    // Nothing delivers or collects any more.
    admit();
    // The admit call before this moved the published cells into the list, so their events are
    // released by this walk too; the ones already retired follow in releaseCollected.
    for (Node* node = head; node; node = node->next)
        if (node->item.event) node->item.event->release();
    head = tail = nullptr;
    releaseCollected();
}

// Takes over the caller's reference to the event: on success it travels with the item, on refusal
// it is released here. The caller must not release it in either case.
bool QebMidiEventList::addEvent(const Item& item)
{
    // The count covers items in the queue and in the list together, until dropPending takes them
    // off. It is raised before the test so that two producers cannot both take the last place.
    if (pending.fetch_add(1, std::memory_order_relaxed) >= kNodes)
    {
        pending.fetch_sub(1, std::memory_order_relaxed);
        if (item.event) item.event->release();
        return false;
    }
    // A bounded queue of claimed cells: a producer claims a position and
    // publishes its cell by the cell's sequence. The pending count keeps the
    // queue from filling, so a claim always finds its cell free.
    int64 position = enqueuePosition.load(std::memory_order_relaxed);
    Cell* cell = nullptr;
    for (;;)
    {
        cell = &cells[position % kNodes];
        // Zero means the cell is free for this position. A positive difference means another
        // producer has already claimed it, so the position is read again; a failed exchange
        // reloads the position by itself.
        int64 difference = cell->sequence.load(std::memory_order_acquire) - position;
        if (difference == 0)
        {
            if (enqueuePosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                break;
        }
        else if (difference < 0)
        {
            // The collector has not taken the cell of the previous round yet.
            pending.fetch_sub(1, std::memory_order_relaxed);
            if (item.event) item.event->release();
            return false;
        }
        else
            position = enqueuePosition.load(std::memory_order_relaxed);
    }
    cell->item = item;
    // Publishes the item: the release order makes its fields visible to the acquiring load in
    // admit. For position 5 the sequence goes from 5 to 6 here, and admit then sets it to 5 +
    // kNodes, the next position that uses this cell.
    cell->sequence.store(position + 1, std::memory_order_release);
    return true;
}

// Moves published cells into the sorted list in the order they were claimed. A ticket of zero or
// more stops the walk at that queue position, and a negative one sets no limit. Outside the
// destructor the caller must hold the list lock, since the list links are changed without further
// protection.
void QebMidiEventList::admit(int64 ticket) QUIVRA_NONBLOCKING
{
    for (;;)
    {
        if (ticket >= 0 && dequeuePosition >= ticket) return;
        Cell& cell = cells[dequeuePosition % kNodes];
        // A claim not yet published ends the walk; it comes with the next.
        if (cell.sequence.load(std::memory_order_acquire) != dequeuePosition + 1) return;
        // The item is copied out before the sequence is stored, because a producer may overwrite
        // the cell from that moment on.
        Item item = cell.item;
        cell.sequence.store(dequeuePosition + kNodes, std::memory_order_release);
        ++dequeuePosition;
        insert(item);
    }
}

void QebMidiEventList::insert(const Item& item) QUIVRA_NONBLOCKING
{
    Node* node = freeNodes;
    if (!node)
    {
        // Cannot happen while the pending count bounds the list.
        retire(item.event);
        return;
    }
    freeNodes = node->next;
    node->item = item;
    // Events mostly arrive in time order: look from the end; equal starts
    // keep their arrival order.
    Node* after = tail;
    // The strict comparison keeps equal starts in order: a new 20 going into 10, 20, 30 stops at
    // the existing 20 and is linked behind it.
    while (after && after->item.start > item.start)
        after = after->previous;
    node->previous = after;
    node->next = after ? after->next : head;
    if (node->next)
        node->next->previous = node;
    else
        tail = node;
    if (after)
        after->next = node;
    else
        head = node;
}

// Unlinks the first item that starts before the given position and passes the filters, and hands
// its event reference to the caller. The pending count is left alone, so the caller has to settle
// it with dropPending.
bool QebMidiEventList::takeNext(int64 before, Item& item, bool flaggedOnly,
                                FUnknown* source) QUIVRA_NONBLOCKING
{
    for (Node* node = head; node; node = node->next)
    {
        // The list is sorted, so the first item that is too late ends the search.
        if (node->item.start >= before) return false;
        if (flaggedOnly && node->item.flag != 1) continue;
        if (source && (!node->item.event || node->item.event->getSource() != source)) continue;
        item = node->item;
        if (node->previous)
            node->previous->next = node->next;
        else
            head = node->next;
        if (node->next)
            node->next->previous = node->previous;
        else
            tail = node->previous;
        node->item = Item{};
        node->next = freeNodes;
        node->previous = nullptr;
        freeNodes = node;
        return true;
    }
    return false;
}

// Empties the queue and the list. It returns false with nothing removed when another thread holds
// the lock, so a caller that needs an empty list must check the result.
bool QebMidiEventList::reset()
{
    if (!tryLock()) return false;
    admit();
    Item item;
    int32 count = 0;
    while (takeNext(INT64_MAX, item, false, nullptr))
    {
        retire(item.event);
        ++count;
    }
    dropPending(count);
    unlock();
    // Done after unlock, so that freeing events does not keep the collector from getting the lock.
    releaseCollected();
    return true;
}

// Parks a reference for a later releaseCollected, because a last release here could free memory
// inside non-blocking code. The ring expects one writer at a time, which the list lock provides
// during operation.
void QebMidiEventList::retire(PMidiEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return;
    int64 at = retireWrite.load(std::memory_order_relaxed);
    // Never full in practice: it holds at most the pending events and the
    // kept ones of one block, less than its slots.
    if (at - retireRead.load(std::memory_order_acquire) >= kRetireSlots) return;
    retired[at % kRetireSlots] = event;
    // Moved on only after the slot is filled, so a releaser that sees the new end also sees the
    // event in it.
    retireWrite.store(at + 1, std::memory_order_release);
}

void QebMidiEventList::releaseCollected()
{
    // One releaser at a time; whoever finds it busy leaves it to that one.
    if (releaseLock.test_and_set(std::memory_order_acquire)) return;
    int64 end = retireWrite.load(std::memory_order_acquire);
    int64 at = retireRead.load(std::memory_order_relaxed);
    for (; at < end; ++at)
    {
        PMidiEvent*& slot = retired[at % kRetireSlots];
        // Copy the pointer and clear the slot before retireRead moves on: from then on retire may
        // put another event into the same slot.
        PMidiEvent* event = slot;
        slot = nullptr;
        retireRead.store(at + 1, std::memory_order_release);
        if (event) event->release();
    }
    releaseLock.clear(std::memory_order_release);
}

// ----- QebMidiInput -----

QebMidiInput::QebMidiInput(const char16* name, FNode* device, bool sideChain)
    : PMultiInput(device, name ? name : u""), sideChain(sideChain), scratch(new FlushScratch)
{
    // An entry of -1 means that no parameter is assigned to the controller.
    for (auto& channel : controllerMap)
        for (auto& entry : channel)
            entry.store(-1, std::memory_order_relaxed);
    if (TGTransport* transport = TGTransport::getGlobal())
    {
        if (transport->getSampleRate() > 0.0) sampleRate.store(transport->getSampleRate());
        transportListener = transport->addListener(this);
    }
}

QebMidiInput::~QebMidiInput()
{
    if (transportListener)
        if (TGTransport* transport = TGTransport::getGlobal()) transport->removeListener(this);
    // Puts the kept events into the retire ring, which the list's own destructor empties after
    // this one.
    releaseKept();
}

void QebMidiInput::setClosed(bool state)
{
    closed.store(state, std::memory_order_release);
    if (state)
        setFlags(kInactive);
    else
        clearFlags(kInactive);
}

void QebMidiInput::setSampleRate(double rate)
{
    if (rate > 0.0) sampleRate.store(rate, std::memory_order_relaxed);
}

double QebMidiInput::quartersAt(double seconds) const
{
    if (seconds < 0.0) seconds = 0.0;
    if (TGTransport* transport = TGTransport::getGlobal()) return transport->secondsToPpq(seconds);
    // Without a transport the tempo is the default 120 beats per minute.
    return seconds * 2.0;
}

// Returns 0 for a null event, a closed port or an event that is not MIDI, and otherwise 1, even if
// the queue then turns the event down.
int32 QebMidiInput::receive(void* data)
{
    auto* event = static_cast<PMidiEvent*>(data);
    if (!event || isClosed() || (event->getFlags() & PEvent::kMidiEvent) == 0) return 0;
    // Counts the calls in progress, which setListener waits for before it changes the listener.
    busy.fetch_add(1, std::memory_order_acq_rel);
    // The collector cannot free events, so each accepted event is also an occasion to release
    // those it has retired.
    releaseCollected();
    if (IMidiEventReceiver* seer = listener.load(std::memory_order_acquire)) seer->onMidiEvent(0, event);
    // Open notes and notes without a length are passed on alone; their note-off has to arrive as
    // an event of its own.
    if (event->isNoteOn() && event->getLength() > 0.0 && (event->getFlags() & kOpenNote) == 0)
    {
        // The note's end is known: its note-off goes with it.
        auto* off = new PMidiEvent(*event);
        off->setStatus(0x80);
        off->setData2(event->getReleaseVelocity());
        off->setLength(0.0);
        double playPosition = 0.0;
        if (TGTransport* transport = TGTransport::getGlobal()) playPosition = transport->getCursorTime();
        // A negative time means the note has no position and plays at once, so its end counts from
        // the transport cursor: length 0.5 with the cursor at 10 gives a note-off at 10.5.
        off->setTime(event->getTime() < 0.0 ? event->getLength() + playPosition
                                            : event->getTime() + event->getLength());
        enqueue(event);
        enqueue(off);
        // The queue holds its own reference by now, so the one from creation is given up.
        off->release();
    }
    else
        enqueue(event);
    busy.fetch_sub(1, std::memory_order_acq_rel);
    return 1;
}

void QebMidiInput::enqueue(PMidiEvent* event)
{
    // System common and realtime messages, from 0xF1 up, are not queued; of the system messages
    // only sysex, 0xF0, gets through.
    if (isClosed() || event->getStatusByte() >= 0xF1) return;
    const double rate = getSampleRate();
    Item item;
    double seconds = event->getTime();
    double position = seconds < 0.0 ? 0.0 : std::floor(seconds * rate);
    if (event->getFlags() & PMidiEvent::kImmediate)
    {
        // Live input lands no earlier than the end of the collected block;
        // the extra offset remembers how far it moved.
        position += event->getExtraOffset();
        const auto end = static_cast<double>(lastBlockEnd.load(std::memory_order_acquire));
        // With a block end of 48000, an event at 47500 moves to 48000 and remembers 500. If the
        // same event is queued again, those 500 are added first. Position 0 is left alone and
        // comes out at the start of the next collected block.
        if (position > 0.0 && position < end)
        {
            event->setExtraOffset(end - position);
            position = end;
        }
    }
    item.start = static_cast<int64>(position);
    item.quarters = quartersAt(position / rate);
    item.length = static_cast<int32>(std::clamp(event->getLength() * rate, 0.0, 2147483647.0));
    item.flag = 0;
    // The item only points to the event's bytes, so they stay valid only while the event is held.
    if (event->isSysex())
    {
        item.sysex = event->getSysexData();
        item.sysexLength = event->getSysexLength();
    }
    // This reference belongs to the list; addEvent releases it if there is no room.
    event->addRef();
    item.event = event;
    addEvent(item);
}

// Closes the port so that new events are refused, waits for the running receive calls, swaps the
// listener and restores the earlier state. It must not be called from the listener's own
// onMidiEvent, since the wait would then include the call it sits in.
void QebMidiInput::setListener(IMidiEventReceiver* newListener)
{
    bool wasClosed = isClosed();
    closed.store(true, std::memory_order_release);
    while (busy.load(std::memory_order_acquire) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    listener.store(newListener, std::memory_order_release);
    closed.store(wasClosed, std::memory_order_release);
}

// Finds the instrument slot that holds this port's device, or null when the device is not a
// plug-in effect or sits somewhere else. This is what limits the solo handling in notify to
// instruments.
ASynthSlot* QebMidiInput::instrumentSlot() const
{
    FNode* device = getOwner();
    if (!device || !device->isA("QebCtrlEffect")) return nullptr;
    FNode* slot = device->getParent();
    return slot && slot->isA("ASynthSlot") ? static_cast<ASynthSlot*>(slot) : nullptr;
}

// Passes the solo state of the tracks playing into an instrument on to the instrument's output
// channels. Other messages, and ports outside an instrument slot, go to the base class.
bool QebMidiInput::notify(FMessage& message)
{
    const bool on = message.isMessage("SoloOn");
    if (!on && !message.isMessage("SoloOff")) return PMultiInput::notify(message);
    ASynthSlot* slot = instrumentSlot();
    if (!slot) return PMultiInput::notify(message);
    if (!on)
    {
        // The track that ends its solo still counts itself.
        FMessage count("SoloCount");
        count.setInt("Count", 0);
        sendMessage(&count);
        // If two tracks were soloed and one ends its solo, the count is still 2 and the channels
        // stay soloed. A count of 1 is just the ending track, so the solo is lifted.
        if (count.getInt("Count") >= 2) return true;
    }
    std::vector<QEBSynthChannel*> channels;
    slot->collectOutputChannels(channels);
    PSoloManager& manager = PSoloManager::instance();
    for (QEBSynthChannel* channel : channels)
        manager.setSolo(channel, on);
    return true;
}

// Retires the sysex events held back for an earlier block. By then the plug-in must be done with
// that block, as its records point to their bytes.
void QebMidiInput::releaseKept() QUIVRA_NONBLOCKING
{
    for (int32 i = 0; i < keptCount; ++i)
        retire(kept[i]);
    keptCount = 0;
}

// Gives the parameter assigned to a controller, or -1 when there is no map, a number is out of
// range or nothing is assigned.
int32 QebMidiInput::mappedParameter(int32 channel, int32 controller) const QUIVRA_NONBLOCKING
{
    if (!hasControllerMap() || channel < 0 || channel >= kChannels || controller < 0 ||
        controller >= kControllers)
        return -1;
    return controllerMap[channel][controller].load(std::memory_order_relaxed);
}

bool QebMidiInput::buildControllerMap(QebEditController* controller, int32 bus)
{
    if (!controller) return false;
    for (int32 channel = 0; channel < kChannels; ++channel)
    {
        for (auto& entry : controllerMap[channel])
            entry.store(-1, std::memory_order_relaxed);
        for (int32 number = 0; number < kControllers; ++number)
        {
            uint32 id = 0xFFFFFFFF;
            if (!controller->midiControllerAssignment(bus, static_cast<int16>(channel),
                                                      static_cast<int16>(number), id))
                break;
            controllerMap[channel][number].store(static_cast<int32>(id), std::memory_order_relaxed);
        }
    }
    // Set after the entries with release order, so that a reader acquiring the flag also sees the
    // finished map.
    mapBuilt.store(true, std::memory_order_release);
    return true;
}

// Turns one item into a plug-in record or, when parameter changes are given, a controller into a
// parameter point. It returns true only if a record entered the event list, so a stored parameter
// point also gives false. The event's reference stays with the caller.
bool QebMidiInput::convert(const Item& item, int32 bus, int64 blockStart, int64 blockLength,
                           QebEventList& events, QebParameterChanges* changes) QUIVRA_NONBLOCKING
{
    PMidiEvent& midi = *item.event;
    Event record{};
    record.busIndex = bus;
    int64 offset = item.start - blockStart;
    // For a block starting at 1000 with 512 samples, an item at 1256 gets offset 256, and a late
    // one at 900 gets 0 and plays at the block's start.
    record.sampleOffset = offset < 0 || offset >= blockLength ? 0 : static_cast<int32>(offset);
    record.ppqPosition = item.quarters;
    record.flags = 0;
    const auto channel = static_cast<int16>(midi.getChannel());
    const uint8 status = midi.getStatus();
    const uint8 data1 = midi.getData1() & 127;
    const uint8 data2 = midi.getData2() & 127;
    switch (status)
    {
    case 0x90:
    {
        record.type = EventTypes::kNoteOn;
        NoteOnEvent note{channel,
                         static_cast<int16>(data1),
                         static_cast<float>(midi.getTuning()),
                         data2 / 127.0f,
                         item.length,
                         -1};
        writeRecord(record, note);
        break;
    }
    case 0x80:
    {
        record.type = EventTypes::kNoteOff;
        NoteOffEvent note{channel, static_cast<int16>(data1), data2 / 127.0f, -1, 0.0f};
        writeRecord(record, note);
        break;
    }
    case 0xF0:
    {
        record.type = EventTypes::kData;
        DataEvent data{static_cast<uint32>(item.sysexLength), 0, item.sysex};
        writeRecord(record, data);
        break;
    }
    case 0xB0:
    case 0xD0:
    case 0xE0:
    case 0xA0:
    case 0xC0:
    {
        if (changes)
        {
            // Channel pressure and pitch bend use the numbers 128 and 129 of the controller map,
            // directly after the 128 ordinary controllers.
            int32 number = status == 0xB0 ? data1 : status == 0xD0 ? 128 : status == 0xE0 ? 129 : -1;
            if (number < 0) return false; // poly pressure and program change
            int32 id = mappedParameter(channel, number);
            if (id < 0) return false;
            double value = 0.0;
            // Seven-bit values are scaled so that 127 gives exactly 1.0; 64 gives about 0.504.
            if (status == 0xB0)
                value = static_cast<float>(data2 * (1.0 / 127.0));
            else if (status == 0xD0)
                value = static_cast<float>(data1 * (1.0 / 127.0));
            else
                // The 14-bit bend, centre 8192 at 0.5 within float rounding.
                value = static_cast<float>(((data2 << 7) | data1) * (1.0 / 16383.0));
            int32 index = 0;
            // Without a queue for the parameter the point is dropped.
            IParamValueQueue* queue = changes->findOrAddQueue(static_cast<ParamID>(id), index);
            if (queue) queue->addPoint(record.sampleOffset, value, index);
            return false;
        }
        record.type = EventTypes::kController;
        ControllerEvent controller{};
        switch (status)
        {
        case 0xB0:
            controller = {data1, static_cast<int8>(channel), static_cast<int8>(data2), 0};
            break;
        case 0xD0:
            controller = {ControllerNumbers::kAfterTouch, static_cast<int8>(channel),
                          static_cast<int8>(data1), 0};
            break;
        case 0xE0:
            // The low seven bits of the bend go into the first value and the high seven into the
            // second, the same order in which fillEvent reads them back.
            controller = {ControllerNumbers::kPitchBend, static_cast<int8>(channel), static_cast<int8>(data1),
                          static_cast<int8>(data2)};
            break;
        case 0xA0:
            controller = {ControllerNumbers::kPolyPressure, static_cast<int8>(channel),
                          static_cast<int8>(data1), static_cast<int8>(data2)};
            break;
        default:
            controller = {ControllerNumbers::kProgramChange, static_cast<int8>(channel),
                          static_cast<int8>(data1), 0};
            break;
        }
        writeRecord(record, controller);
        break;
    }
    default:
        return false;
    }
    // A full list loses the event.
    return events.addEvent(record) == kResultOk;
}

// Fills the plug-in's event list for one block, given in seconds. A pending flush request is
// carried out first, then the newly queued events are admitted and those due before the block's
// end converted.
void QebMidiInput::collectBlockEvents(int32 bus, double start, double end, QebEventList& events,
                                      QebParameterChanges* changes) QUIVRA_NONBLOCKING
{
    const double rate = getSampleRate();
    // At 48000 samples a second, a block from 1.0 to 1.5 seconds starts at 48000, is 24000 long
    // and ends at 72000.
    const auto blockStart = static_cast<int64>(start * rate);
    const auto blockLength = static_cast<int64>((end - start) * rate);
    const int64 blockEnd = blockStart + blockLength;
    // Stored even before the lock is tried, so that live input arriving from now on is placed at
    // or after this block's end.
    lastBlockEnd.store(blockEnd, std::memory_order_release);
    // Allows the next flush: between two blocks only the first one does any work.
    flushed.store(false, std::memory_order_release);
    collecting.store(true, std::memory_order_release);
    // Held by a flush: this block gets nothing, the next one all of it.
    if (!tryLock()) return;
    releaseKept();
    if (flushRequested.load(std::memory_order_acquire))
    {
        // Only the events queued before the flush request are admitted here, so flushList does not
        // touch later ones; the admit after it brings those in.
        admit(flushTicket.load(std::memory_order_acquire));
        flushList(flushSource.load(std::memory_order_acquire));
        flushRequested.store(false, std::memory_order_release);
    }
    admit();
    Item item;
    int32 taken = 0;
    // A full event list leaves the rest pending for the next block, late
    // rather than lost (a lost note-off would leave its note sounding).
    while (events.eventCount() < QebEventList::kSlots - 1 && takeNext(blockEnd, item, false, nullptr))
    {
        ++taken;
        convert(item, bus, blockStart, blockLength, events, changes);
        if (item.event->isSysex() && keptCount < kSysexKept)
            kept[keptCount++] = item.event;
        else
            retire(item.event);
    }
    // Lowered only after the nodes are back in the free list, so a producer that gets a place also
    // finds a node for it.
    dropPending(taken);
    unlock();
}

// Takes the pending events of one source, or of all for null, and puts back only what brings the
// plug-in to rest: note-offs, now due at once, and controllers returning to their rest value at
// their old time. The rest is retired. The caller must hold the list lock.
void QebMidiInput::flushList(FUnknown* source) QUIVRA_NONBLOCKING
{
    // Releases counted per channel and pitch, with the last velocity.
    uint8* velocities = scratch->velocities;
    PMidiEvent** offs = scratch->offs;
    Item* rest = scratch->rest;
    int32 offCount = 0;
    int32 restCount = 0;
    int32 dropped = 0;
    Item item;
    while (takeNext(INT64_MAX, item, false, source))
    {
        PMidiEvent* event = item.event;
        const uint8 status = event->getStatus();
        if (event->isNoteOff())
        {
            // One index for each channel and pitch: channel 2 with pitch 60 gives 316. Several
            // releases of the same key all end up with the velocity of the last one.
            int32 key = event->getChannel() * 128 + (event->getData1() & 127);
            velocities[key] = event->getStatus() == 0x80 ? event->getData2() : 0;
            offs[offCount++] = event;
            continue;
        }
        // At rest means a controller at 0, channel pressure at 0, or the pitch bend at its centre,
        // which is low byte 0 and high byte 64.
        bool resting = (status == 0xB0 && event->getData2() == 0) ||
                       (status == 0xD0 && event->getData1() == 0) ||
                       (status == 0xE0 && event->getData1() == 0 && event->getData2() == 64);
        if (resting)
        {
            rest[restCount++] = item;
            continue;
        }
        retire(event);
        ++dropped;
    }
    // Each counted release becomes a note-off due at once; the released
    // events themselves carry them.
    for (int32 i = 0; i < offCount; ++i)
    {
        PMidiEvent* off = offs[i];
        int32 key = off->getChannel() * 128 + (off->getData1() & 127);
        // Also turns a release sent as a note-on with velocity 0 into a real note-off on the same
        // channel.
        off->setStatusByte(static_cast<uint8>(0x80 | off->getChannel()));
        off->setData2(velocities[key]);
        if (source) off->setSource(source);
        Item due;
        due.event = off;
        // Start 0 sorts ahead of the later events, and convert places it at the start of the block
        // that collects it.
        due.start = 0;
        insert(due);
    }
    for (int32 i = 0; i < restCount; ++i)
        insert(rest[i]);
    // Only the retired events leave the count, since the reinserted ones are still pending: of 10
    // taken, with 3 note-offs and 2 resting controllers put back, it falls by 5.
    dropPending(dropped);
}

// Ends the pending notes of a source. Nothing happens on a closed port, before the first block was
// collected, or when a flush has already run since the last block.
void QebMidiInput::flush(FUnknown* source)
{
    if (isClosed() || flushed.load(std::memory_order_acquire) || !collecting.load(std::memory_order_acquire))
        return;
    flushed.store(true, std::memory_order_release);
    if (tryLock())
    {
        releaseKept();
        admit();
        flushList(source);
        unlock();
        releaseCollected();
        return;
    }
    // The collector holds the list: it flushes what arrived until now first.
    flushSource.store(source, std::memory_order_release);
    // Source and ticket are stored before the request flag, so a collector that sees the flag also
    // sees both. The ticket marks the end of the queue at this moment and spares events that
    // arrive later.
    flushTicket.store(currentTicket(), std::memory_order_release);
    flushRequested.store(true, std::memory_order_release);
}

bool QebMidiInput::flushAll()
{
    flush(nullptr);
    return true;
}

// ----- QebMidiOutput -----

QebMidiOutput::QebMidiOutput(const char8* name, FNode* device) : PMidiOutput(device, name, 0, "virtual")
{
    // All events are made here, so that sending plug-in output later takes one from the pool
    // instead of allocating.
    for (auto& event : events)
        event = new PMidiEvent;
    for (auto& event : sysexEvents)
    {
        auto* chunk = new PSysexChunk;
        chunk->reserve(kSysexCapacity);
        event = new PSysexEvent(chunk);
        // The event now holds the chunk alone, which takeFreeSysex relies on when it looks for a
        // count of 1.
        chunk->release();
    }
}

// The cast selects the 8-bit constructor, which builds the pools; the wide name is set afterwards.
QebMidiOutput::QebMidiOutput(const char16* name, FNode* device)
    : QebMidiOutput(static_cast<const char8*>(nullptr), device)
{
    setName(name ? name : u"");
}

QebMidiOutput::~QebMidiOutput()
{
    for (auto& event : events)
        if (event) event->release();
    for (auto& event : sysexEvents)
        if (event) event->release();
}

// Finds an event that only the pool still references, or null when receivers hold them all. The
// search starts behind the last one handed out, so the events are used in turn.
PMidiEvent* QebMidiOutput::takeFree() QUIVRA_NONBLOCKING
{
    for (int32 i = 0; i < kEvents; ++i)
    {
        PMidiEvent* event = events[(cursor + i) % kEvents];
        // Only we hand these out, so once no receiver holds one it stays free.
        if (event->getRefCount() == 1)
        {
            cursor = (cursor + i + 1) % kEvents;
            return event;
        }
    }
    return nullptr;
}

PSysexEvent* QebMidiOutput::takeFreeSysex() QUIVRA_NONBLOCKING
{
    for (int32 i = 0; i < kSysexEvents; ++i)
    {
        PSysexEvent* event = sysexEvents[(sysexCursor + i) % kSysexEvents];
        // A receiver may keep the bytes without the event.
        if (event->getRefCount() == 1 && event->getChunk()->getRefCount() == 1)
        {
            sysexCursor = (sysexCursor + i + 1) % kSysexEvents;
            return event;
        }
    }
    return nullptr;
}

// Sends the first sysex message found in the plug-in's bytes, stamped with the transport cursor,
// or 0 without a transport. Empty data, other data types and bytes without a sysex message are
// ignored and not counted as dropped.
void QebMidiOutput::sendSysex(const DataEvent& data) QUIVRA_NONBLOCKING
{
    if (data.type != 0 || !data.bytes || data.size == 0) return;
    const auto size = static_cast<int32>(std::min<uint32>(data.size, 0x7FFFFFFF));
    const uint8* start = nullptr;
    const int32 length = PMidiEvent::findSysex(data.bytes, size, size, start);
    if (length <= 0) return;
    PSysexEvent* event = takeFreeSysex();
    // The plug-in's bytes live for the block only: they are copied, or lost.
    if (!event || !event->getChunk()->fill(start, length))
    {
        dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    event->clearFlags(0xFFFFFFFF);
    event->setFlags(PEvent::kMidiEvent);
    double position = 0.0;
    if (TGTransport* transport = TGTransport::getGlobal()) position = transport->getCursorTime();
    event->setTime(position);
    event->setLength(0.0);
    if (!sendNonBlocking(event)) dropped.fetch_add(1, std::memory_order_relaxed);
}

// Writes a note or controller record into an event and returns false for other record types. The
// event may come from the pool with values of its last use, so all fields are reset before the
// type is looked at.
bool QebMidiOutput::fillEvent(PMidiEvent& event, const Event& record, int64 blockStart,
                              double secondsPerSample) QUIVRA_NONBLOCKING
{
    // A block starting at 48000 with an offset of 480, at 48000 samples a second, gives 1.01
    // seconds.
    const double time = static_cast<double>(blockStart + record.sampleOffset) * secondsPerSample;
    event.clearFlags(0xFFFFFFFF);
    event.setFlags(PEvent::kMidiEvent);
    event.setTime(time);
    event.setLength(0.0);
    event.setData1(0);
    event.setData2(0);
    event.setFourthByte(0);
    event.clearTuning();
    switch (record.type)
    {
    case EventTypes::kNoteOn:
    {
        auto note = readRecord<NoteOnEvent>(record);
        event.setStatusByte(static_cast<uint8>(0x90 | (note.channel & 0x0F)));
        event.setData1(note.pitch & 127);
        event.setData2(std::clamp(static_cast<int32>(note.velocity * 127.0f), 0, 127));
        // A note without a known length is marked open, so that QebMidiInput::receive waits for
        // its note-off instead of making one.
        if (note.length > 0)
            event.setLength(note.length * secondsPerSample);
        else
            event.setFlags(QebMidiInput::kOpenNote);
        // Cents to the nearest whole, halves away from zero; a byte holds them.
        const float cents = std::clamp(note.tuning, -128.0f, 127.0f);
        // The cast cuts toward zero, so half a cent is added away from zero first: 12.5 becomes 13
        // and -12.5 becomes -13.
        event.setTuning(static_cast<int32>(cents < 0.0f ? cents - 0.5f : cents + 0.5f));
        return true;
    }
    case EventTypes::kNoteOff:
    {
        auto note = readRecord<NoteOffEvent>(record);
        event.setStatusByte(static_cast<uint8>(0x80 | (note.channel & 0x0F)));
        event.setData1(note.pitch & 127);
        event.setData2(std::clamp(static_cast<int32>(note.velocity * 127.0f), 0, 127));
        return true;
    }
    case EventTypes::kController:
    {
        auto controller = readRecord<ControllerEvent>(record);
        const uint8 channel = static_cast<uint8>(controller.channel & 0x0F);
        switch (controller.controlNumber)
        {
        case ControllerNumbers::kPitchBend:
            event.setStatusByte(0xE0 | channel);
            event.setData1(controller.value & 127);
            event.setData2(controller.value2 & 127);
            break;
        case ControllerNumbers::kAfterTouch:
            event.setStatusByte(0xD0 | channel);
            event.setData1(controller.value & 127);
            break;
        case ControllerNumbers::kProgramChange:
            event.setStatusByte(0xC0 | channel);
            event.setData1(controller.value & 127);
            break;
        case ControllerNumbers::kPolyPressure:
            event.setStatusByte(0xA0 | channel);
            event.setData1(controller.value & 127);
            event.setData2(controller.value2 & 127);
            break;
        // Other numbers are ordinary controllers, sent with the number as first data byte and the
        // value as second.
        default:
            event.setStatusByte(0xB0 | channel);
            event.setData1(controller.controlNumber & 127);
            event.setData2(controller.value & 127);
            break;
        }
        return true;
    }
    default:
        return false;
    }
}

// Makes a new event that the caller has to release, or returns null for a record that has no MIDI
// form. It allocates, unlike sendPluginEvent, so it does not belong in non-blocking code.
PMidiEvent* QebMidiOutput::convertOutputEvent(const Event& record, int64 blockStart, double secondsPerSample)
{
    if (record.type == EventTypes::kData)
    {
        auto data = readRecord<DataEvent>(record);
        if (data.type != 0 || !data.bytes || data.size == 0) return nullptr;
        auto* event =
            new PMidiEvent(data.bytes, static_cast<int32>(data.size), static_cast<int32>(data.size));
        double position = 0.0;
        if (TGTransport* transport = TGTransport::getGlobal()) position = transport->getCursorTime();
        event->setTime(position);
        return event;
    }
    auto* event = new PMidiEvent;
    if (fillEvent(*event, record, blockStart, secondsPerSample)) return event;
    event->release();
    return nullptr;
}

// Sends one plug-in record through the pools. A record is counted as dropped when no event is free
// or the send fails; a type that fillEvent does not know is passed over without being counted.
void QebMidiOutput::sendPluginEvent(const Event& record, int64 blockStart,
                                    double secondsPerSample) QUIVRA_NONBLOCKING
{
    if (record.type == EventTypes::kData)
    {
        sendSysex(readRecord<DataEvent>(record));
        return;
    }
    PMidiEvent* event = takeFree();
    if (!event)
    {
        dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (fillEvent(*event, record, blockStart, secondsPerSample) && !sendNonBlocking(event))
        dropped.fetch_add(1, std::memory_order_relaxed);
}
