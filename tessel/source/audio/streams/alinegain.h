#pragma once
// The gain of a fade, drawn as straight lines between curve values at most
// 100 frames apart, so that a curve is evaluated about once per 100 frames
// and every frame costs one multiply-add. Single precision throughout, as
// the streams' samples are.
//
// A line runs from frame `from` to frame `to`; at `to` the caller draws the
// next one from there. Lines end at the edges of a fade's range as well:
// a line across an edge would spread a short fade over 100 frames and then
// cut it off.

#include "base/object/ftypes.h"

struct ALineGain
{
    static constexpr int32 kFrames = 100;

    void draw(int64 from, float fromValue, int64 until, float untilValue)
    {
        to = until;
        end = untilValue;
        slope = until > from ? (untilValue - fromValue) / static_cast<float>(until - from) : 0.0f;
        intercept = fromValue - static_cast<float>(from) * slope;
    }
    float at(int64 x) const { return intercept + static_cast<float>(x) * slope; }

    int64 to = 0;
    float end = 0.0f;
    float slope = 0.0f;
    float intercept = 0.0f;
};
