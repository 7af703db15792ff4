// The identifier texts older projects hold for their plug-ins, in both forms.
#include "seeds/seeds.h"

using Seeds::Bytes;
using Seeds::Seed;

namespace
{

Bytes wide(const std::u16string& text)
{
    Bytes bytes;
    for (char16_t c : text)
    {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

} // namespace

QUIVRA_SEEDS(pluginidtext)
{
    const std::u16string pad(24, u' ');
    return {{"fourbytes", wide(u"11" u"41424344" + pad + u"Verb")},
            {"longname", wide(u"11" u"41424344" + pad + u"A Much Longer Plug-in Name")},
            {"swapped", wide(u"05" u"11223344556677889900AABBCCDDEEFF" u"Name")}};
}
