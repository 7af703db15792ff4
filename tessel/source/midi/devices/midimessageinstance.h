#pragma once
// The byte side of the device definitions: an instance is the bytes of one
// concrete MIDI message; an identified instance also knows the creator that
// built or recognised it. Incoming engine events are read through a wrapper;
// outgoing messages travel to the engine as a string of engine events.

#include "midi/devices/midimessageclass.h"
#include "midi/pmidievent.h"

#include <vector>

class PMidiString;

namespace Midi::Message
{

class Creator;
class Value;

class Instance : public CmObject
{
    MIDI_QUALIFIED_CLASS_IDENTITY(Instance, CmObject, "Midi::Message::Instance")

public:
    // 0 outside the message.
    virtual uint8 getByte(uint32 index) const = 0;
    virtual uint32 getSize() const = 0;
    // False outside the message or when the instance is read-only.
    virtual bool setByte(uint32 index, uint8 byte) = 0;
    // Without a buffer the size; else count bytes from offset, copied only when
    // they lie inside the message.
    virtual uint32 getBytes(uint8* buffer, uint32 offset, uint32 count) const;

    // Byte by byte, unsigned; on a common prefix the shorter is smaller.
    int32 compare(const CmObject* other) const override;
};

class Buffer : public Instance
{
    MIDI_QUALIFIED_CLASS_IDENTITY(Buffer, Instance, "Midi::Message::Buffer")
};

class BufferImp : public Buffer
{
    MIDI_QUALIFIED_CLASS(BufferImp, Buffer, "Midi::Message::BufferImp")

public:
    // A length of 0 makes no array; without bytes the array is zeroed.
    BufferImp(const uint8* bytes = nullptr, uint32 length = 0);
    // count bytes of `source` from `start` (a negative count: to its end);
    // empty when they do not lie inside it.
    BufferImp(const Instance& source, int32 start, int32 count);
    BufferImp(const BufferImp& other);
    BufferImp& operator=(const BufferImp&) = delete;

    uint8 getByte(uint32 index) const override;
    uint32 getSize() const override { return static_cast<uint32>(bytes.size()); }
    bool setByte(uint32 index, uint8 byte) override;

private:
    std::vector<uint8> bytes;
};

// A read-only view of one engine event; it must not outlive the event.
class PEventBufferWrapper : public Buffer
{
    MIDI_QUALIFIED_CLASS(PEventBufferWrapper, Buffer, "Midi::Message::PEventBufferWrapper")

public:
    enum Kind : int32
    {
        kShortEvent = 0,
        kSysexEvent = 1,
        kOtherEvent = 2,
    };

    explicit PEventBufferWrapper(PEvent* event = nullptr);

    uint8 getByte(uint32 index) const override;
    uint32 getSize() const override;
    bool setByte(uint32, uint8) override { return false; }
    int32 getKind() const { return kind; }

private:
    PEvent* event;
    int32 kind;
};

class IdentifiedInstance : public Instance
{
    MIDI_QUALIFIED_CLASS_IDENTITY(IdentifiedInstance, Instance, "Midi::Message::IdentifiedInstance")
    MIDI_MESSAGE_STORED

public:
    // Through the creator; 0 or none without one.
    virtual int32 countValues() const;
    virtual Value* getValueAt(int32 index) const;
    virtual Value* findValueByTag(int32 tag) const;
    // Where the message was recognised in its source.
    virtual uint32 getPosition() const = 0;

    // Bytes first; on equal bytes the instance whose creator has more values
    // sorts first.
    int32 compare(const CmObject* other) const override;

    // Not counted: registries and the built-in set keep creators alive longer.
    Creator* getCreator() const { return creator; }
    void setCreator(Creator* value) { creator = value; }

protected:
    Creator* creator = nullptr;
};

class SimpleIdentifiedInstance : public IdentifiedInstance
{
    MIDI_QUALIFIED_CLASS(SimpleIdentifiedInstance, IdentifiedInstance, "Midi::Message::SimpleIdentifiedInstance")
    MIDI_MESSAGE_STORED

public:
    SimpleIdentifiedInstance() = default;
    // Keeps the creator and the bytes; position 0.
    SimpleIdentifiedInstance(const SimpleIdentifiedInstance& other);
    SimpleIdentifiedInstance& operator=(const SimpleIdentifiedInstance&) = delete;

    uint8 getByte(uint32 index) const override;
    uint32 getSize() const override { return static_cast<uint32>(bytes.size()); }
    bool setByte(uint32 index, uint8 byte) override;
    uint32 getPosition() const override { return position; }

    // The run of `source` recognised by `creator`: count bytes from start (a
    // negative count: to the end; clamped to what remains). False without creator.
    bool assign(Creator* creator, const Instance& source, int32 start, int32 count);

private:
    std::vector<uint8> bytes;
    uint32 position = 0;
};

// Message1's bytes followed by Message2's.
class CombinedIdentifiedInstance : public IdentifiedInstance
{
    MIDI_QUALIFIED_CLASS(CombinedIdentifiedInstance, IdentifiedInstance,
                         "Midi::Message::CombinedIdentifiedInstance")
    MIDI_MESSAGE_STORED

public:
    CombinedIdentifiedInstance() = default;
    // Each part is copied.
    CombinedIdentifiedInstance(const CombinedIdentifiedInstance& other);
    CombinedIdentifiedInstance& operator=(const CombinedIdentifiedInstance&) = delete;
    ~CombinedIdentifiedInstance() override;

    uint8 getByte(uint32 index) const override;
    uint32 getSize() const override;
    bool setByte(uint32 index, uint8 byte) override;
    uint32 getPosition() const override;

    // Refused without creator, when parts are held already, or for a missing
    // or empty part.
    bool init(Creator* creator, IdentifiedInstance* first, IdentifiedInstance* second);
    IdentifiedInstance* getMessage1() const { return message1; }
    IdentifiedInstance* getMessage2() const { return message2; }

private:
    IdentifiedInstance* message1 = nullptr;
    IdentifiedInstance* message2 = nullptr;
};

// A view of Message from byte Offset on; it has no creator of its own.
class OffsetIdentifiedInstance : public IdentifiedInstance
{
    MIDI_QUALIFIED_CLASS(OffsetIdentifiedInstance, IdentifiedInstance, "Midi::Message::OffsetIdentifiedInstance")
    MIDI_MESSAGE_STORED

public:
    explicit OffsetIdentifiedInstance(IdentifiedInstance* message = nullptr, uint32 offset = 0);
    // Shares the message.
    OffsetIdentifiedInstance(const OffsetIdentifiedInstance& other);
    OffsetIdentifiedInstance& operator=(const OffsetIdentifiedInstance&) = delete;
    ~OffsetIdentifiedInstance() override;

    uint8 getByte(uint32 index) const override;
    // 0 when the offset lies beyond the message.
    uint32 getSize() const override;
    bool setByte(uint32 index, uint8 byte) override;
    uint32 getPosition() const override { return 0; }
    int32 countValues() const override { return 0; }
    Value* getValueAt(int32) const override { return nullptr; }
    Value* findValueByTag(int32) const override { return nullptr; }

    IdentifiedInstance* getMessage() const { return message; }
    uint32 getOffset() const { return offset; }

private:
    IdentifiedInstance* message;
    uint32 offset;
};

// One engine string of the identified messages of `messages` (other objects
// and empty messages skipped), every event at `time`; none when a message
// does not convert. Checksums are applied first.
PMidiString* convertToMidiString(const std::vector<CmObject*>& messages, double time);

// An identified message on its way to the MIDI output: its engine events are
// built once, on the first question about them.
class PIdentifiedStringEvent : public PMidiStringBase
{
    MIDI_QUALIFIED_CLASS(PIdentifiedStringEvent, PMidiStringBase, "Midi::Message::PIdentifiedStringEvent")

public:
    explicit PIdentifiedStringEvent(IdentifiedInstance* message = nullptr);
    // Shares the message and the events.
    PIdentifiedStringEvent(const PIdentifiedStringEvent& other);
    PIdentifiedStringEvent& operator=(const PIdentifiedStringEvent&) = delete;
    ~PIdentifiedStringEvent() override;

    int32 countEvents() const override;
    PEvent* getEventAt(int32 index) const override;

    IdentifiedInstance* getMessage() const { return message; }
    // Builds the events when the device manager exists and none are built yet.
    void prepare() const;

private:
    IdentifiedInstance* message;
    mutable PMidiString* events = nullptr;
    mutable bool prepared = false;
};

} // namespace Midi::Message
