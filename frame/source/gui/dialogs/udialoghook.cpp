/*
 * Shows the progress of an operation in a dialog by lending the dialog's progress value to the
 * hook's base class. Opening a dialog creates it, binds that value, applies a pending busy state
 * and then shows it; closing undoes the binding before the dialog goes. Nested operations share
 * one dialog through the depth the base keeps. A step hook borrows the dialog pointer and the
 * cancel flag from its parent once, at construction, so it must not outlive the parent's open
 * dialog.
 */
#include "gui/dialogs/udialoghook.h"

#include "base/values/uvalue.h"
#include "gui/controls/unativeprogressbar.h"
#include "gui/dialogs/uprogressdialog.h"

#include <algorithm>
#include <limits>

namespace
{

UValue* dialogHookProgressOf(UProgressDialog* dialog)
{
    UProcessDialogController* controller = dialog ? dialog->getDialogController() : nullptr;
    return controller ? controller->findValueByTag(UProcessDialogController::kProgressTag) : nullptr;
}

void dialogHookMarkIndeterminate(UProgressDialog* dialog, bool state)
{
    UNativeProgressBar* bar = dialog ? dialog->getProgressBar() : nullptr;
    if (!bar) return;
    if (state)
        bar->addStyle(UNativeProgressBar::kIndeterminate);
    else
        bar->removeStyle(UNativeProgressBar::kIndeterminate);
}

} // namespace

// ----- UDialogHook ------------------------------------------------------------

UDialogHook::UDialogHook(const char16* newTitle, int32 flags) : title(newTitle ? newTitle : u""), dialogFlags(flags)
{
}

UDialogHook::UDialogHook(const char16* newTitle, const char16* text, int32 flags)
    : title(newTitle ? newTitle : u""), dialogFlags(flags)
{
    // During construction the virtual createDialog resolves to this class's version, so a
    // subclass's own kind of dialog is not made on this path.
    openDialog();
    if (text && *text) setText(text);
}

UDialogHook::~UDialogHook()
{
    closeDialog();
}

UProgressDialog* UDialogHook::createDialog()
{
    auto* made = new UProgressDialog(title.text16(), getCancelFlag(), dialogFlags);
    setProgressValue(dialogHookProgressOf(made));
    return made;
}

void UDialogHook::openDialog()
{
    // A begin() after the opening constructor arrives here with the dialog already up and keeps
    // it.
    if (dialog) return;
    dialog = createDialog();
    if (!dialog) return;
    // A hook told before it opened that its end is unknown shows a busy bar.
    if (isIndeterminate()) dialogHookMarkIndeterminate(dialog, true);
    dialog->show();
}

void UDialogHook::closeDialog()
{
    if (!dialog) return;
    UProgressDialog* closing = dialog;
    // Cleared first, so that a call coming back into the hook while the dialog closes finds none.
    dialog = nullptr;
    // Read before close(), after which the hook no longer touches the dialog.
    lastCancelled = closing->isCanceled();
    setProgressValue(nullptr);
    closing->close();
}

void UDialogHook::begin()
{
    UProgressHook::begin();
    if (depth == 1) openDialog();
}

void UDialogHook::end()
{
    UProgressHook::end();
    if (depth <= 0) closeDialog();
}

void UDialogHook::setText(const char16* text)
{
    if (dialog) dialog->setText(text);
}

void UDialogHook::setCancelFlag(bool* flag)
{
    if (dialog) dialog->setCancelFlag(flag);
    UProgressHook::setCancelFlag(flag);
}

void UDialogHook::update()
{
    if (dialog) UProgressDialog::updateGui();
}

void UDialogHook::advance(int32 amount)
{
    if (!dialog) return;
    // Summed wide, as the base class sums: a delta past the range stops at its end.
    const int64 sum = int64(getProgress()) + amount;
    // From 2147483600, an advance of 100 sums to 2147483700 and is passed on as 2147483647.
    dialog->setProgress(
        int32(std::clamp<int64>(sum, std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max())));
}

void UDialogHook::setIndeterminate(bool state)
{
    UProgressHook::setIndeterminate(state);
    dialogHookMarkIndeterminate(dialog, state);
}

// ----- UStepProgressHook ------------------------------------------------------

UStepProgressHook::UStepProgressHook(UDialogHook& parent) : dialog(parent.getDialog())
{
    setProgressValue(dialogHookProgressOf(dialog));
    UProgressHook::setCancelFlag(parent.getCancelFlag());
}

void UStepProgressHook::setText(const char16* text)
{
    if (dialog) dialog->setText(text);
}

void UStepProgressHook::update()
{
    UProgressHook::update();
    if (!dialog) return;
    UProgressDialog::updateGui();
    // Only ever raises the flag: a cancel already noted there by someone else is not cleared.
    if (bool* flag = getCancelFlag(); flag && dialog->isCanceled()) *flag = true;
}
