#pragma once
// The meta events of an imported standard MIDI file that have no other home
// in the document (texts, names, lyrics, markers, cue points, prefixes, key
// signatures, sequencer data, unknown types), kept in the part so that they
// can be shown, edited and written back. Not a MIDI event: it never sounds.
//
// The event owns its data bytes. In the project file it is stored by the
// event part alone; its binary form adds type, size, value and the bytes.

#include "model/events/mevent.h"

class MSmfEvent : public MEvent
{
    CM_DECLARE_CLASS(MSmfEvent, MEvent)

    // End of track: what a new event is until it is given a type.
    static constexpr uint8 kEndOfTrack = 0x2F;

    // Type 0x2F, no data, value 0.
    MSmfEvent();
    // Copies `count` bytes when both bytes and a count are given.
    MSmfEvent(uint8 type, const uint8* bytes, int32 count, int32 value);
    // Owns a copy of the other's bytes.
    MSmfEvent(const MSmfEvent& other);
    ~MSmfEvent() override;

    // The event part, then type, size, value and the bytes. Reading refuses a
    // size beyond the bytes left in the object's data and a stream that ends
    // before the bytes.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double /*value*/) override {}
    double getLength() const override { return 0.0; }
    bool isPointEvent() const override { return true; }
    bool isAudible() const override { return false; }

    // The translated name of the type ("SMF Event" for types without one).
    virtual const char16* getTypeName() const;

    uint8 getType() const { return metaType; }
    // Another type drops the data; the same type changes nothing.
    void setType(uint8 type);
    int32 getDataSize() const { return dataSize; }
    // Null without data.
    const uint8* getData() const { return data; }
    // New bytes only when there are some: null bytes or a count of 0 leave
    // the data as it is.
    void setData(const uint8* bytes, int32 count);
    // Exactly these bytes, none included: for the commands that exchange the
    // data and must give back precisely what was there.
    void replaceData(const uint8* bytes, int32 count);
    // The further number the engine's meta event carries.
    int32 getValue() const { return extraValue; }
    void setValue(int32 value) { extraValue = value; }

private:
    double start = 0.0;
    uint8 metaType = kEndOfTrack;
    int32 dataSize = 0;
    int32 extraValue = 0;
    uint8* data = nullptr;
};
