/*
 * Passes login and text prompts to installed callables and copies the answers out only on
 * confirmation. Without a callable, both prompts return false at once.
 */
#include "base/guistubs/ucommondialog.h"

#include "base/strings/vstring.h"

#include <utility>

namespace
{
UCommonDialog::LoginRunner& installedRunner()
{
    // Built on first use, so a runner can be installed even during static initialisation of
    // another source.
    static UCommonDialog::LoginRunner runner;
    return runner;
}
UCommonDialog::TextRunner& installedTextRunner()
{
    static UCommonDialog::TextRunner runner;
    return runner;
}
} // namespace

bool UCommonDialog::askLogin(const char16* title, const char16* message, const char16* initialUser,
                             const char16* initialPassword, Veltraxon::String& user,
                             Veltraxon::String& password)
{
    const LoginRunner& runner = installedRunner();
    if (!runner) return false;
    // The runner fills local strings, so whatever it wrote before a refusal never reaches the
    // caller. It also keeps the initial texts intact if they point into `user` or `password`.
    Veltraxon::String enteredUser;
    Veltraxon::String enteredPassword;
    if (!runner(title, message, initialUser, initialPassword, enteredUser, enteredPassword)) return false;
    user = enteredUser;
    password = enteredPassword;
    return true;
}

UCommonDialog::LoginRunner UCommonDialog::setLoginRunner(LoginRunner runner)
{
    return std::exchange(installedRunner(), std::move(runner));
}

bool UCommonDialog::askText(const char16* title, const char16* prompt, Veltraxon::String& text)
{
    const TextRunner& runner = installedTextRunner();
    if (!runner) return false;
    Veltraxon::String initial(text);
    // text16() needs wide text; converting a copy leaves the caller's string untouched when the
    // prompt is declined.
    initial.toWideString();
    Veltraxon::String entered;
    if (!runner(title, prompt, initial.text16(), entered)) return false;
    text = entered;
    return true;
}

UCommonDialog::TextRunner UCommonDialog::setTextRunner(TextRunner runner)
{
    return std::exchange(installedTextRunner(), std::move(runner));
}
