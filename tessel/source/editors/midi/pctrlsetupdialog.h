#pragma once
// The dialog that chooses which controllers the lane selectors' menus offer:
// two lists, "In Menu" and "Hidden", with buttons that move the selected
// controllers across. It works on a copy of the MIDI set-up's set; only OK
// writes the set back, at once and as a whole, and only then does the caller
// see it as modified.

#include "base/containers/cmbitset.h"
#include "gui/dialogs/umodaldialog.h"

class UStringList;

class PCtrlSetupDialog : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(PCtrlSetupDialog, UModalDialog)

    static constexpr int32 kWidth = 400;
    static constexpr int32 kHeight = 250;
    static constexpr int32 kOkTag = 1000;
    static constexpr int32 kCancelTag = 1001;
    static constexpr int32 kShowTag = 1002;
    static constexpr int32 kHideTag = 1003;
    static constexpr const char16* kHelpTopic = u"midi/controller setup";

    // The set is not held; with none the dialog stays empty.
    explicit PCtrlSetupDialog(CmBitSet* menuControllers);
    PCtrlSetupDialog& operator=(const PCtrlSetupDialog&) = delete;
    ~PCtrlSetupDialog() override;
    CmObject* clone() const override { return new PCtrlSetupDialog(*this); }

    // The move buttons, OK and Cancel.
    void update(CmObject* sender, int32 message) override;
    using UModalDialog::update;

    bool isModified() const { return modified; }
    UStringList* getInMenuList() const { return inMenuList; }
    UStringList* getHiddenList() const { return hiddenList; }
    const CmBitSet& getWorkingSet() const { return working; }

    // "CC 7  (Main Volume)" and back.
    static void controllerText(int32 number, Veltraxon::String& out);
    static int32 controllerNumber(const Veltraxon::String& text);

protected:
    // Without the original's lists (a view copy has no children).
    PCtrlSetupDialog(const PCtrlSetupDialog& other);

private:
    // The selected rows of `from` go to their sorted places in `to`.
    void moveSelected(UStringList* from, UStringList* to, bool show);

    CmBitSet* stored = nullptr;
    CmBitSet working;
    UStringList* inMenuList = nullptr;
    UStringList* hiddenList = nullptr;
    bool modified = false;
};
