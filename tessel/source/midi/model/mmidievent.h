#pragma once
// The MIDI events of a part: notes, poly pressure, controllers, program
// changes, aftertouch, pitch bend and system exclusive, each a document event
// (MEvent) that plug-ins see as Veltraxon::IMidiEvent.
//
// An event keeps its start in the domain of the part that holds it and the
// message as a channel and three data bytes (a note's third byte is its
// note-off velocity). Only notes have a length of their own; every other kind
// reaches to the next event of the same kind in the part (the next value of
// the same controller), or "for ever" (kOpenLength) when there is none. A
// note also remembers where it was before quantizing: its initial start is
// start + initialStartOffset, its initial length length + initialLengthOffset.
// Plain setters make the new place the initial one; the KeepingOrigin setters
// move the note and keep the initial place.
//
// A system exclusive event shares its bytes (a PSysexChunk) with its copies
// and the engine events made from it.
//
// Each kind is registered under its class name with a class version, which
// the binary form consults when it reads, and seven kinds can be made by
// plug-ins through the host classes under fixed identifiers. The undoable
// setters behind IMidiEvent hand a command to a collecting project edit; the
// command layer installs how that command is made (setEditCommandMaker).
//
// GUI thread, like the rest of the document; the players read the events and
// hand the engine copies made by createEngineEvent.

#include "midi/model/imidievent.h"
#include "model/events/mevent.h"

class MCommand;
class PMidiEvent;
class PSysexChunk;

class MMidiEvent : public MEvent, public Veltraxon::IMidiEvent
{
    CM_DECLARE_ABSTRACT_CLASS(MMidiEvent, MEvent)

    // Set on every MIDI event.
    static constexpr uint32 kMidiEventFlag = 0x200;
    // The length of a kind without length that has no next event of its kind.
    static constexpr double kOpenLength = 2147483647.0;

    // The fields the undoable setters change.
    enum Field : int32
    {
        kChannelField = 0,
        kData1Field = 1,
        kData2Field = 2,
        kData3Field = 3,
    };
    // Makes the undoable command that sets a field of an event held by the
    // node; null when it cannot.
    using EditCommandMaker = MCommand* (*)(MMidiEvent* event, MDataNode* node, int32 field, int32 value);

    MMidiEvent();
    // Start and the four bytes; the event part as MEvent copies it.
    MMidiEvent(const MMidiEvent& other);
    ~MMidiEvent() override;

    // IMidiEvent as well as the event's own interfaces.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    // Kinds without a length of their own ignore it.
    void setLength(double /*value*/) override {}
    // To the start of the next event of the kind; kOpenLength without one.
    double getLength() const override;
    bool isEditable() override { return true; }
    int32 getVertical() const override { return 0; }
    void setVertical(int32 value) override { data1 = static_cast<uint8>(value); }
    bool isPointEvent() const override { return true; }
    bool isMidiEvent() const override { return true; }
    // "midi", then the event's kinds.
    bool isKindOf(const char8* kind) const override;

    // ----- Own virtual operations, in slot order -----
    // The translated display name of the kind.
    virtual const char16* getTypeName() const = 0;
    // Whether a chase pass takes the event: mode 0 unless the MIDI setup's
    // chase filter drops its status, mode 1 program changes only (while the
    // first-pass program chase is on), any other mode always.
    virtual bool isChaseEvent(int32 mode) const;
    int32 getChannel() override { return channel; }
    // Values from 16 on (unsigned) are ignored.
    virtual void setChannel(int32 value);
    // The kind's type code: its status nibble without channel.
    int32 getStatus() override = 0;
    int32 getData1() override { return data1; }
    virtual void setData1(uint8 value) { data1 = value; }
    int32 getData2() override { return data2; }
    virtual void setData2(uint8 value) { data2 = value; }
    int32 getData3() override { return data3; }
    virtual void setData3(uint8 value) { data3 = value; }
    // The value view: data2 by default (0-127, not centred).
    virtual int32 getValue() const { return data2; }
    virtual void setValue(int32 value) { data2 = static_cast<uint8>(value); }
    virtual int32 getMaxValue() const { return 127; }
    virtual float getNormalizedValue() const
    {
        return static_cast<float>(getValue()) / static_cast<float>(getMaxValue());
    }
    virtual bool isCentered() const { return false; }
    // The nearest event of exactly this class after (before) this one in its
    // list; the kinds that address a note or controller also need the same
    // data1. Null when none.
    virtual MMidiEvent* findNextOfKind() const;
    virtual MMidiEvent* findPreviousOfKind() const;
    // The undoable setters: with a project edit that is not in mode 2 the
    // change becomes a command of the edit (2 when the context gives no
    // MContext or no command can be made); otherwise it is made at once.
    virtual tresult editChannel(Veltraxon::FUnknown* context, int32 value, Veltraxon::FUnknown* edit);
    virtual tresult editData1(Veltraxon::FUnknown* context, int32 value, Veltraxon::FUnknown* edit);
    virtual tresult editData2(Veltraxon::FUnknown* context, int32 value, Veltraxon::FUnknown* edit);
    virtual tresult editData3(Veltraxon::FUnknown* context, int32 value, Veltraxon::FUnknown* edit);
    // Takes over start and the four bytes (a note also its length and
    // offsets) of another event; the event part's flags as a copy has them.
    virtual void assign(const MMidiEvent& other);

    // ----- IMidiEvent setters -----
    tresult setChannel(Veltraxon::FUnknown* context, int32 value, Veltraxon::FUnknown* edit) override
    {
        return editChannel(context, value, edit);
    }
    tresult setData1(Veltraxon::FUnknown* context, int32 value, Veltraxon::FUnknown* edit) override
    {
        return editData1(context, value, edit);
    }
    tresult setData2(Veltraxon::FUnknown* context, int32 value, Veltraxon::FUnknown* edit) override
    {
        return editData2(context, value, edit);
    }
    tresult setData3(Veltraxon::FUnknown* context, int32 value, Veltraxon::FUnknown* edit) override
    {
        return editData3(context, value, edit);
    }

    // ----- The value view around the centre -----
    // The maximum * 0.5 + 0.5, truncated: 64, or 8192 for pitch bend.
    int32 getCenterValue() const { return static_cast<int32>(getMaxValue() * 0.5 + 0.5); }
    int32 getSignedValue() const { return getValue() - getCenterValue(); }
    void setSignedValue(int32 value) { setValue(getCenterValue() + value); }

    // ----- Factories -----
    // A new event of the kind for a status value (112 chord, 128 and 144
    // note, 160, 176, 192, 208, 224, 240 without chunk); null for any other.
    static MMidiEvent* createForStatus(int32 status);
    // A document event of an engine event: a note-off becomes a note of
    // velocity 0; null for a status without a kind.
    static MMidiEvent* createFromEngineEvent(const PMidiEvent& event);
    // An engine event of this event, for the caller; null for a system
    // exclusive event without bytes.
    virtual PMidiEvent* createEngineEvent() const;

    // The command layer installs its maker; answers the one installed before.
    static EditCommandMaker setEditCommandMaker(EditCommandMaker maker);

protected:
    // The part every kind writes first: start, the three bytes, the flags and
    // the attribute list (flags from class version 1, the list from 2).
    bool writeMidiBinary(FArchive& archive);
    bool readMidiBinary(FArchive& archive);
    tresult edit(Veltraxon::FUnknown* context, int32 field, int32 value, Veltraxon::FUnknown* edit);
    void setField(int32 field, int32 value);

    double start = -1.0;
    uint8 channel = 0;
    uint8 data1 = 0;
    uint8 data2 = 0;
    uint8 data3 = 0;
};

class MMidiNote : public MMidiEvent
{
    CM_DECLARE_CLASS(MMidiNote, MMidiEvent)

    static constexpr uint8 kDefaultNoteOffVelocity = 64;

    MMidiNote(uint8 pitch = 0, uint8 velocity = 0);
    MMidiNote(const MMidiNote& other) = default;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    // The new place becomes the initial one.
    void setStart(double value) override
    {
        start = value;
        initialStartOffset = 0.0;
    }
    void setLength(double value) override
    {
        length = value;
        initialLengthOffset = 0.0;
    }
    double getLength() const override { return length; }
    int32 getVertical() const override { return data1; }
    bool isPointEvent() const override { return false; }
    // The initial start offset is the event's extra value, which moves keep.
    double getExtraValue() const override { return initialStartOffset; }
    void setExtraValue(double value) override { initialStartOffset = value; }
    // Joins a plain note (not a chord or scale event) into a copy of the
    // earlier of the two that ends where the later end lies.
    MEvent* glue(MContext* context, MEvent* other) override;
    const char16* getTypeName() const override;
    int32 getStatus() override { return 0x90; }
    void assign(const MMidiEvent& other) override;

    double getInitialStartOffset() const { return initialStartOffset; }
    void setInitialStartOffset(double value) { initialStartOffset = value; }
    double getInitialLengthOffset() const { return initialLengthOffset; }
    void setInitialLengthOffset(double value) { initialLengthOffset = value; }
    // Move or size the note while start + initialStartOffset (length +
    // initialLengthOffset) stays where it was.
    void setStartKeepingOrigin(double value);
    void setLengthKeepingOrigin(double value);

protected:
    // The note's own fields after the event part.
    bool writeNoteFields(FArchive& archive);
    bool readNoteFields(FArchive& archive);

    double length = 0.0;
    double initialStartOffset = 0.0;
    double initialLengthOffset = 0.0;
};

class MMidiPolyPressure : public MMidiEvent
{
    CM_DECLARE_CLASS(MMidiPolyPressure, MMidiEvent)

    MMidiPolyPressure(uint8 pitch = 0, uint8 pressure = 0);
    MMidiPolyPressure(const MMidiPolyPressure& other) = default;

    int32 getVertical() const override { return data1; }
    const char16* getTypeName() const override;
    int32 getStatus() override { return 0xA0; }
    MMidiEvent* findNextOfKind() const override;
    MMidiEvent* findPreviousOfKind() const override;
};

class MMidiController : public MMidiEvent
{
    CM_DECLARE_CLASS(MMidiController, MMidiEvent)

    static constexpr uint8 kPanController = 10;

    MMidiController(uint8 controller = 0, uint8 value = 0);
    MMidiController(const MMidiController& other) = default;

    const char16* getTypeName() const override;
    int32 getStatus() override { return 0xB0; }
    bool isCentered() const override { return data1 == kPanController; }
    MMidiEvent* findNextOfKind() const override;
    MMidiEvent* findPreviousOfKind() const override;
};

class MMidiProgramChange : public MMidiEvent
{
    CM_DECLARE_CLASS(MMidiProgramChange, MMidiEvent)

    explicit MMidiProgramChange(uint8 program = 0);
    MMidiProgramChange(const MMidiProgramChange& other) = default;

    const char16* getTypeName() const override;
    int32 getStatus() override { return 0xC0; }
    int32 getValue() const override { return data1; }
    void setValue(int32 value) override { data1 = static_cast<uint8>(value); }
};

class MMidiAfterTouch : public MMidiEvent
{
    CM_DECLARE_CLASS(MMidiAfterTouch, MMidiEvent)

    explicit MMidiAfterTouch(uint8 pressure = 0);
    MMidiAfterTouch(const MMidiAfterTouch& other) = default;

    const char16* getTypeName() const override;
    int32 getStatus() override { return 0xD0; }
    int32 getValue() const override { return data1; }
    void setValue(int32 value) override { data1 = static_cast<uint8>(value); }
};

class MMidiPitchBend : public MMidiEvent
{
    CM_DECLARE_CLASS(MMidiPitchBend, MMidiEvent)

    MMidiPitchBend(uint8 low = 0, uint8 high = 0);
    MMidiPitchBend(const MMidiPitchBend& other) = default;

    const char16* getTypeName() const override;
    int32 getStatus() override { return 0xE0; }
    // 14 bits: data1 the low seven, data2 the high seven.
    int32 getValue() const override { return data1 + 128 * data2; }
    // Callers pass 0-16383.
    void setValue(int32 value) override
    {
        data1 = static_cast<uint8>(value & 127);
        data2 = static_cast<uint8>(value >> 7);
    }
    int32 getMaxValue() const override { return 16383; }
    bool isCentered() const override { return true; }
};

class MMidiSysex : public MMidiEvent, public Veltraxon::IMidiSysex
{
    CM_DECLARE_CLASS(MMidiSysex, MMidiEvent)

    static constexpr uint8 kSysexChannel = 240;

    // A new, empty chunk.
    MMidiSysex();
    // Shares the chunk (a reference added); null leaves the event without one.
    explicit MMidiSysex(PSysexChunk* chunk);
    // A new chunk with `count` bytes of `bytes`, or up to and including the
    // first F7 for a count below 1; never more than `bufferSize`.
    MMidiSysex(const uint8* bytes, int32 count, int32 bufferSize);
    // Shares the other's chunk.
    MMidiSysex(const MMidiSysex& other);
    ~MMidiSysex() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    const char16* getTypeName() const override;
    // A system exclusive message has no channel: the field keeps 240.
    using MMidiEvent::setChannel;
    void setChannel(int32 /*value*/) override {}
    int32 getStatus() override { return 0xF0; }
    PMidiEvent* createEngineEvent() const override;
    void assign(const MMidiEvent& other) override;

    // ----- Own virtual operations, in slot order -----
    virtual int32 getSysexSize() const;
    // The chunk's content becomes `count` bytes, or, for a count below 1, the
    // bytes up to and including the first F7; `bufferSize` bounds both. False
    // without a chunk.
    virtual bool setSysexData(const uint8* bytes, int32 count, int32 bufferSize);
    virtual bool appendSysexByte(uint8 byte);
    virtual bool appendSysexBytes(const uint8* bytes, int32 count);
    // 0 outside the bytes or without a chunk.
    virtual uint8 getSysexByte(int32 index) const;

    // ----- IMidiSysex -----
    int32 getSize() override { return getSysexSize(); }
    tresult setData(const uint8* bytes, int32 count) override;
    tresult appendByte(uint8 byte) override { return appendSysexByte(byte) ? 0 : 2; }
    tresult appendBytes(const uint8* bytes, int32 count) override
    {
        return appendSysexBytes(bytes, count) ? 0 : 2;
    }
    uint8 getByte(int32 index) override { return getSysexByte(index); }

    // Releases the old chunk and keeps the new one with a reference.
    void setSysexChunk(PSysexChunk* chunk);
    // No reference added; null without one.
    PSysexChunk* getSysexChunk() const { return chunk; }

private:
    PSysexChunk* chunk = nullptr;
};
