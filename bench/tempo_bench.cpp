// Conversions of the project's tempo map against the stand-alone local tempo
// track, whose linear walk over its points is the comparison: both hold the
// same maps of 10, 1,000 and 10,000 events (jumps and ramps) and answer the
// same 10^6 random positions and times per run. The project track finds its
// segment by binary search in the published map, so its cost should grow
// about with the logarithm of the events and stay well under a microsecond.

#include "model/tempo/mtempotrackevent.h"
#include "transport/tempo/tlocaltempotrack.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

constexpr int kQueries = 1000000;

struct Maps
{
    explicit Maps(int events) : project(new MTempoTrackEvent), local(new TLocalTempoTrack)
    {
        std::mt19937 random(events);
        std::uniform_real_distribution<float> bpm(40.f, 240.f);
        MAccessor* accessor = project->getTempoNode()->createAccessor(MAccessor::kUnlocked);
        for (int i = 0; i < events; ++i)
        {
            auto* event = new MTempoEvent(i * 960.0, bpm(random), i % 3 == 1 ? 1 : 0);
            if (!accessor->insert(event)) event->releaseRef();
        }
        accessor->releaseRef();
        for (int i = 0; i < project->countEvents(); ++i)
        {
            MTempoEvent* event = project->eventAt(i);
            local->addTab(new TTempoTab(event->getSecondsPerQuarter(), event->getStartTime(),
                                        event->getStart(), event->getFunctionValue()));
        }
        const double endTicks = events * 960.0;
        const double endSeconds = project->ppqToSeconds(endTicks);
        std::uniform_real_distribution<double> ticks(0.0, endTicks);
        std::uniform_real_distribution<double> seconds(0.0, endSeconds);
        positions.resize(kQueries);
        times.resize(kQueries);
        for (int i = 0; i < kQueries; ++i)
        {
            positions[i] = ticks(random);
            times[i] = seconds(random);
        }
    }
    ~Maps()
    {
        project->releaseRef();
        local->release();
    }
    Maps(const Maps&) = delete;
    Maps& operator=(const Maps&) = delete;

    MTempoTrackEvent* project;
    TLocalTempoTrack* local;
    std::vector<double> positions;
    std::vector<double> times;
};

template <class Track>
void convert(benchmark::State& state, Track* (*pick)(Maps&))
{
    Maps maps(static_cast<int>(state.range(0)));
    Veltraxon::ITempoTrack* track = pick(maps);
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int i = 0; i < kQueries; ++i)
            sum += track->ppqToSeconds(maps.positions[i]) + track->secondsToPpq(maps.times[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kQueries);
}

void projectTrack(benchmark::State& state)
{
    convert<MTempoTrackEvent>(state, [](Maps& maps) { return maps.project; });
}

void localTrack(benchmark::State& state)
{
    convert<TLocalTempoTrack>(state, [](Maps& maps) { return maps.local; });
}

} // namespace

BENCHMARK(projectTrack)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(localTrack)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
