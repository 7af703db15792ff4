#pragma once
// Stands in for the application layer's common dialogs until it exists: the
// login prompt and the text prompt. A runner installed by the application (or
// a test) shows each and answers; without one the prompt counts as declined. The application layer's
// class takes this name over.

#include "base/object/ftypes.h"

#include <functional>

namespace Veltraxon
{
class String;
}

class UCommonDialog
{
public:
    // Shows the prompt (title, message, initial user and password; the texts
    // may be null) and answers whether the user confirmed, filling user and
    // password with what was entered.
    using LoginRunner = std::function<bool(const char16* title, const char16* message, const char16* user,
                                           const char16* password, Veltraxon::String& userOut,
                                           Veltraxon::String& passwordOut)>;

    // The modal login prompt, on the GUI thread. True when the user confirmed;
    // only then are `user` and `password` filled.
    static bool askLogin(const char16* title, const char16* message, const char16* initialUser,
                         const char16* initialPassword, Veltraxon::String& user, Veltraxon::String& password);

    // Installs the runner (empty removes it); answers the one installed before.
    static LoginRunner setLoginRunner(LoginRunner runner);

    // Shows a text prompt (title, prompt, initial text) and answers whether the
    // user confirmed, filling `out` with the text entered.
    using TextRunner = std::function<bool(const char16* title, const char16* prompt, const char16* initial,
                                          Veltraxon::String& out)>;

    // The modal text prompt, on the GUI thread. True when the user confirmed;
    // only then is `text` replaced by what was entered.
    static bool askText(const char16* title, const char16* prompt, Veltraxon::String& text);
    static TextRunner setTextRunner(TextRunner runner);
};
