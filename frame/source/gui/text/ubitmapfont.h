#pragma once
// Fonts drawn from one bitmap of the skin: the glyphs sit in a grid of equal
// cells, one per character of a character set, row by row from the top left.
// Characters are looked up by their low byte only; a text holding characters
// above 255 is measured and drawn wholly with the fallback font when there
// is one. Several lines (flag 0x40) are laid out by the format string with a
// plain font and drawn line by line with the glyphs.

#include "base/object/cmobject.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/urect.h"
#include "gui/text/uformatstring.h"

#include <map>
#include <string>

class UBitmap;
class UDrawDevice;

class UBitmapFont : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UBitmapFont, CmObject)

    // Alignment flags of the text drawing.
    static constexpr int32 kLeft = 0x1;
    static constexpr int32 kRight = 0x2;
    static constexpr int32 kTop = 0x10;
    static constexpr int32 kBottom = 0x20;
    static constexpr int32 kMultiLine = 0x40;

    // A font of the set that `setName` names ("standard", "capitals",
    // "extended", else the text itself). Null, rather than a font that
    // divides by nothing, for fewer than one column, an empty set, a bitmap
    // that cannot be loaded or cells smaller than 1 x 1.
    static UBitmapFont* createFont(UBitmap* bitmap, const char* setName, int16 columns, int16 fixedWidth);
    // The characters of a set name.
    static std::u16string characterSet(const char* setName);

    // No bitmap, no glyphs.
    UBitmapFont();
    // Takes a reference to the bitmap. `characters` is the set itself, one
    // cell each; a fixed width of 1 or more gives every character that width.
    UBitmapFont(UBitmap* bitmap, const std::u16string& characters, int16 columns, int16 fixedWidth);
    UBitmapFont(const UBitmapFont& other);
    UBitmapFont& operator=(const UBitmapFont&) = delete;
    ~UBitmapFont() override;

    virtual int32 getStringWidth(const char16* text);
    // The drawn glyph height; the arguments are not used.
    virtual int32 getHeight(const char16* text = nullptr, int32 width = 0, int32 flags = 0);
    // One line: the rectangle's right and bottom follow the text; with 0x40
    // the bottom follows the laid-out lines and the right stays.
    virtual void measureText(const char16* text, Veltraxon::Rect& rect, int32 flags);
    virtual void drawText(const char16* text, UDrawDevice& device, const Veltraxon::Rect& rect, int32 flags,
                          int32 inset, int32 mode);
    // The glyphs from `point` on, those outside the clip rectangle skipped.
    virtual void drawGlyphs(const char16* text, UDrawDevice& device, const Veltraxon::Point& point,
                            int32 mode);
    virtual void drawBitmapText(const char16* text, UDrawDevice& device, const Veltraxon::Rect& rect,
                                int32 flags, int32 inset, int32 mode);
    virtual void drawFallbackText(const char16* text, UDrawDevice& device, const Veltraxon::Rect& rect,
                                  int32 flags, int32 inset, int32 mode);

    void setCharWidth(char16 character, int16 width);
    // The cell width times the factor, truncated.
    void setCharWidthFactor(char16 character, float factor);
    // Keeps a copy of the font.
    void setFallbackFont(const UFont& font);
    const UFont* getFallbackFont() const { return fallbackFont; }

    UBitmap* getBitmap() const { return bitmap; }
    int32 getCellWidth() const { return cellWidth; }
    int32 getCellHeight() const { return cellHeight; }
    int16 getColumns() const { return columns; }
    // The cell of a character's low byte; -1 without a glyph.
    int16 getCell(char16 character) const { return cellMap[character & 0xFF]; }
    int16 getCharWidth(char16 character) const { return charWidths[character & 0xFF]; }

    // What the skin's element gave, as given (the set's name, the widths it
    // set), for the description's checks.
    CmObject* getPicture() const;
    const std::string& getChars() const { return chars; }
    void setChars(const char* given) { chars = given ? given : ""; }
    int16 getGivenWidth() const { return givenWidth; }
    void setFractionalMetric(char16 character, float value);
    void setIntegerMetric(char16 character, int32 value);
    const std::map<char16, float>& getFractionalMetrics() const { return fractional; }
    const std::map<char16, int32>& getIntegerMetrics() const { return whole; }

private:
    bool usesFallback(const char16* text) const;

    int32 cellWidth = 0;
    int32 cellHeight = 0;
    int32 drawWidth = 0;
    int32 drawHeight = 0;
    UBitmap* bitmap = nullptr;
    int16 columns = 1;
    int16 givenWidth = 0;
    int16 cellMap[256];
    int16 charWidths[256] = {};
    UFont* fallbackFont = nullptr;
    std::string chars;
    std::map<char16, float> fractional;
    std::map<char16, int32> whole;
};

// A bitmap font of the "standard" set without a fixed width.
class UBitmapStandardFont : public UBitmapFont
{
public:
    UBitmapStandardFont(UBitmap* bitmap, int16 columns);
    CmObject* clone() const override { return new UBitmapStandardFont(*this); }
};

// A format string whose lines are drawn with a bitmap font (not held): laid
// out with the plain font it is given, measured and drawn with the glyphs.
class UFormatBitmapFont : public UFormatString
{
public:
    UFormatBitmapFont(const char16* text, const Veltraxon::Rect& rect, const UFont& font,
                      UBitmapFont* bitmapFont);
    int32 measureText(const char16* text, Veltraxon::Rect& rect) override;
    void drawLine(UDrawPort& port, const char16* text, const Veltraxon::Rect& rect, int32 flags,
                  int32 inset) override;
    // The lines on any draw device, aligned as the format string aligns them.
    void drawOn(UDrawDevice& device, int32 flags, int32 mode);
    // The height of the laid-out lines.
    int32 getTextHeight() const { return countLines() * getLineHeight(); }

private:
    UBitmapFont* bitmapFont;
};

// The registered bitmap-backed font of that face name; false until the
// controls register fonts.
inline bool findRegisteredFont(const char* /*name*/, UFont& /*out*/)
{
    return false;
}
