/*
 * Supplies views with fonts, colours, metrics and check box drawing, falling back to entry 0 for a
 * bad font or colour index. One static pointer selects the current scheme for the whole program;
 * while it is null, current answers the default scheme.
 */
#include "gui/guistubs/uscheme.h"

#include "gui/graphics/udrawport.h"
#include "gui/guistubs/ucontrol.h"

namespace
{
// Borrowed: a scheme has to be replaced through setCurrent before it is destroyed, or current
// would return a dangling pointer.
UScheme* currentScheme = nullptr;
}

UScheme::UScheme()
{
    for (int32 i = 0; i < kFontCount; ++i)
        fonts[i] = UFont(0, 12);
    colors[kLinkColor] = UColor::fromRgb(0x0000EE);
}

UScheme* UScheme::current()
{
    return currentScheme ? currentScheme : &getDefault();
}

void UScheme::setCurrent(UScheme* scheme)
{
    currentScheme = scheme;
}

UScheme& UScheme::getDefault()
{
    // Built on first use and shared from then on, so changes to its named colours reach everyone
    // who uses the default.
    static UScheme scheme;
    return scheme;
}

const UFont& UScheme::getFont(int32 index) const
{
    return fonts[(index >= 0 && index < kFontCount) ? index : 0];
}

UColor UScheme::getColor(int32 index) const
{
    return colors[(index >= 0 && index < kColorCount) ? index : 0];
}

bool UScheme::getColor(const char* name, UColor& out) const
{
    if (!name) return false;
    auto found = namedColors.find(name);
    if (found == namedColors.end()) return false;
    out = found->second;
    return true;
}

void UScheme::setNamedColor(const char* name, const UColor* color)
{
    if (!name) return;
    if (color)
        namedColors[name] = *color;
    else
        namedColors.erase(name);
}

void UScheme::drawCheckBoxFrame(UDrawPort& port, const URect& rect) const
{
    port.drawRect(rect);
}

void UScheme::drawCheckMark(UDrawPort& port, const URect& rect) const
{
    // Two strokes, down to a low point a third of the way across, then up to the right. A 12 by 12
    // box at the origin gives (2, 6), (4, 10), (10, 2).
    int32 midX = rect.left + rect.getWidth() / 3;
    port.moveTo(UPoint(rect.left + 2, rect.top + rect.getHeight() / 2));
    port.lineTo(UPoint(midX, rect.bottom - 2));
    port.lineTo(UPoint(rect.right - 2, rect.top + 2));
}

int32 UScheme::getMetric(int32 number) const
{
    switch (number)
    {
    case kLineSpacing:
        return 6;
    case kCheckBoxHeight:
        return 16;
    case kTextFieldHeight:
        return 20;
    case kScrollBarWidth:
        return 15;
    case kRowHeight:
        return 16;
    default:
        return 0;
    }
}

UView* UScheme::makeControl(int32 kind, const URect& rect, UValue* value, const char16* title) const
{
    if (kind != UControl::kCheckBox) return nullptr;
    return new UControl(kind, rect, value, title);
}
