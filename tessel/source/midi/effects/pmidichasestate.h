#pragma once
// PMidiChaseState: what the 16 channels of a MIDI stream hold at a moment:
// the last controller, poly pressure, channel pressure, pitch bend and
// program of each channel, the last direction and crescendo, and the times of
// the timed changes. Tracks fill it while they play, to send the state again
// after a locate, to return controllers to neutral and to skip events that
// change nothing; parts use it to clean up their own events.
//
// A plain value: no registration, no virtual operations, no locks. A time of
// exactly 0 means the change was not stamped yet.

#include "base/object/ftypes.h"

class PEventQueue;
class PMidiEvent;

class PMidiChaseState
{
public:
    struct Channel
    {
        uint8 used;
        int8 pressure;
        double pressureTime;
        uint8 program;
        uint8 bendData1;
        uint8 bendData2;
        double bendTime;
        int8 controllers[128];
        uint8 controllerTimed[128];
        double controllerTimes[128];
        int8 polyPressure[128];
        double crescendoStart;
        double crescendoLength;
        int32 crescendoValue1;
        int32 crescendoValue2;
        int32 direction;
    };

    // Event flag of the events that return a value to neutral.
    static constexpr uint32 kResetEvent = 0x100;

    PMidiChaseState() { reset(); }

    // Every channel back to "nothing known".
    void reset();
    // Takes the event's value into its channel and marks the channel used;
    // `timed` also keeps the event's time for controllers, channel pressure
    // and pitch bend. False, and nothing changes, for a status it does not keep.
    bool record(const PMidiEvent& event, bool timed);
    // True when the event repeats what its channel holds (poly pressure,
    // controller, program, channel pressure, pitch bend); false for every
    // other kind and for a value not known yet.
    bool matches(const PMidiEvent& event) const;
    // Inserts at `time` (flag kResetEvent) the events that bring the channel
    // pressure, pitch bend, the controllers of the chase set and the poly
    // pressures that are set back to neutral, and forgets those values.
    // Program, crescendo, direction and the used marks stay. True when any
    // event was made.
    bool resetControllers(PEventQueue& queue, double time);

    // Whether a controller returns to 0 on a reset.
    static bool isChaseController(int32 number);

    const Channel& getChannel(int32 channel) const { return channels[channel & 15]; }

private:
    Channel channels[16];
};
