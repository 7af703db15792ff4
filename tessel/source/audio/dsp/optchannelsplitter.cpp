#include "audio/dsp/optchannelsplitter.h"

#include "audio/dsp/dspmath.h"
#include "audio/dsp/modulefactory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{

OptChannelSplitterGeneric gSplitter;

constexpr int32 kHeldGains = 8;

// The steady loops work in blocks of a fixed width with the tail done one by
// one, so that -O2's vectoriser (which adds no epilogues) takes the blocks.
constexpr int32 kSplitterLanes = 8;

void scaleInto(float* __restrict out, const float* __restrict in, float gain, int32 from,
               int32 n) QUIVRA_NONBLOCKING
{
    int32 i = from;
    for (; i + kSplitterLanes <= n; i += kSplitterLanes)
        for (int32 j = 0; j < kSplitterLanes; ++j)
            out[i + j] = gain * in[i + j];
    for (; i < n; ++i)
        out[i] = gain * in[i];
}

void scaleInPlace(float* x, float gain, int32 from, int32 n) QUIVRA_NONBLOCKING
{
    int32 i = from;
    for (; i + kSplitterLanes <= n; i += kSplitterLanes)
        for (int32 j = 0; j < kSplitterLanes; ++j)
            x[i + j] = gain * x[i + j];
    for (; i < n; ++i)
        x[i] = gain * x[i];
}

void copyInto(float* __restrict out, const float* __restrict in, int32 from, int32 n) QUIVRA_NONBLOCKING
{
    int32 i = from;
    for (; i + kSplitterLanes <= n; i += kSplitterLanes)
        for (int32 j = 0; j < kSplitterLanes; ++j)
            out[i + j] = in[i + j];
    for (; i < n; ++i)
        out[i] = in[i];
}

bool splitterOverlapsApart(const float* a, const float* b, int32 n) QUIVRA_NONBLOCKING
{
    const auto x = reinterpret_cast<std::uintptr_t>(a);
    const auto y = reinterpret_cast<std::uintptr_t>(b);
    const auto bytes = static_cast<std::uintptr_t>(n) * sizeof(float);
    return x != y && x < y + bytes && y < x + bytes;
}

// The shared loop of the three routines. The source sample is read once
// before any output is written, so an output may be the source buffer.
// `thru` (may be null) receives thruGain-scaled samples, ramped like the
// outputs; with `peak` it receives the source unscaled instead, and the peak
// of the source is kept.
//
// The ramp samples run one by one with every output; the rest, where the
// gains hold still, runs as one loop per output. An output that is the
// source buffer goes last, so the others still read the source; when
// several are, only the one the per-sample order wrote last is written.
// Outputs that overlap the source without being it would read what earlier
// outputs wrote, so they keep the per-sample loop for the whole block.
// Outputs that overlap one another in part, away from the source, are not
// looked for: what each holds then depends on the order of the writes.
void split(int32 n, int32 rampLength, const float* source, float* const* destinations, float* gains,
           const float* steps, int32 count, float* thru, float thruGain, float thruStep,
           float* peak) QUIVRA_NONBLOCKING
{
    if (n <= 0) return;
    const bool plainThru = peak != nullptr;
    float running = peak ? *peak : 0.0f;
    if (count < 0) count = 0;
    const int32 rampEnd = std::clamp(rampLength, 0, n);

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
    // Samples [0, r) run one by one.
    int32 r = ramping || thruRamps ? rampEnd : 0;

    // The last output in write order that is the source buffer, as index
    // `count` for the thru; -1 for none.
    int32 inPlace = -1;
    bool apart = thru && splitterOverlapsApart(thru, source, n);
    for (int32 k = 0; k < count; ++k)
    {
        if (destinations[k] == source) inPlace = k;
        apart = apart || splitterOverlapsApart(destinations[k], source, n);
    }
    if (thru == source) inPlace = count;
    if (apart) r = n;

    for (int32 i = 0; i < r; ++i)
    {
        const float x = source[i];
        if (peak) running = std::max(running, std::fabs(x));
        const bool inRamp = i < rampEnd;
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

    if (r < n)
    {
        if (peak) running = runningPeak(source + r, n - r, running);
        for (int32 k = 0; k < count; ++k)
            if (destinations[k] != source) scaleInto(destinations[k], source, g[k], r, n);
        if (thru && thru != source)
        {
            if (plainThru)
                copyInto(thru, source, r, n);
            else
                scaleInto(thru, source, t, r, n);
        }
        if (inPlace == count)
        {
            if (!plainThru) scaleInPlace(thru, t, r, n);
        }
        else if (inPlace >= 0)
            scaleInPlace(destinations[inPlace], g[inPlace], r, n);
    }
    if (peak) *peak = running;
}

} // namespace

OptChannelSplitter& OptChannelSplitter::instance() QUIVRA_NONBLOCKING
{
    if (BaseModule* module = ModuleSlots::get(ModuleSlots::kChannelSplitter))
        return *static_cast<OptChannelSplitter*>(module);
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
                                                  float* const* destinations, float* gains,
                                                  const float* steps, int32 count, float thruGain,
                                                  float thruStep) QUIVRA_NONBLOCKING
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
