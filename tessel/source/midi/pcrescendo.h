#pragma once
// Pseudo MIDI events: instructions a MIDI track passes through its channel
// state like events, never sent to an output (their status bytes 0x50 and 0x60
// are no MIDI statuses, so an output finds no message in them).
//
// PDirection carries one value (a playing direction of a score symbol).
// PCrescendo scales note-on velocities from a start level to an end level
// (percent) over a span of time in seconds; the Track FX of a channel keeps
// the current one and applies it to each note.

#include "midi/pmidievent.h"

class PDirection : public PMidiEvent
{
    CM_DECLARE_CLASS(PDirection, PMidiEvent)

    static constexpr uint8 kStatus = 0x50;

    explicit PDirection(int32 value = 0) : PMidiEvent(kStatus), value(value) {}
    PDirection(const PDirection& other) = default;

    int32 getValue() const { return value; }
    void setValue(int32 number) { value = number; }

private:
    int32 value;
};

class PCrescendo : public PMidiEvent
{
    CM_DECLARE_CLASS(PCrescendo, PMidiEvent)

    static constexpr uint8 kStatus = 0x60;

    // The two levels in percent (a start level 0 is "not set"); start time
    // and duration -1 until the track sets them.
    PCrescendo(int32 startLevel = 0, int32 endLevel = 100)
        : PMidiEvent(kStatus), startLevel(startLevel), endLevel(endLevel)
    {
    }
    PCrescendo(const PCrescendo& other) = default;

    // The velocity of a note-on at `time` (seconds): unchanged before the
    // start; otherwise scaled by the level at that time (the end level, or,
    // within the duration, the level on the way to it), 1 to 127.
    int32 velocityAt(double time, int32 velocity) const;

    double startTime = -1.0;
    double duration = -1.0;
    int32 startLevel;
    int32 endLevel;
};
