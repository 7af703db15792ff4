#pragma once
// The faces the program draws text with: only the DejaVu faces bundled in the
// tree (Sans, Serif and Mono with their bold, oblique and condensed forms),
// found through a private font configuration that sees nothing else, so that
// metrics and pixels are the same on every machine.
//
// A face is known by its number, 0 to count - 1, in the order of the face
// files' names. For each face the library answers its name records (the
// entries of the face's name table: name code, platform, script and language
// codes, and the text's bytes as stored), its horizontal metrics as fractions
// of the em, and its family and style for text layout.
//
// Face names of other systems that the program asks for are mapped onto the
// bundled faces by a fixed alias table (see aliasFor).

#include <cstdint>
#include <string>
#include <vector>

namespace Platform
{

struct FontNameRecord
{
    uint32_t nameCode = 0; // 1 family, 2 style, 4 full name, ...
    uint32_t platform = 0; // 0 Unicode, 1 Macintosh, 3 Windows
    uint32_t script = 0;   // the platform's encoding: for Macintosh 0 Roman, 1 Japanese
    uint32_t language = 0; // for Macintosh 0 English, 1 French, ...
    std::string bytes;     // as stored: Macintosh Roman, or UTF-16 big-endian
};

// Horizontal metrics of a face in units of the em (font units divided by
// units per em), in this order: ascent, descent (negative below the
// baseline), leading (line gap), average advance width, maximum advance
// width, minimum left side bearing, minimum right side bearing, stem width,
// stem height, cap height, x-height, italic angle (degrees), underline
// position, underline thickness. Stem widths are not stored in the faces and
// stay 0.
struct FontFaceMetrics
{
    static constexpr int kCount = 14;
    float values[kCount] = {};
    float ascent() const { return values[0]; }
    float descent() const { return values[1]; }
    float leading() const { return values[2]; }
};

// A face as the font configuration lists it: its full name in the asked
// language (else its first full name), family, style and file.
struct ListedFont
{
    std::string fullName;
    std::string family;
    std::string style;
    std::string file;
};

// What a font catalogue is filled from: a font configuration that lists its
// faces and can take in a folder of further faces for this process only.
class FontSource
{
public:
    virtual ~FontSource() = default;
    // Makes the faces of the folder available; false when the folder is
    // missing or cannot be added.
    virtual bool activateFolder(const std::string& folder) = 0;
    // Every face the configuration knows, full names in `language` ("en",
    // "ja") where the face has one.
    virtual std::vector<ListedFont> listFonts(const std::string& language) const = 0;
    // The library face of a file; -1 when the source has no such face.
    virtual int32_t faceOfFile(const std::string& file) const = 0;
};

// A configuration of its own over nothing but the folders activated in it.
class FontFolderSource : public FontSource
{
public:
    FontFolderSource();
    ~FontFolderSource() override;
    FontFolderSource(const FontFolderSource&) = delete;
    FontFolderSource& operator=(const FontFolderSource&) = delete;
    bool activateFolder(const std::string& folder) override;
    std::vector<ListedFont> listFonts(const std::string& language) const override;
    int32_t faceOfFile(const std::string&) const override { return -1; }

private:
    void* config;
};

class FontLibrary : public FontSource
{
public:
    // The library over the bundled folder, made on first use. GUI thread only.
    static FontLibrary& instance();
    // The folder that holds the faces; compiled in, the tree's own copy.
    static const char* getFontFolder();

    int32_t getFaceCount() const;
    // The face's file (full path); empty outside the range.
    std::string getFaceFile(int32_t face) const;
    // Family ("DejaVu Sans"), style ("Bold Oblique") and full name ("DejaVu
    // Sans Bold Oblique") as the face's Macintosh or Windows records give them.
    std::string getFamily(int32_t face) const;
    std::string getStyleName(int32_t face) const;
    std::string getFullName(int32_t face) const;
    bool isBold(int32_t face) const;
    bool isItalic(int32_t face) const;
    bool isCondensed(int32_t face) const;
    // The face whose full name this is; -1 when none.
    int32_t findFace(const std::string& fullName) const;

    int32_t countNames(int32_t face) const;
    // False outside the ranges.
    bool getName(int32_t face, int32_t index, FontNameRecord& record) const;
    // The first record with these codes, where 0xFFFFFFFF stands for any
    // platform, script or language; -1 when none.
    int32_t findName(int32_t face, uint32_t nameCode, uint32_t platform, uint32_t script,
                     uint32_t language) const;
    bool getMetrics(int32_t face, FontFaceMetrics& metrics) const;

    // Fixed preference orders for choosing among name records: negative when
    // `a` comes before `b`, 0 when equal. Scripts: Roman, Japanese, then the
    // others by number. Languages: English, then the others by number.
    static int scriptOrder(uint32_t a, uint32_t b);
    static int languageOrder(uint32_t a, uint32_t b);

    // The full name of the bundled face that stands for a face name of
    // another system ("Geneva", "Helvetica", "Courier", "Times Roman",
    // "Symbol", "Osaka", "Chicago", "Lucida Grande"); null for any other name.
    static const char* aliasFor(const std::string& name);
    // The face the system's interface text uses.
    static const char* systemFaceName() { return "DejaVu Sans"; }

    // The drawing library's font configuration and font map, for this
    // layer's text layouts.
    void* getFontMap() const;

    // The folder's faces join the configuration and the library (the text
    // layouts are told the configuration changed).
    bool activateFolder(const std::string& folder) override;
    std::vector<ListedFont> listFonts(const std::string& language) const override;
    int32_t faceOfFile(const std::string& file) const override;

    ~FontLibrary() override;
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

private:
    FontLibrary();
    void addFaces(const std::vector<std::string>& files);
    struct Face;
    struct Native;
    std::vector<Face> faces;
    Native* native;
};

} // namespace Platform
