/*
 * Builds a 32-bit picture from a grey source and a theme colour, and rebuilds it when the theme
 * manager reports a change. Both constructors retain the source, set up the picture, register with
 * the manager and then tint. Each tint starts from the untouched source, so repeated changes do
 * not add up.
 */
#include "gui/colorsets/ucolorthemebitmap.h"

#include "gui/graphics/udibitmap.h"

#include <algorithm>

namespace
{

UDIBitmap* colorThemeBitmapPicture(UBitmap* source)
{
    // A null source yields a picture of 0 by 0, so a delegate is set in that case too.
    const int32 width = source ? source->getWidth() : 0;
    const int32 height = source ? source->getHeight() : 0;
    return new UDIBitmap(UPoint(width, height), 32);
}

uint8 colorThemeUnpremultiply(uint32 channel, uint32 alpha)
{
    if (alpha == 0) return 0;
    if (alpha == 255) return uint8(channel);
    // Rounds to nearest: channel 64 at alpha 128 gives 128. The cap catches a channel larger than
    // its alpha, such as 200 at alpha 100.
    return uint8(std::min<uint32>(255, (channel * 255 + alpha / 2) / alpha));
}

uint32 colorThemePremultiply(uint32 channel, uint32 alpha)
{
    return (channel * alpha + 127) / 255;
}

} // namespace

UColorThemeBitmap::UColorThemeBitmap(UBitmap* sourceBitmap, const char* name)
    : source(sourceBitmap), itemName(name ? name : "")
{
    if (source) source->retain();
    UDIBitmap* picture = colorThemeBitmapPicture(source);
    setDelegate(picture);
    // Drops the creating reference; the delegate's own keeps the picture alive.
    picture->release();
    UColorThemeManager& manager = UColorThemeManager::instance();
    manager.addDependent(static_cast<IColorThemeDependent*>(this), 0);
    if (UColorThemeItem* item = manager.getCurrentTheme()->findItem(itemName.c_str(), true)) tint(*item);
}

UColorThemeBitmap::UColorThemeBitmap(const UColorThemeBitmap& other)
    : UDelegatedBitmap(), IColorThemeDependent(), source(other.source), itemName(other.itemName)
{
    if (source) source->retain();
    UDIBitmap* picture = colorThemeBitmapPicture(source);
    setDelegate(picture);
    picture->release();
    UColorThemeManager& manager = UColorThemeManager::instance();
    // Registration belongs to the object, so a copy needs its own. It shares the source but tints
    // a separate picture.
    manager.addDependent(static_cast<IColorThemeDependent*>(this), 0);
    if (UColorThemeItem* item = manager.getCurrentTheme()->findItem(itemName.c_str(), true)) tint(*item);
}

UColorThemeBitmap::~UColorThemeBitmap()
{
    // The manager holds a plain pointer, and applyTheme would otherwise call a destroyed bitmap.
    UColorThemeManager::instance().removeDependent(static_cast<IColorThemeDependent*>(this));
    if (source) source->release();
}

void UColorThemeBitmap::themeChanged(UColorTheme* theme, UColorThemeItem* item)
{
    if (!item)
    {
        // A theme lacking the item gets a black one, so the picture turns black.
        if (theme)
            if (UColorThemeItem* own = theme->findItem(itemName.c_str(), true)) tint(*own);
        return;
    }
    if (item->getId() == itemName.c_str()) tint(*item);
}

uint32 UColorThemeBitmap::tintPixel(uint32 pixel, float red, float green, float blue)
{
    const uint32 alpha = pixel >> 24;
    const uint32 r = colorThemeUnpremultiply((pixel >> 16) & 0xFF, alpha);
    const uint32 g = colorThemeUnpremultiply((pixel >> 8) & 0xFF, alpha);
    const uint32 b = colorThemeUnpremultiply(pixel & 0xFF, alpha);
    // The sum of three bytes is at most 765, so grey runs from 0 to 1. With channels 1.0, 0.5 and
    // 0.0, white 0xFFFFFFFF becomes 0xFFFF7F00 and half-transparent white 0x80808080 becomes
    // 0x80804000.
    const float grey = float(r + g + b) / 765.0f;
    const uint32 tr = UColorThemeItem::toByte(grey * red);
    const uint32 tg = UColorThemeItem::toByte(grey * green);
    const uint32 tb = UColorThemeItem::toByte(grey * blue);
    return (alpha << 24) | (colorThemePremultiply(tr, alpha) << 16) |
           (colorThemePremultiply(tg, alpha) << 8) | colorThemePremultiply(tb, alpha);
}

void UColorThemeBitmap::tint(const UColorThemeItem& item)
{
    if (!source || !delegate) return;
    int32 sourceRow = 0, targetRow = 0;
    const uint8* from = source->getPixelMemory(sourceRow);
    uint8* to = delegate->getPixelMemory(targetRow);
    if (!from || !to) return;
    const int32 width = std::min(source->getWidth(), delegate->getWidth());
    const int32 height = std::min(source->getHeight(), delegate->getHeight());
    const float red = item.getRed(), green = item.getGreen(), blue = item.getBlue();
    // An opaque picture's fourth byte is no alpha.
    const uint32 opaque = source->getDepth() < 32 ? 0xFF000000u : 0;
    for (int32 y = 0; y < height; ++y)
    {
        // Row steps are in bytes and may differ between the two pictures, so each is applied
        // before the cast to pixels.
        const auto* in = reinterpret_cast<const uint32*>(from + size_t(y) * size_t(sourceRow));
        auto* out = reinterpret_cast<uint32*>(to + size_t(y) * size_t(targetRow));
        for (int32 x = 0; x < width; ++x)
            out[x] = tintPixel(in[x] | opaque, red, green, blue);
    }
    // The pixels were written straight to memory, so both the inner picture and this bitmap are
    // marked as changed.
    delegate->markDirty();
    markDirty();
}
