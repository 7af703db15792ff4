#pragma once
// A number inside a MIDI message: where its bits lie in the message bytes,
// read from and written into any instance. Editing values place bits in one
// message; compound values work on the two parts of a combined instance.
//
// Bit position p names byte p / 8 and the bit with mask 0x80 >> (p mod 8),
// counting from the most significant bit of byte 0.

#include "base/strings/fstring.h"
#include "midi/devices/midimessageclass.h"

namespace Midi::Message
{

class Instance;
class Creator;

enum ValueTag : int32
{
    kChannelTag = 0,
    kKeyNrTag = 1,
    kOnVelocityTag = 2,
    kOffVelocityTag = 3,
    kPolyPressureTag = 4,
    kProgramNrTag = 5,
    kMonoPressureTag = 6,
    kPitchBendTag = 7,
    kControlNrTag = 8,
    kControlValue7Tag = 9,
    kControlValue14Tag = 10,
    kMsbControlNrTag = 11,
    kLsbControlNrTag = 12,
    kNrpnNrTag = 13,
    kRpnNrTag = 14,
    kNoTag = 10000,
};

// The type bit of the number a message carries for a parameter.
constexpr uint32 kDataValueType = 0x100;

// The kind name of a tag ("Channel", "Key Nr", ...); null for another tag.
const char* getValueTagName(int32 tag);

class Value : public CmObject
{
    MIDI_QUALIFIED_CLASS_IDENTITY(Value, CmObject, "Midi::Message::Value")

public:
    virtual bool getValue(const Instance& instance, int32& number) const = 0;
    virtual bool setValue(Instance& instance, int32 number) const = 0;
    bool clearValue(Instance& instance) const { return setValue(instance, 0); }
    // (1 << bit count) - 1, computed in 64 bits and kept in 32.
    virtual int32 getMax() const;
    virtual int32 getMin() const { return 0; }
    virtual int8 getBitCount() const = 0;
    virtual uint32 getType() const = 0;
    virtual int32 getTag() const = 0;
};

class EditingValue : public Value
{
    MIDI_QUALIFIED_CLASS_IDENTITY(EditingValue, Value, "Midi::Message::EditingValue")

public:
    // Same object, or equal bit counts and equal positions of every bit.
    virtual bool isSameLayout(const EditingValue* other) const;
    // -1 when bit k has no position.
    virtual int32 getBitPosition(int8 k) const = 0;
    virtual bool isCompatible(const EditingValue*) const { return true; }
    virtual int32 getEditBitCount() const { return 0; }
    virtual int32 getEditBitPosition(int8) const { return 0; }
    virtual int32 countEditRows() const { return 0; }
    virtual bool getEditRow(int32, int32&, FString&) const { return false; }
    // The bit-layout editor of the value in the creator's message (a new
    // reference); none for a value whose layout is not edited.
    virtual CmObject* createEditor(CmObject*, Creator*) { return nullptr; }
    virtual const FString& getUserName() const { return FString::emptyString(); }
    virtual void setUserName(const Veltraxon::ConstString&) {}
};

// Every bit at a position of its own (up to 64 bits).
class GeneralValue : public EditingValue
{
    MIDI_QUALIFIED_CLASS(GeneralValue, EditingValue, "Midi::Message::GeneralValue")
    MIDI_MESSAGE_STORED

public:
    static constexpr int32 kMaxBits = 64;

    GeneralValue();

    bool getValue(const Instance& instance, int32& number) const override;
    bool setValue(Instance& instance, int32 number) const override;
    int8 getBitCount() const override { return bits; }
    uint32 getType() const override { return type; }
    int32 getTag() const override { return tag; }
    int32 getBitPosition(int8 k) const override;
    int32 getEditBitCount() const override { return bits; }
    int32 getEditBitPosition(int8 k) const override { return getBitPosition(k); }
    int32 countEditRows() const override;
    bool getEditRow(int32 row, int32& byteIndex, FString& text) const override;
    const FString& getUserName() const override { return userName; }
    void setUserName(const Veltraxon::ConstString& text) override { userName = text; }
    // A MidiGeneralValueController.
    CmObject* createEditor(CmObject* context, Creator* creator) override;

    // Refused above 64 bits; new bits are placed below the previous ones.
    bool setBitCount(int32 count);
    // For reading stored values: a count outside 0..64 is refused.
    bool setLayout(uint32 newType, int32 newTag, int8 count, const int32* positions);
    void setBitPosition(int32 k, int32 position);

private:
    uint32 type = 0;
    int32 tag = kNoTag;
    int8 bits = 0;
    int32 bitPos[kMaxBits] = {};
    FString userName;
};

// A number cut into chunks of BitsPerByte bits, least significant chunk first,
// chunk i in the low bits of byte Pos[i].
class SimpleValue : public EditingValue
{
    MIDI_QUALIFIED_CLASS(SimpleValue, EditingValue, "Midi::Message::SimpleValue")
    MIDI_MESSAGE_STORED

public:
    static constexpr int32 kMaxBits = 28;

    SimpleValue();
    SimpleValue(int8 bits, int8 bitsPerByte, uint32 type, int32 tag, int32 pos0, int32 pos1 = -1, int32 pos2 = -1,
                int32 pos3 = -1);

    bool getValue(const Instance& instance, int32& number) const override;
    bool setValue(Instance& instance, int32 number) const override;
    int8 getBitCount() const override { return bits; }
    uint32 getType() const override { return type; }
    int32 getTag() const override { return tag; }
    int32 getBitPosition(int8 k) const override;
    int32 getEditBitCount() const override { return bits; }
    int32 getEditBitPosition(int8 k) const override { return getBitPosition(k); }
    int32 countEditRows() const override;
    bool getEditRow(int32 row, int32& byteIndex, FString& text) const override;
    const FString& getUserName() const override { return userName; }
    void setUserName(const Veltraxon::ConstString& text) override { userName = text; }

    int8 getBitsPerByte() const { return bitsPerByte; }
    int32 getPos(int32 i) const { return i >= 0 && i < 4 ? pos[i] : -1; }
    // The byte of chunk i; tells nobody.
    void setPos(int32 i, int32 position)
    {
        if (i >= 0 && i < 4) pos[i] = position;
    }
    // A MidiSimpleValueController.
    CmObject* createEditor(CmObject* context, Creator* creator) override;
    bool setBitCount(int32 count);
    bool setBitsPerByte(int32 count);
    // For reading stored values.
    void setLayout(uint32 newType, int32 newTag, int8 count, int8 perByte, const int32* positions);

private:
    uint32 type = 0;
    int32 tag = kNoTag;
    int8 bits = 0;
    int8 bitsPerByte = 0;
    int32 pos[4] = {-1, -1, -1, -1};
    FString userName;
};

// Another editing value seen from byte Offset on.
class OffsetPositionValue : public EditingValue
{
    MIDI_QUALIFIED_CLASS(OffsetPositionValue, EditingValue, "Midi::Message::OffsetPositionValue")
    MIDI_MESSAGE_STORED

public:
    explicit OffsetPositionValue(EditingValue* value = nullptr, uint32 offset = 0);
    OffsetPositionValue(const OffsetPositionValue& other);
    OffsetPositionValue& operator=(const OffsetPositionValue&) = delete;
    ~OffsetPositionValue() override;

    bool getValue(const Instance& instance, int32& number) const override;
    bool setValue(Instance& instance, int32 number) const override;
    int8 getBitCount() const override;
    uint32 getType() const override;
    int32 getTag() const override;
    int32 getBitPosition(int8 k) const override;

    EditingValue* getValueObject() const { return value; }
    uint32 getOffset() const { return offset; }

private:
    uint32 offset;
    EditingValue* value;
};

// Value1 in Message1 carries the high bits, Value2 in Message2 the low ones.
class CombinedValue : public Value
{
    MIDI_QUALIFIED_CLASS(CombinedValue, Value, "Midi::Message::CombinedValue")
    MIDI_MESSAGE_STORED

public:
    CombinedValue(Value* value1 = nullptr, Value* value2 = nullptr, uint32 type = 0, int32 tag = kNoTag);
    CombinedValue(const CombinedValue& other);
    CombinedValue& operator=(const CombinedValue&) = delete;
    ~CombinedValue() override;

    bool getValue(const Instance& instance, int32& number) const override;
    bool setValue(Instance& instance, int32 number) const override;
    int8 getBitCount() const override;
    uint32 getType() const override { return type; }
    int32 getTag() const override { return tag; }

    Value* getValue1() const { return value1; }
    Value* getValue2() const { return value2; }

private:
    uint32 type;
    int32 tag;
    Value* value1;
    Value* value2;
};

// One number found twice: in Message1 by Value1 and in Message2 by Value2.
class MultiOccuranceValue : public Value
{
    MIDI_QUALIFIED_CLASS(MultiOccuranceValue, Value, "Midi::Message::MultiOccuranceValue")
    MIDI_MESSAGE_STORED

public:
    MultiOccuranceValue(Value* value1 = nullptr, Value* value2 = nullptr, uint32 type = 0);
    MultiOccuranceValue(const MultiOccuranceValue& other);
    MultiOccuranceValue& operator=(const MultiOccuranceValue&) = delete;
    ~MultiOccuranceValue() override;

    bool getValue(const Instance& instance, int32& number) const override;
    bool setValue(Instance& instance, int32 number) const override;
    int8 getBitCount() const override;
    uint32 getType() const override { return type; }
    int32 getTag() const override;

    Value* getValue1() const { return value1; }
    Value* getValue2() const { return value2; }

private:
    uint32 type;
    Value* value1;
    Value* value2;
};

// A value of one part of a combined instance (Flags bit 0: Message1).
class AliasValue : public Value
{
    MIDI_QUALIFIED_CLASS(AliasValue, Value, "Midi::Message::AliasValue")
    MIDI_MESSAGE_STORED

public:
    explicit AliasValue(Value* value = nullptr, uint32 flags = 1, uint32 type = 0, int32 tag = -1);
    AliasValue(const AliasValue& other);
    AliasValue& operator=(const AliasValue&) = delete;
    ~AliasValue() override;

    bool getValue(const Instance& instance, int32& number) const override;
    bool setValue(Instance& instance, int32 number) const override;
    int8 getBitCount() const override;
    uint32 getType() const override { return type; }
    int32 getTag() const override;

    Value* getValueObject() const { return value; }
    uint32 getFlags() const { return flags; }

private:
    uint32 type;
    Value* value;
    uint32 flags;
    int32 tag;
};

} // namespace Midi::Message
