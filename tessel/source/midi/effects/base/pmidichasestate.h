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
//
// PNoteTracker counts the notes sounding per channel and pitch, so that the
// note-offs of notes let through can be made later (a mapping of notes that
// changes while keys are held, a preview that stops). Its counters are
// atomic: live input counts on the MIDI input thread while the GUI thread
// may ask for the note-offs.

#include "base/object/ftypes.h"

#include <atomic>

class CmContainer;
class PEventQueue;
class PMidiEvent;
class PPort;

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

    // Inserts at `time`, channel by channel, the events that bring a fresh
    // receiver into the recorded state: channel pressure, pitch bend, each
    // controller then its poly pressure, program, the crescendo still running
    // at `time` and the direction. Equal times keep that order.
    void emit(PEventQueue& queue, double time) const;
    // For channel pressure and pitch bend, whether their change was stamped;
    // for a controller its recorded timed flag; false for anything else.
    bool isTimed(const PMidiEvent& event) const;
    // The stamp of a channel pressure (0xD0), pitch bend (0xE0) or controller
    // (any other status); -1.0 for a number or channel out of range.
    double getTime(int32 status, int32 number, int32 channel) const;
    // Gives every change not stamped yet the time (a time within 0.00001 of
    // 0 becomes -0.0000001, so that it reads as stamped).
    void stampTimes(double time);
    // The last value of a controller (0xB0), the channel pressure (0xD0) or
    // the pitch bend (0xE0, data1 x 128 + data2) found on the channels from
    // 0 up to `channel` (0 alone for -1); -1 when none.
    int32 getValue(int32 number, int32 status, int32 channel) const;
    // Appends at `start` the part events that carry the state: aftertouch,
    // pitch bend, the controllers of the chase set above 0 and the poly
    // pressures above 0 (a list of mode 1 takes each new event over, one of
    // mode 2 shares it).
    // True when the container is not empty afterwards.
    bool toPartEvents(CmContainer& list, double start) const;

    // Whether a controller returns to 0 on a reset.
    static bool isChaseController(int32 number);

    const Channel& getChannel(int32 channel) const { return channels[channel & 15]; }

private:
    Channel channels[16];
};

class PNoteTracker
{
public:
    static constexpr int32 kSlots = 16 * 128;

    PNoteTracker() = default;
    PNoteTracker(const PNoteTracker&) = delete;
    PNoteTracker& operator=(const PNoteTracker&) = delete;

    // Only events to be played at once count: a note-on adds one to its
    // channel and pitch, a note-off takes one away while any is left.
    void count(const PMidiEvent& event);
    // Inserts a note-on of velocity 0 (immediate, time -1) for every counted
    // note, as often as it was counted, and forgets them.
    void collectNoteOffs(PEventQueue& list);
    // The collected note-offs go through the port: its receive for an input
    // port, else its send; without a port they are only forgotten.
    void sendNoteOffs(PPort* port);
    // How many notes are counted now (tests and meters).
    int32 countSounding() const;

private:
    std::atomic<uint8> counters[kSlots] = {};
};
