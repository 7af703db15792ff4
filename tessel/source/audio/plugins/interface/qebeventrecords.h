#pragma once
// The typed contents of an event record's 20 data bytes, by record type.
// Host and plug-in modules read and write them with memcpy, so the layout is
// fixed here: packed at 4 bytes like the records around them.

#include "audio/plugins/interface/qebinterfaces.h"

namespace Veltraxon::Qeb
{

#pragma pack(push, 4)

// Type 0.
struct NoteOnEvent
{
    int16 channel;
    int16 pitch;
    float tuning; // cents
    float velocity;
    int32 length; // samples; 0 or less: open
    int32 noteId;
};

// Type 1.
struct NoteOffEvent
{
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};

// Type 2. The bytes belong to the host and stay valid for the block.
struct DataEvent
{
    uint32 size;
    uint32 type; // 0: system exclusive
    const uint8* bytes;
};

// Type 65535: a MIDI controller; 128 channel pressure, 129 pitch bend (value
// = low 7 bits, value2 = high 7 bits), 130 program change, 131 poly pressure
// (value = pitch, value2 = pressure).
struct ControllerEvent
{
    uint8 controlNumber;
    int8 channel;
    int8 value;
    int8 value2;
};

#pragma pack(pop)

static_assert(sizeof(NoteOnEvent) == 20);
static_assert(sizeof(NoteOffEvent) == 16);
static_assert(sizeof(DataEvent) == 16);
static_assert(sizeof(ControllerEvent) == 4);

namespace EventTypes
{
constexpr uint16 kNoteOn = 0;
constexpr uint16 kNoteOff = 1;
constexpr uint16 kData = 2;
constexpr uint16 kController = 65535;
} // namespace EventTypes

namespace ControllerNumbers
{
constexpr uint8 kAfterTouch = 128;
constexpr uint8 kPitchBend = 129;
constexpr uint8 kProgramChange = 130;
constexpr uint8 kPolyPressure = 131;
} // namespace ControllerNumbers

template <typename Record>
inline void writeRecord(Event& event, const Record& record)
{
    static_assert(sizeof(Record) <= sizeof(event.data));
    std::memcpy(event.data, &record, sizeof(Record));
}

template <typename Record>
inline Record readRecord(const Event& event)
{
    static_assert(sizeof(Record) <= sizeof(event.data));
    Record record;
    std::memcpy(&record, event.data, sizeof(Record));
    return record;
}

} // namespace Veltraxon::Qeb
