#pragma once
// Stands in for the channel EQ device until the mixer channels provide it:
// only its table of default bands, which the EQ operator reads when it resets.

#include "base/object/ftypes.h"

class QebCtrlEQ
{
public:
    struct DefaultBand
    {
        int32 type;
        bool enabled;
        float gain;
        float frequency;
        // Normalised Q (the band's width).
        float q;
    };

    // Low shelf, two peaks (the upper one off) and a high shelf, all flat.
    static constexpr DefaultBand kDefaultBands[4] = {
        {3, true, 0.0f, 250.0f, 0.0f},
        {1, true, 0.0f, 800.0f, 0.018783291801810265f},
        {1, false, 0.0f, 2000.0f, 0.018783291801810265f},
        {2, true, 0.0f, 3000.0f, 0.0f},
    };
};
