#pragma once
// The preset choice of a device node: a value whose number is a global preset
// index across the node's preset bank tree (see ppresetbank.h), and the entry
// of one preset in a preset browser.
//
// The value is the node's own (the node is its owner) and a dependent of the
// root bank. A change of the number by the user makes the node apply the
// chosen preset. When a bank sets the number after it applied a preset
// itself, or when the number only follows presets inserted into or removed
// from the tree, the change is announced without asking the node to apply
// anything again (`isSettingFromBank`).

#include "base/strings/fstring.h"
#include "base/values/uvalue.h"

class PDeviceNode;
class PPresetBank;

class PPresetChoiceValue : public UIntValue
{
    CM_DECLARE_CLASS_NO_RECORD(PPresetChoiceValue, UIntValue)

    static constexpr int32 kValueKind = 4;

    PPresetChoiceValue();
    // Sets the node, then the bank and the index (setBank).
    PPresetChoiceValue(PDeviceNode* node, PPresetBank* bank, int32 index);
    PPresetChoiceValue(const PPresetChoiceValue& other);
    PPresetChoiceValue& operator=(const PPresetChoiceValue&) = delete;
    // Stops depending on the bank.
    ~PPresetChoiceValue() override;

    // False when the bank or the node is null. Otherwise moves the value's
    // dependency to the bank, takes the index and announces change 1.
    bool setBank(PPresetBank* newBank, int32 newIndex);
    PPresetBank* getBank() const { return bank; }
    PDeviceNode* getNode() const { return node; }

    int32 getValue() const override { return index; }
    int32 getMin() const override { return 0; }
    // The number of presets of the tree less one; 0 without node or bank.
    int32 getMax() const override;
    // Bounded to the range; a new number empties the display text, is taken
    // and announced (the node applies the preset).
    void setValue(int32 number) override;
    // As setValue, but the node is not asked to apply the preset.
    void setFromBank(int32 number);
    bool isSettingFromBank() const { return fromBank; }

    // Shown instead of the preset's name while not empty; null empties it.
    void setDisplayText(const char16* text);
    // The display text, else the selected preset's name, else empty.
    void toString(Veltraxon::String& out) const override;
    // Renames the selected preset when its bank lets presets be renamed; the
    // answer of the last step reached.
    using UIntValue::setText;
    bool setText(const char16* text);

    // The bank that holds the selected preset and its local index; null when
    // the index lies beyond the tree.
    PPresetBank* locateSelected(int32& local) const;

    // From the bank: 2 forgets it; any other code renumbers the index after
    // the presets inserted or removed (the bank's pending pair).
    void update(CmObject* sender, int32 code) override;

private:
    // Announces change 1; with `apply` false the node does not apply.
    void announce(bool apply);

    int32 index = 0;
    PDeviceNode* node = nullptr;
    PPresetBank* bank = nullptr;
    FString displayText;
    bool fromBank = false;
};

// One preset as an entry of a preset browser.
class PBrowsePreset : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PBrowsePreset, CmObject)

    // The bank is not held: browser entries live shorter than the banks.
    PBrowsePreset(PPresetBank* bank, const char16* name, int32 index);
    PBrowsePreset(const PBrowsePreset& other) = default;

    PPresetBank* getBank() const { return bank; }
    const FString& getName() const { return name; }
    // After the bank renamed the preset.
    void setName(const char16* text) { name.assign(text ? text : u""); }
    int32 getIndex() const { return index; }

private:
    PPresetBank* bank;
    FString name;
    int32 index;
};
