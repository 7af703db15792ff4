#pragma once
// A creator describes one kind of MIDI message: which bits of which bytes are
// fixed, which carry values, and which checksum closes it. It builds the
// message for sending (every value 0) and recognises it in incoming bytes.
// Combined creators pair two creators (the MSB and LSB messages of one 14-bit
// quantity); named creators give a creator a name and a tag and are shared
// through the device manager's registry.

#include "base/strings/fstring.h"
#include "midi/devices/midimessageclass.h"
#include "midi/devices/midimessageinstance.h"

#include <vector>

namespace Midi::Message
{

class Value;
class EditingValue;

class Checksum : public CmObject
{
    MIDI_QUALIFIED_CLASS_IDENTITY(Checksum, CmObject, "Midi::Message::Checksum")

public:
    virtual bool apply(Instance& instance) const = 0;
    virtual bool verify(const Instance& instance) const = 0;
};

// The published system-exclusive checksum with its header rules.
class RolandChecksum : public Checksum
{
    MIDI_QUALIFIED_CLASS(RolandChecksum, Checksum, "Midi::Message::RolandChecksum")

public:
    // False when no checksum applies; else the first summed byte and the
    // length (-1: open, up to the byte before the closing status).
    static bool findRange(const Instance& instance, uint32& start, int32& length);
    // The checksum and the index it goes to.
    static uint8 sum(const Instance& instance, uint32 start, int32 length, uint32& position);

    bool apply(Instance& instance) const override;
    bool verify(const Instance& instance) const override;
};

struct TemplateByte
{
    uint8 value = 0;
    uint8 mask = 0;
};

class Creator : public CmObject
{
    MIDI_QUALIFIED_CLASS_IDENTITY(Creator, CmObject, "Midi::Message::Creator")
    MIDI_MESSAGE_STORED

public:
    explicit Creator(Checksum* checksum = nullptr);
    Creator(const Creator& other);
    Creator& operator=(const Creator&) = delete;
    ~Creator() override;

    // A new reference; with `fresh` false the creator's shared instance.
    virtual IdentifiedInstance* createInstance(bool fresh) = 0;
    // A new reference to the occurrence-th recognised message, or null.
    virtual IdentifiedInstance* findInstance(const Instance& source, int32 occurrence) = 0;
    virtual bool getTemplateByte(uint32 index, TemplateByte& pair) const = 0;
    virtual uint32 getTemplateSize() const = 0;
    virtual int32 countValues() const;
    // A negative index appends.
    virtual bool addValue(Value* value, int32 index);
    virtual bool removeValue(int32 index);
    virtual Value* getValueAt(int32 index) const;
    virtual Value* findValueByTag(int32 tag) const;
    virtual bool hasChannelValue() const = 0;

    // Every recognised message in the order findInstance counts them (new
    // references), found in one pass where the creator allows it.
    virtual void findAllInstances(const Instance& source, std::vector<IdentifiedInstance*>& found);

    // Ordered by the instances they build.
    int32 compare(const CmObject* other) const override;

    // The n-th value whose type marks the number the message carries.
    Value* getDataValue(int32 n) const;
    Checksum* getChecksum() const { return checksum; }
    void setChecksum(Checksum* value);
    // Whether a value list was ever made (an emptied list still counts).
    bool hasValueList() const { return valueListMade; }

protected:
    std::vector<Value*> values;
    bool valueListMade = false;
    Checksum* checksum = nullptr;
};

class SimpleCreator : public Creator
{
    MIDI_QUALIFIED_CLASS(SimpleCreator, Creator, "Midi::Message::SimpleCreator")
    MIDI_MESSAGE_STORED

public:
    SimpleCreator() = default;
    // Copies the pairs and clears every value bit its mask does not fix.
    SimpleCreator(const TemplateByte* pairs, uint32 size, Checksum* checksum = nullptr);
    SimpleCreator(const SimpleCreator& other);
    SimpleCreator& operator=(const SimpleCreator&) = delete;
    ~SimpleCreator() override;

    IdentifiedInstance* createInstance(bool fresh) override;
    IdentifiedInstance* findInstance(const Instance& source, int32 occurrence) override;
    void findAllInstances(const Instance& source, std::vector<IdentifiedInstance*>& found) override;
    bool getTemplateByte(uint32 index, TemplateByte& pair) const override;
    uint32 getTemplateSize() const override { return static_cast<uint32>(pairs.size()); }
    // Only editing values; their bits become free in the template.
    bool addValue(Value* value, int32 index) override;
    bool hasChannelValue() const override;

    // Fixes the value's bits to `number` and drops the value.
    bool fixValue(Value* value, int32 number);
    bool isEquivalent(const SimpleCreator& other) const;
    // For reading stored templates; the checksum rule is applied again.
    void setTemplate(const TemplateByte* newPairs, uint32 size);
    // With a checksum and at least 4 bytes the byte before the last is free
    // but for its top bit.
    void applyChecksumRule();

private:
    // The start of the next match at or after `start`, or -1.
    int32 findMatch(const Instance& source, uint32 size, uint32 start) const;

    std::vector<TemplateByte> pairs;
    IdentifiedInstance* cachedInstance = nullptr;
};

class CombinedCreator : public Creator
{
    MIDI_QUALIFIED_CLASS(CombinedCreator, Creator, "Midi::Message::CombinedCreator")
    MIDI_MESSAGE_STORED

public:
    enum TypeBits : uint32
    {
        kFirstBeforeSecond = 1,
        kTouching = 2,
        kNoStatusBetween = 4,
        kOneRun = 8,
    };

    CombinedCreator(uint32 type = 0, Creator* filter1 = nullptr, Creator* filter2 = nullptr,
                    Checksum* checksum = nullptr);
    CombinedCreator(const CombinedCreator& other);
    CombinedCreator& operator=(const CombinedCreator&) = delete;
    ~CombinedCreator() override;

    IdentifiedInstance* createInstance(bool fresh) override;
    IdentifiedInstance* findInstance(const Instance& source, int32 occurrence) override;
    void findAllInstances(const Instance& source, std::vector<IdentifiedInstance*>& found) override;
    bool getTemplateByte(uint32 index, TemplateByte& pair) const override;
    uint32 getTemplateSize() const override;
    bool hasChannelValue() const override;

    uint32 getType() const { return type; }
    Creator* getFilter1() const { return filter1; }
    Creator* getFilter2() const { return filter2; }
    // For reading stored creators: takes a reference to each.
    void setFilters(uint32 newType, Creator* first, Creator* second);

private:
    // Visits the accepted pairs in order until `visit` answers false.
    template <typename Visit>
    void visitPairs(const Instance& source, Visit&& visit);

    uint32 type;
    Creator* filter1;
    Creator* filter2;
    IdentifiedInstance* cachedInstance = nullptr;
};

class NamedCreator : public Creator
{
    MIDI_QUALIFIED_CLASS(NamedCreator, Creator, "Midi::Message::NamedCreator")
    MIDI_MESSAGE_STORED

public:
    NamedCreator();
    // A copy of `source` (a simple creator) with `value` fixed to `number`.
    NamedCreator(Creator* source, const Veltraxon::ConstString& name, Value* value, int32 number, int32 tag);
    NamedCreator(Creator* filter, const Veltraxon::ConstString& name, int32 tag);
    NamedCreator(const NamedCreator& other);
    NamedCreator& operator=(const NamedCreator&) = delete;
    ~NamedCreator() override;

    IdentifiedInstance* createInstance(bool fresh) override;
    IdentifiedInstance* findInstance(const Instance& source, int32 occurrence) override;
    void findAllInstances(const Instance& source, std::vector<IdentifiedInstance*>& found) override;
    bool getTemplateByte(uint32 index, TemplateByte& pair) const override;
    uint32 getTemplateSize() const override;
    int32 countValues() const override;
    bool addValue(Value* value, int32 index) override;
    bool removeValue(int32 index) override;
    Value* getValueAt(int32 index) const override;
    Value* findValueByTag(int32 tag) const override;
    bool hasChannelValue() const override;

    const FString& getInfo() const { return info; }
    void setInfo(const Veltraxon::ConstString& text) { info = text; }
    Creator* getFilter() const { return filter; }
    void setFilter(Creator* value);
    int32 getTag() const { return tag; }
    void setTag(int32 value) { tag = value; }

private:
    void registerWithManager();

    FString info;
    Creator* filter = nullptr;
    int32 tag = -1;
};

bool areCreatorsEquivalent(const Creator* a, const Creator* b);

// Each byte as two upper-case hex digits, separated by blanks ("B0 07 00").
void formatMessageHex(const Instance& instance, FString& text);

// The value that ties the channel of messages (tag 0); set by the built-in set.
Value* getBuiltInChannelValue();
void setBuiltInChannelValue(Value* value);

} // namespace Midi::Message
