#include "gui/graphics/ufonttable.h"

#include "base/object/finitializer.h"
#include "gui/translation/ulanguage.h"
#include "platform/fonts/fontlibrary.h"
#include "platform/text/textcodec.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

CM_IMPLEMENT_CLASS(UFontDesc, UFont, 0);

namespace
{

UFontTable* table = nullptr;

const FTerminator terminator([] { UFontTable::terminate(); }, "");

// A record's text as UTF-16: Macintosh records are Mac Roman, the others
// UTF-16 big-endian.
std::u16string recordText(uint32 platform, const char* bytes, uint32 length)
{
    std::u16string text;
    if (platform == 1)
    {
        Platform::decodeText(Platform::TextEncoding::MacRoman, bytes, length, text);
        return text;
    }
    for (uint32 i = 0; i + 1 < length; i += 2)
        text += char16_t((uint8(bytes[i]) << 8) | uint8(bytes[i + 1]));
    return text;
}

bool fullyMatches(const Platform::FontNameRecord& r, uint32 platform, uint32 script, uint32 language)
{
    return (platform == UFontTable::kAny || platform == r.platform) &&
           (script == UFontTable::kAny || script == r.script) &&
           (language == UFontTable::kAny || language == r.language);
}

} // namespace

bool UFontDesc::isEqual(const CmObject* other) const
{
    if (!other || !other->isA("UFont")) return false;
    const auto* font = static_cast<const UFont*>(other);
    return getName().length() == font->getName().length() && getName().compareAt(0, font->getName()) == 0;
}

UFontTable* UFontTable::instance()
{
    if (!table) table = new UFontTable;
    return table;
}

bool UFontTable::terminate()
{
    if (table) table->releaseRef();
    table = nullptr;
    return true;
}

UFontTable::UFontTable()
{
    fonts.ownership = 1;
    usedFonts.ownership = 2;
    fill();
}

UFontTable::~UFontTable()
{
    if (table == this) table = nullptr;
}

void UFontTable::fill()
{
    Platform::FontLibrary& library = Platform::FontLibrary::instance();
    bool japanese = ULanguage::instance().getLanguage() == ULanguage::kJapanese;
    std::vector<UFontDesc*> found;
    for (int32 face = 0; face < library.getFaceCount(); ++face)
    {
        uint32 platform = 1, script = japanese ? 1 : 0, language = kAny, index = 0, length = 0;
        char buffer[1024];
        if (findBestFontName(uint32(face) + 1, 4, platform, script, language, sizeof buffer, buffer, &length,
                             index) != 0)
            continue;
        std::u16string name = recordText(platform, buffer, std::min<uint32>(length, sizeof buffer));
        if (!name.empty()) found.push_back(new UFontDesc(uint32(face) + 1, name.c_str()));
    }
    // By name; faces of one name keep the library's order.
    std::vector<size_t> order(found.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b)
              {
                  int32 c = found[a]->getName().compareAt(0, found[b]->getName());
                  return c != 0 ? c < 0 : a < b;
              });
    std::vector<UFontDesc*> sorted;
    for (size_t i : order)
        sorted.push_back(found[i]);
    for (UFontDesc* desc : sorted)
        fonts.add(desc);
    Veltraxon::String system(Platform::FontLibrary::systemFaceName());
    system.toWideString();
    defaultFont = findByName(system.text16());
}

UFont* UFontTable::findByName(const char16* name) const
{
    if (!name) return nullptr;
    for (int32 pass = 0; pass < 2; ++pass)
    {
        for (int32 i = 0; i < fonts.count(); ++i)
        {
            auto* font = static_cast<UFont*>(fonts.at(i));
            if (font->getName() == name) return font;
        }
        // Then the bundled face that stands for another system's face name.
        std::string narrow;
        if (!Platform::encodeText(Platform::TextEncoding::Utf8, name,
                                  std::char_traits<char16_t>::length(name), narrow))
            return nullptr;
        const char* alias = Platform::FontLibrary::aliasFor(narrow);
        if (!alias) return nullptr;
        static thread_local std::u16string wide;
        Platform::decodeText(Platform::TextEncoding::Utf8, alias, std::strlen(alias), wide);
        name = wide.c_str();
    }
    return nullptr;
}

int16 UFontTable::addToFontList(UFont* font, CmArray* list)
{
    if (!list) return -1;
    UFont* made = nullptr;
    if (!font)
    {
        if (!defaultFont) return -1;
        font = made = new UFont(*defaultFont);
    }
    if (!list->contains(font))
    {
        list->add(font);
        changed(1);
    }
    int16 index = int16(list->indexOfEqual(font));
    if (made) made->releaseRef(); // the list keeps its own reference
    return index;
}

int16 UFontTable::getFontNumber(const char16* name)
{
    UFont* font = findByName(name);
    return font ? addToFontList(font, &usedFonts) : int16(-1);
}

bool UFontTable::clearFontList()
{
    usedFonts.removeAll();
    return true;
}

int32 UFontTable::findBestFontName(uint32 fontID, uint32 nameCode, uint32& platform, uint32& script,
                                   uint32& language, uint32 maxLength, char* buffer, uint32* length,
                                   uint32& index)
{
    Platform::FontLibrary& library = Platform::FontLibrary::instance();
    int32 face = int32(fontID) - 1;
    if (face < 0 || face >= library.getFaceCount()) return kInvalidFont;
    std::vector<Platform::FontNameRecord> records(size_t(library.countNames(face)));
    for (int32 i = 0; i < int32(records.size()); ++i)
        library.getName(face, i, records[size_t(i)]);
    return findBestFontName(records, nameCode, platform, script, language, maxLength, buffer, length, index);
}

int32 UFontTable::findBestFontName(const std::vector<Platform::FontNameRecord>& records, uint32 nameCode,
                                   uint32& platform, uint32& script, uint32& language, uint32 maxLength,
                                   char* buffer, uint32* length, uint32& index)
{
    auto copyOut = [&](const Platform::FontNameRecord& record)
    {
        // Never past the caller's buffer; the whole length goes back.
        if (buffer)
            std::memcpy(buffer, record.bytes.data(), std::min<size_t>(record.bytes.size(), maxLength));
        if (length) *length = uint32(record.bytes.size());
    };
    auto first = [&](uint32 p, uint32 s, uint32 l)
    {
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].nameCode == nameCode && fullyMatches(records[i], p, s, l)) return int32(i);
        return int32(-1);
    };

    if (script != kAny)
    {
        if (platform == kAny) return kParamError;
        if (language != kAny)
        {
            int32 exact = first(platform, script, language);
            if (exact >= 0)
            {
                index = uint32(exact);
                copyOut(records[size_t(exact)]);
                return 0;
            }
        }
    }

    int32 bestIndex = first(kAny, kAny, kAny);
    if (bestIndex < 0) return kNoFontName;
    const Platform::FontNameRecord* best = &records[size_t(bestIndex)];
    for (size_t i = size_t(bestIndex) + 1; i < records.size(); ++i)
    {
        const Platform::FontNameRecord& candidate = records[i];
        if (candidate.nameCode != nameCode) continue;
        bool candidateMatches = fullyMatches(candidate, platform, script, language);
        bool bestMatches = fullyMatches(*best, platform, script, language);
        bool replace = false;
        if (candidateMatches != bestMatches)
            replace = candidateMatches;
        else if (candidate.platform != best->platform)
        {
            if (best->platform == 1)
                replace = false;
            else if (candidate.platform == 1)
                replace = true;
            else if (best->platform == 0)
                replace = false;
            else if (candidate.platform == 0)
                replace = true;
            else
                replace = candidate.language != best->language &&
                          Platform::FontLibrary::languageOrder(uint16(candidate.language),
                                                               uint16(best->language)) < 0;
        }
        else if (candidate.platform == 1 && candidate.script != best->script)
            replace = Platform::FontLibrary::scriptOrder(uint16(candidate.script), uint16(best->script)) < 0;
        else if (candidate.language != best->language)
            replace =
                Platform::FontLibrary::languageOrder(uint16(candidate.language), uint16(best->language)) < 0;
        if (replace)
        {
            best = &candidate;
            bestIndex = int32(i);
        }
    }
    index = uint32(bestIndex);
    platform = best->platform;
    script = best->script;
    language = best->language;
    if (buffer || length) copyOut(*best);
    return 0;
}
