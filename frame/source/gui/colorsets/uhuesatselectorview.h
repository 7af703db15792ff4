#pragma once
// The hue and saturation selector's colour wheel. Only the mapping of a
// point of the wheel to its hue and saturation lives here so far; the view
// that draws the wheel and follows the mouse grows around it.

#include "gui/graphics/urect.h"

class UHueSatSelectorView
{
public:
    // The hue and saturation (0..255, truncated) of a point of a wheel of
    // the given size: hue is the point's angle around the centre as a
    // fraction of a turn, saturation its distance as a fraction of the
    // radius (half the width), at most 255. True when the point lies on the
    // wheel.
    static bool pointToHueSat(const Veltraxon::Point& point, int32 width, int32 height, int32& hue,
                              int32& saturation);
};
