#pragma once
// Small text helpers the remote classes share.

#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"

#include <string>

namespace RemoteText
{

inline std::string utf8Of(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// The translator's text, or the text itself without a translator.
inline const char16* translated(const char16* text)
{
    UTranslator* translator = UTranslator::global();
    const char16* result = translator ? translator->translate(text) : nullptr;
    return result ? result : text;
}

} // namespace RemoteText
