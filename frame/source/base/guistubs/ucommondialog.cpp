#include "base/guistubs/ucommondialog.h"

#include "base/strings/vstring.h"

#include <utility>

namespace
{
UCommonDialog::LoginRunner& installedRunner()
{
    static UCommonDialog::LoginRunner runner;
    return runner;
}
} // namespace

bool UCommonDialog::askLogin(const char16* title, const char16* message, const char16* initialUser,
                             const char16* initialPassword, Veltraxon::String& user,
                             Veltraxon::String& password)
{
    const LoginRunner& runner = installedRunner();
    if (!runner) return false;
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
