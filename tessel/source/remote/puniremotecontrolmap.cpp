/*
 * A table of control descriptions is used here to turn incoming MIDI bytes into an entry index and
 * a number, and to turn numbers back into MIDI. translate() keeps the unfinished halves of RPN,
 * NRPN and 14-bit controller messages in a state per channel and finds entries through matches();
 * transmit() builds the same formats for sending. While a learn record is set, translate() also
 * notes in it what arrives, and applyLearn() moves that into an entry. addEntry() derives
 * table-wide flags from an entry's data, so entries are filled before they are added. Binary and
 * XML storage and two preset tables complete it.
 */
#include "remote/remotetext.h"
#include "remote/puniremotecontrolmap.h"

#include "base/archive/farchive.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "gui/translation/ulanguage.h"
#include "midi/pmidievent.h"
#include "remote/fremotexml.h"
#include "remote/pmidiremote.h"

#include <algorithm>
#include <string>

CM_IMPLEMENT_CLASS(PUniRemoteControlEntry, CmObject, 1);
CM_IMPLEMENT_CLASS(PUniRemoteControlMap, CmObject, 1);
CM_IMPLEMENT_CLASS(PUniQuickControlMap, PUniRemoteControlMap, 1);
CM_IMPLEMENT_CLASS(PUniStandardMIDIControlMap, PUniRemoteControlMap, 1);

using RemoteText::translated;
using RemoteText::utf8Of;

using Veltraxon::String;

namespace
{


// Whole words joined by "," in Japanese, Chinese and Korean; elsewhere the
// first letters at 0, 2 and 4 of " , , ".
String flagWords(const char16* const words[3], const bool set[3])
{
    String out;
    if (ULanguage::instance().isAsian())
    {
        std::u16string joined;
        for (int i = 0; i < 3; ++i)
        {
            if (i) joined += u",";
            joined += set[i] ? translated(words[i]) : u" ";
        }
        out.assign(joined.c_str());
        return out;
    }
    // An unset flag leaves its space: receive and relative without transmit read "R, ,R" in
    // English.
    char16 letters[] = u" , , ";
    for (int i = 0; i < 3; ++i)
        if (set[i])
        {
            const char16* word = translated(words[i]);
            letters[2 * i] = word && word[0] ? word[0] : u' ';
        }
    out.assign(letters);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Entries

PUniRemoteControlEntry::~PUniRemoteControlEntry()
{
    // Sent from the destructor's body, while the entry's data still exists for whoever reacts.
    changed(2);
}

bool PUniRemoteControlEntry::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    if (!data.name.readBinary(archive)) return false;
    int8 status = 0;
    int8 channel = 0;
    uint16 address = 0;
    uint32 maxValue = 0;
    uint32 flags = 0;
    // The numbers go into locals first, so a short read leaves all fields but the name as they
    // were. The order and widths must match writeBinary().
    if (!stream->readInt8(status) || !stream->readInt8(channel) || !stream->readInt16u(address) ||
        !stream->readInt32u(maxValue) || !stream->readInt32u(flags))
        return false;
    // The stream holds signed bytes: 0xB0 is stored as -80 and this cast restores 176.
    data.status = static_cast<uint8>(status);
    data.channel = static_cast<uint8>(channel);
    data.address = address;
    data.maxValue = maxValue;
    data.flags = flags;
    return true;
}

bool PUniRemoteControlEntry::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    return data.name.writeBinary(archive) && stream->writeInt8(static_cast<int8>(data.status)) &&
           stream->writeInt8(static_cast<int8>(data.channel)) && stream->writeInt16u(data.address) &&
           stream->writeInt32u(data.maxValue) && stream->writeInt32u(data.flags);
}

String PUniRemoteControlEntry::statusText(uint8 status)
{
    const char16* text = u"Unknown";
    switch (status)
    {
    case kController: text = u"Controller"; break;
    case kProgramChange: text = u"Prog. Change"; break;
    case kAftertouch: text = u"Aftertouch"; break;
    case kPolyPressure: text = u"Poly Pressure"; break;
    case kNoteOn: text = u"Note On"; break;
    case kNoteOff: text = u"Note Off"; break;
    case kNRPN: text = u"Ctrl-NRPN"; break;
    case kRPN: text = u"Ctrl-RPN"; break;
    case kJLCooper: text = u"Ctrl-JLCooper"; break;
    case kMMC: text = u"MMC"; break;
    case kFennick: text = u"Ctrl-Fennick"; break;
    default: break;
    }
    return String(translated(text));
}

String PUniRemoteControlEntry::getStatusText() const
{
    return statusText(data.status);
}

String PUniRemoteControlEntry::getAddressText() const
{
    // Commands without a name here fall through to the plain number: address 9 reads "Pause",
    // address 10 reads "10".
    if (data.status == kMMC && data.address < 69)
    {
        const char16* name = nullptr;
        switch (data.address)
        {
        case 1: name = u"Stop"; break;
        case 2: name = u"Play"; break;
        case 3: name = u"Def. Play"; break;
        case 4: name = u"Fast Forward"; break;
        case 5: name = u"Rewind"; break;
        case 6: name = u"Record Strobe"; break;
        case 7: name = u"Record Exit"; break;
        case 8: name = u"Record Pause"; break;
        case 9: name = u"Pause"; break;
        case 68: name = u"Locate"; break;
        default: break;
        }
        if (name) return String(translated(name));
    }
    String out;
    out.printf("%d", int(data.address));
    return out;
}

String PUniRemoteControlEntry::getFlagsText() const
{
    static const char16* const words[3] = {u"Receive", u"Transmit", u"Relative"};
    const bool set[3] = {(data.flags & kReceive) != 0, (data.flags & kTransmit) != 0,
                         (data.flags & kRelative) != 0};
    return flagWords(words, set);
}

// ---------------------------------------------------------------------------
// The table

PUniRemoteControlMap::PUniRemoteControlMap(const char8* text)
{
    if (text)
        name.assign(text);
    else
        name.assign(translated(u"Untitled"));
    entries.reserve(64);
}

PUniRemoteControlMap::~PUniRemoteControlMap()
{
    // The table owns the learn record, and this call deletes it.
    setLearnRecord(nullptr);
    // Each entry tells its banks while it still stands at its index.
    while (!entries.empty())
    {
        // Going from the back keeps the indexes of the remaining entries unchanged throughout.
        entries.back()->releaseRef();
        entries.pop_back();
    }
}

// On true the table takes over the caller's reference. On false, for a null entry or a full table,
// the caller still holds it and has to release it, as addNewEntry() and readBinary() do.
bool PUniRemoteControlMap::addEntry(PUniRemoteControlEntry* entry)
{
    if (!entry || count() >= kMaxControls) return false;
    const UniControlData& data = entry->getData();
    // This flag switches on the parameter handling in translate(). Without such an entry,
    // controllers 6, 38 and 98 to 101 are treated as ordinary ones.
    if (data.status == PUniRemoteControlEntry::kRPN || data.status == PUniRemoteControlEntry::kNRPN)
        hasParameterEntries = true;
    if (data.flags & PUniRemoteControlEntry::kCatch) hasFlag8Entries = true;
    entries.push_back(entry);
    changed(1);
    return true;
}

bool PUniRemoteControlMap::addNewEntry(const char8* text, uint8 status, uint8 channel, uint16 address,
                                       uint32 maxValue, uint32 flags)
{
    // The data is complete before addEntry() runs, because that reads the status and flags.
    auto* entry = new PUniRemoteControlEntry;
    UniControlData& data = entry->getData();
    data.name.assign(text ? text : "");
    data.status = status;
    data.channel = channel;
    data.address = address;
    data.maxValue = maxValue;
    data.flags = flags;
    if (addEntry(entry)) return true;
    entry->releaseRef();
    return false;
}

PUniRemoteControlEntry* PUniRemoteControlMap::getEntry(int32 index) const
{
    // Indexes from banks and bindings may point past the table, so out of range answers null
    // instead of failing.
    return index >= 0 && index < count() ? entries[std::size_t(index)] : nullptr;
}

int32 PUniRemoteControlMap::indexOf(const CmObject* entry) const
{
    for (int32 i = 0; i < count(); ++i)
        if (entries[std::size_t(i)] == entry) return i;
    return -1;
}

int32 PUniRemoteControlMap::findEntryByName(const char8* text) const
{
    if (!text) return -1;
    // With duplicate names the lowest index wins.
    for (int32 i = 0; i < count(); ++i)
        if (entries[std::size_t(i)]->getName() == text) return i;
    return -1;
}

bool PUniRemoteControlMap::removeEntry(int32 index)
{
    PUniRemoteControlEntry* entry = getEntry(index);
    if (!entry) return false;
    // Released before it is erased, so that if this was the last reference, listeners hearing of
    // the destruction still find the entry at its index. All later entries then move down by one.
    entry->releaseRef();
    entries.erase(entries.begin() + index);
    return true;
}

void PUniRemoteControlMap::setLearnRecord(UniControlData* record)
{
    // Setting the record already held must not delete it. Any other record is taken over and the
    // old one freed.
    if (learnRecord == record) return;
    delete learnRecord;
    learnRecord = record;
}

bool PUniRemoteControlMap::matches(const PUniRemoteControlEntry& entry, uint8 status, uint8 channel,
                                   uint16 address, uint8 value)
{
    const UniControlData& data = entry.getData();
    // For this type the roles are swapped: the value byte names the control, and the controller
    // number, 0 to 15, carries the position.
    if (data.status == PUniRemoteControlEntry::kJLCooper)
        return status == 0xB0 && channel == data.channel && address <= 15 && value == data.address;
    // The address combines the controller number with bits 1 to 6 of the value byte; bit 0 is left
    // out because it carries the state. Controller 20 with value 0x35 matches address 0x1434.
    if (data.status == PUniRemoteControlEntry::kFennick)
        return status == 0xB0 && channel == data.channel &&
               data.address == ((uint32(address) << 8) | (uint32(value) & 0x7E));
    return status == data.status && channel == data.channel && address == data.address;
}

PUniRemoteControlEntry* PUniRemoteControlMap::findEntry(uint8 status, uint8 channel, uint16 address,
                                                        uint8 value, int32& index)
{
    // The first match wins, so of two entries with the same address the later one is not reached.
    // The index is written only on a match.
    for (int32 i = 0; i < count(); ++i)
    {
        PUniRemoteControlEntry* entry = entries[std::size_t(i)];
        if (entry && matches(*entry, status, channel, address, value))
        {
            index = i;
            return entry;
        }
    }
    return nullptr;
}

PUniRemoteControlEntry* PUniRemoteControlMap::translate(PMidiEvent& event, int32& index, int32& value)
{
    return translate(event.getStatusByte(), event.getData1(), event.getData2(), index, value);
}

// Answers the entry with its index and number, or null when nothing matches or when the message is
// only part of a longer one. On null, index and value are left as the caller set them.
PUniRemoteControlEntry* PUniRemoteControlMap::translate(uint8 statusByte, uint8 d1, uint8 d2, int32& index,
                                                        int32& value)
{
    // A channel message splits into kind and channel: 0x93 becomes 0x90 on channel 3. System
    // messages keep their full byte and leave at the controller test below.
    const uint8 s = statusByte < 0xF0 ? uint8(statusByte & 0xF0) : statusByte;
    const uint8 c = statusByte < 0xF0 ? uint8(statusByte & 0x0F) : 0;
    ChannelState& st = channelState[c];
    // The record is filled before any lookup, so a control that has no entry yet can be learned.
    // Each channel message starts it afresh.
    if (learnRecord && (s & 0xF0) != 0xF0)
    {
        learnRecord->status = s;
        learnRecord->channel = c;
        learnRecord->flags = 0;
        learnRecord->address = 0;
    }
    int32 found = -1;
    PUniRemoteControlEntry* entry = nullptr;
    // A Note On with velocity 0 stays a Note On with number 0; it is not turned into a Note Off.
    if (s == 0x80 || s == 0x90 || s == 0xA0)
    {
        if (learnRecord) learnRecord->address = d1;
        entry = findEntry(s, c, d1, 0, found);
        if (!entry) return nullptr;
        index = found;
        value = d2;
        return entry;
    }
    // These messages have one data byte, which is the number, so an entry matches only if its
    // address is 0.
    if (s == 0xC0 || s == 0xD0)
    {
        entry = findEntry(s, c, 0, 0, found);
        if (!entry) return nullptr;
        index = found;
        value = d1;
        return entry;
    }
    if (s == 0xE0)
    {
        entry = findEntry(0xE0, c, 0, 0, found);
        if (!entry) return nullptr;
        index = found;
        // The second data byte is the upper half: 0 and 64 give 8192, the centre of the wheel.
        value = d2 * 128 + d1;
        return entry;
    }
    if (s != 0xB0) return nullptr;

    if (hasParameterEntries)
    {
        switch (d1)
        {
        case 99:
        case 101:
            // The mode is later passed to findEntry() as the status, so 1 and 2 have to equal the
            // status codes of RPN and NRPN entries.
            st.mode = d1 == 99 ? 2 : 1;
            // Upper and lower half may arrive in either order, each keeping the other's bits: 99
            // with 3 and 98 with 5 select parameter 3 * 128 + 5 = 389. The old data value is
            // dropped with each selection.
            st.parameter = uint16(d2 * 128 + (st.parameter & 0x7F));
            st.value = 0;
            return nullptr;
        case 98:
        case 100:
            st.mode = d1 == 98 ? 2 : 1;
            st.parameter = uint16((st.parameter & 0x7F80) + d2);
            st.value = 0;
            return nullptr;
        case 6:
        case 38:
        {
            if (learnRecord)
            {
                learnRecord->address = st.parameter;
                learnRecord->status = uint8(st.mode);
            }
            entry = findEntry(uint8(st.mode), c, st.parameter, 0, found);
            if (!entry) return nullptr;
            const UniControlData& data = entry->getData();
            if (data.flags & PUniRemoteControlEntry::k14Bit)
            {
                // Controller 6 brings the upper half and waits; controller 38 completes the
                // number. 10 followed by 5 gives 1285.
                if (d1 == 6)
                {
                    st.value = d2 * 128u + (st.value & 0x7F);
                    return nullptr;
                }
                st.value = (st.value & 0x7F80) + d2;
                value = int32(st.value);
                if (learnRecord) learnRecord->flags |= PUniRemoteControlEntry::k14Bit;
                index = found;
                return entry;
            }
            // An entry without the 14-bit flag ignores the lower half, though its arrival tells
            // the learn record that the control sends pairs.
            if (d1 == 38)
            {
                if (learnRecord) learnRecord->flags |= PUniRemoteControlEntry::k14Bit;
                return nullptr;
            }
            if (data.maxValue < 128)
                value = d2;
            else
            {
                // A wide range without the 14-bit flag is answered on the upper half alone, so
                // with no lower bits held a 10 arrives as 1280.
                st.value = d2 * 128u + (st.value & 0x7F);
                value = int32(st.value);
            }
            index = found;
            return entry;
        }
        default: break;
        }
    }

    // The second half of a 14-bit pair.
    if (static_cast<int16>(st.parameter) >= 0 && d1 == st.parameter + 32)
    {
        entry = findEntry(0xB0, c, st.parameter, d2, found);
        if (entry)
        {
            value = int32(st.value | d2);
            // As a signed 16-bit number this is negative, which the test above reads as no half
            // waiting.
            st.parameter = 0xFFFF;
            st.value = 0;
            index = found;
            return entry;
        }
    }

    if (learnRecord) learnRecord->address = d1;
    entry = findEntry(0xB0, c, d1, d2, found);
    if (!entry) return nullptr;
    // Where the number sits depends on the type: in the controller number for kJLCooper, in bit 0
    // of the value byte for kFennick, otherwise in the value byte itself or in a pair.
    const UniControlData& data = entry->getData();
    if (data.status == PUniRemoteControlEntry::kJLCooper)
        value = d1;
    else if (data.status == PUniRemoteControlEntry::kFennick)
        value = d2 & 1;
    else if (data.maxValue < 128 && !(data.flags & PUniRemoteControlEntry::k14Bit))
        value = d2;
    else
    {
        // The first half of a 14-bit controller: wait for the second.
        st.parameter = d1;
        // Controller 7 with 100 leaves 12800 here; controller 39 with 20 then completes 12820.
        // Until then the caller gets null.
        st.value = d2 * 128u;
        return nullptr;
    }
    index = found;
    return entry;
}

// Sends a number in the form translate() reads back. Each data byte is cut to seven bits and the
// number is not limited to maxValue, so the caller must keep it in range.
void PUniRemoteControlMap::transmit(PMidiRemote& remote, const PUniRemoteControlEntry& entry, int32 number)
{
    const UniControlData& data = entry.getData();
    const uint8 c = data.channel & 0x0F;
    const uint32 a = data.address;
    const uint32 v = static_cast<uint32>(number);
    const auto seven = [](uint32 n) { return static_cast<uint8>(n & 0x7F); };
    const uint8 controller = static_cast<uint8>(0xB0 | c);
    switch (data.status)
    {
    case PUniRemoteControlEntry::kRPN:
    case PUniRemoteControlEntry::kNRPN:
    {
        const bool rpn = data.status == PUniRemoteControlEntry::kRPN;
        // The parameter is selected anew before each value, so interleaved parameters on one
        // channel cannot mix. Parameter 389 with number 1285 and a wide range goes out as 99/3,
        // 98/5, 6/10, 38/5 for NRPN.
        remote.sendMidi(controller, rpn ? 101 : 99, seven(a / 128));
        remote.sendMidi(controller, rpn ? 100 : 98, seven(a));
        if (data.maxValue < 128)
            remote.sendMidi(controller, 6, seven(v));
        else
        {
            remote.sendMidi(controller, 6, seven(v / 128));
            remote.sendMidi(controller, 38, seven(v));
        }
        break;
    }
    case PUniRemoteControlEntry::kJLCooper: remote.sendMidi(controller, seven(v), seven(a)); break;
    case PUniRemoteControlEntry::kFennick:
        // Address 0x1434 with number 1 sends controller 20 with value 0x35, the state sharing the
        // byte with the rest of the address.
        remote.sendMidi(controller, seven(a / 256), seven(v | (a & 0x7E)));
        break;
    case PUniRemoteControlEntry::kNoteOff:
    case PUniRemoteControlEntry::kNoteOn:
    case PUniRemoteControlEntry::kPolyPressure:
        remote.sendMidi(static_cast<uint8>(data.status | c), seven(a), seven(v));
        break;
    case PUniRemoteControlEntry::kController:
        if (data.maxValue < 128 && !(data.flags & PUniRemoteControlEntry::k14Bit))
            remote.sendMidi(controller, seven(a), seven(v));
        else
        {
            // The upper half has to go first, since translate() holds it until the controller 32
            // higher arrives.
            remote.sendMidi(controller, seven(a), seven(v / 128));
            // Above address 95 the partner would not be a valid controller number, so only the
            // upper half is sent.
            if (a + 32 < 128) remote.sendMidi(controller, seven(a + 32), seven(v));
        }
        break;
    case PUniRemoteControlEntry::kProgramChange:
    case PUniRemoteControlEntry::kAftertouch:
        remote.sendMidi(static_cast<uint8>(data.status | c), seven(v), 0);
        break;
    // The lower seven bits come first, the reverse of the controller pairs: 8192 is sent as 0, 64.
    case PUniRemoteControlEntry::kPitchBend: remote.sendMidi(static_cast<uint8>(0xE0 | c), seven(v), seven(v / 128)); break;
    default: break;
    }
}

// Copies what was learned into an existing entry. Name and maxValue stay, and flags are only
// added, so an entry keeps its receive and transmit settings.
bool PUniRemoteControlMap::applyLearn(int32 index)
{
    PUniRemoteControlEntry* entry = getEntry(index);
    if (!entry || !learnRecord || learnRecord->status == 0 || learnRecord->status >= 0xF0) return false;
    UniControlData& data = entry->getData();
    data.status = learnRecord->status;
    data.channel = learnRecord->channel;
    data.address = learnRecord->address;
    data.flags |= learnRecord->flags;
    // Status 0 marks the record as empty, so one message is applied once and a second call answers
    // false until another arrives.
    learnRecord->status = 0;
    return true;
}

bool PUniRemoteControlMap::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The count precedes the entries, and readBinary() takes as many as it announces.
    if (!name.writeBinary(archive) || !stream->writeInt32(count())) return false;
    for (PUniRemoteControlEntry* entry : entries)
        if (!entry->writeBinary(archive)) return false;
    return true;
}

bool PUniRemoteControlMap::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // A missing name or count still answers true and leaves the table without new entries; only a
    // missing stream is a failure.
    if (!name.readBinary(archive)) return true;
    int32 n = 0;
    if (!stream->readInt32(n)) return true;
    // A damaged count cannot make empty entries: the first short read ends it.
    for (int32 i = 0; i < n; ++i)
    {
        auto* entry = new PUniRemoteControlEntry;
        if (!entry->readBinary(archive))
        {
            entry->releaseRef();
            break;
        }
        // A full table refuses the entry, but the loop reads on, so the stream still ends up
        // behind the last stored entry.
        if (!addEntry(entry)) entry->releaseRef();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Preset tables

PUniQuickControlMap::PUniQuickControlMap() : PUniRemoteControlMap("Quick Controls")
{
    editable = false;
}

bool PUniQuickControlMap::addEntry(PUniRemoteControlEntry* entry)
{
    // The fixed size is checked here before the base class applies its own limit.
    if (!entry || count() > kQuickControls - 1) return false;
    // Any given name is replaced by the position, counted from 1 before the entry is added: the
    // third becomes "QuickControl 3".
    entry->getData().name.printf("QuickControl %d", count() + 1);
    return PUniRemoteControlMap::addEntry(entry);
}

void PUniQuickControlMap::fillQuickControls()
{
    // Starting at the present count fills only the missing places, so a full table is left
    // unchanged. Each entry listens to controller 7 on the channel equal to its index.
    for (int32 i = count(); i < kQuickControls; ++i)
        addNewEntry(nullptr, PUniRemoteControlEntry::kController, uint8(i), 7, 127, PUniRemoteControlEntry::kReceive);
}

PUniStandardMIDIControlMap::PUniStandardMIDIControlMap() : PUniRemoteControlMap("Standard MIDI")
{
    struct Group
    {
        const char8* format;
        uint16 controller;
    };
    static const Group groups[] = {{"Fader %d", 7}, {"Pan %d", 10}, {"Mute %d", 64}, {"Send-1 %d", 12}, {"Send-2 %d", 13}};
    // Groups follow each other in blocks of 16, one entry per channel, so "Pan 3" is controller 10
    // on channel 2 at index 16 + 2 = 18. Bindings find their entries by this index, so reordering
    // the groups would change what they address.
    for (const Group& group : groups)
        for (int32 n = 1; n <= 16; ++n)
        {
            String text;
            text.printf(group.format, n);
            addNewEntry(text.text8(), PUniRemoteControlEntry::kController, uint8(n - 1), group.controller, 127,
                        PUniRemoteControlEntry::kReceive);
        }
}

// ---------------------------------------------------------------------------
// The description file

bool PUniRemoteControlEntry::writeXml(FRemoteXmlWriter& writer) const
{
    bool written = writer.openElement("ctrl");
    // The write stands left of the && so that it runs even after an earlier failure; the element
    // is still closed and the failure still reaches the caller.
    written = writer.writeStringElement("name", RemoteText::utf8Of(data.name)) && written;
    written = writer.writeIntElement("stat", data.status) && written;
    written = writer.writeIntElement("chan", data.channel) && written;
    written = writer.writeIntElement("addr", data.address) && written;
    written = writer.writeIntElement("max", int32(data.maxValue)) && written;
    written = writer.writeIntElement("flags", int32(data.flags)) && written;
    return writer.closeElement("ctrl", true) && written;
}

bool PUniRemoteControlMap::writeXml(FRemoteXmlWriter& writer) const
{
    bool written = writer.openElementWithAttributes("ctrltable", {{"name", RemoteText::utf8Of(name)}});
    // Each entry is written even after one has failed, unlike in writeBinary(), which stops at the
    // first failure.
    for (const PUniRemoteControlEntry* entry : entries)
        written = entry->writeXml(writer) && written;
    return writer.closeElement("ctrltable", true) && written;
}
