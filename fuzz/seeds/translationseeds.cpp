// Seeds of the translation file harness: the program's own file, files in
// both formats as the skins and plug-ins bring them, each behind the byte
// that picks the language flags.
#include "seeds/seeds.h"

#include <string>

namespace
{

using Seeds::Bytes;
using Seeds::Seed;

// The flags go in front of the text's bytes, so the text itself starts at the second byte.
Bytes withFlags(uint8_t flags, const std::string& text)
{
    Bytes bytes = Seeds::bytesOf(text);
    bytes.insert(bytes.begin(), flags);
    return bytes;
}

// A doubled backslash here leaves a single one in the file: the key "Line\nBreak" holds a
// backslash and an n, not a line break, and turning it into one is left to the reader.
const std::string kXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<Translation>\n"
                         "  <LanguageTable>\n"
                         "    <language key=\"us\">English</language>\n"
                         "    <language key=\"de\">Deutsch</language>\n"
                         "  </LanguageTable>\n"
                         "  <StringTable>\n"
                         "    <String Key=\"Cancel\"><us>Abort</us><de>Abbrechen</de></String>\n"
                         "    <String Key=\"Line\\nBreak\"><de>Zeile\\tTab</de></String>\n"
                         "    <String Key=\"Same\"><de>=</de></String>\n"
                         "  </StringTable>\n"
                         "</Translation>\n";

// This text holds raw bytes beyond ASCII and declares no encoding. In the jp string the byte \x5c
// has the value of a backslash and a real escape follows it, so a reader that goes byte by byte
// would find the escape in the wrong place.
const std::string kOld =
    "<?xml version=\"1.0\"?>\n"
    "<!-- an older file -->\n"
    "<Translation>\n"
    "<LanguageTable><language key=\"de\">Deutsch</language>"
    "<language key=\"jp\">\x93\xfa\x96\x7b\x8c\xea</language></LanguageTable>\n"
    "<StringTable>\n"
    "<String Key=\"Say \\\"Hi\\\"\"><de>Sag \\\"Hallo\\\"\\n</de><jp>\x83\x5c\\n</jp></String>\n"
    "<String Key=\"Euro\"><de>\x80 \xa4 \x8a\xe9</de></String>\n"
    "<String Key=\"Empty\"/>\n"
    "</StringTable>\n"
    "</Translation>\n";

} // namespace

QUIVRA_SEEDS(translations)
{
    // The same old file appears under flags 1 and 5, so only the first byte differs between those
    // two seeds. The broken one stops at half the length, before the closing tags.
    return {
        {"xml-declaring", withFlags(1, kXml)},
        {"xml-plugin", withFlags(0, kXml)},
        {"xml-bom",
         withFlags(3, "\xEF\xBB\xBF<StringTable><String Key=\"a\"><us>b</us></String></StringTable>")},
        {"old-declaring", withFlags(1, kOld)},
        {"old-japanese", withFlags(5, kOld)},
        {"old-broken", withFlags(1, kOld.substr(0, kOld.size() / 2))},
    };
}

QUIVRA_REGRESSIONS(translations)
{
    // Wrappers nested without bound once overflowed the stack.
    std::string nested;
    // 20000 opening tags of 13 bytes make 260000 bytes, and none of them is closed.
    for (int i = 0; i < 20000; ++i)
        nested += "<Translation>";
    return {{"deep-nesting", withFlags(1, nested)}};
}
