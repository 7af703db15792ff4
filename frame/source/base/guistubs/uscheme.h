#pragma once
// The drawing scheme that the framework base uses before the graphics layer
// exists: the fonts and colours views draw with, by index, and the drawing of
// check boxes. The graphics layer's scheme takes this name over.

#include "base/guistubs/udrawport.h"

class UScheme
{
public:
    static constexpr int32 kFontCount = 16;
    static constexpr int32 kColorCount = 64;
    // The colour of links.
    static constexpr int32 kLinkColor = 35;

    UScheme();
    virtual ~UScheme() = default;

    // The current scheme, or the default one when none is current.
    static UScheme* current();
    // Not owned; null returns to the default scheme.
    static void setCurrent(UScheme* scheme);
    static UScheme& getDefault();

    // Out-of-range indices give the first font or colour.
    virtual const UFont& getFont(int32 index) const;
    virtual UColor getColor(int32 index) const;
    virtual void drawCheckBoxFrame(UDrawPort& port, const URect& rect) const;
    virtual void drawCheckMark(UDrawPort& port, const URect& rect) const;

private:
    UFont fonts[kFontCount];
    UColor colors[kColorCount];
};
