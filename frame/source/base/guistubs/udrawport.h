#pragma once
// The drawing primitives that the framework base uses before the graphics
// layer exists: points, rectangles, colours, fonts with a fixed advance per
// character, and a drawing port that keeps its font, pen and fill colours and
// pen position but draws nothing here. The graphics layer's classes take these
// names over; tests derive from the port to see what is drawn.

#include "base/object/ftypes.h"

struct UPoint
{
    int32 x = 0;
    int32 y = 0;

    bool operator==(const UPoint& other) const = default;
};

struct URect
{
    int32 left = 0;
    int32 top = 0;
    int32 right = 0;
    int32 bottom = 0;

    int32 getWidth() const { return right - left; }
    int32 getHeight() const { return bottom - top; }
    // Moves every side inwards by dx, dy (outwards for negative values).
    void inset(int32 dx, int32 dy)
    {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
    }
    bool operator==(const URect& other) const = default;
};

class UColor
{
public:
    // Standard colour indices; 0 to 15 are distinct colours.
    static constexpr int32 kBlack = 0;
    static constexpr int32 kWhite = 1;
    static constexpr int32 kStandardCount = 16;

    // A standard colour by index; unknown indices give black.
    explicit UColor(int32 standardIndex = kBlack);
    UColor(uint16 red, uint16 green, uint16 blue) : red(red), green(green), blue(blue) {}
    // An 8-bit channel v becomes v x 256, as the graphics layer stores it.
    static UColor fromRgb(uint32 rgb);

    uint16 getRed() const { return red; }
    uint16 getGreen() const { return green; }
    uint16 getBlue() const { return blue; }
    // 0xRRGGBB from the high byte of each channel.
    uint32 getRgb() const
    {
        return static_cast<uint32>(red >> 8) << 16 | static_cast<uint32>(green >> 8) << 8 |
               static_cast<uint32>(blue >> 8);
    }
    bool operator==(const UColor& other) const = default;

private:
    uint16 red = 0;
    uint16 green = 0;
    uint16 blue = 0;
};

class UFont
{
public:
    static constexpr uint16 kBold = 1;
    static constexpr uint16 kItalic = 2;
    static constexpr uint16 kUnderline = 4;

    explicit UFont(int32 size = 12, uint16 style = 0) : size(size), style(style) {}
    UFont(const UFont& other) = default;
    UFont& operator=(const UFont& other) = default;
    ~UFont() = default;

    void setStyle(uint16 newStyle) { style = newStyle; }
    uint16 getStyle() const { return style; }
    void setColor(const UColor& newColor) { color = newColor; }
    const UColor& getColor() const { return color; }
    int32 getSize() const { return size; }
    bool operator==(const UFont& other) const = default;

    // The width of the text in pixels: a fixed advance of 0.6 of the size per
    // character until the graphics layer measures real glyphs.
    static int32 getStringWidth(const UFont& font, const char16* text);

private:
    int32 size;
    uint16 style;
    UColor color;
};

class UDrawPort
{
public:
    // Alignment codes of `drawString`.
    static constexpr int32 kAlignLeft = 1;
    static constexpr int32 kAlignCenter = 2;
    static constexpr int32 kAlignRight = 3;

    virtual ~UDrawPort() = default;

    virtual void setFont(const UFont& newFont) { font = newFont; }
    const UFont& getFont() const { return font; }
    virtual void setPenColor(const UColor& color) { penColor = color; }
    const UColor& getPenColor() const { return penColor; }
    virtual void setFillColor(const UColor& color) { fillColor = color; }
    const UColor& getFillColor() const { return fillColor; }

    virtual void drawString(const char16* /*text*/, const URect& /*rect*/, int32 /*horizontal*/,
                            int32 /*vertical*/)
    {
    }
    virtual void frameRect(const URect& /*rect*/) {}
    // In the fill colour.
    virtual void fillRect(const URect& /*rect*/) {}
    virtual void drawLine(int32 /*x1*/, int32 /*y1*/, int32 /*x2*/, int32 /*y2*/) {}
    // Moves the pen; lineTo draws from the pen position (drawLine) and moves it.
    virtual void moveTo(int32 x, int32 y) { pen = {x, y}; }
    virtual void lineTo(int32 x, int32 y)
    {
        drawLine(pen.x, pen.y, x, y);
        pen = {x, y};
    }
    const UPoint& getPenPosition() const { return pen; }

private:
    UFont font;
    UColor penColor;
    UColor fillColor{UColor::kWhite};
    UPoint pen;
};
