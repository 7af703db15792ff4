// The note-making effects over ten minutes of song at 120 beats per minute
// (576000 ticks, 480 to the quarter note) in slices of 240 ticks: a part of
// three-note chords, one every half note, into the arpeggiator (a step every
// sixteenth) and into the phrase player module (its standard pattern, a step
// every sixteenth). Beside them, in the same run, the bare pass-through
// effect on the same stream, the least this path costs. Steps (notes put
// out) per second, and the p99 time of one slice.

#include "midi/effects/arpeggiator/pmidiarpeggiator.h"
#include "midi/effects/phrase/phrasor.h"
#include "midibenchsupport.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr double kGeneratorSongTicks = 576000.0;
constexpr double kGeneratorSlice = 240.0;
constexpr int kGeneratorChordsPerSlice = 1;

void runGenerator(benchmark::State& state, PMidiChannel* channel)
{
    MidiBench::Counter counter;
    auto* sink = new PMidiInput(nullptr, "Sink", 0, &counter, 0);
    channel->getOutputPort()->connect(sink);
    std::vector<PMidiEvent*> events;
    // One event a slice position: the chord notes share a start.
    for (double at = 0.0; at < kGeneratorSongTicks; at += 960.0)
        for (int n : {0, 4, 7})
        {
            auto* event = new PMidiEvent(0x90, uint8(48 + n + int(at / 960.0) % 12), 100);
            event->setTime(at);
            event->setLength(900.0);
            events.push_back(event);
        }
    const int perSlice = 3 * kGeneratorChordsPerSlice;
    std::vector<double> slices;
    int64 before = 0;
    for (auto _ : state)
    {
        slices.clear();
        before = counter.count;
        // Every fourth slice gets a chord: 960 ticks apart, slices of 240.
        using Clock = std::chrono::steady_clock;
        size_t next = 0;
        for (double start = 0.0; start < kGeneratorSongTicks; start += kGeneratorSlice)
        {
            const Clock::time_point t0 = Clock::now();
            PMidiSliceRecord slice;
            slice.start = start;
            slice.end = start + kGeneratorSlice;
            slice.bound = slice.end;
            while (next < events.size() && events[next]->getTime() < slice.end)
                for (int i = 0; i < perSlice && next < events.size(); ++i)
                    channel->onMidiEvent(0, events[next++]);
            channel->playSlice(slice);
            channel->sliceReady(slice.end);
            slices.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
    }
    MidiBench::reportSlices(state, slices, 0);
    PMidiOutput::waitForPosted();
    state.counters["steps_per_s"] = benchmark::Counter(
        double(counter.count - before) * double(state.iterations()), benchmark::Counter::kIsRate);
    for (PMidiEvent* event : events)
        event->release();
    channel->getOutputPort()->disconnectAll();
    sink->release();
}

void GeneratorPassThrough(benchmark::State& state)
{
    auto* channel = new PMidiChannel;
    channel->activate();
    channel->setInsert(0, new MidiBench::PassEffect);
    runGenerator(state, channel);
    channel->release();
}

void ArpeggiatorTenMinutes(benchmark::State& state)
{
    auto* channel = new PMidiChannel;
    channel->activate();
    channel->setInsert(1, new PMidiArpeggiator);
    runGenerator(state, channel);
    channel->release();
}

void PhrasePlayerTenMinutes(benchmark::State& state)
{
    auto* channel = new PMidiChannel;
    channel->activate();
    channel->setInsert(1, new Phrasor);
    runGenerator(state, channel);
    channel->release();
}

} // namespace

BENCHMARK(GeneratorPassThrough)->Unit(benchmark::kMillisecond);
BENCHMARK(ArpeggiatorTenMinutes)->Unit(benchmark::kMillisecond);
BENCHMARK(PhrasePlayerTenMinutes)->Unit(benchmark::kMillisecond);
