/*
 * Holds presets as lists of reference-counted MIDI messages, banks as ordered lists of such
 * presets, and sets of named notes. Choosing a preset through a bank runs from selectPreset over
 * applyPreset to sendPreset, which writes the node's channel into the messages, sends them to the
 * node's output and then hands the index to the base class. Changes to a bank's list are announced
 * with program numbers that run across the bank tree, so removals read the number before they
 * touch the list. Copies of presets and banks share their contents by reference, so a change made
 * through one holder shows in the others.
 */
#include "midi/devices/midipresets.h"

#include "base/strings/utranslator.h"
#include "midi/devices/mididevicemanager.h"
#include "midi/devices/mididevicenode.h"
#include "midi/devices/midimessagebuiltins.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessageinstance.h"
#include "midi/devices/midimessagevalue.h"
#include "midi/pmidiport.h"
#include "model/devices/presets/ppresetchoicevalue.h"

#include <algorithm>

namespace Midi::Device
{

MIDI_IMPLEMENT_QUALIFIED_CLASS(Preset, CmObject, "Midi::Device::Preset");
MIDI_IMPLEMENT_QUALIFIED_CLASS(RomBank, PPresetBank, "Midi::Device::RomBank");
MIDI_IMPLEMENT_QUALIFIED_CLASS(SoundscriptBank, RomBank, "Midi::Device::SoundscriptBank");

// Each alias gives an existing class a second name. Statics of one source file are constructed
// from top to bottom, so the aliases stand below the class records they are built from.
static FClass midiPresetAlias(Preset::classRecord, "PMidiPreset");
static FClass midiRomBankAlias(RomBank::classRecord, "PMidiRomBank");
static FClass midiSoundscriptBankAlias(SoundscriptBank::classRecord, "PSoundscriptBank");
// The oldest files name the bank class without a parent.
static FClass midiPresetsRecord("PMidiPresets", nullptr, []() -> CmObject* { return new RomBank; }, sizeof(RomBank),
                                0);

namespace
{

// The bytes of a message with its channel value set to 0; the message itself
// is left as it is.
std::vector<uint8> presetMaskedBytes(Midi::Message::IdentifiedInstance& message)
{
    std::vector<uint8> bytes(message.getSize());
    for (uint32 i = 0; i < bytes.size(); ++i)
        bytes[i] = message.getByte(i);
    // Program changes C2 05 and C7 05 both come out as C0 05. The value writes into a separate
    // buffer, which is read back only if the write succeeded; a message without a channel value
    // keeps its bytes as they are.
    if (Midi::Message::Value* channel = message.findValueByTag(Midi::Message::kChannelTag))
    {
        Midi::Message::BufferImp copy(bytes.data(), static_cast<uint32>(bytes.size()));
        if (channel->setValue(copy, 0))
            for (uint32 i = 0; i < bytes.size(); ++i)
                bytes[i] = copy.getByte(i);
    }
    return bytes;
}

} // namespace

// --- Preset ---

Preset::Preset(const char16* text) : name(text ? text : u"") {}

// The vector copies bare pointers, so the new holder has to add a reference for each. The messages
// stay shared: a channel that sendPreset writes through one preset is seen through the other too.
Preset::Preset(const Preset& other) : CmObject(other), name(other.name), messages(other.messages)
{
    for (Midi::Message::IdentifiedInstance* message : messages)
        message->addRef();
}

Preset::~Preset()
{
    // Sent while the name and the messages still exist, so that a dependent can read them one last
    // time.
    changed(2);
    removeAllMessages();
}

// The pointer is lent without a reference, unlike RomBank::getPreset, whose caller has to release
// what it gets.
Midi::Message::IdentifiedInstance* Preset::getMessageAt(int32 index) const
{
    if (index < 0 || index >= countMessages())
        return nullptr;
    return messages[static_cast<size_t>(index)];
}

bool Preset::insertMessage(int32 index, Midi::Message::IdentifiedInstance* message)
{
    // An index equal to the count is accepted and inserts at the end: with two messages, 2 works
    // and 3 is refused.
    if (!message || index > countMessages())
        return false;
    message->addRef();
    if (index < 0)
        messages.push_back(message);
    else
        messages.insert(messages.begin() + index, message);
    return true;
}

void Preset::removeAllMessages()
{
    // The list is emptied before the first release, so code that runs as a message goes away finds
    // an empty preset and no pointers to released messages.
    std::vector<Midi::Message::IdentifiedInstance*> gone;
    gone.swap(messages);
    for (Midi::Message::IdentifiedInstance* message : gone)
        message->release();
}

bool Preset::isEqual(const CmObject* other) const
{
    if (!other || !other->isA("Midi::Device::Preset"))
        return false;
    const auto* preset = static_cast<const Preset*>(other);
    if (preset == this)
        return true;
    if (name.firstDifference(preset->name) != -1 || messages.size() != preset->messages.size())
        return false;
    for (size_t i = 0; i < messages.size(); ++i)
    {
        Midi::Message::IdentifiedInstance* mine = messages[i];
        Midi::Message::IdentifiedInstance* theirs = preset->messages[i];
        if (mine == theirs)
            continue;
        // Comparing the sizes first spares building two masked copies for messages that cannot
        // match.
        if (mine->getSize() != theirs->getSize() || presetMaskedBytes(*mine) != presetMaskedBytes(*theirs))
            return false;
    }
    return true;
}

// --- RomBank ---

RomBank::RomBank(const char16* name, FNode* parent) : PPresetBank(name, parent) {}

// Shares the presets with the other bank, so a rename through setPresetName in one bank shows in
// both. Adding or removing a preset affects one list alone.
RomBank::RomBank(const RomBank& other) : PPresetBank(other), presets(other.presets)
{
    for (Preset* preset : presets)
        preset->addRef();
}

RomBank::~RomBank()
{
    std::vector<Preset*> gone;
    gone.swap(presets);
    for (Preset* preset : gone)
        preset->release();
}

const char16* RomBank::getPresetName(int32 index)
{
    if (index < 0 || index >= countPresets())
        return nullptr;
    return presets[static_cast<size_t>(index)]->getName().text16();
}

bool RomBank::setPresetName(const char16* name, int32 index)
{
    if (!name || index >= countPresets() || index < 0)
        return false;
    // The same rule as in canEditPreset: index 0 is locked in a bank without a parent and free in
    // a sub-bank.
    if (index == 0 && !getParent())
        return false;
    presets[static_cast<size_t>(index)]->setName(name);
    return true;
}

// Judges the position alone and checks no range; setPresetName and removePreset test the range
// themselves.
bool RomBank::canEditPreset(int32 index)
{
    return index > 0 || getParent() != nullptr;
}

Preset* RomBank::getPreset(int32 index) const
{
    if (index < 0 || index >= static_cast<int32>(presets.size()))
        return nullptr;
    Preset* preset = presets[static_cast<size_t>(index)];
    preset->addRef();
    return preset;
}

// Compares by content as well as by identity, so a copy of a preset is found too. With equal
// presets at 2 and 5, looking up either one gives 2.
int32 RomBank::indexOfPreset(CmObject* preset) const
{
    if (!preset)
        return -1;
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i] == preset || presets[i]->isEqual(preset))
            return static_cast<int32>(i);
    return -1;
}

const char16* RomBank::getPresetNameOf(CmObject* preset) const
{
    if (!preset || !preset->isA("Midi::Device::Preset"))
        return nullptr;
    return static_cast<Preset*>(preset)->getName().text16();
}

int32 RomBank::acceptsTarget(CmObject* object) const
{
    return object && object->isA("Midi::Device::NodeBase") ? 0 : -1;
}

// The bank keeps no current preset of its own; the answer is the value of the node's choice, and
// -1 if there is no node or no choice.
int32 RomBank::getCurrentPreset(PDeviceNode* node)
{
    if (!node)
        return -1;
    PPresetChoiceValue* choice = node->getPresetChoice();
    return choice ? choice->getValue() : -1;
}

bool RomBank::appendPreset(Preset* preset)
{
    if (!preset)
        return false;
    // The number is worked out before the list grows. An empty bank starts at its offset;
    // otherwise the new preset follows the last one, so after number 11 it is announced as 12.
    const int32 number = presets.empty() ? offset() : globalIndex(countPresets() - 1) + 1;
    preset->addRef();
    presets.push_back(preset);
    notifyPresetsChanged(number, 1);
    return true;
}

bool RomBank::removePreset(int32 index)
{
    if (index < 0 || index >= countPresets())
        return false;
    // Read before the erase: afterwards this index belongs to the next preset, or to none if the
    // last one was removed.
    const int32 number = globalIndex(index);
    Preset* preset = presets[static_cast<size_t>(index)];
    presets.erase(presets.begin() + index);
    preset->release();
    notifyPresetsChanged(number, -1);
    return true;
}

bool RomBank::removePresets(CmLinkedList& list)
{
    if (list.count() == 0)
        return false;
    // The loop unlinks entries from the list, which would shift positions under a walk by index,
    // so it runs over a copy of the pointers.
    std::vector<CmObject*> walk;
    for (int32 i = 0; i < list.count(); ++i)
        walk.push_back(list.at(i));
    bool result = true;
    bool open = false;
    int32 first = 0;
    int32 last = 0;
    for (CmObject* object : walk)
    {
        if (!object || !object->isA("Midi::Device::Preset"))
            continue;
        const int32 index = indexOfPreset(object);
        const int32 number = index >= 0 ? globalIndex(index) : -1;
        if (index < 0 || number < 0)
            continue;
        // This extra reference keeps the object alive until both the list and the bank have let go
        // of it.
        object->addRef();
        list.unlink(object);
        // Removed without its own announcement: the runs are announced below.
        Preset* preset = presets[static_cast<size_t>(index)];
        presets.erase(presets.begin() + index);
        preset->release();
        object->release();
        // Joins neighbouring removals into a run from first to last. Each removal moves the later
        // presets down one, so removing 5, 6 and 7 in that order meets number 5 three times and
        // raises last to 7; in reverse order first falls from 7 to 5. Both are announced as 5 with
        // a change of 5 - 7 - 1 = -3. Any other number closes the run and opens a new one.
        if (!open)
        {
            open = true;
            first = last = number;
        }
        else if (number == first)
            ++last;
        else if (number == first - 1)
            first = number;
        else
        {
            notifyPresetsChanged(first, first - last - 1);
            first = last = number;
        }
    }
    // The loop announces a run when the next one begins, so the last run is still pending here.
    if (open)
        notifyPresetsChanged(first, first - last - 1);
    return result;
}

bool RomBank::newPreset(CmObject* owner, const char16* name)
{
    Manager* manager = Manager::getGlobal();
    if (!owner || !manager)
        return false;
    Midi::Message::SimpleCreator* programChange = Midi::Message::getBuiltInProgramChangeCreator();
    Midi::Message::NamedCreator* named = programChange ? manager->findNamedCreator(programChange, false) : nullptr;
    if (!named)
        return false;
    // The creator's reference is given up as soon as the message has been made. A failure up to
    // here leaves the bank unchanged.
    Midi::Message::IdentifiedInstance* message = named->createInstance(true);
    named->release();
    if (!message)
        return false;
    static const UTranslatedString presetDefaultName("Preset");
    auto* preset = new Preset(name && *name ? name : presetDefaultName.getText());
    const bool inserted = preset->insertMessage(-1, message);
    // The preset has taken its own reference by now, and the bank does the same in appendPreset,
    // so the references from creation are dropped one after the other.
    message->release();
    const bool appended = appendPreset(preset);
    preset->release();
    return inserted && appended;
}

bool RomBank::sendPreset(Preset* preset, CmObject* target)
{
    if (!preset || !target || !target->isA("Midi::Device::NodeBase") || !Manager::getGlobal())
        return false;
    auto* node = static_cast<NodeBase*>(target);
    const int32 channel = node->getChannel();
    CmObject* output = node->getOutput();
    if (!output)
        return false;
    // The channel is written into the stored messages, not into copies, and stays there after
    // sending; isEqual masks it, so the preset still compares equal to its copies. A negative
    // channel leaves the messages on the channels they have.
    for (int32 i = 0; i < preset->countMessages(); ++i)
    {
        Midi::Message::IdentifiedInstance* message = preset->getMessageAt(i);
        if (!message)
            return false;
        if (channel >= 0)
            if (Midi::Message::Value* value = message->findValueByTag(Midi::Message::kChannelTag))
                value->setValue(*message, channel);
    }
    // An output of another class is sent no events, but the selection below still goes ahead.
    if (output->isA("PMidiOutput"))
        for (int32 i = 0; i < preset->countMessages(); ++i)
        {
            auto* event = new Midi::Message::PIdentifiedStringEvent(preset->getMessageAt(i));
            event->setTime(-1.0);
            event->setFlags(PMidiEvent::kImmediate);
            static_cast<PMidiOutput*>(output)->putEvent(event);
            event->release();
        }
    const int32 index = indexOfPreset(preset);
    // The call names the base class on purpose: the virtual selectPreset would come back here
    // through applyPreset and never end. A preset that is not in this bank has been sent by now,
    // yet the result is false.
    return index >= 0 && PPresetBank::selectPreset(index, node);
}

bool RomBank::applyPreset(int32 index, CmObject* target)
{
    if (index < 0 || index >= countPresets() || !target)
        return false;
    return sendPreset(presets[static_cast<size_t>(index)], target);
}

bool RomBank::selectPreset(int32 index, PDeviceNode* node)
{
    return applyPreset(index, node);
}

PPresetBank* RomBank::createSubBank(const char16* name, int32 index)
{
    if (!name)
        return nullptr;
    auto* bank = new RomBank(name, this);
    if (!addSubBank(bank, index))
    {
        bank->release();
        return nullptr;
    }
    // The caller gets no reference of its own to release: the one from creation stays with the
    // tree until removeSubBank drops it.
    return bank;
}

// On success the bank's reference passes to the tree; on false it stays with the caller, which is
// why createSubBank releases its bank then.
bool RomBank::addSubBank(PPresetBank* bank, int32 index)
{
    if (!bank || bank == this)
        return false;
    const bool added = index < 0 ? addChild(bank) : insertChild(bank, index);
    if (!added)
        return false;
    // Asked after the insertion, because the offset depends on the place in the tree. An empty
    // bank has no first number and is announced with -1 and 0.
    const int32 total = bank->totalPresets();
    notifyPresetsChanged(total > 0 ? bank->offset() : -1, total);
    getRootBank()->changed(1);
    return true;
}

bool RomBank::removeSubBank(PPresetBank* bank)
{
    if (!bank || !bank->isA("Midi::Device::RomBank"))
        return false;
    // Both values are taken while the bank is still in the tree, since its offset means nothing to
    // this tree once it is detached.
    const int32 total = bank->totalPresets();
    const int32 first = total > 0 ? bank->offset() : -1;
    if (!removeChild(bank))
        return false;
    notifyPresetsChanged(first, -total);
    bank->release();
    getRootBank()->changed(1);
    return true;
}

} // namespace Midi::Device

// --- Note sets ---

CM_IMPLEMENT_CLASS(NoteProperties, CmObject, 0);
CM_IMPLEMENT_CLASS(NoteSet, CmObject, 0);

// The range starts one below the MIDI notes 0 to 127 to leave room for -1, no note, which is also
// the starting value.
NoteProperties::NoteProperties() : note(-1, 127)
{
    note.setValue(-1);
}

NoteProperties::NoteProperties(const NoteProperties& other) : CmObject(other), name(other.name), note(other.note) {}

// The entries are shared, so editing a note's name through one set changes it in the copy as well.
NoteSet::NoteSet(const NoteSet& other) : CmObject(other), notes(other.notes)
{
    for (NoteProperties* properties : notes)
        properties->addRef();
}

NoteSet::~NoteSet()
{
    for (NoteProperties* properties : notes)
        properties->release();
}

// Adds no reference, since the destructor releases the one handed in. A caller that goes on using
// the entry by itself needs another. Null is ignored.
void NoteSet::addNote(NoteProperties* properties)
{
    if (properties)
        notes.push_back(properties);
}

NoteProperties* NoteSet::getNoteAt(int32 index) const
{
    if (index < 0 || index >= countNotes())
        return nullptr;
    return notes[static_cast<size_t>(index)];
}
