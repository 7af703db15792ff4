/*
 * Describes MIDI messages as byte patterns, finds them in a run of bytes and builds default
 * messages from them. A SimpleCreator holds a value and mask for each byte, a CombinedCreator
 * pairs the matches of two other creators, and a NamedCreator puts a name on one creator and
 * forwards to it. Values added to a SimpleCreator open bits of its pattern, and fixing a value
 * closes them again. Instances that are returned or appended to a list carry a reference that the
 * receiver must release. With createInstance(false) that reference is to one shared instance,
 * which is reset at each such call.
 */
#include "midi/devices/midimessagecreator.h"

#include "midi/devices/mididevicemanager.h"
#include "midi/devices/midimessagevalue.h"

#include <cstdio>

namespace Midi::Message
{

// Statics of one source file are constructed in the order written, so these records stand before
// the aliases that are built from them.
MIDI_IMPLEMENT_QUALIFIED_ABSTRACT_CLASS(Checksum, CmObject, "Midi::Message::Checksum");
MIDI_IMPLEMENT_QUALIFIED_CLASS(RolandChecksum, Checksum, "Midi::Message::RolandChecksum");
MIDI_IMPLEMENT_QUALIFIED_ABSTRACT_CLASS(Creator, CmObject, "Midi::Message::Creator");
MIDI_IMPLEMENT_QUALIFIED_CLASS(SimpleCreator, Creator, "Midi::Message::SimpleCreator");
MIDI_IMPLEMENT_QUALIFIED_CLASS(CombinedCreator, Creator, "Midi::Message::CombinedCreator");
MIDI_IMPLEMENT_QUALIFIED_CLASS(NamedCreator, Creator, "Midi::Message::NamedCreator");

// Older files name the creator classes as message filters.
static FClass midiCreatorAlias(Creator::classRecord, "MidiMessageFilter");
static FClass midiSimpleCreatorAlias(SimpleCreator::classRecord, "MidiSimpleMessageFilter");
static FClass midiCombinedCreatorAlias(CombinedCreator::classRecord, "MidiCombinedMessageFilter");
static FClass midiNamedCreatorAlias(NamedCreator::classRecord, "MidiStandardMessageFilter");

namespace
{

// A borrowed pointer: no reference is taken when it is set, so its owner must keep the value alive
// and reset this before letting go.
Value* midiCreatorBuiltInChannel = nullptr;

// Bits outside the mask are ignored on both sides. With value B0 and mask F0, every byte from B0
// to BF matches; with value 00 and mask 80, every data byte from 00 to 7F does.
bool midiCreatorMatches(uint8 byte, const TemplateByte& pair) { return (byte & pair.mask) == (pair.value & pair.mask); }

// Drops the one reference the list holds on each instance, then empties the list so that no stale
// pointer stays in it.
void midiCreatorReleaseAll(std::vector<IdentifiedInstance*>& found)
{
    for (IdentifiedInstance* instance : found)
        instance->release();
    found.clear();
}

} // namespace

Value* getBuiltInChannelValue() { return midiCreatorBuiltInChannel; }

void setBuiltInChannelValue(Value* value) { midiCreatorBuiltInChannel = value; }

// Replaces the old text; three bytes give "B0 07 64", and an empty message gives an empty string.
void formatMessageHex(const Instance& instance, FString& text)
{
    text.assign("");
    const uint32 size = instance.getSize();
    for (uint32 i = 0; i < size; ++i)
    {
        // Two digits, a space and the terminating zero fill the four characters exactly; the last
        // byte gets no space.
        char digits[4];
        std::snprintf(digits, sizeof digits, i + 1 < size ? "%02X " : "%02X", static_cast<unsigned>(instance.getByte(i)));
        text.append(digits);
    }
}

// --- Roland checksum ---

bool RolandChecksum::findRange(const Instance& instance, uint32& start, int32& length)
{
    // The defaults: sum from byte 5, with a length of -1 telling sum() to find the end itself.
    start = 5;
    length = -1;
    if (instance.getByte(1) != 0x41)
        return true;
    // False means that the message has no checksum: apply() then leaves it alone and verify()
    // accepts it.
    if (instance.getByte(2) == 0x36)
        return false;
    const uint8 model = instance.getByte(3);
    if (model > 0x42)
        return true;
    switch (model)
    {
    case 0x00:
    {
        // Each zero byte from byte 3 on moves the start up by one. With zeros in bytes 3 and 4
        // only, the sum starts at byte 7.
        uint32 zeros = 0;
        const uint32 size = instance.getSize();
        while (3 + zeros < size && instance.getByte(3 + zeros) == 0x00)
            ++zeros;
        start = 5 + zeros;
        return true;
    }
    case 0x14:
    case 0x16:
    case 0x24:
    case 0x2B:
    case 0x35:
    case 0x39:
    case 0x42:
        // Bytes 5 to 8 are summed, which puts the checksum at byte 9.
        length = 4;
        return true;
    case 0x1E:
    case 0x28:
    case 0x2A:
        // Bytes 5 to 10 are summed, which puts the checksum at byte 11.
        length = 6;
        return true;
    default:
        return true;
    }
}

// Returns the 7-bit number that brings the sum up to a multiple of 128, and sets position to the
// byte after the summed range. For 40 00 7F 00 the total is 191, so the result is 65 (hex 41), as
// 191 + 65 = 256.
uint8 RolandChecksum::sum(const Instance& instance, uint32 start, int32 length, uint32& position)
{
    uint32 total = 0;
    if (length >= 0)
    {
        for (int32 i = 0; i < length; ++i)
            total += instance.getByte(start + static_cast<uint32>(i));
        position = start + static_cast<uint32>(length);
    }
    else
    {
        // An open range ends where the byte two places on has its top bit set, since the checksum
        // lies between the last data byte and that status byte. With F7 at byte 10 and a start of
        // 5, the loop adds bytes 5 to 8 and sets position to 9. The 64-bit test keeps k + 2 from
        // wrapping.
        const uint64 size = instance.getSize();
        for (uint32 k = start;; ++k)
        {
            total += instance.getByte(k);
            if (uint64(k) + 2 > size || (instance.getByte(k + 2) & 0x80) != 0)
            {
                position = k + 1;
                break;
            }
        }
    }
    return static_cast<uint8>((0u - total) & 0x7F);
}

// Returns true without writing when the message takes no checksum; otherwise the result is that of
// setByte.
bool RolandChecksum::apply(Instance& instance) const
{
    uint32 start = 0;
    int32 length = 0;
    if (!findRange(instance, start, length))
        return true;
    uint32 position = 0;
    const uint8 checksum = sum(instance, start, length, position);
    return instance.setByte(position, checksum);
}

// Works out range and sum just as apply() does, so a message that apply() has completed verifies
// until one of its bytes changes.
bool RolandChecksum::verify(const Instance& instance) const
{
    uint32 start = 0;
    int32 length = 0;
    if (!findRange(instance, start, length))
        return true;
    uint32 position = 0;
    const uint8 checksum = sum(instance, start, length, position);
    return instance.getByte(position) == checksum;
}

// --- Creator ---

Creator::Creator(Checksum* sum) : checksum(sum)
{
    if (checksum)
        checksum->addRef();
}

// The copy shares the value objects and the checksum instead of cloning them, so it needs a
// reference of its own on each. Sharing also lets fixValue() on a copy recognise a value by its
// pointer.
Creator::Creator(const Creator& other)
    : CmObject(other), values(other.values), valueListMade(other.valueListMade), checksum(other.checksum)
{
    for (Value* value : values)
        value->addRef();
    if (checksum)
        checksum->addRef();
}

Creator::~Creator()
{
    for (Value* value : values)
        value->release();
    if (checksum)
        checksum->release();
}

void Creator::setChecksum(Checksum* value)
{
    // The new reference is taken before the old one is dropped; otherwise setting the same
    // checksum again could destroy it.
    if (value)
        value->addRef();
    if (checksum)
        checksum->release();
    checksum = value;
}

int32 Creator::countValues() const { return static_cast<int32>(values.size()); }

// A negative index appends, an index equal to the count inserts at the end, and a larger one is
// refused.
bool Creator::addValue(Value* value, int32 index)
{
    if (!value || index > countValues())
        return false;
    // Marks the list as made for isEquivalent(), which compares values only when both sides have
    // the mark. removeValue() does not take it back, so an emptied list still counts as made.
    valueListMade = true;
    value->addRef();
    if (index < 0)
        values.push_back(value);
    else
        values.insert(values.begin() + index, value);
    return true;
}

bool Creator::removeValue(int32 index)
{
    if (index < 0 || index >= countValues())
        return false;
    values[static_cast<size_t>(index)]->release();
    values.erase(values.begin() + index);
    return true;
}

Value* Creator::getValueAt(int32 index) const
{
    if (index < 0 || index >= countValues())
        return nullptr;
    return values[static_cast<size_t>(index)];
}

Value* Creator::findValueByTag(int32 tag) const
{
    for (Value* value : values)
        if (value->getTag() == tag)
            return value;
    return nullptr;
}

// Counts only values of the data type, from 0. In a list of one non-data value followed by two
// data values, n = 1 gives the third entry.
Value* Creator::getDataValue(int32 n) const
{
    for (int32 i = 0, seen = 0; i < countValues(); ++i)
    {
        Value* value = getValueAt(i);
        // seen++ is reached only for data values, so the others do not use up a number.
        if (value && (value->getType() & kDataValueType) != 0 && seen++ == n)
            return value;
    }
    return nullptr;
}

// The general form asks for occurrence 0, 1, 2 and so on, and ends only when findInstance()
// returns null. Subclasses that can collect their matches in one pass override it, which avoids a
// new search for each number.
void Creator::findAllInstances(const Instance& source, std::vector<IdentifiedInstance*>& found)
{
    for (int32 i = 0;; ++i)
    {
        IdentifiedInstance* instance = findInstance(source, i);
        if (!instance)
            return;
        found.push_back(instance);
    }
}

// Orders two creators by their default messages. When either has none, as with an empty template,
// the base class's comparison decides.
int32 Creator::compare(const CmObject* other) const
{
    if (other == this)
        return 0;
    if (!other || !other->isA("Midi::Message::Creator"))
        return CmObject::compare(other);
    // Building the shared instance changes only the creators' caches.
    auto* self = const_cast<Creator*>(this);
    auto* that = const_cast<Creator*>(static_cast<const Creator*>(other));
    IdentifiedInstance* mine = self->createInstance(false);
    IdentifiedInstance* theirs = that->createInstance(false);
    int32 result = 0;
    if (mine && theirs)
        result = mine->compare(theirs);
    else
        result = CmObject::compare(other);
    // createInstance() gave a reference even on the shared instance, so both are dropped here
    // while the creators keep theirs.
    if (mine)
        mine->release();
    if (theirs)
        theirs->release();
    return result;
}

// --- SimpleCreator ---

SimpleCreator::SimpleCreator(const TemplateByte* newPairs, uint32 size, Checksum* sum) : Creator(sum)
{
    setTemplate(newPairs, size);
}

// The cached instance is not taken over, because it was built for the other creator.
SimpleCreator::SimpleCreator(const SimpleCreator& other) : Creator(other), pairs(other.pairs) {}

SimpleCreator::~SimpleCreator()
{
    if (cachedInstance)
        cachedInstance->release();
}

void SimpleCreator::setTemplate(const TemplateByte* newPairs, uint32 size)
{
    pairs.clear();
    // A null pointer or a size of 0 leaves the template empty; such a creator matches nothing and
    // builds nothing.
    if (newPairs && size >= 1)
        pairs.assign(newPairs, newPairs + size);
    // Keeps value bits outside the mask at zero, so B5 with mask F0 is stored as B0.
    // createInstance() uses these values as message bytes, and isEquivalent() compares them
    // directly.
    for (TemplateByte& pair : pairs)
        pair.value &= pair.mask;
    applyChecksumRule();
}

// With a checksum, the last byte but one must accept any data byte, since its content depends on
// the others. In a template of 8 that is index 6. Templates shorter than 4 are left as they are.
void SimpleCreator::applyChecksumRule()
{
    if (checksum && pairs.size() >= 4)
        pairs[pairs.size() - 2] = TemplateByte{0x00, 0x80};
}

bool SimpleCreator::getTemplateByte(uint32 index, TemplateByte& pair) const
{
    if (index >= pairs.size())
        return false;
    pair = pairs[index];
    return true;
}

// Returns the shared instance, built on first use, or a new one when fresh is set. In both cases
// the caller owns one reference.
IdentifiedInstance* SimpleCreator::createInstance(bool fresh)
{
    IdentifiedInstance* target = fresh ? nullptr : cachedInstance;
    if (!target)
    {
        if (pairs.empty())
            return nullptr;
        std::vector<uint8> bytes(pairs.size());
        for (size_t i = 0; i < pairs.size(); ++i)
            bytes[i] = pairs[i].value;
        const BufferImp buffer(bytes.data(), static_cast<uint32>(bytes.size()));
        auto* built = new SimpleIdentifiedInstance;
        built->assign(this, buffer, 0, -1);
        target = built;
        if (!fresh)
            cachedInstance = built;
    }
    // The creator keeps the first reference to the shared instance, so the caller needs another; a
    // fresh instance is already the caller's alone.
    if (!fresh)
        target->addRef();
    // Runs for the shared instance at every call, so edits made by an earlier holder do not carry
    // over into the next default message.
    for (Value* value : values)
        value->clearValue(*target);
    // Must be repeated at each call, because NamedCreator puts itself in as creator of this same
    // shared instance.
    target->setCreator(this);
    return target;
}

// Returns the position of the first match at or after start, or -1. The length is 64 bits wide, so
// p + length cannot wrap near the top of the range.
int32 SimpleCreator::findMatch(const Instance& source, uint32 size, uint32 start) const
{
    const uint64 length = pairs.size();
    uint32 p = start;
    for (;;)
    {
        if (length == 0 || p >= size || p + length > size)
            return -1;
        while (p < size && !midiCreatorMatches(source.getByte(p), pairs[0]))
            ++p;
        // The skip above may have moved p too near the end for a whole message, so the room is
        // tested again.
        if (p >= size || p + length > size)
            return -1;
        // The first pair has matched already, so k is at least 1 and a failed try always moves on.
        // For the pattern B0 07 xx in B0 B0 07 64, the try at 0 fails with k = 1 and the next one
        // matches at 1.
        uint32 k = 1;
        while (k < length && midiCreatorMatches(source.getByte(p + k), pairs[k]))
            ++k;
        if (k == length)
            return static_cast<int32>(p);
        // The scan goes on from the byte that did not match.
        p += k;
    }
}

// Occurrences count from 0 and do not overlap; a negative number gives the first. With a 3-byte
// template matching at 0, the search for occurrence 1 starts at byte 3.
IdentifiedInstance* SimpleCreator::findInstance(const Instance& source, int32 occurrence)
{
    const uint32 size = source.getSize();
    const uint32 length = static_cast<uint32>(pairs.size());
    uint32 start = 0;
    for (;;)
    {
        const int32 found = findMatch(source, size, start);
        if (found < 0)
            return nullptr;
        if (occurrence <= 0)
        {
            auto* instance = new SimpleIdentifiedInstance;
            instance->assign(this, source, found, static_cast<int32>(length));
            return instance;
        }
        --occurrence;
        start = static_cast<uint32>(found) + length;
    }
}

// Makes the same walk as findInstance() in one pass, so the entry at n of those added is
// occurrence n. Entries already in the list stay.
void SimpleCreator::findAllInstances(const Instance& source, std::vector<IdentifiedInstance*>& found)
{
    const uint32 size = source.getSize();
    const uint32 length = static_cast<uint32>(pairs.size());
    uint32 start = 0;
    for (;;)
    {
        const int32 at = findMatch(source, size, start);
        if (at < 0)
            return;
        auto* instance = new SimpleIdentifiedInstance;
        instance->assign(this, source, at, static_cast<int32>(length));
        found.push_back(instance);
        start = static_cast<uint32>(at) + length;
    }
}

// Accepts only editing values, since their bit positions tell which template bits vary.
bool SimpleCreator::addValue(Value* value, int32 index)
{
    if (!value || !value->isA("Midi::Message::EditingValue") || index > countValues())
        return false;
    const auto* editing = static_cast<const EditingValue*>(value);
    const int8 bits = editing->getBitCount();
    for (int8 k = 0; k >= 0 && k < bits; ++k)
    {
        // Positions count from the top bit of byte 0: position 12 is byte 1, bit 08. Clearing that
        // mask bit lets the match accept either state, and positions beyond the template are
        // skipped.
        const int32 p = editing->getBitPosition(k);
        if (p < 0 || static_cast<uint32>(p / 8) >= pairs.size())
            continue;
        TemplateByte& pair = pairs[static_cast<size_t>(p / 8)];
        pair.mask = static_cast<uint8>(pair.mask & ~(0x80 >> (p % 8)));
        pair.value &= pair.mask;
    }
    return Creator::addValue(value, index);
}

// Does the reverse of addValue(): the value's bits become a fixed part of the pattern. A number
// outside the value's range returns false and changes nothing.
bool SimpleCreator::fixValue(Value* value, int32 number)
{
    if (!value || number < value->getMin() || number > value->getMax())
        return false;
    if (value->isA("Midi::Message::EditingValue"))
    {
        const auto* editing = static_cast<const EditingValue*>(value);
        const int8 bits = editing->getBitCount();
        for (int8 k = 0; k >= 0 && k < bits; ++k)
        {
            const int32 p = editing->getBitPosition(k);
            if (p < 0 || static_cast<uint32>(p / 8) >= pairs.size())
                continue;
            TemplateByte& pair = pairs[static_cast<size_t>(p / 8)];
            const uint8 bit = static_cast<uint8>(0x80 >> (p % 8));
            pair.mask |= bit;
            // Bit k of the number, counted from the lowest, goes to the value's position k. If
            // bits 0 to 6 lie at positions 15 down to 9, number 7 makes byte 1 read 07 under a
            // mask that now includes 7F. The k < 32 test avoids a shift as wide as the type, which
            // is undefined.
            const bool on = k < 32 && ((static_cast<uint32>(number) >> k) & 1) != 0;
            pair.value = on ? uint8(pair.value | bit) : uint8(pair.value & ~bit);
        }
    }
    for (int32 i = 0; i < countValues(); ++i)
        if (getValueAt(i) == value)
        {
            // A fixed value can no longer vary, so it leaves the list. This release may be the
            // last one, so the value is not used afterwards.
            removeValue(i);
            break;
        }
    return true;
}

bool SimpleCreator::hasChannelValue() const
{
    if (findValueByTag(kChannelTag))
        return true;
    // A channel value is also known by identity with the built-in one; while that is unset, the
    // tag alone decides.
    for (Value* value : values)
        if (midiCreatorBuiltInChannel && value == midiCreatorBuiltInChannel)
            return true;
    return false;
}

bool SimpleCreator::isEquivalent(const SimpleCreator& other) const
{
    // An empty template equals nothing, not even another empty one.
    if (pairs.empty() || pairs.size() != other.pairs.size())
        return false;
    for (size_t i = 0; i < pairs.size(); ++i)
        if (pairs[i].value != other.pairs[i].value || pairs[i].mask != other.pairs[i].mask)
            return false;
    // If either side never had a value added, equal templates are enough.
    if (!valueListMade || !other.valueListMade)
        return true;
    if (countValues() != other.countValues())
        return false;
    for (int32 i = 0; i < countValues(); ++i)
    {
        Value* a = getValueAt(i);
        Value* b = other.getValueAt(i);
        if (a->isA("Midi::Message::EditingValue") && b->isA("Midi::Message::EditingValue") &&
            !static_cast<EditingValue*>(a)->isSameLayout(static_cast<EditingValue*>(b)))
            return false;
    }
    return true;
}

// --- CombinedCreator ---

CombinedCreator::CombinedCreator(uint32 newType, Creator* first, Creator* second, Checksum* sum)
    : Creator(sum), type(newType), filter1(first), filter2(second)
{
    if (filter1)
        filter1->addRef();
    if (filter2)
        filter2->addRef();
    if (filter1 && filter2)
    {
        Value* channel1 = filter1->findValueByTag(kChannelTag);
        Value* channel2 = filter2->findValueByTag(kChannelTag);
        if (channel1 && channel2)
        {
            // One channel number governs both parts.
            auto* tie = new MultiOccuranceValue(channel1, channel2, 0);
            // The list takes its own reference, so the one from new is dropped right after.
            Creator::addValue(tie, -1);
            tie->release();
        }
    }
}

// Any channel tie comes over with the base class's values; building it again would add a second
// one.
CombinedCreator::CombinedCreator(const CombinedCreator& other)
    : Creator(other), type(other.type), filter1(other.filter1), filter2(other.filter2)
{
    if (filter1)
        filter1->addRef();
    if (filter2)
        filter2->addRef();
}

CombinedCreator::~CombinedCreator()
{
    if (cachedInstance)
        cachedInstance->release();
    if (filter1)
        filter1->release();
    if (filter2)
        filter2->release();
}

void CombinedCreator::setFilters(uint32 newType, Creator* first, Creator* second)
{
    // Both new references come before the releases, so a current filter may be passed again or the
    // two may be swapped.
    if (first)
        first->addRef();
    if (second)
        second->addRef();
    if (filter1)
        filter1->release();
    if (filter2)
        filter2->release();
    type = newType;
    filter1 = first;
    filter2 = second;
}

IdentifiedInstance* CombinedCreator::createInstance(bool fresh)
{
    IdentifiedInstance* target = fresh ? nullptr : cachedInstance;
    if (!target)
    {
        // The one-run form depends on bytes found between the parts, so it has no default message.
        if (!filter1 || !filter2 || (type & kOneRun) != 0)
            return nullptr;
        auto* built = new CombinedIdentifiedInstance;
        IdentifiedInstance* first = filter1->createInstance(fresh);
        IdentifiedInstance* second = filter2->createInstance(fresh);
        if (first && second)
            built->init(this, first, second);
        if (first)
            first->release();
        if (second)
            second->release();
        target = built;
        if (!fresh)
            cachedInstance = built;
    }
    if (!fresh)
        target->addRef();
    for (Value* value : values)
        value->clearValue(*target);
    target->setCreator(this);
    return target;
}

// Hands each acceptable pair to visit as a new instance, going through all second parts for one
// first part before the next. visit takes over the reference and returns false to stop the search.
template <typename Visit>
void CombinedCreator::visitPairs(const Instance& source, Visit&& visit)
{
    // An empty value list ends the search too, so a creator that got no channel tie finds nothing
    // until a value is added.
    if (!filter1 || !filter2 || source.getSize() == 0 || values.empty())
        return;
    // Each part's candidates are found once, in the order the search visits them.
    std::vector<IdentifiedInstance*> firsts;
    std::vector<IdentifiedInstance*> seconds;
    filter1->findAllInstances(source, firsts);
    if (!firsts.empty())
        filter2->findAllInstances(source, seconds);
    bool going = true;
    for (size_t i = 0; i < firsts.size() && going; ++i)
        for (size_t j = 0; j < seconds.size() && going; ++j)
        {
            IdentifiedInstance* m1 = firsts[i];
            IdentifiedInstance* m2 = seconds[j];
            const uint64 p1 = m1->getPosition();
            const uint64 p2 = m2->getPosition();
            const uint64 s1 = m1->getSize();
            const uint64 s2 = m2->getSize();
            // The parts may touch but not share a byte: a 3-byte part at 0 goes with one at 3, but
            // not with one at 2.
            const bool disjoint = (p1 < p2 && p1 + s1 <= p2) || (p2 < p1 && p2 + s2 <= p1);
            if (!disjoint)
                continue;
            if ((type & kFirstBeforeSecond) && !(p1 < p2))
                continue;
            // Either part may come first here, unless kFirstBeforeSecond has already ruled that
            // out.
            if ((type & kTouching) && !(p1 + s1 == p2 || p1 == p2 + s2))
                continue;
            if ((type & kNoStatusBetween) && !(type & kTouching))
            {
                // The gap runs from the end of the earlier part to the start of the later one. For
                // 3 bytes at 0 and a part at 5, bytes 3 and 4 must both be below 80. Touching
                // parts have no gap, so they skip this scan.
                const uint64 from = p1 < p2 ? p1 + s1 : p2 + s2;
                const uint64 to = p1 < p2 ? p2 : p1;
                bool clear = true;
                for (uint64 b = from; b < to && clear; ++b)
                    clear = (source.getByte(static_cast<uint32>(b)) & 0x80) == 0;
                if (!clear)
                    continue;
            }
            IdentifiedInstance* result = nullptr;
            if (type & kOneRun)
            {
                // One run from Message1's start to Message2's end.
                if (!m1->isA("Midi::Message::SimpleIdentifiedInstance") ||
                    !m2->isA("Midi::Message::SimpleIdentifiedInstance") || p2 + s2 <= p1)
                    continue;
                // The run includes the bytes in between: parts at 0 and 5, the second 3 bytes
                // long, give one run of 8.
                auto* run = new SimpleIdentifiedInstance;
                run->assign(this, source, static_cast<int32>(p1), static_cast<int32>(p2 + s2 - p1));
                result = run;
            }
            else
            {
                auto* pair = new CombinedIdentifiedInstance;
                pair->init(this, m1, m2);
                result = pair;
            }
            going = visit(result);
        }
    // An early stop ends the loops instead of returning, so the candidates are released on that
    // path as well.
    midiCreatorReleaseAll(firsts);
    midiCreatorReleaseAll(seconds);
}

IdentifiedInstance* CombinedCreator::findInstance(const Instance& source, int32 occurrence)
{
    IdentifiedInstance* chosen = nullptr;
    visitPairs(source, [&](IdentifiedInstance* candidate) {
        // Occurrence 2 lets two candidates go, each released below, and keeps the third, whose
        // reference passes to the caller.
        if (occurrence-- <= 0)
        {
            chosen = candidate;
            return false;
        }
        candidate->release();
        return true;
    });
    return chosen;
}

void CombinedCreator::findAllInstances(const Instance& source, std::vector<IdentifiedInstance*>& found)
{
    visitPairs(source, [&](IdentifiedInstance* candidate) {
        found.push_back(candidate);
        return true;
    });
}

// Indexes run through the first part and on into the second, without any gap: with 3 bytes in
// each, index 4 is byte 1 of the second.
bool CombinedCreator::getTemplateByte(uint32 index, TemplateByte& pair) const
{
    if (!filter1 || !filter2)
        return false;
    const uint32 first = filter1->getTemplateSize();
    if (index < first)
        return filter1->getTemplateByte(index, pair);
    return filter2->getTemplateByte(index - first, pair);
}

uint32 CombinedCreator::getTemplateSize() const
{
    if (!filter1 || !filter2)
        return 0;
    return filter1->getTemplateSize() + filter2->getTemplateSize();
}

bool CombinedCreator::hasChannelValue() const
{
    // Both parts must be present, but a channel value in one of them is enough.
    return filter1 && filter2 && (filter1->hasChannelValue() || filter2->hasChannelValue());
}

// --- NamedCreator ---

NamedCreator::NamedCreator() = default;

NamedCreator::NamedCreator(Creator* source, const Veltraxon::ConstString& name, Value* value, int32 number,
                           int32 newTag)
    : Creator(source ? source->getChecksum() : nullptr), tag(newTag)
{
    if (source && !name.isEmpty() && value && source->isA("Midi::Message::SimpleCreator"))
    {
        // Fixing the value would change the source's pattern, so a clone is changed instead. The
        // reference from clone() passes to filter, hence no addRef.
        auto* copy = static_cast<SimpleCreator*>(source->clone());
        copy->fixValue(value, number);
        filter = copy;
        info = name;
    }
    registerWithManager();
}

// Shares the given creator instead of cloning it, so later changes to that creator show through
// this name.
NamedCreator::NamedCreator(Creator* named, const Veltraxon::ConstString& name, int32 newTag)
    : Creator(named ? named->getChecksum() : nullptr), filter(named), tag(newTag)
{
    if (filter)
    {
        filter->addRef();
        info = name;
    }
    registerWithManager();
}

// Shares the filter and, unlike the other two constructors with a source, does not register the
// new object.
NamedCreator::NamedCreator(const NamedCreator& other)
    : Creator(other), info(other.info), filter(other.filter), tag(other.tag)
{
    if (filter)
        filter->addRef();
}

NamedCreator::~NamedCreator()
{
    if (filter)
        filter->release();
}

// The constructors call this last, so that the manager is given an object whose name and filter
// are already set. Without a global manager nothing is registered.
void NamedCreator::registerWithManager()
{
    if (Midi::Device::Manager* manager = Midi::Device::Manager::getGlobal())
        manager->registerCreator(this);
}

void NamedCreator::setFilter(Creator* value)
{
    if (value)
        value->addRef();
    if (filter)
        filter->release();
    filter = value;
}

// The message reports the named creator instead of the filter behind it. On the shared instance
// this lasts until the filter's next createInstance(false).
IdentifiedInstance* NamedCreator::createInstance(bool fresh)
{
    IdentifiedInstance* instance = filter ? filter->createInstance(fresh) : nullptr;
    if (instance)
        instance->setCreator(this);
    return instance;
}

IdentifiedInstance* NamedCreator::findInstance(const Instance& source, int32 occurrence)
{
    IdentifiedInstance* instance = filter ? filter->findInstance(source, occurrence) : nullptr;
    if (instance)
        instance->setCreator(this);
    return instance;
}

void NamedCreator::findAllInstances(const Instance& source, std::vector<IdentifiedInstance*>& found)
{
    if (!filter)
        return;
    // Only entries added by this call get the new creator; earlier ones may come from other
    // creators.
    const size_t before = found.size();
    filter->findAllInstances(source, found);
    for (size_t i = before; i < found.size(); ++i)
        found[i]->setCreator(this);
}

bool NamedCreator::getTemplateByte(uint32 index, TemplateByte& pair) const
{
    return filter && filter->getTemplateByte(index, pair);
}

uint32 NamedCreator::getTemplateSize() const { return filter ? filter->getTemplateSize() : 0; }

int32 NamedCreator::countValues() const { return filter ? filter->countValues() : 0; }

// Values live in the filter, so adding one here changes the pattern for every named creator that
// shares that filter.
bool NamedCreator::addValue(Value* value, int32 index) { return filter && filter->addValue(value, index); }

bool NamedCreator::removeValue(int32 index) { return filter && filter->removeValue(index); }

Value* NamedCreator::getValueAt(int32 index) const { return filter ? filter->getValueAt(index) : nullptr; }

Value* NamedCreator::findValueByTag(int32 valueTag) const
{
    return filter ? filter->findValueByTag(valueTag) : nullptr;
}

bool NamedCreator::hasChannelValue() const { return filter && filter->hasChannelValue(); }

// Compares what the creators match, not their names. Null equals nothing, and creators of
// different kinds, such as a named one and its own bare filter, are not equivalent.
bool areCreatorsEquivalent(const Creator* a, const Creator* b)
{
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    if (a->isA("Midi::Message::NamedCreator") && b->isA("Midi::Message::NamedCreator"))
        return areCreatorsEquivalent(static_cast<const NamedCreator*>(a)->getFilter(),
                                     static_cast<const NamedCreator*>(b)->getFilter());
    if (a->isA("Midi::Message::CombinedCreator") && b->isA("Midi::Message::CombinedCreator"))
    {
        const auto* x = static_cast<const CombinedCreator*>(a);
        const auto* y = static_cast<const CombinedCreator*>(b);
        // Parts are compared in order, so the same two filters swapped do not count as equivalent
        // unless they are equivalent to each other.
        return areCreatorsEquivalent(x->getFilter1(), y->getFilter1()) &&
               areCreatorsEquivalent(x->getFilter2(), y->getFilter2());
    }
    if (a->isA("Midi::Message::SimpleCreator") && b->isA("Midi::Message::SimpleCreator"))
        return static_cast<const SimpleCreator*>(a)->isEquivalent(*static_cast<const SimpleCreator*>(b));
    return false;
}

} // namespace Midi::Message
