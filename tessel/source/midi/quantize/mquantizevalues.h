#pragma once
// The values through which menus and controls show and change a quantize,
// and the preset list "Quantize" that holds grid and groove quantizes: every
// quantize preset menu is an MQuantizePresetValue over that list. A menu
// with the setup flag lists two more entries after the presets, a separator
// and "Setup...", which opens the quantize panel for the menu's quantize.
//
// A preset applies to its target quantize: to the MIDI setup's current one
// (which the preset then replaces) when the value follows the setup, else
// field by field into a target of the same class.

#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/presets/upresetlistvalue.h"

class FPresetList;
class MMidiQuantize;
class MQuantizePattern;

// The note value: "1/1" to "1/128".
class MQuantizeGridValue : public UStringListValue
{
    CM_DECLARE_CLASS(MQuantizeGridValue, UStringListValue)

    explicit MQuantizeGridValue(int32 index = 0);
    MQuantizeGridValue(const MQuantizeGridValue& other) = default;
};

// Straight, triplet or dotted.
class MQuantizeTypeValue : public UStringListValue
{
    CM_DECLARE_CLASS_NO_RECORD(MQuantizeTypeValue, UStringListValue)

    explicit MQuantizeTypeValue(int32 index = 0);
    MQuantizeTypeValue(const MQuantizeTypeValue& other) = default;
};

// The tuplet 1 to 127; 1 reads "Off".
class MTupletValue : public UIntValue
{
    CM_DECLARE_CLASS_NO_RECORD(MTupletValue, UIntValue)

    MTupletValue() : UIntValue(1, 127) {}
    MTupletValue(const MTupletValue& other) = default;

    void toString(Veltraxon::String& out) const override;
    // A text that begins with a digit is read as a number; any other sets 1.
    void fromString(const char16* text) override;
};

class MQuantizePresetValue : public UPresetListValue, public Veltraxon::IPresetStorage
{
    CM_DECLARE_CLASS(MQuantizePresetValue, UPresetListValue)

    // No target: the MIDI setup's current quantize, followed as it changes.
    MQuantizePresetValue(MMidiQuantize* target = nullptr, bool setupEntries = true);
    MQuantizePresetValue(const MQuantizePresetValue& other);
    ~MQuantizePresetValue() override;

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return UPresetListValue::addRef(); }
    uint32 release() override { return UPresetListValue::release(); }
    CmObject* createPresetObject(CmObject* context) override;
    bool applyPresetObject(CmObject* context, CmObject* presetObject) override;

    int32 getMax() const override;
    void setValue(int32 value) override;
    void toString(Veltraxon::String& out) const override;
    void update(CmObject* sender, int32 code) override;

    // The quantize a chosen preset goes to; no reference added.
    MMidiQuantize* getQuantize() const;
    bool hasSetupEntries() const { return setupEntries != 0; }

private:
    // Listens to a quantize (held by reference, so that it cannot go first).
    void watch(MMidiQuantize* quantize);

    MMidiQuantize* target = nullptr;
    MMidiQuantize* watched = nullptr;
    uint8 setupEntries = 0;
};

// The panel's preset menu; proposes the target's description as the name of
// a new preset, and keeps a stored groove from being replaced as temporary.
class MQuantDlgPresetValue : public MQuantizePresetValue, public Veltraxon::IPresetNameCallback
{
    CM_DECLARE_CLASS_NO_RECORD(MQuantDlgPresetValue, MQuantizePresetValue)

    explicit MQuantDlgPresetValue(MMidiQuantize* target = nullptr);
    MQuantDlgPresetValue(const MQuantDlgPresetValue& other);

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return MQuantizePresetValue::addRef(); }
    uint32 release() override { return MQuantizePresetValue::release(); }
    bool getPresetName(CmObject* target, Veltraxon::String& name) override;
};

// The "Quantize" preset list, with the 19 factory grids when it is empty.
FPresetList* getQuantizePresetList();
// The project window's quantize menu: the presets of that list for the MIDI
// setup's current quantize, then "Setup...". One reference for the caller.
MQuantizePresetValue* createQuantizeMenuValue();
// The 19 factory grids into an empty list; false when it holds any entry.
bool addQuantizeFactoryPresets(FPresetList* list);
// Replaces the temporary groove of the list by the pattern (marked
// temporary, named ">>>" and its text) and applies it to the current
// quantize; the new entry's index, or -1 without a pattern.
int32 addTemporaryQuantizePattern(MQuantizePattern* pattern);
// Grid presets whose name the user kept follow the language.
void refreshQuantizePresetNames();
