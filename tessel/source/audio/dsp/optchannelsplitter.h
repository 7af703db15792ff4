#pragma once
// OptChannelSplitter: one source into any number of outputs, each with a gain
// that may ramp linearly over the first r samples of the block (the slice),
// optionally with a thru output and a running peak. Buses and the export use
// it to fan a channel out to their destinations. OptChannelSplitterGeneric is
// the portable implementation; the optimised module replaces it with an
// object that gives the same results. No state is kept between calls.
//
// Ramping is on when any step is not 0: every output's gain first moves by
// its step, then scales the sample, for the first r samples; the rest of the
// block uses the gains reached. With ramping off each output is the source
// times its gain. With more than 8 outputs the gains array is updated in
// place and holds the gains reached when the routine returns; with up to 8 it
// is only read. Positions 0 to 2 of the method table are BaseModule's.

#include "audio/dsp/basemodule.h"
#include "platform/threads/nonblocking.h"

class OptChannelSplitter : public BaseModule
{
public:
    // 3
    virtual bool splitChannels(int32 n, int32 rampLength, const float* source, float* const* destinations,
                               float* gains, const float* steps, int32 count) QUIVRA_NONBLOCKING = 0;
    // 4: as splitChannels, and thru = t x source, t starting at thruGain and
    // growing by thruStep before each of the first r samples.
    virtual bool splitChannelsThru(int32 n, int32 rampLength, const float* source, float* thru,
                                   float* const* destinations, float* gains, const float* steps, int32 count,
                                   float thruGain, float thruStep) QUIVRA_NONBLOCKING = 0;
    // 5: as splitChannels, and thru = source unscaled, *peak = max(*peak,
    // |source|) over the whole block.
    virtual bool splitChannelsThruPeak(int32 n, int32 rampLength, const float* source, float* thru,
                                       float* const* destinations, float* gains, const float* steps,
                                       int32 count, float* peak) QUIVRA_NONBLOCKING = 0;

    // The object of the splitter's module slot, or the built-in generic one
    // while the slot is empty.
    static OptChannelSplitter& instance() QUIVRA_NONBLOCKING;

protected:
    ~OptChannelSplitter() = default;
};

class OptChannelSplitterGeneric final : public OptChannelSplitter
{
public:
    void release() override;
    int32 getOptimisation() override { return 0; }
    int32 getReserved() override { return 0; }

    bool splitChannels(int32 n, int32 rampLength, const float* source, float* const* destinations,
                       float* gains, const float* steps, int32 count) QUIVRA_NONBLOCKING override;
    bool splitChannelsThru(int32 n, int32 rampLength, const float* source, float* thru,
                           float* const* destinations, float* gains, const float* steps, int32 count,
                           float thruGain, float thruStep) QUIVRA_NONBLOCKING override;
    bool splitChannelsThruPeak(int32 n, int32 rampLength, const float* source, float* thru,
                               float* const* destinations, float* gains, const float* steps, int32 count,
                               float* peak) QUIVRA_NONBLOCKING override;
};
