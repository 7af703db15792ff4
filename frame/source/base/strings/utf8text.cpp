/*
 * Converts framework strings to UTF-8 or UTF-16 through temporary copies, so the caller's string
 * keeps its width; utf8Of relies on toUtf8 clearing the result first.
 */
#include "base/strings/utf8text.h"

#include "base/strings/vstring.h"

namespace
{
constexpr Veltraxon::uint32 kUtf8CodePage = 65001;
}

bool toUtf8(const Veltraxon::ConstString& text, std::string& result)
{
    result.clear();
    Veltraxon::String copy(text);
    if (copy.isEmpty()) return true;
    if (!copy.toMultiByte(kUtf8CodePage) || !copy.text8()) return false;
    result.assign(copy.text8(), static_cast<size_t>(copy.length()));
    return true;
}

std::u16string utf16Of(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toWideString();
    // A std::u16string must not be built from null, so a missing buffer becomes an empty text.
    return std::u16string(copy.text16() ? copy.text16() : u"");
}

std::string utf8Of(const Veltraxon::ConstString& text)
{
    std::string result;
    toUtf8(text, result);
    return result;
}
