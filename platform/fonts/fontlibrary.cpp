#include "platform/fonts/fontlibrary.h"

#include "platform/fonts/fontnative.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
// Pango matches fonts on a worker thread of its own and hands the result over
// through GLib's locks, which the thread checker does not see (GLib is not
// instrumented): what fontconfig wrote there reads as racing with the
// layout's reads on our thread, and GLib's own locks, whose memory its
// allocator reuses, read as misused.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libfontconfig.so\nrace:libpangoft2-1.0.so\n"
           "mutex:libglib-2.0.so\ndeadlock:libglib-2.0.so\n";
}
#endif
#endif

namespace Platform
{

struct FontLibrary::Face
{
    std::string file;
    FT_Face ftFace = nullptr;
    std::string family; // as the font configuration knows it (the face's first family)
    std::string style;  // the face's own style name
    std::string fullName;
    int fcWeight = 0;
    int fcSlant = 0;
    int fcWidth = 100;
};

struct FontLibrary::Native
{
    FT_Library library = nullptr;
    FcConfig* config = nullptr;
    PangoFontMap* fontMap = nullptr;
};

namespace
{

constexpr uint32_t kAny = 0xFFFFFFFF;

// A name record's text as UTF-8: Macintosh Roman bytes below 0x80 are ASCII
// (the bundled faces use nothing else), UTF-16 big-endian otherwise.
std::string recordText(const FontNameRecord& record)
{
    if (record.platform == 1) return record.bytes;
    std::string out;
    for (size_t i = 0; i + 1 < record.bytes.size(); i += 2)
    {
        unsigned c = (uint8_t(record.bytes[i]) << 8) | uint8_t(record.bytes[i + 1]);
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
        {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
        else
        {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

const char* FontLibrary::getFontFolder()
{
    return QUIVRA_FONT_FOLDER;
}

FontLibrary& FontLibrary::instance()
{
    static FontLibrary library;
    return library;
}

namespace
{

// The font files of a folder, by name.
std::vector<std::string> faceFiles(const std::string& folder)
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            std::string name = entry->d_name;
            auto endsWith = [&](const char* suffix)
            {
                size_t n = std::strlen(suffix);
                return name.size() > n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
            };
            if (endsWith(".ttf") || endsWith(".otf"))
                files.push_back(folder + (folder.empty() || folder.back() != '/' ? "/" : "") + name);
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// An empty configuration, but for the folder caches: fontconfig keeps them
// where it keeps its own for the user ($XDG_CACHE_HOME/fontconfig). A
// configuration without a cache folder prints an error to standard error
// whenever it scans a folder.
FcConfig* newConfig()
{
    FcConfig* config = FcConfigCreate();
    static const FcChar8 kCacheFolder[] =
        "<?xml version=\"1.0\"?><fontconfig><cachedir prefix=\"xdg\">fontconfig</cachedir></fontconfig>";
    if (config) FcConfigParseAndLoadFromMemory(config, kCacheFolder, FcFalse);
    return config;
}

bool isFolder(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<ListedFont> listConfig(FcConfig* config, const std::string& language)
{
    std::vector<ListedFont> listed;
    if (!config) return listed;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects =
        FcObjectSetBuild(FC_FULLNAME, FC_FULLNAMELANG, FC_FAMILY, FC_STYLE, FC_FILE, nullptr);
    FcFontSet* set = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
    for (int i = 0; set && i < set->nfont; ++i)
    {
        FcPattern* font = set->fonts[i];
        auto text = [&](const char* object, int n) -> std::string
        {
            FcChar8* value = nullptr;
            return FcPatternGetString(font, object, n, &value) == FcResultMatch && value
                       ? reinterpret_cast<const char*>(value)
                       : std::string();
        };
        ListedFont entry;
        entry.family = text(FC_FAMILY, 0);
        entry.style = text(FC_STYLE, 0);
        entry.file = text(FC_FILE, 0);
        // The full name of the asked language, else the face's first one.
        int chosen = 0;
        for (int n = 0;; ++n)
        {
            FcChar8* lang = nullptr;
            if (FcPatternGetString(font, FC_FULLNAMELANG, n, &lang) != FcResultMatch) break;
            if (lang && language == reinterpret_cast<const char*>(lang))
            {
                chosen = n;
                break;
            }
        }
        entry.fullName = text(FC_FULLNAME, chosen);
        if (entry.fullName.empty()) entry.fullName = text(FC_FULLNAME, 0);
        listed.push_back(std::move(entry));
    }
    if (set) FcFontSetDestroy(set);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    return listed;
}

} // namespace

FontFolderSource::FontFolderSource() : config(newConfig()) {}

FontFolderSource::~FontFolderSource()
{
    if (config) FcConfigDestroy(static_cast<FcConfig*>(config));
}

bool FontFolderSource::activateFolder(const std::string& folder)
{
    return config && isFolder(folder) &&
           FcConfigAppFontAddDir(static_cast<FcConfig*>(config),
                                 reinterpret_cast<const FcChar8*>(folder.c_str()));
}

std::vector<ListedFont> FontFolderSource::listFonts(const std::string& language) const
{
    return listConfig(static_cast<FcConfig*>(config), language);
}

FontLibrary::FontLibrary() : native(new Native)
{
    FT_Init_FreeType(&native->library);
    // A configuration of our own that knows the bundled folder and nothing
    // else: no system fonts, no user configuration files.
    native->config = newConfig();
    FcConfigAppFontAddDir(native->config, reinterpret_cast<const FcChar8*>(getFontFolder()));
    addFaces(faceFiles(getFontFolder()));

#if defined(__SANITIZE_ADDRESS__)
    // A new font map loads the system configuration on a thread of its own
    // (FcInit), which fontconfig keeps, and partly leaks, to the end of the
    // process. Loaded here first, out of the leak check's sight: a leak
    // found at exit, even a suppressed one, has the checker start a
    // symbolizer in every process that drew text.
    __lsan_disable();
    FcInit();
    __lsan_enable();
#endif
    native->fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (native->fontMap) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(native->fontMap), native->config);
}

void FontLibrary::addFaces(const std::vector<std::string>& files)
{
    FcFontSet* set = FcConfigGetFonts(native->config, FcSetApplication);
    for (const std::string& file : files)
    {
        if (faceOfFile(file) >= 0) continue;
        Face face;
        face.file = file;
        if (!native->library || FT_New_Face(native->library, file.c_str(), 0, &face.ftFace) != 0)
        {
            face.ftFace = nullptr;
            continue;
        }
        for (int i = 0; set && i < set->nfont; ++i)
        {
            FcChar8* path = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &path) != FcResultMatch ||
                file != reinterpret_cast<const char*>(path))
                continue;
            FcChar8* family = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
                face.family = reinterpret_cast<const char*>(family);
            FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &face.fcWeight);
            FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &face.fcSlant);
            FcPatternGetInteger(set->fonts[i], FC_WIDTH, 0, &face.fcWidth);
        }
        faces.push_back(std::move(face));
        int32_t index = int32_t(faces.size()) - 1;
        int32_t full = findName(index, 4, 1, kAny, kAny);
        if (full < 0) full = findName(index, 4, kAny, kAny, kAny);
        int32_t style = findName(index, 2, 1, kAny, kAny);
        if (style < 0) style = findName(index, 2, kAny, kAny, kAny);
        FontNameRecord record;
        if (getName(index, full, record)) faces.back().fullName = recordText(record);
        if (getName(index, style, record)) faces.back().style = recordText(record);
        if (faces.back().family.empty() && faces.back().ftFace->family_name)
            faces.back().family = faces.back().ftFace->family_name;
    }
}

bool FontLibrary::activateFolder(const std::string& folder)
{
    if (!isFolder(folder) ||
        !FcConfigAppFontAddDir(native->config, reinterpret_cast<const FcChar8*>(folder.c_str())))
        return false;
    if (native->fontMap) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(native->fontMap));
    addFaces(faceFiles(folder));
    return true;
}

std::vector<ListedFont> FontLibrary::listFonts(const std::string& language) const
{
    return listConfig(native->config, language);
}

int32_t FontLibrary::faceOfFile(const std::string& file) const
{
    for (size_t i = 0; i < faces.size(); ++i)
        if (faces[i].file == file) return int32_t(i);
    return -1;
}

FontLibrary::~FontLibrary()
{
    for (Face& face : faces)
        if (face.ftFace) FT_Done_Face(face.ftFace);
    if (native->fontMap) g_object_unref(native->fontMap);
    if (native->config) FcConfigDestroy(native->config);
    if (native->library) FT_Done_FreeType(native->library);
    delete native;
}

void* FontLibrary::getFontMap() const
{
    return native->fontMap;
}

int32_t FontLibrary::getFaceCount() const
{
    return int32_t(faces.size());
}

std::string FontLibrary::getFaceFile(int32_t face) const
{
    return face >= 0 && face < getFaceCount() ? faces[size_t(face)].file : std::string();
}

std::string FontLibrary::getFamily(int32_t face) const
{
    return face >= 0 && face < getFaceCount() ? faces[size_t(face)].family : std::string();
}

std::string FontLibrary::getStyleName(int32_t face) const
{
    return face >= 0 && face < getFaceCount() ? faces[size_t(face)].style : std::string();
}

std::string FontLibrary::getFullName(int32_t face) const
{
    return face >= 0 && face < getFaceCount() ? faces[size_t(face)].fullName : std::string();
}

bool FontLibrary::isBold(int32_t face) const
{
    return face >= 0 && face < getFaceCount() && faces[size_t(face)].fcWeight >= FC_WEIGHT_BOLD;
}

bool FontLibrary::isItalic(int32_t face) const
{
    return face >= 0 && face < getFaceCount() && faces[size_t(face)].fcSlant != FC_SLANT_ROMAN;
}

bool FontLibrary::isCondensed(int32_t face) const
{
    return face >= 0 && face < getFaceCount() && faces[size_t(face)].fcWidth < FC_WIDTH_NORMAL;
}

int32_t FontLibrary::findFace(const std::string& fullName) const
{
    for (size_t i = 0; i < faces.size(); ++i)
        if (faces[i].fullName == fullName) return int32_t(i);
    return -1;
}

int32_t FontLibrary::countNames(int32_t face) const
{
    if (face < 0 || face >= getFaceCount() || !faces[size_t(face)].ftFace) return 0;
    return int32_t(FT_Get_Sfnt_Name_Count(faces[size_t(face)].ftFace));
}

bool FontLibrary::getName(int32_t face, int32_t index, FontNameRecord& record) const
{
    if (index < 0 || index >= countNames(face)) return false;
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(faces[size_t(face)].ftFace, FT_UInt(index), &name) != 0) return false;
    record.nameCode = name.name_id;
    record.platform = name.platform_id;
    record.script = name.encoding_id;
    record.language = name.language_id;
    record.bytes.assign(reinterpret_cast<const char*>(name.string), name.string_len);
    return true;
}

int32_t FontLibrary::findName(int32_t face, uint32_t nameCode, uint32_t platform, uint32_t script,
                              uint32_t language) const
{
    int32_t count = countNames(face);
    FontNameRecord record;
    for (int32_t i = 0; i < count; ++i)
    {
        if (!getName(face, i, record) || record.nameCode != nameCode) continue;
        if ((platform == kAny || platform == record.platform) &&
            (script == kAny || script == record.script) && (language == kAny || language == record.language))
            return i;
    }
    return -1;
}

bool FontLibrary::getMetrics(int32_t face, FontFaceMetrics& metrics) const
{
    if (face < 0 || face >= getFaceCount() || !faces[size_t(face)].ftFace) return false;
    FT_Face ft = faces[size_t(face)].ftFace;
    if (ft->units_per_EM == 0) return false;
    float em = float(ft->units_per_EM);
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(ft, FT_SFNT_POST));
    metrics = FontFaceMetrics();
    float* v = metrics.values;
    v[0] = float(ft->ascender) / em;
    v[1] = float(ft->descender) / em;
    v[2] = float(ft->height - ft->ascender + ft->descender) / em;
    v[3] = os2 ? float(os2->xAvgCharWidth) / em : 0;
    v[4] = float(ft->max_advance_width) / em;
    v[5] = hhea ? float(hhea->min_Left_Side_Bearing) / em : 0;
    v[6] = hhea ? float(hhea->min_Right_Side_Bearing) / em : 0;
    v[9] = os2 && os2->version >= 2 ? float(os2->sCapHeight) / em : 0;
    v[10] = os2 && os2->version >= 2 ? float(os2->sxHeight) / em : 0;
    v[11] = post ? float(post->italicAngle) / 65536.0f : 0;
    v[12] = float(ft->underline_position) / em;
    v[13] = float(ft->underline_thickness) / em;
    return true;
}

int FontLibrary::scriptOrder(uint32_t a, uint32_t b)
{
    // Roman and Japanese keep their numbers 0 and 1, so the numbers are the order.
    return a < b ? -1 : a > b ? 1 : 0;
}

int FontLibrary::languageOrder(uint32_t a, uint32_t b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

const char* FontLibrary::aliasFor(const std::string& name)
{
    // Face names of other systems, each on the bundled face closest in kind.
    // DejaVu has no Japanese glyphs: "Osaka" falls back on Sans, and so does
    // "Symbol", whose Greek letters and signs DejaVu Sans carries.
    static const struct
    {
        const char* name;
        const char* face;
    } aliases[] = {
        {"Chicago", "DejaVu Sans"},   {"Lucida Grande", "DejaVu Sans"}, {"Geneva", "DejaVu Sans"},
        {"Helvetica", "DejaVu Sans"}, {"Courier", "DejaVu Sans Mono"},  {"Times Roman", "DejaVu Serif"},
        {"Symbol", "DejaVu Sans"},    {"Osaka", "DejaVu Sans"},
    };
    for (const auto& alias : aliases)
        if (name == alias.name) return alias.face;
    return nullptr;
}

} // namespace Platform
