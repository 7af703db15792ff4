/*
 * Builds, edits, stores and exports the assignments a remote's controls have while a bank is in
 * use. Data is nested: a bank owns one description, the description owns rows, and a row owns the
 * entries of one control. The row number is the control's index in the control table, so the bank
 * listens to the table and its controls and adjusts its rows in update(). Entries are reference
 * counted: a successful add hands the caller's reference to the row, a refused one leaves it with
 * the caller. The binary reader and writer of each class must keep the same field order; the XML
 * form is written from the same rows.
 */
#include "remote/remotetext.h"
#include "remote/puniremotebank.h"

#include "base/archive/farchive.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "audio/channels/qebchannelparameterpaths.h"
#include "gui/translation/ulanguage.h"
#include "model/devices/studio/pstudio.h"
#include "remote/fremotexml.h"
#include "remote/premotedevicedirectory.h"
#include "remote/puniremotecontrolmap.h"

#include <algorithm>
#include <string>

CM_IMPLEMENT_CLASS(PUniDescription, CmObject, 1);
CM_IMPLEMENT_CLASS(PUniRemoteBankValueEntry, PUniDescription, 1);
CM_IMPLEMENT_CLASS(PUniRemoteBankCommandEntry, PUniDescription, 1);
CM_IMPLEMENT_CLASS(PUniRemoteBankGroupEntry, PUniDescription, 1);
CM_IMPLEMENT_CLASS(PUniCmArray, CmObject, 1);
CM_IMPLEMENT_CLASS(PUniBankDescription, CmObject, 1);
CM_IMPLEMENT_CLASS(PUniRemoteBank, CmObject, 1);
CM_IMPLEMENT_CLASS(PUniQuickControlRemoteBank, PUniRemoteBank, 1);
CM_IMPLEMENT_CLASS(PUniStandardMIDIRemoteBank, PUniRemoteBank, 1);
CM_IMPLEMENT_CLASS(PUniBankValue, UIntValue, 1);

using RemoteText::translated;
using RemoteText::utf8Of;

using Veltraxon::String;

namespace
{


// Gives one comma-separated place per word, in the order of the words, so a flag keeps its
// position whether or not it is set. An unset flag becomes a single space.
String flagWords(const char16* const* words, const bool* set, int count)
{
    String out;
    if (ULanguage::instance().isAsian())
    {
        std::u16string joined;
        for (int i = 0; i < count; ++i)
        {
            if (i) joined += u",";
            joined += set[i] ? translated(words[i]) : u" ";
        }
        out.assign(joined.c_str());
        return out;
    }
    // Other languages show just the first character of each translated word. With untranslated
    // words, a value entry with flags 0x101 gives "P,T, " and one with 0x201 gives "P, ,N". A word
    // translated to empty text also shows as a space.
    std::u16string letters;
    for (int i = 0; i < count; ++i)
    {
        if (i) letters += u",";
        const char16* word = set[i] ? translated(words[i]) : nullptr;
        letters += word && word[0] ? word[0] : u' ';
    }
    out.assign(letters.c_str());
    return out;
}

bool readString(FArchive& archive, FString& out)
{
    return out.readBinary(archive);
}

} // namespace

// ---------------------------------------------------------------------------
// Entries

PUniDescription::~PUniDescription()
{
    // Code 2 announces to dependents that this object is going away; PUniRemoteBank::update()
    // reads the same code from controls in that sense.
    changed(2);
}

// The base form is the layer alone. The value and command entries do not call this but read the
// layer themselves as their first field.
bool PUniDescription::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->readInt32(layer);
}

bool PUniDescription::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->writeInt32(layer);
}

// Leaves hasValueName false, so the tag identifies the value. The overload below does the reverse:
// it sets the name and leaves the tag at -1, unless its name is null, which leaves neither.
PUniRemoteBankValueEntry::PUniRemoteBankValueEntry(int32 tag, int32 channel, int32 device, uint32 flags,
                                                   int32 layer)
    : PUniDescription(layer)
{
    address.tag = tag;
    address.channel = channel;
    address.device = device;
    address.flags = flags;
}

PUniRemoteBankValueEntry::PUniRemoteBankValueEntry(const char8* valueName, int32 channel, int32 device,
                                                   uint32 flags, int32 layer)
    : PUniDescription(layer), address(valueName, channel, device, flags)
{
}

// The stored order is layer, tag, device, channel, flags, with device before channel, unlike the
// constructors. The chain stops at the first failed read, so fields read before it keep their new
// values while the result is false.
bool PUniRemoteBankValueEntry::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->readInt32(layer) && stream->readInt32(address.tag) &&
           stream->readInt32(address.device) && stream->readInt32(address.channel) &&
           stream->readInt32u(address.flags);
}

bool PUniRemoteBankValueEntry::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->writeInt32(layer) && stream->writeInt32(address.tag) &&
           stream->writeInt32(address.device) && stream->writeInt32(address.channel) &&
           stream->writeInt32u(address.flags);
}

String PUniRemoteBankValueEntry::getFlagsText() const
{
    static const char16* const words[3] = {u"Push Button", u"Toggle", u"Not Automated"};
    const bool set[3] = {(address.flags & kPushButton) != 0, (address.flags & kToggle) != 0,
                         (address.flags & kNotAutomated) != 0};
    return flagWords(words, set, 3);
}

// Null texts are stored as empty strings, so both fields can be written and compared without a
// null check.
PUniRemoteBankCommandEntry::PUniRemoteBankCommandEntry(const char8* categoryText, const char8* actionText,
                                                       uint32 flags, int32 layer)
    : PUniDescription(layer), category(categoryText ? categoryText : ""), action(actionText ? actionText : ""),
      flags(flags)
{
}

bool PUniRemoteBankCommandEntry::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->readInt32(layer) && readString(archive, category) && readString(archive, action) &&
           stream->readInt32u(flags);
}

bool PUniRemoteBankCommandEntry::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->writeInt32(layer) && category.writeBinary(archive) && action.writeBinary(archive) &&
           stream->writeInt32u(flags);
}

String PUniRemoteBankCommandEntry::getFlagsText() const
{
    static const char16* const words[1] = {u"Push Button"};
    const bool set[1] = {(flags & kPushButton) != 0};
    return flagWords(words, set, 1);
}

// ---------------------------------------------------------------------------
// Rows

PUniCmArray::~PUniCmArray()
{
    // The row holds one reference per entry, taken over in add(), and gives each back here.
    for (PUniDescription* entry : entries)
        entry->releaseRef();
}

PUniDescription* PUniCmArray::at(int32 index) const
{
    return index >= 0 && index < count() ? entries[std::size_t(index)] : nullptr;
}

// Compares pointers, not contents: an equal copy of an entry is not found.
int32 PUniCmArray::indexOf(const PUniDescription* entry) const
{
    for (int32 i = 0; i < count(); ++i)
        if (entries[std::size_t(i)] == entry) return i;
    return -1;
}

bool PUniCmArray::remove(PUniDescription* entry)
{
    const int32 index = indexOf(entry);
    // An entry that is not in this row is not released, so the caller's reference stays valid when
    // false is returned.
    if (index < 0) return false;
    entries.erase(entries.begin() + index);
    // Current is a bare pointer without a reference of its own. It has to be cleared before the
    // release below, which may destroy the entry.
    if (current == entry) current = nullptr;
    entry->releaseRef();
    return true;
}

// Takes over the reference to the new entry. An index outside the row appends instead of
// replacing, which also covers an empty row.
void PUniCmArray::replaceAt(int32 index, PUniDescription* entry)
{
    if (index < 0 || index >= count())
    {
        add(entry);
        return;
    }
    PUniDescription* old = entries[std::size_t(index)];
    entries[std::size_t(index)] = entry;
    // Keeps the choice on the same place in the row: if the replaced entry was the current one,
    // its successor becomes current, so the pointer does not outlive the old entry.
    if (current == old) current = entry;
    old->releaseRef();
}

PUniBankDescription::PUniBankDescription(PUniRemoteBank* owner, int32 count) : owner(owner)
{
    // A negative count is clamped before the cast, as it would otherwise turn into a huge unsigned
    // size and make reserve throw. The loop below then adds nothing.
    rows.reserve(std::size_t(std::max(count, 0)));
    for (int32 i = 0; i < count; ++i)
        rows.push_back(nullptr);
}

PUniBankDescription::~PUniBankDescription()
{
    for (PUniCmArray* row : rows)
        if (row) row->releaseRef();
}

bool PUniBankDescription::setEntry(int32 row, PUniDescription* entry)
{
    // Refusing here, before any row is added, leaves both the description and the caller's
    // reference untouched.
    if (row < 0 || !entry) return false;
    // Fills the gap with null placeholders. Setting row 5 when there are 2 rows appends four; row
    // 5 then gets its array and rows 2 to 4 stay null.
    while (rowCount() <= row)
        rows.push_back(nullptr);
    // A reference to the slot itself, so the array created next lands in the vector. It is taken
    // after the loop because push_back may move the storage.
    PUniCmArray*& slot = rows[std::size_t(row)];
    if (!slot) slot = new PUniCmArray;
    slot->add(entry);
    return true;
}

// Has a side effect: finding a layer makes that entry current, and a later call with layer -1 or
// replaceCurrent() works on it. A layer that is not found returns null and leaves the earlier
// choice in place. If two entries share a layer, the first one wins.
PUniDescription* PUniBankDescription::getEntry(int32 row, int32 layer)
{
    PUniCmArray* cells = getRow(row);
    if (!cells) return nullptr;
    if (layer != -1)
    {
        for (int32 i = 0; i < cells->count(); ++i)
            if (PUniDescription* entry = cells->at(i); entry->getLayer() == layer)
            {
                cells->current = entry;
                return entry;
            }
        return nullptr;
    }
    // Layer -1 means no particular layer: the last chosen entry, else the first. at(0) gives null
    // when the row is empty.
    return cells->current ? cells->current : cells->at(0);
}

void PUniBankDescription::replaceCurrent(int32 row, PUniDescription* entry)
{
    PUniCmArray* cells = getRow(row);
    if (!cells)
    {
        setEntry(row, entry);
        return;
    }
    // With nothing chosen yet, the first entry is replaced. In an empty row index 0 is out of
    // range, so replaceAt() appends.
    cells->replaceAt(cells->current ? cells->indexOf(cells->current) : 0, entry);
}

bool PUniBankDescription::removeEntry(int32 row, PUniDescription* entry)
{
    PUniCmArray* cells = getRow(row);
    return cells && cells->remove(entry);
}

PUniCmArray* PUniBankDescription::getRow(int32 row) const
{
    return row >= 0 && row < rowCount() ? rows[std::size_t(row)] : nullptr;
}

// Later rows move up by one, which keeps them in step with a table that loses the same index.
// Removing a placeholder succeeds too, with nothing to release.
bool PUniBankDescription::removeRow(int32 row)
{
    if (row < 0 || row >= rowCount()) return false;
    PUniCmArray* cells = rows[std::size_t(row)];
    rows.erase(rows.begin() + row);
    if (cells) cells->releaseRef();
    return true;
}

// The numbers are part of the stored format, so a kind must keep its value. 0, 2, 3 and 4 are
// known; 1 gives null like any other unknown number. The caller owns the new entry.
PUniDescription* PUniBankDescription::createEntry(uint32 kind)
{
    switch (kind)
    {
    case PUniDescription::kKind: return new PUniDescription;
    case PUniRemoteBankValueEntry::kKind: return new PUniRemoteBankValueEntry;
    case PUniRemoteBankCommandEntry::kKind: return new PUniRemoteBankCommandEntry;
    case PUniRemoteBankGroupEntry::kKind: return new PUniRemoteBankGroupEntry;
    default: return nullptr;
    }
}

bool PUniBankDescription::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt32(rowCount())) return false;
    for (PUniCmArray* row : rows)
    {
        // A placeholder is stored as a row of zero entries so that later rows keep their numbers.
        // A placeholder followed by a row with one command entry is written as 2, 0, 1, 3 and then
        // the command's own fields.
        const int32 n = row ? row->count() : 0;
        if (!stream->writeInt32(n)) return false;
        for (int32 i = 0; i < n; ++i)
        {
            PUniDescription* entry = row->at(i);
            if (!stream->writeInt32u(uint32(entry->getKind())) || !entry->writeBinary(archive)) return false;
        }
    }
    return true;
}

bool PUniBankDescription::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    // A missing stream is the one case reported as failure. Running out of data later returns
    // true, so the result does not tell whether the load was complete.
    if (!stream) return false;
    int32 count = 0;
    if (!stream->readInt32(count)) return true;
    // Counts from outside are not trusted: the first short read or unknown
    // kind ends the load, keeping what was read.
    for (int32 row = 0; row < count; ++row)
    {
        int32 entries = 0;
        if (!stream->readInt32(entries)) return true;
        for (int32 i = 0; i < entries; ++i)
        {
            uint32 kind = 0;
            if (!stream->readInt32u(kind)) return true;
            PUniDescription* entry = createEntry(kind);
            // Entries are stored without a length, so one of an unknown kind cannot be skipped and
            // nothing after it could be located.
            if (!entry) return true;
            if (!entry->readBinary(archive))
            {
                entry->releaseRef();
                return true;
            }
            // Goes through the bank when there is one, so that the bank also starts to depend on
            // the row's control. A description without an owner just fills its rows.
            const bool added = owner ? owner->addEntry(row, entry) : setEntry(row, entry);
            if (!added) entry->releaseRef();
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Banks

PUniRemoteBank::PUniRemoteBank(PUniRemoteControlMap* map, const char8* text) : controlMap(map)
{
    // Only a null text gives the translated default; an empty one is kept as the name.
    if (text)
        name.assign(text);
    else
        name.assign(translated(u"Untitled"));
    deviceNames.reserve(16);
    layerNames.reserve(16);
    // Passing this bank as the owner routes loaded entries back through addEntry() and gives the
    // XML export its layer, device and control names.
    description = new PUniBankDescription(this, 0);
    if (controlMap)
    {
        controlMap->retain();
        controlMap->addDependent(this);
        // One row per control from the start, so that a row number and a table index mean the same
        // thing.
        for (int32 i = 0; i < controlMap->count(); ++i)
            description->addPlaceholderRow();
        followTable();
    }
}

PUniRemoteBank::~PUniRemoteBank()
{
    // Sent first, while the description, names and table are still there for dependents that look
    // at the bank.
    changed(2);
    // The set holds bare pointers without references, so the controls are detached before the bank
    // gives up its reference to the table.
    for (CmObject* entry : watchedEntries)
        entry->removeDependent(this);
    watchedEntries.clear();
    if (description) description->releaseRef();
    if (controlMap)
    {
        controlMap->removeDependent(this);
        controlMap->releaseRef();
    }
}

void PUniRemoteBank::followTable()
{
    if (!controlMap) return;
    for (int32 i = 0; i < controlMap->count(); ++i)
    {
        CmObject* entry = controlMap->getEntry(i);
        // The whole table is walked again each time it grows, and insert() reports true just for a
        // control not yet in the set, so known controls are not registered a second time.
        if (watchedEntries.insert(entry).second) entry->addDependent(this);
    }
}

void PUniRemoteBank::update(CmObject* sender, int32 code)
{
    if (!sender) return;
    if (code == 1 && sender == controlMap)
    {
        // Appends one row per pass until the counts match: 8 rows and 9 controls lead to a single
        // setEntry at row 8. These rows hold a plain description with layer -1, unlike the null
        // placeholders made in the constructor. Rows are not taken away here.
        while (description->rowCount() < controlMap->count())
            description->setEntry(description->rowCount(), new PUniDescription(-1));
        followTable();
    }
    else if (code == 2)
    {
        auto watched = watchedEntries.find(sender);
        // A code 2 from an object the bank is not watching returns without notifying anyone.
        if (watched == watchedEntries.end()) return;
        // The index is looked up before the links are cut, and the row is removed only if the
        // table still lists the control at this moment.
        const int32 index = controlMap ? controlMap->indexOf(sender) : -1;
        sender->removeDependent(this);
        watchedEntries.erase(watched);
        if (index >= 0) description->removeRow(index);
    }
    else
        return;
    // Reached only after a handled change, so the bank's own dependents hear code 1 and can reread
    // the rows.
    changed(1);
}

PUniDescription* PUniRemoteBank::getEntry(int32 row, int32 layer)
{
    return description ? description->getEntry(row, layer) : nullptr;
}

bool PUniRemoteBank::addEntry(int32 row, PUniDescription* entry)
{
    if (!description || !description->setEntry(row, entry)) return false;
    if (controlMap)
        if (CmObject* control = controlMap->getEntry(row))
        {
            // Removing the dependency before adding it leaves a single registration whether or not
            // the control was watched already. A row without a control still gets its entry, just
            // no dependency.
            control->removeDependent(this);
            control->addDependent(this);
            watchedEntries.insert(control);
        }
    return true;
}

// Both names must already exist; a missing layer is not created. The entry's layer is set only
// once both are found, so a refused entry comes back to the caller unchanged.
bool PUniRemoteBank::addEntryByNames(const char8* layerName, const char8* controlName, PUniDescription* entry)
{
    const int32 layer = findLayer(layerName);
    const int32 row = controlMap ? controlMap->findEntryByName(controlName) : -1;
    if (layer < 0 || row < 0 || !entry) return false;
    entry->setLayer(layer);
    return addEntry(row, entry);
}

// Unlike addEntryByNames(), leaves the layer the entry was built with.
bool PUniRemoteBank::addEntryByControlName(const char8* controlName, PUniDescription* entry)
{
    const int32 row = controlMap ? controlMap->findEntryByName(controlName) : -1;
    if (row < 0 || !entry) return false;
    return addEntry(row, entry);
}

// A known name counts as success without a second copy, so a layer number, which is the position
// in this list, stays unambiguous. Null alone is refused.
bool PUniRemoteBank::addLayer(const char8* layerName)
{
    if (!layerName) return false;
    if (findLayer(layerName) < 0) layerNames.emplace_back(layerName);
    return true;
}

int32 PUniRemoteBank::findLayer(const char8* layerName) const
{
    if (!layerName) return -1;
    for (int32 i = 0; i < layerCount(); ++i)
        if (layerNames[std::size_t(i)] == layerName) return i;
    return -1;
}

// Entries refer to a device by its position in this list, so the order of the calls matters. Names
// are not checked for duplicates.
void PUniRemoteBank::addDevice(const char8* deviceName)
{
    deviceNames.emplace_back(deviceName ? deviceName : "");
}

// The pointer goes into the vector and may become invalid as soon as another device is added.
const FString* PUniRemoteBank::getDeviceName(int32 index) const
{
    return index >= 0 && index < deviceCount() ? &deviceNames[std::size_t(index)] : nullptr;
}

const FString* PUniRemoteBank::getLayerName(int32 index) const
{
    return index >= 0 && index < layerCount() ? &layerNames[std::size_t(index)] : nullptr;
}

bool PUniRemoteBank::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !name.writeBinary(archive)) return false;
    // Devices first, then layers, each list with its count in front. readBinary() relies on the
    // same order.
    for (const std::vector<FString>* names : {&deviceNames, &layerNames})
    {
        if (!stream->writeInt32(static_cast<int32>(names->size()))) return false;
        for (const FString& one : *names)
            if (!one.writeBinary(archive)) return false;
    }
    return description->writeBinary(archive);
}

bool PUniRemoteBank::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    // As in the description, a short read ends the load but is reported as success. Names that are
    // read are appended to those the bank already has.
    if (!stream || !name.readBinary(archive)) return true;
    for (std::vector<FString>* names : {&deviceNames, &layerNames})
    {
        int32 count = 0;
        if (!stream->readInt32(count)) return true;
        for (int32 i = 0; i < count; ++i)
        {
            FString one;
            if (!one.readBinary(archive)) return true;
            // An empty place is dropped: the later names move down.
            if (one.length() >= 1) names->push_back(one);
        }
    }
    return description->readBinary(archive);
}

PUniQuickControlRemoteBank::PUniQuickControlRemoteBank(PUniRemoteControlMap* map)
    : PUniRemoteBank(map, "Quick Controls")
{
    // The first device added gets index 0, the device index passed to the entries below.
    addDevice("Mixer");
    // Assigns by position, not by control name: row 0 gets "quickControls:QuickControl1" and row 7
    // gets "quickControls:QuickControl8". With fewer than 8 controls in the table, addEntry() adds
    // the rows that are lacking.
    for (int32 row = 0; row < 8; ++row)
    {
        String valueName;
        valueName.printf("quickControls:QuickControl%d", row + 1);
        auto* entry = new PUniRemoteBankValueEntry(valueName.text8(), UniValueAddress::kSelectedChannel, 0, 0, -1);
        if (!addEntry(row, entry)) entry->releaseRef();
    }
}

PUniStandardMIDIRemoteBank::PUniStandardMIDIRemoteBank(PUniRemoteControlMap* map, int32 first)
    : PUniRemoteBank(map)
{
    // Replaces the default name set by the base constructor. Channels count from 0 and the text
    // from 1, so first = 16 gives "QEB 17-32".
    name.printf("QEB %d-%d", first + 1, first + 16);
    addDevice("QEB Mixer");
    struct Control
    {
        const char8* format;
        int32 tag;
        uint32 flags;
    };
    // Each format is completed with the control number 1 to 16 and must then match a control name
    // in the table. Five assignments for 16 channels make up to 80 entries.
    static const Control controls[] = {
        {"Fader %d", kFaderTag, 0},
        {"Pan %d", kPanTag, 0},
        {"Send-1 %d", uniTag('F', 'X', '1', '0'), 0},
        {"Send-2 %d", uniTag('F', 'X', '1', '1'), 0},
        {"Mute %d", kMuteTag, PUniRemoteBankValueEntry::kPushButton | PUniRemoteBankValueEntry::kToggle},
    };
    for (int32 k = 1; k <= 16; ++k)
        for (const Control& control : controls)
        {
            String controlName;
            controlName.printf(control.format, k);
            // Control numbers start at 1, so 1 is subtracted: with first = 16, "Fader 1" drives
            // channel 16 and "Fader 16" channel 31.
            auto* entry = new PUniRemoteBankValueEntry(control.tag, first + k - 1, 0, control.flags, -1);
            // A control the table does not have is passed over, and its entry is released here
            // because nobody took it.
            if (!addEntryByControlName(controlName.text8(), entry)) entry->releaseRef();
        }
}

// ---------------------------------------------------------------------------
// Value addresses

bool UniValueAddress::sameValue(const UniValueAddress& other) const
{
    // Devices are compared as list indexes, so the result is meaningful for addresses that refer
    // to the same device list.
    if (channel != other.channel || device != other.device || flags != other.flags) return false;
    if (hasValueName && other.hasValueName) return utf8Of(valueName) == utf8Of(other.valueName);
    if (!hasValueName && !other.hasValueName) return tag == other.tag;
    // Exactly one side has a value name at this point. The other side's tag is turned into its
    // path so that two texts can be compared; a tag without a path counts as different.
    const UniValueAddress& tagged = hasValueName ? other : *this;
    const UniValueAddress& named = hasValueName ? *this : other;
    String path;
    if (!findChannelParameterPath(tagged.tag, path)) return false;
    return utf8Of(path) == utf8Of(named.valueName);
}

// ---------------------------------------------------------------------------
// The description file

std::string PUniRemoteBank::deviceNameForExport(int32 index) const
{
    const FString* stored = getDeviceName(index);
    // An index without a stored name is written as its number, so the default device -1 becomes
    // "-1".
    if (!stored)
    {
        char8 digits[16];
        std::snprintf(digits, sizeof digits, "%d", index);
        return digits;
    }
    const std::string name = utf8Of(*stored);
    // A studio device found under the stored name goes by it; an instrument
    // found by its unique name may have been renumbered since.
    if (PStudio* studio = PStudio::instance())
    {
        String wide(name.c_str());
        wide.toWideString();
        if (studio->findDeviceByName(wide.text16())) return name;
    }
    if (PDevice* device = PRemoteDeviceDirectory::findDeviceByName(name.c_str()))
        return PRemoteDeviceDirectory::getDisplayName(device);
    // A device that neither lookup finds keeps its stored name, so exporting does not lose the
    // assignment while the device is absent.
    return name;
}

bool PUniRemoteBank::writeXml(FRemoteXmlWriter& writer) const
{
    bool written = writer.openElementWithAttributes("bank", {{"name", utf8Of(name)}});
    // The call stands before "&& written" on purpose: it runs even after an earlier failure, so
    // every opened element is also closed. The other order would skip it. The rows use the same
    // pattern.
    if (description) written = description->writeXml(writer) && written;
    return writer.closeElement("bank", true) && written;
}

bool PUniBankDescription::writeXml(FRemoteXmlWriter& writer) const
{
    bool written = true;
    const PUniRemoteControlMap* map = owner ? owner->getControlMap() : nullptr;
    // Gives empty text for layer -1, for an index without a name and for a description without an
    // owner; the layer element is then left out.
    auto layerText = [this](int32 layer) -> std::string
    {
        const FString* layerName = owner && layer >= 0 ? owner->getLayerName(layer) : nullptr;
        return layerName ? utf8Of(*layerName) : std::string();
    };
    for (int32 row = 0; row < rowCount(); ++row)
    {
        PUniCmArray* list = getRow(row);
        // Placeholders and empty rows produce no element. A row holding just plain or group
        // entries still gets one, with nothing inside.
        if (!list || list->count() < 1) continue;
        const PUniRemoteControlEntry* control = map ? map->getEntry(row) : nullptr;
        // A row beyond the table, or one in a bank without a table, is marked "---" in place of a
        // control name.
        written = writer.openElementWithAttributes("entry", {{"ctrl", control ? utf8Of(control->getName()) : "---"}}) &&
                  written;
        for (int32 i = 0; i < list->count(); ++i)
        {
            PUniDescription* entry = list->at(i);
            if (!entry) continue;
            const std::string layer = layerText(entry->getLayer());
            // The kind decides the cast below, so a class that returns this kind must really
            // derive from the value entry.
            if (entry->getKind() == PUniRemoteBankValueEntry::kKind)
            {
                const UniValueAddress& address = static_cast<PUniRemoteBankValueEntry*>(entry)->getAddress();
                written = writer.openElement("value") && written;
                if (!layer.empty()) written = writer.writeStringElement("layer", layer) && written;
                // Writes a device name where the binary form stores the index; the number is used
                // only when there is no owner to ask.
                const std::string device = owner ? owner->deviceNameForExport(address.device)
                                                 : std::to_string(address.device);
                written = writer.writeStringElement("device", device) && written;
                written = writer.writeIntElement("chan", address.channel) && written;
                // Either the name or the tag is written, and which element is present tells the
                // two forms of address apart.
                if (address.hasValueName)
                    written = writer.writeStringElement("name", utf8Of(address.valueName)) && written;
                else
                    written = writer.writeIntElement("tag", address.tag) && written;
                // Written as a signed number. The flags defined for entries stay far below the
                // sign bit, so they come out positive: push button with toggle, 0x101, is 257.
                written = writer.writeIntElement("flags", int32(address.flags)) && written;
                written = writer.closeElement("value", true) && written;
            }
            else if (entry->getKind() == PUniRemoteBankCommandEntry::kKind)
            {
                const auto* command = static_cast<PUniRemoteBankCommandEntry*>(entry);
                written = writer.openElement("command") && written;
                if (!layer.empty()) written = writer.writeStringElement("layer", layer) && written;
                written = writer.writeStringElement("category", utf8Of(command->category)) && written;
                written = writer.writeStringElement("action", utf8Of(command->action)) && written;
                written = writer.writeIntElement("flags", int32(command->flags)) && written;
                written = writer.closeElement("command", true) && written;
            }
        }
        written = writer.closeElement("entry", true) && written;
    }
    return written;
}
