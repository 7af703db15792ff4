#pragma once
// A meta event of a standard MIDI file (tempo, signature, text, track name)
// on its way through the engine: its type, its data bytes and a number the
// reader took from them. Its status byte stays 0, so an output never sends it.

#include "midi/pmidievent.h"

class PSmfEvent : public PMidiEvent
{
    CM_DECLARE_CLASS(PSmfEvent, PMidiEvent)

    // Copies `length` bytes only when both data and a length are given;
    // otherwise the event has no data.
    PSmfEvent(int32 type = 0, const uint8* data = nullptr, int32 length = 0, int32 value = 0);
    PSmfEvent(const PSmfEvent& other);
    ~PSmfEvent() override;

    bool isEqual(const CmObject* other) const override;

    int32 getType() const { return type; }
    int32 getValue() const { return value; }
    void setValue(int32 number) { value = number; }
    // Null without data.
    const uint8* getData() const { return data; }
    int32 getDataLength() const { return dataLength; }

private:
    void setData(const uint8* bytes, int32 length);

    uint8* data = nullptr;
    int32 dataLength = 0;
    int32 type;
    int32 value;
};
