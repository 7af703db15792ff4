#pragma once
// Text helpers of the view builder: node titles and tips are Strings of
// either width, views take UTF-16, and substitution works on UTF-8.

#include "base/strings/vstring.h"
#include "gui/skin/uiwizard.h"

#include <string>

namespace UIWizardText
{

// A UTF-16 copy (the original keeps its width).
inline Veltraxon::String wide(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toWideString();
    return copy;
}

inline std::string utf8(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    if (copy.isEmpty()) return std::string();
    if (copy.isWide()) copy.toMultiByte(65001);
    return copy.text8() ? std::string(copy.text8()) : std::string();
}

inline Veltraxon::String fromUtf8(const std::string& text)
{
    Veltraxon::String result;
    result.fromUtf8(text.c_str());
    result.toWideString(65001);
    return result;
}

// The text after the wizard's variables, UTF-16; the text itself (widened)
// when no variable is in scope.
inline Veltraxon::String substituted(const UIWizard* wizard, const Veltraxon::String& text)
{
    if (!wizard || wizard->countVariables() == 0 || text.isEmpty()) return wide(text);
    return fromUtf8(wizard->substitute(utf8(text)));
}

} // namespace UIWizardText
