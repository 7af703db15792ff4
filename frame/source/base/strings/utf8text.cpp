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

std::string utf8Of(const Veltraxon::ConstString& text)
{
    std::string result;
    toUtf8(text, result);
    return result;
}
