#include "base/notify/floginprompt.h"

#include "base/object/fseam.h"
#include "base/strings/vstring.h"

#include <utility>

namespace
{
FLoginPrompt::Prompt& installedLoginPrompt()
{
    static FLoginPrompt::Prompt prompt;
    return prompt;
}
} // namespace

bool FLoginPrompt::ask(const char16* title, const char16* message, const char16* initialUser,
                       const char16* initialPassword, Veltraxon::String& user, Veltraxon::String& password)
{
    const Prompt& prompt = installedLoginPrompt();
    if (!prompt) return false;
    Veltraxon::String enteredUser;
    Veltraxon::String enteredPassword;
    if (!prompt(title, message, initialUser, initialPassword, enteredUser, enteredPassword)) return false;
    user = enteredUser;
    password = enteredPassword;
    return true;
}

QUIVRA_SEAM(fLoginPromptSetPromptSeam, "FLoginPrompt::setPrompt", "frame_gui");

FLoginPrompt::Prompt FLoginPrompt::setPrompt(Prompt prompt)
{
    fLoginPromptSetPromptSeam.setInstalled(prompt != nullptr);
    return std::exchange(installedLoginPrompt(), std::move(prompt));
}
