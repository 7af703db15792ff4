#include "base/guistubs/udrawport.h"

UColor::UColor(int32 standardIndex) : rgb(standardIndex == kWhite ? 0xFFFFFF : 0x000000) {}

UColor UColor::fromRgb(uint32 value)
{
    UColor color;
    color.rgb = value & 0xFFFFFF;
    return color;
}

int32 UFont::getStringWidth(const UFont& font, const char16* text)
{
    if (!text) return 0;
    int32 characters = 0;
    for (const char16* c = text; *c; ++c)
        if (*c < 0xDC00 || *c > 0xDFFF) ++characters; // a surrogate pair is one character
    return characters * ((font.size * 6 + 5) / 10);
}
