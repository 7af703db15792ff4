#pragma once
// The colours of the track rows' level meters and of the event area's
// separator lines: standard colours, replaced by the skin's colours of their
// names ("vuMeterColor0" to "vuMeterColor2", "vuMeterForeColor",
// "vuMeterBackColor", "projHGridColor") whenever the skin names them, and
// taken again at every skin change.

#include "base/object/ftypes.h"

class UColor;

class PTrackViewColors
{
public:
    enum Meter : int32
    {
        kMeterColor0 = 0, // green
        kMeterColor1 = 1, // yellow
        kMeterColor2 = 2, // red
        kMeterFore = 3,   // green
        kMeterBack = 4,   // black
    };
    // Out of range: the background.
    static const UColor& meter(int32 which);
    // Grey 160/160/160 without the skin's.
    static const UColor& separator();

    // The start-up functions "PTrackViewColors" and "PTrackViewListColors":
    // the colours made, after the skin manager, from the skin's names.
    static void startUpMeterColors();
    static void startUpSeparatorColor();
};
