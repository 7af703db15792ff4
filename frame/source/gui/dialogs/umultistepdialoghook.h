#pragma once
// A dialog hook for a series of steps (files copied, items imported): its
// dialog is a UMultiStepProgressDialog, and the hook's range and position
// are the dialog's step bar, so a caller counts steps where a plain hook
// counts the detail of one step. The dialog opens at construction and stays
// until end() or destruction; every operation does nothing once it is gone.

#include "gui/dialogs/udialoghook.h"

class UMultiStepDialogHook : public UDialogHook
{
public:
    // A non-zero `steps` becomes the step count at once.
    UMultiStepDialogHook(const char16* title, int32 steps, int32 dialogFlags);

    void setSteps(int32 steps);
    void setMinimum(int32 value) override;
    void setMaximum(int32 value) override;
    void setProgress(int32 value) override;
    int32 getProgress() const override;
    // The current step plus the amount, kept within the int32 range.
    void advance(int32 amount) override;

    void setPosition(int32 value) { setProgress(value); }
    int32 getPosition() const { return getProgress(); }

protected:
    UProgressDialog* createDialog() override;
};
