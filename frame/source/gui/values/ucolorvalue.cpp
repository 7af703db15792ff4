/*
 * Converts colours to and from a packed integer and its text form, and keeps a counted reference
 * to a bitmap. Colour text read from the user goes through editValue, while setColor sets the
 * value directly. A bitmap change sends its notice from setBitmap, and the edited variant builds
 * on that.
 */
#include "gui/values/ucolorvalue.h"

#include "gui/graphics/ubitmap.h"
#include "gui/graphics/ucolor.h"

#include <cstdio>
#include <string>

CM_IMPLEMENT_CLASS(UColorValue, UIntValue, 1);
CM_IMPLEMENT_CLASS(UBitmapValue, UValue, 1);

void UColorValue::setColor(const UColor& color)
{
    setValue(static_cast<int32>(color.getRGB() & 0xFFFFFF));
}

bool UColorValue::getColor(UColor& color) const
{
    color = UColor::fromRgb(static_cast<uint32>(getValue()));
    return true;
}

void UColorValue::toString(Veltraxon::String& out) const
{
    char text[16];
    std::snprintf(text, sizeof(text), "#%06X", static_cast<unsigned>(getValue()));
    out.assign(text);
}

void UColorValue::fromString(const char16* text)
{
    if (!text || !*text) return;
    std::string copy;
    // Characters outside ASCII become '?', which stops the number scan instead of being cut down
    // to some other character.
    for (const char16* c = text; *c; ++c)
        copy.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
    int32 read = -1;
    bool found = false;
    if (copy[0] == '#')
    {
        // "#FF8000" is scanned from its second character and gives 0xFF8000, which is 16744448.
        unsigned int hex = 0;
        found = std::sscanf(copy.c_str() + 1, "%x", &hex) == 1;
        // As the 32-bit number it is: "#FFFFFFFF" reads as -1.
        read = static_cast<int32>(hex);
    }
    else
    {
        int decimal = 0;
        found = std::sscanf(copy.c_str(), "%d", &decimal) == 1;
        read = decimal;
    }
    if (!found || read == -1) return;
    editValue(read);
}

UBitmapValue::UBitmapValue(const UBitmapValue& other) : UValue(other), bitmap(other.bitmap)
{
    if (bitmap) bitmap->retain();
}

UBitmapValue::~UBitmapValue()
{
    if (bitmap) bitmap->releaseRef();
}

void UBitmapValue::setBitmap(UBitmap* newBitmap)
{
    if (!newBitmap || newBitmap == bitmap) return;
    // The new bitmap is retained before the old one is released, in case the old one holds the
    // last other reference to it.
    newBitmap->retain();
    if (bitmap) bitmap->releaseRef();
    bitmap = newBitmap;
    notifyChanged();
}

void UBitmapValue::setBitmapEdited(UBitmap* newBitmap)
{
    // setBitmap sends no notice for null or for the bitmap already held; the count taken before
    // lets signalEditSince compare against it.
    const uint32 before = noticesSent();
    setBitmap(newBitmap);
    signalEditSince(before);
}
