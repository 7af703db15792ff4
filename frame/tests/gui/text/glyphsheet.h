#pragma once
// The indexed glyph sheet: a bitmap of glyph cells whose every pixel names
// its cell and its column inside the cell, so that one pixel read of a
// drawing tells which glyph was drawn there and which part of it.
// Pixel = 0xFF, red = 0x40 + cell / 256, green = cell % 256, blue = 0x80 +
// column in the cell (cells below 512, at most 64 pixels wide).

#include "frame/tests/gui/graphics/bitmaptesting.h"
#include "gui/graphics/ubitmap.h"

namespace GlyphSheet
{

inline UBitmap* make(int32 columns, int32 rows, int32 cellWidth, int32 cellHeight)
{
    auto* bitmap = new UBitmap(UPoint(columns * cellWidth, rows * cellHeight));
    bitmap->allocBits();
    auto* bytes = static_cast<uint8*>(bitmap->getBits());
    for (int32 y = 0; y < rows * cellHeight; ++y)
        for (int32 x = 0; x < columns * cellWidth; ++x)
        {
            int32 cell = (y / cellHeight) * columns + x / cellWidth;
            *bytes++ = 0xFF;
            *bytes++ = uint8(0x40 + cell / 256);
            *bytes++ = uint8(cell % 256);
            *bytes++ = uint8(0x80 + x % cellWidth);
        }
    bitmap->markDirty();
    return bitmap;
}

// The cell a pixel of a drawing shows; -1 for anything not from the sheet.
inline int32 cellAt(uint32 pixel)
{
    const uint32 red = (pixel >> 16) & 0xFF, blue = pixel & 0xFF;
    if ((pixel >> 24) != 0xFF || red < 0x40 || red > 0x41 || blue < 0x80 || blue > 0xBF) return -1;
    return int32(((pixel >> 16) & 0xFF) - 0x40) * 256 + int32((pixel >> 8) & 0xFF);
}

// The column inside its cell; -1 for anything not from the sheet.
inline int32 columnAt(uint32 pixel)
{
    return cellAt(pixel) < 0 ? -1 : int32(pixel & 0xFF) - 0x80;
}

} // namespace GlyphSheet
