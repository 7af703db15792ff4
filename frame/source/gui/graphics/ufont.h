#pragma once
// The text face of views, schemes and draw devices: a face (a reference to
// one of the platform's faces, 0 for none, with its name), a size in points
// (pixels: text is laid out at 72 dpi), a style word (1 bold, 2 italic, 4
// underline, 16 condensed, 32 extended; other bits stay but draw nothing), a
// drawing mode (1 paints the text's box first), a colour, and face metrics
// fetched on first request and shared between copies.
//
// Six standard faces are known by index, with a Japanese set. For drawing,
// each distinct font (size, style, name, colour) gets one text layout, made
// on first use and kept in a process-wide cache until exit; fonts that
// differ only in mode or scale share it.

#include "base/strings/vstring.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/urect.h"

namespace Platform
{
class TextLayout;
}

// A font's height (ascent + descent), ascent, descent and leading in pixels.
struct TextMetrics
{
    int32 height = 0;
    int32 ascent = 0;
    int32 descent = 0;
    int32 leading = 0;
};

class UFontMetrics : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UFontMetrics, CmObject)

    static constexpr int kCount = 14;
    // Ascent, descent, leading, average and maximum advance width, minimum
    // left and right side bearings, stem width and height, cap height,
    // x-height, italic angle, underline position and thickness, in units of
    // the point size (descent negative).
    float values[kCount] = {};

    float getAscent() const { return values[0]; }
    float getDescent() const { return values[1]; }
    float getLeading() const { return values[2]; }
};

class UFont : public CmObject
{
    CM_DECLARE_CLASS(UFont, CmObject)

    // Style bits.
    static constexpr int16 kBold = 1;
    static constexpr int16 kItalic = 2;
    static constexpr int16 kUnderline = 4;
    static constexpr int16 kCondensed = 16;
    static constexpr int16 kExtended = 32;
    static constexpr int kStandardCount = 6;

    UFont() = default;
    UFont(int standardFont, int size, int16 style = 0, int16 mode = 0, float scale = 1.0f);
    UFont(uint32 fontID, const char16* name, int size, int16 style = 0, int16 mode = 0, float scale = 1.0f);
    UFont(const UFont& other);
    UFont(const UFont& other, int size);
    UFont& operator=(const UFont& other);
    ~UFont() override;

    // Sets the face and drops the metrics.
    void setFont(uint32 fontID, const char16* name);
    // Drops the metrics and takes the standard face of the language's set (an
    // index outside 0..5 takes 0), then fetches the metrics.
    void setStandardFont(int index);
    // 0..5 for "System", "Geneva", "Helvetica", "Courier", "Times", "Symbol"
    // in any letter case; -1 for any other name.
    static int standardFontIndex(const char16* name);

    int getSize() const { return size; }
    void setSize(int newSize) { size = newSize; }
    int16 getStyle() const { return style; }
    void setStyle(int16 newStyle) { style = newStyle; }
    void addStyle(int16 bits) { style = int16(style | bits); }
    void removeStyle(int16 bits) { style = int16(style & ~bits); }
    int16 getMode() const { return mode; }
    void setMode(int16 newMode) { mode = newMode; }
    float getScale() const { return scale; }
    UColor& getColor() { return color; }
    const UColor& getColor() const { return color; }
    void setColor(const UColor& newColor) { color = newColor; }
    uint32 getFontID() const { return fontID; }
    const Veltraxon::String& getName() const { return name; }
    bool isSameFace(const UFont& other) const { return fontID == other.fontID; }

    // Made from the face on first request; zeros for a font without one.
    UFontMetrics* getMetrics();
    // The cached layout of this font (a font without a face first takes the
    // font table's default face). Null only when no layout can be made.
    Platform::TextLayout* getTextLayout();

    // Measuring, with the layout of the font: the advance width rounded to
    // whole pixels (0 for null text); the metrics as trunc(|fraction| x size);
    // the rectangle (0, 0, width, height).
    int32 getStringWidth(const char16* text);
    void getFontMetrics(TextMetrics& out);
    void getStringRect(const char16* text, Veltraxon::Rect& out);

    // Finds the standard faces in the font table.
    static void initStandardFonts();
    // The number of layouts in the cache.
    static int32 countTextLayouts();

    // The binary form is empty.
    bool writeBinary(FArchive&) override { return true; }
    bool readBinary(FArchive&) override { return true; }

protected:
    void dropMetrics();

    int32 size = 12;
    int16 style = 0;
    int16 mode = 0;
    float scale = 1.0f;
    int32 reserved = 0;
    UColor color;
    UFontMetrics* metrics = nullptr;
    uint32 fontID = 0;
    Veltraxon::String name;
};

// A cached text layout: a copy of the font it was made for and the layout.
class ATSUITextLayout : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(ATSUITextLayout, CmObject)

    ATSUITextLayout(const UFont& font, Platform::TextLayout* layout) : font(font), layout(layout) {}
    ATSUITextLayout(const ATSUITextLayout&) = delete;
    ~ATSUITextLayout() override;
    CmObject* clone() const override { return nullptr; }

    const UFont& getFont() const { return font; }
    Platform::TextLayout* getLayout() const { return layout; }

private:
    UFont font;
    Platform::TextLayout* layout;
};
