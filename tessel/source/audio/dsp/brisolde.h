#pragma once
// Brisolde: the buffer primitives every operator, buffer and mixer value runs
// its samples through (scaled copies, fan-out to several buffers, mixing
// several buffers into one, a ring-buffer delay step, the alternating fills
// that keep silent paths free of denormal numbers, a threshold test).
// BrisoldeGeneric is the portable implementation; an optional module may
// supply an object of the same interface that gives the same results. The
// routines keep no state and neither allocate nor lock, so one object serves
// every audio thread at once. Positions 0 to 2 of the method table are
// BaseModule's; the routines follow from position 3, in this order.

#include "audio/dsp/basemodule.h"
#include "platform/threads/nonblocking.h"

class Brisolde : public BaseModule
{
public:
    // 3: destination = gain x source; *peak = max(*peak, |destination|).
    virtual bool copyScaledWithPeak(int32 n, const float* source, float* destination, float* peak,
                                    float gain) QUIVRA_NONBLOCKING = 0;
    // 4: a delay line step. The result is that of writing input[i] at ring
    // position write + i, then reading output[i] at read + i (both wrapping),
    // sample by sample. Equal positions give a delay of zero. The positions
    // are passed by value: the caller advances its own by n modulo the size.
    virtual bool ringTransfer(int32 n, const float* input, float* output, float* ring, int32 ringSize,
                              int32 writePosition, int32 readPosition) QUIVRA_NONBLOCKING = 0;
    // 5: value 0 zero-fills; otherwise +value and -value alternately, from
    // +value on (an odd last sample gets +value).
    virtual bool fillAlternating(int32 n, float* buffer, float value) QUIVRA_NONBLOCKING = 0;
    // 6: destination = gain x source (a gain of exactly 1 copies).
    virtual bool copyScaled(int32 n, const float* source, float* destination,
                            float gain) QUIVRA_NONBLOCKING = 0;
    // 7: every destination = gain x source.
    virtual bool fanOut(int32 n, const float* source, float* const* destinations, int32 count,
                        float gain) QUIVRA_NONBLOCKING = 0;
    // 8: destination = gain x (source 0 + source 1 + ...), summed in order.
    virtual bool mixDown(int32 n, const float* const* sources, float* destination, int32 count,
                         float gain) QUIVRA_NONBLOCKING = 0;
    // 9: destination += gain x source.
    virtual bool addScaled(int32 n, const float* source, float* destination,
                           float gain) QUIVRA_NONBLOCKING = 0;
    // 10: every destination += gain x source.
    virtual bool addFanOut(int32 n, const float* source, float* const* destinations, int32 count,
                           float gain) QUIVRA_NONBLOCKING = 0;
    // 11: destination += gain x (sum of the sources).
    virtual bool addMixDown(int32 n, const float* const* sources, float* destination, int32 count,
                            float gain) QUIVRA_NONBLOCKING = 0;
    // 12: value 0 does nothing; otherwise adds +value and -value alternately.
    virtual bool addAlternating(int32 n, float* buffer, float value) QUIVRA_NONBLOCKING = 0;
    // 13: true when any |sample| is above the threshold.
    virtual bool exceeds(int32 n, const float* buffer, float threshold) QUIVRA_NONBLOCKING = 0;
    // 14: a plain copy.
    virtual bool copy(int32 n, const float* source, float* destination) QUIVRA_NONBLOCKING = 0;

    // The object of the primitives' module slot, or while the slot is empty
    // the built-in generic one. Callers read it once per block, outside their
    // sample loops.
    static Brisolde& instance() QUIVRA_NONBLOCKING;

protected:
    ~Brisolde() = default;
};

class BrisoldeGeneric final : public Brisolde
{
public:
    void release() override;
    int32 getOptimisation() override { return 0; }
    int32 getReserved() override { return 0; }

    bool copyScaledWithPeak(int32 n, const float* source, float* destination, float* peak,
                            float gain) QUIVRA_NONBLOCKING override;
    bool ringTransfer(int32 n, const float* input, float* output, float* ring, int32 ringSize,
                      int32 writePosition, int32 readPosition) QUIVRA_NONBLOCKING override;
    bool fillAlternating(int32 n, float* buffer, float value) QUIVRA_NONBLOCKING override;
    bool copyScaled(int32 n, const float* source, float* destination, float gain) QUIVRA_NONBLOCKING override;
    bool fanOut(int32 n, const float* source, float* const* destinations, int32 count,
                float gain) QUIVRA_NONBLOCKING override;
    bool mixDown(int32 n, const float* const* sources, float* destination, int32 count,
                 float gain) QUIVRA_NONBLOCKING override;
    bool addScaled(int32 n, const float* source, float* destination, float gain) QUIVRA_NONBLOCKING override;
    bool addFanOut(int32 n, const float* source, float* const* destinations, int32 count,
                   float gain) QUIVRA_NONBLOCKING override;
    bool addMixDown(int32 n, const float* const* sources, float* destination, int32 count,
                    float gain) QUIVRA_NONBLOCKING override;
    bool addAlternating(int32 n, float* buffer, float value) QUIVRA_NONBLOCKING override;
    bool exceeds(int32 n, const float* buffer, float threshold) QUIVRA_NONBLOCKING override;
    bool copy(int32 n, const float* source, float* destination) QUIVRA_NONBLOCKING override;
};
