/*
 * Supplies the standard colour table, the conversion from packed RGB to 16-bit channels, and an
 * estimated text width. Standard colours go through the same conversion as other packed values.
 */
#include "base/guistubs/udrawport.h"

namespace
{

// Black, white, the primaries and their mixes, then greys.
constexpr uint32 kStandardColors[UColor::kStandardCount] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0xC0C0C0, 0x808080, 0x404040, 0xE0E0E0, 0xF0F0F0,
};

} // namespace

UColor::UColor(int32 standardIndex)
{
    *this = fromRgb(standardIndex >= 0 && standardIndex < kStandardCount ? kStandardColors[standardIndex]
                                                                         : 0x000000);
}

UColor UColor::fromRgb(uint32 value)
{
    // 0x804020 becomes 0x8000, 0x4000 and 0x2000; getRgb takes the high bytes and gives back the
    // same value.
    return UColor(static_cast<uint16>((value >> 16 & 0xFF) << 8),
                  static_cast<uint16>((value >> 8 & 0xFF) << 8), static_cast<uint16>((value & 0xFF) << 8));
}

int32 UFont::getStringWidth(const UFont& font, const char16* text)
{
    if (!text) return 0;
    int32 characters = 0;
    for (const char16* c = text; *c; ++c)
        if (*c < 0xDC00 || *c > 0xDFFF) ++characters; // a surrogate pair is one character
    // Adding 5 before dividing rounds the advance to the nearest pixel: size 12 gives 77 / 10 = 7,
    // so three characters measure 21.
    return characters * ((font.size * 6 + 5) / 10);
}
