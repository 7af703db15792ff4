#pragma once
// The pieces the MIDI benchmarks share: a receiver that counts what reaches
// it, the effect that hands what it receives straight on, as a track effect
// with neutral settings does (the least an insert of a channel costs), and
// the slice stream the player would hand a channel.

#include "midi/channel/pmidichannel.h"
#include "midi/imidieventreceiver.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "model/devices/nodes/pdevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace MidiBench
{

class Counter : public IMidiEventReceiver
{
public:
    int32 onMidiEvent(std::intptr_t, PMidiEvent*) override
    {
        ++count;
        return 1;
    }
    int64 count = 0;
};

// An effect's output port hands events on as they are.
class PassOutput : public PMidiOutput
{
public:
    explicit PassOutput(FNode* device) : PMidiOutput(device, "Out") {}
    void putEvent(PMidiEvent* event) override
    {
        if (event) deliver(event);
    }
};

class PassEffect : public PDevice, public IMidiSlotEffect, public IMidiEventReceiver
{
public:
    PassEffect() : PDevice("Pass")
    {
        input = new PMidiInput(this, "In", 0, this, 0);
        addInputPort(input, false);
        output = new PassOutput(this);
        addOutputPort(output, false);
    }
    ~PassEffect() override { input->setReceiver(nullptr); }
    PDevice* getEffectDevice() override { return this; }
    void attach(PMidiChannel*, int32, bool, bool) override {}
    bool activate() override { return true; }
    bool deactivate() override { return true; }
    void deliverOutput(const PMidiSliceRecord&) override {}
    void resetOutput() override {}
    int32 onMidiEvent(std::intptr_t, PMidiEvent* event) override
    {
        output->send(event);
        return 1;
    }

    PMidiInput* input;
    PMidiOutput* output;
};

// One pass over the events, `perSlice` of them to a slice of `perSlice` x
// `ticksPerEvent` ticks: they enter the channel's input, then the slice's
// automation, "Advance", the slots' output and "Slice Ready". The time of
// each slice (microseconds) goes into `slices`.
inline void playSliceStream(PMidiChannel& channel, const std::vector<PMidiEvent*>& events, int perSlice,
                            double ticksPerEvent, std::vector<double>& slices)
{
    using Clock = std::chrono::steady_clock;
    const int count = int(events.size());
    for (int first = 0; first < count; first += perSlice)
    {
        const Clock::time_point start = Clock::now();
        PMidiSliceRecord slice;
        slice.start = first * ticksPerEvent;
        slice.end = slice.start + perSlice * ticksPerEvent;
        slice.bound = slice.end;
        for (int i = first; i < std::min(first + perSlice, count); ++i)
            channel.onMidiEvent(0, events[std::size_t(i)]);
        channel.playSlice(slice);
        channel.sliceReady(slice.end);
        slices.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
}

// The p99 time of a slice, and the events per second.
inline void reportSlices(benchmark::State& state, std::vector<double>& slices, int64 eventsPerPass)
{
    std::sort(slices.begin(), slices.end());
    if (!slices.empty())
        state.counters["p99_slice_us"] = slices[std::size_t(double(slices.size() - 1) * 0.99)];
    state.SetItemsProcessed(int64_t(state.iterations()) * eventsPerPass);
}

} // namespace MidiBench
