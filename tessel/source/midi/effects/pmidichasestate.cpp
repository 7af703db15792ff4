/*
 * Remembers the last values seen on each of 16 channels, so that a repeated event can be
 * recognised and lingering controllers can be set back. Recording fills a channel's slots,
 * matching compares an event with them, and resetting queues neutral events and empties the slots
 * it covered. A slot holding -1 or 255 has nothing recorded, which 7-bit data can never look like.
 */
#include "midi/effects/pmidichasestate.h"

#include "midi/pcrescendo.h"
#include "model/devices/events/peventqueue.h"

namespace
{

// Limits only which controllers get a reset. Controller 7, for example, is outside the set: it is
// still recorded and matched, but no reset is queued for it.
constexpr bool makeChaseSet(int32 number)
{
    return number == 1 || number == 2 || number == 4 || (number >= 16 && number <= 19) || number == 33 ||
           number == 34 || number == 36 || (number >= 48 && number <= 51) || (number >= 64 && number <= 69);
}

void insertReset(PEventQueue& queue, uint8 status, uint8 data1, uint8 data2, double time)
{
    auto* event = new PMidiEvent(status, data1, data2);
    event->setTime(time);
    event->setFlags(PMidiChaseState::kResetEvent);
    queue.insertSorted(event);
    // Drops the creation reference, so the event must not be touched after this.
    event->releaseRef();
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
        c.crescendoValue1 = 100;
        c.crescendoValue2 = 100;
        c.direction = -1;
    }
}

bool PMidiChaseState::record(const PMidiEvent& event, bool timed)
{
    Channel& c = channels[event.getChannel()];
    // Masking keeps the index inside the 128-entry tables: a byte of 200 becomes 72.
    const uint8 data1 = event.getData1() & 0x7F;
    const auto data2 = static_cast<int8>(event.getData2() & 0x7F);
    switch (event.getStatus())
    {
    case PDirection::kStatus:
        // The status alone does not prove the class, and the cast below relies on it.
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
        // An untimed value leaves the older time in place, so controllerTimes counts only while
        // this flag is 1.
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
    case 0xF0:
        break;
    default:
        return false;
    }
    c.used = 1;
    return true;
}

// Compares the raw bytes, so data above 127 never matches. Directions and crescendos always give
// false, even when recorded.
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

// Each reset empties its slot, so a second call with nothing recorded in between queues nothing
// and returns false. Program, crescendo and direction stay as they are.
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
            // Bend is centred at 64 * 128 + 0 = 8192, not at zero.
            insertReset(queue, uint8(0xE0 | channel), 0, 64, time);
            c.bendData1 = 255;
            c.bendData2 = 255;
            made = true;
        }
        for (int32 k = 0; k < 128; ++k)
        {
            // A recorded 0 also counts as set. Controller 64 on channel index 2 gives the bytes
            // 0xB2, 64, 0.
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
