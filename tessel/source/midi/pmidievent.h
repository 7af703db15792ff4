#pragma once
// MIDI events: a channel or system message, or a system exclusive message
// with its bytes, as an engine event with a time (seconds; -1 due at once) and
// an end. The event flag word is PEvent's: kMidiEvent is always set, and a set
// kRunningTime (bit 11) asks the output to turn the time into clock time first.
//
// The status byte keeps the channel in its low four bits for channel
// messages. `getStatus` answers the kind of message (the channel cleared, the
// whole byte for system messages) and `setStatus` changes the kind while the
// channel stays; `getStatusByte` and `setStatusByte` are the byte as it goes
// on the wire.
//
// Events come from one pool that keeps freed blocks, since the input thread,
// the effects and the metronome make and drop them all the time; a lock-free
// reserve in front of it serves the threads that must not lock. Its blocks fit
// the largest of the event classes of this folder (strings, system exclusive
// and file meta events, pseudo events); a larger class gets heap blocks, and
// gives them back there. An event sent to an output port is released by its
// sender afterwards.
//
// Outside bytes become events through `read`, which walks a buffer of known
// size and never reads past it.

#include "model/devices/events/pevent.h"

#include <string>

class FRecyclePool;

class PMidiEvent : public PEvent
{
    CM_DECLARE_CLASS(PMidiEvent, PEvent)

    // Flags of the word PEvent keeps (kParamEvent 0x2, kMidiEvent 0x4 and
    // kRunningTime 0x800 are its own). An event is never taken for a MIDI or a
    // parameter event by 0x2 alone: kMidiEvent decides.
    // Sent now: live input, feedback and clicks, whose time is no position.
    static constexpr uint32 kImmediate = 0x10;
    // Made by the program itself, so input filters let it pass.
    static constexpr uint32 kMadeByProgram = 0x400;
    // Most freed blocks the pool keeps.
    static constexpr int32 kPoolKeeps = 1000;

    // Status and the three data bytes 0, no system exclusive bytes.
    PMidiEvent() : PMidiEvent(0, 0, 0) {}
    PMidiEvent(uint8 status, uint8 data1 = 0, uint8 data2 = 0);
    // A system exclusive event of the bytes from the first 0xF0 on: `length`
    // bytes, or, for a length of 0 or less, up to and including the first 0xF7.
    // The buffer's real size bounds both: without an F7 before its end the
    // event holds what there is. Without an F0 the event is empty (status 0).
    PMidiEvent(const uint8* bytes, int32 length, int32 bufferSize);
    // Every field; the copy owns bytes of its own.
    PMidiEvent(const PMidiEvent& other);
    ~PMidiEvent() override;

    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size);
    // A copy (one reference) made from the lock-free reserve, for the threads
    // that must not lock or allocate: of a plain event without bytes of its
    // own, or of a system exclusive event, sharing its bytes. Null for other
    // classes and when the reserve is empty.
    static PMidiEvent* copyNonblocking(const PMidiEvent& event) QUIVRA_NONBLOCKING;
    static FRecyclePool& getPool();
    // Blocks the lock-free reserve holds now (see the source).
    static int32 countReserve();

    // Blocks of one thread's own, in front of the reserve: the MIDI player
    // makes hundreds of events a pass, and taking each from the queue that
    // every thread shares would move that queue's lines between the
    // player's core and the sender's at every event. The cache refills from
    // the reserve in runs and gives back its surplus in runs. Its owner uses
    // it from one thread at a time (the player, under its lock), through
    // `Use`; it gives its blocks back when it ends.
    class Cache
    {
    public:
        static constexpr int32 kBlocks = 256;
        // Taken from (or given back to) the reserve at once.
        static constexpr int32 kRun = 64;

        Cache() = default;
        ~Cache();
        Cache(const Cache&) = delete;
        Cache& operator=(const Cache&) = delete;

        int32 count() const { return held; }

        // While it lives, the events this thread makes and drops go through `cache`.
        class Use
        {
        public:
            explicit Use(Cache& cache);
            ~Use();
            Use(const Use&) = delete;
            Use& operator=(const Use&) = delete;

        private:
            Cache* outer;
        };

    private:
        friend class PMidiEvent;
        void* take() QUIVRA_NONBLOCKING;
        bool give(void* block) QUIVRA_NONBLOCKING;

        void* blocks[kBlocks] = {};
        int32 held = 0;
    };

    // Status, data bytes and the sysex bytes; times and flags as PEvent.
    bool isEqual(const CmObject* other) const override;

    // The kind of message: the channel cleared for channel messages, the whole
    // byte for system messages.
    uint8 getStatus() const { return status < 0xF0 ? uint8(status & 0xF0) : status; }
    // A value above 0xEF replaces the whole byte; below, the kind changes and
    // the channel stays.
    void setStatus(int32 value);
    // The byte as sent, channel included.
    uint8 getStatusByte() const { return status; }
    void setStatusByte(uint8 value) { status = value; }
    uint8 getChannel() const { return uint8(status & 0x0F); }
    // Channel messages only (the low four bits of the value); system statuses stay.
    void setChannel(int32 channel);

    // The data setters keep the low byte of the number.
    uint8 getData1() const { return data1; }
    uint8 getData2() const { return data2; }
    uint8 getFourthByte() const { return data3; }
    void setData1(int32 value) { data1 = uint8(value); }
    void setData2(int32 value) { data2 = uint8(value); }
    void setFourthByte(int32 value) { data3 = uint8(value); }
    // The fourth byte carries a note-off's release velocity.
    uint8 getReleaseVelocity() const { return data3; }
    void setReleaseVelocity(int32 value) { data3 = uint8(value); }

    bool isNoteOn() const { return getStatus() == 0x90 && data2 > 0; }
    // 0x80, or 0x90 with velocity 0.
    bool isNoteOff() const { return getStatus() == 0x80 || (getStatus() == 0x90 && data2 == 0); }

    // A tuning offset in cents (one signed byte) that the instrument gets with
    // the note-on: kept only on a note-on with a velocity and for an offset
    // other than 0; otherwise nothing changes.
    void setTuning(int32 cents) QUIVRA_NONBLOCKING;
    // No tuning any more (an event made ready for another note).
    void clearTuning() QUIVRA_NONBLOCKING
    {
        tuning = 0;
        tuned = false;
    }
    bool hasTuning() const { return tuned; }
    int8 getTuning() const { return tuning; }

    // An offset in addition to PEvent's (seconds or samples, as the user sets them).
    double getExtraOffset() const { return extraOffset; }
    void setExtraOffset(double value) { extraOffset = value; }

    // "90 3C 64": the kind of message (channel cleared) and the two data bytes.
    std::string toText() const;

    bool isSysex() const { return status == 0xF0; }
    // From F0 on; null and 0 for other events.
    virtual const uint8* getSysexData() const { return sysex; }
    virtual int32 getSysexLength() const { return sysexLength; }

    // The message bytes of the event (for sysex its bytes as they are); at most
    // `capacity` are written. Answers the full length (0 for an empty event).
    int32 getBytes(uint8* out, int32 capacity) const;
    // The length of a message that starts with this status byte, status
    // included: 1 to 3, or 0 for sysex (variable), data bytes and undefined
    // statuses.
    static int32 messageLength(uint8 status);
    // Reads the next complete message from `bytes` (size known): data bytes
    // without a status before them, stray F7s and undefined statuses are
    // skipped; a message cut short by the end of the buffer or by another
    // status byte is dropped. Answers a new event (one reference) or null when
    // nothing complete remains; `consumed` is where the walk stopped.
    static PMidiEvent* read(const uint8* bytes, int32 size, int32& consumed);

    // The length of a system exclusive run that a constructor from bytes takes
    // from `bytes`, which must start at its F0: `length` bytes, or up to and
    // including the first F7 for a length below 1, bounded by the buffer.
    static int32 sysexRunLength(const uint8* bytes, int32 length, int32 bufferSize) QUIVRA_NONBLOCKING;
    // Where the constructor from bytes finds its system exclusive bytes: the
    // first F0 within `length` (or the buffer), and the run from there.
    // Answers the run's length; 0 (start null) without an F0.
    static int32 findSysex(const uint8* bytes, int32 length, int32 bufferSize,
                           const uint8*& start) QUIVRA_NONBLOCKING;

private:
    void setSysex(const uint8* bytes, int32 length);

    uint8* sysex = nullptr;
    int32 sysexLength = 0;
    double extraOffset = 0.0;
    uint8 status;
    uint8 data1;
    uint8 data2;
    uint8 data3 = 0;
    int8 tuning = 0;
    bool tuned = false;
};

// An event that stands for a string of engine events, sent one after the other.
class PMidiStringBase : public PMidiEvent
{
    CM_DECLARE_ABSTRACT_CLASS(PMidiStringBase, PMidiEvent)

    PMidiStringBase() = default;
    PMidiStringBase(const PMidiStringBase& other) = default;

    virtual int32 countEvents() const = 0;
    // No reference added; null outside.
    virtual PEvent* getEventAt(int32 index) const = 0;
};
