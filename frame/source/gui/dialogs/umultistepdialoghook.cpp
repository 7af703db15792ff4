#include "gui/dialogs/umultistepdialoghook.h"

#include "base/values/uvalue.h"
#include "gui/dialogs/uprogressdialog.h"

#include <algorithm>
#include <limits>

UMultiStepDialogHook::UMultiStepDialogHook(const char16* title, int32 steps, int32 dialogFlags)
    : UDialogHook(title, dialogFlags)
{
    openDialog();
    if (steps != 0) setSteps(steps);
}

UProgressDialog* UMultiStepDialogHook::createDialog()
{
    auto* made = new UMultiStepProgressDialog(getDialogTitle(), getCancelFlag(), getDialogFlags());
    UProcessDialogController* controller = made->getDialogController();
    setProgressValue(controller ? controller->findValueByTag(UProcessDialogController::kStepProgressTag) : nullptr);
    return made;
}

void UMultiStepDialogHook::setSteps(int32 steps)
{
    if (UProgressDialog* dialog = getDialog()) dialog->setStepMaximum(steps);
}

void UMultiStepDialogHook::setMinimum(int32 value)
{
    if (UProgressDialog* dialog = getDialog()) dialog->setStepMinimum(value);
}

void UMultiStepDialogHook::setMaximum(int32 value)
{
    setSteps(value);
}

void UMultiStepDialogHook::setProgress(int32 value)
{
    if (UProgressDialog* dialog = getDialog()) dialog->setStep(value);
}

int32 UMultiStepDialogHook::getProgress() const
{
    UProgressDialog* dialog = getDialog();
    return dialog ? dialog->getStep() : 0;
}

void UMultiStepDialogHook::advance(int32 amount)
{
    if (!getDialog()) return;
    const int64 sum = int64(getProgress()) + amount;
    setProgress(int32(std::clamp<int64>(sum, std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max())));
}
