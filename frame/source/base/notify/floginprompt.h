#pragma once
// The login prompt as the layers below the GUI reach it (the HTTP handler's
// authentication): a prompt installed from above answers. The GUI's start-up
// installs one that runs the common login dialog; tests install their own.
// Without one the prompt counts as declined.

#include "base/object/ftypes.h"

#include <functional>

namespace Veltraxon
{
class String;
}

class FLoginPrompt
{
public:
    // Shows the prompt (title, message, initial user and password; the texts
    // may be null) and answers whether the user confirmed, filling user and
    // password with what was entered.
    using Prompt = std::function<bool(const char16* title, const char16* message, const char16* user,
                                      const char16* password, Veltraxon::String& userOut,
                                      Veltraxon::String& passwordOut)>;

    // On the GUI thread. True when the user confirmed; only then are `user`
    // and `password` replaced.
    static bool ask(const char16* title, const char16* message, const char16* initialUser,
                    const char16* initialPassword, Veltraxon::String& user, Veltraxon::String& password);

    // Installs the prompt (empty removes it); answers the one installed before.
    static Prompt setPrompt(Prompt prompt);
};
