#pragma once
// MArchiveMode, the one process-wide word that steers what objects write while
// they are archived. Whoever stores something special (a track preset, an
// in-memory duplicate) sets its bits around the operation and clears them
// afterwards; the objects test them in their store and restore hooks. It lives
// with the time values because they are the lowest layer that reads it, and
// the document model includes them.
//
// The word is atomic so that a reader on a service thread never sees a torn
// value; the bits still describe one operation at a time.

#include "base/object/ftypes.h"

#include <atomic>

enum MArchiveModeBits : uint32
{
    // Time domains store no tempo and signature track objects.
    kArchiveNoTimeTracks = 0x1,
    // The root stores neither working directory nor pool (set while a track
    // preset is written).
    kArchiveNoLocations = 0x10,
    // List nodes store no "Events".
    kArchiveSkipEvents = 0x20,
    // Tracks store no device state.
    kArchiveNoDeviceData = 0x40,
    // The root stores no event-identifier table.
    kArchiveNoEventIds = 0x80,
    // MIDI tracks store no "Midi Channel".
    kArchiveNoMidiChannel = 0x100,
    // MIDI tracks store no "Bank" and "Patch".
    kArchiveNoBankPatch = 0x200,
    // Events store and restore neither flags nor times; tracks leave out
    // their input settings.
    kArchiveNoTimes = 0x400,
    // An in-memory duplicate is being made.
    kArchiveDuplicate = 0x2000,
    // Recorded with a track's kept device state when it is read, and set
    // again while that state is applied to a new channel.
    kArchiveMode4000 = 0x4000,
};

inline std::atomic<uint32> MArchiveMode{0};
