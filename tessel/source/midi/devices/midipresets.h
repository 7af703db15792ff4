#pragma once
// Presets and banks of the MIDI device definitions. A preset is a named list
// of complete messages that together select one sound (bank select and
// program change, or system exclusive data); a bank keeps presets in order
// and nests sub-banks as its child nodes. Program numbers run across a whole
// bank tree (PPresetBank), so every change of a bank's presets is announced
// at the top bank with the first number affected and the change in count.

#include "base/containers/cmlinkedlist.h"
#include "base/strings/fstring.h"
#include "base/values/uvalue.h"
#include "midi/devices/midimessageclass.h"
#include "midi/values/pmidinotevalue.h"
#include "model/devices/presets/ppresetbank.h"

#include <vector>

namespace Midi::Message
{
class IdentifiedInstance;
} // namespace Midi::Message

namespace Midi::Device
{

class NodeBase;

class Preset : public CmObject
{
    MIDI_QUALIFIED_CLASS(Preset, CmObject, "Midi::Device::Preset")

public:
    explicit Preset(const char16* name = nullptr);
    // Its own references to the same messages.
    Preset(const Preset& other);
    Preset& operator=(const Preset&) = delete;
    // Tells its dependents 2 first.
    ~Preset() override;

    // Same name, same count, and per position the same message or equal bytes
    // once the channel of both is set to 0. Compares copies: neither preset
    // changes.
    bool isEqual(const CmObject* other) const override;
    MIDI_MESSAGE_STORED

    const FString& getName() const { return name; }
    void setName(const char16* text) { name.assign(text ? text : u""); }
    int32 countMessages() const { return static_cast<int32>(messages.size()); }
    Midi::Message::IdentifiedInstance* getMessageAt(int32 index) const;
    // A negative index appends; false beyond the end or without a message.
    // The preset takes its own reference.
    bool insertMessage(int32 index, Midi::Message::IdentifiedInstance* message);
    void removeAllMessages();

private:
    FString name;
    std::vector<Midi::Message::IdentifiedInstance*> messages;
};

class RomBank : public PPresetBank
{
    MIDI_QUALIFIED_CLASS(RomBank, PPresetBank, "Midi::Device::RomBank")

public:
    explicit RomBank(const char16* name = nullptr, FNode* parent = nullptr);
    // Its own references to the same presets; no sub-banks.
    RomBank(const RomBank& other);
    RomBank& operator=(const RomBank&) = delete;
    ~RomBank() override;

    MIDI_MESSAGE_STORED

    virtual const char8* getKindName() const { return "Midi Message Presets"; }

    // ----- PPresetBank -----
    int32 getBankKind() override { return 0; }
    bool isRenamable() override { return true; }
    int32 countPresets() override { return static_cast<int32>(presets.size()); }
    const char16* getPresetName(int32 index) override;
    bool canRenamePresets() override { return true; }
    bool renamePreset(const char16* name, int32 index) override { return setPresetName(name, index); }
    // Sends the preset to the node first.
    bool selectPreset(int32 index, PDeviceNode* node) override;
    int32 getCurrentPreset(PDeviceNode* node) override;
    bool removePreset(int32 index) override;
    bool canRemovePreset(int32 index) override { return canEditPreset(index); }
    int32 findPreset(CmObject* object) override { return indexOfPreset(object); }
    const char16* getNameOfPreset(CmObject* object) override { return getPresetNameOf(object); }
    PPresetBank* createSubBank(const char16* name, int32 index) override;
    bool canCreateSubBanks() override { return true; }

    // ----- Own operations -----
    // The first preset of a top bank keeps its name.
    bool setPresetName(const char16* name, int32 index);
    bool applyPreset(int32 index, CmObject* target);
    // 0 for a node of a definition, -1 for anything else.
    int32 acceptsTarget(CmObject* object) const;
    // A new preset holding one program change; the owner must be given.
    bool newPreset(CmObject* owner, const char16* name);
    // Removes the listed presets of this bank from the list and the bank,
    // announcing each run of consecutive program numbers once.
    bool removePresets(CmLinkedList& list);
    bool canEditPreset(int32 index);
    // With a reference for the caller, or null.
    Preset* getPreset(int32 index) const;
    // The index of the first preset equal to it; -1 without.
    int32 indexOfPreset(CmObject* preset) const;
    // The messages on the node's channel through its output, then the preset
    // is selected for the node.
    bool sendPreset(Preset* preset, CmObject* target);
    const char16* getPresetNameOf(CmObject* preset) const;
    // No preset is found by program and bank.
    int32 findPresetByProgram(int32 /*program*/, int32 /*bank*/) const { return -1; }
    // A negative index appends.
    bool addSubBank(PPresetBank* bank, int32 index);
    bool removeSubBank(PPresetBank* bank);
    bool appendPreset(Preset* preset);

private:
    std::vector<Preset*> presets;
};

class SoundscriptBank : public RomBank
{
    MIDI_QUALIFIED_CLASS(SoundscriptBank, RomBank, "Midi::Device::SoundscriptBank")

public:
    explicit SoundscriptBank(const char16* name = nullptr, FNode* parent = nullptr) : RomBank(name, parent) {}
    SoundscriptBank(const SoundscriptBank& other) = default;

    const char8* getKindName() const override { return "Midi Soundscript Presets"; }
};

} // namespace Midi::Device

// A named note; -1 when it has no note.
class NoteProperties : public CmObject
{
    CM_DECLARE_CLASS(NoteProperties, CmObject)

    NoteProperties();
    NoteProperties(const NoteProperties& other);
    NoteProperties& operator=(const NoteProperties&) = delete;
    ~NoteProperties() override = default;

    UStringValue& getNameValue() { return name; }
    PMidiNoteValue& getNoteValue() { return note; }

private:
    UStringValue name;
    PMidiNoteValue note;
};

class NoteSet : public CmObject
{
    CM_DECLARE_CLASS(NoteSet, CmObject)

    NoteSet() = default;
    NoteSet(const NoteSet& other);
    NoteSet& operator=(const NoteSet&) = delete;
    ~NoteSet() override;

    // Takes over the caller's reference.
    void addNote(NoteProperties* properties);
    int32 countNotes() const { return static_cast<int32>(notes.size()); }
    NoteProperties* getNoteAt(int32 index) const;

private:
    std::vector<NoteProperties*> notes;
};
