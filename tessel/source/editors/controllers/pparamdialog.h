#pragma once
// PParamDialog, a modal dialog with OK and Cancel whose result tells whether
// OK closed it, and the two parameter dialogs of the editors built on it:
// "Repeat Events" (a count and whether the copies are shared) and "Lock
// Event Attributes" (position, size and other attributes).

#include "gui/dialogs/umodaldialog.h"

class PParamDialog : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(PParamDialog, UModalDialog)

    // Lock flags of askLockFlags.
    static constexpr int32 kPositionLocked = 0x1;
    static constexpr int32 kSizeLocked = 0x2;
    static constexpr int32 kOthersLocked = 0x4;
    // The largest repeat count: the dialog's limit, and the most copies
    // one repeat of the event viewer makes.
    static constexpr int32 kMaxRepeatCount = 10000;

    PParamDialog(const Veltraxon::Rect& rect, const char16* title);
    PParamDialog(const PParamDialog&) = delete;
    PParamDialog& operator=(const PParamDialog&) = delete;
    CmObject* clone() const override { return nullptr; }

    // A pressed button: Cancel ends the dialog, OK sets the result and ends
    // it; other tags are left alone.
    void update(CmObject* sender, int32 message) override;
    using UModalDialog::update;

    bool getResult() const { return result; }

    // Both leave 0 / false (the flags unchanged) and answer false on Cancel.
    static bool askRepeatEvents(int32& count, bool& sharedCopies);
    // With flags 0 the preference "Editing" / "Lock Event Attributes"
    // answers without a dialog when it exists.
    static bool askLockFlags(int32& flags);

private:
    bool result = false;
};
