#pragma once
// The channel splitter's loop as it was before its steady part went one loop
// per output: one sample at a time, every output inside, the peak and the
// ramp test on every sample. The splitter's test holds every faster version to
// it bit for bit, and the bus benchmark runs it beside the splitter.

#include "audio/dsp/optchannelsplitter.h"

#include <algorithm>
#include <cmath>

namespace SplitterReference
{

// Out of line, so that it is called as the library's loop was.
__attribute__((noinline)) inline void referenceSplit(int32 n, int32 rampLength, const float* source, float* const* destinations, float* gains,
                    const float* steps, int32 count, float* thru, float thruGain, float thruStep, float* peak)
{
    if (n <= 0) return;
    const bool plainThru = peak != nullptr;
    float running = peak ? *peak : 0.0f;
    if (count < 0) count = 0;
    const int32 r = std::clamp(rampLength, 0, n);

    bool ramping = false;
    for (int32 k = 0; k < count; ++k)
        if (steps[k] != 0.0f) ramping = true;

    float held[8];
    float* g = gains;
    if (count <= 8)
    {
        for (int32 k = 0; k < count; ++k)
            held[k] = gains[k];
        g = held;
    }

    float t = thruGain;
    const bool thruRamps = thru && !plainThru && thruStep != 0.0f;
    for (int32 i = 0; i < n; ++i)
    {
        const float x = source[i];
        running = std::max(running, std::fabs(x));
        const bool inRamp = i < r;
        if (ramping && inRamp)
            for (int32 k = 0; k < count; ++k)
                g[k] += steps[k];
        for (int32 k = 0; k < count; ++k)
            destinations[k][i] = g[k] * x;
        if (thru)
        {
            if (plainThru)
                thru[i] = x;
            else
            {
                if (thruRamps && inRamp) t += thruStep;
                thru[i] = t * x;
            }
        }
    }
    if (peak) *peak = running;
}

} // namespace SplitterReference
