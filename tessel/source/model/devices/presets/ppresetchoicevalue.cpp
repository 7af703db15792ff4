/*
 * Keeps one global preset number in step with a bank tree and with the node that applies presets.
 * User changes and bank-driven changes take the same path to the dependents and differ only in a
 * mark that is set while the notice runs. The value registers with its root bank, whose updates
 * shift the number when presets come or go.
 */
#include "model/devices/presets/ppresetchoicevalue.h"

#include "model/devices/nodes/pdevicenode.h"
#include "model/devices/presets/ppresetbank.h"

PPresetChoiceValue::PPresetChoiceValue() : UIntValue(0, 0)
{
    setValueKind(kValueKind);
    setDisplayOnly(true);
}

PPresetChoiceValue::PPresetChoiceValue(PDeviceNode* owner, PPresetBank* root, int32 selected)
    : PPresetChoiceValue()
{
    // Must come before setBank, which refuses to bind while the node is null.
    node = owner;
    setBank(root, selected);
}

PPresetChoiceValue::PPresetChoiceValue(const PPresetChoiceValue& other)
    : UIntValue(other), index(other.index), node(other.node), bank(other.bank), displayText(other.displayText)
{
    // The copy registers itself, because its destructor and update rely on its own link to the
    // bank.
    if (bank) bank->addDependent(this);
}

PPresetChoiceValue::~PPresetChoiceValue()
{
    if (bank) bank->removeDependent(this);
}

bool PPresetChoiceValue::setBank(PPresetBank* newBank, int32 newIndex)
{
    if (!newBank || !node) return false;
    if (bank) bank->removeDependent(this);
    bank = newBank;
    index = newIndex;
    bank->addDependent(this);
    announce(true);
    return true;
}

int32 PPresetChoiceValue::getMax() const
{
    return node && bank ? bank->totalPresets() - 1 : 0;
}

void PPresetChoiceValue::setValue(int32 number)
{
    number = bound(number);
    // Choosing the current number again keeps the display text and announces nothing, so the
    // preset is not applied a second time.
    if (number == index) return;
    displayText.assign(u"");
    index = number;
    announce(true);
}

void PPresetChoiceValue::setFromBank(int32 number)
{
    number = bound(number);
    if (number == index) return;
    displayText.assign(u"");
    index = number;
    announce(false);
}

void PPresetChoiceValue::announce(bool apply)
{
    if (!isNotifyEnabled()) return;
    // The mark holds while the notice is delivered, so a deferred notice
    // (which comes later) always counts as the user's.
    const bool before = fromBank;
    fromBank = !apply;
    notifyChanged();
    fromBank = before;
}

void PPresetChoiceValue::setDisplayText(const char16* text)
{
    displayText.assign(text ? text : u"");
}

PPresetBank* PPresetChoiceValue::locateSelected(int32& local) const
{
    return bank ? bank->locate(index, local) : nullptr;
}

void PPresetChoiceValue::toString(Veltraxon::String& out) const
{
    out.assign(u"");
    if (!displayText.isEmpty())
    {
        out.assign(displayText);
        return;
    }
    if (!bank || bank->totalPresets() <= 0) return;
    int32 local = -1;
    if (PPresetBank* holder = locateSelected(local))
        if (const char16* name = holder->getPresetName(local)) out.assign(name);
}

bool PPresetChoiceValue::setText(const char16* text)
{
    if (!bank || bank->totalPresets() <= 0) return false;
    int32 local = -1;
    PPresetBank* holder = locateSelected(local);
    if (!holder || !holder->canRenamePresets()) return false;
    if (!holder->renamePreset(text, local)) return false;
    // The number is unchanged and only the name differs, so dependents are told without a request
    // to apply.
    announce(false);
    return true;
}

void PPresetChoiceValue::update(CmObject* sender, int32 code)
{
    if (!sender || sender != bank) return;
    if (code == 2)
    {
        // Leaves the bank and clears the pointer, so the destructor won't call into it later.
        bank->removeDependent(this);
        bank = nullptr;
        return;
    }
    const int32 start = bank->getPendingStart();
    const int32 count = bank->getPendingCount();
    if (count == 0) return;
    if (count < 0)
    {
        // A negative count means removal. With start 3 and count -2, end is 5: index 4 was removed
        // and takes the node's current preset, while index 7 becomes 5.
        const int32 end = start - count;
        if (index >= start && index < end)
            index = node ? bank->getCurrentPreset(node) : 0;
        else if (index >= end)
            index += count;
    }
    else if (start <= index)
        index += count;
    // The same preset under a new number: nothing to apply.
    announce(false);
}

PBrowsePreset::PBrowsePreset(PPresetBank* bank, const char16* name, int32 index)
    : bank(bank), name(name ? name : u""), index(index)
{
    this->name.toWideString();
}
