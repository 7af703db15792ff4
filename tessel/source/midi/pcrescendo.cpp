/*
 * Scales a note's velocity by the crescendo level at its time.
 */
#include "midi/pcrescendo.h"

CM_IMPLEMENT_CLASS(PDirection, PMidiEvent, 1);
CM_IMPLEMENT_CLASS(PCrescendo, PMidiEvent, 1);

int32 PCrescendo::velocityAt(double time, int32 velocity) const
{
    if (time < startTime) return velocity;
    int32 level = endLevel;
    const double elapsed = time - startTime;
    // Halfway from 50 to 100 the sum is 75.499999, cut to 75; velocity 80 then becomes 60.
    if (duration > 0.0 && elapsed < duration && startLevel != endLevel)
        level = int32(startLevel + (endLevel - startLevel) * elapsed / duration + 0.499999);
    if (level == 100) return velocity;
    const float scaled = float(velocity) * float(level) / 100.0f;
    if (scaled > 127.0f) return 127;
    if (scaled < 1.0f) return 1;
    return int32(scaled);
}
