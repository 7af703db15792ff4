#include "audio/dsp/optchannelsplitter.h"

#include <algorithm>
#include <cmath>

namespace
{

OptChannelSplitterGeneric gSplitter;

constexpr int32 kHeldGains = 8;

// The shared loop of the three routines. The source sample is read once
// before any output is written, so an output may be the source buffer.
// `thru` (may be null) receives thruGain-scaled samples, ramped like the
// outputs; with `peak` it receives the source unscaled instead, and the peak
// of the source is kept.
void split(int32 n, int32 rampLength, const float* source, float* const* destinations, float* gains,
           const float* steps, int32 count, float* thru, float thruGain, float thruStep,
           float* peak) QUIVRA_NONBLOCKING
{
    if (n <= 0) return;
    const bool plainThru = peak != nullptr;
    float running = peak ? *peak : 0.0f;
    if (count < 0) count = 0;
    const int32 r = std::clamp(rampLength, 0, n);

    bool ramping = false;
    for (int32 k = 0; k < count; ++k)
        if (steps[k] != 0.0f) ramping = true;

    // Up to 8 gains are worked on in a copy; more are worked on in place.
    float held[kHeldGains];
    float* g = gains;
    if (count <= kHeldGains)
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

} // namespace

OptChannelSplitter& OptChannelSplitter::instance() QUIVRA_NONBLOCKING
{
    return gSplitter;
}

void OptChannelSplitterGeneric::release()
{
    // The process-wide instance is never destroyed by its users.
    if (this != &gSplitter) delete this;
}

bool OptChannelSplitterGeneric::splitChannels(int32 n, int32 rampLength, const float* source,
                                              float* const* destinations, float* gains, const float* steps,
                                              int32 count) QUIVRA_NONBLOCKING
{
    split(n, rampLength, source, destinations, gains, steps, count, nullptr, 0.0f, 0.0f, nullptr);
    return true;
}

bool OptChannelSplitterGeneric::splitChannelsThru(int32 n, int32 rampLength, const float* source, float* thru,
                                                  float* const* destinations, float* gains, const float* steps,
                                                  int32 count, float thruGain, float thruStep) QUIVRA_NONBLOCKING
{
    split(n, rampLength, source, destinations, gains, steps, count, thru, thruGain, thruStep, nullptr);
    return true;
}

bool OptChannelSplitterGeneric::splitChannelsThruPeak(int32 n, int32 rampLength, const float* source,
                                                      float* thru, float* const* destinations, float* gains,
                                                      const float* steps, int32 count,
                                                      float* peak) QUIVRA_NONBLOCKING
{
    split(n, rampLength, source, destinations, gains, steps, count, thru, 1.0f, 0.0f, peak);
    return true;
}
