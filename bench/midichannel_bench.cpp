// A MIDI channel fed a slice stream of 10^5 notes: the events enter the
// channel's input, then each slice runs `playSlice` (automation, `advance`
// and `deliverEffectOutput`) and `sliceReady`. Two set-ups: insert 0 alone, and insert 0 with four
// sends. Beside them the bare output-port send to an input, the least a hop
// of the channel's chain costs. Events per second, and the p99 time of one
// slice (100 notes).

#include "midibenchsupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{

using MidiBench::Counter;
using MidiBench::PassEffect;

using Clock = std::chrono::steady_clock;
constexpr int kNotes = 100000;
constexpr int kPerSlice = 100;

std::vector<PMidiEvent*> makeNotes()
{
    std::vector<PMidiEvent*> events;
    for (int i = 0; i < kNotes; ++i)
    {
        auto* event = new PMidiEvent(i % 2 ? 0x80 : 0x90, uint8(36 + (i / 2) % 48), 100);
        event->setTime(i * 12.0);
        events.push_back(event);
    }
    return events;
}

void report(benchmark::State& state, std::vector<double>& slices)
{
    MidiBench::reportSlices(state, slices, kNotes);
}

void ChannelSlices(benchmark::State& state)
{
    const int sends = int(state.range(0));
    auto* channel = new PMidiChannel;
    channel->activate();
    channel->setInsert(0, new PassEffect);
    for (int i = 0; i < sends; ++i)
    {
        channel->setSend(i, new PassEffect);
        channel->setSendOn(i, true);
    }
    Counter counter;
    auto* sink = new PMidiInput(nullptr, "Sink", 0, &counter, 0);
    channel->getOutputPort()->connect(sink);
    for (int i = 0; i < sends; ++i)
        channel->getSendPort(i)->connect(sink);
    std::vector<PMidiEvent*> events = makeNotes();
    std::vector<double> slices;
    slices.reserve(kNotes / kPerSlice);

    for (auto _ : state)
    {
        slices.clear();
        MidiBench::playSliceStream(*channel, events, kPerSlice, 12.0, slices);
    }
    report(state, slices);
    benchmark::DoNotOptimize(counter.count);
    for (PMidiEvent* event : events)
        event->release();
    channel->getOutputPort()->disconnectAll();
    for (int i = 0; i < sends; ++i)
        channel->getSendPort(i)->disconnectAll();
    sink->release();
    channel->release();
}

void BareOutputPortSend(benchmark::State& state)
{
    Counter counter;
    auto* output = new PMidiOutput(nullptr, "Out");
    auto* input = new PMidiInput(nullptr, "In", 0, &counter, 0);
    output->connect(input);
    std::vector<PMidiEvent*> events = makeNotes();
    std::vector<double> slices;
    slices.reserve(kNotes / kPerSlice);
    for (auto _ : state)
    {
        slices.clear();
        for (int first = 0; first < kNotes; first += kPerSlice)
        {
            const Clock::time_point start = Clock::now();
            for (int i = first; i < first + kPerSlice; ++i)
                output->sendNonBlocking(events[std::size_t(i)]);
            slices.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    }
    report(state, slices);
    benchmark::DoNotOptimize(counter.count);
    for (PMidiEvent* event : events)
        event->release();
    output->disconnectAll();
    output->release();
    input->release();
}

} // namespace

BENCHMARK(ChannelSlices)->Arg(0)->Arg(4)->ArgName("sends")->Unit(benchmark::kMillisecond);
BENCHMARK(BareOutputPortSend)->Unit(benchmark::kMillisecond);
