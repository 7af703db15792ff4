#pragma once
// The DSP library's free numeric helpers: level conversions, rounding,
// choosing the nearer of two candidates, the line through two points. They
// keep no state and never allocate, so any thread may call them, the audio
// threads included. The tolerant comparison of doubles, `isApproxEqual`, is
// in base/utilities/fapprox.h.

#include "base/object/ftypes.h"
#include "platform/threads/nonblocking.h"

#include <cmath>
#include <cstdlib>

// The level silence gets: meters, faders and displays show it as the floor.
inline constexpr double kSilenceDecibels = -1000.0;

// floor(x + 0.5): halves round up, so 2.5 gives 3 and -2.5 gives -2.
inline double roundToNearest(double x) QUIVRA_NONBLOCKING
{
    return std::floor(x + 0.5);
}

// 20 log10(g) for g > 0 (a NaN passes through), -1000 for g <= 0.
inline double gainToDecibels(double gain) QUIVRA_NONBLOCKING
{
    if (gain <= 0.0) return kSilenceDecibels;
    return 20.0 * std::log10(gain);
}

// 10^(d / 20), with no floor or ceiling.
inline double decibelsToGain(double decibels) QUIVRA_NONBLOCKING
{
    return std::pow(10.0, 0.05 * decibels);
}

// The candidate nearer to the target; a tie gives a.
inline double nearerToTarget(double a, double b, double target) QUIVRA_NONBLOCKING
{
    return std::fabs(a - target) <= std::fabs(b - target) ? a : b;
}

// The same on 64-bit positions. Distances are taken as unsigned magnitudes so
// that candidates far apart do not overflow.
inline int64 nearerToTarget64(int64 a, int64 b, int64 target) QUIVRA_NONBLOCKING
{
    const auto distance = [](int64 x, int64 t)
    {
        return x >= t ? static_cast<uint64>(x) - static_cast<uint64>(t)
                      : static_cast<uint64>(t) - static_cast<uint64>(x);
    };
    return distance(a, target) <= distance(b, target) ? a : b;
}

// The line y = slope x + intercept through (x1, y1) and (x2, y2); the caller
// keeps x1 and x2 apart.
inline void lineThroughPoints(double x1, double y1, double x2, double y2, double& slope,
                              double& intercept) QUIVRA_NONBLOCKING
{
    slope = (y2 - y1) / (x2 - x1);
    intercept = y1 - x1 * slope;
}

// ln(x) / ln(2) in double, answered as a float.
inline float logBase2(float x) QUIVRA_NONBLOCKING
{
    return static_cast<float>(std::log(static_cast<double>(x)) / std::log(2.0));
}

// The larger of `running` and every |x[i]|, i < n, by `running < a ? a :
// running`: a NaN sample is passed over and a NaN start stays. Eight lanes
// each start from `running` and only ever take a value above it (never a -0),
// so two lanes that tie hold the same bits and the lanes fold in any order to
// the bits the one-by-one loop gives; -O2 vectorises the lanes and the halving
// fold.
inline float runningPeak(const float* x, int32 n, float running) QUIVRA_NONBLOCKING
{
    constexpr int32 kLanes = 8;
    float lanes[kLanes];
    for (int32 j = 0; j < kLanes; ++j)
        lanes[j] = running;
    int32 i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int32 j = 0; j < kLanes; ++j)
        {
            const float a = std::fabs(x[i + j]);
            lanes[j] = lanes[j] < a ? a : lanes[j];
        }
    const auto larger = [](float a, float b) { return a < b ? b : a; };
    float half[kLanes / 2];
    for (int32 j = 0; j < kLanes / 2; ++j)
        half[j] = larger(lanes[j], lanes[j + kLanes / 2]);
    running = larger(larger(half[0], half[2]), larger(half[1], half[3]));
    for (; i < n; ++i)
    {
        const float a = std::fabs(x[i]);
        running = running < a ? a : running;
    }
    return running;
}
