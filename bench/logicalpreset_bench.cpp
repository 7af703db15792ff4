// A logical preset's Transform run over 10,000 MIDI events (a filter of a
// type and a value range, one velocity action), ns per event, beside a plain
// loop that makes the same test and the same change. The difference is what
// the token lists cost: the walk over the condition tokens, the virtual
// evaluation of each condition and the action's value arithmetic.

#include "midi/logical/letokens.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"
#include "midi/model/mmidievent.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{

constexpr int kLogicalBenchEvents = 10000;

// Notes 36 to 95 and every fourth event a controller, all at velocity 40.
std::vector<MMidiEvent*> logicalBenchEvents()
{
    std::vector<MMidiEvent*> events;
    events.reserve(kLogicalBenchEvents);
    for (int i = 0; i < kLogicalBenchEvents; ++i)
    {
        MMidiEvent* event = i % 4 == 3 ? static_cast<MMidiEvent*>(new MMidiController(7, 40))
                                       : static_cast<MMidiEvent*>(new MMidiNote(36 + i % 60, 40));
        event->setStart(120.0 * i);
        events.push_back(event);
    }
    return events;
}

void logicalBenchRelease(std::vector<MMidiEvent*>& events)
{
    for (MMidiEvent* event : events)
        event->releaseRef();
}

void logicalBenchPreset(benchmark::State& state)
{
    LogicalSettings::buildTables();
    std::vector<MMidiEvent*> events = logicalBenchEvents();
    logicalPreset preset(u"( Type is 144 AND Value1 inside 60 72 )", u"Value2 add 1", logicalPreset::kTransform, 0);
    for (auto _ : state)
    {
        preset.prepare(nullptr, nullptr, nullptr, nullptr);
        for (MMidiEvent* event : events)
            preset.process(leEventRef::ofMidiEvent(event));
        benchmark::DoNotOptimize(preset.getMatchCount());
    }
    state.SetItemsProcessed(state.iterations() * int64(events.size()));
    logicalBenchRelease(events);
}
BENCHMARK(logicalBenchPreset);

// The same test and change written out.
void logicalBenchPlainLoop(benchmark::State& state)
{
    std::vector<MMidiEvent*> events = logicalBenchEvents();
    for (auto _ : state)
    {
        int32 matched = 0;
        for (MMidiEvent* event : events)
        {
            if (event->getStatus() != 0x90 || event->getData1() < 60 || event->getData1() >= 72) continue;
            ++matched;
            event->setData2(static_cast<uint8>(std::min(127, event->getData2() + 1)));
        }
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * int64(events.size()));
    logicalBenchRelease(events);
}
BENCHMARK(logicalBenchPlainLoop);

} // namespace
