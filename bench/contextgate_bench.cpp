// The context gate's chord recognition over a stream of 100000 live note
// events: four-note chords on changing roots and their releases, each event
// through the channel's input and then the gate's live pass, as the wake-up
// runs it. Beside it, in the same run, the bare pass-through effect on the
// same stream. Events per second, and the p99 time of one event.

#include "midi/effects/gate/pmidicontextgate.h"
#include "midibenchsupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{

constexpr int kGateEvents = 100000;

std::vector<PMidiEvent*> gateStream()
{
    std::vector<PMidiEvent*> events;
    const int shapes[][4] = {{0, 4, 7, 11}, {0, 3, 7, 10}, {0, 4, 7, 14}, {0, 5, 7, 10}, {0, 2, 4, 7}};
    for (int i = 0; events.size() < size_t(kGateEvents); ++i)
    {
        const int root = 48 + (i * 5) % 12;
        for (bool on : {true, false})
            for (int step : shapes[i % 5])
            {
                auto* event = new PMidiEvent(on ? 0x90 : 0x80, uint8(root + step), on ? 100 : 0);
                event->setFlags(PMidiEvent::kImmediate);
                event->setTime(-1.0);
                events.push_back(event);
            }
    }
    events.resize(size_t(kGateEvents));
    return events;
}

void runGateStream(benchmark::State& state, PMidiChannel* channel, PMidiContextGate* gate)
{
    MidiBench::Counter counter;
    auto* sink = new PMidiInput(nullptr, "Sink", 0, &counter, 0);
    channel->getOutputPort()->connect(sink);
    std::vector<PMidiEvent*> events = gateStream();
    std::vector<double> times;
    times.reserve(events.size());
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        times.clear();
        for (PMidiEvent* event : events)
        {
            const Clock::time_point t0 = Clock::now();
            channel->onMidiEvent(0, event);
            if (gate) gate->processSlice(0.0, 1.0e12, true);
            times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(events.size()));
    std::sort(times.begin(), times.end());
    state.counters["p99_event_us"] = times[std::size_t(double(times.size() - 1) * 0.99)];
    state.counters["events_per_s"] =
        benchmark::Counter(double(events.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    PMidiOutput::waitForPosted();
    for (PMidiEvent* event : events)
        event->release();
    channel->getOutputPort()->disconnectAll();
    sink->release();
}

void GateStreamPassThrough(benchmark::State& state)
{
    auto* channel = new PMidiChannel;
    channel->activate();
    channel->setInsert(0, new MidiBench::PassEffect);
    runGateStream(state, channel, nullptr);
    channel->release();
}

void ContextGateChords(benchmark::State& state)
{
    auto* channel = new PMidiChannel;
    channel->activate();
    auto* gate = new PMidiContextGate;
    channel->setInsert(1, gate);
    runGateStream(state, channel, gate);
    channel->release();
}

} // namespace

BENCHMARK(GateStreamPassThrough)->Unit(benchmark::kMillisecond);
BENCHMARK(ContextGateChords)->Unit(benchmark::kMillisecond);
