/*
 * Holds the meter and separator colours as function-local statics, each built on the first call of
 * its accessor and kept until the program ends. The two start-up functions registered here just
 * call these accessors, so the colours exist before a view asks for one.
 */
#include "editors/tracklist/ptrackviewcolors.h"

#include "base/object/finitializer.h"
#include "gui/skin/uskincolor.h"

namespace
{

const USkinColor* trackViewMeterColors()
{
    // meter() indexes this array with the Meter values, so the order has to match that enum.
    static const USkinColor colors[] = {
        USkinColor("vuMeterColor0", UColor::kGreen),    USkinColor("vuMeterColor1", UColor::kYellow),
        USkinColor("vuMeterColor2", UColor::kRed),      USkinColor("vuMeterForeColor", UColor::kGreen),
        USkinColor("vuMeterBackColor", UColor::kBlack),
    };
    return colors;
}

const USkinColor& trackViewSeparatorColor()
{
    static const USkinColor color("projHGridColor", UColor::kGray50);
    return color;
}

FInitializer trackViewColorsStart(&PTrackViewColors::startUpMeterColors, "PTrackViewColors", "FSkinManager");
FInitializer trackViewListColorsStart(&PTrackViewColors::startUpSeparatorColor, "PTrackViewListColors",
                                      "FSkinManager");

} // namespace

const UColor& PTrackViewColors::meter(int32 which)
{
    // Keeps the index within the five entries: -1 and 7 both give entry 4.
    if (which < kMeterColor0 || which > kMeterBack) which = kMeterBack;
    return trackViewMeterColors()[which];
}

const UColor& PTrackViewColors::separator()
{
    return trackViewSeparatorColor();
}

void PTrackViewColors::startUpMeterColors()
{
    trackViewMeterColors();
}

void PTrackViewColors::startUpSeparatorColor()
{
    trackViewSeparatorColor();
}
