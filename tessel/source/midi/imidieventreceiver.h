#pragma once
// What takes MIDI events from an input: every event a MIDI input delivers, on
// the input's delivery thread (so never wait on a lock a GUI operation holds
// for long). The context is the value the input was made with, telling several
// inputs of one receiver apart. The event stays the sender's: a receiver that
// keeps it takes a reference or a copy.
//
// A plain abstract class rather than a queried interface: receivers are tracks,
// devices and readers of our own, never outside components.

#include "base/object/ftypes.h"

#include <cstdint>

class PMidiEvent;

class IMidiEventReceiver
{
public:
    // Answers 1 when the event was taken, 0 otherwise.
    virtual int32 onMidiEvent(std::intptr_t context, PMidiEvent* event) = 0;

protected:
    ~IMidiEventReceiver() = default;
};
