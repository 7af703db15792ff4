/*
 * Computes in double and narrows last; 25856 and 32767 return exact values because the rounded
 * constants would miss them slightly.
 */
#include "audio/click/fadercurve.h"

float faderPositionToGain(int32 position)
{
    const double v = position;
    if (position < 18688) return static_cast<float>(v * v * 1.43167471e-9);
    if (position < 25856) return static_cast<float>(v * 6.975446428e-5 - 0.80357142857);
    if (position == 25856) return 1.0f;
    if (position == 32767) return 2.0f;
    return static_cast<float>(v * 0.00014469686 - 2.74128201418);
}
