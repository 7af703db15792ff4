#pragma once
// MIDI events: a channel or system message, or a system exclusive message
// with its bytes, as an engine event with a time (seconds; -1 due at once) and
// an end. The event flag word is PEvent's: kMidiEvent is always set, and a set
// kRunningTime (bit 11) asks the output to turn the time into clock time first.
// Events come from a pool that keeps freed blocks, since the input thread and
// the metronome make and drop them all the time. An event sent to an output
// port is released by its sender afterwards.
//
// Outside bytes become events through `read`, which walks a buffer of known
// size and never reads past it.

#include "model/devices/events/pevent.h"

class FRecyclePool;

class PMidiEvent : public PEvent
{
    CM_DECLARE_CLASS(PMidiEvent, PEvent)

    // Flag bit the metronome sets on its click notes.
    static constexpr uint32 kClickNote = 0x10;
    // Most freed blocks the pool keeps.
    static constexpr int32 kPoolKeeps = 1000;

    PMidiEvent(uint8 status = 0, uint8 data1 = 0, uint8 data2 = 0);
    // A system exclusive event of the bytes from the first 0xF0 on: `length`
    // bytes, or, for a length of 0 or less, up to and including the first 0xF7.
    // The buffer's real size bounds both: without an F7 before its end the
    // event holds what there is. Without an F0 the event is empty (status 0).
    PMidiEvent(const uint8* bytes, int32 length, int32 bufferSize);
    PMidiEvent(const PMidiEvent& other);
    ~PMidiEvent() override;

    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size);
    static FRecyclePool& getPool();

    // Status, data bytes and the sysex bytes; times and flags as PEvent.
    bool isEqual(const CmObject* other) const override;

    // The status byte, channel included (and for system messages the whole byte).
    uint8 getStatus() const { return status; }
    // The status without the channel for channel messages.
    uint8 getCommand() const { return status < 0xF0 ? uint8(status & 0xF0) : status; }
    uint8 getChannel() const { return uint8(status & 0x0F); }
    uint8 getData1() const { return data1; }
    uint8 getData2() const { return data2; }
    void setStatus(uint8 value) { status = value; }
    void setData1(uint8 value) { data1 = value; }
    void setData2(uint8 value) { data2 = value; }
    bool isSysex() const { return status == 0xF0; }
    // From F0 on; null and 0 for other events.
    const uint8* getSysexData() const { return sysex; }
    int32 getSysexLength() const { return sysexLength; }

    // The message bytes of the event (for sysex its bytes as they are); at most
    // `capacity` are written. Answers the full length (0 for an empty event).
    int32 getBytes(uint8* out, int32 capacity) const;
    // The length of a message that starts with this status byte, status
    // included; 0 for sysex (variable), bytes that are not status bytes and the
    // undefined system statuses.
    static int32 messageLength(uint8 status);
    // Reads the next complete message from `bytes` (size known): data bytes
    // without a status before them, stray F7s and undefined statuses are
    // skipped; a message cut short by the end of the buffer or by another
    // status byte is dropped. Answers a new event (one reference) or null when
    // nothing complete remains; `consumed` is where the walk stopped.
    static PMidiEvent* read(const uint8* bytes, int32 size, int32& consumed);

private:
    void setSysex(const uint8* bytes, int32 length);

    uint8* sysex = nullptr;
    int32 sysexLength = 0;
    uint8 status;
    uint8 data1;
    uint8 data2;
};
