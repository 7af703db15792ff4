/*
 * Keeps the last values of the messages on each MIDI channel and turns them back into events.
 * Values go in through record, which overwrites what the channel held; emit and toPartEvents read
 * the same fields without changing them, while resetControllers sends neutral values and forgets
 * the ones it sent. Unset data fields hold marks outside the 7-bit range (-1 or 255), and the
 * readers test for these marks before they use a value. PNoteTracker works apart from this state,
 * with one atomic counter per channel and pitch that count raises or lowers and collectNoteOffs
 * empties.
 */
#include "midi/effects/base/pmidichasestate.h"

#include "base/containers/cmcontainer.h"
#include "midi/model/mmidievent.h"
#include "midi/pcrescendo.h"
#include "model/devices/events/peventqueue.h"
#include "model/devices/ports/pport.h"

#include <cmath>

namespace
{

// Has no range check of its own; isChaseController adds it. Controllers outside the set, such as 7
// (volume) and 10 (pan), survive a reset and are left out of the part events.
constexpr bool makeChaseSet(int32 number)
{
    return number == 1 || number == 2 || number == 4 || (number >= 16 && number <= 19) || number == 33 ||
           number == 34 || number == 36 || (number >= 48 && number <= 51) || (number >= 64 && number <= 69);
}

// The creating reference is released at the end, so the queue passed in must hold a reference of
// its own (a sharing queue). With a queue that takes the caller's reference over, the event would
// be freed while still linked.
void insertEvent(PEventQueue& queue, uint8 status, uint8 data1, uint8 data2, double time, uint32 flags)
{
    auto* event = new PMidiEvent(status, data1, data2);
    event->setTime(time);
    event->setFlags(flags);
    queue.insertSorted(event);
    event->releaseRef();
}

void insertReset(PEventQueue& queue, uint8 status, uint8 data1, uint8 data2, double time)
{
    insertEvent(queue, status, data1, data2, time, PMidiChaseState::kResetEvent);
}

// A part event of the state on a channel at a time: a list that owns its
// elements takes the new reference over, one that shares keeps its own.
void addPartEvent(CmContainer& list, MMidiEvent* event, int32 channel, double start)
{
    event->setChannel(channel);
    event->setStart(start);
    // A failed add leaves the reference here, so it is released in that case too.
    if (!list.add(event) || list.ownership != 1) event->releaseRef();
}

} // namespace

bool PMidiChaseState::isChaseController(int32 number)
{
    return number >= 0 && number < 128 && makeChaseSet(number);
}

void PMidiChaseState::reset()
{
    for (Channel& c : channels)
    {
        // Data bytes run from 0 to 127, so -1 in the signed fields and 255 in the unsigned ones
        // cannot be mistaken for a value. A controller at 0 is known, one at -1 is not.
        c.used = 0;
        c.pressure = -1;
        c.pressureTime = 0.0;
        c.program = 255;
        c.bendData1 = 255;
        c.bendData2 = 255;
        c.bendTime = 0.0;
        for (int32 k = 0; k < 128; ++k)
        {
            c.controllers[k] = -1;
            c.controllerTimed[k] = 0;
            c.controllerTimes[k] = 0.0;
            c.polyPressure[k] = -1;
        }
        c.crescendoStart = 0.0;
        c.crescendoLength = 0.0;
        // emit takes a start level of 100 as "no crescendo", so a fresh channel sends none.
        c.crescendoValue1 = 100;
        c.crescendoValue2 = 100;
        c.direction = -1;
    }
}

bool PMidiChaseState::record(const PMidiEvent& event, bool timed)
{
    Channel& c = channels[event.getChannel()];
    // The masks keep data1 inside the 128-entry arrays and data2 non-negative as int8, so a
    // recorded value cannot look like the -1 mark: 0xFF is kept as 127.
    const uint8 data1 = event.getData1() & 0x7F;
    const auto data2 = static_cast<int8>(event.getData2() & 0x7F);
    switch (event.getStatus())
    {
    case PDirection::kStatus:
        // The class is checked before the cast, since the status alone does not prove the object's
        // type. A mismatch leaves before the channel is marked used.
        if (!event.isA("PDirection")) return false;
        c.direction = static_cast<const PDirection&>(event).getValue();
        break;
    case PCrescendo::kStatus:
    {
        if (!event.isA("PCrescendo")) return false;
        const auto& crescendo = static_cast<const PCrescendo&>(event);
        c.crescendoStart = event.getTime();
        c.crescendoLength = event.getLength();
        c.crescendoValue1 = crescendo.startLevel;
        c.crescendoValue2 = crescendo.endLevel;
        break;
    }
    case 0xA0:
        c.polyPressure[data1] = data2;
        break;
    case 0xB0:
        c.controllers[data1] = data2;
        // An untimed change clears the flag but leaves an older stamp in controllerTimes, so the
        // flag, not the stamp, tells whether the present value was timed.
        c.controllerTimed[data1] = timed ? 1 : 0;
        if (timed) c.controllerTimes[data1] = event.getTime();
        break;
    case 0xC0:
        c.program = data1;
        break;
    case 0xD0:
        c.pressure = static_cast<int8>(data1);
        if (timed) c.pressureTime = event.getTime();
        break;
    case 0xE0:
        c.bendData1 = data1;
        c.bendData2 = static_cast<uint8>(data2);
        if (timed) c.bendTime = event.getTime();
        break;
    // Nothing is stored for this status, yet the channel counts as used and the event as recorded.
    case 0xF0:
        break;
    default:
        return false;
    }
    c.used = 1;
    return true;
}

// The data bytes are not masked here, hence the range test before an array is read. The tests
// against 255 keep an unset program or bend from matching an event whose data byte is 255.
bool PMidiChaseState::matches(const PMidiEvent& event) const
{
    const Channel& c = channels[event.getChannel()];
    const uint8 data1 = event.getData1();
    const uint8 data2 = event.getData2();
    switch (event.getStatus())
    {
    case 0xA0:
        return data1 < 128 && c.polyPressure[data1] >= 0 && c.polyPressure[data1] == data2;
    case 0xB0:
        return data1 < 128 && c.controllers[data1] >= 0 && c.controllers[data1] == data2;
    case 0xC0:
        return c.program != 255 && c.program == data1;
    case 0xD0:
        return c.pressure >= 0 && c.pressure == data1;
    case 0xE0:
        return c.bendData1 != 255 && c.bendData1 == data1 && c.bendData2 == data2;
    default:
        return false;
    }
}

bool PMidiChaseState::resetControllers(PEventQueue& queue, double time)
{
    bool made = false;
    for (int32 index = 0; index < 16; ++index)
    {
        Channel& c = channels[index];
        if (!c.used) continue;
        const auto channel = static_cast<uint8>(index);
        if (c.pressure >= 0)
        {
            insertReset(queue, uint8(0xD0 | channel), 0, 0, time);
            c.pressure = -1;
            made = true;
        }
        if (c.bendData1 != 255)
        {
            // Data bytes 0 and 64 are the centre of the pitch bend: 64 * 128 + 0 = 8192 on its
            // 14-bit scale.
            insertReset(queue, uint8(0xE0 | channel), 0, 64, time);
            c.bendData1 = 255;
            c.bendData2 = 255;
            made = true;
        }
        for (int32 k = 0; k < 128; ++k)
        {
            // A volume (controller 7) of 90 is passed over and stays recorded. Stamps and timed
            // flags are kept even for the controllers that are reset.
            if (c.controllers[k] >= 0 && isChaseController(k))
            {
                insertReset(queue, uint8(0xB0 | channel), uint8(k), 0, time);
                c.controllers[k] = -1;
                made = true;
            }
        }
        for (int32 k = 0; k < 128; ++k)
        {
            if (c.polyPressure[k] >= 0)
            {
                insertReset(queue, uint8(0xA0 | channel), uint8(k), 0, time);
                c.polyPressure[k] = -1;
                made = true;
            }
        }
    }
    return made;
}

void PMidiChaseState::emit(PEventQueue& queue, double time) const
{
    for (int32 index = 0; index < 16; ++index)
    {
        const Channel& c = channels[index];
        if (!c.used) continue;
        const auto channel = static_cast<uint8>(index);
        // Channel pressure and program change have a single data byte; 255 fills the unused second
        // one.
        if (c.pressure >= 0) insertEvent(queue, uint8(0xD0 | channel), uint8(c.pressure), 255, time, 0);
        if (c.bendData1 != 255) insertEvent(queue, uint8(0xE0 | channel), c.bendData1, c.bendData2, time, 0);
        for (int32 k = 0; k < 128; ++k)
        {
            if (c.controllers[k] >= 0)
                insertEvent(queue, uint8(0xB0 | channel), uint8(k), uint8(c.controllers[k]), time, 0);
            if (c.polyPressure[k] >= 0)
                insertEvent(queue, uint8(0xA0 | channel), uint8(k), uint8(c.polyPressure[k]), time, 0);
        }
        // The program follows the controllers so that a bank select (controllers 0 and 32) has
        // arrived before the program change that depends on it.
        if (c.program != 255) insertEvent(queue, uint8(0xC0 | channel), c.program, 255, time, 0);
        // A crescendo goes on from where it stands at `time`.
        if (c.crescendoValue1 != 100 && c.crescendoStart + c.crescendoLength > time)
        {
            auto* crescendo = new PCrescendo(c.crescendoValue1, c.crescendoValue2);
            // startTime and duration keep the whole crescendo, while time and length describe what
            // is left. Begun at 960 with length 1920 and sent at 1440, it gets length 1920 - (1440
            // - 960) = 1440 and still ends at 2880.
            crescendo->startTime = c.crescendoStart;
            crescendo->duration = c.crescendoLength;
            crescendo->setTime(time);
            crescendo->setLength(c.crescendoLength - (time - c.crescendoStart));
            queue.insertSorted(crescendo);
            crescendo->releaseRef();
        }
        if (c.direction != -1)
        {
            auto* direction = new PDirection(c.direction);
            direction->setTime(time);
            queue.insertSorted(direction);
            direction->releaseRef();
        }
    }
}

bool PMidiChaseState::isTimed(const PMidiEvent& event) const
{
    const Channel& c = channels[event.getChannel()];
    switch (event.getStatus())
    {
    case 0xD0:
        return c.pressureTime != 0.0; // a NaN stamp counts as stamped
    case 0xE0:
        return c.bendTime != 0.0;
    case 0xB0:
        // stampTimes fills the controller stamps but not this flag, so a controller recorded
        // untimed still reads as untimed afterwards, whereas pressure and bend then read as
        // stamped.
        return c.controllerTimed[event.getData1() & 0x7F] != 0;
    default:
        return false;
    }
}

double PMidiChaseState::getTime(int32 status, int32 number, int32 channel) const
{
    // The number is checked for pressure and bend as well, though they do not use it, so pass a
    // valid one such as 0.
    if (number < 0 || number >= 128 || channel < 0 || channel >= 16) return -1.0;
    const Channel& c = channels[channel];
    if (status == 0xD0) return c.pressureTime;
    if (status == 0xE0) return c.bendTime;
    return c.controllerTimes[number];
}

void PMidiChaseState::stampTimes(double time)
{
    if (std::fabs(time) < 0.00001) time = -0.0000001;
    for (Channel& c : channels)
    {
        // Pressure and bend are stamped even on unused channels; controller stamps are filled just
        // on used ones, for all 128 numbers, set or not.
        if (c.pressureTime == 0.0) c.pressureTime = time;
        if (c.bendTime == 0.0) c.bendTime = time;
        if (!c.used) continue;
        for (double& each : c.controllerTimes)
            if (each == 0.0) each = time;
    }
}

int32 PMidiChaseState::getValue(int32 number, int32 status, int32 channel) const
{
    if (status != 0xB0 && status != 0xD0 && status != 0xE0) return -1;
    if (channel > 15) channel = 15;
    int32 result = -1;
    const int32 last = channel < 0 ? 0 : channel;
    // A higher channel overrides a lower one. With controller 1 at 20 on channel 0 and at 50 on
    // channel 2, a query for channel 3 gives 50.
    for (int32 index = 0; index <= last; ++index)
    {
        const Channel& c = channels[index];
        if (status == 0xB0 && number >= 0 && number < 128 && c.controllers[number] >= 0)
            result = c.controllers[number];
        else if (status == 0xD0 && c.pressure >= 0)
            result = c.pressure;
        else if (status == 0xE0 && c.bendData1 != 255)
            result = c.bendData1 * 128 + c.bendData2;
    }
    return result;
}

bool PMidiChaseState::toPartEvents(CmContainer& list, double start) const
{
    for (int32 index = 0; index < 16; ++index)
    {
        const Channel& c = channels[index];
        if (!c.used) continue;
        // Zero values are left out here although emit sends them; a recorded bend goes in even at
        // its centre.
        if (c.pressure > 0) addPartEvent(list, new MMidiAfterTouch(uint8(c.pressure)), index, start);
        if (c.bendData1 != 255)
            addPartEvent(list, new MMidiPitchBend(c.bendData1, c.bendData2), index, start);
        for (int32 k = 0; k < 128; ++k)
        {
            if (c.controllers[k] > 0 && isChaseController(k))
                addPartEvent(list, new MMidiController(uint8(k), uint8(c.controllers[k])), index, start);
            if (c.polyPressure[k] > 0)
                addPartEvent(list, new MMidiPolyPressure(uint8(k), uint8(c.polyPressure[k])), index, start);
        }
    }
    return !list.isEmpty();
}

// ---------------------------------------------------------------------------
// PNoteTracker

void PNoteTracker::count(const PMidiEvent& event)
{
    if (!(event.getFlags() & PMidiEvent::kImmediate)) return;
    const uint8 status = event.getStatus();
    if (status != 0x80 && status != 0x90) return;
    // One slot per channel and pitch: channel 2, pitch 60 is slot 2 * 128 + 60 = 316, which
    // collectNoteOffs splits again into 316 / 128 = 2 and 316 % 128 = 60.
    std::atomic<uint8>& counter = counters[event.getChannel() * 128 + (event.getData1() & 0x7F)];
    if (event.isNoteOn())
    {
        uint8 now = counter.load(std::memory_order_relaxed);
        // A byte per note: a key held 255 times over stays at 255.
        while (now < 255 && !counter.compare_exchange_weak(now, uint8(now + 1), std::memory_order_acq_rel))
        {
        }
        return;
    }
    // A failed exchange reloads `now`, so the limit is tested again against the fresh count. A
    // plain subtraction could wrap 0 round to 255 when a note-off comes without its note-on.
    uint8 now = counter.load(std::memory_order_relaxed);
    while (now > 0 && !counter.compare_exchange_weak(now, uint8(now - 1), std::memory_order_acq_rel))
    {
    }
}

void PNoteTracker::collectNoteOffs(PEventQueue& list)
{
    for (int32 index = 0; index < kSlots; ++index)
    {
        // The exchange takes the whole count and clears it in one step, so a note counted
        // meanwhile is either in this batch or left for the next call.
        for (uint8 taken = counters[index].exchange(0, std::memory_order_acq_rel); taken > 0; --taken)
        {
            auto* off = new PMidiEvent(uint8(0x90 | (index / 128)), uint8(index % 128), 0);
            off->setFlags(PMidiEvent::kImmediate);
            off->setTime(-1.0);
            list.insertSorted(off);
            off->releaseRef();
        }
    }
}

void PNoteTracker::sendNoteOffs(PPort* port)
{
    PEventQueue list;
    collectNoteOffs(list);
    if (!port) return;
    for (auto* link = list.first(); link; link = static_cast<PEvent*>(link->getNext()))
    {
        if (port->getFlags() & PPort::kInput)
            port->receive(link);
        else
            port->send(link);
    }
}

int32 PNoteTracker::countSounding() const
{
    int32 total = 0;
    // The slots are read one after another, so while other threads count, the sum need not belong
    // to a single instant.
    for (const auto& each : counters)
        total += each.load(std::memory_order_relaxed);
    return total;
}
