#pragma once
// A skin bitmap drawn as a tinted copy of a grey picture: every pixel's grey
// level times the colour of the theme item the bitmap names. It follows the
// theme manager: a change of its item, or of the whole theme, tints it anew.

#include "gui/colorsets/ucolortheme.h"
#include "gui/graphics/ubitmap.h"

#include <string>

class UDIBitmap;

class UColorThemeBitmap : public UDelegatedBitmap, public IColorThemeDependent
{
    CM_DECLARE_CLASS_IDENTITY(UColorThemeBitmap, UDelegatedBitmap)

    // Takes a reference to `source` (a pixel bitmap) and tints itself with
    // the current theme's item `itemName` (made when missing).
    UColorThemeBitmap(UBitmap* source, const char* itemName);
    UColorThemeBitmap(const UColorThemeBitmap& other);
    UColorThemeBitmap& operator=(const UColorThemeBitmap&) = delete;
    ~UColorThemeBitmap() override;
    CmObject* clone() const override { return new UColorThemeBitmap(*this); }

    const std::string& getItemName() const { return itemName; }
    // The item's name under its older name: the group of the skin element.
    const std::string& getGroup() const { return itemName; }
    UBitmap* getSource() const { return source; }

    void themeChanged(UColorTheme* theme, UColorThemeItem* item) override;
    // The tinted picture from the source: alpha copied, the grey level of
    // the straight red, green and blue times the item's channels.
    void tint(const UColorThemeItem& item);

    // One source pixel's tint (cairo's premultiplied ARGB in and out).
    static uint32 tintPixel(uint32 source, float red, float green, float blue);

private:
    UBitmap* source = nullptr;
    std::string itemName;
};
