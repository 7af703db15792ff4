/*
 * Keeps two lists of fonts and answers searches by name, number or action. `fonts` holds the
 * listed faces in name order and is filled once, by loadFonts in the constructor; `usedFonts`
 * holds the fonts in use, and an entry's index there is the font number that registerFont and
 * getFontNumber give out. Descriptions count as equal when their names are, whatever their size or
 * reference, so names link the two lists. One shared table is made by the first call to instance()
 * and dropped by terminate(). The last part chooses among a face's name records and does not touch
 * the lists.
 */
#include "gui/graphics/ufonttable.h"

#include "base/actions/gaction.h"
#include "base/archive/farchive.h"
#include "base/object/finitializer.h"
#include "base/streams/fstream.h"
#include "base/values/ustringlistvalue.h"
#include "gui/application/uplatformcontroller.h"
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

// The bundled face's full name for another system's face name; null for others.
const char* aliasOf(const char16* name)
{
    std::string narrow;
    // A name that cannot be converted is treated like one without an alias.
    if (!Platform::encodeText(Platform::TextEncoding::Utf8, name, std::char_traits<char16_t>::length(name),
                              narrow))
        return nullptr;
    return Platform::FontLibrary::aliasFor(narrow);
}

// kAny in a request accepts any value, so a request of three kAny matches each record.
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
    // Any UFont may be compared, not just a description, which lets registerFont look up a plain
    // font.
    const auto* font = static_cast<const UFont*>(other);
    return getName().length() == font->getName().length() && getName().compareAt(0, font->getName()) == 0;
}

int32 UFontDesc::compare(const CmObject* other) const
{
    if (!other || !other->isA("UFont")) return -1;
    int32 c = getName().compareAt(0, static_cast<const UFont*>(other)->getName());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool UFontDesc::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The reference comes first and the name second; readBinary relies on this order.
    stream->writeInt32u(fontID);
    return storedName.writeBinary(archive) && archive.getError() == 0;
}

bool UFontDesc::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // Both values are read into locals first, so a failed read leaves the description as it was.
    uint32 id = 0;
    stream->readInt32u(id);
    FString stored;
    if (!stored.readBinary(archive) || archive.getError() != 0) return false;
    // The notation face was renamed; descriptions stored before still name it.
    if (stored == "Veltraxon Notation") stored = FString(Veltraxon::String("Veltraxon Notat Legacy"));
    // The text must be wide before text16 is taken for setFont below.
    stored.toWideString();
    fontID = id;
    storedName = stored;
    setFont(id, stored.text16());
    return true;
}

UFontTable* UFontTable::instance()
{
    if (!table)
        table = new UFontTable(Platform::FontLibrary::instance(), UPlatformController::getApplicationPath());
    return table;
}

bool UFontTable::terminate()
{
    if (table) table->releaseRef();
    table = nullptr;
    return true;
}

UFontTable::UFontTable(Platform::FontSource& source, const std::string& contentsPath)
    : fonts(64, 32), usedFonts(16, 16)
{
    // `fonts` takes over the reference an entry arrives with, while `usedFonts` takes one of its
    // own. Code that adds a new object therefore releases it after adding to `usedFonts` but not
    // after adding to `fonts`.
    fonts.ownership = 1;
    usedFonts.ownership = 2;
    loadFonts(source, contentsPath);
}

UFontTable::UFontTable(const UFontTable& other, int) : CmObject(), fonts(64, 32), usedFonts(16, 16)
{
    fonts.ownership = 1;
    usedFonts.ownership = 2;
    for (int32 i = 0; i < other.fonts.count(); ++i)
    {
        // The copy shares the entries instead of duplicating them, and since `fonts` takes over a
        // reference, one has to be made for it first. The default font needs none: loadFonts
        // picked it from `fonts`, which the copy now keeps alive too.
        other.fonts.at(i)->retain();
        fonts.add(other.fonts.at(i));
    }
    for (int32 i = 0; i < other.usedFonts.count(); ++i)
        usedFonts.add(other.usedFonts.at(i));
    defaultFont = other.defaultFont;
}

CmObject* UFontTable::clone() const
{
    return new UFontTable(*this, 0);
}

UFontTable::~UFontTable()
{
    // Only the shared table clears the pointer; a clone may be destroyed while the shared one
    // lives on.
    if (table == this) table = nullptr;
    usedFonts.removeAll();
}

void UFontTable::loadFonts(Platform::FontSource& source, const std::string& contentsPath)
{
    // A missing or unusable folder leaves the listed faces as they are.
    if (!contentsPath.empty())
        source.activateFolder(contentsPath + (contentsPath.back() == '/' ? "" : "/") + "fonts");

    bool japanese = ULanguage::instance().getLanguage() == ULanguage::kJapanese;
    // Faces whose file the source does not know by index get running numbers from kListedIDBase,
    // so that none of them has 0, the mark of no face.
    uint32 ownID = kListedIDBase;
    std::vector<UFontDesc*> found;
    for (const Platform::ListedFont& listed : source.listFonts(japanese ? "ja" : "en"))
    {
        // Names with a leading dot are the system's hidden faces.
        if (listed.fullName.empty() || listed.fullName[0] == '.') continue;
        std::u16string name;
        if (!Platform::decodeText(Platform::TextEncoding::Utf8, listed.fullName.data(),
                                  listed.fullName.size(), name) ||
            name.empty())
            continue;
        int32 face = source.faceOfFile(listed.file);
        // Face index 0 becomes reference 1, and index -1 takes the next running number.
        auto* desc = new UFontDesc(face >= 0 ? uint32(face) + 1 : ownID++, name.c_str());
        // Fetched now, so that fonts copied from this entry share its metrics instead of each
        // making their own.
        desc->getMetrics();
        found.push_back(desc);
    }
    // By name; faces of one name keep the listing's order.
    std::stable_sort(found.begin(), found.end(),
                     [](UFontDesc* a, UFontDesc* b) { return a->compare(b) < 0; });
    // Adding hands each description's first reference to the list, so there is no release here.
    for (UFontDesc* desc : found)
        fonts.add(desc);
    // The default is the bundled interface face; without it the first font in
    // name order, so that the choice does not follow the listing's order.
    Veltraxon::String system(Platform::FontLibrary::systemFaceName());
    system.toWideString();
    defaultFont = findByName(system.text16());
    if (!defaultFont && fonts.count() > 0) defaultFont = static_cast<UFont*>(fonts.at(0));
}

UFont* UFontTable::findByName(const char16* name) const
{
    if (!name) return nullptr;
    // The first pass looks for the name as given and the second for its alias. There is no third,
    // so an alias is not followed any further.
    for (int32 pass = 0; pass < 2; ++pass)
    {
        for (int32 i = 0; i < fonts.count(); ++i)
        {
            auto* font = static_cast<UFont*>(fonts.at(i));
            if (font->getName() == name) return font;
        }
        // Then the bundled face that stands for another system's face name.
        const char* alias = aliasOf(name);
        if (!alias) return nullptr;
        // `name` points into this string during the second pass, so it must outlive the loop body;
        // an ordinary local would be gone by then.
        static thread_local std::u16string wide;
        Platform::decodeText(Platform::TextEncoding::Utf8, alias, std::strlen(alias), wide);
        name = wide.c_str();
    }
    return nullptr;
}

UFontDesc* UFontTable::findFont(const char16* name) const
{
    // Searches from strict to loose: the whole name in any letter case, then a listed name
    // contained in the wanted one, then the alias. With "Courier" listed, "Courier Bold" finds it
    // in the second step.
    if (!name || !*name) return nullptr;
    Veltraxon::String wanted(name);
    for (int32 i = 0; i < fonts.count(); ++i)
    {
        auto* font = static_cast<UFontDesc*>(fonts.at(i));
        if (font->getName().length() == wanted.length() &&
            wanted.compareAt(0, font->getName(), -1, true) == 0)
            return font;
    }
    for (int32 i = 0; i < fonts.count(); ++i)
    {
        auto* font = static_cast<UFontDesc*>(fonts.at(i));
        // The first entry in list order wins, not the longest match. Empty names are passed over,
        // since an empty text would be found in any name.
        if (!font->getName().isEmpty() && wanted.findNext(0, font->getName(), -1, true) >= 0) return font;
    }
    // Names of other systems' faces that skins and stored settings carry.
    if (aliasOf(name)) return static_cast<UFontDesc*>(findByName(name));
    return nullptr;
}

int16 UFontTable::indexOfFont(const char16* name) const
{
    if (!name || !*name) return -1;
    // This is a position in `fonts` for the exact name, not a font number, which is a position in
    // `usedFonts`.
    for (int32 i = 0; i < fonts.count(); ++i)
        if (static_cast<UFont*>(fonts.at(i))->getName() == name) return int16(i);
    return -1;
}

bool UFontTable::isUsedFontAt(int16 index, const char16* name) const
{
    if (index < 0 || index >= usedFonts.count()) return false;
    return static_cast<UFont*>(usedFonts.at(index))->getName() == (name ? name : u"");
}

int16 UFontTable::addUsedFont(UFont* font, CmArray* list)
{
    if (!list) return -1;
    UFont* made = nullptr;
    if (!font)
    {
        if (!defaultFont) return -1;
        // No font given means the default one; a copy is entered, so later changes to that entry
        // leave the default alone.
        font = made = new UFont(*defaultFont);
    }
    if (!list->contains(font))
    {
        list->add(font);
        // Sent only when the list has grown; asking again for a font already in it is silent.
        changed(1);
    }
    // The index is taken before the release below, because the search still reads `font`.
    int16 index = int16(list->indexOfEqual(font));
    if (made) made->releaseRef(); // the list keeps its own reference
    return index;
}

int16 UFontTable::registerFont(UFont* font)
{
    // A missing or nameless font gets 0, which is also the number of the first used font, so 0
    // does not tell failure from success. getFontNumber answers -1 instead.
    if (!font || font->getName().isEmpty()) return 0;
    UFont* found = nullptr;
    // The listed faces are searched first, so a known name gets the description that carries a
    // face reference.
    for (int32 i = 0; i < fonts.count() && !found; ++i)
        if (fonts.at(i)->isEqual(font)) found = static_cast<UFont*>(fonts.at(i));
    // An uninstalled name registered before is found in the used list, so
    // that a repeat does not enter a second description of it.
    for (int32 i = 0; i < usedFonts.count() && !found; ++i)
        if (usedFonts.at(i)->isEqual(font)) found = static_cast<UFont*>(usedFonts.at(i));
    if (!found)
    {
        Veltraxon::String name(font->getName());
        name.toWideString();
        // Reference 0 marks a name without a face: the name keeps its number although nothing is
        // listed for it.
        auto* desc = new UFontDesc(0, name.text16());
        usedFonts.add(desc);
        desc->releaseRef(); // the list holds the only reference
        found = desc;
    }
    return addUsedFont(found, &usedFonts);
}

int16 UFontTable::registerFontName(const char16* name)
{
    if (!name) return 0;
    // A local is enough, because registerFont only compares it and copies its name, and never
    // stores it in a list.
    UFontDesc named(0, name);
    return registerFont(&named);
}

bool UFontTable::fillFontList(UStringListValue* list, UFontFilter* filter) const
{
    if (!list) return false;
    auto text = [](UFont* font)
    {
        Veltraxon::String name(font->getName());
        name.toWideString();
        return std::u16string(name.text16());
    };
    // Fonts in use come first, in the order of their numbers, and appear again in the full list
    // further down.
    for (int32 i = 0; i < usedFonts.count(); ++i)
    {
        auto* font = static_cast<UFont*>(usedFonts.at(i));
        // Names registered without a listed face are left out, so the user is not offered a font
        // that is not there.
        if (!fonts.contains(font) || (filter && !filter->accept(font))) continue;
        list->appendString(text(font).c_str());
    }
    if (list->getMax() != 0) list->appendString(u"~-~");
    for (int32 i = 0; i < fonts.count(); ++i)
    {
        auto* font = static_cast<UFont*>(fonts.at(i));
        if (!filter || filter->accept(font)) list->appendString(text(font).c_str());
    }
    return true;
}

UFont* UFontTable::getFontForAction(const GAction* action) const
{
    if (!action || action->getCategory() != "Text Font") return nullptr;
    Veltraxon::String name(action->getName());
    name.toWideString();
    // The name must match exactly; neither aliases nor letter case are bridged here. The result
    // belongs to the table and carries no reference for the caller.
    for (int32 i = 0; i < fonts.count(); ++i)
        if (static_cast<UFont*>(fonts.at(i))->getName() == name.text16())
            return static_cast<UFont*>(fonts.at(i));
    return nullptr;
}

int16 UFontTable::getFontNumber(const char16* name)
{
    UFont* font = findByName(name);
    return font ? addUsedFont(font, &usedFonts) : int16(-1);
}

bool UFontTable::clearUsedFonts()
{
    // All font numbers given out before become invalid, since later fonts are numbered from 0
    // again. The listed faces stay.
    usedFonts.removeAll();
    return true;
}

int32 UFontTable::findBestFontName(uint32 fontID, uint32 nameCode, uint32& platform, uint32& script,
                                   uint32& language, uint32 maxLength, char* buffer, uint32* length,
                                   uint32& index)
{
    Platform::FontLibrary& library = Platform::FontLibrary::instance();
    int32 face = int32(fontID) - 1;
    // Reference 0 becomes face -1 and is turned away here, as is any reference beyond the
    // library's faces.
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
        // With room for 8 bytes, a name of 20 is cut to 8 but reported as 20, so a caller can ask
        // with a null buffer first and then bring enough room.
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
        // A script code has a meaning only within a platform, so a script without one is refused.
        if (platform == kAny) return kParamError;
        if (language != kAny)
        {
            // With all three given, the first exact record is the answer. The caller's codes
            // already equal the record's, so only the index and the text are written. Without such
            // a record the ranking below still finds a substitute.
            int32 exact = first(platform, script, language);
            if (exact >= 0)
            {
                index = uint32(exact);
                copyOut(records[size_t(exact)]);
                return 0;
            }
        }
    }

    // Starts from the first record of the wanted kind, whatever its codes. If there is none, the
    // caller's values stay untouched.
    int32 bestIndex = first(kAny, kAny, kAny);
    if (bestIndex < 0) return kNoFontName;
    const Platform::FontNameRecord* best = &records[size_t(bestIndex)];
    for (size_t i = size_t(bestIndex) + 1; i < records.size(); ++i)
    {
        const Platform::FontNameRecord& candidate = records[i];
        if (candidate.nameCode != nameCode) continue;
        // Rules apply in order and the first difference decides: matching the request, then the
        // platform, then on platform 1 the script, then the language. A full tie keeps the earlier
        // record.
        bool candidateMatches = fullyMatches(candidate, platform, script, language);
        bool bestMatches = fullyMatches(*best, platform, script, language);
        bool replace = false;
        if (candidateMatches != bestMatches)
            replace = candidateMatches;
        else if (candidate.platform != best->platform)
        {
            // Platform 1 goes before 0, and 0 before the rest. If three records with platforms 3,
            // 0 and 1 all match the request, the choice moves from the first to the second and
            // then to the third. Two other platforms, such as 2 and 3, are told apart by language
            // order.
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
    // The codes serve as request and result, so they are written only after the loop; written
    // earlier, they would change what the remaining records are matched against.
    platform = best->platform;
    script = best->script;
    language = best->language;
    if (buffer || length) copyOut(*best);
    return 0;
}
