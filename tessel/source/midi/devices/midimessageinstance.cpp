/*
 * Gives engine events, plain byte arrays and recognised messages one indexed byte interface, so
 * comparing, copying and converting need little more than getSize and getByte. Instances keep
 * bytes of their own, read them from an engine event, or forward to other instances that they hold
 * by reference count; creators are held as plain pointers. The base class answers questions about
 * values through the creator set by assign, init or setCreator. On the way out, the first question
 * to PIdentifiedStringEvent runs convertToMidiString, which lets the checksum write into the
 * message itself and then splits the bytes into engine events. Byte changes made after that do not
 * reach events already built.
 */
#include "midi/devices/midimessageinstance.h"

#include "midi/devices/mididevicemanager.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessagevalue.h"
#include "midi/pmidistring.h"
#include "midi/psysexevent.h"

namespace Midi::Message
{

// These names must stay in step with the strings in the isA tests below, which guard the casts in
// the compare methods and in convertToMidiString.
MIDI_IMPLEMENT_QUALIFIED_ABSTRACT_CLASS(Instance, CmObject, "Midi::Message::Instance");
MIDI_IMPLEMENT_QUALIFIED_ABSTRACT_CLASS(Buffer, Instance, "Midi::Message::Buffer");
MIDI_IMPLEMENT_QUALIFIED_CLASS(BufferImp, Buffer, "Midi::Message::BufferImp");
MIDI_IMPLEMENT_QUALIFIED_CLASS(PEventBufferWrapper, Buffer, "Midi::Message::PEventBufferWrapper");
MIDI_IMPLEMENT_QUALIFIED_ABSTRACT_CLASS(IdentifiedInstance, Instance, "Midi::Message::IdentifiedInstance");
MIDI_IMPLEMENT_QUALIFIED_CLASS(SimpleIdentifiedInstance, IdentifiedInstance,
                               "Midi::Message::SimpleIdentifiedInstance");
MIDI_IMPLEMENT_QUALIFIED_CLASS(CombinedIdentifiedInstance, IdentifiedInstance,
                               "Midi::Message::CombinedIdentifiedInstance");
MIDI_IMPLEMENT_QUALIFIED_CLASS(OffsetIdentifiedInstance, IdentifiedInstance,
                               "Midi::Message::OffsetIdentifiedInstance");
MIDI_IMPLEMENT_QUALIFIED_CLASS(PIdentifiedStringEvent, PMidiStringBase, "Midi::Message::PIdentifiedStringEvent");

// Older files name the instance classes by their first names.
static FClass midiInstanceAlias(IdentifiedInstance::classRecord, "MidiKnownMessage");
static FClass midiSimpleInstanceAlias(SimpleIdentifiedInstance::classRecord, "MidiSimpleKnownMessage");
static FClass midiCombinedInstanceAlias(CombinedIdentifiedInstance::classRecord, "MidiCombinedKnownMessage");
static FClass midiOffsetInstanceAlias(OffsetIdentifiedInstance::classRecord, "MidiOffsetKnownMessage");

// The range is all or nothing: on a 3-byte message, offset 1 with count 2 copies two bytes, while
// offset 1 with count 3 copies none and returns 0.
uint32 Instance::getBytes(uint8* buffer, uint32 offset, uint32 count) const
{
    const uint32 size = getSize();
    if (!buffer)
        return size;
    // Added in 64 bits, because a large offset plus count could wrap in 32 bits to a small number
    // and pass the test.
    if (static_cast<uint64>(offset) + count > size)
        return 0;
    for (uint32 i = 0; i < count; ++i)
        buffer[i] = getByte(offset + i);
    return count;
}

int32 Instance::compare(const CmObject* other) const
{
    if (other == this)
        return 0;
    // Objects that are not instances are left to the base ordering; the cast below relies on this
    // test.
    if (!other || !other->isA("Midi::Message::Instance"))
        return CmObject::compare(other);
    const auto* that = static_cast<const Instance*>(other);
    const uint32 mine = getSize();
    const uint32 theirs = that->getSize();
    const uint32 common = mine < theirs ? mine : theirs;
    for (uint32 i = 0; i < common; ++i)
    {
        const uint8 a = getByte(i);
        const uint8 b = that->getByte(i);
        if (a != b)
            return a < b ? -1 : 1;
    }
    // Reached only when the common bytes are equal: 90 3C against 90 3C 40 gives -1, and two empty
    // instances are equal.
    if (mine == theirs)
        return 0;
    return mine < theirs ? -1 : 1;
}

BufferImp::BufferImp(const uint8* source, uint32 length)
{
    if (length == 0)
        return;
    if (source)
        bytes.assign(source, source + length);
    else
        bytes.assign(length, 0);
}

// From a 6-byte source, start 4 with count -1 takes the last two bytes; start 4 with count 3 would
// end at 7, so the buffer stays empty. SimpleIdentifiedInstance::assign clamps such a range
// instead.
BufferImp::BufferImp(const Instance& source, int32 start, int32 count)
{
    const uint32 size = source.getSize();
    if (size == 0 || start < 0 || static_cast<uint32>(start) >= size)
        return;
    const uint64 from = static_cast<uint64>(start);
    const uint64 length = count < 0 ? size - from : static_cast<uint64>(count);
    if (from + length > size)
        return;
    bytes.resize(static_cast<size_t>(length));
    for (uint64 i = 0; i < length; ++i)
        bytes[static_cast<size_t>(i)] = source.getByte(static_cast<uint32>(from + i));
}

BufferImp::BufferImp(const BufferImp& other) : Buffer(other), bytes(other.bytes) {}

uint8 BufferImp::getByte(uint32 index) const { return index < bytes.size() ? bytes[index] : 0; }

bool BufferImp::setByte(uint32 index, uint8 byte)
{
    if (index >= bytes.size())
        return false;
    bytes[index] = byte;
    return true;
}

// Settles the event's kind once, and the casts in getSize and getByte depend on it. A null event
// stays kOtherEvent, whose size is 0, so getByte returns before touching the pointer. No reference
// is taken.
PEventBufferWrapper::PEventBufferWrapper(PEvent* wrapped) : event(wrapped), kind(kOtherEvent)
{
    if (!event)
        return;
    // The sysex test also accepts derived classes, but the short event must match by exact class
    // name: an object of a class derived from PMidiEvent stays kOtherEvent and reads as empty.
    if (event->isA("PSysexEvent"))
        kind = kSysexEvent;
    else if (std::strcmp(event->className(), "PMidiEvent") == 0)
        kind = kShortEvent;
}

uint32 PEventBufferWrapper::getSize() const
{
    if (kind == kSysexEvent)
        return static_cast<uint32>(static_cast<const PSysexEvent*>(event)->getDataLength());
    if (kind != kShortEvent)
        return 0;
    // The length follows from the status alone. 0x90 counts 4 because getByte serves one more byte
    // for it at index 3; a status not listed makes the event read as empty.
    switch (static_cast<const PMidiEvent*>(event)->getStatus())
    {
    case 0x80:
    case 0xA0:
    case 0xB0:
    case 0xE0:
        return 3;
    case 0x90:
        return 4;
    case 0xC0:
    case 0xD0:
        return 2;
    default:
        return 0;
    }
}

uint8 PEventBufferWrapper::getByte(uint32 index) const
{
    // This test also guards the switch below: index 2 of a two-byte 0xC0 event returns 0 here
    // instead of getData2, and the default case is reached only by index 3 of a 0x90 event.
    if (index >= getSize())
        return 0;
    if (kind == kSysexEvent)
        return static_cast<const PSysexEvent*>(event)->getData()[index];
    const auto* midi = static_cast<const PMidiEvent*>(event);
    switch (index)
    {
    case 0:
        return midi->getStatusByte();
    case 1:
        return midi->getData1();
    case 2:
        return midi->getData2();
    default:
        return midi->getFourthByte();
    }
}

int32 IdentifiedInstance::countValues() const { return creator ? creator->countValues() : 0; }

Value* IdentifiedInstance::getValueAt(int32 index) const { return creator ? creator->getValueAt(index) : nullptr; }

Value* IdentifiedInstance::findValueByTag(int32 tag) const
{
    return creator ? creator->findValueByTag(tag) : nullptr;
}

// The sign is reversed for the value count: with equal bytes, an instance with 2 values compared
// to one with 5 returns 1, so the one with 5 comes first. Instances without a creator count 0 and
// sort last among equals.
int32 IdentifiedInstance::compare(const CmObject* other) const
{
    const int32 bytes = Instance::compare(other);
    if (bytes != 0 || other == this || !other || !other->isA("Midi::Message::IdentifiedInstance"))
        return bytes;
    const int32 mine = countValues();
    const int32 theirs = static_cast<const IdentifiedInstance*>(other)->countValues();
    if (mine == theirs)
        return 0;
    return mine < theirs ? 1 : -1;
}

SimpleIdentifiedInstance::SimpleIdentifiedInstance(const SimpleIdentifiedInstance& other)
    : IdentifiedInstance(other), bytes(other.bytes), position(0)
{
}

uint8 SimpleIdentifiedInstance::getByte(uint32 index) const { return index < bytes.size() ? bytes[index] : 0; }

bool SimpleIdentifiedInstance::setByte(uint32 index, uint8 byte)
{
    if (index >= bytes.size())
        return false;
    bytes[index] = byte;
    return true;
}

// A range that runs over is shortened: for a 10-byte source, start 8 with count 5 keeps 2 bytes. A
// start past the end still succeeds, with no bytes and that start as position.
bool SimpleIdentifiedInstance::assign(Creator* newCreator, const Instance& source, int32 start, int32 count)
{
    if (!newCreator)
        return false;
    const uint32 size = source.getSize();
    const uint32 from = start < 0 ? 0 : static_cast<uint32>(start);
    const uint32 remaining = from < size ? size - from : 0;
    uint32 length = count < 0 ? remaining : static_cast<uint32>(count);
    if (length > remaining)
        length = remaining;
    position = from;
    // Overwrites the old bytes before the source is read, so the source must not be this instance.
    // The clamped length keeps getBytes from refusing the range.
    bytes.assign(length, 0);
    if (length > 0)
        source.getBytes(bytes.data(), from, length);
    creator = newCreator;
    return true;
}

// The parts are cloned so that setByte on the copy leaves the original's parts alone; the creator
// pointer is shared.
CombinedIdentifiedInstance::CombinedIdentifiedInstance(const CombinedIdentifiedInstance& other)
    : IdentifiedInstance(other)
{
    if (other.message1)
        message1 = static_cast<IdentifiedInstance*>(other.message1->clone());
    if (other.message2)
        message2 = static_cast<IdentifiedInstance*>(other.message2->clone());
}

CombinedIdentifiedInstance::~CombinedIdentifiedInstance()
{
    if (message1)
        message1->release();
    if (message2)
        message2->release();
}

// With a 3-byte first part, index 4 reads byte 1 of the second. Unless both parts are held the
// message reads as empty, here as in getSize.
uint8 CombinedIdentifiedInstance::getByte(uint32 index) const
{
    if (!message1 || !message2)
        return 0;
    const uint32 first = message1->getSize();
    return index < first ? message1->getByte(index) : message2->getByte(index - first);
}

uint32 CombinedIdentifiedInstance::getSize() const
{
    if (!message1 || !message2)
        return 0;
    return message1->getSize() + message2->getSize();
}

bool CombinedIdentifiedInstance::setByte(uint32 index, uint8 byte)
{
    if (!message1 || !message2)
        return false;
    const uint32 first = message1->getSize();
    return index < first ? message1->setByte(index, byte) : message2->setByte(index - first, byte);
}

uint32 CombinedIdentifiedInstance::getPosition() const
{
    if (!message1 || !message2)
        return 0;
    // The second part may lie before the first in the source, so the smaller position counts:
    // parts at 9 and 4 give 4.
    const uint32 a = message1->getPosition();
    const uint32 b = message2->getPosition();
    return a < b ? a : b;
}

// Every test comes before the first addRef, so a refused call changes nothing. Parts can be set
// only once, which is why no earlier part has to be released here; the destructor gives both
// references back.
bool CombinedIdentifiedInstance::init(Creator* newCreator, IdentifiedInstance* first, IdentifiedInstance* second)
{
    if (!newCreator || message1 || message2 || !first || !second || first->getSize() == 0 ||
        second->getSize() == 0)
        return false;
    first->addRef();
    second->addRef();
    message1 = first;
    message2 = second;
    creator = newCreator;
    return true;
}

OffsetIdentifiedInstance::OffsetIdentifiedInstance(IdentifiedInstance* viewed, uint32 start)
    : message(viewed), offset(start)
{
    if (message)
        message->addRef();
}

OffsetIdentifiedInstance::OffsetIdentifiedInstance(const OffsetIdentifiedInstance& other)
    : IdentifiedInstance(other), message(other.message), offset(other.offset)
{
    if (message)
        message->addRef();
}

OffsetIdentifiedInstance::~OffsetIdentifiedInstance()
{
    if (message)
        message->release();
}

uint8 OffsetIdentifiedInstance::getByte(uint32 index) const
{
    // Keeps index plus offset from wrapping round to a byte at the front of the message, before
    // the viewed range.
    if (!message || static_cast<uint64>(index) + offset > UINT32_MAX)
        return 0;
    return message->getByte(index + offset);
}

uint32 OffsetIdentifiedInstance::getSize() const
{
    if (!message)
        return 0;
    const uint32 size = message->getSize();
    return size > offset ? size - offset : 0;
}

// Writes through to the viewed message, so its other holders, including copies of this view, see
// the change.
bool OffsetIdentifiedInstance::setByte(uint32 index, uint8 byte)
{
    if (!message || static_cast<uint64>(index) + offset > UINT32_MAX)
        return false;
    return message->setByte(index + offset, byte);
}

namespace
{

// Splits a run of channel messages, where a status may be left out when it repeats. B0 07 64 27 00
// gives B0 07 64, then finds 27 below 0x80, keeps B0 and gives B0 27 00. The caller must pass a
// first byte from 0x80 to 0xEF. On failure, events already added stay in the string, and the
// caller drops it.
bool midiInstanceConvertChannelMessage(const IdentifiedInstance& message, uint32 size, double time,
                                       PMidiString& string)
{
    uint32 i = 1;
    uint8 status = message.getByte(0);
    for (;;)
    {
        const uint8 high = status & 0xF0;
        const bool oneData = high == 0xC0 || high == 0xD0;
        // Checked before the data bytes are read, since getByte would answer 0 for a missing one
        // and a cut-off message would pass as complete.
        if (i + (oneData ? 1 : 2) > size)
            return false;
        auto* event = new PMidiEvent(status, message.getByte(i), oneData ? 0 : message.getByte(i + 1));
        event->setTime(time);
        string.addEvent(event);
        event->release();
        i += oneData ? 1 : 2;
        if (i >= size)
            return i == size;
        const uint8 next = message.getByte(i);
        if (next >= 0x80 && next <= 0xEF)
        {
            status = next;
            ++i;
            // A status with no data after it fails the whole message.
            if (i >= size)
                return false;
        }
        else if (next > 0xEF)
            return false;
    }
}

} // namespace

// Skipped elements leave the result as it stands, while a break discards the whole string,
// including events from earlier messages. If nothing converts, the answer is null, not an empty
// string.
PMidiString* convertToMidiString(const std::vector<CmObject*>& messages, double time)
{
    auto* string = new PMidiString;
    bool converted = false;
    for (CmObject* element : messages)
    {
        if (!element || !element->isA("Midi::Message::IdentifiedInstance"))
            continue;
        auto* message = static_cast<IdentifiedInstance*>(element);
        if (message->getSize() == 0)
            continue;
        // Must come before the bytes are read below, so that the events carry the checksum. It is
        // written into the caller's message, not into a copy.
        if (Creator* creator = message->getCreator(); creator && creator->getChecksum())
            creator->getChecksum()->apply(*message);
        const uint8 status = message->getByte(0);
        const uint32 size = message->getSize();
        if (status < 0x80 || size < 2)
            continue;
        if (status == 0xF0)
        {
            // A sysex is passed over when it holds nothing between F0 and F7 or lacks the closing
            // F7.
            if (size == 2 || message->getByte(size - 1) != 0xF7)
                continue;
            auto* chunk = new PSysexChunk;
            bool filled = chunk->appendByte(0xF0);
            for (uint32 k = 1; k < size && filled; ++k)
                filled = chunk->appendByte(message->getByte(k));
            if (filled)
            {
                auto* sysex = new PSysexEvent(chunk);
                sysex->setTime(time);
                string->addEvent(sysex);
                sysex->release();
                converted = true;
            }
            chunk->release();
            continue;
        }
        // A system status above F0 has no conversion here, so one such message of two or more
        // bytes voids the list; a single byte was already skipped above.
        if (status > 0xF0)
        {
            converted = false;
            break;
        }
        converted = midiInstanceConvertChannelMessage(*message, size, time, *string);
        if (!converted)
            break;
    }
    if (!converted)
    {
        string->release();
        return nullptr;
    }
    string->setTime(time);
    return string;
}

PIdentifiedStringEvent::PIdentifiedStringEvent(IdentifiedInstance* carried) : message(carried)
{
    if (message)
        message->addRef();
}

// Copies the prepared flag along with the events: a copy of a prepared event reuses its result,
// even a null one, while a copy made earlier builds its own events from the shared message.
PIdentifiedStringEvent::PIdentifiedStringEvent(const PIdentifiedStringEvent& other)
    : PMidiStringBase(other), message(other.message), events(other.events), prepared(other.prepared)
{
    if (message)
        message->addRef();
    if (events)
        events->addRef();
}

PIdentifiedStringEvent::~PIdentifiedStringEvent()
{
    if (message)
        message->release();
    if (events)
        events->release();
}

// Although const, this can change the message, because the conversion applies its checksum.
void PIdentifiedStringEvent::prepare() const
{
    // Without a manager the flag stays unset, so a later question tries again.
    if (prepared || !Midi::Device::Manager::getGlobal())
        return;
    // Set before converting, so a failed conversion is not repeated: events stays null,
    // countEvents answers 0 and getEventAt null.
    prepared = true;
    std::vector<CmObject*> list;
    if (message)
        list.push_back(message);
    // The time is read at this moment, so it should be set before the first question about the
    // events.
    events = convertToMidiString(list, getTime());
}

int32 PIdentifiedStringEvent::countEvents() const
{
    prepare();
    return events ? events->countEvents() : 0;
}

PEvent* PIdentifiedStringEvent::getEventAt(int32 index) const
{
    prepare();
    return events ? events->getEventAt(index) : nullptr;
}

} // namespace Midi::Message
