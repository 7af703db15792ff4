/*
 * Shows the names of a cloned preset list as rows above four buttons and edits that clone as the
 * user renames or deletes. Row i stands for preset i of the clone, and a row changes only when the
 * clone accepted the same change. The buttons' values report to update(), which picks the action
 * by tag. On OK the clone's presets replace those of the caller's list, and the accepted flag
 * keeps this from happening twice in one run.
 */
#include "gui/presets/uorganizepresetsdialog.h"

#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controls/utextbutton.h"
#include "gui/presets/fpresetlist.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ustringlist.h"

namespace
{

// Looked up at each use, so that a text follows the translations loaded (a
// static translated string keeps its first answer for the run).
struct OrganizerLiveText
{
    const char16* key;
    const char16* getText() const { return UTranslator::global()->translate(key); }
};

const OrganizerLiveText strOrganize{u"Organize Presets"};
const OrganizerLiveText strPresetsTitle{u"Presets"};
const OrganizerLiveText strDeleteButton{u"Delete"};
const OrganizerLiveText strRenameButton{u"Rename"};
const OrganizerLiveText strTypeInPresetName{u"Type In Preset Name"};
const OrganizerLiveText strNamePrompt{u"Name"};
const OrganizerLiveText strOKText{u"OK"};
const OrganizerLiveText strCancelText{u"Cancel"};

constexpr int32 kDialogStyle = 0x2000;
constexpr uint64 kRowsStyle = 0x200012;

} // namespace

UOrganizePresetsDialog::UOrganizePresetsDialog(FPresetList* list, const char16* title)
    : UModalDialog(Veltraxon::Rect(0, 0, kWidth, kHeight), kDialogStyle,
                   title ? title : strOrganize.getText()),
      list(list)
{
    // With a null list the dialog gets neither rows nor buttons, so the other methods test their
    // pointers first.
    if (!list) return;
    workingCopy = static_cast<FPresetList*>(list->clone());
    UScheme* scheme = getScheme() ? getScheme() : UScheme::getDefault();
    const int32 m0 = scheme->getMetric(0);
    const int32 m1 = scheme->getMetric(1);
    const int32 m2 = scheme->getMetric(2);
    const int32 w = kWidth;
    const int32 h = kHeight;
    // The layout is reckoned from the bottom edge. With m0 = 10 and m1 = 20 the rows end at 250 -
    // 40 - 40 = 170, Rename and Delete span 180 to 200, and Cancel and OK span 220 to 240.
    rows =
        new UStringList(URect(m0, m0, w - m0, h - 4 * m0 - 2 * m1), kRowsStyle, 0, strPresetsTitle.getText());
    for (int32 i = 0; workingCopy && i < workingCopy->count(); ++i)
        rows->addString(workingCopy->getName(i));
    addView(rows);

    const int32 top = h - 3 * m0 - 2 * m1;
    const URect deleteRect(w - m0 - m2, top, w - m0, top + m1);
    const URect renameRect(deleteRect.left - m0 - m2, top, deleteRect.left - m0, top + m1);
    const int32 tags[4] = {kDeleteTag, kRenameTag, kOKTag, kCancelTag};
    const char16* titles[4] = {strDeleteButton.getText(), strRenameButton.getText(), strOKText.getText(),
                               strCancelText.getText()};
    // OK and Cancel sit in the bottom row, as the dialog's own buttons do.
    const int32 bottom = h - m0 - m1;
    const URect rects[4] = {deleteRect, renameRect, URect(w - m0 - m2, bottom, w - m0, bottom + m1),
                            URect(w - 2 * (m0 + m2), bottom, w - 2 * m0 - m2, bottom + m1)};
    for (int32 b = 0; b < 4; ++b)
    {
        buttonValues[b] = new UValue;
        buttonValues[b]->setController(this, tags[b], false);
        addView(new UTextButton(rects[b], 1, buttonValues[b], titles[b]));
    }
    // OK and Cancel are among its own buttons: no second row.
}

UOrganizePresetsDialog::~UOrganizePresetsDialog()
{
    for (UValue*& value : buttonValues)
        if (value)
        {
            // Detached before the release: if a button still holds the value, a late edit must not
            // call into a dialog that is being destroyed.
            value->setController(nullptr, 0, false);
            value->releaseRef();
            value = nullptr;
        }
    if (workingCopy) workingCopy->releaseRef();
}

UValue* UOrganizePresetsDialog::getButtonValue(int32 tag) const
{
    for (UValue* value : buttonValues)
        if (value && value->getTag() == tag) return value;
    return nullptr;
}

void UOrganizePresetsDialog::update(CmObject* sender, int32 code)
{
    auto* value = sender && sender->isA("UValue") ? static_cast<UValue*>(sender) : nullptr;
    // The pointer is compared as well as the tag, since a foreign value may carry the same number.
    // Zero edits and other senders go to the base class.
    if (!value || value->getValue() == 0 || !getButtonValue(value->getTag()) ||
        value != getButtonValue(value->getTag()))
    {
        UModalDialog::update(sender, code);
        return;
    }
    switch (value->getTag())
    {
    case kRenameTag:
        renameSelected();
        break;
    case kDeleteTag:
        deleteSelected();
        break;
    case kOKTag:
        // The list is written before the dialog closes. When run() then sees answer 1 and calls
        // this again, the accepted flag makes that call do nothing.
        takeWorkingCopy();
        setModalAnswer(1);
        close();
        break;
    case kCancelTag:
        close();
        break;
    default:
        break;
    }
}

void UOrganizePresetsDialog::renameSelected()
{
    if (!rows || !workingCopy) return;
    int32 row = -1;
    // Only the first selected row is renamed, even if several are selected.
    for (int32 r = 0; r < rows->getCount() && row < 0; ++r)
        if (rows->isRowSelected(r)) row = r;
    if (row < 0) return;
    Veltraxon::String name(rows->getString(row));
    if (!UCommonDialog::askText(strTypeInPresetName.getText(), strNamePrompt.getText(), name)) return;
    name.toWideString();
    if (workingCopy->rename(row, name.text16())) rows->setString(row, name.text16());
}

void UOrganizePresetsDialog::deleteSelected()
{
    if (!rows || !workingCopy) return;
    // Runs from the last row down, so a removal does not shift rows still to be visited. With rows
    // 1 and 3 selected, removing 1 first would move 3 to 2.
    for (int32 r = rows->getCount() - 1; r >= 0; --r)
        if (rows->isRowSelected(r) && workingCopy->remove(r)) rows->removeAt(r);
}

void UOrganizePresetsDialog::takeWorkingCopy()
{
    if (!list || !workingCopy || accepted) return;
    // The list's arrays become copies of the working copy's.
    list->clear();
    // A second clone is merged, so the working copy stays intact whatever merge() does with its
    // argument.
    auto* copy = static_cast<FPresetList*>(workingCopy->clone());
    list->merge(*copy);
    copy->releaseRef();
    accepted = true;
}

bool UOrganizePresetsDialog::run()
{
    // Cleared so that a second run can write back again.
    accepted = false;
    const int32 answer = runModal();
    if (answer == 1) takeWorkingCopy();
    return accepted;
}
