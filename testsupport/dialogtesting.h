#pragma once
// Plays the user in the standard dialogs for a test's duration: the answer
// function hears the template's name, the controller, the style the caller
// asked for and the built content, and answers whether the user confirmed
// (OK pressed) or not (Escape). Only for test programs that link the GUI.

#include "base/strings/utf8text.h"
#include "gui/commands/ukeycode.h"
#include "gui/dialogs/ustandarddialog.h"

#include <functional>
#include <string>
#include <utility>

namespace QuivraTesting
{

class StandardDialogScope
{
public:
    using Answer =
        std::function<bool(const char8* templateName, IController* controller, int32 style, UView* content)>;

    explicit StandardDialogScope(Answer answer) : answer(std::move(answer))
    {
        previousScope = current();
        current() = this;
        previousRunner = UModalDialog::setRunner(
            [](UModalDialog& shown)
            {
                auto* dialog = dynamic_cast<UStandardDialog*>(&shown);
                StandardDialogScope* scope = current();
                if (!scope || !scope->answer) return 0;
                if (!dialog)
                {
                    // A dialog of a dialog controller: named after its
                    // template, the template's view its first child, OK its
                    // default button.
                    const std::string text = utf8Of(shown.getSettingsName());
                    const int32 style =
                        static_cast<int32>(shown.getStyle() & ~UModalDialog::kDialogStyleBits);
                    const bool confirmed = scope->answer(text.c_str(), shown.getControllerInterface(), style,
                                                         shown.getFirstSubView());
                    shown.onKeyDown(UKeyCode(0, confirmed ? UKeyCode::kReturn : UKeyCode::kEscape, 0));
                    return 0;
                }
                if (scope->answer(dialog->getTemplateName().c_str(), dialog->getControllerInterface(),
                                  dialog->getRequestedStyle(), dialog->getContent()))
                    dialog->pressOk();
                else
                    dialog->onKeyDown(UKeyCode(0, UKeyCode::kEscape, 0));
                return 0;
            });
    }
    ~StandardDialogScope()
    {
        UModalDialog::setRunner(std::move(previousRunner));
        current() = previousScope;
    }
    StandardDialogScope(const StandardDialogScope&) = delete;
    StandardDialogScope& operator=(const StandardDialogScope&) = delete;

private:
    static StandardDialogScope*& current()
    {
        static StandardDialogScope* scope = nullptr;
        return scope;
    }

    Answer answer;
    UModalDialog::Runner previousRunner;
    StandardDialogScope* previousScope = nullptr;
};

} // namespace QuivraTesting
