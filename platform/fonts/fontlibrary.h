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

class FontLibrary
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

    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

private:
    FontLibrary();
    struct Face;
    struct Native;
    std::vector<Face> faces;
    Native* native;
};

} // namespace Platform
