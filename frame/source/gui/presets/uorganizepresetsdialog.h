#pragma once
// The dialog that lists the presets of a list for renaming and deleting. It
// works on a clone of the list that OK writes back and Cancel drops; only
// modifiable presets are renamed or deleted. A folder-backed list's clone
// acts on the preset files at once, so its renames and deletions stay even
// when the dialog is cancelled.

#include "gui/dialogs/umodaldialog.h"

class FPresetList;
class UStringList;
class UValue;

class UOrganizePresetsDialog : public UModalDialog
{
public:
    const char* className() const override { return "UOrganizePresetsDialog"; }
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, "UOrganizePresetsDialog") == 0) || UModalDialog::isA(name);
    }
    CmObject* clone() const override { return nullptr; }

    static constexpr int32 kWidth = 180;
    static constexpr int32 kHeight = 250;
    static constexpr int32 kOKTag = 96547;
    static constexpr int32 kCancelTag = 96548;
    static constexpr int32 kRenameTag = 96549;
    static constexpr int32 kDeleteTag = 96550;

    // The list is borrowed; the title defaults to the translated "Organize
    // Presets".
    UOrganizePresetsDialog(FPresetList* list, const char16* title = nullptr);
    UOrganizePresetsDialog(const UOrganizePresetsDialog&) = delete;
    UOrganizePresetsDialog& operator=(const UOrganizePresetsDialog&) = delete;
    ~UOrganizePresetsDialog() override;

    // The buttons' non-zero edits; everything else as the modal dialog's.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    // Runs the dialog; true when it ended with OK (the list then holds the
    // working copy's contents).
    bool run();

    UStringList* getRows() const { return rows; }
    FPresetList* getWorkingCopy() const { return workingCopy; }
    // The value behind a button, by tag; null for other tags.
    UValue* getButtonValue(int32 tag) const;

private:
    void renameSelected();
    void deleteSelected();
    void takeWorkingCopy();

    FPresetList* list;
    FPresetList* workingCopy = nullptr;
    UStringList* rows = nullptr;
    UValue* buttonValues[4] = {nullptr, nullptr, nullptr, nullptr};
    bool accepted = false;
};
