#pragma once
// A view, usually built from a named template of the skin, wrapped in a
// modal dialog with OK, an optional Cancel and an optional help button, run
// and answered as confirmed or not. The template decides the title, style,
// help topic, size limits and whether the dialog can be cancelled; the
// controller behind it hears "modal apply" when OK is pressed and may keep
// the dialog open by answering -1.
//
// A dialog that cannot be cancelled answers true however it closed. Tests
// play the user through the modal dialogs' runner (UModalDialog::setRunner).

#include "gui/dialogs/umodaldialog.h"

#include <string>

class IController;
class UIWizard;

class UStandardDialog : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(UStandardDialog, UModalDialog)

    // The tags of its buttons.
    static constexpr int32 kOkTag = 1;
    static constexpr int32 kCancelTag = -1;

    // Takes over the caller's reference to `content`. A null or empty title
    // takes the content's title.
    UStandardDialog(UView* content, int32 style, bool canCancel, const char16* title, const char16* helpTopic,
                    IController* controller);
    UStandardDialog(const UStandardDialog&) = delete;
    UStandardDialog& operator=(const UStandardDialog&) = delete;

    // "modal ok" confirms, "modal cancel" cancels; the rest goes to the window.
    bool notify(FMessage& message) override;
    // OK (tag 1) asks the controller ("modal apply"; -1 keeps the dialog
    // open), then confirms and closes; Cancel (tag -1) asks to close.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // The default button moves to the front of its row.
    bool attached(UView* parent) override;

    bool isCancelled() const { return cancelled; }
    bool canBeCancelled() const { return cancellable; }
    UView* getContent() const { return content; }
    // The template it was built from; empty for a given view.
    const std::string& getTemplateName() const { return templateName; }
    // The style the caller asked for (the window's flags add the dialog's).
    int32 getRequestedStyle() const { return requestedStyle; }
    // Presses OK as the user does.
    void pressOk();

    using UModalDialog::runModal;
    // The view as a dialog; answers canCancel ? confirmed : true.
    static bool runModal(UView* content, int32 style, bool canCancel, const char16* title);
    // The template built for the controller with the wizard (null: the
    // current one) and the scheme (null: the dialog scheme), which is current
    // while it runs. False when the template cannot be built.
    static bool runModal(const char8* templateName, IController* controller, int32 style = 0,
                         const char16* title = nullptr, UIWizard* wizard = nullptr,
                         const char8* windowName = nullptr, UScheme* scheme = nullptr);

private:
    static void runDialog(UStandardDialog& dialog);

    bool cancelled = true;
    bool cancellable = false;
    UView* content = nullptr;
    std::string templateName;
    int32 requestedStyle = 0;
};
