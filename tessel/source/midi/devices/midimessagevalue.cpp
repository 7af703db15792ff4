/*
 * Turns bits scattered over the bytes of a MIDI message into a number and back. GeneralValue and
 * SimpleValue do the bit work through getByte and setByte of the instance; the other concrete
 * values delegate, either through a view that starts at a later byte or by choosing a part of a
 * combined instance. Each getValue sets its result to 0 before anything can fail, so a false
 * return never leaves an old number behind. getMax follows from the bit count and is the upper
 * bound that writes are checked against. Values that wrap others hold a counted reference to them
 * from construction to destruction, and copies share the wrapped objects.
 */
#include "midi/devices/midimessagevalue.h"

#include "midi/devices/midimessageinstance.h"
#include "midi/devices/midivalueeditors.h"

#include <cstdio>

namespace Midi::Message
{

// Value and EditingValue still have pure virtual methods, so they use the abstract form of the
// macro.
MIDI_IMPLEMENT_QUALIFIED_ABSTRACT_CLASS(Value, CmObject, "Midi::Message::Value");
MIDI_IMPLEMENT_QUALIFIED_ABSTRACT_CLASS(EditingValue, Value, "Midi::Message::EditingValue");
MIDI_IMPLEMENT_QUALIFIED_CLASS(GeneralValue, EditingValue, "Midi::Message::GeneralValue");
MIDI_IMPLEMENT_QUALIFIED_CLASS(SimpleValue, EditingValue, "Midi::Message::SimpleValue");
MIDI_IMPLEMENT_QUALIFIED_CLASS(OffsetPositionValue, EditingValue, "Midi::Message::OffsetPositionValue");
MIDI_IMPLEMENT_QUALIFIED_CLASS(CombinedValue, Value, "Midi::Message::CombinedValue");
MIDI_IMPLEMENT_QUALIFIED_CLASS(MultiOccuranceValue, Value, "Midi::Message::MultiOccuranceValue");
MIDI_IMPLEMENT_QUALIFIED_CLASS(AliasValue, Value, "Midi::Message::AliasValue");

// Older files name the value classes by their first names.
static FClass midiValueAlias(Value::classRecord, "MidiValue");
// This old name belongs to EditingValue, although it reads like SimpleValue, whose old name is
// MidiSimpleValue.
static FClass midiEditingValueAlias(EditingValue::classRecord, "MidiSimpleMessageValue");
static FClass midiGeneralValueAlias(GeneralValue::classRecord, "MidiGeneralValue");
static FClass midiSimpleValueAlias(SimpleValue::classRecord, "MidiSimpleValue");
static FClass midiOffsetValueAlias(OffsetPositionValue::classRecord, "MidiOffsetPositionValue");
static FClass midiCombinedValueAlias(CombinedValue::classRecord, "MidiCombinedValue");
static FClass midiMultiValueAlias(MultiOccuranceValue::classRecord, "MidiMultiOccuranceValue");
static FClass midiAliasValueAlias(AliasValue::classRecord, "MidiAliasValue");

namespace
{

// Indexed directly by ValueTag, so the order must match the enum: entry 8, "Control Nr", is
// kControlNrTag.
const char* const kMidiValueTagNames[] = {
    "Channel",    "Key Nr",     "On Velocity",          "Off Velocity",          "Poly Pressure",
    "Program Nr", "Mono Pressure", "Pitch Bend",        "Control Nr",            "Control Value (7Bit)",
    "Control Value (14Bit)", "MSB Control Nr", "LSB Control Nr", "NRPN Nr", "RPN Nr",
};

// The low `bits` bits set, in 64 bits so that any count up to 64 is exact.
uint64 midiValueMask(int32 bits)
{
    if (bits <= 0)
        return 0;
    // Shifting a 64-bit number by 64 is undefined in C++, so full width is a case of its own. 7
    // bits give 0x7F.
    return bits >= 64 ? ~uint64(0) : (uint64(1) << bits) - 1;
}

// Position 9 is byte 1 with mask 0x40, and position 15 is byte 1 with mask 0x01. Callers rule out
// negative positions first.
bool midiValueBit(const Instance& instance, int32 position)
{
    return (instance.getByte(static_cast<uint32>(position / 8)) & (0x80 >> (position % 8))) != 0;
}

// Reads the byte, changes one bit and writes it back, so the other seven bits survive. The result
// is whatever setByte reports.
bool midiValueWriteBit(Instance& instance, int32 position, bool on)
{
    const uint32 index = static_cast<uint32>(position / 8);
    const uint8 mask = static_cast<uint8>(0x80 >> (position % 8));
    const uint8 old = instance.getByte(index);
    return instance.setByte(index, on ? uint8(old | mask) : uint8(old & ~mask));
}

// Both parts of a combined instance, or none.
const CombinedIdentifiedInstance* midiValueCombined(const Instance& instance)
{
    // The class test must come before the static_cast, which checks nothing itself.
    if (!instance.isA("Midi::Message::CombinedIdentifiedInstance"))
        return nullptr;
    const auto* combined = static_cast<const CombinedIdentifiedInstance*>(&instance);
    return combined->getMessage1() && combined->getMessage2() ? combined : nullptr;
}

// The instance seen from byte `start` on; writes reach the instance.
class MidiShiftedInstance : public Instance
{
public:
    // Keeps only a reference to the target, so the view must not outlive it. The values here
    // create it on the stack for a single call.
    MidiShiftedInstance(Instance& target, uint32 start) : target(target), start(start) {}
    uint8 getByte(uint32 index) const override
    {
        // The sum is formed in 64 bits because a 32-bit one could wrap round to a low byte of the
        // target. An index past the range reads as 0.
        return static_cast<uint64>(index) + start > UINT32_MAX ? 0 : target.getByte(index + start);
    }
    uint32 getSize() const override
    {
        const uint32 size = target.getSize();
        // With 5 bytes and start 2 the view has 3 bytes. A start at or past the end gives 0
        // instead of an unsigned wrap to a huge size, and the range checks of the viewed value
        // rely on that.
        return size > start ? size - start : 0;
    }
    bool setByte(uint32 index, uint8 byte) override
    {
        return static_cast<uint64>(index) + start <= UINT32_MAX && target.setByte(index + start, byte);
    }

private:
    Instance& target;
    uint32 start;
};

// Takes a reference in addition to the caller's, which stays the caller's to release. Every
// constructor that stores a value pairs this with midiValueDrop in the destructor; null is
// accepted by both.
void midiValueHold(Value* value)
{
    if (value)
        value->addRef();
}

void midiValueDrop(Value* value)
{
    if (value)
        value->release();
}

} // namespace

const char* getValueTagName(int32 tag)
{
    // The lower bound matters because the tag is signed. kNoTag, 10000, lies above the table and
    // gives null.
    if (tag >= 0 && tag < static_cast<int32>(std::size(kMidiValueTagNames)))
        return kMidiValueTagNames[tag];
    return nullptr;
}

int32 Value::getMax() const
{
    // 7 bits give 127 and 14 bits give 16383. From 32 bits on the mask no longer fits a positive
    // int32, so the result stays at 0x7FFFFFFF.
    const uint64 mask = midiValueMask(getBitCount());
    return mask > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32>(mask);
}

bool EditingValue::isSameLayout(const EditingValue* other) const
{
    if (other == this)
        return true;
    // isCompatible is virtual and may answer differently from each side, so both are asked.
    if (!other || !isCompatible(other) || !other->isCompatible(this))
        return false;
    const int8 count = getBitCount();
    if (count != other->getBitCount())
        return false;
    // Only positions are compared, not classes, types or tags. A SimpleValue with 7 bits in byte 1
    // has positions 15 down to 9 and so equals a GeneralValue with those same positions.
    for (int8 k = 0; k < count; ++k)
        if (getBitPosition(k) != other->getBitPosition(k))
            return false;
    return true;
}

GeneralValue::GeneralValue() = default;

int32 GeneralValue::getBitPosition(int8 k) const { return k >= 0 && k < bits ? bitPos[k] : -1; }

bool GeneralValue::getValue(const Instance& instance, int32& number) const
{
    number = 0;
    if (bits < 1)
        return false;
    uint32 result = 0;
    const uint32 size = instance.getSize();
    for (int32 k = 0; k < bits; ++k)
    {
        const int32 p = bitPos[k];
        // Position 0 counts as unplaced, since it is what unset entries of bitPos hold. One bit
        // that is unplaced or past the end of the message fails the whole read, even a bit above
        // 31 that would add nothing to the number.
        if (p <= 0 || static_cast<uint32>(p / 8) >= size)
            return false;
        // Bits beyond the 32 of a number have no place in it.
        if (k < 32 && midiValueBit(instance, p))
            result |= uint32(1) << k;
    }
    number = static_cast<int32>(result);
    return true;
}

bool GeneralValue::setValue(Instance& instance, int32 number) const
{
    // Only the upper bound is tested. A 32-bit value can read back as a negative number, and its
    // bit pattern can be written again this way.
    if (bits < 1 || number > getMax())
        return false;
    const uint32 size = instance.getSize();
    const uint32 word = static_cast<uint32>(number);
    for (int32 k = 0; k < bits; ++k)
    {
        const int32 p = bitPos[k];
        if (p <= 0 || static_cast<uint32>(p / 8) >= size)
            return false;
        // Bits from 32 up have no source in the number and are written as 0; the test also keeps
        // the shift below the width of the word.
        const bool on = k < 32 && ((word >> k) & 1) != 0;
        if (!midiValueWriteBit(instance, p, on))
            return false;
    }
    return true;
}

// One row for each distinct byte, counted at the lowest bit that lies in it. Positions 15, 14 and
// 23 lie in bytes 1, 1 and 2 and make two rows.
int32 GeneralValue::countEditRows() const
{
    int32 rows = 0;
    for (int32 k = 0; k < bits; ++k)
    {
        bool seen = false;
        for (int32 j = 0; j < k && !seen; ++j)
            seen = bitPos[j] / 8 == bitPos[k] / 8;
        if (!seen)
            ++rows;
    }
    return rows;
}

// Describes one byte as eight cells from its most significant bit down, each holding the number of
// the value bit there or a dash. Seven bits at 15 down to 9 give byte 1 and "-,6,5,4,3,2,1,0".
// Rows are numbered in the order their bytes first appear from bit 0 up, by the same test as in
// countEditRows; the two must stay in step.
bool GeneralValue::getEditRow(int32 row, int32& byteIndex, FString& text) const
{
    byteIndex = -1;
    text.assign("");
    int32 found = -1;
    for (int32 k = 0; k < bits && byteIndex < 0; ++k)
    {
        bool seen = false;
        for (int32 j = 0; j < k && !seen; ++j)
            seen = bitPos[j] / 8 == bitPos[k] / 8;
        // found advances only on a byte not met before, so a negative row or one past the last
        // never matches and the call returns false.
        if (!seen && ++found == row)
            byteIndex = bitPos[k] / 8;
    }
    if (byteIndex < 0)
        return false;
    for (int32 cell = 0; cell < 8; ++cell)
    {
        if (cell > 0)
            text.append(",");
        const int32 position = byteIndex * 8 + cell;
        int32 owner = -1;
        // If several bits share a position, the lowest-numbered one is shown.
        for (int32 k = 0; k < bits && owner < 0; ++k)
            if (bitPos[k] == position)
                owner = k;
        if (owner < 0)
        {
            text.append("-");
            continue;
        }
        char number[8];
        std::snprintf(number, sizeof number, "%d", static_cast<int>(owner));
        text.append(number);
    }
    return true;
}

bool GeneralValue::setBitCount(int32 count)
{
    if (count < 0 || count > kMaxBits)
        return false;
    for (int32 k = 0; k < count; ++k)
    {
        // Bits already in use and placed keep their positions. An entry at or above the old count
        // is placed anew, even if it holds a number left from before.
        if (bitPos[k] > 0 && k < bits)
            continue;
        if (k == 0)
        {
            // Position 15 is the least significant bit of byte 1, the first byte after the status
            // byte.
            bitPos[0] = 15;
            continue;
        }
        const int32 previous = bitPos[k - 1];
        // A remainder of 1 is mask 0x40, the top data bit of a MIDI byte. Going down by 2 there
        // skips mask 0x80, which marks status bytes: 17 is followed by 15, while 15 is followed by
        // 14.
        int32 next = previous - (previous % 8 == 1 ? 2 : 1);
        // 9 is the lowest place given out, which keeps new bits out of byte 0; after 9 the next
        // new bit gets 9 again.
        bitPos[k] = next < 9 ? 9 : next;
    }
    bits = static_cast<int8>(count);
    changed(1);
    return true;
}

// Copies all 64 entries whatever the count, so a non-null array must hold that many. Null leaves
// every bit unplaced. Unlike setBitCount, this does not call changed.
bool GeneralValue::setLayout(uint32 newType, int32 newTag, int8 count, const int32* positions)
{
    if (count < 0 || count > kMaxBits)
        return false;
    type = newType;
    tag = newTag;
    bits = count;
    for (int32 k = 0; k < kMaxBits; ++k)
        bitPos[k] = positions ? positions[k] : 0;
    return true;
}

// Accepts any k below 64, even above the present bit count, and does not call changed.
void GeneralValue::setBitPosition(int32 k, int32 position)
{
    if (k >= 0 && k < kMaxBits)
        bitPos[k] = position;
}

CmObject* GeneralValue::createEditor(CmObject*, Creator* creator)
{
    return new MidiGeneralValueController(this, creator);
}

SimpleValue::SimpleValue() = default;

// Stores its arguments unchecked; getValue and setValue test the chunk width when used. A negative
// position ends the list of chunks.
SimpleValue::SimpleValue(int8 bitCount, int8 perByte, uint32 newType, int32 newTag, int32 pos0, int32 pos1,
                         int32 pos2, int32 pos3)
    : type(newType), tag(newTag), bits(bitCount), bitsPerByte(perByte), pos{pos0, pos1, pos2, pos3}
{
}

CmObject* SimpleValue::createEditor(CmObject*, Creator* creator)
{
    return new MidiSimpleValueController(this, creator);
}

int32 SimpleValue::getBitPosition(int8 k) const
{
    if (k < 0 || k >= bits || bitsPerByte < 1)
        return -1;
    const int32 chunk = k / bitsPerByte;
    if (chunk > 3 || pos[chunk] < 0)
        return -1;
    // Bit 0 of a chunk has mask 0x01, which is position 7 within its byte, and higher bits count
    // down from there. With 7 bits per byte and Pos {2, 1}, bit 8 is bit 1 of chunk 1: 1 * 8 + 7 -
    // 1 = 14.
    return pos[chunk] * 8 + 7 - (k % bitsPerByte);
}

// Walks the chunks from the least significant up. With 14 bits, 7 per byte and bytes 1 and 2
// holding 0x21 and 0x43, the result is 33 + (67 << 7) = 8609.
bool SimpleValue::getValue(const Instance& instance, int32& number) const
{
    number = 0;
    // A chunk has at most 7 bits, the data width of a MIDI byte.
    if (bits < 1 || bitsPerByte < 1 || bitsPerByte > 7)
        return false;
    const uint32 size = instance.getSize();
    int32 remaining = bits;
    int32 width = bits < bitsPerByte ? bits : bitsPerByte;
    uint32 result = 0;
    for (int32 i = 0; i < 4; ++i)
    {
        const int32 q = pos[i];
        if (q >= 0 && static_cast<uint32>(q) >= size)
            return false;
        // A negative position ends the chunks early; the number is then made of those read so far.
        if (q < 0)
            break;
        const uint32 chunk = instance.getByte(static_cast<uint32>(q)) & static_cast<uint32>(midiValueMask(width));
        const int32 shift = i * bitsPerByte;
        if (shift < 32)
            result |= chunk << shift;
        remaining -= bitsPerByte;
        // The last chunk may be narrower than the rest. 10 bits at 7 per byte are read with widths
        // 7 and 3, and then remaining falls below 1 and ends the loop.
        width = width < remaining ? width : remaining;
        if (width < 1)
            break;
    }
    number = static_cast<int32>(result);
    return true;
}

bool SimpleValue::setValue(Instance& instance, int32 number) const
{
    if (number > getMax() || bitsPerByte < 1 || bitsPerByte > 7)
        return false;
    const uint32 size = instance.getSize();
    const uint32 word = static_cast<uint32>(number);
    int32 remaining = bits;
    int32 width = bits < bitsPerByte ? bits : bitsPerByte;
    for (int32 i = 0; i < 4 && pos[i] >= 0 && width >= 1; ++i)
    {
        const uint32 q = static_cast<uint32>(pos[i]);
        if (q >= size)
            return false;
        const uint32 mask = static_cast<uint32>(midiValueMask(width));
        const int32 shift = i * bitsPerByte;
        const uint32 part = shift < 32 ? (word >> shift) & mask : 0;
        // Bits outside the chunk are kept. Writing 5 into the low 4 bits of 0x93 gives 0x95, so a
        // channel can change without disturbing the message kind beside it.
        const uint8 updated = static_cast<uint8>((instance.getByte(q) & ~mask) | part);
        if (!instance.setByte(q, updated))
            return false;
        remaining -= bitsPerByte;
        width = width < remaining ? width : remaining;
    }
    return true;
}

// Counts the leading chunks that have a byte, whatever the bit count is; setBitsPerByte derives
// the new bit count from this.
int32 SimpleValue::countEditRows() const
{
    int32 rows = 0;
    while (rows < 4 && pos[rows] >= 0)
        ++rows;
    return rows;
}

bool SimpleValue::getEditRow(int32 row, int32& byteIndex, FString& text) const
{
    byteIndex = -1;
    text.assign("");
    if (row < 0 || row > 3)
        return false;
    // A row from 0 to 3 succeeds even if its chunk is unused, and byteIndex is then -1.
    byteIndex = pos[row];
    char line[24];
    std::snprintf(line, sizeof line, "%d/%d", static_cast<int>(row), static_cast<int>(bitsPerByte));
    text.assign(line);
    return true;
}

bool SimpleValue::setBitCount(int32 count)
{
    if (count < 1 || count > kMaxBits)
        return false;
    int32 perByte = bitsPerByte < 1 ? 1 : bitsPerByte;
    // Widens the chunks only as far as four of them need: 20 bits at 4 per byte become 5 per byte.
    // The limit of 28 bits is four chunks of 7, so the loop always finds a fit. The width is never
    // reduced here.
    while (count > 4 * perByte && perByte < 7)
        ++perByte;
    bitsPerByte = static_cast<int8>(perByte);
    // Index of the last chunk needed: 14 bits at 7 per byte give 1, and 15 bits give 2. Chunks
    // above it lose their byte below, so that countEditRows agrees with the new count.
    const int32 last = (count - 1) / perByte;
    for (int32 i = 0; i < 4; ++i)
    {
        if (i > last)
        {
            pos[i] = -1;
            continue;
        }
        if (pos[i] >= 0)
            continue;
        if (i == 0)
            pos[i] = 1;
        else
            pos[i] = pos[i - 1] - 1 == 0 ? 1 : pos[i - 1] - 1;
    }
    bits = static_cast<int8>(count);
    changed(1);
    return true;
}

bool SimpleValue::setBitsPerByte(int32 count)
{
    if (count < 1 || count > 7)
        return false;
    // The bit count becomes whole chunks in all rows in use. Two rows going from 7 to 4 bits per
    // byte give 8 bits, and a partly filled last chunk becomes full. At most 4 * 7 = 28, within
    // int8.
    bits = static_cast<int8>(count * countEditRows());
    bitsPerByte = static_cast<int8>(count);
    changed(1);
    return true;
}

// A non-null array must hold four positions; null leaves every chunk without a byte. The count and
// chunk width are stored unchecked, and changed is not called.
void SimpleValue::setLayout(uint32 newType, int32 newTag, int8 count, int8 perByte, const int32* positions)
{
    type = newType;
    tag = newTag;
    bits = count;
    bitsPerByte = perByte;
    for (int32 i = 0; i < 4; ++i)
        pos[i] = positions ? positions[i] : -1;
}

OffsetPositionValue::OffsetPositionValue(EditingValue* viewed, uint32 start) : offset(start), value(viewed)
{
    midiValueHold(value);
}

// The copy shares the viewed value and needs a reference of its own, because both destructors will
// release one.
OffsetPositionValue::OffsetPositionValue(const OffsetPositionValue& other)
    : EditingValue(other), offset(other.offset), value(other.value)
{
    midiValueHold(value);
}

OffsetPositionValue::~OffsetPositionValue() { midiValueDrop(value); }

// Without a viewed value the bit count is 0, which makes getMax 0 as well.
int8 OffsetPositionValue::getBitCount() const { return value ? value->getBitCount() : 0; }

uint32 OffsetPositionValue::getType() const { return value ? value->getType() : 0; }

int32 OffsetPositionValue::getTag() const { return value ? value->getTag() : kNoTag; }

int32 OffsetPositionValue::getBitPosition(int8 k) const
{
    if (!value)
        return -1;
    const int32 position = value->getBitPosition(k);
    // Each byte of offset adds 8 positions: 15 with offset 3 becomes 39, the lowest bit of byte 4.
    // Position 0 counts as none, as in GeneralValue.
    return position >= 1 ? position + 8 * static_cast<int32>(offset) : -1;
}

bool OffsetPositionValue::getValue(const Instance& instance, int32& number) const
{
    number = 0;
    if (!value)
        return false;
    // A read never writes, so the view may stand on the instance itself.
    const MidiShiftedInstance view(const_cast<Instance&>(instance), offset);
    return value->getValue(view, number);
}

bool OffsetPositionValue::setValue(Instance& instance, int32 number) const
{
    if (!value)
        return false;
    MidiShiftedInstance view(instance, offset);
    // The viewed value works with its own byte numbers and does its own range checks; the view
    // adds the offset on each access.
    return value->setValue(view, number);
}

CombinedValue::CombinedValue(Value* first, Value* second, uint32 newType, int32 newTag)
    : type(newType), tag(newTag), value1(first), value2(second)
{
    midiValueHold(value1);
    midiValueHold(value2);
}

CombinedValue::CombinedValue(const CombinedValue& other)
    : Value(other), type(other.type), tag(other.tag), value1(other.value1), value2(other.value2)
{
    midiValueHold(value1);
    midiValueHold(value2);
}

CombinedValue::~CombinedValue()
{
    midiValueDrop(value1);
    midiValueDrop(value2);
}

int8 CombinedValue::getBitCount() const
{
    if (!value1 || !value2)
        return 0;
    // Both parts must exist for there to be any bits, so getValue refuses a half-built value
    // through this count.
    return static_cast<int8>(value1->getBitCount() + value2->getBitCount());
}

bool CombinedValue::getValue(const Instance& instance, int32& number) const
{
    number = 0;
    const CombinedIdentifiedInstance* combined = midiValueCombined(instance);
    if (!combined || !value1 || !value2 || getBitCount() < 1)
        return false;
    int32 high = 0;
    int32 low = 0;
    if (!value1->getValue(*combined->getMessage1(), high) || !value2->getValue(*combined->getMessage2(), low))
        return false;
    const int32 lowBits = value2->getBitCount();
    // The low part fills the bits below lowBits and the high part goes above: high 67 and low 33
    // with 7 low bits give 8609. If the low part has 32 bits or more, no room is left for the high
    // part in the result.
    const uint64 joined = lowBits >= 32 ? uint64(static_cast<uint32>(low))
                                        : (uint64(static_cast<uint32>(high)) << lowBits) | static_cast<uint32>(low);
    number = static_cast<int32>(static_cast<uint32>(joined));
    return true;
}

bool CombinedValue::setValue(Instance& instance, int32 number) const
{
    const CombinedIdentifiedInstance* combined = midiValueCombined(instance);
    if (!combined || !value1 || !value2 || number > getMax())
        return false;
    const int32 lowBits = value2->getBitCount();
    const uint32 word = static_cast<uint32>(number);
    // The reverse of the join in getValue: 8609 splits into 67 and 33. A 32-bit word must not be
    // shifted by 32 or more, so the high part is 0 in that case.
    const uint32 high = lowBits >= 32 ? 0 : word >> lowBits;
    const uint32 low = word & static_cast<uint32>(midiValueMask(lowBits));
    // The parts are written through the pointers held by the combined instance, high part first;
    // if that fails, the low part is not attempted.
    if (!value1->setValue(*combined->getMessage1(), static_cast<int32>(high)))
        return false;
    return value2->setValue(*combined->getMessage2(), static_cast<int32>(low));
}

MultiOccuranceValue::MultiOccuranceValue(Value* first, Value* second, uint32 newType)
    : type(newType), value1(first), value2(second)
{
    midiValueHold(value1);
    midiValueHold(value2);
}

MultiOccuranceValue::MultiOccuranceValue(const MultiOccuranceValue& other)
    : Value(other), type(other.type), value1(other.value1), value2(other.value2)
{
    midiValueHold(value1);
    midiValueHold(value2);
}

MultiOccuranceValue::~MultiOccuranceValue()
{
    midiValueDrop(value1);
    midiValueDrop(value2);
}

// Both parts carry the same number, so the widths are not added as in CombinedValue; the first one
// stands for both.
int8 MultiOccuranceValue::getBitCount() const { return value1 && value2 ? value1->getBitCount() : 0; }

int32 MultiOccuranceValue::getTag() const
{
    // A tag is reported only if both parts agree on it.
    if (!value1 || !value2 || value1->getTag() != value2->getTag())
        return kNoTag;
    return value1->getTag();
}

bool MultiOccuranceValue::getValue(const Instance& instance, int32& number) const
{
    number = 0;
    const CombinedIdentifiedInstance* combined = midiValueCombined(instance);
    if (!combined || !value1 || !value2 || getBitCount() < 1)
        return false;
    int32 first = 0;
    int32 second = 0;
    // Two different numbers count as a failed read. 3 in both messages gives 3, while 3 and 4 give
    // false with number at 0.
    if (!value1->getValue(*combined->getMessage1(), first) || !value2->getValue(*combined->getMessage2(), second) ||
        first != second)
        return false;
    number = first;
    return true;
}

bool MultiOccuranceValue::setValue(Instance& instance, int32 number) const
{
    const CombinedIdentifiedInstance* combined = midiValueCombined(instance);
    if (!combined || !value1 || !value2 || number > getMax())
        return false;
    if (!value1->setValue(*combined->getMessage1(), number))
        return false;
    // Both messages receive the same number, which is what getValue demands when it compares them.
    return value2->setValue(*combined->getMessage2(), number);
}

// Only bit 0 of the flags is kept; it picks Message1 when set and Message2 when clear.
AliasValue::AliasValue(Value* aliased, uint32 newFlags, uint32 newType, int32 newTag)
    : type(newType), value(aliased), flags(newFlags & 1), tag(newTag)
{
    midiValueHold(value);
}

AliasValue::AliasValue(const AliasValue& other)
    : Value(other), type(other.type), value(other.value), flags(other.flags), tag(other.tag)
{
    midiValueHold(value);
}

AliasValue::~AliasValue() { midiValueDrop(value); }

int8 AliasValue::getBitCount() const { return value ? value->getBitCount() : 0; }

int32 AliasValue::getTag() const
{
    // A negative tag, the default, means the tag of the aliased value is used. kNoTag is positive,
    // so passing it hides that tag. The type is not borrowed in this way; getType returns the
    // alias's own.
    if (tag >= 0)
        return tag;
    return value ? value->getTag() : kNoTag;
}

bool AliasValue::getValue(const Instance& instance, int32& number) const
{
    number = 0;
    // midiValueCombined is not used here because it demands both parts, while an alias needs only
    // the one it points at.
    if (!value || !instance.isA("Midi::Message::CombinedIdentifiedInstance"))
        return false;
    const auto* combined = static_cast<const CombinedIdentifiedInstance*>(&instance);
    const IdentifiedInstance* part = (flags & 1) ? combined->getMessage1() : combined->getMessage2();
    return part && value->getValue(*part, number);
}

bool AliasValue::setValue(Instance& instance, int32 number) const
{
    if (!value || !instance.isA("Midi::Message::CombinedIdentifiedInstance"))
        return false;
    const auto* combined = static_cast<const CombinedIdentifiedInstance*>(&instance);
    // Must pick the part by the same flag as getValue, or a number written would not be the one
    // read back.
    IdentifiedInstance* part = (flags & 1) ? combined->getMessage1() : combined->getMessage2();
    return !part || value->setValue(*part, number);
}

} // namespace Midi::Message
