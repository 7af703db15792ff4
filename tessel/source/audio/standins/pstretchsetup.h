#pragma once
// PStretchSetup: the parameters of the real-time time-stretch that plays a
// warped clip (grain size, overlap, variance) and the presets that set them.
// Presets 0 to 6 are valid; preset 5 is the user's own and asks for its
// values, which the user may refuse. A stand-in until time warping brings
// the real setup under this name, with the preset values of its engine.

#include "base/object/ftypes.h"

class PStretchSetup
{
public:
    struct Preset
    {
        int32 grainSize;
        double overlap;
        double variance;
    };
    static constexpr int32 kPresetCount = 7;
    static constexpr int32 kUserPreset = 5;

    // The values of a preset (the user's preset with the standard values).
    explicit PStretchSetup(int32 preset = 4);

    // False, nothing changed, for a preset outside 0 to 6 or one the user
    // refused; otherwise the preset's values are taken.
    bool applyPreset(int32 preset);

    int32 grainSize;
    double overlap;
    double variance;

    // The preset table; null outside 0 to 6.
    static const Preset* presetValues(int32 preset);

    // Asks the user for the values of preset 5, starting from those given;
    // false when refused. Without one the values stay as they are.
    using ParameterDialog = bool (*)(PStretchSetup& setup);
    static void setParameterDialog(ParameterDialog dialog);
};
