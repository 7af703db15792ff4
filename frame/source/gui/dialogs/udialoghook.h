#pragma once
// Progress hooks that show what they are told in a progress dialog.
//
// UDialogHook owns a dialog from its first begin() (or from the opening
// constructor) to the matching last end(): nested begin/end pairs of the
// operations it is handed to keep the one dialog, so a copy inside an import
// inside a conversion shows one window, not three. While the dialog is open
// the hook's progress value is the dialog's, so ranges and positions written
// through the base class reach the bar; without a dialog they go nowhere.
// When the dialog closes, whether the user cancelled it is kept for the
// caller (wasCancelled).
//
// UStepProgressHook reports one step of a larger operation into the dialog of
// the operation's own hook; it never owns that dialog.

#include "base/progress/uprogresshook.h"
#include "base/strings/vstring.h"

class UProgressDialog;

class UDialogHook : public UProgressHook
{
public:
    // No dialog until the first begin().
    explicit UDialogHook(const char16* title, int32 dialogFlags = 0);
    // Opens the dialog at once, showing the text when one is given.
    UDialogHook(const char16* title, const char16* text, int32 dialogFlags);
    // Closes a dialog still shown.
    ~UDialogHook() override;

    void begin() override;
    void end() override;
    void setText(const char16* text) override;
    void setCancelFlag(bool* flag) override;
    void update() override;
    void advance(int32 amount) override;
    // Also switches the bar between running without a position and filling.
    void setIndeterminate(bool state) override;

    // The dialog while it is shown, else null.
    UProgressDialog* getDialog() const { return dialog; }
    // The dialog's cancel state when it last closed.
    bool wasCancelled() const { return lastCancelled; }
    int32 getDialogFlags() const { return dialogFlags; }
    const char16* getDialogTitle() const { return title.text16(); }

protected:
    // A new dialog with the title and the flags, its progress value bound to
    // the hook's; subclasses make dialogs of their own kind.
    virtual UProgressDialog* createDialog();
    void openDialog();
    void closeDialog();

private:
    Veltraxon::String title;
    int32 dialogFlags = 0;
    UProgressDialog* dialog = nullptr;
    bool lastCancelled = false;
};

class UStepProgressHook : public UProgressHook
{
public:
    // Shares the parent's dialog (none when the parent shows none) and takes
    // the parent's cancel flag.
    explicit UStepProgressHook(UDialogHook& parent);

    void setText(const char16* text) override;
    // Lets the dialog handle its events, then copies its cancel state into
    // the cancel flag, so the step sees the user's abort at once.
    void update() override;

private:
    UProgressDialog* dialog; // the parent's
};
