/*
 * Maps locale names to rows of a fixed language table and keeps the program's current choice. An
 * override answers first; otherwise the environment is examined once and the result is kept,
 * together with the matching system encoding. The state is held in atomics, and each flag is set
 * after the value it announces.
 */
#include "gui/translation/ulanguage.h"

#include "base/strings/systemencoding.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>

namespace
{

// A row's position in the table is the language index, so the constants in the header depend on
// the order: kJapanese is 3 and kBrazilianPortuguese is 49. New rows in the middle would shift
// them.
struct Row
{
    const char8* code;
    const char16* name;
};

// The codes are the program's own: "us" for English, "jp" for Japanese and
// "bp" for Brazilian Portuguese are not the locale codes.
constexpr Row kTable[ULanguage::kCount] = {
    {"us", u"English"},    {"de", u"German"},
    {"fr", u"French"},     {"jp", u"Japanese"},
    {"es", u"Spanish"},    {"it", u"Italian"},
    {"ar", u"Arabic"},     {"bg", u"Bulgarian"},
    {"ca", u"Catalan"},    {"zh", u"Chinese"},
    {"cs", u"Czech"},      {"da", u"Danish"},
    {"el", u"Greek"},      {"fi", u"Finnish"},
    {"he", u"Hebrew"},     {"hu", u"Hungarian"},
    {"is", u"Icelandic"},  {"ko", u"Korean"},
    {"nl", u"Dutch"},      {"no", u"Norwegian"},
    {"pl", u"Polish"},     {"pt", u"Portuguese"},
    {"ro", u"Romanian"},   {"ru", u"Russian"},
    {"hr", u"Croatian"},   {"sr", u"Serbian"},
    {"sk", u"Slovak"},     {"sq", u"Albanian"},
    {"sv", u"Swedish"},    {"th", u"Thai"},
    {"tr", u"Turkish"},    {"ur", u"Urdu"},
    {"id", u"Indonesian"}, {"uk", u"Ukrainian"},
    {"be", u"Belarusian"}, {"sl", u"Slovenian"},
    {"et", u"Estonian"},   {"lv", u"Latvian"},
    {"lt", u"Lithuanian"}, {"fa", u"Farsi"},
    {"vi", u"Vietnamese"}, {"hy", u"Armenian"},
    {"az", u"Azeri"},      {"eu", u"Basque"},
    {"mk", u"Macedonian"}, {"af", u"Afrikaans"},
    {"fo", u"Faeroese"},   {"hi", u"Hindi"},
    {"ms", u"Malay"},      {"bp", u"Brazilian Portuguese"},
};

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// An empty variable counts as unset: with LC_ALL empty and LANG "ja_JP" the result is "ja_JP". The
// pointer belongs to the environment and is not to be freed.
const char* firstSet(std::initializer_list<const char*> names)
{
    for (const char* name : names)
    {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return nullptr;
}

} // namespace

ULanguage& ULanguage::instance()
{
    static ULanguage record;
    return record;
}

int ULanguage::getLanguage()
{
    return overrideSet.load() ? overriding.load() : detect();
}

int ULanguage::detect()
{
    if (detected.load()) return language.load();
    bool japaneseLocale = false;
    const int found = languageFromEnvironment(japaneseLocale);
    int chosen = language.load();
    // The Japanese text locale beats the preference list: LC_ALL "ja_JP" with LANGUAGE "de" still
    // gives Japanese. When nothing is found, the initial 0, English, stays.
    if (japaneseLocale)
        chosen = kJapanese;
    else if (found >= 0)
        chosen = found;
    language.store(chosen);
    // Follows the detected language, so Japanese found through LANGUAGE alone also selects
    // Shift-JIS. An override leaves the encoding as it is.
    SystemEncoding::set(chosen == kJapanese ? SystemEncoding::kShiftJisX0213 : SystemEncoding::kMacRoman);
    // Set last, so that a thread seeing the flag also finds the language stored.
    detected.store(true);
    return chosen;
}

void ULanguage::setOverride(int index)
{
    // The value goes in before the flag, or another thread could read the old value as the
    // override.
    overriding.store(index);
    overrideSet.store(true);
}

void ULanguage::setLanguage(int index)
{
    // Any negative index drops the override, not just -1.
    if (index < 0)
    {
        overrideSet.store(false);
        overriding.store(0);
        return;
    }
    setOverride(index);
}

const char8* ULanguage::getCode(int index)
{
    return index >= 0 && index < kCount ? kTable[index].code : nullptr;
}

const char16* ULanguage::getName(int index)
{
    return index >= 0 && index < kCount ? kTable[index].name : nullptr;
}

int ULanguage::indexOfCode(const char8* code)
{
    // Null and unknown codes give 0, which is also English, so a caller can't tell them apart.
    if (!code) return 0;
    for (int i = 0; i < kCount; ++i)
        if (std::strcmp(kTable[i].code, code) == 0) return i;
    return 0;
}

int ULanguage::indexOfName(const char16* name)
{
    if (!name) return 0;
    for (int i = 0; i < kCount; ++i)
        if (std::u16string_view(kTable[i].name) == name) return i;
    return 0;
}

int ULanguage::indexOfLocale(const char8* locale)
{
    if (!locale || !*locale) return -1;
    std::string name(locale);
    // "de_DE.UTF-8" is cut to "de_DE", lowered to "de_de" and split into code "de" and territory
    // "de", which gives row 1.
    name = name.substr(0, name.find_first_of(".@"));
    if (name == "C" || name == "POSIX") return -1;
    name = lower(name);
    const std::size_t bar = name.find_first_of("_-");
    const std::string code = name.substr(0, bar);
    const std::string territory = bar == std::string::npos ? std::string() : name.substr(bar + 1);
    if (code == "pt" && territory == "br") return kBrazilianPortuguese;
    if (code == "en") return kEnglish;
    if (code == "ja") return kJapanese;
    if (code == "nb" || code == "nn" || code == "no") return kNorwegian;
    if (code.size() != 2) return -1;
    // The table's own codes that are not locale codes match nothing here.
    if (code == "us" || code == "jp" || code == "bp") return -1;
    for (int i = 0; i < kCount; ++i)
        if (code == kTable[i].code) return i;
    return -1;
}

int ULanguage::languageFromEnvironment(bool& japaneseLocale)
{
    // The locale that decides the encoding of 8-bit text.
    const char* ctype = firstSet({"LC_ALL", "LC_CTYPE", "LANG"});
    japaneseLocale = ctype && indexOfLocale(ctype) == kJapanese;
    // The user's order of preference: the list of LANGUAGE, then the locale.
    if (const char* list = std::getenv("LANGUAGE"))
    {
        std::string entries(list);
        std::size_t at = 0;
        // An empty entry, as after a trailing colon, gives -1 and is passed over. For "xx:de:fr"
        // the first entry matches nothing and the second returns 1.
        while (at <= entries.size())
        {
            const std::size_t end = entries.find(':', at);
            const std::string entry =
                entries.substr(at, end == std::string::npos ? std::string::npos : end - at);
            const int index = indexOfLocale(entry.c_str());
            if (index >= 0) return index;
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }
    // A variable that names no table language doesn't end the search: LC_ALL "C" with LANG "fr_FR"
    // gives 2. Unset ones arrive as null and give -1.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const int index = indexOfLocale(std::getenv(name));
        if (index >= 0) return index;
    }
    return -1;
}

int ULanguage::getMeasurementSystem()
{
    // glibc answers for the calling thread's locale (uselocale), else the global one.
    const char* value = nl_langinfo(_NL_MEASUREMENT_MEASUREMENT);
    if (!value) return -1;
    // The item holds the number itself as its first byte, not a digit character.
    switch (value[0])
    {
    case 1:
        return 1;
    case 2:
        return 0;
    default:
        return -1;
    }
}
