#pragma once
// The program's runner of the plain modal windows (UModalWindow; the mixer's
// warnings list is one): a modal dialog with the window's title that lends
// the window's view for its time, above an OK button, and holds the caller
// until the user closes it (OK, Escape or the close box). The view goes back
// to the window whichever way the dialog ends. Installed at start-up.

#include "gui/dialogs/umodaldialog.h"

class UModalWindow;

class UModalWindowDialog : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(UModalWindowDialog, UModalDialog)

    explicit UModalWindowDialog(UModalWindow& window);
    UModalWindowDialog(const UModalWindowDialog&) = delete;
    UModalWindowDialog& operator=(const UModalWindowDialog&) = delete;
    ~UModalWindowDialog() override;
    CmObject* clone() const override { return nullptr; }

    // OK closes the dialog.
    void update(CmObject* sender, int32 message) override;
    using UModalDialog::update;
    // The lent view goes back before the dialog's views go.
    void dispose() override;

    // The runner: the window's view in a dialog, modally.
    static void run(UModalWindow& window);
    static void install();

private:
    void giveBack();

    UModalWindow& window;
    UView* content = nullptr;
    URect contentFrame;
    bool closing = false;
};
