#pragma once
// "Project Setup": the modal dialog over a project's setup controller. OK
// applies the values, Cancel drops them; the project window refreshes the
// setup from the running system before it opens the dialog.

#include "gui/dialogs/umodaldialog.h"

class PArrangement;
class PArrangeSetupController;

class PArrangeSetupDialog : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(PArrangeSetupDialog, UModalDialog)

    static constexpr int32 kWidth = 290;
    static constexpr int32 kHeight = 350;
    static constexpr int32 kCaptionWidth = 90;
    static constexpr int32 kControlWidth = 150;

    // The document is not held; the controller is the dialog's.
    explicit PArrangeSetupDialog(PArrangement* document);
    ~PArrangeSetupDialog() override;

    // The OK button's value (tag 1) applies and closes, Cancel's (tag -1)
    // closes.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    PArrangeSetupController* getController() const { return controller; }
    PArrangement* getDocument() const { return document; }

private:
    void buildContent();

    PArrangement* document = nullptr;
    PArrangeSetupController* controller = nullptr;
};
