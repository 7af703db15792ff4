#include "gui/text/ubitmapfont.h"

#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawdevice.h"
#include "gui/graphics/udrawport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Cells 95 to 215 of "extended", after the 95 of "standard".
const char16 kExtendedTail[] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, // 95
    0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, // 106
    0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x003F, // 117
    0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x00A5, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, // 128
    0x00A8, 0x2013, 0x00C6, 0x00D8, 0x00B0, 0x00B1, 0x003F, 0x003F, 0x00A5, 0x00B5, 0x00B6, // 139
    0x00B7, 0x00B8, 0x003F, 0x00BA, 0x00AA, 0x00BA, 0x003F, 0x00E6, 0x00F8, 0x00BF, 0x00A1, // 150
    0x00AC, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00AB, 0x00BB, 0x00C9, 0x00C0, 0x00C3, 0x00D5, // 161
    0x00CE, 0x002D, 0x00CF, 0x002D, 0x0022, 0x0027, 0x00F7, 0x003F, 0x00FF, 0x00D9, 0x00DA, // 172
    0x00A4, 0x003F, 0x003F, 0x003F, 0x003F, 0x003F, 0x00B7, 0x00E2, 0x00E3, 0x00E4, 0x00C2, // 183
    0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CB, 0x00CC, 0x00D3, 0x00D4, 0x003F, // 194
    0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x00F5, 0x00F6, 0x00F7, 0x00AF, 0x00F9, 0x00FA, 0x00FB, // 205
};

std::u16string standardSet()
{
    std::u16string set;
    for (char16 c = 32; c <= 126; ++c)
        set.push_back(c);
    return set;
}

} // namespace

std::u16string UBitmapFont::characterSet(const char* setName)
{
    const char* name = setName ? setName : "";
    if (std::strcmp(name, "standard") == 0) return standardSet();
    if (std::strcmp(name, "capitals") == 0) return u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (std::strcmp(name, "extended") == 0)
        return standardSet() + std::u16string(kExtendedTail, sizeof kExtendedTail / sizeof kExtendedTail[0]);
    // The set itself, a byte a character as the skin's attribute gives it.
    std::u16string set;
    for (const char* c = name; *c; ++c)
        set.push_back(char16(uint8(*c)));
    return set;
}

UBitmapFont* UBitmapFont::createFont(UBitmap* bitmap, const char* setName, int16 columns, int16 fixedWidth)
{
    std::u16string set = characterSet(setName);
    // Skin data decides these: a font that would divide by zero is not made.
    if (!bitmap || columns < 1 || set.empty()) return nullptr;
    int32 rows = int32(std::ceil(double(set.size()) / double(columns)));
    if (bitmap->getWidth() / columns < 1 || bitmap->getHeight() / rows < 1) return nullptr;
    auto* font = new UBitmapFont(bitmap, set, columns, fixedWidth);
    font->setChars(setName);
    return font;
}

UBitmapFont::UBitmapFont()
{
    std::fill(std::begin(cellMap), std::end(cellMap), int16(-1));
}

UBitmapFont::UBitmapFont(UBitmap* bitmap, const std::u16string& characters, int16 columns, int16 fixedWidth)
    : bitmap(bitmap), columns(columns), givenWidth(fixedWidth)
{
    if (bitmap) bitmap->retain();
    std::fill(std::begin(cellMap), std::end(cellMap), int16(-1));
    for (size_t i = 0; i < characters.size(); ++i)
        cellMap[characters[i] & 0xFF] = int16(i); // a later cell of the same low byte wins
    int32 rows = columns > 0 ? int32(std::ceil(double(characters.size()) / double(columns))) : 0;
    int32 width = bitmap ? bitmap->getWidth() : 0;
    int32 height = bitmap ? bitmap->getHeight() : 0;
    cellWidth = columns > 0 ? width / columns : 0;
    cellHeight = rows > 0 ? height / rows : 0;
    std::fill(std::begin(charWidths), std::end(charWidths), int16(fixedWidth >= 1 ? fixedWidth : cellWidth));
    drawHeight = cellHeight;
    drawWidth = cellHeight > 0 ? int32(double(drawHeight) * cellWidth / cellHeight) : cellWidth;
}

UBitmapFont::UBitmapFont(const UBitmapFont& other)
    : CmObject(other), cellWidth(other.cellWidth), cellHeight(other.cellHeight), drawWidth(other.drawWidth),
      drawHeight(other.drawHeight), bitmap(other.bitmap), columns(other.columns),
      givenWidth(other.givenWidth),
      fallbackFont(other.fallbackFont ? new UFont(*other.fallbackFont) : nullptr), chars(other.chars),
      fractional(other.fractional), whole(other.whole)
{
    if (bitmap) bitmap->retain();
    std::copy(std::begin(other.cellMap), std::end(other.cellMap), std::begin(cellMap));
    std::copy(std::begin(other.charWidths), std::end(other.charWidths), std::begin(charWidths));
}

UBitmapFont::~UBitmapFont()
{
    if (bitmap) bitmap->release();
    delete fallbackFont;
}

CmObject* UBitmapFont::getPicture() const
{
    return bitmap;
}

void UBitmapFont::setCharWidth(char16 character, int16 width)
{
    charWidths[character & 0xFF] = width;
}

void UBitmapFont::setCharWidthFactor(char16 character, float factor)
{
    charWidths[character & 0xFF] = int16(std::trunc(float(cellWidth) * factor));
}

void UBitmapFont::setIntegerMetric(char16 character, int32 value)
{
    whole[character] = value;
    setCharWidth(character, int16(value));
}

void UBitmapFont::setFractionalMetric(char16 character, float value)
{
    fractional[character] = value;
    setCharWidthFactor(character, value);
}

void UBitmapFont::setFallbackFont(const UFont& font)
{
    delete fallbackFont;
    fallbackFont = new UFont(font);
}

bool UBitmapFont::usesFallback(const char16* text) const
{
    if (!fallbackFont || !text) return false;
    for (const char16* c = text; *c; ++c)
        if (*c > 0xFF) return true;
    return false;
}

int32 UBitmapFont::getStringWidth(const char16* text)
{
    if (!text) return 0;
    if (usesFallback(text)) return fallbackFont->getStringWidth(text);
    int32 sum = 0;
    for (const char16* c = text; *c; ++c)
        sum += charWidths[*c & 0xFF];
    return cellWidth > 0 ? sum * drawWidth / cellWidth : 0;
}

int32 UBitmapFont::getHeight(const char16*, int32, int32)
{
    return drawHeight;
}

void UBitmapFont::measureText(const char16* text, Rect& rect, int32 flags)
{
    if (flags & kMultiLine)
    {
        UFormatBitmapFont lines(text, rect, UFont(0, 12, 0, 0, 1.0f), this);
        rect.bottom = rect.top + lines.getTextHeight();
        return;
    }
    rect.right = rect.left + getStringWidth(text);
    rect.bottom = rect.top + getHeight(text);
}

void UBitmapFont::drawText(const char16* text, UDrawDevice& device, const Rect& rect, int32 flags,
                           int32 inset, int32 mode)
{
    if (usesFallback(text))
        drawFallbackText(text, device, rect, flags, inset, mode);
    else
        drawBitmapText(text, device, rect, flags, inset, mode);
}

void UBitmapFont::drawBitmapText(const char16* text, UDrawDevice& device, const Rect& rect, int32 flags,
                                 int32 inset, int32 mode)
{
    if (!text || !*text) return;
    if (flags & kMultiLine)
    {
        UFormatBitmapFont lines(text, rect, UFont(0, 12, 0, 0, 1.0f), this);
        lines.drawOn(device, flags, mode);
        return;
    }
    const int32 w = getStringWidth(text);
    const int32 h = drawHeight;
    int32 x;
    switch (flags & 0x0F)
    {
    case kLeft:
        x = rect.left + inset;
        break;
    case kRight:
        x = rect.right - w - inset;
        break;
    default:
        x = rect.left + (rect.right - rect.left - w) / 2;
        break;
    }
    int32 y;
    switch (flags & 0xF0)
    {
    case kTop:
        y = rect.top;
        break;
    case kBottom:
        y = rect.bottom - h;
        break;
    default:
        y = rect.top + (rect.bottom - rect.top - h) / 2;
        break;
    }
    drawGlyphs(text, device, Point(x, y), mode);
}

void UBitmapFont::drawGlyphs(const char16* text, UDrawDevice& device, const Point& point, int32 mode)
{
    if (!text || !bitmap || cellWidth < 1 || columns < 1) return;
    Rect clip;
    device.getClipRect(clip);
    // Glyph sources never reach outside the bitmap, whatever widths the
    // skin set.
    const Rect sheet(0, 0, bitmap->getWidth(), bitmap->getHeight());
    Rect dst(point.x, point.y, point.x, point.y + drawHeight);
    for (const char16* c = text; *c; ++c)
    {
        const uint8 b = uint8(*c & 0xFF);
        const int16 cell = cellMap[b];
        if (cell < 0)
        {
            dst.offset(drawWidth, 0);
            dst.right = dst.left;
            continue;
        }
        const int32 w = charWidths[b];
        const int32 dw = w * drawWidth / cellWidth;
        Rect src((cell % columns) * cellWidth, (cell / columns) * cellHeight, 0, 0);
        src.right = src.left + w;
        src.bottom = src.top + cellHeight;
        dst.right = dst.left + dw;
        Rect inside;
        if (dw > 0 && dst.rectOverlap(clip) && Rect::intersect(src, sheet, inside))
        {
            // A clipped source keeps its scale: the destination shrinks with it.
            Rect to = dst;
            if (w > 0)
            {
                to.left = dst.left + (inside.left - src.left) * dw / w;
                to.right = dst.left + (inside.right - src.left) * dw / w;
            }
            to.top = dst.top + (inside.top - src.top);
            to.bottom = to.top + inside.getHeight();
            device.drawBitmapRect(bitmap, inside, to, mode);
        }
        dst.offset(dw, 0);
        dst.right = dst.left;
    }
}

void UBitmapFont::drawFallbackText(const char16* text, UDrawDevice& device, const Rect& rect, int32 flags,
                                   int32 inset, int32)
{
    if (!fallbackFont || !text) return;
    device.setFont(*fallbackFont);
    if (flags & kMultiLine)
    {
        if (auto* port = dynamic_cast<UDrawPort*>(&device))
        {
            UFormatString lines(text, rect, *fallbackFont);
            lines.draw(*port, 0x11);
        }
        return;
    }
    device.drawString(text, rect, flags, inset);
}

UBitmapStandardFont::UBitmapStandardFont(UBitmap* bitmap, int16 columns)
    : UBitmapFont(bitmap, characterSet("standard"), columns, 0)
{
    setChars("standard");
}

UFormatBitmapFont::UFormatBitmapFont(const char16* text, const Rect& rect, const UFont& font,
                                     UBitmapFont* bitmapFont)
    : UFormatString(text, rect, font), bitmapFont(bitmapFont)
{
}

int32 UFormatBitmapFont::measureText(const char16* text, Rect& rect)
{
    rect = Rect(0, 0, bitmapFont ? bitmapFont->getStringWidth(text) : 0,
                bitmapFont ? bitmapFont->getHeight() : 0);
    return rect.getWidth();
}

void UFormatBitmapFont::drawLine(UDrawPort& port, const char16* text, const Rect& rect, int32 flags,
                                 int32 inset)
{
    if (bitmapFont) bitmapFont->drawText(text, port, rect, flags, inset, 4);
}

void UFormatBitmapFont::drawOn(UDrawDevice& device, int32 flags, int32 mode)
{
    if (!bitmapFont) return;
    const int32 count = countLines();
    const int32 height = getLineHeight();
    // From the bottom up with 0x20, else from the top: several lines are
    // never centred vertically.
    if (flags & UBitmapFont::kBottom)
    {
        Rect r(frame.left, frame.bottom - height, frame.right, frame.bottom);
        for (int32 i = count - 1; i >= 0; --i)
        {
            std::u16string line = getLine(i);
            if (!line.empty()) bitmapFont->drawText(line.c_str(), device, r, flags & 3, 1, mode);
            r.offset(0, -height);
        }
        return;
    }
    Rect r(frame.left, frame.top, frame.right, frame.top + height);
    for (int32 i = 0; i < count; ++i)
    {
        std::u16string line = getLine(i);
        if (!line.empty()) bitmapFont->drawText(line.c_str(), device, r, flags & 3, 1, mode);
        r.offset(0, height);
    }
}
