#pragma once
// Tarnwick: the audio DSP module, one biquad section run over a block (the
// channel EQ's bands). TarnwickGeneric is the portable implementation.
// Direct form I in 32-bit float with a0 = 1:
//     y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 + e
// where e is +1e-9 on the first and -1e-9 on the second sample of every pair
// counted from the block's start (an odd last sample gets +1e-9): the tiny
// alternating offset keeps the feedback path out of denormal numbers. The
// state (x1, x2, y1, y2) is read at the start and written back at the end, so
// consecutive blocks continue seamlessly. Positions 0 to 2 of the method table
// are BaseModule's, 3 and 4 the destructors, 5 the filter.

#include "audio/dsp/basemodule.h"
#include "platform/threads/nonblocking.h"

class Tarnwick : public BaseModule
{
public:
    // 3 and 4
    virtual ~Tarnwick() = default;
    // 5
    virtual bool biquad(int32 n, const float* source, float* destination, float b0, float b1, float b2,
                        float a1, float a2, float* x1, float* x2, float* y1,
                        float* y2) QUIVRA_NONBLOCKING = 0;

    // The object of the DSP module slot, or the built-in generic one while
    // the slot is empty.
    static Tarnwick& instance() QUIVRA_NONBLOCKING;
};

class TarnwickGeneric final : public Tarnwick
{
public:
    void release() override;
    int32 getOptimisation() override { return 0; }
    int32 getReserved() override { return 0; }

    bool biquad(int32 n, const float* source, float* destination, float b0, float b1, float b2, float a1,
                float a2, float* x1, float* x2, float* y1, float* y2) QUIVRA_NONBLOCKING override;
};
