/*
 * Paints a field in one colour of a set and lets the user pick another from a strip of swatches.
 * The value holds the choice as an index, with -1 for the default colour, and both painting and
 * opening start from it. The popup keeps its own reference to the set from construction to
 * destruction. Style bits decide on the arrow, the wheel, opening and when nothing is painted.
 */
#include "gui/colorsets/ucolorsetpopup.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/colorsets/ucolorsetview.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/upolygon.h"

namespace
{

constexpr int32 kColorSetPopupCellWidth = 22;
constexpr int32 kColorSetPopupAddedStyle = 0x8200;

} // namespace

UColorSetPopup::UColorSetPopup(UColorSet* colorSet, const Veltraxon::Rect& frame, int32 style, UValue* value)
    : UOptionPopup(frame, style | kColorSetPopupAddedStyle, value, nullptr, -1), set(colorSet),
      defaultColor(UColor::kGray50), popupStyle(style | kColorSetPopupAddedStyle)
{
    if (set) set->retain();
}

UColorSetPopup::UColorSetPopup(const UColorSetPopup& other)
    : UOptionPopup(other), set(other.set), defaultIndex(other.defaultIndex), defaultColor(other.defaultColor),
      popupStyle(other.popupStyle)
{
    // The destructor releases the set for each popup, so a copy needs a reference of its own.
    if (set) set->retain();
}

UColorSetPopup::~UColorSetPopup()
{
    if (set) set->release();
}

void UColorSetPopup::setDefaultIndex(int32 index)
{
    defaultIndex = index;
    defaultColor = UColor(UColor::kGray50);
}

void UColorSetPopup::setDefaultColor(const UColor& color)
{
    // With the index at -1, getDefaultColor answers this colour instead of asking the set.
    defaultIndex = -1;
    defaultColor = color;
}

UColor UColorSetPopup::getDefaultColor() const
{
    if (defaultIndex == -1 || !set) return defaultColor;
    return set->getColor(defaultIndex);
}

bool UColorSetPopup::openPopup()
{
    if (popupStyle & kNeverOpens) return false;
    UValue* value = getValue();
    if (!value) return false;
    Veltraxon::Point where(getWidth(), 0);
    localToGlobal(where);
    // The index handed to the strip is one above the value: -1 goes in as 0, 3 as 4.
    int32 index = value->getValue() + 1;
    if (!UColorSetView::popupColor(set, index, UPoint(where.x, where.y), getDefaultColor(),
                                   kColorSetPopupCellWidth, getHeight()))
        return true;
    value->editValue(index);
    return true;
}

bool UColorSetPopup::getShownColor(UColor& out) const
{
    const UValue* value = getValue();
    const int32 index = value ? value->getValue() : -1;
    if (index == -1)
    {
        if (popupStyle & kNothingForDefault) return false;
        out = defaultColor;
        return true;
    }
    out = set ? set->getColor(index) : UColor(UColor::kWhite);
    return true;
}

bool UColorSetPopup::arrowIsWhite(const UColor& color)
{
    // getHSL gives lightness second. Black has lightness 0 and gets a white arrow; 109 still does,
    // 110 gets a black one.
    int hue = 0, lightness = 0, saturation = 0;
    color.getHSL(hue, lightness, saturation);
    return lightness < 110;
}

bool UColorSetPopup::draw(const Veltraxon::Rect&)
{
    if ((popupStyle & kNothingWhenDisabled) && !isEnabled()) return true;
    UColor color;
    if (!getShownColor(color)) return true;
    UDrawPort port(this);
    port.setBrush(UBrush(color));
    port.fillRect(Veltraxon::Rect(0, 0, getWidth(), getHeight()));
    if (popupStyle & kArrow)
    {
        // The triangle is 4 wide and 8 high; in a field of 24 by 20 it is shifted by (10, 6) to
        // the middle.
        UPolygon arrow(4);
        arrow.moveTo(0, 0);
        arrow.lineTo(4, 4);
        arrow.lineTo(0, 8);
        arrow.offset((getWidth() - 4) / 2, (getHeight() - 8) / 2);
        port.setBrush(UBrush(arrowIsWhite(color) ? UColor::kWhite : UColor::kBlack));
        port.fillPolygon(arrow);
    }
    return true;
}

bool UColorSetPopup::notify(FMessage& message)
{
    // Answering true ends the handling here, so the base class never gets the wheel message.
    if ((popupStyle & kNoWheel) && message.isMessage("Wheel")) return true;
    return UOptionPopup::notify(message);
}
